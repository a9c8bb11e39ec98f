// Outside input of every bad shape for the three file readers (ParGen.xml with
// the image built from it, Velmora.xml, language files): files of 100 MB, deep
// nesting, the wrong encoding, files cut short, and a folder, a pipe or a device
// where a file is expected. Each reader returns promptly with its documented
// outcome; ParGen.xml names the fault in its error text.
#include "comm/ParGenFile.h"
#include "image/USaveBincc.h"
#include "lang/ULanguage.h"
#include "state/Settings.h"
#include "state/UComon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 Huge = 100 * 1024 * 1024;

enum class Shape {
    Valid,            // the well-formed file itself
    Huge_Sparse,      // the file followed by 100 MB of zero bytes (sparse)
    Huge_Streamed,    // 100 MB of real content, written in pieces
    Deep_Nesting,     // 100000 nested elements (language: one line of 100000 "STR")
    Utf16_No_Bom,     // the file in UTF-16 LE without a byte order mark
    Latin1_As_Utf8,   // an e-acute as the byte E9 in a file that declares UTF-8
    Unknown_Encoding, // an encoding name nobody knows in the declaration
    Truncated_Half,   // the first half of the file
    Truncated_One,    // its first byte only
    Empty,            // no byte at all
    Nul_Bytes,        // 64 KiB of zero bytes
    Folder,           // a folder of that name
    Fifo,             // a named pipe nobody writes to
    Device            // a link to /dev/zero
};

// Writes `size` bytes made of `piece` repeated, in pieces, without holding them.
bool Stream_Repeat(QFile &f, const QByteArray &piece, qint64 size) {
    QByteArray block;
    while (block.size() < 1024 * 1024)
        block += piece;
    for (qint64 left = size; left > 0;) {
        const qint64 n = qMin<qint64>(left, block.size());
        if (f.write(block.constData(), n) != n) return false;
        left -= n;
    }
    return true;
}

// Makes the file of the given shape at `path` from a good file's bytes. `piece`
// fills the streamed 100 MB file; `nest` opens one nesting level.
QString Make(Shape shape, const QString &path, const QByteArray &good, const QByteArray &piece,
             const QByteArray &nest) {
    if (shape == Shape::Folder) return QDir().mkdir(path) ? QString() : QStringLiteral("mkdir");
    if (shape == Shape::Fifo)
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? QString()
                                                                        : QStringLiteral("fifo");
    if (shape == Shape::Device)
        return QFile::link(QStringLiteral("/dev/zero"), path) ? QString() : QStringLiteral("link");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return f.errorString();
    QByteArray bytes;
    switch (shape) {
    case Shape::Valid:
    case Shape::Huge_Sparse:
        bytes = good;
        break;
    case Shape::Huge_Streamed:
        bytes = good.left(good.indexOf('>') + 1); // the opening tag, then 100 MB inside it
        if (f.write(bytes) != bytes.size() || !Stream_Repeat(f, piece, Huge))
            return QStringLiteral("write");
        return QString();
    case Shape::Deep_Nesting:
        bytes = nest.repeated(100000);
        break;
    case Shape::Utf16_No_Bom: {
        const QString text = QString::fromUtf8(good);
        bytes = QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        break;
    }
    case Shape::Latin1_As_Utf8:
        bytes = good;
        bytes.replace("devicename1", "devicen\xE9me1");
        bytes.replace("Plant1", "Plant\xE9");
        bytes.replace("STR0=", "STR0=\xE9t\xE9 ");
        break;
    case Shape::Unknown_Encoding:
        bytes = "<?xml version=\"1.0\" encoding=\"x-nobody-knows\"?>\n" + good;
        break;
    case Shape::Truncated_Half:
        bytes = good.left(good.size() / 2);
        break;
    case Shape::Truncated_One:
        bytes = good.left(1);
        break;
    case Shape::Empty:
        break;
    case Shape::Nul_Bytes:
        bytes = QByteArray(64 * 1024, '\0');
        break;
    case Shape::Folder:
    case Shape::Fifo:
    case Shape::Device:
        break;
    }
    if (f.write(bytes) != bytes.size()) return f.errorString();
    if (shape == Shape::Huge_Sparse && !f.resize(Huge)) return f.errorString();
    return QString();
}

const QByteArray Good_ParGen = [] {
    QByteArray b = ParGen_Bytes(ParGen_Defaults());
    return b;
}();

const QByteArray Good_Settings = [] {
    TSettings s;
    s.Project_Name = QStringLiteral("Plant1");
    s.Last_IP_Address = QStringLiteral("10.0.0.7");
    s.Language_Name = QStringLiteral("Italiano");
    s.Enable_Internet = 1;
    s.Enable_Update = 1;
    return Settings_Bytes(s);
}();

const QByteArray Good_Language = "[Lingua]\r\nSTR0=Inizio\r\nSTR14=Chiudi\r\nSTR114=Espandi\r\n";

} // namespace

Q_DECLARE_METATYPE(ParGen_Read_Status)

class TestBadInput : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path_;

    QString Next_Path(const char *name) {
        static int n = 0;
        const QString folder = dir_.filePath(QString::number(++n));
        QDir().mkpath(folder);
        return folder + u'/' + QLatin1String(name);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void init() { Reset_Shared_State(); }

    // Read_ParGen: the status and a piece of the error text ("" = none expected);
    // Image_From_ParGen agrees with it: no image on an error, a whole one otherwise.
    void parGen_data() {
        QTest::addColumn<int>("shape");
        QTest::addColumn<ParGen_Read_Status>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("defaults"); // the values read are the defaults
        const auto Read = ParGen_Read_Status::Read;
        const auto Error = ParGen_Read_Status::Error;
        auto row = [](const char *name, Shape s, ParGen_Read_Status st, const char *msg,
                      bool defaults) {
            QTest::newRow(name) << int(s) << st << QString::fromLatin1(msg) << defaults;
        };
        row("valid", Shape::Valid, Read, "", true);
        row("100 MB sparse", Shape::Huge_Sparse, Error, "too large", false);
        row("100 MB streamed", Shape::Huge_Streamed, Error, "too large", false);
        // 100000 levels take 900 KB: over the 64 KiB bound before any nesting counts.
        row("deep nesting", Shape::Deep_Nesting, Error, "too large", false);
        row("UTF-16 without BOM", Shape::Utf16_No_Bom, Read, "", true);
        row("Latin-1 byte in UTF-8", Shape::Latin1_As_Utf8, Error, "(line 1)", false);
        row("unknown encoding", Shape::Unknown_Encoding, Error, "(line 1)", false);
        row("cut in half", Shape::Truncated_Half, Error, "(line 1)", false);
        row("first byte only", Shape::Truncated_One, Error, "(line 1)", false);
        row("empty", Shape::Empty, Error, "(line 1)", false);
        row("zero bytes", Shape::Nul_Bytes, Error, "(line 1)", false);
        row("folder", Shape::Folder, Error, "directory", false);
        row("named pipe", Shape::Fifo, Error, "not a plain file", false);
        row("device", Shape::Device, Error, "not a plain file", false);
    }
    void parGen() {
        QFETCH(int, shape);
        QFETCH(ParGen_Read_Status, status);
        QFETCH(QString, message);
        QFETCH(bool, defaults);
        const QString path = Next_Path("ParGen.xml");
        const QString made = Make(Shape(shape), path, Good_ParGen, "<x>1</x>", "<Par_Gen>");
        QVERIFY2(made.isEmpty(), qPrintable(made));

        ParGen_Values values;
        QString error;
        QCOMPARE(Read_ParGen(path, &values, &error), status);
        if (status == ParGen_Read_Status::Error) {
            QVERIFY2(error.contains(message, Qt::CaseInsensitive), qPrintable(error));
            for (const auto &v : values)
                QVERIFY(!v); // nothing of a faulty file is taken
        } else {
            QVERIFY(error.isEmpty());
        }
        if (defaults) QVERIFY(values == ParGen_Defaults());

        QString imageError;
        const QByteArray image = Image_From_ParGen(path, &imageError);
        if (status == ParGen_Read_Status::Error) {
            QVERIFY(image.isEmpty());
            QCOMPARE(imageError, error);
        } else {
            QCOMPARE(image.size(), Bin_Image_Size);
        }
    }

    // Read_Settings: a file that cannot be read gives every default.
    void settings_data() {
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("read"); // the file's values are taken
        auto row = [](const char *name, Shape s, bool read) {
            QTest::newRow(name) << int(s) << read;
        };
        row("valid", Shape::Valid, true);
        row("100 MB sparse", Shape::Huge_Sparse, false);
        row("100 MB streamed", Shape::Huge_Streamed, false);
        row("deep nesting", Shape::Deep_Nesting, false);
        row("UTF-16 without BOM", Shape::Utf16_No_Bom, false);
        row("Latin-1 byte in UTF-8", Shape::Latin1_As_Utf8, false);
        row("unknown encoding", Shape::Unknown_Encoding, false);
        row("cut in half", Shape::Truncated_Half, false);
        row("first byte only", Shape::Truncated_One, false);
        row("empty", Shape::Empty, false);
        row("zero bytes", Shape::Nul_Bytes, false);
        row("folder", Shape::Folder, false);
        row("named pipe", Shape::Fifo, false);
        row("device", Shape::Device, false);
    }
    void settings() {
        QFETCH(int, shape);
        QFETCH(bool, read);
        const QString path = Next_Path("Velmora.xml");
        const QString made =
            Make(Shape(shape), path, Good_Settings, "<lastproj></lastproj>", "<Conf_Settings>");
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const TSettings s = Read_Settings(path);
        const TSettings d;
        QCOMPARE(s.Project_Name, read ? QStringLiteral("Plant1") : d.Project_Name);
        QCOMPARE(s.Last_IP_Address, read ? QStringLiteral("10.0.0.7") : d.Last_IP_Address);
        QCOMPARE(s.Language_Name, read ? QStringLiteral("Italiano") : d.Language_Name);
        QCOMPARE(int(s.Enable_Internet), read ? 1 : 0);
        QCOMPARE(int(s.Enable_Update), read ? 1 : 0);
    }

    // Load_Language_File: whether the file counts as read, and entries 0 and 14
    // afterwards. Of a file larger than the limit only the beginning is read and
    // the cut is reported.
    void language_data() {
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("entry0");
        QTest::addColumn<QString>("entry14");
        QTest::addColumn<bool>("cut"); // a skipped line reports the size limit
        const QString begin = QStringLiteral("Begin"), close = QStringLiteral("Close Configurator");
        auto row = [](const char *name, Shape s, bool read, const QString &e0, const QString &e14,
                      bool cut) { QTest::newRow(name) << int(s) << read << e0 << e14 << cut; };
        row("valid", Shape::Valid, true, QStringLiteral("Inizio"), QStringLiteral("Chiudi"), false);
        row("100 MB sparse", Shape::Huge_Sparse, true, QStringLiteral("Inizio"),
            QStringLiteral("Chiudi"), true);
        row("100 MB streamed", Shape::Huge_Streamed, true, begin, QStringLiteral("Chiudi"), true);
        row("one long line", Shape::Deep_Nesting, true, begin, close, false);
        row("UTF-16 without BOM", Shape::Utf16_No_Bom, true, begin, close, false);
        row("Latin-1 byte", Shape::Latin1_As_Utf8, true, QString::fromUtf8("\u00e9t\u00e9 Inizio"),
            QStringLiteral("Chiudi"), false);
        row("cut in half", Shape::Truncated_Half, true, QStringLiteral("Inizio"), close, false);
        row("first byte only", Shape::Truncated_One, true, begin, close, false);
        row("empty", Shape::Empty, true, begin, close, false);
        row("zero bytes", Shape::Nul_Bytes, true, begin, close, false);
        row("folder", Shape::Folder, false, begin, close, false);
        row("named pipe", Shape::Fifo, false, begin, close, false);
        row("device", Shape::Device, false, begin, close, false);
    }
    void language() {
        QFETCH(int, shape);
        QFETCH(bool, read);
        QFETCH(QString, entry0);
        QFETCH(QString, entry14);
        QFETCH(bool, cut);
        const QString path = Next_Path("Italiano.lng");
        const QString made =
            Make(Shape(shape), path, Good_Language, "STR14=Chiudi\r\n", QByteArray("STR"));
        QVERIFY2(made.isEmpty(), qPrintable(made));
        Default_Language();
        QList<TLang_Skip> skipped;
        QCOMPARE(Load_Language_File(path, &skipped), read);
        QCOMPARE(Lang_Strings.size(), qsizetype(Lang_Count));
        QCOMPARE(Lang(Text::Begin), entry0);
        QCOMPARE(Lang(Text::Close_Configurator), entry14);
        const bool reportsCut =
            !skipped.isEmpty() && skipped.last().Reason.contains(QStringLiteral("larger than"));
        QCOMPARE(reportsCut, cut);
    }

    // Plain files where the program keeps its three folders: start-up carries on,
    // the catalogue falls back to the built-in English texts.
    void programFoldersAreFiles() {
        QTemporaryDir app;
        for (const char *name : {"MASTER", "PROJECTS", "LANGUAGE"}) {
            QFile f(app.filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("not a folder") > 0);
        }
        Establish_Folders(app.path());
        QCOMPARE(Path_Language, app.filePath(QStringLiteral("LANGUAGE")));
        QVERIFY(QFileInfo(Path_Projects).isFile());
        Language_Name = QStringLiteral("Italiano");
        Load_Language();
        QCOMPARE(Language_Name, QStringLiteral("English"));
        QCOMPARE(Lang_Strings, English_Texts());
    }
};

QTEST_GUILESS_MAIN(TestBadInput)
#include "test_bad_input.moc"
