// The client against crafted devices on loopback: each row is a device that
// answers with frames made for one case (a BBMD's Forwarded-NPDU either way,
// SNET/SADR and DNET/DADR, character sets, a segmented reply, refusals, slow
// and misplaced replies), and what the client makes of it. The port rules:
// the BACnet port is taken shared when free, and never kept from another
// program.
#include "Bacnet_Bytes.h"
#include "Peer.h"
#include "bacnet/Client.h"
#include "bacnet/Message.h"
#include "bacnet/Plan.h"
#include "bacnet/Verify.h"

#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Bacnet;

namespace {

// One request as the crafted device reads it (the client's own frames).
struct TRequest {
    enum class Kind { Who_Is, Read, Router, Routing_Table, Abort, Other } Type = Kind::Other;
    TRoute To; // DNET/DADR
    quint8 Invoke = 0;
    quint32 Instance = 0; // of the object a read asks about
    quint8 Property = 0;
    quint8 Reason = 0;
};

TRequest Parse_Request(const QByteArray &f) {
    TRequest r;
    if (f.size() < 7 || quint8(f.at(0)) != 0x81) return r;
    int at = 4;
    const quint8 control = quint8(f.at(at + 1));
    at += 2;
    if (control & 0x20) {
        r.To.Network = quint16((quint8(f.at(at)) << 8) | quint8(f.at(at + 1)));
        const int len = quint8(f.at(at + 2));
        r.To.Mac = f.mid(at + 3, len);
        at += 3 + len + 1;
    }
    if (control & 0x80) {
        const quint8 message = quint8(f.at(at));
        r.Type = message == 0x00   ? TRequest::Kind::Router
                 : message == 0x06 ? TRequest::Kind::Routing_Table
                                   : TRequest::Kind::Other;
        return r;
    }
    const quint8 pdu = quint8(f.at(at));
    if (pdu == 0x10 && quint8(f.at(at + 1)) == 0x08) r.Type = TRequest::Kind::Who_Is;
    if (pdu == 0x00 && quint8(f.at(at + 3)) == 0x0C) {
        r.Type = TRequest::Kind::Read;
        r.Invoke = quint8(f.at(at + 2));
        r.Property = quint8(f.at(at + 10));
        for (int i = 0; i < 4; ++i)
            r.Instance = (r.Instance << 8) | quint8(f.at(at + 5 + i));
        r.Instance &= 0x3FFFFF;
    }
    if ((pdu & 0xF0) == 0x70) {
        r.Type = TRequest::Kind::Abort;
        r.Invoke = quint8(f.at(at + 1));
        r.Reason = quint8(f.at(at + 2));
    }
    return r;
}

// A ReadProperty-ACK of the device object with a character string's content.
QByteArray Ack_With_Content(quint8 invoke, quint32 instance, quint8 property,
                            const QByteArray &content, const TRoute &from = {}) {
    QByteArray apdu = Hex("30");
    apdu += char(invoke);
    apdu += Hex("0c 0c");
    const quint32 oid = (8u << 22) | instance;
    for (int i = 3; i >= 0; --i)
        apdu += char((oid >> (8 * i)) & 0xFF);
    apdu += Hex("19");
    apdu += char(property);
    apdu += Hex("3e 75");
    apdu += char(content.size());
    apdu += content;
    apdu += Hex("3f");
    QByteArray npdu = Hex("01");
    if (from.Routed()) {
        npdu += char(0x08);
        npdu += char(from.Network >> 8);
        npdu += char(from.Network & 0xFF);
        npdu += char(from.Mac.size());
        npdu += from.Mac;
    } else {
        npdu += char(0);
    }
    QByteArray frame = Hex("81 0a");
    const int length = 4 + int(npdu.size() + apdu.size());
    frame += char(length >> 8);
    frame += char(length & 0xFF);
    return frame + npdu + apdu;
}

// Crafted devices: UDP sockets on loopback addresses, port 47808, served by a
// thread that hands each datagram to the row's answer function.
class TFake {
public:
    using TAnswer =
        std::function<void(TFake &, int socket, const QByteArray &, const sockaddr_in &)>;
    ~TFake() { Stop(); }
    bool Open(quint32 address, quint16 port = Default_Port) {
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        a.sin_port = htons(port);
        // Allowed to send to a broadcast address, as a device answering by broadcast does.
        const int one = 1;
        ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return false;
        Sockets.append(s);
        return true;
    }
    void Start(TAnswer answer) {
        Answer = std::move(answer);
        Thread = std::thread([this] { Serve(); });
    }
    void Stop() {
        Running = false;
        if (Thread.joinable()) Thread.join();
        for (int s : Sockets)
            ::close(s);
        Sockets.clear();
    }
    int Socket(int socket) const { return Sockets.at(socket); }
    bool Send(int socket, const QByteArray &frame, const sockaddr_in &to) {
        return ::sendto(Sockets.at(socket), frame.constData(), size_t(frame.size()), 0,
                        reinterpret_cast<const sockaddr *>(&to), sizeof to) == frame.size();
    }
    QList<TRequest> Received() {
        QMutexLocker lock(&Mutex);
        return Requests;
    }
    // Every datagram as it came, with the address it came from.
    QList<std::pair<QByteArray, sockaddr_in>> Frames() {
        QMutexLocker lock(&Mutex);
        return Raw;
    }
    // How often this very frame came before (0 the first time).
    int Seen(const QByteArray &frame) { return Counts[frame]++; }

private:
    void Serve() {
        while (Running) {
            QList<pollfd> fds;
            for (int s : Sockets)
                fds.append({s, POLLIN, 0});
            if (::poll(fds.data(), nfds_t(fds.size()), 20) <= 0) continue;
            for (int i = 0; i < fds.size(); ++i) {
                char buffer[1600];
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n = ::recvfrom(Sockets.at(i), buffer, sizeof buffer, 0,
                                             reinterpret_cast<sockaddr *>(&from), &len);
                if (n <= 0) continue;
                const QByteArray frame(buffer, int(n));
                {
                    QMutexLocker lock(&Mutex);
                    Requests.append(Parse_Request(frame));
                    Raw.append({frame, from});
                }
                Answer(*this, i, frame, from);
            }
        }
    }
    QList<int> Sockets;
    TAnswer Answer;
    std::thread Thread;
    std::atomic<bool> Running{true};
    QMutex Mutex;
    QList<TRequest> Requests;
    QList<std::pair<QByteArray, sockaddr_in>> Raw;
    QHash<QByteArray, int> Counts;
};

constexpr quint32 Instance = 1203;

// The usual answers of a device `instance` reached as `route`: I-Am, the five
// texts and the router question with network 2003.
QByteArray Usual_Answer(const TRequest &r, quint32 instance, const TRoute &route = {}) {
    switch (r.Type) {
    case TRequest::Kind::Who_Is:
        return Encode_I_Am(instance, 1476, 3, 999, route);
    case TRequest::Kind::Read:
        return Encode_Read_Property_Ack_String(r.Invoke, instance, Property(r.Property),
                                               QStringLiteral("p%1").arg(r.Property), route);
    case TRequest::Kind::Router:
        return route.Routed() ? QByteArray() : Encode_I_Am_Router_To_Network({2003});
    default:
        return {};
    }
}

// The datagrams received at to:toPort as a pcap of raw IPv4 packets, for tshark.
bool Write_Pcap(const QString &path, const QList<std::pair<QByteArray, sockaddr_in>> &frames,
                quint32 to, quint16 toPort) {
    QByteArray out;
    const auto u16 = [&out](quint16 v) { out.append(char(v >> 8)).append(char(v & 0xFF)); };
    const auto le32 = [&out](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    le32(0xA1B2C3D4);
    out.append(char(2)).append(char(0)).append(char(4)).append(char(0));
    le32(0);
    le32(0);
    le32(65535);
    le32(101); // LINKTYPE_RAW
    for (const auto &[frame, from] : frames) {
        const quint32 total = 28 + quint32(frame.size());
        le32(0);
        le32(0);
        le32(total);
        le32(total);
        QByteArray ip(20, '\0');
        ip[0] = char(0x45);
        ip[2] = char(total >> 8);
        ip[3] = char(total & 0xFF);
        ip[8] = char(64);
        ip[9] = char(17);
        const quint32 src = ntohl(from.sin_addr.s_addr);
        for (int i = 0; i < 4; ++i) {
            ip[12 + i] = char((src >> (24 - 8 * i)) & 0xFF);
            ip[16 + i] = char((to >> (24 - 8 * i)) & 0xFF);
        }
        quint32 sum = 0;
        for (int i = 0; i < 20; i += 2)
            sum += (quint8(ip[i]) << 8) | quint8(ip[i + 1]);
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        ip[10] = char((~sum >> 8) & 0xFF);
        ip[11] = char(~sum & 0xFF);
        out += ip;
        u16(ntohs(from.sin_port));
        u16(toPort);
        u16(quint16(8 + frame.size()));
        u16(0);
        out += frame;
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

sockaddr_in Socket_Address(quint32 address, quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

// The broadcast address of loopback's subnet: what a device on it broadcasts to.
constexpr quint32 Loopback_Broadcast = 0x7FFFFFFF;
constexpr quint16 Device_Port = 47809; // the crafted devices', beside a client on 47808

QString Name_State(const TIdentity &id) {
    return QLatin1String(State_Text(id.Outcome(Field::Device_Name).State));
}

} // namespace

class TestBacnetFrames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One device, one way of answering; the identity the client makes of it.
    void crafted_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("nameState"); // of Object_Name
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "plain" << true << "read"
                               << "p77";
        QTest::newRow("forwarded by the BBMD registered with: its I-Am counts, a forwarded "
                      "reply to a read does not")
            << "forwarded-own" << true << "not answered"
            << "";
        QTest::newRow("forwarded by a BBMD not registered with: no answer")
            << "forwarded-unregistered" << false << ""
            << "";
        QTest::newRow("a BBMD forwarding another device is not that device")
            << "forwarded-other" << false << ""
            << "";
        QTest::newRow("asked by DNET/DADR, answers with SNET/SADR") << "routed" << true << "read"
                                                                    << "p77";
        QTest::newRow("a gateway's device on its virtual network") << "virtual" << true << "read"
                                                                   << "p77";
        QTest::newRow("JIS X 0208 name") << "jis" << true << "read" << QStringLiteral("テスト");
        QTest::newRow("segmented reply is aborted") << "segmented" << true << "refused"
                                                    << "";
        QTest::newRow("refusals") << "refusals" << true << "refused"
                                  << "";
        QTest::newRow("only a retry is answered") << "retry" << true << "read"
                                                  << "p77";
        QTest::newRow("too slow for no retries") << "no-retry" << true << "not answered"
                                                 << "";
        QTest::newRow("a reply from another address is not one")
            << "wrong-sender" << true << "not answered"
            << "";
    }
    void crafted() {
        QFETCH(QString, kind);
        QFETCH(bool, answered);
        QFETCH(QString, nameState);
        QFETCH(QString, name);
        TFake fake;
        // 127.0.0.2 the device (or the router), 127.0.0.9 a BBMD or a stranger.
        QVERIFY(fake.Open(Loopback(2)));
        QVERIFY(fake.Open(Loopback(9)));
        const TRoute behind{5, QByteArray(1, '\x0c')};
        const TRoute virtualNet{77, QByteArray(1, '\x01')};
        fake.Start([kind, behind, virtualNet](TFake &f, int socket, const QByteArray &frame,
                                              const sockaddr_in &from) {
            const TRequest r = Parse_Request(frame);
            const bool first = f.Seen(frame) == 0;
            QByteArray answer = Usual_Answer(r, Instance);
            int via = socket;
            if (frame.size() == 6 && quint8(frame.at(1)) == 0x05) {
                // Register-Foreign-Device at the BBMD: accepted.
                if (socket == 1) f.Send(1, Encode_Bvlc_Result(0), from);
                return;
            }
            if (kind == QLatin1String("forwarded-own") ||
                kind == QLatin1String("forwarded-unregistered")) {
                // The BBMD passes everything on with the device as the source.
                answer = Encode_Forwarded(answer, Loopback(2), Default_Port);
                via = 1;
            } else if (kind == QLatin1String("forwarded-other")) {
                // Asked at the BBMD's address: only another device's I-Am comes.
                if (r.Type != TRequest::Kind::Who_Is) return;
                answer = Encode_Forwarded(Encode_I_Am(777, 1476, 3, 7), Loopback(77), Default_Port);
            } else if (kind == QLatin1String("routed")) {
                if (!(r.To == behind)) return;
                // A look-alike from the next MAC first, which is not the device.
                f.Send(socket, Usual_Answer(r, 999, {5, QByteArray(1, '\x0d')}), from);
                answer = Usual_Answer(r, Instance, behind);
            } else if (kind == QLatin1String("virtual")) {
                if (r.Type == TRequest::Kind::Who_Is)
                    answer = Encode_I_Am(Instance, 480, 3, 999, virtualNet);
                else if (r.Type == TRequest::Kind::Read && r.To == virtualNet)
                    answer = Usual_Answer(r, Instance, virtualNet);
                else if (r.Type == TRequest::Kind::Read)
                    return;
            } else if (kind == QLatin1String("jis") && r.Type == TRequest::Kind::Read &&
                       r.Property == 77) {
                answer = Ack_With_Content(r.Invoke, Instance, 77, Hex("02 2546 2539 2548"));
            } else if (kind == QLatin1String("segmented") && r.Type == TRequest::Kind::Read &&
                       r.Property == 77) {
                // The first segment of a ComplexACK (more follow).
                answer = Hex("81 0a 0016 01 00 3c");
                answer += char(r.Invoke);
                answer += Hex("00 04 0c 0c 020004b3 19 4d 3e 75 02 00");
                answer[3] = char(answer.size());
            } else if (kind == QLatin1String("refusals") && r.Type == TRequest::Kind::Read) {
                const QByteArray inv(1, char(r.Invoke));
                if (r.Property == 77)
                    answer = Hex("81 0a 000d 01 00 50") + inv + Hex("0c 91 02 91 20");
                if (r.Property == 121) answer = Hex("81 0a 0009 01 00 60") + inv + Hex("09");
                if (r.Property == 70) answer = Hex("81 0a 0009 01 00 71") + inv + Hex("04");
            } else if ((kind == QLatin1String("retry") || kind == QLatin1String("no-retry")) &&
                       r.Type == TRequest::Kind::Read && first) {
                return;
            } else if (kind == QLatin1String("wrong-sender") && r.Type == TRequest::Kind::Read) {
                via = 1;
            }
            if (!answer.isEmpty()) f.Send(via, answer, from);
        });

        TClient client(0);
        QVERIFY(client.Is_Open());
        QString error;
        // Rows that are never answered wait out short tries; the others have
        // time enough for any load of the machine (the BBMD registered with
        // forwards an answer too).
        const bool unanswered = kind == QLatin1String("wrong-sender") ||
                                (kind.startsWith(QLatin1String("forwarded-")) &&
                                 kind != QLatin1String("forwarded-own"));
        if (kind == QLatin1String("forwarded-own") || kind == QLatin1String("forwarded-other"))
            QVERIFY2(client.Register_With_Bbmd(Loopback(9), Default_Port, &error),
                     qPrintable(error));
        client.Set_Timing({unanswered ? 300 : 1000, kind == QLatin1String("no-retry") ? 0 : 2});
        TTarget target{
            Loopback(kind == QLatin1String("forwarded-other") ? 9 : 2), Default_Port, {}};
        if (kind == QLatin1String("routed")) target.Route = behind;
        TIdentity id;
        QCOMPARE(client.Identify(target, Identify_Depth::Full, &id, &error), answered);
        const QList<TRequest> received = fake.Received();
        if (!answered) {
            QVERIFY2(error.contains(QLatin1String("no BACnet answer")), qPrintable(error));
            return;
        }
        QCOMPARE(id.Device_Instance, Instance);
        QCOMPARE(Name_State(id), nameState);
        if (!name.isEmpty()) QCOMPARE(id.Device_Name.value_or(QString()), name);

        if (kind == QLatin1String("routed") || kind == QLatin1String("virtual")) {
            const TRoute expected = kind == QLatin1String("routed") ? behind : virtualNet;
            QCOMPARE(id.Route, expected);
            // Every read went by DNET/DADR to it; behind a router, no router question.
            int reads = 0;
            for (const TRequest &r : received)
                if (r.Type == TRequest::Kind::Read && r.To == expected) ++reads;
            QVERIFY(reads >= 5);
            if (kind == QLatin1String("routed"))
                QCOMPARE(id.Outcome(Field::Networks).State, Read_State::Not_Asked);
        }
        if (kind == QLatin1String("plain")) {
            QCOMPARE(id.Networks, QList<quint16>{2003});
            QVERIFY(id.Complete());
        }
        if (kind == QLatin1String("forwarded-own")) {
            // The network layer's answer forwarded by the BBMD counts as the I-Am does.
            QCOMPARE(id.Networks, QList<quint16>{2003});
            QCOMPARE(id.Outcome(Field::Vendor_Name).State, Read_State::Not_Answered);
        }
        if (kind == QLatin1String("segmented")) {
            QVERIFY2(id.Outcome(Field::Device_Name)
                         .Reason.contains(QLatin1String("segmentation-not-supported")),
                     qPrintable(id.Outcome(Field::Device_Name).Reason));
            // The Abort went out when the segment came; the device gets it in its time.
            const auto aborted = [&fake] {
                for (const TRequest &r : fake.Received())
                    if (r.Type == TRequest::Kind::Abort && r.Reason == 4) return true;
                return false;
            };
            QTRY_VERIFY_WITH_TIMEOUT(aborted(), 10000);
            QCOMPARE(id.Outcome(Field::Vendor_Name).State, Read_State::Read);
        }
        if (kind == QLatin1String("refusals")) {
            QCOMPARE(id.Outcome(Field::Device_Name).Reason,
                     QStringLiteral("error property/unknown-property"));
            QCOMPARE(id.Outcome(Field::Vendor_Name).Reason,
                     QStringLiteral("reject 9 (unrecognized-service)"));
            QCOMPARE(id.Outcome(Field::Model_Name).Reason,
                     QStringLiteral("abort 4 (segmentation-not-supported)"));
            QVERIFY(!id.Complete());
        }
        if (kind == QLatin1String("no-retry")) {
            // Each read went out once, unanswered; the router question was answered.
            QCOMPARE(id.Outcome(Field::Firmware_Revision).State, Read_State::Not_Answered);
            QCOMPARE(id.Networks, QList<quint16>{2003});
            QVERIFY(!id.Complete());
        }
        if (kind == QLatin1String("retry")) QVERIFY(id.Complete());
    }

    // A device that answers its reads but not the router question routes to
    // no network: the client does not wait out every try for it.
    void ordinaryDeviceRoutesNowhere() {
        TFake fake;
        QVERIFY(fake.Open(Loopback(2)));
        fake.Start([](TFake &f, int socket, const QByteArray &frame, const sockaddr_in &from) {
            const TRequest r = Parse_Request(frame);
            if (r.Type != TRequest::Kind::Router) f.Send(socket, Usual_Answer(r, Instance), from);
        });
        // The client hears broadcasts on the BACnet port (beside the device, which
        // holds 127.0.0.2:47808), so the router's broadcast answer would reach it.
        TClient client(47808);
        QVERIFY2(client.Hears_Broadcasts_Of(Loopback(2)), qPrintable(client.Broadcast_Problem()));
        // Tries so long that waiting them out would show as a time-out of the test.
        client.Set_Timing({20000, 2});
        TIdentity id;
        QString error;
        QVERIFY(client.Identify(TTarget{Loopback(2), Default_Port, {}}, Identify_Depth::Full, &id,
                                &error));
        QCOMPARE(id.Outcome(Field::Networks).State, Read_State::Read);
        QVERIFY(id.Networks.isEmpty());
        QVERIFY(id.Complete());
        // A client that cannot hear broadcasts cannot tell: not heard, and why.
        TClient deaf(0);
        QVERIFY(!deaf.Hears_Broadcasts_Of(Loopback(2)));
        deaf.Set_Timing({20000, 2});
        QVERIFY(deaf.Identify(TTarget{Loopback(2), Default_Port, {}}, Identify_Depth::Full, &id,
                              &error));
        QCOMPARE(id.Outcome(Field::Networks).State, Read_State::Not_Heard);
        QVERIFY2(id.Outcome(Field::Networks).Reason.contains(QLatin1String("--bbmd")),
                 qPrintable(id.Outcome(Field::Networks).Reason));
    }

    // A survey asks many at once and hears each device once; two devices with
    // one instance both come back.
    void surveyManyAtOnce() {
        TFake fake;
        for (int i = 2; i <= 40; ++i)
            QVERIFY(fake.Open(Loopback(i)));
        fake.Start([](TFake &f, int socket, const QByteArray &frame, const sockaddr_in &from) {
            // Every fifth is silent; 127.0.0.3 and 127.0.0.4 share an instance.
            if (socket % 5 == 4) return;
            const quint32 instance = 1000 + quint32(socket == 2 ? 1 : socket);
            f.Send(socket, Usual_Answer(Parse_Request(frame), instance), from);
        });
        TClient client(0);
        client.Set_Timing({1000, 1});
        QList<quint32> addresses;
        for (int i = 1; i <= 40; ++i)
            addresses << Loopback(i);
        int calls = 0, lastSettled = 0;
        const QList<TIdentity> found = client.Survey(
            addresses, Default_Port, Identify_Depth::Full, [&](int settled, int total, int) {
                ++calls;
                QVERIFY(settled >= lastSettled && total == 40);
                lastSettled = settled;
            });
        fake.Stop();
        QCOMPARE(found.size(), 32); // 39 devices, 7 of them silent
        QCOMPARE(lastSettled, 40);
        QVERIFY(calls > 0);
        QCOMPARE(found.at(0).Address, QStringLiteral("127.0.0.2"));
        QCOMPARE(found.at(1).Device_Instance, 1001u);
        QCOMPARE(found.at(2).Device_Instance, 1001u);
        for (const TIdentity &id : found)
            QVERIFY2(id.Complete(), qPrintable(id.Address));
    }

    // A send the system refuses (loopback's broadcast address, without
    // SO_BROADCAST) is said at once, counted by address, and waits for nothing:
    // tries of ten minutes would outlast the test's time limit.
    void refusedSendSaidAtOnce() {
        TClient client(0);
        client.Set_Timing({600000, 2});
        TIdentity id;
        QString error;
        QVERIFY(!client.Identify(TTarget{Loopback_Broadcast, Default_Port, {}},
                                 Identify_Depth::Full, &id, &error));
        QVERIFY2(error.contains(QLatin1String("could not be sent")), qPrintable(error));
        QVERIFY(client.Refused_Sends() >= 1);
        const QList<TSend_Failure> failures = client.Send_Failures();
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().Address, Loopback_Broadcast);
    }

    // While another client's global Who-Is is answered, the router at the
    // address asked broadcasts an MS/TP device's I-Am (with SNET): that is not
    // the answer to this client's unicast Who-Is, only a device seen.
    void routedBroadcastIAmIsAnotherDevice() {
        TFake fake;
        QVERIFY(fake.Open(Loopback(2), Device_Port));
        std::atomic<bool> broadcastSent{false};
        fake.Start([&broadcastSent](TFake &f, int socket, const QByteArray &frame,
                                    const sockaddr_in &from) {
            const TRequest r = Parse_Request(frame);
            if (r.Type == TRequest::Kind::Who_Is) {
                // The routed I-Am first, by broadcast to the BACnet port.
                broadcastSent =
                    f.Send(socket, Encode_I_Am(200112, 480, 3, 999, {5, QByteArray(1, '\x08')}),
                           Socket_Address(Loopback_Broadcast, Default_Port));
            }
            const QByteArray answer = Usual_Answer(r, Instance);
            if (!answer.isEmpty()) f.Send(socket, answer, from);
        });
        TClient client(47808);
        QVERIFY(client.Bound_To_Bacnet_Port());
        client.Set_Timing({1000, 2});
        TIdentity id;
        QString error;
        QVERIFY2(client.Identify(TTarget{Loopback(2), Device_Port, {}}, Identify_Depth::Full, &id,
                                 &error),
                 qPrintable(error));
        QVERIFY(broadcastSent);
        QCOMPARE(id.Device_Instance, Instance);
        QVERIFY(!id.Route.Routed());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&client] {
                for (const TSeen_Device &s : client.Others_Seen())
                    if (s.Instance == 200112 && s.How == QLatin1String("broadcast")) return true;
                return false;
            }(),
            10000);
    }

    // Two devices answer a routed Who-Is from one MS/TP MAC: both are kept, and
    // the duplicate is said with both instances.
    void twoDevicesAtOneMac() {
        TFake fake;
        QVERIFY(fake.Open(Loopback(2)));
        const QByteArray mac(1, '\x08');
        fake.Start([mac](TFake &f, int socket, const QByteArray &frame, const sockaddr_in &from) {
            const TRequest r = Parse_Request(frame);
            if (r.Type == TRequest::Kind::Who_Is && r.To.Network == 5) {
                f.Send(socket, Encode_I_Am(100, 480, 3, 999, {5, mac}), from);
                f.Send(socket, Encode_I_Am(101, 480, 3, 999, {5, mac}), from);
            } else if (r.Type == TRequest::Kind::Read && r.To == TRoute{5, mac}) {
                f.Send(socket,
                       Encode_Read_Property_Ack_String(r.Invoke, r.Instance, Property(r.Property),
                                                       QStringLiteral("d%1").arg(r.Instance),
                                                       {5, mac}),
                       from);
            }
        });
        TClient client(0);
        client.Set_Timing({1000, 1});
        const QList<TIdentity> found =
            client.Survey_Behind(Loopback(2), Default_Port, {5}, Identify_Depth::Name);
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).Device_Instance, 100u);
        QCOMPARE(found.at(1).Device_Instance, 101u);
        QCOMPARE(found.at(1).Device_Name.value_or(QString()), QStringLiteral("d101"));
        const QList<TFinding> duplicates = Trunk_Duplicates(found);
        QCOMPARE(duplicates.size(), 1);
        QCOMPARE(duplicates.first().Rule, QStringLiteral("trunk-mac-duplicate"));
        QVERIFY2(duplicates.first().Text.contains(QLatin1String("100 and 101")),
                 qPrintable(duplicates.first().Text));
    }

    // A router that invents more stations than a network holds: the survey
    // behind it stops taking more at the cap, and says where.
    void stationsBehindARouterCapped() {
        TFake fake;
        QVERIFY(fake.Open(Loopback(2)));
        fake.Start([](TFake &f, int socket, const QByteArray &frame, const sockaddr_in &from) {
            const TRequest r = Parse_Request(frame);
            if (r.Type == TRequest::Kind::Who_Is && r.To.Network == 5)
                for (int mac = 1; mac <= 5; ++mac)
                    f.Send(
                        socket,
                        Encode_I_Am(quint32(100 + mac), 480, 3, 999, {5, QByteArray(1, char(mac))}),
                        from);
        });
        TClient client(0);
        // The stations' answers are taken for the whole try: time enough for any load.
        client.Set_Timing({1000, 0});
        client.Set_Station_Cap(3, 3);
        const QList<TIdentity> found =
            client.Survey_Behind(Loopback(2), Default_Port, {5}, Identify_Depth::I_Am);
        QCOMPARE(found.size(), 3);
        QCOMPARE(client.Capped_Networks(), QList<quint16>{5});
    }

    // A router without a Device object answers only in its network layer: by
    // I-Am-Router-To-Network, or by its routing table to the asker alone.
    void routerWithoutDeviceObject_data() {
        QTest::addColumn<bool>("table");
        QTest::newRow("I-Am-Router-To-Network") << false;
        QTest::newRow("Initialize-Routing-Table-Ack, heard from another subnet") << true;
    }
    void routerWithoutDeviceObject() {
        QFETCH(bool, table);
        TFake fake;
        QVERIFY(fake.Open(Loopback(2)));
        fake.Start([table](TFake &f, int socket, const QByteArray &frame, const sockaddr_in &from) {
            const TRequest r = Parse_Request(frame);
            if (!table && r.Type == TRequest::Kind::Router)
                f.Send(socket, Encode_I_Am_Router_To_Network({2001}), from);
            if (table && r.Type == TRequest::Kind::Routing_Table)
                f.Send(socket, Encode_Initialize_Routing_Table_Ack({1, 2001}), from);
        });
        TClient client(0);
        client.Set_Timing({1000, 1});
        TIdentity id;
        QString error;
        QVERIFY2(client.Identify(TTarget{Loopback(2), Default_Port, {}}, Identify_Depth::Full, &id,
                                 &error),
                 qPrintable(error));
        QVERIFY(!id.Has_Device_Object);
        QVERIFY(id.Networks.contains(2001));
        QCOMPARE(id.Networks_From_Table, table);
        // A survey lists it beside the silent addresses.
        const QList<TIdentity> found =
            client.Survey({Loopback(2), Loopback(3)}, Default_Port, Identify_Depth::Full);
        QCOMPARE(found.size(), 1);
        QVERIFY(!found.first().Has_Device_Object);
    }

    // A routed Who-Is the router cannot pass on is said at once: tries of ten
    // minutes would outlast the test's time limit.
    void routedQuestionRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("Reject-Message-To-Network")
            << "reject"
            << "Reject-Message-To-Network: the router cannot reach the network";
        QTest::newRow("a router to other networks") << "elsewhere"
                                                    << "routes to network 2003, not to network 9";
        QTest::newRow("no router") << "no-router"
                                   << "is no router";
    }
    void routedQuestionRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TFake fake;
        QVERIFY(fake.Open(Loopback(2)));
        fake.Start([kind](TFake &f, int socket, const QByteArray &frame, const sockaddr_in &from) {
            const TRequest r = Parse_Request(frame);
            if (kind == QLatin1String("reject") && r.Type == TRequest::Kind::Who_Is &&
                r.To.Network == 9)
                f.Send(socket, Encode_Reject_Message_To_Network(1, 9), from);
            if (kind == QLatin1String("elsewhere") && r.Type == TRequest::Kind::Router)
                f.Send(socket, Encode_I_Am_Router_To_Network({2003}), from);
            if (kind == QLatin1String("no-router") &&
                (r.Type == TRequest::Kind::Router || r.Type == TRequest::Kind::Routing_Table))
                f.Send(socket, Encode_Reject_Message_To_Network(3, 0), from);
        });
        TClient client(0);
        client.Set_Timing({600000, 2});
        TIdentity id;
        QString error;
        QVERIFY(!client.Identify(TTarget{Loopback(2), Default_Port, {9, QByteArray(1, '\x05')}},
                                 Identify_Depth::Full, &id, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // A blind spoofer at another address sends a reply for every invoke id,
    // claiming to pass on the router's own (Forwarded-NPDU), by unicast and by
    // broadcast; and a device's reply that comes by broadcast. None is an answer.
    void blindSpoofer_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("forwarded replies by unicast") << "forwarded-unicast";
        QTest::newRow("forwarded replies by broadcast") << "forwarded-broadcast";
        QTest::newRow("the device's replies by broadcast") << "device-broadcast";
        QTest::newRow("a forged I-Am for an empty address") << "empty-address";
    }
    void blindSpoofer() {
        QFETCH(QString, kind);
        TFake device, spoofer;
        QVERIFY(device.Open(Loopback(2), Device_Port));
        QVERIFY(spoofer.Open(Loopback(9), Device_Port));
        const bool broadcastReplies = kind == QLatin1String("device-broadcast");
        device.Start([broadcastReplies](TFake &f, int socket, const QByteArray &frame,
                                        const sockaddr_in &from) {
            // The device answers who it is, but never a read by unicast.
            const TRequest r = Parse_Request(frame);
            const QByteArray answer = Usual_Answer(r, Instance);
            if (answer.isEmpty() || (r.Type == TRequest::Kind::Read && !broadcastReplies)) return;
            f.Send(socket, answer,
                   r.Type == TRequest::Kind::Read ? Socket_Address(Loopback_Broadcast, Default_Port)
                                                  : from);
        });
        spoofer.Start([](TFake &, int, const QByteArray &, const sockaddr_in &) {});
        std::atomic<bool> spoofing{true};
        std::thread forge([&] {
            const sockaddr_in to = Socket_Address(
                kind == QLatin1String("forwarded-broadcast") ? Loopback_Broadcast : Loopback(1),
                Default_Port);
            while (spoofing) {
                if (kind == QLatin1String("empty-address")) {
                    spoofer.Send(
                        0,
                        Encode_Forwarded(Encode_I_Am(4242, 1476, 3, 7), Loopback(7), Device_Port),
                        to);
                } else if (kind != QLatin1String("device-broadcast")) {
                    for (int invoke = 0; invoke < 256; ++invoke)
                        for (const Property p : {Property::Object_Name, Property::Vendor_Name})
                            spoofer.Send(0,
                                         Encode_Forwarded(Encode_Read_Property_Ack_String(
                                                              quint8(invoke), Instance, p,
                                                              QStringLiteral("forged")),
                                                          Loopback(2), Device_Port),
                                         to);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        TClient client(47808);
        client.Set_Timing({1000, 1});
        TIdentity id;
        QString error;
        const bool answered = client.Identify(
            TTarget{Loopback(kind == QLatin1String("empty-address") ? 7 : 2), Device_Port, {}},
            Identify_Depth::Full, &id, &error);
        spoofing = false;
        forge.join();
        if (kind == QLatin1String("empty-address")) {
            QVERIFY(!answered);
            return;
        }
        QVERIFY2(answered, qPrintable(error));
        QCOMPARE(Name_State(id), QStringLiteral("not answered"));
        QVERIFY(!id.Device_Name);
        QCOMPARE(id.Outcome(Field::Vendor_Name).State, Read_State::Not_Answered);
    }

    // A flood of datagrams to the client's port does not keep a wait for a silent
    // address going: the receive loop checks its deadlines between datagrams.
    // (Without that, Identify would not return while the flood lasts, and the
    // flood lasts until it returns.)
    void floodDoesNotProlongWait() {
        TClient client(0);
        client.Set_Timing({300, 1});
        TFake flooder;
        QVERIFY(flooder.Open(Loopback(9), Device_Port));
        std::atomic<bool> flooding{true};
        std::thread flood([&] {
            const sockaddr_in to = Socket_Address(Loopback(1), client.Local_Port());
            const QByteArray junk = Encode_Who_Is();
            while (flooding)
                flooder.Send(0, junk, to);
        });
        TIdentity id;
        QString error;
        const bool answered = client.Identify(TTarget{Loopback(3), Default_Port, {}},
                                              Identify_Depth::Full, &id, &error);
        flooding = false;
        flood.join();
        QVERIFY(!answered);
        QVERIFY2(error.contains(QLatin1String("no BACnet answer")), qPrintable(error));
    }

    // A reply that waits in the socket while the client is held off the
    // processor past its request's deadline (a loaded machine) is still taken:
    // every answer here is sent from the client's own pump, which then stalls
    // beyond the time-out, so each reply is judged only after its deadline.
    void replyWaitingPastItsDeadline() {
        TClient client(0);
        client.Set_Timing({200, 0});
        TFake device;
        QVERIFY(device.Open(Loopback(5), Device_Port));
        int answered = 0;
        client.Set_Pump([&] {
            char buffer[1600];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            bool sent = false;
            for (;;) {
                const ssize_t n = ::recvfrom(device.Socket(0), buffer, sizeof buffer, 0,
                                             reinterpret_cast<sockaddr *>(&from), &length);
                if (n <= 0) break;
                const QByteArray reply =
                    Usual_Answer(Parse_Request(QByteArray(buffer, int(n))), Instance);
                if (!reply.isEmpty()) sent = device.Send(0, reply, from);
            }
            if (!sent) return;
            ++answered;
            // The stall a busy machine gives: longer than the time-out.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        TIdentity id;
        QString error;
        QVERIFY2(client.Identify(TTarget{Loopback(5), Device_Port, {}}, Identify_Depth::Full, &id,
                                 &error),
                 qPrintable(error));
        QCOMPARE(id.Device_Instance, Instance);
        QCOMPARE(Name_State(id), QStringLiteral("read"));
        QVERIFY(answered >= 2);
    }

    // Broadcast listeners only on real broadcast addresses: an interface without
    // one (an address added without brd, a /32) gets none and is named.
    void interfaceWithoutBroadcastAddress() {
        const auto ip = [](const QStringList &args) {
            QProcess p;
            p.start(QStringLiteral("ip"), args);
            return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit &&
                   p.exitCode() == 0;
        };
        // One end of a veth pair inside the test's own namespace.
        if (!ip({QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("rkdummy0"),
                 QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
                 QStringLiteral("name"), QStringLiteral("rkdummy1")}))
            QSKIP("no veth pair can be made in this namespace");
        QVERIFY(ip({QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.91.3.10/24"),
                    QStringLiteral("dev"), QStringLiteral("rkdummy0")}));
        QVERIFY(ip({QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.91.4.10/32"),
                    QStringLiteral("dev"), QStringLiteral("rkdummy0")}));
        QVERIFY(ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("rkdummy0"),
                    QStringLiteral("up")}));
        QVERIFY(ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("rkdummy1"),
                    QStringLiteral("up")}));
        // A workstation holds the port, shared: the client listens beside it.
        const int workstation = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(workstation, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in any = Socket_Address(INADDR_ANY, 47808);
        QVERIFY(::bind(workstation, reinterpret_cast<sockaddr *>(&any), sizeof any) == 0);
        {
            TClient client(47808);
            QVERIFY(!client.Bound_To_Bacnet_Port());
            const QList<quint32> listeners = client.Broadcast_Listeners();
            QVERIFY(listeners.contains(0xFFFFFFFFu));
            QVERIFY2(!listeners.contains(0x0A5B030Au) && !listeners.contains(0x0A5B040Au),
                     "a listener on the interface's own address");
            QCOMPARE(client.Broadcast_Notes().size(), 2);
            QVERIFY2(client.Broadcast_Notes().first().contains(QLatin1String("rkdummy0")),
                     qPrintable(client.Broadcast_Notes().join(u'\n')));
        }
        ::close(workstation);
        ip({QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("rkdummy0")});
    }

    // The new kinds of request as the client sends them (Register-Foreign-Device,
    // the routing table asked read-only, a routed Who-Is), read by tshark and by
    // the independent stack's decoders.
    void newRequestsDissected() {
        TFake fake;
        QVERIFY(fake.Open(Loopback(2)));
        fake.Start([](TFake &f, int socket, const QByteArray &frame, const sockaddr_in &from) {
            if (frame.size() == 6 && quint8(frame.at(1)) == 0x05)
                f.Send(socket, Encode_Bvlc_Result(0), from);
        });
        {
            TClient client(0);
            client.Set_Timing({1000, 0}); // the registration is answered, the rest not
            QString error;
            QVERIFY2(client.Register_With_Bbmd(Loopback(2), Default_Port, &error),
                     qPrintable(error));
            TIdentity id;
            client.Identify(TTarget{Loopback(2), Default_Port, {}}, Identify_Depth::Full, &id,
                            &error);
            client.Identify(TTarget{Loopback(2), Default_Port, {2006, QByteArray(1, '\x0d')}},
                            Identify_Depth::Full, &id, &error);
        } // unregistered here
        fake.Stop();
        const QList<std::pair<QByteArray, sockaddr_in>> frames = fake.Frames();
        QVERIFY(!frames.isEmpty());

        // The independent stack: node-bacnet's BVLL and NPDU decoders.
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty()) QFAIL("node is not installed (scripts/test.sh installs it)");
        QProcess decode;
        decode.setWorkingDirectory(qEnvironmentVariable("RK_SOURCE_DIR") +
                                   QStringLiteral("/tests/bacnet"));
        decode.start(node, {QStringLiteral("decode.js")});
        QVERIFY(decode.waitForStarted(10000));
        for (const auto &[frame, from] : frames)
            decode.write(frame.toHex() + '\n');
        decode.closeWriteChannel();
        QVERIFY(decode.waitForFinished(30000));
        const QString decoded = QString::fromUtf8(decode.readAllStandardOutput());
        QVERIFY2(decoded.contains(QLatin1String("bvlc 5")), qPrintable(decoded)); // Register
        QVERIFY2(decoded.contains(QLatin1String("bvlc 8")), qPrintable(decoded)); // Delete entry
        QVERIFY2(decoded.contains(QLatin1String("network-message 6")), qPrintable(decoded));
        QVERIFY2(decoded.contains(QLatin1String("dnet 2006 dadr 0d")), qPrintable(decoded));
        QVERIFY2(!decoded.contains(QLatin1String("undecodable")), qPrintable(decoded));

        // tshark, over the same datagrams as raw IPv4 packets.
        if (Tshark_Path().isEmpty()) QFAIL("tshark is not installed (scripts/test.sh installs it)");
        QTemporaryDir dir;
        const QString pcap = dir.filePath(QStringLiteral("sent.pcap"));
        QVERIFY(Write_Pcap(pcap, frames, Loopback(2), Default_Port));
        const auto run = [&pcap](const QStringList &args) { return Tshark_Read(pcap, args); };
        QVERIFY2(!run({QStringLiteral("-Y"), QStringLiteral("bvlc.function == 0x05 && "
                                                            "bvlc.reg_ttl == 60")})
                      .trimmed()
                      .isEmpty(),
                 qPrintable(run({})));
        QVERIFY2(!run({QStringLiteral("-Y"), QStringLiteral("bvlc.function == 0x08")})
                      .trimmed()
                      .isEmpty(),
                 qPrintable(run({})));
        QVERIFY2(
            !run({QStringLiteral("-Y"), QStringLiteral("bacnet.mesgtyp == 6")}).trimmed().isEmpty(),
            qPrintable(run({})));
        QVERIFY2(!run({QStringLiteral("-Y"), QStringLiteral("bacnet.dnet == 2006 && "
                                                            "bacapp.unconfirmed_service == 8")})
                      .trimmed()
                      .isEmpty(),
                 qPrintable(run({})));
        const QString bad = run({QStringLiteral("-Y"),
                                 QStringLiteral("_ws.malformed || _ws.expert.severity >= error")});
        QVERIFY2(bad.trimmed().isEmpty(), qPrintable(bad));
    }

    // A router that lists thousands of objects and never answers their reads:
    // the verification ends within its wait, incomplete. (Tries of 2 s, each
    // sent three times, over 64 rounds of elements would outlast the test's
    // time limit.)
    void verificationBoundedByItsWait() {
        TFake fake;
        QVERIFY(fake.Open(Loopback(2)));
        fake.Start([](TFake &f, int socket, const QByteArray &frame, const sockaddr_in &from) {
            const TRequest r = Parse_Request(frame);
            if (r.Type == TRequest::Kind::Read && r.Property == 76) {
                // Object_List: its length is answered, no element ever is.
                if (quint8(frame.at(frame.size() - 2)) == 0x29 &&
                    quint8(frame.at(frame.size() - 1)) == 0)
                    f.Send(socket,
                           Encode_Read_Property_Ack(r.Invoke, {Object_Type_Device, Instance},
                                                    Property::Object_List, 0u,
                                                    Encode_Value_Unsigned(4096)),
                           from);
                return;
            }
            const QByteArray answer = Usual_Answer(r, Instance);
            if (!answer.isEmpty()) f.Send(socket, answer, from);
        });
        TClient client(0);
        TVerify_Plan plan;
        plan.Address = Loopback(2);
        plan.Device_Instance = Instance;
        plan.Device_Name = QStringLiteral("p77");
        plan.Mstp_Network = 2003;
        TVerify_Options options;
        options.Wait_Seconds = 3;
        options.Timing = {2000, 2};
        const TVerify_Result r = Verify_Router(client, plan, options);
        QVERIFY(r.Answered);
        QCOMPARE(r.Outcome, Verify_Outcome::Incomplete);
        QVERIFY2(r.Answers.Ports_Why.contains(QLatin1String("within the wait of 3 s")),
                 qPrintable(r.Answers.Ports_Why));
    }

    // The router of a configuration has no Device object: what its network layer
    // and its address tell is compared, the rest is listed as not read.
    void verifyRouterWithoutDeviceObject() {
        TFake fake;
        QVERIFY(fake.Open(Loopback(2)));
        fake.Start([](TFake &f, int socket, const QByteArray &frame, const sockaddr_in &from) {
            if (Parse_Request(frame).Type == TRequest::Kind::Router)
                f.Send(socket, Encode_I_Am_Router_To_Network({2003}), from);
        });
        TClient client(0);
        TVerify_Plan plan;
        plan.Address = Loopback(2);
        plan.Device_Instance = Instance;
        plan.Mstp_Network = 2003;
        TVerify_Options options;
        options.Wait_Seconds = 20;
        options.Timing = {1000, 1};
        const TVerify_Result r = Verify_Router(client, plan, options);
        QVERIFY(r.Answered);
        QCOMPARE(r.Outcome, Verify_Outcome::Incomplete);
        QStringList same, notRead;
        for (const TVerify_Value &v : r.Values)
            if (v.Same) same << v.Key();
        for (const TVerify_Unread &u : r.Not_Read)
            if (u.Why.contains(QLatin1String("no Device object"))) notRead << u.Key();
        QVERIFY2(same.contains(QStringLiteral("mstp_network")) &&
                     same.contains(QStringLiteral("ip_address")),
                 qPrintable(same.join(u' ')));
        QVERIFY2(notRead.contains(QStringLiteral("device_instance")) &&
                     notRead.contains(QStringLiteral("device_name")),
                 qPrintable(notRead.join(u' ')));
    }

    // A Network Port object that does not know its network number (0 with
    // Network_Number_Quality unknown) is no difference, but not compared.
    void networkNumberQualityUnknown_data() {
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("compared");
        QTest::newRow("unknown") << 0 << false;
        QTest::newRow("configured") << 3 << true;
    }
    void networkNumberQualityUnknown() {
        QFETCH(int, quality);
        QFETCH(bool, compared);
        TVerify_Plan plan;
        plan.Address = Loopback(2);
        plan.Ip_Network = 1;
        TVerify_Result result;
        result.Address = QStringLiteral("127.0.0.2");
        result.Answers.Ports_Listed = true;
        TVerify_Port ip;
        ip.Network_Type = Network_Type_Ipv4;
        ip.Network_Number = 0;
        ip.Network_Number_Quality = quint32(quality);
        result.Answers.Ports = {ip};
        Compare_Verification(plan, &result);
        bool differs = false, unread = false;
        for (const TVerify_Value &v : result.Values)
            differs = differs || (v.Item == Verify_Item::Ip_Network && !v.Same);
        for (const TVerify_Unread &u : result.Not_Read)
            unread = unread || (u.Item == Verify_Item::Ip_Network &&
                                u.Why.contains(QLatin1String("does not know its network number")));
        QCOMPARE(differs, compared);
        QCOMPARE(unread, !compared);
    }

    // Free here, the BACnet port is the client's, shared: another program can
    // bind it meanwhile. Held by a program that shares it, the client still
    // hears broadcasts beside it; held without sharing, it says what that costs.
    void portShared() {
        auto bind = [](quint32 address, bool reuse) {
            const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const int one = 1;
            if (reuse) ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(address);
            a.sin_port = htons(47808);
            if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) return s;
            ::close(s);
            return -1;
        };
        {
            TClient client(47808);
            QVERIFY(client.Bound_To_Bacnet_Port());
            QVERIFY(client.Hears_Broadcasts());
            const int workstation = bind(INADDR_ANY, true);
            QVERIFY2(workstation >= 0, "the client keeps the port to itself");
            ::close(workstation);
        }
        {
            const int any = bind(INADDR_ANY, true), local = bind(0x7F000001, true);
            QVERIFY(any >= 0 && local >= 0);
            TClient client(47808);
            QVERIFY(!client.Bound_To_Bacnet_Port());
            QVERIFY(client.Local_Port() != 47808);
            QVERIFY2(client.Hears_Broadcasts(), qPrintable(client.Broadcast_Problem()));
            // A workstation started after the client can still bind the port.
            const int later = bind(INADDR_ANY, true);
            QVERIFY(later >= 0);
            for (int s : {any, local, later})
                ::close(s);
        }
        {
            const int exclusive = bind(INADDR_ANY, false);
            QVERIFY(exclusive >= 0);
            TClient client(47808);
            QVERIFY(client.Is_Open());
            QVERIFY(!client.Hears_Broadcasts());
            QVERIFY2(client.Broadcast_Problem().contains(QLatin1String("does not share it")),
                     qPrintable(client.Broadcast_Problem()));
            ::close(exclusive);
        }
    }
};

QTEST_GUILESS_MAIN(TestBacnetFrames)
#include "test_bacnet_frames.moc"
