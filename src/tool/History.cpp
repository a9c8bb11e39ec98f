// rk40913-tool history: what was changed, built, flashed and verified for one
// configuration, for a person or a script.
#include "Commands.h"
#include "Printers.h"

#include "history/History.h"

#include <functional>

// Streams the records of one configuration's history to the output, each written as soon as it is
// read. The chosen format is a callback that the reader calls once per record; it shares the flag
// for the first record and the gist state with the function around it. The closing bracket of the
// JSON array and the warnings about skipped lines follow once reading has ended.
const char History_Help[] =
    "usage: rk40913-tool history CONFIGURATION_FOLDER [--json]\n"
    "\n"
    "Shows the history of one configuration (PROJECTS/<name>), oldest first, one\n"
    "line per record: its time (UTC), its event and the gist, e.g.\n"
    "  2026-12-14T16:55:02Z  settings-saved  device_instance 1001 -> 1007\n"
    "  2026-12-14T16:57:40Z  update-finished  image 3f2a1b2c... to 192.168.0.17, exit 0 after 41 "
    "s\n"
    "Events: settings-saved (the settings dialog's OK), imported (site --import),\n"
    "image-built, update-started, update-finished, update-verified (verify, or the\n"
    "update dialog after the tool's exit 0), restored. A save names the file\n"
    "it replaced, kept in the configuration's history folder; restore puts it back.\n"
    "Lines that are torn (a write cut short by a crash) or damaged are skipped, told\n"
    "in one warning on stderr with their count and the first of them. A\n"
    "configuration without a history shows nothing; a history.jsonl that is a\n"
    "symbolic link is refused.\n"
    "--json prints the records as one array of the objects as they are stored:\n"
    "time, event, program, user, host and the event's own fields.\n"
    "Exit codes: 0 shown; 2 usage error, no such folder, or a history that cannot\n"
    "be read.\n";

int Tool_History(const TTool_Args &args, TTool_IO &io) {
    const QString &folder = args.Paths.first();
    if (!Check_Folder(folder, io)) return Exit_Unusable;

    // Each record is written as it is read: the memory taken does not grow with
    // the history.
    const bool json = args.Has("--json");
    // Still true after reading when there was no record, which is how the end of the JSON output
    // tells an empty array from one to be closed.
    bool first = true;
    THistory_Gists gists;
    std::function<void(const QJsonObject &)> show;
    if (json) {
        // The records as they are stored, one array in TJson's style.
        show = [&](const QJsonObject &record) {
            // The record is rendered as an array of one so that it gets its indentation inside an
            // array. The cut drops 2 characters in front ("[\n") and 3 behind ("\n]\n"), 5 in all;
            // the brackets and commas are written around it instead.
            const QString one = TJson::Array().Append(TJson::From(record)).Text();
            io.Out << (first ? "[\n" : ",\n") << QStringView(one).sliced(2, one.size() - 5);
            first = false;
        };
    } else {
        show = [&](const QJsonObject &record) {
            io.Out << Escaped(record.value(QStringLiteral("time")).toString()) << "  "
                   << Escaped(record.value(QStringLiteral("event")).toString());
            // gists outlives the single call and is handed each record in file order, so Next must
            // run once per record, even when the gist turns out empty.
            const QString gist = gists.Next(record);
            if (!gist.isEmpty()) io.Out << "  " << Escaped(gist);
            io.Out << '\n';
        };
    }
    THistory_Skips skipped;
    QString error;
    if (!Read_History_Records(folder, show, &skipped, &error))
        return io.Fail(Exit_Unusable, folder, error);
    // Two records give "[\n", the first, ",\n", the second and "\n]\n"; none gives "[]\n".
    if (json) io.Out << (first ? "[]\n" : "\n]\n");
    const QString file = folder + u'/' + History_File_Name;
    // Skipped lines are told on stderr and leave the exit code at 0.
    for (const QString &warning : skipped.Warnings())
        io.Warn(file, warning);
    return Exit_Ok;
}
