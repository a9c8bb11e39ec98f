// Placeholder until the range checks are built.
#include "UParGenChecks.h"
const std::array<TRange_Check, 19> Range_Checks = {};
int First_Failing_Check(const ParGen_Values &, bool) { return -1; }
