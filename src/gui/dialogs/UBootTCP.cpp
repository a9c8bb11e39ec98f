#include "dialogs/UBootTCP.h"

#include "image/Address.h"
#include "kit/Busy.h"

#include "state/UComon.h"
#include "bacnet/Plan.h"
#include "comm/ParGenFile.h"
#include "image/USaveBincc.h"
#include "image/Updater.h"
#include "lang/ULanguage.h"
#include "projects/Site.h"
#include "kit/FormStyle.h"
#include "kit/LbButton.h"
#include "kit/MsgBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QThread>

namespace {

constexpr int Client_Width = 350;
constexpr int Client_Height = 233;
constexpr int Button_Top = 6;
constexpr int Button_Height = 28;
constexpr int Button_Min_Width = 90;

// The echo client's settings.
constexpr int Ping_Packet_Size = 1024;
constexpr int Ping_Timeout_Ms = 400;
constexpr qint64 Check_Limit_Ms = 10000;
constexpr int Answers_Wanted = 2;

// The BACnet/IP question after a found device: short, so the dialog stays quick.
constexpr int Bacnet_Budget_Ms = 1000;

const QColor Colour_Found(0, 128, 0);
const QColor Colour_Bacnet(128, 128, 128);
const QColor Colour_Failed(255, 0, 0);

using FormStyle::Make_Label;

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

} // namespace

// ---- TFBootTCP ----------------------------------------------------------------

TFBootTCP::TFBootTCP(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FBootTCP"));
    Build_Controls();
    FormCreate();
}

void TFBootTCP::Build_Controls() {
    FormStyle::Apply(this);
    P_Title = FormStyle::Make_Title_Panel(this, Client_Width);
    L_SW_Code = P_Title->findChild<QLabel *>(QStringLiteral("L_SW_Code"));
    L_SW_Desc = P_Title->findChild<QLabel *>(QStringLiteral("L_SW_Desc"));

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
    // The BACnet line speaks of the address that was checked, not of a new one.
    for (QLineEdit *e : {E_IP1, E_IP2, E_IP3, E_IP4})
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (Bacnet_Identity) Forget_Bacnet_Identity();
        });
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
    L_Bacnet->resize(Client_Width - 151 - 8, QFontMetrics(L_Bacnet->font()).height());

    // Top right of the title, while the update tool runs: room for its file name in
    // every language.
    L_Update_Running = Make_Label(P_Title, "L_Update_Running", 0, 0);
    L_Update_Running->setGeometry(150, 8, Client_Width - 8 - 150, 34);
    L_Update_Running->setAlignment(Qt::AlignRight | Qt::AlignTop);
    L_Update_Running->hide();

    // Options page.
    L_Options = Make_Label(this, "L_Options", 16, 75);
    CB_Firmware = Make_Check(this, "CB_Firmware", 36, 96);
    CB_Read_Firm = Make_Check(this, "CB_Read_Firm", 56, 119);
    CB_Conf = Make_Check(this, "CB_Conf", 36, 142);
    CB_Read_Conf = Make_Check(this, "CB_Read_Conf", 56, 165);

    // Button bar.
    P_Button = FormStyle::Make_Button_Panel(this, Client_Width, Client_Height);
    Btn_Cancel = Make_Button(P_Button, "Btn_Cancel", ":/img/cancel.svg");
    Btn_Next = Make_Button(P_Button, "Btn_Next", ":/img/next.svg");
    Btn_Update = Make_Button(P_Button, "Btn_Update", ":/img/execute.svg");
    Btn_Update->hide();

    connect(Btn_Cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(Btn_Ping, &QAbstractButton::clicked, this, &TFBootTCP::LbButton1Click);
    connect(Btn_Next, &QAbstractButton::clicked, this, &TFBootTCP::LbButton2Click);
    connect(Btn_Update, &QAbstractButton::clicked, this, &TFBootTCP::LbButton4Click);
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
    for (QCheckBox *c : {CB_Firmware, CB_Read_Firm, CB_Conf, CB_Read_Conf})
        c->adjustSize();
    Place_Buttons();
}

void TFBootTCP::Place_Buttons() {
    for (TLbButton *b : {Btn_Ping, Btn_Cancel, Btn_Next, Btn_Update})
        Size_Button(b);
    Btn_Cancel->move(16, Button_Top);
    Btn_Next->move(Client_Width - 16 - Btn_Next->width(), Button_Top);
    // The execute button waits at Next's place until the options page moves it.
    Btn_Update->move(Btn_Next->isHidden() ? 16 : Btn_Next->x(), Button_Top);
}

void TFBootTCP::showEvent(QShowEvent *event) {
    // Only an opening runs FormShow: a window restored after being minimised gets
    // a spontaneous show event and keeps its page, its result and its edits.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

QList<QWidget *> TFBootTCP::Address_Page() const {
    return {L_IP_Address, E_IP1, E_IP2, E_IP3,    E_IP4,      Label2,  Label3,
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
    LPing->clear();
    L_Bacnet->move(151, 180);
    Forget_Bacnet_Identity();
    for (QWidget *w :
         std::initializer_list<QWidget *>{L_Options, CB_Firmware, CB_Read_Firm, CB_Conf,
                                          CB_Read_Conf, Btn_Update, L_Update_Running})
        w->hide();

    QString ip1, ip2, ip3, ip4;
    if (!Last_IP_Address.isEmpty() && Valid_IP(Last_IP_Address, ip1, ip2, ip3, ip4)) {
        E_IP1->setText(ip1);
        E_IP2->setText(ip2);
        E_IP3->setText(ip3);
        E_IP4->setText(ip4);
    }
    Set_Label_Text(L_IP_Address, Lang(Text::Insert_IP_Address) + QLatin1Char(' ') + Device_Code);
    Esegui_Ping = false;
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

void TFBootTCP::Show_Result(const QColor &colour, const QString &text) {
    QPalette pal = LPing->palette();
    pal.setColor(QPalette::WindowText, colour);
    LPing->setPalette(pal);
    LPing->setText(text);
}

void TFBootTCP::PingReply(TIcmp_Pinger *, TIcmp_Pinger::Reply AReplyStatus) {
    ping_ = AReplyStatus == TIcmp_Pinger::Reply::Answered ? 1 : 2;
}

void TFBootTCP::LbButton1Click() {
    Esegui_Ping = false;
    Forget_Bacnet_Identity();
    // A new check shows no result until it has one: the previous "Device Found!"
    // must not stand while a silent address is tried.
    LPing->clear();
    // The windows repaint between the requests but take no input until the end;
    // the seconds of the check count up in the title, as for the update tool.
    TBusy_Input_Block block;
    QElapsedTimer t0;
    t0.start();
    const QString host = Typed_Address();
    const auto waiting = [this, &host, &t0] {
        Show_Wait(host, t0.elapsed());
        Pump_Window_Events();
    };
    waiting();
    bool failed = false;
    try {
        ping_ = 0;
        // A name is looked up in a thread of its own, so a resolver that does not
        // answer cannot freeze the windows; it counts against the check's limit.
        QString error;
        const QString address = Resolve_Host(host, int(Check_Limit_Ms), &error, waiting);
        failed = address.isEmpty();
        TIcmp_Pinger &pinger = Current_Pinger();
        int answers = 0;
        while (!failed) {
            const qint64 t1 = t0.elapsed();
            const TIcmp_Pinger::Reply reply =
                pinger.Echo(address, Ping_Packet_Size, Ping_Timeout_Ms, &error);
            if (reply == TIcmp_Pinger::Reply::Error) {
                failed = true;
                break;
            }
            PingReply(&pinger, reply);
            do {
                QThread::msleep(10);
                waiting();
            } while (ping_ == 0 && t0.elapsed() - t1 <= Ping_Timeout_Ms);
            if (ping_ == 1) ++answers;
            if (answers >= Answers_Wanted || t0.elapsed() > Check_Limit_Ms) break;
        }
    } catch (const std::exception &) {
        failed = true;
    }
    Hide_Update_Running();

    if (failed) {
        Esegui_Ping = false;
        Show_Result(Colour_Failed, Lang(Text::Check_Ip_Address));
    } else if (ping_ == 1) {
        Esegui_Ping = true;
        Show_Result(Colour_Found, Lang(Text::Device_Found));
        // Still under the input block: the windows repaint, input is dropped.
        Ask_Bacnet_Identity(Typed_Address());
    } else {
        Show_Result(Colour_Failed, Lang(Text::Device_Not_Found));
    }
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
}

// ---- Options page -------------------------------------------------------------

void TFBootTCP::Forget_Bacnet_Identity() {
    Bacnet_Identity.reset();
    L_Bacnet->clear();
    L_Bacnet->setToolTip(QString());
}

void TFBootTCP::Ask_Bacnet_Identity(const QString &address) {
    Forget_Bacnet_Identity();
    // Only a plain dotted address is asked; the ping may have resolved a name,
    // but BACnet goes only to an address the user typed as one.
    quint32 parsed = 0;
    QString error;
    if (Path_Project.isEmpty() || !Bacnet::Parse_Unicast_Address(address, &parsed, &error)) return;
    TBin_Record record{};
    Init_Record(record);
    QString readError;
    Load_Record(record, File_ParGen, &readError); // a missing value keeps the builder's default
    const quint16 port = record.IP_Port ? record.IP_Port : Bacnet::Default_Port;

    L_Bacnet->setText(QStringLiteral("BACnet \u2026"));
    Pump_Window_Events();
    Bacnet::TClient client(port);
    client.Set_Pump(Pump_Window_Events);
    Bacnet::TIdentity identity;
    if (!client.Identify(Bacnet::Dotted_Address(parsed), port, Bacnet_Budget_Ms,
                         Bacnet::Identify_Depth::Name, &identity, &error)) {
        L_Bacnet->clear();
        return;
    }
    Bacnet_Identity = identity;
    QString line = Lang(Text::Bacnet_Device_Line).arg(identity.Device_Instance);
    if (identity.Device_Name) line += QStringLiteral(" \"%1\"").arg(*identity.Device_Name);
    L_Bacnet->setToolTip(line);
    L_Bacnet->setText(
        QFontMetrics(L_Bacnet->font()).elidedText(line, Qt::ElideRight, L_Bacnet->width()));
}

bool TFBootTCP::Bacnet_Identity_Confirmed() {
    if (!Bacnet_Identity || Path_Projects.isEmpty()) return true;
    TSite_Report report;
    QString error;
    if (!Survey_Site(Path_Projects, {}, &report, &error)) return true;
    QStringList others;
    for (const Bacnet::TPlan_Match &m :
         Bacnet::Matching_Configurations(report.Configurations, *Bacnet_Identity)) {
        if (m.Configuration == Project_Name) return true; // it is the open one's device
        others << m.Configuration;
    }
    if (others.isEmpty()) return true;
    QString device = QString::number(Bacnet_Identity->Device_Instance);
    if (Bacnet_Identity->Device_Name)
        device += QStringLiteral(" \"%1\"").arg(*Bacnet_Identity->Device_Name);
    return MsgBox::Confirm(Lang(Text::Bacnet_Other_Question)
                               .arg(Bacnet_Identity->Address, device,
                                    others.join(QStringLiteral(", ")), Project_Name));
}

void TFBootTCP::LbButton4Click() {
    if (!Bacnet_Identity_Confirmed()) return;
    TUpdate_Options options;
    options.Firmware = CB_Firmware->isChecked();
    options.Read_Firm = CB_Read_Firm->isChecked();
    options.Conf = CB_Conf->isChecked();
    options.Read_Conf = CB_Read_Conf->isChecked();
    if (!Start_Program) return;
    // The title shows the running tool and the seconds so far until it ends.
    const QString program = Updater_Program();
    Start_Program(
        program, Updater_Arguments(Typed_Address(), options, Path_Master, Path_Project), false,
        [this, &program](qint64 elapsedMs) { Show_Update_Running(program, elapsedMs); },
        Bacnet_Identity ? Bacnet::Identity_Record(*Bacnet_Identity) : QJsonObject());
    Hide_Update_Running();
}

void TFBootTCP::Show_Update_Running(const QString &program, qint64 elapsedMs) {
    Show_Wait(QFileInfo(program).fileName(), elapsedMs);
}

void TFBootTCP::Show_Wait(const QString &what, qint64 elapsedMs) {
    // Language-neutral: what is waited for, then an ellipsis and the seconds so far.
    L_Update_Running->setText(QStringLiteral("%1\n\u2026 %2 s").arg(what).arg(elapsedMs / 1000));
    L_Update_Running->show();
}

void TFBootTCP::Hide_Update_Running() {
    L_Update_Running->hide();
    L_Update_Running->clear();
}
