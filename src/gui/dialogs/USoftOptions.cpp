// The software options dialog: the language pages with their flags, the internet
// options and the manual update check.
#include "dialogs/USoftOptions.h"

#include "kit/Busy.h"
#include "kit/FormStyle.h"
#include "kit/LbButton.h"
#include "kit/MsgBox.h"
#include "lang/ULanguage.h"
#include "lang/VersionCheck.h"
#include "state/UComon.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTabWidget>
#include <QUrl>

#include <algorithm>
#include <tuple>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

constexpr int Client_Width = 509;
constexpr int Client_Height = 373;
constexpr int Slots_Per_Page = 6;
constexpr int Flag_Size = 48;

// Geometry of the Language tab: two columns of three slots.
constexpr int Slot_Column_X[2] = {20, 262};
constexpr int Slot_Row_Y[3] = {34, 88, 142};
constexpr int Slot_Name_Gap = 10;
constexpr int Slot_Name_Width = 170;

// A language file is listed only when it is a regular file in its own right:
// not a folder, not a symbolic link (even to a regular file), not a FIFO,
// socket or device (reading a FIFO would block the dialog).
bool Is_Plain_File(const QString &path) {
#ifdef Q_OS_UNIX
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    return ::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
#else
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink() && !info.isJunction();
#endif
}

// A flag picture may be reached through a link, but must end at a regular file
// (a folder or a FIFO of that name counts as no picture).
bool Is_Picture_File(const QString &path) {
#ifdef Q_OS_UNIX
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
#else
    return QFileInfo(path).isFile();
#endif
}

// A flag file larger than this, or a picture wider or taller than this, is not
// drawn (the shipped flags are 48 x 48 bitmaps of a few KiB).
constexpr qint64 Flag_Max_File_Bytes = 1024 * 1024;
constexpr int Flag_Max_Side = 4096;

// The flag of a slot: drawn from the top-left corner, a picture larger than the
// slot decoded scaled down to fit it; the colour of its bottom-left pixel is
// made transparent (the usual rule for bitmap flags). A null pixmap when the
// file cannot be read as a picture or is too large.
QPixmap Load_Flag(const QString &path) {
    if (QFileInfo(path).size() > Flag_Max_File_Bytes) return {};
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size(); // from the header, nothing decoded yet
    if (!size.isValid() || size.width() > Flag_Max_Side || size.height() > Flag_Max_Side) return {};
    if (size.width() > Flag_Size || size.height() > Flag_Size)
        reader.setScaledSize(
            size.scaled(Flag_Size, Flag_Size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull()) return {};
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key) line[x] = 0;
    }
    return QPixmap::fromImage(image);
}

} // namespace

QStringList Language_Files_In(const QString &folder) {
    // Only names that end in ".lng" exactly: the language is loaded again by its
    // name plus ".lng", so "French.LNG" could be listed but never loaded. A file
    // called ".lng" alone names no language.
    QStringList names;
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &name : entries) {
        if (name.size() <= 4 || !name.endsWith(QLatin1String(".lng"), Qt::CaseSensitive)) continue;
        if (Is_Plain_File(Join_Path(folder, name))) names.append(name);
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b; // names that differ only in case: a fixed order
    });
    return names;
}

TFSoftOptions::TFSoftOptions(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FSoftOptions"));
    FormCreate();
}

void TFSoftOptions::Build_Controls() {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Client_Width, Client_Height);
    FormStyle::Apply(this);

    P_Title = FormStyle::Make_Title_Panel(this, Client_Width);
    L_SW_Code = P_Title->findChild<QLabel *>(QStringLiteral("L_SW_Code"));
    L_SW_Desc = P_Title->findChild<QLabel *>(QStringLiteral("L_SW_Desc"));

    P_Button = FormStyle::Make_Button_Panel(this, Client_Width, Client_Height);
    // Cancel first in the tab order: the dialog opens with the focus on it.
    std::tie(Btn_OK, Btn_Cancel) = FormStyle::Make_OK_Cancel(
        P_Button, 24, QRect(Client_Width - 16 - 110 - 8 - 110, 6, 110, 28),
        QRect(Client_Width - 16 - 110, 6, 110, 28), FormStyle::TTab_First::Cancel);
    connect(Btn_OK, &TLbButton::clicked, this, [this] { Btn_OKClick(); });
    connect(Btn_Cancel, &TLbButton::clicked, this, [this] { reject(); });

    PC_Options = new QTabWidget(this);
    PC_Options->setObjectName(QStringLiteral("PC_Options"));
    PC_Options->setGeometry(0, 69, Client_Width, Client_Height - 69 - 40);
    PC_Options->setDocumentMode(false);

    // ---- Language tab ----
    TS_Language = new QWidget;
    TS_Language->setObjectName(QStringLiteral("TS_Language"));
    PC_Options->addTab(TS_Language, QString());

    L_Sel_Lang = new QLabel(TS_Language);
    L_Sel_Lang->setObjectName(QStringLiteral("L_Sel_Lang"));
    L_Sel_Lang->setTextFormat(Qt::PlainText); // the language's name as it is
    L_Sel_Lang->setGeometry(20, 8, 460, 18);
    QFont bold = FormStyle::Base_Font();
    bold.setBold(true);
    L_Sel_Lang->setFont(bold);

    for (int s = 0; s < Slots_Per_Page; ++s) {
        const int x = Slot_Column_X[s / 3];
        const int y = Slot_Row_Y[s % 3];
        const QString digit = QString::number(s + 1);

        QLabel *flag = new QLabel(TS_Language);
        flag->setObjectName(QStringLiteral("I_L") + digit);
        flag->setTextFormat(Qt::PlainText);
        flag->setGeometry(x, y, Flag_Size, Flag_Size);
        flag->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        flag->setScaledContents(false);
        flag->setCursor(Qt::PointingHandCursor);
        flag->installEventFilter(this);
        I_L[s] = flag;

        QLabel *name = new QLabel(TS_Language);
        name->setObjectName(QStringLiteral("L_L") + digit);
        name->setTextFormat(Qt::PlainText); // a file name from the folder, never markup
        name->setGeometry(x + Flag_Size + Slot_Name_Gap, y, Slot_Name_Width, Flag_Size);
        name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        name->setCursor(Qt::PointingHandCursor);
        // The keyboard reaches each slot through its name: Tab stops there, a
        // frame shows it, and Space or Enter picks it as a click does.
        name->setFocusPolicy(Qt::StrongFocus);
        name->installEventFilter(this);
        L_L[s] = name;
    }

    Btn_Prev = new TLbButton(TS_Language, QStringLiteral(":/img/prev.svg"), 24);
    Btn_Prev->setObjectName(QStringLiteral("Btn_Prev"));
    Btn_Prev->setGeometry(12, 200, 110, 28);
    Btn_Next = new TLbButton(TS_Language, QStringLiteral(":/img/next.svg"), 24);
    Btn_Next->setObjectName(QStringLiteral("Btn_Next"));
    Btn_Next->setGeometry(Client_Width - 12 - 110 - 6, 200, 110, 28);
    connect(Btn_Prev, &TLbButton::clicked, this, [this] { Btn_NextClick(Btn_Prev); });
    connect(Btn_Next, &TLbButton::clicked, this, [this] { Btn_NextClick(Btn_Next); });

    L_Page_Lang = new QLabel(TS_Language);
    L_Page_Lang->setObjectName(QStringLiteral("L_Page_Lang"));
    L_Page_Lang->setTextFormat(Qt::PlainText);
    L_Page_Lang->setGeometry(130, 200, Client_Width - 2 * 130 - 6, 28);
    L_Page_Lang->setAlignment(Qt::AlignCenter);

    // Where the flags would stand: an empty folder says so rather than "Page 1 / 0".
    L_No_Languages = new QLabel(TS_Language);
    L_No_Languages->setObjectName(QStringLiteral("L_No_Languages"));
    L_No_Languages->setTextFormat(Qt::PlainText); // a folder's path, never markup
    L_No_Languages->setGeometry(20, 40, Client_Width - 2 * 20 - 6, 60);
    L_No_Languages->setWordWrap(true);
    L_No_Languages->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    L_No_Languages->hide();

    // ---- Connection Options tab ----
    TS_Con_Options = new QWidget;
    TS_Con_Options->setObjectName(QStringLiteral("TS_Con_Options"));
    PC_Options->addTab(TS_Con_Options, QString());

    CB_En_Con = new QCheckBox(TS_Con_Options);
    CB_En_Con->setObjectName(QStringLiteral("CB_En_Con"));
    CB_En_Con->setGeometry(20, 20, 460, 20);
    CB_Update = new QCheckBox(TS_Con_Options);
    CB_Update->setObjectName(QStringLiteral("CB_Update"));
    CB_Update->setGeometry(44, 48, 436, 20);
    // Every change of either tick, by the user or by the dialog, re-applies the rule.
    connect(CB_En_Con, &QCheckBox::toggled, this, [this] { CB_En_ConClick(); });
    connect(CB_Update, &QCheckBox::toggled, this, [this] { CB_En_ConClick(); });

    Btn_Check_Update = new TLbButton(TS_Con_Options, QStringLiteral(":/img/check.svg"), 24);
    Btn_Check_Update->setObjectName(QStringLiteral("Btn_Check_Update"));
    Btn_Check_Update->setGeometry(20, 92, 300, 32);
    connect(Btn_Check_Update, &TLbButton::clicked, this, [this] { Btn_Check_UpdateClick(); });

    LL_Check_Update = new QLabel(TS_Con_Options);
    LL_Check_Update->setObjectName(QStringLiteral("LL_Check_Update"));
    LL_Check_Update->setTextFormat(Qt::PlainText); // markup only for the link, see below
    LL_Check_Update->setGeometry(20, 138, 460, 20);
    LL_Check_Update->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    LL_Check_Update->setOpenExternalLinks(false);
    LL_Check_Update->hide();
    connect(LL_Check_Update, &QLabel::linkActivated, this,
            [this](const QString &link) { LL_Check_UpdateLinkClick(link); });
}

void TFSoftOptions::FormCreate() {
    Build_Controls();
    SL_Languages.clear();
    L_SW_Code->setText(SW_Code);
    L_SW_Code->adjustSize();
    Set_Lang();
}

void TFSoftOptions::Set_Lang() {
    setWindowTitle(Lang(Text::Options_Caption));
    L_SW_Desc->setText(Lang(Text::Options_Title));
    L_SW_Desc->adjustSize();
    PC_Options->setTabText(PC_Options->indexOf(TS_Language), Lang(Text::Options_Language_Tab));
    PC_Options->setTabText(PC_Options->indexOf(TS_Con_Options), Lang(Text::Options_Connection_Tab));
    L_Sel_Lang->setText(Lang(Text::Selected_Language));
    L_Page_Lang->setText(Lang(Text::Page) + QStringLiteral("1") + Lang(Text::Page_Of) +
                         QStringLiteral("1"));
    Btn_Prev->setText(Lang(Text::Options_Previous));
    Btn_Next->setText(Lang(Text::Options_Next));
    L_No_Languages->setText(
        Lang(Text::No_Language_Files).arg(QDir::toNativeSeparators(Path_Language)));
    CB_En_Con->setText(Lang(Text::Enable_Internet_Connection));
    CB_Update->setText(Lang(Text::Check_Update_At_Start));
    Btn_Check_Update->setText(Lang(Text::Check_Available_Update));
    Btn_OK->setText(Lang(Text::Options_OK));
    Btn_Cancel->setText(Lang(Text::Options_Cancel));
}

void TFSoftOptions::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormStyle::Center_On_Screen(this);
        FormShow();
    }
}

void TFSoftOptions::FormShow() {
    Language_In_Use = Language_Name;
    Create_Lang_List();
    Update_CheckBox();
    LL_Check_Update->hide();
    PC_Options->setCurrentWidget(TS_Language);
    CB_En_Con->setChecked(Enable_Internet != 0);
    CB_Update->setChecked(Enable_Update != 0);
}

int TFSoftOptions::Page_Count() const {
    // An empty folder still shows its one (empty) page.
    return qMax(1, static_cast<int>((SL_Languages.size() + Slots_Per_Page - 1) / Slots_Per_Page));
}

void TFSoftOptions::Create_Lang_List() {
    SL_Languages = Language_Files_In(Path_Language);
    Show_Page = 1;
    Update_Lang_Page(1);
}

void TFSoftOptions::Update_Lang_Page(int Num_Page) {
    const int n = static_cast<int>(SL_Languages.size());
    const int pages = Page_Count();
    L_Sel_Lang->setText(Lang(Text::Selected_Language) + Language_In_Use);
    L_Page_Lang->setText(Lang(Text::Page) + QString::number(Num_Page) + Lang(Text::Page_Of) +
                         QString::number(pages));
    Btn_Prev->setVisible(Num_Page != 1);
    Btn_Next->setVisible(Num_Page != pages);
    L_No_Languages->setText(
        Lang(Text::No_Language_Files).arg(QDir::toNativeSeparators(Path_Language)));
    L_No_Languages->setVisible(n == 0);

    const int first = (Num_Page - 1) * Slots_Per_Page;
    const int k = std::clamp(n - first, 0, Slots_Per_Page);
    for (int s = 0; s < Slots_Per_Page; ++s) {
        I_L[s]->setVisible(s < k);
        L_L[s]->setVisible(s < k);
    }
    for (int i = 0; i < k; ++i) {
        const QString name = SL_Languages.at(first + i).chopped(4);
        L_L[i]->setText(name);
        QString picture = Join_Path(Path_Language, name + QStringLiteral(".bmp"));
        if (!Is_Picture_File(picture))
            picture = Join_Path(Path_Language, QStringLiteral("DefaultFlag.bmp"));
        QPixmap flag;
        if (Is_Picture_File(picture)) flag = Load_Flag(picture);
        // No picture, or one that is not readable as a picture: the name alone.
        I_L[i]->setPixmap(flag);
        if (flag.isNull()) I_L[i]->hide();
    }
}

void TFSoftOptions::Btn_NextClick(QObject *Sender) {
    const int pages = Page_Count();
    if (Sender == Btn_Next && pages >= Show_Page + 1) ++Show_Page;
    if (Sender == Btn_Prev && Show_Page >= 2) --Show_Page;
    Update_Lang_Page(Show_Page);
}

int TFSoftOptions::Slot_Of(QObject *control) const {
    for (int s = 0; s < Slots_Per_Page; ++s)
        if (control == I_L[s] || control == L_L[s]) return s + 1;
    return 0;
}

bool TFSoftOptions::eventFilter(QObject *watched, QEvent *event) {
    if (Slot_Of(watched) != 0 &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        if (auto *name = qobject_cast<QLabel *>(watched))
            name->setFrameStyle(event->type() == QEvent::FocusIn ? QFrame::Box | QFrame::Plain
                                                                 : QFrame::NoFrame);
    }
    if (event->type() == QEvent::KeyPress && Slot_Of(watched) != 0) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            LangClick(watched);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease && Slot_Of(watched) != 0) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *control = static_cast<QWidget *>(watched);
        if (mouse->button() == Qt::LeftButton &&
            control->rect().contains(mouse->position().toPoint())) {
            LangClick(watched);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFSoftOptions::LangClick(QObject *Sender) {
    const int s = Slot_Of(Sender);
    if (s == 0) return;
    const int index = (Show_Page - 1) * Slots_Per_Page + s - 1;
    if (index < 0 || index >= SL_Languages.size()) return;
    const QString name = SL_Languages.at(index).chopped(4);

    if (!MsgBox::Confirm(Lang(Text::Change_Language_From) + Language_In_Use +
                         Lang(Text::Change_Language_To) + name + Lang(Text::Change_Language_End)))
        return;
    Language_In_Use = name;

    // The catalogue follows the pick at once; the stored choice only at OK.
    const QString remembered = Language_Name;
    Language_Name = name;
    Load_Language();
    Language_Name = remembered;

    if (Change_Language) Change_Language();

    L_Sel_Lang->setText(Lang(Text::Selected_Language) + Language_In_Use);
    L_Page_Lang->setText(Lang(Text::Page) + QString::number(Show_Page) + Lang(Text::Page_Of) +
                         QString::number(Page_Count()));
}

void TFSoftOptions::Update_CheckBox() {
    if (CB_En_Con->isChecked()) {
        CB_Update->setEnabled(true);
    } else {
        CB_Update->setEnabled(false);
        Btn_Check_Update->setEnabled(false);
    }
    Btn_Check_Update->setEnabled(CB_Update->isEnabled() && CB_Update->isChecked());
}

void TFSoftOptions::CB_En_ConClick() {
    Update_CheckBox();
}

void TFSoftOptions::Btn_OKClick() {
    Language_Name = Language_In_Use;
    Enable_Internet = CB_En_Con->isChecked() ? 1 : 0;
    Enable_Update = CB_Update->isChecked() ? 1 : 0;
    if (Switch_Update_Timer) Switch_Update_Timer();
    accept();
}

// ---- Update check ------------------------------------------------------------

bool TFSoftOptions::Check_Version() {
    // While the request runs the windows repaint, but take no input.
    return Call_Blocked([](const std::function<void()> &pump) {
        return Newer_Version_Available(SW_Code, SW_Version, pump);
    });
}

bool TFSoftOptions::Check_Running() const {
    return Version_Check_Running();
}

int TFSoftOptions::Conv_Version(const QString &Ver_str) {
    return ::Conv_Version(Ver_str);
}

void TFSoftOptions::Btn_Check_UpdateClick() {
    if (Check_Version()) {
        LL_Check_Update->setTextFormat(Qt::RichText);
        LL_Check_Update->setText(
            FormStyle::Link_Markup(Download_Page_Url(), Lang(Text::New_Version_Options)));
    } else {
        LL_Check_Update->setTextFormat(Qt::PlainText);
        LL_Check_Update->setText(Lang(Text::No_Update_Available));
    }
    LL_Check_Update->show();
}

void TFSoftOptions::LL_Check_UpdateLinkClick(const QString &link) {
    QDesktopServices::openUrl(QUrl(link)); // a failing shell is not reported
}
