/*
 * Surveys a folder of device configurations for settings that clash between devices, and writes
 * and reads those settings as a CSV sheet. A survey reads each configuration into a record with a
 * state, then compares the surveyed ones with each other and with a list of reserved device
 * instances. The sheet has one row per configuration and one column per ParGen key, and import
 * puts a row through the dialog's checks before it writes anything for it. Import refuses row by
 * row, so rows already written stay written when a later one is refused.
 */
#include "projects/Site.h"

#include "app/UComon.h"
#include "base/FileIO.h"
#include "base/XmlTree.h"
#include "comm/ParGenChecks.h"
#include "lang/ULanguage.h"
#include "projects/Csv.h"
#include "projects/Projects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <tuple>

namespace {

const QString ParGen_File_Name = QStringLiteral("ParGen.xml");

quint32 Address_Value(const uint8_t (&octets)[4]) {
    // Each octet is widened before the shift; as a plain int, 192 << 24 would not fit.
    return quint32(octets[0]) << 24 | quint32(octets[1]) << 16 | quint32(octets[2]) << 8 |
           quint32(octets[3]);
}

QString Dotted(quint32 address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

// "A", "A and B", "A, B and C".
QString Name_List(const QStringList &names) {
    // value(0) gives an empty string for an empty list, where first() would not be allowed.
    if (names.size() <= 1) return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.last();
}

// Takes a copy, so the caller's list keeps its order. Sorting comes first because std::unique
// drops only neighbouring duplicates.
QStringList Sorted_Unique(QStringList names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The BACnet/IP segment a device sits on: its subnet and its UDP port.
struct TSegment {
    // Host bits are already cleared by Segment_Of, so devices on one subnet compare equal.
    quint32 Subnet;
    quint32 Mask;
    quint16 Port;
    // QMap needs this order for its keys. The mask and port count too: the same subnet on two
    // ports makes two segments.
    bool operator<(const TSegment &o) const {
        return std::tie(Subnet, Mask, Port) < std::tie(o.Subnet, o.Mask, o.Port);
    }
    QString Text() const {
        return QStringLiteral("subnet %1 mask %2, port %3")
            .arg(Dotted(Subnet), Dotted(Mask))
            .arg(Port);
    }
};

TSegment Segment_Of(const TBin_Record &r) {
    const quint32 mask = Address_Value(r.IP_Mask);
    return {Address_Value(r.IP_Address) & mask, mask, r.IP_Port};
}

// The value forms only the dialog's check box and lists produce.
QString Form_Problem(const ParGen_Values &values) {
    // Compares text with text rather than converting to a number, so "01", "+1" or " 1" is refused
    // although it would convert to a valid position.
    auto position = [&values](int key, int last) {
        const QString text = values[key].value_or(QString());
        for (int p = -1; p <= last; ++p)
            if (text == QString::number(p)) return true;
        return false;
    };
    const QString gateway = values[PG_EN_GAT].value_or(QString());
    if (gateway != QLatin1String("1") && gateway != QLatin1String("0"))
        return QStringLiteral("BACnet_IP_EN_GAT must be 1 (gateway in use) or 0");
    if (!position(PG_MSTP_Baud, int(Baud_List.size()) - 1))
        return QStringLiteral("BACnet_MSTP_Baud must be a position in the baud list, 0 to %1 "
                              "(-1 for none)")
            .arg(Baud_List.size() - 1);
    if (!position(PG_MSTP_Par, int(Parity_List.size()) - 1))
        return QStringLiteral("BACnet_MSTP_Par must be a position in the parity list, 0 to %1 "
                              "(-1 for none)")
            .arg(Parity_List.size() - 1);
    return {};
}

} // namespace

// Configurations without settings do not count against the site, and neither do warnings; a failed
// check, an unreadable file or one clash does.
bool TSite_Report::Clean() const {
    for (const TSite_Configuration &c : Configurations)
        if (c.State == TSite_Configuration::Status::Check_Failed ||
            c.State == TSite_Configuration::Status::Unreadable)
            return false;
    return Clashes.isEmpty();
}

QString Dotted(const uint8_t (&octets)[4]) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(octets[0])
        .arg(octets[1])
        .arg(octets[2])
        .arg(octets[3]);
}

// Takes one instance per line; blank lines and anything after '#' are ignored, so "1200 # pump"
// gives 1200. The first bad line stops the parse and leaves *instances as it was. Duplicates are
// kept here and merged later by Site_Clashes.
bool Parse_Reserved_Instances(const QByteArray &bytes, QList<quint32> *instances, QString *error) {
    QList<quint32> result;
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    const QList<QByteArray> lines = data.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (const qsizetype hash = line.indexOf('#'); hash >= 0) line.truncate(hash);
        // Also removes the CR that splitting at LF leaves on sheets with CR LF line ends.
        line = line.trimmed();
        if (line.isEmpty()) continue;
        // Seven digits are enough for 4194302 and keep toUInt far from overflow: the largest text
        // let through is 9999999, which the range test then refuses.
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

// A failed read returns before parsing, with the reader's description in *error and *instances
// untouched.
bool Read_Reserved_Instances(const QString &path, QList<quint32> *instances, QString *error) {
    TRead_Options streams;
    streams.Streams = true;
    QByteArray bytes;
    if (!Read_File_Bounded(path, Xml_Max_File_Size, &bytes, error, streams)) return false;
    return Parse_Reserved_Instances(bytes, instances, error);
}

// Never fails as a whole: trouble with the file ends up in State and Message, so one bad
// configuration does not stop a survey. On the two early returns the record holds only what
// Init_Record gave it, and there are no warnings or failing entry.
TSite_Configuration Read_Site_Configuration(const QString &projects, const QString &name) {
    TSite_Configuration c;
    c.Name = name;
    Init_Record(c.Record);
    const QString path = Join_Path(Join_Path(projects, name), ParGen_File_Name);
    QString error;
    switch (Read_ParGen(path, &c.Values, &error)) {
    case ParGen_Read_Status::No_File:
        c.State = TSite_Configuration::Status::No_Settings;
        c.Message = QStringLiteral("no ParGen.xml yet");
        return c;
    case ParGen_Read_Status::Error:
        c.State = TSite_Configuration::Status::Unreadable;
        c.Message = QStringLiteral("ParGen.xml cannot be read: %1").arg(error);
        return c;
    case ParGen_Read_Status::Read:
        break;
    }
    // Lays the file's values over the record prepared by Init_Record. It has to come before
    // Bin_Warnings, which judges the finished record.
    Load_Record_Values(c.Record, c.Values);
    // The image builder's rule: anything but exactly "0" puts the gateway in use.
    c.Gateway_In_Use = c.Values[PG_EN_GAT] && *c.Values[PG_EN_GAT] != QLatin1String("0");
    // The dialog's view: absent values show their defaults, the box is ticked for "1".
    c.Failing_Entry = First_Failing_Check(ParGen_With_Defaults(c.Values),
                                          c.Values[PG_EN_GAT] == QStringLiteral("1"));
    if (!c.Failing_Entry) {
        c.State = TSite_Configuration::Status::OK;
        c.Message = QStringLiteral("OK");
    } else {
        c.State = TSite_Configuration::Status::Check_Failed;
        c.Message = English_Text(*c.Failing_Entry);
    }
    // Filled for failed checks as well, since warnings do not affect State.
    c.Warnings = Bin_Warnings(c.Record);
    return c;
}

// Groups configuration names by value in one pass, then reports each group that conflicts. QMap
// iterates in ascending key order, so within each kind built from a map the clashes come out in
// numeric order and the report is repeatable.
QList<TSite_Clash> Site_Clashes(const QList<TSite_Configuration> &configurations,
                                const QList<quint32> &reserved) {
    QList<TSite_Clash> clashes;
    QMap<quint32, QStringList> instances, mstpNetworks, addresses;
    // Network number, then segment, then the names there; the inner map's size is the number of
    // different segments that use the network.
    QMap<quint32, QMap<TSegment, QStringList>> ipNetworks;
    QList<TSite_Clash> gateways;
    for (const TSite_Configuration &c : configurations) {
        // Configurations that were not surveyed must stay out, or values nobody configured would
        // show up as clashes.
        if (!c.Surveyed()) continue;
        const TBin_Record &r = c.Record;
        instances[r.Device_Instance] << c.Name;
        mstpNetworks[r.MSTP_Network] << c.Name;
        ipNetworks[r.IP_Network][Segment_Of(r)] << c.Name;
        addresses[Address_Value(r.IP_Address)] << c.Name;
        const quint32 mask = Address_Value(r.IP_Mask);
        if (c.Gateway_In_Use &&
            (Address_Value(r.IP_Gateway) & mask) != (Address_Value(r.IP_Address) & mask)) {
            TSite_Clash g;
            g.Kind = QStringLiteral("gateway_outside_subnet");
            g.Value = Dotted(r.IP_Gateway);
            g.Configurations = {c.Name};
            g.Text = QStringLiteral("gateway %1 of %2 is outside its subnet %3 mask %4")
                         .arg(g.Value, c.Name, Dotted(Address_Value(r.IP_Address) & mask),
                              Dotted(r.IP_Mask));
            gateways << g;
        }
    }
    const QSet<quint32> reservedSet(reserved.cbegin(), reserved.cend());

    // Device instances.
    QSet<quint32> instanceKeys(reservedSet);
    // The union with the reserved set lets one loop cover both sources without reporting an
    // instance twice.
    for (auto it = instances.cbegin(); it != instances.cend(); ++it)
        instanceKeys.insert(it.key());
    QList<quint32> sortedInstances(instanceKeys.cbegin(), instanceKeys.cend());
    // QSet has no defined order, so the keys are sorted to keep the report stable.
    std::sort(sortedInstances.begin(), sortedInstances.end());
    for (quint32 instance : sortedInstances) {
        // value() returns an empty list for an instance that is only reserved and, unlike
        // operator[], adds no entry.
        const QStringList users = Sorted_Unique(instances.value(instance));
        const bool isReserved = reservedSet.contains(instance);
        // The reserved list counts as one more user: one configuration on a reserved instance
        // makes 1 + 1 = 2 and is reported, while a reserved instance nobody uses makes 1 and is
        // passed over.
        if (users.size() + (isReserved ? 1 : 0) < 2) continue;
        TSite_Clash d;
        d.Kind = QStringLiteral("device_instance");
        d.Value = QString::number(instance);
        d.Configurations = users;
        d.Reserved = isReserved;
        d.Text = QStringLiteral("device instance %1 is used by %2").arg(d.Value, Name_List(users));
        if (isReserved) d.Text += QStringLiteral(" and is in the reserved list");
        clashes << d;
    }

    // MS/TP network numbers.
    for (auto it = mstpNetworks.cbegin(); it != mstpNetworks.cend(); ++it) {
        const QStringList users = Sorted_Unique(it.value());
        if (it.value().size() < 2) continue;
        TSite_Clash m;
        m.Kind = QStringLiteral("mstp_network");
        m.Value = QString::number(it.key());
        m.Configurations = users;
        m.Text = QStringLiteral("MS/TP network %1 is used by %2").arg(m.Value, Name_List(users));
        clashes << m;
    }

    // A BACnet/IP network number that is also an MS/TP network number.
    for (auto it = ipNetworks.cbegin(); it != ipNetworks.cend(); ++it) {
        // One configuration is enough for this clash: if its own two network numbers are equal, it
        // is named on both sides of the text.
        if (!mstpNetworks.contains(it.key())) continue;
        QStringList ipUsers;
        // Segments do not matter here, so the names from all of them are put together.
        for (const QStringList &names : it.value())
            ipUsers << names;
        ipUsers = Sorted_Unique(ipUsers);
        const QStringList mstpUsers = Sorted_Unique(mstpNetworks.value(it.key()));
        TSite_Clash x;
        x.Kind = QStringLiteral("ip_network_is_mstp_network");
        x.Value = QString::number(it.key());
        x.Configurations = Sorted_Unique(ipUsers + mstpUsers);
        x.Text = QStringLiteral("network %1 is the BACnet/IP network of %2 and the MS/TP network "
                                "of %3")
                     .arg(x.Value, Name_List(ipUsers), Name_List(mstpUsers));
        clashes << x;
    }

    // One BACnet/IP network number on different IP segments.
    for (auto it = ipNetworks.cbegin(); it != ipNetworks.cend(); ++it) {
        // Counts segments, not devices: many devices may share a BACnet/IP network number as long
        // as they sit on one segment.
        if (it.value().size() < 2) continue;
        TSite_Clash s;
        s.Kind = QStringLiteral("ip_network_across_segments");
        s.Value = QString::number(it.key());
        QStringList parts, users;
        for (auto seg = it.value().cbegin(); seg != it.value().cend(); ++seg) {
            const QStringList names = Sorted_Unique(seg.value());
            parts << QStringLiteral("%1 (%2)").arg(Name_List(names), seg.key().Text());
            // Collected beside the text parts because Configurations needs one flat list over all
            // segments.
            users << names;
        }
        s.Configurations = Sorted_Unique(users);
        s.Text = QStringLiteral("BACnet/IP network %1 is used on different IP segments: %2")
                     .arg(s.Value, parts.join(QStringLiteral("; ")));
        clashes << s;
    }

    // IP addresses.
    for (auto it = addresses.cbegin(); it != addresses.cend(); ++it) {
        if (it.value().size() < 2) continue;
        TSite_Clash a;
        a.Kind = QStringLiteral("ip_address");
        a.Value = Dotted(it.key());
        a.Configurations = Sorted_Unique(it.value());
        a.Text =
            QStringLiteral("IP address %1 is used by %2").arg(a.Value, Name_List(a.Configurations));
        clashes << a;
    }

    clashes << gateways; // already in name order
    return clashes;
}

// False only when the folder itself cannot be used, and then *report is left alone. Clashes and
// unreadable configurations still return true and are found in the report.
bool Survey_Site(const QString &projects, const QList<quint32> &reserved, TSite_Report *report,
                 QString *error) {
    const QFileInfo info(projects);
    if (!info.isDir() || !QDir(projects).isReadable()) {
        if (error)
            *error = info.exists() ? QStringLiteral("is not a readable folder")
                                   : QStringLiteral("no such folder");
        return false;
    }
    TSite_Report result;
    QStringList names = List_Configurations(projects);
    // Sorting here fixes the order of the configurations and also of the gateway clashes, which
    // Site_Clashes leaves in input order.
    std::sort(names.begin(), names.end());
    for (const QString &name : names)
        result.Configurations << Read_Site_Configuration(projects, name);
    result.Clashes = Site_Clashes(result.Configurations, reserved);
    if (report) *report = result;
    return true;
}

// ---- The sheet -------------------------------------------------------------

QStringList Site_Sheet_Header() {
    QStringList header{QStringLiteral("Name")};
    // Columns follow ParGen_Keys, the same index order in which Site_Sheet writes the values; the
    // two must stay in step.
    for (const TParGen_Key &key : ParGen_Keys)
        header << QString::fromLatin1(key.Key);
    return header;
}

QByteArray Site_Sheet(const QList<TSite_Configuration> &configurations) {
    QList<QStringList> rows{Site_Sheet_Header()};
    for (const TSite_Configuration &c : configurations) {
        // Configurations that were not surveyed get no row, because a row of defaults would look
        // like real settings and could be imported as such.
        if (!c.Surveyed()) continue;
        // Fills every absent value, which is what allows the unchecked *value below.
        const ParGen_Values shown = ParGen_With_Defaults(c.Values);
        QStringList row{c.Name};
        for (const auto &value : shown)
            row << *value;
        rows << row;
    }
    return Csv_Bytes(rows);
}

// False means the sheet as a whole was unusable: no folder, bad CSV, no rows or a bad header.
// Nothing has been written then and *results is untouched. Once the header is accepted the result
// is true, and each row reports its own outcome, even if all are refused.
bool Import_Site_Sheet(const QByteArray &csv, const QString &projects,
                       QList<TSheet_Row_Result> *results, QString *error) {
    auto fail = [error](const QString &why) {
        if (error) *error = why;
        return false;
    };
    if (!QFileInfo(projects).isDir())
        return fail(QStringLiteral("%1: no such folder").arg(projects));
    QList<TCsv_Record> records;
    QString csvError;
    if (!Parse_Csv(csv, &records, &csvError)) return fail(csvError);
    // Blank lines carry nothing.
    records.removeIf(
        [](const TCsv_Record &r) { return r.Fields.size() == 1 && r.Fields.first().isEmpty(); });
    if (records.isEmpty()) return fail(QStringLiteral("the sheet is empty"));

    // The header: "Name" and keys, each once.
    const QStringList header = records.takeFirst().Fields;
    int nameColumn = -1;
    // For each sheet column, the index of its key in ParGen_Keys; the "Name" column keeps -1 and
    // is skipped when values are copied. Columns may therefore stand in any order.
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
    // By now the header has exactly one "Name" and no unknown or repeated key, so the column count
    // alone proves that every key is present.
    const bool everyKey = header.size() == ParGen_Count + 1;

    // Names given more than once (as New compares them: letters a to z in either case).
    QMap<QString, int> nameCount;
    // Counted before any row is handled, so every row of a repeated name is refused, the first
    // included: "Pump" and "PUMP" share one count of 2. Otherwise the last row would silently win.
    for (const TCsv_Record &r : records)
        if (nameColumn < r.Fields.size()) ++nameCount[Upper_AZ(r.Fields.at(nameColumn))];
    // Taken once, before the import creates folders. New rows that differ only in letter case are
    // caught by the count above, not by this list.
    const QStringList existing = List_Configurations(projects);

    QList<TSheet_Row_Result> done;
    for (const TCsv_Record &r : records) {
        TSheet_Row_Result row;
        row.Line = r.Line;
        // value() gives an empty name when the row is too short to reach the column; the field
        // count check then refuses it.
        row.Name = r.Fields.value(nameColumn);
        // Records the refusal but does not leave the loop, so each use must be followed by
        // continue.
        auto refuse = [&row, &done](const QString &why) {
            row.Result = TSheet_Row_Result::Outcome::Refused;
            row.Message = why;
            done << row;
        };
        // Must come first: the copy loop further down reads Fields.at(col) for every header
        // column.
        if (r.Fields.size() != header.size()) {
            refuse(QStringLiteral("the row has %1 fields, the header %2")
                       .arg(r.Fields.size())
                       .arg(header.size()));
            continue;
        }
        // Checked before the name becomes part of a path, so only a plain name under the projects
        // folder goes further.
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
        // Kept for the whole row; it goes on describing the state before this row even after the
        // folder has been created.
        const bool exists = folderInfo.isDir();
        if (!exists && folderInfo.exists()) {
            refuse(QStringLiteral("%1 is there and is not a folder").arg(folder));
            continue;
        }
        // An exact match is an update and needs no such test; only a new name can collide with an
        // existing one by case.
        if (!exists) {
            if (const int other = Search_Name(existing, row.Name); other >= 0) {
                refuse(QStringLiteral("differs only in letter case from the configuration \"%1\"")
                           .arg(existing.at(other)));
                continue;
            }
        }

        // What the dialog would show for this configuration, then the sheet's values.
        ParGen_Values values = ParGen_Defaults();
        // With only some keys in the sheet, the others keep their present values, so the old file
        // has to be readable. A sheet with every key replaces everything and can thus repair a
        // configuration whose ParGen.xml is unreadable.
        if (exists && !everyKey) {
            ParGen_Values read;
            QString readError;
            if (Read_ParGen(path, &read, &readError) == ParGen_Read_Status::Error) {
                refuse(QStringLiteral("ParGen.xml cannot be read (%1); a row that replaces it "
                                      "must give every value")
                           .arg(readError));
                continue;
            }
            values = ParGen_With_Defaults(read);
        }
        // An empty cell is a value too: it overwrites the current one with empty text. To leave a
        // setting alone, leave its column out.
        for (int col = 0; col < header.size(); ++col)
            if (columnKey.at(col) >= 0) values[columnKey.at(col)] = r.Fields.at(col);

        // All checks run on the merged values, before any folder or file is made, so a refused row
        // leaves the disk as it was. A value the sheet does not carry can also be the reason.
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
        // The loop stops at the first problem, so the message names the first offending key. Every
        // entry has a value by now, since the defaults were laid down first.
        for (int k = 0; k < ParGen_Count && carryProblem.isEmpty(); ++k)
            if (!Xml_Can_Carry(*values[k]))
                carryProblem = QStringLiteral("the value of %1 holds a character that cannot be "
                                              "saved")
                                   .arg(QLatin1String(ParGen_Keys[k].Key));
        if (!carryProblem.isEmpty()) {
            refuse(carryProblem);
            continue;
        }

        if (exists) {
            QFile current(path);
            // Compares the exact bytes that would be written: equal settings in another layout
            // count as a change. A file that is missing or cannot be opened goes on to the write.
            if (current.open(QIODevice::ReadOnly) && current.readAll() == ParGen_Bytes(values)) {
                row.Result = TSheet_Row_Result::Outcome::Unchanged;
                done << row;
                continue;
            }
        } else if (Create_Configuration(projects, row.Name) != TNew_Result::Created) {
            refuse(QStringLiteral("the configuration folder %1 cannot be made").arg(folder));
            continue;
        }
        QString writeError;
        if (!Write_ParGen(path, values, &writeError)) {
            // rmdir removes only empty folders, so "bin" has to go first and anything else found
            // inside is kept. A configuration that existed before is never removed.
            if (!exists) { // leave no trace of a configuration that was not written
                QDir(folder).rmdir(QStringLiteral("bin"));
                QDir(projects).rmdir(row.Name);
            }
            refuse(writeError); // "Cannot write <path>: <reason>"
            continue;
        }
        row.Result =
            exists ? TSheet_Row_Result::Outcome::Updated : TSheet_Row_Result::Outcome::Created;
        done << row;
    }
    // Results are in sheet order, one for each data row, with blank lines left out.
    if (results) *results = done;
    return true;
}
