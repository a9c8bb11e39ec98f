// The main window: start-up, its layout and texts, the workflow buttons, the
// image step and closing.
#include "Test_Files.h"
#include "UiFixture.h"
#include "kit/ConfigurationBoxes.h"

#include "kit/LbButton.h"
#include "lang/ULanguage.h"
#include "main/UVelmoroFirmWare.h"
#include "state/Settings.h"
#include "state/UComon.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cerrno>
#include <cstring>

namespace {

QByteArray Settings_Text(const QString &project, const char *internet = "0",
                         const char *update = "0") {
    return "<Conf_Settings><lastproj><projectname>" + project.toUtf8() +
           "</projectname></lastproj><lastipadd><ipaddress>10.1.2.3</ipaddress></lastipadd>"
           "<lastinternet><enable_internet>" +
           internet + "</enable_internet><enable_update>" + update +
           "</enable_update></lastinternet></Conf_Settings>";
}

// Looks a control up by object name below the main window. FVelmoroFirmWare is a global, so the
// tests build a TUi_Fixture before they call this or the two helpers that follow.
template <class T> T *Child(const char *name) {
    return Control<T>(FVelmoroFirmWare, name);
}
TLbButton *Button(const char *name) {
    return Child<TLbButton>(name);
}
// The result is dereferenced at once, so the name must belong to an existing QLabel. The text is
// returned by value and stays as it was when the window later changes.
QString Label(const char *name) {
    return Child<QLabel>(name)->text();
}

// The trailing blank is part of the text. The comparisons are exact, so trimming it here would
// fail the tests that use it.
const QString None_L1 = QStringLiteral("None Configuration Opened ");
const QString None_L2 = QStringLiteral("Use Step1 to open or create new configuration");
const QString Opened_L1 = QStringLiteral("Opened Configuration of the Converter : ");
const QString Not_Valid = QStringLiteral("Error! Project not Valid");

// The window system's close request (close box, system menu, Alt+F4).
void Close_Box() {
    // A top-level widget has no window handle until its native window exists, so show() must come
    // first. The event goes to the QWindow and not to the widget, to take the route of a request
    // from the platform. A failed QVERIFY leaves only this helper; the calling test runs on.
    QWindow *window = FVelmoroFirmWare->windowHandle();
    QVERIFY(window);
    QCloseEvent event;
    // sendEvent delivers synchronously, so the window has already closed or refused when this
    // returns, and the caller can check the result without running an event loop.
    QApplication::sendEvent(window, &event);
}

} // namespace

// Qt Test runs the private slots in order, with initTestCase once before the others. A slot whose
// name ends in _data fills the table for the slot it is named after, which then runs once per row.
// The tests build their own TUi_Fixture, so a row starts with a new window and program folder.
// Much of the state under test sits in globals such as Project_Name, Path_Project and
// Enable_Internet, which start-up sets, so read them after the fixture is built.
class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tests close the main window many times in one process. By default Qt asks the
    // application to quit when the last visible window closes, which could end the event loops
    // that later dialogs run in.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void firstStart() {
        // With no preparation step there is no Velmora.xml, so the values below are the built-in
        // defaults.
        TUi_Fixture fx;
        for (const char *f : {"MASTER", "PROJECTS", "LANGUAGE"})
            QVERIFY(QFileInfo(fx.App_Folder() + u'/' + QLatin1String(f)).isDir());
        QCOMPARE(Path_App, fx.App_Folder());
        QVERIFY(Project_Name.isEmpty());
        QVERIFY(Path_Project.isEmpty());
        // The path is Path_Project followed by "/ParGen.xml". With no configuration open the first
        // part is empty, which leaves just the file name with its slash.
        QCOMPARE(File_ParGen, QStringLiteral("/ParGen.xml"));
        QCOMPARE(Last_IP_Address, QStringLiteral("192.168.2.205"));
        QCOMPARE(Language_Name, QStringLiteral("English"));
        QVERIFY(!FVelmoroFirmWare->Timer_Update->isActive());
        // The interval is in milliseconds, so this is one minute. It is set even while the timer
        // is stopped; the option flags decide only whether it runs.
        QCOMPARE(FVelmoroFirmWare->Timer_Update->interval(), 60000);
        QCOMPARE(Label("L_Name_Conf"), None_L1);
        QCOMPARE(Label("L_Name_Conf_L2"), None_L2);
        QCOMPARE(FVelmoroFirmWare->windowTitle(), Main_Caption_Text());
        QCOMPARE(Main_Caption, Main_Caption_Text());
        QCOMPARE(SW_Code, QStringLiteral("RK40913"));
        QCOMPARE(SW_Desc, QStringLiteral("BACnet/IP slave / BACnet MS/TP master - Converter"));
        QVERIFY(!QFileInfo::exists(
            fx.App_Folder() + QStringLiteral("/Velmora.xml"))); // nothing written before closing

        // Closing writes the file with the defaults.
        FVelmoroFirmWare->show();
        // close() returns true only if the window accepted the close event, so this also shows
        // that nothing held the window open.
        QVERIFY(FVelmoroFirmWare->close());
        const TSettings s = Read_Settings(fx.App_Folder() + QStringLiteral("/Velmora.xml"));
        QCOMPARE(s.Project_Name, QString());
        QCOMPARE(s.Last_IP_Address, QStringLiteral("192.168.2.205"));
        QCOMPARE(s.Language_Name, QStringLiteral("English"));
        QVERIFY(fx.Boxes.isEmpty());
    }

    void window() {
        TUi_Fixture fx;
        QWidget *w = FVelmoroFirmWare;
        QCOMPARE(w->size(), QSize(694, 352));
        // Equal minimum and maximum sizes are what stop the user from resizing the window. The
        // height of 352 follows from the rule in geometryRules: Btn_CreateBin stands at y 200, and
        // 200 + 152 = 352.
        QCOMPARE(w->minimumSize(), QSize(694, 352)); // fixed border
        QCOMPARE(w->maximumSize(), QSize(694, 352));
        const Qt::WindowFlags flags = w->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(w->palette().color(QPalette::Window), QColor(248, 247, 237));
        QVERIFY(w->autoFillBackground());
        QCOMPARE(w->font().family(), QStringLiteral("Verdana"));
        QCOMPARE(w->font().pointSize(), 8);
        QVERIFY(!w->windowIcon().isNull());
        // Centred on the screen.
        const QRect screen = w->screen()->availableGeometry();
        // QRect::center() works in whole pixels, so an exact match cannot be asked for. An even
        // frame width such as 694 allows a difference of 1 pixel, an odd one such as 695 allows 2.
        // The frame is measured, not the client area, because the window system may add a border.
        QVERIFY(qAbs(w->frameGeometry().center().x() - screen.center().x()) <=
                1 + w->frameGeometry().width() % 2);
        QVERIFY(qAbs(w->frameGeometry().center().y() - screen.center().y()) <=
                1 + w->frameGeometry().height() % 2);
    }

    void controls_data() {
        // One row per control. Labels give a size of 0 x 0, as theirs depends on the font and the
        // text. The text of the QFrame rows is not compared, because controls() checks it for
        // labels and TLbButton only.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry"); // an empty size is not compared
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("text"); // caption, or hint of a picture button
        QTest::newRow("L_SW_Code") << "L_SW_Code"
                                   << "QLabel" << QRect(16, 8, 0, 0) << true << "RK40913";
        QTest::newRow("L_SW_Desc") << "L_SW_Desc"
                                   << "QLabel" << QRect(16, 42, 0, 0) << true
                                   << "BACnet/IP slave / BACnet MS/TP master - Converter";
        QTest::newRow("L_Begin") << "L_Begin"
                                 << "QLabel" << QRect(16, 84, 0, 0) << true << "Begin";
        QTest::newRow("Shape2") << "Shape2"
                                << "QFrame" << QRect(80, 70, 348, 36) << true << "";
        QTest::newRow("L_Name_Conf") << "L_Name_Conf"
                                     << "QLabel" << QRect(87, 75, 0, 0) << true << None_L1;
        QTest::newRow("L_Name_Conf_L2") << "L_Name_Conf_L2"
                                        << "QLabel" << QRect(87, 88, 0, 0) << true << None_L2;
        QTest::newRow("L_Step_1") << "L_Step_1"
                                  << "QLabel" << QRect(16, 128, 0, 0) << true << "Step 1";
        QTest::newRow("Btn_New") << "Btn_New"
                                 << "TLbButton" << QRect(80, 112, 170, 36) << true
                                 << "New Configuration";
        QTest::newRow("Btn_Open") << "Btn_Open"
                                  << "TLbButton" << QRect(258, 112, 170, 36) << true
                                  << "Open Configuration";
        QTest::newRow("L_Step_2") << "L_Step_2"
                                  << "QLabel" << QRect(16, 172, 0, 0) << true << "Step 2";
        QTest::newRow("Btn_Prm_Gen")
            << "Btn_Prm_Gen"
            << "TLbButton" << QRect(80, 156, 170, 36) << true << "Set Communication";
        QTest::newRow("L_Step_3") << "L_Step_3"
                                  << "QLabel" << QRect(16, 216, 0, 0) << true << "Step 3";
        QTest::newRow("Btn_CreateBin")
            << "Btn_CreateBin"
            << "TLbButton" << QRect(80, 200, 170, 36) << true << "Update Device";
        // The labels of steps 4 to 8 exist but stay hidden. They continue the 44 pixel spacing of
        // steps 1 to 3 (128, 172, 216): step 4 stands at 260 and step 8 at 260 + 4 * 44 = 436,
        // below the lower edge of the window at 352.
        for (int i = 4; i <= 8; ++i) {
            const QString name = QStringLiteral("L_Step_%1").arg(i);
            QTest::newRow(qPrintable(name))
                << name << "QLabel" << QRect(16, 260 + (i - 4) * 44, 0, 0) << false
                << QStringLiteral("Step %1").arg(i);
        }
        QTest::newRow("Shape1") << "Shape1"
                                << "QFrame" << QRect(10, 251, 674, 1) << true << "";
        QTest::newRow("Btn_Info") << "Btn_Info"
                                  << "TLbButton" << QRect(516, 8, 50, 50) << true << "Information";
        QTest::newRow("Btn_Opz") << "Btn_Opz"
                                 << "TLbButton" << QRect(574, 8, 50, 50) << true << "Options";
        QTest::newRow("Btn_Close")
            << "Btn_Close"
            << "TLbButton" << QRect(632, 8, 50, 50) << true << "Close Configurator";
        QTest::newRow("LL_Update") << "LL_Update"
                                   << "QLabel" << QRect(208, 19, 294, 17) << false << "";
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(bool, visible);
        QFETCH(QString, text);
        TUi_Fixture fx;
        // A child reports isVisible() as false until its top-level window is shown. Without this
        // call the rows that expect a visible control would fail.
        FVelmoroFirmWare->show();
        auto *w = FVelmoroFirmWare->findChild<QWidget *>(name);
        QVERIFY(w);
        QVERIFY(w->inherits(qPrintable(kind)));
        // pos() is relative to the parent, so the coordinates in the table hold only for direct
        // children of the main window.
        QCOMPARE(w->parentWidget(), static_cast<QWidget *>(FVelmoroFirmWare));
        QCOMPARE(w->pos(), geometry.topLeft());
        if (!geometry.size().isEmpty()) QCOMPARE(w->size(), geometry.size());
        QCOMPARE(w->isVisible(), visible);
        if (auto *l = qobject_cast<QLabel *>(w)) {
            QCOMPARE(l->text(), text);
            QVERIFY(l->width() >= l->sizeHint().width()); // the whole text shows
        } else if (auto *b = qobject_cast<TLbButton *>(w)) {
            // A width of 50 marks a picture button, which carries its wording in the hint. The 170
            // pixel buttons carry it as their caption. A new button of another width is treated as
            // one with a caption.
            QCOMPARE(b->size().width() == 50 ? b->toolTip() : b->text(), text);
        }
    }

    // The geometry rules and the maker's address.
    void geometryRules() {
        TUi_Fixture fx;
        FVelmoroFirmWare->show();
        // The positions are derived from the last visible step button. With it at y 200 the line
        // stands at 251 and the window is 352 high, the figures that window() and controls()
        // expect. Moving the button means changing those numbers too.
        const int top = Button("Btn_CreateBin")->y();
        QCOMPARE(Child<QWidget>("Shape1")->y(), top + 51);
        QCOMPARE(FVelmoroFirmWare->height(), top + 152);
        auto *tolvek = Child<QLabel>("L_Tolvek");
        QCOMPARE(tolvek->y(), Child<QWidget>("L_Step_3")->y());
        QCOMPARE(tolvek->text(), Maker_Site_Name);
        QVERIFY(tolvek->font().bold());
        QCOMPARE(tolvek->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(tolvek->isVisible());
        // 565 when the address fits; a longer one keeps inside the window.
        QVERIFY(tolvek->x() <= 565);
        // QRect::right() is left + width - 1, the last pixel column inside the label. In a window
        // 694 wide that column may be at most 693, hence the strict comparison.
        QVERIFY(tolvek->geometry().right() < FVelmoroFirmWare->width());
        QVERIFY(tolvek->width() >= tolvek->sizeHint().width());
    }

    void tolvekOpensHomePage() {
        TUi_Fixture fx;
        FVelmoroFirmWare->show();
        // The recorder has to be in place before the click, since it receives the address that
        // would otherwise go to the browser.
        TUrl_Recorder browser;
        QTest::mouseClick(Child<QLabel>("L_Tolvek"), Qt::LeftButton);
        QCOMPARE(browser.Urls, QList<QUrl>{QUrl(Home_Page_Url())});
        QVERIFY(browser.Urls.first().toString().endsWith(
            QStringLiteral("/HOME/default.asp?frompg=RK40913")));
    }

    void tabOrder() {
        TUi_Fixture fx;
        QStringList names;
        QWidget *first = Button("Btn_New");
        QWidget *w = first;
        // The focus chain is a ring that also holds labels and frames, so widgets that do not take
        // the Tab key are filtered out by their focus policy. Visibility is not looked at, so a
        // hidden button with Tab focus would be listed as well. The limit of 50 names ends the
        // walk if it does not come back to the first button.
        do {
            if (w->focusPolicy() & Qt::TabFocus) names << w->objectName();
            w = w->nextInFocusChain();
        } while (w != first && names.size() < 50);
        QCOMPARE(names, QStringList({QStringLiteral("Btn_New"), QStringLiteral("Btn_Open"),
                                     QStringLiteral("Btn_Prm_Gen"), QStringLiteral("Btn_CreateBin"),
                                     QStringLiteral("Btn_Site"), QStringLiteral("Btn_Info"),
                                     QStringLiteral("Btn_Opz"), QStringLiteral("Btn_Close")}));
        // focusWidget() names the child that will get the focus once the window is active, so this
        // works although the window is not shown here.
        QCOMPARE(FVelmoroFirmWare->focusWidget(), first);
    }

    // ---- Start-up with a remembered configuration -------------------------

    void remembered_data() {
        // The remembered name and the folder on disk are separate columns, so that a row can make
        // them disagree. A configuration opens only if the name is one plain folder name and that
        // folder exists below PROJECTS.
        QTest::addColumn<QString>("name");   // in Velmora.xml
        QTest::addColumn<QString>("folder"); // made under PROJECTS before start; "" = none
        QTest::addColumn<bool>("opens");
        QTest::newRow("folder exists") << "Plant1"
                                       << "Plant1" << true;
        // The blanks at both ends belong to the folder name. Trimming the name while reading it
        // would look for "Plant 1" and find nothing.
        QTest::newRow("blanks kept") << " Plant 1 "
                                     << " Plant 1 " << true;
        QTest::newRow("folder removed") << "Plant1"
                                        << "" << false;
        QTest::newRow("other case") << "PLANT1"
                                    << "Plant1" << false; // ext4 tells them apart
        // Names that are not one plain folder name open nothing, even where the
        // path they spell exists.
        QTest::newRow("traversal") << "../PROJECTS/Plant1"
                                   << "Plant1" << false;
        QTest::newRow("sub-folder") << "Plant1/bin"
                                    << "Plant1/bin" << false;
        // No folder is needed for this row: PROJECTS/.. is the program folder itself, which
        // exists, so a test for existence alone would accept the name.
        QTest::newRow("parent") << ".."
                                << "" << false;
        QTest::newRow("hidden") << ".hidden"
                                << ".hidden" << false;
        QTest::newRow("absolute") << "/tmp"
                                  << "" << false;
    }
    void remembered() {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(bool, opens);
        // On a file system that ignores case, PLANT1 would find the folder Plant1 and the
        // configuration would rightly open. The probe makes one spelling and asks for the other,
        // and skips the row if that succeeds.
        if (name == QStringLiteral("PLANT1")) {
            QTemporaryDir probe;
            QDir(probe.path()).mkdir(QStringLiteral("Plant1"));
            if (QFileInfo(probe.path() + QStringLiteral("/PLANT1")).isDir())
                QSKIP("the file system ignores letter case");
        }
        // The function passed to the fixture runs before the main window starts, so start-up finds
        // the folder and the settings file in place. mkpath also makes the missing parents, which
        // the row with "Plant1/bin" needs.
        TUi_Fixture fx([&](const QString &app) {
            if (!folder.isEmpty()) QDir(app).mkpath(QStringLiteral("PROJECTS/") + folder);
            Make_File(app + QStringLiteral("/Velmora.xml"), Settings_Text(name));
        });
        QCOMPARE(Project_Name, name); // kept either way
        QCOMPARE(Last_IP_Address, QStringLiteral("10.1.2.3"));
        // Counts the error boxes expected by the end: none when the configuration opened, two when
        // both step buttons were refused.
        int refused = 0;
        if (opens) {
            QCOMPARE(Path_Project, Path_Projects + QStringLiteral("/") + name);
            QCOMPARE(File_ParGen, Path_Project + QStringLiteral("/ParGen.xml"));
            QCOMPARE(Label("L_Name_Conf"), Opened_L1);
            QCOMPARE(Label("L_Name_Conf_L2"), Shown_Configuration_Name(name)); // blanks written out
            // Step 2 opens at once.
            TModal_Guard guard;
            // click() returns only after a modal dialog has been closed. The guard must therefore
            // exist beforehand; it notes the dialog's object name and rejects the dialog, so that
            // the test can go on.
            Button("Btn_Prm_Gen")->click();
            QCOMPARE(guard.Shown, QStringList{QStringLiteral("FParGen")});
        } else {
            QVERIFY(Path_Project.isEmpty());
            QCOMPARE(File_ParGen, QStringLiteral("/ParGen.xml"));
            QCOMPARE(Label("L_Name_Conf"), None_L1);
            QCOMPARE(Label("L_Name_Conf_L2"), None_L2);
            TModal_Guard guard;
            Button("Btn_Prm_Gen")->click();
            Button("Btn_CreateBin")->click();
            QCOMPARE(guard.Shown, QStringList());
            refused = 2;
        }
        QCOMPARE(fx.Boxes.size(), refused);
        for (const TShown_Box &b : fx.Boxes)
            QCOMPARE(b.Text, Not_Valid);
        // Written back unchanged on closing.
        FVelmoroFirmWare->show();
        QVERIFY(FVelmoroFirmWare->close());
        QCOMPARE(Read_Settings(fx.App_Folder() + QStringLiteral("/Velmora.xml")).Project_Name,
                 name);
        QCOMPARE(Read_Settings(fx.App_Folder() + QStringLiteral("/Velmora.xml")).Last_IP_Address,
                 QStringLiteral("10.1.2.3"));
    }

    // ---- Btn_Click ---------------------------------------------------------

    void stepsNeedAConfiguration_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("Step 2") << "Btn_Prm_Gen";
        QTest::newRow("Step 3") << "Btn_CreateBin";
    }
    void stepsNeedAConfiguration() {
        QFETCH(QString, button);
        // A folder below PROJECTS is not enough. No settings file names Plant1, so no
        // configuration is open and both steps must refuse.
        TUi_Fixture fx(
            [](const QString &app) { QDir(app).mkpath(QStringLiteral("PROJECTS/Plant1")); });
        TModal_Guard guard;
        Button(qPrintable(button))->click();
        QCOMPARE(guard.Shown, QStringList());
        QCOMPARE(fx.Boxes.size(), 1);
        QCOMPARE(fx.Boxes.first().Kind, MsgBox::Kind::Error);
        QCOMPARE(fx.Boxes.first().Text, Not_Valid);
        QVERIFY(!QFileInfo::exists(Path_Projects +
                                   QStringLiteral("/Plant1/bin"))); // no image built anywhere
    }

    void buttonsOpenTheirDialogs_data() {
        // The column "configuration" says whether Plant1 is made and remembered before the start.
        // Only steps 2 and 3 need it; the other four buttons work without one.
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("configuration");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Information") << "Btn_Info" << false << "FAbout";
        QTest::newRow("Options") << "Btn_Opz" << false << "FSoftOptions";
        QTest::newRow("New") << "Btn_New" << false << "FNew_Project";
        QTest::newRow("Open") << "Btn_Open" << false << "FOpenConf";
        QTest::newRow("Step 2") << "Btn_Prm_Gen" << true << "FParGen";
        QTest::newRow("Step 3") << "Btn_CreateBin" << true << "FBootTCP";
    }
    void buttonsOpenTheirDialogs() {
        QFETCH(QString, button);
        QFETCH(bool, configuration);
        QFETCH(QString, dialog);
        TUi_Fixture fx([&](const QString &app) {
            if (configuration) {
                QDir(app).mkpath(QStringLiteral("PROJECTS/Plant1"));
                Make_File(app + QStringLiteral("/Velmora.xml"),
                          Settings_Text(QStringLiteral("Plant1")));
            }
        });
        const QString file = fx.App_Folder() + QStringLiteral("/Velmora.xml");
        // In the rows without a configuration no settings file exists yet. Comparing the contents
        // before and after then shows that none was created, and in the other rows that the file
        // was not rewritten.
        const QByteArray settingsBefore = Read_All(file);
        QWidget *opened = nullptr;
        // The callback runs while the dialog is open, the only time its modal state can be
        // checked. It keeps the pointer so that the dialog can be looked at after it has closed. A
        // QVERIFY that fails in here leaves the callback, not the test.
        TModal_Guard guard([&](QDialog *d) {
            opened = d;
            QVERIFY(d->isModal());
        });
        Button(qPrintable(button))->click();
        QCOMPARE(guard.Shown, QStringList{dialog});
        // Hidden again, not destroyed: the same instance opens next time.
        QVERIFY(opened && !opened->isVisible());
        QCOMPARE(FVelmoroFirmWare->findChild<QDialog *>(dialog), opened);
        // A second click shows that the button still works after a cancelled dialog, and that the
        // dialog can be opened again.
        Button(qPrintable(button))->click();
        QCOMPARE(guard.Shown, QStringList({dialog, dialog}));
        QVERIFY(fx.Boxes.isEmpty());
        QCOMPARE(Read_All(file), settingsBefore); // cancelled dialogs write no settings
    }

    // Step 3 writes the image before the update dialog opens.
    void updateDeviceWritesImageFirst() {
        TUi_Fixture fx([](const QString &app) {
            QDir(app).mkpath(QStringLiteral("PROJECTS/Plant1"));
            Make_File(app + QStringLiteral("/Velmora.xml"),
                      Settings_Text(QStringLiteral("Plant1")));
        });
        // Path_Project is set by start-up from the remembered name, so the path can be built only
        // after the fixture. The test does not make the bin folder; step 3 has to create it.
        const QString image = Path_Project + QStringLiteral("/bin/bank.bin");
        // The size is taken at the moment the dialog appears. -1 means that it did not appear, and
        // QFileInfo gives 0 for a missing file, so neither can pass for the expected 2048 bytes.
        qint64 sizeWhenShown = -1;
        TModal_Guard guard([&](QDialog *) { sizeWhenShown = QFileInfo(image).size(); });
        Button("Btn_CreateBin")->click();
        QCOMPARE(guard.Shown, QStringList{QStringLiteral("FBootTCP")});
        QCOMPARE(sizeWhenShown, qint64(2048));
    }

    void updateDeviceFailure_data() {
        QTest::addColumn<QByteArray>("parGen"); // ParGen.xml, or empty for none
        QTest::addColumn<bool>("imageBlocked"); // a folder stands where bank.bin goes
        QTest::newRow("ParGen.xml not well-formed")
            << QByteArray("<Par_Gen><IP_Address>1") << false;
        // An empty first column means that no ParGen.xml is made. That alone is no error, as
        // updateDeviceWritesImageFirst succeeds without one, so the blocked image is the only
        // cause of failure here.
        QTest::newRow("bank.bin cannot be written") << QByteArray() << true;
    }
    void updateDeviceFailure() {
        QFETCH(QByteArray, parGen);
        QFETCH(bool, imageBlocked);
        TUi_Fixture fx([&](const QString &app) {
            QDir(app).mkpath(QStringLiteral("PROJECTS/Plant1/bin"));
            if (!parGen.isEmpty())
                Make_File(app + QStringLiteral("/PROJECTS/Plant1/ParGen.xml"), parGen);
            // A folder in place of the file makes opening it for writing fail for any user. Taking
            // away write permission would not stop a test run as root.
            if (imageBlocked) QDir(app).mkpath(QStringLiteral("PROJECTS/Plant1/bin/bank.bin"));
            Make_File(app + QStringLiteral("/Velmora.xml"),
                      Settings_Text(QStringLiteral("Plant1")));
        });
        // Makes sure that the configuration opened. Otherwise the button would be refused with
        // Not_Valid, and the test would not reach the image step at all.
        QVERIFY(!Path_Project.isEmpty());
        TModal_Guard guard;
        Button("Btn_CreateBin")->click();
        QCOMPARE(guard.Shown, QStringList()); // no update dialog
        QCOMPARE(fx.Boxes.size(), 1);
        QCOMPARE(fx.Boxes.first().Kind, MsgBox::Kind::Error);
        QVERIFY(!fx.Boxes.first().Text.trimmed().isEmpty()); // the reason is shown
        QVERIFY(fx.Boxes.first().Text != Not_Valid);
        // It names the file that failed.
        const QString named = imageBlocked
                                  ? QString(u"Cannot write " + Path_Project + u"/bin/bank.bin: ")
                                  : QString(u"Cannot read " + Path_Project + u"/ParGen.xml: ");
        QVERIFY2(fx.Boxes.first().Text.startsWith(named), qPrintable(fx.Boxes.first().Text));
        // When reading fails nothing may be written. The check is left out for the blocked row,
        // where the folder made above already stands under that name.
        if (!imageBlocked)
            QVERIFY(!QFileInfo::exists(Path_Project + QStringLiteral("/bin/bank.bin")));
    }

    // ---- Options and the update timer --------------------------------------

    void timerAtStart_data() {
        QTest::addColumn<QByteArray>("internet");
        QTest::addColumn<QByteArray>("update");
        QTest::addColumn<bool>("active");
        // The timer runs only if both flags are set; either one alone leaves it stopped.
        QTest::newRow("both") << QByteArray("1") << QByteArray("1") << true;
        QTest::newRow("internet only") << QByteArray("1") << QByteArray("0") << false;
        QTest::newRow("update only") << QByteArray("0") << QByteArray("1") << false;
        QTest::newRow("neither") << QByteArray("0") << QByteArray("0") << false;
    }
    void timerAtStart() {
        QFETCH(QByteArray, internet);
        QFETCH(QByteArray, update);
        QFETCH(bool, active);
        TUi_Fixture fx([&](const QString &app) {
            // The empty project name keeps any configuration out of this test, so only the two
            // flags vary.
            Make_File(app + QStringLiteral("/Velmora.xml"),
                      Settings_Text(QStringLiteral(""), internet.constData(), update.constData()));
        });
        QCOMPARE(FVelmoroFirmWare->Timer_Update->isActive(), active);
        QCOMPARE(FVelmoroFirmWare->Timer_Update->interval(), 60000);
    }

    void options_data() {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("internet"); // flags as the dialog leaves them
        QTest::addColumn<int>("update");
        QTest::addColumn<bool>("timer");
        // The flags in this row are not used, since the callback returns before it sets them.
        QTest::newRow("cancel") << false << 0 << 0 << false;
        QTest::newRow("OK, one flag") << true << 1 << 0 << false;
        QTest::newRow("OK, both flags") << true << 1 << 1 << true;
    }
    void options() {
        QFETCH(bool, accept);
        QFETCH(int, internet);
        QFETCH(int, update);
        QFETCH(bool, timer);
        TUi_Fixture fx;
        const QString file = fx.App_Folder() + QStringLiteral("/Velmora.xml");
        // The callback sets the globals directly instead of working the dialog's controls. The
        // qualified call to QDialog::accept() is not virtual, so an override in the dialog's class
        // does not run and cannot replace these values.
        TModal_Guard guard([&](QDialog *d) {
            if (!accept) return; // rejected by the guard
            Enable_Internet = static_cast<unsigned char>(internet);
            Enable_Update = static_cast<unsigned char>(update);
            d->QDialog::accept();
        });
        Button("Btn_Opz")->click();
        QCOMPARE(guard.Shown, QStringList{QStringLiteral("FSoftOptions")});
        // OK writes the settings at once, without waiting for the window to close. Since the
        // fixture started without a file, a cancelled dialog must leave none behind.
        QCOMPARE(QFileInfo::exists(file), accept);
        QCOMPARE(FVelmoroFirmWare->Timer_Update->isActive(), timer);
        if (accept) {
            const TSettings s = Read_Settings(file);
            QCOMPARE(int(s.Enable_Internet), internet);
            QCOMPARE(int(s.Enable_Update), update);
        }
        QVERIFY(fx.Boxes.isEmpty());
    }

    // After OK the timer is switched even when the settings cannot be written.
    void optionsWriteFailure() {
        // A folder named Velmora.xml blocks the file. Opening a folder for writing fails with
        // EISDIR, whose system text is expected at the end of the message.
        TUi_Fixture fx([](const QString &app) { QDir(app).mkdir(QStringLiteral("Velmora.xml")); });
        TModal_Guard guard([&](QDialog *d) {
            Enable_Internet = 1;
            Enable_Update = 1;
            d->QDialog::accept();
        });
        Button("Btn_Opz")->click();
        // One box only: a failed save from the options reports the error, while a failed save on
        // closing also asks a question.
        QCOMPARE(fx.Boxes.size(), 1);
        QCOMPARE(fx.Boxes.first().Kind, MsgBox::Kind::Error);
        QCOMPARE(fx.Boxes.first().Text, QStringLiteral("Cannot write ") + fx.App_Folder() +
                                            QStringLiteral("/Velmora.xml: ") +
                                            QString::fromLocal8Bit(std::strerror(EISDIR)));
        QVERIFY(FVelmoroFirmWare->Timer_Update->isActive());
    }

    // ---- Closing -----------------------------------------------------------

    void closeBoxWritesLikeBtnClose() {
        // The name holds characters that XML reserves (<, > and &) and one outside ASCII. It comes
        // back intact only if writing and reading agree on escaping and encoding.
        TUi_Fixture fx([](const QString &app) {
            QDir(app).mkpath(QStringLiteral("PROJECTS/Pl\u00e4nt <1> & 2"));
        });
        // The globals are changed after start-up, because closing saves their current values and
        // not those read at the start.
        Project_Name = QStringLiteral("Pl\u00e4nt <1> & 2");
        Last_IP_Address = QStringLiteral("172.16.0.9");
        Language_Name = QStringLiteral("Italiano");
        Enable_Internet = 1;
        const QString file = fx.App_Folder() + QStringLiteral("/Velmora.xml");

        FVelmoroFirmWare->show();
        Close_Box();
        QVERIFY(!FVelmoroFirmWare->isVisible());
        const QByteArray byCloseBox = Read_All(file);
        QVERIFY(!byCloseBox.isEmpty());

        // Without removing the file, the comparison below would also pass if Btn_Close wrote
        // nothing. Closing merely hides the window, so the same one can be shown and closed again.
        QVERIFY(QFile::remove(file));
        FVelmoroFirmWare->show();
        Button("Btn_Close")->click();
        QVERIFY(!FVelmoroFirmWare->isVisible());
        QCOMPARE(Read_All(file), byCloseBox);
        QVERIFY(fx.Boxes.isEmpty());

        const TSettings s = Read_Settings(file);
        QCOMPARE(s.Project_Name, Project_Name);
        QCOMPARE(s.Last_IP_Address, QStringLiteral("172.16.0.9"));
        QCOMPARE(s.Language_Name, QStringLiteral("Italiano"));
        QCOMPARE(int(s.Enable_Internet), 1);
        QCOMPARE(int(s.Enable_Update), 0);
    }

    // The settings cannot be written (a folder stands where the file goes, as in a
    // read-only program folder): the error comes first, then the question whether
    // to close without them. No (the default) keeps the window open; Yes closes it.
    // A settings file on a read-only file system: the box speaks the language in
    // use, names the file once and gives the system's reason (not the toolkit's
    // "file is not writable", which named it again).
    void readOnlyProgramFolder_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "English";
        QTest::newRow("Espanol") << "Espanol";
    }
    void readOnlyProgramFolder() {
        QFETCH(QString, language);
        TUi_Fixture fx;
        QVERIFY(Use_Shipped_Language(language));
        const QString file = fx.App_Folder() + QStringLiteral("/Velmora.xml");
        QString error;
        // Saves once while the folder is still writable. This puts a real file in place, so that
        // the later failure comes from the read-only file system alone.
        QVERIFY(FVelmoroFirmWare->Save_Setting(&error));
        // Held by pointer so that reset() can end the read-only state in the middle of the test.
        // As it is declared after the fixture, it is destroyed first on an early return too, and
        // the folder is writable again before the fixture goes.
        auto readOnly = std::make_unique<TRead_Only_Folder>(fx.App_Folder());
        if (!readOnly->Ready) QSKIP("needs a mount namespace of its own (tests/support/netns.sh)");
        fx.Answer_Yes = false;
        FVelmoroFirmWare->show();
        Button("Btn_Close")->click();
        QCOMPARE(fx.Boxes.size(), 2);
        const QString text = fx.Boxes.at(0).Text;
        QCOMPARE(
            text,
            Lang(Text::File_Cannot_Write).arg(file, QString::fromLocal8Bit(std::strerror(EROFS))));
        QCOMPARE(text.count(file), 1);
        QCOMPARE(fx.Boxes.at(1).Text, Lang(Text::Close_Without_Saving_Settings));
        // In another language the message must not fall back to the English wording, which begins
        // with "Cannot".
        if (language != QLatin1String("English"))
            QVERIFY2(!text.startsWith(QStringLiteral("Cannot")), qPrintable(text));
        QVERIFY(FVelmoroFirmWare->isVisible());
        readOnly.reset();
        // The answer is still No, so a question would keep the window open. That it closes shows
        // the save succeeded and nothing was asked.
        Button("Btn_Close")->click();
        QVERIFY(!FVelmoroFirmWare->isVisible());
    }

    void failedWriteAsksBeforeClosing_data() {
        // The four rows cross both ways of closing with both answers, so the close box and
        // Btn_Close are held to the same behaviour.
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<bool>("answerYes");
        QTest::newRow("Btn_Close, No") << false << false;
        QTest::newRow("close box, No") << true << false;
        QTest::newRow("Btn_Close, Yes") << false << true;
        QTest::newRow("close box, Yes") << true << true;
    }
    void failedWriteAsksBeforeClosing() {
        QFETCH(bool, closeBox);
        QFETCH(bool, answerYes);
        TUi_Fixture fx([](const QString &app) { QDir(app).mkdir(QStringLiteral("Velmora.xml")); });
        // Sets the reply to question boxes and must be set before the close request, because the
        // question is asked and answered while that request is handled.
        fx.Answer_Yes = answerYes;
        FVelmoroFirmWare->show();
        if (closeBox)
            Close_Box();
        else
            Button("Btn_Close")->click();
        QCOMPARE(fx.Boxes.size(), 2);
        QCOMPARE(fx.Boxes.at(0).Kind, MsgBox::Kind::Error);
        // The file, named, with the system's description.
        QCOMPARE(fx.Boxes.at(0).Text, QStringLiteral("Cannot write ") + fx.App_Folder() +
                                          QStringLiteral("/Velmora.xml: ") +
                                          QString::fromLocal8Bit(std::strerror(EISDIR)));
        QCOMPARE(fx.Boxes.at(1).Kind, MsgBox::Kind::Question);
        QCOMPARE(fx.Boxes.at(1).Text, QStringLiteral("Close without saving the settings?"));
        QCOMPARE(FVelmoroFirmWare->isVisible(), !answerYes);
        // The failed save must leave what blocks it untouched, neither removing the folder nor
        // replacing it with a file.
        QVERIFY(QFileInfo(fx.App_Folder() + QStringLiteral("/Velmora.xml")).isDir());
        // After Yes the window is closed, and the second attempt below needs one that is still
        // open.
        if (answerYes) return;

        // Once the way is clear, closing works without a question.
        fx.Boxes.clear();
        // rmdir removes only an empty folder, so its success also shows that the failed save left
        // nothing inside.
        QVERIFY(QDir(fx.App_Folder()).rmdir(QStringLiteral("Velmora.xml")));
        QVERIFY(FVelmoroFirmWare->close());
        QVERIFY(!FVelmoroFirmWare->isVisible());
        QVERIFY(QFileInfo(fx.App_Folder() + QStringLiteral("/Velmora.xml")).isFile());
        QVERIFY(fx.Boxes.isEmpty());
    }

    // ---- Language ----------------------------------------------------------

    void languageChange() {
        TUi_Fixture fx;
        // Writes translated texts straight into the table, so no language file is needed. The
        // controls take them over when Change_Language() runs. Entry 9 is replaced as well, to
        // show that L_Name_Conf keeps its old text.
        Lang_Strings[0] = QStringLiteral("Anfang");
        Lang_Strings[9] = QStringLiteral("Keine Konfiguration");
        Lang_Strings[14] = QStringLiteral("Beenden");
        Lang_Strings[17] = QStringLiteral("Geraet aktualisieren");
        FVelmoroFirmWare->Change_Language();
        QCOMPARE(Label("L_Begin"), QStringLiteral("Anfang"));
        QCOMPARE(Button("Btn_Close")->toolTip(), QStringLiteral("Beenden"));
        QCOMPARE(Button("Btn_CreateBin")->text(), QStringLiteral("Geraet aktualisieren"));
        // The new text may be wider than the old one, so the label has to be resized with it or
        // the end would be cut off.
        QVERIFY(Child<QLabel>("L_Begin")->width() >= Child<QLabel>("L_Begin")->sizeHint().width());
        // The configuration box keeps its texts until the next New, Open or start.
        QCOMPARE(Label("L_Name_Conf"), None_L1);
        QCOMPARE(Label("L_SW_Code"), QStringLiteral("RK40913"));
    }
};

// Supplies main() with a QApplication, which widgets need. The class with Q_OBJECT is declared in
// this .cpp file, so the moc output has to be included after it for the program to link.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
