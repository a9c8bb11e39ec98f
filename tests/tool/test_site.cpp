// rk40913-tool site: the checks across a site's configurations, the warnings of
// check and site, and the sheet (CSV) out and back in.
#include "Tool_Run.h"

#include "site/Csv.h"
#include "site/Site.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The values a fixture configuration starts from before its own changes: the
// i-th configuration of a site gets its own address, device instance and MS/TP
// network, all share BACnet/IP network 1000 on one subnet and port, and Max Info
// Frames is 2, so that a site of them has no clash and no warning.
QString Baseline(int i) {
    return QStringLiteral("ip=192.168.0.%1 inst=%2 ipnet=1000 mstpnet=%3 mif=2 mm=127 name=dev%4")
        .arg(11 + i)
        .arg(201 + i)
        .arg(101 + i)
        .arg(i);
}

// A row of the sheet as --csv writes it: rates and parity names, formula-safe cells.
QString Row(const QString &name, const QString &changes, QChar separator = u',') {
    // Settings_Values holds baud and parity as list positions, while the sheet shows their names.
    // The loop replaces a position that is in the list, so baud=2 becomes "38400". A value outside
    // the list, such as -1 for none, matches no position and goes into the sheet as it is.
    ParGen_Values values = Settings_Values(changes);
    for (const auto &[key, list] : {std::pair{PG_MSTP_Baud, Baud_List}, {PG_MSTP_Par, Parity_List}})
        for (int p = 0; p < list.size(); ++p)
            if (values[key] == QString::number(p)) values[key] = list.at(p);
    // The cells follow the order of the values themselves, with the name in front. Header must
    // list its columns in the same order, since a sheet is put together by simply writing Row
    // behind Header. Cell_Text comes first and Csv_Field last: the text is made proof against a
    // spreadsheet, then quoted for the separator in use.
    QStringList fields{Csv_Field(Cell_Text(name), separator)};
    for (const auto &value : values)
        fields << Csv_Field(Cell_Text(*value), separator);
    return fields.join(separator) + QStringLiteral("\r\n");
}

// The header of the four-column form an earlier sheet has (still read), and the
// header --csv writes today, each address whole in one cell.
const QString Header = Site_Sheet_Octet_Header().join(u',') + QStringLiteral("\r\n");
const QString Export_Header = Site_Sheet_Header().join(u',') + QStringLiteral("\r\n");

// A row as --csv writes it today: the name, the notes, each address in one cell.
QString Export_Row(const QString &name, const QString &changes, const QString &location = {},
                   const QString &remarks = {}) {
    // The same change from list positions to names as in Row; a position outside the list stays a
    // number here too.
    ParGen_Values values = Settings_Values(changes);
    for (const auto &[key, list] : {std::pair{PG_MSTP_Baud, Baud_List}, {PG_MSTP_Par, Parity_List}})
        for (int p = 0; p < list.size(); ++p)
            if (values[key] == QString::number(p)) values[key] = list.at(p);
    // The two free columns stand between the name and the settings, as in Export_Header. Left at
    // their defaults they still give two empty cells, so that the settings stay under their own
    // columns.
    QStringList fields{Csv_Field(Cell_Text(name)), Csv_Field(Cell_Text(location)),
                       Csv_Field(Cell_Text(remarks))};
    for (int k = 0; k < ParGen_Count; ++k) {
        // Reached at the first octet of the address, the mask and the gateway. The next three
        // values are taken along by index, which needs the four octets of each address to follow
        // one another in the enumeration.
        if (k == PG_IP1 || k == PG_SM1 || k == PG_GAT1) {
            fields << Csv_Field(Cell_Text(
                QStringList{*values[k], *values[k + 1], *values[k + 2], *values[k + 3]}.join(
                    u'.')));
            // Skips the octets just joined. With the first octet at index n, k becomes n + 3 here
            // and n + 4 by the loop's own step, the value after the address.
            k += 3;
        } else {
            fields << Csv_Field(Cell_Text(*values[k]));
        }
    }
    return fields.join(u',') + QStringLiteral("\r\n");
}

// "RULE VALUE NAMES[ lines L,M]" for every clash, then "warning RULE ..." for
// every site warning.
QStringList Clash_List(const QJsonObject &report) {
    QStringList list;
    for (const char *kind : {"clashes", "warnings"})
        for (const QJsonValue &c : report[QLatin1String(kind)].toArray()) {
            QStringList names, lines;
            for (const QJsonValue &n : c[QStringLiteral("configurations")].toArray())
                names << n.toString();
            for (const QJsonValue &n : c[QStringLiteral("devices")].toArray())
                lines << QString::number(n.toInt());
            QString line = c[QStringLiteral("rule")].toString() + u' ' +
                           c[QStringLiteral("value")].toString() + u' ' + names.join(u',');
            if (!lines.isEmpty()) line += QStringLiteral(" lines ") + lines.join(u',');
            list << (qstrcmp(kind, "warnings") == 0 ? QStringLiteral("warning ") + line : line);
        }
    return list;
}

// Gives "A:ok B:no_settings" in the order of the report, and an empty text for an empty site. The
// site test splits this at blanks again to get the names back, so the configurations of its rows
// must have names without blanks.
QString Status_List(const QJsonObject &report) {
    QStringList list;
    for (const QJsonValue &c : report[QStringLiteral("configurations")].toArray())
        list << c[QStringLiteral("name")].toString() + u':' +
                    c[QStringLiteral("status")].toString();
    return list.join(u' ');
}

// Keeps the order and repeats of the array, so a comparison with it fails on a warning that is
// given twice or out of turn.
QStringList Warning_Ids(const QJsonArray &warnings) {
    QStringList ids;
    for (const QJsonValue &w : warnings)
        ids << w[QStringLiteral("rule")].toString();
    return ids;
}

} // namespace

class TestSite : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    // One counter for folders and files of every kind, never set back. Without it two rows of a
    // data-driven test would write into the same folder and see each other's configurations.
    int Made = 0;

    // The number belongs to the class and not to the stem: "site1" may be followed by "warn2". A
    // test that has just called this can put the current Made into a file name and still have a
    // name of its own.
    QString Fresh(const QString &stem) {
        const QString path = Dir.filePath(QStringLiteral("%1%2").arg(stem).arg(++Made));
        QDir().mkpath(path);
        return path;
    }

    // A PROJECTS folder from a description: configurations separated by ";",
    // each "NAME" or "NAME: CHANGES" (over its Baseline; "%20" is a blank),
    // "NAME!nofile" (a folder without ParGen.xml) or "NAME!bad" (a ParGen.xml
    // that is not XML).
    QString Site(const QString &description) {
        const QString projects = Fresh(QStringLiteral("site"));
        // The semicolon always separates configurations, so no value in a description can contain
        // one. Empty parts are dropped, which makes an empty description a PROJECTS folder with
        // nothing in it.
        const QStringList parts = description.split(u';', Qt::SkipEmptyParts);
        for (int i = 0; i < parts.size(); ++i) {
            const QString part = parts.at(i).trimmed();
            // The name ends at the first ":" or "!", so "C!bad" and "A: inst=5" give the folders C
            // and A.
            const QString name =
                part.section(QRegularExpression(QStringLiteral("[:!]")), 0, 0).trimmed();
            const QString folder = projects + u'/' + name;
            QDir().mkpath(folder + QStringLiteral("/bin"));
            // Leaves the folder with only its empty bin, as a configuration that was never saved.
            // The index i still moves on, so in "A; B!nofile; C" the last one gets the numbers of
            // Baseline(2), not of Baseline(1).
            if (part.endsWith(QStringLiteral("!nofile"))) continue;
            // The changes stand behind the baseline and win over it: "inst=5" replaces the 201 of
            // the first configuration while its address and networks stay. Without a colon
            // section() gives an empty text, and the baseline is used unchanged.
            ParGen_Values values = Settings_Values(Baseline(i) + u' ' + part.section(u':', 1));
            // Done only after the changes were taken apart, since a real blank would end the
            // value. "name=%20%20" thus becomes a name of two blanks.
            for (auto &value : values)
                value->replace(QStringLiteral("%20"), QStringLiteral(" "));
            const QByteArray bytes = part.endsWith(QStringLiteral("!bad"))
                                         ? QByteArray("<Par_Gen><BACnet_IP_IP1>")
                                         : ParGen_Bytes(values);
            // QVERIFY returns without a value and so cannot be used in a function that returns a
            // QString. qFatal ends the whole run instead, so that no test goes on with a site that
            // is only half there.
            if (!Write_File(folder + QStringLiteral("/ParGen.xml"), bytes))
                qFatal("cannot write a fixture");
        }
        return projects;
    }

private Q_SLOTS:
    // Runs once before the other tests. When a check in it fails, Qt Test runs none of them, so a
    // tool that was not built gives one clear message instead of a failure for every row.
    void initTestCase() {
        QVERIFY(Dir.isValid());
        QVERIFY2(QFileInfo(Tool_Path()).isExecutable(), "rk40913-tool is not built");
    }

    // ---- Checks across configurations ---------------------------------------

    void site_data() {
        // Each row gives a site in the form that Site takes, and everything expected of it: the
        // status, the clashes and site-wide warnings in report order, and the state of each
        // configuration. A row that changes only one thing relies on Baseline to keep the rest
        // free of clashes.
        QTest::addColumn<QString>("configurations");
        QTest::addColumn<QByteArray>("reserved"); // empty: no --reserved
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("clashes"); // "kind value names" in report order
        QTest::addColumn<QString>("statuses");

        const QStringList none;
        QTest::newRow("one subnet, one BACnet/IP network, nothing else shared")
            << "A; B; C" << QByteArray() << 0 << none << "A:ok B:ok C:ok";
        QTest::newRow("an empty folder") << "" << QByteArray() << 0 << none << "";

        QTest::newRow("device instance twice")
            << QStringLiteral("A: inst=5; B: inst=5; C") << QByteArray() << 1
            << QStringList{QStringLiteral("device-instance 5 A,B")}
            << QStringLiteral("A:ok B:ok C:ok");
        // The three spellings stand for the same number, so instances are compared as numbers and
        // the clash is reported as plain 5. A comparison of the texts would find nothing here.
        QTest::newRow("device instance three times, written differently")
            << QStringLiteral("A: inst=5; B: inst=005; C: inst=+5") << QByteArray() << 1
            << QStringList{QStringLiteral("device-instance 5 A,B,C")}
            << QStringLiteral("A:ok B:ok C:ok");
        // One configuration is enough for a clash when its instance is in the reserved list. The
        // list also shows what it may hold: comment lines, a comment behind a number, leading
        // blanks, CRLF and empty lines.
        QTest::newRow("device instance in the reserved list")
            << QStringLiteral("A: inst=77; B")
            << QByteArray("# MS/TP devices\n77\n  78   # boiler\r\n\n") << 1
            << QStringList{QStringLiteral("device-instance 77 A")} << QStringLiteral("A:ok B:ok");
        QTest::newRow("reserved list repeats itself, no configuration uses it")
            << QStringLiteral("A; B") << QByteArray("5\n5\n") << 0 << none
            << QStringLiteral("A:ok B:ok");

        QTest::newRow("device name twice")
            << QStringLiteral("A: name=boiler; B: name=boiler; C") << QByteArray() << 1
            << QStringList{QStringLiteral("device-name boiler A,B")}
            << QStringLiteral("A:ok B:ok C:ok");
        // Different letters make different names, so this is a warning and the status stays 0. The
        // value is given in lower case, "boiler", although A writes "Boiler".
        QTest::newRow("device names differing only in letter case")
            << QStringLiteral("A: name=Boiler; B: name=boiler; C: name=BOILER") << QByteArray() << 0
            << QStringList{QStringLiteral("warning device-name-case boiler A,B,C")}
            << QStringLiteral("A:ok B:ok C:ok");
        // Two rules look at the same three names. The exact one finds only A and B, the one that
        // ignores letter case finds all three and is a mere warning; the clash alone makes the
        // status 1.
        QTest::newRow("a name twice and once in other letters")
            << QStringLiteral("A: name=ahu; B: name=ahu; C: name=AHU") << QByteArray() << 1
            << QStringList{QStringLiteral("device-name ahu A,B"),
                           QStringLiteral("warning device-name-case ahu A,B,C")}
            << QStringLiteral("A:ok B:ok C:ok");

        QTest::newRow("MS/TP network twice")
            << QStringLiteral("A: mstpnet=9; B: mstpnet=9 mac=2; C") << QByteArray() << 1
            << QStringList{QStringLiteral("mstp-network 9 A,B")}
            << QStringLiteral("A:ok B:ok C:ok");
        QTest::newRow("BACnet/IP network of one is the MS/TP network of another")
            << QStringLiteral("A: ip=10.0.0.1 mask=255.0.0.0 ipnet=40; B: mstpnet=40")
            << QByteArray() << 1 << QStringList{QStringLiteral("ip-mstp-network 40 A,B")}
            << QStringLiteral("A:ok B:ok");
        QTest::newRow("BACnet/IP network equal to its own MS/TP network")
            << QStringLiteral("A: ipnet=3 mstpnet=3 ip=10.0.0.1 mask=255.0.0.0; B") << QByteArray()
            << 1 << QStringList{QStringLiteral("ip-mstp-network 3 A")}
            << QStringLiteral("A:ok B:ok");
        // Sharing BACnet/IP network 1000 on one subnet is fine. B uses the same number for its
        // trunk as well, so the clash names A for its BACnet/IP side and B for both.
        QTest::newRow("shared BACnet/IP network that is also an MS/TP network")
            << QStringLiteral("A; B: mstpnet=1000") << QByteArray() << 1
            << QStringList{QStringLiteral("ip-mstp-network 1000 A,B")}
            << QStringLiteral("A:ok B:ok");

        QTest::newRow("one BACnet/IP network on two subnets")
            << QStringLiteral("A; B: ip=192.168.1.10; C") << QByteArray() << 1
            << QStringList{QStringLiteral("ip-network 1000 A,B,C")}
            << QStringLiteral("A:ok B:ok C:ok");
        QTest::newRow("one BACnet/IP network on another port of the subnet")
            << QStringLiteral("A; B: port=47809") << QByteArray() << 1
            << QStringList{QStringLiteral("ip-network 1000 A,B")} << QStringLiteral("A:ok B:ok");
        QTest::newRow("separate subnets with networks of their own")
            << QStringLiteral(
                   "A; B: ip=10.0.0.2 mask=255.0.0.0 ipnet=1001; C: ip=10.0.0.3 mask=255.0.0.0 "
                   "ipnet=1001")
            << QByteArray() << 0 << none << QStringLiteral("A:ok B:ok C:ok");

        QTest::newRow("one segment, two BACnet/IP networks")
            << "A; B: ipnet=1001; C" << QByteArray() << 1
            << QStringList{QStringLiteral(
                   "segment-network subnet 192.168.0.0 mask 255.255.255.0, port 47808 "
                   "A,B,C")}
            << "A:ok B:ok C:ok";
        QTest::newRow("one subnet on two ports, a network each")
            << "A; B: port=47809 ipnet=1001" << QByteArray() << 0 << none << "A:ok B:ok";

        // The /16 of B contains the /24 of A, so both are taken to be on one wire with masks that
        // disagree. Only this is reported; the same plan does not count as one network on two
        // subnets. The wider mask comes first in the value.
        QTest::newRow("one wire, two masks")
            << "A; B: mask=255.255.0.0" << QByteArray() << 1
            << QStringList{QStringLiteral(
                   "mask-mismatch 192.168.0.0/255.255.0.0 192.168.0.0/255.255.255.0 A,B")}
            << "A:ok B:ok";
        QTest::newRow("two masks on separate subnets")
            << "A; B: ip=10.1.0.1 mask=255.255.0.0 ipnet=1001" << QByteArray() << 0 << none
            << "A:ok B:ok";

        // B has a port and a network of its own, which takes it out of the segment rules. The
        // address still clashes, because an address may exist only once whatever the port.
        QTest::newRow("IP address twice, on two ports")
            << QStringLiteral("A: ip=192.168.0.50; B: ip=192.168.0.50 port=47809 ipnet=1001")
            << QByteArray() << 1 << QStringList{QStringLiteral("ip-address 192.168.0.50 A,B")}
            << QStringLiteral("A:ok B:ok");

        QTest::newRow("gateway outside the subnet")
            << QStringLiteral("A: gw=192.168.1.1; B: gw=192.168.0.1") << QByteArray() << 1
            << QStringList{QStringLiteral("gateway-subnet 192.168.1.1 A")}
            << QStringLiteral("A:ok B:ok");
        // gwoff fills in the gateway's address but leaves the gateway out of use, and an address
        // that is not used is not compared with the subnet.
        QTest::newRow("gateway outside the subnet, not in use")
            << QStringLiteral("A: gwoff=10.9.9.9") << QByteArray() << 0 << none
            << QStringLiteral("A:ok");
        QTest::newRow("gateway inside a wider subnet")
            << "A: mask=255.255.0.0 gw=192.168.7.1" << QByteArray() << 0 << none << "A:ok";

        // Without mac both routers would have the default address 0, which clashes just the same.
        // The value "9:5" is the network and the MAC address on it.
        QTest::newRow("two routers with one MAC on a trunk")
            << QStringLiteral("A: mstpnet=9 mac=5; B: mstpnet=9 mac=5") << QByteArray() << 1
            << QStringList{QStringLiteral("mstp-network 9 A,B"), QStringLiteral("mstp-mac 9:5 A,B")}
            << QStringLiteral("A:ok B:ok");
        // A passes the token no further than address 20 and so never reaches B at 30. B keeps Max
        // Master 127 and reaches A at 5. The value is the address that is out of reach, not the
        // Max Master that is too low.
        QTest::newRow("a router's Max Master below another router on its trunk")
            << QStringLiteral("A: mstpnet=9 mac=5 mm=20; B: mstpnet=9 mac=30") << QByteArray() << 1
            << QStringList{QStringLiteral("mstp-network 9 A,B"),
                           QStringLiteral("max-master 30 A,B")}
            << QStringLiteral("A:ok B:ok");

        // The placeholders of an image without ParGen.xml (192.168.0.10, instance
        // 0) would clash with A; such configurations are left out.
        QTest::newRow("no ParGen.xml and an unreadable one are left out")
            << "A: ip=192.168.0.10 inst=0; B!nofile; C!bad" << QByteArray() << 1 << none
            << "A:ok B:no_settings C:unreadable";
        // The status is 0 here and 1 in the row above: a configuration without ParGen.xml is
        // merely unfinished, one whose ParGen.xml cannot be parsed is a fault.
        QTest::newRow("a configuration not saved yet is no fault")
            << "A; B!nofile" << QByteArray() << 0 << none << "A:ok B:no_settings";
        // Both configurations have instance 5, yet no clash is expected, because A fails its own
        // check (port 10000, both networks 0) and is not compared with the others. The status 1
        // comes from that failed check alone.
        QTest::newRow("a configuration failing a check is left out")
            << "A: port=10000 ipnet=0 mstpnet=0 inst=5; B: inst=5" << QByteArray() << 1 << none
            << "A:check_failed B:ok";

        // One configuration's own addresses, name and port.
        QTest::newRow("subnet mask 0.0.0.0")
            << "A: mask=0.0.0.0" << QByteArray() << 1
            << QStringList{QStringLiteral("mask-zero 0.0.0.0 A")} << "A:ok";
        QTest::newRow("loopback, this network, multicast and reserved addresses")
            << QStringLiteral("A: ip=127.0.0.5 mask=255.0.0.0; B: ip=0.1.2.3 mask=255.0.0.0 "
                              "ipnet=1001; C: ip=224.0.0.9 mask=255.255.255.0 ipnet=1002; D: "
                              "ip=250.1.1.1 mask=255.255.255.0 ipnet=1003")
            << QByteArray() << 1
            << QStringList{QStringLiteral("ip-address-reserved 127.0.0.5 A"),
                           QStringLiteral("ip-address-reserved 0.1.2.3 B"),
                           QStringLiteral("ip-address-reserved 224.0.0.9 C"),
                           QStringLiteral("ip-address-reserved 250.1.1.1 D")}
            << "A:ok B:ok C:ok D:ok";
        QTest::newRow("the subnet's network and broadcast addresses")
            << QStringLiteral("A: ip=192.168.0.0; B: ip=192.168.0.255") << QByteArray() << 1
            << QStringList{QStringLiteral("ip-address-subnet 192.168.0.0 A"),
                           QStringLiteral("ip-address-subnet 192.168.0.255 B")}
            << "A:ok B:ok";
        // C has the same address as A for a gateway that is not in use and is therefore not named.
        QTest::newRow("a gateway that is the subnet's network or broadcast address")
            << QStringLiteral("A: gw=192.168.0.0; B: gw=192.168.0.255; C: gwoff=192.168.0.0")
            << QByteArray() << 1
            << QStringList{QStringLiteral("gateway-address 192.168.0.0 A"),
                           QStringLiteral("gateway-address 192.168.0.255 B")}
            << "A:ok B:ok C:ok";
        // The value is put in quotes, since an empty name and one of two blanks could not be told
        // apart in a report otherwise. The two names are not reported as one shared name.
        QTest::newRow("an empty and a blank device name")
            << QStringLiteral("A: name=; B: name=%20%20") << QByteArray() << 1
            << QStringList{QStringLiteral("device-name-empty \"\" A"),
                           QStringLiteral("device-name-empty \"  \" B")}
            << "A:ok B:ok";
        QTest::newRow("UDP port 0") << QStringLiteral("A: port=0 ipnet=1001") << QByteArray() << 1
                                    << QStringList{QStringLiteral("port-zero 0 A")} << "A:ok";

        QTest::newRow("every kind at once")
            << QStringLiteral(
                   "A: inst=5; B: inst=5 mstpnet=9; C: mstpnet=9 mac=3; "
                   "D: ipnet=60 ip=10.0.0.4 mask=255.0.0.0; E: mstpnet=60; F: ip=192.168.0.11; "
                   "G: gw=192.168.5.1; H: ip=172.16.0.1 mask=255.255.0.0; I!nofile; J: inst=300; "
                   "K: ip=10.0.0.9 mask=255.255.0.0 ipnet=61; L: ip=10.0.0.10 mask=255.0.0.0 "
                   "ipnet=62 "
                   "name=dev0")
            << QByteArray("5\n300\n") << 1
            << QStringList{QStringLiteral("device-instance 5 A,B"),
                           QStringLiteral("device-instance 300 J"),
                           QStringLiteral("device-name dev0 A,L"),
                           QStringLiteral("mstp-network 9 B,C"),
                           QStringLiteral("ip-mstp-network 60 D,E"),
                           QStringLiteral("ip-network 1000 A,B,C,E,F,G,H,J"),
                           QStringLiteral(
                               "segment-network subnet 10.0.0.0 mask 255.0.0.0, port 47808 D,L"),
                           QStringLiteral(
                               "mask-mismatch 10.0.0.0/255.0.0.0 10.0.0.0/255.255.0.0 D,K,L"),
                           QStringLiteral("ip-address 192.168.0.11 A,F"),
                           QStringLiteral("gateway-subnet 192.168.5.1 G")}
            << QStringLiteral(
                   "A:ok B:ok C:ok D:ok E:ok F:ok G:ok H:ok I:no_settings J:ok K:ok L:ok");
    }
    void site() {
        QFETCH(QString, configurations);
        QFETCH(QByteArray, reserved);
        QFETCH(int, exitCode);
        QFETCH(QStringList, clashes);
        QFETCH(QString, statuses);
        const QString projects = Site(configurations);
        QStringList args{QStringLiteral("site"), projects};
        // An empty list in the row means that the option is not given at all, which is not the
        // same as giving an empty file.
        if (!reserved.isEmpty()) {
            const QString list = Dir.filePath(QStringLiteral("reserved%1.txt").arg(++Made));
            QVERIFY(Write_File(list, reserved));
            args << QStringLiteral("--reserved") << list;
        }

        const TRun json = Run_Tool(args + QStringList{QStringLiteral("--json")});
        QCOMPARE(json.Exit, exitCode);
        const QJsonObject report = json.Json();
        QCOMPARE(Clash_List(report), clashes);
        QCOMPARE(Status_List(report), statuses);
        // Warnings do not count against "clean": the row with names in different letter case
        // expects status 0 and a warning, and therefore clean as true.
        QCOMPARE(report[QStringLiteral("clean")].toBool(), exitCode == 0);

        // The lines name the same clashes, one each, and nothing else.
        const TRun text = Run_Tool(args);
        QCOMPARE(text.Exit, exitCode);
        // Only lines that begin with the word are taken. The warnings of a single configuration
        // are indented by two blanks and so stay out of this comparison.
        QStringList clashLines;
        for (const QString &line : QString::fromUtf8(text.Out).split(u'\n'))
            if (line.startsWith(QStringLiteral("clash [")) ||
                line.startsWith(QStringLiteral("warning [")))
                clashLines << line;
        QStringList texts;
        for (const QJsonValue &c : report[QStringLiteral("clashes")].toArray())
            texts << QStringLiteral("clash [") + c[QStringLiteral("rule")].toString() +
                         QStringLiteral("]: ") + c[QStringLiteral("text")].toString();
        for (const QJsonValue &c : report[QStringLiteral("warnings")].toArray())
            texts << QStringLiteral("warning [") + c[QStringLiteral("rule")].toString() +
                         QStringLiteral("]: ") + c[QStringLiteral("text")].toString();
        // Rebuilding each line from the rule and text of the JSON ties the two forms of output
        // together: same wording, same order and no extra line.
        QCOMPARE(clashLines, texts);
        for (const QString &name : Status_List(report).split(u' ', Qt::SkipEmptyParts))
            QVERIFY2(text.Out.contains(QByteArray(name.section(u':', 0, 0).toUtf8() + ": ")),
                     qPrintable(name));
    }

    // The lines of a clash say what clashes with what.
    void clashTexts() {
        const QString projects =
            Site(QStringLiteral("A: inst=5 mstpnet=9; B: inst=5 mstpnet=9 gw=10.0.0.1; "
                                "C: ip=10.1.0.1 mask=255.255.0.0 ipnet=9"));
        const QString list = Dir.filePath(QStringLiteral("reserved-texts.txt"));
        QVERIFY(Write_File(list, "5\n"));
        const TRun run =
            Run_Tool({QStringLiteral("site"), projects, QStringLiteral("--reserved"), list});
        QCOMPARE(run.Exit, 1);
        // Each text ends with the line break, so a line that went on with anything more would
        // fail. The reserved list adds its half sentence to the instance clash instead of making a
        // line of its own.
        for (const char *line :
             {"clash [device-instance]: device instance 5 is used by A and B and is in the "
              "reserved list\n",
              "clash [mstp-network]: MS/TP network 9 is used by A and B\n",
              "clash [ip-mstp-network]: network 9 is the BACnet/IP network of C and the MS/TP "
              "network of A and B\n",
              "clash [gateway-subnet]: gateway 10.0.0.1 of B is outside its subnet 192.168.0.0 "
              "mask 255.255.255.0\n",
              "clash [mstp-mac]: MAC address 0 is used twice on MS/TP network 9: by A and B\n"})
            QVERIFY2(run.Out.contains(line), line);
    }

    void siteFails_data() {
        // In these arguments "@" stands for the PROJECTS folder and "#" for a file directly in it;
        // siteFails replaces both once the folder exists.
        QTest::addColumn<QStringList>("args"); // PROJECTS is a site of two configurations
        QTest::addColumn<QString>("stderr");
        QTest::newRow("no projects folder")
            << QStringList{QStringLiteral("site"), QStringLiteral("@/nothing")}
            << QStringLiteral("no such folder");
        QTest::newRow("projects is a file")
            << QStringList{QStringLiteral("site"), QStringLiteral("@/A/ParGen.xml")}
            << QStringLiteral("is not a readable folder");
        QTest::newRow("reserved list with a word")
            << QStringList{QStringLiteral("site"), QStringLiteral("@"),
                           QStringLiteral("--reserved"), QStringLiteral("#words")}
            << QStringLiteral("line 2");
        // 4194303 is one more than the highest instance the list accepts, 4194302, which
        // reservedList_data takes as valid. The message has to name the number that was refused.
        QTest::newRow("reserved instance out of range")
            << QStringList{QStringLiteral("site"), QStringLiteral("@"),
                           QStringLiteral("--reserved"), QStringLiteral("#big")}
            << QStringLiteral("4194303");
        QTest::newRow("no reserved list")
            << QStringList{QStringLiteral("site"), QStringLiteral("@"),
                           QStringLiteral("--reserved"), QStringLiteral("@/none.txt")}
            << QStringLiteral("none.txt");
        QTest::newRow("sheet into a missing folder")
            << QStringList{QStringLiteral("site"), QStringLiteral("@"), QStringLiteral("--csv"),
                           QStringLiteral("@/no/sheet.csv")}
            << QStringLiteral("cannot write");
    }
    // Exit 2, stdout empty, and nothing written.
    void siteFails() {
        QFETCH(QStringList, args);
        QFETCH(QString, stderr);
        const QString projects = Site(QStringLiteral("A; B"));
        QVERIFY(Write_File(projects + QStringLiteral("/words"), "12\nboiler\n"));
        QVERIFY(Write_File(projects + QStringLiteral("/big"), "4194303\n"));
        // The rows cannot hold the real path, since the site is made anew for each of them.
        // QString::replace returns the string itself, which allows the two calls to be chained on
        // the list's own element.
        for (QString &arg : args)
            arg.replace(QStringLiteral("#"), projects + u'/')
                .replace(QStringLiteral("@"), projects);
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 2);
        QVERIFY(run.Out.isEmpty());
        QVERIFY2(run.Err.contains(stderr.toUtf8()), run.Err.constData());
        // The folder "no" appears in the row that writes a sheet to no/sheet.csv. The tool must
        // report the missing folder and not create it.
        QVERIFY(!QFileInfo::exists(projects + QStringLiteral("/no")));
    }

    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no folder") << QStringList{QStringLiteral("site")};
        QTest::newRow("two folders")
            << QStringList{QStringLiteral("site"), QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("csv without a file")
            << QStringList{QStringLiteral("site"), QStringLiteral("a"), QStringLiteral("--csv")};
        // An option that needs a file must not take the next option as its file name; otherwise
        // this run would write a sheet called "--json".
        QTest::newRow("csv followed by an option")
            << QStringList{QStringLiteral("site"), QStringLiteral("a"), QStringLiteral("--csv"),
                           QStringLiteral("--json")};
        QTest::newRow("csv twice")
            << QStringList{QStringLiteral("site"), QStringLiteral("a"),     QStringLiteral("--csv"),
                           QStringLiteral("x"),    QStringLiteral("--csv"), QStringLiteral("y")};
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("site"), QStringLiteral("a"), QStringLiteral("--all")};
        QTest::newRow("import with csv") << QStringList{
            QStringLiteral("site"), QStringLiteral("--import"), QStringLiteral("s.csv"),
            QStringLiteral("a"),    QStringLiteral("--csv"),    QStringLiteral("x")};
        QTest::newRow("import without a folder") << QStringList{
            QStringLiteral("site"), QStringLiteral("--import"), QStringLiteral("s.csv")};
        QTest::newRow("partial without import") << QStringList{
            QStringLiteral("site"), QStringLiteral("a"), QStringLiteral("--partial")};
        // --force belongs to writing a sheet or importing one. Given to a plain check it would
        // have no effect, and the tool is expected to refuse it instead of ignoring it.
        QTest::newRow("force without import or csv")
            << QStringList{QStringLiteral("site"), QStringLiteral("a"), QStringLiteral("--force")};
        QTest::newRow("from without next")
            << QStringList{QStringLiteral("site"), QStringLiteral("a"), QStringLiteral("--from"),
                           QStringLiteral("5")};
        // Network numbers end at 65534, so 65535 is the first value that is too high. The option
        // is complete otherwise, with --next before it, which leaves the range as the only fault.
        QTest::newRow("from out of range") << QStringList{
            QStringLiteral("site"),       QStringLiteral("a"),      QStringLiteral("--next"),
            QStringLiteral("ip-network"), QStringLiteral("--from"), QStringLiteral("65535")};
        QTest::newRow("join and unjoin")
            << QStringList{QStringLiteral("site"),     QStringLiteral("a"),
                           QStringLiteral("--join"),   QStringLiteral("10.1.0.0/24,10.2.0.0/24"),
                           QStringLiteral("--unjoin"), QStringLiteral("10.1.0.0/24")};
        QTest::newRow("join of a subnet with host bits")
            << QStringList{QStringLiteral("site"), QStringLiteral("a"), QStringLiteral("--join"),
                           QStringLiteral("10.1.0.5/22,10.2.0.0/24")};
        QTest::newRow("import with join")
            << QStringList{QStringLiteral("site"),     QStringLiteral("a"),
                           QStringLiteral("--import"), QStringLiteral("s.csv"),
                           QStringLiteral("--join"),   QStringLiteral("10.1.0.0/24,10.2.0.0/24")};
    }
    void usage() {
        QFETCH(QStringList, args);
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 2);
        QVERIFY(run.Out.isEmpty());
        // Exactly one line: the message and the usage text stand together, and nothing else may be
        // printed for a wrong call.
        QCOMPARE(run.Err.count('\n'), 1);
        QVERIFY(run.Err.contains("usage: rk40913-tool site"));
        // Each of these wrong calls with --help behind it must give the help on standard output.
        // The request for help therefore has to be looked for before the other arguments are
        // judged, even behind a --csv that is still waiting for its file.
        QVERIFY(Run_Tool(args + QStringList{QStringLiteral("--help")})
                    .Out.startsWith("usage: rk40913-tool site"));
    }

    // ---- Warnings -----------------------------------------------------------

    void warnings_data() {
        // The changes go over the dialog's defaults and not over Baseline. The defaults hold Max
        // Info Frames 1, which gives a warning by itself, so the rows about something else set
        // mif=2.
        QTest::addColumn<QString>("changes"); // over the dialog's defaults
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("checkExit");
        QTest::newRow("dialog defaults")
            << "" << QStringList{QStringLiteral("max-info-frames-1")} << 0;
        QTest::newRow("nothing to warn about") << "mif=2" << QStringList{} << 0;
        QTest::newRow("MAC above Max Master")
            << "mif=2 mac=5 mm=4" << QStringList{QStringLiteral("mac-above-max-master")} << 0;
        // The token reaches a master whose address equals Max Master, so only an address above it
        // is worth a warning: 5 over 4 warns, 4 over 4 does not.
        QTest::newRow("MAC equal to Max Master") << "mif=2 mac=4 mm=4" << QStringList{} << 0;
        QTest::newRow("parity ODD")
            << "mif=2 par=1" << QStringList{QStringLiteral("parity-not-none")} << 0;
        QTest::newRow("parity EVEN")
            << "mif=2 par=2" << QStringList{QStringLiteral("parity-not-none")} << 0;
        QTest::newRow("parity not selected")
            << "mif=2 par=-1" << QStringList{QStringLiteral("parity-not-none")} << 0;
        QTest::newRow("port 47809")
            << "mif=2 port=47809" << QStringList{QStringLiteral("port-not-47808")} << 0;
        // The number is a position in the list of rates: 5 is 115200 and, in the next row, 4 is
        // 76800, which gives no warning.
        QTest::newRow("115200 baud")
            << "mif=2 baud=5" << QStringList{QStringLiteral("baud-115200")} << 0;
        QTest::newRow("76800 baud") << "mif=2 baud=4" << QStringList{} << 0;
        QTest::newRow("all five") << QStringLiteral("mac=9 mm=3 mif=1 par=2 port=47809 baud=5")
                                  << QStringList{QStringLiteral("mac-above-max-master"),
                                                 QStringLiteral("max-info-frames-1"),
                                                 QStringLiteral("parity-not-none"),
                                                 QStringLiteral("port-not-47808"),
                                                 QStringLiteral("baud-115200")}
                                  << 0;
        // Port 80 breaks two rules and gets two warnings, in this order. The row below shows the
        // limit: 1024 is no longer privileged, but still not 47808.
        QTest::newRow("port 80") << QStringLiteral("mif=2 port=80")
                                 << QStringList{QStringLiteral("port-not-47808"),
                                                QStringLiteral("port-privileged")}
                                 << 0;
        QTest::newRow("port 1024")
            << "mif=2 port=1024" << QStringList{QStringLiteral("port-not-47808")} << 0;
        // Not a warning but the clash ip-address-subnet, in check as in site.
        QTest::newRow("the subnet's own address") << "mif=2 ip=192.168.0.0" << QStringList{} << 1;
        QTest::newRow("the subnet's broadcast address")
            << "mif=2 ip=10.255.255.255 mask=255.0.0.0" << QStringList{} << 1;
        // A /31 has two addresses, and both are hosts, so the rule about network and broadcast
        // addresses must not apply to it.
        QTest::newRow("the first address of a /31 is a host")
            << "mif=2 ip=10.0.0.0 mask=255.255.255.254" << QStringList{} << 0;
        QTest::newRow("a mask with a hole")
            << "mif=2 mask=255.0.255.0" << QStringList{QStringLiteral("mask-noncontiguous")} << 0;
        QTest::newRow("the gateway is the device itself")
            << "mif=2 gw=192.168.0.10" << QStringList{QStringLiteral("gateway-self")} << 0;
        QTest::newRow("the gateway is the device itself, not in use")
            << "mif=2 gwoff=192.168.0.10" << QStringList{} << 0;
        QTest::newRow("a device name the image cuts")
            << "mif=2 name=boiler-room-north-2" << QStringList{QStringLiteral("device-name-cut")}
            << 0;
        // The longest name that is kept whole: "boiler-room-nor" has exactly 15 characters, while
        // the 19 of the row above are cut to these.
        QTest::newRow("a device name of 15 characters")
            << "mif=2 name=boiler-room-nor" << QStringList{} << 0;
        // "Lüftung☃Süd": the snowman keeps only its low byte in the image.
        QTest::newRow("a device name with a character the image cannot carry")
            << QStringLiteral("mif=2 name=L\u00fcftung\u2603S\u00fcd")
            << QStringList{QStringLiteral("device-name-characters")} << 0;
        // The letter u with its two dots is U+00FC and fits into one byte, so not every character
        // outside ASCII is a reason to warn.
        QTest::newRow("a device name in Latin-1 is carried")
            << QStringLiteral("mif=2 name=L\u00fcftung-S\u00fcd") << QStringList{} << 0;
        // Port 10000 fails the range check and is at the same time different from 47808. The
        // warning must not get lost because the check has already failed, hence one warning with
        // status 1.
        QTest::newRow("a failing check warns all the same")
            << "mif=2 port=10000" << QStringList{QStringLiteral("port-not-47808")} << 1;
    }
    // check and site give the same warnings; they never change check's answer.
    void warnings() {
        QFETCH(QString, changes);
        QFETCH(QStringList, ids);
        QFETCH(int, checkExit);
        const QString projects = Fresh(QStringLiteral("warn"));
        const QString file = projects + QStringLiteral("/A/ParGen.xml");
        // Nothing in this test makes the folder A, so Write_File has to make it along with the
        // file.
        QVERIFY(Write_File(file, Settings(changes)));

        const TRun check = Run_Tool({QStringLiteral("check"), file});
        QCOMPARE(check.Exit, checkExit);
        // Standard output must hold "OK" and nothing else, so a script that compares it is not
        // disturbed by warnings. They go to standard error, which the next lines check.
        if (checkExit == 0) QCOMPARE(check.Out, QByteArray("OK\n"));
        const QStringList errLines = QString::fromUtf8(check.Err).split(u'\n', Qt::SkipEmptyParts);
        // One line per warning and no other line. This holds for the rows with status 1 as well,
        // because the failed check or clash is reported on standard output.
        QCOMPARE(errLines.size(), ids.size());
        for (const QString &line : errLines)
            QVERIFY2(line.startsWith(QStringLiteral("rk40913-tool: ") + file +
                                     QStringLiteral(": warning: ")),
                     qPrintable(line));

        const TRun checkJson = Run_Tool({QStringLiteral("check"), QStringLiteral("--json"), file});
        QCOMPARE(checkJson.Exit, checkExit);
        QCOMPARE(Warning_Ids(checkJson.Json()[QStringLiteral("warnings")].toArray()), ids);
        QCOMPARE(checkJson.Json()[QStringLiteral("ok")].toBool(), checkExit == 0);

        // The status of site is not compared. The defaults use network 1 on both sides, which is a
        // clash for a site, so it would say nothing about the warnings tested here.
        const TRun site = Run_Tool({QStringLiteral("site"), QStringLiteral("--json"), projects});
        const QJsonArray configurations = site.Json()[QStringLiteral("configurations")].toArray();
        QCOMPARE(configurations.size(), 1);
        QCOMPARE(Warning_Ids(configurations[0][QStringLiteral("warnings")].toArray()), ids);
        const TRun siteText = Run_Tool({QStringLiteral("site"), projects});
        // The two leading blanks mark a warning of a single configuration. Those across
        // configurations start at the beginning of the line and are not counted.
        QCOMPARE(siteText.Out.count("  warning ["), ids.size());
    }

    void warningTexts() {
        const QString file = Dir.filePath(QStringLiteral("warn-texts.xml"));
        // mif is not set, so the default 1 supplies the Max Info Frames warning among the five
        // texts checked below.
        QVERIFY(Write_File(file, Settings(QStringLiteral("mac=9 mm=3 par=1 port=47809 baud=5"))));
        const TRun run = Run_Tool({QStringLiteral("check"), file});
        for (const char *text :
             {"MAC address 9 is above Max Master 3: a master is passed the token only by "
              "masters whose Max Master reaches its address",
              "Max Info Frames is 1: as a router the device may forward only one frame",
              "parity ODD instead of NONE: MS/TP is specified as 8 data bits, no parity, 1 stop "
              "bit",
              "UDP port 47809 instead of 47808: the device forms a BACnet/IP network of its own",
              "115200 baud: the MS/TP cable may be shorter"})
            QVERIFY2(run.Err.contains(text), text);
        QVERIFY(Write_File(file, Settings(QStringLiteral("name=boiler-room-north-2"))));
        QVERIFY(Run_Tool({QStringLiteral("check"), file})
                    .Err.contains("warning: device name \"boiler-room-north-2\" has 19 characters: "
                                  "the image keeps the first 15, \"boiler-room-nor\"\n"));
        // The snowman keeps its low byte 0x03, a control character: escaped once, as the
        // tool escapes every control character it prints ("\\x03" would be a backslash).
        QVERIFY(
            Write_File(file, Settings(QStringLiteral("mif=2 name=L\u00fcftung\u2603S\u00fcd"))));
        const TRun held = Run_Tool({QStringLiteral("check"), file});
        QVERIFY2(
            held.Err.contains(
                QStringLiteral("the image will hold \"L\u00fcftung\\x03S\u00fcd\"\n").toUtf8()),
            held.Err.constData());
        // Parsing the JSON gives the control character itself back, U+0003, where the plain line
        // shows the four characters \x03. A text that had already been escaped for the terminal
        // would fail here.
        const TRun heldJson = Run_Tool({QStringLiteral("check"), QStringLiteral("--json"), file});
        QVERIFY(heldJson.Json()[QStringLiteral("warnings")][0][QStringLiteral("text")]
                    .toString()
                    .endsWith(QStringLiteral("will hold \"L\u00fcftung\u0003S\u00fcd\"")));
    }

    // --defaults looks at the values the dialog starts from.
    void checkJsonDefaults() {
        // No file is read in this form, so the JSON has to say null for "file" and "entry" instead
        // of an empty text or a made-up path.
        const TRun run = Run_Tool(
            {QStringLiteral("check"), QStringLiteral("--defaults"), QStringLiteral("--json")});
        QCOMPARE(run.Exit, 0);
        const QJsonObject object = run.Json();
        QCOMPARE(object[QStringLiteral("result")].toString(), QStringLiteral("OK"));
        QVERIFY(object[QStringLiteral("file")].isNull());
        QVERIFY(object[QStringLiteral("entry")].isNull());
        QCOMPARE(Warning_Ids(object[QStringLiteral("warnings")].toArray()),
                 QStringList{QStringLiteral("max-info-frames-1")});
    }

    // ---- The sheet ----------------------------------------------------------

    void reservedList_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<quint32>>("instances"); // empty with error: refused
        QTest::addColumn<int>("errorLine");            // 0: accepted
        // Everything the list may contain in one file: a byte-order mark, both kinds of line end,
        // blanks and tabs around a number and comments. 4194302 is the highest instance accepted.
        QTest::newRow("numbers, blanks, comments, line ends")
            << QByteArray("\xEF\xBB\xBF# site\n1\r\n 22 \n\t333\t# fan\n\n4194302\n")
            << QList<quint32>{1, 22, 333, 4194302} << 0;
        QTest::newRow("empty") << QByteArray() << QList<quint32>{} << 0;
        // The number just above the limit is refused, and the message must give its line, 2. The
        // whole list is refused with it; the valid 1 in front does not make a shorter list.
        QTest::newRow("above the highest instance")
            << QByteArray("1\n4194303\n") << QList<quint32>{} << 2;
        QTest::newRow("negative") << QByteArray("-1\n") << QList<quint32>{} << 1;
        QTest::newRow("two on a line") << QByteArray("1\n2 3\n") << QList<quint32>{} << 2;
        QTest::newRow("hexadecimal") << QByteArray("0x10\n") << QList<quint32>{} << 1;
        QTest::newRow("a word") << QByteArray("\n\nboiler\n") << QList<quint32>{} << 3;
    }
    void reservedList() {
        QFETCH(QByteArray, text);
        QFETCH(QList<quint32>, instances);
        QFETCH(int, errorLine);
        QList<quint32> read;
        QString error;
        QCOMPARE(Parse_Reserved_Instances(text, &read, &error), errorLine == 0);
        // For a refused list only the beginning of the message is compared, the line number, since
        // the rest of the wording is no part of this test.
        if (errorLine == 0)
            QCOMPARE(read, instances);
        else
            QVERIFY2(error.startsWith(QStringLiteral("line %1:").arg(errorLine)),
                     qPrintable(error));
    }

    void csvParse_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QStringList>>("records"); // with errorLine 0
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<int>("errorLine");
        using R = QList<QStringList>;
        QTest::newRow("plain") << QByteArray("a,b\r\n1,2\r\n")
                               << R{{QStringLiteral("a"), QStringLiteral("b")},
                                    {QStringLiteral("1"), QStringLiteral("2")}}
                               << QList<int>{1, 2} << 0;
        QTest::newRow("no line end at the end") << QByteArray("a,b\n1,2")
                                                << R{{QStringLiteral("a"), QStringLiteral("b")},
                                                     {QStringLiteral("1"), QStringLiteral("2")}}
                                                << QList<int>{1, 2} << 0;
        // An unquoted empty field and a quoted one are both read as an empty text, and a comma at
        // the end of a line opens one more field: two commas make three fields.
        QTest::newRow("empty fields")
            << QByteArray(",,\r\n\"\",x,\r\n")
            << R{{QStringLiteral(""), QStringLiteral(""), QStringLiteral("")},
                 {QStringLiteral(""), QStringLiteral("x"), QStringLiteral("")}}
            << QList<int>{1, 2} << 0;
        QTest::newRow("quoted comma, doubled quote, line breaks")
            << QByteArray("\"a,b\",\"say \"\"hi\"\"\",\"1\r\n2\n3\"\r\nnext\r\n")
            << R{{QStringLiteral("a,b"), QStringLiteral("say \"hi\""), QStringLiteral("1\r\n2\n3")},
                 {QStringLiteral("next")}}
            << QList<int>{1, 4} << 0;
        QTest::newRow("blanks kept")
            << QByteArray(" a , b \r\n") << R{{QStringLiteral(" a "), QStringLiteral(" b ")}}
            << QList<int>{1} << 0;
        // The parser returns an empty line as a record with one empty field. Dropping such lines
        // is left to the import, which has its own rows for it.
        QTest::newRow("blank line")
            << QByteArray("a\r\n\r\nb\r\n")
            << R{{QStringLiteral("a")}, {QStringLiteral("")}, {QStringLiteral("b")}}
            << QList<int>{1, 2, 3} << 0;
        QTest::newRow("byte-order mark and UTF-8")
            << QByteArray("\xEF\xBB\xBF\xC3\xBC,\xE2\x82\xAC\n")
            << R{{QStringLiteral("\u00fc"), QStringLiteral("\u20ac")}} << QList<int>{1} << 0;
        // Only the first mark belongs to the file. The literal is split in two because a
        // hexadecimal escape takes every hex digit that follows, and the a of "a,b" would become
        // part of \xBF.
        QTest::newRow("a second byte-order mark is the field's own")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                          "a,b\n")
            << R{{QStringLiteral("\uFEFFa"), QStringLiteral("b")}} << QList<int>{1} << 0;
        QTest::newRow("unclosed quote")
            << QByteArray("a\r\n\"b,\r\nc\r\n") << R{} << QList<int>{} << 2;
        QTest::newRow("quote inside a field")
            << QByteArray("a\nb\"c\"\n") << R{} << QList<int>{} << 2;
        QTest::newRow("text after a closing quote")
            << QByteArray("\"a\"b,c\n") << R{} << QList<int>{} << 1;
        QTest::newRow("not UTF-8") << QByteArray("a\nb\n\xFF\n") << R{} << QList<int>{} << 3;
        // C0 AF is a slash written in two bytes, which UTF-8 forbids. It must be refused and not
        // read as "/".
        QTest::newRow("overlong UTF-8") << QByteArray("\xC0\xAF\n") << R{} << QList<int>{} << 1;
    }
    void csvParse() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, records);
        QFETCH(QList<int>, lines);
        QFETCH(int, errorLine);
        QList<TCsv_Record> read;
        QString error;
        QCOMPARE(Parse_Csv(bytes, &read, &error), errorLine == 0);
        // A failed parse ends the test here, since there are no records to compare and nothing to
        // write back.
        if (errorLine) {
            QVERIFY2(error.startsWith(QStringLiteral("line %1:").arg(errorLine)),
                     qPrintable(error));
            return;
        }
        QList<QStringList> fields;
        QList<int> starts;
        for (const TCsv_Record &r : read) {
            fields << r.Fields;
            starts << r.Line;
        }
        QCOMPARE(fields, records);
        QCOMPARE(starts, lines);
        // What is written reads back the same.
        QList<TCsv_Record> again;
        // Csv_Bytes may choose other quotes and line ends than the input had, so the fields are
        // compared and not the bytes.
        QVERIFY(Parse_Csv(Csv_Bytes(fields), &again, &error));
        for (int i = 0; i < again.size(); ++i)
            QCOMPARE(again[i].Fields, fields[i]);
    }

    void import_data() {
        // Each sheet is imported into a folder that already holds Old and Broken. "rows" gives the
        // outcome of each data row with its line in the sheet, "files" what has to be on disk
        // afterwards. The status is the one for the rows alone; the test itself allows for
        // clashes.
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("rows");  // "LINE NAME OUTCOME[: message]"
        QTest::addColumn<QStringList>("files"); // "NAME=CHANGES" (the whole file) or "NAME!absent"
        // The folder holds Old ("inst=5 name=old") and Broken (not XML).
        const QString old = QStringLiteral("Old=inst=5 name=old");
        const QByteArray h = Header.toUtf8();
        const QString port =
            QStringLiteral("Error BACnet/IP!! PORT must be between 0 and 65535 and different "
                           "from 10000");

        QTest::newRow("a new configuration")
            << h + Row(QStringLiteral("New"), QStringLiteral("inst=9 gw=10.0.0.1")).toUtf8() << 0
            << QStringList{QStringLiteral("2 New created")}
            << QStringList{QStringLiteral("New=inst=9 gw=10.0.0.1"), old};
        // A column that is missing from the sheet leaves its value alone: the instance goes from 5
        // to 6, and the name "old" stays in the file.
        QTest::newRow("only the given columns change")
            << QByteArray("Name,BACnet_IP_Dev_Instance\r\nOld,6\r\n") << 0
            << QStringList{QStringLiteral("2 Old updated")}
            << QStringList{QStringLiteral("Old=inst=6 name=old")};
        QTest::newRow("columns in another order")
            << QByteArray("BACnet_MSTP_Network,Name\r\n7,Old\r\n") << 0
            << QStringList{QStringLiteral("2 Old updated")}
            << QStringList{QStringLiteral("Old=inst=5 name=old mstpnet=7")};
        QTest::newRow("the same values")
            << h + Row(QStringLiteral("Old"), QStringLiteral("inst=5 name=old")).toUtf8() << 0
            << QStringList{QStringLiteral("2 Old unchanged")} << QStringList{old};
        // Three rows with three fates: an existing configuration keeps its file, a new one gets no
        // folder at all, and the good row is still written because the test passes --partial.
        QTest::newRow("a failing range check")
            << QByteArray("Name,BACnet_IP_Port\r\nOld,10000\r\nNew,10000\r\nOk,47809\r\n") << 1
            << QStringList{QStringLiteral("2 Old refused: ") + port,
                           QStringLiteral("3 New refused: ") + port, QStringLiteral("4 Ok created")}
            << QStringList{old, QStringLiteral("New!absent"), QStringLiteral("Ok=port=47809")};
        // Both cells are wrong, and the network stands first in the sheet. The message is about
        // the subnet mask, because the checks run in their own fixed order and stop at the first
        // failure, whatever the order of the columns.
        QTest::newRow("the first failing check in the dialog's order")
            << QByteArray("Name,BACnet_MSTP_Network,BACnet_IP_SM3\r\nNew,0,256\r\n") << 1
            << QStringList{QStringLiteral(
                   "2 New refused: Error BACnet/IP!! SUBNET Mask 3 must be between 0 and "
                   "255")}
            << QStringList{QStringLiteral("New!absent")};
        // With the flag at 0 the octet 300 is accepted and saved as it is, next to the rest of the
        // default gateway: 300.168.0.1. With the flag at 1 the same octet refuses the row.
        QTest::newRow("gateway checked only while in use")
            << QByteArray("Name,BACnet_IP_EN_GAT,BACnet_IP_GAT1\r\nA,0,300\r\nB,1,300\r\n") << 1
            << QStringList{QStringLiteral("2 A created"),
                           QStringLiteral("3 B refused: Error BACnet/IP!! GATEWAY IP 1 must be "
                                          "between 0 and 255")}
            << QStringList{QStringLiteral("A=gwoff=300.168.0.1"), QStringLiteral("B!absent")};
        // The name becomes a folder, so a separator of either kind, a leading dot and an empty
        // name are refused before anything is made. The empty name leaves two blanks in a row in
        // the expected outcome "4  refused".
        QTest::newRow("names that are not plain folder names")
            << QByteArray("Name,BACnet_IP_Dev_Instance\r\n.hidden,1\r\na/b,1\r\n,1\r\n..\\x,1\r\n")
            << 1
            << QStringList{QStringLiteral("2 .hidden refused: not a plain folder name"),
                           QStringLiteral("3 a/b refused: not a plain folder name"),
                           QStringLiteral("4  refused: not a plain folder name"),
                           QStringLiteral("5 ..\\x refused: not a plain folder name")}
            << QStringList{QStringLiteral(".hidden!absent"), QStringLiteral("a!absent"),
                           QStringLiteral("..\\x!absent")};
        // Names are compared without regard to letter case, and both rows are refused. If the
        // first or the last one won, the result would depend on the order of the rows.
        QTest::newRow("a name twice")
            << QByteArray("Name,BACnet_IP_Dev_Instance\r\nNew,1\r\nNEW,2\r\n") << 1
            << QStringList{QStringLiteral(
                               "2 New refused: the sheet names this configuration more than once"),
                           QStringLiteral(
                               "3 NEW refused: the sheet names this configuration more than once")}
            << QStringList{QStringLiteral("New!absent"), QStringLiteral("NEW!absent")};
        QTest::newRow("another letter case of a configuration")
            << QByteArray("Name,BACnet_IP_Dev_Instance\r\nOLD,1\r\n") << 1
            << QStringList{QStringLiteral(
                   "2 OLD refused: differs only in letter case from the configuration "
                   "\"Old\"")}
            << QStringList{QStringLiteral("OLD!absent"), old};
        QTest::newRow("gateway flag other than 1 or 0")
            << QByteArray("Name,BACnet_IP_EN_GAT\r\nOld,yes\r\n") << 1
            << QStringList{QStringLiteral(
                   "2 Old refused: BACnet_IP_EN_GAT must be 1 (gateway in use) or 0")}
            << QStringList{old};
        // The positions run from 0 to 5, so 6 is the first one outside. -1 is allowed and means
        // that no rate is chosen; it is saved as -1.
        QTest::newRow("baud position outside the list, and none")
            << QByteArray("Name,BACnet_MSTP_Baud\r\nOld,6\r\nNew,-1\r\n") << 1
            << QStringList{QStringLiteral(
                               "2 Old refused: BACnet_MSTP_Baud must be a baud rate of the list "
                               "(9600, 19200, 38400, 57600, 76800, 115200) or a position in it, 0 "
                               "to 5 "
                               "(-1 for none)"),
                           QStringLiteral("3 New created")}
            << QStringList{old, QStringLiteral("New=baud=-1")};
        QTest::newRow("a row with too few fields")
            << QByteArray("Name,BACnet_IP_Dev_Instance\r\nOld\r\n") << 1
            << QStringList{QStringLiteral("2 Old refused: the row has 1 fields, the header 2")}
            << QStringList{old};
        QTest::newRow("a character XML cannot carry")
            << QByteArray("Name,BACnet_IP_Device_Name\r\nNew,a\x01z\r\n") << 1
            << QStringList{QStringLiteral(
                   "2 New refused: the value of BACnet_IP_Device_Name holds a character "
                   "that cannot be saved")}
            << QStringList{QStringLiteral("New!absent")};
        // The sheet gives only one column, so the other values would have to come from the old
        // file, which cannot be parsed. The row is refused and the broken file keeps its bytes.
        QTest::newRow("an unreadable ParGen.xml and some columns")
            << QByteArray("Name,BACnet_IP_Dev_Instance\r\nBroken,3\r\n") << 1
            << QStringList{QStringLiteral("2 Broken refused")}
            << QStringList{QStringLiteral("Broken!unchanged")};
        // With every column in the sheet nothing is needed from the old file, so a configuration
        // that cannot be parsed can be replaced. This is the counterpart of the row above.
        QTest::newRow("an unreadable ParGen.xml and every column")
            << h + Row(QStringLiteral("Broken"), QStringLiteral("inst=3")).toUtf8() << 0
            << QStringList{QStringLiteral("2 Broken updated")}
            << QStringList{QStringLiteral("Broken=inst=3")};
        QTest::newRow("blank lines")
            << QByteArray("\r\nName,BACnet_IP_Dev_Instance\r\n\r\nNew,4\r\n\r\n") << 0
            << QStringList{QStringLiteral("4 New created")}
            << QStringList{QStringLiteral("New=inst=4")};
        QTest::newRow("byte-order mark and LF line ends")
            << QByteArray("\xEF\xBB\xBFName,BACnet_IP_Dev_Instance\nNew,4\n") << 0
            << QStringList{QStringLiteral("2 New created")}
            << QStringList{QStringLiteral("New=inst=4")};

        // Location is a free column and no setting. It must not upset the reading of the columns
        // behind it, so the instance still arrives as 4.
        QTest::newRow("a column that is no key is not read")
            << QByteArray("Name,Location,BACnet_IP_Dev_Instance\r\nNew,Boiler room,4\r\n") << 0
            << QStringList{QStringLiteral("2 New created")}
            << QStringList{QStringLiteral("New=inst=4"), old};
        QTest::newRow("a spreadsheet's empty rows")
            << QByteArray("Name,BACnet_IP_Dev_Instance\r\n,\r\nNew,4\r\n , \r\n,\r\n") << 0
            << QStringList{QStringLiteral("3 New created")}
            << QStringList{QStringLiteral("New=inst=4")};
        // Blanks and tabs around a plain cell are cut off, for the name as well as the value. Old
        // with " 5 " therefore equals what is saved and is unchanged, not updated.
        QTest::newRow("blanks around a name and a value")
            << QByteArray("Name,BACnet_IP_Dev_Instance\r\n R01 , 4\t\r\n Old ,\t5 \r\n") << 0
            << QStringList{QStringLiteral("2 R01 created"), QStringLiteral("3 Old unchanged")}
            << QStringList{QStringLiteral("R01=inst=4"), old};

        // The whole sheet refused: nothing is written, not even its good rows.
        QTest::newRow("no Name column")
            << QByteArray("BACnet_IP_Port\r\n1\r\n") << 2 << QStringList{} << QStringList{old};
        QTest::newRow("Name twice") << QByteArray("Name,BACnet_IP_Port,Name\r\nNew,1,New\r\n") << 2
                                    << QStringList{} << QStringList{QStringLiteral("New!absent")};
        QTest::newRow("a column twice")
            << QByteArray("Name,BACnet_IP_Port,BACnet_IP_Port\r\nNew,1,2\r\n") << 2 << QStringList{}
            << QStringList{QStringLiteral("New!absent")};
        // The error comes only after a row that is valid by itself. New must still be absent, so
        // the whole sheet has to be parsed before the first file is written.
        QTest::newRow("an unclosed quote after a good row")
            << QByteArray("Name,BACnet_IP_Dev_Instance\r\nNew,1\r\n\"Other,2\r\n") << 2
            << QStringList{}
            << QStringList{QStringLiteral("New!absent"), QStringLiteral("Other!absent")};
        QTest::newRow("not UTF-8")
            << QByteArray("Name\r\nN\xE9w\r\n") << 2 << QStringList{} << QStringList{old};
        QTest::newRow("an empty sheet") << QByteArray() << 2 << QStringList{} << QStringList{old};
    }
    void import() {
        QFETCH(QByteArray, sheet);
        QFETCH(int, exitCode);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, files);
        const QString projects = Fresh(QStringLiteral("import"));
        QVERIFY(Write_File(projects + QStringLiteral("/Old/ParGen.xml"),
                           Settings(QStringLiteral("inst=5 name=old"))));
        const QByteArray broken = "<Par_Gen><BACnet_IP_IP1>";
        QVERIFY(Write_File(projects + QStringLiteral("/Broken/ParGen.xml"), broken));
        // Fixtures written by hand have no bin folder, but the check at the end asks for one in
        // each configuration that is expected to hold settings.
        QVERIFY(QDir().mkpath(projects + QStringLiteral("/Old/bin")) &&
                QDir().mkpath(projects + QStringLiteral("/Broken/bin")));
        const QString csv = Dir.filePath(QStringLiteral("sheet%1.csv").arg(++Made));
        QVERIFY(Write_File(csv, sheet));

        // The rows' values are the dialog's defaults, whose BACnet/IP and MS/TP
        // networks are both 1: every new configuration clashes. --force writes
        // them all the same; the clash check has its own tests.
        // --partial: each row on its own; all or nothing has its own test.
        const TRun run = Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), csv,
                                   projects, QStringLiteral("--json"), QStringLiteral("--force"),
                                   QStringLiteral("--partial")});
        // The table gives 0 for rows that all went well. If the resulting site has a clash, which
        // --force lets through, the tool returns 1 all the same; only a 0 is adjusted, so an
        // expected 1 or 2 stays strict.
        const bool clashes = !run.Json()[QStringLiteral("clashes")].toArray().isEmpty();
        QCOMPARE(run.Exit, exitCode == 0 && clashes ? 1 : exitCode);
        QStringList outcomes;
        for (const QJsonValue &r : run.Json()[QStringLiteral("rows")].toArray()) {
            QString line = QString::number(r[QStringLiteral("line")].toInt()) + u' ' +
                           r[QStringLiteral("name")].toString() + u' ' +
                           r[QStringLiteral("outcome")].toString();
            // A row refused for an unreadable file: the reader's words vary.
            if (r[QStringLiteral("outcome")] == QStringLiteral("refused") &&
                !r[QStringLiteral("name")].toString().startsWith(QStringLiteral("Broken")))
                line += QStringLiteral(": ") + r[QStringLiteral("message")].toString();
            outcomes << line;
        }
        QCOMPARE(outcomes, rows);
        if (exitCode == 2) QVERIFY(!run.Err.isEmpty());

        for (const QString &file : files) {
            // Three forms: "NAME!absent" for a folder that must not exist, "NAME!unchanged" for
            // the broken file that must keep its bytes, and "NAME=CHANGES" for a complete file
            // built from the defaults.
            if (file.endsWith(QStringLiteral("!absent"))) {
                QVERIFY2(!QFileInfo::exists(projects + u'/' + file.section(u'!', 0, 0)),
                         qPrintable(file));
            } else if (file.endsWith(QStringLiteral("!unchanged"))) {
                QCOMPARE(Read_File(projects + u'/' + file.section(u'!', 0, 0) +
                                   QStringLiteral("/ParGen.xml")),
                         broken);
            } else {
                const QString name = file.section(u'=', 0, 0);
                // The whole file is compared byte for byte, so a value that changed without being
                // in the sheet fails as well. Everything after the first "=" counts as changes, in
                // which "=" occurs again.
                QCOMPARE(Read_File(projects + u'/' + name + QStringLiteral("/ParGen.xml")),
                         Settings(file.section(u'=', 1)));
                // Made as New makes a configuration: with an empty bin folder.
                QVERIFY(QFileInfo(projects + u'/' + name + QStringLiteral("/bin")).isDir());
            }
        }
        // Nothing else appeared in the folder.
        QStringList expected{QStringLiteral("Broken"), QStringLiteral("Old")};
        // Takes the second word of an outcome such as "2 New created", which works because no row
        // here creates a configuration with a blank in its name. Hidden entries are listed too, so
        // a temporary file left behind would be noticed.
        for (const QString &row : rows)
            if (row.contains(QStringLiteral(" created"))) expected << row.section(u' ', 1, 1);
        QStringList present =
            QDir(projects).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        expected.sort();
        present.sort();
        QCOMPARE(present, expected);
    }

    // --csv, then --import: the same ParGen.xml files, byte for byte, whether
    // into an empty folder or back over the configurations themselves; an
    // edited cell changes that one value.
    void csvRoundTrip() {
        const QString projects = Fresh(QStringLiteral("round"));
        // A QVERIFY that fails in here returns from the lambda only. The test goes on and is still
        // reported as failed.
        auto save = [&projects](const QString &name, const ParGen_Values &values) {
            QVERIFY(Write_File(projects + u'/' + name + QStringLiteral("/ParGen.xml"),
                               ParGen_Bytes(values)));
        };
        save(QStringLiteral("Plant 1"),
             Settings_Values(QStringLiteral("inst=007 ip=10.0.0.1 mask=255.0.0.0 gw=10.0.0.254")));
        // Values chosen to be hard on a sheet: -1 for no rate, a device name with an equals sign,
        // comma, quotes, line break and an accented letter, and an address octet with a blank in
        // front. The folder name has quotes and a comma as well.
        ParGen_Values odd = Settings_Values(QStringLiteral("baud=-1 par=2 port=0 mif=100"));
        odd[PG_Device_Name] = QStringLiteral("=a,b \"c\"\r\nd\u00e9");
        odd[PG_IP4] = QStringLiteral(" 12");
        save(QStringLiteral("x,\"y\""), odd);
        ParGen_Values empty =
            Settings_Values(QStringLiteral("port=10000")); // fails a check: exported all the same
        // The failing port and the empty name are in one configuration. It gets a row in the
        // export but is refused on the way back in, which the two imports below have to allow for.
        empty[PG_Device_Name] = QString();
        save(QStringLiteral("Empty name"), empty);
        QDir().mkpath(projects + QStringLiteral("/Unsaved/bin"));
        QVERIFY(Write_File(projects + QStringLiteral("/Broken/ParGen.xml"), "<Par_Gen>"));
        const QMap<QString, QByteArray> before = Settings_Files(projects);

        const QString sheet = Dir.filePath(QStringLiteral("round.csv"));
        const TRun out =
            Run_Tool({QStringLiteral("site"), projects, QStringLiteral("--csv"), sheet});
        QCOMPARE(out.Exit, 1); // the failing check and the unreadable file
        QVERIFY(out.Err.contains("Unsaved: no row"));
        QVERIFY(out.Err.contains("Broken: no row"));
        const QByteArray bytes = Read_File(sheet);
        QVERIFY(bytes.startsWith(Export_Header.toUtf8()));
        QList<TCsv_Record> records;
        QString error;
        QVERIFY2(Parse_Csv(bytes, &records, &error), qPrintable(error));
        // Unsaved and Broken have no values to show, so they get a message each and no row.
        QCOMPARE(records.size(), 4); // header and three rows

        // Into an empty folder.
        const QString copy = Fresh(QStringLiteral("copy"));
        // --partial keeps the refused row for "Empty name" from holding back the other two, and
        // --force writes in spite of the clash between the default networks, both 1.
        const TRun in = Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), sheet, copy,
                                  QStringLiteral("--force"), QStringLiteral("--partial")});
        QCOMPARE(in.Exit, 1); // "Empty name" fails its check; --partial writes the others
        QVERIFY(in.Out.contains("\"Empty name\": refused: Error BACnet/IP!! PORT"));
        for (const QString &name : {QStringLiteral("Plant 1"), QStringLiteral("x,\"y\"")})
            QCOMPARE(Read_File(copy + u'/' + name + QStringLiteral("/ParGen.xml")),
                     before.value(name));

        // Back over the configurations: nothing changes.
        const TRun back =
            Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), sheet, projects});
        // Without --partial here: the two rows are compared with the files and found equal, and
        // the third is refused, so either way nothing is written.
        QCOMPARE(back.Out.count("unchanged"), 2);
        QCOMPARE(Settings_Files(projects), before);

        // One cell edited.
        QList<QStringList> rows;
        for (const TCsv_Record &r : records)
            rows << r.Fields;
        const int column = Site_Sheet_Header().indexOf(QStringLiteral("BACnet_MSTP_Network"));
        QCOMPARE(rows[1][0], QStringLiteral("Empty name"));
        // Gives "Empty name" a valid port in place of 10000. The import below runs without
        // --partial, and one refused row would hold back the edit that the test is about.
        rows[1][Site_Sheet_Header().indexOf(QStringLiteral("BACnet_IP_Port"))] =
            QStringLiteral("47808");
        // Row 2 is "Plant 1", since the export lists "Empty name" first. The column is looked up
        // by its key, so a new column in the sheet does not shift the edit.
        rows[2][column] = QStringLiteral("42");
        QVERIFY(Write_File(sheet, Csv_Bytes(rows)));
        const TRun edited =
            Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), sheet, projects,
                      QStringLiteral("--json"), QStringLiteral("--force")});
        QCOMPARE(edited.Exit, 1); // the defaults' networks clash; --force writes all the same
        QStringList outcomes;
        for (const QJsonValue &r : edited.Json()[QStringLiteral("rows")].toArray())
            outcomes << r[QStringLiteral("name")].toString() + u' ' +
                            r[QStringLiteral("outcome")].toString();
        QCOMPARE(outcomes, (QStringList{QStringLiteral("Empty name updated"),
                                        QStringLiteral("Plant 1 updated"),
                                        QStringLiteral("x,\"y\" unchanged")}));
        // Built again from the original text with just the one value replaced. Comparing bytes
        // shows that the instance is still 007 and not 7 after going through the sheet.
        ParGen_Values plant =
            Settings_Values(QStringLiteral("inst=007 ip=10.0.0.1 mask=255.0.0.0 gw=10.0.0.254"));
        plant[PG_MSTP_Network] = QStringLiteral("42");
        QCOMPARE(Read_File(projects + QStringLiteral("/Plant 1/ParGen.xml")), ParGen_Bytes(plant));
        QCOMPARE(Read_File(projects + QStringLiteral("/x,\"y\"/ParGen.xml")),
                 before.value(QStringLiteral("x,\"y\"")));
        QVERIFY(!QFileInfo::exists(projects + QStringLiteral("/Unsaved/ParGen.xml")));
        QCOMPARE(Read_File(projects + QStringLiteral("/Broken/ParGen.xml")),
                 QByteArray("<Par_Gen>"));
    }

    // The sheet's free columns and whole addresses: imported into notes.conf and
    // the settings, exported as they came, imported again unchanged; an edit of
    // a remark alone is a change; an address that is not four parts, or given
    // whole and in octets at once, is refused.
    void sheetNotesAndWholeAddresses() {
        const QString projects = Fresh(QStringLiteral("notes"));
        const QString sheet = Dir.filePath(QStringLiteral("notes%1.csv").arg(Made));
        const QString row =
            Export_Row(QStringLiteral("P1"),
                       QStringLiteral("ip=10.4.0.17 mask=255.255.252.0 "
                                      "gw=10.4.0.1 inst=41 ipnet=4 mstpnet=41"),
                       QStringLiteral("Plant room 2, panel P4"), QStringLiteral("fed from UPS 3"));
        QVERIFY(Write_File(sheet, (Export_Header + row).toUtf8()));
        TRun in = Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), sheet, projects});
        QVERIFY2(in.Exit == 0, in.Out.constData());
        // Read back through the library, which brings both parts together: the addresses from the
        // settings and the two texts from the notes kept beside them.
        const TSite_Configuration p1 = Read_Site_Configuration(projects, QStringLiteral("P1"));
        QCOMPARE(Dotted_Address(p1.Record.IP_Address), QStringLiteral("10.4.0.17"));
        QCOMPARE(Dotted_Address(p1.Record.IP_Mask), QStringLiteral("255.255.252.0"));
        QCOMPARE(p1.Notes.Location, QStringLiteral("Plant room 2, panel P4"));
        QCOMPARE(p1.Notes.Remarks, QStringLiteral("fed from UPS 3"));

        const QString out = Dir.filePath(QStringLiteral("notes-out%1.csv").arg(Made));
        QCOMPARE(Run_Tool({QStringLiteral("site"), projects, QStringLiteral("--csv"), out}).Exit,
                 0);
        // The sheet written by the test and the one exported by the tool are the same bytes, so
        // Export_Row follows the real format and whole addresses survive the way in and out.
        QCOMPARE(Read_File(out), (Export_Header + row).toUtf8());
        in = Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), out, projects});
        QVERIFY2(in.Out.contains("\"P1\": unchanged"), in.Out.constData());

        QByteArray edited = Read_File(out);
        edited.replace("fed from UPS 3", "fed from UPS 4");
        QVERIFY(Write_File(out, edited));
        in = Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), out, projects});
        // No setting differs, only a remark. It has to count as a change nevertheless, be shown as
        // old and new text, and be saved.
        QVERIFY2(in.Out.contains("Remarks: fed from UPS 3 -> fed from UPS 4"), in.Out.constData());
        QCOMPARE(Read_Site_Configuration(projects, QStringLiteral("P1")).Notes.Remarks,
                 QStringLiteral("fed from UPS 4"));

        // Not four parts: the row is refused, nothing written.
        QByteArray bad = Read_File(out);
        // Three parts instead of four. A cell like this must not be filled up with a guess,
        // because every octet behind the gap would be in doubt.
        bad.replace("10.4.0.17", "10.4.17");
        QVERIFY(Write_File(out, bad));
        in = Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), out, projects});
        QCOMPARE(in.Exit, 1);
        QVERIFY2(in.Out.contains("BACnet_IP_Address \"10.4.17\" is not four numbers"),
                 in.Out.constData());
        // Whole and in octets at once: the header is refused.
        QVERIFY(Write_File(out, "Name,BACnet_IP_Address,BACnet_IP_IP1\r\nP1,10.4.0.17,10\r\n"));
        in = Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), out, projects});
        // The status is 2 and not 1: a fault in the header refuses the sheet as a whole, while a
        // bad address refuses only its row.
        QCOMPARE(in.Exit, 2);
        QVERIFY2(in.Err.contains("gives \"BACnet_IP_IP1\" twice"), in.Err.constData());
    }

    // A dry run shows the whole site as it will be: the clashes the sheet does
    // not touch as well, and how many the site will have.
    void dryRunShowsTheSite() {
        const QString projects = Site(QStringLiteral("A: inst=7; B: inst=7; C"));
        const QString sheet = Dir.filePath(QStringLiteral("dry%1.csv").arg(Made));
        // The later mstpnet=101 wins over the 103 of Baseline(2) and is the trunk of A. Both
        // routers have MAC address 0, so this one cell adds two clashes, mstp-network and
        // mstp-mac. With the instance 7 that A and B already shared the site would have 3.
        QVERIFY(Write_File(
            sheet, (Header + Row(QStringLiteral("C"), Baseline(2) + QStringLiteral(" mstpnet=101")))
                       .toUtf8()));
        const TRun run = Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), sheet,
                                   projects, QStringLiteral("--dry-run")});
        // Lines that begin with "site clash" are about what the sheet does not touch. The clash
        // that the sheet causes has the plain word "clash".
        QVERIFY2(run.Out.contains("site clash [device-instance]"), run.Out.constData());
        QVERIFY2(run.Out.contains("clash [mstp-network]"), run.Out.constData());
        QVERIFY2(run.Out.contains("the site after the import: 3 clashes"), run.Out.constData());
    }

    // A hand-edited file without some keys is exported as the dialog shows it.
    void csvShowsDefaultsForAbsentValues() {
        const QString projects = Fresh(QStringLiteral("absent"));
        // Only the instance is in the file. The other cells of the expected row come from the
        // defaults, because Export_Row starts from them and changes nothing but inst.
        QVERIFY(
            Write_File(projects + QStringLiteral("/A/ParGen.xml"),
                       "<Par_Gen><BACnet_IP_Dev_Instance>12</BACnet_IP_Dev_Instance></Par_Gen>"));
        const QString sheet = Dir.filePath(QStringLiteral("absent.csv"));
        QCOMPARE(Run_Tool({QStringLiteral("site"), projects, QStringLiteral("--csv"), sheet}).Exit,
                 1); // network 1 = MS/TP 1
        QCOMPARE(
            Read_File(sheet),
            (Export_Header + Export_Row(QStringLiteral("A"), QStringLiteral("inst=12"))).toUtf8());
    }

    // ---- The MS/TP trunks behind the routers ----------------------------------

    void devices_data() {
        // Adds a device list to the site. A list line is network, MAC address, instance and an
        // optional name, and the numbers behind "lines" in the results are lines of that list. A
        // sits on trunk 101 and B on 102, both with MAC address 0 and Max Master 127 unless the
        // row changes them.
        QTest::addColumn<QString>("configurations"); // as site(); A's MS/TP network is 101
        QTest::addColumn<QByteArray>("devices");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("clashes");
        const QStringList none;
        QTest::newRow("devices on their own trunks")
            << "A; B" << QByteArray("101,5,9001,ahu1\n102,6,9002\n101,127,9003\n") << 0
            << QStringList{QStringLiteral("warning mstp-round 101 A lines 1,3"),
                           QStringLiteral("warning mstp-round 102 B lines 2"),
                           QStringLiteral("warning max-master-high 102 B")};
        QTest::newRow("a device with its router's MAC")
            << "A" << QByteArray("101,0,9001\n") << 1
            << QStringList{QStringLiteral("mstp-mac 101:0 A lines 1"),
                           QStringLiteral("warning mstp-round 101 A lines 1"),
                           QStringLiteral("warning max-master-high 101 A")};
        // The router is not part of this clash, so there is no name in front of the line numbers,
        // and the expected text has two blanks there.
        QTest::newRow("two devices with one MAC")
            << "A" << QByteArray("101,5,9001\n101,5,9002\n") << 1
            << QStringList{QStringLiteral("mstp-mac 101:5  lines 1,2"),
                           QStringLiteral("warning mstp-round 101 A lines 1,2"),
                           QStringLiteral("warning max-master-high 101 A")};
        // A MAC address has to be unique only within its trunk, so address 5 on 101 and on 102 is
        // no clash.
        QTest::newRow("one MAC on two trunks")
            << "A; B" << QByteArray("101,5,1\n102,5,2\n") << 0
            << QStringList{QStringLiteral("warning mstp-round 101 A lines 1"),
                           QStringLiteral("warning mstp-round 102 B lines 2"),
                           QStringLiteral("warning max-master-high 101 A"),
                           QStringLiteral("warning max-master-high 102 B")};
        // Both devices are above 20, but the clash is given once, with the highest address that is
        // out of reach, 35, and its line. The next row sets Max Master to just that number, which
        // is enough.
        QTest::newRow("Max Master below a master on the trunk")
            << "A: mm=20" << QByteArray("101,21,9001\n101,35,9002\n") << 1
            << QStringList{QStringLiteral("max-master 35 A lines 2"),
                           QStringLiteral("warning mstp-round 101 A lines 1,2")};
        QTest::newRow("Max Master reaching the highest master")
            << "A: mm=35" << QByteArray("101,21,9001\n101,35,9002\n") << 0
            << QStringList{QStringLiteral("warning mstp-round 101 A lines 1,2")};
        // Masters use the addresses up to 127, and 128 and 254 belong to slaves, which never hold
        // the token. They do not call for a higher Max Master. The highest master is the router
        // itself at 0, so 20 is even reported as higher than needed.
        QTest::newRow("slaves above Max Master")
            << "A: mm=20" << QByteArray("101,128,9001\n101,254,9002\n") << 0
            << QStringList{QStringLiteral("warning mstp-round 101 A lines 1,2"),
                           QStringLiteral("warning max-master-high 101 A")};
        QTest::newRow("a device's instance is a router's")
            << "A: inst=7" << QByteArray("101,5,7\n") << 1
            << QStringList{QStringLiteral("device-instance 7 A lines 1"),
                           QStringLiteral("warning mstp-round 101 A lines 1"),
                           QStringLiteral("warning max-master-high 101 A")};
        QTest::newRow("two devices with one instance on different trunks")
            << "A; B" << QByteArray("101,5,7\n102,5,7\n") << 1
            << QStringList{QStringLiteral("device-instance 7  lines 1,2"),
                           QStringLiteral("warning mstp-round 101 A lines 1"),
                           QStringLiteral("warning mstp-round 102 B lines 2"),
                           QStringLiteral("warning max-master-high 101 A"),
                           QStringLiteral("warning max-master-high 102 B")};
        QTest::newRow("a device's name is a router's")
            << "A: name=ahu" << QByteArray("101,5,9,ahu\n") << 1
            << QStringList{QStringLiteral("device-name ahu A lines 1"),
                           QStringLiteral("warning mstp-round 101 A lines 1"),
                           QStringLiteral("warning max-master-high 101 A")};
        QTest::newRow("device names differing only in case")
            << "A; B" << QByteArray("101,5,9,AHU\n102,6,10,ahu\n") << 0
            << QStringList{QStringLiteral("warning device-name-case ahu  lines 1,2"),
                           QStringLiteral("warning mstp-round 101 A lines 1"),
                           QStringLiteral("warning mstp-round 102 B lines 2"),
                           QStringLiteral("warning max-master-high 101 A"),
                           QStringLiteral("warning max-master-high 102 B")};
        QTest::newRow("header, comments and blanks")
            << "A: inst=7"
            << QByteArray("mstp_network,mac,instance,name\n# trunk 1\n 101 , 5 , 7 # fan\n") << 1
            << QStringList{QStringLiteral("device-instance 7 A lines 3"),
                           QStringLiteral("warning mstp-round 101 A lines 3"),
                           QStringLiteral("warning max-master-high 101 A")};
        // The device has the MAC address and the instance of A, yet nothing is reported about it,
        // not even that its trunk has no router. The status 1 is for the check that A fails on
        // port 10000.
        QTest::newRow("a failing configuration is left out of the trunk")
            << "A: port=10000" << QByteArray("101,0,201\n") << 1 << none;
        // 1000 is the BACnet/IP network of A and B, so devices with MS/TP addresses cannot be on
        // it. This is given as a rule of its own and not as a trunk without a router, the case of
        // the next row.
        QTest::newRow("devices on a BACnet/IP network")
            << "A; B" << QByteArray("101,5,9001\n1000,6,9002\n1000,7,9003\n") << 1
            << QStringList{QStringLiteral("devices-ip-network 1000 A,B lines 2,3"),
                           QStringLiteral("warning mstp-round 101 A lines 1"),
                           QStringLiteral("warning max-master-high 101 A")};
        QTest::newRow("devices on a trunk no router leads to")
            << "A" << QByteArray("101,5,9001\n7,6,9002\n") << 1
            << QStringList{QStringLiteral("devices-no-router 7  lines 2"),
                           QStringLiteral("warning mstp-round 101 A lines 1"),
                           QStringLiteral("warning max-master-high 101 A")};
    }
    void devices() {
        QFETCH(QString, configurations);
        QFETCH(QByteArray, devices);
        QFETCH(int, exitCode);
        QFETCH(QStringList, clashes);
        const QString projects = Site(configurations);
        const QString list = Dir.filePath(QStringLiteral("devices%1.csv").arg(++Made));
        QVERIFY(Write_File(list, devices));
        // The file form is run first and then the same bytes through standard input with "-". Line
        // numbers are part of the compared texts, so both ways have to count lines alike.
        const TRun run = Run_Tool({QStringLiteral("site"), projects, QStringLiteral("--devices"),
                                   list, QStringLiteral("--json")});
        QCOMPARE(run.Exit, exitCode);
        QCOMPARE(Clash_List(run.Json()), clashes);
        // The same list from standard input.
        QCOMPARE(Clash_List(Run_Tool({QStringLiteral("site"), projects, QStringLiteral("--devices"),
                                      QStringLiteral("-"), QStringLiteral("--json")},
                                     devices)
                                .Json()),
                 clashes);
    }

    void devicesList_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("count");     // devices read
        QTest::addColumn<int>("errorLine"); // 0: accepted
        // The lowest and highest values that are accepted, all in two lines: network 1 and 65534,
        // MAC address 0 and 254, instance 0 and 4194302. The rows below go one step beyond these
        // limits. A name may hold a blank.
        QTest::newRow("names optional") << QByteArray("1,0,0\n65534,254,4194302,x y\n") << 2 << 0;
        QTest::newRow("empty") << QByteArray("# nothing\n\n") << 0 << 0;
        QTest::newRow("network 0") << QByteArray("0,1,1\n") << 0 << 1;
        QTest::newRow("network 65535") << QByteArray("1,1,1\n65535,1,1\n") << 0 << 2;
        QTest::newRow("MAC 255") << QByteArray("1,255,1\n") << 0 << 1;
        QTest::newRow("instance 4194303") << QByteArray("1,1,4194303\n") << 0 << 1;
        QTest::newRow("two fields") << QByteArray("\n1,1\n") << 0 << 2;
        QTest::newRow("five fields") << QByteArray("1,1,1,a,b\n") << 0 << 1;
        // A header is accepted only before the first device, as devices_data has it. Further down
        // its words are read as a device and refused.
        QTest::newRow("a header in the middle")
            << QByteArray("1,1,1\nmstp_network,mac,instance\n") << 0 << 2;
    }
    void devicesList() {
        QFETCH(QByteArray, text);
        QFETCH(int, count);
        QFETCH(int, errorLine);
        QList<TSite_Device> read;
        QString error;
        QCOMPARE(Parse_Site_Devices(text, &read, &error), errorLine == 0);
        if (errorLine == 0)
            QCOMPARE(read.size(), count);
        else
            QVERIFY2(error.startsWith(QStringLiteral("line %1:").arg(errorLine)),
                     qPrintable(error));
    }

    void next_data() {
        QTest::addColumn<QString>("configurations");
        QTest::addColumn<QStringList>("options"); // "@R" a reserved list "1\n", "@D" devices
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("values");
        // The search starts behind the highest number in use, not at the first gap: with 0 and 2
        // taken the answer is 3 and not 1.
        QTest::newRow("instance") << "A: inst=0; B: inst=2" << QStringList{} << "instance" << 3
                                  << "3 4 5";
        // The device list written by next() has one device with instance 3, so the search goes on
        // from 4 instead of 3.
        QTest::newRow("instance, reserved and devices")
            << QStringLiteral("A: inst=0; B: inst=2")
            << QStringList{QStringLiteral("--reserved"), QStringLiteral("@R"),
                           QStringLiteral("--devices"), QStringLiteral("@D")}
            << QStringLiteral("instance") << 2 << QStringLiteral("4 5");
        // B has no settings, and a placeholder for them must not count as a number in use. Only
        // the 0 of A does, so 1 comes next.
        QTest::newRow("a configuration without settings counts nothing")
            << "A: inst=0; B!nofile" << QStringList{} << "instance" << 1 << "1";
        // Here B fails its check and still counts. This differs from the clash checks, which leave
        // such a configuration out: its number may already be taken, and offering 1 again would
        // prepare a clash.
        QTest::newRow("a failing configuration counts")
            << "A: inst=0; B: inst=1 port=10000" << QStringList{} << "instance" << 1 << "2";
        QTest::newRow("mstp-network counts IP networks too")
            << "A: ipnet=1 mstpnet=2; B: ipnet=1 mstpnet=4" << QStringList{} << "mstp-network" << 2
            << "5 6";
        QTest::newRow("the site's own numbering, each kind")
            << QStringLiteral("A: inst=10001 ipnet=1001 mstpnet=2001; B: inst=10040 ipnet=1003 "
                              "mstpnet=2040; C: inst=10002 ipnet=1002 mstpnet=2002")
            << QStringList{} << QStringLiteral("instance") << 2 << QStringLiteral("10041 10042");
        QTest::newRow("the site's own numbering, MS/TP")
            << QStringLiteral("A: inst=10001 ipnet=1001 mstpnet=2001; B: inst=10040 ipnet=1003 "
                              "mstpnet=2040")
            << QStringList{} << QStringLiteral("mstp-network") << 1 << QStringLiteral("2041");
        // Each kind goes on with its own series. The highest BACnet/IP network is 1003, so 1004 is
        // next, although the trunks go up to 2040.
        QTest::newRow("the site's own numbering, BACnet/IP")
            << QStringLiteral("A: inst=10001 ipnet=1001 mstpnet=2001; B: inst=10040 ipnet=1003 "
                              "mstpnet=2040")
            << QStringList{} << QStringLiteral("ip-network") << 1 << QStringLiteral("1004");
        // The search starts behind 1001, the highest BACnet/IP network. 1002 and 1004 are trunks
        // and are passed over, which leaves 1003 and 1005. Both kinds share one range of numbers.
        QTest::newRow("never a number of the other kind")
            << QStringLiteral("A: ipnet=1001 mstpnet=1002; B: ipnet=1001 mstpnet=1004")
            << QStringList{} << QStringLiteral("ip-network") << 2 << QStringLiteral("1003 1005");
        QTest::newRow("--from, past numbers in use")
            << QStringLiteral("A: inst=20000; B: inst=20001; C: inst=5")
            << QStringList{QStringLiteral("--from"), QStringLiteral("20000")}
            << QStringLiteral("instance") << 2 << QStringLiteral("20002 20003");
        // --from replaces the start behind the highest number, so the gaps come into play: 0 is
        // taken, 1 is free, 2 is taken, 3 is free.
        QTest::newRow("--from below the numbers in use fills the gaps")
            << QStringLiteral("A: inst=0; B: inst=2")
            << QStringList{QStringLiteral("--from"), QStringLiteral("0")}
            << QStringLiteral("instance") << 2 << QStringLiteral("1 3");
        // The trunks 2 and 4 belong to the routers and 3 to the device list. With 1 as the
        // BACnet/IP network itself, the first free number is 5.
        QTest::newRow("ip-network counts the trunks of devices")
            << QStringLiteral("A: ipnet=1 mstpnet=2; B: ipnet=1 mstpnet=4")
            << QStringList{QStringLiteral("--devices"), QStringLiteral("@D")}
            << QStringLiteral("ip-network") << 2 << QStringLiteral("5 6");
    }
    void next() {
        QFETCH(QString, configurations);
        QFETCH(QStringList, options);
        QFETCH(QString, what);
        QFETCH(int, count);
        QFETCH(QString, values);
        const QString projects = Site(configurations);
        // Written for every row, whether its options use them or not. They are plain files
        // directly in PROJECTS, and since they have no folder they do not count as configurations.
        QVERIFY(Write_File(projects + QStringLiteral("/reserved"), "1\n"));
        QVERIFY(Write_File(projects + QStringLiteral("/devices"), "3,5,3\n"));
        options.replaceInStrings(QStringLiteral("@R"), projects + QStringLiteral("/reserved"));
        options.replaceInStrings(QStringLiteral("@D"), projects + QStringLiteral("/devices"));
        const TRun run =
            Run_Tool(QStringList{QStringLiteral("site"), projects, QStringLiteral("--next"), what,
                                 QStringLiteral("--count"), QString::number(count)} +
                     options);
        QCOMPARE(run.Exit, 0);
        // The plain form prints one number to a line, so a script can read it directly. The JSON
        // form below must give the same numbers as integers.
        QCOMPARE(QString::fromUtf8(run.Out).split(u'\n', Qt::SkipEmptyParts).join(u' '), values);
        const TRun json =
            Run_Tool(QStringList{QStringLiteral("site"), projects, QStringLiteral("--next"), what,
                                 QStringLiteral("--json"), QStringLiteral("--count"),
                                 QString::number(count)} +
                     options);
        QStringList list;
        for (const QJsonValue &v : json.Json()[QStringLiteral("values")].toArray())
            list << QString::number(v.toInt());
        QCOMPARE(list.join(u' '), values);
    }

    // bin/bank.bin that is not the image ParGen.xml builds today.
    void imageStale() {
        const QString projects = Site(QStringLiteral("A"));
        // Runs the tool anew on each call, so the answer always reflects the files as they are at
        // that moment. Only the warnings of the first configuration are looked at, which is the
        // only one here.
        auto stale = [&projects]() {
            const TRun run = Run_Tool({QStringLiteral("site"), projects, QStringLiteral("--json")});
            return Warning_Ids(run.Json()[QStringLiteral("configurations")]
                                   .toArray()[0]
                                   .toObject()[QStringLiteral("warnings")]
                                   .toArray())
                .contains(QStringLiteral("image-stale"));
        };
        // A missing image is not an outdated one, so a new configuration gives no warning.
        QVERIFY(!stale()); // no image yet
        const QString settings = projects + QStringLiteral("/A/ParGen.xml");
        QCOMPARE(Run_Tool({QStringLiteral("build"), settings,
                           projects + QStringLiteral("/A/bin/bank.bin")})
                     .Exit,
                 0);
        QVERIFY(!stale());
        // Changes the instance from 201 to 999 in the settings only. The image still holds the old
        // value, and the warning has to come from comparing contents; building again below takes
        // it away.
        QVERIFY(Write_File(settings, Settings(Baseline(0) + QStringLiteral(" inst=999"))));
        QVERIFY(stale());
        QCOMPARE(Run_Tool({QStringLiteral("build"), settings,
                           projects + QStringLiteral("/A/bin/bank.bin")})
                     .Exit,
                 0);
        QVERIFY(!stale());
    }

    // ---- The sheet loop ---------------------------------------------------------

    // --csv, then --import into an empty folder: the same ParGen.xml files, byte
    // for byte, with rates, parity names, either separator and text that a
    // spreadsheet would take for a formula; and back over the configurations
    // nothing changes.
    void sheetRoundTrip_data() {
        QTest::addColumn<QString>("separator");
        QTest::newRow("comma") << ",";
        QTest::newRow("semicolon") << ";";
    }
    void sheetRoundTrip() {
        QFETCH(QString, separator);
        const QString projects = Fresh(QStringLiteral("loop"));
        // Each entry is "FOLDER|name=DEVICE changes". The folder names and the device names begin
        // with the characters that a spreadsheet takes for a formula, or with an apostrophe, a
        // minus or a tab.
        const QStringList configurations = {
            QStringLiteral("=Plant|name==hyperlink(\"x\") baud=2 par=1"),
            QStringLiteral("+1 Plant|name=+cmd|calc baud=5 par=2"),
            QStringLiteral("-Plant|name=-2+3 baud=-1 par=-1"),
            QStringLiteral("@Plant|name=@sum(a1) baud=0 par=0"),
            QStringLiteral("'Quoted|name='quoted;a,b baud=3 par=2"),
            QStringLiteral("-12|name=-12 baud=4 par=1"),
            QStringLiteral("Plain|name=\tx\ry baud=1 par=0"),
        };
        QMap<QString, QByteArray> before;
        for (int i = 0; i < configurations.size(); ++i) {
            const QString name = configurations.at(i).section(u'|', 0, 0);
            ParGen_Values values = Settings_Values(
                QStringLiteral("ip=10.0.%1.1 mask=255.255.255.0 inst=%2 ipnet=%3 mstpnet=%4 "
                               "mif=2 mm=127 ")
                    .arg(i)
                    .arg(100 + i)
                    .arg(1000 + i)
                    .arg(2000 + i) +
                configurations.at(i).section(u'|', 1).section(u' ', 1));
            // mid(5) cuts off "name=". The name is set directly and not through the text of
            // changes, in which its special characters could be read in another way. It ends at
            // the first blank, so device names in this list hold none.
            values[PG_Device_Name] =
                configurations.at(i).section(u'|', 1).section(u' ', 0, 0).mid(5);
            before.insert(name, ParGen_Bytes(values));
            QVERIFY(Write_File(projects + u'/' + name + QStringLiteral("/ParGen.xml"),
                               before.value(name)));
        }

        const QString sheet = Dir.filePath(QStringLiteral("loop%1.csv").arg(++Made));
        const TRun out = Run_Tool({QStringLiteral("site"), projects, QStringLiteral("--csv"), sheet,
                                   QStringLiteral("--separator"), separator});
        QCOMPARE(out.Exit, 0);
        const QByteArray bytes = Read_File(sheet);
        QVERIFY(
            bytes.startsWith(QByteArray(Site_Sheet_Header().join(separator).toUtf8() + "\r\n")));
        // What a spreadsheet shows: rates, parity names, no live formula.
        const QString text = QString::fromUtf8(bytes);
        // A text that starts with an apostrophe gets a second one, as in "''Quoted", so that
        // taking one off gives the original. Rates and parities appear as names although the
        // settings hold positions.
        for (const char *cell :
             {"'=Plant", "'=hyperlink", "'+1 Plant", "'+cmd", "'-Plant", "'-2+3", "'@Plant",
              "'@sum(a1)", "''Quoted", "38400", "115200", "EVEN", "ODD", "NONE"})
            QVERIFY2(text.contains(QLatin1String(cell)), cell);
        // The name -12 is a whole number, which a spreadsheet leaves as it is, so it gets no
        // apostrophe in spite of its minus sign.
        QVERIFY(text.contains(separator + QStringLiteral("-12") +
                              separator)); // a number stays a number
        QVERIFY(!text.contains(separator + QStringLiteral("=")) &&
                !text.contains(QStringLiteral("\n=")));

        const QString copy = Fresh(QStringLiteral("loopcopy"));
        // The import is not told the separator and has to find out itself whether the sheet uses
        // commas or semicolons.
        const TRun in = Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), sheet, copy});
        QVERIFY2(in.Exit == 0, in.Out.constData());
        QCOMPARE(Settings_Files(copy), before);
        const TRun back =
            Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), sheet, projects});
        QCOMPARE(back.Exit, 0);
        // Counting "unchanged" makes sure that every row was read and matched. Equal files alone
        // would also be the result of an import that found no rows.
        QCOMPARE(back.Out.count("unchanged"), configurations.size());
        QCOMPARE(Settings_Files(projects), before);
    }

    // The sheet's cells as a user types them, and what the import stores.
    void importCells_data() {
        QTest::addColumn<QByteArray>("sheet"); // the header and one row for "New"
        QTest::addColumn<QString>("outcome");  // "created" or the refusal's start
        QTest::addColumn<QString>("changes");  // what New is saved with, over the defaults
        QTest::addColumn<QString>("note");     // a note the row carries, or empty
        QTest::newRow("a baud rate")
            << QByteArray("Name,BACnet_MSTP_Baud\nNew,38400\n") << "created"
            << "baud=2"
            << "";
        // Small numbers are still taken as positions, so 3 is the fourth rate of the list. No rate
        // is that small, and the two ways of writing cannot be confused.
        QTest::newRow("an old list position")
            << QByteArray("Name,BACnet_MSTP_Baud\nNew,3\n") << "created"
            << "baud=3"
            << "";
        QTest::newRow("a rate the device has not")
            << QByteArray("Name,BACnet_MSTP_Baud\nNew,38401\n") << "refused: BACnet_MSTP_Baud"
            << ""
            << "";
        QTest::newRow("parity by name, any case")
            << QByteArray("Name,BACnet_MSTP_Par\nNew,even\n") << "created"
            << "par=2"
            << "";
        QTest::newRow("parity by old position")
            << QByteArray("Name,BACnet_MSTP_Par\nNew,1\n") << "created"
            << "par=1"
            << "";
        QTest::newRow("a parity the device has not")
            << QByteArray("Name,BACnet_MSTP_Par\nNew,MARK\n") << "refused: BACnet_MSTP_Par"
            << ""
            << "";
        // The field in quotes holds both characters that can separate columns, and neither may
        // split it, whichever of them the sheet uses.
        QTest::newRow("semicolons") << QByteArray("Name;BACnet_MSTP_Baud;BACnet_IP_Device_Name\r\n"
                                                  "New;19200;\"a;b,c\"\r\n")
                                    << "created"
                                    << "baud=1 name=a;b,c"
                                    << "";
        // The apostrophe is the mark that keeps a cell as text and is taken off again. The name
        // saved is "=cmd|x", which the changes write with two equals signs.
        QTest::newRow("a formula kept as text")
            << QByteArray("Name,BACnet_IP_Device_Name\nNew,'=cmd|x\n") << "created"
            << "name==cmd|x"
            << "";
        // The name is changed and not refused, but the user has to be told. The row carries
        // exactly one note, with the old and the new name.
        QTest::newRow("a device name in capitals")
            << QByteArray("Name,BACnet_IP_Device_Name\nNew,Boiler\n") << "created"
            << "name=boiler"
            << "device name \"Boiler\" is stored as \"boiler\"";
        QTest::newRow("a device name of 20 characters")
            << QByteArray("Name,BACnet_IP_Device_Name\nNew,boiler-room-north-2\n") << "created"
            << "name=boiler-room-nor"
            << "device name \"boiler-room-north-2\" is stored as";
        // CE A9 is the Greek capital omega, which has no place in Latin-1. Letter case and length
        // can be adjusted with a note; a character that would be lost refuses the row.
        QTest::newRow("a device name outside Latin-1")
            << QByteArray("Name,BACnet_IP_Device_Name\nNew,k\xCE\xA9\n")
            << "refused: the device name holds"
            << ""
            << "";
        QTest::newRow("Latin-1 letters are lower-cased")
            << QByteArray("Name,BACnet_IP_Device_Name\nNew,\xC3\x89t\xC3\xA9\n") << "created"
            << "name=\u00e9t\u00e9"
            << "is stored as";
    }
    void importCells() {
        QFETCH(QByteArray, sheet);
        QFETCH(QString, outcome);
        QFETCH(QString, changes);
        QFETCH(QString, note);
        const QString projects = Fresh(QStringLiteral("cells"));
        const QString csv = Dir.filePath(QStringLiteral("cells%1.csv").arg(++Made));
        QVERIFY(Write_File(csv, sheet));
        // --force: the defaults' networks clash (BACnet/IP and MS/TP both 1).
        const TRun run = Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), csv,
                                   projects, QStringLiteral("--json"), QStringLiteral("--force")});
        const QJsonObject row = run.Json()[QStringLiteral("rows")].toArray()[0].toObject();
        // The message is null for a row that went well, so "created" stands alone, while a refusal
        // reads "refused: ..." and can be compared by its beginning.
        const QString got =
            row[QStringLiteral("outcome")].toString() +
            (row[QStringLiteral("message")].isNull()
                 ? QString()
                 : QStringLiteral(": ") + row[QStringLiteral("message")].toString());
        QVERIFY2(got.startsWith(outcome), qPrintable(got));
        if (outcome == QStringLiteral("created")) {
            QCOMPARE(Read_File(projects + QStringLiteral("/New/ParGen.xml")), Settings(changes));
            const QJsonArray notes = row[QStringLiteral("notes")].toArray();
            // Exactly one note or none, so a name that is stored as it came must not be commented
            // on.
            QCOMPARE(notes.size(), note.isEmpty() ? 0 : 1);
            if (!note.isEmpty())
                QVERIFY2(notes[0].toString().contains(note), qPrintable(notes[0].toString()));
        } else {
            QVERIFY(!QFileInfo::exists(projects + QStringLiteral("/New")));
        }
    }

    // A sheet whose result would clash with what it creates or changes writes
    // nothing at all; --force writes it and still says so; --dry-run never writes.
    void importClashes_data() {
        // The same sheet is imported under four sets of options. The status is 1 in each, even
        // when --force writes the files, because the site then has clashes.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("written");
        // How the lines tell B's row and C's: held back, a row says what it would
        // have been; the dry run shows what it would write.
        QTest::addColumn<QString>("rowB");
        QTest::addColumn<QString>("rowC");
        QTest::newRow("refused") << QStringList{} << 1 << false
                                 << QStringLiteral("line 2: \"B\": would be updated\n")
                                 << QStringLiteral("line 3: \"C\": would be created\n");
        QTest::newRow("--force") << QStringList{QStringLiteral("--force")} << 1 << true
                                 << QStringLiteral("line 2: \"B\": updated\n")
                                 << QStringLiteral("line 3: \"C\": created\n");
        QTest::newRow("--dry-run") << QStringList{QStringLiteral("--dry-run")} << 1 << false
                                   << QStringLiteral("line 2: \"B\": updated\n")
                                   << QStringLiteral("line 3: \"C\": created\n");
        QTest::newRow("--dry-run --force")
            << QStringList{QStringLiteral("--dry-run"), QStringLiteral("--force")} << 1 << false
            << QStringLiteral("line 2: \"B\": updated\n")
            << QStringLiteral("line 3: \"C\": created\n");
    }
    void importClashes() {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(bool, written);
        QFETCH(QString, rowB);
        QFETCH(QString, rowC);
        const QString projects = Site(QStringLiteral("A; B"));
        const QMap<QString, QByteArray> before = Settings_Files(projects);
        const QString csv = Dir.filePath(QStringLiteral("clash%1.csv").arg(++Made));
        // B takes A's instance; C is new and fine; D is new with A's address.
        QVERIFY(Write_File(csv, "Name,BACnet_IP_Dev_Instance,BACnet_IP_IP4,BACnet_IP_Network,"
                                "BACnet_MSTP_Network,BACnet_IP_Device_Name\r\n"
                                "B,201,12,1000,102,dev1\r\n"
                                "C,300,30,1000,103,devc\r\n"
                                "D,301,11,1000,104,devd\r\n"));
        const TRun run = Run_Tool(QStringList{QStringLiteral("site"), QStringLiteral("--import"),
                                              csv, projects, QStringLiteral("--json")} +
                                  options);
        QCOMPARE(run.Exit, exitCode);
        const QJsonObject json = run.Json();
        // C is in neither clash. Under the first option set it is held back all the same, which is
        // why its row is expected to read "would be created".
        QCOMPARE(Clash_List(json), (QStringList{QStringLiteral("device-instance 201 A,B"),
                                                QStringLiteral("ip-address 192.168.0.11 A,D")}));
        QCOMPARE(json[QStringLiteral("written")].toBool(), written);
        QCOMPARE(json[QStringLiteral("dry_run")].toBool(),
                 options.contains(QStringLiteral("--dry-run")));
        if (written) {
            QCOMPARE(Settings_Files(projects).size(), 4);
        } else {
            QCOMPARE(Settings_Files(projects), before);
            // The list of the folder is compared as well as the files, so that an empty folder for
            // C or D would not go unnoticed.
            QCOMPARE(
                QDir(projects).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        }
        // The lines name each clash and say whether anything was written (once
        // written, into a site of its own: a second run finds nothing to change).
        const QString textSite = written ? Site(QStringLiteral("A; B")) : projects;
        const TRun text = Run_Tool(
            QStringList{QStringLiteral("site"), QStringLiteral("--import"), csv, textSite} +
            options);
        QVERIFY2(text.Out.contains(rowB.toUtf8()) && text.Out.contains(rowC.toUtf8()),
                 text.Out.constData());
        if (written) {
            // The site's summary counts the three that clash apart from C, the one ok.
            const TRun site = Run_Tool({QStringLiteral("site"), projects});
            // A, B and D are each part of a clash and C is not, which gives 1 and 3. A
            // configuration in a clash is not counted as ok, though its own checks pass.
            QVERIFY2(site.Out.contains("\nsummary: 4 configurations (1 ok, 3 in a clash); "),
                     site.Out.constData());
            const QJsonObject summary =
                Run_Tool({QStringLiteral("site"), projects, QStringLiteral("--json")})
                    .Json()[QStringLiteral("summary")]
                    .toObject();
            QCOMPARE(summary[QStringLiteral("ok")].toInt(), 1);
            QCOMPARE(summary[QStringLiteral("in_clash")].toInt(), 3);
            return;
        }
        QVERIFY(
            text.Out.contains("clash [device-instance]: device instance 201 is used by A and B\n"));
        if (options.contains(QStringLiteral("--dry-run")))
            QVERIFY(text.Err.contains("dry run: nothing was written"));
        else if (!written)
            QVERIFY(text.Err.contains("nothing was written"));
    }

    // --dry-run prints each value that would change, old -> new, and writes nothing.
    void dryRun() {
        // B has a folder but no ParGen.xml and is not in the sheet. The dry run must not give it
        // one.
        const QString projects = Site(QStringLiteral("A; B!nofile"));
        const QMap<QString, QByteArray> before = Settings_Files(projects);
        const QString csv = Dir.filePath(QStringLiteral("dry.csv"));
        QVERIFY(Write_File(csv,
                           "Name;BACnet_IP_Dev_Instance;BACnet_MSTP_Baud;BACnet_IP_Device_Name\r\n"
                           "A;5;38400;Dev0\r\n"
                           "New;7;9600;new\r\n"));
        const TRun run = Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), csv,
                                   projects, QStringLiteral("--dry-run")});
        QCOMPARE(Settings_Files(projects), before);
        QVERIFY(!QFileInfo::exists(projects + QStringLiteral("/New")));
        QVERIFY(!QFileInfo::exists(projects + QStringLiteral("/B/ParGen.xml")));
        const QString out = QString::fromUtf8(run.Out);
        // A already has the name dev0, so "Dev0" gives a note but no line with an old and a new
        // value. For New the old values are the defaults, and its rate of 9600 is not listed
        // because it is the default. Both networks of New stay at 1, hence the clash.
        for (const char *line : {"line 2: \"A\": updated\n"
                                 "  BACnet_IP_Dev_Instance: 201 -> 5\n"
                                 "  BACnet_MSTP_Baud: 9600 -> 38400\n"
                                 "  note: device name \"Dev0\" is stored as \"dev0\"",
                                 "line 3: \"New\": created\n"
                                 "  BACnet_IP_Device_Name: devicename1 -> new\n"
                                 "  BACnet_IP_Dev_Instance: 0 -> 7\n",
                                 "clash [ip-mstp-network]: network 1 is the BACnet/IP network of "
                                 "New and the MS/TP network of New\n"})
            QVERIFY2(out.contains(QLatin1String(line)), qPrintable(out));
        QVERIFY(run.Err.contains("dry run: nothing was written"));
    }

    // ---- A sheet that survives a spreadsheet ------------------------------------

    void cellText_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("cell");
        // An empty expectation stands for "the same as the value". The row for an empty value
        // works with it too, since its cell is also empty.
        const QString same; // the cell is the value
        QTest::newRow("a whole number") << "10019" << same;
        QTest::newRow("zero") << "0" << same;
        QTest::newRow("a negative number") << "-12" << same;
        // An apostrophe is put in front of whatever a spreadsheet would read as something else. As
        // a number 0815 would lose its zero, and the configuration of that name would no longer be
        // found.
        QTest::newRow("leading zeros") << "0815"
                                       << "'0815";
        QTest::newRow("a MAC with zeros") << "007"
                                          << "'007";
        QTest::newRow("minus zero") << "-0"
                                    << "'-0";
        // Spreadsheets keep 15 significant digits of a number, so the sixteenth would turn into 0
        // unless the cell is marked as text.
        QTest::newRow("sixteen digits") << "1234567890123456"
                                        << "'1234567890123456";
        QTest::newRow("scientific") << "1E10"
                                    << "'1E10";
        QTest::newRow("a time") << "12:30"
                                << "'12:30";
        QTest::newRow("a time of day") << "12:30 PM"
                                       << "'12:30 PM";
        QTest::newRow("a fraction") << "1/2"
                                    << "'1/2";
        QTest::newRow("a percentage") << "50%"
                                      << "'50%";
        QTest::newRow("a decimal") << "2.5"
                                   << "'2.5";
        QTest::newRow("thousands") << "1,000"
                                   << "'1,000";
        QTest::newRow("a date") << "2024-01-05"
                                << "'2024-01-05";
        // A month with a day is read as a date. The single word "March" further down is not and
        // needs no mark.
        QTest::newRow("a month and a day") << "Jan 5"
                                           << "'Jan 5";
        QTest::newRow("an amount") << "$5"
                                   << "'$5";
        QTest::newRow("in brackets") << "(5)"
                                     << "'(5)";
        QTest::newRow("a truth value") << "true"
                                       << "'true";
        QTest::newRow("a German truth value") << "FALSCH"
                                              << "'FALSCH";
        QTest::newRow("blanks at the ends") << " 12"
                                            << "' 12";
        QTest::newRow("a blank at the end") << "R01 "
                                            << "'R01 ";
        QTest::newRow("a formula") << "=1+2"
                                   << "'=1+2";
        QTest::newRow("a plus") << "+5"
                                << "'+5";
        // A value that begins with an apostrophe gets another one. Otherwise reading the cell
        // would take off the value's own and return "x".
        QTest::newRow("an apostrophe") << "'x"
                                       << "''x";
        QTest::newRow("a name with digits") << "R01" << same;
        QTest::newRow("a name with a dash") << "ahu-12" << same;
        QTest::newRow("words") << "Plant 1" << same;
        QTest::newRow("a month alone") << "March" << same;
        QTest::newRow("empty") << "" << same;
    }
    // Each cell is what the value becomes, and reads back as the value.
    void cellText() {
        QFETCH(QString, value);
        QFETCH(QString, cell);
        if (cell.isEmpty()) cell = value;
        QCOMPARE(Cell_Text(value), cell);
        // The way back has to hold for every row, marked or not: what Cell_Text adds is exactly
        // what Cell_Value removes.
        QCOMPARE(Cell_Value(Cell_Text(value)), value);
    }

    void spreadsheetChanges_data() {
        // Asks whether a spreadsheet alone, without a user's edit, could have turned the first
        // text into the second. The import flags such cells.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("could");
        QTest::newRow("leading zeros dropped") << "0815"
                                               << "815" << true;
        QTest::newRow("scientific rewritten") << "1E10"
                                              << "1.00E+10" << true;
        QTest::newRow("a time rewritten") << "12:30"
                                          << "12:30:00 PM" << true;
        // 46024 is the count of days by which a spreadsheet stores 2 January 2026, the date that
        // the next row shows in its written form. Both can be made from "1/2".
        QTest::newRow("a fraction as a date serial") << "1/2"
                                                     << "46024" << true;
        QTest::newRow("a fraction as a date") << "1/2"
                                              << "01/02/26" << true;
        QTest::newRow("a percentage rewritten") << "50%"
                                                << "50.00%" << true;
        QTest::newRow("an instance with a zero") << "010019"
                                                 << "10019" << true;
        // Dropping the zero of 0815 gives 815 and nothing else, so 816 has to be an edit.
        QTest::newRow("another number") << "0815"
                                        << "816" << false;
        // 10019 has no leading zero and is stored as it stands. A different number can only come
        // from the user and must not be flagged.
        QTest::newRow("a whole number edited") << "10019"
                                               << "10020" << false;
        QTest::newRow("a name edited") << "R01"
                                       << "1" << false;
        // An unchanged cell is no rewriting, even if the text is one that a spreadsheet could have
        // changed.
        QTest::newRow("the same") << "0815"
                                  << "0815" << false;
        QTest::newRow("a date into a word") << "1/2"
                                            << "half" << false;
    }
    void spreadsheetChanges() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, could);
        QCOMPARE(Spreadsheet_Could_Make(from, to), could);
    }

    // A sheet that a spreadsheet rewrote: the renamed row is refused, what only
    // a spreadsheet changes is flagged, and nothing is written.
    void spreadsheetRewrote() {
        // The folder 0815, the instance 010019 and the name 007 all lose their zeros in a
        // spreadsheet. R02 has only its device name replaced, by a number that looks like a date.
        const QString projects = Fresh(QStringLiteral("rewrote"));
        QVERIFY(Write_File(projects + QStringLiteral("/0815/ParGen.xml"),
                           Settings(QStringLiteral("ip=10.0.0.1 mask=255.0.0.0 inst=010019 "
                                                   "ipnet=1001 mstpnet=2001 name=007"))));
        QVERIFY(Write_File(projects + QStringLiteral("/R02/ParGen.xml"),
                           Settings(QStringLiteral("ip=10.0.0.2 mask=255.0.0.0 inst=10020 "
                                                   "ipnet=1001 mstpnet=2002 name=r02"))));
        const QMap<QString, QByteArray> before = Settings_Files(projects);
        const QString csv = Dir.filePath(QStringLiteral("rewrote.csv"));
        QVERIFY(Write_File(csv, "Name,BACnet_IP_Dev_Instance,BACnet_IP_Device_Name\r\n"
                                "815,10019,7\r\n"
                                "R02,10020,46024\r\n"));
        const TRun run = Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), csv,
                                   projects, QStringLiteral("--dry-run")});
        QCOMPARE(run.Exit, 1);
        const QString out = QString::fromUtf8(run.Out);
        // Without this refusal the row would create a new configuration 815 beside 0815, and the
        // edits meant for the old one would be lost in it.
        QVERIFY2(out.contains(QStringLiteral("line 2: \"815\": refused: may be the configuration "
                                             "\"0815\" as a spreadsheet rewrote its name")),
                 qPrintable(out));
        // The suspicious name does not refuse the row. It stays an update with a remark below it,
        // since a user may really want a device called 46024.
        QVERIFY2(out.contains(QStringLiteral("line 3: \"R02\": updated\n")), qPrintable(out));
        QVERIFY2(
            out.contains(QStringLiteral("  spreadsheet: BACnet_IP_Device_Name: \"46024\" reads "
                                        "as a number, date or time")),
            qPrintable(out));
        QCOMPARE(Settings_Files(projects), before);

        // Over the configuration itself: the instance and name as a spreadsheet made them.
        QVERIFY(Write_File(csv, "Name,BACnet_IP_Dev_Instance,BACnet_IP_Device_Name\r\n"
                                "'0815,10019,7\r\n"));
        const TRun json =
            Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), csv, projects,
                      QStringLiteral("--dry-run"), QStringLiteral("--json")});
        const QJsonArray flags = json.Json()[QStringLiteral("rows")]
                                     .toArray()[0][QStringLiteral("spreadsheet")]
                                     .toArray();
        QCOMPARE(flags.size(), 2);
        QVERIFY2(flags[0].toString().startsWith(QStringLiteral("BACnet_IP_Dev_Instance: \"10019\" "
                                                               "may be \"010019\"")),
                 qPrintable(flags[0].toString()));
        QVERIFY2(
            flags[1].toString().startsWith(QStringLiteral("BACnet_IP_Device_Name: \"7\" may be "
                                                          "\"007\"")),
            qPrintable(flags[1].toString()));
    }

    // Refused rows hold back the whole sheet, as clashes do, unless --partial.
    void allOrNothing_data() {
        // The row for A is good, the one for B has the port 10000 that the range check refuses.
        // The status and the number of refused rows are the same under all three option sets; only
        // what is written differs.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("written");
        QTest::newRow("all or nothing") << QStringList{} << false;
        QTest::newRow("--partial") << QStringList{QStringLiteral("--partial")} << true;
        QTest::newRow("--partial --dry-run")
            << QStringList{QStringLiteral("--partial"), QStringLiteral("--dry-run")} << false;
    }
    void allOrNothing() {
        QFETCH(QStringList, options);
        QFETCH(bool, written);
        const QString projects = Site(QStringLiteral("A; B"));
        const QMap<QString, QByteArray> before = Settings_Files(projects);
        const QString csv = Dir.filePath(QStringLiteral("partial%1.csv").arg(++Made));
        QVERIFY(Write_File(csv, "Name,BACnet_IP_Dev_Instance,BACnet_IP_Port\r\n"
                                "A,501,47808\r\n"
                                "B,502,10000\r\n"));
        const TRun run = Run_Tool(QStringList{QStringLiteral("site"), QStringLiteral("--import"),
                                              csv, projects, QStringLiteral("--json")} +
                                  options);
        QCOMPARE(run.Exit, 1);
        QCOMPARE(run.Json()[QStringLiteral("refused")].toInt(), 1);
        QCOMPARE(run.Json()[QStringLiteral("written")].toBool(), written);
        const QMap<QString, QByteArray> after = Settings_Files(projects);
        // B must stay as it was in every case. --partial writes the other rows and never the
        // refused one.
        QCOMPARE(after.value(QStringLiteral("B")), before.value(QStringLiteral("B")));
        // Both sides are booleans: the file of A has changed if and only if the row says that
        // something is written.
        QCOMPARE(after.value(QStringLiteral("A")) != before.value(QStringLiteral("A")), written);
        if (options.isEmpty())
            QVERIFY2(run.Err.contains("1 row(s) refused: nothing was written"),
                     run.Err.constData());
    }

    // A sheet whose only clashes were there before adds nothing and is written;
    // the count says which are new.
    void clashesBeforeTheSheet() {
        const QString projects = Site(QStringLiteral("A: inst=7; B: inst=7; C"));
        const QString csv = Dir.filePath(QStringLiteral("before.csv"));
        // The sheet sets only Max Master, on A, which is part of the old clash, and on C, which is
        // not. Neither change touches instance 7, so the sheet is not held responsible for that
        // clash.
        QVERIFY(Write_File(csv, "Name,BACnet_MSTP_Max_Master\r\nA,126\r\nC,126\r\n"));
        const TRun run = Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), csv,
                                   projects, QStringLiteral("--json")});
        // Written, and still status 1: the status describes the site after the import, which has
        // its clash as before.
        QCOMPARE(run.Exit, 1);
        QVERIFY(run.Json()[QStringLiteral("written")].toBool());
        QCOMPARE(run.Json()[QStringLiteral("new_clashes")].toInt(), 0);
        const QJsonArray clashes = run.Json()[QStringLiteral("clashes")].toArray();
        QCOMPARE(clashes.size(), 1);
        QVERIFY(clashes[0][QStringLiteral("existing")].toBool());
        // A new one beside it is counted apart, and holds the sheet back.
        QVERIFY(Write_File(csv, "Name,BACnet_IP_Dev_Instance\r\nA,7\r\nC,7\r\n"));
        // C joins A and B on instance 7. The clash has grown, so it counts as new and no longer as
        // the old one, which is why the message has 1 new beside 0 already there.
        const TRun text =
            Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), csv, projects});
        QCOMPARE(text.Exit, 1);
        QVERIFY2(text.Err.contains("the sheet would add 1 new clash(es) beside 0 already there"),
                 text.Err.constData());
    }

    // ---- Joined subnets ----------------------------------------------------------

    void declaration_data() {
        // A join is compared as its subnets with "+" between them, and the joins with a blank. For
        // a refused text the column holds the beginning of the message, with the line number.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("joins"); // "10.1.0.0/22+10.2.0.0/24 ..." or the error's start
        QTest::newRow("two joins, comments, blanks")
            << QByteArray("# site\r\njoin 10.1.0.0/22, 10.2.0.0/24 # BBMDs\n\n  join "
                          "10.3.0.0/24,10.4.0.0/24,10.5.0.0/16\n")
            << "10.1.0.0/22+10.2.0.0/24 10.3.0.0/24+10.4.0.0/24+10.5.0.0/16";
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("one subnet") << QByteArray("join 10.1.0.0/22\n") << "line 1: a join needs";
        QTest::newRow("host bits") << QByteArray("join 10.1.0.5/22,10.2.0.0/24\n")
                                   << "line 1: \"10.1.0.5/22\" has host bits";
        QTest::newRow("no prefix")
            << QByteArray("join 10.1.0.0,10.2.0.0/24\n") << "line 1: \"10.1.0.0\" is not a subnet";
        QTest::newRow("prefix 33") << QByteArray("join 10.1.0.0/33,10.2.0.0/24\n")
                                   << "line 1: \"10.1.0.0/33\" has no prefix length";
        QTest::newRow("overlapping in a line")
            << QByteArray("join 10.1.0.0/16,10.1.2.0/24\n") << "line 1: \"10.1.2.0/24\" overlaps";
        QTest::newRow("overlapping across lines")
            << QByteArray("join 10.1.0.0/16,10.2.0.0/24\n#\njoin 10.1.2.0/24,10.3.0.0/24\n")
            << "line 3: 10.1.2.0/24 overlaps 10.1.0.0/16 of line 1";
        QTest::newRow("another word") << QByteArray("bbmd 10.1.0.0/16\n") << "line 1: \"bbmd";
    }
    void declaration() {
        QFETCH(QByteArray, text);
        QFETCH(QString, joins);
        QList<TSite_Join> read;
        QString error;
        const bool ok = Parse_Site_Declaration(text, &read, &error);
        QStringList got;
        for (const TSite_Join &join : read) {
            QStringList subnets;
            for (const TSite_Subnet &subnet : join.Subnets)
                subnets << subnet.Text();
            got << subnets.join(u'+');
        }
        // The message must begin with the expected text, and every text begins with an empty one.
        // The extra test for an empty expectation makes the row "empty" fail if its text is
        // refused.
        if (ok)
            QCOMPARE(got.join(u' '), joins);
        else
            QVERIFY2(error.startsWith(joins) && !joins.isEmpty(), qPrintable(error));
    }

    // Subnets joined by BBMDs share one BACnet/IP network number; the tool
    // writes the declaration; a different number within the join is the clash.
    void joinedSubnets() {
        const QString projects = Site(QStringLiteral(
            "A: ip=10.1.0.10 mask=255.255.252.0 ipnet=1001; B: ip=10.1.3.10 mask=255.255.252.0 "
            "ipnet=1001; C: ip=10.2.0.10 mask=255.255.255.0 ipnet=1001; D: ip=10.3.0.10 "
            "mask=255.255.255.0 ipnet=1002"));
        const QStringList site{QStringLiteral("site"), projects, QStringLiteral("--json")};
        QCOMPARE(Clash_List(Run_Tool(site).Json()),
                 QStringList{QStringLiteral("ip-network 1001 A,B,C")});

        // The run that writes the join already judges the site with it, so the clash seen just
        // before is gone and the status is 0.
        const TRun join = Run_Tool(site + QStringList{QStringLiteral("--join"),
                                                      QStringLiteral("10.1.0.0/22,10.2.0.0/24")});
        QCOMPARE(join.Exit, 0);
        QVERIFY(join.Json()[QStringLiteral("clashes")].toArray().isEmpty());
        const QJsonArray notes = join.Json()[QStringLiteral("notes")].toArray();
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0][QStringLiteral("rule")].toString(), QStringLiteral("bbmd"));
        QVERIFY(notes[0][QStringLiteral("text")].toString().contains(
            QStringLiteral("port 47808, form BACnet/IP network 1001 through BBMDs")));
        const QByteArray declaration = Read_File(projects + QStringLiteral("/site.conf"));
        // The file is made with a comment at its top, CRLF line ends and the subnets in the order
        // in which they were given.
        QVERIFY2(declaration.startsWith("# Site declaration") &&
                     declaration.endsWith("\r\njoin 10.1.0.0/22,10.2.0.0/24\r\n"),
                 declaration.constData());
        QVERIFY(Run_Tool({QStringLiteral("site"), projects}).Out.contains("note [bbmd]: "));

        // Another subnet joins the same network: one line, merged.
        QCOMPARE(Run_Tool(site + QStringList{QStringLiteral("--join"),
                                             QStringLiteral("10.2.0.0/24,10.9.0.0/24")})
                     .Exit,
                 0);
        QVERIFY(Read_File(projects + QStringLiteral("/site.conf"))
                    .endsWith("\r\njoin 10.2.0.0/24,10.9.0.0/24,10.1.0.0/22\r\n"));

        // A router of the join with a number of its own.
        QVERIFY(
            Write_File(projects + QStringLiteral("/C/ParGen.xml"),
                       Settings(Baseline(2) + QStringLiteral(" ip=10.2.0.10 "
                                                             "mask=255.255.255.0 ipnet=1003"))));
        // The declaration names no BBMD yet: each subnet says so, once.
        QCOMPARE(Clash_List(Run_Tool(site).Json()),
                 (QStringList{QStringLiteral("joined-network 10.2.0.0/24, 10.9.0.0/24 and "
                                             "10.1.0.0/22 port 47808 A,B,C"),
                              QStringLiteral("warning bbmd-missing 10.2.0.0/24 port 47808 C"),
                              QStringLiteral("warning bbmd-missing 10.9.0.0/24 port 47808 "),
                              QStringLiteral("warning bbmd-missing 10.1.0.0/22 port 47808 A,B")}));
        // The sheet's import counts the join too: C back to 1001 is no clash.
        const QString csv = Dir.filePath(QStringLiteral("joined.csv"));
        // The site in the test above has C on network 1003. Status 0 for this sheet shows that the
        // import checks the future site with the joins of site.conf; without them 1001 on two
        // subnets would be a clash.
        QVERIFY(Write_File(csv, "Name,BACnet_IP_Network\r\nC,1001\r\n"));
        QCOMPARE(Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), csv, projects}).Exit,
                 0);

        // Taken out again, the subnets are separate networks once more.
        QCOMPARE(
            Run_Tool(site + QStringList{QStringLiteral("--unjoin"), QStringLiteral("10.2.0.0/24")})
                .Exit,
            1);
        QCOMPARE(Clash_List(Run_Tool(site).Json()),
                 (QStringList{QStringLiteral("ip-network 1001 A,B,C"),
                              QStringLiteral("warning bbmd-missing 10.9.0.0/24 port 47808 "),
                              QStringLiteral("warning bbmd-missing 10.1.0.0/22 port 47808 A,B")}));

        // A subnet that overlaps a joined one under another prefix, and a
        // damaged declaration, are errors naming the file; nothing changes.
        const QByteArray kept = Read_File(projects + QStringLiteral("/site.conf"));
        const TRun overlap =
            Run_Tool(site + QStringList{QStringLiteral("--join"),
                                        QStringLiteral("10.1.0.0/24,10.7.0.0/24")});
        QCOMPARE(overlap.Exit, 2);
        QVERIFY2(overlap.Err.contains("site.conf: 10.1.0.0/24 overlaps 10.1.0.0/22"),
                 overlap.Err.constData());
        QCOMPARE(Read_File(projects + QStringLiteral("/site.conf")), kept);
        QVERIFY(Write_File(projects + QStringLiteral("/site.conf"), "join 10.1.0.0\n"));
        const TRun damaged = Run_Tool(site);
        // A declaration that cannot be read ends the run with 2. Going on without it would report
        // joined subnets as clashes.
        QCOMPARE(damaged.Exit, 2);
        QVERIFY2(damaged.Err.contains("site.conf: line 1:"), damaged.Err.constData());
    }

    // ---- True summaries and texts -------------------------------------------------

    void summary() {
        // One configuration for each state: A is fine, B fails its check with port 10000, C has no
        // settings, D has broken XML, and E has an image that its settings do not give. E still
        // counts as ok, since an old image is only a warning.
        const QString projects = Site(QStringLiteral("A; B: port=10000; C!nofile; D!bad; E"));
        QVERIFY(Write_File(projects + QStringLiteral("/E/bin/bank.bin"), QByteArray(2048, 'x')));
        const TRun text = Run_Tool({QStringLiteral("site"), projects});
        QCOMPARE(text.Exit, 1);
        // B's port warns, E's image is stale.
        QVERIFY2(text.Out.endsWith("summary: 5 configurations (2 ok, 1 failing a check, 1 without "
                                   "ParGen.xml, 1 with a ParGen.xml that is not well-formed); "
                                   "clashes: 0; warnings: 2 (0 across configurations, 2 of single "
                                   "configurations); notes: 0\n"),
                 text.Out.constData());
        const QJsonObject summary =
            Run_Tool({QStringLiteral("site"), projects, QStringLiteral("--json")})
                .Json()[QStringLiteral("summary")]
                .toObject();
        QCOMPARE(summary[QStringLiteral("configurations")].toInt(), 5);
        QCOMPARE(summary[QStringLiteral("unreadable")].toInt(), 1);
        QCOMPARE(summary[QStringLiteral("configuration_warnings")].toInt(), 2);
    }

    // Each configuration of an ip-network clash is named with its own segment.
    void ipNetworkText() {
        const QString projects = Site(QStringLiteral(
            "A: ip=10.1.0.10 mask=255.255.252.0; B: ip=10.1.1.10 mask=255.255.252.0; C: "
            "ip=10.1.2.10 mask=255.255.255.0; D: ip=10.2.0.10 mask=255.255.255.0"));
        const TRun run = Run_Tool({QStringLiteral("site"), projects});
        QVERIFY2(run.Out.contains("clash [ip-network]: BACnet/IP network 1000 is used on different "
                                  "IP segments that no BBMD join makes one: A and B (subnet "
                                  "10.1.0.0 mask 255.255.252.0, port 47808); C (subnet 10.1.2.0 "
                                  "mask 255.255.255.0, port 47808); D (subnet 10.2.0.0 mask "
                                  "255.255.255.0, port 47808)\n"),
                 run.Out.constData());
    }

    // ---- Where the sheet may go ------------------------------------------------------

    void csvTarget_data() {
        // Where --csv may write and what it may replace. In a target "@/.." is the folder around
        // PROJECTS, so the first rows write beside the site and the later ones into it.
        QTest::addColumn<QString>("target");   // "@" is PROJECTS
        QTest::addColumn<QByteArray>("there"); // what the file holds first (null: nothing)
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("refusal"); // empty: written
        // Header is the earlier form with four columns for each address. A file that begins with
        // it must still be known as a sheet of the tool and be replaced without --force.
        const QByteArray sheet = Header.toUtf8() + "A,1\r\n";
        QTest::newRow("a new file") << "@/../new.csv" << QByteArray() << false << "";
        QTest::newRow("a sheet of site --csv") << "@/../sheet.csv" << sheet << false << "";
        // A spreadsheet may save the sheet with other separators and with quotes around each cell.
        // It must still be recognised, or the user would need --force after every edit.
        QTest::newRow("a sheet a spreadsheet saved, semicolons and quotes")
            << "@/../quoted.csv"
            << QByteArray("\"" + Site_Sheet_Header().join(QStringLiteral("\";\"")).toUtf8() +
                          "\"\r\n")
            << false << "";
        QTest::newRow("another file") << "@/../notes.txt" << QByteArray("my notes\n") << false
                                      << "is not a sheet of site --csv";
        QTest::newRow("another file, --force")
            << "@/../notes2.txt" << QByteArray("my notes\n") << true << "";
        // --force is given in this row and in the next three, and the refusal must come all the
        // same. These targets would damage the site itself and not just a foreign file.
        QTest::newRow("a configuration's ParGen.xml, --force")
            << "@/A/ParGen.xml" << QByteArray() << true << "inside the configuration folder A";
        QTest::newRow("a new file in a configuration folder")
            << "@/A/sheet.csv" << QByteArray() << true << "inside the configuration folder A";
        QTest::newRow("the site declaration")
            << "@/site.conf" << QByteArray() << true << "is the site declaration";
        QTest::newRow("a folder") << "@" << QByteArray() << true << "is a folder";
    }
    void csvTarget() {
        QFETCH(QString, target);
        QFETCH(QByteArray, there);
        QFETCH(bool, force);
        QFETCH(QString, refusal);
        const QString projects = Site(QStringLiteral("A; B"));
        target.replace(u'@', projects);
        // A null array means that nothing is written first, which an empty file would not be. For
        // ParGen.xml the target exists nevertheless, as part of the site.
        if (!there.isNull()) QVERIFY(Write_File(target, there));
        const QByteArray before = Read_File(projects + QStringLiteral("/A/ParGen.xml"));
        QStringList args{QStringLiteral("site"), projects, QStringLiteral("--csv"), target};
        if (force) args << QStringLiteral("--force");
        const TRun run = Run_Tool(args);
        if (refusal.isEmpty()) {
            QCOMPARE(run.Exit, 0);
            // The new file begins with today's header also where an earlier form was there before,
            // so the old content is replaced and not added to.
            QVERIFY(Read_File(target).startsWith(Export_Header.toUtf8()));
        } else {
            QCOMPARE(run.Exit, 2);
            QVERIFY2(run.Err.contains(refusal.toUtf8()), run.Err.constData());
            if (!there.isNull()) QCOMPARE(Read_File(target), there);
        }
        // Compared after every row, also after those that wrote a sheet: an export only reads the
        // configurations.
        QCOMPARE(Read_File(projects + QStringLiteral("/A/ParGen.xml")), before);
    }

    // A configuration folder or ParGen.xml that cannot be read is an error that
    // names it, never "no settings": it may hide a clash.
    void unreadable_data() {
        QTest::addColumn<QString>("path"); // made unreadable under PROJECTS
        QTest::newRow("a configuration folder") << "B";
        QTest::newRow("a settings file") << "B/ParGen.xml";
    }
    void unreadable() {
        QFETCH(QString, path);
        QStringList asUser;
        // Root may read a file whatever its permissions, so the test would prove nothing. Under
        // root the tool is started as another user through setpriv; otherwise asUser stays empty
        // and the tool is started directly.
        if (::geteuid() == 0) {
            if (!::getpwnam("nobody") ||
                QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
                QSKIP("root reads every file, and there is no user \"nobody\" or no setpriv");
            asUser = {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                      QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")};
            // Root of a user namespace (the tests' own, for a user without root)
            // has no other user to become.
            if (QProcess::execute(asUser.first(), asUser.mid(1) << QStringLiteral("true")) != 0)
                QSKIP("root here cannot become the user \"nobody\" (a user namespace)");
        }
        // A and B share instance 5. If B were passed over as a configuration without settings,
        // this clash would vanish from the report without a word.
        const QString projects = Site(QStringLiteral("A: inst=5; B: inst=5; C"));
        // The site must be open to the user; only the one path is closed.
        for (QString folder = projects; folder.startsWith(Dir.path());
             folder = QFileInfo(folder).path())
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        for (const QString &name :
             {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
            QVERIFY(::chmod(QFile::encodeName(projects + u'/' + name).constData(), 0755) == 0);
            QVERIFY(
                ::chmod(QFile::encodeName(projects + u'/' + name + QStringLiteral("/ParGen.xml"))
                            .constData(),
                        0644) == 0);
        }
        const QString closed = projects + u'/' + path;
        // Mode 0 takes away every right. On the folder this also blocks the way to the file in it,
        // on the file it blocks only the reading.
        QVERIFY(::chmod(QFile::encodeName(closed).constData(), 0) == 0);
        QProcess tool;
        // A QProcess of its own, because the command may have to start with setpriv instead of the
        // tool. first() is the program and mid(1) its arguments in both cases.
        const QStringList command =
            asUser + QStringList{Tool_Path(), QStringLiteral("site"), projects};
        tool.start(command.first(), command.mid(1));
        QVERIFY(tool.waitForFinished(30000));
        const QByteArray out = tool.readAllStandardOutput();
        const QByteArray err = tool.readAllStandardError();
        // Put back before the results are checked. A check that fails leaves the function at once,
        // and a closed folder would then be in the way when the temporary folder is removed.
        QVERIFY(::chmod(QFile::encodeName(closed).constData(), 0755) == 0);
        QCOMPARE(tool.exitCode(), 2);
        QVERIFY2(err.contains(closed.toUtf8()) && err.contains("cannot be read"), err.constData());
        QVERIFY2(!out.contains("no ParGen.xml yet"), out.constData());
        // The report is printed in spite of the error and counts the configuration as unreadable,
        // so that a reader of standard output alone also learns of it.
        QVERIFY2(out.contains("that cannot be read"), out.constData());
    }

    // ---- The plan's broadcast distribution and trunk timing, through the tool ----

    // Three subnets joined on port 47808 with a BBMD each (one of them router A),
    // and a fourth router on port 47809 on its own subnet: each BBMD's table, the
    // note per port and network, and a 60-master trunk at 9600 bit/s with Max
    // Master 127 flagged with its estimated round.
    void bdtAndTrunk() {
        const QString projects = Site(QStringLiteral(
            "A: ip=10.41.0.5 mask=255.255.255.0 ipnet=100 mstpnet=1001 mm=127 mif=1; "
            "B: ip=10.42.1.7 mask=255.255.254.0 ipnet=100; "
            "C: ip=10.43.8.20 mask=255.255.255.0 ipnet=100; "
            "D: ip=10.44.0.9 mask=255.255.255.0 ipnet=200 port=47809"));
        QVERIFY(Write_File(projects + QStringLiteral("/site.conf"),
                           "join 10.41.0.0/24,10.42.0.0/23,10.43.8.0/24\n"
                           "  bbmd 10.41.0.5\n  bbmd 10.42.0.9\n  bbmd 10.43.8.1 directed\n"));
        // MAC addresses 1 to 59 with the instances 5001 to 5059. Together with router A at address
        // 0 that makes the 60 masters expected below.
        QByteArray devices;
        for (int mac = 1; mac <= 59; ++mac)
            devices +=
                "1001," + QByteArray::number(mac) + ',' + QByteArray::number(5000 + mac) + '\n';
        // Under this name in PROJECTS the list is used without --devices, which none of the runs
        // below gives.
        QVERIFY(Write_File(projects + QStringLiteral("/devices.csv"), devices));

        const TRun bdt = Run_Tool({QStringLiteral("site"), projects, QStringLiteral("--bdt")});
        QCOMPARE(bdt.Exit, 0);
        // The same three entries are expected for every BBMD, its own included, so the text is
        // written once and used three times.
        const QString table = QStringLiteral("    1  10.41.0.5:47808  255.255.255.255\n"
                                             "    2  10.42.0.9:47808  255.255.255.255\n"
                                             "    3  10.43.8.1:47808  255.255.255.0\n");
        QCOMPARE(QString::fromUtf8(bdt.Out),
                 QStringLiteral("BACnet/IP network 100, UDP port 47808: 10.41.0.0/24, "
                                "10.42.0.0/23, 10.43.8.0/24 (line 1 of site.conf)\n"
                                "  BBMD 10.41.0.5:47808 on 10.41.0.0/24 (router A):\n") +
                     table +
                     QStringLiteral("  BBMD 10.42.0.9:47808 on 10.42.0.0/23 (not a router of "
                                    "the site):\n") +
                     table +
                     QStringLiteral("  BBMD 10.43.8.1:47808 on 10.43.8.0/24 (not a router of "
                                    "the site):\n") +
                     table);
        const QJsonObject json = Run_Tool({QStringLiteral("site"), projects,
                                           QStringLiteral("--bdt"), QStringLiteral("--json")})
                                     .Json();
        const QJsonArray networks = json[QStringLiteral("networks")].toArray();
        QCOMPARE(networks.size(), 1);
        const QJsonArray bbmds = networks[0][QStringLiteral("bbmds")].toArray();
        QCOMPARE(bbmds.size(), 3);
        QCOMPARE(bbmds[0][QStringLiteral("configuration")].toString(), QStringLiteral("A"));
        // Null marks a BBMD that is no router of the site, as opposed to router A above, which is
        // given by its name.
        QVERIFY(bbmds[1][QStringLiteral("configuration")].isNull());
        QCOMPARE(bbmds[2][QStringLiteral("table")][2][QStringLiteral("mask")].toString(),
                 QStringLiteral("255.255.255.0"));

        // The site: the note names only port 47808's network; D is no part of it.
        const TRun site = Run_Tool({QStringLiteral("site"), projects, QStringLiteral("--json")});
        // One note for the one joined network. Nothing about network 200 may be in it, as D uses
        // another port and is in no join.
        const QJsonArray notes = site.Json()[QStringLiteral("notes")].toArray();
        QCOMPARE(notes.size(), 1);
        const QString note = notes[0][QStringLiteral("text")].toString();
        QVERIFY2(note.contains(QLatin1String("port 47808, form BACnet/IP network 100 through")) &&
                     !note.contains(QLatin1String("200")),
                 qPrintable(note));
        QStringList warnings;
        for (const QJsonValue &w : site.Json()[QStringLiteral("warnings")].toArray())
            warnings << w[QStringLiteral("rule")].toString();
        // The order is that of the report. mstp-baud stands here because 9600 bit/s is too slow
        // for this trunk, for which baud_needed below gives 19200.
        QCOMPARE(warnings,
                 (QStringList{QStringLiteral("mstp-baud"), QStringLiteral("max-master-high"),
                              QStringLiteral("mstp-unit-loads")}));
        const QJsonArray trunks = site.Json()[QStringLiteral("trunks")].toArray();
        QCOMPARE(trunks.size(), 1);
        QCOMPARE(trunks[0][QStringLiteral("masters")].toInt(), 60);
        // Seconds in the JSON and milliseconds in the plain line below: 0.75 s is 750 ms, or 12.5
        // ms for each of the 60 masters.
        QCOMPARE(trunks[0][QStringLiteral("idle_round_s")].toDouble(), 0.75);
        QCOMPARE(trunks[0][QStringLiteral("baud_needed")].toInt(), 19200);
        QVERIFY(Run_Tool({QStringLiteral("site"), projects})
                    .Out.contains("trunk 1001 of A: 60 masters at 9600 bit/s: token round 750 ms "
                                  "with no data"));

        // A BBMD clash makes --bdt exit 1 and names it.
        QVERIFY(Write_File(projects + QStringLiteral("/site.conf"),
                           "join 10.41.0.0/24,10.42.0.0/23\nbbmd 10.41.0.5\nbbmd 10.41.0.6\n"
                           "bbmd 10.42.0.9:47809\n"));
        const TRun bad = Run_Tool({QStringLiteral("site"), projects, QStringLiteral("--bdt")});
        QCOMPARE(bad.Exit, 1);
        QVERIFY2(
            bad.Out.contains("clash [bbmd-port]: BBMD 10.42.0.9:47809 (line 4 of site.conf)") &&
                bad.Out.contains("clash [bbmd-twice]: subnet 10.41.0.0/24, port 47808"),
            bad.Out.constData());
        // --bdt and --csv exclude each other. The call is refused with 2, so no x.csv is left in
        // the working folder.
        QCOMPARE(Run_Tool({QStringLiteral("site"), projects, QStringLiteral("--bdt"),
                           QStringLiteral("--csv"), QStringLiteral("x.csv")})
                     .Exit,
                 2);
    }

    // An address at its subnet's network address: one rule, one severity, in check
    // as in site, and the configuration is never "OK".
    void subnetAddressOneRule() {
        const QString projects = Site(QStringLiteral("NetAddr: ip=192.168.0.0; Other"));
        const TRun site = Run_Tool({QStringLiteral("site"), projects});
        QCOMPARE(site.Exit, 1);
        QVERIFY2(
            site.Out.contains("NetAddr: its checks pass, but it clashes (ip-address-subnet)\n"),
            site.Out.constData());
        QVERIFY(!site.Out.contains("NetAddr: OK"));
        // The closing bracket belongs to the "[rule]" form, so the line that names the rule in
        // round brackets is not counted. Exactly one line may report the fault.
        QCOMPARE(site.Out.count("ip-address-subnet]"), 1);
        QVERIFY(!site.Out.contains("ip-network-address"));
        const QJsonObject json =
            Run_Tool({QStringLiteral("site"), projects, QStringLiteral("--json")}).Json();
        QCOMPARE(json[QStringLiteral("configurations")][0][QStringLiteral("clashes")].toArray(),
                 QJsonArray{QStringLiteral("ip-address-subnet")});
        // A single file is judged by the same rule as a site, with status 1 and the clash on
        // standard output. Standard error stays empty because Baseline gives no reason for a
        // warning.
        const TRun check =
            Run_Tool({QStringLiteral("check"), projects + QStringLiteral("/NetAddr/ParGen.xml")});
        QCOMPARE(check.Exit, 1);
        QVERIFY2(check.Out.startsWith("clash [ip-address-subnet]: IP address 192.168.0.0 of "),
                 check.Out.constData());
        QVERIFY(check.Err.isEmpty());
    }
};

// The tests start under a QCoreApplication and need no display. The moc output is included behind
// this line because the test class is declared in this source file.
QTEST_GUILESS_MAIN(TestSite)
#include "test_site.moc"
