// The client against crafted devices on loopback: each row is a device that
// answers with frames made for one case (a BBMD's Forwarded-NPDU either way,
// SNET/SADR and DNET/DADR, character sets, a segmented reply, refusals, slow
// and misplaced replies), and what the client makes of it. The port rules:
// the BACnet port is taken shared when free, and never kept from another
// program.
#include "bacnet/Client.h"
#include "bacnet/Message.h"

#include <QMutex>
#include <QTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Bacnet;

namespace {

QByteArray Hex(const char *text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

quint32 Loopback(int last) {
    return 0x7F000000u | quint32(last);
}

// One request as the crafted device reads it (the client's own frames).
struct TRequest {
    enum class Kind { Who_Is, Read, Router, Abort, Other } Type = Kind::Other;
    TRoute To; // DNET/DADR
    quint8 Invoke = 0;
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
        r.Type = quint8(f.at(at)) == 0x00 ? TRequest::Kind::Router : TRequest::Kind::Other;
        return r;
    }
    const quint8 pdu = quint8(f.at(at));
    if (pdu == 0x10 && quint8(f.at(at + 1)) == 0x08) r.Type = TRequest::Kind::Who_Is;
    if (pdu == 0x00 && quint8(f.at(at + 3)) == 0x0C) {
        r.Type = TRequest::Kind::Read;
        r.Invoke = quint8(f.at(at + 2));
        r.Property = quint8(f.at(at + 10));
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
    bool Open(quint32 address) {
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        a.sin_port = htons(Default_Port);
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
    void Send(int socket, const QByteArray &frame, const sockaddr_in &to) {
        ::sendto(Sockets.at(socket), frame.constData(), size_t(frame.size()), 0,
                 reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }
    QList<TRequest> Received() {
        QMutexLocker lock(&Mutex);
        return Requests;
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
        // time enough for any load of the machine.
        const bool unanswered = kind == QLatin1String("forwarded-other") ||
                                kind == QLatin1String("wrong-sender") ||
                                kind.startsWith(QLatin1String("forwarded-"));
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
