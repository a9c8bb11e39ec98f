/*
 * Reads the configurations of a projects folder, turns their settings into device records and
 * checks them against each other, the listed devices, the reserved instances and the declared
 * joins. Survey_Site reads the declaration, then each configuration and its last update, and hands
 * them to Site_Clashes, whose rule functions share one TSite_View of pointers into the caller's
 * lists. Import_Site_Sheet plans each CSV row in memory, runs the same rules over the site as it
 * would become, and writes afterwards if nothing holds it back. The parsers of lists and
 * declarations fill a local result and pass it on when the whole input is good.
 */
#include "site/Site.h"

#include "base/FileIO.h"
#include "base/Ipv4.h"
#include "base/XmlTree.h"
#include "comm/ParGenChecks.h"
#include "lang/ULanguage.h"
#include "site/Csv.h"
#include "site/Handover.h"
#include "history/History.h"
#include "projects/Projects.h"
#include "state/UComon.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <numeric>
#include <tuple>

namespace {

const QString ParGen_File_Name = QStringLiteral("ParGen.xml");

// A clash's text names at most this many configurations and devices; the rest
// are counted, so that one line stays readable however many share a value. The
// clash's lists keep them all.
constexpr qsizetype Named_Users_Max = 20;

// "A", "A and B", "A, B and C"; of `total` names of which `names` are the
// first, more than Named_Users_Max: "A, B, ... T and 4711 others".
QString Name_List(const QStringList &names, qsizetype total = -1) {
    // `total` may exceed the list's length, because Users_Text passes a list that is already cut.
    // With 25 users the first 20 names are joined by commas and "and 5 others" follows.
    if (total < 0) total = names.size();
    if (total > Named_Users_Max)
        return names.mid(0, Named_Users_Max).join(QStringLiteral(", ")) +
               QStringLiteral(" and %1 others").arg(total - Named_Users_Max);
    // value(0) covers the empty list as well: it gives an empty text where first() would have no
    // element to return.
    if (names.size() <= 1) return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.last();
}

// std::unique drops only neighbours that are equal, so the sort has to come first. The name order
// it gives is also the order in which a clash lists its configurations.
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
    return d.Name.isEmpty()
               ? QStringLiteral("the device on line %1 of the devices list").arg(d.Line)
               : QStringLiteral("device \"%1\" (line %2 of the devices list)")
                     .arg(d.Name)
                     .arg(d.Line);
}

// "A and B" for configurations and devices together (at most Named_Users_Max
// named).
QString Users_Text(const QStringList &configurations, const QList<const TSite_Device *> &devices) {
    QStringList parts = configurations.mid(0, Named_Users_Max);
    // Configurations take the places first and devices fill what is left. With 18 configurations
    // and 5 devices, 18 names and 2 devices are spelled out, and the total of 23 makes Name_List
    // add "and 3 others".
    for (const TSite_Device *d : devices.mid(0, Named_Users_Max - parts.size()))
        parts << Device_Text(*d);
    return Name_List(parts, configurations.size() + devices.size());
}

// An IP subnet: its address and its mask.
struct TSubnet {
    quint32 Network;
    quint32 Mask;
    bool operator<(const TSubnet &o) const {
        // Network decides before Mask. The sort, the lower_bound in Subnet_Index and the maps
        // keyed by subnet use this order, and std::unique uses ==, so both operators must compare
        // the same two members.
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
    TSubnet Subnet;
    quint16 Port;
    bool operator<(const TSegment &o) const {
        // The port is part of the identity: routers on one subnet with ports 47808 and 47809 are
        // on two segments, and one BACnet/IP network number on both is a clash of Rule_IP_Network.
        return std::tie(Subnet, Port) < std::tie(o.Subnet, o.Port);
    }
    QString Text() const { return QStringLiteral("%1, port %2").arg(Subnet.Text()).arg(Port); }
};

TSegment Segment_Of(const TBin_Record &r) {
    return {Subnet_Of(r), r.IP_Port};
}

// The value forms only the dialog's check box and lists produce.
QString Form_Problem(const ParGen_Values &values) {
    // Plan_Row calls this after Stored_List_Text has turned list texts into positions, so what
    // remains must be the plain decimal text of a number from -1 to `last`; " 1" or "01" is
    // refused. An absent value reads as empty text and is refused too.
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
    // Works on text, not on a parsed number: "0" gives the first entry, while "-1", "00" and a
    // position past the end give the text itself back.
    for (int p = 0; p < list.size(); ++p)
        if (value == QString::number(p)) return list.at(p);
    return value;
}

// And back: a list text (letter case aside) becomes its position.
QString Stored_List_Text(const QString &cell, const QStringList &list) {
    // The first entry that matches wins, and its index is written in the decimal form Form_Problem
    // accepts. A cell that equals no entry passes through unchanged for Form_Problem to judge.
    for (int p = 0; p < list.size(); ++p)
        if (cell.compare(list.at(p), Qt::CaseInsensitive) == 0) return QString::number(p);
    return cell;
}

// One clash, the users sorted.
TSite_Clash Make_Clash(const QString &rule, const QString &value, const QStringList &names,
                       const QList<const TSite_Device *> &devices, const QString &text) {
    // Callers build `text` beforehand, with long user lists cut, and pass the full lists here. A
    // name passed twice, such as that of a router on both sides of a clash, is listed once.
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

bool TSite_Report::Clean() const {
    // A configuration without settings does not spoil the result, and neither do warnings or
    // notes: these three states and the clashes decide.
    for (const TSite_Configuration &c : Configurations)
        if (c.State == TSite_Configuration::Status::Check_Failed ||
            c.State == TSite_Configuration::Status::Unreadable ||
            c.State == TSite_Configuration::Status::Cannot_Read)
            return false;
    return Clashes.isEmpty();
}

int TSite_Report::Count(TSite_Configuration::Status status) const {
    return int(std::count_if(Configurations.cbegin(), Configurations.cend(),
                             [status](const TSite_Configuration &c) { return c.State == status; }));
}

int TSite_Report::Configuration_Warnings() const {
    // These are the warnings attached to single configurations; the ones found across
    // configurations are in the report's Warnings list and are not counted here.
    int count = 0;
    for (const TSite_Configuration &c : Configurations)
        count += int(c.Warnings.size());
    return count;
}

// ---- The site declaration ---------------------------------------------------

QString TSite_Subnet::Text() const {
    // Join_Line writes this form into the declaration and Parse_Subnet_List reads it back, so the
    // two have to stay in step.
    return QStringLiteral("%1/%2").arg(Dotted_Address(Network)).arg(Prefix);
}

// `*subnets` is written after the last item has passed, so a caller keeps its old list on failure.
// An empty item, as after a trailing comma, has no prefix part and fails like other malformed
// ones.
bool Parse_Subnet_List(const QString &text, QList<TSite_Subnet> *subnets, QString *error) {
    QList<TSite_Subnet> result;
    for (const QString &part : text.split(u',')) {
        const QString item = part.trimmed();
        auto fail = [&](const QString &why) {
            if (error) *error = QStringLiteral("\"%1\" %2").arg(item, why);
            return false;
        };
        const QStringList halves = item.split(u'/');
        const QStringList octets = halves.value(0).split(u'.');
        if (halves.size() != 2 || octets.size() != 4)
            return fail(QStringLiteral("is not a subnet ADDRESS/PREFIX such as 10.1.0.0/22"));
        auto number = [](const QString &f, uint max, uint *value) {
            // At most three characters, so toUInt cannot overflow, and ASCII digits only, so
            // signs, blanks and digits of other scripts are refused. Leading zeros pass: "010" is
            // read as decimal 10.
            if (f.isEmpty() || f.size() > 3) return false;
            for (QChar c : f)
                if (c < u'0' || c > u'9') return false;
            *value = f.toUInt();
            return *value <= max;
        };
        quint32 address = 0;
        for (const QString &octet : octets) {
            uint value = 0;
            if (!number(octet, 255, &value))
                return fail(QStringLiteral("is not a subnet ADDRESS/PREFIX such as 10.1.0.0/22"));
            address = address << 8 | value;
        }
        uint prefix = 0;
        // A prefix of 0 would cover the whole address range and so overlap whatever it is joined
        // with, which leaves nothing to join.
        if (!number(halves.at(1), 32, &prefix) || prefix < 1)
            return fail(QStringLiteral("has no prefix length from 1 to 32"));
        TSite_Subnet subnet{address, int(prefix)};
        if ((address & subnet.Mask()) != address)
            return fail(QStringLiteral("has host bits set: the subnet is %1/%2")
                            .arg(Dotted_Address(address & subnet.Mask()))
                            .arg(prefix));
        // This catches a subnet given twice as well, since it overlaps itself.
        for (const TSite_Subnet &other : result)
            if (other.Overlaps(subnet))
                return fail(QStringLiteral("overlaps %1 in the same list").arg(other.Text()));
        result << subnet;
    }
    if (subnets) *subnets = result;
    return true;
}

namespace {

// The declaration's lines, without line ends; a byte-order mark at the start
// is dropped.
QStringList Declaration_Lines(const QByteArray &bytes) {
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    QStringList lines = QString::fromUtf8(data).split(u'\n');
    for (QString &line : lines)
        if (line.endsWith(u'\r')) line.chop(1);
    // A file that ends in a line end splits into one empty text more than it has lines; dropping
    // it keeps a rewrite from adding a blank line. Empty lines inside stay, so that index + 1
    // remains the line number used in messages.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// A declaration line's subnets; false with *why when it is not a join, an
// empty list for a comment or an empty line.
bool Declaration_Line(const QString &line, QList<TSite_Subnet> *subnets, QString *why) {
    // Works on a copy: callers that rewrite the declaration keep the original line with its
    // comment, and this function decides what the line means.
    QString text = line;
    if (const qsizetype hash = text.indexOf(u'#'); hash >= 0) text.truncate(hash);
    text = text.trimmed();
    subnets->clear();
    // A handover line counts as nothing to join, so edits carry it over untouched and parsing goes
    // past it.
    if (text.isEmpty() || Is_Handover_Line(text)) return true;
    if (!text.startsWith(QLatin1String("join")) || text.size() < 5 || !text.at(4).isSpace()) {
        *why = QStringLiteral("\"%1\" is not \"join SUBNET,SUBNET[,...]\"").arg(text);
        return false;
    }
    if (!Parse_Subnet_List(text.mid(5), subnets, why)) return false;
    if (subnets->size() < 2) {
        *why = QStringLiteral("a join needs two subnets or more");
        return false;
    }
    return true;
}

QString Join_Line(const QList<TSite_Subnet> &subnets) {
    QStringList texts;
    for (const TSite_Subnet &s : subnets)
        texts << s.Text();
    return QStringLiteral("join ") + texts.join(u',');
}

// Each line is a comment to Declaration_Line and ends in CR LF, at which Join_In_Declaration
// splits the text. A line added here needs its "#", or the new declaration could not be read back.
const char Declaration_Preamble[] =
    "# Site declaration, read by rk40913-tool site for the configurations of this\r\n"
    "# folder. \"join SUBNET,SUBNET[,...]\" (address/prefix length) says that the IP\r\n"
    "# subnets form one BACnet/IP network through BBMDs (BACnet/IP Broadcast\r\n"
    "# Management Devices): the routers on them share one BACnet/IP network number,\r\n"
    "# and each subnet needs a BBMD, which the routers' settings do not provide.\r\n"
    "# Edit with: rk40913-tool site PROJECTS --join SUBNETS | --unjoin SUBNETS\r\n";

// The lines get CR LF, the last one included, whatever line ends the file had before. A byte-order
// mark does not come back either, since Declaration_Lines dropped it.
QByteArray Declaration_Bytes(const QStringList &lines) {
    return (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
}

} // namespace

bool Parse_Site_Declaration(const QByteArray &bytes, QList<TSite_Join> *joins, QString *error) {
    QList<TSite_Join> result;
    const QStringList lines = Declaration_Lines(bytes);
    for (int i = 0; i < lines.size(); ++i) {
        TSite_Join join;
        join.Line = i + 1;
        QString why;
        if (!Declaration_Line(lines.at(i), &join.Subnets, &why)) {
            if (error) *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return false;
        }
        // Comments, blank lines and handover lines give no join but have been counted, so Line
        // still matches the file.
        if (join.Subnets.isEmpty()) continue;
        // Subnets of different lines may not overlap, so an address lies in one join at most.
        // Site_View relies on this when it stops at the first join that holds a router's address.
        for (const TSite_Join &other : result)
            for (const TSite_Subnet &a : other.Subnets)
                for (const TSite_Subnet &b : join.Subnets)
                    if (a.Overlaps(b)) {
                        if (error)
                            *error = QStringLiteral("line %1: %2 overlaps %3 of line %4")
                                         .arg(i + 1)
                                         .arg(b.Text(), a.Text())
                                         .arg(other.Line);
                        return false;
                    }
        result << join;
    }
    if (joins) *joins = result;
    return true;
}

bool Read_Site_Declaration(const QString &projects, QList<TSite_Join> *joins, QString *error) {
    const QString path = Join_Path(projects, QLatin1String(Site_Declaration_Name));
    // A missing declaration is a valid site without joins. The list is cleared so that joins a
    // caller had in its extras do not stay in force.
    if (!QFileInfo::exists(path)) {
        if (joins) joins->clear();
        return true;
    }
    QByteArray bytes;
    QString why;
    // Reading and parsing share `why`: the second runs when the first has succeeded, and either
    // reason is reported behind the path.
    if (!Read_File_Bounded(path, Xml_Max_File_Size, &bytes, &why) ||
        !Parse_Site_Declaration(bytes, joins, &why)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

// Merges `subnets` with the join lines that already hold one of them. With "join A,B" and "join
// C,D" present, joining B and C drops both lines and appends "join B,C,A,D". Lines that share
// nothing are kept as they stand.
bool Join_In_Declaration(const QByteArray &current, const QList<TSite_Subnet> &subnets,
                         QByteArray *updated, QString *error) {
    QStringList lines = current.isEmpty() ? QString::fromLatin1(Declaration_Preamble)
                                                .split(QLatin1String("\r\n"), Qt::SkipEmptyParts)
                                          : Declaration_Lines(current);
    QList<TSite_Subnet> joined = subnets;
    QStringList kept;
    for (const QString &line : lines) {
        QList<TSite_Subnet> those;
        QString why;
        // One line that cannot be read stops the edit before anything is handed over, so a
        // declaration with mistakes is not rewritten.
        if (!Declaration_Line(line, &those, &why)) {
            if (error) *error = why;
            return false;
        }
        bool shares = false;
        for (const TSite_Subnet &a : those)
            for (const TSite_Subnet &b : subnets) {
                // Equality is tested first because equal subnets overlap too. A partial overlap
                // has to fail here: Parse_Site_Declaration would refuse the resulting file at the
                // next read.
                if (a == b) {
                    shares = true;
                } else if (a.Overlaps(b)) {
                    if (error)
                        *error = QStringLiteral("%1 overlaps %2, which the declaration joins "
                                                "already")
                                     .arg(b.Text(), a.Text());
                    return false;
                }
            }
        if (!shares) {
            kept << line;
            continue;
        }
        for (const TSite_Subnet &a : those)
            if (!joined.contains(a)) joined << a;
    }
    // The count is taken after merging, so a single subnet is accepted when a line already joins
    // it; that line is then written anew with the given subnet first.
    if (joined.size() < 2) {
        if (error) *error = QStringLiteral("a join needs two subnets or more");
        return false;
    }
    kept << Join_Line(joined);
    if (updated) *updated = Declaration_Bytes(kept);
    return true;
}

// Taking A from "join A,B,C" leaves "join B,C"; taking A and B leaves one subnet, which is no
// join, so the whole line goes.
bool Unjoin_In_Declaration(const QByteArray &current, const QList<TSite_Subnet> &subnets,
                           QByteArray *updated, QString *error) {
    // `missing` starts with all subnets asked for and loses the ones that are found. If one is
    // left at the end, the call fails and *updated stays as it was, even when others were found.
    QList<TSite_Subnet> missing = subnets;
    QStringList kept;
    for (const QString &line : Declaration_Lines(current)) {
        QList<TSite_Subnet> those;
        QString why;
        if (!Declaration_Line(line, &those, &why)) {
            if (error) *error = why;
            return false;
        }
        QList<TSite_Subnet> left;
        for (const TSite_Subnet &a : those)
            if (subnets.contains(a))
                missing.removeAll(a);
            else
                left << a;
        // Equal sizes mean that nothing was taken from the line; comments and other joins pass
        // here in their original wording.
        if (left.size() == those.size())
            kept << line;
        else if (left.size() >= 2)
            kept << Join_Line(left);
    }
    if (!missing.isEmpty()) {
        if (error)
            *error =
                QStringLiteral("%1 is not joined by the declaration").arg(missing.first().Text());
        return false;
    }
    if (updated) *updated = Declaration_Bytes(kept);
    return true;
}

namespace {

// A line as a message quotes it: at most 60 characters.
QString Quoted_Line(QByteArrayView line) {
    // A UTF-8 character has at most four bytes, so 240 bytes are enough for 60 characters and a
    // very long line is not decoded whole. A character split at byte 240 lies beyond the 60 that
    // are shown.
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
        // The last line may lack its line end; the empty view assigned to `data` then ends the
        // loop.
        const qsizetype nl = data.indexOf('\n');
        QByteArrayView line = nl < 0 ? data : data.first(nl);
        data = nl < 0 ? QByteArrayView() : data.sliced(nl + 1);
        // Counted before blank and comment lines are skipped, so the number matches the file.
        ++number;
        if (const qsizetype hash = line.indexOf('#'); hash >= 0) line = line.first(hash);
        // Trimming also takes off the carriage return of CR LF files, and a line that held just a
        // comment becomes empty.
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
    // Seven digits reach 9999999, which fits quint32, so the sum cannot overflow. *value is set
    // even when the number is out of range; the return value says whether it may be used.
    if (field.isEmpty() || field.size() > 7) return false;
    quint32 v = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + quint32(c - '0');
    }
    *value = v;
    return v >= min && v <= max;
}

} // namespace

bool Parse_Reserved_Instances(const QByteArray &bytes, QList<quint32> *instances, QString *error) {
    // A number listed twice is kept twice; Rule_Device_Instance and Site_Next_Free put the list
    // into sets, where that makes no difference.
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

bool Parse_Site_Devices(const QByteArray &bytes, QList<TSite_Device> *devices, QString *error) {
    QList<TSite_Device> result;
    bool first = true;
    const bool ok = For_Each_List_Line(bytes, [&](int number, QByteArrayView line) {
        // Five places for at most four fields: a fifth is what shows that the line has too many.
        // Splitting stops there, so "1,2,3,a,b,c" counts as five and is refused, as is a name with
        // a comma in it.
        QByteArrayView fields[5];
        int count = 0;
        for (QByteArrayView rest = line; count < 5;) {
            const qsizetype comma = rest.indexOf(',');
            fields[count++] = (comma < 0 ? rest : rest.first(comma)).trimmed();
            if (comma < 0) break;
            rest = rest.sliced(comma + 1);
        }
        // The column titles are accepted on the first line with text alone; `first` is cleared
        // before the return, so a second title line is read as data and refused.
        const bool header = first && fields[0] == "mstp_network";
        first = false;
        if (header) return true;
        auto fail = [&](const QString &why) {
            if (error) *error = QStringLiteral("line %1: %2").arg(number).arg(why);
            return false;
        };
        // Has to pass before the numbers are parsed: places that were not filled are empty views,
        // and the message about the whole line says more than one about an empty field.
        if (count < 3 || count > 4)
            return fail(QStringLiteral("\"%1\" is not mstp_network,mac,instance[,name]")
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
        // The range checks above make the narrowing lossless: 65534 still fits 16 bits.
        d.Network = quint16(network);
        d.MAC = int(mac);
        if (count == 4) d.Name = QString::fromUtf8(fields[3]);
        // Measured after decoding, so the limit counts characters (UTF-16 units) and not bytes.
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

std::optional<TBin_Warning> Device_Name_Cut(const ParGen_Values &values) {
    // An absent name counts as "devicename1", eleven characters, and so gives no warning. A name
    // of 15 characters passes; with 16 the last one is lost and the warning shows what remains.
    const QString name = values[PG_Device_Name].value_or(QStringLiteral("devicename1"));
    if (name.size() <= 15) return std::nullopt;
    return TBin_Warning{QStringLiteral("device-name-cut"),
                        QStringLiteral("device name \"%1\" has %2 characters: the image keeps "
                                       "the first 15, \"%3\"")
                            .arg(name)
                            .arg(name.size())
                            .arg(name.left(15))};
}

TSite_Configuration Site_Configuration_From_Values(const QString &name,
                                                   const ParGen_Values &values) {
    // Touches no file, so the import can build the configuration a sheet row would give and run
    // the rules on it before anything is written.
    TSite_Configuration c;
    c.Name = name;
    c.Values = values;
    // The record is initialised before the values are laid over it. Below, a gateway value such as
    // "2" is read in two ways: in use for the image, box not ticked for the check.
    Init_Record(c.Record);
    Load_Record_Values(c.Record, values);
    // The image builder's rule: anything but exactly "0" puts the gateway in use.
    c.Gateway_In_Use = values[PG_EN_GAT] && *values[PG_EN_GAT] != QLatin1String("0");
    // The dialog's view: absent values show their defaults, the box is ticked for "1".
    c.Failing_Entry =
        First_Failing_Check(ParGen_With_Defaults(values), values[PG_EN_GAT] == QStringLiteral("1"));
    // A failing check changes state and message alone; record, values and warnings are filled in
    // either way, because rules such as Rule_Devices_No_Router also look at configurations that
    // fail.
    if (!c.Failing_Entry) {
        c.State = TSite_Configuration::Status::OK;
        c.Message = QStringLiteral("OK");
    } else {
        c.State = TSite_Configuration::Status::Check_Failed;
        c.Message = English_Text(*c.Failing_Entry);
    }
    c.Warnings = Bin_Warnings(c.Record, c.Gateway_In_Use);
    if (const auto cut = Device_Name_Cut(values)) c.Warnings << *cut;
    return c;
}

namespace {

TSite_Configuration Site_Configuration_Without_Values(const QString &name,
                                                      TSite_Configuration::Status state,
                                                      const QString &message) {
    TSite_Configuration c;
    c.Name = name;
    Init_Record(c.Record);
    c.State = state;
    c.Message = message;
    return c;
}

// Whether the folder can be listed and entered.
bool Folder_Readable(const QString &folder) {
    // On Unix a folder needs read permission to be listed and execute permission to reach the
    // files in it, so both are asked for.
    const QFileInfo info(folder);
    return info.isReadable() && info.isExecutable();
}

} // namespace

TSite_Configuration Read_Site_Configuration(const QString &projects, const QString &name) {
    using Status = TSite_Configuration::Status;
    const QString folder = Join_Path(projects, name);
    const QString path = Join_Path(folder, ParGen_File_Name);
    // A folder that cannot be read hides whether it has settings at all.
    if (!Folder_Readable(folder))
        return Site_Configuration_Without_Values(
            name, Status::Cannot_Read,
            QStringLiteral("the configuration folder %1 cannot be read (permission denied)")
                .arg(folder));
    // Without the folder test above, a folder closed to the user would look like one without
    // ParGen.xml and be reported as having no settings.
    if (!QFileInfo::exists(path))
        return Site_Configuration_Without_Values(name, Status::No_Settings,
                                                 QStringLiteral("no ParGen.xml yet"));
    QByteArray bytes;
    QString error;
    // A file that cannot be read gives Cannot_Read, one whose contents cannot be parsed gives
    // Unreadable; Read_Site_History treats the two differently.
    if (!Read_File_Bounded(path, Xml_Max_File_Size, &bytes, &error))
        return Site_Configuration_Without_Values(
            name, Status::Cannot_Read, QStringLiteral("%1 cannot be read: %2").arg(path, error));
    ParGen_Values values;
    if (!Read_ParGen_Bytes(bytes, &values, &error))
        return Site_Configuration_Without_Values(
            name, Status::Unreadable, QStringLiteral("ParGen.xml cannot be read: %1").arg(error));
    TSite_Configuration c = Site_Configuration_From_Values(name, values);
    // The image on disk is what the device gets at the next update only if it
    // is rebuilt; one that differs from today's build was made from older settings.
    const QString bank =
        Join_Path(Join_Path(folder, QStringLiteral("bin")), QStringLiteral("bank.bin"));
    // No bank.bin, no warning: an image that was not built yet is not stale.
    if (QFileInfo(bank).isFile()) {
        QByteArray stored;
        // An image that cannot be read within Bin_Image_Size counts as stale as well; otherwise
        // its bytes must equal those built from the record just loaded.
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

// ---- The rules across configurations -----------------------------------------

namespace {

// What every rule looks at: the surveyed configurations, the devices, and the
// IP side worked out once.
struct TSite_View {
    // Pointers into the caller's configuration list, as Extras is into the caller's extras: a view
    // is good only while both stay in place and unchanged.
    QList<const TSite_Configuration *> Routers;     // the surveyed configurations
    QList<const TSite_Configuration *> With_Values; // every one with readable values
    const TSite_Extras *Extras = nullptr;
    // The IP side: each router's subnet, the wires (subnets overlapping under
    // different masks joined), and the scope of its BACnet/IP network: the
    // declaration's join (when it holds the router's address) or the wire,
    // with the UDP port.
    QList<TSubnet> Subnets;                      // every subnet in use, sorted
    // Two subnets are on one wire exactly when their entries here are equal. The number itself is
    // whichever index the merging in Site_View ends on, so read it as a label and not as an order.
    QList<int> Wire;                             // per subnet: the first subnet of its wire
    QMap<const TSite_Configuration *, int> Join; // the join holding the router, or -1
    // A name is added per router, so the length of a list is the number of users;
    // Rule_MSTP_Network reports a number once its list reaches two.
    QMap<quint32, QStringList> MSTP_Networks;    // MS/TP network -> routers
    QMap<quint32, QStringList> IP_Networks;      // BACnet/IP network -> routers
};

// The pairs (i < j, in order) of subnets that overlap under different masks.
// Only subnets under different masks can: each pair of masks looks its subnets
// up by the bits both masks cover, instead of trying every pair of subnets.
QList<QPair<int, int>> Mismatched_Pairs(const QList<TSubnet> &subnets) {
    QMap<quint32, QList<int>> byMask;
    for (int i = 0; i < subnets.size(); ++i)
        byMask[subnets.at(i).Mask] << i;
    QList<QPair<int, int>> pairs;
    // m2 starts after m1, so a pair of masks is tried once and not again the other way round.
    for (auto m1 = byMask.cbegin(); m1 != byMask.cend(); ++m1)
        for (auto m2 = std::next(m1); m2 != byMask.cend(); ++m2) {
            const quint32 common = m1.key() & m2.key();
            QHash<quint32, QList<int>> firsts;
            for (int i : m1.value())
                firsts[subnets.at(i).Network & common] << i;
            for (int j : m2.value())
                for (int i : firsts.value(subnets.at(j).Network & common))
                    pairs.append({qMin(i, j), qMax(i, j)});
        }
    // The pairs come out grouped by mask; sorting puts them in the order of the subnet list, on
    // which the order of the mask-mismatch clashes depends.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

int Subnet_Index(const TSite_View &v, const TSite_Configuration *c) {
    // lower_bound gives the exact place because Site_View put the subnet of each router into the
    // sorted list. For a configuration that is not a router of this view the result would be a
    // mere insertion point.
    return int(std::lower_bound(v.Subnets.cbegin(), v.Subnets.cend(), Subnet_Of(c->Record)) -
               v.Subnets.cbegin());
}

// The scope of a router's BACnet/IP network: (join or -1 - wire, UDP port).
QPair<int, quint16> Scope_Of(const TSite_View &v, const TSite_Configuration *c) {
    // Joins are numbered from 0 up and wires from -1 down (wire 0 gives -1, wire 3 gives -4), so a
    // join and a wire cannot be taken for the same scope.
    const int join = v.Join.value(c, -1);
    const int scope = join >= 0 ? join : -1 - v.Wire.at(Subnet_Index(v, c));
    return {scope, c->Record.IP_Port};
}

TSite_View Site_View(const QList<TSite_Configuration> &configurations, const TSite_Extras &extras) {
    TSite_View v;
    v.Extras = &extras;
    // The loop takes references and stores their addresses; iterating over copies would leave the
    // view with dangling pointers.
    for (const TSite_Configuration &c : configurations) {
        if (c.Has_Values()) v.With_Values << &c;
        if (c.Surveyed()) v.Routers << &c;
    }
    for (const TSite_Configuration *c : v.Routers) {
        v.Subnets << Subnet_Of(c->Record);
        v.MSTP_Networks[c->Record.MSTP_Network] << c->Name;
        v.IP_Networks[c->Record.IP_Network] << c->Name;
        const quint32 address = Ipv4_Value(c->Record.IP_Address);
        int join = -1;
        for (int j = 0; j < extras.Joins.size() && join < 0; ++j)
            for (const TSite_Subnet &s : extras.Joins.at(j).Subnets)
                if (s.Contains(address)) join = j;
        v.Join.insert(c, join);
    }
    // Subnet_Index searches this list with lower_bound and Wire is indexed like it, so sorting and
    // removing duplicates must be finished before either is used.
    std::sort(v.Subnets.begin(), v.Subnets.end());
    v.Subnets.erase(std::unique(v.Subnets.begin(), v.Subnets.end()), v.Subnets.end());
    // Overlapping subnets under different masks are one wire: join them.
    QList<int> parent(v.Subnets.size());
    // Union-find: at first each subnet is its own wire, and each overlapping pair then links two
    // roots.
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&parent](int i) {
        // Halves the path while climbing, so that long chains of overlaps stay cheap to follow.
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (const auto &[i, j] : Mismatched_Pairs(v.Subnets))
        parent[root(i)] = root(j);
    // Roots are read after the last link, since an earlier root may have been hung under another
    // one.
    for (int i = 0; i < v.Subnets.size(); ++i)
        v.Wire << root(i);
    return v;
}

using TRule = void (*)(const TSite_View &, QList<TSite_Clash> *);

// Device instances: configurations, devices and the reserved list.
void Rule_Device_Instance(const TSite_View &v, QList<TSite_Clash> *clashes) {
    QMap<quint32, QStringList> names;
    QMap<quint32, QList<const TSite_Device *>> devices;
    for (const TSite_Configuration *c : v.Routers)
        names[c->Record.Device_Instance] << c->Name;
    for (const TSite_Device &d : v.Extras->Devices)
        devices[d.Instance] << &d;
    QSet<quint32> keys(v.Extras->Reserved.cbegin(), v.Extras->Reserved.cend());
    // Copied before the numbers of configurations and devices are added to `keys`, so that the
    // loop below can still tell which instances are reserved.
    const QSet<quint32> reserved = keys;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        keys.insert(it.key());
    for (auto it = devices.cbegin(); it != devices.cend(); ++it)
        keys.insert(it.key());
    QList<quint32> sorted(keys.cbegin(), keys.cend());
    // A QSet has no order of its own, so the instances are sorted to report them by value.
    std::sort(sorted.begin(), sorted.end());
    for (quint32 instance : sorted) {
        const QStringList users = Sorted_Unique(names.value(instance));
        const QList<const TSite_Device *> devs = devices.value(instance);
        const bool isReserved = reserved.contains(instance);
        // The reserved list counts as one user. One router on a reserved instance makes 1 + 0 + 1
        // = 2 and is a clash; a reserved number nobody uses makes 1 and is passed over, even if
        // the list has it twice.
        if (names.value(instance).size() + devs.size() + (isReserved ? 1 : 0) < 2) continue;
        TSite_Clash d =
            Make_Clash(QStringLiteral("device-instance"), QString::number(instance), users, devs,
                       QStringLiteral("device instance %1 is used by %2")
                           .arg(instance)
                           .arg(Users_Text(users, devs)));
        d.Reserved = isReserved;
        if (isReserved) d.Text += QStringLiteral(" and is in the reserved list");
        *clashes << d;
    }
}

// Device names used by configurations and devices, each exact spelling.
QMap<QString, QMap<QString, QPair<QStringList, QList<const TSite_Device *>>>>
Device_Names(const TSite_View &v) {
    // The outer key is the name in lower case, the inner key its exact spelling. Rule_Device_Name
    // looks at one spelling at a time, Rule_Device_Name_Case at how many spellings share an outer
    // key.
    QMap<QString, QMap<QString, QPair<QStringList, QList<const TSite_Device *>>>> byFolded;
    for (const TSite_Configuration *c : v.Routers) {
        // The name comes from the record, as the image holds it, so two long names that differ
        // only after the kept characters meet here as equal. Empty names are left to
        // Rule_Device_Name_Empty.
        const QString name = Record_Device_Name(c->Record);
        if (!name.isEmpty()) byFolded[name.toLower()][name].first << c->Name;
    }
    for (const TSite_Device &d : v.Extras->Devices)
        if (!d.Name.isEmpty()) byFolded[d.Name.toLower()][d.Name].second << &d;
    return byFolded;
}

// Device names: exactly equal is a clash.
void Rule_Device_Name(const TSite_View &v, QList<TSite_Clash> *clashes) {
    const auto byFolded = Device_Names(v);
    for (auto folded = byFolded.cbegin(); folded != byFolded.cend(); ++folded)
        for (auto exact = folded->cbegin(); exact != folded->cend(); ++exact) {
            // For "ahu", "ahu" and "AHU" the first spelling has two users and is reported; "AHU"
            // has one and is left to the letter-case warning.
            if (exact->first.size() + exact->second.size() < 2) continue;
            const QStringList users = Sorted_Unique(exact->first);
            *clashes << Make_Clash(QStringLiteral("device-name"), exact.key(), users, exact->second,
                                   QStringLiteral("device name \"%1\" is used by %2")
                                       .arg(exact.key(), Users_Text(users, exact->second)));
        }
}

// Device names equal but for letter case: a warning.
void Rule_Device_Name_Case(const TSite_View &v, QList<TSite_Clash> *warnings) {
    const auto byFolded = Device_Names(v);
    for (auto folded = byFolded.cbegin(); folded != byFolded.cend(); ++folded) {
        // Counts spellings, not users: three devices all named "ahu" have one spelling and give no
        // warning.
        if (folded->size() < 2) continue;
        QStringList allNames, spellings;
        QList<const TSite_Device *> allDevices;
        for (auto exact = folded->cbegin(); exact != folded->cend(); ++exact) {
            allNames << exact->first;
            allDevices << exact->second;
            spellings << QStringLiteral("\"%1\"").arg(exact.key());
        }
        const QStringList users = Sorted_Unique(allNames);
        *warnings << Make_Clash(QStringLiteral("device-name-case"), folded.key(), users, allDevices,
                                QStringLiteral("device names %1 differ only in letter case "
                                               "(%2): many front ends take them for one")
                                    .arg(Name_List(spellings), Users_Text(users, allDevices)));
    }
}

void Rule_Device_Name_Empty(const TSite_View &v, QList<TSite_Clash> *clashes) {
    // Trimming makes a name of blanks count as empty; the value is put in quotes so that such
    // blanks can be seen in the report.
    for (const TSite_Configuration *c : v.Routers)
        if (Record_Device_Name(c->Record).trimmed().isEmpty())
            *clashes << Make_Clash(QStringLiteral("device-name-empty"),
                                   QStringLiteral("\"%1\"").arg(Record_Device_Name(c->Record)),
                                   {c->Name}, {},
                                   QStringLiteral("the device name of %1 is empty or blank: a "
                                                  "BACnet device object needs a name")
                                       .arg(c->Name));
}

void Rule_MSTP_Network(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (auto it = v.MSTP_Networks.cbegin(); it != v.MSTP_Networks.cend(); ++it) {
        // Two routers on one MS/TP network number are enough for a clash, whatever their MAC
        // addresses are.
        if (it.value().size() < 2) continue;
        const QStringList users = Sorted_Unique(it.value());
        *clashes << Make_Clash(
            QStringLiteral("mstp-network"), QString::number(it.key()), users, {},
            QStringLiteral("MS/TP network %1 is used by %2").arg(it.key()).arg(Name_List(users)));
    }
}

// A BACnet/IP network number that is also an MS/TP network number.
void Rule_IP_MSTP_Network(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (auto it = v.IP_Networks.cbegin(); it != v.IP_Networks.cend(); ++it) {
        // A router that uses one number on both sides is found as well: it stands in both lists,
        // and Make_Clash then names it once.
        if (!v.MSTP_Networks.contains(it.key())) continue;
        const QStringList ipUsers = Sorted_Unique(it.value());
        const QStringList mstpUsers = Sorted_Unique(v.MSTP_Networks.value(it.key()));
        *clashes << Make_Clash(QStringLiteral("ip-mstp-network"), QString::number(it.key()),
                               ipUsers + mstpUsers, {},
                               QStringLiteral("network %1 is the BACnet/IP network of %2 and the "
                                              "MS/TP network of %3")
                                   .arg(it.key())
                                   .arg(Name_List(ipUsers), Name_List(mstpUsers)));
    }
}

// "A and B (subnet ... port ...); C (subnet ...)": each router with its own segment.
QString Segments_Text(const QList<const TSite_Configuration *> &routers) {
    // Grouping by segment names the routers of one segment together, and the map's order keeps the
    // text the same from run to run.
    QMap<TSegment, QStringList> bySegment;
    for (const TSite_Configuration *c : routers)
        bySegment[Segment_Of(c->Record)] << c->Name;
    QStringList parts;
    for (auto it = bySegment.cbegin(); it != bySegment.cend(); ++it)
        parts << QStringLiteral("%1 (%2)").arg(Name_List(Sorted_Unique(it.value())),
                                               it.key().Text());
    return parts.join(QStringLiteral("; "));
}

// One BACnet/IP network number on different IP segments that no join makes one.
void Rule_IP_Network(const TSite_View &v, QList<TSite_Clash> *clashes) {
    QMap<quint32, QMap<QPair<int, quint16>, QList<const TSite_Configuration *>>> scopes;
    for (const TSite_Configuration *c : v.Routers)
        scopes[c->Record.IP_Network][Scope_Of(v, c)] << c;
    for (auto it = scopes.cbegin(); it != scopes.cend(); ++it) {
        if (it.value().size() < 2) continue;
        QList<const TSite_Configuration *> routers;
        QStringList users;
        for (const auto &scope : it.value())
            for (const TSite_Configuration *c : scope) {
                routers << c;
                users << c->Name;
            }
        *clashes << Make_Clash(QStringLiteral("ip-network"), QString::number(it.key()), users, {},
                               QStringLiteral("BACnet/IP network %1 is used on different IP "
                                              "segments that no BBMD join makes one: %2")
                                   .arg(it.key())
                                   .arg(Segments_Text(routers)));
    }
}

// "A and B (network 1); C (network 2)".
QString Networks_Text(const QMap<quint32, QStringList> &networks, QStringList *users) {
    QStringList parts;
    // Appends to *users besides building the text, so one pass gives the caller both; `users` must
    // not be null.
    for (auto net = networks.cbegin(); net != networks.cend(); ++net) {
        const QStringList names = Sorted_Unique(net.value());
        parts << QStringLiteral("%1 (network %2)").arg(Name_List(names)).arg(net.key());
        *users << names;
    }
    return parts.join(QStringLiteral("; "));
}

// One IP segment outside any join with different BACnet/IP network numbers.
void Rule_Segment_Network(const TSite_View &v, QList<TSite_Clash> *clashes) {
    QMap<TSegment, QMap<quint32, QStringList>> segments;
    // Routers in a join are left out here and checked by Rule_Joined_Network instead, so a wrong
    // number is not reported by both rules.
    for (const TSite_Configuration *c : v.Routers)
        if (v.Join.value(c, -1) < 0)
            segments[Segment_Of(c->Record)][c->Record.IP_Network] << c->Name;
    for (auto it = segments.cbegin(); it != segments.cend(); ++it) {
        if (it.value().size() < 2) continue;
        QStringList users;
        const QString parts = Networks_Text(it.value(), &users);
        *clashes << Make_Clash(QStringLiteral("segment-network"), it.key().Text(), users, {},
                               QStringLiteral("the routers on %1 must share one BACnet/IP network "
                                              "number: %2")
                                   .arg(it.key().Text(), parts));
    }
}

QString Join_Text(const TSite_Join &join) {
    QStringList texts;
    for (const TSite_Subnet &s : join.Subnets)
        texts << s.Text();
    return Name_List(texts);
}

// The routers on the subnets of one join (one UDP port) with different numbers.
void Rule_Joined_Network(const TSite_View &v, QList<TSite_Clash> *clashes) {
    QMap<QPair<int, quint16>, QMap<quint32, QStringList>> joins;
    // Only routers with a join enter, so the first part of the key is a valid index into the joins
    // below; the negative number of a wire could not be used there.
    for (const TSite_Configuration *c : v.Routers)
        if (v.Join.value(c, -1) >= 0) joins[Scope_Of(v, c)][c->Record.IP_Network] << c->Name;
    for (auto it = joins.cbegin(); it != joins.cend(); ++it) {
        if (it.value().size() < 2) continue;
        const TSite_Join &join = v.Extras->Joins.at(it.key().first);
        QStringList users;
        const QString parts = Networks_Text(it.value(), &users);
        *clashes << Make_Clash(
            QStringLiteral("joined-network"),
            QStringLiteral("%1 port %2").arg(Join_Text(join)).arg(it.key().second), users, {},
            QStringLiteral("the routers on %1, port %2, joined into one BACnet/IP network by "
                           "BBMDs (line %3 of %4), must share one BACnet/IP network number: %5")
                .arg(Join_Text(join))
                .arg(it.key().second)
                .arg(join.Line)
                .arg(QLatin1String(Site_Declaration_Name), parts));
    }
}

void Rule_Mask_Mismatch(const TSite_View &v, QList<TSite_Clash> *clashes) {
    QMap<TSubnet, QStringList> users;
    // Mismatched_Pairs gives indices, so the routers are collected per subnet to name them. The
    // subnets of the view come from routers, so neither side of a pair is without names.
    for (const TSite_Configuration *c : v.Routers)
        users[Subnet_Of(c->Record)] << c->Name;
    for (const auto &[i, j] : Mismatched_Pairs(v.Subnets)) {
        const TSubnet &a = v.Subnets.at(i);
        const TSubnet &b = v.Subnets.at(j);
        const QStringList usersA = Sorted_Unique(users.value(a));
        const QStringList usersB = Sorted_Unique(users.value(b));
        *clashes << Make_Clash(
            QStringLiteral("mask-mismatch"),
            QStringLiteral("%1/%2 %3/%4")
                .arg(Dotted_Address(a.Network), Dotted_Address(a.Mask), Dotted_Address(b.Network),
                     Dotted_Address(b.Mask)),
            usersA + usersB, {},
            QStringLiteral("%1 (%2) and %3 (%4) overlap under different masks: one of the "
                           "masks is wrong")
                .arg(a.Text(), Name_List(usersA), b.Text(), Name_List(usersB)));
    }
}

void Rule_IP_Address(const TSite_View &v, QList<TSite_Clash> *clashes) {
    // Keyed by the numeric address, which puts the clashes in address order rather than in the
    // order of the dotted text.
    QMap<quint32, QStringList> addresses;
    for (const TSite_Configuration *c : v.Routers)
        addresses[Ipv4_Value(c->Record.IP_Address)] << c->Name;
    for (auto it = addresses.cbegin(); it != addresses.cend(); ++it) {
        if (it.value().size() < 2) continue;
        const QStringList users = Sorted_Unique(it.value());
        *clashes << Make_Clash(QStringLiteral("ip-address"), Dotted_Address(it.key()), users, {},
                               QStringLiteral("IP address %1 is used by %2")
                                   .arg(Dotted_Address(it.key()), Name_List(users)));
    }
}

// The address blocks no device can use as its own: "this network", loopback,
// multicast and the reserved block with the limited broadcast.
QString Reserved_Block(quint32 address) {
    const quint32 first = address >> 24;
    if (first == 0) return QStringLiteral("0.0.0.0/8 (this network)");
    if (first == 127) return QStringLiteral("127.0.0.0/8 (loopback)");
    if (first >= 224 && first < 240) return QStringLiteral("224.0.0.0/4 (multicast)");
    if (first >= 240) return QStringLiteral("240.0.0.0/4 (reserved, with the broadcast address)");
    return {};
}

void Rule_IP_Address_Reserved(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (const TSite_Configuration *c : v.Routers) {
        const quint32 address = Ipv4_Value(c->Record.IP_Address);
        const QString block = Reserved_Block(address);
        if (block.isEmpty()) continue;
        *clashes << Make_Clash(QStringLiteral("ip-address-reserved"), Dotted_Address(address),
                               {c->Name}, {},
                               QStringLiteral("IP address %1 of %2 lies in %3: no device can "
                                              "use it as its own")
                                   .arg(Dotted_Address(address), c->Name, block));
    }
}

// "network" or "broadcast" when the address is its subnet's own or broadcast
// address under a contiguous mask with room for hosts; else empty.
QString Subnet_Role(quint32 address, quint32 mask) {
    const quint32 hosts = ~mask;
    if (mask == 0 || (hosts & (hosts + 1)) != 0 || hosts <= 1) return {};
    if ((address & hosts) == 0) return QStringLiteral("network");
    if ((address & hosts) == hosts) return QStringLiteral("broadcast");
    return {};
}

void Rule_IP_Address_Subnet(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (const TSite_Configuration *c : v.Routers) {
        const quint32 address = Ipv4_Value(c->Record.IP_Address);
        const QString role = Subnet_Role(address, Ipv4_Value(c->Record.IP_Mask));
        // Masks that Subnet_Role does not judge give no role and so no clash here; a zero mask is
        // reported by Rule_Mask_Zero instead.
        if (role.isEmpty()) continue;
        *clashes << Make_Clash(
            QStringLiteral("ip-address-subnet"), Dotted_Address(address), {c->Name}, {},
            QStringLiteral("IP address %1 of %2 is the %3 address of its "
                           "%4: no device can carry it")
                .arg(Dotted_Address(address), c->Name, role, Subnet_Of(c->Record).Text()));
    }
}

void Rule_Mask_Zero(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (const TSite_Configuration *c : v.Routers)
        if (Ipv4_Value(c->Record.IP_Mask) == 0)
            *clashes << Make_Clash(QStringLiteral("mask-zero"), QStringLiteral("0.0.0.0"),
                                   {c->Name}, {},
                                   QStringLiteral("the subnet mask of %1 is 0.0.0.0: every "
                                                  "address would be on its own wire")
                                       .arg(c->Name));
}

// Gateways outside their subnet.
void Rule_Gateway_Subnet(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (const TSite_Configuration *c : v.Routers) {
        const TBin_Record &r = c->Record;
        const quint32 mask = Ipv4_Value(r.IP_Mask);
        if (!c->Gateway_In_Use ||
            (Ipv4_Value(r.IP_Gateway) & mask) == (Ipv4_Value(r.IP_Address) & mask))
            continue;
        *clashes << Make_Clash(
            QStringLiteral("gateway-subnet"), Dotted_Address(r.IP_Gateway), {c->Name}, {},
            QStringLiteral("gateway %1 of %2 is outside its subnet %3 mask %4")
                .arg(Dotted_Address(r.IP_Gateway), c->Name,
                     Dotted_Address(Ipv4_Value(r.IP_Address) & mask), Dotted_Address(r.IP_Mask)));
    }
}

// A gateway in its subnet that is the subnet's own or broadcast address.
void Rule_Gateway_Address(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (const TSite_Configuration *c : v.Routers) {
        const TBin_Record &r = c->Record;
        const quint32 mask = Ipv4_Value(r.IP_Mask);
        const quint32 gateway = Ipv4_Value(r.IP_Gateway);
        // Gateways outside the subnet are passed over, because Rule_Gateway_Subnet reports them; a
        // router's gateway thus appears in one of the two rules at most.
        if (!c->Gateway_In_Use || (gateway & mask) != (Ipv4_Value(r.IP_Address) & mask)) continue;
        const QString role = Subnet_Role(gateway, mask);
        if (role.isEmpty()) continue;
        *clashes << Make_Clash(
            QStringLiteral("gateway-address"), Dotted_Address(gateway), {c->Name}, {},
            QStringLiteral("gateway %1 of %2 is the %3 address of its %4: no "
                           "router can carry it")
                .arg(Dotted_Address(gateway), c->Name, role, Subnet_Of(r).Text()));
    }
}

void Rule_Port_Zero(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (const TSite_Configuration *c : v.Routers)
        if (c->Record.IP_Port == 0)
            *clashes << Make_Clash(QStringLiteral("port-zero"), QStringLiteral("0"), {c->Name}, {},
                                   QStringLiteral("the UDP port of %1 is 0, which no BACnet/IP "
                                                  "device can use")
                                       .arg(c->Name));
}

// The MS/TP trunks: who uses each MAC address on each network.
QMap<quint32, QMap<int, QPair<QStringList, QList<const TSite_Device *>>>>
Trunk_MACs(const TSite_View &v) {
    // Network, then MAC, then the configurations and the devices that use it. The maps are
    // ordered, which Rule_Max_Master needs to find the highest address last.
    QMap<quint32, QMap<int, QPair<QStringList, QList<const TSite_Device *>>>> macs;
    for (const TSite_Configuration *c : v.Routers)
        macs[c->Record.MSTP_Network][c->Record.MSTP_MAC].first << c->Name;
    for (const TSite_Device &d : v.Extras->Devices)
        macs[d.Network][d.MAC].second << &d;
    return macs;
}

void Rule_MSTP_MAC(const TSite_View &v, QList<TSite_Clash> *clashes) {
    const auto macs = Trunk_MACs(v);
    for (auto net = macs.cbegin(); net != macs.cend(); ++net)
        for (auto mac = net->cbegin(); mac != net->cend(); ++mac) {
            // Routers and listed devices count together, so one of each on MAC 5 of network 100 is
            // a clash, with the value "100:5".
            if (mac->first.size() + mac->second.size() < 2) continue;
            const QStringList users = Sorted_Unique(mac->first);
            *clashes << Make_Clash(QStringLiteral("mstp-mac"),
                                   QStringLiteral("%1:%2").arg(net.key()).arg(mac.key()), users,
                                   mac->second,
                                   QStringLiteral("MAC address %1 is used twice on MS/TP network "
                                                  "%2: by %3")
                                       .arg(mac.key())
                                       .arg(net.key())
                                       .arg(Users_Text(users, mac->second)));
        }
}

void Rule_Max_Master(const TSite_View &v, QList<TSite_Clash> *clashes) {
    const auto macs = Trunk_MACs(v);
    for (const TSite_Configuration *c : v.Routers) {
        const TBin_Record &r = c->Record;
        // The highest master on the trunk other than the router itself.
        int highest = -1;
        QStringList names;
        QList<const TSite_Device *> devs;
        const auto trunk = macs.value(r.MSTP_Network);
        for (auto mac = trunk.cbegin(); mac != trunk.cend(); ++mac) {
            // MS/TP masters have MAC addresses 0 to 127; higher ones are slaves, which do not take
            // part in passing the token, so Max Master need not reach them.
            if (mac.key() > 127) continue;
            // The router's own name is taken out, but a listed device on the router's own MAC
            // address still counts as another master.
            QStringList others = mac->first;
            others.removeAll(c->Name);
            if (others.isEmpty() && mac->second.isEmpty()) continue;
            // Keys come in ascending order, so the last one that gets this far is the highest and
            // overwrites the ones before.
            highest = mac.key();
            names = others;
            devs = mac->second;
        }
        // Alone on its trunk, the router keeps -1 and passes. With Max Master 20 and others on 5,
        // 35 and 130, `highest` is 35 and the clash names the users of 35.
        if (highest <= int(r.MSTP_Max_Master)) continue;
        *clashes << Make_Clash(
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
}

QMap<quint32, QList<const TSite_Device *>> Devices_By_Network(const TSite_View &v) {
    // Devices of a network stay in the order of the devices list, so the line numbers in the texts
    // follow that list.
    QMap<quint32, QList<const TSite_Device *>> byNetwork;
    for (const TSite_Device &d : v.Extras->Devices)
        byNetwork[d.Network] << &d;
    return byNetwork;
}

// "the devices on lines 3 and 4 of the devices list".
QString Device_Lines_Text(const QList<const TSite_Device *> &devices) {
    QStringList lines;
    for (const TSite_Device *d : devices)
        lines << QString::number(d->Line);
    return devices.size() == 1
               ? QStringLiteral("the device on line %1 of the devices list").arg(lines.first())
               : QStringLiteral("the devices on lines %1 of the devices list")
                     .arg(Name_List(lines));
}

// Devices listed on a network that is a BACnet/IP network of the site.
void Rule_Devices_IP_Network(const TSite_View &v, QList<TSite_Clash> *clashes) {
    const auto byNetwork = Devices_By_Network(v);
    for (auto it = byNetwork.cbegin(); it != byNetwork.cend(); ++it) {
        // IP_Networks holds the numbers of the surveyed routers, so a number that stands only in a
        // configuration that was not surveyed does not lead to this clash.
        if (!v.IP_Networks.contains(it.key())) continue;
        const QStringList users = Sorted_Unique(v.IP_Networks.value(it.key()));
        *clashes << Make_Clash(
            QStringLiteral("devices-ip-network"), QString::number(it.key()), users, it.value(),
            QStringLiteral("%1 %2 on network %3, which is the BACnet/IP "
                           "network of %4, not an MS/TP trunk")
                .arg(Device_Lines_Text(it.value()),
                     it.value().size() == 1 ? QStringLiteral("is") : QStringLiteral("are"))
                .arg(it.key())
                .arg(Name_List(users)));
    }
}

// Devices listed on an MS/TP network that no configuration leads to (one whose
// settings fail a check still says where its router is meant to lead).
void Rule_Devices_No_Router(const TSite_View &v, QList<TSite_Clash> *clashes) {
    QSet<quint32> led;
    for (const TSite_Configuration *c : v.With_Values)
        led.insert(c->Record.MSTP_Network);
    const auto byNetwork = Devices_By_Network(v);
    for (auto it = byNetwork.cbegin(); it != byNetwork.cend(); ++it) {
        // Devices on a BACnet/IP network number are reported by Rule_Devices_IP_Network already
        // and are not reported a second time.
        if (led.contains(it.key()) || v.IP_Networks.contains(it.key())) continue;
        *clashes << Make_Clash(
            QStringLiteral("devices-no-router"), QString::number(it.key()), {}, it.value(),
            QStringLiteral("%1 %2 on MS/TP network %3, to which no router of "
                           "the site leads")
                .arg(Device_Lines_Text(it.value()),
                     it.value().size() == 1 ? QStringLiteral("is") : QStringLiteral("are"))
                .arg(it.key()));
    }
}

// The joins the routers sit on: each subnet needs a BBMD.
void Note_BBMD(const TSite_View &v, QList<TSite_Clash> *notes) {
    QMap<int, QMap<quint32, QStringList>> joins;
    // The map gets its entries from routers, so a declared join on which no surveyed router sits
    // gives no note.
    for (const TSite_Configuration *c : v.Routers)
        if (const int join = v.Join.value(c, -1); join >= 0)
            joins[join][c->Record.IP_Network] << c->Name;
    for (auto it = joins.cbegin(); it != joins.cend(); ++it) {
        const TSite_Join &join = v.Extras->Joins.at(it.key());
        QStringList users;
        for (const QStringList &names : it.value())
            users << names;
        // More than one number can stand here: when the joined routers disagree,
        // Rule_Joined_Network reports that as a clash and this note still lists the numbers found.
        QStringList numbers;
        for (auto net = it.value().cbegin(); net != it.value().cend(); ++net)
            numbers << QString::number(net.key());
        *notes << Make_Clash(
            QStringLiteral("bbmd"), Join_Text(join), users, {},
            QStringLiteral("%1 form one BACnet/IP network (%2) only through "
                           "BBMDs: each of these subnets needs a BBMD whose "
                           "broadcast distribution table lists the others; the "
                           "routers' settings do not carry one")
                .arg(Join_Text(join), QStringLiteral("network ") + Name_List(numbers)));
    }
}

} // namespace

void Site_Clashes(const QList<TSite_Configuration> &configurations, const TSite_Extras &extras,
                  QList<TSite_Clash> *clashesOut, QList<TSite_Clash> *warningsOut,
                  QList<TSite_Clash> *notesOut) {
    // Built once and shared by the rules. It points into `configurations` and `extras`, which must
    // stay untouched until the last rule has run.
    const TSite_View view = Site_View(configurations, extras);
    // The clash rules in the order they are reported.
    static const TRule rules[] = {Rule_Device_Instance,
                                  Rule_Device_Name,
                                  Rule_Device_Name_Empty,
                                  Rule_MSTP_Network,
                                  Rule_IP_MSTP_Network,
                                  Rule_IP_Network,
                                  Rule_Segment_Network,
                                  Rule_Joined_Network,
                                  Rule_Mask_Mismatch,
                                  Rule_IP_Address,
                                  Rule_IP_Address_Reserved,
                                  Rule_IP_Address_Subnet,
                                  Rule_Mask_Zero,
                                  Rule_Gateway_Subnet,
                                  Rule_Gateway_Address,
                                  Rule_Port_Zero,
                                  Rule_MSTP_MAC,
                                  Rule_Max_Master,
                                  Rule_Devices_IP_Network,
                                  Rule_Devices_No_Router};
    QList<TSite_Clash> clashes, warnings, notes;
    // The rules append to the same list, so the order of the array is the order of the clashes. A
    // new clash rule takes effect by being added there.
    for (TRule rule : rules)
        rule(view, &clashes);
    Rule_Device_Name_Case(view, &warnings);
    Note_BBMD(view, &notes);
    // The caller's lists are replaced, not added to, and a null pointer drops that kind of
    // finding; Sheet_Clashes passes null for the warnings this way.
    if (clashesOut) *clashesOut = clashes;
    if (warningsOut) *warningsOut = warnings;
    if (notesOut) *notesOut = notes;
}

// Needs State, Name and Record as Read_Site_Configuration filled them, so Survey_Site calls it
// directly afterwards. When the folder or file could not be read, the history fields keep what
// they had.
void Read_Site_History(const QString &projects, TSite_Configuration *c) {
    if (c->State == TSite_Configuration::Status::Cannot_Read) return;
    // Today's image, from the settings read already: the configuration's record,
    // or the image of one without settings; none when they cannot be read.
    QByteArray today;
    if (c->State == TSite_Configuration::Status::No_Settings)
        today = Image_From_ParGen_Bytes(nullptr, nullptr);
    else if (c->State != TSite_Configuration::Status::Unreadable)
        today = Record_Image(c->Record);
    // Only the last update is shown: the history is read from its end back to it.
    Read_Last_Update(Join_Path(projects, c->Name), today, &c->Last_Update, &c->History_Skipped,
                     &c->History_Error);
}

bool Survey_Site(const QString &projects, const TSite_Extras &extras, TSite_Report *report,
                 QString *error) {
    const QFileInfo info(projects);
    if (!info.isDir() || !QDir(projects).isReadable()) {
        // isDir() is false both for a path with nothing there and for a plain file, so exists()
        // picks the message.
        if (error)
            *error = info.exists() ? QStringLiteral("is not a readable folder")
                                   : QStringLiteral("no such folder");
        return false;
    }
    // A copy, because the joins come from the folder's own declaration: whatever the caller put
    // into Joins is replaced, and the caller's extras stay as they were.
    TSite_Extras site = extras;
    if (!Read_Site_Declaration(projects, &site.Joins, error)) return false;
    TSite_Report result;
    QStringList names = List_Configurations(projects);
    // Sorted here so that the report's configurations, and the rules that go through them one by
    // one, follow the name order.
    std::sort(names.begin(), names.end());
    for (const QString &name : names) {
        result.Configurations << Read_Site_Configuration(projects, name);
        // last() is the configuration just appended, so the history goes straight into the
        // report's own copy.
        Read_Site_History(projects, &result.Configurations.last());
    }
    // Runs after the list is complete: the rules hold pointers into it, which a further append
    // could invalidate.
    Site_Clashes(result.Configurations, site, &result.Clashes, &result.Warnings, &result.Notes);
    if (report) *report = result;
    return true;
}

QList<quint32> Site_Next_Free(const QList<TSite_Configuration> &configurations,
                              const TSite_Extras &extras, TSite_Next what, int count,
                              std::optional<quint32> from) {
    QSet<quint32> used;
    const bool instance = what == TSite_Next::Instance;
    std::optional<quint32> highest; // of the kind asked for, among the configurations
    for (const TSite_Configuration &c : configurations) {
        // Having values is enough, so the numbers of a configuration that fails a check are left
        // alone too.
        if (!c.Has_Values()) continue;
        const TBin_Record &r = c.Record;
        if (instance) {
            used.insert(r.Device_Instance);
        } else {
            // BACnet network numbers are one space for the whole site, so a number used on either
            // side is taken, whichever kind is asked for.
            used.insert(r.IP_Network);
            used.insert(r.MSTP_Network);
        }
        const quint32 own = what == TSite_Next::Instance       ? r.Device_Instance
                            : what == TSite_Next::MSTP_Network ? r.MSTP_Network
                                                               : r.IP_Network;
        // Only the kind asked for moves `highest`, so a search for MS/TP numbers goes on after the
        // highest MS/TP number and not after a BACnet/IP one.
        highest = std::max(highest.value_or(own), own);
    }
    // Numbers of listed devices are skipped when they are met but do not move `highest`, so they
    // do not shift where the search begins.
    for (const TSite_Device &d : extras.Devices)
        used.insert(instance ? d.Instance : d.Network);
    if (instance)
        for (quint32 r : extras.Reserved)
            used.insert(r);
    const quint32 lowest = instance ? 0 : 1;
    const quint32 last = instance ? 4194302 : 65534;
    // `from` wins, then the place after the highest, then the lowest. With the configurations on
    // instances 100, 101 and 105, a count of 3 gives 106, 107 and 108; the gap is offered when
    // `from` is 102, which gives 102, 103 and 104.
    const quint32 first = from ? std::max(*from, lowest) : highest ? *highest + 1 : lowest;
    QList<quint32> free;
    // The result can be shorter than `count`, or empty, when the range ends first: after 65534 no
    // network number is left.
    for (quint32 v = first; v <= last && free.size() < count; ++v)
        if (!used.contains(v)) free << v;
    return free;
}

// ---- The sheet -------------------------------------------------------------

QStringList Site_Sheet_Header() {
    // Each key has a column of its own, the parts of an address too. Read_Sheet finds the columns
    // again by these exact titles.
    QStringList header{QStringLiteral("Name")};
    for (const TParGen_Key &key : ParGen_Keys)
        header << QString::fromLatin1(key.Key);
    return header;
}

QByteArray Site_Sheet(const QList<TSite_Configuration> &configurations, QChar separator) {
    QList<QStringList> rows{Site_Sheet_Header()};
    for (const TSite_Configuration &c : configurations) {
        if (!c.Has_Values()) continue;
        // With the defaults filled in no value is absent, so the dereferences below need no test.
        ParGen_Values shown = ParGen_With_Defaults(c.Values);
        shown[PG_MSTP_Baud] = Sheet_List_Text(*shown[PG_MSTP_Baud], Baud_List);
        shown[PG_MSTP_Par] = Sheet_List_Text(*shown[PG_MSTP_Par], Parity_List);
        QStringList row{Cell_Text(c.Name)};
        // The values go out in key order, which has to be the order of the titles in
        // Site_Sheet_Header.
        for (const auto &value : shown)
            row << Cell_Text(*value);
        rows << row;
    }
    return Csv_Bytes(rows, separator);
}

namespace {

// Whether the bytes begin with the sheet's header (either separator, quoted or
// not, as a spreadsheet writes it back).
bool Is_Site_Sheet(const QByteArray &bytes) {
    // Only the first line is parsed, so a large file costs no more than its header. A text without
    // a line end is taken whole.
    qsizetype end = bytes.indexOf('\n');
    const QByteArray first = end < 0 ? bytes : bytes.left(end + 1);
    QList<TCsv_Record> records;
    if (!Parse_Csv(first, &records, nullptr, Csv_Separator(first)) || records.isEmpty())
        return false;
    // Titles and their order must match exactly; a sheet with a column added or moved is not
    // recognised and needs force to be replaced.
    return records.first().Fields == Site_Sheet_Header();
}

// The path with its folder's links resolved (the file itself need not exist).
QString Resolved_Path(const QString &path) {
    const QFileInfo info(path);
    // Resolving the folder lets a target reached through a link be compared with the canonical
    // projects folder. For a folder that does not exist the result is empty and the absolute path
    // has to do.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : Join_Path(folder, info.fileName());
}

} // namespace

QString Site_Output_Problem(const QString &target, const QString &projects, const QString &what,
                            bool force, const std::function<bool(const QByteArray &)> &ours,
                            const QString &notOurs) {
    const QFileInfo out(target);
    // Folders, the declaration and files inside configuration folders are refused before `force`
    // is looked at, so force does not open them.
    if (out.isDir()) return QStringLiteral("is a folder");
    // A configuration's own files and the site declaration are never written over.
    const QString resolved = Resolved_Path(target);
    const QString root = QFileInfo(projects).canonicalFilePath();
    if (!root.isEmpty()) {
        if (resolved == Join_Path(root, QLatin1String(Site_Declaration_Name)))
            return QStringLiteral("is the site declaration; %1 is not written there").arg(what);
        // The trailing slash ties the match to whole folder names: a configuration AHU1 does not
        // block a file named AHU10.csv beside it.
        for (const QString &name : List_Configurations(root))
            if (resolved.startsWith(Join_Path(root, name) + u'/'))
                return QStringLiteral("is inside the configuration folder %1; %2 is not "
                                      "written there")
                    .arg(name, what);
    }
    // A broken link does not exist for exists(), yet the name is taken, so it goes on to the
    // plain-file test and is refused there.
    if (!out.exists() && !out.isSymLink()) return {};
    if (!out.isFile()) return QStringLiteral("is not a plain file; it is not replaced");
    if (force) return {};
    QByteArray bytes;
    // Reading is bounded at 16 MiB (16 * 1024 * 1024 bytes); a file that fails to read counts as
    // not one of ours.
    if (!Read_File_Bounded(target, 16 * 1024 * 1024, &bytes, nullptr) || !ours(bytes))
        return QStringLiteral("exists and is not %1; it is not replaced without --force")
            .arg(notOurs);
    return {};
}

QString Sheet_Target_Problem(const QString &target, const QString &projects, bool force) {
    return Site_Output_Problem(
        target, projects, QStringLiteral("the sheet"), force, Is_Site_Sheet,
        QStringLiteral("a sheet of site --csv (its first line is not the sheet's header)"));
}

namespace {

// The dialog's device-name rule for a name the sheet gives: lower case, at
// most 15 characters. Empty with *problem when the device cannot store it.
QString Device_Name_Rule(const QString &name, QString *problem) {
    // The whole name is checked, also the part beyond 15 characters that is cut off afterwards.
    for (QChar c : name)
        if (c.unicode() > 0xFF) {
            *problem = QStringLiteral("the device name holds \"%1\", which the device cannot "
                                      "store (one byte a character, Latin-1)")
                           .arg(c);
            return {};
        }
    // "Lüfter-Zentrale-1", for example, becomes "lüfter-zentrale". An empty name gives an empty
    // result without a problem, so callers must test *problem and not the result.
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

// ---- Import, gathering: the sheet's cells --------------------------------------

struct TSheet_Row {
    // The line in the file, kept for messages: rows without text are dropped, so a row's index
    // does not tell its line.
    int Line = 0;
    QStringList Cells;   // each cell's value: "'" taken off, or blanks taken off
    QStringList Trimmed; // the columns whose blanks were taken off
};

struct TSheet_Table {
    QStringList Header;
    int Name_Column = -1;
    QList<int> Column_Key; // per column: the key it gives, or -1
    // With a header of Name, one key and an ignored column this is 2, so a row that leaves out the
    // last cell is still complete.
    int Needed = 0;        // cells a row must have: up to the last column read
    QList<TSheet_Row> Rows;
    QStringList Ignored; // columns not read
};

bool Read_Sheet(const QByteArray &csv, TSheet_Table *table, QString *error) {
    auto fail = [error](const QString &why) {
        if (error) *error = why;
        return false;
    };
    QList<TCsv_Record> records;
    QString csvError;
    if (!Parse_Csv(csv, &records, &csvError, Csv_Separator(csv))) return fail(csvError);
    // Rows without text carry nothing: blank lines, a spreadsheet's ",,,".
    records.removeIf([](const TCsv_Record &r) {
        return std::all_of(r.Fields.cbegin(), r.Fields.cend(),
                           [](const QString &f) { return f.trimmed().isEmpty(); });
    });
    if (records.isEmpty()) return fail(QStringLiteral("the sheet is empty"));

    // The header: "Name" and keys, each once; other columns are not read.
    TSheet_Table t;
    // takeFirst removes the header, so what remains in `records` is data. A title may carry the
    // leading "'" of a text cell; Cell_Value takes it off before the comparison.
    for (const QString &field : records.takeFirst().Fields)
        t.Header << Cell_Value(field).trimmed();
    t.Column_Key = QList<int>(t.Header.size(), -1);
    for (int col = 0; col < t.Header.size(); ++col) {
        const QString &title = t.Header.at(col);
        int key = -1;
        for (int k = 0; k < ParGen_Count; ++k)
            if (title == QLatin1String(ParGen_Keys[k].Key)) key = k;
        if (title == QLatin1String("Name")) {
            if (t.Name_Column >= 0) return fail(QStringLiteral("the header names \"Name\" twice"));
            t.Name_Column = col;
        } else if (key < 0) {
            // An unknown column is remembered for the import's notes, and `continue` keeps it from
            // raising Needed.
            t.Ignored << title;
            continue;
        } else if (t.Column_Key.contains(key)) {
            return fail(QStringLiteral("the header names \"%1\" twice").arg(title));
        } else {
            t.Column_Key[col] = key;
        }
        t.Needed = col + 1;
    }
    if (t.Name_Column < 0) return fail(QStringLiteral("the header has no \"Name\" column"));

    for (const TCsv_Record &r : records) {
        TSheet_Row row;
        row.Line = r.Line;
        // Fields beyond the header are kept too; Plan_Row refuses the row if one of them holds
        // text.
        for (int col = 0; col < r.Fields.size(); ++col) {
            const QString &cell = r.Fields.at(col);
            // A cell the sheet marked as text is taken exactly.
            if (cell.startsWith(u'\'')) {
                row.Cells << Cell_Value(cell);
                continue;
            }
            // Blanks are taken off in all unmarked cells but noted only for columns that are read.
            // value(col, -1) covers fields past the end of the header.
            row.Cells << cell.trimmed();
            const bool read = col == t.Name_Column || t.Column_Key.value(col, -1) >= 0;
            if (read && cell.trimmed() != cell) row.Trimmed << t.Header.at(col);
        }
        t.Rows << row;
    }
    *table = t;
    return true;
}

// ---- Import, deciding: what each row would write ----------------------------------

// What the rows of a sheet are checked against.
struct TSheet_Context {
    QString Projects;
    QStringList Existing;          // the configurations there, sorted
    // Counted under the folded name, so "Ahu1" and "AHU1" in one sheet are two uses of one name.
    QMap<QString, int> Name_Count; // each name of the sheet (as New compares them)
    // Looked up once per row rather than searched: each existing name as New
    // compares them (to its first place in Existing), and the existing names a
    // spreadsheet reads as a value (the only ones it could have rewritten).
    QHash<QString, int> Existing_Folded;
    QStringList Existing_Value_Like;
};

// Changes only a spreadsheet makes: `old` (as the sheet showed it) rewritten as
// a number, date or time, or a text the sheet changes into one.
QStringList Spreadsheet_Flags(const ParGen_Values &shown, const QList<int> &keys,
                              const QList<QString> &given) {
    // keys[i] and given[i] belong together. The flags are hints that go with the row and do not
    // refuse it.
    QStringList flags;
    for (int i = 0; i < keys.size(); ++i) {
        const int k = keys.at(i);
        // The old value is put into sheet form first, since that is the text a spreadsheet had
        // before it: a baud rate in bit/s, not its position.
        QString old = *shown[k];
        if (k == PG_MSTP_Baud) old = Sheet_List_Text(old, Baud_List);
        if (k == PG_MSTP_Par) old = Sheet_List_Text(old, Parity_List);
        const QString &value = given.at(i);
        const QString key = QLatin1String(ParGen_Keys[k].Key);
        if (Spreadsheet_Could_Make(old, value))
            flags << QStringLiteral("%1: \"%2\" may be \"%3\" as a spreadsheet rewrote it (it read "
                                    "the text as a number, date or time)")
                         .arg(key, value, old);
        else if (k == PG_Device_Name && value != old && Spreadsheet_Reads_As_Value(value))
            flags << QStringLiteral("%1: \"%2\" reads as a number, date or time: a spreadsheet "
                                    "may have turned what was typed into it; a leading \"'\" "
                                    "keeps a cell as typed")
                         .arg(key, value);
    }
    return flags;
}

TSheet_Row_Result Refuse_Row(TSheet_Row_Result row, const QString &why) {
    // Line and Name stay so that the message can be matched to its row; what could be written or
    // shown as a change is emptied.
    row.Result = TSheet_Row_Result::Outcome::Refused;
    row.Message = why;
    row.Changes.clear();
    row.Notes.clear();
    row.Spreadsheet.clear();
    row.Values = ParGen_Values();
    return row;
}

// Why the row's name cannot be a configuration's, or empty.
QString Name_Problem(const TSheet_Context &context, const QString &name, bool *exists) {
    // Tested before the name goes into a path, since the calls below look at the disk under it.
    if (!Is_Plain_Folder_Name(name)) return QStringLiteral("not a plain folder name");
    // All rows with the name are refused, not just the later ones: nothing says which of them is
    // meant.
    if (context.Name_Count.value(Upper_AZ(name)) > 1)
        return QStringLiteral("the sheet names this configuration more than once");
    const QFileInfo folder(Join_Path(context.Projects, name));
    *exists = folder.isDir();
    // A configuration that is there needs no further test; the checks below guard the creation of
    // a new folder.
    if (*exists) return {};
    if (folder.exists())
        return QStringLiteral("%1 is there and is not a folder").arg(folder.filePath());
    if (const int other = context.Existing_Folded.value(Upper_AZ(name), -1); other >= 0)
        return QStringLiteral("differs only in letter case from the configuration \"%1\"")
            .arg(context.Existing.at(other));
    for (const QString &other : context.Existing_Value_Like)
        if (Spreadsheet_Could_Make(other, name))
            return QStringLiteral("may be the configuration \"%1\" as a spreadsheet rewrote its "
                                  "name (it read the name as a number, date or time); nothing "
                                  "is created under this name")
                .arg(other);
    return {};
}

TSheet_Row_Result Plan_Row(const TSheet_Context &context, const TSheet_Table &t,
                           const TSheet_Row &r) {
    TSheet_Row_Result row;
    row.Line = r.Line;
    row.Name = r.Cells.value(t.Name_Column);
    // Cells past the header are tolerated when they are empty, as trailing separators produce
    // them. std::min keeps the start iterator inside a row that is shorter than the header.
    const bool extraText =
        std::any_of(r.Cells.cbegin() + std::min<qsizetype>(r.Cells.size(), t.Header.size()),
                    r.Cells.cend(), [](const QString &c) { return !c.isEmpty(); });
    if (r.Cells.size() < t.Needed || extraText)
        return Refuse_Row(row, QStringLiteral("the row has %1 fields, the header %2")
                                   .arg(r.Cells.size())
                                   .arg(t.Header.size()));
    bool exists = false;
    if (const QString problem = Name_Problem(context, row.Name, &exists); !problem.isEmpty())
        return Refuse_Row(row, problem);
    if (!r.Trimmed.isEmpty())
        row.Notes << QStringLiteral("blanks around %1 were taken off").arg(Name_List(r.Trimmed));

    // What the dialog would show for this configuration, then the sheet's values.
    const QString path = Join_Path(Join_Path(context.Projects, row.Name), ParGen_File_Name);
    // The defaults are the starting point of a new configuration, of a folder without ParGen.xml
    // and of one whose file cannot be read.
    ParGen_Values shown = ParGen_Defaults();
    QByteArray current;
    const bool hasFile = exists && QFileInfo(path).isFile();
    if (hasFile) {
        QString readError;
        ParGen_Values read;
        if (!Read_File_Bounded(path, ParGen_Max_File_Size, &current, &readError) ||
            !Read_ParGen_Bytes(current, &read, &readError)) {
            // Column_Key.count(-1) counts the columns without a key, so the difference is the
            // number of keys given: 24 columns with Name as the only other one give 23. All keys
            // are needed because the old values are not known and defaults would take their place
            // unnoticed.
            if (t.Header.size() - t.Column_Key.count(-1) != ParGen_Count)
                return Refuse_Row(row, QStringLiteral("ParGen.xml cannot be read (%1); a row that "
                                                      "replaces it must give every value")
                                           .arg(readError));
        } else {
            shown = ParGen_With_Defaults(read);
        }
    }
    // Keys the sheet leaves out keep the value shown, so a sheet may carry just Name and the
    // columns to change.
    ParGen_Values values = shown;
    QList<int> keys;
    QList<QString> given;
    for (int col = 0; col < t.Header.size(); ++col)
        if (const int k = t.Column_Key.at(col); k >= 0) {
            values[k] = r.Cells.at(col);
            keys << k;
            given << r.Cells.at(col);
        }
    // Compared before list texts become positions and the name is lowered, because the cells have
    // to be seen as the spreadsheet left them.
    row.Spreadsheet = Spreadsheet_Flags(shown, keys, given);
    // From here on baud rate and parity are positions, the form in which the checks below and
    // ParGen_Bytes receive them.
    values[PG_MSTP_Baud] = Stored_List_Text(*values[PG_MSTP_Baud], Baud_List);
    values[PG_MSTP_Par] = Stored_List_Text(*values[PG_MSTP_Par], Parity_List);
    // A name the sheet does not change is left alone, even if it breaks the rule, so importing
    // other columns does not rewrite it.
    if (*values[PG_Device_Name] != *shown[PG_Device_Name]) {
        QString problem;
        const QString stored = Device_Name_Rule(*values[PG_Device_Name], &problem);
        if (!problem.isEmpty()) return Refuse_Row(row, problem);
        if (stored != *values[PG_Device_Name])
            row.Notes << QStringLiteral("device name \"%1\" is stored as \"%2\" (lower case, "
                                        "at most 15 characters)")
                             .arg(*values[PG_Device_Name], stored);
        values[PG_Device_Name] = stored;
    }

    // The checks see the whole set, kept values included, so a row can be refused for a value that
    // the sheet does not contain.
    if (const auto entry = First_Failing_Check(values, values[PG_EN_GAT] == QStringLiteral("1")))
        return Refuse_Row(row, English_Text(*entry));
    if (const QString problem = Form_Problem(values); !problem.isEmpty())
        return Refuse_Row(row, problem);
    // Tested while planning, so that a value that cannot be saved refuses its row now and not in
    // the middle of the writing.
    for (int k = 0; k < ParGen_Count; ++k)
        if (!Xml_Can_Carry(*values[k]))
            return Refuse_Row(row,
                              QStringLiteral("the value of %1 holds a character that cannot be "
                                             "saved")
                                  .arg(QLatin1String(ParGen_Keys[k].Key)));
    row.Values = values;
    // The bytes are compared, not the values: a file with the same values in another layout, or
    // with values left out, is written anew and can appear as Updated without a single change
    // listed.
    if (hasFile && current == ParGen_Bytes(values)) {
        row.Result = TSheet_Row_Result::Outcome::Unchanged;
        return row;
    }
    // Each change as the sheet shows it: rates in bit/s, parity by name.
    for (int k = 0; k < ParGen_Count; ++k) {
        if (*values[k] == *shown[k]) continue;
        const QStringList *list = k == PG_MSTP_Baud  ? &Baud_List
                                  : k == PG_MSTP_Par ? &Parity_List
                                                     : nullptr;
        row.Changes.append({QString::fromLatin1(ParGen_Keys[k].Key),
                            list ? Sheet_List_Text(*shown[k], *list) : *shown[k],
                            list ? Sheet_List_Text(*values[k], *list) : *values[k]});
    }
    // `exists` is about the folder: a configuration that has one but no ParGen.xml counts as
    // Updated, so Write_Row does not try to create it.
    row.Result = exists ? TSheet_Row_Result::Outcome::Updated : TSheet_Row_Result::Outcome::Created;
    return row;
}

bool Writes(const TSheet_Row_Result &row) {
    return row.Result == TSheet_Row_Result::Outcome::Created ||
           row.Result == TSheet_Row_Result::Outcome::Updated;
}

// Whether the clash was there before the sheet: the same rule and value among
// configurations that already held every one the sheet touches.
bool Clash_Was_There(const TSite_Clash &clash, const QList<TSite_Clash> &before,
                     const QMap<QString, const TSheet_Row_Result *> &planned) {
    // Say A and B shared an address before. If the sheet rewrites B and the address stays, the
    // clash is old; if it gives C the same address, C is planned but not in the old clash, so the
    // clash is new. Configurations without a planned row do not count against it.
    for (const TSite_Clash &b : before) {
        if (b.Rule != clash.Rule || b.Value != clash.Value) continue;
        if (std::all_of(clash.Configurations.cbegin(), clash.Configurations.cend(),
                        [&](const QString &n) {
                            return !planned.contains(n) || b.Configurations.contains(n);
                        }))
            return true;
    }
    return false;
}

// The clashes of the site as it would be that name a configuration the sheet
// creates or changes, each marked when it is there already.
QList<TSite_Clash> Sheet_Clashes(const TSheet_Context &context, const TSite_Extras &extras,
                                 const QList<TSheet_Row_Result> &rows) {
    QMap<QString, const TSheet_Row_Result *> planned;
    // `planned` points into `rows`, which must not change while it is in use. Its names are
    // unique, since rows that share a name are refused.
    for (const TSheet_Row_Result &row : rows)
        if (Writes(row)) planned.insert(row.Name, &row);
    // Without a row to write there can be no new clash, and the whole site need not be read.
    if (planned.isEmpty()) return {};
    QList<TSite_Configuration> before, after;
    // Each configuration is read once and serves both pictures of the site; those with a planned
    // row are left out of `after` and rebuilt from the row's values below.
    for (const QString &name : context.Existing) {
        TSite_Configuration c = Read_Site_Configuration(context.Projects, name);
        before << c;
        if (!planned.contains(name)) after << c;
    }
    for (auto it = planned.cbegin(); it != planned.cend(); ++it)
        after << Site_Configuration_From_Values(it.key(), it.value()->Values);
    // The planned configurations were appended at the end; name order is restored so that the
    // findings come as in a survey.
    std::sort(
        after.begin(), after.end(),
        [](const TSite_Configuration &a, const TSite_Configuration &b) { return a.Name < b.Name; });
    QList<TSite_Clash> was, clashes, result;
    // No warnings are asked for, so they cannot hold an import back.
    Site_Clashes(before, extras, &was, nullptr);
    Site_Clashes(after, extras, &clashes, nullptr);
    for (TSite_Clash &clash : clashes) {
        const bool touched =
            std::any_of(clash.Configurations.cbegin(), clash.Configurations.cend(),
                        [&planned](const QString &n) { return planned.contains(n); });
        // A clash among configurations the sheet does not touch is none of this import's doing and
        // is dropped.
        if (!touched) continue;
        clash.Existing = Clash_Was_There(clash, was, planned);
        result << clash;
    }
    return result;
}

// ---- Import, writing ------------------------------------------------------------

void Write_Row(const QString &projects, TSheet_Row_Result *row, bool *written) {
    const bool create = row->Result == TSheet_Row_Result::Outcome::Created;
    const QString folder = Join_Path(projects, row->Name);
    const QString path = Join_Path(folder, ParGen_File_Name);
    // A row that fails while it is written turns into a refused one, so Refused() can be higher
    // after the writing than it was after the planning.
    auto refuse = [row](const QString &why) {
        row->Result = TSheet_Row_Result::Outcome::Refused;
        row->Message = why;
        row->Changes.clear();
    };
    if (create && Create_Configuration(projects, row->Name) != TNew_Result::Created) {
        refuse(QStringLiteral("the configuration folder %1 cannot be made").arg(folder));
        return;
    }
    QString writeError;
    if (!Save_ParGen_Recorded(path, row->Values, History_Event::Imported, &writeError)) {
        // rmdir removes empty folders only, so a file that did get there is not deleted; "bin"
        // goes first because its parent cannot be removed before it.
        if (create) { // leave no trace of a configuration that was not written
            QDir(folder).rmdir(QStringLiteral("bin"));
            QDir(projects).rmdir(row->Name);
        }
        refuse(writeError); // "Cannot write <path>: <reason>"
        return;
    }
    *written = true;
}

} // namespace

int TSheet_Import::Refused() const {
    return int(std::count_if(Rows.cbegin(), Rows.cend(), [](const TSheet_Row_Result &r) {
        return r.Result == TSheet_Row_Result::Outcome::Refused;
    }));
}

int TSheet_Import::New_Clashes() const {
    // Clashes that were there before are left out, so a site with old mistakes can still take an
    // import.
    return int(std::count_if(Clashes.cbegin(), Clashes.cend(),
                             [](const TSite_Clash &c) { return !c.Existing; }));
}

bool Import_Site_Sheet(const QByteArray &csv, const QString &projects,
                       const TSheet_Import_Options &options, TSheet_Import *resultOut,
                       QString *error) {
    if (!QFileInfo(projects).isDir()) {
        if (error) *error = QStringLiteral("%1: no such folder").arg(projects);
        return false;
    }
    TSheet_Table table;
    if (!Read_Sheet(csv, &table, error)) return false;
    // The joins are then read from the folder, as in Survey_Site, so that an import is judged by
    // the same declaration as a survey.
    TSite_Extras extras = options.Extras;
    if (!Read_Site_Declaration(projects, &extras.Joins, error)) return false;

    TSheet_Context context;
    context.Projects = projects;
    context.Existing = List_Configurations(projects);
    std::sort(context.Existing.begin(), context.Existing.end());
    context.Existing_Folded.reserve(context.Existing.size());
    // Runs backwards so that, where names are equal once folded, the smallest index is inserted
    // last and stays; prepend then gives the second list ascending order.
    for (int i = context.Existing.size() - 1; i >= 0; --i) {
        context.Existing_Folded.insert(Upper_AZ(context.Existing.at(i)), i);
        if (Spreadsheet_Reads_As_Value(context.Existing.at(i)))
            context.Existing_Value_Like.prepend(context.Existing.at(i));
    }
    // Counts the names of all rows before the first one is planned, since Name_Problem needs the
    // final numbers. A row too short to have a name is passed over.
    for (const TSheet_Row &r : table.Rows)
        if (table.Name_Column < r.Cells.size())
            ++context.Name_Count[Upper_AZ(r.Cells.at(table.Name_Column))];

    TSheet_Import result;
    if (!table.Ignored.isEmpty()) {
        QStringList quoted;
        for (const QString &title : table.Ignored)
            quoted << QStringLiteral("\"%1\"").arg(title);
        result.Notes << QStringLiteral("columns not read: %1").arg(Name_List(quoted));
    }
    // All rows are planned before one is written, so each plan sees the folder as it was and the
    // clashes are worked out for the sheet as a whole.
    for (const TSheet_Row &r : table.Rows)
        result.Rows << Plan_Row(context, table, r);
    result.Clashes = Sheet_Clashes(context, extras, result.Rows);

    // All or nothing: a refused row or a new clash holds back every row.
    const bool write = !options.Dry_Run && (result.New_Clashes() == 0 || options.Force) &&
                       (result.Refused() == 0 || options.Partial);
    // Force lets new clashes through and Partial lets good rows through beside refused ones; each
    // lifts its own condition alone. Ten rows with one refused write nothing without Partial, and
    // up to nine with it if no new clash stands in the way.
    if (write)
        for (TSheet_Row_Result &row : result.Rows)
            if (Writes(row)) Write_Row(projects, &row, &result.Written);
    // True says that the sheet could be read and planned, not that anything was written: the
    // caller has to look at Written, Refused() and New_Clashes(). A save that fails does not undo
    // the rows written before it.
    if (resultOut) *resultOut = result;
    return true;
}
