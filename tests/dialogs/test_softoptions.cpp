// The software options dialog and the update check, driven through the windows.
// The version service is always a server on 127.0.0.1 that this test runs.
#include "Test_Files.h"
#include "UiFixture.h"

#include "dialogs/UBootTCP.h"
#include "dialogs/UNew_Project.h"
#include "dialogs/UOpenConf.h"
#include "dialogs/UParGen.h"
#include "dialogs/USoftOptions.h"
#include "kit/LbButton.h"
#include "lang/ULanguage.h"
#include "lang/VersionCheck.h"
#include "main/UVelmoroFirmWare.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Declares var in the enclosing scope and leaves the calling function when the child is missing.
// It therefore fits only functions returning void, needs a string literal as name, and cannot be
// the body of an if without braces.
#define FIND(var, Type, root, name)                                                                \
    auto *var = (root)->findChild<Type *>(QStringLiteral(name));                                   \
    QVERIFY2(var, name)

// mkdir on an existing folder fails without harm, so helpers can call this repeatedly for the same
// application folder.
QString Lang_Folder(const QString &app) {
    QDir(app).mkdir(QStringLiteral("LANGUAGE"));
    return app + QStringLiteral("/LANGUAGE");
}

// Empty language files: each loads as plain English.
void Make_Languages(const QString &app, const QStringList &names) {
    const QString folder = Lang_Folder(app);
    for (const QString &n : names)
        Make_File(folder + u'/' + n + QStringLiteral(".lng"), QByteArray());
}

// The two-digit padding makes alphabetical order equal numerical order: L02 sorts before L10,
// where L2 would sort after it. Tests rely on this to find the name for a list position by index.
QStringList Numbered_Languages(int count) {
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

// Fills the picture with one colour and gives the bottom-left pixel another, because the flag code
// takes its transparent colour from that pixel. The two colours must differ, or the whole flag
// would turn transparent.
void Write_Bitmap(const QString &path, const QSize &size, QColor fill, QColor corner) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    image.setPixelColor(0, size.height() - 1, corner);
    QVERIFY(image.save(path, "BMP"));
}

// Writes a complete settings file in which only the language and the two update flags vary. Tests
// call it from the fixture's hook, so that the program finds the file when it starts.
void Write_Settings(const QString &app, const QString &language, bool internet, bool update) {
    Make_File(app + QStringLiteral("/Velmora.xml"),
              QStringLiteral("<?xml version=\"1.0\"?><Conf_Settings>"
                             "<lastproj><projectname></projectname></lastproj>"
                             "<lastipadd><ipaddress>192.168.2.205</ipaddress></lastipadd>"
                             "<lastlang><language>%1</language></lastlang>"
                             "<lastinternet><enable_internet>%2</enable_internet>"
                             "<enable_update>%3</enable_update></lastinternet>"
                             "</Conf_Settings>")
                  .arg(language, internet ? QStringLiteral("1") : QStringLiteral("0"),
                       update ? QStringLiteral("1") : QStringLiteral("0"))
                  .toUtf8());
}

// A translation that touches one text in every window.
const QByteArray German_Texts = "\xEF\xBB\xBF"
                                "STR 15 = Neue Konfiguration\n"
                                "STR 25 = Neue Konfiguration anlegen\n"
                                "STR 27 = Name der neuen Konfiguration\n"
                                "STR 33 = Konfiguration \xC3\xB6"
                                "ffnen\n"
                                "STR 35 = Vorhandene Konfigurationen\n"
                                "STR 38 = Programmoptionen\n"
                                "STR 39 = Programmoptionen\n"
                                "STR 40 = Sprache\n"
                                "STR 42 = \xC2\xB6"
                                "Gew\xC3\xA4hlte Sprache : \xC2\xB6\n"
                                "STR 43 = \xC2\xB6Seite \xC2\xB6\n"
                                "STR 44 = \xC2\xB6 von \xC2\xB6\n"
                                "STR 47 = Internetverbindung erlauben\n"
                                "STR 57 = Firmware \xC3\xBC"
                                "ber Ethernet (UDP)\n"
                                "STR 59 = Verbindung zum Ger\xC3\xA4t pr\xC3\xBC"
                                "fen\n"
                                "STR 73 = Kommunikation\n"
                                "STR 78 = IP-ADRESSE\n";

// A stand-in for the version service on 127.0.0.1, in a thread of its own so that
// it answers whether or not the program's thread handles events while it waits.
class TVersion_Server {
public:
    // Returns only when the port is known, so Server_Port can be used at once. A failed listen
    // stores -1, which ends this wait as well. The atomics already hold their initial values when
    // the thread starts.
    TVersion_Server() {
        Thread = QThread::create([this] { Run(); });
        Thread->start();
        while (Port.load() == 0)
            QThread::msleep(1);
    }
    // Run looks at Stop between connections, about every 20 ms when idle. The wait must come
    // before the delete: destroying a running QThread aborts the program, and Run uses the members
    // of this object to its end.
    ~TVersion_Server() {
        Stop = true;
        Thread->wait();
        delete Thread;
    }
    // The whole answer (status line, headers, body) the next requests get.
    void Set_Answer(const QByteArray &raw) {
        // The server thread copies Answer while the test may be replacing it; a QByteArray object
        // is not protected against that by itself.
        QMutexLocker lock(&Mutex);
        Answer = raw;
    }
    // The length is computed from the body, so a client can tell where the answer ends. Tests that
    // need a broken or bare answer use Set_Answer instead.
    void Set_Version_Body(const QByteArray &body) {
        Set_Answer("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    quint16 Server_Port() const { return quint16(Port.load()); }
    int Requests() const { return Count.load(); }

    // While held, a request is answered only after Release (or after 5 s).
    std::atomic<bool> Hold{false};
    // Once set it stays set, so later requests are answered without delay even though Hold is
    // still true. The tests with a postponed second check depend on that.
    std::atomic<bool> Released{false};

private:
    // The server and its sockets are created and used in this thread alone, as Qt requires. The
    // blocking waitFor calls do the work, so no event loop is needed. Connections are served one
    // after another.
    void Run() {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            // A value other than 0 is needed here too, or the constructor would wait forever.
            Port = -1;
            return;
        }
        Port = server.serverPort();
        while (!Stop) {
            // The short timeout is what lets the loop notice Stop while no client comes.
            if (!server.waitForNewConnection(20)) continue;
            QTcpSocket *socket = server.nextPendingConnection();
            QByteArray request;
            // The blank line ends the request headers, and a version query has no body after it. A
            // client that falls silent for 2 s ends the loop too, and is then counted and answered
            // all the same.
            while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(2000))
                request += socket->readAll();
            // Counted before the answer goes out: a client that has received its answer can rely
            // on the new count, but a raised count does not yet mean that the client has the
            // answer.
            ++Count;
            // At most 500 rounds of 10 ms, so a test that never releases the request still ends
            // after about 5 s. Both flags are read anew in each round.
            for (int i = 0; Hold && !Released && i < 500; ++i)
                QThread::msleep(10);
            QByteArray raw;
            {
                // The lock covers just the copy. Held during the write, it would block a test
                // calling Set_Answer for as long as the client takes to read.
                QMutexLocker lock(&Mutex);
                raw = Answer;
            }
            socket->write(raw);
            socket->waitForBytesWritten(2000);
            // The close also marks the end of the body for answers without a Content-Length
            // header. If the socket is already unconnected there is nothing to wait for, hence the
            // check on the state.
            socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(2000);
            // The socket is a child of the server and would otherwise live until the server ends,
            // adding one per request.
            delete socket;
        }
    }

    QThread *Thread = nullptr;
    // Protects Answer alone; the remaining values shared between the threads are atomics.
    QMutex Mutex;
    QByteArray Answer;
    // 0 means not listening yet, -1 that listening failed, and anything else is the port in use.
    std::atomic<int> Port{0};
    std::atomic<int> Count{0};
    std::atomic<bool> Stop{false};
};

// A loopback port with nobody listening: the connection is refused.
quint16 Closed_Port() {
    // Port 0 lets the system choose a free port. Once the probe is closed, a connection there is
    // refused straight away, so a check fails quickly instead of running into its timeout.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// A test usually writes files in the fixture's hook, builds the fixture, points the checker at a
// server if it needs one, and then shows the dialog. The order matters: settings and language
// files are read at the start, while the endpoint can be changed up to the moment of a check.
class TestSoftOptions : public QObject {
    Q_OBJECT
private:
    // The endpoint is a global that outlives a single test, so init keeps a copy here and cleanup
    // puts it back.
    TVersion_Endpoint Saved_Endpoint;
    std::unique_ptr<TUrl_Recorder> Recorder;

    // Reads the global at each call, so no pointer from an earlier fixture is kept.
    static TFSoftOptions *Dialog() { return FSoftOptions; }

    // Shows the dialog (not modally) as the Options button would, so FormShow runs.
    static void Show_Options() {
        // A show() on a visible window sends no show event. Hiding first makes sure that the
        // dialog fills itself again, even when a test calls this twice.
        FSoftOptions->hide();
        FSoftOptions->show();
    }

    // Changes the global endpoint and needs no undoing in the test, since cleanup restores it.
    // Calling it after init replaces the closed port that init has set.
    static void Point_Checker_At(quint16 port) {
        Version_Endpoint().Host = QStringLiteral("127.0.0.1");
        Version_Endpoint().Port = port;
        Version_Endpoint().Timeout_Ms = 5000;
    }

private Q_SLOTS:
    void init() {
        // The copy has to be taken before the endpoint is changed, or cleanup would restore the
        // closed port.
        Saved_Endpoint = Version_Endpoint();
        // Nothing in these tests may reach a real server, even by accident.
        Point_Checker_At(Closed_Port());
        Recorder = std::make_unique<TUrl_Recorder>();
    }
    void cleanup() {
        // Qt Test calls this after a failed test as well, so a changed endpoint does not leak into
        // the next one.
        Version_Endpoint() = Saved_Endpoint;
        Recorder.reset();
    }

    // ---- Layout and texts ------------------------------------------------------

    void englishTexts_data() {
        // The row name repeats the control's object name, so a failure names the control directly.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::newRow("L_SW_Code") << "L_SW_Code"
                                   << "RK40913";
        QTest::newRow("L_SW_Desc") << "L_SW_Desc"
                                   << "Software Options";
        // This label is put together from a text and the name of the language in use. Without a
        // settings file that name is English.
        QTest::newRow("L_Sel_Lang") << "L_Sel_Lang"
                                    << "Selected Language : English";
        QTest::newRow("Btn_Prev") << "Btn_Prev"
                                  << "Previous";
        QTest::newRow("Btn_Next") << "Btn_Next"
                                  << "Next";
        QTest::newRow("CB_En_Con") << "CB_En_Con"
                                   << "Enable Internet Connection";
        QTest::newRow("CB_Update") << "CB_Update"
                                   << "Check Software Update at Start of Program";
        QTest::newRow("Btn_Check_Update") << "Btn_Check_Update"
                                          << "Check Available Update";
        QTest::newRow("Btn_OK") << "Btn_OK"
                                << "OK";
        QTest::newRow("Btn_Cancel") << "Btn_Cancel"
                                    << "Cancel";
    }
    // Looks the control up as a plain QWidget, because the rows mix labels, buttons and check
    // boxes.
    void englishTexts() {
        QFETCH(QString, control);
        QFETCH(QString, text);
        TUi_Fixture fx;
        Show_Options();
        QWidget *w = Dialog()->findChild<QWidget *>(control);
        QVERIFY2(w, qPrintable(control));
        // Stays empty for a control that is neither a label nor a button. The comparison then
        // fails, as no row expects an empty text.
        QString shown;
        if (auto *l = qobject_cast<QLabel *>(w))
            shown = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            shown = b->text();
        QCOMPARE(shown, text);
    }

    void windowAndTabs() {
        TUi_Fixture fx;
        Show_Options();
        QCOMPARE(Dialog()->windowTitle(), QStringLiteral("Software Options"));
        QCOMPARE(Dialog()->size(), QSize(509, 373));
        // Equal limits leave no size to drag to.
        QCOMPARE(Dialog()->minimumSize(), Dialog()->maximumSize()); // fixed size
        FIND(title, QWidget, Dialog(), "P_Title");
        FIND(buttons, QWidget, Dialog(), "P_Button");
        // The three parts fill the window without a gap: the title takes 69 rows, the tabs below
        // it 264 up to row 333, and the button panel the last 40 up to 373.
        QCOMPARE(title->geometry(), QRect(0, 0, 509, 69));
        QCOMPARE(buttons->geometry(), QRect(0, 333, 509, 40));
        FIND(ok, TLbButton, buttons, "Btn_OK");
        FIND(cancel, TLbButton, buttons, "Btn_Cancel");
        QVERIFY(ok->geometry().right() < cancel->geometry().left());
        FIND(tabs, QTabWidget, Dialog(), "PC_Options");
        QCOMPARE(tabs->geometry(), QRect(0, 69, 509, 264));
        FIND(language, QWidget, tabs, "TS_Language");
        FIND(connection, QWidget, tabs, "TS_Con_Options");
        QCOMPARE(tabs->count(), 2);
        // The tab is looked up by its page, so this checks that title and page belong together,
        // whatever the order of the tabs.
        QCOMPARE(tabs->tabText(tabs->indexOf(language)), QStringLiteral("Language"));
        QCOMPARE(tabs->tabText(tabs->indexOf(connection)), QStringLiteral("Connection Options"));
        // Searching from the connection page rather than from the dialog proves that the controls
        // sit on this tab.
        for (const char *name : {"CB_En_Con", "CB_Update", "Btn_Check_Update", "LL_Check_Update"})
            QVERIFY2(connection->findChild<QWidget *>(QLatin1String(name)), name);
        // CB_Update sits below CB_En_Con, indented.
        FIND(enCon, QCheckBox, connection, "CB_En_Con");
        FIND(update, QCheckBox, connection, "CB_Update");
        QVERIFY(update->y() > enCon->y());
        QVERIFY(update->x() > enCon->x());
    }

    // Slots 1-3 form the left column top to bottom, 4-6 the right one; each name
    // stands right of its 48 x 48 flag; Previous bottom left, Next bottom right.
    void slotPlaces() {
        TUi_Fixture fx;
        Show_Options();
        FIND(page, QWidget, Dialog(), "TS_Language");
        // Kept for the comparisons between slots further down. Index 0 is slot 1, so indexes 0 to
        // 2 are the left column and 3 to 5 the right one.
        QWidget *flags[6];
        for (int s = 0; s < 6; ++s) {
            const QString digit = QString::number(s + 1);
            auto *flag = page->findChild<QLabel *>(QStringLiteral("I_L") + digit);
            auto *name = page->findChild<QLabel *>(QStringLiteral("L_L") + digit);
            QVERIFY(flag && name);
            QCOMPARE(flag->size(), QSize(48, 48));
            // With scaled contents a small picture would be stretched to 48 x 48; flags() expects
            // a 30 x 20 one to stay as it is.
            QVERIFY(!flag->hasScaledContents());
            QVERIFY(name->x() >= flag->geometry().right());
            // The strip is as high as the flag and wide enough for any place in the window, so
            // this asks only whether name and flag share some rows.
            QVERIFY(name->geometry().intersects(QRect(0, flag->y(), 1000, 48)));
            flags[s] = flag;
        }
        // Compares a flag with the one above it. Indexes 0 and 3 are left out because they head
        // the columns: index 3 against 2 would compare the top right with the bottom left.
        for (int s : {1, 2, 4, 5}) {
            QCOMPARE(flags[s]->x(), flags[s - 1]->x());
            QVERIFY(flags[s]->y() > flags[s - 1]->geometry().bottom());
        }
        // Pairs the columns row by row. The 200 pixels between them leave room for the flag and
        // name of the left slot.
        for (int s = 0; s < 3; ++s) {
            QCOMPARE(flags[s + 3]->y(), flags[s]->y());
            QVERIFY(flags[s + 3]->x() > flags[s]->x() + 200);
        }
        FIND(prev, TLbButton, page, "Btn_Prev");
        FIND(next, TLbButton, page, "Btn_Next");
        FIND(pageLabel, QLabel, page, "L_Page_Lang");
        QCOMPARE(prev->y(), next->y());
        // Index 2 is the lowest flag on the left, and the right column has the same rows, so the
        // page buttons clear all six slots.
        QVERIFY(prev->y() > flags[2]->geometry().bottom());
        QVERIFY(next->x() > pageLabel->x() && pageLabel->x() > prev->x());
        QVERIFY(next->geometry().right() < page->width());
        QVERIFY(prev->geometry().bottom() < page->height());
    }

    // ---- Language list and pages ------------------------------------------------

    void pages_data() {
        // prevShown is false in all rows, since a showing opens on page 1 and there is nothing
        // before it.
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("pageText");
        QTest::addColumn<bool>("prevShown");
        QTest::addColumn<bool>("nextShown");
        QTest::addColumn<int>("slotsShown");
        // An empty folder: one empty page that says why, no dead Next.
        QTest::newRow("none") << 0 << "Page 1 / 1" << false << false << 0;
        QTest::newRow("one") << 1 << "Page 1 / 1" << false << false << 1;
        QTest::newRow("six") << 6 << "Page 1 / 1" << false << false << 6;
        // Six slots fit on a page, so the seventh file is the first to need a second page.
        // Thirteen files need three: two full ones and one with a single name.
        QTest::newRow("seven") << 7 << "Page 1 / 2" << false << true << 6;
        QTest::newRow("thirteen") << 13 << "Page 1 / 3" << false << true << 6;
    }
    void pages() {
        QFETCH(int, files);
        QFETCH(QString, pageText);
        QFETCH(bool, prevShown);
        QFETCH(bool, nextShown);
        QFETCH(int, slotsShown);
        TUi_Fixture fx([&](const QString &app) { Make_Languages(app, Numbered_Languages(files)); });
        Show_Options();
        FIND(pageLabel, QLabel, Dialog(), "L_Page_Lang");
        FIND(prev, TLbButton, Dialog(), "Btn_Prev");
        FIND(next, TLbButton, Dialog(), "Btn_Next");
        QCOMPARE(pageLabel->text(), pageText);
        // isHidden reports whether the control itself was hidden. isVisible would also turn false
        // because of a parent that is not showing, such as an unselected tab.
        QCOMPARE(!prev->isHidden(), prevShown);
        QCOMPARE(!next->isHidden(), nextShown);
        const QStringList names = Numbered_Languages(files);
        for (int s = 1; s <= 6; ++s) {
            auto *name = Dialog()->findChild<QLabel *>(QStringLiteral("L_L%1").arg(s));
            auto *flag = Dialog()->findChild<QLabel *>(QStringLiteral("I_L%1").arg(s));
            QCOMPARE(!name->isHidden(), s <= slotsShown);
            // No pictures exist in this folder, so for a used slot just the name is compared;
            // flags() covers the pictures.
            if (s > slotsShown)
                QVERIFY(flag->isHidden());
            else
                QCOMPARE(name->text(), names.at(s - 1));
        }
        // With no file at all the page says that the folder holds no language file.
        FIND(none, QLabel, Dialog(), "L_No_Languages");
        // The hint shows just for the empty folder, and the text must contain the path, so that
        // the user knows where to put files.
        QCOMPARE(!none->isHidden(), files == 0);
        if (files == 0) {
            QCOMPARE(none->text(), Lang(Text::No_Language_Files).arg(Path_Language));
            QVERIFY(none->text().contains(QStringLiteral("/LANGUAGE")));
        }
    }

    // Walks the pages with Next (N) and Previous (P); the limits change nothing.
    void paging_data() {
        // Each letter of clicks is one step, and pagesAfter holds the page expected after that
        // step, so the two must have the same length.
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QList<int>>("pagesAfter");
        // Seven files make two pages. The second N finds itself on the last page and the second P
        // on the first, and neither moves.
        QTest::newRow("seven") << 7 << "NNPP" << QList<int>{2, 2, 1, 1};
        QTest::newRow("thirteen") << 13 << "PNNNPPP" << QList<int>{1, 2, 3, 3, 2, 1, 1};
        QTest::newRow("six") << 6 << "NP" << QList<int>{1, 1};
    }
    void paging() {
        QFETCH(int, files);
        QFETCH(QString, clicks);
        QFETCH(QList<int>, pagesAfter);
        const QStringList names = Numbered_Languages(files);
        TUi_Fixture fx([&](const QString &app) { Make_Languages(app, names); });
        Show_Options();
        FIND(pageLabel, QLabel, Dialog(), "L_Page_Lang");
        FIND(prev, TLbButton, Dialog(), "Btn_Prev");
        FIND(next, TLbButton, Dialog(), "Btn_Next");
        // Rounds up: 6 files give 11 / 6 = 1, 7 give 12 / 6 = 2 and 13 give 18 / 6 = 3. Zero files
        // would give 0, which is why that case has its own row in pages() and none here.
        const int pageCount = (files + 5) / 6;
        for (int i = 0; i < clicks.size(); ++i) {
            // The handler itself is called: a hidden button cannot be clicked, but
            // the limits must hold for the handler too.
            Dialog()->Btn_NextClick(clicks.at(i) == u'N' ? next : prev);
            const int page = pagesAfter.at(i);
            QCOMPARE(Dialog()->Show_Page, page);
            QCOMPARE(pageLabel->text(), QStringLiteral("Page %1 / %2").arg(page).arg(pageCount));
            QCOMPARE(prev->isHidden(), page == 1);
            QCOMPARE(next->isHidden(), page == pageCount);
            // Index of the first name on the page. For page 3 of 13 files it is 12, so slot 1
            // shows names[12], which is L13, and slot 2 is unused because 13 is not below 13.
            const int first = (page - 1) * 6;
            for (int s = 1; s <= 6; ++s) {
                auto *name = Dialog()->findChild<QLabel *>(QStringLiteral("L_L%1").arg(s));
                const bool used = first + s - 1 < files;
                QCOMPARE(!name->isHidden(), used);
                if (used) QCOMPARE(name->text(), names.at(first + s - 1));
            }
        }
    }

    // Only regular "*.lng" files are listed, sorted regardless of letter case and
    // shown without the extension.
    void listedFiles() {
        TUi_Fixture fx([](const QString &app) {
            const QString folder = Lang_Folder(app);
            // Four names must drop out: notes.txt and French.lng.bak have another ending,
            // Upper.LNG shows that the ending itself is matched by case, and ".lng" has nothing in
            // front of it. Hidden.lng with a leading dot stays in.
            for (const char *n :
                 {"deutsch.lng", "Zulu.lng", "english.lng", "Italiano.lng", ".Hidden.lng",
                  "Locked.lng", "notes.txt", "Upper.LNG", ".lng", "French.lng.bak"})
                Make_File(folder + u'/' + QLatin1String(n), "STR 0 = x\n");
            // A read-only file is still a language to choose, so it must stay in the list.
            QFile::setPermissions(folder + QStringLiteral("/Locked.lng"), QFileDevice::ReadOwner);
            // From here on come things that carry the right ending but are not regular files.
            // Zulu.lng is linked as well, to show that a link is left out even if its target is a
            // listed file.
            QDir(folder).mkdir(QStringLiteral("Folder.lng"));
            QFile::link(folder + QStringLiteral("/Zulu.lng"), folder + QStringLiteral("/Link.lng"));
            QFile::link(folder + QStringLiteral("/Missing.lng"),
                        folder + QStringLiteral("/Dangling.lng"));
#ifdef Q_OS_UNIX
            ::mkfifo(QFile::encodeName(folder + QStringLiteral("/Pipe.lng")).constData(), 0600);
#endif
        });
        Show_Options();
        // Sorted by case, Italiano, Locked and Zulu would stand before deutsch. Here they follow
        // their letters, and the leading dot sorts before them.
        const QStringList expected = {QStringLiteral(".Hidden.lng"), QStringLiteral("deutsch.lng"),
                                      QStringLiteral("english.lng"), QStringLiteral("Italiano.lng"),
                                      QStringLiteral("Locked.lng"),  QStringLiteral("Zulu.lng")};
        QCOMPARE(Dialog()->SL_Languages, expected);
        // The dialog's own list and the function that reads the folder must agree, file endings
        // included.
        QCOMPARE(Language_Files_In(Path_Language), expected);
        const QStringList shown = {QStringLiteral(".Hidden"), QStringLiteral("deutsch"),
                                   QStringLiteral("english"), QStringLiteral("Italiano"),
                                   QStringLiteral("Locked"),  QStringLiteral("Zulu")};
        for (int s = 1; s <= 6; ++s)
            QCOMPARE(Dialog()->findChild<QLabel *>(QStringLiteral("L_L%1").arg(s))->text(),
                     shown.at(s - 1));
    }

    // A file added while the program runs appears at the next showing.
    void listRebuiltAtEachShowing() {
        TUi_Fixture fx([](const QString &app) { Make_Languages(app, {QStringLiteral("Alpha")}); });
        Show_Options();
        QCOMPARE(Dialog()->SL_Languages, QStringList{QStringLiteral("Alpha.lng")});
        // Written while the dialog is open, so its list is already built. Only the next showing
        // can pick up Beta.
        Make_Languages(fx.App_Folder(), {QStringLiteral("Beta")});
        Dialog()->reject();
        Show_Options();
        QCOMPARE(Dialog()->SL_Languages,
                 (QStringList{QStringLiteral("Alpha.lng"), QStringLiteral("Beta.lng")}));
    }

    void flags_data() {
        // own: "", "bitmap", "small", "garbage", "folder", or a picture too large:
        // "huge" (5600 x 5600, a PNG of a few KiB named .bmp), "wide" (4097 pixels
        // wide), "heavy" (a file over 1 MiB)
        QTest::addColumn<QString>("own");
        // Independent of own, so that the rows can tell "falls back to the default" from "shows
        // nothing".
        QTest::addColumn<bool>("withDefault"); // DefaultFlag.bmp present
        QTest::addColumn<QString>("shows");    // "own", "default", "none"
        QTest::newRow("own flag, larger than the slot") << "bitmap" << true << "own";
        QTest::newRow("own flag, smaller than the slot") << "small" << true << "own";
        // A picture that is too large leaves the slot empty although a default flag is there: once
        // a file of that name exists, the default is not used in its place.
        QTest::newRow("5600 x 5600 flag") << "huge" << true << "none";
        QTest::newRow("4097 pixels wide") << "wide" << true << "none";
        QTest::newRow("flag over 1 MiB") << "heavy" << true << "none";
        QTest::newRow("default flag") << "" << true << "default";
        QTest::newRow("no flag at all") << "" << false << "none";
        QTest::newRow("unreadable own flag") << "garbage" << true << "none";
        // A folder does not count as a flag file, so here the default is used, unlike in the row
        // above with the unreadable file.
        QTest::newRow("folder named like the flag") << "folder" << true << "default";
        QTest::newRow("unreadable default flag") << "" << false << "none";
    }
    void flags() {
        QFETCH(QString, own);
        QFETCH(bool, withDefault);
        QFETCH(QString, shows);
        // The hook recognises the row with the broken default flag by its name, since its other
        // columns equal those of "no flag at all". Renaming that row without changing the hook
        // would silently turn it into a copy of the other.
        const QString rowName = QString::fromLatin1(QTest::currentDataTag());
        TUi_Fixture fx([&](const QString &app) {
            Make_Languages(app, {QStringLiteral("Norsk")});
            const QString folder = Lang_Folder(app);
            if (own == QStringLiteral("bitmap"))
                Write_Bitmap(folder + QStringLiteral("/Norsk.bmp"), QSize(64, 40), Qt::red,
                             Qt::white);
            else if (own == QStringLiteral("small"))
                Write_Bitmap(folder + QStringLiteral("/Norsk.bmp"), QSize(30, 20), Qt::red,
                             Qt::white);
            else if (own == QStringLiteral("huge") || own == QStringLiteral("wide")) {
                // One bit per pixel and a single colour compress to very little, although 5600 x
                // 5600 pixels are over 31 million. Such a file passes a limit on file size and has
                // to be stopped by its dimensions.
                QImage image(own == QStringLiteral("huge") ? QSize(5600, 5600) : QSize(4097, 8),
                             QImage::Format_Mono);
                image.fill(1);
                QVERIFY(image.save(QString(folder + QStringLiteral("/Norsk.bmp")), "PNG"));
                // Makes sure that the picture is refused for its dimensions: with a large file the
                // row could pass because of the size limit alone.
                QVERIFY(QFileInfo(folder + QStringLiteral("/Norsk.bmp")).size() < 64 * 1024);
            } else if (own == QStringLiteral("heavy")) {
                // The picture itself is an ordinary 48 x 48 flag. Just the zero bytes appended
                // below take the file over 1 MiB, so the size of the file is the one reason to
                // refuse it.
                Write_Bitmap(folder + QStringLiteral("/Norsk.bmp"), QSize(48, 48), Qt::red,
                             Qt::white);
                QFile f(folder + QStringLiteral("/Norsk.bmp"));
                QVERIFY(f.open(QIODevice::Append));
                f.write(QByteArray(1024 * 1024, '\0')); // readable, but over the bound
            } else if (own == QStringLiteral("garbage"))
                Make_File(folder + QStringLiteral("/Norsk.bmp"), "BM this is not a picture");
            else if (own == QStringLiteral("folder"))
                QDir(folder).mkdir(QStringLiteral("Norsk.bmp"));
            if (withDefault)
                Write_Bitmap(folder + QStringLiteral("/DefaultFlag.bmp"), QSize(48, 48), Qt::blue,
                             Qt::white);
            else if (rowName == QStringLiteral("unreadable default flag"))
                Make_File(folder + QStringLiteral("/DefaultFlag.bmp"), QByteArray(100, 'x'));
        });
        Show_Options();
        FIND(flag, QLabel, Dialog(), "I_L1");
        FIND(name, QLabel, Dialog(), "L_L1");
        // The language can be picked by name whether or not it has a flag, so this is checked
        // before the rows part.
        QVERIFY(!name->isHidden());
        QCOMPARE(name->text(), QStringLiteral("Norsk"));
        if (shows == QStringLiteral("none")) {
            QVERIFY(flag->isHidden());
            return;
        }
        QVERIFY(!flag->isHidden());
        const QImage picture = flag->pixmap().toImage();
        // Drawn from the top-left corner; one larger than the 48 x 48 slot scaled
        // down to fit it, keeping its shape.
        const QSize size = own == QStringLiteral("small")    ? QSize(30, 20)
                           : own == QStringLiteral("bitmap") ? QSize(48, 30)
                                                             : QSize(48, 48);
        // The 64 x 40 picture is scaled by 48 / 64 to 48 x 30. The 30 x 20 one keeps its size, and
        // the default flag already has 48 x 48.
        QCOMPARE(picture.size(), size);
        // Pixel 5,5 lies well away from the special corner. Red means the language's own flag and
        // blue the default one; going through QColor leaves the alpha value out of the comparison.
        QCOMPARE(QColor(picture.pixel(5, 5)).rgb(),
                 QColor(shows == QStringLiteral("own") ? Qt::red : Qt::blue).rgb());
        // The colour of the bottom-left pixel is see-through.
        QCOMPARE(qAlpha(picture.pixel(0, picture.height() - 1)), 0);
    }

    // A slot whose flag was hidden on one page shows the next page's flag.
    void hiddenFlagComesBackOnAnotherPage() {
        // Seven languages put L07 into slot 1 of page 2. It alone has a picture and there is no
        // default flag, so the same label must go from hidden to shown.
        TUi_Fixture fx([](const QString &app) {
            Make_Languages(app, Numbered_Languages(7));
            Write_Bitmap(Lang_Folder(app) + QStringLiteral("/L07.bmp"), QSize(48, 48), Qt::green,
                         Qt::black);
        });
        Show_Options();
        FIND(flag, QLabel, Dialog(), "I_L1");
        FIND(next, TLbButton, Dialog(), "Btn_Next");
        // Proves the starting state: without it the test would pass even if the label had never
        // been hidden.
        QVERIFY(flag->isHidden());
        next->click();
        QVERIFY(!flag->isHidden());
        QCOMPARE(QColor(flag->pixmap().toImage().pixel(5, 5)).rgb(), QColor(Qt::green).rgb());
    }

    // ---- Picking a language -------------------------------------------------------

    // Either control of a slot asks about that slot's language.
    void pickAsks_data() {
        // With six languages all on page 1, slot n holds L0n, so the expected name follows from
        // the number in the control's name.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("language");
        QTest::newRow("flag of slot 2") << "I_L2"
                                        << "L02";
        QTest::newRow("name of slot 2") << "L_L2"
                                        << "L02";
        QTest::newRow("flag of slot 5") << "I_L5"
                                        << "L05";
        QTest::newRow("name of slot 6") << "L_L6"
                                        << "L06";
    }
    void pickAsks() {
        QFETCH(QString, control);
        QFETCH(QString, language);
        // The default flag is needed here: a slot without any picture hides its flag, and a hidden
        // label cannot be clicked.
        TUi_Fixture fx([](const QString &app) {
            Make_Languages(app, Numbered_Languages(6));
            Write_Bitmap(Lang_Folder(app) + QStringLiteral("/DefaultFlag.bmp"), QSize(48, 48),
                         Qt::blue, Qt::white);
        });
        // Answering No leaves the language alone; the test is about the question and its text.
        fx.Answer_Yes = false;
        Show_Options();
        QWidget *w = Dialog()->findChild<QWidget *>(control);
        QVERIFY(w && w->isVisible());
        // The point lies near the top left, so that it hits both a 48 x 48 flag and a short name.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(fx.Boxes.size(), 1);
        QVERIFY(fx.Boxes[0].Kind == MsgBox::Kind::Question);
        QCOMPARE(fx.Boxes[0].Text,
                 QStringLiteral("Do you want to change the Language from English to ") + language +
                     QStringLiteral("?"));
    }

    // The keyboard reaches every language: Tab stops at each slot's name, which
    // shows a frame while it has the focus, and Space or Enter picks it.
    void pickByKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }
    void pickByKeyboard() {
        QFETCH(int, key);
        TUi_Fixture fx([](const QString &app) { Make_Languages(app, Numbered_Languages(3)); });
        fx.Answer_Yes = false;
        Show_Options();
        Dialog()->activateWindow();
        // Keyboard focus exists only in the active window. Without this wait focusWidget could
        // still be null, or belong to another window.
        QVERIFY(QTest::qWaitForWindowActive(Dialog()));
        auto *second = Dialog()->findChild<QLabel *>(QStringLiteral("L_L2"));
        QVERIFY(second && second->isVisible());
        // Taken before the focus arrives, as the picture to compare with once the name has its
        // frame.
        const QImage plain = second->grab().toImage();
        QStringList reached;
        // The limit of 20 keys keeps a broken tab order from looping forever. Until some widget
        // has the focus, the key goes to the dialog itself.
        for (int i = 0; i < 20 && QApplication::focusWidget() != second; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Dialog(),
                            Qt::Key_Tab);
            if (QApplication::focusWidget()) reached << QApplication::focusWidget()->objectName();
        }
        QVERIFY2(QApplication::focusWidget() == second, qPrintable(reached.join(u' ')));
        // Slot 1 must have been a stop on the way, so the names are reached one by one and not
        // just by a jump to the second.
        QVERIFY(reached.contains(QStringLiteral("L_L1")));
        QVERIFY(second->grab().toImage() != plain); // the focus shows
        if (qEnvironmentVariableIsSet("RK_DIALOG_SHOTS"))
            Dialog()->grab().save(qEnvironmentVariable("RK_DIALOG_SHOTS") +
                                  QStringLiteral("/options-language-keyboard.png"));
        QTest::keyClick(second, Qt::Key(key));
        QCOMPARE(fx.Boxes.size(), 1);
        QCOMPARE(fx.Boxes[0].Text,
                 QStringLiteral("Do you want to change the Language from English to L02?"));
    }

    // A confirmed pick on page 2 of 3 shows the new language in every window at
    // once; the stored choice waits for OK.
    void confirmedPickRelabelsEveryWindow() {
        // Page 2 of 13 languages holds L07 to L12, which makes slot 3 L09. Its empty file from the
        // first call is then replaced by one with German texts.
        TUi_Fixture fx([](const QString &app) {
            Make_Languages(app, Numbered_Languages(13));
            Make_File(Lang_Folder(app) + QStringLiteral("/L09.lng"), German_Texts);
        });
        Show_Options();
        FIND(next, TLbButton, Dialog(), "Btn_Next");
        next->click();
        FIND(slot3, QLabel, Dialog(), "L_L3");
        QCOMPARE(slot3->text(), QStringLiteral("L09"));
        QTest::mouseClick(slot3, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(fx.Last_Box_Text(),
                 QStringLiteral("Do you want to change the Language from English to L09?"));

        // Two values are at work here. Language_In_Use follows the pick at once, while
        // Language_Name, the choice that is kept, still names the old language until OK.
        QCOMPARE(Language_Name, QStringLiteral("English"));
        QCOMPARE(Dialog()->Language_In_Use, QStringLiteral("L09"));
        QCOMPARE(Lang(Text::New_Configuration), QStringLiteral("Neue Konfiguration"));

        // Every window, in the new language at once.
        FIND(btnNew, TLbButton, FVelmoroFirmWare, "Btn_New");
        // None of these windows is opened again in between, so the new texts must have been
        // written into them by the pick itself.
        QCOMPARE(btnNew->text(), QStringLiteral("Neue Konfiguration"));
        QCOMPARE(FNew_Project->windowTitle(), QStringLiteral("Neue Konfiguration anlegen"));
        FIND(newLabel, QLabel, FNew_Project, "Label1");
        QCOMPARE(newLabel->text(), QStringLiteral("Name der neuen Konfiguration"));
        QCOMPARE(FOpenConf->windowTitle(), QStringLiteral("Konfiguration öffnen"));
        FIND(openLabel, QLabel, FOpenConf, "Label1");
        QCOMPARE(openLabel->text(), QStringLiteral("Vorhandene Konfigurationen"));
        QCOMPARE(FParGen->windowTitle(), QStringLiteral("Kommunikation"));
        FIND(ipLabel, QLabel, FParGen, "L_BACnet_IP");
        QCOMPARE(ipLabel->text(), QStringLiteral("IP-ADRESSE"));
        QCOMPARE(FBootTCP->windowTitle(), QStringLiteral("Firmware über Ethernet (UDP)"));
        FIND(pingLabel, QLabel, FBootTCP, "L_Ping");
        QCOMPARE(pingLabel->text(), QStringLiteral("Verbindung zum Gerät prüfen"));

        // The options dialog itself, with its state labels rewritten afterwards.
        QCOMPARE(Dialog()->windowTitle(), QStringLiteral("Programmoptionen"));
        FIND(tabs, QTabWidget, Dialog(), "PC_Options");
        QCOMPARE(tabs->tabText(0), QStringLiteral("Sprache"));
        FIND(enCon, QCheckBox, Dialog(), "CB_En_Con");
        QCOMPARE(enCon->text(), QStringLiteral("Internetverbindung erlauben"));
        FIND(selLang, QLabel, Dialog(), "L_Sel_Lang");
        // The name is filled in after the translated text. In the language file paragraph signs
        // mark the ends of such a text, so that the blank before the name survives; the signs
        // themselves are not shown.
        QCOMPARE(selLang->text(), QStringLiteral("Gewählte Sprache : L09"));
        FIND(pageLabel, QLabel, Dialog(), "L_Page_Lang");
        // Built from two entries of the file, "Seite " and " von ", with the numbers put between
        // and after them.
        QCOMPARE(pageLabel->text(), QStringLiteral("Seite 2 von 3"));
        // Changing the texts must not throw the user back to page 1.
        QCOMPARE(Dialog()->Show_Page, 2);
        QCOMPARE(slot3->text(), QStringLiteral("L09"));

        // A second pick names the picked language as the present one.
        QTest::mouseClick(Dialog()->findChild<QLabel *>(QStringLiteral("L_L1")), Qt::LeftButton, {},
                          QPoint(5, 5));
        QVERIFY(fx.Last_Box_Text().contains(QLatin1String("L09")));
    }

    void answeringNoChangesNothing() {
        // Alpha.lng gets texts of its own for the two places compared below. With an empty file
        // both would read English anyway and the test would prove nothing.
        TUi_Fixture fx([](const QString &app) {
            Make_Languages(app, {QStringLiteral("Alpha")});
            Make_File(Lang_Folder(app) + QStringLiteral("/Alpha.lng"),
                      "STR 15 = Alpha New\nSTR 42 = Alpha:\n");
        });
        fx.Answer_Yes = false;
        Show_Options();
        FIND(slot, QLabel, Dialog(), "L_L1");
        FIND(selLang, QLabel, Dialog(), "L_Sel_Lang");
        QTest::mouseClick(slot, Qt::LeftButton, {}, QPoint(5, 5));
        // Exactly one box: the question. A No brings no further message.
        QCOMPARE(fx.Boxes.size(), 1);
        QCOMPARE(Dialog()->Language_In_Use, QStringLiteral("English"));
        QCOMPARE(Language_Name, QStringLiteral("English"));
        QCOMPARE(Lang(Text::New_Configuration), QStringLiteral("New Configuration"));
        QCOMPARE(selLang->text(), QStringLiteral("Selected Language : English"));
        FIND(btnNew, TLbButton, FVelmoroFirmWare, "Btn_New");
        QCOMPARE(btnNew->text(), QStringLiteral("New Configuration"));
        // The question is asked again, still from English.
        QTest::mouseClick(slot, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(fx.Last_Box_Text(),
                 QStringLiteral("Do you want to change the Language from English to Alpha?"));
    }

    // After a confirmed pick, only OK makes it the stored choice; Cancel and the
    // close box keep the previous one, while the windows keep the picked texts.
    void closingAfterPick_data() {
        // Holds the object name of a button, or "close" for the window's close box, which has no
        // button in the dialog to look up.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("stored");
        QTest::newRow("OK") << "Btn_OK" << int(QDialog::Accepted) << "L09";
        QTest::newRow("Cancel") << "Btn_Cancel" << int(QDialog::Rejected) << "English";
        QTest::newRow("close box") << "close" << int(QDialog::Rejected) << "English";
    }
    void closingAfterPick() {
        QFETCH(QString, how);
        QFETCH(int, result);
        QFETCH(QString, stored);
        TUi_Fixture fx([](const QString &app) {
            Make_Languages(app, Numbered_Languages(9));
            Make_File(Lang_Folder(app) + QStringLiteral("/L09.lng"), German_Texts);
        });
        int closedWith = -1;
        // exec() does not return until the dialog closes, so the steps have to run from inside it.
        // The guard must therefore exist before the call.
        TModal_Guard guard([&](QWidget *) {
            FSoftOptions->findChild<TLbButton *>(QStringLiteral("Btn_Next"))->click();
            // The first page holds six of the nine languages, so after Next slot 3 is L09.
            QTest::mouseClick(FSoftOptions->findChild<QLabel *>(QStringLiteral("L_L3")),
                              Qt::LeftButton, {}, QPoint(5, 5));
            if (how == QStringLiteral("close"))
                FSoftOptions->close();
            else
                FSoftOptions->findChild<TLbButton *>(how)->click();
        });
        closedWith = FSoftOptions->exec();
        QCOMPARE(closedWith, result);
        // The stored name follows the way the dialog was closed, yet the texts compared below are
        // German in all three rows: Cancel does not load the old language again.
        QCOMPARE(Language_Name, stored);
        QCOMPARE(Lang(Text::New_Configuration), QStringLiteral("Neue Konfiguration"));
        QCOMPARE(FVelmoroFirmWare->findChild<TLbButton *>(QStringLiteral("Btn_New"))->text(),
                 QStringLiteral("Neue Konfiguration"));
    }

    // A file removed after the list was built: the pick loads English, yet the
    // picked name is the one in use and the one OK stores.
    void pickOfRemovedFile() {
        TUi_Fixture fx([](const QString &app) {
            Make_Languages(app, {QStringLiteral("Alpha"), QStringLiteral("Beta")});
            Make_File(Lang_Folder(app) + QStringLiteral("/Alpha.lng"), "STR 15 = Alpha New\n");
            Make_File(Lang_Folder(app) + QStringLiteral("/Beta.lng"), "STR 15 = Beta New\n");
            // Starts in Alpha and not in English, so that falling back to English can be told
            // apart from nothing having happened.
            Write_Settings(app, QStringLiteral("Alpha"), false, false);
        });
        QCOMPARE(Lang(Text::New_Configuration), QStringLiteral("Alpha New"));
        Show_Options();
        // Removed after the showing, so the list still offers Beta while its file is gone.
        QVERIFY(QFile::remove(Path_Language + QStringLiteral("/Beta.lng")));
        FIND(slot, QLabel, Dialog(), "L_L2");
        QCOMPARE(slot->text(), QStringLiteral("Beta"));
        QTest::mouseClick(slot, Qt::LeftButton, {}, QPoint(5, 5));
        // No file means built-in English texts. Those of Alpha must not remain on the screen under
        // the name Beta.
        QCOMPARE(Lang(Text::New_Configuration), QStringLiteral("New Configuration"));
        QCOMPARE(Dialog()->Language_In_Use, QStringLiteral("Beta"));
        QCOMPARE(Language_Name, QStringLiteral("Alpha"));
        Dialog()->findChild<TLbButton *>(QStringLiteral("Btn_OK"))->click();
        QCOMPARE(Language_Name, QStringLiteral("Beta"));
    }

    // The dialog opens with the language loaded at start.
    void firstShowingNamesLoadedLanguage_data() {
        // The name in the settings and the one shown differ when the file is missing: Klingon is
        // remembered, but English was loaded and is what the dialog names.
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("shown");
        QTest::newRow("its file exists") << "Deutsch"
                                         << "Deutsch";
        QTest::newRow("its file is gone") << "Klingon"
                                          << "English";
    }
    void firstShowingNamesLoadedLanguage() {
        QFETCH(QString, remembered);
        QFETCH(QString, shown);
        TUi_Fixture fx([&](const QString &app) {
            Make_Languages(app, {QStringLiteral("Deutsch"), QStringLiteral("English")});
            Write_Settings(app, remembered, false, false);
        });
        Show_Options();
        QCOMPARE(Dialog()->Language_In_Use, shown);
        QCOMPARE(Dialog()->findChild<QLabel *>(QStringLiteral("L_Sel_Lang"))->text(),
                 QStringLiteral("Selected Language : ") + shown);
    }

    // ---- Connection options ---------------------------------------------------------

    void enablingRule_data() {
        // The update box can be changed when the internet is allowed; the check button needs both
        // ticks.
        QTest::addColumn<bool>("internet");
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("updateEnabled");
        QTest::addColumn<bool>("checkEnabled");
        QTest::newRow("both") << true << true << true << true;
        QTest::newRow("internet only") << true << false << true << false;
        QTest::newRow("update only") << false << true << false << false;
        QTest::newRow("neither") << false << false << false << false;
    }
    void enablingRule() {
        QFETCH(bool, internet);
        QFETCH(bool, update);
        QFETCH(bool, updateEnabled);
        QFETCH(bool, checkEnabled);
        TUi_Fixture fx([&](const QString &app) {
            Write_Settings(app, QStringLiteral("English"), internet, update);
        });
        Show_Options();
        FIND(enCon, QCheckBox, Dialog(), "CB_En_Con");
        FIND(upd, QCheckBox, Dialog(), "CB_Update");
        FIND(check, TLbButton, Dialog(), "Btn_Check_Update");
        QCOMPARE(enCon->isChecked(), internet);
        QCOMPARE(upd->isChecked(), update); // a disabled box keeps its tick
        QCOMPARE(upd->isEnabled(), updateEnabled);
        QCOMPARE(check->isEnabled(), checkEnabled);

        // Every change of a tick re-applies the rule.
        enCon->click();
        // One click turns the internet tick round, so the expectations are inverted. Starting with
        // "update only", the click allows the internet and both controls become usable.
        QCOMPARE(upd->isEnabled(), !internet);
        QCOMPARE(check->isEnabled(), !internet && update);
        enCon->click();
        QCOMPARE(upd->isEnabled(), updateEnabled);
        QCOMPARE(check->isEnabled(), checkEnabled);
        // click() on a disabled check box does nothing, so the second half makes sense only where
        // the internet is allowed.
        if (internet) {
            upd->click();
            QCOMPARE(check->isEnabled(), !update);
            upd->click();
            QCOMPARE(check->isEnabled(), checkEnabled);
        }
    }

    // OK stores both ticks (a disabled box's too) and switches the update timer at once.
    void okStoresFlagsAndSwitchesTimer_data() {
        QTest::addColumn<bool>("internet");
        QTest::addColumn<bool>("update");
        QTest::newRow("both") << true << true;
        QTest::newRow("internet only") << true << false;
        QTest::newRow("update only") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void okStoresFlagsAndSwitchesTimer() {
        QFETCH(bool, internet);
        QFETCH(bool, update);
        TUi_Fixture fx;
        QTimer *timer = FVelmoroFirmWare->Timer_Update;
        // Without a settings file both flags are off, so a timer running later on can only have
        // been started by OK.
        QVERIFY(!timer->isActive());
        Show_Options();
        FIND(enCon, QCheckBox, Dialog(), "CB_En_Con");
        FIND(upd, QCheckBox, Dialog(), "CB_Update");
        // Tick CB_Update while it can be changed, then set CB_En_Con.
        enCon->setChecked(true);
        upd->setChecked(update);
        enCon->setChecked(internet);
        FIND(ok, TLbButton, Dialog(), "Btn_OK");
        ok->click();
        QCOMPARE(Dialog()->result(), int(QDialog::Accepted));
        QCOMPARE(int(Enable_Internet), internet ? 1 : 0);
        QCOMPARE(int(Enable_Update), update ? 1 : 0);
        // Both flags are needed: an update tick alone is stored but starts nothing.
        QCOMPARE(timer->isActive(), internet && update);
        // The first check follows one minute after OK. Later ones are two hours apart, as
        // timerTick() shows.
        if (timer->isActive()) QCOMPARE(timer->interval(), 60000);
    }

    void cancelKeepsFlags() {
        TUi_Fixture fx(
            [](const QString &app) { Write_Settings(app, QStringLiteral("English"), true, true); });
        QVERIFY(FVelmoroFirmWare->Timer_Update->isActive());
        Show_Options();
        // The click changes just the tick on the dialog. The flags and the timer would follow on
        // OK, so after Cancel all of them must be as before.
        Dialog()->findChild<QCheckBox *>(QStringLiteral("CB_En_Con"))->click();
        Dialog()->findChild<TLbButton *>(QStringLiteral("Btn_Cancel"))->click();
        QCOMPARE(Dialog()->result(), int(QDialog::Rejected));
        QCOMPARE(int(Enable_Internet), 1);
        QCOMPARE(int(Enable_Update), 1);
        QVERIFY(FVelmoroFirmWare->Timer_Update->isActive());
        // The next showing starts again from the stored flags.
        Show_Options();
        QVERIFY(Dialog()->findChild<QCheckBox *>(QStringLiteral("CB_En_Con"))->isChecked());
    }

    // Each showing opens on the Language tab with the check result hidden.
    void everyShowingStartsFresh() {
        // Declared before the fixture and so destroyed after it: the server is still there while
        // the windows go away. The other tests with a server keep the same order.
        TVersion_Server server;
        server.Set_Version_Body("VER. 1.005");
        TUi_Fixture fx([](const QString &app) {
            Make_Languages(app, Numbered_Languages(7));
            Write_Settings(app, QStringLiteral("English"), true, true);
        });
        Point_Checker_At(server.Server_Port());
        Show_Options();
        FIND(tabs, QTabWidget, Dialog(), "PC_Options");
        FIND(result, QLabel, Dialog(), "LL_Check_Update");
        // These steps move all that a showing must reset away from its start: the page, the tab
        // and the result line.
        Dialog()->findChild<TLbButton *>(QStringLiteral("Btn_Next"))->click();
        tabs->setCurrentIndex(1);
        // The click returns only when the check has ended, so the result can be looked at in the
        // next line without waiting.
        Dialog()->findChild<TLbButton *>(QStringLiteral("Btn_Check_Update"))->click();
        QVERIFY(!result->isHidden());
        Dialog()->reject();
        Show_Options();
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("TS_Language"));
        QVERIFY(result->isHidden());
        QCOMPARE(Dialog()->Show_Page, 1);
        QCOMPARE(Dialog()->findChild<QLabel *>(QStringLiteral("L_Page_Lang"))->text(),
                 QStringLiteral("Page 1 / 2"));
    }

    // ---- Update check ------------------------------------------------------------------

    void manualCheck_data() {
        QTest::addColumn<QByteArray>("answer"); // empty: nobody listens
        QTest::addColumn<bool>("announced");
        auto ok = [](const QByteArray &body) -> QByteArray {
            // There is no Content-Length here, so the body ends where the server closes the
            // connection. The check must cope with that form too.
            return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body;
        };
        // The rows are set around 1.005: that number itself brings no announcement, the next one
        // does.
        QTest::newRow("newer") << ok("VER. 1.006") << true;
        // Letter case and a line break at the end must not matter to the comparison.
        QTest::newRow("much newer, lower case") << ok("ver. 2.000\r\n") << true;
        QTest::newRow("same") << ok("VER. 1.005") << false;
        QTest::newRow("older") << ok("VER. 0.999") << false;
        QTest::newRow("unknown code") << ok(" \r\nvEr. 0.000\r\n") << false;
        QTest::newRow("html page") << ok("<html><body>Not found</body></html>") << false;
        // The body names a much newer version, but the status is an error, so the body must not be
        // believed.
        QTest::newRow("error status")
            << QByteArray("HTTP/1.0 500 Error\r\n\r\nVER. 2.000") << false;
        QTest::newRow("refused") << QByteArray() << false;
    }
    void manualCheck() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, announced);
        TVersion_Server server;
        server.Set_Answer(answer);
        TUi_Fixture fx(
            [](const QString &app) { Write_Settings(app, QStringLiteral("English"), true, true); });
        // Without an answer the endpoint stays on the closed port from init. The server runs in
        // that row as well, which lets the count below prove that nothing reached it.
        if (!answer.isEmpty()) Point_Checker_At(server.Server_Port());
        Show_Options();
        FIND(result, QLabel, Dialog(), "LL_Check_Update");
        FIND(check, TLbButton, Dialog(), "Btn_Check_Update");
        QVERIFY(check->isEnabled());
        QVERIFY(result->isHidden());
        check->click();
        QVERIFY(!result->isHidden());
        // One click sends one request, with no second try after a failure or an unusable answer.
        QCOMPARE(server.Requests(), answer.isEmpty() ? 0 : 1);
        if (announced) {
            QCOMPARE(
                result->text(),
                QStringLiteral("<a href=\"") + Download_Page_Url() +
                    QStringLiteral("\">New Version Available. Click Here for more Details</a>"));
            // A link works only as rich text. The plain result is set as plain text, so a label
            // that showed a link before must be switched back.
            QCOMPARE(result->textFormat(), Qt::RichText);
        } else {
            QCOMPARE(result->text(), QStringLiteral("No Update Available"));
            QCOMPARE(result->textFormat(), Qt::PlainText);
        }
        QVERIFY(fx.Boxes.isEmpty()); // a failure is never reported
    }

    // The result texts are read in the language of the moment.
    void manualCheckSpeaksCurrentLanguage() {
        // The endpoint is still the closed port, so the check fails quickly and shows the text for
        // no update, here entry 53 of the German file.
        TUi_Fixture fx([](const QString &app) {
            Write_Settings(app, QStringLiteral("Deutsch"), true, true);
            Make_Languages(app, {QStringLiteral("Deutsch")});
            Make_File(Lang_Folder(app) + QStringLiteral("/Deutsch.lng"),
                      "STR 53 = Kein Update vorhanden\n");
        });
        Show_Options();
        Dialog()->findChild<TLbButton *>(QStringLiteral("Btn_Check_Update"))->click();
        QCOMPARE(Dialog()->findChild<QLabel *>(QStringLiteral("LL_Check_Update"))->text(),
                 QStringLiteral("Kein Update vorhanden"));
    }

    // Both update links open their target in the default browser.
    void linksOpenDownloadPage() {
        TUi_Fixture fx;
        FIND(result, QLabel, FSoftOptions, "LL_Check_Update");
        Q_EMIT result->linkActivated(Download_Page_Url());
        // Comparing the whole list shows that the address was opened once and not twice.
        QCOMPARE(Recorder->Urls, QList<QUrl>{QUrl(Download_Page_Url())});
        Recorder->Urls.clear();
        // The main window is tried in two ways: first its handler directly, then the label's
        // signal, which also proves that the two are connected.
        FVelmoroFirmWare->LL_UpdateLinkClick(Download_Page_Url());
        QCOMPARE(Recorder->Urls, QList<QUrl>{QUrl(Download_Page_Url())});
        Recorder->Urls.clear();
        QVERIFY(FVelmoroFirmWare->LL_Update);
        Q_EMIT FVelmoroFirmWare->LL_Update->linkActivated(Download_Page_Url());
        QCOMPARE(Recorder->Urls, QList<QUrl>{QUrl(Download_Page_Url())});
        QCOMPARE(QUrl(Download_Page_Url()).fragment(), QStringLiteral("TX40913"));
    }

    // While the request waits, the windows keep handling their (non-input) events.
    void checkKeepsWindowsPainting() {
        TVersion_Server server;
        server.Set_Version_Body("VER. 1.006");
        // The answer is held back until the callback below sets Released, so the check is certain
        // to be waiting when the callback runs.
        server.Hold = true;
        TUi_Fixture fx;
        Point_Checker_At(server.Server_Port());
        bool handledDuringCheck = false;
        bool busyCursor = false;
        // Queued before the check starts, so it can run during the check only if the waiting code
        // handles events. Otherwise the answer would come after 5 s with both flags still false.
        QTimer::singleShot(0, [&] {
            handledDuringCheck = FSoftOptions->Check_Running();
            const QCursor *c = QGuiApplication::overrideCursor();
            busyCursor = c && c->shape() == Qt::WaitCursor;
            server.Released = true;
        });
        // Called directly, so the ticks on the dialog, both off in this fixture, play no part.
        // True stands for a newer version.
        QVERIFY(FSoftOptions->Check_Version());
        QVERIFY(handledDuringCheck);
        QVERIFY(busyCursor); // the busy cursor while the request waits
        // The cursor and the running mark must be gone once the check is over, or the program
        // would look busy for good.
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!FSoftOptions->Check_Running());
    }

    // ---- The main window's timer -------------------------------------------------------

    void timerTick_data() {
        QTest::addColumn<QByteArray>("body"); // empty: nobody listens
        QTest::addColumn<bool>("shown");
        QTest::newRow("newer") << QByteArray("VER. 1.006") << true;
        QTest::newRow("same") << QByteArray("VER. 1.005") << false;
        QTest::newRow("refused") << QByteArray() << false;
    }
    void timerTick() {
        QFETCH(QByteArray, body);
        QFETCH(bool, shown);
        TVersion_Server server;
        server.Set_Version_Body(body);
        TUi_Fixture fx(
            [](const QString &app) { Write_Settings(app, QStringLiteral("English"), true, true); });
        // For the empty body the endpoint stays closed. The server still holds a valid answer with
        // an empty body, but nobody asks for it.
        if (!body.isEmpty()) Point_Checker_At(server.Server_Port());
        QTimer *timer = FVelmoroFirmWare->Timer_Update;
        QLabel *link = FVelmoroFirmWare->LL_Update;
        QVERIFY(link);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 60000);
        QVERIFY(link->isHidden());
        // The second round shows that the interval stays at two hours, that the timer goes on, and
        // that the same answer leaves the link in the same state.
        for (int tick = 0; tick < 2; ++tick) {
            FVelmoroFirmWare->Timer_UpdateTimer();
            QCOMPARE(timer->interval(), 7200000);
            QVERIFY(timer->isActive());
            QCOMPARE(!link->isHidden(), shown);
            if (shown)
                QCOMPARE(link->text(),
                         QStringLiteral("<a href=\"") + Download_Page_Url() +
                             QStringLiteral(
                                 "\">New Version Available. Click Here for more Details</a>"));
        }
        // One request for each of the two ticks, or none at all when the connection is refused.
        QCOMPARE(server.Requests(), body.isEmpty() ? 0 : 2);
    }

    // The timer's own timeout runs the tick; a later tick hides an announcement that
    // no longer holds.
    void timerFiresTheCheck() {
        TVersion_Server server;
        server.Set_Version_Body("VER. 1.006");
        TUi_Fixture fx(
            [](const QString &app) { Write_Settings(app, QStringLiteral("English"), true, true); });
        Point_Checker_At(server.Server_Port());
        QTimer *timer = FVelmoroFirmWare->Timer_Update;
        QLabel *link = FVelmoroFirmWare->LL_Update;
        // start(1) also sets the interval to 1 ms, so finding 7200000 afterwards proves that the
        // timeout has run the tick.
        timer->start(1);
        QTRY_COMPARE_WITH_TIMEOUT(timer->interval(), 7200000, 20000);
        QCOMPARE(server.Requests(), 1);
        QVERIFY(!link->isHidden());
        server.Set_Version_Body("VER. 1.005");
        timer->start(1);
        // The count rises before the answer is sent, so reaching 2 does not mean that the link is
        // already updated. The next line therefore waits again instead of looking once.
        QTRY_COMPARE_WITH_TIMEOUT(server.Requests(), 2, 20000);
        QTRY_VERIFY(link->isHidden());
        QCOMPARE(timer->interval(), 7200000);
    }

    // Turning the internet off stops the timer; an announcement already shown stays.
    void okWithoutInternetStopsTimerLinkStays() {
        TVersion_Server server;
        server.Set_Version_Body("VER. 1.006");
        TUi_Fixture fx(
            [](const QString &app) { Write_Settings(app, QStringLiteral("English"), true, true); });
        Point_Checker_At(server.Server_Port());
        // Runs the tick by hand to bring the announcement up before the dialog is used.
        FVelmoroFirmWare->Timer_UpdateTimer();
        QVERIFY(!FVelmoroFirmWare->LL_Update->isHidden());
        Show_Options();
        // The tick was on from the settings, so this click turns it off. OK then stores that and
        // stops the timer.
        Dialog()->findChild<QCheckBox *>(QStringLiteral("CB_En_Con"))->click();
        Dialog()->findChild<TLbButton *>(QStringLiteral("Btn_OK"))->click();
        QCOMPARE(int(Enable_Internet), 0);
        QVERIFY(!FVelmoroFirmWare->Timer_Update->isActive());
        QVERIFY(!FVelmoroFirmWare->LL_Update->isHidden());
    }

    // A tick that comes while the manual check waits sends no second request from
    // inside the first; it is not lost either, but runs right after it.
    void tickDuringManualCheck() {
        TVersion_Server server;
        server.Set_Version_Body("VER. 1.006");
        server.Hold = true;
        TUi_Fixture fx(
            [](const QString &app) { Write_Settings(app, QStringLiteral("English"), true, true); });
        Point_Checker_At(server.Server_Port());
        Show_Options();
        // The tick comes first and the release second, so the manual check is certainly still
        // waiting when the tick arrives.
        QTimer::singleShot(0, [&] {
            FVelmoroFirmWare->Timer_UpdateTimer();
            server.Released = true;
        });
        Dialog()->findChild<TLbButton *>(QStringLiteral("Btn_Check_Update"))->click();
        // The click has returned, so the manual check is complete. A count of 2 here would mean
        // that the tick had sent its request from within it.
        QCOMPARE(server.Requests(), 1); // nothing ran inside the manual check
        QVERIFY(Dialog()
                    ->findChild<QLabel *>(QStringLiteral("LL_Check_Update"))
                    ->text()
                    .contains(QStringLiteral("href")));
        // The postponed tick runs from the event loop, which this wait keeps going. Its request is
        // not held back, as Released is still set.
        QTRY_COMPARE(server.Requests(), 2);
        QTRY_VERIFY(!FVelmoroFirmWare->LL_Update->isHidden());
        QVERIFY(FVelmoroFirmWare->Timer_Update->isActive());
        QCOMPARE(FVelmoroFirmWare->Timer_Update->interval(), 7200000);
    }

    // A tick that comes while the update tool runs waits for the tool's end: the
    // configurator notices that end at once, and the check follows.
    void tickDuringToolWait() {
        TVersion_Server server;
        server.Set_Version_Body("VER. 1.006");
        server.Hold = true; // a slow service: each request takes 5 s unless released
        TUi_Fixture fx(
            [](const QString &app) { Write_Settings(app, QStringLiteral("English"), true, true); });
        Point_Checker_At(server.Server_Port());
        const QString tool = fx.App_Folder() + QStringLiteral("/tool.sh");
        // The script runs for one second and the tick is due after 200 ms, so it falls well inside
        // the wait for the tool.
        Write_File(tool, "#!/bin/sh\nsleep 1\n");
        // Without the permission to execute, the script could not be started and there would be no
        // wait to test.
        QVERIFY(
            QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QTimer::singleShot(200, [] { FVelmoroFirmWare->Timer_UpdateTimer(); });
        // Returns only after the tool has ended, while events go on being handled; otherwise the
        // tick could not arrive in between.
        FVelmoroFirmWare->Start_Program(tool, {}, false);
        QCOMPARE(server.Requests(), 0); // nothing asked inside the tool's wait
        QVERIFY(fx.Boxes.isEmpty());
        // Set before the event loop runs again, so the check that follows gets its answer without
        // the 5 s delay.
        server.Released = true;
        QTRY_COMPARE(server.Requests(), 1);
        QTRY_VERIFY(!FVelmoroFirmWare->LL_Update->isHidden());
        QCOMPARE(FVelmoroFirmWare->Timer_Update->interval(), 7200000);
        QVERIFY(FVelmoroFirmWare->Timer_Update->isActive());
    }

    // ---- Message boxes ---------------------------------------------------------

    // The standard buttons of the boxes speak the language in use; a language file
    // older than these entries keeps English for them.
    void boxButtonsSpeakTheLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("question"); // Yes, No
        QTest::addColumn<QString>("ok");
        QTest::newRow("Espanol") << "Espanol"
                                 << QStringList{QStringLiteral("S\u00ed"), QStringLiteral("No")}
                                 << "Aceptar";
        QTest::newRow("Deutsch") << QStringLiteral("Deutsch")
                                 << QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")}
                                 << QStringLiteral("OK");
        // The file holds a single unrelated entry, so the names of the buttons have to come from
        // the built-in English texts.
        QTest::newRow("older file")
            << QStringLiteral("Old") << QStringList{QStringLiteral("Yes"), QStringLiteral("No")}
            << QStringLiteral("OK");
    }
    void boxButtonsSpeakTheLanguage() {
        QFETCH(QString, language);
        QFETCH(QStringList, question);
        QFETCH(QString, ok);
        // Espanol and Deutsch are copied from the source folder, so the row tests the shipped
        // translations themselves and fails when one of these entries is changed or lost.
        TUi_Fixture fx([language](const QString &app) {
            Write_Settings(app, language, false, false);
            const QString folder = Lang_Folder(app);
            if (language == QLatin1String("Old"))
                Write_File(folder + QStringLiteral("/Old.lng"), "STR 0 = Anfang\r\n");
            else
                QVERIFY(QFile::copy(
                    QDir(qEnvironmentVariable("RK_SOURCE_DIR"))
                        .filePath(QStringLiteral("LANGUAGE/") + language + QStringLiteral(".lng")),
                    folder + QStringLiteral("/") + language + QStringLiteral(".lng")));
        });
        QCOMPARE(Language_Name, language);
        // Takes away the fixture's automatic answers. From here on a box really opens and blocks
        // until something clicks it.
        MsgBox::Set_Answerer({}); // the real boxes
        QStringList seen;
        // Reads the buttons of the box shown, then answers it.
        const auto read = [&seen](QMessageBox::StandardButton answer) {
            return [&seen, answer](QDialog *w) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box) return;
                for (QMessageBox::StandardButton b :
                     {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok})
                    if (QAbstractButton *button = box->button(b))
                        seen << button->text().remove(QLatin1Char('&'));
                // Closes the box; without a click the call that opened it would never return.
                box->button(answer)->click();
            };
        };
        {
            // The guard must be in place before the box opens. Its own block ends it before the
            // next guard is made, so each answers one box.
            TModal_Guard guard(read(QMessageBox::No));
            QVERIFY(!MsgBox::Confirm(QStringLiteral("?")));
        }
        QCOMPARE(seen, question);
        // Emptied so that the next comparison sees the button of the error box alone.
        seen.clear();
        {
            TModal_Guard guard(read(QMessageBox::Ok));
            MsgBox::Error(QStringLiteral("!"));
        }
        QCOMPARE(seen, QStringList{ok});
    }
};

QTEST_MAIN(TestSoftOptions)
#include "test_softoptions.moc"
