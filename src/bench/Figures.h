// The bench's one table of figures: every figure it prints, its unit and how it
// follows from the samples the groups gather; and the deciding and printing of
// them, in the table's order.
#pragma once

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace Bench {

// How a figure follows from the samples.
enum class TDerived {
    Median,  // the median of its own samples
    Ratio,   // figure Of over figure Over
    Slowest, // the slowest median among its cases (samples "name/case")
};

struct TFigure_Row {
    const char *Name;
    const char *Unit;
    int Decimals;
    TDerived How = TDerived::Median;
    const char *Of = nullptr;
    const char *Over = nullptr;
    // May be n/a: it needs a right the machine may not give.
    bool Optional = false;
};

// Every figure, in the order printed.
inline const TFigure_Row Figure_Table[] = {
    // Start-up to the first paint: the program, a window with one label, the
    // window of the same look in plain widgets (texts, fonts, colours and
    // pictures), the same with its texts in their fonts only, a bare window.
    {"startup", "ms", 2},
    {"startup_label", "ms", 2},
    {"startup_ratio", "x", 2, TDerived::Ratio, "startup", "startup_label"},
    {"startup_look", "ms", 2},
    {"startup_look_ratio", "x", 2, TDerived::Ratio, "startup", "startup_look"},
    {"startup_text", "ms", 2},
    {"startup_text_ratio", "x", 2, TDerived::Ratio, "startup", "startup_text"},
    {"startup_bare", "ms", 2},
    {"startup_phase_exec", "ms", 2},
    {"startup_phase_qapplication", "ms", 2},
    {"startup_phase_create_forms", "ms", 2},
    {"startup_phase_first_paint", "ms", 2},
    {"startup_bare_phase_first_paint", "ms", 2},
    // The same starts counted by callgrind from exec, in millions of instructions.
    {"startup_instructions", "Minstr", 1, TDerived::Median, nullptr, nullptr, true},
    {"startup_label_instructions", "Minstr", 1, TDerived::Median, nullptr, nullptr, true},
    {"startup_label_instructions_ratio", "x", 3, TDerived::Ratio, "startup_instructions",
     "startup_label_instructions", true},
    {"startup_look_instructions", "Minstr", 1, TDerived::Median, nullptr, nullptr, true},
    {"startup_look_instructions_ratio", "x", 3, TDerived::Ratio, "startup_instructions",
     "startup_look_instructions", true},
    {"startup_text_instructions", "Minstr", 1, TDerived::Median, nullptr, nullptr, true},
    {"startup_text_instructions_ratio", "x", 3, TDerived::Ratio, "startup_instructions",
     "startup_text_instructions", true},
    // Peak resident memory at the first paint, and the present one by kind.
    {"memory", "MiB", 2},
    {"memory_label", "MiB", 2},
    {"memory_ratio", "x", 2, TDerived::Ratio, "memory", "memory_label"},
    {"memory_look", "MiB", 2},
    {"memory_look_ratio", "x", 3, TDerived::Ratio, "memory", "memory_look"},
    {"memory_text", "MiB", 2},
    {"memory_text_ratio", "x", 3, TDerived::Ratio, "memory", "memory_text"},
    {"memory_bare", "MiB", 2},
    {"memory_anon", "MiB", 2},
    {"memory_look_anon", "MiB", 2},
    {"memory_bare_anon", "MiB", 2},
    {"memory_file", "MiB", 2},
    {"memory_look_file", "MiB", 2},
    {"memory_bare_file", "MiB", 2},
    // Reading hostile files at their bounds.
    {"xml_worst_case", "ms", 3, TDerived::Slowest},
    {"language_worst_case", "ms", 2},
    // The operations, in the program.
    {"image_build_save", "ms", 3},
    {"image_bare_write", "ms", 3},
    {"image_ratio", "x", 2, TDerived::Ratio, "image_build_save", "image_bare_write"},
    {"image_create_bin", "us", 1},
    {"language_change", "ms", 3},
    {"language_load_only", "us", 1},
    {"settings_read", "us", 1},
    {"settings_write", "ms", 3},
    {"pargen_read", "us", 1},
    {"pargen_write", "ms", 3},
    {"ping_device_found", "ms", 2, TDerived::Median, nullptr, nullptr, true},
    {"updater_return", "ms", 3},
    {"updater_whole_run", "ms", 2},
    {"site_5000", "ms", 1},
    {"site_import_5000", "ms", 1},
    // rk40913-tool over large and junk histories.
    {"history_200k_text", "ms", 1},
    {"history_200k_json", "ms", 1},
    {"history_junk_16mib", "ms", 1},
    {"history_junk_16mib_memory", "MiB", 1},
    {"site_junk_histories", "ms", 1},
    // BACnet/IP against simulated devices.
    {"identify_loopback", "ms", 3},
    {"identify_router", "ms", 3},
    {"identify_npm", "ms", 3},
    {"survey_255", "ms", 2},
    {"survey_22", "ms", 1},
    {"survey_22_floor", "ms", 1},
    {"survey_22_ratio", "x", 2, TDerived::Ratio, "survey_22", "survey_22_floor"},
    {"survey_20", "ms", 1},
    {"survey_20_floor", "ms", 1},
    {"survey_20_ratio", "x", 2, TDerived::Ratio, "survey_20", "survey_20_floor"},
    {"verify_loopback", "ms", 3},
};

// What the measurements gathered: the samples of each figure (in its unit), and
// why a figure could not be taken.
struct TSamples {
    std::map<std::string, std::vector<double>> Runs;
    std::map<std::string, QString> Missing;
};

// One decided figure: its value, or why there is none; for the slowest of several
// cases, which case it was.
struct TFigure_Value {
    double Value = 0;
    QString Missing;
    QString Case;
};

const TFigure_Row *Find_Row(const std::string &name);
// The figures decided from the samples: medians, ratios, the slowest case. A
// sample of a figure the table does not know ends the bench (exit 2).
std::map<std::string, TFigure_Value> Decide(const TSamples &samples);
// "name: value unit" or "name: n/a (why)", one a line, in the table's order.
void Render(const std::map<std::string, TFigure_Value> &values);
// --list: "name unit", and "optional" after a figure the machine may not allow.
void List_Figures();

} // namespace Bench
