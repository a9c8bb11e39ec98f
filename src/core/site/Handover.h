// The hand-over lines of the site declaration (site.conf): the site's name, its
// owner and contractor, the date of acceptance, and the site's lists of
// reserved instances and of devices on the trunks, so no command needs them
// typed again.
#pragma once

#include <QByteArray>
#include <QString>

// What the declaration says about the site as a whole. Its lines, each a
// keyword, blanks, then the text to the end of the line ("#" begins a comment):
//   name TEXT        the site's name (the report's title)
//   owner TEXT       the building's owner, who accepts the site
//   contractor TEXT  who commissioned it
//   accepted TEXT    the date of acceptance, once there is one
//   devices FILE     the devices list (as site --devices takes it)
//   reserved FILE    the reserved instances (as site --reserved takes it)
// A FILE that is not absolute is beside site.conf.
struct TSite_Handover {
    QString Name;
    QString Owner;
    QString Contractor;
    QString Accepted;
    QString Devices;  // the path as the line gives it; empty: none
    QString Reserved; // the same
};

// Whether a declaration line (comment and blanks taken off) is one of the
// hand-over lines above; the reader of the joins passes over them.
bool Is_Handover_Line(const QString &text);
// The hand-over lines of a declaration's bytes. A keyword given twice, or
// without a text, is an error naming its line.
bool Parse_Site_Handover(const QByteArray &bytes, TSite_Handover *handover, QString *error);
// The same from `projects`/site.conf: no file is a declaration without them.
// False with *error naming the file when it cannot be read or parsed.
bool Read_Site_Handover(const QString &projects, TSite_Handover *handover, QString *error);
// A FILE of the hand-over as a path to read: beside the declaration unless
// absolute.
QString Handover_Path(const QString &projects, const QString &file);
