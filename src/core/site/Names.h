// How the site's messages name the configurations and devices they concern:
// "A, B and C", at most a readable number of them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace Site_Names {

// A clash's text names at most this many configurations and devices; the rest
// are counted, so that one line stays readable however many share a value. The
// clash's lists keep them all.
constexpr qsizetype Named_Users_Max = 20;

// "A", "A and B", "A, B and C"; of `total` names of which `names` are the
// first, more than Named_Users_Max: "A, B, ... T and 4711 others".
QString Name_List(const QStringList &names, qsizetype total = -1);

// The names (or lines) sorted, each once.
QStringList Sorted_Unique(QStringList names);
QList<int> Sorted_Unique(QList<int> lines);

} // namespace Site_Names
