// The range checks of the communication settings, in the order they run. The
// settings dialog and rk40913-tool both use this one table.
#include "UParGenChecks.h"

const std::array<TRange_Check, 19> Range_Checks = {{
    {PG_IP1, 0, 255, 92, false, false},
    {PG_IP2, 0, 255, 93, false, false},
    {PG_IP3, 0, 255, 94, false, false},
    {PG_IP4, 0, 255, 95, false, false},
    {PG_SM1, 0, 255, 96, false, false},
    {PG_SM2, 0, 255, 97, false, false},
    {PG_SM3, 0, 255, 98, false, false},
    {PG_SM4, 0, 255, 99, false, false},
    {PG_GAT1, 0, 255, 100, true, false},
    {PG_GAT2, 0, 255, 101, true, false},
    {PG_GAT3, 0, 255, 102, true, false},
    {PG_GAT4, 0, 255, 103, true, false},
    {PG_Port, 0, 65535, 104, false, true},
    {PG_Dev_Instance, 0, 4194302, 106, false, false},
    {PG_IP_Network, 1, 65534, 107, false, false},
    {PG_MSTP_MAC, 0, 127, 108, false, false},
    {PG_MSTP_Max_Master, 1, 127, 109, false, false},
    {PG_MSTP_Max_Info_Frames, 1, 100, 110, false, false},
    {PG_MSTP_Network, 1, 65534, 111, false, false},
}};

int First_Failing_Check(const ParGen_Values &values, bool gatewayInUse) {
    for (const TRange_Check &check : Range_Checks) {
        if (check.Gateway_Only && !gatewayInUse) continue;
        // A text that is no whole number becomes -1, which lies outside every range.
        const int number = Text_To_Int(values[check.Value].value_or(QString()), -1);
        const bool passes =
            number >= check.Min && number <= check.Max && !(check.Not_10000 && number == 10000);
        if (!passes) return check.Entry;
    }
    return -1;
}
