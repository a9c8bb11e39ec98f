/*
 * Surveys a folder of router configurations: it turns the settings of each one into a record,
 * compares the records with one another and with lists of other devices and reserved instances,
 * and reports clashes and warnings. Survey_Site lists the folders, reads settings and history for
 * each, and only then runs Site_Clashes over the whole list. The same settings can go out as a CSV
 * sheet and come back through Import_Site_Sheet, which plans the rows first, checks the site as it
 * would become, and writes last. Site_Configuration_From_Values serves both the settings on disk
 * and the planned ones, so both are judged alike.
 */
#include "projects/Site.h"

#include "state/UComon.h"
#include "base/FileIO.h"
#include "base/Ipv4.h"
#include "base/XmlTree.h"
#include "comm/ParGenChecks.h"
#include "lang/ULanguage.h"
#include "projects/Csv.h"
#include "projects/History.h"
#include "projects/Projects.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <numeric>
#include <tuple>

namespace {

const QString ParGen_File_Name = QStringLiteral("ParGen.xml");

// "A", "A and B", "A, B and C".
QString Name_List(const QStringList &names) {
    // An empty list gives an empty text here, since value(0) returns a default string when there
    // is no first element; last() below therefore runs only on two or more names.
    if (names.size() <= 1) return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.last();
}

// The sort has to come first: std::unique drops only equal neighbours. The order is QString's own,
// so letter case counts and "Plant2" comes before "plant1".
QStringList Sorted_Unique(QStringList names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

QList<int> Sorted_Unique(QList<int> lines) {
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

// How a device of the devices list is named in a clash's text.
QString Device_Text(const TSite_Device &d) {
    // A device without a name can only be found by its line, so the line number is part of the
    // text in both forms.
    return d.Name.isEmpty()
               ? QStringLiteral("the device on line %1 of the devices list").arg(d.Line)
               : QStringLiteral("device \"%1\" (line %2 of the devices list)")
                     .arg(d.Name)
                     .arg(d.Line);
}

// "A and B" for configurations and devices together.
QString Users_Text(const QStringList &configurations, const QList<const TSite_Device *> &devices) {
    // Configurations come first and devices after them, in the order given; Name_List then puts
    // the commas and the "and" over both together.
    QStringList parts = configurations;
    for (const TSite_Device *d : devices)
        parts << Device_Text(*d);
    return Name_List(parts);
}

// An IP subnet: its address and its mask.
struct TSubnet {
    // Network has its host bits cleared already (Subnet_Of does it), so two routers of one subnet
    // give equal values and fall under one map key.
    quint32 Network;
    quint32 Mask;
    bool operator<(const TSubnet &o) const {
        // QMap needs this order for its keys. Network decides before Mask, so the subnets, and the
        // clashes built from them, come out by ascending network address.
        return std::tie(Network, Mask) < std::tie(o.Network, o.Mask);
    }
    bool operator==(const TSubnet &o) const { return Network == o.Network && Mask == o.Mask; }
    bool Overlaps(const TSubnet &o) const {
        const quint32 common = Mask & o.Mask;
        return (Network & common) == (o.Network & common);
    }
    QString Text() const {
        return QStringLiteral("subnet %1 mask %2")
            .arg(Dotted_Address(Network), Dotted_Address(Mask));
    }
};

TSubnet Subnet_Of(const TBin_Record &r) {
    const quint32 mask = Ipv4_Value(r.IP_Mask);
    return {Ipv4_Value(r.IP_Address) & mask, mask};
}

// The BACnet/IP segment a device sits on: its subnet and its UDP port.
struct TSegment {
    // The subnet here is the one the record's own mask gives, not the group of overlapping subnets
    // that Site_Clashes joins into one wire.
    TSubnet Subnet;
    quint16 Port;
    bool operator<(const TSegment &o) const {
        return std::tie(Subnet, Port) < std::tie(o.Subnet, o.Port);
    }
    QString Text() const { return QStringLiteral("%1, port %2").arg(Subnet.Text()).arg(Port); }
};

TSegment Segment_Of(const TBin_Record &r) {
    return {Subnet_Of(r), r.IP_Port};
}

// The value forms only the dialog's check box and lists produce.
QString Form_Problem(const ParGen_Values &values) {
    // The text must be exactly what QString::number writes for a position from -1 to last: "3"
    // passes, while "03", "+3" and an empty or absent value do not.
    auto position = [&values](int key, int last) {
        const QString text = values[key].value_or(QString());
        for (int p = -1; p <= last; ++p)
            if (text == QString::number(p)) return true;
        return false;
    };
    // Another text would be read in two ways: the record counts the gateway as in use for anything
    // but "0", while the checks run as if the box were ticked only for "1". Allowing just these
    // two keeps both readings the same.
    const QString gateway = values[PG_EN_GAT].value_or(QString());
    if (gateway != QLatin1String("1") && gateway != QLatin1String("0"))
        return QStringLiteral("BACnet_IP_EN_GAT must be 1 (gateway in use) or 0");
    if (!position(PG_MSTP_Baud, int(Baud_List.size()) - 1))
        return QStringLiteral("BACnet_MSTP_Baud must be a baud rate of the list (%1) or a "
                              "position in it, 0 to %2 (-1 for none)")
            .arg(Baud_List.join(QStringLiteral(", ")))
            .arg(Baud_List.size() - 1);
    if (!position(PG_MSTP_Par, int(Parity_List.size()) - 1))
        return QStringLiteral("BACnet_MSTP_Par must be a parity of the list (%1) or a position "
                              "in it, 0 to %2 (-1 for none)")
            .arg(Parity_List.join(QStringLiteral(", ")))
            .arg(Parity_List.size() - 1);
    return {};
}

// The sheet shows a list position by its list text (9600, NONE); any other
// text (-1 for none, or what a hand-edited file holds) as it stands.
QString Sheet_List_Text(const QString &value, const QStringList &list) {
    // Each position is compared as text, not converted to a number, so a value such as "01"
    // matches none and reaches the sheet unchanged.
    for (int p = 0; p < list.size(); ++p)
        if (value == QString::number(p)) return list.at(p);
    return value;
}

// And back: a list text (letter case aside) becomes its position.
QString Stored_List_Text(const QString &cell, const QStringList &list) {
    // A cell that matches no list text is handed back as it is. It may already be a position,
    // which Form_Problem accepts, or a wrong text, which Form_Problem refuses later with the list
    // in its message.
    for (int p = 0; p < list.size(); ++p)
        if (cell.compare(list.at(p), Qt::CaseInsensitive) == 0) return QString::number(p);
    return cell;
}

// One clash, the users sorted.
TSite_Clash Make_Clash(const QString &rule, const QString &value, const QStringList &names,
                       const QList<const TSite_Device *> &devices, const QString &text) {
    // Callers may pass the same configuration twice, for instance when it stands on both sides of
    // a rule; sorting and dropping repeats happens here. Devices are kept as line numbers rather
    // than pointers, so a clash stays valid after the device list is gone.
    TSite_Clash c;
    c.Rule = rule;
    c.Value = value;
    c.Configurations = Sorted_Unique(names);
    for (const TSite_Device *d : devices)
        c.Devices << d->Line;
    c.Devices = Sorted_Unique(c.Devices);
    c.Text = text;
    return c;
}

} // namespace

// A configuration without settings yet does not count against the site, and neither do warnings or
// a history that could not be read. Only failed checks, unreadable settings and clashes do.
bool TSite_Report::Clean() const {
    for (const TSite_Configuration &c : Configurations)
        if (c.State == TSite_Configuration::Status::Check_Failed ||
            c.State == TSite_Configuration::Status::Unreadable)
            return false;
    return Clashes.isEmpty();
}

// The list is all or nothing: one bad line ends the parse with false and leaves *instances as it
// was, so a caller never works with half a list.
bool Parse_Reserved_Instances(const QByteArray &bytes, QList<quint32> *instances, QString *error) {
    QList<quint32> result;
    QByteArray data = bytes;
    // A UTF-8 byte order mark would otherwise stick to the first line and make its number fail the
    // digit test.
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    const QList<QByteArray> lines = data.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        // The rest of a line after "#" is a remark. trimmed() also takes the carriage return that
        // CR LF line ends leave behind after the split at "\n".
        if (const qsizetype hash = line.indexOf('#'); hash >= 0) line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty()) continue;
        // The highest instance, 4194302, has seven digits. Longer texts are refused before
        // conversion, so toUInt cannot overflow; this also refuses eight digits with leading
        // zeros, such as "00000001".
        bool digits = line.size() <= 7;
        for (char c : line)
            digits = digits && c >= '0' && c <= '9';
        const quint32 value = digits ? line.toUInt() : 0;
        if (!digits || value > 4194302) {
            if (error)
                *error = QStringLiteral("line %1: \"%2\" is not a device instance (0 to 4194302)")
                             .arg(i + 1)
                             .arg(QString::fromUtf8(line));
            return false;
        }
        result << value;
    }
    if (instances) *instances = result;
    return true;
}

bool Parse_Site_Devices(const QByteArray &bytes, QList<TSite_Device> *devices, QString *error) {
    QList<TSite_Device> result;
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    const QString text = QString::fromUtf8(data);
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool first = true;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // The "#" is cut before the line is split at the commas, so a device name cannot hold one:
        // "1,5,100,AHU #2" gives the name "AHU".
        if (const qsizetype hash = line.indexOf(QLatin1Char('#')); hash >= 0) line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty()) continue;
        QStringList fields = line.split(QLatin1Char(','));
        for (QString &f : fields)
            f = f.trimmed();
        // A header is accepted only on the first line that has content after remarks and blanks
        // are dropped. The same text further down goes on to the number check and is reported as a
        // bad network number.
        const bool header = first && fields.value(0) == QLatin1String("mstp_network");
        first = false;
        if (header) continue;
        auto fail = [error, i](const QString &why) {
            if (error) *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return false;
        };
        // The fields carry no quoting, so a comma inside a name makes a fifth field and the line
        // is refused instead of the name being cut short.
        if (fields.size() < 3 || fields.size() > 4)
            return fail(QStringLiteral("\"%1\" is not mstp_network,mac,instance[,name]").arg(line));
        auto number = [](const QString &f, quint32 min, quint32 max, quint32 *value) {
            // The empty test matters: the digit loop passes an empty text and toUInt makes 0 of
            // it, so a blank MAC field would become MAC address 0. Seven digits at most keep the
            // conversion in range.
            if (f.isEmpty() || f.size() > 7) return false;
            for (QChar c : f)
                if (c < u'0' || c > u'9') return false;
            *value = f.toUInt();
            return *value >= min && *value <= max;
        };
        TSite_Device d;
        // Counted from 1 over all lines, remarks and blanks included, so the number matches what a
        // text editor shows for the file.
        d.Line = i + 1;
        quint32 network = 0, mac = 0;
        if (!number(fields.at(0), 1, 65534, &network))
            return fail(QStringLiteral("\"%1\" is not an MS/TP network number (1 to 65534)")
                            .arg(fields.at(0)));
        if (!number(fields.at(1), 0, 254, &mac))
            return fail(
                QStringLiteral("\"%1\" is not an MS/TP MAC address (0 to 254)").arg(fields.at(1)));
        if (!number(fields.at(2), 0, 4194302, &d.Instance))
            return fail(
                QStringLiteral("\"%1\" is not a device instance (0 to 4194302)").arg(fields.at(2)));
        d.Network = quint16(network);
        d.MAC = int(mac);
        // value(3) gives an empty name when the line has only three fields; Site_Clashes leaves
        // such devices out of the name comparison.
        d.Name = fields.value(3);
        result << d;
    }
    if (devices) *devices = result;
    return true;
}

TSite_Configuration Site_Configuration_From_Values(const QString &name,
                                                   const ParGen_Values &values) {
    // The gateway setting is read twice on purpose, in two ways. With a stored "2", Gateway_In_Use
    // is true, but First_Failing_Check runs as with an unticked box; with no stored value, both
    // take the gateway as not in use.
    TSite_Configuration c;
    c.Name = name;
    c.Values = values;
    Init_Record(c.Record);
    Load_Record_Values(c.Record, values);
    // The image builder's rule: anything but exactly "0" puts the gateway in use.
    c.Gateway_In_Use = values[PG_EN_GAT] && *values[PG_EN_GAT] != QLatin1String("0");
    // The dialog's view: absent values show their defaults, the box is ticked for "1".
    c.Failing_Entry =
        First_Failing_Check(ParGen_With_Defaults(values), values[PG_EN_GAT] == QStringLiteral("1"));
    if (!c.Failing_Entry) {
        c.State = TSite_Configuration::Status::OK;
        c.Message = QStringLiteral("OK");
    } else {
        c.State = TSite_Configuration::Status::Check_Failed;
        c.Message = English_Text(*c.Failing_Entry);
    }
    // The warnings are worked out whether or not the checks passed, so a configuration in state
    // Check_Failed can carry them too.
    c.Warnings = Bin_Warnings(c.Record, c.Gateway_In_Use);
    return c;
}

TSite_Configuration Read_Site_Configuration(const QString &projects, const QString &name) {
    const QString folder = Join_Path(projects, name);
    const QString path = Join_Path(folder, ParGen_File_Name);
    ParGen_Values values;
    QString error;
    // A missing file and an unreadable one end in different states, because Clean accepts the
    // first and not the second. Both return early with an initialised record and without the
    // comparison of bank.bin further down.
    switch (Read_ParGen(path, &values, &error)) {
    case ParGen_Read_Status::No_File: {
        TSite_Configuration c;
        c.Name = name;
        Init_Record(c.Record);
        c.State = TSite_Configuration::Status::No_Settings;
        c.Message = QStringLiteral("no ParGen.xml yet");
        return c;
    }
    case ParGen_Read_Status::Error: {
        TSite_Configuration c;
        c.Name = name;
        Init_Record(c.Record);
        c.State = TSite_Configuration::Status::Unreadable;
        c.Message = QStringLiteral("ParGen.xml cannot be read: %1").arg(error);
        return c;
    }
    case ParGen_Read_Status::Read:
        break;
    }
    TSite_Configuration c = Site_Configuration_From_Values(name, values);
    // The image on disk is what the device gets at the next update only if it
    // is rebuilt; one that differs from today's build was made from older settings.
    const QString bank =
        Join_Path(Join_Path(folder, QStringLiteral("bin")), QStringLiteral("bank.bin"));
    // No image at all is no reason for a warning; only one that is there and differs is. A read
    // that fails within the size bound counts as a difference too, since the stored bytes cannot
    // then be matched.
    if (QFileInfo(bank).isFile()) {
        QByteArray stored;
        if (!Read_File_Bounded(bank, Bin_Image_Size, &stored, nullptr) ||
            stored != Record_Image(c.Record))
            c.Warnings.append({QStringLiteral("image-stale"),
                               QStringLiteral("bin/bank.bin is not the image ParGen.xml builds "
                                              "today: the device would get other settings than "
                                              "the configuration shows until the image is built "
                                              "again")});
    }
    return c;
}

void Site_Clashes(const QList<TSite_Configuration> &configurations, const TSite_Extras &extras,
                  QList<TSite_Clash> *clashesOut, QList<TSite_Clash> *warningsOut) {
    // Most rules below work alike: users are gathered in a QMap under the value that must not be
    // shared, and a key with two or more entries becomes a clash. QMap runs through its keys in
    // order, so the same site gives the same report. The pointers lead into the two arguments and
    // are used only during the call.
    QList<TSite_Clash> clashes, warnings;
    QList<const TSite_Configuration *> routers;
    for (const TSite_Configuration &c : configurations)
        if (c.Surveyed()) routers << &c;

    // Device instances: configurations, devices and the reserved list.
    {
        QMap<quint32, QStringList> names;
        QMap<quint32, QList<const TSite_Device *>> devices;
        for (const TSite_Configuration *c : routers)
            names[c->Record.Device_Instance] << c->Name;
        for (const TSite_Device &d : extras.Devices)
            devices[d.Instance] << &d;
        // An instance can come from three sources, so their keys are united first. QSet has no
        // order of its own, which is why they are copied to a list and sorted before the report is
        // built.
        QSet<quint32> keys(extras.Reserved.cbegin(), extras.Reserved.cend());
        const QSet<quint32> reserved = keys;
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            keys.insert(it.key());
        for (auto it = devices.cbegin(); it != devices.cend(); ++it)
            keys.insert(it.key());
        QList<quint32> sorted(keys.cbegin(), keys.cend());
        std::sort(sorted.begin(), sorted.end());
        for (quint32 instance : sorted) {
            const QStringList users = Sorted_Unique(names.value(instance));
            const QList<const TSite_Device *> devs = devices.value(instance);
            const bool isReserved = reserved.contains(instance);
            // The reserved list counts as one user. An instance used by Plant1 alone and reserved
            // gives 1 + 0 + 1 = 2 and is a clash; one that is reserved but used by nobody gives 1
            // and is passed over.
            if (names.value(instance).size() + devs.size() + (isReserved ? 1 : 0) < 2) continue;
            TSite_Clash d = Make_Clash(QStringLiteral("device-instance"), QString::number(instance),
                                       users, devs,
                                       QStringLiteral("device instance %1 is used by %2")
                                           .arg(instance)
                                           .arg(Users_Text(users, devs)));
            d.Reserved = isReserved;
            if (isReserved) d.Text += QStringLiteral(" and is in the reserved list");
            clashes << d;
        }
    }

    // Device names: exactly equal is a clash, equal but for letter case a warning.
    {
        QMap<QString, QMap<QString, QPair<QStringList, QList<const TSite_Device *>>>> byFolded;
        for (const TSite_Configuration *c : routers) {
            const QString name = Record_Device_Name(c->Record);
            // The outer key is the name in lower case, the inner one its exact spelling, and each
            // spelling holds its configurations and its devices. One pass over this map then
            // serves both rules. Empty names are left out, or all unnamed routers would clash.
            if (!name.isEmpty()) byFolded[name.toLower()][name].first << c->Name;
        }
        for (const TSite_Device &d : extras.Devices)
            if (!d.Name.isEmpty()) byFolded[d.Name.toLower()][d.Name].second << &d;
        for (auto folded = byFolded.cbegin(); folded != byFolded.cend(); ++folded) {
            QStringList allNames;
            QList<const TSite_Device *> allDevices;
            for (auto exact = folded->cbegin(); exact != folded->cend(); ++exact) {
                const QStringList users = Sorted_Unique(exact->first);
                // These lists are filled before the test for two users, because a spelling with a
                // single user is no clash but still belongs in the letter-case warning.
                allNames << users;
                allDevices << exact->second;
                if (exact->first.size() + exact->second.size() < 2) continue;
                clashes << Make_Clash(QStringLiteral("device-name"), exact.key(), users,
                                      exact->second,
                                      QStringLiteral("device name \"%1\" is used by %2")
                                          .arg(exact.key(), Users_Text(users, exact->second)));
            }
            // This counts spellings, not users. "AHU1" on one device and "ahu1" on two give a
            // device-name clash for "ahu1" and also one warning that names both spellings and all
            // three users.
            if (folded->size() < 2) continue;
            QStringList spellings;
            for (auto exact = folded->cbegin(); exact != folded->cend(); ++exact)
                spellings << QStringLiteral("\"%1\"").arg(exact.key());
            const QStringList users = Sorted_Unique(allNames);
            warnings << Make_Clash(QStringLiteral("device-name-case"), folded.key(), users,
                                   allDevices,
                                   QStringLiteral("device names %1 differ only in letter case "
                                                  "(%2): many front ends take them for one")
                                       .arg(Name_List(spellings), Users_Text(users, allDevices)));
        }
    }
    // MS/TP network numbers.
    QMap<quint32, QStringList> mstpNetworks;
    // This map is kept for later: the rule on BACnet/IP numbers that are also MS/TP numbers looks
    // its keys up again.
    for (const TSite_Configuration *c : routers)
        mstpNetworks[c->Record.MSTP_Network] << c->Name;
    for (auto it = mstpNetworks.cbegin(); it != mstpNetworks.cend(); ++it) {
        if (it.value().size() < 2) continue;
        const QStringList users = Sorted_Unique(it.value());
        clashes << Make_Clash(
            QStringLiteral("mstp-network"), QString::number(it.key()), users, {},
            QStringLiteral("MS/TP network %1 is used by %2").arg(it.key()).arg(Name_List(users)));
    }

    // The IP side: subnets, their overlaps, and the segments they form.
    QMap<TSubnet, QStringList> subnets;
    for (const TSite_Configuration *c : routers)
        subnets[Subnet_Of(c->Record)] << c->Name;
    // The sorted keys give each distinct subnet an index, and subnetIndex leads back from a subnet
    // to it. The joining below works on these indexes.
    const QList<TSubnet> subnetList = subnets.keys();
    QMap<TSubnet, int> subnetIndex;
    for (int i = 0; i < subnetList.size(); ++i)
        subnetIndex.insert(subnetList.at(i), i);
    // Overlapping subnets under different masks are one wire: join them.
    QList<int> parent(subnetList.size());
    // Each subnet starts as a group of its own, being its own parent; overlaps then hang one group
    // under another.
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&parent](int i) {
        // Follows the parents up to the one that is its own, shortening the path on the way: with
        // 0 under 1 and 1 under 2, root(0) puts 0 directly under 2 and returns 2.
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    QList<TSite_Clash> mismatches;
    for (int i = 0; i < subnetList.size(); ++i)
        for (int j = i + 1; j < subnetList.size(); ++j) {
            const TSubnet &a = subnetList.at(i);
            const TSubnet &b = subnetList.at(j);
            // Subnets with equal masks need no comparison: their networks are already masked, so
            // an overlap would mean they are equal, and the map keys are distinct.
            if (a.Mask == b.Mask || !a.Overlaps(b)) continue;
            parent[root(i)] = root(j);
            const QStringList usersA = Sorted_Unique(subnets.value(a));
            const QStringList usersB = Sorted_Unique(subnets.value(b));
            mismatches << Make_Clash(
                QStringLiteral("mask-mismatch"),
                QStringLiteral("%1/%2 %3/%4")
                    .arg(Dotted_Address(a.Network), Dotted_Address(a.Mask),
                         Dotted_Address(b.Network), Dotted_Address(b.Mask)),
                usersA + usersB, {},
                QStringLiteral("%1 (%2) and %3 (%4) overlap under different masks: one of the "
                               "masks is wrong")
                    .arg(a.Text(), Name_List(usersA), b.Text(), Name_List(usersB)));
        }

    QMap<quint32, QStringList> ipNetworkUsers;
    QMap<quint32, QMap<QPair<int, quint16>, QStringList>> ipNetworkWires;
    QMap<TSegment, QMap<quint32, QStringList>> segmentNetworks;
    for (const TSite_Configuration *c : routers) {
        const TBin_Record &r = c->Record;
        // The root is final only now, after all the pairs have been joined; asked for earlier, it
        // could split one wire into two. It is an index into subnetList.
        const int wire = root(subnetIndex.value(Subnet_Of(r)));
        ipNetworkUsers[r.IP_Network] << c->Name;
        // Filed by joined wire and port, so routers whose masks merely disagree are reported as
        // mask-mismatch and not again as one network on two segments. The map filled next goes by
        // the exact segment instead.
        ipNetworkWires[r.IP_Network][{wire, r.IP_Port}] << c->Name;
        segmentNetworks[Segment_Of(r)][r.IP_Network] << c->Name;
    }

    // A BACnet/IP network number that is also an MS/TP network number.
    for (auto it = ipNetworkUsers.cbegin(); it != ipNetworkUsers.cend(); ++it) {
        // One router is enough for this clash, when its own two network numbers are equal. It is
        // then in both user lists, and Make_Clash keeps it once.
        if (!mstpNetworks.contains(it.key())) continue;
        const QStringList ipUsers = Sorted_Unique(it.value());
        const QStringList mstpUsers = Sorted_Unique(mstpNetworks.value(it.key()));
        clashes << Make_Clash(QStringLiteral("ip-mstp-network"), QString::number(it.key()),
                              ipUsers + mstpUsers, {},
                              QStringLiteral("network %1 is the BACnet/IP network of %2 and the "
                                             "MS/TP network of %3")
                                  .arg(it.key())
                                  .arg(Name_List(ipUsers), Name_List(mstpUsers)));
    }

    // One BACnet/IP network number on different IP segments.
    for (auto it = ipNetworkWires.cbegin(); it != ipNetworkWires.cend(); ++it) {
        // The size is the number of different wire and port pairs, not of routers. Ten routers
        // with one network number on one wire and port give 1 and are in order; the same wire with
        // two ports gives 2 and is a clash.
        if (it.value().size() < 2) continue;
        QStringList parts, users;
        for (auto wire = it.value().cbegin(); wire != it.value().cend(); ++wire) {
            const QStringList names = Sorted_Unique(wire.value());
            // The key holds the root's index, so for joined subnets the text shows the subnet that
            // stands for the group, which need not be the one of each router named.
            const TSegment segment{subnetList.at(wire.key().first), wire.key().second};
            parts << QStringLiteral("%1 (%2)").arg(Name_List(names), segment.Text());
            users << names;
        }
        clashes << Make_Clash(QStringLiteral("ip-network"), QString::number(it.key()), users, {},
                              QStringLiteral("BACnet/IP network %1 is used on different IP "
                                             "segments: %2")
                                  .arg(it.key())
                                  .arg(parts.join(QStringLiteral("; "))));
    }

    // One IP segment with different BACnet/IP network numbers.
    for (auto it = segmentNetworks.cbegin(); it != segmentNetworks.cend(); ++it) {
        // Here the size counts the different network numbers on one subnet and port; routers that
        // agree on the number share one entry, however many they are.
        if (it.value().size() < 2) continue;
        QStringList parts, users;
        for (auto net = it.value().cbegin(); net != it.value().cend(); ++net) {
            const QStringList names = Sorted_Unique(net.value());
            parts << QStringLiteral("%1 (network %2)").arg(Name_List(names)).arg(net.key());
            users << names;
        }
        clashes << Make_Clash(QStringLiteral("segment-network"), it.key().Text(), users, {},
                              QStringLiteral("the routers on %1 must share one BACnet/IP network "
                                             "number: %2")
                                  .arg(it.key().Text(), parts.join(QStringLiteral("; "))));
    }

    // Found earlier, since the joining had to come first, but listed here after the network rules;
    // the order of the appends is the order of the report.
    clashes << mismatches;

    // IP addresses.
    QMap<quint32, QStringList> addresses;
    for (const TSite_Configuration *c : routers)
        addresses[Ipv4_Value(c->Record.IP_Address)] << c->Name;
    for (auto it = addresses.cbegin(); it != addresses.cend(); ++it) {
        if (it.value().size() < 2) continue;
        const QStringList users = Sorted_Unique(it.value());
        clashes << Make_Clash(QStringLiteral("ip-address"), Dotted_Address(it.key()), users, {},
                              QStringLiteral("IP address %1 is used by %2")
                                  .arg(Dotted_Address(it.key()), Name_List(users)));
    }

    // Gateways outside their subnet.
    for (const TSite_Configuration *c : routers) {
        const TBin_Record &r = c->Record;
        const quint32 mask = Ipv4_Value(r.IP_Mask);
        if (!c->Gateway_In_Use ||
            (Ipv4_Value(r.IP_Gateway) & mask) == (Ipv4_Value(r.IP_Address) & mask))
            continue;
        clashes << Make_Clash(
            QStringLiteral("gateway-subnet"), Dotted_Address(r.IP_Gateway), {c->Name}, {},
            QStringLiteral("gateway %1 of %2 is outside its subnet %3 mask %4")
                .arg(Dotted_Address(r.IP_Gateway), c->Name,
                     Dotted_Address(Ipv4_Value(r.IP_Address) & mask), Dotted_Address(r.IP_Mask)));
    }

    // The MS/TP trunks: MAC addresses and Max Master.
    QMap<quint32, QMap<int, QPair<QStringList, QList<const TSite_Device *>>>> macs;
    // Filed by trunk first and MAC address second, since a MAC address has to be unique only
    // within its MS/TP network. Routers and listed devices share the same slots, so a clash
    // between the two kinds is found as well.
    for (const TSite_Configuration *c : routers)
        macs[c->Record.MSTP_Network][c->Record.MSTP_MAC].first << c->Name;
    for (const TSite_Device &d : extras.Devices)
        macs[d.Network][d.MAC].second << &d;
    for (auto net = macs.cbegin(); net != macs.cend(); ++net)
        for (auto mac = net->cbegin(); mac != net->cend(); ++mac) {
            if (mac->first.size() + mac->second.size() < 2) continue;
            const QStringList users = Sorted_Unique(mac->first);
            clashes << Make_Clash(QStringLiteral("mstp-mac"),
                                  QStringLiteral("%1:%2").arg(net.key()).arg(mac.key()), users,
                                  mac->second,
                                  QStringLiteral("MAC address %1 is used twice on MS/TP network "
                                                 "%2: by %3")
                                      .arg(mac.key())
                                      .arg(net.key())
                                      .arg(Users_Text(users, mac->second)));
        }
    QList<TSite_Clash> maxMasters;
    for (const TSite_Configuration *c : routers) {
        const TBin_Record &r = c->Record;
        // The highest master on the trunk other than the router itself.
        int highest = -1;
        QStringList names;
        QList<const TSite_Device *> devs;
        // The entry is there already, because the router put itself in above; the lookup therefore
        // adds no empty trunk to the map.
        const auto &trunk = macs[r.MSTP_Network];
        for (auto mac = trunk.cbegin(); mac != trunk.cend(); ++mac) {
            // Addresses above 127 belong to MS/TP slaves, which take no part in passing the token,
            // so Max Master need not reach them.
            if (mac.key() > 127) continue;
            QStringList others = mac->first;
            // Only the router itself is taken out. Another router or a device on the same MAC
            // address stays and still counts as a master on the trunk.
            others.removeAll(c->Name);
            if (others.isEmpty() && mac->second.isEmpty()) continue;
            // The keys come in ascending order, so the last one kept is the highest, and its users
            // overwrite those of lower addresses.
            highest = mac.key();
            names = others;
            devs = mac->second;
        }
        // With Max Master 10 and other masters at 3 and 20, highest is 20 and a clash is made;
        // with Max Master 20 there is none. A router alone on its trunk leaves highest at -1 and
        // goes no further.
        if (highest <= int(r.MSTP_Max_Master)) continue;
        maxMasters << Make_Clash(
            QStringLiteral("max-master"), QString::number(highest), QStringList{c->Name} + names,
            devs,
            QStringLiteral("Max Master %1 of %2 is below MAC address %3 of %4 on MS/TP network %5: "
                           "that master never gets the token")
                .arg(r.MSTP_Max_Master)
                .arg(c->Name)
                .arg(highest)
                .arg(Users_Text(Sorted_Unique(names), devs))
                .arg(r.MSTP_Network));
    }
    clashes << maxMasters;

    if (clashesOut) *clashesOut = clashes;
    if (warningsOut) *warningsOut = warnings;
}

void Read_Site_History(const QString &projects, TSite_Configuration *c) {
    const QString folder = Join_Path(projects, c->Name);
    THistory history;
    // A history that cannot be read leaves its reason in History_Error and ends here, without
    // failing the survey; the skipped count and the last update stay as they were.
    if (!Read_History(folder, &history, &c->History_Error)) return;
    c->History_Skipped = history.Skipped;
    // Today's image, from the settings read already: the configuration's record,
    // or the image of one without settings; none when they cannot be read.
    QByteArray today;
    // The state must be set before this call, so Read_Site_Configuration has to run first. For
    // unreadable settings neither branch applies, and Last_Update gets an empty image.
    if (c->State == TSite_Configuration::Status::No_Settings)
        today = Image_From_ParGen_Bytes(nullptr, nullptr);
    else if (c->State != TSite_Configuration::Status::Unreadable)
        today = Record_Image(c->Record);
    c->Last_Update = Last_Update(history, today);
}

bool Survey_Site(const QString &projects, const TSite_Extras &extras, TSite_Report *report,
                 QString *error) {
    const QFileInfo info(projects);
    if (!info.isDir() || !QDir(projects).isReadable()) {
        // The message does not name the folder, so it reads as the end of a sentence that the
        // caller begins.
        if (error)
            *error = info.exists() ? QStringLiteral("is not a readable folder")
                                   : QStringLiteral("no such folder");
        return false;
    }
    TSite_Report result;
    QStringList names = List_Configurations(projects);
    // List_Configurations returns the file system's order, which can differ between machines;
    // sorting makes the report the same everywhere.
    std::sort(names.begin(), names.end());
    for (const QString &name : names) {
        result.Configurations << Read_Site_Configuration(projects, name);
        // The history goes into the entry just appended, so the two lines belong together in this
        // order. A configuration that cannot be read stays in the list with its state, and the
        // survey goes on.
        Read_Site_History(projects, &result.Configurations.last());
    }
    Site_Clashes(result.Configurations, extras, &result.Clashes, &result.Warnings);
    if (report) *report = result;
    return true;
}

QList<quint32> Site_Next_Free(const QList<TSite_Configuration> &configurations,
                              const TSite_Extras &extras, TSite_Next what, int count) {
    // BACnet/IP and MS/TP numbers go into one set, because a number used on either side would
    // clash with the other (rule ip-mstp-network). The reserved list holds device instances and is
    // used only for those.
    QSet<quint32> used;
    const bool instance = what == TSite_Next::Instance;
    for (const TSite_Configuration &c : configurations) {
        if (!c.Has_Values()) continue;
        if (instance) {
            used.insert(c.Record.Device_Instance);
        } else {
            used.insert(c.Record.IP_Network);
            used.insert(c.Record.MSTP_Network);
        }
    }
    for (const TSite_Device &d : extras.Devices)
        used.insert(instance ? d.Instance : d.Network);
    if (instance)
        for (quint32 r : extras.Reserved)
            used.insert(r);
    const quint32 first = instance ? 0 : 1;
    const quint32 last = instance ? 4194302 : 65534;
    QList<quint32> free;
    // With 1, 2 and 4 in use and a count of 3, the result is 3, 5 and 6. Fewer come back when the
    // range runs out, and none for a count of zero or less.
    for (quint32 v = first; v <= last && free.size() < count; ++v)
        if (!used.contains(v)) free << v;
    return free;
}

// ---- The sheet -------------------------------------------------------------

QStringList Site_Sheet_Header() {
    // Name first, then the keys in the order of ParGen_Keys. Site_Sheet writes its cells in that
    // same order, so the two must change together; the import finds columns by title and accepts
    // any order.
    QStringList header{QStringLiteral("Name")};
    for (const TParGen_Key &key : ParGen_Keys)
        header << QString::fromLatin1(key.Key);
    return header;
}

QByteArray Site_Sheet(const QList<TSite_Configuration> &configurations, QChar separator) {
    QList<QStringList> rows{Site_Sheet_Header()};
    for (const TSite_Configuration &c : configurations) {
        if (!c.Has_Values()) continue;
        // Filling in the defaults gives each value a content, which the dereferences below rely
        // on; it also means the sheet shows what applies to a configuration even where its file
        // leaves a key out.
        ParGen_Values shown = ParGen_With_Defaults(c.Values);
        shown[PG_MSTP_Baud] = Sheet_List_Text(*shown[PG_MSTP_Baud], Baud_List);
        shown[PG_MSTP_Par] = Sheet_List_Text(*shown[PG_MSTP_Par], Parity_List);
        QStringList row{Cell_Text(c.Name)};
        for (const auto &value : shown)
            row << Cell_Text(*value);
        rows << row;
    }
    return Csv_Bytes(rows, separator);
}

namespace {

// The dialog's device-name rule for a name the sheet gives: lower case, at
// most 15 characters. Empty with *problem when the device cannot store it.
QString Device_Name_Rule(const QString &name, QString *problem) {
    // The whole name is tested before it is cut, so a character the device cannot store leads to a
    // refusal even past the fifteenth place. An empty result can also come from an empty name, so
    // the caller must look at *problem, which has to be empty on entry.
    for (QChar c : name)
        if (c.unicode() > 0xFF) {
            *problem = QStringLiteral("the device name holds \"%1\", which the device cannot "
                                      "store (one byte a character, Latin-1)")
                           .arg(c);
            return {};
        }
    // "AHU-Building-North-2" becomes "ahu-building-no": lower case first, then the first 15
    // characters.
    QString stored = name.toLower().left(15);
    for (QChar c : stored)
        if (c.unicode() > 0xFF) { // a few Latin-1 capitals have no Latin-1 lower case
            *problem = QStringLiteral("the device name in lower case holds \"%1\", which the "
                                      "device cannot store")
                           .arg(c);
            return {};
        }
    return stored;
}

} // namespace

bool Import_Site_Sheet(const QByteArray &csv, const QString &projects,
                       const TSheet_Import_Options &options, TSheet_Import *resultOut,
                       QString *error) {
    // False is returned only for faults of the sheet as a whole: the folder, the CSV form or the
    // header. A row that is refused is reported in the result, and the function still returns
    // true.
    auto fail = [error](const QString &why) {
        if (error) *error = why;
        return false;
    };
    if (!QFileInfo(projects).isDir())
        return fail(QStringLiteral("%1: no such folder").arg(projects));
    QList<TCsv_Record> records;
    QString csvError;
    if (!Parse_Csv(csv, &records, &csvError, Csv_Separator(csv))) return fail(csvError);
    // Blank lines carry nothing.
    records.removeIf(
        [](const TCsv_Record &r) { return r.Fields.size() == 1 && r.Fields.first().isEmpty(); });
    if (records.isEmpty()) return fail(QStringLiteral("the sheet is empty"));
    // Undoes in each cell what Cell_Text did on the way out. It comes before the header is taken
    // off, so the titles are treated the same way as the values.
    for (TCsv_Record &r : records)
        for (QString &field : r.Fields)
            field = Cell_Value(field);

    // The header: "Name" and keys, each once.
    const QStringList header = records.takeFirst().Fields;
    int nameColumn = -1;
    // -1 marks a column without a key, which after the loop is only the "Name" column, as unknown
    // titles end the import.
    QList<int> columnKey(header.size(), -1);
    for (int col = 0; col < header.size(); ++col) {
        const QString &title = header.at(col);
        int key = -1;
        for (int k = 0; k < ParGen_Count; ++k)
            if (title == QLatin1String(ParGen_Keys[k].Key)) key = k;
        if (title == QLatin1String("Name")) {
            if (nameColumn >= 0) return fail(QStringLiteral("the header names \"Name\" twice"));
            nameColumn = col;
        } else if (key < 0) {
            return fail(QStringLiteral("the header has an unknown column \"%1\"").arg(title));
        } else if (columnKey.contains(key)) {
            return fail(QStringLiteral("the header names \"%1\" twice").arg(title));
        } else {
            columnKey[col] = key;
        }
    }
    if (nameColumn < 0) return fail(QStringLiteral("the header has no \"Name\" column"));
    // Unknown and repeated columns have been refused by now, so this size can only be reached when
    // each key has its column. Only such a sheet may replace a file that cannot be read.
    const bool everyKey = header.size() == ParGen_Count + 1;

    // Names given more than once (as New compares them: letters a to z in either case).
    QMap<QString, int> nameCount;
    // "Plant1" and "PLANT1" count as one name given twice, and both rows are refused later, since
    // neither can be preferred. Rows too short to have a name are passed over here and refused for
    // their field count.
    for (const TCsv_Record &r : records)
        if (nameColumn < r.Fields.size()) ++nameCount[Upper_AZ(r.Fields.at(nameColumn))];
    QStringList existing = List_Configurations(projects);
    std::sort(existing.begin(), existing.end());

    // First the plan: what each row would write.
    TSheet_Import result;
    // A reference into result, so rows added here are in the result at once, and the writing step
    // later changes the outcomes in place.
    QList<TSheet_Row_Result> &done = result.Rows;
    for (const TCsv_Record &r : records) {
        TSheet_Row_Result row;
        row.Line = r.Line;
        row.Name = r.Fields.value(nameColumn);
        // Appends the row as well as marking it, so each use must be followed by continue, or the
        // row would be listed twice. Changes and notes are cleared because nothing of the row will
        // be written.
        auto refuse = [&row, &done](const QString &why) {
            row.Result = TSheet_Row_Result::Outcome::Refused;
            row.Message = why;
            row.Changes.clear();
            row.Notes.clear();
            done << row;
        };
        // Must come before the values are taken: the later r.Fields.at(col) runs over the header's
        // columns and relies on the row having as many.
        if (r.Fields.size() != header.size()) {
            refuse(QStringLiteral("the row has %1 fields, the header %2")
                       .arg(r.Fields.size())
                       .arg(header.size()));
            continue;
        }
        if (!Is_Plain_Folder_Name(row.Name)) {
            refuse(QStringLiteral("not a plain folder name"));
            continue;
        }
        if (nameCount.value(Upper_AZ(row.Name)) > 1) {
            refuse(QStringLiteral("the sheet names this configuration more than once"));
            continue;
        }
        const QString folder = Join_Path(projects, row.Name);
        const QString path = Join_Path(folder, ParGen_File_Name);
        const QFileInfo folderInfo(folder);
        const bool exists = folderInfo.isDir();
        if (!exists && folderInfo.exists()) {
            refuse(QStringLiteral("%1 is there and is not a folder").arg(folder));
            continue;
        }
        if (!exists) {
            // Asked only for a name that has no folder yet. Where the file system tells letter
            // case apart, "plant1" would otherwise be made beside "Plant1".
            if (const int other = Search_Name(existing, row.Name); other >= 0) {
                refuse(QStringLiteral("differs only in letter case from the configuration \"%1\"")
                           .arg(existing.at(other)));
                continue;
            }
        }

        // What the dialog would show for this configuration, then the sheet's values.
        ParGen_Values shown = ParGen_Defaults();
        QByteArray current;
        const bool hasFile = exists && QFileInfo(path).isFile();
        if (hasFile) {
            QString readError;
            ParGen_Values read;
            if (!Read_File_Bounded(path, Xml_Max_File_Size, &current, &readError) ||
                !Read_ParGen_Bytes(current, &read, &readError)) {
                // A sheet with some of the keys would leave the rest at their defaults and lose,
                // without a word, what the damaged file held. With every key given, nothing is
                // left to the defaults, so the row may replace the file.
                if (!everyKey) {
                    refuse(QStringLiteral("ParGen.xml cannot be read (%1); a row that replaces it "
                                          "must give every value")
                               .arg(readError));
                    continue;
                }
            } else {
                shown = ParGen_With_Defaults(read);
            }
        }
        // Starts from what the configuration has now, so a sheet with only a few columns changes
        // those and leaves the other values alone. shown stays untouched for the comparisons
        // below.
        ParGen_Values values = shown;
        for (int col = 0; col < header.size(); ++col)
            if (columnKey.at(col) >= 0) values[columnKey.at(col)] = r.Fields.at(col);
        // The list texts must become positions before the checks and before the comparison with
        // shown, or an exported "9600" would count as a changed value.
        values[PG_MSTP_Baud] = Stored_List_Text(*values[PG_MSTP_Baud], Baud_List);
        values[PG_MSTP_Par] = Stored_List_Text(*values[PG_MSTP_Par], Parity_List);
        // The rule applies only to a name the sheet changes. A stored name in capitals that comes
        // back from an export as it was is left alone, so a plain round trip does not rename
        // devices.
        if (*values[PG_Device_Name] != *shown[PG_Device_Name]) {
            QString problem;
            const QString stored = Device_Name_Rule(*values[PG_Device_Name], &problem);
            if (!problem.isEmpty()) {
                refuse(problem);
                continue;
            }
            if (stored != *values[PG_Device_Name])
                row.Notes << QStringLiteral("device name \"%1\" is stored as \"%2\" (lower case, "
                                            "at most 15 characters)")
                                 .arg(*values[PG_Device_Name], stored);
            values[PG_Device_Name] = stored;
        }

        // The same checks the survey runs come first; Form_Problem then looks at the forms they
        // leave to the dialog's controls, and last comes whether the XML file can carry the
        // characters.
        const auto entry = First_Failing_Check(values, values[PG_EN_GAT] == QStringLiteral("1"));
        if (entry) {
            refuse(English_Text(*entry));
            continue;
        }
        if (const QString problem = Form_Problem(values); !problem.isEmpty()) {
            refuse(problem);
            continue;
        }
        QString carryProblem;
        for (int k = 0; k < ParGen_Count && carryProblem.isEmpty(); ++k)
            if (!Xml_Can_Carry(*values[k]))
                carryProblem = QStringLiteral("the value of %1 holds a character that cannot be "
                                              "saved")
                                   .arg(QLatin1String(ParGen_Keys[k].Key));
        if (!carryProblem.isEmpty()) {
            refuse(carryProblem);
            continue;
        }
        row.Values = values;
        // The bytes are compared, not the values. A file with the same values but written
        // differently, or with a key left out that has its default, is therefore Updated even
        // though its list of changes is empty.
        if (hasFile && current == ParGen_Bytes(values)) {
            row.Result = TSheet_Row_Result::Outcome::Unchanged;
            done << row;
            continue;
        }
        // Measured against shown: for an existing configuration these are its values before the
        // import, and for a new one the defaults, so a new row lists only what departs from them.
        for (int k = 0; k < ParGen_Count; ++k)
            if (*values[k] != *shown[k])
                row.Changes.append(
                    {QString::fromLatin1(ParGen_Keys[k].Key), *shown[k], *values[k]});
        row.Result =
            exists ? TSheet_Row_Result::Outcome::Updated : TSheet_Row_Result::Outcome::Created;
        done << row;
    }

    // The site as it would be: the configurations there, with the sheet's values.
    QMap<QString, const TSheet_Row_Result *> planned;
    // Holds pointers into done, so no row may be added or removed while planned is in use. Refused
    // and unchanged rows are left out, as they write nothing.
    for (const TSheet_Row_Result &row : done)
        if (row.Result == TSheet_Row_Result::Outcome::Created ||
            row.Result == TSheet_Row_Result::Outcome::Updated)
            planned.insert(row.Name, &row);
    if (!planned.isEmpty()) {
        QList<TSite_Configuration> before, after;
        for (const QString &name : existing) {
            TSite_Configuration c = Read_Site_Configuration(projects, name);
            before << c;
            // A planned configuration is left out here and added below with the sheet's values;
            // kept in both forms, it would clash with itself.
            if (!planned.contains(name)) after << c;
        }
        for (auto it = planned.cbegin(); it != planned.cend(); ++it)
            after << Site_Configuration_From_Values(it.key(), it.value()->Values);
        // Brings old and new into the same name order Survey_Site uses, since some rules report in
        // the order of the list.
        std::sort(after.begin(), after.end(),
                  [](const TSite_Configuration &a, const TSite_Configuration &b) {
                      return a.Name < b.Name;
                  });
        QList<TSite_Clash> clashes;
        Site_Clashes(after, options.Extras, &clashes, nullptr);
        for (const TSite_Clash &clash : clashes) {
            // Clashes between configurations the sheet does not change are not counted, so trouble
            // already on the site does not block an unrelated import.
            bool touched = false;
            for (const QString &name : clash.Configurations)
                touched = touched || planned.contains(name);
            if (touched) result.Clashes << clash;
        }
    }

    // Then the writing, unless nothing may be written.
    const bool write = !options.Dry_Run && (result.Clashes.isEmpty() || options.Force);
    if (write) {
        for (TSheet_Row_Result &row : done) {
            if (row.Result != TSheet_Row_Result::Outcome::Created &&
                row.Result != TSheet_Row_Result::Outcome::Updated)
                continue;
            const bool create = row.Result == TSheet_Row_Result::Outcome::Created;
            const QString folder = Join_Path(projects, row.Name);
            const QString path = Join_Path(folder, ParGen_File_Name);
            // Unlike the lambda of the planning step, this one does not append: the row is in done
            // already and is only changed in place.
            auto refuse = [&row](const QString &why) {
                row.Result = TSheet_Row_Result::Outcome::Refused;
                row.Message = why;
                row.Changes.clear();
            };
            // The folder may have appeared since the plan was made. Create_Configuration then
            // answers Exists, and the row is refused rather than written into a folder it did not
            // make.
            if (create && Create_Configuration(projects, row.Name) != TNew_Result::Created) {
                refuse(QStringLiteral("the configuration folder %1 cannot be made").arg(folder));
                continue;
            }
            QString writeError;
            if (!Save_ParGen_Recorded(path, row.Values, History_Event::Imported, &writeError)) {
                if (create) { // leave no trace of a configuration that was not written
                    // rmdir removes empty folders only, so "bin" has to go before the folder that
                    // holds it, and anything else found in there is not deleted. An existing
                    // configuration is left standing when its write fails.
                    QDir(folder).rmdir(QStringLiteral("bin"));
                    QDir(projects).rmdir(row.Name);
                }
                refuse(writeError); // "Cannot write <path>: <reason>"
                continue;
            }
            // Set by the first row that is saved, so it can be true while other rows were refused.
            result.Written = true;
        }
    }
    // Handed over also when nothing was written, so the caller can show the plan of a dry run or
    // the clashes that stopped the import.
    if (resultOut) *resultOut = result;
    return true;
}
