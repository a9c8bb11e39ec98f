// The range checks of the communication settings, in the order they run. The
// settings dialog and rk40913-tool both use this one table.
#include "comm/ParGenChecks.h"

const std::array<TRange_Check, 19> Range_Checks = {{
    {PG_IP1, 0, 255, Text::Check_IP1, false, false},
    {PG_IP2, 0, 255, Text::Check_IP2, false, false},
    {PG_IP3, 0, 255, Text::Check_IP3, false, false},
    {PG_IP4, 0, 255, Text::Check_IP4, false, false},
    {PG_SM1, 0, 255, Text::Check_SM1, false, false},
    {PG_SM2, 0, 255, Text::Check_SM2, false, false},
    {PG_SM3, 0, 255, Text::Check_SM3, false, false},
    {PG_SM4, 0, 255, Text::Check_SM4, false, false},
    {PG_GAT1, 0, 255, Text::Check_GAT1, true, false},
    {PG_GAT2, 0, 255, Text::Check_GAT2, true, false},
    {PG_GAT3, 0, 255, Text::Check_GAT3, true, false},
    {PG_GAT4, 0, 255, Text::Check_GAT4, true, false},
    {PG_Port, 0, 65535, Text::Check_Port, false, true},
    {PG_Dev_Instance, 0, 4194302, Text::Check_Device_Instance, false, false},
    {PG_IP_Network, 1, 65534, Text::Check_IP_Network, false, false},
    {PG_MSTP_MAC, 0, 127, Text::Check_MAC_Address, false, false},
    {PG_MSTP_Max_Master, 1, 127, Text::Check_Max_Master, false, false},
    {PG_MSTP_Max_Info_Frames, 1, 100, Text::Check_Max_Info_Frames, false, false},
    {PG_MSTP_Network, 1, 65534, Text::Check_MSTP_Network, false, false},
}};

std::optional<Text> First_Failing_Check(const ParGen_Values &values, bool gatewayInUse) {
    for (const TRange_Check &check : Range_Checks) {
        if (check.Gateway_Only && !gatewayInUse) continue;
        // A text that is no whole number becomes -1, which lies outside every range.
        const int number = Text_To_Int(values[check.Value].value_or(QString()), -1);
        const bool passes =
            number >= check.Min && number <= check.Max && !(check.Not_10000 && number == 10000);
        if (!passes) return check.Entry;
    }
    return std::nullopt;
}
