// One write of one of the program's writers, for the fault-injection test: run
// under the fault shim, it writes the new content over the old one and reports
// as the program would.
//   fault_writer settings|pargen|bankbin FOLDER
// Exit 0 when the writer reports success, 1 with its message on stderr when it
// reports a failure, 2 on a usage error.
#include "comm/ParGenFile.h"
#include "image/USaveBincc.h"
#include "state/Settings.h"
#include "state/UComon.h"

#include <QCoreApplication>
#include <cstdio>

// The new contents the test expects, also used by the test itself.
#include "Fault_Contents.h"

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) return 2;
    const QString writer = args.at(1);
    const QString folder = args.at(2);
    QString error;
    bool ok = false;
    if (writer == QLatin1String("settings")) {
        ok = Write_Settings(folder + QStringLiteral("/Velmora.xml"), New_Settings(), &error);
    } else if (writer == QLatin1String("pargen")) {
        ok = Write_ParGen(folder + QStringLiteral("/ParGen.xml"), New_ParGen(), &error);
    } else if (writer == QLatin1String("bankbin")) {
        Path_Project = folder + QStringLiteral("/Plant1");
        const QByteArray image = New_Image();
        std::memcpy(Bin_Buffer, image.constData(), size_t(image.size()));
        Bin_Length = int32_t(image.size());
        ok = Save_Bin(&error);
    } else {
        return 2;
    }
    if (ok) return 0;
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
}
