// The main window: its start-up, the three steps, the options and exit.
#include "main/UVelmoroFirmWare.h"

#include "base/FileIO.h"
#include "dialogs/UAbout.h"
#include "dialogs/UBootTCP.h"
#include "dialogs/UNew_Project.h"
#include "dialogs/UOpenConf.h"
#include "dialogs/UParGen.h"
#include "dialogs/USoftOptions.h"
#include "history/History.h"
#include "image/USaveBincc.h"
#include "kit/ConfigurationBoxes.h"
#include "kit/FileErrors.h"
#include "kit/FormStyle.h"
#include "kit/Glyphs.h"
#include "kit/HistoryBoxes.h"
#include "kit/LbButton.h"
#include "kit/MsgBox.h"
#include "lang/ULanguage.h"
#include "main/Dialogs.h"
#include "projects/Projects.h"
#include "state/Settings.h"
#include "state/UComon.h"
#include "windows/SiteWindow.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace {

QLabel *Make_Label(QWidget *parent, const char *name, int left, int top, bool bold) {
    QLabel *l = FormStyle::Make_Label(parent, name, left, top);
    if (bold) FormStyle::Set_Title_Look(l);
    return l;
}

// A label keeps the size of its text: the text changes with the language.
void Set_Label_Text(QLabel *label, const QString &text) {
    label->setText(text);
    label->adjustSize();
}

void Set_Label_Colour(QLabel *label, const QColor &colour) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

} // namespace

TFVelmoroFirmWare::TFVelmoroFirmWare(const QString &appFolder) {
    setObjectName(QStringLiteral("FVelmoroFirmWare"));
    Dialog_Owner = this; // every dialog is a child of this window
    // 1. The catalogue starts empty.
    Lang_Strings.clear();
    // 2. The controls.
    Build_Controls();
    // 3. The folders beside the executable.
    Establish_Folders(appFolder);
    // 4., 5. The settings of the last run.
    Project_Name.clear();
    Settings_To_Shared(Read_Settings(Settings_File()));
    // 6. The update check runs only when both flags allow it.
    Switch_Update_Timer();
    // 7. Product texts and title.
    Main_Caption = Main_Caption_Text();
    SW_Code = QStringLiteral("RK40913");
    SW_Desc = QStringLiteral("BACnet/IP slave / BACnet MS/TP master - Converter");
    setWindowTitle(Main_Caption);
    Set_Label_Text(L_SW_Code, SW_Code);
    Set_Label_Text(L_SW_Desc, SW_Desc);
    // 8. The language (may fall back to English).
    Load_Language();
    // 9. Reopen the remembered configuration when its folder is still there. A
    // name that is not one plain folder name opens nothing; it stays in
    // Project_Name and is written back unchanged. Nor does a folder that is a
    // link (its files would land in another one), which is said. 11.
    // File_ParGen follows.
    if (Reopen_Configuration(Project_Name) && Refuse_Configuration_Folder(Project_Name)) {
        const QString remembered = Project_Name;
        Open_Configuration(QString());
        Project_Name = remembered;
    }
    Show_Configuration_State();
    // 10.
    Set_Lang();
    Set_History_Problem_Handler(Tell_History_Problem);
    // What a run cut off left in the reopened configuration.
    Tidy_Open_Configuration();
}

void TFVelmoroFirmWare::Build_Controls() {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(Glyphs::App_Icon());
    FormStyle::Apply(this);

    L_SW_Code = FormStyle::Make_Code_Label(this);
    L_SW_Desc = FormStyle::Make_Desc_Label(this);

    Btn_Info = FormStyle::Make_Button(this, QStringLiteral("Btn_Info"),
                                      QStringLiteral(":/img/info.svg"), 48, QRect(516, 8, 50, 50));
    Btn_Opz =
        FormStyle::Make_Button(this, QStringLiteral("Btn_Opz"), QStringLiteral(":/img/options.svg"),
                               48, QRect(574, 8, 50, 50));
    Btn_Close =
        FormStyle::Make_Button(this, QStringLiteral("Btn_Close"), QStringLiteral(":/img/close.svg"),
                               48, QRect(632, 8, 50, 50));

    LL_Update = new QLabel(this);
    LL_Update->setObjectName(QStringLiteral("LL_Update"));
    LL_Update->setGeometry(208, 19, 294, 17);
    LL_Update->setTextFormat(Qt::RichText);
    LL_Update->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    LL_Update->setOpenExternalLinks(false);
    LL_Update->setVisible(false);
    connect(LL_Update, &QLabel::linkActivated, this,
            [this](const QString &link) { LL_UpdateLinkClick(link); });

    L_Begin = Make_Label(this, "L_Begin", 16, 84, true);

    Shape2 = new QFrame(this);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->setGeometry(80, 70, 348, 36);
    Shape2->setFrameStyle(QFrame::Box | QFrame::Plain);
    Shape2->setLineWidth(1);
    {
        QPalette pal = Shape2->palette();
        pal.setColor(QPalette::WindowText, QColor(192, 192, 192)); // silver
        Shape2->setPalette(pal);
    }
    L_Name_Conf = Make_Label(this, "L_Name_Conf", 87, 75, false);
    L_Name_Conf_L2 = Make_Label(this, "L_Name_Conf_L2", 87, 88, false);

    for (int i = 1; i <= 8; ++i) {
        const QByteArray name = "L_Step_" + QByteArray::number(i);
        L_Step[i] = Make_Label(this, name.constData(), 16, 128 + (i - 1) * 44, true);
        L_Step[i]->setVisible(i <= 3);
    }

    const auto Step_Button = [this](const char *name, const char *glyph, int left, int top) {
        TLbButton *b = FormStyle::Make_Button(this, QLatin1String(name), QLatin1String(glyph), 30,
                                              QRect(left, top, 170, 36));
        b->Set_Align_Left(true);
        return b;
    };
    Btn_New = Step_Button("Btn_New", ":/img/new.svg", 80, 112);
    Btn_Open = Step_Button("Btn_Open", ":/img/open.svg", 258, 112);
    Btn_Prm_Gen = Step_Button("Btn_Prm_Gen", ":/img/setcomm.svg", 80, 156);
    Btn_CreateBin = Step_Button("Btn_CreateBin", ":/img/update.svg", 80, 200);
    // The site window's button stands under the separator, apart from the
    // steps: it is about every configuration, not the open one.
    Btn_Site = Step_Button("Btn_Site", ":/img/site.svg", 80, Btn_CreateBin->y() + 66);

    // The separator and the client height follow the Step 3 button.
    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(10, Btn_CreateBin->y() + 51, 674, 1);
    Shape1->setAutoFillBackground(true);
    {
        QPalette pal = Shape1->palette();
        pal.setColor(QPalette::Window, QColor(192, 192, 192));
        Shape1->setPalette(pal);
    }

    L_Tolvek = Make_Label(this, "L_Tolvek", 565, L_Step[3]->y(), true);
    L_Tolvek->setCursor(Qt::PointingHandCursor);
    L_Tolvek->installEventFilter(this);
    Set_Label_Text(L_Tolvek, Maker_Site_Name);
    // The address must stay inside the window: a long one moves left so that it
    // ends where the separator ends.
    const int rightEdge = Shape1->x() + Shape1->width();
    if (L_Tolvek->x() + L_Tolvek->width() > rightEdge)
        L_Tolvek->move(rightEdge - L_Tolvek->width(), L_Tolvek->y());

    for (TLbButton *b :
         {Btn_Info, Btn_Opz, Btn_Close, Btn_New, Btn_Open, Btn_Prm_Gen, Btn_CreateBin, Btn_Site})
        connect(b, &QAbstractButton::clicked, this, &TFVelmoroFirmWare::Btn_Click);

    // Keyboard: Tab goes round the buttons in reading order; the first step
    // button has the focus when the window opens.
    setTabOrder(Btn_New, Btn_Open);
    setTabOrder(Btn_Open, Btn_Prm_Gen);
    setTabOrder(Btn_Prm_Gen, Btn_CreateBin);
    setTabOrder(Btn_CreateBin, Btn_Site);
    setTabOrder(Btn_Site, Btn_Info);
    setTabOrder(Btn_Info, Btn_Opz);
    setTabOrder(Btn_Opz, Btn_Close);
    Btn_New->setFocus();

    Timer_Update = new QTimer(this);
    Timer_Update->setObjectName(QStringLiteral("Timer_Update"));
    Timer_Update->setInterval(60000);
    connect(Timer_Update, &QTimer::timeout, this, [this] { Timer_UpdateTimer(); });

    setFixedSize(694, Btn_CreateBin->y() + 152);
    Fit_Screen();
    FormStyle::Center_On_Screen(this);
}

void TFVelmoroFirmWare::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    const int before = width();
    Fit_Screen();
    if (width() != before) FormStyle::Center_On_Screen(this);
}

void TFVelmoroFirmWare::Fit_Screen() {
    // A screen narrower than the window (a large scale) gets a narrower window:
    // the picture buttons, the maker's address and the separator move in from
    // the right, and the announcement wraps beside the buttons, so that every
    // button and the title bar's close box stay on the screen.
    const int room = FormStyle::Client_Room(this).width();
    if (room >= width()) return;
    const int w = qMax(Btn_Prm_Gen->x() + Btn_Prm_Gen->width() + 16, room);
    int right = w - 12;
    for (TLbButton *b : {Btn_Close, Btn_Opz, Btn_Info}) {
        b->move(right - b->width(), b->y());
        right = b->x() - 8;
    }
    Shape1->setGeometry(Shape1->x(), Shape1->y(), w - 2 * Shape1->x(), Shape1->height());
    L_Tolvek->move(qMin(L_Tolvek->x(), w - 10 - L_Tolvek->width()), L_Tolvek->y());
    LL_Update->setWordWrap(true);
    LL_Update->setGeometry(LL_Update->x(), 6, qMax(0, Btn_Info->x() - 8 - LL_Update->x()), 34);
    setFixedSize(w, height());
}

void TFVelmoroFirmWare::Set_Lang() {
    Set_Label_Text(L_Begin, Lang(Text::Begin));
    for (int i = 1; i <= 8; ++i)
        Set_Label_Text(L_Step[i], Lang(Text_After(Text::Begin, i)));
    Btn_Info->Set_Hint(Lang(Text::Information));
    Btn_Opz->Set_Hint(Lang(Text::Options));
    Btn_Close->Set_Hint(Lang(Text::Close_Configurator));
    Btn_New->setText(Lang(Text::New_Configuration));
    Btn_Open->setText(Lang(Text::Open_Configuration));
    Btn_CreateBin->setText(Lang(Text::Update_Device));
    Btn_Prm_Gen->setText(Lang(Text::Set_Communication));
    Btn_Site->setText(Lang(Text::Site_Button));
}

void TFVelmoroFirmWare::Set_Files() {
    ::Set_Files();
}

bool TFVelmoroFirmWare::Save_Setting(QString *error) {
    // The writer's message names the file ("Cannot write <path>: <reason>").
    return Write_Settings(Settings_File(), Settings_From_Shared(), error);
}

void TFVelmoroFirmWare::Show_Configuration_State() {
    if (!Path_Project.isEmpty()) {
        Set_Label_Text(L_Name_Conf, Lang(Text::Opened_Configuration));
        // A name that reads as another shows its hidden characters, and says so.
        Set_Label_Text(L_Name_Conf_L2, Shown_Configuration_Name(Project_Name));
        Set_Label_Colour(L_Name_Conf_L2, Configuration_Name_Misleads(Project_Name)
                                             ? FormStyle::Warning_Colour()
                                             : palette().color(QPalette::WindowText));
    } else {
        Set_Label_Text(L_Name_Conf, Lang(Text::No_Configuration_Opened));
        Set_Label_Text(L_Name_Conf_L2, Lang(Text::Use_Step1_To_Open));
        Set_Label_Colour(L_Name_Conf_L2, palette().color(QPalette::WindowText));
    }
}

void TFVelmoroFirmWare::Create_New_Project() {
    if (FNew_Project->exec() != QDialog::Accepted) return;
    // The dialog has opened the new configuration.
    Show_Configuration_State();
}

void TFVelmoroFirmWare::Open_Project() {
    if (FOpenConf->exec() != QDialog::Accepted) return;
    Adopt_Configuration(FOpenConf->Name_Conf);
}

bool TFVelmoroFirmWare::Adopt_Configuration(const QString &name) {
    if (!name.isEmpty() && Refuse_Configuration_Folder(name)) return false;
    Open_Configuration(name);
    Show_Configuration_State();
    Tidy_Open_Configuration();
    return true;
}

void TFVelmoroFirmWare::Update_Device() {
    // The image is rebuilt and written before the update dialog opens; a failure
    // of either step is shown and the dialog stays closed, so the updater never
    // gets a missing or stale image.
    QString error;
    if (!Create_Bin(&error)) {
        MsgBox::Error(Read_Error_Box(File_ParGen, error));
        return;
    }
    if (!Save_Bin(&error)) { // about bank.bin or its folder
        const QString binFolder = Join_Path(Path_Project, QStringLiteral("bin"));
        MsgBox::Error(
            Write_Error_Box({Join_Path(binFolder, QStringLiteral("bank.bin")), binFolder}, error));
        return;
    }
    Record_Image_Built(Path_Project,
                       QByteArray(reinterpret_cast<const char *>(Bin_Buffer), Bin_Length));
    FBootTCP->exec();
}

void TFVelmoroFirmWare::Change_Language() {
    // A dialog not built yet takes the new texts when it is built.
    Set_Lang();
    if (FBootTCP.Exists()) FBootTCP->Set_Lang();
    if (FNew_Project.Exists()) FNew_Project->Set_Lang();
    if (FOpenConf.Exists()) FOpenConf->Set_Lang();
    if (FParGen.Exists()) FParGen->Set_Lang();
    if (FSoftOptions.Exists()) FSoftOptions->Set_Lang();
    if (FSite.Exists()) FSite->Set_Lang();
}

void TFVelmoroFirmWare::Switch_Update_Timer() {
    if (Enable_Internet == 1 && Enable_Update == 1) {
        if (!Timer_Update->isActive()) // a running timer keeps its countdown
            Timer_Update->start();
    } else {
        Timer_Update->stop();
    }
}

void TFVelmoroFirmWare::Btn_Click() {
    QObject *s = sender();
    if (s == Btn_New) {
        Create_New_Project();
    } else if (s == Btn_Open) {
        Open_Project();
    } else if (s == Btn_Close) {
        close();
    } else if (s == Btn_Info) {
        FAbout->exec();
    } else if (s == Btn_Opz) {
        if (FSoftOptions->exec() == QDialog::Accepted) {
            QString error;
            if (!Save_Setting(&error)) MsgBox::Error(Write_Error_Box({Settings_File()}, error));
            Switch_Update_Timer();
        }
    } else if (s == Btn_Site) {
        // The site is every configuration: no open one is needed.
        FSite->Show_Site();
    } else if (Path_Project.isEmpty()) {
        MsgBox::Error(Lang(Text::Project_Not_Valid));
    } else if (s == Btn_Prm_Gen) {
        FParGen->exec();
    } else if (s == Btn_CreateBin) {
        Update_Device();
    }
}

void TFVelmoroFirmWare::L_TolvekClick() {
    QDesktopServices::openUrl(QUrl(Home_Page_Url()));
}

bool TFVelmoroFirmWare::eventFilter(QObject *watched, QEvent *event) {
    if (watched == L_Tolvek && event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton && L_Tolvek->rect().contains(me->position().toPoint())) {
            L_TolvekClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFVelmoroFirmWare::closeEvent(QCloseEvent *event) {
    QString error;
    if (!Save_Setting(&error)) {
        MsgBox::Error(Write_Error_Box({Settings_File()}, error));
        // The window stays open unless the user lets the settings go: a folder
        // that cannot be written would otherwise keep the program from ending.
        if (!MsgBox::Confirm(Lang(Text::Close_Without_Saving_Settings))) {
            event->ignore();
            return;
        }
    }
    event->accept();
}
