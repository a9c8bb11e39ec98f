// The pieces several commands of rk40913-tool print or read: a device record's
// fields, a configuration's state and last update, the site's clashes, the
// site's list files and the histories' warnings.
#pragma once

#include "Args.h"

#include "image/ImageDiff.h"
#include "image/USaveBincc.h"
#include "site/Site.h"

#include <QElapsedTimer>
#include <QStringList>

#include <type_traits>

// Calls f(name, json value, text) for every field of the record in image order.
template <class F> void Visit_Fields(const TBin_Record &record, bool settingsOnly, F &&f) {
    auto visit = [&f, settingsOnly](const char *name, const auto &field) {
        using T = std::remove_cvref_t<decltype(field)>;
        if (settingsOnly && qstrncmp(name, "Fixed_", 6) == 0) return;
        if constexpr (std::is_array_v<T>) {
            // Addresses and the name are byte arrays shown as one text.
            if constexpr (sizeof(std::remove_extent_t<T>) == 1) {
                const TField_Form form = Image_Field_Form(name);
                if (form != TField_Form::Number) {
                    const QString text = Image_Field_Text(
                        form, reinterpret_cast<const uint8_t *>(field), int(sizeof(field)));
                    f(name, TJson(text), text);
                    return;
                }
            }
            TJson list = TJson::Array();
            QStringList numbers;
            for (auto element : field) {
                list.Append(qint64(element));
                numbers << QString::number(element);
            }
            f(name, list, numbers.join(QLatin1Char(' ')));
        } else {
            f(name, TJson(qint64(field)), QString::number(field));
        }
    };
    Visit_Bin_Head(record, visit);
    Visit_Bin_Tail(record, visit);
}

// The fields of a device record by their image names, in image order: every
// field, or (settingsOnly) those a configuration sets. Addresses dotted,
// Device_Name as text, MSTP_Baud in bit/s, arrays as lists of numbers.
TJson Record_Json(const TBin_Record &record, bool settingsOnly);

// Texts as a JSON array.
TJson Strings_Json(const QStringList &texts);
// Reads the list files of --reserved and --devices into *extras, each that is
// not given from the file the site declaration of `projects` names (none when
// `projects` is empty); false after saying why (exit 2).
bool Read_Extras(const TTool_Args &args, TTool_IO &io, const QString &projects,
                 TSite_Extras *extras);
// A configuration's state for scripts: "ok", "check_failed", "no_settings",
// "unreadable", "cannot_read".
QString Status_Text(TSite_Configuration::Status status);
// One clash, warning or note of the site: {"rule", "value", "configurations",
// "devices", "reserved", "text"}.
TJson Clash_Json(const TSite_Clash &clash);
// The site's clashes, warnings or notes as a list of Clash_Json.
TJson Clashes_Json(const QList<TSite_Clash> &clashes);
// A configuration's last update from its history (null when none): time,
// address, sha256, finished, exit_code, timed_out, seconds, outcome,
// matches_today, update_file_sha256, and error when the tool could not be
// started.
TJson Last_Update_Json(const TSite_Configuration &c);
// The same for a person: "TIME to ADDRESS, OUTCOME; whether the image matches".
QString Last_Update_Text(const TSite_Configuration &c);
// Torn or damaged lines of the configurations' histories, and histories that
// cannot be read, as warnings on stderr.
void History_Warnings(const QString &projects, const QList<TSite_Configuration> &configurations,
                      TTool_IO &io);
// The worse of two exit statuses: unusable, then negative, then incomplete, then fine.
int Worse_Exit(int a, int b);
// The configuration folder named on the command line, or a complaint (exit 2).
bool Check_Folder(const QString &folder, TTool_IO &io);
// Before a command first writes into configuration `folder`: what a run cut
// off left there is tidied, each step a note on stderr (a configuration whose
// lock cannot be had gets a warning, and the command goes on).
void Tidy_Before_Writing(const QString &folder, TTool_IO &io);

// How far a command has got, on stderr while it is a terminal: "WHAT: N of M
// STATE", rewritten at most ten times a second, the last one always, and wiped
// when the command is done.
class TTerminal_Progress {
public:
    TTerminal_Progress(TTool_IO &io, const char *what);
    ~TTerminal_Progress();
    bool Shown() const { return Terminal; }
    void Show(int done, int total, const QString &state);

private:
    TTool_IO &Io;
    const char *What;
    bool Terminal = false;
    bool Written = false;
    QElapsedTimer Timer;
    qint64 Last = -1000;
};
