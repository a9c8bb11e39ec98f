// The update check: reading version numbers from replies, the request bytes as
// the server receives them, and the bounded exchange with a loopback server that
// answers with a version, an error, a redirect, nothing, or without end.
#include "lang/VersionCheck.h"
#include "state/UComon.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace {

// Checks the version check on two levels: plain strings go straight to the parser and the request
// builder, while the exchange tests run Fetch_Version_Reply over real sockets. For those, a
// TVersion_Server starts its own thread, Loopback points an endpoint at its port, and the test
// compares the reply with the expected body and, where a server ran with a fixed answer, the
// recorded request with Expected_Request. The server thread and the test thread share the request
// list under a mutex and a stop flag. The port must be known before a client can connect, so the
// constructor waits for it.
const QByteArray Accept_Line =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n";
const QByteArray Agent_Line = "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";

// The program code is fixed in the text, so a test that compares with this must pass "RK40913" to
// the client. The comparison is byte for byte, so header order and spacing count. The last "\r\n"
// makes the blank line that Run waits for before it answers.
QByteArray Expected_Request(const QByteArray &hostHeader) {
    return "GET /home/download/GetversionSW.asp?nomesw=RK40913 HTTP/1.0\r\n"
           "Host: " +
           hostHeader + "\r\n" + Accept_Line + Agent_Line + "\r\n";
}

// A loopback HTTP server in a thread of its own (blocking calls, no event loop),
// so the client under test runs with or without pumping events. It records the
// raw bytes of every request.
class TVersion_Server {
public:
    enum class Mode {
        Answer_And_Close, // writes `answer`, then closes
        Answer_Keep_Open, // writes `answer`, then holds the connection
        Silent,           // never answers
        Endless           // writes `answer`, then body bytes without end
    };

    TVersion_Server(Mode mode, QByteArray answer,
                    QHostAddress address = QHostAddress(QHostAddress::LocalHost))
        : mode_(mode), answer_(std::move(answer)), address_(address) {
        // The future is taken before the thread starts, and get() blocks until Run has tried to
        // listen. When the constructor returns, a client can therefore connect at once.
        auto ready = portPromise_.get_future();
        thread_ = std::thread([this] { Run(portPromise_); });
        port_ = ready.get();
    }
    ~TVersion_Server() {
        // The flag must be set before the join, or Run would loop on and join would never return.
        // The join itself is needed because destroying a std::thread that is still joinable ends
        // the program.
        stop_ = true;
        thread_.join();
    }
    quint16 Port() const { return port_; } // 0 when it could not listen
    QByteArray Request() const {
        std::lock_guard<std::mutex> lock(mutex_);
        // Gives an empty array while no connection has been recorded, where an index access would
        // be out of range. Tests that read the request poll for it, as the server thread fills it
        // at its own pace.
        return requests_.value(0);
    }
    int Connections() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return int(requests_.size());
    }

private:
    // Appends to the entry of one connection, creating it first if needed. Empty bytes still
    // create the entry, which is how a connection is counted before it has sent anything.
    void Record(int index, const QByteArray &bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        while (requests_.size() <= index)
            requests_.append(QByteArray());
        requests_[index] += bytes;
    }
    // Keeps reading until the client goes away or the test ends.
    void Hold(QTcpSocket &s, int index) {
        // The short wait lets the loop notice stop_ about every 20 ms. Bytes that arrive after the
        // head are added to the same entry, so anything extra the client sends breaks the exact
        // comparison of the request.
        while (!stop_ && s.state() == QAbstractSocket::ConnectedState)
            if (s.waitForReadyRead(20)) Record(index, s.readAll());
    }
    void Run(std::promise<quint16> &port) {
        // Created here and not in the constructor, because a Qt socket object must be used in the
        // thread it belongs to.
        QTcpServer server;
        server.listen(address_, 0);
        // Set even when listen failed: serverPort() is then 0, and the waiting constructor is
        // released either way.
        port.set_value(server.serverPort());
        int index = 0;
        while (!stop_) {
            if (!server.waitForNewConnection(20)) continue;
            // The socket is a child of the server, but is deleted at the end of each round. It is
            // declared after the server, so it is gone before its parent is destroyed.
            std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
            Record(index, {});
            QByteArray head;
            // The head can arrive in several pieces, so they are gathered until the blank line
            // shows up. A client that leaves early or a stopping test ends the wait too, and what
            // came so far is recorded.
            while (!stop_ && !head.contains("\r\n\r\n") &&
                   s->state() == QAbstractSocket::ConnectedState)
                if (s->waitForReadyRead(20)) head += s->readAll();
            Record(index, head);
            if (mode_ == Mode::Silent) {
                Hold(*s, index);
            } else {
                s->write(answer_);
                // Without an event loop write() may only fill the buffer; the waits push it out. A
                // failed wait or one of a second without progress ends the loop.
                while (s->bytesToWrite() > 0 && s->waitForBytesWritten(1000)) {
                }
                if (mode_ == Mode::Answer_And_Close) {
                    s->disconnectFromHost();
                    // disconnectFromHost() can finish at once, and waiting on a socket that is
                    // already unconnected is an error in Qt.
                    if (s->state() != QAbstractSocket::UnconnectedState)
                        s->waitForDisconnected(1000);
                } else if (mode_ == Mode::Answer_Keep_Open) {
                    Hold(*s, index);
                } else {
                    const QByteArray chunk(16384, 'x');
                    qint64 total = 0;
                    while (!stop_ && s->state() == QAbstractSocket::ConnectedState &&
                           total < 64 * 1024 * 1024) {
                        // Writes only while less than 65536 bytes (4 chunks of 16384) are pending,
                        // so a client that stops reading doesn't make the buffer grow. The 64 MiB
                        // limit ends the loop even for a client that reads everything.
                        if (s->bytesToWrite() < 4 * chunk.size()) total += s->write(chunk);
                        s->waitForBytesWritten(20);
                    }
                }
            }
            ++index;
        }
    }

    Mode mode_;
    QByteArray answer_;
    QHostAddress address_;
    std::atomic<bool> stop_{false};
    std::promise<quint16> portPromise_;
    quint16 port_ = 0;
    mutable std::mutex mutex_;
    QList<QByteArray> requests_;
    std::thread thread_;
};

// Max_Bytes keeps its default. The numeric host matches the address the server listens on by
// default and needs no name lookup.
TVersion_Endpoint Loopback(quint16 port, int timeoutMs = 5000) {
    TVersion_Endpoint e;
    e.Host = QStringLiteral("127.0.0.1");
    e.Port = port;
    e.Timeout_Ms = timeoutMs;
    return e;
}

} // namespace

// Lets the enum travel through the test data table as a QVariant. The macro has to stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(TVersion_Server::Mode)

class TestVersionCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A readable version becomes its digits without the dot, "1.006" giving 1006, and -1 stands
    // for an unreadable reply. Neither -1 nor 0 may count as newer.
    void replies_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("newer"); // than "1.005"
        QTest::newRow("same version") << "VER. 1.005" << 1005 << false;
        QTest::newRow("next version") << "VER. 1.006" << 1006 << true;
        QTest::newRow("major version") << "VER. 2.000" << 2000 << true;
        QTest::newRow("older version") << "VER. 0.999" << 999 << false;
        QTest::newRow("unknown code") << "VER. 0.000" << 0 << false;
        QTest::newRow("unknown code, lower case") << "ver. 0.000" << 0 << false;
        QTest::newRow("unknown code, mixed case, line breaks") << "\r\n  Ver. 0.000 \r\n"
                                                               << -1 << false;
        QTest::newRow("lower-case prefix") << "ver. 1.006" << 1006 << true;
        QTest::newRow("no prefix") << "1.006" << 1006 << true;
        QTest::newRow("no prefix, line break") << "1.006\r\n" << 1006 << true;
        QTest::newRow("more lines after the version") << "VER. 1.006\r\nReleased\r\n"
                                                      << 1006 << true;
        QTest::newRow("blanks around the version") << "VER.   1.006   " << 1006 << true;
        QTest::newRow("characters after the fifth ignored") << "VER. 1.0069" << 1006 << true;
        // Four characters are not padded to 1060: the number needs all five.
        QTest::newRow("short") << "VER. 1.06" << -1 << false;
        QTest::newRow("nothing after the blank") << "VER. " << -1 << false;
        QTest::newRow("empty") << "" << -1 << false;
        QTest::newRow("non-numeric") << "VER. 1.0a6" << -1 << false;
        // Five characters long, but the dot is not in second place.
        QTest::newRow("two-digit major") << "VER. 10.06" << -1 << false;
        QTest::newRow("tab is not a blank") << "VER.\t1.006" << -1 << false;
        // The page text contains "1.006", which must not be picked out of the middle of a reply.
        QTest::newRow("html page") << "<!DOCTYPE html>\n<html><head><title>Not Found</title></head>"
                                      "<body>The page 1.006 was not found</body></html>"
                                   << -1 << false;
        QTest::newRow("html page, no blank before the markup")
            << "<html><body>Error</body></html>" << -1 << false;
    }
    void replies() {
        QFETCH(QString, reply);
        QFETCH(int, number);
        QFETCH(bool, newer);
        QCOMPARE(Conv_Version(reply), number);
        // The newer column depends on SW_Version: once that becomes 1.006, the rows with 1006 must
        // expect false.
        QCOMPARE(Reply_Names_Newer(reply, SW_Version), newer);
    }

    void ownVersion() {
        QCOMPARE(Conv_Version(SW_Version), 1005);
        QCOMPARE(Reply_Names_Newer(QStringLiteral("VER. 1.006"), QStringLiteral("1.006")), false);
        // An own version that can't be read never reports an update. A bare comparison of numbers,
        // with -1 for "dev", would call 2000 newer.
        QCOMPARE(Reply_Names_Newer(QStringLiteral("VER. 2.000"), QStringLiteral("dev")), false);
    }

    void requestBytes_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("hostHeader");
        QTest::newRow("server name") << "www.velmora.example" << QByteArray("www.velmora.example");
        QTest::newRow("address and port") << "127.0.0.1:8080" << QByteArray("127.0.0.1:8080");
        // The line break and the blank are dropped, so the text stays within the one Host line.
        QTest::newRow("line breaks cannot add headers")
            << "evil.example\r\nCookie: a=b" << QByteArray("evil.exampleCookie:a=b");
    }
    void requestBytes() {
        QFETCH(QString, host);
        QFETCH(QByteArray, hostHeader);
        QCOMPARE(Version_Request(host, QStringLiteral("RK40913")), Expected_Request(hostHeader));
    }

    // Pins the default values, which the loopback tests replace with their own host, port and time
    // limit.
    void defaultEndpoint() {
        const TVersion_Endpoint &e = Version_Endpoint();
        QCOMPARE(e.Host, Maker_Server);
        QCOMPARE(e.Port, quint16(80));
        QCOMPARE(e.Timeout_Ms, 10000);
        QCOMPARE(e.Max_Bytes, 65536);
    }

    void exchange_data() {
        QTest::addColumn<TVersion_Server::Mode>("mode");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        using M = TVersion_Server::Mode;
        QTest::newRow("version, closed") << M::Answer_And_Close
                                         << QByteArray("HTTP/1.0 200 OK\r\n"
                                                       "Content-Type: text/html\r\n\r\n"
                                                       "VER. 1.006")
                                         << "VER. 1.006";
        // The length of 12 covers "VER. 1.006" (10) and its line break (2). As the connection
        // stays open, the client must stop by the length, and "ignored" is left out.
        QTest::newRow("version, length, left open")
            << M::Answer_Keep_Open
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nVER. 1.006\r\nignored")
            << "VER. 1.006\r\n";
        QTest::newRow("utf-8 body") << M::Answer_And_Close
                                    << QByteArray("HTTP/1.0 200 OK\r\n"
                                                  "Content-Type: text/plain; charset=UTF-8\r\n"
                                                  "\r\nVER. 1.006 \xc3\xa9")
                                    << QString::fromUtf8("VER. 1.006 \xc3\xa9");
        QTest::newRow("no content")
            << M::Answer_And_Close << QByteArray("HTTP/1.0 200 OK\r\n\r\n") << "";
        // This and the next error rows carry a version in the body, so a client that took the body
        // despite the status would return 9.999 and fail.
        QTest::newRow("not found")
            << M::Answer_And_Close << QByteArray("HTTP/1.0 404 Not Found\r\n\r\nVER. 9.999") << "";
        QTest::newRow("server error")
            << M::Answer_And_Close
            << QByteArray("HTTP/1.0 500 Internal Server Error\r\n\r\nVER. 9.999") << "";
        QTest::newRow("redirect not followed")
            << M::Answer_And_Close
            << QByteArray("HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:9/x\r\n\r\nVER. 9.999")
            << "";
        QTest::newRow("not http") << M::Answer_And_Close << QByteArray("VER. 1.006\r\n\r\n") << "";
        // The status holds two letters O in place of zeros, so it is not a number.
        QTest::newRow("broken status line")
            << M::Answer_And_Close << QByteArray("HTTP/1.0 2OO OK\r\n\r\nVER. 1.006") << "";
        QTest::newRow("head never ends")
            << M::Answer_And_Close << QByteArray("HTTP/1.0 200 OK\r\nVER. 1.006") << "";
        // The head promises 100 bytes and 10 arrive before the close; a partial body counts as no
        // reply.
        QTest::newRow("cut short") << M::Answer_And_Close
                                   << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n"
                                                 "VER. 1.006")
                                   << "";
    }
    // Each answer, and the request as it arrived on the wire.
    void exchange() {
        QFETCH(TVersion_Server::Mode, mode);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        TVersion_Server server(mode, answer);
        const QString reply =
            Fetch_Version_Reply(Loopback(server.Port()), QStringLiteral("RK40913"));
        QCOMPARE(reply, expected);
        // A retry on a new connection would raise this count.
        QCOMPARE(server.Connections(), 1);
        QTRY_COMPARE(server.Request(),
                     Expected_Request("127.0.0.1:" + QByteArray::number(server.Port())));
    }

    // A server that never answers: given up at the time limit, with the window
    // pumped meanwhile; the request was complete and nothing else was sent.
    void silentServer() {
        TVersion_Server server(TVersion_Server::Mode::Silent, {});
        int pumped = 0;
        const QString reply = Fetch_Version_Reply(Loopback(server.Port(), 300),
                                                  QStringLiteral("RK40913"), [&] { ++pumped; });
        // Null and empty strings compare equal in Qt, so this accepts either.
        QCOMPARE(reply, QString());
        QVERIFY(pumped > 0);
        QTRY_COMPARE(server.Request(),
                     Expected_Request("127.0.0.1:" + QByteArray::number(server.Port())));
    }

    // A body without end: only the first Max_Bytes of the reply are read.
    void endlessBody_data() {
        QTest::addColumn<bool>("pumpEvents");
        QTest::newRow("plain") << false;
        QTest::newRow("events processed while waiting") << true;
    }
    void endlessBody() {
        QFETCH(bool, pumpEvents);
        const QByteArray head = "HTTP/1.0 200 OK\r\n\r\n";
        TVersion_Server server(TVersion_Server::Mode::Endless, head + "VER. 1.006 ");
        // The long time limit makes sure that the byte limit is what ends the read.
        TVersion_Endpoint e = Loopback(server.Port(), 20000);
        e.Max_Bytes = 65536;
        const QString reply = Fetch_Version_Reply(e, QStringLiteral("RK40913"), [&] {
            if (pumpEvents) QCoreApplication::processEvents();
        });
        // The head counts towards the limit: 65536 - 19 = 65517 characters, one per byte as the
        // body is ASCII.
        QCOMPARE(reply.size(), 65536 - head.size());
        QVERIFY(reply.startsWith(QLatin1String("VER. 1.006 xxx")));
        QVERIFY(Reply_Names_Newer(reply, SW_Version));
    }

    void noServer_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("connection refused") << "127.0.0.1";
        // The ending .invalid is reserved and never resolves.
        QTest::newRow("name not found") << "versions.rk40913.invalid";
        QTest::newRow("no host") << "";
    }
    void noServer() {
        QFETCH(QString, host);
        quint16 closedPort;
        {
            // Listening on port 0 yields a free port, and the end of this block closes it again,
            // so that a connection to it is refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        TVersion_Endpoint e = Loopback(closedPort);
        e.Host = host;
        QCOMPARE(Fetch_Version_Reply(e, QStringLiteral("RK40913")), QString());
    }

    // An address given as a number is taken as it is, in any form the system
    // reads, IPv6 with its brackets in the Host.
    void numericHosts_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("ipv6");
        QTest::addColumn<QByteArray>("hostHeader");
        QTest::newRow("IPv4 dotted") << "127.0.0.1" << false << QByteArray("127.0.0.1");
        QTest::newRow("IPv4 short form") << "127.1" << false << QByteArray("127.1");
        // The brackets keep the colons of the address apart from the one before the port.
        QTest::newRow("IPv6") << "::1" << true << QByteArray("[::1]");
    }
    void numericHosts() {
        QFETCH(QString, host);
        QFETCH(bool, ipv6);
        QFETCH(QByteArray, hostHeader);
        TVersion_Server server(
            TVersion_Server::Mode::Answer_And_Close, "HTTP/1.0 200 OK\r\n\r\nVER. 2.000",
            QHostAddress(ipv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost));
        // Port 0 means that listening failed, as on a machine without IPv6.
        if (server.Port() == 0) QSKIP("no IPv6 loopback here");
        TVersion_Endpoint e = Loopback(server.Port());
        e.Host = host;
        QCOMPARE(Fetch_Version_Reply(e, QStringLiteral("RK40913")), QStringLiteral("VER. 2.000"));
        QTRY_COMPARE(server.Request(),
                     Expected_Request(hostHeader + ':' + QByteArray::number(server.Port())));
    }

    // A name is looked up (here to the loopback address) and sent as the Host.
    void serverByName() {
        TVersion_Server server(TVersion_Server::Mode::Answer_And_Close,
                               "HTTP/1.0 200 OK\r\n\r\nVER. 2.000");
        TVersion_Endpoint e = Loopback(server.Port());
        // This name can also resolve to ::1, while the server listens on IPv4 only, so the fetch
        // has to reach the IPv4 address.
        e.Host = QStringLiteral("localhost");
        QCOMPARE(Fetch_Version_Reply(e, QStringLiteral("RK40913")), QStringLiteral("VER. 2.000"));
        QTRY_COMPARE(server.Request(),
                     Expected_Request("localhost:" + QByteArray::number(server.Port())));
    }
};

// Runs the tests with a QCoreApplication, which processEvents() needs, and without a display.
QTEST_GUILESS_MAIN(TestVersionCheck)
#include "test_versioncheck.moc"
