// The manual page and the bash completion of rk40913-tool against the tool's
// one command table: every command and every option is in both, the words an
// option takes are offered after it, and the help texts name what the table has.
#include "Commands.h"
#include "Tool_Run.h"

#include <QTest>

namespace {

QString Pages_Dir() {
    return qEnvironmentVariable("RK_BIN_DIR") + QStringLiteral("/../packaging");
}

// The words the completion offers for the words after "rk40913-tool".
QStringList Offered(const QStringList &words) {
    QProcess bash;
    bash.start(QStringLiteral("bash"),
               QStringList{qEnvironmentVariable("RK_SOURCE_DIR") +
                               QStringLiteral("/tests/tool/completion.sh"),
                           Pages_Dir() + QStringLiteral("/rk40913-tool.bash-completion")} +
                   words);
    if (!bash.waitForFinished(20000) || bash.exitCode() != 0) return {QStringLiteral("(failed)")};
    return QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList Sorted(QStringList words) {
    std::sort(words.begin(), words.end());
    return words;
}

QStringList Command_Names() {
    QStringList names;
    for (const TTool_Command &command : Tool_Commands())
        names << QString::fromLatin1(command.Name);
    return names;
}

} // namespace

class TestPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandsEverywhere() {
        QCOMPARE(
            Offered({QString()}),
            Sorted(Command_Names() + QStringList{QStringLiteral("help"), QStringLiteral("--help"),
                                                 QStringLiteral("--version")}));
        QCOMPARE(Offered({QStringLiteral("help"), QString()}), Sorted(Command_Names()));
        // The top-level help lists every command, the manual page has a section for each.
        const TRun help = Run_Tool({QStringLiteral("--help")});
        const QByteArray man = Read_File(Pages_Dir() + QStringLiteral("/rk40913-tool.1"));
        QVERIFY(!man.isEmpty());
        for (const QString &name : Command_Names()) {
            QVERIFY2(help.Out.contains(QByteArray("\n  " + name.toUtf8() + ' ')), qPrintable(name));
            QVERIFY2(man.contains(QByteArray(".SS " + name.toUtf8() + '\n')), qPrintable(name));
        }
    }

    void options_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < Tool_Commands().size(); ++i)
            QTest::newRow(Tool_Commands().at(i).Name) << i;
    }
    // Each command: the completion offers exactly its options, its help and its
    // part of the manual page name each of them, and an option's words follow it.
    void options() {
        QFETCH(int, index);
        const TTool_Command &command = Tool_Commands().at(index);
        const QString name = QString::fromLatin1(command.Name);
        QStringList options{QStringLiteral("--help")};
        for (const TTool_Option &option : command.Options)
            options << QString::fromLatin1(option.Name);
        QCOMPARE(Offered({name, QStringLiteral("--")}), Sorted(options));

        const QString help = QString::fromUtf8(command.Help);
        QCOMPARE(Run_Tool({QStringLiteral("help"), name}).Out, QByteArray(command.Help));
        const QString man =
            QString::fromUtf8(Read_File(Pages_Dir() + QStringLiteral("/rk40913-tool.1")));
        const qsizetype from = man.indexOf(QStringLiteral(".SS ") + name + u'\n');
        QVERIFY(from >= 0);
        const QString section = man.mid(from, man.indexOf(QStringLiteral(".fi\n"), from) - from);
        for (const TTool_Option &option : command.Options) {
            const QString word = QString::fromLatin1(option.Name);
            QVERIFY2(help.contains(word), qPrintable(word));
            QVERIFY2(section.contains(word), qPrintable(word));
            if (option.Choices)
                QCOMPARE(Offered({name, QStringLiteral("X"), word, QString()}),
                         Sorted(QString::fromLatin1(option.Choices).split(u' ')));
        }
    }
};

QTEST_GUILESS_MAIN(TestPages)
#include "test_pages.moc"
