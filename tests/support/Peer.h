// Simulated BACnet/IP devices on loopback addresses, run by an independent
// stack (node-bacnet under node, see peer.js) for as long as the object lives.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

// The time-out of a request a device of the peer is to answer: node, and the
// client under the sanitizers, may be held off the processor on a loaded
// machine, so a short time-out would race them. The answer comes early, so a
// test stays fast; where a test also waits for silence, that wait is this long.
inline constexpr int Peer_Answer_Timeout_Ms = 3000;
// The same as the tool takes it (--timeout).
inline QString Peer_Answer_Timeout() {
    return QString::number(Peer_Answer_Timeout_Ms);
}

// The path of tshark, empty when it is not installed.
inline QString Tshark_Path() {
    return QStandardPaths::findExecutable(QStringLiteral("tshark"));
}

// What tshark prints of the packets in `pcap` with further `args`. Every
// datagram of these captures is BACnet/IP, so each UDP port in them is decoded
// as BVLC: tshark tries the lower port of a datagram first, and a client's
// ephemeral port may be another protocol's (41170 is Manolito's).
inline QString Tshark_Read(const QString &pcap, const QStringList &args) {
    const auto run = [&pcap](const QStringList &more) {
        QProcess p;
        p.start(Tshark_Path(),
                QStringList{QStringLiteral("-n"), QStringLiteral("-r"), pcap} + more);
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    QStringList ports =
        run({QStringLiteral("-T"), QStringLiteral("fields"), QStringLiteral("-e"),
             QStringLiteral("udp.srcport"), QStringLiteral("-e"), QStringLiteral("udp.dstport")})
            .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    ports.removeDuplicates();
    QStringList decodeAs;
    for (const QString &port : std::as_const(ports))
        decodeAs << QStringLiteral("-d") << QStringLiteral("udp.port==%1,bvlc").arg(port);
    return run(decodeAs + args);
}

class TPeer {
public:
    TPeer() = default;
    TPeer(const TPeer &) = delete;
    TPeer &operator=(const TPeer &) = delete;
    ~TPeer() { Stop(); }

    // Starts the devices; false with Problem when node or the stack is missing or
    // a device cannot listen. `pcap` records what the devices receive.
    bool Start(const QJsonArray &devices, const QString &pcap = {}) {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        const QString folder =
            qEnvironmentVariable("RK_SOURCE_DIR") + QStringLiteral("/tests/bacnet");
        if (node.isEmpty()) return Fail(QStringLiteral("node is not installed"));
        const QString config = Dir.filePath(QStringLiteral("peer.json"));
        QJsonObject object{{QStringLiteral("devices"), devices}};
        if (!pcap.isEmpty()) object.insert(QStringLiteral("pcap"), pcap);
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) return Fail(QStringLiteral("cannot write peer.json"));
        f.write(QJsonDocument(object).toJson());
        f.close();
        Process.setWorkingDirectory(folder);
        Process.setProcessChannelMode(QProcess::SeparateChannels);
        Process.start(node, {folder + QStringLiteral("/peer.js"), config});
        if (!Process.waitForStarted(5000)) return Fail(QStringLiteral("node does not start"));
        QByteArray out;
        while (!out.contains("ready")) {
            // node loads the stack first, which a loaded machine stretches.
            if (!Process.waitForReadyRead(60000)) {
                return Fail(QStringLiteral("the peer did not start: ") +
                            QString::fromUtf8(Process.readAllStandardError()));
            }
            out += Process.readAllStandardOutput();
        }
        return true;
    }
    void Stop() {
        if (Process.state() == QProcess::NotRunning) return;
        Process.terminate();
        if (!Process.waitForFinished(3000)) {
            Process.kill();
            Process.waitForFinished(3000);
        }
    }
    QString Problem;

    // One device of the peer.
    static QJsonObject Device(const QString &address, int instance, const QString &name,
                              const QJsonArray &networks = {}) {
        return QJsonObject{{QStringLiteral("address"), address},
                           {QStringLiteral("instance"), instance},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("vendorId"), 999},
                           {QStringLiteral("vendorName"), QStringLiteral("Loopback Test Works")},
                           {QStringLiteral("modelName"), QStringLiteral("TX40913")},
                           {QStringLiteral("firmware"), QStringLiteral("2.1")},
                           {QStringLiteral("appVersion"), QStringLiteral("1.4")},
                           {QStringLiteral("networks"), networks}};
    }

private:
    bool Fail(const QString &why) {
        Problem = why;
        Stop();
        return false;
    }
    QTemporaryDir Dir;
    QProcess Process;
};
