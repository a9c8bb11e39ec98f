// The site declaration site.conf: its lines parsed, the file read, and the
// joins added and taken out as --join and --unjoin edit it.
#include "site/Declaration.h"

#include "base/FileIO.h"
#include "base/XmlTree.h"
#include "state/UComon.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

bool Parse_Subnet_List(const QString &text, QList<TSite_Subnet> *subnets, QString *error) {
    QList<TSite_Subnet> result;
    for (const QString &part : text.split(u',')) {
        const QString item = part.trimmed();
        TSite_Subnet subnet;
        QString why;
        if (!Parse_Ipv4_Subnet(item, &subnet, &why)) {
            if (error) *error = QStringLiteral("\"%1\" %2").arg(item, why);
            return false;
        }
        for (const TSite_Subnet &other : result)
            if (other.Overlaps(subnet)) {
                if (error)
                    *error = QStringLiteral("\"%1\" overlaps %2 in the same list")
                                 .arg(item, other.Text());
                return false;
            }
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
    const QStringList lines = Declaration_Lines(bytes);
    for (int i = 0; i < lines.size(); ++i) {
        TSite_Join join;
        join.Line = i + 1;
        QString why;
        if (!Declaration_Line(lines.at(i), &join.Subnets, &why)) {
            if (error) *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return false;
        }
        if (join.Subnets.isEmpty()) continue;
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

// ---- The hand-over lines ---------------------------------------------------

namespace {

struct TKeyword {
    const char *Name;
    QString TSite_Handover::*Field;
};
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
        if (text.startsWith(name) && (text.size() == name.size() || text.at(name.size()).isSpace()))
            return &k;
    }
    return nullptr;
}

} // namespace

bool Is_Handover_Line(const QString &text) {
    return Keyword_Of(text) != nullptr;
}

bool Parse_Site_Handover(const QByteArray &bytes, TSite_Handover *handover, QString *error) {
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    const QStringList lines = QString::fromUtf8(data).split(u'\n');
    TSite_Handover result;
    QList<const TKeyword *> seen;
    for (int i = 0; i < lines.size(); ++i) {
        QString text = lines.at(i);
        if (const qsizetype hash = text.indexOf(u'#'); hash >= 0) text.truncate(hash);
        text = text.trimmed();
        const TKeyword *k = Keyword_Of(text);
        if (!k) continue;
        const QString value = text.mid(qsizetype(qstrlen(k->Name))).trimmed();
        QString why;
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

QString Handover_Path(const QString &projects, const QString &file) {
    return QDir::isAbsolutePath(file) ? file : Join_Path(projects, file);
}
