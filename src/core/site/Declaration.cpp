// The site declaration site.conf: its lines parsed, the file read, and the
// joins added and taken out as --join and --unjoin edit it.
#include "site/Declaration.h"

#include "base/FileIO.h"
#include "base/XmlTree.h"
#include "state/UComon.h"

#include <QDir>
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
    // Sorting indices instead of the subnets keeps each position paired with its entry in groups,
    // so both lists must have the same length.
    QList<qsizetype> order(subnets.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
        const TSite_Subnet &a = subnets.at(x), &b = subnets.at(y);
        if (a.Network != b.Network) return a.Network < b.Network;
        // At the same network address the shorter prefix has the numerically smaller mask: /8 is
        // 0xFF000000, /16 is 0xFFFF0000. The containing block must come first, or it would not be
        // on the stack when the blocks inside it arrive.
        if (a.Mask != b.Mask) return a.Mask < b.Mask; // the larger block first
        // For equal blocks the lower group goes first, so the later one finds it open and is
        // reported directly.
        return groups.at(x) < groups.at(y);
    });
    struct TOpen {
        quint64 End;
        int Group;
        // Stays INT_MAX while nothing lies inside, so that closing such a block reports nothing.
        int Least_Inside; // the least group of the blocks inside it
    };
    QList<TOpen> open;
    int first = -1;
    // Overlaps turn up in address order, not group order, so the least group seen is kept.
    auto found = [&first](int group) {
        if (first < 0 || group < first) first = group;
    };
    auto close = [&](const TOpen &o) {
        if (o.Least_Inside < o.Group) found(o.Group);
    };
    for (qsizetype i : order) {
        const TSite_Subnet &s = subnets.at(i);
        const int group = groups.at(i);
        // Blocks that end before s begins cannot hold s or a later subnet, so they are closed and
        // dropped. As blocks nest or lie apart, those left on the stack all contain s.
        while (!open.isEmpty() && open.last().End < s.Network) {
            close(open.last());
            open.removeLast();
        }
        // Both comparisons are strict, so overlapping subnets of one group are not reported. Here
        // the inner block is the later one; the opposite case is noted in Least_Inside and decided
        // when the outer block closes.
        for (TOpen &o : open) { // each holds s
            if (o.Group < group) found(group);
            o.Least_Inside = qMin(o.Least_Inside, group);
        }
        open.append({quint64(s.Network) + ~s.Mask, group, INT_MAX});
    }
    // Blocks still open after the last subnet have not yet been checked for an earlier group
    // inside them.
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
    // Each item is a group of its own, so an overlap between two items counts, a repeated subnet
    // included.
    for (int i = 0; i < positions.size(); ++i)
        positions[i] = i;
    // The pass names only the later item of the pair. The loop below looks up the first earlier
    // item it overlaps, for the message.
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
    // The split leaves an empty string after the final line end. Without dropping it, each edit
    // that writes the lines back would add a blank line. Empty input gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// One line of the declaration as read.
struct TDeclaration_Line {
    enum class Kind { Blank, Join, Bbmd } Type = Kind::Blank;
    QList<TSite_Subnet> Subnets; // of a join
    quint16 Port = 47808;        // of a join
    TSite_Bbmd Bbmd;             // of a bbmd line
    // For a bbmd line without a port, Parse_Site_Declaration takes the port of the join above
    // instead.
    bool Port_Given = false;     // the line names its port
};

// "port N" at the end of a join line: 1 to 65535.
bool Port_Number(const QString &text, quint16 *port) {
    bool ok = false;
    const uint n = text.toUInt(&ok);
    // The range is checked before narrowing to 16 bits, where 65536 would turn into 0.
    if (!ok || n < 1 || n > 65535) return false;
    *port = quint16(n);
    return true;
}

// A join or bbmd line, or a blank one (a comment or nothing); false with
// *why when it is neither.
bool Declaration_Line(const QString &line, TDeclaration_Line *parsed, QString *why) {
    QString text = line;
    // A "#" starts a comment wherever it stands, so a join may have a remark behind it.
    if (const qsizetype hash = text.indexOf(u'#'); hash >= 0) text.truncate(hash);
    text = text.trimmed();
    *parsed = {};
    // Hand-over lines share the file but say nothing about joins. Treated as blank they cause no
    // error here, and the join and unjoin edits copy them unchanged; Parse_Site_Handover reads
    // their values.
    if (text.isEmpty() || Is_Handover_Line(text)) return true;
    const QString word = text.section(u' ', 0, 0);
    QString rest = text.mid(word.size()).trimmed();
    // A lone "bbmd" falls through to the general message below, which shows both accepted forms.
    if (word == QLatin1String("bbmd") && !rest.isEmpty()) {
        parsed->Type = TDeclaration_Line::Kind::Bbmd;
        QStringList parts = rest.split(u' ', Qt::SkipEmptyParts);
        // "directed" counts only as the second of exactly two words. In "bbmd directed" it is
        // taken for the address, and another second word leaves two parts and fails the check
        // below.
        if (parts.size() == 2 && parts.at(1) == QLatin1String("directed")) {
            parsed->Bbmd.Directed = true;
            parts.removeLast();
        }
        if (parts.size() != 1) {
            *why = QStringLiteral("\"%1\" is not \"bbmd ADDRESS[:PORT] [directed]\"").arg(text);
            return false;
        }
        parsed->Port_Given = parts.first().contains(u':');
        QString problem;
        if (!Parse_Ipv4_Address_Port(parts.first(), &parsed->Bbmd.Address, &parsed->Bbmd.Port,
                                     &problem)) {
            *why = QStringLiteral("\"%1\" is not \"bbmd ADDRESS[:PORT] [directed]\": %2")
                       .arg(text, problem);
            return false;
        }
        return true;
    }
    if (word != QLatin1String("join") || rest.isEmpty()) {
        *why = QStringLiteral("\"%1\" is not \"join SUBNET,SUBNET[,...] [port N]\" nor "
                              "\"bbmd ADDRESS[:PORT] [directed]\"")
                   .arg(text);
        return false;
    }
    parsed->Type = TDeclaration_Line::Kind::Join;
    const QStringList words = rest.split(u' ', Qt::SkipEmptyParts);
    // The port is recognised only as the last two words, so the subnet list itself may contain
    // blanks after its commas.
    if (words.size() >= 2 && words.at(words.size() - 2) == QLatin1String("port")) {
        if (!Port_Number(words.last(), &parsed->Port)) {
            *why = QStringLiteral("\"%1\" is no UDP port from 1 to 65535").arg(words.last());
            return false;
        }
        parsed->Port_Given = true;
        rest = rest.left(rest.lastIndexOf(QLatin1String("port"))).trimmed();
    }
    if (!Parse_Subnet_List(rest, &parsed->Subnets, why)) return false;
    if (parsed->Subnets.size() < 2) {
        *why = QStringLiteral("a join needs two subnets or more");
        return false;
    }
    return true;
}

// Builds the line from the subnets and port alone. The default port is left out, which
// Declaration_Line reads back as 47808.
QString Join_Line(const QList<TSite_Subnet> &subnets, quint16 port) {
    QStringList texts;
    for (const TSite_Subnet &s : subnets)
        texts << s.Text();
    const QString line = QStringLiteral("join ") + texts.join(u',');
    return port == 47808 ? line : line + QStringLiteral(" port %1").arg(port);
}

// Starts a declaration that was empty before its first join. Each line must begin with "#",
// because Join_In_Declaration parses these lines like those of an existing file.
const char Declaration_Preamble[] =
    "# Site declaration, read by rk40913-tool site for the configurations of this\r\n"
    "# folder. \"join SUBNET,SUBNET[,...] [port N]\" (address/prefix length) says\r\n"
    "# that the IP subnets form one BACnet/IP network on UDP port N (47808 when not\r\n"
    "# given) through BBMDs (BACnet/IP Broadcast Management Devices): the routers on\r\n"
    "# them share one BACnet/IP network number, and each subnet needs a BBMD, named\r\n"
    "# on a line \"bbmd ADDRESS[:PORT] [directed]\" below its join (\"directed\": IP\r\n"
    "# routers forward directed broadcasts to its subnet). site --bdt prints the\r\n"
    "# table each BBMD must hold.\r\n"
    "# Edit with: rk40913-tool site PROJECTS --join SUBNETS | --unjoin SUBNETS\r\n";

// Ends every line with CR LF, the last one too, so a file that came with bare LF or a byte-order
// mark is normalised by its first edit.
QByteArray Declaration_Bytes(const QStringList &lines) {
    return (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
}

} // namespace

bool Parse_Site_Declaration(const QByteArray &bytes, QList<TSite_Join> *joins, QString *error) {
    QList<TSite_Join> result;
    QString lineError;
    const QStringList lines = Declaration_Lines(bytes);
    for (int i = 0; i < lines.size() && lineError.isEmpty(); ++i) {
        auto fail = [&](const QString &why) {
            lineError = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
        };
        TDeclaration_Line line;
        QString why;
        if (!Declaration_Line(lines.at(i), &line, &why)) {
            fail(why);
            break;
        }
        if (line.Type == TDeclaration_Line::Kind::Blank) continue;
        if (line.Type == TDeclaration_Line::Kind::Bbmd) {
            // A bbmd line is attached to the nearest join above it, so one must already exist.
            // Whether its address lies in a subnet of that join is not checked here.
            if (result.isEmpty()) {
                fail(QStringLiteral("a bbmd line belongs below the join of its subnet"));
                break;
            }
            TSite_Bbmd bbmd = line.Bbmd;
            bbmd.Line = i + 1;
            if (!line.Port_Given) bbmd.Port = result.last().Port;
            result.last().Bbmds << bbmd;
            continue;
        }
        TSite_Join join;
        join.Line = i + 1;
        join.Subnets = line.Subnets;
        join.Port = line.Port;
        result << join;
    }
    // The first line with a subnet that overlaps one of an earlier line, told as
    // the lines are read: its first such subnet of the first such earlier line.
    // One sorted pass finds it, however many lines there are.
    QList<TSite_Subnet> all;
    // Runs parallel to all. The line number serves as the group, so subnets of one line are not
    // compared with each other; Parse_Subnet_List has already refused overlaps there.
    QList<int> lineOf;
    for (const TSite_Join &join : result)
        for (const TSite_Subnet &s : join.Subnets) {
            all << s;
            lineOf << join.Line;
        }
    // The search below always finds a join, since lineOf holds only line numbers taken from
    // result.
    if (const int line = First_Overlapping_Group(all, lineOf); line >= 0) {
        const TSite_Join &join = *std::find_if(
            result.cbegin(), result.cend(), [line](const TSite_Join &j) { return j.Line == line; });
        for (const TSite_Join &other : result) {
            // Joins are stored in file order, so from here on no earlier line can follow.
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

// A missing file is no error: it succeeds with empty bytes, which Parse_Site_Declaration turns
// into an empty list of joins.
bool Read_Site_Declaration_File(const QString &projects, QByteArray *bytes, QString *error) {
    const QString path = Join_Path(projects, QLatin1String(Site_Declaration_Name));
    if (bytes) bytes->clear();
    // exists() follows links and is false for one whose target is missing. The second test sends
    // such a link on to the read, which refuses it, instead of passing it off as an absent
    // declaration.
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
    // The text is parsed only if the read succeeded. Either step leaves its reason in why, which
    // gets the file's path put in front.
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
    QList<quint16> ports; // of the joins merged
    QStringList kept, moved;
    bool merging = false; // the bbmd lines below a merged join move with it
    for (const QString &line : lines) {
        TDeclaration_Line parsed;
        QString why;
        if (!Declaration_Line(line, &parsed, &why)) {
            if (error) *error = why;
            return false;
        }
        if (parsed.Type == TDeclaration_Line::Kind::Bbmd) {
            (merging ? moved : kept) << line;
            continue;
        }
        // Comments and blank lines keep their place even below a merged join. They do not reset
        // merging, so a bbmd line after a comment still moves with its join.
        if (parsed.Type == TDeclaration_Line::Kind::Blank) {
            kept << line;
            continue;
        }
        bool shares = false;
        for (const TSite_Subnet &a : parsed.Subnets)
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
        // Set anew at each join line, so the bbmd lines that follow go with the right join.
        merging = shares;
        if (!shares) {
            kept << line;
            continue;
        }
        // A join has a single port, so joins on different ports cannot be merged. The request
        // itself names none and takes over that of the joins it merges with.
        if (!ports.isEmpty() && !ports.contains(parsed.Port)) {
            if (error)
                *error = QStringLiteral("the subnets would join a join on port %1 with one on "
                                        "port %2 (line %3)")
                             .arg(ports.first())
                             .arg(parsed.Port)
                             .arg(lines.indexOf(line) + 1);
            return false;
        }
        ports << parsed.Port;
        // The shared subnets are already in joined and must not be listed twice.
        for (const TSite_Subnet &a : parsed.Subnets)
            if (!joined.contains(a)) joined << a;
    }
    // Counted after merging, so a single subnet is accepted if an existing join already holds it,
    // and refused otherwise.
    if (joined.size() < 2) {
        if (error) *error = QStringLiteral("a join needs two subnets or more");
        return false;
    }
    // The moved bbmd lines must come after the new join, since a bbmd line belongs to the join
    // above it. With nothing merged, ports is empty and the default port applies.
    kept << Join_Line(joined, ports.value(0, 47808)) << moved;
    if (updated) *updated = Declaration_Bytes(kept);
    return true;
}

// Takes the subnets out of whichever joins hold them, so one call may shrink several lines. Each
// requested subnet must be found in some join, otherwise the edit fails and *updated stays
// untouched.
bool Unjoin_In_Declaration(const QByteArray &current, const QList<TSite_Subnet> &subnets,
                           QByteArray *updated, QString *error) {
    // Starts with all requested subnets and loses each one as a join holding it is met; what
    // remains at the end was not joined.
    QList<TSite_Subnet> missing = subnets;
    QStringList kept;
    QList<TSite_Subnet> left; // the subnets the join above still holds
    for (const QString &line : Declaration_Lines(current)) {
        TDeclaration_Line parsed;
        QString why;
        if (!Declaration_Line(line, &parsed, &why)) {
            if (error) *error = why;
            return false;
        }
        if (parsed.Type == TDeclaration_Line::Kind::Bbmd) {
            // left describes the join just above, after the removal, so a BBMD keeps its line only
            // while its address lies in a subnet that is still joined.
            const bool stays = std::any_of(left.cbegin(), left.cend(), [&](const TSite_Subnet &s) {
                return s.Contains(parsed.Bbmd.Address);
            });
            // The leading "#" makes the line a comment for later reads, while its text stays in
            // the file for someone to restore.
            kept << (stays ? line : QStringLiteral("# %1 (its subnet was unjoined)").arg(line));
            continue;
        }
        if (parsed.Type == TDeclaration_Line::Kind::Blank) {
            kept << line;
            continue;
        }
        left.clear();
        for (const TSite_Subnet &a : parsed.Subnets)
            if (subnets.contains(a))
                missing.removeAll(a);
            else
                left << a;
        if (left.size() == parsed.Subnets.size())
            kept << line;
        else if (left.size() >= 2)
            kept << Join_Line(left, parsed.Port);
        else
            left.clear();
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

// ---- The hand-over lines ---------------------------------------------------

namespace {

// Pairs a keyword with the member of TSite_Handover that takes its value, so the parser needs no
// branch per keyword.
struct TKeyword {
    const char *Name;
    QString TSite_Handover::*Field;
};
// A new hand-over field needs a row here; Declaration_Line then accepts its lines too, through
// Is_Handover_Line.
const TKeyword Keywords[] = {
    {"name", &TSite_Handover::Name},
    {"owner", &TSite_Handover::Owner},
    {"contractor", &TSite_Handover::Contractor},
    {"accepted", &TSite_Handover::Accepted},
    {"devices", &TSite_Handover::Devices},
    {"reserved", &TSite_Handover::Reserved},
};

// The keyword a line begins with (blank or end after it), or null.
const TKeyword *Keyword_Of(const QString &text) {
    for (const TKeyword &k : Keywords) {
        const QLatin1String name(k.Name);
        // The check after the name keeps longer words apart: "names X" is not a "name" line. The
        // text must come trimmed, as a leading blank would prevent a match.
        if (text.startsWith(name) && (text.size() == name.size() || text.at(name.size()).isSpace()))
            return &k;
    }
    return nullptr;
}

} // namespace

bool Is_Handover_Line(const QString &text) {
    return Keyword_Of(text) != nullptr;
}

// Picks out the hand-over lines and skips all others, malformed ones included, as judging those is
// left to Parse_Site_Declaration. *handover is written only on success, and keywords that do not
// occur leave their fields empty.
bool Parse_Site_Handover(const QByteArray &bytes, TSite_Handover *handover, QString *error) {
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    const QStringList lines = QString::fromUtf8(data).split(u'\n');
    TSite_Handover result;
    // Holds pointers into Keywords, so comparing addresses is enough to notice a repeated keyword.
    QList<const TKeyword *> seen;
    for (int i = 0; i < lines.size(); ++i) {
        QString text = lines.at(i);
        // The comment is cut before the value is taken, so a value cannot contain "#": "name Plant
        // #2" gives "Plant".
        if (const qsizetype hash = text.indexOf(u'#'); hash >= 0) text.truncate(hash);
        // Also removes the CR that a CR LF line end leaves after the split.
        text = text.trimmed();
        const TKeyword *k = Keyword_Of(text);
        if (!k) continue;
        const QString value = text.mid(qsizetype(qstrlen(k->Name))).trimmed();
        QString why;
        // Reached with "owner" alone or with "owner # later", since the comment is already gone.
        if (value.isEmpty())
            why = QStringLiteral("\"%1\" needs a text after it").arg(QLatin1String(k->Name));
        else if (seen.contains(k))
            why = QStringLiteral("\"%1\" is given twice").arg(QLatin1String(k->Name));
        if (!why.isEmpty()) {
            if (error) *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return false;
        }
        seen << k;
        result.*(k->Field) = value;
    }
    if (handover) *handover = result;
    return true;
}

// Without a declaration file the hand-over is reset to its defaults and the call succeeds, so
// stale values in *handover do not survive.
bool Read_Site_Handover(const QString &projects, TSite_Handover *handover, QString *error) {
    const QString path = Join_Path(projects, QLatin1String(Site_Declaration_Name));
    if (!QFileInfo::exists(path)) {
        if (handover) *handover = {};
        return true;
    }
    QByteArray bytes;
    QString why;
    if (!Read_File_Bounded(path, Xml_Max_File_Size, &bytes, &why) ||
        !Parse_Site_Handover(bytes, handover, &why)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

// A relative name is taken from the projects folder, not from the process's working directory.
QString Handover_Path(const QString &projects, const QString &file) {
    return QDir::isAbsolutePath(file) ? file : Join_Path(projects, file);
}
