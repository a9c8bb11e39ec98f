// The broadcast distribution of a site: from the declaration's joins, BBMDs and
// ports and the routers, each network's Broadcast Distribution Table (entries,
// masks, the router that is a BBMD) and the checks of the BBMDs; and a live
// table compared with the plan's.
#include "site/Bbmd.h"

#include "base/Ipv4.h"

#include <QTest>

namespace {

// "NAME=ADDRESS/PREFIX:PORT@NETWORK ..." as routers.
QList<TBdt_Router> Routers(const QString &text) {
    QList<TBdt_Router> routers;
    // Skipping empty parts turns an empty text into no routers at all, which the rows without
    // routers rely on; otherwise one blank router would enter the plan.
    for (const QString &item : text.split(u' ', Qt::SkipEmptyParts)) {
        TBdt_Router r;
        r.Name = item.section(u'=', 0, 0);
        const QString rest = item.section(u'=', 1);
        TIpv4_Subnet subnet;
        quint32 address = 0;
        Parse_Dotted_Address(rest.section(u'/', 0, 0), &address);
        r.Address = address;
        // What follows "/" is "23:47809@200", and cutting that at ":" leaves 23, so the mask is
        // 255.255.254.0. The subnet's address is given as 0 because just its mask is taken.
        r.Mask = TIpv4_Subnet::Of_Prefix(0, rest.section(u'/', 1).section(u':', 0, 0).toInt()).Mask;
        r.Port = quint16(rest.section(u':', 1).section(u'@', 0, 0).toUInt());
        r.Network = rest.section(u'@', 1).toUInt();
        routers << r;
    }
    return routers;
}

// Each network: "port P nets N,M: ENTRY; ENTRY [BBMD=ROUTER ...]".
QStringList Tables(const TBdt_Plan &plan) {
    QStringList out;
    // Networks and entries are printed in the plan's own order, without sorting, so the comparison
    // in derive() also checks that order.
    for (const TBdt_Network &n : plan.Networks) {
        QStringList entries, numbers, bbmds;
        for (const TBdt_Entry &e : n.Table)
            entries << e.Text();
        for (quint32 number : n.Networks)
            numbers << QString::number(number);
        for (const TBdt_Bbmd &b : n.Bbmds)
            bbmds << QStringLiteral("%1=%2").arg(Dotted_Address(b.Address), b.Configuration);
        // The port fills %1 first; the three texts then go into %2 to %4 in one call, so a percent
        // sign inside one of them could not be taken for a place marker.
        out << QStringLiteral("port %1 nets %2: %3 [%4]")
                   .arg(n.Port)
                   .arg(numbers.join(u','), entries.join(QStringLiteral("; ")), bbmds.join(u' '));
    }
    return out;
}

// "RULE VALUE NAMES" for each clash, then "warning RULE VALUE NAMES".
QStringList Findings(const TBdt_Plan &plan) {
    QStringList out;
    for (const TBdt_Finding &f : plan.Clashes)
        out << QStringLiteral("%1 %2 %3").arg(f.Rule, f.Value, f.Configurations.join(u','));
    for (const TBdt_Finding &f : plan.Warnings)
        out << QStringLiteral("warning %1 %2 %3").arg(f.Rule, f.Value, f.Configurations.join(u','));
    return out;
}

} // namespace

// Qt Test calls derive, declaration and compare once for each row that the slot of the same name
// ending in _data adds, while editing has no rows and runs once. Column names and types in a _data
// slot must match the QFETCH lines of its test, or the fetch fails at run time. No state is kept
// between slots.
class TestBbmd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row: site.conf, the routers, each network's table, and the findings.
    void derive_data() {
        // Every row streams its values in the order of these four columns.
        QTest::addColumn<QByteArray>("declaration");
        QTest::addColumn<QString>("routers");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QStringList>("findings");
        const QString all = QStringLiteral("255.255.255.255");
        // Three subnets joined on 47808, a BBMD each: one is router A itself, one
        // another device, one on a subnet taking directed broadcasts (its entry
        // carries the subnet's mask). Router C on a joined subnet but port 47809
        // forms network 200 of its own there and is left out of the table.
        QTest::newRow("three subnets, one port, BBMD on a router and not")
            << QByteArray("join 10.41.0.0/24,10.42.0.0/23,10.43.8.0/24\n"
                          "  bbmd 10.41.0.5\n  bbmd 10.42.0.9:47808\n  bbmd 10.43.8.1 directed\n")
            << "A=10.41.0.5/24:47808@100 B=10.42.1.7/23:47808@100 C=10.42.0.20/23:47809@200"
            << QStringList{QStringLiteral(
                   "port 47808 nets 100: 10.41.0.5:47808 mask 255.255.255.255; 10.42.0.9:47808 "
                   "mask 255.255.255.255; 10.43.8.1:47808 mask 255.255.255.0 [10.41.0.5=A "
                   "10.42.0.9= 10.43.8.1=]")}
            << QStringList{QStringLiteral("warning join-port 10.42.0.20:47809 C")};
        // The table is ordered by address whatever order the lines name them in.
        QTest::newRow("a join on another port, BBMDs named in any order")
            << QByteArray("join 10.5.0.0/24,10.6.0.0/24 port 47809 # second network\n"
                          "bbmd 10.6.0.1\nbbmd 10.5.0.1\n")
            << "X=10.5.0.7/24:47809@300"
            << QStringList{QStringLiteral(
                   "port 47809 nets 300: 10.5.0.1:47809 mask 255.255.255.255; 10.6.0.1:47809 "
                   "mask 255.255.255.255 [10.5.0.1= 10.6.0.1=]")}
            << QStringList{};
        QTest::newRow("a subnet without BBMD")
            << QByteArray("join 10.1.0.0/24,10.2.0.0/24\nbbmd 10.1.0.1\n")
            << "A=10.2.0.7/24:47808@10"
            << QStringList{QStringLiteral(
                   "port 47808 nets 10: 10.1.0.1:47808 mask 255.255.255.255 [10.1.0.1=]")}
            << QStringList{QStringLiteral("warning bbmd-missing 10.2.0.0/24 port 47808 A")};
        QTest::newRow("a BBMD outside its join's subnets")
            << QByteArray("join 10.1.0.0/24,10.2.0.0/24\nbbmd 10.1.0.1\nbbmd 10.3.0.1\n") << ""
            << QStringList{QStringLiteral(
                   "port 47808 nets : 10.1.0.1:47808 mask 255.255.255.255 [10.1.0.1=]")}
            << QStringList{QStringLiteral("bbmd-outside 10.3.0.1:47808 "),
                           QStringLiteral("warning bbmd-missing 10.2.0.0/24 port 47808 ")};
        QTest::newRow("a BBMD on another port, which is a router")
            << QByteArray("join 10.1.0.0/24,10.2.0.0/24\nbbmd 10.1.0.1\nbbmd 10.2.0.1:47809\n")
            << "R=10.2.0.1/24:47809@5"
            << QStringList{QStringLiteral(
                   "port 47808 nets : 10.1.0.1:47808 mask 255.255.255.255 [10.1.0.1=]")}
            << QStringList{QStringLiteral("bbmd-port 10.2.0.1:47809 R"),
                           QStringLiteral("warning join-port 10.2.0.1:47809 R")};
        QTest::newRow("two BBMDs on one subnet")
            << QByteArray("join 10.1.0.0/24,10.2.0.0/24\nbbmd 10.1.0.1\nbbmd 10.1.0.2\n"
                          "bbmd 10.2.0.1\n")
            << "A=10.1.0.2/24:47808@7"
            << QStringList{QStringLiteral(
                   "port 47808 nets 7: 10.1.0.1:47808 mask 255.255.255.255; 10.2.0.1:47808 mask "
                   "255.255.255.255 [10.1.0.1= 10.2.0.1=]")}
            << QStringList{QStringLiteral("bbmd-twice 10.1.0.0/24 port 47808 A")};
        // Routers of two networks within one join: the table is one; the numbers
        // are the joined-network rule's business.
        QTest::newRow("two network numbers in one join")
            << QByteArray("join 10.1.0.0/24,10.2.0.0/24\nbbmd 10.1.0.1\nbbmd 10.2.0.1\n")
            << "A=10.1.0.7/24:47808@1 B=10.2.0.7/24:47808@2"
            << QStringList{QStringLiteral(
                   "port 47808 nets 1,2: 10.1.0.1:47808 mask 255.255.255.255; 10.2.0.1:47808 "
                   "mask 255.255.255.255 [10.1.0.1= 10.2.0.1=]")}
            << QStringList{};
        QTest::newRow("two joins, two tables")
            << QByteArray("join 10.1.0.0/24,10.2.0.0/24\nbbmd 10.1.0.1\nbbmd 10.2.0.1 directed\n"
                          "join 10.8.0.0/16,10.9.0.0/16 port 47810\nbbmd 10.8.0.1\n"
                          "bbmd 10.9.0.1:47810\n")
            << ""
            << QStringList{QStringLiteral("port 47808 nets : 10.1.0.1:47808 mask "
                                          "255.255.255.255; 10.2.0.1:47808 mask 255.255.255.0 "
                                          "[10.1.0.1= 10.2.0.1=]"),
                           QStringLiteral("port 47810 nets : 10.8.0.1:47810 mask "
                                          "255.255.255.255; 10.9.0.1:47810 mask "
                                          "255.255.255.255 [10.8.0.1= 10.9.0.1=]")}
            << QStringList{};
    }
    // Runs the declaration through the parser and the planner as one chain, so a fault in either
    // shows here. Parsing has to succeed in every row; texts that are refused belong in
    // declaration_data().
    void derive() {
        QFETCH(QByteArray, declaration);
        QFETCH(QString, routers);
        QFETCH(QStringList, tables);
        QFETCH(QStringList, findings);
        QList<TSite_Join> joins;
        QString error;
        QVERIFY2(Parse_Site_Declaration(declaration, &joins, &error), qPrintable(error));
        const TBdt_Plan plan = Plan_Broadcast_Distribution(joins, Routers(routers));
        QCOMPARE(Tables(plan), tables);
        QCOMPARE(Findings(plan), findings);
        QCOMPARE(plan.Notes.size(), plan.Networks.size()); // one note per port and network
    }

    // The declaration's bbmd lines and ports, and what it refuses.
    void declaration_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("read"); // "PORT: BBMD ..." per join, or the error's start
        // A bbmd line without a port takes 47809 from its join, while a port of its own is kept
        // even if it differs. Parsing accepts the difference; the plan is what reports it, as
        // bbmd-port.
        QTest::newRow("port and BBMDs")
            << QByteArray("join 10.1.0.0/24, 10.2.0.0/24 port 47809\nbbmd 10.1.0.1\n"
                          "bbmd 10.2.0.1:47808 directed # another port\n")
            << "47809: 10.1.0.1:47809 10.2.0.1:47808d";
        // No port gives 47808, and a join without bbmd lines prints as "47808:" with no space
        // behind it.
        QTest::newRow("the default port")
            << QByteArray("join 10.1.0.0/24,10.2.0.0/24\n") << "47808:";
        QTest::newRow("a bbmd line before any join")
            << QByteArray("# x\nbbmd 10.1.0.1\njoin 10.1.0.0/24,10.2.0.0/24\n")
            << "line 2: a bbmd line belongs below the join";
        QTest::newRow("a bbmd line naming a subnet")
            << QByteArray("join 10.1.0.0/24,10.2.0.0/24\nbbmd 10.1.0.0/16\n")
            << "line 2: \"bbmd 10.1.0.0/16\" is not \"bbmd ADDRESS[:PORT] [directed]\"";
        // The expected text may stop early, as here, because declaration() compares the start of
        // the error and not the whole of it.
        QTest::newRow("a broadcast address as BBMD")
            << QByteArray("join 10.1.0.0/24,10.2.0.0/24\nbbmd 255.255.255.255\n")
            << "line 2: \"bbmd 255.255.255.255\"";
        QTest::newRow("port 0") << QByteArray("join 10.1.0.0/24,10.2.0.0/24 port 0\n")
                                << "line 1: \"0\" is no UDP port";
        QTest::newRow("another word after bbmd")
            << QByteArray("join 10.1.0.0/24,10.2.0.0/24\nbbmd 10.1.0.1 twohop\n")
            << "line 2: \"bbmd 10.1.0.1 twohop\" is not";
    }
    void declaration() {
        QFETCH(QByteArray, text);
        QFETCH(QString, read);
        QList<TSite_Join> joins;
        QString error;
        // A refused text ends the test here. If a text that should be refused is accepted instead,
        // the test goes on and fails at the last comparison, where the joins read are held against
        // the expected error.
        if (!Parse_Site_Declaration(text, &joins, &error)) {
            QVERIFY2(error.startsWith(read), qPrintable(error));
            return;
        }
        QStringList got;
        for (const TSite_Join &j : joins) {
            QStringList bbmds;
            for (const TSite_Bbmd &b : j.Bbmds)
                bbmds << QStringLiteral("%1:%2%3")
                             .arg(Dotted_Address(b.Address))
                             .arg(b.Port)
                             .arg(b.Directed ? QStringLiteral("d") : QString());
            got << (QStringLiteral("%1:").arg(j.Port) +
                    (bbmds.isEmpty() ? QString() : u' ' + bbmds.join(u' ')));
        }
        QCOMPARE(got.join(QStringLiteral("; ")), read);
    }

    // --join carries the bbmd lines of the joins it merges; --unjoin keeps a
    // BBMD whose subnet leaves as a comment.
    void editing() {
        const QByteArray start("join 10.1.0.0/24,10.2.0.0/24 port 47809\nbbmd 10.1.0.1\n"
                               "bbmd 10.2.0.1\n# end\n");
        QByteArray joined;
        QString error;
        QVERIFY2(Join_In_Declaration(start,
                                     {TIpv4_Subnet::Of_Prefix(0x0A020000, 24),
                                      TIpv4_Subnet::Of_Prefix(0x0A030000, 24)},
                                     &joined, &error),
                 qPrintable(error));
        // The merged join is written after the remaining lines, with the subnets asked for first
        // and the others behind them. It keeps port 47809, and the line ends become CRLF although
        // the input had LF.
        QCOMPARE(joined, QByteArray("# end\r\njoin 10.2.0.0/24,10.3.0.0/24,10.1.0.0/24 port "
                                    "47809\r\nbbmd 10.1.0.1\r\nbbmd 10.2.0.1\r\n"));
        QByteArray unjoined;
        // Works on the output of the join above, so it also shows that the written text can be
        // read again.
        QVERIFY2(Unjoin_In_Declaration(joined, {TIpv4_Subnet::Of_Prefix(0x0A020000, 24)}, &unjoined,
                                       &error),
                 qPrintable(error));
        QCOMPARE(unjoined, QByteArray("# end\r\njoin 10.3.0.0/24,10.1.0.0/24 port 47809\r\nbbmd "
                                      "10.1.0.1\r\n# bbmd 10.2.0.1 (its subnet was unjoined)\r\n"));
        // Two joins on different ports are not merged.
        const QByteArray two("join 10.1.0.0/24,10.2.0.0/24\njoin 10.5.0.0/24,10.6.0.0/24 port 1\n");
        // The first join has no port and so is on 47808, the second is on port 1. One subnet of
        // each is named, which would need a single join with two ports.
        QVERIFY(!Join_In_Declaration(
            two, {TIpv4_Subnet::Of_Prefix(0x0A020000, 24), TIpv4_Subnet::Of_Prefix(0x0A050000, 24)},
            &joined, &error));
        QVERIFY2(error.contains(QLatin1String("port 47808 with one on port 1")), qPrintable(error));
    }

    // A live table against the plan's: missing, extra, another mask, in any order.
    void compare_data() {
        QTest::addColumn<QList<TBdt_Entry>>("found");
        QTest::addColumn<QStringList>("differences");
        QTest::newRow("the same, in another order")
            << QList<TBdt_Entry>{{0x0A020001, 47808, 0xFFFFFFFF}, {0x0A010001, 47808, 0xFFFFFFFF}}
            << QStringList{};
        // A shared address and port with another mask is one difference, not a missing and an
        // extra entry. The expected order is that of the planned entries, then the extra ones.
        QTest::newRow("one missing, one extra, one with another mask")
            << QList<TBdt_Entry>{{0x0A010001, 47808, 0xFFFFFF00}, {0x0A090001, 47808, 0xFFFFFFFF}}
            << QStringList{QStringLiteral("10.1.0.1:47808 has mask 255.255.255.0 instead of "
                                          "255.255.255.255"),
                           QStringLiteral("missing 10.2.0.1:47808 mask 255.255.255.255"),
                           QStringLiteral("extra 10.9.0.1:47808 mask 255.255.255.255")};
        QTest::newRow("another port is another entry")
            << QList<TBdt_Entry>{{0x0A010001, 47808, 0xFFFFFFFF}, {0x0A020001, 47809, 0xFFFFFFFF}}
            << QStringList{QStringLiteral("missing 10.2.0.1:47808 mask 255.255.255.255"),
                           QStringLiteral("extra 10.2.0.1:47809 mask 255.255.255.255")};
        QTest::newRow("empty") << QList<TBdt_Entry>{}
                               << QStringList{QStringLiteral("missing 10.1.0.1:47808 mask "
                                                             "255.255.255.255"),
                                              QStringLiteral("missing 10.2.0.1:47808 mask "
                                                             "255.255.255.255")};
    }
    void compare() {
        QFETCH(QList<TBdt_Entry>, found);
        QFETCH(QStringList, differences);
        const QList<TBdt_Entry> planned{{0x0A010001, 47808, 0xFFFFFFFF},
                                        {0x0A020001, 47808, 0xFFFFFFFF}};
        QStringList got;
        for (const TBdt_Difference &d : Compare_Bdt(planned, found))
            got << d.Text();
        QCOMPARE(got, differences);
    }
};

// This main creates no application object, so a test added here cannot rely on one or on its event
// loop. The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestBbmd)
#include "test_bbmd.moc"
