// What every command of rk40913-tool shares: the argument parser, the messages
// and the JSON writer.
#include "Args.h"

#include "base/FileIO.h"
#include "projects/Projects.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <cstdio>

// ---- Arguments ---------------------------------------------------------------

const TTool_Command *Find_Tool_Command(const QString &name) {
    // The table is returned by reference, so the address handed out points into the table itself
    // and not into a copy. The match is exact, including letter case.
    for (const TTool_Command &command : Tool_Commands())
        if (name == QLatin1String(command.Name)) return &command;
    return nullptr;
}

// Results gather in a local and reach *args on the last step, so a failed parse or a request for
// help leaves the caller's *args as it was.
bool Parse_Tool_Args(const TTool_Command &command, const QStringList &words, TTool_Args *args,
                     bool *help, QString *problem) {
    TTool_Args parsed;
    *help = false;
    auto fail = [problem](const QString &why) {
        *problem = why;
        return false;
    };
    auto find = [&command](const QString &name) -> const TTool_Option * {
        for (const TTool_Option &option : command.Options)
            if (name == QLatin1String(option.Name)) return &option;
        return nullptr;
    };
    // Help wins over anything else on the line, as long as it is an option.
    for (const QString &word : words) {
        // This scan does not know which options take values, so "--csv -h" asks for help although
        // the loop below would accept "-h" as the value of --csv. After "--" the same words are
        // paths.
        if (word == QLatin1String("--")) break;
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            *help = true;
            return true;
        }
    }
    bool optionsEnded = false;
    for (int i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        // An empty word does not start with "-", so it too counts as a path and towards Max_Paths.
        if (optionsEnded || word == QLatin1String("-") || !word.startsWith(QLatin1Char('-'))) {
            parsed.Paths << word;
            continue;
        }
        if (word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // The word begins with "-" here, so an "=" is found at 1 or later, or not at all (-1). The
        // split is at the first one: "--csv=a=b" gives the name "--csv" and the value "a=b".
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        const QString name = equals > 0 ? word.left(equals) : word;
        const TTool_Option *option = find(name);
        if (!option) return fail(QStringLiteral("unknown option %1").arg(Escaped(name)));
        if (!option->Value_Name) {
            if (equals > 0) return fail(QStringLiteral("%1 takes no value").arg(name));
            if (parsed.Flags.contains(name))
                return fail(QStringLiteral("%1 given twice").arg(name));
            parsed.Flags << name;
            continue;
        }
        QString value;
        // The "=" form takes whatever follows, even nothing ("--csv=" stores an empty value) or a
        // text that begins with "--", which the two-word form refuses.
        if (equals > 0) {
            value = word.mid(equals + 1);
        } else {
            // An option word is never taken for the value: "--csv --json" lacks one.
            if (i + 1 >= words.size() || (words.at(i + 1).startsWith(QLatin1String("--"))))
                return fail(
                    QStringLiteral("%1 needs %2").arg(name, QLatin1String(option->Value_Name)));
            // Advancing i consumes the value, so the next round does not take it for a path.
            value = words.at(++i);
        }
        // The test is on the key, so a repeat is caught even when the first value was empty.
        if (parsed.Values.contains(name)) return fail(QStringLiteral("%1 given twice").arg(name));
        parsed.Values.insert(name, value);
    }
    // Paths are counted after the whole line is read, so an unknown option is reported ahead of a
    // missing argument.
    if (parsed.Paths.size() < command.Min_Paths) return fail(QStringLiteral("missing argument"));
    if (parsed.Paths.size() > command.Max_Paths) return fail(QStringLiteral("too many arguments"));
    *args = parsed;
    return true;
}

// ---- Input -------------------------------------------------------------------

bool Read_Input(const QString &path, QByteArray *bytes, QString *error) {
    TRead_Options options;
    options.Streams = true;
    // "-" is standard input, whatever it is: a pipe, a file or a terminal.
    const QString file = path == QLatin1String("-") ? QStringLiteral("/dev/stdin") : path;
    return Read_File_Bounded(file, Tool_Max_Input, bytes, error, options);
}

// ---- Messages ----------------------------------------------------------------

QString Escaped(const QString &text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\')
            shown += QLatin1String("\\\\");
        else if (u == u'\n')
            shown += QLatin1String("\\n");
        else if (u == u'\r')
            shown += QLatin1String("\\r");
        else if (u == u'\t')
            shown += QLatin1String("\\t");
        else if (u < 0x100 && Is_Hidden_Character(u))
            shown += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else if (Is_Hidden_Character(u)) // separators and bidirectional controls
            shown += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

namespace {
const char Prefix[] = "rk40913-tool: ";
}

// Passes code straight through, so a command can report and leave in one return statement.
int TTool_IO::Fail(int code, const QString &name, const QString &what) {
    Note(name, what);
    return code;
}

void TTool_IO::Warn(const QString &name, const QString &what) {
    Err << Prefix << Escaped(name) << ": warning: " << Escaped(what) << '\n';
}

void TTool_IO::Note(const QString &name, const QString &what) {
    Err << Prefix << Escaped(name) << ": " << Escaped(what) << '\n';
}

// The problem is printed as given, unlike the texts of Note and Warn, so the caller must escape
// user input in it first, as Parse_Tool_Args does for an unknown option.
int TTool_IO::Usage(const QString &problem) {
    Err << Prefix << problem;
    if (Command) {
        const QString usage = QString::fromLatin1(Command->Help).section(QLatin1Char('\n'), 0, 0);
        Err << "; " << usage;
    } else {
        Err << " (see rk40913-tool --help)";
    }
    Err << '\n';
    return Exit_Unusable;
}

bool TTool_IO::Write_Out(const QByteArray &bytes) {
    // Text still buffered in Out has to leave first, or it would appear after the raw bytes
    // written past that stream.
    Out.flush();
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    // A short write counts as failure. The QFile going out of scope does not close stdout, because
    // it was opened on an existing FILE handle.
    return out.write(bytes) == bytes.size();
}

// ---- JSON --------------------------------------------------------------------

TJson TJson::Array() {
    TJson json;
    json.Type = Kind::Array;
    return json;
}

TJson TJson::Object() {
    TJson json;
    json.Type = Kind::Object;
    return json;
}

TJson TJson::From(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return TJson(value.toBool());
    case QJsonValue::Double: {
        // A whole number stays one; seconds such as 41.3 keep their fraction.
        const double d = value.toDouble();
        return d == double(qint64(d)) ? TJson(qint64(d)) : TJson(d);
    }
    case QJsonValue::String:
        return TJson(value.toString());
    case QJsonValue::Array: {
        TJson array = Array();
        for (const QJsonValue &item : value.toArray())
            array.Append(From(item));
        return array;
    }
    case QJsonValue::Object: {
        TJson object = Object();
        const QJsonObject source = value.toObject();
        // QJsonObject iterates by sorted key, so the fields arrive in that order and not in the
        // order of the source text.
        for (auto it = source.begin(); it != source.end(); ++it)
            object.Add(it.key().toUtf8().constData(), From(it.value()));
        return object;
    }
    // Null and undefined values both end up as null.
    default:
        return TJson();
    }
}

TJson TJson::Text_Or_Null(const QString &text) {
    // An empty text that is not null stays "" in the output.
    return text.isNull() ? TJson() : TJson(text);
}

// Neither the kind nor the key is checked: on a value that is not an object the field is stored
// but not written, and a key added twice is written twice.
TJson &TJson::Add(const char *key, TJson value) {
    Fields.emplace_back(QString::fromUtf8(key), std::move(value));
    return *this;
}

TJson &TJson::Append(TJson value) {
    Items.push_back(std::move(value));
    return *this;
}

namespace {

void Write_String(QString &out, const QString &text) {
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0x2028 ||
                c.unicode() == 0x2029)
                out += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

} // namespace

// The caller has already placed the start of the value, so no leading blanks or final line break
// are written here. The indent is that of the line the value begins on, and the closing bracket
// returns to it.
void TJson::Write(QString &out, int indent) const {
    const QString inner(indent + 2, QLatin1Char(' '));
    switch (Type) {
    case Kind::Null:
        out += QLatin1String("null");
        return;
    case Kind::Bool:
        out += Flag ? QLatin1String("true") : QLatin1String("false");
        return;
    case Kind::Number:
        out += QString::number(Number);
        return;
    case Kind::Real:
        // JSON has no form for infinity or NaN, so these become null.
        out += std::isfinite(Real) ? QString::number(Real, 'g', QLocale::FloatingPointShortest)
                                   : QStringLiteral("null");
        return;
    case Kind::Text:
        Write_String(out, String);
        return;
    case Kind::Array: {
        if (Items.empty()) {
            out += QLatin1String("[]");
            return;
        }
        // Just the kind of each item matters: one nested array or object, even an empty one, puts
        // every item on its own line.
        bool plain = true;
        for (const TJson &item : Items)
            plain = plain && item.Type != Kind::Array && item.Type != Kind::Object;
        out += QLatin1Char('[');
        for (size_t i = 0; i < Items.size(); ++i) {
            if (plain) {
                if (i) out += QLatin1String(", ");
            } else {
                // The comma goes before each item but the first, so none trails the last. At
                // indent 0, [[1], [2]] puts "[1]," and "[2]" on lines of their own, two blanks in.
                out += (i ? QLatin1String(",\n") : QLatin1String("\n")) + inner;
            }
            Items[i].Write(out, indent + 2);
        }
        if (!plain) out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
        out += QLatin1Char(']');
        return;
    }
    case Kind::Object:
        if (Fields.empty()) {
            out += QLatin1String("{}");
            return;
        }
        out += QLatin1Char('{');
        for (size_t i = 0; i < Fields.size(); ++i) {
            out += (i ? QLatin1String(",\n") : QLatin1String("\n")) + inner;
            Write_String(out, Fields[i].first);
            out += QLatin1String(": ");
            Fields[i].second.Write(out, indent + 2);
        }
        out += QLatin1Char('\n') + QString(indent, QLatin1Char(' ')) + QLatin1Char('}');
        return;
    }
}

QString TJson::Text() const {
    QString out;
    Write(out, 0);
    // The final line break is added here and not in Write, which also runs for nested values.
    return out + QLatin1Char('\n');
}

TJson Json_Document(int format) {
    TJson document = TJson::Object();
    // Fields keep the order of adding, so this one must go in before the command's own.
    document.Add("format", format);
    return document;
}
