// The timing of an MS/TP trunk: the data link's constants in one table, and the
// model of the token's round that the site plan and the settings dialog use.
//
// Sources: ANSI/ASHRAE Standard 135 (BACnet), clause 9 (MS/TP): 9.1 (an octet
// is a start bit, eight data bits and a stop bit), 9.3 (the frame: preamble
// 0x55 0xFF, frame type, destination, source, two length octets and a header
// CRC; data and a two-octet data CRC when the length is not 0), 9.5.3 (the
// timing parameters T_turnaround, T_usage_timeout, T_usage_delay, T_slot and
// N_poll), 9.5.6 (the master node state machine: a token holder sends at most
// Max_Info_Frames frames, and every N_poll tokens polls one address between
// itself and the next master, up to Max_Master) and 6.3 / 9.3 (the longest
// NPDU on MS/TP, 501 octets). TIA/EIA-485-A: 32 unit loads on a segment.
#pragma once

#include <QList>
#include <QString>

namespace Mstp {

// ---- The constants ----------------------------------------------------------

inline constexpr int Bits_Per_Octet = 10; // start bit, 8 data bits, stop bit
inline constexpr int Header_Octets = 8; // preamble (2), type, destination, source, length (2), CRC
inline constexpr int Data_Crc_Octets = 2;                    // after the data of a frame with data
inline constexpr int Max_Npdu_Octets = 501;                  // the longest data of an MS/TP frame
inline constexpr int Token_Octets = Header_Octets;           // a Token frame has no data
inline constexpr int Poll_For_Master_Octets = Header_Octets; // nor has a Poll-For-Master
inline constexpr int Turnaround_Bits = 40;                   // T_turnaround, in bit times
inline constexpr double Usage_Timeout_S = 0.020; // T_usage_timeout: the wait for an answer to PFM
inline constexpr double Usage_Delay_S = 0.015;   // T_usage_delay: the most a node may take
inline constexpr double Slot_S = 0.010;          // T_slot
inline constexpr int N_Poll = 50;                // tokens between two Poll-For-Master
inline constexpr int Max_Master_Address = 127;   // masters are 0 to 127, slaves up to 254
inline constexpr int Segment_Unit_Loads = 32;    // RS-485 loads on a segment without a repeater

// One row of the table as the documentation and the tool print it.
struct TConstant {
    const char *Name;    // "T_turnaround"
    double Value;        // in Unit
    const char *Unit;    // "bit times", "s", "octets", "bits"
    const char *Meaning; // one line
};
// Every constant above, in the order the model uses them.
QList<TConstant> Constants();

// ---- The model ----------------------------------------------------------------

// One station on the trunk.
struct TStation {
    int Mac = 0;             // 0 to 254
    bool Master = true;      // slaves (and every MAC above 127) never hold the token
    int Max_Master = 127;    // the highest address it polls, 1 to 127
    int Max_Info_Frames = 1; // the frames it may send with the token, 1 to 100
};

struct TTrunk {
    int Baud = 9600; // bit/s
    QList<TStation> Stations;
};

// The figures of one trunk, in seconds unless named otherwise. Every figure is
// the least the wire allows: each station answers after T_turnaround exactly,
// with no time of its own.
struct TRound {
    int Masters = 0;
    int Slaves = 0;
    double Bit_S = 0;        // one bit time
    double Token_Pass_S = 0; // a Token frame and the turnaround after it
    double Idle_S = 0;       // one round with no data: every master passes the token once
    // The Poll-For-Master sweep: each master polls, one every N_poll tokens, the
    // addresses between itself and the next master (up to its Max Master, then
    // from 0), which nobody answers.
    int Polled_Addresses = 0; // every master's unused addresses, summed
    int Polling_Masters = 0;  // masters with unused addresses after them
    int Widest_Gap = 0;       // the most unused addresses one master polls
    double Poll_S = 0;        // one unanswered poll: the frame, the turnaround, T_usage_timeout
    double Poll_Round_S = 0;  // a round in which every polling master polls once
    double Average_S = 0;     // a round with no data, the polls spread over N_poll rounds
    double Sweep_S = 0;       // until the widest gap has been polled through once
    // Every master sends its Max Info Frames frames of the longest data.
    int Frames = 0;      // Max Info Frames summed over the masters
    double Frame_S = 0;  // one such frame and the turnaround after it
    double Loaded_S = 0; // the round with those frames (polls left out)
};

// The figures of a trunk; a trunk without masters has no round (all 0).
TRound Round(const TTrunk &trunk);

// "0.75 s", "32.9 s", "12.5 ms": a time as the findings write it (three
// significant digits).
QString Seconds_Text(double seconds);

} // namespace Mstp
