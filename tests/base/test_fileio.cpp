// The one bounded reader and the writers: every shape of input, with and without
// streams; links never written through; new files made exclusively; each fault
// told by its kind.
#include "base/FileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Drives the bounded reader, the two writers, the descriptor guard and the same-file check against
// real files, links, pipes and devices in temporary folders. Qt Test runs the slots in order of
// declaration, and a slot with a _data partner runs once per row of its table. Slots that share
// the member folder use file names of their own there, while those that count directory entries
// make a private folder. Reads are judged by the returned flag together with the bytes, the
// message, the fault kind or the cut flag.
class TestFileIO : public QObject {
    Q_OBJECT
    QTemporaryDir Dir;

    // Byte i is i * 7 modulo 256, and as 7 is odd the values repeat only after 256 bytes. A read
    // that starts at the wrong place or loses a few bytes therefore compares unequal, which a
    // constant fill would not show.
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
        // The bound is inclusive: 100 bytes pass with a limit of 100, and 101 are refused.
        QTest::newRow("at the bound") << 100 << false << QString() << 100 << false;
        QTest::newRow("over") << 101 << false
                              << "File too large to read: 101 bytes (limit 100 bytes)" << 0
                              << false;
        // With the head kept, an oversized file is a success: the first 100 of 70000 bytes come
        // back and the cut flag is set.
        QTest::newRow("over, head kept") << 70000 << true << QString() << 100 << true;
        // The cut flag means that bytes were left out, not that the limit was reached, so exactly
        // 100 bytes leave it false.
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
        // Both outputs start with wrong values, so the test passes only if the reader sets them.
        // For the empty file, "stale" must be replaced by nothing, and the cut flag must be
        // written even when it is false.
        QByteArray bytes = "stale";
        bool wasCut = !cut;
        const bool ok = Read_File_Bounded(path, 100, &bytes, &why, options, &wasCut);
        QCOMPARE(ok, error.isEmpty());
        // A refused row ends here: its message is compared, but what the reader leaves in the
        // bytes is not, so the expected size of 0 in that row is never used.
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
        QTest::addColumn<int>("fault");
        QTest::newRow("missing") << "missing"
                                 << "no such file" << int(File_Fault::No_File);
        QTest::newRow("folder") << "folder"
                                << "is a folder, not a file" << int(File_Fault::Folder);
        QTest::newRow("pipe without streams")
            << "pipe"
            << "Cannot read: not a plain file" << int(File_Fault::Not_Plain);
        QTest::newRow("device without streams")
            << "/dev/zero"
            << "Cannot read: not a plain file" << int(File_Fault::Not_Plain);
    }
    void notAFile() {
        QFETCH(QString, name);
        QVERIFY(QDir(Dir.path()).mkpath(QStringLiteral("folder")));
        const QString pipe = Dir.filePath(QStringLiteral("pipe"));
        // The rows share the member folder, so the pipe is already there from the second row on,
        // and a second mkfifo of the same name would fail.
        if (!QFile::exists(pipe)) QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString path = name.startsWith(u'/') ? name : Dir.filePath(name);
        QByteArray bytes;
        QString why;
        File_Fault fault = File_Fault::None;
        // Nothing ever opens the pipe for writing, so a reader that opened it in the ordinary
        // blocking way would hang here instead of returning a fault.
        QVERIFY(!Read_File_Bounded(path, 100, &bytes, &why, {}, nullptr, &fault));
        QTEST(why, "error");
        QTEST(int(fault), "fault");
    }

    // A file over the bound is told as such by its kind, not by its wording.
    void tooLargeByKind() {
        const QString path = Dir.filePath(QStringLiteral("large.bin"));
        QVERIFY(Write_File_Atomic(path, Pattern(200), nullptr));
        File_Fault fault = File_Fault::None;
        QString why;
        // The bytes pointer is null here: a caller that wants just the verdict may leave it out
        // when the file is refused.
        QVERIFY(!Read_File_Bounded(path, 100, nullptr, &why, {}, nullptr, &fault));
        QCOMPARE(fault, File_Fault::Too_Large);
        QCOMPARE(why, Too_Large_Text(200, 100));
    }

    // The writer never writes through a link: the link and its target stay as they
    // were, and the refusal names the target. A reader asked to refuse links
    // refuses them; others follow them.
    void links_data() {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("to a file") << false;
        QTest::newRow("to nothing") << true;
    }
    void links() {
        QFETCH(bool, dangling);
        // A folder per row keeps the entry count at the end exact.
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target"));
        const QString link = dir.filePath(QStringLiteral("link"));
        if (!dangling) QVERIFY(Write_File_Atomic(target, "secret", nullptr));
        QVERIFY(QFile::link(target, link));
        // Both writers meet the same link. Exclusive creation finds the name taken, even by a link
        // to nothing, and reports Exists; the replacing writer reports Link and names the target.
        for (bool fresh : {false, true}) {
            QString why;
            File_Fault fault = File_Fault::None;
            const bool written = fresh ? Write_File_New(link, "new", &why, &fault)
                                       : Write_File_Atomic(link, "new", &why, &fault);
            QVERIFY(!written);
            QCOMPARE(fault, fresh ? File_Fault::Exists : File_Fault::Link);
            if (!fresh) QVERIFY2(why.contains(target), qPrintable(why));
            QVERIFY(QFileInfo(link).isSymLink());
            // For the dangling link this shows that the write did not create the target through
            // it.
            QCOMPARE(QFileInfo::exists(target), !dangling);
        }
        if (!dangling) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("secret"));
        }
        TRead_Options noLinks;
        noLinks.No_Links = true;
        QString why;
        File_Fault fault = File_Fault::None;
        QVERIFY(!Read_File_Bounded(link, 100, nullptr, &why, noLinks, nullptr, &fault));
        QCOMPARE(fault, File_Fault::Link);
        QByteArray bytes;
        // Default options follow the link, so the read succeeds exactly when the target exists.
        QCOMPARE(Read_File_Bounded(link, 100, &bytes, &why), !dangling);
        // Hidden and System are needed in the filter: the first lists dot files, the second broken
        // links. Expected are the link alone, or the link and its target.
        QCOMPARE(
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .size(),
            dangling ? 1 : 2); // no temporary file left behind
    }

    // A new file is made only where nothing has its name; the writer keeps the
    // permissions of the file it replaces.
    void newFileAndPermissions() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.xml"));
        QString why;
        QVERIFY2(Write_File_New(path, "first", &why), qPrintable(why));
        File_Fault fault = File_Fault::None;
        // The refused second write must leave the first contents whole, which the read below
        // confirms.
        QVERIFY(!Write_File_New(path, "second", &why, &fault));
        QCOMPARE(fault, File_Fault::Exists);
        QByteArray bytes;
        QVERIFY(Read_File_Bounded(path, 100, &bytes, &why));
        QCOMPARE(bytes, QByteArray("first"));

        // Owner-only access, 0600, is set so that a replacement file created with ordinary default
        // permissions would show up in the stat below.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY2(Write_File_Atomic(path, "third", &why), qPrintable(why));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QVERIFY(Read_File_Bounded(path, 100, &bytes, &why));
        QCOMPARE(bytes, QByteArray("third"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // The descriptor guard closes what it holds, once.
    void descriptorGuard() {
        // Kept outside the block so that the number can still be queried after the guards are
        // gone.
        int fd = -1;
        {
            TUnique_Fd guard(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            QVERIFY(guard.Valid());
            fd = guard.Get();
            TUnique_Fd moved(std::move(guard));
            // The moved-from guard must give up the number, or both destructors would close it,
            // and the second could hit a descriptor opened since.
            QVERIFY(!guard.Valid());
            QCOMPARE(moved.Get(), fd);
            QCOMPARE(::fcntl(fd, F_GETFD) >= 0, true);
        }
        // F_GETFD fails on a closed number. This holds only while nothing opens a descriptor in
        // between, since the system hands out the lowest free number again.
        QCOMPARE(::fcntl(fd, F_GETFD), -1);
        TUnique_Fd closed(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        QVERIFY(closed.Close());
        QVERIFY(!closed.Valid());
        // Closing an empty guard is no error and still returns true.
        QVERIFY(closed.Close());
    }

    // A stream is read to its end, or refused (or cut) at the bound without
    // waiting for an end that never comes.
    // Another process swaps the file between a plain file and a named pipe while
    // it is read: every read ends, with the file's bytes or "not a plain file",
    // never waiting for a writer that does not come.
    void swappedForAPipe() {
        const QString path = Dir.filePath(QStringLiteral("swapped.xml"));
        const QString plain = Dir.filePath(QStringLiteral("swap-plain"));
        const QString pipe = Dir.filePath(QStringLiteral("swap-pipe"));
        std::atomic<bool> stop{false};
        // Even turns rename a fresh 50-byte file over the path, odd turns a fresh pipe. Rename
        // replaces the name in one step, so once the first has happened the path is never absent.
        std::thread swapper([&] {
            for (int i = 0; !stop.load(); ++i) {
                if (i % 2 == 0) {
                    QVERIFY(Write_File_Atomic(plain, Pattern(50), nullptr));
                    ::rename(QFile::encodeName(plain).constData(),
                             QFile::encodeName(path).constData());
                } else {
                    ::mkfifo(QFile::encodeName(pipe).constData(), 0600);
                    ::rename(QFile::encodeName(pipe).constData(),
                             QFile::encodeName(path).constData());
                }
            }
        });
        int read = 0, refused = 0;
        for (int run = 0; run < 400; ++run) {
            QByteArray bytes;
            QString why;
            File_Fault fault = File_Fault::None;
            TRead_Options noLinks;
            noLinks.No_Links = true;
            // A successful read must hold all 50 bytes of the pattern, never a partial or mixed
            // result.
            if (Read_File_Bounded(path, 100, &bytes, &why, noLinks, nullptr, &fault)) {
                QCOMPARE(bytes, Pattern(50));
                ++read;
            } else {
                // No_File is accepted because the first reads may run before the swapper has put
                // anything at the path.
                QVERIFY2(fault == File_Fault::Not_Plain || fault == File_Fault::No_File,
                         qPrintable(why));
                ++refused;
            }
        }
        // The flag must be set before the join, as the swapper loops until it sees it.
        stop.store(true);
        swapper.join();
        // Just the sum is checked: how many reads meet the file and how many the pipe depends on
        // scheduling.
        QCOMPARE(read + refused, 400);
    }

    // Two spellings of one output file are one file; two files are two.
    void sameFile() {
        const QString folder = Dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/r.html");
        QVERIFY(Write_File_Atomic(file, "x", nullptr));
        const QString linkedFolder = Dir.filePath(QStringLiteral("out-link"));
        QFile::link(folder, linkedFolder);
        const QString hard = Dir.filePath(QStringLiteral("hard.html"));
        // The system call is used because QFile::link makes a symbolic link, and a second hard
        // name is wanted here.
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()),
                 0);
        QVERIFY(Same_File(file, file));
        QVERIFY(Same_File(file, folder + QStringLiteral("/../out/./r.html")));
        QVERIFY(Same_File(file, linkedFolder + QStringLiteral("/r.html")));
        // Hard links have unrelated paths even after links are resolved, so comparing resolved
        // names alone would not find them equal.
        QVERIFY(Same_File(file, hard));
        // Not there yet: the same name in one folder however it is reached.
        QVERIFY(Same_File(folder + QStringLiteral("/new.json"),
                          linkedFolder + QStringLiteral("/new.json")));
        QVERIFY(!Same_File(file, folder + QStringLiteral("/r.json")));
        QVERIFY(!Same_File(folder + QStringLiteral("/a"), folder + QStringLiteral("/b")));
    }

    void streams() {
        TRead_Options streams;
        streams.Streams = true;
        QByteArray bytes;
        QString why;
        // /dev/zero never ends, so the read can return only by stopping at the bound. The message
        // gives no size, unlike that for a plain file, as a stream has none to report.
        QVERIFY(!Read_File_Bounded(QStringLiteral("/dev/zero"), 1000, &bytes, &why, streams));
        QCOMPARE(why, QStringLiteral("File too large to read (limit 1000 bytes)"));

        streams.Keep_Head = true;
        bool cut = false;
        QVERIFY(Read_File_Bounded(QStringLiteral("/dev/zero"), 1000, &bytes, &why, streams, &cut));
        QCOMPARE(bytes, QByteArray(1000, '\0'));
        QVERIFY(cut);

        const QString pipe = Dir.filePath(QStringLiteral("fed"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // Opening a pipe blocks until the other end is opened too, so the writer needs its own
        // thread. The file object closes as the lambda ends, which gives the reader its end of
        // stream after 300 bytes.
        std::thread writer([&pipe] {
            QFile f(pipe);
            if (f.open(QIODevice::WriteOnly)) f.write(Pattern(300));
        });
        // The options are reused from above, so keeping the head is switched off again and this
        // read must reach the end by itself.
        streams.Keep_Head = false;
        const bool ok = Read_File_Bounded(pipe, 1000, &bytes, &why, streams);
        // The join comes before the checks because a failing check returns from the slot, and
        // destroying a thread not yet joined would terminate the program.
        writer.join();
        QVERIFY2(ok, qPrintable(why));
        QCOMPARE(bytes, Pattern(300));
    }
};

QTEST_GUILESS_MAIN(TestFileIO)
#include "test_fileio.moc"
