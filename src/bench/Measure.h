// What every group of the bench measures with: the clock, the median, the
// number of runs, /proc/self/status, and the program folder the windows start in.
#pragma once

#include "FirstPaint.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace Bench {

using First_Paint::Now_Ns;     // CLOCK_MONOTONIC in ns
using First_Paint::Status_Kib; // a value of /proc/self/status in KiB, or -1
double Median(std::vector<double> v);
// "rk40913-bench: WHY" on stderr, exit 2: the bench itself could not measure.
[[noreturn]] void Die(const QString &why);

// --quick: every measurement runs three times only.
extern bool Quick;
int Loops(int wanted);
// Times f() `runs` times; the times in ms, multiplied by `scale` (1000: in us).
std::vector<double> Time_Runs(int runs, const std::function<void()> &f, double scale = 1);

// A program folder: LANGUAGE (copied from languageSource), Velmora.xml naming
// Plant1, Plant1's ParGen.xml.
void Prepare_Program_Folder(const QString &folder, const QString &languageSource);

} // namespace Bench
