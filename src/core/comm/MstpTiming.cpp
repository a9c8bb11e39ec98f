// The MS/TP constants' table and the token round worked out from them.
#include "comm/MstpTiming.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace Mstp {

// Works out how long the token takes to go round an MS/TP trunk, and offers the constants behind
// that as printable rows. Round() gathers the master addresses first, then the cost of one token
// pass, one poll and one full frame, and last combines these with the gap that Gap_After() counts
// for each master. It computes with the header's constants directly, not with the rows of
// Constants(). No state is kept between calls.
QList<TConstant> Constants() {
    return {
        {"octet", double(Bits_Per_Octet), "bits", "start bit, 8 data bits, stop bit"},
        {"frame header", double(Header_Octets), "octets",
         "preamble 0x55 0xFF, frame type, destination, source, length (2), header CRC"},
        {"data CRC", double(Data_Crc_Octets), "octets", "after the data of a frame with data"},
        {"longest data", double(Max_Npdu_Octets), "octets", "the longest NPDU on MS/TP"},
        {"Token", double(Token_Octets), "octets", "a header with no data"},
        {"Poll-For-Master", double(Poll_For_Master_Octets), "octets", "a header with no data"},
        {"T_turnaround", double(Turnaround_Bits), "bit times",
         "the least a node waits after the last stop bit it received before it sends"},
        {"T_usage_timeout", Usage_Timeout_S, "s",
         "how long a master waits for a polled address to answer before it goes on"},
        {"T_usage_delay", Usage_Delay_S, "s",
         "the most a node may take after it received the token before it sends"},
        {"T_slot", Slot_S, "s", "the slot in which a node may claim a lost token"},
        {"N_poll", double(N_Poll), "tokens", "tokens a master uses between two Poll-For-Master"},
        {"Max_Master", double(Max_Master_Address), "address", "the highest master address"},
        {"unit loads", double(Segment_Unit_Loads), "unit loads",
         "the most an RS-485 segment carries without a repeater"},
    };
}

namespace {

// The unused addresses master `mac` polls: from the address after its own up
// to its Max Master, then from 0, until the next master (or itself again).
int Gap_After(int mac, int maxMaster, const QSet<int> &masters) {
    const int span = maxMaster + 1;
    int gap = 0;
    // The step limit ends the loop even when mac lies above maxMaster, where the modulo never
    // yields mac itself. With masters 5 and 10 and maxMaster 127, the steps count 6 to 9 and stop
    // at 10: gap 4.
    for (int step = 1; step <= span; ++step) {
        const int address = (mac + step) % span;
        if (address == mac || masters.contains(address)) break;
        ++gap;
    }
    return gap;
}

} // namespace

TRound Round(const TTrunk &trunk) {
    TRound r;
    if (trunk.Baud <= 0) return r;
    QSet<int> masters;
    // The set must be complete before the first gap is counted, since a gap ends at whichever
    // master comes next, wherever it stands in the list.
    for (const TStation &s : trunk.Stations)
        if (s.Master && s.Mac <= Max_Master_Address) masters.insert(s.Mac);
    r.Masters = int(masters.size());
    r.Slaves = int(trunk.Stations.size()) - r.Masters;
    // Without a master the times stay 0, but the slave count is already filled in.
    if (r.Masters == 0) return r;
    r.Bit_S = 1.0 / trunk.Baud;
    r.Token_Pass_S = (Token_Octets * Bits_Per_Octet + Turnaround_Bits) * r.Bit_S;
    r.Poll_S =
        (Poll_For_Master_Octets * Bits_Per_Octet + Turnaround_Bits) * r.Bit_S + Usage_Timeout_S;
    r.Frame_S =
        ((Header_Octets + Max_Npdu_Octets + Data_Crc_Octets) * Bits_Per_Octet + Turnaround_Bits) *
        r.Bit_S;
    QSet<int> counted; // a master listed twice (an mstp-mac clash) counts once
    for (const TStation &s : trunk.Stations) {
        if (!s.Master || s.Mac > Max_Master_Address || counted.contains(s.Mac)) continue;
        counted.insert(s.Mac);
        // The clamp keeps the span at 2 or more: a Max_Master of 0 counts as 1, one of 200 as 127.
        const int gap = Gap_After(s.Mac, std::clamp(s.Max_Master, 1, Max_Master_Address), masters);
        r.Polled_Addresses += gap;
        if (gap > 0) ++r.Polling_Masters;
        r.Widest_Gap = std::max(r.Widest_Gap, gap);
        r.Frames += std::max(s.Max_Info_Frames, 1);
    }
    r.Idle_S = r.Masters * r.Token_Pass_S;
    r.Poll_Round_S = r.Idle_S + r.Polling_Masters * r.Poll_S;
    // Each master holds the token once a round and polls once every N_Poll tokens, so a round
    // carries 1/50 of its poll. A lone master 0 at 9600 bit/s: 12.5 ms + 32.5 ms / 50 = 13.15 ms.
    r.Average_S = r.Idle_S + r.Polling_Masters * r.Poll_S / N_Poll;
    // One address is polled every N_Poll rounds, so that lone master's 127 addresses take 127 * 50
    // * 13.15 ms, about 83.5 s.
    r.Sweep_S = r.Widest_Gap * N_Poll * r.Average_S;
    r.Loaded_S = r.Idle_S + r.Frames * r.Frame_S;
    return r;
}

QString Seconds_Text(double seconds) {
    if (seconds < 1.0) {
        const double ms = seconds * 1000;
        // The 'g' format counts significant digits, so 0.0125 s gives "12.5 ms".
        return QString::number(ms, 'g', ms < 1 ? 2 : 3) + QStringLiteral(" ms");
    }
    // From 1000 s on, three digits would make 'g' switch to an exponent (1234 as "1.23e+03"); six
    // digits keep it plain.
    return QString::number(seconds, 'g', seconds >= 1000 ? 6 : 3) + QStringLiteral(" s");
}

} // namespace Mstp
