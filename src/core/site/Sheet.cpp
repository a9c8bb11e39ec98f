// The sheet of a site's settings written out, and where a site tool may write.
#include "site/Sheet.h"

#include "base/FileIO.h"
#include "projects/Projects.h"
#include "site/Csv.h"
#include "site/Declaration.h"
#include "state/UComon.h"

#include <QFileInfo>

QString Sheet_List_Text(const QString &value, const QStringList &list) {
    // The value is compared with the plain decimal form of each position, so "1" becomes the
    // list's second text, while "01" or " 1" matches nothing and is shown unchanged.
    for (int p = 0; p < list.size(); ++p)
        if (value == QString::number(p)) return list.at(p);
    return value;
}

QString Stored_List_Text(const QString &cell, const QStringList &list) {
    for (int p = 0; p < list.size(); ++p)
        if (cell.compare(list.at(p), Qt::CaseInsensitive) == 0) return QString::number(p);
    return cell;
}

namespace {

// The address column that key `k` begins, or null; `inside` tells whether the
// key is one of an address column's four.
const TSheet_Address_Column *Address_Column_At(int k, bool *inside) {
    // For a column whose First_Key is f, key f gives the column and keys f+1 to f+3 give null with
    // *inside true. Header and rows both rely on that difference: null alone is also the answer
    // for a key outside the address columns, which has a column of its own.
    for (const TSheet_Address_Column &a : Sheet_Address_Columns)
        if (k >= a.First_Key && k < a.First_Key + 4) {
            *inside = true;
            return k == a.First_Key ? &a : nullptr;
        }
    *inside = false;
    return nullptr;
}

} // namespace

QStringList Site_Sheet_Header() {
    QStringList header{QStringLiteral("Name"), QLatin1String(Sheet_Location_Column),
                       QLatin1String(Sheet_Remarks_Column)};
    for (int k = 0; k < ParGen_Count; ++k) {
        bool inside = false;
        if (const TSheet_Address_Column *a = Address_Column_At(k, &inside))
            header << QLatin1String(a->Title);
        else if (!inside)
            header << QString::fromLatin1(ParGen_Keys[k].Key);
    }
    return header;
}

QStringList Site_Sheet_Octet_Header() {
    QStringList header{QStringLiteral("Name")};
    for (const TParGen_Key &key : ParGen_Keys)
        header << QString::fromLatin1(key.Key);
    return header;
}

QByteArray Site_Sheet(const QList<TSite_Configuration> &configurations, QChar separator) {
    QList<QStringList> rows{Site_Sheet_Header()};
    for (const TSite_Configuration &c : configurations) {
        if (!c.Has_Values()) continue;
        // Filling in the defaults before the loop is what lets the values below be dereferenced
        // without a test.
        ParGen_Values shown = ParGen_With_Defaults(c.Values);
        shown[PG_MSTP_Baud] = Sheet_List_Text(*shown[PG_MSTP_Baud], Baud_List);
        shown[PG_MSTP_Par] = Sheet_List_Text(*shown[PG_MSTP_Par], Parity_List);
        QStringList row{Cell_Text(c.Name), Cell_Text(c.Notes.Location), Cell_Text(c.Notes.Remarks)};
        for (int k = 0; k < ParGen_Count; ++k) {
            bool inside = false;
            if (Address_Column_At(k, &inside))
                row << Cell_Text(
                    QStringList{*shown[k], *shown[k + 1], *shown[k + 2], *shown[k + 3]}.join(u'.'));
            else if (!inside)
                row << Cell_Text(*shown[k]);
        }
        rows << row;
    }
    return Csv_Bytes(rows, separator);
}

namespace {

// Whether the bytes begin with the sheet's header (either separator, quoted or
// not, as a spreadsheet writes it back).
bool Is_Site_Sheet(const QByteArray &bytes) {
    qsizetype end = bytes.indexOf('\n');
    const QByteArray first = end < 0 ? bytes : bytes.left(end + 1);
    QList<TCsv_Record> records;
    if (!Parse_Csv(first, &records, nullptr, Csv_Separator(first)) || records.isEmpty())
        return false;
    // Either header marks the file as a sheet, so one with each address over four columns may be
    // replaced without force as well.
    return records.first().Fields == Site_Sheet_Header() ||
           records.first().Fields == Site_Sheet_Octet_Header();
}

// The path with its folder's links resolved (the file itself need not exist).
QString Resolved_Path(const QString &path) {
    const QFileInfo info(path);
    // canonicalFilePath gives an empty text for a folder that does not exist; the plain absolute
    // path is used then. A link in the last part of the path is not followed.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : Join_Path(folder, info.fileName());
}

} // namespace

QString Site_Output_Problem(const QString &target, const QString &projects, const QString &what,
                            bool force, const std::function<bool(const QByteArray &)> &ours,
                            const QString &notOurs) {
    const QFileInfo out(target);
    if (out.isDir()) return QStringLiteral("is a folder");
    // A configuration's own files and the site declaration are never written over.
    const QString resolved = Resolved_Path(target);
    const QString root = QFileInfo(projects).canonicalFilePath();
    if (!root.isEmpty()) {
        if (resolved == Join_Path(root, QLatin1String(Site_Declaration_Name)))
            return QStringLiteral("is the site declaration; %1 is not written there").arg(what);
        // The slash after the name keeps a sibling apart: with a configuration A, "A/x.csv" is
        // refused and "AB.csv" is not.
        for (const QString &name : List_Configurations(root))
            if (resolved.startsWith(Join_Path(root, name) + u'/'))
                return QStringLiteral("is inside the configuration folder %1; %2 is not "
                                      "written there")
                    .arg(name, what);
    }
    // exists() is false for a link whose target is gone, so isSymLink() is asked too; such a link
    // then fails the plain-file test instead of passing as a free name.
    if (!out.exists() && !out.isSymLink()) return {};
    if (!out.isFile()) return QStringLiteral("is not a plain file; it is not replaced");
    if (force) return {};
    QByteArray bytes;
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
