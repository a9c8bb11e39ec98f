// The house drawn from the includes: every include of src/ keeps the layer order
// that docs/ARCHITECTURE.md states, no two units of src/ include each other, even
// through others, and every file of src/ and tests/ opens with the line that says
// what it is for. Each check also runs on small fixture trees that break it.
#include "Test_Files.h"

#include <QDirIterator>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

// One quoted include of a file of the tree, both paths relative to the tree's
// root ("core/base/FileIO.cpp" includes "core/base/FileIO.h").
struct TInclude {
    QString From;
    int Line = 0;
    QString To;
};

// Where a quoted include is looked for, after the including file's own folder:
// the include roots of the libraries (src/core, src/gui) and of the tool.
const QStringList Include_Roots = {QStringLiteral("core"), QStringLiteral("gui"),
                                   QStringLiteral("tool")};

bool Is_Source(const QString &path) {
    return path.endsWith(QLatin1String(".h")) || path.endsWith(QLatin1String(".cpp")) ||
           path.endsWith(QLatin1String(".c"));
}

QStringList Source_Files(const QString &root) {
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(root).relativeFilePath(it.next());
        if (Is_Source(path)) files << path;
    }
    std::sort(files.begin(), files.end());
    return files;
}

QString Folder_Of(const QString &path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

// Every quoted include of the tree's sources that names a file of the tree, as
// the compiler finds it. An include that names none is made by the build (moc)
// and is left out.
QList<TInclude> Read_Includes(const QString &root) {
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    QList<TInclude> includes;
    const QDir dir(root);
    for (const QString &file : Source_Files(root)) {
        const QList<QByteArray> lines = Read_All(dir.filePath(file)).split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch m = include.match(QString::fromUtf8(lines[i]));
            if (!m.hasMatch()) continue;
            QStringList candidates{Folder_Of(file) + u'/' + m.captured(1)};
            for (const QString &includeRoot : Include_Roots)
                candidates << includeRoot + u'/' + m.captured(1);
            for (const QString &candidate : std::as_const(candidates)) {
                const QString clean = QDir::cleanPath(candidate);
                if (QFileInfo(dir.filePath(clean)).isFile()) {
                    includes.append({file, i + 1, clean});
                    break;
                }
            }
        }
    }
    return includes;
}

// The layer order of a page: the lines of its block fenced as "layers", each
// the folders of one layer, top first.
QList<QStringList> Layer_Order(const QString &page) {
    QList<QStringList> order;
    const qsizetype from = page.indexOf(QStringLiteral("\n```layers\n"));
    if (from < 0) return order;
    const qsizetype start = from + qsizetype(qstrlen("\n```layers\n"));
    const qsizetype end = page.indexOf(QStringLiteral("\n```"), start - 1);
    for (const QString &line : page.mid(start, end - start).split(u'\n', Qt::SkipEmptyParts))
        order << line.split(u' ', Qt::SkipEmptyParts);
    return order;
}

// Every include that leaves its own folder for one that is not on a lower line
// of the order, and every folder with sources that is on no line.
QStringList Layer_Problems(const QString &root, const QList<QStringList> &order) {
    QMap<QString, int> layer;
    for (int i = 0; i < order.size(); ++i)
        for (const QString &folder : order[i])
            layer.insert(folder, i);
    QStringList problems;
    QSet<QString> unplaced;
    for (const QString &file : Source_Files(root))
        if (!layer.contains(Folder_Of(file))) unplaced.insert(Folder_Of(file));
    for (const QString &folder : std::as_const(unplaced))
        problems << QStringLiteral("%1 holds sources but is on no line of the layer order")
                        .arg(folder.isEmpty() ? QStringLiteral("the root") : folder);
    for (const TInclude &inc : Read_Includes(root)) {
        const QString from = Folder_Of(inc.From), to = Folder_Of(inc.To);
        if (from == to || !layer.contains(from) || !layer.contains(to)) continue;
        if (layer[to] > layer[from]) continue;
        problems << QStringLiteral("%1:%2 includes %3: %4 is %5 %6")
                        .arg(inc.From)
                        .arg(inc.Line)
                        .arg(inc.To, to,
                             layer[to] == layer[from] ? QStringLiteral("on the same line as")
                                                      : QStringLiteral("a layer above"),
                             from);
    }
    std::sort(problems.begin(), problems.end());
    return problems;
}

// A unit: a header and its source, by path without the ending.
QString Unit_Of(const QString &path) {
    return path.left(path.lastIndexOf(u'.'));
}

// The circles among the tree's units: each set of two or more units that reach
// one another through includes, its units sorted; the sets sorted.
QList<QStringList> Circles(const QString &root) {
    QMap<QString, QSet<QString>> edges;
    for (const QString &file : Source_Files(root))
        edges[Unit_Of(file)];
    for (const TInclude &inc : Read_Includes(root))
        if (Unit_Of(inc.From) != Unit_Of(inc.To)) edges[Unit_Of(inc.From)].insert(Unit_Of(inc.To));

    // Tarjan's strongly connected components.
    QMap<QString, int> index, low;
    QStringList stack;
    QSet<QString> onStack;
    QList<QStringList> circles;
    int next = 0;
    std::function<void(const QString &)> visit = [&](const QString &unit) {
        index[unit] = low[unit] = next++;
        stack << unit;
        onStack.insert(unit);
        for (const QString &to : std::as_const(edges[unit])) {
            if (!index.contains(to)) {
                visit(to);
                low[unit] = std::min(low[unit], low[to]);
            } else if (onStack.contains(to)) {
                low[unit] = std::min(low[unit], index[to]);
            }
        }
        if (low[unit] != index[unit]) return;
        QStringList component;
        QString member;
        do {
            member = stack.takeLast();
            onStack.remove(member);
            component << member;
        } while (member != unit);
        if (component.size() > 1) {
            std::sort(component.begin(), component.end());
            circles << component;
        }
    };
    for (const QString &unit : edges.keys())
        if (!index.contains(unit)) visit(unit);
    std::sort(circles.begin(), circles.end());
    return circles;
}

// Whether a file opens with the line that says what it is for: its first line
// (after a "#!" line) a comment of a few words, "//" (or "/*") in C, C++ and
// JavaScript, "#" in shell, Python and CMake.
bool Opens_With_Its_Line(const QString &path, const QByteArray &text) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.first().startsWith("#!")) lines.removeFirst();
    const QByteArray first = lines.isEmpty() ? QByteArray() : lines.first().trimmed();
    const bool hash = path.endsWith(QLatin1String(".sh")) || path.endsWith(QLatin1String(".py")) ||
                      path.endsWith(QLatin1String(".cmake")) ||
                      path.endsWith(QLatin1String("CMakeLists.txt"));
    QByteArray marker = hash ? QByteArray("#") : QByteArray("//");
    if (!hash && first.startsWith("/*")) marker = "/*";
    if (!first.startsWith(marker)) return false;
    return first.mid(marker.size()).simplified().count(' ') >= 2; // three words at least
}

// The files of the tree that should open with their line and do not: sources,
// scripts and build files, not what npm installed.
QStringList Files_Without_Their_Line(const QString &root) {
    static const QStringList endings = {QStringLiteral(".h"),     QStringLiteral(".cpp"),
                                        QStringLiteral(".c"),     QStringLiteral(".sh"),
                                        QStringLiteral(".js"),    QStringLiteral(".py"),
                                        QStringLiteral(".cmake"), QStringLiteral("CMakeLists.txt")};
    QStringList missing;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(root).relativeFilePath(it.next());
        if (path.contains(QLatin1String("node_modules/"))) continue;
        if (std::none_of(endings.begin(), endings.end(),
                         [&path](const QString &e) { return path.endsWith(e); }))
            continue;
        if (!Opens_With_Its_Line(path, Read_All(QDir(root).filePath(path)))) missing << path;
    }
    std::sort(missing.begin(), missing.end());
    return missing;
}

QString Source_Root() {
    return qEnvironmentVariable("RK_SOURCE_DIR");
}

using TFiles = QMap<QString, QString>;

void Make_Tree(const QString &root, const TFiles &files) {
    for (auto it = files.begin(); it != files.end(); ++it)
        Make_File(root + u'/' + it.key(), it.value().toUtf8());
}

// The order the fixture trees are checked against.
const char Fixture_Page[] = "# A map\n\nSome text.\n\n```layers\n"
                            "tool\n"
                            "gui/main\n"
                            "gui/dialogs gui/windows\n"
                            "gui/kit\n"
                            "core/site\n"
                            "core/base\n"
                            "```\n\nMore text.\n";

// A small tree that keeps the fixture order: each layer includes the one below.
TFiles Sound_Tree() {
    return {
        {QStringLiteral("core/base/Text.h"), QStringLiteral("// Text.\n#pragma once\n")},
        {QStringLiteral("core/base/Text.cpp"),
         QStringLiteral("// Text.\n#include \"base/Text.h\"\n")},
        {QStringLiteral("core/site/Site.h"),
         QStringLiteral("// Site.\n#pragma once\n#include \"base/Text.h\"\n")},
        {QStringLiteral("core/site/Site.cpp"),
         QStringLiteral("// Site.\n#include \"Site.h\"\n#include \"site/Sheet.h\"\n")},
        {QStringLiteral("core/site/Sheet.h"), QStringLiteral("// Sheet.\n#pragma once\n")},
        {QStringLiteral("gui/kit/Box.h"),
         QStringLiteral("// Box.\n#pragma once\n#include \"base/Text.h\"\n")},
        {QStringLiteral("gui/dialogs/UOpen.cpp"),
         QStringLiteral("// Open.\n#include \"kit/Box.h\"\n#include \"site/Site.h\"\n")},
        {QStringLiteral("gui/windows/Plan.cpp"),
         QStringLiteral("// Plan.\n#include \"kit/Box.h\"\n#include \"Plan.moc\"\n")},
        {QStringLiteral("gui/main/Main.cpp"),
         QStringLiteral("// Main.\n#include \"dialogs/UOpen.h\"\n#include \"kit/Box.h\"\n")},
        {QStringLiteral("gui/dialogs/UOpen.h"), QStringLiteral("// Open.\n#pragma once\n")},
        {QStringLiteral("tool/Args.h"), QStringLiteral("// Args.\n#pragma once\n")},
        {QStringLiteral("tool/Site.cpp"),
         QStringLiteral("// Tool site.\n#include \"Args.h\"\n#include \"site/Site.h\"\n")},
    };
}

} // namespace

class TestLayers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every include of src/ against the order docs/ARCHITECTURE.md states.
    void layerOrder() {
        const QList<QStringList> order = Layer_Order(
            QString::fromUtf8(Read_All(Source_Root() + QStringLiteral("/docs/ARCHITECTURE.md"))));
        QVERIFY2(order.size() > 4, "docs/ARCHITECTURE.md has no ```layers block");
        QVERIFY(!Read_Includes(Source_Root() + QStringLiteral("/src")).isEmpty());
        const QStringList problems = Layer_Problems(Source_Root() + QStringLiteral("/src"), order);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // No two units of src/ include each other, directly or through others.
    void noCircle() {
        const QList<QStringList> circles = Circles(Source_Root() + QStringLiteral("/src"));
        QStringList text;
        for (const QStringList &circle : std::as_const(circles))
            text << circle.join(QStringLiteral(" -> "));
        QVERIFY2(circles.isEmpty(), qPrintable(text.join(u'\n')));
    }

    // Every source, script and build file of src/ and tests/ opens with its line.
    void openingLines() {
        QStringList missing;
        for (const QString &folder : {QStringLiteral("src"), QStringLiteral("tests")})
            for (const QString &file : Files_Without_Their_Line(Source_Root() + u'/' + folder))
                missing << folder + u'/' + file;
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
    }

    void fixtureLayers_data() {
        QTest::addColumn<TFiles>("change");
        QTest::addColumn<QStringList>("problems");
        const QString up = QStringLiteral("// Up.\n#include \"site/Site.h\"\n");
        QTest::newRow("the sound tree") << TFiles{} << QStringList{};
        QTest::newRow("base includes a folder above")
            << TFiles{{QStringLiteral("core/base/Up.cpp"), up}}
            << QStringList{QStringLiteral(
                   "core/base/Up.cpp:2 includes core/site/Site.h: core/site is a layer above "
                   "core/base")};
        QTest::newRow("the core includes the kit")
            << TFiles{{QStringLiteral("core/site/Look.cpp"),
                       QStringLiteral("// Look.\n\n#include \"kit/Box.h\"\n")}}
            << QStringList{QStringLiteral("core/site/Look.cpp:3 includes gui/kit/Box.h: gui/kit "
                                          "is a layer above core/site")};
        QTest::newRow("a dialog includes the main window")
            << TFiles{{QStringLiteral("gui/dialogs/UBack.cpp"),
                       QStringLiteral("// Back.\n#include \"main/Main.h\"\n")},
                      {QStringLiteral("gui/main/Main.h"), QStringLiteral("// Main.\n")}}
            << QStringList{QStringLiteral("gui/dialogs/UBack.cpp:2 includes gui/main/Main.h: "
                                          "gui/main is a layer above gui/dialogs")};
        QTest::newRow("a window includes a dialog of its own line")
            << TFiles{{QStringLiteral("gui/windows/Side.cpp"),
                       QStringLiteral("// Side.\n#include \"dialogs/UOpen.h\"\n")}}
            << QStringList{QStringLiteral("gui/windows/Side.cpp:2 includes gui/dialogs/UOpen.h: "
                                          "gui/dialogs is on the same line as gui/windows")};
        QTest::newRow("a folder on no line")
            << TFiles{{QStringLiteral("core/extra/Extra.cpp"),
                       QStringLiteral("// Extra.\n#include \"base/Text.h\"\n")}}
            << QStringList{
                   QStringLiteral("core/extra holds sources but is on no line of the layer order")};
        QTest::newRow("the tool, on top, includes a window")
            << TFiles{{QStringLiteral("tool/Look.cpp"),
                       QStringLiteral("// Look.\n#include \"kit/Box.h\"\n")}}
            << QStringList{};
    }
    // The layer check on a fixture tree: the sound tree passes, and each
    // include that runs back up or sideways is named with its line.
    void fixtureLayers() {
        QFETCH(TFiles, change);
        QFETCH(QStringList, problems);
        QTemporaryDir dir;
        Make_Tree(dir.path(), Sound_Tree());
        Make_Tree(dir.path(), change);
        QCOMPARE(Layer_Problems(dir.path(), Layer_Order(QString::fromLatin1(Fixture_Page))),
                 problems);
    }

    void fixtureCircles_data() {
        QTest::addColumn<TFiles>("change");
        QTest::addColumn<QList<QStringList>>("circles");
        QTest::newRow("none") << TFiles{} << QList<QStringList>{};
        QTest::newRow("two units through their sources")
            << TFiles{{QStringLiteral("gui/main/Main.h"), QStringLiteral("// Main.\n")},
                      {QStringLiteral("gui/main/Main.cpp"),
                       QStringLiteral("// Main.\n#include \"main/Forms.h\"\n")},
                      {QStringLiteral("gui/main/Forms.h"), QStringLiteral("// Forms.\n")},
                      {QStringLiteral("gui/main/Forms.cpp"),
                       QStringLiteral("// Forms.\n#include \"main/Main.h\"\n")}}
            << QList<QStringList>{
                   {QStringLiteral("gui/main/Forms"), QStringLiteral("gui/main/Main")}};
        QTest::newRow("three units round")
            << TFiles{{QStringLiteral("core/base/Text.cpp"),
                       QStringLiteral("// Text.\n#include \"base/Word.h\"\n")},
                      {QStringLiteral("core/base/Word.h"),
                       QStringLiteral("// Word.\n#include \"Letter.h\"\n")},
                      {QStringLiteral("core/base/Letter.h"),
                       QStringLiteral("// Letter.\n#include \"Text.h\"\n")}}
            << QList<QStringList>{{QStringLiteral("core/base/Letter"),
                                   QStringLiteral("core/base/Text"),
                                   QStringLiteral("core/base/Word")}};
    }
    // The circle check on a fixture tree.
    void fixtureCircles() {
        QFETCH(TFiles, change);
        QFETCH(QList<QStringList>, circles);
        QTemporaryDir dir;
        Make_Tree(dir.path(), Sound_Tree());
        Make_Tree(dir.path(), change);
        QCOMPARE(Circles(dir.path()), circles);
    }

    // The opening-line check on a fixture tree: a comment line of a few words
    // first (after "#!"), in the comment style of the file's language.
    void fixtureOpeningLines() {
        QTemporaryDir dir;
        Make_Tree(
            dir.path(),
            {{QStringLiteral("a/Good.cpp"), QStringLiteral("// What Good is for.\n")},
             {QStringLiteral("a/Bare.cpp"), QStringLiteral("#include \"Good.h\"\n")},
             {QStringLiteral("a/Short.h"), QStringLiteral("// Short.\n#pragma once\n")},
             {QStringLiteral("a/Pragma.h"), QStringLiteral("#pragma once\n// What it is for.\n")},
             {QStringLiteral("a/run.sh"), QStringLiteral("#!/bin/sh\n# Runs the thing twice.\n")},
             {QStringLiteral("a/bare.sh"), QStringLiteral("#!/bin/sh\nset -e\n")},
             {QStringLiteral("a/peer.js"), QStringLiteral("// A peer for the tests.\n")},
             {QStringLiteral("a/shim.c"), QStringLiteral("/* A shim that fails calls.\n */\n")},
             {QStringLiteral("a/CMakeLists.txt"), QStringLiteral("rk_add_test(x)\n")},
             {QStringLiteral("a/node_modules/x/index.js"), QStringLiteral("'use strict'\n")},
             {QStringLiteral("a/notes.txt"), QStringLiteral("no comment needed\n")}});
        QCOMPARE(Files_Without_Their_Line(dir.path()),
                 (QStringList{QStringLiteral("a/Bare.cpp"), QStringLiteral("a/CMakeLists.txt"),
                              QStringLiteral("a/Pragma.h"), QStringLiteral("a/Short.h"),
                              QStringLiteral("a/bare.sh")}));
    }

    // A page without the block gives no order, and the block's lines are read
    // as they stand.
    void order() {
        QVERIFY(Layer_Order(QStringLiteral("# A map\n\n```\ntool\n```\n")).isEmpty());
        const QList<QStringList> order = Layer_Order(QString::fromLatin1(Fixture_Page));
        QCOMPARE(order.size(), 6);
        QCOMPARE(order.at(2),
                 (QStringList{QStringLiteral("gui/dialogs"), QStringLiteral("gui/windows")}));
        QCOMPARE(order.last(), QStringList{QStringLiteral("core/base")});
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "test_layers.moc"
