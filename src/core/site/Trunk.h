// An MS/TP trunk of the site plan: a router and the devices of the devices list
// on its network, the estimate of its token round (comm/MstpTiming.h) and the
// findings the estimate gives.
#pragma once

#include "comm/MstpTiming.h"
#include "site/Configuration.h"
#include "site/Lists.h"

#include <QList>
#include <QString>

#include <optional>

// A device on the trunk as the devices list gives it.
struct TTrunk_Device {
    int Line = 0;                     // of the devices list
    int Mac = 0;                      // 0 to 254
    bool Master = true;               // false: the list says slave, or the MAC is above 127
    std::optional<double> Unit_Loads; // RS-485 unit loads, when the list gives them
};

// The router's side of the trunk, from its configuration.
struct TTrunk_Plan {
    quint32 Network = 0; // the MS/TP network number
    QString Router;      // the configuration's name
    int Baud = 9600;     // bit/s
    int Mac = 0;
    int Max_Master = 127;
    int Max_Info_Frames = 1;
    QList<TTrunk_Device> Devices;
};

// The trunk of a configuration as the plan knows it: its router's settings and
// the devices of the list on its MS/TP network.
TTrunk_Plan Site_Trunk_Plan(const TSite_Configuration &configuration,
                            const QList<TSite_Device> &devices);
// The same for a router's record under its name (the settings dialog's values).
TTrunk_Plan Site_Trunk_Plan(const QString &router, const TBin_Record &record,
                            const QList<TSite_Device> &devices);

// What is assumed where the plan does not know, and where a figure becomes a finding.
inline constexpr double Round_Limit_S = 1.0;    // every device gets the token once a second
inline constexpr double Token_Share = 0.5;      // the token alone may take half of that
inline constexpr int Max_Master_Headroom = 8;   // addresses above the highest master kept free
inline constexpr double Unknown_Unit_Loads = 1; // a device whose load the list does not give

struct TTrunk_Estimate {
    Mstp::TRound Round;             // at the router's baud rate
    int Highest_Master = -1;        // the highest master MAC, the router's included
    double Unit_Loads = 0;          // the router and every device
    int Unknown_Loads = 0;          // devices counted as Unknown_Unit_Loads
    std::optional<int> Baud_Needed; // the lowest rate of the list at which the token
                                    // alone takes at most Token_Share of Round_Limit_S
};

// The trunk as the model sees it: the router and its devices, every master
// taken to use the router's Max Master (the plan knows no other) and every
// device to send one frame a token (the value a device must use when its Max
// Info Frames cannot be set). `rates`: the baud rates the router offers, in bit/s.
Mstp::TTrunk Trunk_Model(const TTrunk_Plan &plan);
TTrunk_Estimate Estimate_Trunk(const TTrunk_Plan &plan, const QList<int> &rates);

struct TTrunk_Finding {
    QString Rule;       // "mstp-baud", "mstp-round", "max-master-high",
                        // "mstp-max-info-frames", "mstp-unit-loads"
    QString Text;       // one line in English with its figures
    QList<int> Devices; // lines of the devices list concerned
};

// The findings of one trunk, each fault named once:
// "mstp-baud": the token alone (a round with no data, with its polls) takes
//   more than Token_Share of Round_Limit_S at the router's baud rate;
// "mstp-round": else, the round with every master sending its Max Info Frames
//   of the longest data exceeds Round_Limit_S;
// "max-master-high": Max Master more than Max_Master_Headroom above the highest
//   master (polls nobody answers);
// "mstp-max-info-frames": Max Info Frames 2 or more, yet below the number of
//   devices on the trunk: the router cannot pass each of them a frame a round
//   (Max Info Frames 1 is the configuration's own warning "max-info-frames-1");
// "mstp-unit-loads": more than 32 unit loads on the segment.
QList<TTrunk_Finding> Trunk_Findings(const TTrunk_Plan &plan, const TTrunk_Estimate &estimate);

// The baud rates the router offers, in bit/s (its baud list).
QList<int> Router_Baud_Rates();

// One trunk of the site that the devices list describes.
struct TSite_Trunk {
    TTrunk_Plan Plan; // its router by name, its settings and devices
    TTrunk_Estimate Estimate;
};
// The trunks of the surveyed configurations with devices on them in the list,
// each led by one router (a network led by two is the clash mstp-network), in
// the configurations' order. The estimates use the router's baud list.
QList<TSite_Trunk> Site_Trunks(const QList<const TSite_Configuration *> &surveyed,
                               const QList<TSite_Device> &devices);

// "60 masters at 9600 bit/s: token round 750 ms with no data, 783 ms with
// polls, 32.9 s with every master sending its Max Info Frames": the estimate in
// one line.
QString Estimate_Text(const TTrunk_Estimate &estimate, int baud);
