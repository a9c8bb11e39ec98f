// A site of 5,000 configurations: the window reads it off its thread, shows
// the rows as they arrive with its progress, and answers the keyboard all the
// while; at the end it shows every row and the site's figures.
#include "Tool_Run.h"
#include "UiFixture.h"

#include "kit/LbButton.h"
#include "windows/SiteTable.h"
#include "windows/SiteWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTest>

namespace {

constexpr int Configurations = 5000;

// cfg-0000 to cfg-4999, each with its own instance, MS/TP network and address
// on one /16 segment with one BACnet/IP network.
void Make_Large_Site(const QString &app) {
    const QString projects = app + QStringLiteral("/PROJECTS");
    for (int i = 0; i < Configurations; ++i) {
        const QString folder = projects + QStringLiteral("/cfg-%1").arg(i, 4, 10, QLatin1Char('0'));
        QDir().mkpath(folder + QStringLiteral("/bin"));
        Make_File(folder + QStringLiteral("/ParGen.xml"),
                  Settings(QStringLiteral("ip=10.1.%1.%2 mask=255.255.0.0 inst=%3 name=cfg-%3 "
                                          "ipnet=60000 mstpnet=%4")
                               .arg(i / 250)
                               .arg(i % 250 + 1)
                               .arg(i + 1)
                               .arg(i + 1)));
    }
}

} // namespace

class TestSiteWindowLoad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersWhileItLoads() {
        TUi_Fixture fx(Make_Large_Site);
        QTest::mouseClick(Control<TLbButton>(FVelmoroFirmWare, "Btn_Site"), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(FSite));
        auto *table = Control<QTableView>(FSite, "Tbl_Site");
        auto *progress = Control<QProgressBar>(FSite, "PB_Progress");
        auto *filter = Control<QLineEdit>(FSite, "E_Filter");
        // Rows arrive while the reading goes on, and the progress says how far.
        QTRY_VERIFY_WITH_TIMEOUT(FSite->Busy() && table->model()->rowCount() > 0 &&
                                     progress->isVisible() && progress->value() > 0,
                                 120000);
        QVERIFY(Control<QLabel>(FSite, "L_Progress")
                    ->text()
                    .endsWith(QStringLiteral(" of %1").arg(Configurations)));
        // A picture for the user's guide, when RK_SITE_SHOTS names a folder.
        if (const QString shots = qEnvironmentVariable("RK_SITE_SHOTS"); !shots.isEmpty())
            FSite->grab().save(shots + QStringLiteral("/site_loading.png"));
        // The window takes typing meanwhile, and filters what has come.
        filter->setFocus();
        QTest::keyClicks(filter, QStringLiteral("cfg-0042"));
        QCOMPARE(filter->text(), QStringLiteral("cfg-0042"));
        QVERIFY(table->model()->rowCount() <= 1);
        filter->clear();
        QTRY_VERIFY_WITH_TIMEOUT(FSite->Loaded() && !FSite->Busy(), 240000);
        QCOMPARE(table->model()->rowCount(), Configurations);
        QVERIFY(!progress->isVisible());
        QVERIFY(Control<QLabel>(FSite, "L_Status")
                    ->text()
                    .startsWith(QStringLiteral("0 of %1 flashed, 0 verified as planned, ")
                                    .arg(Configurations)));
        QTest::keyClicks(filter, QStringLiteral("cfg-0042"));
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(table->model()->index(0, int(TSite_Column::Instance)).data().toString(),
                 QStringLiteral("43"));
    }
};

QTEST_MAIN(TestSiteWindowLoad)
#include "test_site_window_load.moc"
