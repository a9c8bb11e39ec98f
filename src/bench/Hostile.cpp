// The bench's group of hostile files: a settings file and a language file at
// their bounds.
#include "Groups.h"
#include "Measure.h"

#include "base/XmlTree.h"
#include "comm/ParGenFile.h"
#include "lang/ULanguage.h"
#include "state/UComon.h"

#include <QFile>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace Bench {

namespace {

// ParGen.xml shaped to cost the XML reader most within 64 KiB: the most attributes
// it lets through, the deepest nesting, the most elements, and the shapes it
// refuses.
std::vector<std::pair<const char *, QByteArray>> Hostile_Xml_Shapes() {
    const qsizetype cap = qsizetype(Xml_Small_File_Size);
    auto fill = [cap](QByteArray head, const QByteArray &piece, const QByteArray &tail) {
        while (head.size() + piece.size() + tail.size() <= cap)
            head += piece;
        return head + tail;
    };
    QByteArray attributes = "<Par_Gen><BACnet_IP_IP1";
    for (int i = 0; i < Xml_Max_Equals_Signs; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"" + QByteArray(20, 'v') + '"';
    attributes = fill(attributes + ">1</BACnet_IP_IP1>", "<x/>", "</Par_Gen>");
    QByteArray deep = "<Par_Gen>";
    for (int i = 1; i < Xml_Max_Depth; ++i)
        deep += "<d>";
    for (int i = 1; i < Xml_Max_Depth; ++i)
        deep += "</d>";
    deep = fill(deep, "<x>1</x>", "</Par_Gen>");
    QByteArray refusedCount = "<Par_Gen><BACnet_IP_IP1";
    for (int i = 0; refusedCount.size() < cap - 40; ++i)
        refusedCount += " a" + QByteArray::number(i) + "=\"\"";
    refusedCount += "/></Par_Gen>";
    QByteArray refusedSize = "<Par_Gen><BACnet_IP_IP1";
    for (int i = 0; i < 40000; ++i)
        refusedSize += " a" + QByteArray::number(i) + "=\"\"";
    refusedSize += "/></Par_Gen>";
    return {
        {"most attributes", attributes},
        {"deepest nesting", deep},
        {"most elements", fill("<Par_Gen>", "<a/>", "</Par_Gen>")},
        {"one comment", fill("<Par_Gen/><!--", "x", "-->")},
        {"too many attributes", refusedCount},
        {"40000 attributes", refusedSize},
    };
}

} // namespace

// Reading each hostile shape of ParGen.xml (the figure is the slowest shape), and
// a language file at the 4 MiB bound: one entry of it all.
void Gather_Hostile_Files(TSamples &samples) {
    QTemporaryDir folder;
    if (!folder.isValid()) Die(QStringLiteral("no temporary folder"));
    const QString path = Join_Path(folder.path(), QStringLiteral("ParGen.xml"));
    for (const auto &[name, bytes] : Hostile_Xml_Shapes()) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            Die(QStringLiteral("cannot write the hostile file"));
        f.close();
        samples.Runs[std::string("xml_worst_case/") + name] = Time_Runs(15, [&] {
            ParGen_Values values;
            QString fault;
            Read_ParGen(path, &values, &fault);
        });
    }

    const QString lng = Join_Path(folder.path(), QStringLiteral("Long.lng"));
    QFile f(lng);
    const QByteArray head = "STR 0 = ";
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(head + QByteArray(qsizetype(Lang_Max_File_Bytes) - head.size(), 'L')) < 0)
        Die(QStringLiteral("cannot write the long language file"));
    f.close();
    samples.Runs["language_worst_case"] = Time_Runs(5, [&] { Load_Language_File(lng); });
    Default_Language();
}

} // namespace Bench
