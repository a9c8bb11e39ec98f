// A configuration's free notes for the site's sheet and report: where its
// router is (location or panel) and remarks, kept in PROJECTS/<name>/notes.conf
// beside ParGen.xml (the device image carries neither).
#pragma once

#include <QByteArray>
#include <QString>

inline constexpr char Site_Notes_File_Name[] = "notes.conf";

struct TSite_Notes {
    QString Location; // location or panel, "Plant room 2, panel P4"
    QString Remarks;
    bool operator==(const TSite_Notes &o) const {
        return Location == o.Location && Remarks == o.Remarks;
    }
};

// The notes from the file's text: a line "location TEXT" and a line "remarks
// TEXT" (line ends as "\n" in the text are kept as the two characters "\n");
// other lines are skipped.
TSite_Notes Parse_Site_Notes(const QByteArray &bytes);
QByteArray Site_Notes_Bytes(const TSite_Notes &notes);
// The notes of `projects`/`name`: none when there is no file or it cannot be read.
TSite_Notes Read_Site_Notes(const QString &projects, const QString &name);
// Writes them whole (the file goes when both are empty); false with *error.
bool Write_Site_Notes(const QString &projects, const QString &name, const TSite_Notes &notes,
                      QString *error);
