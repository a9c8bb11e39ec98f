// The warnings about settings that pass the range checks but usually signal a
// mistake, each rule over the device record the dialog would save.
#include "image/BinWarnings.h"

#include "base/Ipv4.h"

// Runs a record through a series of independent tests and appends one warning for each that
// applies, in the order of the code, so one record can give several and an empty list means that
// none applied. Record_As_Dialog_Saves prepares such a record from settings values: defaults
// first, then the conversion to the record's numbers. The tests therefore see what a save would
// produce, not the raw texts. Neither function changes its arguments or keeps anything between
// calls.
QList<TBin_Warning> Bin_Warnings(const TBin_Record &r, bool gatewayInUse) {
    QList<TBin_Warning> warnings;
    if (r.MSTP_MAC > r.MSTP_Max_Master)
        warnings.append(
            {QStringLiteral("mac-above-max-master"),
             QStringLiteral("MAC address %1 is above Max Master %2: a master is passed the token "
                            "only by masters whose Max Master reaches its address, so this setting "
                            "usually signals a mistake")
                 .arg(r.MSTP_MAC)
                 .arg(r.MSTP_Max_Master)});
    if (r.MSTP_Max_Info_Frames == 1)
        warnings.append({QStringLiteral("max-info-frames-1"),
                         QStringLiteral("Max Info Frames is 1: as a router the device may forward "
                                        "only one frame each time it holds the token")});
    if (r.MSTP_Parity != 0) {
        // at() must not be given a position beyond the list, so a parity without an entry is shown
        // as its bare number instead.
        const QString parity = r.MSTP_Parity < Parity_List.size()
                                   ? Parity_List.at(r.MSTP_Parity)
                                   : QStringLiteral("%1 (no list position)").arg(r.MSTP_Parity);
        warnings.append({QStringLiteral("parity-not-none"),
                         QStringLiteral("parity %1 instead of NONE: MS/TP is specified as 8 data "
                                        "bits, no parity, 1 stop bit")
                             .arg(parity)});
    }
    if (r.IP_Port != 47808)
        warnings.append({QStringLiteral("port-not-47808"),
                         QStringLiteral("UDP port %1 instead of 47808: the device forms a "
                                        "BACnet/IP network of its own, separate from the devices "
                                        "on the standard port")
                             .arg(r.IP_Port)});
    // A port below 1024 is also different from 47808, so port 80, for example, gives both port
    // warnings.
    if (r.IP_Port < 1024)
        warnings.append({QStringLiteral("port-privileged"),
                         QStringLiteral("UDP port %1 is below 1024: ports there are reserved for "
                                        "well-known services and often filtered")
                             .arg(r.IP_Port)});
    if (r.MSTP_Baud == 115200)
        warnings.append({QStringLiteral("baud-115200"),
                         QStringLiteral("115200 baud: the MS/TP cable may be shorter than at the "
                                        "lower speeds")});
    const quint32 address = Ipv4_Value(r.IP_Address);
    const quint32 mask = Ipv4_Value(r.IP_Mask);
    // A contiguous mask is ones followed by zeros: its complement plus one is a
    // power of two.
    const quint32 hosts = ~mask;
    const bool contiguous = (hosts & (hosts + 1)) == 0;
    if (!contiguous) {
        warnings.append({QStringLiteral("mask-noncontiguous"),
                         QStringLiteral("subnet mask %1 is not contiguous: routers and "
                                        "hosts treat such a mask differently, or refuse it")
                             .arg(Dotted_Address(r.IP_Mask))});
    }
    // An address that is its subnet's own or broadcast address is the site's
    // rule "ip-address-subnet", a clash: one fault, one rule.
    if (gatewayInUse && Ipv4_Value(r.IP_Gateway) == address)
        warnings.append({QStringLiteral("gateway-self"),
                         QStringLiteral("the gateway is the device's own address: traffic to "
                                        "other subnets would never leave it")});
    return warnings;
}

TBin_Record Record_As_Dialog_Saves(const ParGen_Values &values) {
    TBin_Record record;
    // The zeroing has to come first: Load_Record_Values writes just the characters of the device
    // name and relies on zeros behind them.
    Init_Record(record);
    Load_Record_Values(record, ParGen_With_Defaults(values));
    return record;
}
