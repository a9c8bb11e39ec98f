// The command table of rk40913-tool: one row per command. The manual page and
// the bash completion are made from it (packaging/tool_pages.cpp).
#include "Commands.h"

// A row gives the command's name, its help text, its options, the fewest and the most paths it
// takes, and the function that runs it. Where the two numbers differ, the function settles the
// exact count: build allows 1 to 2, and Tool_Build wants 1 with --defaults and 2 without.
const QList<TTool_Command> &Tool_Commands() {
    // Filled on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const QList<TTool_Command> commands = {
        {"build", Build_Help, {{"--defaults"}, {"--force"}}, 1, 2, Tool_Build},
        {"check", Check_Help, {{"--defaults"}, {"--json"}}, 0, 1, Tool_Check},
        {"decode", Decode_Help, {{"--json"}}, 1, 2, Tool_Decode},
        {"diff", Diff_Help, {{"--json"}}, 2, 2, Tool_Diff},
        {"site",
         Site_Help,
         {{"--json"},
          {"--csv", "FILE"},
          {"--separator", "SEP", ", ;"},
          {"--reserved", "FILE"},
          {"--devices", "FILE"},
          {"--join", "SUBNETS"},
          {"--unjoin", "SUBNETS"},
          {"--import", "FILE"},
          {"--dry-run"},
          {"--force"},
          {"--partial"},
          {"--next", "KIND", "instance mstp-network ip-network"},
          {"--from", "N"},
          {"--count", "N"}},
         1,
         1,
         Tool_Site},
        {"lang", Lang_Help, {{"--json"}}, 1, 1, Tool_Lang},
        {"identify",
         Identify_Help,
         {{"--json"}, {"--verbose"}, {"--port", "N"}, {"--expect", "PATH"}, {"--site", "PROJECTS"}},
         1,
         1,
         Tool_Identify},
        {"survey",
         Survey_Help,
         {{"--json"}, {"--verbose"}, {"--port", "N"}, {"--site", "PROJECTS"}},
         1,
         1,
         Tool_Survey},
        {"history", History_Help, {{"--json"}}, 1, 1, Tool_History},
        {"restore", Restore_Help, {}, 2, 2, Tool_Restore},
    };
    // Row order is the order every reader of the table sees.
    return commands;
}
