// The communication settings dialog: its fields and groups, the range checks on OK
// and the save of ParGen.xml.
#include "dialogs/UParGen.h"

#include "base/FileIO.h"
#include "comm/ParGenChecks.h"
#include "history/History.h"
#include "image/USaveBincc.h"
#include "kit/FileErrors.h"
#include "kit/FormStyle.h"
#include "kit/HistoryBoxes.h"
#include "kit/LbButton.h"
#include "kit/MsgBox.h"
#include "lang/ULanguage.h"
#include "projects/Projects.h"
#include "site/Trunk.h"
#include "state/UComon.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>
#include <tuple>

namespace {

// Layout, in pixels.
constexpr int Client_Width = 312;
// The group leaves the same margin on both sides of the window: 312 - 8 - 296 = 8.
constexpr int Group_Left = 8;
constexpr int Group_Width = 296;
constexpr int IP_Group_Top = 70;
constexpr int IP_Group_Height = 344;
constexpr int Serial_Group_Height = 219;
// Height of a collapsed group. Its children are clipped rather than hidden, so whatever starts
// above this height has to be hidden separately (see Btn_GB_Collapse).
constexpr int Collapsed_Height = 26;
constexpr int Edit_Height = 21;
constexpr int Octet_Width = 60;
// Each octet is 60 wide and the step is 66, which leaves a gap of 6 pixels for the dot labels.
constexpr int Octet_Lefts[4] = {16, 82, 148, 214};
constexpr int Field_Left = 148;
constexpr int Field_Width = 126;
constexpr int List_Left = 82;
// Common right edge of the rows: 214 + 60 for the last octet and 148 + 126 for a single field both
// give 274.
constexpr int Row_Right = 274;
constexpr int Button_Width = 112;
constexpr int Button_Height = 28;

// The device-name field: letters the user types (or pastes) become lower case, and
// typing stops at 15 characters. A text set by the program (a name read from the
// file) is shown as it stands, even when longer or in capitals.
class TName_Edit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Limits only what passes through Insert_Typed; setMaxLength is not used because it would also
    // cut a longer name set by the program.
    static constexpr int Max_Typed = 15;

protected:
    // Paste and printable keys are diverted to Insert_Typed; everything else, such as arrows,
    // Backspace and shortcuts, keeps the normal behaviour of the edit.
    void keyPressEvent(QKeyEvent *event) override {
        if (event->matches(QKeySequence::Paste)) {
            Insert_Typed(QGuiApplication::clipboard()->text());
            event->accept();
            return;
        }
        const QString typed = event->text();
        // Control keys can carry a text too (Backspace gives a control character), so a text that
        // is not empty is not enough: each character must be printable.
        if (!typed.isEmpty() &&
            std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); })) {
            Insert_Typed(typed);
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

    // Text composed through an input method arrives here rather than as key presses.
    void inputMethodEvent(QInputMethodEvent *event) override {
        const QString commit = event->commitString();
        if (commit.isEmpty()) {
            QLineEdit::inputMethodEvent(event);
            return;
        }
        // The base class gets the event without its commit string, so it updates the composition
        // display but inserts nothing itself; the committed text then goes through Insert_Typed
        // once.
        QInputMethodEvent preedit(event->preeditString(), event->attributes());
        QLineEdit::inputMethodEvent(&preedit);
        Insert_Typed(commit);
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent *event) override {
        // Middle-button paste of the selection clipboard (X11).
        QClipboard *clip = QGuiApplication::clipboard();
        // The base class would insert the selection unfiltered, so this release is handled here
        // and not passed on.
        if (event->button() == Qt::MiddleButton && clip->supportsSelection()) {
            Insert_Typed(clip->text(QClipboard::Selection));
            event->accept();
            return;
        }
        QLineEdit::mouseReleaseEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent *event) override {
        QMenu *menu = createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (auto *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"))) {
            // Cuts the action's connections to this edit first; otherwise the standard paste would
            // run as well and insert the text a second time, unfiltered.
            paste->disconnect(this);
            connect(paste, &QAction::triggered, this,
                    [this] { Insert_Typed(QGuiApplication::clipboard()->text()); });
        }
        menu->popup(event->globalPos());
    }

private:
    // The single entrance for user text: keeps the part before the first line break, lowers it and
    // inserts as much as still fits.
    void Insert_Typed(const QString &typed) {
        QString add = typed;
        const qsizetype lineBreak = add.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
        if (lineBreak >= 0) add.truncate(lineBreak);
        add = add.toLower();
        // Selected text does not count, because insert() replaces it. With "devicename1" (11
        // characters) and no selection there is room for 4, so pasting "ABCDEF" adds "abcd"; with
        // all of it selected there is room for 15.
        const qsizetype room = Max_Typed - (text().length() - selectedText().length());
        // The room is negative when a name longer than the limit was loaded from the file.
        // Returning here also leaves a selection in place when there is nothing to insert.
        if (room <= 0 || add.isEmpty()) return;
        insert(add.left(room));
    }
};

// A group whose title stands on its frame line, so that a group collapsed to 26
// pixels still shows a framed title strip with its small button inside. Drawn by
// hand: a style sheet would pull in the style-sheet machinery for two frames.
class TFrame_Group : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    // Replaces the whole drawing of the group box, so the title and frame seen are exactly those
    // painted here.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(190, 184, 160));
        p.setBrush(Qt::NoBrush);
        // The half pixel centres the one-pixel pen on whole pixels, which keeps the straight lines
        // sharp. At the collapsed height of 26 the frame runs from 6.5 to 25.5.
        p.drawRoundedRect(QRectF(0.5, Frame_Top + 0.5, width() - 1, height() - Frame_Top - 1), 3,
                          3);
        const QFontMetrics fm(font());
        const QRect titleRect(Title_Left, 0, fm.horizontalAdvance(title()), fm.height());
        // Wipes the piece of frame line behind the title, so this has to come after the frame and
        // before the text.
        p.fillRect(titleRect, FormStyle::Background());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title());
    }

private:
    // Puts the top frame line some pixels below the widget's edge, so that it runs through the
    // title's line of text.
    static constexpr int Frame_Top = 6;
    static constexpr int Title_Left = 6;
};

QGroupBox *Make_Group(QWidget *parent, const char *name) {
    auto *g = new TFrame_Group(parent);
    g->setObjectName(QLatin1String(name));
    return g;
}

// A caption, centred on the line of the edit beside it.
QLabel *Make_Label(QWidget *parent, const char *name, int left, int top, int width,
                   int height = Edit_Height) {
    QLabel *l = FormStyle::Make_Label(parent, name, left, top);
    l->resize(width, height);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

QLineEdit *Make_Edit(QWidget *parent, const char *name, int left, int top, int width,
                     const char *initial) {
    return FormStyle::Make_Edit(parent, name, QRect(left, top, width, Edit_Height),
                                QLatin1String(initial));
}

// The expand and collapse button in a group's corner.
TLbButton *Make_Small_Button(QWidget *parent, const char *name, const char *glyph) {
    return FormStyle::Make_Button(parent, QLatin1String(name), QLatin1String(glyph), 11,
                                  QRect(280, 10, 11, 11));
}

} // namespace

TFParGen::TFParGen(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FParGen"));
    // Fixed border; only the close box in the title bar.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The order matters: Build_Controls creates the widgets that FormCreate then sizes, places and
    // labels.
    FormStyle::Apply(this);
    Build_Controls();
    FormCreate();
}

void TFParGen::Build_Controls() {
    L_SW_Code = FormStyle::Make_Code_Label(this);
    L_SW_Desc = FormStyle::Make_Desc_Label(this);
    // Top right of the title, beside the software code: two lines at most.
    L_Not_Loaded = FormStyle::Make_Label(this, "L_Not_Loaded", 160, 8);
    L_Not_Loaded->setGeometry(160, 8, Client_Width - 8 - 160, 32);
    L_Not_Loaded->setWordWrap(true);
    L_Not_Loaded->setAlignment(Qt::AlignRight | Qt::AlignTop);
    {
        QPalette pal = L_Not_Loaded->palette();
        pal.setColor(QPalette::WindowText, QColor(255, 0, 0));
        L_Not_Loaded->setPalette(pal);
    }
    L_Not_Loaded->hide();

    // ---- BACnet/IP ----------------------------------------------------------
    GB_BACnet_IP = Make_Group(this, "GB_BACnet_IP");
    GB_BACnet_IP->setGeometry(Group_Left, IP_Group_Top, Group_Width, IP_Group_Height);
    QWidget *ip = GB_BACnet_IP;

    static const char *const Octet_Names[12] = {"E_IP1",  "E_IP2",  "E_IP3",  "E_IP4",
                                                "E_SM1",  "E_SM2",  "E_SM3",  "E_SM4",
                                                "E_GAT1", "E_GAT2", "E_GAT3", "E_GAT4"};
    static const char *const Octet_Initial[12] = {"192", "168", "0",   "5",   "255", "255",
                                                  "255", "0",   "192", "168", "0",   "1"};
    static const int Octet_Index[12] = {PG_IP1, PG_IP2, PG_IP3,  PG_IP4,  PG_SM1,  PG_SM2,
                                        PG_SM3, PG_SM4, PG_GAT1, PG_GAT2, PG_GAT3, PG_GAT4};
    const auto Make_Octet_Row = [&](int first, int top) {
        for (int i = 0; i < 4; ++i) {
            const int n = first + i;
            Octets[n] =
                Make_Edit(ip, Octet_Names[n], Octet_Lefts[i], top, Octet_Width, Octet_Initial[n]);
            Edits[Octet_Index[n]] = Octets[n];
        }
    };

    L_BACnet_IP = Make_Label(ip, "L_BACnet_IP", 16, 24, 258, 16);
    Make_Octet_Row(0, 43);
    for (int i = 0; i < 3; ++i) {
        QLabel *dot = Make_Label(ip, "", Octet_Lefts[i] + Octet_Width, 43, 6);
        dot->setObjectName(QStringLiteral("L_IP_Dot%1").arg(i + 1));
        dot->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        dot->setText(QStringLiteral("."));
    }
    L_BACnet_SM = Make_Label(ip, "L_BACnet_SM", 16, 79, 258, 16);
    Make_Octet_Row(4, 98);
    CB_EN_GAT = new QCheckBox(ip);
    CB_EN_GAT->setObjectName(QStringLiteral("CB_EN_GAT"));
    CB_EN_GAT->setGeometry(16, 134, 258, 17);
    Make_Octet_Row(8, 154);

    L_BACnet_Port = Make_Label(ip, "L_BACnet_Port", 16, 188, 130);
    E_PORT = Make_Edit(ip, "E_PORT", Field_Left, 188, Field_Width, "47808");
    L_BACnet_Dev_Name = Make_Label(ip, "L_BACnet_Dev_Name", 16, 223, 258, 16);
    E_BACnet_Name_Station = new TName_Edit(ip);
    E_BACnet_Name_Station->setObjectName(QStringLiteral("E_BACnet_Name_Station"));
    // The field holds the 15 characters a name can have; the field column of its
    // row is the hint's.
    E_BACnet_Name_Station->setGeometry(16, 242, Field_Left - 8 - 16, Edit_Height);
    E_BACnet_Name_Station->setText(QStringLiteral("devicename1"));
    E_BACnet_Name_Station->setAcceptDrops(false); // dropped text would bypass the typing rule
    // Beside the field: what the image will hold, when that is not what the field
    // shows (two lines at most).
    L_Name_Hint = FormStyle::Make_Label(ip, "L_Name_Hint", Field_Left, 240);
    {
        QFont small = L_Name_Hint->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        L_Name_Hint->setFont(small);
        QPalette pal = L_Name_Hint->palette();
        pal.setColor(QPalette::WindowText, FormStyle::Warning_Colour());
        L_Name_Hint->setPalette(pal);
        L_Name_Hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        L_Name_Hint->setWordWrap(true);
        L_Name_Hint->resize(Row_Right - Field_Left, 2 * QFontMetrics(small).lineSpacing() + 2);
        L_Name_Hint->hide();
    }
    connect(E_BACnet_Name_Station, &QLineEdit::textChanged, this, &TFParGen::Show_Name_Hint);
    L_BACnet_DevInst = Make_Label(ip, "L_BACnet_DevInst", 16, 276, 130);
    E_BACnet_Dev_Ide = Make_Edit(ip, "E_BACnet_Dev_Ide", Field_Left, 276, Field_Width, "47808");
    L_BACnet_Network = Make_Label(ip, "L_BACnet_Network", 16, 308, 130);
    E_BACnet_Network = Make_Edit(ip, "E_BACnet_Network", Field_Left, 308, Field_Width, "1");
    Edits[PG_Port] = E_PORT;
    Edits[PG_Device_Name] = E_BACnet_Name_Station;
    Edits[PG_Dev_Instance] = E_BACnet_Dev_Ide;
    Edits[PG_IP_Network] = E_BACnet_Network;

    Btn_BACnet_IP_Collapse = Make_Small_Button(ip, "Btn_BACnet_IP_Collapse", ":/img/collapse.svg");
    Btn_BACnet_IP_Expande = Make_Small_Button(ip, "Btn_BACnet_IP_Expande", ":/img/expand.svg");

    // ---- BACnet MS/TP -------------------------------------------------------
    GB_BACnet_Serial = Make_Group(this, "GB_BACnet_Serial");
    GB_BACnet_Serial->setGeometry(Group_Left, IP_Group_Top + IP_Group_Height + 6, Group_Width,
                                  Serial_Group_Height);
    QWidget *ser = GB_BACnet_Serial;

    const auto Make_List = [&](const char *name, int top, const QStringList &items) {
        auto *c = new QComboBox(ser);
        c->setObjectName(QLatin1String(name));
        c->setEditable(false);
        c->addItems(items);
        c->setCurrentIndex(0);
        c->setGeometry(List_Left, top, Row_Right - List_Left, Edit_Height + 1);
        return c;
    };
    L_BACnetSer_Baud = Make_Label(ser, "L_BACnetSer_Baud", 16, 21, List_Left - 18);
    CB_BACnet_Ser_Baud = Make_List("CB_BACnet_Ser_Baud", 21, Baud_List);
    L_BACnetSer_Par = Make_Label(ser, "L_BACnetSer_Par", 16, 55, List_Left - 18);
    CB_BACnet_Ser_Parity = Make_List("CB_BACnet_Ser_Parity", 55, Parity_List);
    L_BACnetSer_MACAdd = Make_Label(ser, "L_BACnetSer_MACAdd", 16, 87, 130);
    E_BACnet_Ser_ID = Make_Edit(ser, "E_BACnet_Ser_ID", Field_Left, 87, Field_Width, "0");
    L_BACnetSer_MaxMaster = Make_Label(ser, "L_BACnetSer_MaxMaster", 16, 119, 130);
    E_BACnet_Ser_MaxMaster =
        Make_Edit(ser, "E_BACnet_Ser_MaxMaster", Field_Left, 119, Field_Width, "1");
    L_BACnetSer_MaxInfoFrames = Make_Label(ser, "L_BACnetSer_MaxInfoFrames", 16, 151, 130);
    E_BACnet_Ser_MaxInfoFrames =
        Make_Edit(ser, "E_BACnet_Ser_MaxInfoFrames", Field_Left, 151, Field_Width, "1");
    L_BACnetSer_Network = Make_Label(ser, "L_BACnetSer_Network", 16, 183, 130);
    E_BACnet_Ser_Network =
        Make_Edit(ser, "E_BACnet_Ser_Network", Field_Left, 183, Field_Width, "1");
    Edits[PG_MSTP_MAC] = E_BACnet_Ser_ID;
    Edits[PG_MSTP_Max_Master] = E_BACnet_Ser_MaxMaster;
    Edits[PG_MSTP_Max_Info_Frames] = E_BACnet_Ser_MaxInfoFrames;
    Edits[PG_MSTP_Network] = E_BACnet_Ser_Network;

    Btn_BACnet_Ser_Collapse =
        Make_Small_Button(ser, "Btn_BACnet_Ser_Collapse", ":/img/collapse.svg");
    Btn_BACnet_Ser_Expande = Make_Small_Button(ser, "Btn_BACnet_Ser_Expande", ":/img/expand.svg");

    // In the free part of the group's title line: the trunk's estimate, small, so
    // that no control of the group moves.
    L_Trunk_Estimate = FormStyle::Make_Label(ser, "L_Trunk_Estimate", 112, 1);
    {
        L_Trunk_Estimate->setGeometry(112, 1, Row_Right - 112, 15);
        QFont small = L_Trunk_Estimate->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        L_Trunk_Estimate->setFont(small);
        L_Trunk_Estimate->setAlignment(Qt::AlignCenter);
        // Like the group's title, it interrupts the frame line.
        L_Trunk_Estimate->setAutoFillBackground(true);
        L_Trunk_Estimate->hide();
    }

    // ---- Buttons ------------------------------------------------------------
    std::tie(Btn_OK, Btn_Cancel) =
        FormStyle::Make_OK_Cancel(this, 20, QRect(71, 0, Button_Width, Button_Height),
                                  QRect(192, 0, Button_Width, Button_Height));

    // ---- Events -------------------------------------------------------------
    for (QLineEdit *e : Edits)
        if (e) connect(e, &QLineEdit::textChanged, this, &TFParGen::On_Change);
    for (QComboBox *c : {CB_BACnet_Ser_Baud, CB_BACnet_Ser_Parity})
        connect(c, &QComboBox::currentIndexChanged, this, &TFParGen::On_Change);
    for (QLineEdit *e : {E_BACnet_Ser_ID, E_BACnet_Ser_MaxMaster, E_BACnet_Ser_MaxInfoFrames,
                         E_BACnet_Ser_Network})
        connect(e, &QLineEdit::textChanged, this, &TFParGen::Show_Trunk_Estimate);
    connect(CB_BACnet_Ser_Baud, &QComboBox::currentIndexChanged, this,
            &TFParGen::Show_Trunk_Estimate);
    for (QLineEdit *e : Octets)
        e->installEventFilter(this);
    for (TLbButton *b : {Btn_BACnet_IP_Collapse, Btn_BACnet_Ser_Collapse})
        connect(b, &QAbstractButton::clicked, this, [this, b] { Btn_GB_Collapse(b); });
    for (TLbButton *b : {Btn_BACnet_IP_Expande, Btn_BACnet_Ser_Expande})
        connect(b, &QAbstractButton::clicked, this, [this, b] { Btn_GB_Expande(b); });
    connect(Btn_OK, &QAbstractButton::clicked, this, &TFParGen::Btn_OKClick);
    connect(Btn_Cancel, &QAbstractButton::clicked, this, &TFParGen::Btn_CancelClick);
}

void TFParGen::FormCreate() {
    L_SW_Code->setText(SW_Code);
    L_SW_Code->adjustSize();
    // The group heights have to be set before Move_GroupBoxs, which computes the positions from
    // them.
    Collapse_Expand_Creation();
    Move_GroupBoxs();
    Set_Lang();
}

void TFParGen::Set_Lang() {
    setWindowTitle(Lang(Text::ParGen_Caption));
    L_SW_Desc->setText(Lang(Text::ParGen_Title));
    L_SW_Desc->adjustSize();
    Btn_OK->setText(Lang(Text::ParGen_OK));
    Btn_Cancel->setText(Lang(Text::ParGen_Cancel));
    GB_BACnet_IP->setTitle(Lang(Text::BACnet_IP_Group));
    L_BACnet_IP->setText(Lang(Text::IP_Address));
    L_BACnet_SM->setText(Lang(Text::Subnet_Mask));
    CB_EN_GAT->setText(Lang(Text::Gateway));
    L_BACnet_Port->setText(Lang(Text::Port));
    L_BACnet_Dev_Name->setText(Lang(Text::Device_Name));
    Show_Name_Hint();
    L_BACnet_DevInst->setText(Lang(Text::Device_Instance));
    L_BACnet_Network->setText(Lang(Text::IP_Network));
    GB_BACnet_Serial->setTitle(Lang(Text::BACnet_MSTP_Group));
    L_BACnetSer_Baud->setText(Lang(Text::Baudrate));
    L_BACnetSer_Par->setText(Lang(Text::Parity));
    L_BACnetSer_MACAdd->setText(Lang(Text::MAC_Address));
    L_BACnetSer_MaxMaster->setText(Lang(Text::Max_Master));
    L_BACnetSer_MaxInfoFrames->setText(Lang(Text::Max_Info_Frames));
    L_BACnetSer_Network->setText(Lang(Text::MSTP_Network));
    Btn_BACnet_IP_Collapse->Set_Hint(Lang(Text::Collapse));
    Btn_BACnet_Ser_Collapse->Set_Hint(Lang(Text::Collapse));
    Btn_BACnet_IP_Expande->Set_Hint(Lang(Text::Expand));
    Btn_BACnet_Ser_Expande->Set_Hint(Lang(Text::Expand));
    L_Not_Loaded->setText(Lang(Text::ParGen_Not_Loaded));
    Show_Trunk_Estimate();
}

void TFParGen::showEvent(QShowEvent *event) {
    // A spontaneous show is a window coming back from being minimised; reading the file again then
    // would discard the edits in progress.
    if (!event->spontaneous()) {
        // Comes before the centring because it fixes the window's size, which depends on the
        // groups that are collapsed.
        FormShow();
        FormStyle::Center_On_Screen(this);
    }
    QDialog::showEvent(event);
}

void TFParGen::changeEvent(QEvent *event) {
    // This event is sent on losing activation too, so isActiveWindow picks out the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
    QDialog::changeEvent(event);
}

void TFParGen::FormShow() {
    ParGen_Values values{};
    QString error;
    Not_Loaded = Read_ParGen(File_ParGen, &values, &error) == ParGen_Read_Status::Error;
    if (Not_Loaded) {
        // Only this configuration's own state is shown: the defaults, marked as not
        // loaded. What an earlier opening left in the fields (another
        // configuration's name and instance) must never reach this file.
        MsgBox::Error(Read_Error_Box(File_ParGen, error));
        values = ParGen_Values{};
    }
    L_Not_Loaded->setVisible(Not_Loaded);
    L_Not_Loaded->setToolTip(Not_Loaded ? QDir::toNativeSeparators(File_ParGen) : QString());
    // A small file beside the configurations; one that cannot be read only
    // leaves the estimate out (site names the fault).
    Site_Devices_File = Join_Path(Path_Projects, QLatin1String(Site_Devices_Name));
    if (!Read_Site_Devices(Path_Projects, &Site_Devices, nullptr)) Site_Devices.clear();
    Show_Values(values);
    Show_Trunk_Estimate();
    Move_GroupBoxs();
    Is_Change = false;
}

// Counterpart of Gather_Values. The edits take the record completed with defaults, while the check
// box and the lists use the record as read and handle unset values themselves.
void TFParGen::Show_Values(const ParGen_Values &values) {
    const ParGen_Values shown = ParGen_With_Defaults(values);
    // Dereferencing without a test relies on ParGen_With_Defaults supplying a value for each index
    // that has an edit.
    for (int i = 0; i < ParGen_Count; ++i)
        if (Edits[i]) Edits[i]->setText(*shown[i]);

    // An unset value compares unequal to "1", so it leaves the gateway unticked, as does any other
    // text.
    CB_EN_GAT->setChecked(values[PG_EN_GAT] == QStringLiteral("1"));

    // An unset value selects the first entry. A position outside the list, such as "-3", selects
    // nothing (-1) instead of passing for a valid choice.
    const auto Set_Position = [](QComboBox *list, const std::optional<QString> &value) {
        const int pos = value ? Text_To_Int(*value, 0) : 0;
        list->setCurrentIndex(pos >= 0 && pos < list->count() ? pos : -1);
    };
    Set_Position(CB_BACnet_Ser_Baud, values[PG_MSTP_Baud]);
    Set_Position(CB_BACnet_Ser_Parity, values[PG_MSTP_Par]);
}

void TFParGen::FormActivate() {
    // Brings a title bar lying above the top of the screen back into reach; pos() includes the
    // window frame.
    if (pos().y() < 0) move(pos().x(), 0);
}

void TFParGen::Show_Name_Hint() {
    const QString typed = E_BACnet_Name_Station->text();
    const QString held = Device_Name_Held(typed);
    if (held == typed) {
        L_Name_Hint->hide();
        L_Name_Hint->setToolTip(QString());
        return;
    }
    // A control character the image keeps (the low byte of a character past
    // U+00FF) is written out: no font draws it.
    const QString text = Lang(Text::Name_Hint).arg(Shown_Name(held));
    L_Name_Hint->setText(text);
    L_Name_Hint->setToolTip(FormStyle::Plain_Tip(text));
    L_Name_Hint->show();
}

void TFParGen::Show_Trunk_Estimate() {
    const TTrunk_Plan plan =
        Site_Trunk_Plan(Project_Name, Record_As_Dialog_Saves(Gather_Values()), Site_Devices);
    if (plan.Devices.isEmpty()) {
        L_Trunk_Estimate->hide();
        return;
    }
    const TTrunk_Estimate e = Estimate_Trunk(plan, Router_Baud_Rates());
    // Right-aligned in the free part of the title line, as wide as its text.
    constexpr int left = 112, margin = 4;
    const QFontMetrics metrics = L_Trunk_Estimate->fontMetrics();
    const QString text = metrics.elidedText(
        Lang(Text::Trunk_Estimate).arg(e.Round.Masters).arg(Mstp::Seconds_Text(e.Round.Idle_S)),
        Qt::ElideRight, Row_Right - left - 2 * margin);
    const int width = metrics.horizontalAdvance(text) + 2 * margin;
    L_Trunk_Estimate->setGeometry(Row_Right - width, 1, width, 15);
    L_Trunk_Estimate->setText(text);
    L_Trunk_Estimate->setToolTip(Lang(Text::Trunk_Estimate_Tip)
                                     .arg(QDir::toNativeSeparators(Site_Devices_File),
                                          Mstp::Seconds_Text(e.Round.Poll_Round_S),
                                          Mstp::Seconds_Text(e.Round.Loaded_S)));
    L_Trunk_Estimate->show();
}

void TFParGen::On_Change() {
    Is_Change = true;
}

bool TFParGen::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *field = qobject_cast<QLineEdit *>(watched);
        if (field && std::find(Octets.begin(), Octets.end(), field) != Octets.end())
            return KeyPress(field, static_cast<QKeyEvent *>(event)->text());
    }
    return QDialog::eventFilter(watched, event);
}

// Returns true when the key is consumed. The comparison is with the typed text, so the "." of the
// main keyboard and that of the keypad act alike.
bool TFParGen::KeyPress(QLineEdit *field, const QString &text) {
    if (text != QStringLiteral(".")) return false;
    const auto at = std::find(Octets.begin(), Octets.end(), field);
    // The order of Octets runs across the rows: "." in E_IP4 leads to E_SM1 and in E_SM4 to
    // E_GAT1. The last gateway octet has no successor, so the focus stays there.
    if (at != Octets.end() && at + 1 != Octets.end()) {
        QLineEdit *next = *(at + 1);
        if (next->isVisible() && next->isEnabled())
            next->setFocus(Qt::TabFocusReason); // selects its text, ready to be typed over
    }
    return true; // the "." itself never reaches the field
}

// Takes the texts exactly as they stand, without trimming or checking; Controllo_Dati judges the
// same record that Btn_OKClick then saves.
ParGen_Values TFParGen::Gather_Values() const {
    ParGen_Values values{};
    for (int i = 0; i < ParGen_Count; ++i)
        if (Edits[i]) values[i] = Edits[i]->text();
    values[PG_EN_GAT] = CB_EN_GAT->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // The lists are stored by position, not by their text, so reordering Baud_List or Parity_List
    // would change the meaning of files already saved. No selection is stored as "-1".
    values[PG_MSTP_Baud] = QString::number(CB_BACnet_Ser_Baud->currentIndex());
    values[PG_MSTP_Par] = QString::number(CB_BACnet_Ser_Parity->currentIndex());
    return values;
}

bool TFParGen::Controllo_Dati() {
    const auto entry = First_Failing_Check(Gather_Values(), CB_EN_GAT->isChecked());
    if (!entry) return true;
    // The message names the field; no field takes the focus and nothing is marked.
    MsgBox::Error(Lang(*entry));
    return false;
}

// Mind the sense: true means that a character outside a to z and 0 to 9 was found. "devicename1"
// gives false, "dev-1" and "Dev1" give true, and an empty name gives false.
bool TFParGen::Check_Device_Name(const QString &name) {
    return std::any_of(name.begin(), name.end(), [](QChar c) {
        return !((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                 (c >= QLatin1Char('0') && c <= QLatin1Char('9')));
    });
}

void TFParGen::Btn_OKClick() {
    if (!Controllo_Dati()) return;
    // The file that could not be read is replaced only when the user says so; the
    // history keeps a copy of it.
    if (Not_Loaded && QFileInfo::exists(File_ParGen) &&
        !MsgBox::Confirm(
            Lang(Text::ParGen_Replace_Unreadable).arg(QDir::toNativeSeparators(File_ParGen))))
        return;
    // The device name is saved as it stands; no character check is applied. The
    // save goes into the configuration's history, silently.
    // One true message per failure: when the file cannot be written, that box
    // alone says so (a history that could not be written in the same folder is
    // part of the same fault, and not "nothing else").
    QString error;
    THeld_History_Boxes held;
    if (!Save_ParGen_Recorded(File_ParGen, Gather_Values(), History_Event::Settings_Saved,
                              &error)) {
        held.Drop();
        MsgBox::Error(Write_Error_Box({File_ParGen}, error));
        return;
    }
    Not_Loaded = false;
    accept();
}

void TFParGen::Btn_CancelClick() {
    if (Is_Change && !MsgBox::Confirm(Lang(Text::Exit_Without_Saving))) return;
    reject();
}

void TFParGen::keyPressEvent(QKeyEvent *event) {
    // QDialog would reject at once and throw the edits away without a word.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepting the key first stops it from travelling on to the parent, whatever the user
        // answers.
        event->accept();
        Btn_CancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFParGen::closeEvent(QCloseEvent *event) {
    // The close box leaves as Cancel does, but without asking, whatever was edited.
    event->accept();
    reject();
}

// Sets the starting state, both groups expanded. The two buttons of a pair lie on the same spot,
// so just one of them may be shown at a time; the visible one also tells the group's state.
void TFParGen::Collapse_Expand_Creation() {
    for (TLbButton *b : {Btn_BACnet_IP_Collapse, Btn_BACnet_Ser_Collapse, Btn_BACnet_IP_Expande,
                         Btn_BACnet_Ser_Expande})
        b->move(280, 10);
    GB_BACnet_IP->resize(Group_Width, IP_Group_Height);
    GB_BACnet_Serial->resize(Group_Width, Serial_Group_Height);
    Btn_BACnet_IP_Collapse->show();
    Btn_BACnet_Ser_Collapse->show();
    Btn_BACnet_IP_Expande->hide();
    Btn_BACnet_Ser_Expande->hide();
}

namespace {
// Hides one small button and shows its partner, keeping the keyboard focus on the pair.
void Swap_Buttons(TLbButton *hide, TLbButton *show) {
    // Has to be read before hiding, because Qt takes the focus away from a widget that is hidden.
    const bool hadFocus = hide->hasFocus();
    show->show();
    hide->hide();
    if (hadFocus) show->setFocus(Qt::OtherFocusReason);
}
} // namespace

// Shrinks the sender's group to its title strip; the fields keep their contents and are still
// saved by OK.
void TFParGen::Btn_GB_Collapse(TLbButton *sender) {
    if (sender == Btn_BACnet_IP_Collapse) {
        GB_BACnet_IP->resize(Group_Width, Collapsed_Height);
        // This caption starts at 24, inside the 26 pixels that remain, so its top would show in
        // the strip. The octets below start at 43 and are clipped anyway.
        L_BACnet_IP->hide();
        Swap_Buttons(Btn_BACnet_IP_Collapse, Btn_BACnet_IP_Expande);
    } else if (sender == Btn_BACnet_Ser_Collapse) {
        GB_BACnet_Serial->resize(Group_Width, Collapsed_Height);
        // The baud rate row starts at 21 and would reach into the strip; the next row starts at
        // 55.
        L_BACnetSer_Baud->hide();
        CB_BACnet_Ser_Baud->hide();
        Swap_Buttons(Btn_BACnet_Ser_Collapse, Btn_BACnet_Ser_Expande);
    }
    Move_GroupBoxs();
}

namespace {
// A shown window that has grown past the bottom of its screen's available area
// moves up as far as needed, but never above that area's top (its title bar
// stays reachable).
void Keep_On_Screen(QWidget *window) {
    if (!window->isVisible()) return;
    QScreen *screen = window->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // Without a native window handle the frame counts as zero wide.
    const QMargins margins =
        window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    // geometry() leaves out the window frame while move() places the frame's corner, hence the
    // margins subtracted here and in the final move.
    const QPoint client = window->geometry().topLeft();
    const int frameTop = client.y() - margins.top();
    const int bottom = client.y() + window->height() - 1 + margins.bottom();
    if (bottom <= area.bottom()) return;
    // Moves up by the overshoot. With the area's top at 0, a frame top of 400 and an overshoot of
    // 50 it goes to 350; from a frame top of 30 it would reach -20 and is held at 0.
    const int top = qMax(area.top(), frameTop - (bottom - area.bottom()));
    window->move(client.x() - margins.left(), top);
}
} // namespace

// Undoes Btn_GB_Collapse step by step, so a widget hidden there has to be shown again here.
void TFParGen::Btn_GB_Expande(TLbButton *sender) {
    if (sender == Btn_BACnet_IP_Expande) {
        GB_BACnet_IP->resize(Group_Width, IP_Group_Height);
        L_BACnet_IP->show();
        Swap_Buttons(Btn_BACnet_IP_Expande, Btn_BACnet_IP_Collapse);
    } else if (sender == Btn_BACnet_Ser_Expande) {
        GB_BACnet_Serial->resize(Group_Width, Serial_Group_Height);
        L_BACnetSer_Baud->show();
        CB_BACnet_Ser_Baud->show();
        Swap_Buttons(Btn_BACnet_Ser_Expande, Btn_BACnet_Ser_Collapse);
    }
    Move_GroupBoxs();
    // Follows Move_GroupBoxs because it needs the new window height; collapsing only shortens the
    // window and can do without it.
    Keep_On_Screen(this);
}

void TFParGen::Move_GroupBoxs() {
    GB_BACnet_IP->move(Group_Left, IP_Group_Top);
    GB_BACnet_IP->show();
    const int serialTop = GB_BACnet_IP->y() + GB_BACnet_IP->height() + 6;
    const int height = serialTop + GB_BACnet_Serial->height() + 54;
    // A screen too low for the groups one above the other (a large scale) gets
    // them side by side, the buttons under both: nothing off-screen.
    if (height > FormStyle::Client_Room(this).height()) {
        GB_BACnet_Serial->move(Group_Left + Group_Width + Group_Left, IP_Group_Top);
        GB_BACnet_Serial->show();
        const int bottom = IP_Group_Top + qMax(GB_BACnet_IP->height(), GB_BACnet_Serial->height());
        Btn_OK->move(Btn_OK->x(), bottom + 13);
        Btn_Cancel->move(Btn_Cancel->x(), bottom + 13);
        setFixedSize(2 * Client_Width - Group_Left, bottom + 54);
        return;
    }
    GB_BACnet_Serial->move(Group_Left, serialTop);
    GB_BACnet_Serial->show();
    const int buttonTop = serialTop + GB_BACnet_Serial->height() + 13;
    Btn_OK->move(Btn_OK->x(), buttonTop);
    Btn_Cancel->move(Btn_Cancel->x(), buttonTop);
    setFixedSize(Client_Width, height);
}
