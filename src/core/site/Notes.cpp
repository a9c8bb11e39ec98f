// A configuration's notes.conf: its reader and its writer.
#include "site/Notes.h"

#include "base/FileIO.h"
#include "state/UComon.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

constexpr qint64 Notes_Max_Bytes = 64 * 1024;

// One line of text: a line end in a cell is kept as "\n", a backslash doubled.
QString Escaped_Line(const QString &text) {
    QString line = text;
    // Backslashes are doubled before line ends are replaced; the other way round, the backslash of
    // each new "\n" would be doubled too and read back as text.
    line.replace(u'\\', QLatin1String("\\\\")).replace(u'\n', QLatin1String("\\n"));
    // A CRLF inside a cell thus becomes a single "\n".
    line.remove(u'\r');
    return line;
}

QString Unescaped_Line(const QString &line) {
    QString text;
    for (qsizetype i = 0; i < line.size(); ++i) {
        // A lone backslash at the end of the line has nothing to escape and is kept as it is.
        if (line.at(i) == u'\\' && i + 1 < line.size()) {
            const QChar next = line.at(++i);
            // Reading pairs from the left keeps C:\new intact: it is stored as C:\\new, the pair
            // gives one backslash, and the n after it is plain text.
            text += next == u'n' ? QChar(u'\n') : next;
        } else {
            text += line.at(i);
        }
    }
    return text;
}

} // namespace

TSite_Notes Parse_Site_Notes(const QByteArray &bytes) {
    TSite_Notes notes;
    // Lines with neither key, such as the "#" line the writer puts first, are passed over; if a
    // key is repeated, the last one wins.
    for (QString line : QString::fromUtf8(bytes).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.startsWith(QLatin1String("location ")))
            notes.Location = Unescaped_Line(line.mid(9));
        else if (line.startsWith(QLatin1String("remarks ")))
            notes.Remarks = Unescaped_Line(line.mid(8));
    }
    return notes;
}

QByteArray Site_Notes_Bytes(const TSite_Notes &notes) {
    QString text = QStringLiteral("# The router's notes for the site's sheet and report.\n");
    if (!notes.Location.isEmpty())
        text += QStringLiteral("location ") + Escaped_Line(notes.Location) + u'\n';
    if (!notes.Remarks.isEmpty())
        text += QStringLiteral("remarks ") + Escaped_Line(notes.Remarks) + u'\n';
    return text.toUtf8();
}

// A missing file and one that cannot be read both give empty notes, and no error is reported.
TSite_Notes Read_Site_Notes(const QString &projects, const QString &name) {
    const QString path = Join_Path(Join_Path(projects, name), QLatin1String(Site_Notes_File_Name));
    if (!QFileInfo(path).isFile()) return {};
    QByteArray bytes;
    if (!Read_File_Bounded(path, Notes_Max_Bytes, &bytes, nullptr)) return {};
    return Parse_Site_Notes(bytes);
}

bool Write_Site_Notes(const QString &projects, const QString &name, const TSite_Notes &notes,
                      QString *error) {
    const QString path = Join_Path(Join_Path(projects, name), QLatin1String(Site_Notes_File_Name));
    // Empty notes are stored as no file at all, so clearing both texts removes an existing one.
    if (notes.Location.isEmpty() && notes.Remarks.isEmpty()) {
        // Existence is tested first because QFile::remove returns false for a file that is not
        // there.
        if (!QFileInfo::exists(path) || QFile::remove(path)) return true;
        if (error) *error = QStringLiteral("Cannot remove %1").arg(path);
        return false;
    }
    return Write_File_Atomic(path, Site_Notes_Bytes(notes), error);
}
