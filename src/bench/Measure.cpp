// What every group of the bench measures with.
#include "Measure.h"

#include "comm/ParGenFile.h"
#include "state/Settings.h"
#include "state/UComon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Bench {

// Works on its own copy, so the sort leaves the caller's samples in the order they were taken. An
// even count averages the middle two: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Die(const QString &why) {
    std::fprintf(stderr, "rk40913-bench: %s\n", qPrintable(why));
    std::exit(2);
}

bool Quick = false;
// With Quick set the count is 3 even when fewer were wanted, so Quick must be set before anything
// is measured.
int Loops(int wanted) {
    return Quick ? 3 : wanted;
}

std::vector<double> Time_Runs(int runs, const std::function<void()> &f, double scale) {
    std::vector<double> times;
    times.reserve(size_t(runs));
    for (int i = 0; i < Loops(runs); ++i) {
        const int64_t t0 = Now_Ns();
        f();
        // The clock is read before the append, so storing a sample is not timed. 2,500,000 ns is
        // 2.5, or 2500 with a scale of 1000.
        times.push_back(double(Now_Ns() - t0) / 1e6 * scale);
    }
    return times;
}

namespace {

// Takes only the files directly in `from`, not its subfolders; QFile::copy does not overwrite, so
// a file already in `to` stays.
void Copy_Folder(const QString &from, const QString &to) {
    QDir().mkpath(to);
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::Files);
    for (const QFileInfo &e : entries)
        QFile::copy(e.absoluteFilePath(), Join_Path(to, e.fileName()));
}

} // namespace

void Prepare_Program_Folder(const QString &folder, const QString &languageSource) {
    Copy_Folder(languageSource, Join_Path(folder, QStringLiteral("LANGUAGE")));
    const QString project = Join_Path(folder, QStringLiteral("PROJECTS/Plant1"));
    // mkpath makes missing parents too, so this also creates the Plant1 folder that ParGen.xml
    // needs below.
    QDir().mkpath(Join_Path(project, QStringLiteral("bin")));
    QString error;
    ParGen_Values values = ParGen_Defaults();
    values[PG_Dev_Instance] = QStringLiteral("123456");
    if (!Write_ParGen(Join_Path(project, QStringLiteral("ParGen.xml")), values, &error))
        Die(QStringLiteral("cannot write ParGen.xml: ") + error);
    TSettings settings;
    // Must stay the name of the folder made under PROJECTS above.
    settings.Project_Name = QStringLiteral("Plant1");
    settings.Last_IP_Address = QStringLiteral("127.0.0.1");
    if (!Write_Settings(Join_Path(folder, QStringLiteral("Velmora.xml")), settings, &error))
        Die(QStringLiteral("cannot write Velmora.xml: ") + error);
}

} // namespace Bench
