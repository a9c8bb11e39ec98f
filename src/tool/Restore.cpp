// rk40913-tool restore: a kept settings file put back.
#include "Commands.h"
#include "Printers.h"

#include "history/History.h"

// Puts a kept settings file back in three steps that must stay in order: the folder is checked,
// Tidy_Before_Writing runs on it, and the kept file named by the second path is looked up and
// restored.
const char Restore_Help[] =
    "usage: rk40913-tool restore CONFIGURATION_FOLDER TIME\n"
    "\n"
    "Puts back the settings file (ParGen.xml) that a save at TIME replaced, byte for\n"
    "byte, from the configuration's history folder. TIME is the time of that save as\n"
    "history shows it (2026-12-14T16:55:02Z; when several saves fell in one second,\n"
    "2026-12-14T16:55:02Z-2 names the second), or the kept file's name. The file\n"
    "being replaced is kept in its turn, and the history records \"restored\".\n"
    "A kept file that is a symbolic link or not a settings file is refused, and\n"
    "so is a ParGen.xml that is a symbolic link.\n"
    "Exit codes: 0 restored; 2 usage error, no such kept file, a kept file that is\n"
    "refused, or ParGen.xml cannot be written.\n";

int Tool_Restore(const TTool_Args &args, TTool_IO &io) {
    const QString &folder = args.Paths.at(0);
    if (!Check_Folder(folder, io)) return Exit_Unusable;
    Tidy_Before_Writing(folder, io);

    TKept_File kept;
    QString error;
    // The || stops at the first failure, so Restore_Kept_File runs only on a kept file that was
    // found. Both fill the same error text, which goes out with Exit_Unusable.
    if (!Find_Kept_File(folder, args.Paths.at(1), &kept, &error) ||
        !Restore_Kept_File(folder, kept, &error))
        return io.Fail(Exit_Unusable, folder, error);
    io.Out << "ParGen.xml put back from " << History_Folder_Name << '/' << Escaped(kept.Name)
           << '\n';
    return Exit_Ok;
}
