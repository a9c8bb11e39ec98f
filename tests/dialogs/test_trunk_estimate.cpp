// The settings dialog's trunk estimate: shown in the MS/TP group's title line
// only when the site's devices list has devices on the router's MS/TP network,
// following the fields as they are edited, and never moving a control.
#include "Test_Files.h"
#include "UiFixture.h"
#include "dialogs/UParGen.h"
#include "lang/ULanguage.h"
#include "main/UVelmoroFirmWare.h"
#include "state/UComon.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

class TestTrunkEstimate : public QObject {
    Q_OBJECT

    std::unique_ptr<TUi_Fixture> Fx;

    void Open_Config() {
        const QString folder = Join_Path(Path_Projects, QStringLiteral("Plant1"));
        QDir().mkpath(folder);
        Project_Name = QStringLiteral("Plant1");
        Path_Project = folder;
        FVelmoroFirmWare->Set_Files();
    }
    QLabel *Estimate() { return Control<QLabel>(FParGen, QStringLiteral("L_Trunk_Estimate")); }
    QLineEdit *Edit(const char *name) { return Control<QLineEdit>(FParGen, QLatin1String(name)); }

private Q_SLOTS:
    void init() { Fx = std::make_unique<TUi_Fixture>(); }
    void cleanup() {
        FParGen->hide();
        Fx.reset();
    }

    void noListNoEstimate() {
        Open_Config();
        FParGen->show();
        QVERIFY(!Estimate()->isVisible());
    }

    // 59 masters on network 1 (the dialog's default) beside the router at MAC 0,
    // 9600 bit/s: 60 x 12.5 ms = 750 ms with no data.
    void estimateFollowsTheFields() {
        QByteArray list("mstp_network,mac,instance\n");
        for (int mac = 1; mac <= 59; ++mac)
            list += "1," + QByteArray::number(mac) + ',' + QByteArray::number(100 + mac) + '\n';
        Make_File(Join_Path(Path_Projects, QStringLiteral("devices.csv")), list);
        Open_Config();
        FParGen->show();
        QTRY_VERIFY(Estimate()->isVisible());
        QCOMPARE(Estimate()->text(), QStringLiteral("60 masters, round 750 ms"));
        QVERIFY(Estimate()->toolTip().contains(QLatin1String("devices.csv")));
        QVERIFY(Estimate()->toolTip().contains(QLatin1String("32.9 s")));
        // In the group's title line, clear of every row and of the small button.
        QCOMPARE(Estimate()->parentWidget()->objectName(), QStringLiteral("GB_BACnet_Serial"));
        QVERIFY(Estimate()->geometry().bottom() < 21);
        QVERIFY(Estimate()->geometry().right() < 280);
        // 19200 bit/s halves it; another MS/TP network has no devices listed.
        Control<QComboBox>(FParGen, QStringLiteral("CB_BACnet_Ser_Baud"))->setCurrentIndex(1);
        QCOMPARE(Estimate()->text(), QStringLiteral("60 masters, round 375 ms"));
        Edit("E_BACnet_Ser_Network")->setText(QStringLiteral("2"));
        QVERIFY(!Estimate()->isVisible());
        // Seen through the estimate, the settings are unchanged: no question at Cancel
        // beyond the edit itself, and the controls stand where they stood.
        QCOMPARE(Edit("E_BACnet_Ser_ID")->geometry().topLeft(), QPoint(148, 87));
    }

    // The label's text comes from the catalogue, in every shipped language.
    void translated() {
        Make_File(Join_Path(Path_Projects, QStringLiteral("devices.csv")), "1,1,101\n");
        QVERIFY(Use_Shipped_Language(QStringLiteral("Deutsch")));
        Open_Config();
        FParGen->show();
        QTRY_VERIFY(Estimate()->isVisible());
        QVERIFY2(Estimate()->text().startsWith(QLatin1String("2 Master, Umlauf")),
                 qPrintable(Estimate()->text()));
    }
};

QTEST_MAIN(TestTrunkEstimate)
#include "test_trunk_estimate.moc"
