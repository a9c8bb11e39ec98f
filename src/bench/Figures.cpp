// The bench's figures decided from their samples and printed.
#include "Figures.h"
#include "Measure.h"

#include <cstdio>

namespace Bench {

// The pointer leads into the static table itself, so it stays valid for the whole run; a name that
// no row has gives nullptr.
const TFigure_Row *Find_Row(const std::string &name) {
    for (const TFigure_Row &row : Figure_Table)
        if (name == row.Name) return &row;
    return nullptr;
}

// The samples of a figure's cases: "xml_worst_case/most attributes" and so on.

namespace {

// The slash belongs to the prefix, so only keys with a case part match, and a longer figure name
// that merely starts the same does not. The returned keys are the bare case names.
std::map<std::string, std::vector<double>> Cases_Of(const TSamples &samples, const char *name) {
    std::map<std::string, std::vector<double>> cases;
    const std::string prefix = std::string(name) + '/';
    for (const auto &[key, runs] : samples.Runs)
        if (key.compare(0, prefix.size(), prefix) == 0) cases[key.substr(prefix.size())] = runs;
    return cases;
}

} // namespace

// Keys are checked up to their first slash; a key without one is checked whole.
std::map<std::string, TFigure_Value> Decide(const TSamples &samples) {
    // Samples the table does not know are a fault of the bench, not of the machine.
    for (const auto &[key, runs] : samples.Runs)
        if (!Find_Row(key.substr(0, key.find('/'))))
            Die(QStringLiteral("samples of %1, a figure not in the table")
                    .arg(QString::fromStdString(key)));
    std::map<std::string, TFigure_Value> values;
    for (const TFigure_Row &row : Figure_Table) {
        // Every row gets its entry here, even when it ends up n/a; Render's at() relies on that.
        // Later insertions into the map leave this reference valid.
        TFigure_Value &v = values[row.Name];
        const auto missing = samples.Missing.find(row.Name);
        // A recorded reason wins over samples, whatever the row's kind.
        if (missing != samples.Missing.end()) {
            v.Missing = missing->second;
            continue;
        }
        switch (row.How) {
        case TDerived::Median: {
            const auto runs = samples.Runs.find(row.Name);
            if (runs == samples.Runs.end() || runs->second.empty())
                Die(QStringLiteral("no samples of %1").arg(QLatin1String(row.Name)));
            v.Value = Median(runs->second);
            break;
        }
        case TDerived::Ratio: {
            // Rows stand after the figures they divide.
            const TFigure_Value &of = values.at(row.Of);
            const TFigure_Value &over = values.at(row.Over);
            // A missing operand makes the ratio missing too, and a divisor of 0 is never divided
            // by. With 30 over 20 the value is 1.5.
            if (!of.Missing.isEmpty() || !over.Missing.isEmpty() || over.Value <= 0)
                v.Missing = QStringLiteral("%1 or %2 missing")
                                .arg(QLatin1String(row.Of), QLatin1String(row.Over));
            else
                v.Value = of.Value / over.Value;
            break;
        }
        case TDerived::Slowest: {
            const auto cases = Cases_Of(samples, row.Name);
            if (cases.empty()) Die(QStringLiteral("no cases of %1").arg(QLatin1String(row.Name)));
            // Starting below zero lets a case whose median is 0 still be taken. On a tie the first
            // name in map order stays, as only a greater median replaces it.
            v.Value = -1;
            for (const auto &[name, runs] : cases)
                if (Median(runs) > v.Value) {
                    v.Value = Median(runs);
                    v.Case = QString::fromStdString(name);
                }
            break;
        }
        }
    }
    return values;
}

void Render(const std::map<std::string, TFigure_Value> &values) {
    for (const TFigure_Row &row : Figure_Table) {
        const TFigure_Value &v = values.at(row.Name);
        if (!v.Case.isEmpty()) std::printf("# %s: slowest case %s\n", row.Name, qPrintable(v.Case));
        // An empty Missing is what marks a value as decided; a Value of 0 is printed like any
        // other.
        if (v.Missing.isEmpty())
            std::printf("%s: %.*f %s\n", row.Name, row.Decimals, v.Value, row.Unit);
        else
            std::printf("%s: n/a (%s)\n", row.Name, qPrintable(v.Missing));
    }
    std::fflush(stdout);
}

// Needs no samples, as it reads the table alone.
void List_Figures() {
    for (const TFigure_Row &row : Figure_Table)
        std::printf("%s %s%s\n", row.Name, row.Unit, row.Optional ? " optional" : "");
}

} // namespace Bench
