// Every window at a large scale: on a 1280 x 1024 screen at 150 % (853 x 683 in
// the windows' pixels) and at 200 % (640 x 512), each window lies on the screen
// with its title bar and every button reachable, in every shipped language.
// The screen comes from RK_TEST_SCREEN ("853x683@1.5"), through the offscreen
// platform's configuration file.
#include "UiFixture.h"

#include "dialogs/UAbout.h"
#include "dialogs/UBootTCP.h"
#include "dialogs/UNew_Project.h"
#include "dialogs/UOpenConf.h"
#include "dialogs/UParGen.h"
#include "dialogs/USoftOptions.h"
#include "kit/LbButton.h"
#include "main/UVelmoroFirmWare.h"
#include "update/Icmp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

// Runs one row per shipped language and measures seven windows in it. Faults gathers the findings
// as text, so one run names all misplaced windows and buttons of a language instead of stopping at
// the first.
class TestScaledWindows : public QObject {
    Q_OBJECT

    QStringList Faults;

    // Adds to Faults and asserts nothing itself; a QVERIFY here would leave just this helper and
    // the caller would carry on. The state word tells two looks at the same window apart.
    void Check(QWidget *window, const QString &state) {
        const QRect area = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        const QString where = window->objectName() + u' ' + state;
        // A picture for a look, when RK_DIALOG_SHOTS names a folder.
        const QString shots = qEnvironmentVariable("RK_DIALOG_SHOTS");
        // Saved before the checks, so a window that fails them has its picture too. Blanks become
        // hyphens in the file name: "options page" ends up as "options-page".
        if (!shots.isEmpty())
            window->grab().save(shots + QStringLiteral("/scaled-%1-%2-%3.png")
                                            .arg(qEnvironmentVariable("RK_TEST_SCREEN"),
                                                 QString::fromUtf8(QTest::currentDataTag()),
                                                 where.simplified().replace(u' ', u'-')));
        // The frame includes the title bar, so this covers it as well. On an 853 wide screen a
        // frame at x 20 with width 840 ends at column 859 and is reported.
        if (!area.contains(frame))
            Faults << where + QStringLiteral(": frame %1,%2 %3x%4 outside the screen %5x%6")
                                  .arg(frame.x())
                                  .arg(frame.y())
                                  .arg(frame.width())
                                  .arg(frame.height())
                                  .arg(area.width())
                                  .arg(area.height());
        // The search goes through all nested children. Buttons on a page that is not showing are
        // skipped, as their places mean nothing until that page is opened.
        for (const TLbButton *b : window->findChildren<TLbButton *>()) {
            if (!b->isVisibleTo(window)) continue;
            const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
            // Both tests are needed: a button may lie within the screen and still be cut off by
            // the edge of its own window.
            if (!area.contains(r) ||
                !window->rect().contains(QRect(b->mapTo(window, QPoint(0, 0)), b->size())))
                Faults << where + QStringLiteral(": button %1 out of reach").arg(b->objectName());
        }
    }

private Q_SLOTS:
    void fitsTheScreen_data() { Shipped_Language_Rows(); }
    void fitsTheScreen() {
        QFETCH(QString, language);
        TUi_Fixture fx([&](const QString &app) { Start_In_Shipped_Language(app, language); });
        QCOMPARE(Language_Name, language);
        // The same test object serves all rows, so findings of the previous language must go
        // first.
        Faults.clear();
        const QList<QWidget *> windows{FVelmoroFirmWare, FNew_Project, FOpenConf, FAbout,
                                       FSoftOptions,     FParGen,      FBootTCP};
        for (QWidget *w : windows) {
            w->show();
            // The frame has its real size and place only once the window is up; the event round
            // after it lets pending layout work finish.
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QCoreApplication::processEvents();
            Check(w, QStringLiteral("opened"));
            if (w == FBootTCP) {
                Set_Pinger(std::make_unique<TAnswering_Pinger>());
                FBootTCP->LbButton1Click();
                QTRY_VERIFY(!FBootTCP->Check_Running());
                Set_Pinger(nullptr);
                FBootTCP->LbButton2Click();
                QCoreApplication::processEvents();
                Check(w, QStringLiteral("options page"));
            }
            w->hide();
        }
        if (!Faults.isEmpty()) QFAIL(qPrintable(Faults.join(u'\n')));
    }
};

// The screen is the offscreen platform's, configured before the application
// starts.
int main(int argc, char **argv) {
    const QString screen = qEnvironmentVariable("RK_TEST_SCREEN", QStringLiteral("853x683@1.5"));
    const QStringList size = screen.section(u'@', 0, 0).split(u'x');
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (size.size() != 2 || !file.open(QIODevice::WriteOnly)) return 2;
    file.write(QStringLiteral("{\"screens\":[{\"name\":\"scaled\",\"x\":0,\"y\":0,\"width\":%1,"
                              "\"height\":%2,\"logicalDpi\":96,\"dpr\":%3}]}")
                   .arg(size.at(0), size.at(1), screen.section(u'@', 1, 1))
                   .toUtf8());
    // Closing flushes the text to disk. The platform plugin reads the file while QApplication is
    // constructed, so the file and the variable below must both be complete by then.
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    TestScaledWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_scaled_windows.moc"
