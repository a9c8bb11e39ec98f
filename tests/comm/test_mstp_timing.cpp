// The MS/TP token round against figures worked by hand for a few trunks.
#include "comm/MstpTiming.h"

#include <QTest>

Q_DECLARE_METATYPE(Mstp::TTrunk)

namespace {

Mstp::TTrunk Trunk(int baud, const QList<int> &masters, int maxMaster, int routerFrames = 1,
                   const QList<int> &slaves = {}) {
    Mstp::TTrunk t;
    t.Baud = baud;
    for (int mac : masters)
        t.Stations << Mstp::TStation{mac, true, maxMaster,
                                     mac == masters.first() ? routerFrames : 1};
    for (int mac : slaves)
        t.Stations << Mstp::TStation{mac, false, maxMaster, 1};
    return t;
}

QList<int> Range(int from, int to) {
    QList<int> list;
    for (int i = from; i <= to; ++i)
        list << i;
    return list;
}

// Seconds equal to a microsecond.
bool Near(double a, double b) {
    return qAbs(a - b) < 1e-6;
}

} // namespace

class TestMstpTiming : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The constants as the standard gives them; the frames follow from them.
    void constants() {
        QCOMPARE(Mstp::Bits_Per_Octet, 10);
        QCOMPARE(Mstp::Token_Octets, 8);
        QCOMPARE(Mstp::Turnaround_Bits, 40);
        QCOMPARE(Mstp::Usage_Timeout_S, 0.020);
        QCOMPARE(Mstp::N_Poll, 50);
        QCOMPARE(Mstp::Max_Npdu_Octets, 501);
        const QList<Mstp::TConstant> table = Mstp::Constants();
        QStringList names;
        for (const Mstp::TConstant &c : table)
            names << QString::fromLatin1(c.Name);
        for (const char *name :
             {"T_turnaround", "T_usage_timeout", "T_slot", "N_poll", "Token", "Poll-For-Master"})
            QVERIFY2(names.contains(QLatin1String(name)), name);
    }

    // Each row: the trunk, and every figure worked by hand (in seconds).
    void round_data() {
        QTest::addColumn<Mstp::TTrunk>("trunk");
        QTest::addColumn<int>("masters");
        QTest::addColumn<int>("polled");
        QTest::addColumn<int>("polling");
        QTest::addColumn<double>("idle");
        QTest::addColumn<double>("pollRound");
        QTest::addColumn<double>("sweep");
        QTest::addColumn<double>("loaded");
        // 9600 bit/s: a bit is 1/9600 s. Token: 8 octets of 10 bits = 80 bits,
        // and T_turnaround 40: 120 bits = 12.5 ms; 60 masters: 750 ms.
        // Master 59 polls 60..127 (68 addresses) before it wraps to master 0;
        // a poll: 120 bits + T_usage_timeout 20 ms = 32.5 ms; round with it
        // 782.5 ms; the average round 750 + 32.5 / 50 = 750.65 ms; the sweep
        // 68 polls x 50 rounds x 750.65 ms = 2552.21 s. A frame of the longest
        // data: (8 + 501 + 2) x 10 + 40 = 5150 bits = 536.458333 ms; 60 of them
        // and the token: 0.75 + 60 x 0.536458333 = 32.9375 s.
        QTest::newRow("60 masters, 9600, Max Master 127")
            << Trunk(9600, Range(0, 59), 127) << 60 << 68 << 1 << 0.75 << 0.7825 << 2552.21
            << 32.9375;
        // 38400: token 120 / 38400 = 3.125 ms, 4 masters (1..4): 12.5 ms.
        // Max Master 4: master 4 wraps to address 0 (polled, 1 address) and
        // then finds master 1. Poll 3.125 + 20 = 23.125 ms; round 35.625 ms;
        // average 12.5 + 23.125 / 50 = 12.9625 ms; sweep 1 x 50 x 12.9625 ms =
        // 0.648125 s. Frame 5150 / 38400 = 134.114583 ms; frames 5 (the router)
        // + 3: 12.5 ms + 8 x 134.114583 ms = 1.085416667 s. The slave holds no token.
        QTest::newRow("router with 5 frames, 3 masters, a slave, 38400")
            << Trunk(38400, {1, 2, 3, 4}, 4, 5, {130}) << 4 << 1 << 1 << 0.0125 << 0.035625
            << 0.648125 << 1.085416667;
        // 19200: token 6.25 ms, masters 10 and 20: 12.5 ms. Max Master 30:
        // master 10 polls 11..19 (9), master 20 polls 21..30 and 0..9 (20).
        // Poll 6.25 + 20 = 26.25 ms, both in one round: 12.5 + 52.5 = 65 ms;
        // average 12.5 + 52.5 / 50 = 13.55 ms; sweep 20 x 50 x 13.55 ms =
        // 13.55 s. Frame 5150 / 19200 = 268.229167 ms, two: 548.958333 ms.
        QTest::newRow("two masters with gaps both ways, 19200")
            << Trunk(19200, {10, 20}, 30) << 2 << 29 << 2 << 0.0125 << 0.065 << 13.55
            << 0.548958333;
        // 76800: token 1.5625 ms. A sole master polls 1..127 (127): poll 21.5625
        // ms, round 23.125 ms, average 1.5625 + 0.43125 = 1.99375 ms, sweep 127
        // x 50 x 1.99375 ms = 12.6603125 s; frame 5150 / 76800 = 67.057292 ms.
        QTest::newRow("a sole master, 76800") << Trunk(76800, {0}, 127) << 1 << 127 << 1
                                              << 0.0015625 << 0.023125 << 12.6603125 << 0.068619792;
        QTest::newRow("slaves only: no round")
            << Trunk(9600, {}, 127, 1, {5, 6}) << 0 << 0 << 0 << 0.0 << 0.0 << 0.0 << 0.0;
    }
    void round() {
        QFETCH(Mstp::TTrunk, trunk);
        QFETCH(int, masters);
        QFETCH(int, polled);
        QFETCH(int, polling);
        QFETCH(double, idle);
        QFETCH(double, pollRound);
        QFETCH(double, sweep);
        QFETCH(double, loaded);
        const Mstp::TRound r = Mstp::Round(trunk);
        QCOMPARE(r.Masters, masters);
        QCOMPARE(r.Polled_Addresses, polled);
        QCOMPARE(r.Polling_Masters, polling);
        QVERIFY2(Near(r.Idle_S, idle), qPrintable(QString::number(r.Idle_S, 'g', 10)));
        QVERIFY2(Near(r.Poll_Round_S, pollRound),
                 qPrintable(QString::number(r.Poll_Round_S, 'g', 10)));
        QVERIFY2(qAbs(r.Sweep_S - sweep) < 0.01, qPrintable(QString::number(r.Sweep_S, 'g', 10)));
        QVERIFY2(Near(r.Loaded_S, loaded), qPrintable(QString::number(r.Loaded_S, 'g', 10)));
    }

    // A master listed twice (a MAC clash of the plan) is one station on the wire.
    void duplicateMaster() {
        Mstp::TTrunk t = Trunk(9600, {0, 1}, 1);
        t.Stations << Mstp::TStation{1, true, 1, 1};
        QCOMPARE(Mstp::Round(t).Masters, 2);
        QVERIFY(Near(Mstp::Round(t).Idle_S, 0.025));
    }

    void secondsText_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("ms") << 0.0125 << "12.5 ms";
        QTest::newRow("under 1 ms") << 0.00052 << "0.52 ms";
        QTest::newRow("s") << 32.9375 << "32.9 s";
        QTest::newRow("thousands of s") << 2552.2 << "2552.2 s";
    }
    void secondsText() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(Mstp::Seconds_Text(seconds), text);
    }
};

QTEST_APPLESS_MAIN(TestMstpTiming)
#include "test_mstp_timing.moc"
