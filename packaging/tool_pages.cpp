// rk40913-tool-pages: the tool's manual page section of commands and its bash
// completion, both made from the tool's one command table (tool/Commands.cpp),
// so that a command or an option cannot be missing from either.
//   rk40913-tool-pages completion OUT    the bash completion script
//   rk40913-tool-pages man-include OUT   the help2man include: name, every
//                                        command's help, files
#include "Commands.h"
#include "base/FileIO.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

// Values that name a file or folder, completed with file names.
bool Takes_Path(const char *valueName) {
    // The match is exact and case-sensitive: FILE counts as a path, FILES does not. A new value
    // name for a path has to be added here, or Completion() writes a branch for it that suggests
    // nothing.
    for (const char *name : {"FILE", "PATH", "PROJECTS", "FOLDER", "DIR"})
        if (qstrcmp(valueName, name) == 0) return true;
    return false;
}

QString Completion() {
    QStringList commands;
    for (const TTool_Command &command : Tool_Commands())
        commands << QString::fromLatin1(command.Name);
    // Both strings collect branches of bash case statements: options is keyed by the command
    // alone, values by the command and the word before the cursor.
    QString options, values;
    for (const TTool_Command &command : Tool_Commands()) {
        QStringList names;
        for (const TTool_Option &option : command.Options) {
            names << QString::fromLatin1(option.Name);
            // An option without a value name is a plain switch. It gets no branch, so the word
            // after it is completed like any other.
            if (!option.Value_Name) continue;
            // For the command site and its option --reserved this gives site:--reserved, the form
            // that "case $command:$prev" compares.
            const QString pattern = QStringLiteral("%1:%2").arg(QLatin1String(command.Name),
                                                                QLatin1String(option.Name));
            // A fixed set of choices comes first and is offered as words, which compgen -W splits
            // at spaces. A path gets no branch, so the script falls through to its file name
            // completion at the end. Any other value gets a bare return, since free text has
            // nothing to suggest and file names would mislead.
            if (option.Choices)
                values +=
                    QStringLiteral("        %1) COMPREPLY=($(compgen -W \"%2\" -- \"$cur\")); "
                                   "return ;;\n")
                        .arg(pattern, QLatin1String(option.Choices));
            else if (!Takes_Path(option.Value_Name))
                values += QStringLiteral("        %1) return ;;\n").arg(pattern);
        }
        names << QStringLiteral("--help");
        options += QStringLiteral("        %1) options=\"%2\" ;;\n")
                       .arg(QLatin1String(command.Name), names.join(u' '));
    }
    // One arg() call with three texts fills all the places in a single pass, so a percent sign
    // inside an inserted text is not taken for a place. Names and choices land unescaped within
    // double quotes in the script, so they must not hold quotes, dollar signs or backquotes.
    return QStringLiteral(
               "# bash completion for rk40913-tool, made from the tool's command table: its\n"
               "# commands, each command's options, the words an option takes, and file names\n"
               "# everywhere else.\n"
               "_rk40913_tool() {\n"
               "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
               "    local commands=\"%1\"\n"
               "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
               "        COMPREPLY=($(compgen -W \"$commands help --help --version\" -- \"$cur\"))\n"
               "        return\n"
               "    fi\n"
               "    local command=${COMP_WORDS[1]} options\n"
               "    case $command in\n"
               "%2"
               "        help) [ \"$COMP_CWORD\" -eq 2 ] && COMPREPLY=($(compgen -W \"$commands\" "
               "-- \"$cur\")); return ;;\n"
               "        *) return ;;\n"
               "    esac\n"
               "    case $command:$prev in\n"
               "%3"
               "    esac\n"
               "    if [[ $cur == -* ]]; then\n"
               "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
               "    else\n"
               "        compopt -o filenames 2>/dev/null\n"
               "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
               "    fi\n"
               "}\n"
               "complete -F _rk40913_tool rk40913-tool\n")
        .arg(commands.join(u' '), options, values);
}

// roff: a backslash is \e, a line beginning with "." or "'" is protected.
QString Roff(const QString &text) {
    QString out = text;
    // Backslashes are replaced before the line guard is added, or the guard's own backslash would
    // be turned into \e too. The line .x\y becomes \&.x\ey.
    out.replace(u'\\', QLatin1String("\\e"));
    QStringList lines = out.split(u'\n');
    for (QString &line : lines)
        if (line.startsWith(u'.') || line.startsWith(u'\'')) line.prepend(QLatin1String("\\&"));
    return lines.join(u'\n');
}

QString Man_Include() {
    // Names in square brackets on their own line are help2man's section marks. This text is
    // already roff, so it does not pass through Roff().
    QString text = QStringLiteral(
        "[NAME]\nrk40913-tool \\- the RK40913 configurator's core from the command line\n\n"
        "[COMMANDS]\n");
    // Filling is switched off around each help text to keep its line breaks and columns. The
    // closing .fi follows the text directly, so the help must end with a newline for .fi to begin
    // a line and count as a request.
    for (const TTool_Command &command : Tool_Commands())
        text += QStringLiteral(".SS %1\n.nf\n%2.fi\n")
                    .arg(QLatin1String(command.Name), Roff(QString::fromUtf8(command.Help)));
    text += QStringLiteral(
        "\n[FILES]\n.TP\n.I bash-completion/rk40913-tool\n"
        "completion of commands, options and files for bash (source it, or place it in\n"
        "/usr/share/bash-completion/completions)\n");
    return text;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // value() gives an empty string when the argument is missing, so this may come before the
    // count is checked.
    const QString what = args.value(1);
    if (args.size() != 3 ||
        (what != QLatin1String("completion") && what != QLatin1String("man-include"))) {
        std::fprintf(stderr, "usage: rk40913-tool-pages completion|man-include OUT\n");
        return 2;
    }
    // The check above leaves only two words, so anything but completion means man-include here.
    const QString text = what == QLatin1String("completion") ? Completion() : Man_Include();
    QString error;
    if (!Write_File_Atomic(args.at(2), text.toUtf8(), &error)) {
        std::fprintf(stderr, "rk40913-tool-pages: %s\n", qPrintable(error));
        return 2;
    }
    return 0;
}
