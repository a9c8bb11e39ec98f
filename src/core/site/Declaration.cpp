// The site declaration site.conf: its lines parsed, the file read, and the
// joins added and taken out as --join and --unjoin edit it.
#include "site/Declaration.h"

#include "base/FileIO.h"
#include "base/XmlTree.h"
#include "state/UComon.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <climits>

namespace {

// The first group (in order) holding a subnet that overlaps a subnet of an
// earlier group, or -1: groups are a list's items or a declaration's lines.
// Subnets of prefixes are aligned blocks, which nest or lie apart, so one pass
// in address order with the blocks holding the current one on a stack (at most
// 33 deep) finds every overlap: linear in the subnets after the sort, however
// many lines a declaration has.
int First_Overlapping_Group(const QList<TSite_Subnet> &subnets, const QList<int> &groups) {
    QList<qsizetype> order(subnets.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
        const TSite_Subnet &a = subnets.at(x), &b = subnets.at(y);
        if (a.Network != b.Network) return a.Network < b.Network;
        if (a.Mask != b.Mask) return a.Mask < b.Mask; // the larger block first
        return groups.at(x) < groups.at(y);
    });
    struct TOpen {
        quint64 End;
        int Group;
        int Least_Inside; // the least group of the blocks inside it
    };
    QList<TOpen> open;
    int first = -1;
    auto found = [&first](int group) {
        if (first < 0 || group < first) first = group;
    };
    auto close = [&](const TOpen &o) {
        if (o.Least_Inside < o.Group) found(o.Group);
    };
    for (qsizetype i : order) {
        const TSite_Subnet &s = subnets.at(i);
        const int group = groups.at(i);
        while (!open.isEmpty() && open.last().End < s.Network) {
            close(open.last());
            open.removeLast();
        }
        for (TOpen &o : open) { // each holds s
            if (o.Group < group) found(group);
            o.Least_Inside = qMin(o.Least_Inside, group);
        }
        open.append({quint64(s.Network) + ~s.Mask, group, INT_MAX});
    }
    for (const TOpen &o : open)
        close(o);
    return first;
}

} // namespace

bool Parse_Subnet_List(const QString &text, QList<TSite_Subnet> *subnets, QString *error) {
    QList<TSite_Subnet> result;
    QString parseError;
    QStringList items;
    for (const QString &part : text.split(u',')) {
        const QString item = part.trimmed();
        TSite_Subnet subnet;
        QString why;
        if (!Parse_Ipv4_Subnet(item, &subnet, &why)) {
            parseError = QStringLiteral("\"%1\" %2").arg(item, why);
            break;
        }
        result << subnet;
        items << item;
    }
    // The first item that overlaps an earlier one, as the items are read.
    QList<int> positions(result.size());
    for (int i = 0; i < positions.size(); ++i)
        positions[i] = i;
    if (const int item = First_Overlapping_Group(result, positions); item >= 0) {
        for (int other = 0; other < item; ++other)
            if (result.at(other).Overlaps(result.at(item))) {
                if (error)
                    *error = QStringLiteral("\"%1\" overlaps %2 in the same list")
                                 .arg(items.at(item), result.at(other).Text());
                return false;
            }
    }
    if (!parseError.isEmpty()) {
        if (error) *error = parseError;
        return false;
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
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// A declaration line's subnets; false with *why when it is not a join, an
// empty list for a comment or an empty line.
bool Declaration_Line(const QString &line, QList<TSite_Subnet> *subnets, QString *why) {
    QString text = line;
    if (const qsizetype hash = text.indexOf(u'#'); hash >= 0) text.truncate(hash);
    text = text.trimmed();
    subnets->clear();
    if (text.isEmpty()) return true;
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

const char Declaration_Preamble[] =
    "# Site declaration, read by rk40913-tool site for the configurations of this\r\n"
    "# folder. \"join SUBNET,SUBNET[,...]\" (address/prefix length) says that the IP\r\n"
    "# subnets form one BACnet/IP network through BBMDs (BACnet/IP Broadcast\r\n"
    "# Management Devices): the routers on them share one BACnet/IP network number,\r\n"
    "# and each subnet needs a BBMD, which the routers' settings do not provide.\r\n"
    "# Edit with: rk40913-tool site PROJECTS --join SUBNETS | --unjoin SUBNETS\r\n";

QByteArray Declaration_Bytes(const QStringList &lines) {
    return (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
}

} // namespace

bool Parse_Site_Declaration(const QByteArray &bytes, QList<TSite_Join> *joins, QString *error) {
    QList<TSite_Join> result;
    QString lineError;
    const QStringList lines = Declaration_Lines(bytes);
    for (int i = 0; i < lines.size() && lineError.isEmpty(); ++i) {
        TSite_Join join;
        join.Line = i + 1;
        QString why;
        if (!Declaration_Line(lines.at(i), &join.Subnets, &why))
            lineError = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
        else if (!join.Subnets.isEmpty())
            result << join;
    }
    // The first line with a subnet that overlaps one of an earlier line, told as
    // the lines are read: its first such subnet of the first such earlier line.
    QList<TSite_Subnet> all;
    QList<int> lineOf;
    for (const TSite_Join &join : result)
        for (const TSite_Subnet &s : join.Subnets) {
            all << s;
            lineOf << join.Line;
        }
    if (const int line = First_Overlapping_Group(all, lineOf); line >= 0) {
        const TSite_Join &join = *std::find_if(
            result.cbegin(), result.cend(), [line](const TSite_Join &j) { return j.Line == line; });
        for (const TSite_Join &other : result) {
            if (other.Line >= line) break;
            for (const TSite_Subnet &a : other.Subnets)
                for (const TSite_Subnet &b : join.Subnets)
                    if (a.Overlaps(b)) {
                        if (error)
                            *error = QStringLiteral("line %1: %2 overlaps %3 of line %4")
                                         .arg(line)
                                         .arg(b.Text(), a.Text())
                                         .arg(other.Line);
                        return false;
                    }
        }
    }
    if (!lineError.isEmpty()) {
        if (error) *error = lineError;
        return false;
    }
    if (joins) *joins = result;
    return true;
}

bool Read_Site_Declaration_File(const QString &projects, QByteArray *bytes, QString *error) {
    const QString path = Join_Path(projects, QLatin1String(Site_Declaration_Name));
    if (bytes) bytes->clear();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return true;
    QString why;
    TRead_Options noLinks;
    noLinks.No_Links = true;
    File_Fault fault = File_Fault::None;
    if (Read_File_Bounded(path, Xml_Max_File_Size, bytes, &why, noLinks, nullptr, &fault))
        return true;
    // A link is not followed, and neither its target nor what it holds is
    // quoted: it may be any file of the machine.
    if (fault == File_Fault::Link)
        why = QStringLiteral("is a symbolic link; the site declaration is read only from a plain "
                             "file of the folder");
    if (error) *error = why;
    return false;
}

bool Read_Site_Declaration(const QString &projects, QList<TSite_Join> *joins, QString *error) {
    QByteArray bytes;
    QString why;
    if (!Read_Site_Declaration_File(projects, &bytes, &why) ||
        !Parse_Site_Declaration(bytes, joins, &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(
                Join_Path(projects, QLatin1String(Site_Declaration_Name)), why);
        return false;
    }
    return true;
}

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
        if (!Declaration_Line(line, &those, &why)) {
            if (error) *error = why;
            return false;
        }
        bool shares = false;
        for (const TSite_Subnet &a : those)
            for (const TSite_Subnet &b : subnets) {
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
    if (joined.size() < 2) {
        if (error) *error = QStringLiteral("a join needs two subnets or more");
        return false;
    }
    kept << Join_Line(joined);
    if (updated) *updated = Declaration_Bytes(kept);
    return true;
}

bool Unjoin_In_Declaration(const QByteArray &current, const QList<TSite_Subnet> &subnets,
                           QByteArray *updated, QString *error) {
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
