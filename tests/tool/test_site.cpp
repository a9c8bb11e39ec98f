// rk40913-tool site: the checks across a site's configurations, the warnings of
// check and site, and the sheet (CSV) out and back in.
#include "Tool_Run.h"

#include "projects/Csv.h"
#include "projects/Site.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The values a fixture configuration starts from before its own changes: the
// i-th configuration of a site gets its own address, device instance and MS/TP
// network, all share BACnet/IP network 1000 on one subnet and port, and Max Info
// Frames is 2, so that a site of them has no clash and no warning.
QString Baseline(int i) {
    return QStringLiteral("ip=192.168.0.%1 inst=%2 ipnet=1000 mstpnet=%3 mif=2")
        .arg(11 + i)
        .arg(201 + i)
        .arg(101 + i);
}

QString Row(const QString &name, const QString &changes) {
    const ParGen_Values values = Settings_Values(changes);
    QStringList fields{Csv_Field(name)};
    for (const auto &value : values)
        fields << Csv_Field(*value);
    return fields.join(',') + "\r\n";
}

const QString Header = Site_Sheet_Header().join(',') + "\r\n";

QStringList Clash_List(const QJsonObject &report) {
    QStringList list;
    for (const QJsonValue &c : report["clashes"].toArray()) {
        QStringList names;
        for (const QJsonValue &n : c["configurations"].toArray())
            names << n.toString();
        list << c["kind"].toString() + ' ' + c["value"].toString() + ' ' + names.join(',');
    }
    return list;
}

QString Status_List(const QJsonObject &report) {
    QStringList list;
    for (const QJsonValue &c : report["configurations"].toArray())
        list << c["name"].toString() + ':' + c["status"].toString();
    return list.join(' ');
}

QStringList Warning_Ids(const QJsonArray &warnings) {
    QStringList ids;
    for (const QJsonValue &w : warnings)
        ids << w["id"].toString();
    return ids;
}

} // namespace

class TestSite : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    int Made = 0;

    QString Fresh(const QString &stem) {
        const QString path = Dir.filePath(QStringLiteral("%1%2").arg(stem).arg(++Made));
        QDir().mkpath(path);
        return path;
    }

    // A PROJECTS folder from a description: configurations separated by ";",
    // each "NAME" or "NAME: CHANGES" (over its Baseline), "NAME!nofile" (a
    // folder without ParGen.xml) or "NAME!bad" (a ParGen.xml that is not XML).
    QString Site(const QString &description) {
        const QString projects = Fresh("site");
        const QStringList parts = description.split(';', Qt::SkipEmptyParts);
        for (int i = 0; i < parts.size(); ++i) {
            const QString part = parts.at(i).trimmed();
            const QString name = part.section(QRegularExpression("[:!]"), 0, 0).trimmed();
            const QString folder = projects + '/' + name;
            QDir().mkpath(folder + "/bin");
            if (part.endsWith("!nofile")) continue;
            const QByteArray bytes = part.endsWith("!bad")
                                         ? QByteArray("<Par_Gen><BACnet_IP_IP1>")
                                         : Settings(Baseline(i) + ' ' + part.section(':', 1));
            if (!Write_File(folder + "/ParGen.xml", bytes)) qFatal("cannot write a fixture");
        }
        return projects;
    }

    // Every ParGen.xml under a folder, by configuration name.
    QMap<QString, QByteArray> Files(const QString &projects) {
        QMap<QString, QByteArray> files;
        for (const QString &name : QDir(projects).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            files.insert(name, Read_File(projects + '/' + name + "/ParGen.xml"));
        return files;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(Dir.isValid());
        QVERIFY2(QFileInfo(Tool_Path()).isExecutable(), "rk40913-tool is not built");
    }

    // ---- Checks across configurations ---------------------------------------

    void site_data() {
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
            << "A: inst=5; B: inst=5; C" << QByteArray() << 1
            << QStringList{"device_instance 5 A,B"} << "A:ok B:ok C:ok";
        QTest::newRow("device instance three times, written differently")
            << "A: inst=5; B: inst=005; C: inst=+5" << QByteArray() << 1
            << QStringList{"device_instance 5 A,B,C"} << "A:ok B:ok C:ok";
        QTest::newRow("device instance in the reserved list")
            << "A: inst=77; B" << QByteArray("# MS/TP devices\n77\n  78   # boiler\r\n\n") << 1
            << QStringList{"device_instance 77 A"} << "A:ok B:ok";
        QTest::newRow("reserved list repeats itself, no configuration uses it")
            << "A; B" << QByteArray("5\n5\n") << 0 << none << "A:ok B:ok";

        QTest::newRow("MS/TP network twice")
            << "A: mstpnet=9; B: mstpnet=9; C" << QByteArray() << 1
            << QStringList{"mstp_network 9 A,B"} << "A:ok B:ok C:ok";
        QTest::newRow("BACnet/IP network of one is the MS/TP network of another")
            << "A: ip=10.0.0.1 mask=255.0.0.0 ipnet=40; B: mstpnet=40" << QByteArray() << 1
            << QStringList{"ip_network_is_mstp_network 40 A,B"} << "A:ok B:ok";
        QTest::newRow("BACnet/IP network equal to its own MS/TP network")
            << "A: ipnet=3 mstpnet=3 ip=10.0.0.1 mask=255.0.0.0; B" << QByteArray() << 1
            << QStringList{"ip_network_is_mstp_network 3 A"} << "A:ok B:ok";
        QTest::newRow("shared BACnet/IP network that is also an MS/TP network")
            << "A; B: mstpnet=1000" << QByteArray() << 1
            << QStringList{"ip_network_is_mstp_network 1000 A,B"} << "A:ok B:ok";

        QTest::newRow("one BACnet/IP network on two subnets")
            << "A; B: ip=192.168.1.10; C" << QByteArray() << 1
            << QStringList{"ip_network_across_segments 1000 A,B,C"} << "A:ok B:ok C:ok";
        QTest::newRow("one BACnet/IP network on another port of the subnet")
            << "A; B: port=47809" << QByteArray() << 1
            << QStringList{"ip_network_across_segments 1000 A,B"} << "A:ok B:ok";
        QTest::newRow("one BACnet/IP network under two masks")
            << "A; B: mask=255.255.0.0" << QByteArray() << 1
            << QStringList{"ip_network_across_segments 1000 A,B"} << "A:ok B:ok";
        QTest::newRow("separate subnets with networks of their own")
            << "A; B: ip=10.0.0.2 mask=255.0.0.0 ipnet=1001; C: ip=10.0.0.3 mask=255.0.0.0 "
               "ipnet=1001"
            << QByteArray() << 0 << none << "A:ok B:ok C:ok";

        QTest::newRow("IP address twice, on two ports")
            << "A: ip=192.168.0.50; B: ip=192.168.0.50 port=47809 ipnet=1001" << QByteArray() << 1
            << QStringList{"ip_address 192.168.0.50 A,B"} << "A:ok B:ok";

        QTest::newRow("gateway outside the subnet")
            << "A: gw=192.168.1.1; B: gw=192.168.0.1" << QByteArray() << 1
            << QStringList{"gateway_outside_subnet 192.168.1.1 A"} << "A:ok B:ok";
        QTest::newRow("gateway outside the subnet, not in use")
            << "A: gwoff=10.9.9.9" << QByteArray() << 0 << none << "A:ok";
        QTest::newRow("gateway inside a wider subnet")
            << "A: mask=255.255.0.0 gw=192.168.7.1" << QByteArray() << 0 << none << "A:ok";

        // The placeholders of an image without ParGen.xml (192.168.0.10, instance
        // 0) would clash with A; such configurations are left out.
        QTest::newRow("no ParGen.xml and an unreadable one are left out")
            << "A: ip=192.168.0.10 inst=0; B!nofile; C!bad" << QByteArray() << 1 << none
            << "A:ok B:no_settings C:unreadable";
        QTest::newRow("a configuration not saved yet is no fault")
            << "A; B!nofile" << QByteArray() << 0 << none << "A:ok B:no_settings";
        QTest::newRow("a configuration failing a check still takes part")
            << "A: port=10000 ipnet=1001 inst=5; B: inst=5" << QByteArray() << 1
            << QStringList{"device_instance 5 A,B"} << "A:check_failed B:ok";

        QTest::newRow("every kind at once")
            << "A: inst=5; B: inst=5 mstpnet=9; C: mstpnet=9; "
               "D: ipnet=60 ip=10.0.0.4 mask=255.0.0.0; E: mstpnet=60; F: ip=192.168.0.11; "
               "G: gw=192.168.5.1; H: ip=172.16.0.1 mask=255.255.0.0; I!nofile; J: inst=300"
            << QByteArray("5\n300\n") << 1
            << QStringList{"device_instance 5 A,B",
                           "device_instance 300 J",
                           "mstp_network 9 B,C",
                           "ip_network_is_mstp_network 60 D,E",
                           "ip_network_across_segments 1000 A,B,C,E,F,G,H,J",
                           "ip_address 192.168.0.11 A,F",
                           "gateway_outside_subnet 192.168.5.1 G"}
            << "A:ok B:ok C:ok D:ok E:ok F:ok G:ok H:ok I:no_settings J:ok";
    }
    void site() {
        QFETCH(QString, configurations);
        QFETCH(QByteArray, reserved);
        QFETCH(int, exitCode);
        QFETCH(QStringList, clashes);
        QFETCH(QString, statuses);
        const QString projects = Site(configurations);
        QStringList args{"site", projects};
        if (!reserved.isEmpty()) {
            const QString list = Dir.filePath(QStringLiteral("reserved%1.txt").arg(++Made));
            QVERIFY(Write_File(list, reserved));
            args << "--reserved" << list;
        }

        const TRun json = Run_Tool(args + QStringList{"--json"});
        QCOMPARE(json.Exit, exitCode);
        const QJsonObject report = json.Json();
        QCOMPARE(Clash_List(report), clashes);
        QCOMPARE(Status_List(report), statuses);
        QCOMPARE(report["clean"].toBool(), exitCode == 0);

        // The lines name the same clashes, one each, and nothing else.
        const TRun text = Run_Tool(args);
        QCOMPARE(text.Exit, exitCode);
        QStringList clashLines;
        for (const QString &line : QString::fromUtf8(text.Out).split('\n'))
            if (line.startsWith("clash: ")) clashLines << line.mid(7);
        QStringList texts;
        for (const QJsonValue &c : report["clashes"].toArray())
            texts << c["text"].toString();
        QCOMPARE(clashLines, texts);
        for (const QString &name : Status_List(report).split(' ', Qt::SkipEmptyParts))
            QVERIFY2(text.Out.contains(name.section(':', 0, 0).toUtf8() + ": "), qPrintable(name));
    }

    // The lines of a clash say what clashes with what.
    void clashTexts() {
        const QString projects = Site("A: inst=5 mstpnet=9; B: inst=5 mstpnet=9 gw=10.0.0.1; "
                                      "C: ip=10.1.0.1 mask=255.255.0.0 ipnet=9");
        const QString list = Dir.filePath("reserved-texts.txt");
        QVERIFY(Write_File(list, "5\n"));
        const TRun run = Run_Tool({"site", projects, "--reserved", list});
        QCOMPARE(run.Exit, 1);
        for (const char *line :
             {"clash: device instance 5 is used by A and B and is in the reserved list\n",
              "clash: MS/TP network 9 is used by A and B\n",
              "clash: network 9 is the BACnet/IP network of C and the MS/TP network of A and B\n",
              "clash: gateway 10.0.0.1 of B is outside its subnet 192.168.0.0 mask "
              "255.255.255.0\n"})
            QVERIFY2(run.Out.contains(line), line);
    }

    void siteFails_data() {
        QTest::addColumn<QStringList>("args"); // PROJECTS is a site of two configurations
        QTest::addColumn<QString>("stderr");
        QTest::newRow("no projects folder") << QStringList{"site", "@/nothing"} << "no such folder";
        QTest::newRow("projects is a file")
            << QStringList{"site", "@/A/ParGen.xml"} << "is not a readable folder";
        QTest::newRow("reserved list with a word")
            << QStringList{"site", "@", "--reserved", "#words"} << "line 2";
        QTest::newRow("reserved instance out of range")
            << QStringList{"site", "@", "--reserved", "#big"} << "4194303";
        QTest::newRow("no reserved list")
            << QStringList{"site", "@", "--reserved", "@/none.txt"} << "none.txt";
        QTest::newRow("sheet into a missing folder")
            << QStringList{"site", "@", "--csv", "@/no/sheet.csv"} << "Cannot write";
    }
    // Exit 2, stdout empty, and nothing written.
    void siteFails() {
        QFETCH(QStringList, args);
        QFETCH(QString, stderr);
        const QString projects = Site("A; B");
        QVERIFY(Write_File(projects + "/words", "12\nboiler\n"));
        QVERIFY(Write_File(projects + "/big", "4194303\n"));
        for (QString &arg : args)
            arg.replace("#", projects + '/').replace("@", projects);
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 2);
        QVERIFY(run.Out.isEmpty());
        QVERIFY2(run.Err.contains(stderr.toUtf8()), run.Err.constData());
        QVERIFY(!QFileInfo::exists(projects + "/no"));
    }

    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no folder") << QStringList{"site"};
        QTest::newRow("two folders") << QStringList{"site", "a", "b"};
        QTest::newRow("csv without a file") << QStringList{"site", "a", "--csv"};
        QTest::newRow("csv followed by an option") << QStringList{"site", "a", "--csv", "--json"};
        QTest::newRow("csv twice") << QStringList{"site", "a", "--csv", "x", "--csv", "y"};
        QTest::newRow("unknown option") << QStringList{"site", "a", "--all"};
        QTest::newRow("import with csv")
            << QStringList{"site", "--import", "s.csv", "a", "--csv", "x"};
        QTest::newRow("import without a folder") << QStringList{"site", "--import", "s.csv"};
    }
    void usage() {
        QFETCH(QStringList, args);
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 2);
        QVERIFY(run.Out.isEmpty());
        QCOMPARE(run.Err.count('\n'), 1);
        QVERIFY(run.Err.contains("usage: rk40913-tool site"));
        QVERIFY(Run_Tool(args + QStringList{"--help"}).Out.startsWith("usage: rk40913-tool site"));
    }

    // ---- Warnings -----------------------------------------------------------

    void warnings_data() {
        QTest::addColumn<QString>("changes"); // over the dialog's defaults
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("checkExit");
        QTest::newRow("dialog defaults") << "" << QStringList{"max_info_frames_1"} << 0;
        QTest::newRow("nothing to warn about") << "mif=2" << QStringList{} << 0;
        QTest::newRow("MAC above Max Master")
            << "mif=2 mac=5 mm=4" << QStringList{"mac_above_max_master"} << 0;
        QTest::newRow("MAC equal to Max Master") << "mif=2 mac=4 mm=4" << QStringList{} << 0;
        QTest::newRow("parity ODD") << "mif=2 par=1" << QStringList{"parity_not_none"} << 0;
        QTest::newRow("parity EVEN") << "mif=2 par=2" << QStringList{"parity_not_none"} << 0;
        QTest::newRow("parity not selected")
            << "mif=2 par=-1" << QStringList{"parity_not_none"} << 0;
        QTest::newRow("port 47809") << "mif=2 port=47809" << QStringList{"port_not_47808"} << 0;
        QTest::newRow("115200 baud") << "mif=2 baud=5" << QStringList{"baud_115200"} << 0;
        QTest::newRow("76800 baud") << "mif=2 baud=4" << QStringList{} << 0;
        QTest::newRow("all five") << "mac=9 mm=3 mif=1 par=2 port=47809 baud=5"
                                  << QStringList{"mac_above_max_master", "max_info_frames_1",
                                                 "parity_not_none", "port_not_47808", "baud_115200"}
                                  << 0;
        QTest::newRow("a failing check warns all the same")
            << "mif=2 port=10000" << QStringList{"port_not_47808"} << 1;
    }
    // check and site give the same warnings; they never change check's answer.
    void warnings() {
        QFETCH(QString, changes);
        QFETCH(QStringList, ids);
        QFETCH(int, checkExit);
        const QString projects = Fresh("warn");
        const QString file = projects + "/A/ParGen.xml";
        QVERIFY(Write_File(file, Settings(changes)));

        const TRun check = Run_Tool({"check", file});
        QCOMPARE(check.Exit, checkExit);
        if (checkExit == 0) QCOMPARE(check.Out, QByteArray("OK\n"));
        const QStringList errLines = QString::fromUtf8(check.Err).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(errLines.size(), ids.size());
        for (const QString &line : errLines)
            QVERIFY2(line.startsWith(file + ": warning: "), qPrintable(line));

        const TRun checkJson = Run_Tool({"check", "--json", file});
        QCOMPARE(checkJson.Exit, checkExit);
        QCOMPARE(Warning_Ids(checkJson.Json()["warnings"].toArray()), ids);
        QCOMPARE(checkJson.Json()["ok"].toBool(), checkExit == 0);

        const TRun site = Run_Tool({"site", "--json", projects});
        const QJsonArray configurations = site.Json()["configurations"].toArray();
        QCOMPARE(configurations.size(), 1);
        QCOMPARE(Warning_Ids(configurations[0]["warnings"].toArray()), ids);
        const TRun siteText = Run_Tool({"site", projects});
        QCOMPARE(siteText.Out.count("  warning: "), ids.size());
    }

    void warningTexts() {
        const QString file = Dir.filePath("warn-texts.xml");
        QVERIFY(Write_File(file, Settings("mac=9 mm=3 par=1 port=47809 baud=5")));
        const TRun run = Run_Tool({"check", file});
        for (const char *text :
             {"MAC address 9 is above Max Master 3: a master is passed the token only by "
              "masters whose Max Master reaches its address",
              "Max Info Frames is 1: as a router the device may forward only one frame",
              "parity ODD instead of NONE: MS/TP is specified as 8 data bits, no parity, 1 stop "
              "bit",
              "UDP port 47809 instead of 47808: the device forms a BACnet/IP network of its own",
              "115200 baud: the MS/TP cable may be shorter"})
            QVERIFY2(run.Err.contains(text), text);
    }

    // Without a file, check looks at the defaults the dialog would save.
    void checkJsonWithoutFile() {
        const TRun run = Run_Tool({"check", Dir.filePath("none/ParGen.xml"), "--json"});
        QCOMPARE(run.Exit, 0);
        const QJsonObject object = run.Json();
        QCOMPARE(object["result"].toString(), "OK");
        QCOMPARE(object["settings_file"].toBool(true), false);
        QVERIFY(object["entry"].isNull());
        QCOMPARE(Warning_Ids(object["warnings"].toArray()), QStringList{"max_info_frames_1"});
    }

    // ---- The sheet ----------------------------------------------------------

    void reservedList_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<quint32>>("instances"); // empty with error: refused
        QTest::addColumn<int>("errorLine");            // 0: accepted
        QTest::newRow("numbers, blanks, comments, line ends")
            << QByteArray("\xEF\xBB\xBF# site\n1\r\n 22 \n\t333\t# fan\n\n4194302\n")
            << QList<quint32>{1, 22, 333, 4194302} << 0;
        QTest::newRow("empty") << QByteArray() << QList<quint32>{} << 0;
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
        QTest::newRow("plain") << QByteArray("a,b\r\n1,2\r\n") << R{{"a", "b"}, {"1", "2"}}
                               << QList<int>{1, 2} << 0;
        QTest::newRow("no line end at the end")
            << QByteArray("a,b\n1,2") << R{{"a", "b"}, {"1", "2"}} << QList<int>{1, 2} << 0;
        QTest::newRow("empty fields") << QByteArray(",,\r\n\"\",x,\r\n")
                                      << R{{"", "", ""}, {"", "x", ""}} << QList<int>{1, 2} << 0;
        QTest::newRow("quoted comma, doubled quote, line breaks")
            << QByteArray("\"a,b\",\"say \"\"hi\"\"\",\"1\r\n2\n3\"\r\nnext\r\n")
            << R{{"a,b", "say \"hi\"", "1\r\n2\n3"}, {"next"}} << QList<int>{1, 4} << 0;
        QTest::newRow("blanks kept")
            << QByteArray(" a , b \r\n") << R{{" a ", " b "}} << QList<int>{1} << 0;
        QTest::newRow("blank line")
            << QByteArray("a\r\n\r\nb\r\n") << R{{"a"}, {""}, {"b"}} << QList<int>{1, 2, 3} << 0;
        QTest::newRow("byte-order mark and UTF-8")
            << QByteArray("\xEF\xBB\xBF\xC3\xBC,\xE2\x82\xAC\n") << R{{"\u00fc", "\u20ac"}}
            << QList<int>{1} << 0;
        QTest::newRow("unclosed quote")
            << QByteArray("a\r\n\"b,\r\nc\r\n") << R{} << QList<int>{} << 2;
        QTest::newRow("quote inside a field")
            << QByteArray("a\nb\"c\"\n") << R{} << QList<int>{} << 2;
        QTest::newRow("text after a closing quote")
            << QByteArray("\"a\"b,c\n") << R{} << QList<int>{} << 1;
        QTest::newRow("not UTF-8") << QByteArray("a\nb\n\xFF\n") << R{} << QList<int>{} << 3;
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
        QVERIFY(Parse_Csv(Csv_Bytes(fields), &again, &error));
        for (int i = 0; i < again.size(); ++i)
            QCOMPARE(again[i].Fields, fields[i]);
    }

    void import_data() {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("rows");  // "LINE NAME OUTCOME[: message]"
        QTest::addColumn<QStringList>("files"); // "NAME=CHANGES" (the whole file) or "NAME!absent"
        // The folder holds Old ("inst=5 name=old") and Broken (not XML).
        const QString old = "Old=inst=5 name=old";
        const QByteArray h = Header.toUtf8();
        const QString port = "Error BACnet/IP!! PORT must be between 0 and 65535 and different "
                             "from 10000";

        QTest::newRow("a new configuration")
            << h + Row("New", "inst=9 gw=10.0.0.1").toUtf8() << 0 << QStringList{"2 New created"}
            << QStringList{"New=inst=9 gw=10.0.0.1", old};
        QTest::newRow("only the given columns change")
            << QByteArray("Name,BACnet_IP_Dev_Instance\r\nOld,6\r\n") << 0
            << QStringList{"2 Old updated"} << QStringList{"Old=inst=6 name=old"};
        QTest::newRow("columns in another order")
            << QByteArray("BACnet_MSTP_Network,Name\r\n7,Old\r\n") << 0
            << QStringList{"2 Old updated"} << QStringList{"Old=inst=5 name=old mstpnet=7"};
        QTest::newRow("the same values") << h + Row("Old", "inst=5 name=old").toUtf8() << 0
                                         << QStringList{"2 Old unchanged"} << QStringList{old};
        QTest::newRow("a failing range check")
            << QByteArray("Name,BACnet_IP_Port\r\nOld,10000\r\nNew,10000\r\nOk,47809\r\n") << 1
            << QStringList{"2 Old refused: " + port, "3 New refused: " + port, "4 Ok created"}
            << QStringList{old, "New!absent", "Ok=port=47809"};
        QTest::newRow("the first failing check in the dialog's order")
            << QByteArray("Name,BACnet_MSTP_Network,BACnet_IP_SM3\r\nNew,0,256\r\n") << 1
            << QStringList{"2 New refused: Error BACnet/IP!! SUBNET Mask 3 must be between 0 and "
                           "255"}
            << QStringList{"New!absent"};
        QTest::newRow("gateway checked only while in use")
            << QByteArray("Name,BACnet_IP_EN_GAT,BACnet_IP_GAT1\r\nA,0,300\r\nB,1,300\r\n") << 1
            << QStringList{"2 A created",
                           "3 B refused: Error BACnet/IP!! GATEWAY IP 1 must be between 0 and 255"}
            << QStringList{"A=gwoff=300.168.0.1", "B!absent"};
        QTest::newRow("names that are not plain folder names")
            << QByteArray("Name,BACnet_IP_Dev_Instance\r\n.hidden,1\r\na/b,1\r\n,1\r\n..\\x,1\r\n")
            << 1
            << QStringList{"2 .hidden refused: not a plain folder name",
                           "3 a/b refused: not a plain folder name",
                           "4  refused: not a plain folder name",
                           "5 ..\\x refused: not a plain folder name"}
            << QStringList{".hidden!absent", "a!absent", "..\\x!absent"};
        QTest::newRow("a name twice")
            << QByteArray("Name,BACnet_IP_Dev_Instance\r\nNew,1\r\nNEW,2\r\n") << 1
            << QStringList{"2 New refused: the sheet names this configuration more than once",
                           "3 NEW refused: the sheet names this configuration more than once"}
            << QStringList{"New!absent", "NEW!absent"};
        QTest::newRow("another letter case of a configuration")
            << QByteArray("Name,BACnet_IP_Dev_Instance\r\nOLD,1\r\n") << 1
            << QStringList{"2 OLD refused: differs only in letter case from the configuration "
                           "\"Old\""}
            << QStringList{"OLD!absent", old};
        QTest::newRow("gateway flag other than 1 or 0")
            << QByteArray("Name,BACnet_IP_EN_GAT\r\nOld,yes\r\n") << 1
            << QStringList{"2 Old refused: BACnet_IP_EN_GAT must be 1 (gateway in use) or 0"}
            << QStringList{old};
        QTest::newRow("baud position outside the list, and none")
            << QByteArray("Name,BACnet_MSTP_Baud\r\nOld,6\r\nNew,-1\r\n") << 1
            << QStringList{"2 Old refused: BACnet_MSTP_Baud must be a position in the baud list, "
                           "0 to 5 (-1 for none)",
                           "3 New created"}
            << QStringList{old, "New=baud=-1"};
        QTest::newRow("a row with too few fields")
            << QByteArray("Name,BACnet_IP_Dev_Instance\r\nOld\r\n") << 1
            << QStringList{"2 Old refused: the row has 1 fields, the header 2"} << QStringList{old};
        QTest::newRow("a character XML cannot carry")
            << QByteArray("Name,BACnet_IP_Device_Name\r\nNew,a\x01z\r\n") << 1
            << QStringList{"2 New refused: the value of BACnet_IP_Device_Name holds a character "
                           "that cannot be saved"}
            << QStringList{"New!absent"};
        QTest::newRow("an unreadable ParGen.xml and some columns")
            << QByteArray("Name,BACnet_IP_Dev_Instance\r\nBroken,3\r\n") << 1
            << QStringList{"2 Broken refused"} << QStringList{"Broken!unchanged"};
        QTest::newRow("an unreadable ParGen.xml and every column")
            << h + Row("Broken", "inst=3").toUtf8() << 0 << QStringList{"2 Broken updated"}
            << QStringList{"Broken=inst=3"};
        QTest::newRow("blank lines")
            << QByteArray("\r\nName,BACnet_IP_Dev_Instance\r\n\r\nNew,4\r\n\r\n") << 0
            << QStringList{"4 New created"} << QStringList{"New=inst=4"};
        QTest::newRow("byte-order mark and LF line ends")
            << QByteArray("\xEF\xBB\xBFName,BACnet_IP_Dev_Instance\nNew,4\n") << 0
            << QStringList{"2 New created"} << QStringList{"New=inst=4"};

        // The whole sheet refused: nothing is written, not even its good rows.
        QTest::newRow("unknown column") << QByteArray("Name,Port\r\nNew,1\r\n") << 2
                                        << QStringList{} << QStringList{"New!absent", old};
        QTest::newRow("no Name column")
            << QByteArray("BACnet_IP_Port\r\n1\r\n") << 2 << QStringList{} << QStringList{old};
        QTest::newRow("a column twice")
            << QByteArray("Name,BACnet_IP_Port,BACnet_IP_Port\r\nNew,1,2\r\n") << 2 << QStringList{}
            << QStringList{"New!absent"};
        QTest::newRow("an unclosed quote after a good row")
            << QByteArray("Name,BACnet_IP_Dev_Instance\r\nNew,1\r\n\"Other,2\r\n") << 2
            << QStringList{} << QStringList{"New!absent", "Other!absent"};
        QTest::newRow("not UTF-8")
            << QByteArray("Name\r\nN\xE9w\r\n") << 2 << QStringList{} << QStringList{old};
        QTest::newRow("an empty sheet") << QByteArray() << 2 << QStringList{} << QStringList{old};
    }
    void import() {
        QFETCH(QByteArray, sheet);
        QFETCH(int, exitCode);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, files);
        const QString projects = Fresh("import");
        QVERIFY(Write_File(projects + "/Old/ParGen.xml", Settings("inst=5 name=old")));
        const QByteArray broken = "<Par_Gen><BACnet_IP_IP1>";
        QVERIFY(Write_File(projects + "/Broken/ParGen.xml", broken));
        QVERIFY(QDir().mkpath(projects + "/Old/bin") && QDir().mkpath(projects + "/Broken/bin"));
        const QString csv = Dir.filePath(QStringLiteral("sheet%1.csv").arg(++Made));
        QVERIFY(Write_File(csv, sheet));

        const TRun run = Run_Tool({"site", "--import", csv, projects, "--json"});
        QCOMPARE(run.Exit, exitCode);
        QStringList outcomes;
        for (const QJsonValue &r : run.Json()["rows"].toArray()) {
            QString line = QString::number(r["line"].toInt()) + ' ' + r["name"].toString() + ' ' +
                           r["outcome"].toString();
            // A row refused for an unreadable file: the reader's words vary.
            if (r["outcome"] == "refused" && !r["name"].toString().startsWith("Broken"))
                line += ": " + r["message"].toString();
            outcomes << line;
        }
        QCOMPARE(outcomes, rows);
        if (exitCode == 2) QVERIFY(!run.Err.isEmpty());

        for (const QString &file : files) {
            if (file.endsWith("!absent")) {
                QVERIFY2(!QFileInfo::exists(projects + '/' + file.section('!', 0, 0)),
                         qPrintable(file));
            } else if (file.endsWith("!unchanged")) {
                QCOMPARE(Read_File(projects + '/' + file.section('!', 0, 0) + "/ParGen.xml"),
                         broken);
            } else {
                const QString name = file.section('=', 0, 0);
                QCOMPARE(Read_File(projects + '/' + name + "/ParGen.xml"),
                         Settings(file.section('=', 1)));
                // Made as New makes a configuration: with an empty bin folder.
                QVERIFY(QFileInfo(projects + '/' + name + "/bin").isDir());
            }
        }
        // Nothing else appeared in the folder.
        QStringList expected{"Broken", "Old"};
        for (const QString &row : rows)
            if (row.contains(" created")) expected << row.section(' ', 1, 1);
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
        const QString projects = Fresh("round");
        auto save = [&projects](const QString &name, const ParGen_Values &values) {
            QVERIFY(Write_File(projects + '/' + name + "/ParGen.xml", ParGen_Bytes(values)));
        };
        save("Plant 1", Settings_Values("inst=007 ip=10.0.0.1 mask=255.0.0.0 gw=10.0.0.254"));
        ParGen_Values odd = Settings_Values("baud=-1 par=2 port=0 mif=100");
        odd[PG_Device_Name] = QStringLiteral("a,b \"c\"\r\nd\u00e9\u20ac");
        odd[PG_IP4] = QStringLiteral(" 12");
        save("x,\"y\"", odd);
        ParGen_Values empty = Settings_Values("port=10000"); // fails a check: exported all the same
        empty[PG_Device_Name] = QString();
        save("Empty name", empty);
        QDir().mkpath(projects + "/Unsaved/bin");
        QVERIFY(Write_File(projects + "/Broken/ParGen.xml", "<Par_Gen>"));
        const QMap<QString, QByteArray> before = Files(projects);

        const QString sheet = Dir.filePath("round.csv");
        const TRun out = Run_Tool({"site", projects, "--csv", sheet});
        QCOMPARE(out.Exit, 1); // the failing check and the unreadable file
        QVERIFY(out.Err.contains("Unsaved: no row"));
        QVERIFY(out.Err.contains("Broken: no row"));
        const QByteArray bytes = Read_File(sheet);
        QVERIFY(bytes.startsWith(Header.toUtf8()));
        QList<TCsv_Record> records;
        QString error;
        QVERIFY2(Parse_Csv(bytes, &records, &error), qPrintable(error));
        QCOMPARE(records.size(), 4); // header and three rows

        // Into an empty folder.
        const QString copy = Fresh("copy");
        const TRun in = Run_Tool({"site", "--import", sheet, copy});
        QCOMPARE(in.Exit, 1); // "Empty name" fails its check
        QVERIFY(in.Out.contains("\"Empty name\": refused: Error BACnet/IP!! PORT"));
        for (const QString name : {"Plant 1", "x,\"y\""})
            QCOMPARE(Read_File(copy + '/' + name + "/ParGen.xml"), before.value(name));

        // Back over the configurations: nothing changes.
        const TRun back = Run_Tool({"site", "--import", sheet, projects});
        QCOMPARE(back.Out.count("unchanged"), 2);
        QCOMPARE(Files(projects), before);

        // One cell edited.
        QList<QStringList> rows;
        for (const TCsv_Record &r : records)
            rows << r.Fields;
        const int column = Site_Sheet_Header().indexOf("BACnet_MSTP_Network");
        QCOMPARE(rows[1][0], QStringLiteral("Empty name"));
        rows[1][Site_Sheet_Header().indexOf("BACnet_IP_Port")] = "47808";
        rows[2][column] = "42";
        QVERIFY(Write_File(sheet, Csv_Bytes(rows)));
        const TRun edited = Run_Tool({"site", "--import", sheet, projects, "--json"});
        QCOMPARE(edited.Exit, 0);
        QStringList outcomes;
        for (const QJsonValue &r : edited.Json()["rows"].toArray())
            outcomes << r["name"].toString() + ' ' + r["outcome"].toString();
        QCOMPARE(outcomes,
                 (QStringList{"Empty name updated", "Plant 1 updated", "x,\"y\" unchanged"}));
        ParGen_Values plant = Settings_Values("inst=007 ip=10.0.0.1 mask=255.0.0.0 gw=10.0.0.254");
        plant[PG_MSTP_Network] = QStringLiteral("42");
        QCOMPARE(Read_File(projects + "/Plant 1/ParGen.xml"), ParGen_Bytes(plant));
        QCOMPARE(Read_File(projects + "/x,\"y\"/ParGen.xml"), before.value("x,\"y\""));
        QVERIFY(!QFileInfo::exists(projects + "/Unsaved/ParGen.xml"));
        QCOMPARE(Read_File(projects + "/Broken/ParGen.xml"), QByteArray("<Par_Gen>"));
    }

    // A hand-edited file without some keys is exported as the dialog shows it.
    void csvShowsDefaultsForAbsentValues() {
        const QString projects = Fresh("absent");
        QVERIFY(
            Write_File(projects + "/A/ParGen.xml",
                       "<Par_Gen><BACnet_IP_Dev_Instance>12</BACnet_IP_Dev_Instance></Par_Gen>"));
        const QString sheet = Dir.filePath("absent.csv");
        QCOMPARE(Run_Tool({"site", projects, "--csv", sheet}).Exit, 1); // network 1 = MS/TP 1
        QCOMPARE(Read_File(sheet), (Header + Row("A", "inst=12")).toUtf8());
    }
};

QTEST_GUILESS_MAIN(TestSite)
#include "test_site.moc"
