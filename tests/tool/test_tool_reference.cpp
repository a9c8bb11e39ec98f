// docs/tool.md, the tool's reference, against the tool's one command table and
// its help: the same commands in the same order, each with its summary and its
// usage lines as the help prints them and exactly the table's options.
#include "Commands.h"
#include "Tool_Run.h"

#include <QRegularExpression>
#include <QTest>

namespace {

QString Reference() {
    return QString::fromUtf8(
        Read_File(qEnvironmentVariable("RK_SOURCE_DIR") + QStringLiteral("/docs/tool.md")));
}

// The text of the "## Commands" chapter, up to the next chapter.
QString Commands_Chapter(const QString &reference) {
    const qsizetype from = reference.indexOf(QStringLiteral("\n## Commands\n"));
    if (from < 0) return {};
    const qsizetype to = reference.indexOf(QStringLiteral("\n## "), from + 1);
    return reference.mid(from, to < 0 ? -1 : to - from);
}

// Each "### NAME" section of the chapter, in order, with its text.
QList<std::pair<QString, QString>> Sections(const QString &chapter) {
    QList<std::pair<QString, QString>> sections;
    static const QRegularExpression heading(QStringLiteral("^### (\\S+)\\n"),
                                            QRegularExpression::MultilineOption);
    QRegularExpressionMatchIterator it = heading.globalMatch(chapter);
    QList<QRegularExpressionMatch> matches;
    while (it.hasNext())
        matches << it.next();
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const qsizetype from = matches[i].capturedEnd();
        const qsizetype to = i + 1 < matches.size() ? matches[i + 1].capturedStart() : -1;
        sections.append({matches[i].captured(1), chapter.mid(from, to < 0 ? -1 : to - from)});
    }
    return sections;
}

// The options a section's table names, as "--name VALUE" or "--name".
QStringList Documented_Options(const QString &section) {
    QStringList options;
    static const QRegularExpression row(QStringLiteral("^\\| `(--[a-z-]+(?: [A-Z]+)?)` \\|"),
                                        QRegularExpression::MultilineOption);
    QRegularExpressionMatchIterator it = row.globalMatch(section);
    while (it.hasNext())
        options << it.next().captured(1);
    return options;
}

QStringList Table_Options(const TTool_Command &command) {
    QStringList options;
    for (const TTool_Option &option : command.Options)
        options << (option.Value_Name
                        ? QStringLiteral("%1 %2").arg(QLatin1String(option.Name),
                                                      QLatin1String(option.Value_Name))
                        : QString::fromLatin1(option.Name));
    return options;
}

// The commands of the top-level help, "  NAME ARGS   SUMMARY", by name.
QMap<QString, QString> Help_Summaries(const QString &help) {
    QMap<QString, QString> summaries;
    const qsizetype from = help.indexOf(QStringLiteral("\nCommands:\n"));
    const qsizetype to = help.indexOf(QStringLiteral("\n\n"), from + 1);
    static const QRegularExpression line(QStringLiteral("^  (\\S+)(?: \\S+)*  +(\\S.*)$"),
                                         QRegularExpression::MultilineOption);
    QRegularExpressionMatchIterator it = line.globalMatch(help.mid(from, to - from));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        summaries.insert(m.captured(1), m.captured(2));
    }
    return summaries;
}

// A command's usage lines: its help up to the first blank line.
QString Usage_Block(const QString &help) {
    return help.left(help.indexOf(QStringLiteral("\n\n")) + 1);
}

} // namespace

class TestToolReference : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The reference has a section for every command of the table, in the
    // table's order, and no other; the top-level help lists the same commands.
    void commands() {
        QStringList table;
        for (const TTool_Command &command : Tool_Commands())
            table << QString::fromLatin1(command.Name);
        QStringList documented;
        for (const auto &[name, text] : Sections(Commands_Chapter(Reference())))
            documented << name;
        QCOMPARE(documented, table);

        const TRun help = Run_Tool({QStringLiteral("--help")});
        QCOMPARE(help.Exit, 0);
        QStringList helped = Help_Summaries(QString::fromUtf8(help.Out)).keys();
        helped.removeOne(QStringLiteral("help"));
        std::sort(table.begin(), table.end());
        QCOMPARE(helped, table);
    }

    // What the tool takes besides its commands, as its help names it.
    void toolOptions() {
        const QString chapter = Commands_Chapter(Reference());
        const QString help = QString::fromUtf8(Run_Tool({QStringLiteral("--help")}).Out);
        const qsizetype from = help.indexOf(QStringLiteral("\nOptions:\n"));
        QVERIFY(from >= 0);
        static const QRegularExpression word(QStringLiteral("(?<![\\w-])(--?[a-z][a-z-]*)"));
        const QString options = help.mid(from, help.indexOf(QStringLiteral("\n\n"), from) - from);
        QRegularExpressionMatchIterator it = word.globalMatch(options);
        QVERIFY(it.hasNext());
        while (it.hasNext()) {
            const QString name = it.next().captured(1);
            QVERIFY2(chapter.contains(u'`' + name + u'`'), qPrintable(name));
        }
    }

    void command_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < Tool_Commands().size(); ++i)
            QTest::newRow(Tool_Commands().at(i).Name) << i;
    }
    // Each command's section: the summary of the top-level help, the usage
    // lines of its own help verbatim in a code block, and a table of exactly
    // its options with their values, in the table's order.
    void command() {
        QFETCH(int, index);
        const TTool_Command &command = Tool_Commands().at(index);
        const QString name = QString::fromLatin1(command.Name);
        QString section;
        for (const auto &[documented, text] : Sections(Commands_Chapter(Reference())))
            if (documented == name) section = text;
        QVERIFY2(!section.isEmpty(), qPrintable(name));

        const QString summary =
            Help_Summaries(QString::fromUtf8(Run_Tool({QStringLiteral("--help")}).Out)).value(name);
        QVERIFY(!summary.isEmpty());
        QVERIFY2(section.contains(u'\n' + summary + u'\n'), qPrintable(summary));

        const TRun help = Run_Tool({QStringLiteral("help"), name});
        QCOMPARE(help.Exit, 0);
        const QString usage = Usage_Block(QString::fromUtf8(help.Out));
        QVERIFY(usage.startsWith(QStringLiteral("usage: rk40913-tool ")));
        QVERIFY2(section.contains(QStringLiteral("```\n") + usage + QStringLiteral("```\n")),
                 qPrintable(usage));

        QCOMPARE(Documented_Options(section), Table_Options(command));
    }

    // The readers of the reference on a small page: a section missing, an
    // option too many or without its value are all seen.
    void readers() {
        const QString page = QStringLiteral("# t\n\n## Commands\n\nintro\n\n### one\n\nfirst\n\n"
                                            "| Option | What |\n|---|---|\n| `--json` | x |\n"
                                            "| `--csv FILE` | y |\n\n### two\n\nsecond\n\n"
                                            "## JSON\n\n### three\n");
        const auto sections = Sections(Commands_Chapter(page));
        QCOMPARE(sections.size(), 2);
        QCOMPARE(sections.at(0).first, QStringLiteral("one"));
        QCOMPARE(sections.at(1).first, QStringLiteral("two"));
        QCOMPARE(Documented_Options(sections.at(0).second),
                 (QStringList{QStringLiteral("--json"), QStringLiteral("--csv FILE")}));
        QVERIFY(Documented_Options(sections.at(1).second).isEmpty());
        const QMap<QString, QString> summaries =
            Help_Summaries(QStringLiteral("usage\n\nCommands:\n  build IN OUT          write it\n"
                                          "  help COMMAND          the same\n\nOptions:\n"));
        QCOMPARE(summaries.value(QStringLiteral("build")), QStringLiteral("write it"));
        QCOMPARE(summaries.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestToolReference)
#include "test_tool_reference.moc"
