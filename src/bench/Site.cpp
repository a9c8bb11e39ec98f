// The bench's site group: a survey and a sheet import of 5,000 configurations.
#include "Groups.h"
#include "Measure.h"

#include "comm/ParGenFile.h"
#include "image/USaveBincc.h"
#include "site/Site.h"
#include "state/UComon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace Bench {

// A site of 5000 configurations, each with its ParGen.xml and the bank.bin built
// from it, surveyed as rk40913-tool site does: every file read, every range
// check, every rule across configurations.
void Gather_Site(TSamples &samples) {
    QTemporaryDir folder;
    if (!folder.isValid()) Die(QStringLiteral("no temporary folder"));
    constexpr int Count = 5000;
    for (int i = 0; i < Count; ++i) {
        ParGen_Values values = ParGen_Defaults();
        values[PG_IP3] = QString::number(i / 200);
        values[PG_IP4] = QString::number(10 + i % 200);
        values[PG_Dev_Instance] = QString::number(1000 + i);
        values[PG_IP_Network] = QString::number(1 + i / 200);
        values[PG_MSTP_Network] = QString::number(100 + i);
        values[PG_Device_Name] = QStringLiteral("router%1").arg(i);
        const QString config =
            Join_Path(folder.path(), QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0')));
        if (!QDir().mkpath(Join_Path(config, QStringLiteral("bin"))))
            Die(QStringLiteral("site: cannot make ") + config);
        const QString parGen = Join_Path(config, QStringLiteral("ParGen.xml"));
        QFile file(parGen);
        if (!file.open(QIODevice::WriteOnly) || file.write(ParGen_Bytes(values)) < 0)
            Die(QStringLiteral("site: cannot write ") + parGen);
        file.close();
        QString error;
        QFile bank(Join_Path(config, QStringLiteral("bin/bank.bin")));
        if (!bank.open(QIODevice::WriteOnly) || bank.write(Image_From_ParGen(parGen, &error)) < 0)
            Die(QStringLiteral("site: cannot write ") + bank.fileName());
    }
    samples.Runs["site_5000"] = Time_Runs(5, [&] {
        TSite_Report report;
        QString error;
        if (!Survey_Site(folder.path(), {}, &report, &error)) Die(QStringLiteral("site: ") + error);
        if (report.Configurations.size() != Count || !report.Clean())
            Die(QStringLiteral("site: the survey found %1 configurations, %2 clashes")
                    .arg(report.Configurations.size())
                    .arg(report.Clashes.size()));
    });

    // A dry run of a sheet of 5000 new configurations into that site: each row's
    // name is looked up among the 5000 there, each clash rule runs over 10000.
    QStringList rows{Site_Sheet_Octet_Header().join(u',')};
    for (int i = 0; i < Count; ++i) {
        ParGen_Values values = ParGen_Defaults();
        values[PG_IP2] = QString::number(1 + i / 200);
        values[PG_IP4] = QString::number(10 + i % 200);
        values[PG_Dev_Instance] = QString::number(100000 + i);
        values[PG_IP_Network] = QString::number(30000 + i / 200);
        values[PG_MSTP_Network] = QString::number(10000 + i);
        values[PG_Device_Name] = QStringLiteral("new%1").arg(i);
        QStringList row{QStringLiteral("N%1").arg(i, 4, 10, QLatin1Char('0'))};
        for (const auto &value : values)
            row << *value;
        rows << row.join(u',');
    }
    const QByteArray sheet = rows.join(QStringLiteral("\r\n")).toUtf8();
    TSheet_Import_Options dryRun;
    dryRun.Dry_Run = true;
    for (int i = 0; i < Loops(3); ++i) {
        TSheet_Import result;
        QString error;
        const int64_t t = Now_Ns();
        if (!Import_Site_Sheet(sheet, folder.path(), dryRun, &result, &error))
            Die(QStringLiteral("site import: ") + error);
        samples.Runs["site_import_5000"].push_back(double(Now_Ns() - t) / 1e6);
        if (result.Rows.size() != Count)
            Die(QStringLiteral("site import: %1 rows").arg(result.Rows.size()));
    }
}

} // namespace Bench
