// The commissioning report without the tool: what it gathers from the settings
// and the histories, the verification records it reads, the HTML it writes
// from names and answers nobody here chose, and where it may be written.
#include "Test_Files.h"
#include "Tool_Run.h"
#include "history/History.h"
#include "history/TrunkSurvey.h"
#include "image/USaveBincc.h"
#include "report/Report.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The records of one verification: `differs` maps keys to the device's value.
QJsonObject Verification_Fields(const QString &result, const QMap<QString, QString> &differs = {},
                                const QStringList &notRead = {}) {
    // Gives four values, planned as "p-" plus the key. `same` depends only on whether `differs`
    // names the key; the two strings are not compared. With {max_master: 32} the entry reads
    // planned "p-max_master", device "32", same false, and the other three stay equal.
    QJsonArray values;
    for (const char *key : {"device_instance", "device_name", "ip_address", "max_master"}) {
        const QString k = QLatin1String(key);
        values.append(QJsonObject{
            {QStringLiteral("key"), k},
            {QStringLiteral("planned"), QString(QStringLiteral("p-") + k)},
            {QStringLiteral("device"), differs.value(k, QString(QStringLiteral("p-") + k))},
            {QStringLiteral("same"), !differs.contains(k)}});
    }
    // A key in `notRead` is only listed here and is not taken out of `values`, so a record always
    // holds four values, also the incomplete one that misses "baud".
    QJsonArray missing;
    for (const QString &key : notRead)
        missing.append(QJsonObject{{QStringLiteral("key"), key},
                                   {QStringLiteral("why"), QStringLiteral("not answered")}});
    // `result` is stored as passed and not worked out from `differs`, so a caller has to give two
    // that agree. The null fields stand for a verification that knows of no other flashed address
    // and did not learn whether an old one answers. The 45 comes back in the text "did not come
    // back within 45 s".
    return {{QStringLiteral("address"), QStringLiteral("10.0.0.5")},
            {QStringLiteral("port"), 47808},
            {QStringLiteral("planned_address"), QStringLiteral("10.0.0.5")},
            {QStringLiteral("flashed_address"), QJsonValue()},
            {QStringLiteral("old_address_answers"), QJsonValue()},
            {QStringLiteral("result"), result},
            {QStringLiteral("values"), values},
            {QStringLiteral("not_read"), missing},
            {QStringLiteral("seconds"), 1.5},
            {QStringLiteral("waited_seconds"), 45}};
}

} // namespace

// One object serves all the tests, so `Dir` and `Second` live through the whole run, while init()
// gives every test and every data row a new, empty `Projects` folder. A test makes configurations
// there, adds history with Record() and Flash() in the order the events are meant to have
// happened, then gathers and checks the report and its HTML.
class TestReport : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    // Set by init(), so it holds only what the current test has made. `Second` below is never
    // reset: it numbers these folders and also moves the clock of Record(), so neither a folder
    // name nor a record's time comes twice.
    QString Projects;
    int Second = 0;

    QString Folder(const QString &name) const { return Projects + u'/' + name; }

    // A record at the next second of a fixed clock.
    void Record(const QString &name, const QString &event, const QJsonObject &fields) {
        // Counts seconds from 09:00:00 UTC, so records get rising times in the order they are
        // written, however fast the test runs. If init() has just taken 1 for the folder, the
        // first record is at 09:00:02.
        const QDateTime at = QDateTime(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC).addSecs(++Second);
        // The clock is fixed for this one append and cleared after it, so that the time does not
        // carry over to records written by other means.
        Set_History_Clock([at] { return at; });
        QVERIFY(Append_History(Folder(name), event, fields));
        Set_History_Clock({});
    }

    // Writes the two records of one flash, started and finished, so each call adds two events. The
    // address is the same for every configuration and is none of those planned in gathers(), where
    // a flash sent there does not keep a router from counting as verified as planned.
    void Flash(const QString &name, int exitCode = 0) {
        // Read anew at each call, so the sha256 recorded is that of the image the settings give at
        // this moment. A test that changes ParGen.xml afterwards leaves a flash of the older image
        // in the history.
        const TSite_Configuration c = Read_Site_Configuration(Projects, name);
        Record(name, History_Event::Update_Started,
               {{QStringLiteral("address"), QStringLiteral("10.0.0.200")},
                {QStringLiteral("options"), QJsonArray{QStringLiteral("FW")}},
                {QStringLiteral("sha256"), Sha256_Hex(Record_Image(c.Record))}});
        Record(name, History_Event::Update_Finished,
               {{QStringLiteral("exit_code"), exitCode},
                {QStringLiteral("timed_out"), false},
                {QStringLiteral("seconds"), 40.0}});
    }

    // Gathers with a fixed date of making, the day after the records, so the report does not
    // depend on the day the tests run. A failure ends the program through qFatal, because QVERIFY
    // returns without a value and cannot be used in a function that returns a report.
    TCommissioning_Report Gather(const QString &title = {}) {
        TReport_Options options;
        options.Title = title;
        options.Made = QDateTime(QDate(2026, 12, 15), QTime(8, 30), Qt::UTC);
        TCommissioning_Report report;
        QString error;
        if (!Gather_Report(Projects, options, &report, &error)) qFatal("%s", qPrintable(error));
        return report;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of a data-driven one, so
    // nothing written by one row is seen by the next.
    void init() {
        QVERIFY(Dir.isValid());
        Projects = Dir.path() + QStringLiteral("/site-") + QString::number(++Second);
        QVERIFY(QDir().mkpath(Projects));
    }

    // Four routers: verified as planned; verified with a difference and then
    // flashed again; never touched; verified as planned and planned anew since.
    // What the title counts and what each row shows.
    void gathers() {
        Make_Configuration(Projects, QStringLiteral("a-planned"),
                           QStringLiteral("ip=10.0.0.5 inst=501 ipnet=1 mstpnet=11 mac=3 mm=64 "
                                          "mif=5 baud=2 par=2 gw=10.0.0.1 name=ahu"));
        Make_Configuration(
            Projects, QStringLiteral("b-reflashed"),
            QStringLiteral("ip=10.0.0.6 inst=502 ipnet=1 mstpnet=12 gwoff=10.0.0.1"));
        Make_Configuration(Projects, QStringLiteral("c-untouched"),
                           QStringLiteral("ip=10.0.0.7 inst=503 ipnet=1 mstpnet=13"));
        // Flash first and verification second: in this order the verification speaks of the image
        // now in the device. The router b-reflashed below gets one more flash after its
        // verification, which makes that verification outdated.
        Flash(QStringLiteral("a-planned"));
        Record(QStringLiteral("a-planned"), History_Event::Update_Verified,
               Verification_Fields(QStringLiteral("as-planned")));
        Flash(QStringLiteral("b-reflashed"));
        Record(QStringLiteral("b-reflashed"), History_Event::Update_Verified,
               Verification_Fields(QStringLiteral("different"),
                                   {{QStringLiteral("device_instance"), QStringLiteral("9")}}));
        // This flash ends with exit code 1 and still counts as the last one: it sets Before_Flash
        // on the verification, and its exit code is the one the row shows.
        Flash(QStringLiteral("b-reflashed"), 1);
        // Verified as planned, then planned anew without a flash: the device no
        // longer holds the plan.
        Make_Configuration(Projects, QStringLiteral("d-changed"),
                           QStringLiteral("ip=10.0.0.8 inst=504 ipnet=1 mstpnet=14"));
        Flash(QStringLiteral("d-changed"));
        Record(QStringLiteral("d-changed"), History_Event::Update_Verified,
               Verification_Fields(QStringLiteral("as-planned")));
        // Only the instance changes, 504 to 505. The history keeps the sha256 of the image with
        // 504, which is no longer the image these settings give.
        Make_File(Folder(QStringLiteral("d-changed")) + QStringLiteral("/ParGen.xml"),
                  Settings(QStringLiteral("ip=10.0.0.8 inst=505 ipnet=1 mstpnet=14")));

        const TCommissioning_Report report = Gather(QStringLiteral("Plant"));
        QCOMPARE(report.Title, QStringLiteral("Plant"));
        QCOMPARE(report.Configurations.size(), 4);
        // Flashed are a, b and d. Verified counts the same three, since a verification that found
        // a difference or is outdated is still one. As planned is only a: b differs and was
        // flashed again, and d has changed settings.
        QCOMPARE(report.Flashed(), 3);
        QCOMPARE(report.Verified(), 3);
        QCOMPARE(report.Verified_As_Planned(), 1);
        QVERIFY(!report.Incomplete());

        const TReport_Configuration &a = report.Configurations.at(0);
        QCOMPARE(a.Site.Name, QStringLiteral("a-planned"));
        QStringList texts;
        for (const TReport_Setting &s : a.Settings())
            texts << s.Key + u'=' + s.Text;
        // The texts are meant for a reader and are not the raw settings: baud=2 reads 38400 and
        // par=2 reads EVEN. The subnet mask and the UDP port were not given above and come from
        // the defaults of the test settings. The order is checked too, and the indexes used
        // further down rely on it.
        QCOMPARE(
            texts,
            QStringList({QStringLiteral("device_instance=501"), QStringLiteral("device_name=ahu"),
                         QStringLiteral("ip_address=10.0.0.5"),
                         QStringLiteral("subnet_mask=255.255.255.0"),
                         QStringLiteral("default_gateway=10.0.0.1"),
                         QStringLiteral("udp_port=47808"), QStringLiteral("ip_network=1"),
                         QStringLiteral("mstp_network=11"), QStringLiteral("mstp_mac=3"),
                         QStringLiteral("baud=38400"), QStringLiteral("parity=EVEN"),
                         QStringLiteral("max_master=64"), QStringLiteral("max_info_frames=5")}));
        // The checksum shown must be the one stored in the image built from the same settings, so
        // the image is built here again and read with the same function.
        const QByteArray image = Record_Image(a.Site.Record);
        QCOMPARE(a.Checksum, Stored_Checksum(reinterpret_cast<const uint8_t *>(image.constData())));
        QVERIFY(a.Verified_As_Planned());
        QCOMPARE(a.Site.Last_Update->Exit_Code, std::optional<int>(0));
        // Started and finished from Flash(), and one verification.
        QCOMPARE(a.Events, 3);

        // Its verification was of the image before the last flash.
        const TReport_Configuration &b = report.Configurations.at(1);
        // Checked before it is dereferenced: a missing verification then fails the test here and
        // is not read through an empty optional.
        QVERIFY(b.Verification);
        QVERIFY(b.Verification->Before_Flash);
        QCOMPARE(b.Verification->Differences(), 1);
        QVERIFY(!b.Verified_As_Planned());
        QCOMPARE(b.Site.Last_Update->Exit_Code, std::optional<int>(1));
        // The gateway it keeps but does not use is no gateway.
        QCOMPARE(b.Settings().at(4).Key, QStringLiteral("default_gateway"));
        // The setting keeps its place in the list with an empty text, so index 4 is the gateway
        // here as it is for a-planned.
        QVERIFY(b.Settings().at(4).Text.isEmpty());

        // A history without a flash or a verification: nothing made up.
        const TReport_Configuration &c = report.Configurations.at(2);
        QVERIFY(!c.Site.Last_Update);
        QVERIFY(!c.Verification);
        QCOMPARE(c.Events, 0);
        QVERIFY(c.History_Error.isEmpty());
        const TReport_Configuration &d = report.Configurations.at(3);
        // Here the verification did come after the flash and found every value as planned, so the
        // changed settings alone keep d from counting.
        QVERIFY(d.Settings_Changed_Since_Flash());
        QVERIFY(!d.Verification->Before_Flash);
        QVERIFY(!d.Verified_As_Planned());
        QVERIFY(!a.Settings_Changed_Since_Flash());
        // The page has to show the same judgements: "1 of 4" is measured against all
        // configurations, not against the three verified ones, and the three "never" and "none"
        // texts are those of c-untouched.
        const QString html = QString::fromUtf8(Report_Html(report));
        QVERIFY(html.contains(QStringLiteral("<th>Verified as planned</th><td>1 of 4</td></tr>")));
        QVERIFY(html.contains(QStringLiteral("<p><b>Last flashed:</b> never</p>")));
        QVERIFY(html.contains(QStringLiteral("<p><b>Last verified:</b> never</p>")));
        QVERIFY(html.contains(QStringLiteral("<p><b>History:</b> none recorded</p>")));
        QVERIFY(html.contains(QStringLiteral("before the last flash")));
        QVERIFY(html.contains(QStringLiteral("settings changed since")));
    }

    // The history is told by its milestones: repeated builds and earlier
    // verifications leave none; every flash and the last verification do, with
    // whole addresses and who flashed where; the last verification is the
    // latest one, wherever it stands.
    void milestones() {
        Make_Configuration(Projects, QStringLiteral("r"), QStringLiteral("inst=7 mstpnet=70"));
        // The earlier verification was as planned and the later one did not come back. The later
        // one must win, even though it is the worse result.
        Record(QStringLiteral("r"), History_Event::Update_Verified,
               Verification_Fields(QStringLiteral("as-planned")));
        Record(QStringLiteral("r"), History_Event::Update_Verified,
               Verification_Fields(QStringLiteral("not-back")));
        for (int i = 0; i < 11; ++i)
            Record(QStringLiteral("r"), History_Event::Image_Built,
                   {{QStringLiteral("sha256"), QStringLiteral("ab%1").arg(i)},
                    {QStringLiteral("checksum"), i}});
        Flash(QStringLiteral("r"));
        Flash(QStringLiteral("r"), 1);
        const TReport_Configuration c = Gather().Configurations.at(0);
        // Two verifications, eleven builds and two flashes of two records each: 2 + 11 + 4 = 17.
        // Events counts every record, while the milestones below keep three of them.
        QCOMPARE(c.Events, 17);
        QStringList events;
        for (const TReport_Event &e : c.Milestones)
            events << e.Event;
        // A flash is one milestone, told at its finished record, so the started records do not
        // appear by themselves. The verification comes first because both flashes were recorded
        // after it.
        QCOMPARE(events,
                 QStringList({History_Event::Update_Verified, History_Event::Update_Finished,
                              History_Event::Update_Finished}));
        QCOMPARE(c.Milestones.at(0).Gist,
                 QStringLiteral("verified at 10.0.0.5 port 47808: did not come back within 45 s"));
        // The line joins both records of the flash: the image and the address stand only in the
        // started record, the exit code only in the finished one.
        QVERIFY2(c.Milestones.at(2).Gist.startsWith(QStringLiteral("flashed image ")),
                 qPrintable(c.Milestones.at(2).Gist));
        QVERIFY2(c.Milestones.at(2).Gist.contains(QStringLiteral(" to 10.0.0.200, exit 1")),
                 qPrintable(c.Milestones.at(2).Gist));
        QVERIFY(c.Verification);
        QCOMPARE(c.Verification->Result, QStringLiteral("not-back"));
        QVERIFY(c.Verification->Before_Flash);
    }

    // The false accept: b06's image flashed into the box at b05's panel (at b05's
    // planned address). Its verification at its own address finds every value
    // as planned, but the survey of its trunk hears b05's devices answering
    // under network 4206, and its old address still answers: b06 is not
    // verified as planned, and each of these is an open item listed first.
    void false_accept() {
        Make_Configuration(Projects, QStringLiteral("b05"),
                           QStringLiteral("ip=10.0.0.15 inst=505 ipnet=1 mstpnet=4205 mac=0"));
        Make_Configuration(Projects, QStringLiteral("b06"),
                           QStringLiteral("ip=10.0.0.16 inst=506 ipnet=1 mstpnet=4206 mac=0"));
        const TSite_Configuration b06 = Read_Site_Configuration(Projects, QStringLiteral("b06"));
        Record(QStringLiteral("b06"), History_Event::Update_Started,
               {{QStringLiteral("address"), QStringLiteral("10.0.0.15")},
                {QStringLiteral("options"), QJsonArray{QStringLiteral("FW")}},
                {QStringLiteral("sha256"), Sha256_Hex(Record_Image(b06.Record))}});
        Record(QStringLiteral("b06"), History_Event::Update_Finished,
               {{QStringLiteral("exit_code"), 0},
                {QStringLiteral("timed_out"), false},
                {QStringLiteral("seconds"), 40.0}});
        // Starts from a record in which all four values agree and replaces three fields: it was
        // asked at b06's own address, flashed at b05's, and the old address still answers. The
        // result stays "as-planned", so only this evidence from elsewhere can speak against it.
        QJsonObject verified = Verification_Fields(QStringLiteral("as-planned"));
        verified.insert(QStringLiteral("address"), QStringLiteral("10.0.0.16"));
        verified.insert(QStringLiteral("flashed_address"), QStringLiteral("10.0.0.15"));
        verified.insert(QStringLiteral("old_address_answers"), true);
        Record(QStringLiteral("b06"), History_Event::Update_Verified, verified);
        TTrunk_Survey survey;
        survey.Address = QStringLiteral("10.0.0.16");
        survey.Port = 47808;
        survey.Networks = {4206};
        survey.Compared = true;
        // Gives the devices 420504 and 420506 as heard behind b06, so they carry network 4206. The
        // plan below has the same instances and MACs on 4205, and that mismatch is what the report
        // has to find.
        for (int mac : {4, 6})
            survey.Devices.append({4206, QString::number(mac), quint32(420500 + mac),
                                   QStringLiteral("b05-dev-%1").arg(mac)});
        survey.Findings.append({QStringLiteral("trunk-unplanned"), true,
                                QStringLiteral("network 4206 MAC 4: device 420504")});
        // Half an hour after the base time of Record(), which has moved on by seconds only, so the
        // survey is later than the flash and the verification.
        const QDateTime at = QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC);
        Set_History_Clock([at] { return at; });
        QVERIFY(Record_Trunk_Surveyed(Folder(QStringLiteral("b06")), survey));
        Set_History_Clock({});

        // Filled in here because Gather() has no way to pass planned devices, and without those
        // the report could not tell whose trunk is answering.
        TReport_Options options;
        options.Made = QDateTime(QDate(2026, 12, 15), QTime(8, 30), Qt::UTC);
        for (int mac : {4, 6})
            options.Extras.Devices.append(
                {mac, 4205, mac, quint32(420500 + mac), QStringLiteral("b05-dev-%1").arg(mac)});
        // The one device planned on b06's own network, at MAC 8. The survey did not hear it, so it
        // has to show up as planned and not answering.
        options.Extras.Devices.append({9, 4206, 8, 420608, QStringLiteral("b06-dev-8")});
        TCommissioning_Report report;
        QString error;
        QVERIFY2(Gather_Report(Projects, options, &report, &error), qPrintable(error));
        const TReport_Configuration &c = report.Configurations.at(1);
        QCOMPARE(c.Site.Name, QStringLiteral("b06"));
        // The recorded result is kept as it was written; whether the router counts as verified as
        // planned is a separate judgement that also weighs the address flashed and the trunk.
        QCOMPARE(c.Verification->Result, QStringLiteral("as-planned"));
        QVERIFY(!c.Verified_As_Planned());
        QCOMPARE(report.Verified_As_Planned(), 0);
        QStringList kinds;
        for (const TReport_Open_Item &i : c.Open_Items)
            kinds << i.Kind;
        // The order is part of the check, and the trunk item has to be last for the text check
        // that follows.
        QCOMPARE(kinds, QStringList({QStringLiteral("flashed-at-other-address"),
                                     QStringLiteral("old-address-answers"),
                                     QStringLiteral("trunk-not-as-planned")}));
        QVERIFY2(c.Open_Items.last().Text.contains(QStringLiteral(
                     "answer as the trunk of MS/TP network 4205 (configuration b05)")),
                 qPrintable(c.Open_Items.last().Text));
        // Its trunk's table: the planned device missing, b05's two as unplanned.
        QCOMPARE(c.Trunk.Planned(), 1);
        // Planned on 4206 is 420608 alone, and it is silent, hence 0 of 1. The two that answered
        // there, 420504 and 420506, are both planned elsewhere and count as unplanned.
        QCOMPARE(c.Trunk.Planned_Answered(), 0);
        QCOMPARE(c.Trunk.Unplanned(), 2);
        QCOMPARE(c.Trunk.Devices.at(0).Finding, QStringLiteral("planned on network 4205 at MAC 4"));
        // Listed first in the report, marked in its row.
        const QString html = QString::fromUtf8(Report_Html(report));
        QVERIFY(html.indexOf(QStringLiteral("<h2>Open items</h2>")) <
                html.indexOf(QStringLiteral("<h2>Routers</h2>")));
        QVERIFY(html.contains(QStringLiteral("trunk not as planned")));
        QVERIFY(html.contains(QStringLiteral("another's planned address")));
        QVERIFY(html.contains(QStringLiteral("old address answers")));
        QVERIFY(html.contains(QStringLiteral("<svg ")));
    }

    // Flashed and never verified: the flash is shown, the verification is not
    // made up, and the router does not count as verified.
    void flashed_not_verified() {
        Make_Configuration(Projects, QStringLiteral("f"), QStringLiteral("inst=8 mstpnet=80"));
        Flash(QStringLiteral("f"), 0);
        const TCommissioning_Report report = Gather();
        const TReport_Configuration &c = report.Configurations.at(0);
        QVERIFY(c.Site.Last_Update);
        QVERIFY(!c.Verification);
        QCOMPARE(report.Flashed(), 1);
        QCOMPARE(report.Verified(), 0);
        QCOMPARE(report.Verified_As_Planned(), 0);
        const QString html = QString::fromUtf8(Report_Html(report));
        QVERIFY(html.contains(QStringLiteral("<span class=\"none\">not verified</span>")));
        // The page puts a no-break space (U+00A0) between "exit" and the code, so a search with an
        // ordinary space would not find it. The milestone text checked in milestones() has an
        // ordinary one.
        QVERIFY(html.contains(QStringLiteral("to 10.0.0.200, exit\u00A00")));
    }

    // One row for each kind of result. `text` is the wording expected for it and `differences` the
    // number of values marked as not the same; both are unused in a row with `read` false.
    void verification_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("differences");
        QTest::newRow("as planned")
            << Verification_Fields(QStringLiteral("as-planned")) << true << "as planned" << 0;
        QTest::newRow("one differs")
            << Verification_Fields(QStringLiteral("different"),
                                   {{QStringLiteral("max_master"), QStringLiteral("32")}})
            << true << "1 value differs" << 1;
        // Two differing values, for the plural: "2 values differ" against "1 value differs" in the
        // row above.
        QTest::newRow("two differ")
            << Verification_Fields(QStringLiteral("different"),
                                   {{QStringLiteral("max_master"), QStringLiteral("32")},
                                    {QStringLiteral("device_name"), QStringLiteral("x")}})
            << true << "2 values differ" << 2;
        QTest::newRow("not back") << Verification_Fields(QStringLiteral("not-back")) << true
                                  << "did not come back within 45 s" << 0;
        // A value not read is no difference: "baud" is counted in the text, and differences stays
        // 0.
        QTest::newRow("incomplete")
            << Verification_Fields(QStringLiteral("incomplete"), {}, {QStringLiteral("baud")})
            << true << "incomplete: 1 value not read" << 0;
        QTest::newRow("not possible")
            << Verification_Fields(QStringLiteral("not-possible")) << true << "not possible" << 0;
        // A record without a result gives no verification at all, even though its address and
        // values are complete.
        QJsonObject noResult = Verification_Fields(QStringLiteral("as-planned"));
        noResult.remove(QStringLiteral("result"));
        QTest::newRow("no result") << noResult << false << "" << 0;
    }

    void verification() {
        QFETCH(QJsonObject, record);
        QFETCH(bool, read);
        QFETCH(QString, text);
        QFETCH(int, differences);
        const std::optional<THistory_Verification> v = Verification_From_Record(record);
        QCOMPARE(v.has_value(), read);
        // The comparison above has already settled whether a missing value was expected, so the
        // row without a result ends here.
        if (!v) return;
        QCOMPARE(v->Result_Text(), text);
        QCOMPARE(v->Differences(), differences);
        QCOMPARE(v->Values.size(), 4);
        QCOMPARE(v->Address, QStringLiteral("10.0.0.5"));
        QCOMPARE(v->Port, 47808);
        QVERIFY(!v->Old_Address_Answers);
        QVERIFY(v->Flashed_Address.isEmpty());
    }

    // Configuration names, device names, what a device answers and the title
    // are outside input: each reaches the page as text, never as markup, and the
    // page needs nothing from outside itself.
    void escapes() {
        // The name becomes a folder name, so it has markup, an ampersand and quotes but no slash,
        // and hence no closing tag.
        const QString name = QStringLiteral("ahu <script>alert(1) & \"x\"");
        // The device name already looks partly escaped. It must be escaped once more, "&amp;" to
        // "&amp;amp;", so that the page shows exactly the characters that were set.
        Make_Configuration(Projects, name, QStringLiteral("inst=11 mstpnet=21 name=<b>dev&amp;"));
        Flash(name);
        Record(name, History_Event::Update_Verified,
               Verification_Fields(
                   QStringLiteral("different"),
                   {{QStringLiteral("device_name"), QStringLiteral("<img src=http://x/y.png>")}}));
        const QByteArray html =
            Report_Html(Gather(QStringLiteral("Site & <i>Co</i> \"x\" </style>")));
        // The title also stands in the page footer's CSS string.
        QCOMPARE(html.count("</style>"), 1);
        // In the CSS string special characters become a hexadecimal escape closed by one space,
        // which belongs to the escape. So ": " is "\3a" and two spaces. The closing space matters
        // in "\3e Co": without it the C, a hexadecimal digit, would be read as part of the number.
        QVERIFY(html.contains("content: \"Commissioning report\\3a  Site \\26  \\3c i\\3e Co"));
        QVERIFY(!html.contains("<script"));
        QVERIFY(!html.contains("<img"));
        QVERIFY(!html.contains("<b>dev"));
        QVERIFY(!html.contains("<i>Co"));
        QVERIFY(html.contains("ahu &lt;script&gt;alert(1) &amp; &quot;x&quot;"));
        QVERIFY(html.contains("&lt;b&gt;dev&amp;amp;"));
        QVERIFY(html.contains("&lt;img src=http://x/y.png&gt;"));
        QVERIFY(html.contains("Site &amp; &lt;i&gt;Co&lt;/i&gt; &quot;x&quot; &lt;/style&gt;"));
        // Self-contained: no reference to another file or address.
        static const QRegularExpression outside(
            QStringLiteral("<(link|img|script|iframe|object)|url\\(|@import|<[^>]*\\b(src|href)="));
        // The escaped answer still contains "src=", but no match arises: the pattern needs an open
        // "<" with no ">" between it and the attribute, and in escaped text the "<" is gone. On a
        // failure the matched piece is printed.
        QVERIFY2(!outside.match(QString::fromUtf8(html)).hasMatch(),
                 qPrintable(outside.match(QString::fromUtf8(html)).captured()));
    }

    // A configuration whose history or settings cannot be read is in the
    // report, saying so; the rest is gathered all the same.
    void unreadable() {
        Make_Configuration(Projects, QStringLiteral("broken-history"),
                           QStringLiteral("inst=1 mstpnet=2"));
        // A folder stands where the history file should be, so it cannot be opened as a file. This
        // holds for every user, whereas taking away the read permission would not stop root.
        QVERIFY(QDir().mkpath(Folder(QStringLiteral("broken-history")) + u'/' + History_File_Name));
        QVERIFY(QDir().mkpath(Folder(QStringLiteral("no-settings"))));
        Make_Configuration(Projects, QStringLiteral("ok"), QStringLiteral("inst=3 mstpnet=4"));
        const TCommissioning_Report report = Gather();
        QCOMPARE(report.Configurations.size(), 3);
        QVERIFY(report.Incomplete());
        QVERIFY(!report.Configurations.at(0).History_Error.isEmpty());
        QVERIFY(report.Configurations.at(1).Settings().isEmpty());
        // Index 0 is the device instance, here 3. The configuration after the two broken ones is
        // gathered with its settings.
        QCOMPARE(report.Configurations.at(2).Settings().at(0).Text, QStringLiteral("3"));
        const QString html = QString::fromUtf8(Report_Html(report));
        QVERIFY(html.contains(QStringLiteral("The history cannot be read:")));
        QVERIFY(html.contains(QStringLiteral("no settings yet (no ParGen.xml)")));
    }

    // The site folder itself exists and only "none" below it does not. Gathering fails as a whole
    // here, unlike for a single unreadable configuration.
    void missing_folder() {
        TCommissioning_Report report;
        QString error;
        QVERIFY(!Gather_Report(Projects + QStringLiteral("/none"), {}, &report, &error));
        QCOMPARE(error, QStringLiteral("no such folder"));
    }

    // Only its own earlier reports are replaced without being told to; never a
    // configuration's files or a folder.
    void target_data() {
        QTest::addColumn<QString>("file");       // under the site's parent folder
        QTest::addColumn<QByteArray>("content"); // null: no such file
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("problem"); // a part of it; empty: may be written
        // The two samples hold just the opening of a report in each form, which is enough for a
        // file to be taken as an earlier report and replaced.
        const QByteArray json = "{\"format\": 1, \"report\": \"commissioning\"}\n";
        const QByteArray html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
                                "charset=\"utf-8\">\n<meta name=\"generator\" "
                                "content=\"rk40913-tool report\">\n";
        // Kept as int so that the column needs no registered type; target() turns it back into the
        // form.
        const int h = int(TReport_Form::Html), j = int(TReport_Form::Json);
        QTest::newRow("new") << "r.html" << QByteArray() << h << false << "";
        QTest::newRow("own html") << "r.html" << html << h << false << "";
        QTest::newRow("own json") << "r.json" << json << j << false << "";
        QTest::newRow("html for json")
            << "r.json" << html << j << false << "is not a report of rk40913-tool report --json";
        QTest::newRow("other file") << "notes.html" << QByteArray("<p>mine</p>") << h << false
                                    << "it is not replaced without --force";
        QTest::newRow("other file, forced") << "notes.html" << QByteArray("x") << h << true << "";
        // This row and the two after it pass force as true and are still refused: force lifts only
        // the refusal to replace a file that is not a report.
        QTest::newRow("folder") << "site" << QByteArray() << h << true << "is a folder";
        QTest::newRow("in a configuration") << "site/c/r.html" << QByteArray() << h << true
                                            << "is inside the configuration folder c";
        // No file is made for this row, so the declaration is refused by its place and name even
        // while it does not exist.
        QTest::newRow("declaration")
            << "site/site.conf" << QByteArray() << j << true << "is the site declaration";
    }

    void target() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(int, form);
        QFETCH(bool, force);
        QFETCH(QString, problem);
        const QString base = Projects + QStringLiteral("/out");
        const QString site = base + QStringLiteral("/site");
        // Made before the target, as some rows name a path at or below it. The folder c is empty
        // and still counts as a configuration folder.
        QVERIFY(QDir().mkpath(site + QStringLiteral("/c")));
        const QString path = base + u'/' + file;
        // Null and empty differ here: null leaves the path as it is, so the target is either new
        // or the folder made above.
        if (!content.isNull()) Make_File(path, content);
        const QString got = Report_Target_Problem(path, site, TReport_Form(form), force);
        if (problem.isEmpty())
            QVERIFY2(got.isEmpty(), qPrintable(got));
        else
            QVERIFY2(got.contains(problem), qPrintable(got));
    }

    // What the report writes is recognised as its own, and only in its form.
    void recognises_itself() {
        // Uses a page really written by Report_Html(), where target_data() has samples typed by
        // hand. If the head of the page changed and the recognition did not follow, this test
        // would fail.
        Make_Configuration(Projects, QStringLiteral("x"), QStringLiteral("inst=3 mstpnet=4"));
        const QByteArray html = Report_Html(Gather());
        QVERIFY(Is_Report(html, TReport_Form::Html));
        QVERIFY(!Is_Report(html, TReport_Form::Json));
    }
};

// Runs with a QCoreApplication, so no display is needed. The include after it brings in the
// meta-object code, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TestReport)
#include "test_report.moc"
