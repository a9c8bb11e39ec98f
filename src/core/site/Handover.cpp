// The hand-over lines of site.conf: read beside the joins, never written.
#include "site/Handover.h"

#include "base/FileIO.h"
#include "base/XmlTree.h"
#include "site/Site.h"
#include "state/UComon.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Ties a keyword to the member that receives its text, so one loop in Parse_Site_Handover fills
// every field and a new keyword needs only a member and a table row.
struct TKeyword {
    const char *Name;
    QString TSite_Handover::*Field;
};
const TKeyword Keywords[] = {
    {"name", &TSite_Handover::Name},         {"owner", &TSite_Handover::Owner},
    {"contractor", &TSite_Handover::Contractor}, {"accepted", &TSite_Handover::Accepted},
    {"devices", &TSite_Handover::Devices},   {"reserved", &TSite_Handover::Reserved},
};

// The keyword a line begins with (blank or end after it), or null.
const TKeyword *Keyword_Of(const QString &text) {
    // The character after the keyword must be a blank, so "names X" does not match "name"; the
    // size test comes first because at() may not be called past the end.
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
    // Pointers into Keywords identify a keyword, since Keyword_Of returns the address of its table
    // entry.
    QList<const TKeyword *> seen;
    for (int i = 0; i < lines.size(); ++i) {
        QString text = lines.at(i);
        // A "#" cuts the line wherever it stands, even inside a value: "name Plant #2" gives
        // "Plant".
        if (const qsizetype hash = text.indexOf(u'#'); hash >= 0) text.truncate(hash);
        text = text.trimmed();
        const TKeyword *k = Keyword_Of(text);
        // Join lines, blank lines and unknown words are passed over without an error.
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
    // Assigned only once every line has passed, so a failed parse leaves the caller's struct as it
    // was.
    if (handover) *handover = result;
    return true;
}

bool Read_Site_Handover(const QString &projects, TSite_Handover *handover, QString *error) {
    const QString path = Join_Path(projects, QLatin1String(Site_Declaration_Name));
    if (!QFileInfo::exists(path)) {
        // Clears what the caller's struct held before.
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
    // An empty file is not singled out, so callers test the field first.
    return QDir::isAbsolutePath(file) ? file : Join_Path(projects, file);
}
