// The pieces several commands of rk40913-tool print or read.
#include "Printers.h"

#include "base/FileIO.h"
#include "history/History.h"
#include "history/Tidy.h"
#include "site/Declaration.h"
#include "site/Lists.h"

#include <QFileInfo>

#include <unistd.h>

// Turns records, clashes and last updates into JSON or text for several commands, reads the site's
// list files and ranks exit statuses. The JSON builders return values that callers nest, as
// Clashes_Json does with Clash_Json; a bare TJson() stands for nothing recorded. Read_Extras and
// Check_Folder write their own complaint through TTool_IO before they return false, so a caller
// has just the status left to return. TTerminal_Progress keeps one line on stderr current and
// wipes it when it is destroyed.
TJson Record_Json(const TBin_Record &record, bool settingsOnly) {
    TJson object = TJson::Object();
    Visit_Fields(record, settingsOnly,
                 [&object](const char *name, const TJson &value, const QString &) {
                     object.Add(name, value);
                 });
    return object;
}

TJson Strings_Json(const QStringList &texts) {
    TJson list = TJson::Array();
    for (const QString &text : texts)
        list.Append(text);
    return list;
}

QString Status_Text(TSite_Configuration::Status status) {
    switch (status) {
    case TSite_Configuration::Status::OK:
        return QStringLiteral("ok");
    case TSite_Configuration::Status::Check_Failed:
        return QStringLiteral("check_failed");
    case TSite_Configuration::Status::No_Settings:
        return QStringLiteral("no_settings");
    case TSite_Configuration::Status::Unreadable:
        return QStringLiteral("unreadable");
    case TSite_Configuration::Status::Cannot_Read:
        return QStringLiteral("cannot_read");
    }
    // Reached just for a value outside the cases above; without a default, a compiler can warn
    // when a new status has no case.
    return {};
}

TJson Clash_Json(const TSite_Clash &clash) {
    TJson devices = TJson::Array();
    for (int line : clash.Devices)
        devices.Append(line);
    return TJson::Object()
        .Add("rule", clash.Rule)
        .Add("value", clash.Value)
        .Add("configurations", Strings_Json(clash.Configurations))
        .Add("devices", devices)
        .Add("reserved", clash.Reserved)
        .Add("text", clash.Text);
}

TJson Clashes_Json(const QList<TSite_Clash> &clashes) {
    TJson list = TJson::Array();
    for (const TSite_Clash &clash : clashes)
        list.Append(Clash_Json(clash));
    return list;
}

namespace {

// The last update a configuration's history records, for a person and a script.
QString Match_Text(const std::optional<bool> &matches) {
    // An unset optional means the comparison could not be made, which is not the same as a changed
    // image.
    if (!matches) return QStringLiteral("whether today's settings build that image is not known");
    return *matches ? QStringLiteral("the image matches today's settings")
                    : QStringLiteral("the settings have changed since (today's image differs)");
}

} // namespace

QString Last_Update_Text(const TSite_Configuration &c) {
    if (!c.Last_Update) return QStringLiteral("none recorded");
    const THistory_Last_Update &u = *c.Last_Update;
    // One arg() call with four texts fills the markers in a single pass, so a "%1" inside an
    // address or outcome is not replaced again.
    return QStringLiteral("%1 to %2, %3; %4")
        .arg(u.Time, u.Address, u.Outcome_Text(), Match_Text(u.Matches_Today));
}

TJson Last_Update_Json(const TSite_Configuration &c) {
    if (!c.Last_Update) return TJson();
    const THistory_Last_Update &u = *c.Last_Update;
    TJson object = TJson::Object();
    // Exit_Code and Matches_Today are optional: unset becomes null, so a script can tell "not
    // known" from exit code 0 or from false.
    object.Add("time", u.Time)
        .Add("address", u.Address)
        .Add("sha256", TJson::Text_Or_Null(u.Sha256.isEmpty() ? QString() : u.Sha256))
        .Add("finished", u.Finished)
        .Add("exit_code", u.Exit_Code ? TJson(*u.Exit_Code) : TJson())
        .Add("timed_out", u.Timed_Out)
        .Add("seconds", TJson::From(QJsonValue(u.Seconds)))
        .Add("outcome", u.Outcome_Text())
        .Add("matches_today", u.Matches_Today ? TJson(*u.Matches_Today) : TJson())
        .Add("update_file_sha256", TJson::Text_Or_Null(u.Update_File_Sha256));
    // The "error" key is left out when the tool did start, so readers must test for the key, not
    // for null.
    if (!u.Start_Error.isEmpty()) object.Add("error", u.Start_Error);
    return object;
}

// Reads a list file of --reserved or --devices into extras, or the file the
// site declaration names for it; false after saying why.
bool Read_Extras(const TTool_Args &args, TTool_IO &io, const QString &projects,
                 TSite_Extras *extras) {
    // Both options take the same steps, with `reserved` picking list and parser. The first failure
    // ends the loop, so extras may already hold the reserved instances when the devices fail.
    for (const char *option : {"--reserved", "--devices"}) {
        const bool reserved = qstrcmp(option, "--reserved") == 0;
        QString error;
        if (!args.Given(option)) {
            if (projects.isEmpty()) continue;
            // The site's own lists, as its declaration names them.
            const bool ok = reserved ? Read_Site_Reserved(projects, &extras->Reserved, &error)
                                     : Read_Site_Devices(projects, &extras->Devices, &error);
            if (!ok) {
                // The complaint names the projects folder, as the list's own path is known to the
                // declaration and not here.
                io.Fail(Exit_Unusable, projects, error);
                return false;
            }
            continue;
        }
        const QString path = args.Value(option);
        QByteArray bytes;
        // The && keeps the parser from running on bytes that were not read, so `error` still tells
        // of the failed read.
        const bool ok = Read_Input(path, &bytes, &error) &&
                        (reserved ? Parse_Reserved_Instances(bytes, &extras->Reserved, &error)
                                  : Parse_Site_Devices(bytes, &extras->Devices, &error));
        if (!ok) {
            io.Fail(Exit_Unusable, path, error);
            return false;
        }
    }
    return true;
}

// Torn or damaged lines of the histories, and histories that cannot be read.
void History_Warnings(const QString &projects, const QList<TSite_Configuration> &configurations,
                      TTool_IO &io) {
    for (const TSite_Configuration &c : configurations) {
        const QString file = projects + u'/' + c.Name + u'/' + History_File_Name;
        if (!c.History_Error.isEmpty())
            io.Warn(file, QStringLiteral("the history cannot be read: %1").arg(c.History_Error));
        for (const QString &warning : c.History_Skipped.Warnings())
            io.Warn(file, warning);
    }
}

// The configuration folder named on the command line, or a complaint.
bool Check_Folder(const QString &folder, TTool_IO &io) {
    // isDir() follows symbolic links, so a link to a folder passes; a dangling link counts as not
    // existing and gets "no such folder".
    if (QFileInfo(folder).isDir()) return true;
    io.Fail(Exit_Unusable, folder,
            QFileInfo::exists(folder) ? QStringLiteral("not a folder")
                                      : QStringLiteral("no such folder"));
    return false;
}

void Tidy_Before_Writing(const QString &folder, TTool_IO &io) {
    QStringList notes;
    const bool tidied = Tidy_Configuration(folder, &notes);
    for (const QString &note : std::as_const(notes))
        if (tidied)
            io.Note(folder, note);
        else
            io.Warn(folder, note);
}

// The worse of two exit codes: a problem, then incomplete, then fine.
int Worse_Exit(int a, int b) {
    // The codes cannot be compared as numbers: incomplete is 3 and negative 1, yet negative is
    // worse. Worse_Exit(3, 1) compares ranks 1 and 2 and returns 1. A code not listed ranks as
    // fine.
    const auto rank = [](int code) {
        return code == Exit_Unusable     ? 3
               : code == Exit_Negative   ? 2
               : code == Exit_Incomplete ? 1
                                         : 0;
    };
    return rank(a) >= rank(b) ? a : b;
}

TTerminal_Progress::TTerminal_Progress(TTool_IO &io, const char *what) : Io(io), What(what) {
    Terminal = ::isatty(STDERR_FILENO) == 1;
    Timer.start();
}

TTerminal_Progress::~TTerminal_Progress() {
    // If nothing was shown, no escape sequence reaches a redirected stderr.
    if (Written) {
        Io.Err << "\r\x1b[K";
        Io.Err.flush();
    }
}

void TTerminal_Progress::Show(int done, int total, const QString &state) {
    // A call within 100 ms of the last one shown is dropped unless done has reached total. With
    // Last at 250, 3 of 10 at 300 is skipped and at 360 is shown. Last starts at -1000, so the
    // first call gets through.
    if (!Terminal || (Timer.elapsed() < Last + 100 && done < total)) return;
    Last = Timer.elapsed();
    // The return goes back to the line's start and the closing escape clears what a longer earlier
    // text left; with no newline, the flush makes it appear.
    Io.Err << "\r" << What << ": " << done << " of " << total << ' ' << state << "\x1b[K";
    Io.Err.flush();
    Written = true;
}
