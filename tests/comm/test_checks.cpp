// The range checks of the communication settings: order, boundaries, the
// gateway rule, the port's hole at 10000 and texts that are no numbers.
#include "comm/ParGenChecks.h"

#include <QTest>

namespace {

// The catalogue number of the failing check (the number the language files use), -1 for none.
int Entry_Number(std::optional<Text> entry) {
    return entry ? int(*entry) : -1;
}

// The accepted ranges as the dialog documents them, in the order they run.
struct TExpected {
    // Min and Max are themselves accepted values. Entry is the catalogue number of the message,
    // and Gateway_Only marks the steps that run only when the gateway is in use.
    int Value, Min, Max, Entry;
    bool Gateway_Only;
};
// The order counts: table() compares by position, and the first failing step is the one reported.
// The entry numbers are not continuous; 104 for the port is followed by 106.
const TExpected Expected[] = {
    {PG_IP1, 0, 255, 92, false},
    {PG_IP2, 0, 255, 93, false},
    {PG_IP3, 0, 255, 94, false},
    {PG_IP4, 0, 255, 95, false},
    {PG_SM1, 0, 255, 96, false},
    {PG_SM2, 0, 255, 97, false},
    {PG_SM3, 0, 255, 98, false},
    {PG_SM4, 0, 255, 99, false},
    {PG_GAT1, 0, 255, 100, true},
    {PG_GAT2, 0, 255, 101, true},
    {PG_GAT3, 0, 255, 102, true},
    {PG_GAT4, 0, 255, 103, true},
    {PG_Port, 0, 65535, 104, false},
    {PG_Dev_Instance, 0, 4194302, 106, false},
    {PG_IP_Network, 1, 65534, 107, false},
    {PG_MSTP_MAC, 0, 127, 108, false},
    {PG_MSTP_Max_Master, 1, 127, 109, false},
    {PG_MSTP_Max_Info_Frames, 1, 100, 110, false},
    {PG_MSTP_Network, 1, 65534, 111, false},
};

// (index, text) pairs applied over the defaults.
using Changes = QList<QPair<int, QString>>;

} // namespace

// Checks the table of ranges itself, then First_Failing_Check, which runs over it. A row of
// checks_data() lays a few changed texts over the defaults, says whether the gateway is in use and
// names the entry expected, with -1 for none.
class TestChecks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void table() {
        // The sizes are compared first because the loop indexes Expected by the length of
        // Range_Checks; a difference ends the test here.
        QCOMPARE(int(Range_Checks.size()), int(std::size(Expected)));
        for (size_t i = 0; i < Range_Checks.size(); ++i) {
            const TRange_Check &c = Range_Checks[i];
            const TExpected &e = Expected[i];
            QCOMPARE(c.Value, e.Value);
            QCOMPARE(c.Min, e.Min);
            QCOMPARE(c.Max, e.Max);
            QCOMPARE(int(c.Entry), e.Entry);
            QCOMPARE(c.Gateway_Only, e.Gateway_Only);
            // The port's step is the only one that may carry the exclusion of 10000.
            QCOMPARE(c.Not_10000, e.Value == PG_Port);
        }
    }

    void checks_data() {
        QTest::addColumn<Changes>("changes");
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<int>("entry"); // -1: every check passes
        QTest::newRow("defaults, gateway off") << Changes{} << false << -1;
        QTest::newRow("defaults, gateway on") << Changes{} << true << -1;

        // Each step at min-1, min, max and max+1 (gateway in use, so all run).
        for (const TExpected &e : Expected) {
            const QByteArray key = ParGen_Keys[e.Value].Key;
            // For the device instance this gives -1 and 4194303, which fail with 106, and 0 and
            // 4194302, which pass.
            const auto row = [&](const char *what, qint64 n, int entry) {
                QTest::newRow(QByteArray(key + " " + what).constData())
                    << Changes{{e.Value, QString::number(n)}} << true << entry;
            };
            row("min-1", qint64(e.Min) - 1, e.Entry);
            row("min", e.Min, -1);
            row("max", e.Max, -1);
            row("max+1", qint64(e.Max) + 1, e.Entry);
        }

        // 10000 lies inside 0 to 65535 and is still refused, with the same entry as a port outside
        // the range. Its neighbours 9999 and 10001 pass.
        QTest::newRow("port 10000") << Changes{{PG_Port, QStringLiteral("10000")}} << false << 104;
        QTest::newRow("port 9999") << Changes{{PG_Port, QStringLiteral("9999")}} << false << -1;
        QTest::newRow("port 10001") << Changes{{PG_Port, QStringLiteral("10001")}} << false << -1;
        QTest::newRow("port 65535") << Changes{{PG_Port, QStringLiteral("65535")}} << false << -1;
        QTest::newRow("port 65536") << Changes{{PG_Port, QStringLiteral("65536")}} << false << 104;
        // $2710 is 2 * 4096 + 7 * 256 + 16 = 10000, so the exclusion applies to the number and not
        // to its spelling.
        QTest::newRow("port 10000 in hex")
            << Changes{{PG_Port, QStringLiteral("$2710")}} << false << 104;

        QTest::newRow("bad gateway, gateway off")
            << Changes{{PG_GAT1, QStringLiteral("300")}} << false << -1;
        QTest::newRow("bad gateway, gateway on")
            << Changes{{PG_GAT1, QStringLiteral("300")}} << true << 100;
        // With the gateway off its fields are not even read as numbers, so letters pass there too.
        QTest::newRow("letters in gateway, gateway off")
            << Changes{{PG_GAT4, QStringLiteral("abc")}} << false << -1;
        QTest::newRow("letters in gateway, gateway on")
            << Changes{{PG_GAT4, QStringLiteral("abc")}} << true << 103;

        QTest::newRow("two faults: first reported")
            << Changes{{PG_IP3, QStringLiteral("256")}, {PG_Port, QStringLiteral("10000")}} << false
            << 94;
        // The later step is listed first in the changes, yet 96 is expected, because SM1 is
        // checked before the MS/TP network.
        QTest::newRow("faults in order of steps, not of fields")
            << Changes{{PG_MSTP_Network, QStringLiteral("0")}, {PG_SM1, QStringLiteral("-1")}}
            << false << 96;
        // The gateway fault is skipped, the port is reported, and the MAC of 200 stays hidden
        // behind it until the port is put right.
        QTest::newRow("skipped gateway, next fault reported")
            << Changes{{PG_GAT1, QStringLiteral("x")},
                       {PG_Port, QStringLiteral("10000")},
                       {PG_MSTP_MAC, QStringLiteral("200")}}
            << false << 104;
        QTest::newRow("gateway fault before port fault")
            << Changes{{PG_GAT2, QStringLiteral("-5")}, {PG_Port, QStringLiteral("10000")}} << true
            << 101;

        QTest::newRow("empty") << Changes{{PG_IP1, QStringLiteral("")}} << false << 92;
        QTest::newRow("letters") << Changes{{PG_IP2, QStringLiteral("abc")}} << false << 93;
        QTest::newRow("digits and letters")
            << Changes{{PG_IP2, QStringLiteral("12a")}} << false << 93;
        QTest::newRow("leading blank accepted")
            << Changes{{PG_IP4, QStringLiteral(" 12")}} << false << -1;
        QTest::newRow("trailing blank refused")
            << Changes{{PG_IP4, QStringLiteral("12 ")}} << false << 95;
        QTest::newRow("leading zeros accepted")
            << Changes{{PG_IP4, QStringLiteral("007")}} << false << -1;
        // $FF is 255, the highest value accepted here.
        QTest::newRow("hex accepted") << Changes{{PG_SM4, QStringLiteral("$FF")}} << false << -1;
        QTest::newRow("plus sign accepted")
            << Changes{{PG_MSTP_MAC, QStringLiteral("+5")}} << false << -1;
        QTest::newRow("-1 text refused where 0 allowed")
            << Changes{{PG_MSTP_MAC, QStringLiteral("-1")}} << false << 108;
        // No step covers these four entries, so even texts that are no numbers pass.
        QTest::newRow("device name and lists unchecked")
            << Changes{{PG_Device_Name, QStringLiteral("")},
                       {PG_MSTP_Baud, QStringLiteral("-1")},
                       {PG_MSTP_Par, QStringLiteral("x")},
                       {PG_EN_GAT, QStringLiteral("maybe")}}
            << false << -1;
    }
    void checks() {
        // The alias is needed here: the commas of the full type would be taken as separators
        // between macro arguments.
        QFETCH(Changes, changes);
        QFETCH(bool, gateway);
        QFETCH(int, entry);
        // The defaults pass on their own, as the first two rows show, so a reported entry comes
        // from the row's changes.
        ParGen_Values values = ParGen_Defaults();
        for (const auto &[index, text] : changes)
            values[index] = text;
        QCOMPARE(Entry_Number(First_Failing_Check(values, gateway)), entry);
    }

    void absentCountsAsEmpty() {
        ParGen_Values values = ParGen_Defaults();
        // reset() removes the value altogether, which is a different state from the empty text in
        // the rows above but must give the same result.
        values[PG_Dev_Instance].reset();
        QCOMPARE(Entry_Number(First_Failing_Check(values, false)), 106);
        // With no value present at all, the first step fails, so entry 92 is reported.
        QCOMPARE(Entry_Number(First_Failing_Check(ParGen_Values{}, false)), 92);
        ParGen_Values gatewayAbsent = ParGen_Defaults();
        gatewayAbsent[PG_GAT3].reset();
        // The gateway rule holds for missing values as well: skipped while off, entry 102 once on.
        QCOMPARE(Entry_Number(First_Failing_Check(gatewayAbsent, false)), -1);
        QCOMPARE(Entry_Number(First_Failing_Check(gatewayAbsent, true)), 102);
    }
};

QTEST_GUILESS_MAIN(TestChecks)
#include "test_checks.moc"
