// The language catalogue: 115 texts by index, built-in English overlaid by a
// language file from the LANGUAGE folder.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

extern QStringList Lang_Strings;
extern int Lang_Count;

// Catalogue entry n (all indices used are constants below Lang_Count).
inline const QString &Lang(int n) {
    return Lang_Strings.at(n);
}

// The built-in English texts, exactly.
const QStringList &English_Texts();

// Empties the catalogue and fills it with the 115 English texts.
void Default_Language();

// A language file holds about 115 short lines; of a larger file only this many
// bytes are read (whole lines only), and the cut is reported in `skipped`.
inline constexpr qint64 Lang_Max_File_Bytes = 4 * 1024 * 1024;

// An entry line that set nothing, for the translator's check.
struct TLang_Skip {
    int Line;       // 1-based line number in the file
    QString Reason; // why it set nothing
};

// Overlays the catalogue with the entries of the file at path (running
// Default_Language first if the catalogue is not complete). A path that is not a
// plain file, or a file that cannot be opened or read, changes nothing and
// returns false.
bool Load_Language_File(const QString &path, QList<TLang_Skip> *skipped = nullptr);
// The same over raw file bytes (BOM selects UTF-8 / UTF-16 LE / UTF-16 BE, else Windows-1252).
void Load_Language_Bytes(const QByteArray &bytes, QList<TLang_Skip> *skipped = nullptr);

// Rebuilds the catalogue for Language_Name from Path_Language; falls back to
// English (and sets Language_Name to "English") when there is no readable file
// for it, and to the built-in texts when English.lng is not readable either.
void Load_Language();
