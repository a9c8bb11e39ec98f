// Planted files of any size cost bounded time and memory: a site.conf of
// hundreds of thousands of joins is parsed in one sorted pass, and an import
// sheet of megabytes of empty rows keeps none of them.
#include "Test_Files.h"
#include "site/Declaration.h"
#include "site/Import.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `body` in a child whose address space is limited to `bytes`; its exit
// code, or -1 when it did not end normally (bad_alloc aborts it). Under the
// sanitizers, whose shadow memory needs a large address space, it runs unlimited.
int Run_With_Memory_Limit(qint64 bytes, const std::function<int()> &body) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !(defined(__has_feature) && __has_feature(address_sanitizer))
        rlimit r{rlim_t(bytes), rlim_t(bytes)};
        if (::setrlimit(RLIMIT_AS, &r) != 0) ::_exit(4);
#else
        Q_UNUSED(bytes);
#endif
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "join 10.A.B.0/24,11.A.B.0/24" for line i.
QByteArray Join_Line(int i) {
    const QByteArray a = QByteArray::number((i >> 8) & 0xFF), b = QByteArray::number(i & 0xFF);
    const QByteArray c = QByteArray::number(i >> 16);
    return "join " + c + "." + a + "." + b + ".0/24," + QByteArray::number(100 + (i >> 16)) + "." +
           a + "." + b + ".0/24\n";
}

} // namespace

class TestSiteBounds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // 300,000 joins: every pair compared would take minutes; the pass takes
    // well under the test's time-out. One overlap planted near the end is found
    // and told as a reader going line by line tells it.
    void manyJoins() {
        QByteArray bytes = "# planted\n";
        const int lines = 300000;
        for (int i = 0; i < lines; ++i)
            bytes += Join_Line(i);
        QList<TSite_Join> joins;
        QString error;
        QVERIFY2(Parse_Site_Declaration(bytes, &joins, &error), qPrintable(error));
        QCOMPARE(joins.size(), lines);
        bytes +=
            "join 200.0.0.0/24,0.1.0.0/16\n"; // 0.1.0.0/16 holds line 2's 0.1.0.0/24... and more
        QVERIFY(!Parse_Site_Declaration(bytes, &joins, &error));
        QCOMPARE(error, QStringLiteral("line %1: 0.1.0.0/16 overlaps 0.1.0.0/24 of line %2")
                            .arg(lines + 2)
                            .arg(2 + 256));
        // One list of as many subnets.
        QString list;
        for (int i = 0; i < 100000; ++i)
            list +=
                QStringLiteral("%1.%2.%3.0/24,").arg(i >> 16).arg((i >> 8) & 0xFF).arg(i & 0xFF);
        list += QStringLiteral("0.0.0.0/8");
        QList<TSite_Subnet> subnets;
        QVERIFY(!Parse_Subnet_List(list, &subnets, &error));
        QCOMPARE(error, QStringLiteral("\"0.0.0.0/8\" overlaps 0.0.0.0/24 in the same list"));
    }

    // 16 MiB of empty rows under a header: nothing is kept of them, within a
    // memory limit the old reader's 976 MB far exceeded.
    void sheetOfEmptyRows() {
        QTemporaryDir dir;
        const int code = Run_With_Memory_Limit(qint64(700) << 20, [&dir] {
            QByteArray sheet = "Name,BACnet_IP_Dev_Instance\n";
            const QByteArray empty = ",,,,,,,,,,,,,,,,,,,,,,,\n";
            while (sheet.size() < (16 << 20))
                sheet += empty;
            TSheet_Import result;
            QString error;
            const bool ok = Import_Site_Sheet(sheet, dir.path(), {}, &result, &error);
            return ok && result.Rows.isEmpty() ? 0 : 1;
        });
        QCOMPARE(code, 0);
        // Rows of text beyond any site, and a record of a million fields, are refused.
        QByteArray many = "Name\n";
        for (int i = 0; i < 100001; ++i)
            many += "r" + QByteArray::number(i) + '\n';
        TSheet_Import result;
        QString error;
        QVERIFY(!Import_Site_Sheet(many, dir.path(), {}, &result, &error));
        QVERIFY2(error.contains(QStringLiteral("more than 100000 rows")), qPrintable(error));
        QVERIFY(
            !Import_Site_Sheet("Name" + QByteArray(1000000, ','), dir.path(), {}, &result, &error));
        QVERIFY2(error.contains(QStringLiteral("more than 1000 fields")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestSiteBounds)
#include "test_site_bounds.moc"
