// One fault, one rule: a site that breaks nothing, then the same site broken
// once per rule of the table; each fault is named by its rule alone (with the
// rule's severity), never by a second rule of the site or a warning of a
// single configuration.
#include "site/Site.h"

#include "Tool_Run.h"

#include <QTest>

namespace {

// The site every row starts from: two routers on two subnets joined on port
// 47808 with a BBMD each (A is one of them), A's trunk with two masters of a
// quarter unit load at 76800 bit/s.
const QString Base_A = QStringLiteral("ip=10.1.0.11 inst=201 ipnet=1000 mstpnet=101 mac=0 mm=3 "
                                      "mif=2 baud=4 name=a");
const QString Base_B = QStringLiteral("ip=10.2.0.11 inst=202 ipnet=1000 mstpnet=102 mac=0 mm=3 "
                                      "mif=2 baud=4 name=b");
const QByteArray Base_Declaration("join 10.1.0.0/24,10.2.0.0/24\nbbmd 10.1.0.11\nbbmd 10.2.0.1\n");
const QByteArray Base_Devices("101,1,9001,d1,0.25\n101,2,9002,d2,0.25\n");

// Every finding of the site as "RULE" (clash), "warning RULE", and each
// configuration's own warnings as "NAME: RULE"; notes are no faults.
QStringList Findings(const QString &a, const QString &b, const QByteArray &declaration,
                     const QByteArray &devices) {
    QList<TSite_Configuration> configurations{
        Site_Configuration_From_Values(QStringLiteral("A"), Settings_Values(Base_A + u' ' + a)),
        Site_Configuration_From_Values(QStringLiteral("B"), Settings_Values(Base_B + u' ' + b))};
    TSite_Extras extras;
    QString error;
    if (!Parse_Site_Declaration(declaration, &extras.Joins, &error) ||
        !Parse_Site_Devices(devices, &extras.Devices, &error))
        qFatal("fixture: %s", qPrintable(error));
    QList<TSite_Clash> clashes, warnings, notes;
    Site_Clashes(configurations, extras, &clashes, &warnings, &notes);
    Drop_Replaced_Warnings(&configurations, clashes + warnings + notes);
    QStringList out;
    for (const TSite_Clash &c : clashes)
        out << c.Rule;
    for (const TSite_Clash &c : warnings)
        out << QStringLiteral("warning ") + c.Rule;
    for (const TSite_Configuration &c : configurations) {
        if (!c.Surveyed()) out << c.Name + QStringLiteral(": fails a check");
        for (const TBin_Warning &w : c.Warnings)
            out << c.Name + QStringLiteral(": ") + w.Rule;
    }
    return out;
}

} // namespace

class TestRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void baseBreaksNothing() {
        QCOMPARE(Findings({}, {}, Base_Declaration, Base_Devices), QStringList{});
    }

    // Each row: what changes in A, in B, in the declaration and the devices list
    // (empty: the base's), and the one rule that must name it.
    void once_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QByteArray>("declaration");
        QTest::addColumn<QByteArray>("devices");
        QTest::addColumn<QString>("rule"); // "warning RULE" for a warning
        const QByteArray d = Base_Declaration, v = Base_Devices;
        auto row = [](const char *rule, const QString &a, const QString &b, const QByteArray &dec,
                      const QByteArray &dev) {
            QTest::newRow(rule) << a << b << dec << dev << QString::fromLatin1(rule);
        };
        row("device-instance", {}, QStringLiteral("inst=201"), d, v);
        row("device-name", {}, QStringLiteral("name=a"), d, v);
        row("device-name-empty", {}, QStringLiteral("name="), d, v);
        row("mstp-network", {}, QStringLiteral("mstpnet=101 mac=3"), d, v);
        row("ip-mstp-network", {}, QStringLiteral("mstpnet=1000"), d, v);
        row("ip-network", {}, QStringLiteral("ip=10.3.0.11"), d, v);
        row("segment-network", QStringLiteral("ip=10.5.0.11"),
            QStringLiteral("ip=10.5.0.12 ipnet=1001"), d, v);
        row("joined-network", {}, QStringLiteral("ipnet=1001"), d, v);
        row("mask-mismatch", {}, QStringLiteral("ip=10.1.0.12 mask=255.255.0.0"), d, v);
        row("ip-address", {}, QStringLiteral("ip=10.1.0.11"), d, v);
        row("ip-address-reserved", {}, QStringLiteral("ip=127.2.0.11 ipnet=1002"), d, v);
        row("ip-address-subnet", {}, QStringLiteral("ip=10.2.0.0"), d, v);
        row("mask-zero", {}, QStringLiteral("mask=0.0.0.0"), d, v);
        row("gateway-subnet", {}, QStringLiteral("gw=10.9.0.1"), d, v);
        row("gateway-address", {}, QStringLiteral("gw=10.2.0.0"), d, v);
        row("port-zero", {}, QStringLiteral("ip=10.3.0.11 ipnet=1002 port=0"), d, v);
        row("mstp-mac", {}, {}, d, v + "102,0,9100,x,0.25\n");
        row("max-master", {}, {}, d, v + "102,5,9101,x,0.25\n");
        row("devices-ip-network", {}, {}, d, v + "1000,5,9102\n");
        row("devices-no-router", {}, {}, d, v + "777,5,9103\n");
        row("bbmd-outside", {}, {}, d + "bbmd 10.9.0.1\n", v);
        row("bbmd-port", {}, {},
            QByteArray("join 10.1.0.0/24,10.2.0.0/24\nbbmd 10.1.0.11\nbbmd 10.2.0.1:47809\n"), v);
        row("bbmd-twice", {}, {}, d + "bbmd 10.2.0.2\n", v);
        row("warning bbmd-missing", {}, {},
            QByteArray("join 10.1.0.0/24,10.2.0.0/24\nbbmd 10.1.0.11\n"), v);
        row("warning device-name-case", {}, QStringLiteral("name=A"), d, v);
        row("warning join-port", {}, QStringLiteral("port=47809 ipnet=1002"), d, v);
        // 43 masters at 9600: 43 x 12.5 ms = 537.5 ms of token alone.
        QByteArray many;
        for (int mac = 1; mac <= 42; ++mac)
            many += QByteArray::number(101) + ',' + QByteArray::number(mac) + ',' +
                    QByteArray::number(9000 + mac) + ",,0.25\n";
        row("warning mstp-baud", QStringLiteral("baud=0 mm=42 mif=42"), {}, d, many);
        // 3 masters at 76800, 22 frames of 67 ms: 1.48 s.
        row("warning mstp-round", QStringLiteral("mif=20"), {}, d, v);
        row("warning max-master-high", QStringLiteral("mm=20"), {}, d, v);
        row("warning mstp-max-info-frames", {}, {}, d, v + "101,3,9003,d3,0.25\n");
        row("warning mstp-unit-loads", {}, {}, d,
            QByteArray("101,1,9001,d1,16\n101,2,9002,d2,16\n"));
    }
    void once() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QByteArray, declaration);
        QFETCH(QByteArray, devices);
        QFETCH(QString, rule);
        QCOMPARE(Findings(a, b, declaration, devices), QStringList{rule});
    }

    // Every clash and warning of the table is broken once above.
    void everyRuleBroken() {
        QStringList broken;
        for (const char *tag : {"device-instance",
                                "device-name",
                                "device-name-empty",
                                "mstp-network",
                                "ip-mstp-network",
                                "ip-network",
                                "segment-network",
                                "joined-network",
                                "mask-mismatch",
                                "ip-address",
                                "ip-address-reserved",
                                "ip-address-subnet",
                                "mask-zero",
                                "gateway-subnet",
                                "gateway-address",
                                "port-zero",
                                "mstp-mac",
                                "max-master",
                                "devices-ip-network",
                                "devices-no-router",
                                "bbmd-outside",
                                "bbmd-port",
                                "bbmd-twice",
                                "bbmd-missing",
                                "device-name-case",
                                "join-port",
                                "mstp-baud",
                                "mstp-round",
                                "max-master-high",
                                "mstp-max-info-frames",
                                "mstp-unit-loads"})
            broken << QString::fromLatin1(tag);
        QStringList rules;
        for (const TSite_Rule &r : Site_Rules())
            if (r.Severity != TSite_Severity::Note) rules << QString::fromLatin1(r.Name);
        std::sort(broken.begin(), broken.end());
        std::sort(rules.begin(), rules.end());
        QCOMPARE(broken, rules);
    }
};

QTEST_APPLESS_MAIN(TestRules)
#include "test_rules.moc"
