// New from this one in the core: the next free IP address of a subnet, the
// copy's numbers and name, and its making; the survey ranges a site plans; where
// a configuration stands; the Open list's order.
#include "Tool_Run.h"

#include "bacnet/Plan.h"
#include "projects/Projects.h"
#include "report/Standing.h"
#include "site/Copy.h"
#include "site/Lists.h"
#include "site/Site.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a configuration in memory from "key=value" text, with no folder on disk. Keys left out
// get their values from Settings_Values: the survey test below relies on port 47808 and a /24 mask
// when neither is named.
TSite_Configuration Router(const QString &name, const QString &changes) {
    return Site_Configuration_From_Values(name, Settings_Values(changes));
}

// An absent address becomes "none", so a table row can expect "no address left" as plain text and
// a failure prints a readable value.
QString Dotted(const std::optional<quint32> &address) {
    return address ? Dotted_Address(*address) : QStringLiteral("none");
}

} // namespace

// Most tests here plan on configurations built in memory; makeCopy and siteReserved work on real
// files, each in its own temporary folder, so no test depends on another having run. A copy takes
// two steps: Plan_Site_Copy works out numbers, address and name from the whole site, then
// Make_Site_Copy writes that plan to disk.
class TestSiteCopy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nextFreeAddress_data() {
        QTest::addColumn<QStringList>("site"); // "ip mask" of each configuration, the first copied
        QTest::addColumn<QString>("next");
        QTest::newRow("above the highest of the subnet")
            << QStringList{QStringLiteral("10.1.0.5 255.255.255.0"),
                           QStringLiteral("10.1.0.9 255.255.255.0"),
                           QStringLiteral("10.1.1.50 255.255.255.0")}
            << "10.1.0.10";
        QTest::newRow("another mask is another subnet")
            << QStringList{QStringLiteral("10.1.0.5 255.255.255.0"),
                           QStringLiteral("10.1.0.200 255.255.0.0")}
            << "10.1.0.6";
        // 254 + 1 = 255 is the broadcast address of the /24. The search does not turn back to the
        // gap from 6 to 253, so the result is "none".
        QTest::newRow("the broadcast address is never given")
            << QStringList{QStringLiteral("10.1.0.5 255.255.255.0"),
                           QStringLiteral("10.1.0.254 255.255.255.0")}
            << "none";
        // This /30 covers .4 to .7: .4 is the network, .7 the broadcast address, which leaves .5
        // and .6.
        QTest::newRow("a /30 has room for one more")
            << QStringList{QStringLiteral("10.1.0.5 255.255.255.252")} << "10.1.0.6";
        // After .4 only .5 remains, and with this mask its host bit is all ones, so it counts as
        // the broadcast address.
        QTest::newRow("a /31 has none")
            << QStringList{QStringLiteral("10.1.0.4 255.255.255.254")} << "none";
    }
    void nextFreeAddress() {
        QFETCH(QStringList, site);
        QFETCH(QString, next);
        QList<TSite_Configuration> configurations;
        // The size is read before the new entry is added, so the names run R0, R1, R2. Names must
        // differ within a site, addresses alone decide the result.
        for (const QString &router : site)
            configurations << Router(QStringLiteral("R%1").arg(configurations.size()),
                                     QStringLiteral("ip=%1 mask=%2")
                                         .arg(router.section(u' ', 0, 0), router.section(u' ', 1)));
        // The first configuration is the one being copied: its address and mask set the subnet
        // that is searched.
        QCOMPARE(Dotted(Site_Next_Free_Address(configurations, configurations.first())), next);
    }

    void planCopy_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("deviceName");
        // The expected name is in lower case and keeps the first 15 of the 17 characters, so the
        // final "-7" is lost.
        QTest::newRow("the name, as the dialog stores it") << "Plant-East-Hall-7"
                                                           << "plant-east-hall";
        // Nothing of this name is used; the device name is "dev-" with the copy's own instance, so
        // it depends on the 1009 checked below.
        QTest::newRow("a name the device cannot store") << "\u5DE5\u5834-2"
                                                        << "dev-1009";
    }
    void planCopy() {
        QFETCH(QString, name);
        QFETCH(QString, deviceName);
        // The source, Plant2, has the lower instance, so counting on from the source (1003) can be
        // told from counting on from the site's highest (1007). MAC 9 is set to show that other
        // settings are carried over.
        const QList<TSite_Configuration> site{
            Router(QStringLiteral("Plant1"),
                   QStringLiteral("ip=10.1.0.11 inst=1007 mstpnet=21 ipnet=5 name=plant1")),
            Router(QStringLiteral("Plant2"),
                   QStringLiteral("ip=10.1.0.12 inst=1002 mstpnet=22 ipnet=5 name=plant2 mac=9"))};
        TSite_Extras extras;
        extras.Reserved = {1008}; // the reserved list counts, as the tool's --reserved does
        TSite_Copy copy;
        QString error;
        QVERIFY2(Plan_Site_Copy(site, extras, QStringLiteral("Plant2"), name, &copy, &error),
                 qPrintable(error));
        // The copy and the list of free numbers must agree. The literal on the next check pins the
        // value: 1007 + 1 = 1008 is reserved, so 1009.
        QCOMPARE(copy.Device_Instance,
                 Site_Next_Free(site, extras, TSite_Next::Instance, 1).first());
        QCOMPARE(copy.Device_Instance, 1009u);
        QCOMPARE(copy.Mstp_Network, quint16(23));
        QCOMPARE(Dotted(copy.Ip_Address), QStringLiteral("10.1.0.13"));
        QCOMPARE(copy.Device_Name, deviceName);
        QCOMPARE(*copy.Values[PG_MSTP_MAC], QStringLiteral("9")); // the rest is the source's
        // The planned address must also be in the settings to be saved; this one holds its last
        // part, as text.
        QCOMPARE(*copy.Values[PG_IP4], QStringLiteral("13"));
        // A source that is not in the site fails, and the error must name it.
        QVERIFY(!Plan_Site_Copy(site, extras, QStringLiteral("Gone"), name, &copy, &error));
        QVERIFY(error.contains(QStringLiteral("Gone")));
    }

    // The copy is made as New makes a configuration, with its settings saved
    // and recorded; a name in use makes nothing.
    void makeCopy() {
        QTemporaryDir dir;
        const QString projects = dir.path();
        Make_Configuration(projects, QStringLiteral("Plant1"), QStringLiteral("inst=7"));
        TSite_Report report;
        QString error;
        QVERIFY(Survey_Site(projects, {}, &report, &error));
        TSite_Copy copy;
        QVERIFY(Plan_Site_Copy(report.Configurations, {}, QStringLiteral("Plant1"),
                               QStringLiteral("Plant2"), &copy, &error));
        QCOMPARE(Make_Site_Copy(projects, copy, &error), TNew_Result::Created);
        QVERIFY(QFileInfo(projects + QStringLiteral("/Plant2/bin")).isDir());
        // The file must equal the planned values byte for byte, so nothing is altered between plan
        // and disk.
        QCOMPARE(Read_File(projects + QStringLiteral("/Plant2/ParGen.xml")),
                 ParGen_Bytes(copy.Values));
        QVERIFY(QFileInfo::exists(projects + QStringLiteral("/Plant2/history.jsonl")));
        // The name differs from the source's in case only. Whether that folder already exists
        // depends on the file system, so both results are accepted.
        copy.Name = QStringLiteral("plant1");
        const TNew_Result again = Make_Site_Copy(projects, copy, &error);
        QVERIFY(again == TNew_Result::Created || again == TNew_Result::Exists);
        // The exact name is taken on every file system, so here only Exists will do.
        copy.Name = QStringLiteral("Plant1");
        QCOMPARE(Make_Site_Copy(projects, copy, &error), TNew_Result::Exists);
    }

    // The reserved instances the site declaration names count as the tool's
    // --reserved would; without a "reserved" line there are none.
    void siteReserved() {
        QTemporaryDir dir;
        // Starts with an entry, so the empty list below proves that the call clears what the
        // caller passed in.
        QList<quint32> reserved{7};
        QString error;
        QVERIFY2(Read_Site_Reserved(dir.path(), &reserved, &error), qPrintable(error));
        QVERIFY(reserved.isEmpty());
        // The path is relative to the folder holding site.conf.
        Make_File(dir.path() + QStringLiteral("/site.conf"), "reserved lists/reserved.txt\n");
        Make_File(dir.path() + QStringLiteral("/lists/reserved.txt"), "1008 # the BMS\n1010\n");
        QVERIFY2(Read_Site_Reserved(dir.path(), &reserved, &error), qPrintable(error));
        QCOMPARE(reserved, (QList<quint32>{1008, 1010}));
        Make_File(dir.path() + QStringLiteral("/lists/reserved.txt"), "not a number\n");
        QVERIFY(!Read_Site_Reserved(dir.path(), &reserved, &error));
        QVERIFY2(error.contains(QStringLiteral("reserved.txt")), qPrintable(error));
    }

    // A small subnet is asked whole; a large one only at its planned addresses;
    // each port on its own.
    void plannedSurveyRanges() {
        const QList<TSite_Configuration> plan{
            Router(QStringLiteral("A"), QStringLiteral("ip=10.1.0.5 mask=255.255.255.252")),
            Router(QStringLiteral("B"), QStringLiteral("ip=10.2.0.7 mask=255.255.0.0")),
            Router(QStringLiteral("C"), QStringLiteral("ip=10.3.0.9 port=47809")),
            Site_Configuration_Without_Values_For_Test()};
        const QList<Bacnet::TSurvey_Range> ranges = Bacnet::Planned_Survey_Ranges(plan, 256);
        QCOMPARE(ranges.size(), 2);
        QCOMPARE(ranges.at(0).Port, quint16(47808));
        QStringList first;
        for (quint32 a : ranges.at(0).Addresses)
            first << Dotted_Address(a);
        QCOMPARE(first, QStringList({QStringLiteral("10.1.0.5"), QStringLiteral("10.1.0.6"),
                                     QStringLiteral("10.2.0.7")}));
        QCOMPARE(ranges.at(1).Port, quint16(47809));
        // C names no mask and gets a /24: 256 addresses less network and broadcast, which fits
        // under the limit.
        QCOMPARE(ranges.at(1).Addresses.size(), 254);
        // No range holds more than asked.
        for (const Bacnet::TSurvey_Range &r : Bacnet::Planned_Survey_Ranges(plan, 100))
            QVERIFY(r.Addresses.size() <= 100);
    }

    void openListOrder() {
        // Case is ignored first, so "plant1" comes before "Plant2"; between equals the capital
        // goes first. The input holds "plant1" ahead of "Plant1", so keeping the input order would
        // fail.
        QStringList names{QStringLiteral("Plant2"),         QStringLiteral("KB1"),
                          QStringLiteral("\u5DE5\u5834-1"), QStringLiteral("plant1"),
                          QStringLiteral("Plant1"),         QStringLiteral("Plant3")};
        Sort_Configuration_Names(&names);
        QCOMPARE(names, QStringList({QStringLiteral("KB1"), QStringLiteral("Plant1"),
                                     QStringLiteral("plant1"), QStringLiteral("Plant2"),
                                     QStringLiteral("Plant3"), QStringLiteral("\u5DE5\u5834-1")}));
    }

private:
    // A configuration without readable settings: never surveyed.
    static TSite_Configuration Site_Configuration_Without_Values_For_Test() {
        TSite_Configuration c;
        c.Name = QStringLiteral("D");
        c.State = TSite_Configuration::Status::No_Settings;
        return c;
    }
};

QTEST_MAIN(TestSiteCopy)
#include "test_site_copy.moc"
