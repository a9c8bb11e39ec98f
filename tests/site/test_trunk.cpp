// The findings of an MS/TP trunk of the plan: each fault found by its one rule,
// with the figures of the token round (worked by hand in test_mstp_timing).
#include "site/Trunk.h"

#include <QTest>

namespace {

// A router at MAC 0 and `masters` devices at MACs 1 upwards, then `slaves`
// slaves at 128 upwards, each with `loads` unit loads (unknown when 0).
TTrunk_Plan Plan(int baud, int maxMaster, int frames, int masters, int slaves = 0,
                 double loads = 0) {
    TTrunk_Plan p;
    p.Network = 5;
    p.Router = QStringLiteral("R");
    p.Baud = baud;
    p.Mac = 0;
    p.Max_Master = maxMaster;
    p.Max_Info_Frames = frames;
    int line = 0;
    auto add = [&](int mac, bool master) {
        TTrunk_Device d{++line, mac, master, {}};
        if (loads > 0) d.Unit_Loads = loads;
        p.Devices << d;
    };
    for (int i = 1; i <= masters; ++i)
        add(i, true);
    for (int i = 0; i < slaves; ++i)
        add(128 + i, false);
    return p;
}

const QList<int> Rates{9600, 19200, 38400, 57600, 76800, 115200};

} // namespace

Q_DECLARE_METATYPE(TTrunk_Plan)

class TestTrunk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findings_data() {
        QTest::addColumn<TTrunk_Plan>("plan");
        QTest::addColumn<QStringList>("rules");
        // 60 masters at 9600 with Max Master 127: the token alone takes 782.5 ms
        // a round (over half a second: 19200 would give 375 + 26.25 = 401.25 ms);
        // 68 addresses above master 59 polled in vain; 60 unit loads unknown, 60
        // counted with the router's: 61 over 32. The loaded round (32.9 s) is
        // part of the baud finding, not a second one.
        QTest::newRow("60 masters, 9600, Max Master 127")
            << Plan(9600, 127, 1, 59)
            << QStringList{QStringLiteral("mstp-baud"), QStringLiteral("max-master-high"),
                           QStringLiteral("mstp-unit-loads")};
        // The same trunk with quarter-load transceivers and Max Master at its
        // highest master: only the baud rate is wrong (1 + 59 x 0.25 = 15.75).
        QTest::newRow("60 masters, 9600, everything else right")
            << Plan(9600, 59, 1, 59, 0, 0.25) << QStringList{QStringLiteral("mstp-baud")};
        // 10 masters at 38400: the idle round 31.25 ms; the router with 20 frames:
        // 31.25 ms + 29 x 134.11 ms = 3.92 s.
        QTest::newRow("a router sending 20 frames of the longest data")
            << Plan(38400, 9, 20, 9, 0, 0.25) << QStringList{QStringLiteral("mstp-round")};
        // A router with Max Info Frames 2 and 5 slaves at 115200: the loaded round
        // 1.04 ms + 2 x 44.7 ms is short, but 5 devices need 3 rounds of frames.
        QTest::newRow("too few frames for the devices")
            << Plan(115200, 1, 2, 0, 5, 0.25)
            << QStringList{QStringLiteral("mstp-max-info-frames")};
        QTest::newRow("Max Info Frames 1 is the configuration's own warning")
            << Plan(115200, 1, 1, 0, 5, 0.25) << QStringList{};
        QTest::newRow("Max Master 8 above the highest master is headroom")
            << Plan(115200, 9, 1, 1, 0, 0.25) << QStringList{};
        QTest::newRow("Max Master 9 above")
            << Plan(115200, 10, 1, 1, 0, 0.25) << QStringList{QStringLiteral("max-master-high")};
        QTest::newRow("32 unit loads exactly")
            << Plan(115200, 31, 1, 31, 0, 1) << QStringList{QStringLiteral("mstp-round")};
        QTest::newRow("33 unit loads, known")
            << Plan(115200, 31, 1, 16, 16, 2)
            << QStringList{QStringLiteral("max-master-high"), QStringLiteral("mstp-unit-loads")};
    }
    void findings() {
        QFETCH(TTrunk_Plan, plan);
        QFETCH(QStringList, rules);
        QStringList got;
        for (const TTrunk_Finding &f : Trunk_Findings(plan, Estimate_Trunk(plan, Rates)))
            got << f.Rule;
        QCOMPARE(got, rules);
    }

    // The 60-master trunk's findings carry its figures.
    void figures() {
        const TTrunk_Plan plan = Plan(9600, 127, 1, 59);
        const TTrunk_Estimate e = Estimate_Trunk(plan, Rates);
        QCOMPARE(e.Baud_Needed, std::optional<int>(19200));
        QCOMPARE(e.Highest_Master, 59);
        QCOMPARE(e.Unit_Loads, 60.0);
        QCOMPARE(e.Unknown_Loads, 59);
        const QList<TTrunk_Finding> f = Trunk_Findings(plan, e);
        QVERIFY2(f.at(0).Text.contains(QLatin1String("783 ms")) &&
                     f.at(0).Text.contains(QLatin1String("32.9 s")) &&
                     f.at(0).Text.contains(QLatin1String("19200 bit/s is the least rate")),
                 qPrintable(f.at(0).Text));
        QVERIFY2(f.at(1).Text.contains(QLatin1String("68 above the highest master (MAC 59)")) &&
                     f.at(1).Text.contains(QLatin1String("32.5 ms")),
                 qPrintable(f.at(1).Text));
        QVERIFY2(f.at(2).Text.contains(QLatin1String("60 unit loads")) &&
                     f.at(2).Text.contains(QLatin1String("59 of the devices counted as 1")),
                 qPrintable(f.at(2).Text));
        QCOMPARE(f.at(0).Devices.size(), 59);
        QCOMPARE(Estimate_Text(e, plan.Baud),
                 QStringLiteral("60 masters at 9600 bit/s: token round 750 ms with no data, "
                                "783 ms with polls, 32.9 s with every master sending its Max "
                                "Info Frames"));
    }

    // No rate of the list is enough: the finding says the trunk needs splitting.
    void noRateIsEnough() {
        const TTrunk_Plan plan = Plan(9600, 127, 1, 127, 0, 0.125);
        const TTrunk_Estimate e = Estimate_Trunk(plan, {9600});
        QVERIFY(!e.Baud_Needed);
        QVERIFY(Trunk_Findings(plan, e).at(0).Text.contains(QLatin1String("needs splitting")));
    }
};

QTEST_APPLESS_MAIN(TestTrunk)
#include "test_trunk.moc"
