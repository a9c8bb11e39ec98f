// A sheet imported into a site: its cells gathered, each row decided as New and
// the settings dialog decide it, the clashes of the result, then the writing.
#include "site/Import.h"

#include "base/FileIO.h"
#include "base/XmlTree.h"
#include "comm/ParGenChecks.h"
#include "history/History.h"
#include "projects/Projects.h"
#include "site/Csv.h"
#include "site/Names.h"
#include "site/Sheet.h"
#include "site/Survey.h"
#include "state/UComon.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <algorithm>

#include <cerrno>
#include <unistd.h>

using namespace Site_Names;

QString Device_Name_Rule(const QString &name, QString *problem) {
    for (QChar c : name)
        if (c.unicode() > 0xFF) {
            *problem = QStringLiteral("the device name holds \"%1\", which the device cannot "
                                      "store (one byte a character, Latin-1)")
                           .arg(c);
            return {};
        }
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

namespace {

// The value forms only the dialog's check box and lists produce.
QString Form_Problem(const ParGen_Values &values) {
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

// ---- Import, gathering: the sheet's cells --------------------------------------

struct TSheet_Row {
    int Line = 0;
    QStringList Cells;   // each cell's value: "'" taken off, or blanks taken off
    QStringList Trimmed; // the columns whose blanks were taken off
};

struct TSheet_Table {
    QStringList Header;
    int Name_Column = -1;
    int Location_Column = -1, Remarks_Column = -1; // the free columns, or -1
    QList<int> Column_Key;                         // per column: the key it gives, or -1
    QList<int> Column_Address; // per column: the first key of the address it gives whole, or -1
    int Needed = 0;            // cells a row must have: up to the last column read
    QList<TSheet_Row> Rows;
    QStringList Ignored; // columns not read
};

// The bounds of a sheet: its rows with text (the header too), and the fields of
// a record (the 24 columns the import reads and many more the sheet may hold).
constexpr qsizetype Sheet_Max_Rows = 100000;
constexpr int Sheet_Max_Fields = 1000;

bool Read_Sheet(const QByteArray &csv, TSheet_Table *table, QString *error) {
    auto fail = [error](const QString &why) {
        if (error) *error = why;
        return false;
    };
    // Rows without text carry nothing (blank lines, a spreadsheet's ",,,") and
    // are dropped as they are read; the rest are bounded, so that a sheet of
    // any shape costs memory of the order of a site's own.
    QList<TCsv_Record> records;
    QString csvError;
    const bool parsed = Parse_Csv_Each(
        csv,
        [&records, &csvError](TCsv_Record &&r) {
            if (std::all_of(r.Fields.cbegin(), r.Fields.cend(),
                            [](const QString &f) { return f.trimmed().isEmpty(); }))
                return true;
            if (records.size() > Sheet_Max_Rows) {
                csvError = QStringLiteral("line %1: the sheet has more than %2 rows; a site has "
                                          "fewer routers")
                               .arg(r.Line)
                               .arg(Sheet_Max_Rows);
                return false;
            }
            records << std::move(r);
            return true;
        },
        &csvError, Csv_Separator(csv), Sheet_Max_Fields);
    if (!parsed) return fail(csvError);
    if (records.isEmpty()) return fail(QStringLiteral("the sheet is empty"));

    // The header: "Name" and keys, each once; other columns are not read.
    TSheet_Table t;
    for (const QString &field : records.takeFirst().Fields)
        t.Header << Cell_Value(field).trimmed();
    t.Column_Key = QList<int>(t.Header.size(), -1);
    t.Column_Address = QList<int>(t.Header.size(), -1);
    QList<int> given; // every key a column gives, its own or as part of an address
    for (int col = 0; col < t.Header.size(); ++col) {
        const QString &title = t.Header.at(col);
        int key = -1, address = -1;
        for (int k = 0; k < ParGen_Count; ++k)
            if (title == QLatin1String(ParGen_Keys[k].Key)) key = k;
        for (const TSheet_Address_Column &a : Sheet_Address_Columns)
            if (title == QLatin1String(a.Title)) address = a.First_Key;
        const QList<int> keys = address >= 0
                                    ? QList<int>{address, address + 1, address + 2, address + 3}
                                : key >= 0 ? QList<int>{key}
                                           : QList<int>{};
        if (title == QLatin1String("Name")) {
            if (t.Name_Column >= 0) return fail(QStringLiteral("the header names \"Name\" twice"));
            t.Name_Column = col;
        } else if (title == QLatin1String(Sheet_Location_Column) ||
                   title == QLatin1String(Sheet_Remarks_Column)) {
            int &column = title == QLatin1String(Sheet_Location_Column) ? t.Location_Column
                                                                        : t.Remarks_Column;
            if (column >= 0)
                return fail(QStringLiteral("the header names \"%1\" twice").arg(title));
            column = col;
        } else if (keys.isEmpty()) {
            t.Ignored << title;
            continue;
        } else if (std::any_of(keys.cbegin(), keys.cend(),
                               [&given](int k) { return given.contains(k); })) {
            // BACnet_IP_Address and BACnet_IP_IP1 both give the first octet.
            return fail(QStringLiteral("the header gives \"%1\" twice (a column of its own or "
                                       "as part of a whole address)")
                            .arg(title));
        } else {
            given << keys;
            if (address >= 0)
                t.Column_Address[col] = address;
            else
                t.Column_Key[col] = key;
        }
        t.Needed = col + 1;
    }
    if (t.Name_Column < 0) return fail(QStringLiteral("the header has no \"Name\" column"));

    for (const TCsv_Record &r : records) {
        TSheet_Row row;
        row.Line = r.Line;
        for (int col = 0; col < r.Fields.size(); ++col) {
            const QString &cell = r.Fields.at(col);
            // A cell the sheet marked as text is taken exactly.
            if (cell.startsWith(u'\'')) {
                row.Cells << Cell_Value(cell);
                continue;
            }
            row.Cells << cell.trimmed();
            const bool read = col == t.Name_Column || col == t.Location_Column ||
                              col == t.Remarks_Column || t.Column_Key.value(col, -1) >= 0 ||
                              t.Column_Address.value(col, -1) >= 0;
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
    QStringList flags;
    for (int i = 0; i < keys.size(); ++i) {
        const int k = keys.at(i);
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
    if (!Is_Plain_Folder_Name(name)) return QStringLiteral("not a plain folder name");
    if (context.Name_Count.value(Upper_AZ(name)) > 1)
        return QStringLiteral("the sheet names this configuration more than once");
    const QFileInfo folder(Join_Path(context.Projects, name));
    // A configuration folder that is a link (or holds a linked "bin" or
    // "history") would take the files into another folder, another site's
    // perhaps: nothing is written there.
    if (const TConfiguration_Folder_Problem linked =
            Configuration_Folder_Problem(context.Projects, name);
        linked.Found())
        return linked.Why + QStringLiteral("; nothing is written there");
    *exists = folder.isDir();
    if (*exists) return {};
    // A new configuration gets only a name that reads as what it is, and one
    // the file system takes, as New gives it.
    if (const QString problem = Configuration_Name_Problem(name); !problem.isEmpty())
        return problem;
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
    ParGen_Values shown = ParGen_Defaults();
    QByteArray current;
    const bool hasFile = exists && QFileInfo(path).isFile();
    if (hasFile) {
        QString readError;
        ParGen_Values read;
        if (!Read_File_Bounded(path, ParGen_Max_File_Size, &current, &readError) ||
            !Read_ParGen_Bytes(current, &read, &readError)) {
            if (t.Header.size() - t.Column_Key.count(-1) +
                    4 * (t.Header.size() - t.Column_Address.count(-1)) !=
                ParGen_Count)
                return Refuse_Row(row, QStringLiteral("ParGen.xml cannot be read (%1); a row that "
                                                      "replaces it must give every value")
                                           .arg(readError));
        } else {
            shown = ParGen_With_Defaults(read);
        }
    }
    ParGen_Values values = shown;
    QList<int> keys;
    QList<QString> given;
    for (int col = 0; col < t.Header.size(); ++col) {
        if (const int k = t.Column_Key.at(col); k >= 0) {
            values[k] = r.Cells.at(col);
            keys << k;
            given << r.Cells.at(col);
        } else if (const int first = t.Column_Address.at(col); first >= 0) {
            // A whole address: its four parts, each as the dialog's field holds it.
            const QStringList parts = r.Cells.at(col).split(u'.');
            if (parts.size() != 4)
                return Refuse_Row(row, QStringLiteral("%1 \"%2\" is not four numbers separated "
                                                      "by \".\"")
                                           .arg(t.Header.at(col), r.Cells.at(col)));
            for (int i = 0; i < 4; ++i) {
                values[first + i] = parts.at(i);
                keys << first + i;
                given << parts.at(i);
            }
        }
    }
    // The free columns the sheet has; the other keeps what the router has.
    const TSite_Notes notesNow =
        exists ? Read_Site_Notes(context.Projects, row.Name) : TSite_Notes();
    if (t.Location_Column >= 0 || t.Remarks_Column >= 0) {
        TSite_Notes notes = notesNow;
        if (t.Location_Column >= 0) notes.Location = r.Cells.at(t.Location_Column);
        if (t.Remarks_Column >= 0) notes.Remarks = r.Cells.at(t.Remarks_Column);
        row.Site_Notes = notes;
    }
    row.Spreadsheet = Spreadsheet_Flags(shown, keys, given);
    values[PG_MSTP_Baud] = Stored_List_Text(*values[PG_MSTP_Baud], Baud_List);
    values[PG_MSTP_Par] = Stored_List_Text(*values[PG_MSTP_Par], Parity_List);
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

    if (const auto entry = First_Failing_Check(values, values[PG_EN_GAT] == QStringLiteral("1")))
        return Refuse_Row(row, English_Text(*entry));
    if (const QString problem = Form_Problem(values); !problem.isEmpty())
        return Refuse_Row(row, problem);
    for (int k = 0; k < ParGen_Count; ++k)
        if (!Xml_Can_Carry(*values[k]))
            return Refuse_Row(row,
                              QStringLiteral("the value of %1 holds a character that cannot be "
                                             "saved")
                                  .arg(QLatin1String(ParGen_Keys[k].Key)));
    row.Values = values;
    const bool notesSame = !row.Site_Notes || *row.Site_Notes == notesNow;
    if (hasFile && current == ParGen_Bytes(values) && notesSame) {
        row.Result = TSheet_Row_Result::Outcome::Unchanged;
        return row;
    }
    if (!notesSame) {
        if (row.Site_Notes->Location != notesNow.Location)
            row.Changes.append({QLatin1String(Sheet_Location_Column), notesNow.Location,
                                row.Site_Notes->Location});
        if (row.Site_Notes->Remarks != notesNow.Remarks)
            row.Changes.append(
                {QLatin1String(Sheet_Remarks_Column), notesNow.Remarks, row.Site_Notes->Remarks});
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
                                 const QList<TSheet_Row_Result> &rows, QList<TSite_Clash> *whole) {
    QMap<QString, const TSheet_Row_Result *> planned;
    for (const TSheet_Row_Result &row : rows)
        if (Writes(row)) planned.insert(row.Name, &row);
    QList<TSite_Configuration> before, after;
    for (const QString &name : context.Existing) {
        TSite_Configuration c = Read_Site_Configuration(context.Projects, name);
        before << c;
        if (!planned.contains(name)) after << c;
    }
    for (auto it = planned.cbegin(); it != planned.cend(); ++it)
        after << Site_Configuration_From_Values(it.key(), it.value()->Values);
    std::sort(
        after.begin(), after.end(),
        [](const TSite_Configuration &a, const TSite_Configuration &b) { return a.Name < b.Name; });
    QList<TSite_Clash> was, clashes, result;
    Site_Clashes(before, extras, &was, nullptr);
    Site_Clashes(after, extras, &clashes, nullptr);
    *whole = clashes;
    for (TSite_Clash &clash : clashes) {
        const bool touched =
            std::any_of(clash.Configurations.cbegin(), clash.Configurations.cend(),
                        [&planned](const QString &n) { return planned.contains(n); });
        if (!touched) continue;
        clash.Existing = Clash_Was_There(clash, was, planned);
        result << clash;
    }
    return result;
}

// ---- Import, writing ------------------------------------------------------------

// One row on its way in: everything made for it before any settings file is
// replaced, so that a failure of any row can take all of it back.
struct TStaged_Row {
    TSheet_Row_Result *Row = nullptr;
    QString Folder, Path;
    bool Created = false; // its configuration folder was made for it
    QString Temp;         // the new settings, beside ParGen.xml
    QString Kept;         // the file it replaces, kept in its history ("ParGen-....xml")
    QJsonArray Changes;
    bool Replaced_Unreadable = false;
};

// Makes everything a row needs except the replace itself: its folder (a new
// configuration), the copy of the file it replaces in its history, and the new
// file under a temporary name. False with *why; what was made is in *staged.
bool Stage_Row(const QString &projects, const QDateTime &time, TStaged_Row *staged, QString *why) {
    TSheet_Row_Result &row = *staged->Row;
    staged->Folder = Join_Path(projects, row.Name);
    staged->Path = Join_Path(staged->Folder, ParGen_File_Name);
    if (row.Result == TSheet_Row_Result::Outcome::Created) {
        QString reason;
        if (Create_Configuration(projects, row.Name, &reason) != TNew_Result::Created) {
            *why =
                QStringLiteral("the configuration folder %1 cannot be made (%2)")
                    .arg(staged->Folder, reason.isEmpty() ? QStringLiteral("it is there") : reason);
            return false;
        }
        staged->Created = true;
    }
    if (const QString linked = Linked_Folder_Reason(staged->Path, 1); !linked.isEmpty()) {
        *why = Write_Error_Text(staged->Path, linked);
        return false;
    }
    // What it holds now, read again: the plan may be older than the file.
    QByteArray old;
    QString readError;
    File_Fault fault = File_Fault::None;
    TRead_Options noLinks;
    noLinks.No_Links = true;
    const bool hadFile = Read_File_Bounded(staged->Path, ParGen_Max_File_Size, &old, &readError,
                                           noLinks, nullptr, &fault);
    if (fault == File_Fault::Link) {
        *why = Write_Error_Text(staged->Path, readError);
        return false;
    }
    ParGen_Values oldValues;
    QString keepError;
    if (hadFile) {
        QString ignored;
        staged->Replaced_Unreadable = !Read_ParGen_Bytes(old, &oldValues, &ignored);
        if (staged->Replaced_Unreadable) oldValues = ParGen_Values{};
    } else if (fault == File_Fault::System || fault == File_Fault::Too_Large) {
        bool gone = false;
        staged->Kept = Keep_File_Copy(staged->Folder, staged->Path, time, &keepError, &gone);
        staged->Replaced_Unreadable = !gone;
        if (staged->Kept.isEmpty() && !gone) {
            *why = Write_Error_Text(staged->Path,
                                    QStringLiteral("the file there (%1) could not be kept in the "
                                                   "history (%2)")
                                        .arg(readError, keepError));
            return false;
        }
    }
    staged->Changes = ParGen_Changes(oldValues, row.Values);
    const bool recorded = !staged->Changes.isEmpty() || staged->Replaced_Unreadable;
    if (hadFile && recorded) {
        staged->Kept = Keep_Bytes(staged->Folder, old, time, &keepError);
        if (staged->Kept.isEmpty()) {
            *why = Write_Error_Text(staged->Path,
                                    QStringLiteral("the file it replaces could not be kept in "
                                                   "the history (%1)")
                                        .arg(keepError));
            return false;
        }
    }
    // The new file, whole, under a name of the atomic writer's kind (a run that
    // is killed leaves one the next run tidies).
    staged->Temp = staged->Path + QStringLiteral(".tmp-import-%1").arg(::getpid());
    QFile::remove(staged->Temp);
    QString writeError;
    if (!Write_File_New(staged->Temp, ParGen_Bytes(row.Values), &writeError)) {
        staged->Temp.clear();
        *why = Write_Error_Text(staged->Path, writeError);
        return false;
    }
    return true;
}

// Takes back everything Stage_Row made for the row.
void Unstage_Row(const TStaged_Row &staged) {
    if (!staged.Temp.isEmpty()) QFile::remove(staged.Temp);
    const QString history = Join_Path(staged.Folder, History_Folder_Name);
    if (!staged.Kept.isEmpty()) {
        QFile::remove(Join_Path(history, staged.Kept));
        QDir(staged.Folder).rmdir(History_Folder_Name); // only when it is empty
    }
    if (staged.Created) {
        QDir(staged.Folder).rmdir(QStringLiteral("bin"));
        QDir(staged.Folder.section(u'/', 0, -2)).rmdir(staged.Row->Name);
    }
}

// Writes every row that writes, all or nothing: each is staged first (folder,
// kept copy, new file under a temporary name), and only when every one is
// staged are the new files renamed into place and recorded. A failure while
// staging takes everything back: the row says why, the others that nothing of
// them was written. The whole site is held meanwhile, so no other writer
// changes a configuration between its kept copy and its replace.
void Write_Rows(const QString &projects, QList<TSheet_Row_Result> &rows, QStringList *notes,
                bool *written) {
    QList<TStaged_Row> staged;
    for (TSheet_Row_Result &row : rows)
        if (Writes(row)) {
            TStaged_Row s;
            s.Row = &row;
            staged.append(s);
        }
    if (staged.isEmpty()) return;
    auto refuse = [](TSheet_Row_Result &row, const QString &why) {
        row.Result = TSheet_Row_Result::Outcome::Refused;
        row.Message = why;
        row.Changes.clear();
    };
    // The temporary files an interrupted write left in the configurations go
    // first, each said (the rest of Tidy_Configuration is left to its callers:
    // each row's record names the file as it finds it).
    for (const TStaged_Row &s : staged)
        for (const QString &path : Unfinished_Writes(Join_Path(projects, s.Row->Name)))
            if (QFile::remove(path))
                notes->append(
                    QStringLiteral("removed %1, left by a write that did not finish").arg(path));
    const THistory_Lock site = THistory_Lock::Site(projects);
    if (!site.Held()) {
        for (TStaged_Row &s : staged)
            refuse(*s.Row, site.Problem());
        return;
    }
    const QDateTime time = History_Now();
    for (qsizetype i = 0; i < staged.size(); ++i) {
        QString why;
        if (Stage_Row(projects, time, &staged[i], &why)) continue;
        for (qsizetype j = 0; j <= i; ++j)
            Unstage_Row(staged.at(j));
        for (qsizetype j = 0; j < staged.size(); ++j)
            refuse(*staged[j].Row,
                   j == i ? why
                          : QStringLiteral("not written: line %1 (\"%2\") could not be, and the "
                                           "import writes all of its rows or none")
                                .arg(staged.at(i).Row->Line)
                                .arg(staged.at(i).Row->Name));
        notes->append(QStringLiteral("nothing was written: %1").arg(why));
        return;
    }
    // Every row staged: the replaces, each one rename within its folder.
    QStringList done, failed;
    for (const TStaged_Row &s : staged) {
        if (::rename(QFile::encodeName(s.Temp).constData(),
                     QFile::encodeName(s.Path).constData()) != 0) {
            const QString why = Write_Error_Text(s.Path, System_Error_Text(errno));
            Unstage_Row(s);
            refuse(*s.Row, why);
            failed << s.Row->Name;
            continue;
        }
        *written = true;
        done << s.Row->Name;
        // The free columns beside the settings; the settings stand without them.
        if (s.Row->Site_Notes) {
            QString notesError;
            if (!Write_Site_Notes(projects, s.Row->Name, *s.Row->Site_Notes, &notesError))
                notes->append(QStringLiteral("%1: its settings are written, its notes not: %2")
                                  .arg(s.Row->Name, notesError));
        }
        if (s.Changes.isEmpty() && !s.Replaced_Unreadable) continue;
        QJsonObject fields{{QStringLiteral("changes"), s.Changes}};
        if (!s.Kept.isEmpty())
            fields.insert(QStringLiteral("kept"), QString(History_Folder_Name + u'/' + s.Kept));
        if (s.Replaced_Unreadable) fields.insert(QStringLiteral("replaced_unreadable"), true);
        Append_History_At(s.Folder, time, History_Event::Imported, fields);
    }
    if (!failed.isEmpty())
        notes->append(
            QStringLiteral("written: %1; not written: %2")
                .arg(done.isEmpty() ? QStringLiteral("none") : Name_List(done), Name_List(failed)));
}

} // namespace

int TSheet_Import::Refused() const {
    return int(std::count_if(Rows.cbegin(), Rows.cend(), [](const TSheet_Row_Result &r) {
        return r.Result == TSheet_Row_Result::Outcome::Refused;
    }));
}

int TSheet_Import::New_Clashes() const {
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
    TSite_Extras extras = options.Extras;
    if (!Read_Site_Declaration(projects, &extras.Joins, error)) return false;

    TSheet_Context context;
    context.Projects = projects;
    context.Existing = List_Configurations(projects);
    std::sort(context.Existing.begin(), context.Existing.end());
    context.Existing_Folded.reserve(context.Existing.size());
    for (int i = context.Existing.size() - 1; i >= 0; --i) {
        context.Existing_Folded.insert(Upper_AZ(context.Existing.at(i)), i);
        if (Spreadsheet_Reads_As_Value(context.Existing.at(i)))
            context.Existing_Value_Like.prepend(context.Existing.at(i));
    }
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
    for (const TSheet_Row &r : table.Rows)
        result.Rows << Plan_Row(context, table, r);
    result.Clashes = Sheet_Clashes(context, extras, result.Rows, &result.Site_Clashes);

    // All or nothing: a refused row or a new clash holds back every row.
    const bool write = !options.Dry_Run && (result.New_Clashes() == 0 || options.Force) &&
                       (result.Refused() == 0 || options.Partial);
    if (write) Write_Rows(projects, result.Rows, &result.Notes, &result.Written);
    if (resultOut) *resultOut = result;
    return true;
}
