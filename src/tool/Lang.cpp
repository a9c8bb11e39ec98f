// rk40913-tool lang: shows translators the catalogue that the configurator makes
// of a language file, and every entry line of it that sets nothing.
#include "Commands.h"

#include "base/FileIO.h"
#include "lang/ULanguage.h"

const char Lang_Help[] =
    "usage: rk40913-tool lang FILE.lng [--json]\n"
    "\n"
    "Loads the language file (\"-\": standard input) over the built-in English texts\n"
    "exactly as the configurator does and prints every catalogue entry, one line\n"
    "each: the number, a tab and the text as a JSON string (so blanks at its ends\n"
    "show). Every entry line (one beginning with STR) that sets nothing, or whose\n"
    "text is cut to its first 1024 characters, is reported on stderr as\n"
    "\"rk40913-tool: FILE:LINE: reason\"; other lines are comments and are not\n"
    "reported.\n"
    "A file without a byte-order mark is read as Windows-1252; when it is valid\n"
    "UTF-8 holding non-ASCII characters (saved as UTF-8 without the mark, so its\n"
    "accents would show garbled) a warning says so on stderr.\n"
    "--json prints instead one object: {\"format\": 1, \"file\", \"entries\": [the\n"
    "texts], \"skipped\": [{\"line\": N, \"reason\": \"...\"}], \"warnings\": [...]}.\n"
    "Exit codes: 0 the file was read (skipped lines included); 2 usage error or a\n"
    "file that cannot be read.\n";

int Tool_Lang(const TTool_Args &args, TTool_IO &io) {
    const QString &path = args.Paths.at(0);
    QByteArray bytes;
    QString error;
    if (!Read_Input(path, &bytes, &error)) return io.Fail(Exit_Unusable, path, error);
    Default_Language();
    QList<TLang_Skip> skipped;
    Load_Language_Bytes(bytes, &skipped);
    const QString encodingWarning = Encoding_Warning(bytes);

    if (args.Has("--json")) {
        TJson entries = TJson::Array();
        for (const QString &text : std::as_const(Lang_Strings))
            entries.Append(text);
        TJson skips = TJson::Array();
        for (const TLang_Skip &skip : std::as_const(skipped))
            skips.Append(TJson::Object().Add("line", skip.Line).Add("reason", skip.Reason));
        io.Out << Json_Document()
                      .Add("file", path)
                      .Add("entries", entries)
                      .Add("skipped", skips)
                      .Add("warnings", encodingWarning.isEmpty()
                                           ? TJson::Array()
                                           : TJson::Array().Append(encodingWarning))
                      .Text();
        return Exit_Ok;
    }
    for (qsizetype i = 0; i < Lang_Strings.size(); ++i) {
        // The text as a JSON string: quotes, escapes and blanks at its ends show.
        QString quoted = TJson(Lang_Strings.at(i)).Text();
        quoted.chop(1);
        io.Out << i << '\t' << quoted << '\n';
    }
    if (!encodingWarning.isEmpty()) io.Warn(path, encodingWarning);
    for (const TLang_Skip &skip : std::as_const(skipped))
        io.Note(QStringLiteral("%1:%2").arg(path).arg(skip.Line), skip.Reason);
    return Exit_Ok;
}
