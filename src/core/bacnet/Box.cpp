// A device's serial number and Ethernet MAC: read from it, and from the PC's
// neighbour table.
#include "bacnet/Box.h"

#include "bacnet/Address.h"

#include <QFile>
#include <QList>

namespace Bacnet {

std::optional<QString> Read_Serial_Number(TClient &client, const TTarget &device,
                                          quint32 instance) {
    QList<TProperty_Read> serial{
        {TObject_Id{Object_Type_Device, instance}, Property::Serial_Number, std::nullopt, {}, {}}};
    QString error;
    if (!client.Read_Properties(device, &serial, &error)) return std::nullopt;
    const TProperty_Read &r = serial.at(0);
    if (r.Outcome.State == Read_State::Read && r.Value.Type == TValue::Kind::Text)
        return r.Value.Text;
    return std::nullopt;
}

TBox_Tie Read_Box_Tie(TClient &client, const TIdentity &identity, bool readSerial) {
    TBox_Tie tie;
    quint32 address = 0;
    QString error;
    if (!Parse_Unicast_Address(identity.Address, &address, &error)) return tie;
    if (readSerial && identity.Has_Device_Object)
        tie.Serial_Number = Read_Serial_Number(client, {address, identity.Port, identity.Route},
                                               identity.Device_Instance);
    if (!identity.Route.Routed()) tie.Ethernet_Mac = Neighbour_Mac(address);
    return tie;
}

QString Neighbour_Mac(quint32 address) {
    QFile table(QStringLiteral("/proc/net/arp"));
    if (!table.open(QIODevice::ReadOnly)) return {};
    return Neighbour_Mac(table.read(1 << 20), address);
}

QString Neighbour_Mac(const QByteArray &table, quint32 address) {
    // "IP address  HW type  Flags  HW address  Mask  Device", a line per neighbour.
    const QString wanted = Dotted_Address(address);
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 4 || QString::fromLatin1(fields.at(0)) != wanted) continue;
        // Flags 0x2: the entry is complete; an incomplete one has no MAC yet.
        bool ok = false;
        const uint flags = fields.at(2).toUInt(&ok, 16);
        const QString mac = QString::fromLatin1(fields.at(3)).toLower();
        if (ok && (flags & 0x2) && mac != QLatin1String("00:00:00:00:00:00")) return mac;
    }
    return {};
}

} // namespace Bacnet
