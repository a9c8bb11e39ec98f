// What every command of rk40913-tool shares: the one argument parser, the one
// way to word a message, and the one JSON writer.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <type_traits>
#include <utility>
#include <vector>

// ---- Arguments ---------------------------------------------------------------

// An option a command knows: a flag ("--json") or one that takes a value
// ("--csv FILE", also written "--csv=FILE").
struct TTool_Option {
    const char *Name;
    const char *Value_Name = nullptr; // what the value is, for help; null for a flag
    const char *Choices = nullptr;    // the values it takes, blank-separated, when a few
};

// The words of a command line after the command word, parsed.
struct TTool_Args {
    QStringList Flags;             // flags given
    QMap<QString, QString> Values; // options given with their values
    QStringList Paths;             // the other words, in order ("-" among them)

    bool Has(const char *flag) const { return Flags.contains(QLatin1String(flag)); }
    bool Given(const char *option) const { return Values.contains(QLatin1String(option)); }
    QString Value(const char *option) const { return Values.value(QLatin1String(option)); }
};

class TTool_IO;

// The tool's exit statuses, one meaning each for every command.
enum TExit_Status : int {
    Exit_Ok = 0,         // success: written, equal, as planned
    Exit_Negative = 1,   // a failing check, a damaged image, a difference or a clash
    Exit_Unusable = 2,   // a usage error, or a file that cannot be read or written
    Exit_Incomplete = 3, // the answer is partial: something asked could not be learnt
};

// One row of the command table (Commands.cpp).
struct TTool_Command {
    const char *Name;
    const char *Arguments; // as the top-level help lists them: "IN OUT"
    const char *Summary;   // what it does, in the top-level help's words
    const char *Help;      // the whole help text; its first line is the usage line
    QList<TTool_Option> Options;
    int Min_Paths;
    int Max_Paths;
    int (*Run)(const TTool_Args &args, TTool_IO &io);
};

// The table of every command, in the order help lists them.
const QList<TTool_Command> &Tool_Commands();
const TTool_Command *Find_Tool_Command(const QString &name);

// Parses the words after the command word. "--help" or "-h" asks for the help
// (*help set, nothing else looked at); "--" ends the options, so every word
// after it is a path; "-" is a path (standard input or output). False with
// *problem on an unknown option, a flag or option given twice, an option
// without its value, or too few or too many paths.
bool Parse_Tool_Args(const TTool_Command &command, const QStringList &words, TTool_Args *args,
                     bool *help, QString *problem);

// ---- Input -------------------------------------------------------------------

// The bound of everything a command reads: far above a settings file, an image,
// a language file or the sheet of a site of thousands of routers.
inline constexpr qint64 Tool_Max_Input = 16 * 1024 * 1024;

// What a command reads: the file at `path`, standard input for "-", a pipe or a
// FIFO, all alike through the one bounded reader and within Tool_Max_Input.
bool Read_Input(const QString &path, QByteArray *bytes, QString *error);

// ---- Messages ----------------------------------------------------------------

// A name or text as it may be printed: control characters as \n, \t, \r or
// \xHH and the backslash doubled, so that no name can start a line of its own.
QString Escaped(const QString &text);

// The streams of one run and the words for its complaints. Every message on
// stderr begins "rk40913-tool: ".
class TTool_IO {
public:
    TTool_IO(QTextStream &out, QTextStream &err) : Out(out), Err(err) {}

    QTextStream &Out;
    QTextStream &Err;
    const TTool_Command *Command = nullptr; // set while a command runs

    // "rk40913-tool: NAME: WHAT" (NAME escaped); returns `code`.
    int Fail(int code, const QString &name, const QString &what);
    // "rk40913-tool: NAME: warning: WHAT".
    void Warn(const QString &name, const QString &what);
    // "rk40913-tool: NAME: WHAT" with no verdict (notes such as "no row in ...").
    void Note(const QString &name, const QString &what);
    // "rk40913-tool: PROBLEM; usage: ..." (the command's usage line); returns 2.
    int Usage(const QString &problem);
    // Raw bytes on standard output (an image written to "-").
    bool Write_Out(const QByteArray &bytes);
};

// ---- JSON --------------------------------------------------------------------

// A JSON value that keeps its object fields in the order they were added. Its
// text has one style for every command: 2-space indent, one field a line, an
// array of plain values on one line ([4, 32, 0, 0]), numbers as numbers, text
// as UTF-8 with JSON's escapes. A document (Json_Document) begins with
// "format": 1.
class TJson {
public:
    TJson() = default; // null
    TJson(bool value) : Type(Kind::Bool), Flag(value) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    TJson(T value) : Type(Kind::Number), Number(qint64(value)) {}
    TJson(double value) : Type(Kind::Real), Real(value) {} // written in its shortest form
    TJson(const QString &text) : Type(Kind::Text), String(text) {}
    TJson(const char *text) : Type(Kind::Text), String(QString::fromUtf8(text)) {}
    static TJson Array();
    static TJson Object();
    static TJson From(const QJsonValue &value);
    // A text, or null when `text` is null.
    static TJson Text_Or_Null(const QString &text);

    TJson &Add(const char *key, TJson value); // to an object, after its last field
    TJson &Append(TJson value);               // to an array
    QString Text() const;                     // the whole value, ending in a line break

private:
    enum class Kind { Null, Bool, Number, Real, Text, Array, Object };
    void Write(QString &out, int indent) const;
    Kind Type = Kind::Null;
    bool Flag = false;
    qint64 Number = 0;
    double Real = 0;
    QString String;
    std::vector<TJson> Items;
    std::vector<std::pair<QString, TJson>> Fields;
};

// The top-level object of every --json output: {"format": 1, ...}. The format
// is raised only when a field of that output changes its meaning or goes.
TJson Json_Document(int format = 1);
