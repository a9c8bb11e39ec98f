// The one bounded reader: every shape of input, with and without streams.
#include "base/FileIO.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <thread>

class TestFileIO : public QObject {
    Q_OBJECT
    QTemporaryDir Dir;

    static QByteArray Pattern(int size) {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 7);
        return bytes;
    }

private Q_SLOTS:
    void plainFile_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("keepHead");
        QTest::addColumn<QString>("error"); // empty: read
        QTest::addColumn<int>("expected");  // bytes read
        QTest::addColumn<bool>("cut");
        QTest::newRow("empty") << 0 << false << QString() << 0 << false;
        QTest::newRow("under") << 99 << false << QString() << 99 << false;
        QTest::newRow("at the bound") << 100 << false << QString() << 100 << false;
        QTest::newRow("over") << 101 << false
                              << "File too large to read: 101 bytes (limit 100 bytes)" << 0
                              << false;
        QTest::newRow("over, head kept") << 70000 << true << QString() << 100 << true;
        QTest::newRow("at the bound, head kept") << 100 << true << QString() << 100 << false;
    }
    void plainFile() {
        QFETCH(int, size);
        QFETCH(bool, keepHead);
        QFETCH(QString, error);
        QFETCH(int, expected);
        QFETCH(bool, cut);
        const QString path = Dir.filePath(QStringLiteral("plain.bin"));
        QString why;
        QVERIFY2(Write_File_Atomic(path, Pattern(size), &why), qPrintable(why));

        TRead_Options options;
        options.Keep_Head = keepHead;
        QByteArray bytes = "stale";
        bool wasCut = !cut;
        const bool ok = Read_File_Bounded(path, 100, &bytes, &why, options, &wasCut);
        QCOMPARE(ok, error.isEmpty());
        if (!ok) {
            QCOMPARE(why, error);
            return;
        }
        QCOMPARE(bytes, Pattern(size).left(expected));
        QCOMPARE(wasCut, cut);
    }

    void notAFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << "missing"
                                 << "no such file";
        QTest::newRow("folder") << "folder"
                                << "is a folder, not a file";
        QTest::newRow("pipe without streams") << "pipe"
                                              << "Cannot read: not a plain file";
        QTest::newRow("device without streams") << "/dev/zero"
                                                << "Cannot read: not a plain file";
    }
    void notAFile() {
        QFETCH(QString, name);
        QVERIFY(QDir(Dir.path()).mkpath(QStringLiteral("folder")));
        const QString pipe = Dir.filePath(QStringLiteral("pipe"));
        if (!QFile::exists(pipe)) QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString path = name.startsWith(u'/') ? name : Dir.filePath(name);
        QByteArray bytes;
        QString why;
        QVERIFY(!Read_File_Bounded(path, 100, &bytes, &why));
        QTEST(why, "error");
    }

    // A stream is read to its end, or refused (or cut) at the bound without
    // waiting for an end that never comes.
    void streams() {
        TRead_Options streams;
        streams.Streams = true;
        QByteArray bytes;
        QString why;
        QVERIFY(!Read_File_Bounded(QStringLiteral("/dev/zero"), 1000, &bytes, &why, streams));
        QCOMPARE(why, QStringLiteral("File too large to read (limit 1000 bytes)"));

        streams.Keep_Head = true;
        bool cut = false;
        QVERIFY(Read_File_Bounded(QStringLiteral("/dev/zero"), 1000, &bytes, &why, streams, &cut));
        QCOMPARE(bytes, QByteArray(1000, '\0'));
        QVERIFY(cut);

        const QString pipe = Dir.filePath(QStringLiteral("fed"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        std::thread writer([&pipe] {
            QFile f(pipe);
            if (f.open(QIODevice::WriteOnly)) f.write(Pattern(300));
        });
        streams.Keep_Head = false;
        const bool ok = Read_File_Bounded(pipe, 1000, &bytes, &why, streams);
        writer.join();
        QVERIFY2(ok, qPrintable(why));
        QCOMPARE(bytes, Pattern(300));
    }
};

QTEST_GUILESS_MAIN(TestFileIO)
#include "test_fileio.moc"
