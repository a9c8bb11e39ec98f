// How the site's messages name the configurations and devices they concern.
#include "site/Names.h"

#include <algorithm>

namespace Site_Names {

QString Name_List(const QStringList &names, qsizetype total) {
    if (total < 0) total = names.size();
    // With total 4731 the first 20 names are followed by "and 4711 others".
    if (total > Named_Users_Max)
        return names.mid(0, Named_Users_Max).join(QStringLiteral(", ")) +
               QStringLiteral(" and %1 others").arg(total - Named_Users_Max);
    // value(0) gives an empty string for an empty list, where last() below needs at least one
    // name.
    if (names.size() <= 1) return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.last();
}

QStringList Sorted_Unique(QStringList names) {
    // std::unique drops only equal neighbours, so the sort has to come first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

QList<int> Sorted_Unique(QList<int> lines) {
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}
} // namespace Site_Names
