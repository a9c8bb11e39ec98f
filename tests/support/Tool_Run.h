// Running rk40913-tool as scripts do, and the small files its tests make.
#pragma once

#include "Test_Files.h"
#include "comm/ParGenFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

struct TRun {
    int Exit = -1;
    QByteArray Out;
    QByteArray Err;
    QJsonObject Json() const { return QJsonDocument::fromJson(Out).object(); }
};

inline QString Tool_Path() {
    return qEnvironmentVariable("RK_BIN_DIR") + QStringLiteral("/rk40913-tool");
}

// Runs the tool with `input` on its standard input (closed after it). The run is
// bounded only to catch a tool that hangs: a survey and its verifications under
// the sanitizers on a loaded machine may take a good while.
inline TRun Run_Tool(const QStringList &args, const QByteArray &input = {}) {
    TRun run;
    QProcess process;
    process.start(Tool_Path(), args);
    if (!process.waitForStarted(30000)) return run;
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.Exit = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

inline QByteArray Read_File(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every configuration's ParGen.xml under a PROJECTS folder, by configuration name.
inline QMap<QString, QByteArray> Settings_Files(const QString &projects) {
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(projects).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        files.insert(
            name, Read_File(projects + QStringLiteral("/") + name + QStringLiteral("/ParGen.xml")));
    return files;
}

// Settings written as the dialog writes them, from its defaults and short
// changes separated by blanks: ip=, mask=, gw= (gateway in use), gwoff= (address
// kept, not in use), port=, inst=, ipnet=, mstpnet=, mac=, mm= (Max Master),
// mif= (Max Info Frames), par=, baud=, name=.
inline ParGen_Values Settings_Values(const QString &changes,
                                     ParGen_Values values = ParGen_Defaults()) {
    auto octets = [&values](int first, const QString &dotted) {
        const QStringList parts = dotted.split(QLatin1Char('.'));
        for (int i = 0; i < 4; ++i)
            values[first + i] = parts.value(i);
    };
    for (const QString &change : changes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = change.section(QLatin1Char('='), 0, 0);
        const QString value = change.section(QLatin1Char('='), 1);
        if (key == QLatin1String("ip"))
            octets(PG_IP1, value);
        else if (key == QLatin1String("mask"))
            octets(PG_SM1, value);
        else if (key == QLatin1String("gw")) {
            values[PG_EN_GAT] = QStringLiteral("1");
            octets(PG_GAT1, value);
        } else if (key == QLatin1String("gwoff")) {
            values[PG_EN_GAT] = QStringLiteral("0");
            octets(PG_GAT1, value);
        } else if (key == QLatin1String("port"))
            values[PG_Port] = value;
        else if (key == QLatin1String("inst"))
            values[PG_Dev_Instance] = value;
        else if (key == QLatin1String("ipnet"))
            values[PG_IP_Network] = value;
        else if (key == QLatin1String("mstpnet"))
            values[PG_MSTP_Network] = value;
        else if (key == QLatin1String("mac"))
            values[PG_MSTP_MAC] = value;
        else if (key == QLatin1String("mm"))
            values[PG_MSTP_Max_Master] = value;
        else if (key == QLatin1String("mif"))
            values[PG_MSTP_Max_Info_Frames] = value;
        else if (key == QLatin1String("par"))
            values[PG_MSTP_Par] = value;
        else if (key == QLatin1String("baud"))
            values[PG_MSTP_Baud] = value;
        else if (key == QLatin1String("name"))
            values[PG_Device_Name] = value;
        else
            qFatal("unknown fixture change %s", qPrintable(change));
    }
    return values;
}

inline QByteArray Settings(const QString &changes = {}) {
    return ParGen_Bytes(Settings_Values(changes));
}

// A configuration folder `projects`/`name` as New and the settings dialog leave
// it: its empty bin folder and the ParGen.xml that Settings(changes) makes.
inline void Make_Configuration(const QString &projects, const QString &name,
                               const QString &changes) {
    QVERIFY(QDir().mkpath(projects + u'/' + name + QStringLiteral("/bin")));
    Make_File(projects + u'/' + name + QStringLiteral("/ParGen.xml"), Settings(changes));
}
