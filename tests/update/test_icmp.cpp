// ICMP echo: loopback answers, names that do not resolve, each way of sending,
// the name lookup (always through a resolver of the test's own, never the
// machine's),
// and the matching of replies to our own request (inside a network namespace
// the test creates, where the test may switch echo answering off and forge
// replies).
#include "update/Icmp.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Reply = TIcmp_Pinger::Reply;
Q_DECLARE_METATYPE(Reply)
Q_DECLARE_METATYPE(Icmp_Means)

namespace {

const QList<Icmp_Means> All_Means = {Icmp_Means::Datagram_Socket, Icmp_Means::Raw_Socket,
                                     Icmp_Means::Ping_Program};

bool Raw_Socket_Allowed() {
    const int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

const char *Name(Reply r) {
    switch (r) {
    case Reply::Answered:
        return "answered";
    case Reply::Not_Answered:
        return "not-answered";
    case Reply::Error:
        return "error";
    case Reply::Unreachable:
        return "unreachable";
    }
    return "?";
}

bool Write_Text(const char *path, const char *text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text, std::strlen(text)) == ssize_t(std::strlen(text));
    ::close(fd);
    return ok;
}

// Runs body in a child process inside a fresh network namespace whose loopback
// is up; the child's text comes back through a pipe. Empty when the namespace
// could not be set up (the caller skips).
QByteArray In_Network_Namespace(const std::function<QByteArray()> &body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        QByteArray out;
        if (::unshare(CLONE_NEWNET) == 0) {
            const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
            ifreq ifr{};
            std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
            if (s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0) {
                ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP);
                if (::ioctl(s, SIOCSIFFLAGS, &ifr) == 0) out = body();
            }
            if (s >= 0) ::close(s);
        }
        ssize_t unused = ::write(fds[1], out.constData(), size_t(out.size()));
        (void)unused;
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray text;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

quint16 Sum16(const QByteArray &data) {
    quint32 sum = 0;
    for (qsizetype i = 0; i < data.size(); i += 2)
        sum += quint32(quint8(data[i])) << 8 | (i + 1 < data.size() ? quint8(data[i + 1]) : 0);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

// Watches for our echo request to 127.0.0.1 and answers it with replies that are
// not ours: the right identifier from another source (127.0.0.2), with another
// sequence number, and another identifier; with `alsoTrue`, then the true reply.
// `state`: 0 starting, 1 watching, -1 could not set up.
void Forge_Replies(bool alsoTrue, const std::atomic<bool> &stop, std::atomic<int> &state) {
    const int sniff = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    const int from2 = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    const int from1 = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    src.sin_addr.s_addr = htonl(0x7F000002);
    if (sniff < 0 || from2 < 0 || from1 < 0 ||
        ::bind(from2, reinterpret_cast<sockaddr *>(&src), sizeof src) != 0) {
        state = -1;
        return;
    }
    state = 1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto send = [&](int fd, QByteArray icmp, quint16 id, quint16 seq) {
        icmp[0] = 0; // echo reply
        icmp[2] = icmp[3] = 0;
        icmp[4] = char(id >> 8);
        icmp[5] = char(id);
        icmp[6] = char(seq >> 8);
        icmp[7] = char(seq);
        const quint16 sum = Sum16(icmp);
        icmp[2] = char(sum >> 8);
        icmp[3] = char(sum);
        ::sendto(fd, icmp.constData(), size_t(icmp.size()), 0, reinterpret_cast<sockaddr *>(&to),
                 sizeof to);
    };
    QByteArray buffer(65536, '\0');
    while (!stop) {
        pollfd p{sniff, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = ::recv(sniff, buffer.data(), size_t(buffer.size()), 0);
        if (n < 28) continue;
        const int ihl = (quint8(buffer[0]) & 0x0F) * 4;
        if (n < ihl + 8 || quint8(buffer[ihl]) != 8) continue; // echo requests only
        const QByteArray request = buffer.mid(ihl, n - ihl);
        const quint16 id = quint16(quint8(request[4]) << 8 | quint8(request[5]));
        send(from2, request, id, 0);
        send(from1, request, id, 1);
        send(from1, request, quint16(id + 1), 0);
        if (alsoTrue) send(from1, request, id, 0);
    }
    ::close(sniff);
    ::close(from1);
    ::close(from2);
}

class TScripted_Pinger : public TIcmp_Pinger {
public:
    Reply Echo(const QString &host, int, int, QString *) override {
        hosts << host;
        return Reply::Not_Answered;
    }
    QStringList hosts;
};

} // namespace

class TestIcmp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The only names these tests know: "localhost", and nothing else.
    void initTestCase() {
        Set_Resolver([](const QString &name, quint32 *ipv4, QString *error) {
            if (name == QLatin1String("localhost")) {
                *ipv4 = 0x7F000001;
                return true;
            }
            *error = QStringLiteral("unknown name");
            return false;
        });
    }
    void cleanupTestCase() { Set_Resolver({}); }

    void loopbackAnswers_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("numeric") << "127.0.0.1";
        QTest::newRow("name") << "localhost";
        QTest::newRow("other loopback address") << "127.1.2.3";
    }
    // The pinger the program uses, as it comes: on these machines the raw socket.
    void loopbackAnswers() {
        QFETCH(QString, host);
        Set_Pinger(nullptr);
        QString error;
        const Reply reply = Current_Pinger().Echo(host, 1024, 400, &error);
        if (reply == Reply::Error && error.contains(QLatin1String("cannot be sent")))
            QSKIP(qPrintable(QStringLiteral("no way of sending ICMP here: ") + error));
        QCOMPARE(Name(reply), Name(Reply::Answered));
    }

    void rawSocketAnswers() {
        if (!Raw_Socket_Allowed()) QSKIP("raw ICMP sockets need CAP_NET_RAW");
        QString error;
        const auto pinger = Make_System_Pinger({Icmp_Means::Raw_Socket});
        QCOMPARE(Name(pinger->Echo(QStringLiteral("127.0.0.1"), 1024, 400, &error)),
                 Name(Reply::Answered));
        // a second request on a fresh socket works the same (the dialog sends two)
        QCOMPARE(Name(pinger->Echo(QStringLiteral("127.0.0.1"), 1024, 400, &error)),
                 Name(Reply::Answered));
    }

    void unresolvableIsError_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown name") << "device.rk40913.invalid"
                                      << "unknown name";
        QTest::newRow("empty") << ""
                               << "";
    }
    void unresolvableIsError() {
        QFETCH(QString, host);
        QFETCH(QString, reason);
        const auto pinger = Make_System_Pinger(All_Means);
        QString error;
        QCOMPARE(Name(pinger->Echo(host, 1024, 400, &error)), Name(Reply::Error));
        QVERIFY2(error.contains(QLatin1String("cannot be resolved")), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        error.clear();
        QCOMPARE(Resolve_Host(host, 1000, &error), QString());
        QVERIFY2(error.contains(QLatin1String("cannot be resolved")), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    // Resolve_Host: a dotted address never reaches the resolver; a name is looked
    // up in another thread while `idle` keeps running on the caller's; a lookup
    // that gives no answer in time is given up.
    void resolveHost_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("delayMs"); // how long the resolver takes
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("asked");
        QTest::newRow("dotted") << "10.9.8.7" << 0 << "10.9.8.7" << false;
        QTest::newRow("short dotted form") << "127.1" << 0 << "127.0.0.1" << false;
        QTest::newRow("name") << "device.site.test" << 200 << "127.0.0.9" << true;
        QTest::newRow("no answer in time") << "device.site.test" << 1500 << "" << true;
    }
    void resolveHost() {
        QFETCH(QString, host);
        QFETCH(int, delayMs);
        QFETCH(QString, address);
        QFETCH(bool, asked);
        // Shared with the lookup thread, which may outlive this function.
        struct TSeen {
            std::atomic<bool> Called{false};
            std::atomic<bool> On_Caller_Thread{false};
        };
        const auto seen = std::make_shared<TSeen>();
        const auto caller = std::this_thread::get_id();
        Set_Resolver([seen, caller, delayMs](const QString &, quint32 *ipv4, QString *) {
            seen->Called = true;
            seen->On_Caller_Thread = std::this_thread::get_id() == caller;
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            *ipv4 = 0x7F000009;
            return true;
        });
        int idles = 0;
        QString error;
        const QString got = Resolve_Host(host, 1000, &error, [&] { ++idles; });
        initTestCase(); // the test's usual resolver again
        QCOMPARE(got, address);
        QCOMPARE(bool(seen->Called), asked);
        QVERIFY(!seen->On_Caller_Thread);
        if (asked) QVERIFY2(idles >= 5, qPrintable(QString::number(idles)));
        if (address.isEmpty())
            QVERIFY2(error.contains(QLatin1String("no answer")), qPrintable(error));
    }

    void nothingCanSendIsError() {
        QString error;
        auto pinger = Make_System_Pinger({});
        QCOMPARE(Name(pinger->Echo(QStringLiteral("127.0.0.1"), 1024, 400, &error)),
                 Name(Reply::Error));
        QVERIFY(!error.isEmpty());

        pinger =
            Make_System_Pinger({Icmp_Means::Ping_Program}, QStringLiteral("/nonexistent/bin/ping"));
        error.clear();
        QCOMPARE(Name(pinger->Echo(QStringLiteral("127.0.0.1"), 1024, 400, &error)),
                 Name(Reply::Error));
        QVERIFY2(error.contains(QLatin1String("cannot be sent")), qPrintable(error));
    }

    // A way that cannot be used gives way to the next one.
    void fallsBackToNextMeans() {
        if (!Raw_Socket_Allowed()) QSKIP("raw ICMP sockets need CAP_NET_RAW");
        const auto pinger = Make_System_Pinger({Icmp_Means::Ping_Program, Icmp_Means::Raw_Socket},
                                               QStringLiteral("/nonexistent/bin/ping"));
        QString error;
        QCOMPARE(Name(pinger->Echo(QStringLiteral("127.0.0.1"), 1024, 400, &error)),
                 Name(Reply::Answered));
    }

    void pingProgram_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<Reply>("expected");
        QTest::addColumn<QString>("errorPart");
        QTest::addColumn<QStringList>("expectedArgs");
        const QStringList loopArgs = {QStringLiteral("-n"),   QStringLiteral("-c"),
                                      QStringLiteral("1"),    QStringLiteral("-W"),
                                      QStringLiteral("1"),    QStringLiteral("-s"),
                                      QStringLiteral("1024"), QStringLiteral("127.0.0.1")};
        // A program that is to end by itself gets seconds for it: starting a
        // shell on a loaded machine can take longer than a short time-out.
        QStringList endsArgs = loopArgs;
        endsArgs[4] = QStringLiteral("5");
        QTest::newRow("reply") << QStringLiteral("exit 0") << QStringLiteral("127.0.0.1") << 5000
                               << Reply::Answered << QStringLiteral("") << endsArgs;
        QTest::newRow("no reply") << "exit 1"
                                  << "127.0.0.1" << 5000 << Reply::Not_Answered << "" << endsArgs;
        QTest::newRow("program fails")
            << "echo 'ping: socket: Operation not permitted' >&2; exit 2"
            << "127.0.0.1" << 5000 << Reply::Error << "Operation not permitted" << endsArgs;
        // A reply later than the receive time counts as none, as on the sockets
        // (the program's own -W limit counts whole seconds). It comes seconds
        // late: a test held off the processor past the time-out finds a program
        // that has ended by then answered, as a reply already in counts.
        QTest::newRow("answers after the receive time")
            << "sleep 5; exit 0"
            << "127.0.0.1" << 400 << Reply::Not_Answered << "" << loopArgs;
        QTest::newRow("outlives the time-out")
            << "exec sleep 30"
            << "127.0.0.1" << 300 << Reply::Not_Answered << "" << loopArgs;
        // the program gets the resolved address, and -W in whole seconds
        QTest::newRow("name, long time-out")
            << QStringLiteral("exit 0") << QStringLiteral("localhost") << 2500 << Reply::Answered
            << QStringLiteral("")
            << QStringList{QStringLiteral("-n"),   QStringLiteral("-c"),       QStringLiteral("1"),
                           QStringLiteral("-W"),   QStringLiteral("3"),        QStringLiteral("-s"),
                           QStringLiteral("1024"), QStringLiteral("127.0.0.1")};
    }
    // The system's ping program, replaced by a stand-in that records its arguments.
    void pingProgram() {
        QFETCH(QString, script);
        QFETCH(QString, host);
        QFETCH(int, timeoutMs);
        QFETCH(Reply, expected);
        QFETCH(QString, errorPart);
        QFETCH(QStringList, expectedArgs);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("ping"));
        const QString argsFile = dir.filePath(QStringLiteral("args.txt"));
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n%2\n")
                       .arg(argsFile, script)
                       .toUtf8());
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        const auto pinger = Make_System_Pinger({Icmp_Means::Ping_Program}, program);
        QString error;
        QCOMPARE(Name(pinger->Echo(host, 1024, timeoutMs, &error)), Name(expected));
        if (!errorPart.isEmpty()) QVERIFY2(error.contains(errorPart), qPrintable(error));
        QFile recorded(argsFile);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(recorded.readAll()).split(u'\n', Qt::SkipEmptyParts),
                 expectedArgs);
    }

    // A well-formed address no route reaches is Unreachable with the system's
    // reason, whichever way the request would go (the ping program included).
    void unreachableAddress_data() {
        QTest::addColumn<QList<Icmp_Means>>("means");
        QTest::newRow("sockets") << QList<Icmp_Means>{Icmp_Means::Datagram_Socket,
                                                      Icmp_Means::Raw_Socket};
        QTest::newRow("ping program") << QList<Icmp_Means>{Icmp_Means::Ping_Program};
    }
    void unreachableAddress() {
        QFETCH(QList<Icmp_Means>, means);
        if (qEnvironmentVariable("RK_TEST_NETNS") != QLatin1String("1"))
            QSKIP("needs a network namespace of its own, where only loopback has a route");
        const auto pinger = Make_System_Pinger(means, QStringLiteral("/nonexistent/bin/ping"));
        QString error;
        QCOMPARE(Name(pinger->Echo(QStringLiteral("10.9.8.7"), 1024, 400, &error)),
                 Name(Reply::Unreachable));
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(ENETUNREACH)));
        // Loopback is reachable: the route is not in the way there.
        QVERIFY(pinger->Echo(QStringLiteral("127.0.0.1"), 1024, 400, &error) != Reply::Unreachable);
    }

    void scriptedPingerReplacesSystemOne() {
        auto scripted = std::make_unique<TScripted_Pinger>();
        TScripted_Pinger *seen = scripted.get();
        Set_Pinger(std::move(scripted));
        QString error;
        QCOMPARE(Name(Current_Pinger().Echo(QStringLiteral("10.9.8.7"), 1024, 400, &error)),
                 Name(Reply::Not_Answered));
        QCOMPARE(seen->hosts, QStringList{QStringLiteral("10.9.8.7")});
        Set_Pinger(nullptr);
        QVERIFY(dynamic_cast<TScripted_Pinger *>(&Current_Pinger()) == nullptr);
    }

    void inNetworkNamespace_data() {
        QTest::addColumn<Icmp_Means>("means");
        QTest::newRow("datagram socket") << Icmp_Means::Datagram_Socket;
        QTest::newRow("raw socket") << Icmp_Means::Raw_Socket;
    }
    // In a namespace of our own: the datagram socket once ping_group_range lets
    // us, no answer when the host ignores echo requests (our own request seen on
    // a raw socket does not count), and forged replies with another source or
    // sequence number or identifier do not count either, while the true one does.
    void inNetworkNamespace() {
        QFETCH(Icmp_Means, means);
        const QByteArray result = In_Network_Namespace([means] {
            QByteArray out;
            const auto pinger = Make_System_Pinger({means});
            const QString loop = QStringLiteral("127.0.0.1");
            QString error;
            if (means == Icmp_Means::Datagram_Socket) {
                if (!Write_Text("/proc/sys/net/ipv4/ping_group_range", "1 0\n")) return out;
                out += QByteArray("closed:") + Name(pinger->Echo(loop, 1024, 400, &error)) + ' ';
                if (!Write_Text("/proc/sys/net/ipv4/ping_group_range", "0 2147483647\n"))
                    return out;
            }
            out += QByteArray("answer:") + Name(pinger->Echo(loop, 1024, 400, &error)) + ' ';
            if (!Write_Text("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1\n")) return out;
            out += QByteArray("ignored:") + Name(pinger->Echo(loop, 1024, 400, &error)) + ' ';
            for (const bool alsoTrue : {false, true}) {
                std::atomic<bool> stop{false};
                std::atomic<int> state{0};
                std::thread forger(Forge_Replies, alsoTrue, std::cref(stop), std::ref(state));
                while (state == 0)
                    std::this_thread::yield();
                out += QByteArray(alsoTrue ? " true:" : "forged:") +
                       (state < 0 ? "cannot-forge" : Name(pinger->Echo(loop, 1024, 400, &error)));
                stop = true;
                forger.join();
            }
            return out;
        });
        if (result.isEmpty()) QSKIP("cannot create a network namespace here");
        const QByteArray expected =
            QByteArray(means == Icmp_Means::Datagram_Socket ? "closed:error " : "") +
            "answer:answered ignored:not-answered forged:not-answered true:answered";
        QCOMPARE(result, expected);
    }
};

QTEST_GUILESS_MAIN(TestIcmp)
#include "test_icmp.moc"
