// The site's lists: reserved device instances and the devices on the MS/TP
// trunks, parsed in place line by line.
#include "site/Lists.h"

#include "base/FileIO.h"
#include "base/XmlTree.h"
#include "state/UComon.h"

#include <QFileInfo>

#include <QByteArrayView>

namespace {

// A line as a message quotes it: at most 60 characters.
QString Quoted_Line(QByteArrayView line) {
    // 240 bytes are enough to decide the cut: UTF-8 spends at most three bytes on a UTF-16 unit,
    // so a line cut here still decodes to at least 80 units and gets its "...". A character split
    // at byte 240 lies beyond the 60 that are shown.
    const QString text = QString::fromUtf8(line.first(qMin<qsizetype>(line.size(), 240)));
    return text.size() > 60 ? text.left(60) + QStringLiteral("...") : text;
}

// Calls `each(number, line)` for every line of a list (a byte-order mark at its
// start dropped), its "#" comment cut off and blanks trimmed, empty ones
// skipped; stops at the first false. Lines are looked at in place, so a list of
// millions of lines costs no copy of each.
template <class F> bool For_Each_List_Line(const QByteArray &bytes, F each) {
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF")) data = data.sliced(3);
    int number = 0;
    while (!data.isEmpty()) {
        const qsizetype nl = data.indexOf('\n');
        // The last line counts even when no line end follows it.
        QByteArrayView line = nl < 0 ? data : data.first(nl);
        data = nl < 0 ? QByteArrayView() : data.sliced(nl + 1);
        // Counted before blank and comment lines are dropped, so the number in a message is the
        // line's place in the file.
        ++number;
        // The comment goes before the line is split into fields, so no field can hold a "#":
        // "5,3,1001,AHU #2" gives the name "AHU".
        if (const qsizetype hash = line.indexOf('#'); hash >= 0) line = line.first(hash);
        // Trimming also takes off the carriage return of a CRLF line end.
        line = line.trimmed();
        if (!line.isEmpty() && !each(number, line)) return false;
    }
    return true;
}

// A device's name in the devices list: BACnet object names are short; a longer
// one is a mistake, and would make every clash line naming it as long.
constexpr qsizetype Device_Name_Max = 255;

// A decimal number of at most 7 digits within [min, max].
bool List_Number(QByteArrayView field, quint32 min, quint32 max, quint32 *value) {
    // Seven digits keep v below 10,000,000, so the multiplication below cannot overflow. Leading
    // zeros count as digits: "00000012" is refused.
    if (field.isEmpty() || field.size() > 7) return false;
    quint32 v = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + quint32(c - '0');
    }
    *value = v;
    // *value is set even when the number is out of range, so callers may use it only after true.
    return v >= min && v <= max;
}

} // namespace

// Collects into a local list and hands it over only when every line passed, so *instances keeps
// its old content on failure. Duplicates stay in the list, in file order.
bool Parse_Reserved_Instances(const QByteArray &bytes, QList<quint32> *instances, QString *error) {
    QList<quint32> result;
    const bool ok = For_Each_List_Line(bytes, [&](int number, QByteArrayView line) {
        quint32 value = 0;
        if (List_Number(line, 0, 4194302, &value)) {
            result << value;
            return true;
        }
        if (error)
            *error = QStringLiteral("line %1: \"%2\" is not a device instance (0 to 4194302)")
                         .arg(number)
                         .arg(Quoted_Line(line));
        return false;
    });
    if (ok && instances) *instances = result;
    return ok;
}

namespace {

// "1", "0.25", "1/8": a device's RS-485 load, above 0 and at most a segment's 32.
std::optional<double> Unit_Loads(QByteArrayView field) {
    const QString text = QString::fromLatin1(field);
    bool ok = false;
    double value = 0;
    // A slash in first place is no fraction: "/8" goes to the plain conversion and fails there.
    // "1/8" gives 1 / 8 = 0.125.
    if (const qsizetype slash = text.indexOf(u'/'); slash > 0) {
        bool okDen = false;
        const double num = text.left(slash).toDouble(&ok);
        const double den = text.mid(slash + 1).toDouble(&okDen);
        ok = ok && okDen && den > 0;
        value = ok ? num / den : 0;
    } else {
        value = text.toDouble(&ok);
    }
    if (!ok || !(value > 0) || value > 32) return std::nullopt;
    return value;
}

} // namespace

// Splits each line at its commas, checks the fields from left to right and stops at the first that
// is wrong. There is no quoting, so a name cannot hold a comma. Repeated MACs or instances are not
// checked here.
bool Parse_Site_Devices(const QByteArray &bytes, QList<TSite_Device> *devices, QString *error) {
    QList<TSite_Device> result;
    bool first = true;
    const bool ok = For_Each_List_Line(bytes, [&](int number, QByteArrayView line) {
        // One slot more than the six fields allowed: the split stops at seven, which is enough for
        // the count check to refuse a longer line.
        QByteArrayView fields[7];
        int count = 0;
        for (QByteArrayView rest = line; count < 7;) {
            const qsizetype comma = rest.indexOf(',');
            fields[count++] = (comma < 0 ? rest : rest.first(comma)).trimmed();
            if (comma < 0) break;
            rest = rest.sliced(comma + 1);
        }
        // Only the first line left after blanks and comments can be the header, and only its first
        // field is compared, in exact case.
        const bool header = first && fields[0] == "mstp_network";
        first = false;
        if (header) return true;
        // Its false also ends the walk over the lines, so *error describes the first bad line.
        auto fail = [&](const QString &why) {
            if (error) *error = QStringLiteral("line %1: %2").arg(number).arg(why);
            return false;
        };
        if (count < 3 || count > 6)
            return fail(QStringLiteral("\"%1\" is not "
                                       "mstp_network,mac,instance[,name[,unit_loads[,role]]]")
                            .arg(Quoted_Line(line)));
        TSite_Device d;
        d.Line = number;
        quint32 network = 0, mac = 0;
        if (!List_Number(fields[0], 1, 65534, &network))
            return fail(QStringLiteral("\"%1\" is not an MS/TP network number (1 to 65534)")
                            .arg(Quoted_Line(fields[0])));
        if (!List_Number(fields[1], 0, 254, &mac))
            return fail(QStringLiteral("\"%1\" is not an MS/TP MAC address (0 to 254)")
                            .arg(Quoted_Line(fields[1])));
        if (!List_Number(fields[2], 0, 4194302, &d.Instance))
            return fail(QStringLiteral("\"%1\" is not a device instance (0 to 4194302)")
                            .arg(Quoted_Line(fields[2])));
        // The range checks above make both conversions lossless.
        d.Network = quint16(network);
        d.MAC = int(mac);
        if (count >= 4) d.Name = QString::fromUtf8(fields[3]);
        // An empty field leaves Unit_Loads unset, which means not known rather than zero.
        if (count >= 5 && !fields[4].isEmpty()) {
            d.Unit_Loads = Unit_Loads(fields[4]);
            if (!d.Unit_Loads)
                return fail(QStringLiteral("\"%1\" is no number of unit loads (above 0, at most "
                                           "32, such as 1, 0.5 or 1/8)")
                                .arg(Quoted_Line(fields[4])));
        }
        if (count >= 6 && fields[5] != "master" && fields[5] != "slave" && !fields[5].isEmpty())
            return fail(
                QStringLiteral("\"%1\" is no role (master or slave)").arg(Quoted_Line(fields[5])));
        // An empty or absent role leaves Slave false even for a MAC such as 200;
        // TSite_Device::Master() still answers false there because it tests the MAC as well.
        d.Slave = count >= 6 && fields[5] == "slave";
        // Only a role written out as "master" can contradict the MAC; with the role left empty,
        // 128 to 254 are accepted.
        if (count >= 6 && fields[5] == "master" && d.MAC > 127)
            return fail(
                QStringLiteral("MAC address %1 cannot be a master's (0 to 127)").arg(d.MAC));
        // Counted after decoding, so in UTF-16 units and not in bytes of the file.
        if (d.Name.size() > Device_Name_Max)
            return fail(QStringLiteral("the device name has %1 characters (at most %2)")
                            .arg(d.Name.size())
                            .arg(Device_Name_Max));
        result << d;
        return true;
    });
    if (ok && devices) *devices = result;
    return ok;
}

// Unlike with the parser, devices must not be null. It is emptied first, so after any failure the
// caller holds an empty list and not an earlier one.
bool Read_Site_Devices(const QString &projects, QList<TSite_Device> *devices, QString *error) {
    devices->clear();
    // The declaration's "devices" line names the list; without one it is devices.csv.
    TSite_Handover handover;
    if (!Read_Site_Handover(projects, &handover, error)) return false;
    const QString path = handover.Devices.isEmpty()
                             ? Join_Path(projects, QLatin1String(Site_Devices_Name))
                             : Handover_Path(projects, handover.Devices);
    if (!QFileInfo::exists(path)) return true;
    QByteArray bytes;
    QString why;
    if (!Read_File_Bounded(path, Xml_Max_File_Size, &bytes, &why) ||
        !Parse_Site_Devices(bytes, devices, &why)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

bool Read_Site_Reserved(const QString &projects, QList<quint32> *reserved, QString *error) {
    reserved->clear();
    TSite_Handover handover;
    if (!Read_Site_Handover(projects, &handover, error)) return false;
    // There is no default file name here, unlike for the devices list.
    if (handover.Reserved.isEmpty()) return true;
    const QString path = Handover_Path(projects, handover.Reserved);
    QByteArray bytes;
    QString why;
    if (!Read_File_Bounded(path, Xml_Max_File_Size, &bytes, &why) ||
        !Parse_Reserved_Instances(bytes, reserved, &why)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}
