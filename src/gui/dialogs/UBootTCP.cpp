// The device update dialog: its address and options pages, the connection check
// and the BACnet question, the hand-off to the update tool and the verification after it.
#include "dialogs/UBootTCP.h"

#include "bacnet/Plan.h"
#include "comm/ParGenFile.h"
#include "kit/Background.h"
#include "kit/Busy.h"
#include "kit/CoreTexts.h"
#include "kit/FormStyle.h"
#include "kit/LbButton.h"
#include "kit/MsgBox.h"
#include "lang/ULanguage.h"
#include "site/Survey.h"
#include "state/UComon.h"
#include "update/Address.h"
#include "update/Updater.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

constexpr int Client_Width = 350;
constexpr int Client_Height = 233;
constexpr int Button_Top = 6;
constexpr int Button_Height = 28;
constexpr int Button_Min_Width = 90;
// Where the configuration's name and the address stand in the title panel.
constexpr int Info_Left = 168;

// The echo client's settings.
constexpr int Ping_Packet_Size = 1024;
constexpr int Ping_Timeout_Ms = 400;
constexpr qint64 Check_Limit_Ms = 10000;
constexpr int Answers_Wanted = 2;

// The verification's outcome stands under the last option; the window grows
// downwards to hold it.
constexpr int Verify_Top = 190;
constexpr int Verify_Gap = 8;
// The table of compared values shows this many rows, and scrolls for more.
constexpr int Verify_Rows_Shown = 7;

// How often the dialog shows the seconds of a running check.
constexpr int Seconds_Interval_Ms = 100;
// How often it looks whether a tool left running has ended.
constexpr int Left_Interval_Ms = 250;

const QColor Colour_Found(0, 128, 0);
const QColor Colour_Bacnet(128, 128, 128);
const QColor Colour_Failed(255, 0, 0);
const QColor Colour_Partly(192, 96, 0); // verified in part: nothing differs, something unread

using FormStyle::Make_Label;
using FormStyle::Plain_Tip;

// One octet of the address.
QLineEdit *Make_Octet_Edit(QWidget *parent, const char *name, int left, int top) {
    return FormStyle::Make_Edit(parent, name, QRect(left, top, 44, 21), QStringLiteral("0"));
}

QCheckBox *Make_Check(QWidget *parent, const char *name, int left, int top) {
    auto *c = new QCheckBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->move(left, top);
    return c;
}

// Placed and sized once its caption is known.
TLbButton *Make_Button(QWidget *parent, const char *name, const char *glyph) {
    return FormStyle::Make_Button(parent, QLatin1String(name), QLatin1String(glyph), 24, QRect());
}

void Size_Button(TLbButton *b) {
    b->resize(qMax(Button_Min_Width, b->sizeHint().width()), Button_Height);
}

void Set_Label_Text(QLabel *l, const QString &text) {
    l->setText(text);
    l->adjustSize();
}

bool Can_Focus(const QWidget *w) {
    return w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

// The UDP port the open configuration gives its device: the settings file's port,
// or the default 47808 when there is no file, it cannot be read, or the port is
// no port number.
quint16 Configured_Bacnet_Port(const QString &parGen) {
    ParGen_Values values;
    QString error;
    if (Read_ParGen(parGen, &values, &error) != ParGen_Read_Status::Read) values = ParGen_Values{};
    const int port = Text_To_Int(*ParGen_With_Defaults(values)[PG_Port], -1);
    return port > 0 && port <= 65535 ? quint16(port) : Bacnet::Default_Port;
}

} // namespace

// What the device said of itself by BACnet/IP, written by a question's
// background run; at Execute also the configurations it belongs to.
struct TBacnet_Answer {
    quint16 Port = Bacnet::Default_Port;
    bool Answered = false;
    Bacnet::TIdentity Identity;
    QString Error;
    QStringList Configurations; // the surveyed configurations its plan matches
};

// What a connection check found, written by its background run.
enum class Check_Outcome { Found, Not_Found, Failed, Unreachable };
struct TCheck_Result {
    QString Host; // the address as typed
    Check_Outcome Outcome = Check_Outcome::Not_Found;
    TIcmp_Pinger::Reply Last = TIcmp_Pinger::Reply::Not_Answered;
    QString Error;
};

namespace {

// A value of `item` on one line: what the device gave may hold line ends or be
// long, or be nothing at all (a router that names no network, a gateway that
// means none, planned or on the device: both read the same).
QString Verify_Value_Text(Bacnet::Verify_Item item, const QString &value) {
    const QString text = value.simplified();
    const bool none = text.isEmpty() ||
                      (item == Bacnet::Verify_Item::Default_Gateway && Bacnet::Is_No_Gateway(text));
    return none ? QStringLiteral("\u2014") : text;
}

QString Difference_Line(const Bacnet::TVerify_Value &v) {
    return Lang(Text::Verify_Difference)
        .arg(Setting_Name(v.Item), Verify_Value_Text(v.Item, v.Planned),
             Verify_Value_Text(v.Item, v.Device));
}

// The check: echo requests about every 410 ms until two are answered or 10 s have
// passed; the outcome is the latest request's. A name is looked up first (its
// wait counts against the 10 s).
void Run_Check(TCheck_Result *run, const std::shared_ptr<TIcmp_Pinger> &pinger,
               const std::atomic<bool> &stop) {
    QElapsedTimer t0;
    t0.start();
    QString error;
    const QString address = Resolve_Host(run->Host, int(Check_Limit_Ms), &error);
    if (address.isEmpty()) {
        run->Outcome = Check_Outcome::Failed;
    } else {
        int answers = 0;
        while (!stop.load()) {
            const TIcmp_Pinger::Reply reply =
                pinger->Echo(address, Ping_Packet_Size, Ping_Timeout_Ms, &error);
            if (reply == TIcmp_Pinger::Reply::Error || reply == TIcmp_Pinger::Reply::Unreachable) {
                run->Outcome = reply == TIcmp_Pinger::Reply::Error ? Check_Outcome::Failed
                                                                   : Check_Outcome::Unreachable;
                break;
            }
            run->Last = reply;
            QThread::msleep(10);
            if (reply == TIcmp_Pinger::Reply::Answered) ++answers;
            if (answers >= Answers_Wanted || t0.elapsed() > Check_Limit_Ms) {
                run->Outcome = reply == TIcmp_Pinger::Reply::Answered ? Check_Outcome::Found
                                                                      : Check_Outcome::Not_Found;
                break;
            }
        }
    }
    run->Error = error;
}

// Asks the device at `dotted` who it is (about a second at most).
void Ask_Identity(TBacnet_Answer *answer, const QString &dotted, int budgetMs) {
    Bacnet::TClient client(answer->Port);
    answer->Answered = client.Identify(dotted, answer->Port, budgetMs, Bacnet::Identify_Depth::Name,
                                       &answer->Identity, &answer->Error);
}

// The configurations of the site whose plan the identity belongs to: each one's
// settings read and checked, nothing more (no image, history or site rule): one small file each.
QStringList Configurations_Of(const QString &projects, const Bacnet::TIdentity &identity) {
    QStringList names;
    for (const Bacnet::TPlan_Match &m :
         Bacnet::Matching_Configurations(Read_Site_Records(projects), identity))
        names << m.Configuration;
    return names;
}

} // namespace

// ---- TFBootTCP ----------------------------------------------------------------

TFBootTCP::TFBootTCP(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FBootTCP"));
    Build_Controls();
    FormCreate();
}

TFBootTCP::~TFBootTCP() {
    // A check or a question still running finishes unseen; the cursor is given back.
    Check.reset();
    Question.reset();
    Update_Busy_Cursor();
}

bool TFBootTCP::Check_Running() const {
    return Check != nullptr;
}

bool TFBootTCP::Question_Running() const {
    return Question != nullptr;
}

void TFBootTCP::Build_Controls() {
    FormStyle::Apply(this);
    P_Title = FormStyle::Make_Title_Panel(this, Client_Width);
    L_SW_Code = P_Title->findChild<QLabel *>(QStringLiteral("L_SW_Code"));
    L_SW_Desc = P_Title->findChild<QLabel *>(QStringLiteral("L_SW_Desc"));
    // In the title's free corner, right of the software code: which configuration
    // the update hands over, and on the options page the address it goes to.
    L_Configuration = Make_Label(P_Title, "L_Configuration", Info_Left, 10);
    L_Flash_Address = Make_Label(P_Title, "L_Flash_Address", Info_Left, 26);
    for (QLabel *l : {L_Configuration, L_Flash_Address}) {
        l->resize(Client_Width - 8 - Info_Left, QFontMetrics(l->font()).height());
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, FormStyle::Title_Grey());
        l->setPalette(pal);
    }
    L_Flash_Address->hide();

    // Address page.
    L_IP_Address = Make_Label(this, "L_IP_Address", 16, 75);
    E_IP1 = Make_Octet_Edit(this, "E_IP1", 35, 97);
    E_IP2 = Make_Octet_Edit(this, "E_IP2", 91, 97);
    E_IP3 = Make_Octet_Edit(this, "E_IP3", 147, 97);
    E_IP4 = Make_Octet_Edit(this, "E_IP4", 203, 97);
    Label2 = Make_Label(this, "Label2", 83, 105);
    Label3 = Make_Label(this, "Label3", 139, 105);
    Label4 = Make_Label(this, "Label4", 195, 105);
    for (QLabel *dot : {Label2, Label3, Label4})
        Set_Label_Text(dot, QStringLiteral("."));
    for (QLineEdit *e : {E_IP1, E_IP2, E_IP3})
        e->installEventFilter(this);
    // A successful check stays valid when the address is edited (Next then stores
    // the edited address); the BACnet line, which names the device at the checked
    // address, goes. Execute asks the device at the stored address anew.
    for (QLineEdit *e : {E_IP1, E_IP2, E_IP3, E_IP4})
        connect(e, &QLineEdit::textChanged, this, &TFBootTCP::Address_Edited);
    L_Ping = Make_Label(this, "L_Ping", 16, 136);
    Btn_Ping = Make_Button(this, "Btn_Ping", ":/img/ping.svg");
    Btn_Ping->move(35, 155);
    LPing = Make_Label(this, "LPing", 151, 163);
    LPing->resize(Client_Width - 151 - 8, LPing->sizeHint().height());
    L_Bacnet = Make_Label(this, "L_Bacnet", 151, 180);
    {
        QFont small = L_Bacnet->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        L_Bacnet->setFont(small);
        QPalette pal = L_Bacnet->palette();
        pal.setColor(QPalette::WindowText, Colour_Bacnet);
        L_Bacnet->setPalette(pal);
    }
    L_Bacnet->resize(Client_Width - 151 - 4, QFontMetrics(L_Bacnet->font()).height());

    Seconds_Timer = new QTimer(this);
    Seconds_Timer->setObjectName(QStringLiteral("Seconds_Timer"));
    Seconds_Timer->setInterval(Seconds_Interval_Ms);
    connect(Seconds_Timer, &QTimer::timeout, this, &TFBootTCP::Show_Check_Seconds);

    // Options page.
    L_Options = Make_Label(this, "L_Options", 16, 75);
    CB_Firmware = Make_Check(this, "CB_Firmware", 36, 96);
    CB_Read_Firm = Make_Check(this, "CB_Read_Firm", 56, 119);
    CB_Conf = Make_Check(this, "CB_Conf", 36, 142);
    CB_Read_Conf = Make_Check(this, "CB_Read_Conf", 56, 165);
    // Under the options: the verification after an update, its heading, a table
    // of what was compared and, apart, what could not be read.
    L_Verify = Make_Label(this, "L_Verify", 16, Verify_Top);
    L_Verify->setWordWrap(true);
    L_Verify->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    L_Verify->hide();
    T_Verify = new QTableWidget(0, 4, this);
    T_Verify->setObjectName(QStringLiteral("T_Verify"));
    T_Verify->verticalHeader()->hide();
    {
        QFont small = T_Verify->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        T_Verify->setFont(small);
        T_Verify->horizontalHeader()->setFont(small);
    }
    T_Verify->verticalHeader()->setDefaultSectionSize(QFontMetrics(T_Verify->font()).height() + 4);
    T_Verify->setWordWrap(false);
    T_Verify->setTextElideMode(Qt::ElideNone);
    T_Verify->setEditTriggers(QAbstractItemView::NoEditTriggers);
    T_Verify->setSelectionMode(QAbstractItemView::NoSelection);
    T_Verify->setFocusPolicy(Qt::TabFocus);
    T_Verify->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    T_Verify->hide();
    L_Verify_Not_Read = Make_Label(this, "L_Verify_Not_Read", 16, Verify_Top);
    L_Verify_Not_Read->setWordWrap(true);
    {
        QPalette pal = L_Verify_Not_Read->palette();
        pal.setColor(QPalette::WindowText, Colour_Bacnet);
        L_Verify_Not_Read->setPalette(pal);
    }
    L_Verify_Not_Read->hide();

    // Button bar.
    P_Button = FormStyle::Make_Button_Panel(this, Client_Width, Client_Height);
    Btn_Cancel = Make_Button(P_Button, "Btn_Cancel", ":/img/cancel.svg");
    Btn_Next = Make_Button(P_Button, "Btn_Next", ":/img/next.svg");
    Btn_Update = Make_Button(P_Button, "Btn_Update", ":/img/execute.svg");
    Btn_Update->hide();
    Btn_Stop = Make_Button(this, "Btn_Stop", ":/img/cancel.svg");
    Btn_Stop->hide();
    Verify_Timer = new QTimer(this);
    Verify_Timer->setObjectName(QStringLiteral("Verify_Timer"));
    Verify_Timer->setInterval(Seconds_Interval_Ms);
    connect(Verify_Timer, &QTimer::timeout, this, &TFBootTCP::Show_Verify_Seconds);
    Left_Timer = new QTimer(this);
    Left_Timer->setObjectName(QStringLiteral("Left_Timer"));
    Left_Timer->setInterval(Left_Interval_Ms);
    connect(Left_Timer, &QTimer::timeout, this, &TFBootTCP::Watch_Left_Running);
    // Beside Btn_Update: the seconds of a wait, then how the tool ended.
    L_Update_Running = Make_Label(P_Button, "L_Update_Running", 0, 0);
    L_Update_Result = Make_Label(P_Button, "L_Update_Result", 0, 0);
    for (QLabel *l : {L_Update_Running, L_Update_Result}) {
        QFont small = l->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        l->setFont(small);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->hide();
    }

    connect(Btn_Cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(Btn_Ping, &QAbstractButton::clicked, this, &TFBootTCP::LbButton1Click);
    connect(Btn_Next, &QAbstractButton::clicked, this, &TFBootTCP::LbButton2Click);
    connect(Btn_Update, &QAbstractButton::clicked, this, &TFBootTCP::LbButton4Click);
    connect(Btn_Stop, &QAbstractButton::clicked, this, &TFBootTCP::Stop_Verification);
}

void TFBootTCP::FormCreate() {
    Set_Label_Text(L_SW_Code, SW_Code);
    setFixedSize(Client_Width, Client_Height);
    // The ticks are set once here: each later opening shows the previous choices.
    for (QCheckBox *c : {CB_Firmware, CB_Read_Firm, CB_Conf, CB_Read_Conf})
        c->setChecked(true);
    Set_Lang();
}

void TFBootTCP::Set_Lang() {
    setWindowTitle(Lang(Text::Update_Caption));
    Set_Label_Text(L_SW_Desc, Lang(Text::Update_Caption));
    Set_Label_Text(L_Ping, Lang(Text::Check_Connection));
    Btn_Ping->setText(Lang(Text::Ping));
    Btn_Cancel->setText(Lang(Text::Update_Cancel));
    Btn_Next->setText(Lang(Text::Update_Next));
    Set_Label_Text(L_Options, Lang(Text::Update_Options));
    CB_Firmware->setText(Lang(Text::Firmware));
    CB_Read_Firm->setText(Lang(Text::Read_Firmware));
    CB_Conf->setText(Lang(Text::Configuration));
    CB_Read_Conf->setText(Lang(Text::Read_Configuration));
    Btn_Update->setText(Lang(Text::Execute_Update));
    Btn_Stop->setText(Lang(Text::Update_Cancel));
    for (QCheckBox *c : {CB_Firmware, CB_Read_Firm, CB_Conf, CB_Read_Conf})
        c->adjustSize();
    Place_Buttons();
    Show_Info_Lines();
    // The tool's outcome, still shown, in the new language (its colour kept).
    if (Last_End && L_Update_Result->isVisibleTo(this)) {
        L_Update_Result->setText(
            Left_Ended ? Lang(Text::Updater_Ended_Later)
                       : Tool_End_Text(Last_End->Outcome, Last_End->Exit_Code, Last_End->Error));
        L_Update_Result->setToolTip(Plain_Tip(L_Update_Result->text()));
        Place_Update_Result();
    }
    Show_Verification();
}

void TFBootTCP::Show_Info_Lines() {
    // Cut in the middle when long; whole in the tip.
    const auto set = [](QLabel *l, const QString &text) {
        l->setText(l->fontMetrics().elidedText(text, Qt::ElideMiddle, l->width()));
        l->setToolTip(Plain_Tip(text));
    };
    set(L_Configuration,
        Path_Project.isEmpty() ? QString() : Lang(Text::Update_Configuration).arg(Project_Name));
    set(L_Flash_Address, Lang(Text::Update_Flash_Address).arg(Last_IP_Address));
}

void TFBootTCP::Place_Buttons() {
    for (TLbButton *b : {Btn_Ping, Btn_Cancel, Btn_Next, Btn_Update, Btn_Stop})
        Size_Button(b);
    Btn_Cancel->move(16, Button_Top);
    Btn_Next->move(Client_Width - 16 - Btn_Next->width(), Button_Top);
    // The execute button waits at Next's place until the options page moves it.
    Btn_Update->move(Btn_Next->isHidden() ? 16 : Btn_Next->x(), Button_Top);
    // The lines beside it fill the rest of the bar (the options page's place).
    const int left = 16 + Btn_Update->width() + 8;
    L_Update_Running->setGeometry(left, 2, Client_Width - 8 - left, 36);
    Place_Update_Result();
}

void TFBootTCP::showEvent(QShowEvent *event) {
    // Only an opening runs FormShow: a window restored after being minimised gets
    // a spontaneous show event and keeps its page, its result and its edits.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

QList<QWidget *> TFBootTCP::Address_Page() const {
    return {L_IP_Address, E_IP1,  E_IP2,    E_IP3, E_IP4,    Label2,     Label3,
            Label4,       L_Ping, Btn_Ping, LPing, L_Bacnet, Btn_Cancel, Btn_Next};
}

void TFBootTCP::FormShow() {
    FormStyle::Center_On_Screen(this);

    for (QWidget *w : Address_Page())
        w->show();
    L_IP_Address->move(16, 75);
    E_IP1->move(35, 97);
    E_IP2->move(91, 97);
    E_IP3->move(147, 97);
    E_IP4->move(203, 97);
    Label2->move(83, 105);
    Label3->move(139, 105);
    Label4->move(195, 105);
    L_Ping->move(16, 136);
    Btn_Ping->move(35, 155);
    LPing->move(151, 163);
    L_Bacnet->move(151, 180);
    // A check or a question of an earlier opening is over.
    if (Check) End_Check(QString());
    Forget_Bacnet_Identity();
    Show_Result(Colour_Failed, QString());
    for (QWidget *w : std::initializer_list<QWidget *>{L_Options, CB_Firmware, CB_Read_Firm,
                                                       CB_Conf, CB_Read_Conf, Btn_Update,
                                                       L_Update_Running, L_Update_Result})
        w->hide();
    // The outcome of an earlier opening's update is gone with it.
    Verification.reset();
    Show_Verification();

    QString ip1, ip2, ip3, ip4;
    if (!Last_IP_Address.isEmpty() && Valid_IP(Last_IP_Address, ip1, ip2, ip3, ip4)) {
        E_IP1->setText(ip1);
        E_IP2->setText(ip2);
        E_IP3->setText(ip3);
        E_IP4->setText(ip4);
    }
    Set_Label_Text(L_IP_Address, Lang(Text::Insert_IP_Address) + QLatin1Char(' ') + Device_Code);
    Esegui_Ping = false;
    L_Flash_Address->hide();
    Show_Info_Lines();
}

bool TFBootTCP::Valid_IP(const QString &IP, QString &ip1, QString &ip2, QString &ip3,
                         QString &ip4) {
    return Split_IP_Address(IP, ip1, ip2, ip3, ip4);
}

// ---- Address page -------------------------------------------------------------

bool TFBootTCP::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (text.size() == 1) {
            QChar key = text.at(0);
            if (watched == E_IP1)
                E_IP1KeyPress(key);
            else if (watched == E_IP2)
                E_IP2KeyPress(key);
            else if (watched == E_IP3)
                E_IP3KeyPress(key);
            if (key.isNull()) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFBootTCP::Dot_To_Next(QLineEdit *next, QChar &Key) {
    if (Key != QLatin1Char('.')) return;
    Key = QChar();
    if (Can_Focus(next)) next->setFocus(Qt::TabFocusReason);
}

void TFBootTCP::E_IP1KeyPress(QChar &Key) {
    Dot_To_Next(E_IP2, Key);
}
void TFBootTCP::E_IP2KeyPress(QChar &Key) {
    Dot_To_Next(E_IP3, Key);
}
void TFBootTCP::E_IP3KeyPress(QChar &Key) {
    Dot_To_Next(E_IP4, Key);
}

QString TFBootTCP::Typed_Address() const {
    return E_IP1->text() + QLatin1Char('.') + E_IP2->text() + QLatin1Char('.') + E_IP3->text() +
           QLatin1Char('.') + E_IP4->text();
}

void TFBootTCP::Show_Result(const QColor &colour, const QString &text, const QString &tip) {
    QPalette pal = LPing->palette();
    pal.setColor(QPalette::WindowText, colour);
    LPing->setPalette(pal);
    LPing->setText(text);
    LPing->setToolTip(Plain_Tip(tip));
}

void TFBootTCP::PingReply(TIcmp_Pinger *, TIcmp_Pinger::Reply AReplyStatus) {
    ping_ = AReplyStatus == TIcmp_Pinger::Reply::Answered ? 1 : 2;
}

void TFBootTCP::LbButton1Click() {
    if (Check) return; // one check at a time: its result comes first
    Esegui_Ping = false;
    Forget_Bacnet_Identity();
    ping_ = 0;
    auto result = std::make_shared<TCheck_Result>();
    result->Host = Typed_Address();
    Check = std::make_unique<TBackground_Run>(
        [result, pinger = Shared_Pinger()](const std::atomic<bool> &stop) {
            Run_Check(result.get(), pinger, stop);
        },
        [this, result] { Finish_Check(*result); });
    // No result until there is one (the previous "Device Found!" must not stand
    // while a silent address is tried): the seconds of the check stand there.
    Show_Check_Seconds();
    Update_Busy_Cursor();
    Seconds_Timer->start();
}

void TFBootTCP::Show_Check_Seconds() {
    if (!Check) {
        Seconds_Timer->stop();
        return;
    }
    const QString text = Lang(Text::Check_Running).arg(Check->Elapsed_Ms() / 1000);
    if (LPing->text() != text) Show_Result(palette().color(QPalette::WindowText), text);
}

void TFBootTCP::Finish_Check(const TCheck_Result &run) {
    Check.reset();
    Seconds_Timer->stop();
    Update_Busy_Cursor();
    PingReply(nullptr, run.Last);
    switch (run.Outcome) {
    case Check_Outcome::Found:
        Esegui_Ping = true;
        Show_Result(Colour_Found, Lang(Text::Device_Found));
        Ask_Bacnet_Identity(run.Host);
        break;
    case Check_Outcome::Not_Found:
        Show_Result(Colour_Failed, Lang(Text::Device_Not_Found));
        break;
    case Check_Outcome::Unreachable: // the send failed: the system says why in the tip
    case Check_Outcome::Failed:
        Show_Result(Colour_Failed, Lang(Text::Check_Ip_Address), run.Error);
        break;
    }
}

void TFBootTCP::End_Check(const QString &result) {
    if (!Check) return;
    Check.reset(); // the run finishes unseen
    Seconds_Timer->stop();
    Esegui_Ping = false;
    Show_Result(Colour_Failed, result);
    Update_Busy_Cursor();
}

void TFBootTCP::Address_Edited() {
    Forget_Bacnet_Identity();
}

void TFBootTCP::Update_Busy_Cursor() {
    // Busy, and still taking input: over every control (a button's own hand
    // included), pushed once and taken back once.
    const bool busy = Check || Question;
    if (busy == Busy_Cursor_Shown) return;
    Busy_Cursor_Shown = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void TFBootTCP::reject() {
    if (Check) {
        End_Check(Lang(Text::Check_Cancelled));
        return;
    }
    if (Verify_Run) {
        Stop_Verification();
        return;
    }
    QDialog::reject();
}

void TFBootTCP::closeEvent(QCloseEvent *event) {
    End_Check(Lang(Text::Check_Cancelled));
    Stop_Verification();
    QDialog::closeEvent(event);
}

void TFBootTCP::LbButton2Click() {
    if (!Esegui_Ping) {
        MsgBox::Error(Lang(Text::Device_Not_In_Network));
        return;
    }
    for (QWidget *w : Address_Page())
        w->hide();
    L_Options->move(16, 75);
    CB_Firmware->move(36, 96);
    CB_Read_Firm->move(56, 119);
    CB_Conf->move(36, 142);
    CB_Read_Conf->move(56, 165);
    for (QWidget *w : std::initializer_list<QWidget *>{L_Options, CB_Firmware, CB_Read_Firm,
                                                       CB_Conf, CB_Read_Conf})
        w->show();
    Btn_Update->move(16, Button_Top);
    Btn_Update->show();
    Last_IP_Address = Typed_Address();
    L_Flash_Address->show();
    Show_Info_Lines();
    // The focus was on Next, now hidden: it goes to the first option.
    CB_Firmware->setFocus(Qt::OtherFocusReason);
}

// ---- Options page -------------------------------------------------------------

void TFBootTCP::Forget_Bacnet_Identity() {
    Question.reset(); // an answer still to come is not looked at
    Bacnet_Identity.reset();
    Set_Bacnet_Line(QString(), QString());
    Update_Busy_Cursor();
}

void TFBootTCP::Set_Bacnet_Line(const QString &line, const QString &tip) {
    L_Bacnet->setText(
        QFontMetrics(L_Bacnet->font()).elidedText(line, Qt::ElideRight, L_Bacnet->width()));
    L_Bacnet->setToolTip(Plain_Tip(tip));
}

void TFBootTCP::Ask_Bacnet_Identity(const QString &address) {
    Forget_Bacnet_Identity();
    // Only a plain dotted address is asked; the ping may have resolved a name,
    // but BACnet goes only to an address the user typed as one.
    quint32 parsed = 0;
    QString error;
    if (Path_Project.isEmpty() || !Bacnet::Parse_Unicast_Address(address, &parsed, &error)) return;
    auto answer = std::make_shared<TBacnet_Answer>();
    answer->Port = Configured_Bacnet_Port(File_ParGen);
    Set_Bacnet_Line(Lang(Text::Bacnet_Asking), QString());
    Question = std::make_unique<TBackground_Run>(
        [answer, dotted = Bacnet::Dotted_Address(parsed), budget = Bacnet_Question_Ms](
            const std::atomic<bool> &) { Ask_Identity(answer.get(), dotted, budget); },
        [this, answer] { Finish_Question(*answer); });
    Update_Busy_Cursor();
}

void TFBootTCP::Finish_Question(const TBacnet_Answer &answer) {
    Question.reset();
    Update_Busy_Cursor();
    Show_Bacnet_Answer(answer);
}

void TFBootTCP::Show_Bacnet_Answer(const TBacnet_Answer &answer) {
    if (!answer.Answered) {
        Set_Bacnet_Line(Lang(Text::Bacnet_No_Answer).arg(answer.Port), answer.Error);
        return;
    }
    const Bacnet::TIdentity &identity = answer.Identity;
    Bacnet_Identity = identity;
    QString line = Lang(Text::Bacnet_Device_Line).arg(identity.Device_Instance);
    if (identity.Device_Name) line += QStringLiteral(" \"%1\"").arg(*identity.Device_Name);
    Set_Bacnet_Line(line, line);
}

std::optional<TBacnet_Answer> TFBootTCP::Ask_At_Execute() {
    // The identity is asked now, of the address Next stored: the device may have
    // been stopped or replaced since the check. The configurations it belongs to
    // are looked up in the same background run.
    Forget_Bacnet_Identity();
    // Only a plain dotted address is asked; without an open configuration there
    // is nothing to tell the device apart from.
    quint32 parsed = 0;
    QString error;
    if (Path_Project.isEmpty() || !Bacnet::Parse_Unicast_Address(Last_IP_Address, &parsed, &error))
        return TBacnet_Answer{};
    auto answer = std::make_shared<TBacnet_Answer>();
    answer->Port = Configured_Bacnet_Port(File_ParGen);
    TBackground_Run run([answer, dotted = Bacnet::Dotted_Address(parsed), projects = Path_Projects,
                         budget = Bacnet_Question_Ms](const std::atomic<bool> &stop) {
        Ask_Identity(answer.get(), dotted, budget);
        if (!answer->Answered || projects.isEmpty() || stop.load()) return;
        answer->Configurations = Configurations_Of(projects, answer->Identity);
    });
    // Short (about a second, and the site's files): a blocked wait that Escape
    // ends, and the update with it.
    const bool done = Wait_Blocked(
        [&run] { return run.Done(); },
        [this](qint64 elapsedMs) {
            Show_Update_Line(L_Update_Running, Lang(Text::Bacnet_Waiting).arg(elapsedMs / 1000),
                             palette().color(QPalette::WindowText));
        },
        Wait_Stop::Escape_Stops);
    Hide_Update_Running();
    if (!done) return std::nullopt;
    Show_Bacnet_Answer(*answer);
    return *answer;
}

bool TFBootTCP::Bacnet_Identity_Confirmed(const TBacnet_Answer &answer) {
    if (!answer.Answered || answer.Configurations.isEmpty()) return true;
    if (answer.Configurations.contains(Project_Name)) return true; // the open one's device
    const Bacnet::TIdentity &identity = answer.Identity;
    QString device = QString::number(identity.Device_Instance);
    if (identity.Device_Name) device += QStringLiteral(" \"%1\"").arg(*identity.Device_Name);
    return MsgBox::Confirm(Lang(Text::Bacnet_Other_Question)
                               .arg(identity.Address, device,
                                    answer.Configurations.join(QStringLiteral(", ")),
                                    Project_Name));
}

void TFBootTCP::LbButton4Click() {
    // A tool that an earlier wait left running still works on the router: a
    // second one is not started beside it.
    if (Tools_Left_Running() > 0) {
        MsgBox::Error(
            Lang(Text::Updater_Refused_Running).arg(QDir::toNativeSeparators(Updater_Program())));
        return;
    }
    // The tool is handed the configuration's bin/bank.bin: a folder on the way,
    // or the image, that became a link since Step 3 wrote it would make it flash
    // another folder's image.
    if (!Path_Project.isEmpty())
        if (const QString problem = Updater_Image_Problem(Path_Project); !problem.isEmpty()) {
            MsgBox::Error(Lang(Text::Image_Not_Handed).arg(problem));
            return;
        }
    const std::optional<TBacnet_Answer> answer = Ask_At_Execute();
    if (!answer || !Bacnet_Identity_Confirmed(*answer)) return;
    TUpdate_Options options;
    options.Firmware = CB_Firmware->isChecked();
    options.Read_Firm = CB_Read_Firm->isChecked();
    options.Conf = CB_Conf->isChecked();
    options.Read_Conf = CB_Read_Conf->isChecked();
    if (!Start_Program) return;
    L_Update_Result->hide();
    Verification.reset();
    Show_Verification();
    // The seconds so far stand beside the button until the tool ends; then how it
    // ended.
    const QString program = Updater_Program();
    const TTool_End end = Start_Program(
        program, Updater_Arguments(Typed_Address(), options, Path_Master, Path_Project), false,
        [this, &program](qint64 elapsedMs) { Show_Update_Running(program, elapsedMs); },
        Bacnet_Identity ? Bacnet::Identity_Record(*Bacnet_Identity) : QJsonObject());
    Hide_Update_Running();
    Show_Tool_End(program, end);
    if (end.Outcome == Start_Outcome::Finished && end.Exit_Code == 0) Verify_After_Update();
}

void TFBootTCP::Verify_After_Update() {
    if (Path_Project.isEmpty()) return; // nothing planned to compare with
    Bacnet::TVerify_Options options;
    options.Wait_Seconds = qMax(1, Verify_Wait_Seconds);
    quint32 flashed = 0;
    QString error;
    if (Bacnet::Parse_Unicast_Address(Typed_Address(), &flashed, &error))
        options.Flashed_Address = flashed;
    ParGen_Values values;
    if (Read_ParGen(File_ParGen, &values, &error) == ParGen_Read_Status::Error) {
        // The image could not have been built from it either; there is no plan.
        // The reason is kept in English, as the verification's own reasons are.
        Bacnet::TVerify_Result result;
        result.Outcome = Bacnet::Verify_Outcome::Not_Possible;
        result.Why =
            English_Text(Text::File_Cannot_Read).arg(QDir::toNativeSeparators(File_ParGen), error);
        result.Wait_Seconds = options.Wait_Seconds;
        if (options.Flashed_Address) result.Flashed_Address = Bacnet::Dotted_Address(flashed);
        End_Verification(result);
        return;
    }
    // Without a settings file the image holds the defaults, and so does the plan.
    const Bacnet::TVerify_Plan plan = Bacnet::Verify_Plan_From_Values(values);
    options.Local_Port = plan.Port;
    // What a stop leaves: the verification did not end.
    Bacnet::TVerify_Result stopped;
    stopped.Outcome = Bacnet::Verify_Outcome::Not_Possible;
    stopped.Cancelled = true;
    stopped.Why = QStringLiteral("stopped by the user");
    stopped.Address = plan.Address_Text();
    stopped.Planned_Address = plan.Address_Text();
    stopped.Port = plan.Port;
    stopped.Wait_Seconds = options.Wait_Seconds;
    if (options.Flashed_Address) stopped.Flashed_Address = Bacnet::Dotted_Address(flashed);
    Verify_Stopped_Result = stopped;
    Verify_Address = plan.Address_Text();
    // The window takes input meanwhile: Cancel (or Escape) stops it, and the
    // seconds stand beside Btn_Update, in the place of the tool's outcome.
    auto result = std::make_shared<Bacnet::TVerify_Result>();
    Verify_Run = std::make_unique<TBackground_Run>(
        [result, plan, options](const std::atomic<bool> &stop) {
            Bacnet::TVerify_Hooks hooks;
            hooks.Cancelled = [&stop] { return stop.load(); };
            *result = Bacnet::Verify_Router(plan, options, hooks);
        },
        [this, result] { End_Verification(*result); });
    L_Update_Result->hide();
    Btn_Update->setEnabled(false);
    // Under the options while it runs, the window grown to hold it.
    Btn_Stop->move(16, Verify_Top);
    Btn_Stop->show();
    Btn_Stop->setFocus(Qt::OtherFocusReason);
    Show_Verification();
    Show_Verify_Seconds();
    Verify_Timer->start();
}

bool TFBootTCP::Verify_Running() const {
    return Verify_Run != nullptr;
}

void TFBootTCP::Show_Verify_Seconds() {
    if (!Verify_Run) return;
    Show_Update_Line(L_Update_Running,
                     Lang(Text::Verify_Running)
                         .arg(Verify_Address, QString::number(Verify_Run->Elapsed_Ms() / 1000)),
                     palette().color(QPalette::WindowText));
}

void TFBootTCP::Stop_Verification() {
    if (!Verify_Run) return;
    Bacnet::TVerify_Result result = Verify_Stopped_Result;
    result.Seconds = Verify_Run->Elapsed_Ms() / 1000.0;
    End_Verification(result); // the run finishes unseen
}

void TFBootTCP::End_Verification(const Bacnet::TVerify_Result &result) {
    const bool ran = Verify_Run != nullptr;
    Verify_Run.reset();
    Verify_Timer->stop();
    Btn_Stop->hide();
    Btn_Update->setEnabled(true);
    if (ran) {
        Hide_Update_Running();
        L_Update_Result->show();
        Btn_Update->setFocus(Qt::OtherFocusReason);
    }
    // The tool's "Ended normally" keeps its green only beside a verification that
    // found the router as planned.
    if (result.Outcome != Bacnet::Verify_Outcome::As_Planned) {
        QPalette pal = L_Update_Result->palette();
        pal.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
        L_Update_Result->setPalette(pal);
    }
    // Every verification is recorded, one that was not possible or stopped included.
    Bacnet::Record_Update_Verified(Path_Project, result);
    Verification = result;
    Show_Verification();
}

void TFBootTCP::Show_Verification() {
    int height = Client_Height;
    for (QWidget *w : std::initializer_list<QWidget *>{L_Verify, T_Verify, L_Verify_Not_Read})
        w->hide();
    // The stop button of a running verification, or a result too long for the
    // bar, stands under the options.
    if (Btn_Stop->isVisibleTo(this))
        height = qMax(height, Btn_Stop->geometry().bottom() + 1 + Verify_Gap + P_Button->height());
    if (L_Update_Result->parentWidget() == this && L_Update_Result->isVisibleTo(this))
        height = qMax(height,
                      L_Update_Result->geometry().bottom() + 1 + Verify_Gap + P_Button->height());
    if (Verification) {
        using Bacnet::Verify_Outcome;
        const Bacnet::TVerify_Result &r = *Verification;
        const int width = Client_Width - 2 * 16;
        int top = Verify_Top;
        // The heading, coloured by the outcome: green as planned, red for a real
        // difference or no answer, orange when only some values could not be read.
        QStringList lines{Verify_Heading(r)};
        if (r.Old_Address_Answers.value_or(false) && r.Flashed_Address)
            lines << Lang(Text::Verify_Old_Answers).arg(*r.Flashed_Address);
        QColor colour = Colour_Failed;
        if (r.Cancelled)
            colour = palette().color(QPalette::WindowText);
        else if (r.Outcome == Verify_Outcome::As_Planned)
            colour = Colour_Found;
        else if (r.Outcome == Verify_Outcome::Incomplete)
            colour = Colour_Partly;
        QPalette pal = L_Verify->palette();
        pal.setColor(QPalette::WindowText, colour);
        L_Verify->setPalette(pal);
        L_Verify->setText(lines.join(u'\n'));
        L_Verify->setToolTip(
            Plain_Tip(r.Why.isEmpty() ? lines.join(u'\n') : lines.join(u'\n') + u'\n' + r.Why));
        L_Verify->setGeometry(16, top, width, L_Verify->heightForWidth(width));
        L_Verify->show();
        top += L_Verify->height() + 4;
        // What was compared: planned, device, same; a value that differs in red.
        if (!r.Values.isEmpty()) {
            Fill_Verify_Table(r);
            const int rows = qMin(int(r.Values.size()), Verify_Rows_Shown);
            int tableHeight = T_Verify->horizontalHeader()->height() +
                              rows * T_Verify->verticalHeader()->defaultSectionSize() + 2;
            // Room for the sideways scroll bar when the columns are wider than the table.
            if (T_Verify->horizontalHeader()->length() > width - 2)
                tableHeight += T_Verify->horizontalScrollBar()->sizeHint().height();
            T_Verify->setGeometry(16, top, width, tableHeight);
            T_Verify->show();
            top += tableHeight + 4;
        }
        // What could not be read stands apart from the differences, in grey.
        if (!r.Not_Read.isEmpty()) {
            QStringList names, tips;
            for (const Bacnet::TVerify_Unread &u : r.Not_Read) {
                names << Setting_Name(u.Item);
                const QString line = Lang(Text::Verify_Not_Read).arg(Setting_Name(u.Item));
                tips << (u.Why.isEmpty() ? line : line + QStringLiteral(" (") + u.Why + u')');
            }
            L_Verify_Not_Read->setText(
                Lang(Text::Verify_Not_Read_List).arg(names.join(QStringLiteral(", "))));
            L_Verify_Not_Read->setToolTip(Plain_Tip(tips.join(u'\n')));
            L_Verify_Not_Read->setGeometry(16, top, width,
                                           L_Verify_Not_Read->heightForWidth(width));
            L_Verify_Not_Read->show();
            top += L_Verify_Not_Read->height() + 4;
        }
        height = qMax(Client_Height, top + Verify_Gap + P_Button->height());
    }
    // The window grows downwards to hold the outcome, the button bar at its foot.
    setFixedSize(Client_Width, height);
    P_Button->move(0, height - P_Button->height());
}

void TFBootTCP::Fill_Verify_Table(const Bacnet::TVerify_Result &r) {
    T_Verify->clear();
    T_Verify->setRowCount(int(r.Values.size()));
    // What differs comes first, where the table needs no scrolling to show it.
    QList<Bacnet::TVerify_Value> values;
    for (const Bacnet::TVerify_Value &v : r.Values)
        if (!v.Same) values << v;
    for (const Bacnet::TVerify_Value &v : r.Values)
        if (v.Same) values << v;
    T_Verify->setHorizontalHeaderLabels(
        {Lang(Text::Verify_Column_Setting), Lang(Text::Verify_Column_Planned),
         Lang(Text::Verify_Column_Device), Lang(Text::Verify_Column_Same)});
    for (int row = 0; row < values.size(); ++row) {
        const Bacnet::TVerify_Value &v = values.at(row);
        const QStringList cells{Setting_Name(v.Item), Verify_Value_Text(v.Item, v.Planned),
                                Verify_Value_Text(v.Item, v.Device),
                                v.Same ? QStringLiteral("=") : QStringLiteral("\u2260")};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setToolTip(Plain_Tip(v.Same ? cells.at(column) : Difference_Line(v)));
            if (!v.Same) item->setForeground(Colour_Failed);
            if (column == 3) item->setTextAlignment(Qt::AlignCenter);
            T_Verify->setItem(row, column, item);
        }
    }
    // Every column takes what its values need, "same" the rest; a table wider
    // than the window scrolls sideways rather than cutting a value.
    auto *header = T_Verify->horizontalHeader();
    for (int column = 0; column < 3; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
}

void TFBootTCP::Watch_Left_Running() {
    if (Tools_Left_Running() > 0) return;
    Left_Timer->stop();
    Left_Ended = true;
    if (L_Update_Result->isVisible())
        Show_Update_Line(L_Update_Result, Lang(Text::Updater_Ended_Later),
                         palette().color(QPalette::WindowText));
}

void TFBootTCP::Show_Update_Line(QLabel *label, const QString &text, const QColor &colour) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    label->setText(text);
    label->setToolTip(Plain_Tip(text));
    label->show();
    if (label == L_Update_Result) {
        Place_Update_Result();
        Show_Verification();
    }
}

void TFBootTCP::Place_Update_Result() {
    // Beside Btn_Update when it fits there in two lines; a longer one (a reason
    // from the system, the need for Wine) under the options, whole, the window
    // grown to hold it.
    const int left = 16 + Btn_Update->width() + 8;
    const QRect bar(left, 2, Client_Width - 8 - left, 36);
    const QString text = L_Update_Result->text();
    const bool fits = QFontMetrics(L_Update_Result->font())
                          .boundingRect(bar.adjusted(0, 0, 0, 10000), Qt::TextWordWrap, text)
                          .height() <= bar.height();
    QWidget *parent = fits ? static_cast<QWidget *>(P_Button) : this;
    const bool shown = L_Update_Result->isVisibleTo(L_Update_Result->parentWidget());
    if (L_Update_Result->parentWidget() != parent) L_Update_Result->setParent(parent);
    if (fits) {
        L_Update_Result->setGeometry(bar);
    } else {
        const int width = Client_Width - 2 * 16;
        L_Update_Result->setGeometry(16, Verify_Top, width, L_Update_Result->heightForWidth(width));
    }
    L_Update_Result->setVisible(shown);
}

void TFBootTCP::Show_Update_Running(const QString &program, qint64 elapsedMs) {
    Show_Update_Line(L_Update_Running, Lang(Text::Updater_Running).arg(elapsedMs / 1000),
                     palette().color(QPalette::WindowText));
    L_Update_Running->setToolTip(Plain_Tip(QDir::toNativeSeparators(program)));
}

void TFBootTCP::Hide_Update_Running() {
    L_Update_Running->hide();
    L_Update_Running->clear();
}

void TFBootTCP::Show_Tool_End(const QString &program, const TTool_End &end) {
    Last_End = end;
    Left_Ended = false;
    const QString text = Tool_End_Text(end.Outcome, end.Exit_Code, end.Error);
    const bool ended_well = end.Outcome == Start_Outcome::Finished && end.Exit_Code == 0;
    Show_Update_Line(L_Update_Result, text, ended_well ? Colour_Found : Colour_Failed);
    if (ended_well) return;
    const QString path = QDir::toNativeSeparators(program);
    // A tool left running is watched: the line says when it has ended.
    if (end.Outcome == Start_Outcome::Timed_Out) Left_Timer->start();
    // A failed update is never reported as nothing: the box names the tool.
    if (end.Outcome == Start_Outcome::Timed_Out)
        MsgBox::Error(Lang(Text::Updater_Outcome_Box).arg(path, text) + QStringLiteral("\n\n") +
                      Lang(Text::Updater_Still_Running));
    else if (end.Outcome == Start_Outcome::Needs_Wine)
        MsgBox::Error(Lang(Text::Updater_Needs_Wine) + QStringLiteral("\n\n") + path +
                      QStringLiteral("\n") + end.Error);
    else
        MsgBox::Error(Lang(Text::Updater_Outcome_Box).arg(path, text));
}
