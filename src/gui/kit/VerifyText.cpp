// The words for a router's verification against its configuration.
#include "kit/VerifyText.h"

#include "lang/ULanguage.h"

namespace {

// A value longer than this is cut in the line (the whole of it is in the tip).
constexpr int Verify_Value_Chars = 40;

// A value on one line: what the device gave may hold line ends or be long, or
// be nothing at all (a router that names no network).
QString Verify_Value_Text(const QString &value, bool cut) {
    // Line ends, tabs and runs of blanks each become one space and the ends are trimmed, so a
    // value of blanks alone also gives the dash below.
    const QString text = value.simplified();
    if (text.isEmpty()) return QStringLiteral("\u2014");
    if (!cut || text.size() <= Verify_Value_Chars) return text;
    // 39 characters and the ellipsis make 40: a value of 40 stays whole, one of 41 keeps its first
    // 39.
    return text.left(Verify_Value_Chars - 1) + QChar(0x2026);
}

} // namespace

QString Verify_Item_Name(Bacnet::Verify_Item item) {
    using Bacnet::Verify_Item;
    // Each case below sets its own entry; this start value would show only for an item that has no
    // case.
    Text entry = Text::Device_Instance;
    switch (item) {
    case Verify_Item::Device_Instance:
        entry = Text::Device_Instance;
        break;
    case Verify_Item::Device_Name:
        entry = Text::Device_Name;
        break;
    case Verify_Item::Mstp_Network:
        entry = Text::MSTP_Network;
        break;
    case Verify_Item::Ip_Address:
        entry = Text::IP_Address;
        break;
    case Verify_Item::Subnet_Mask:
        entry = Text::Subnet_Mask;
        break;
    case Verify_Item::Default_Gateway:
        entry = Text::Gateway;
        break;
    case Verify_Item::Udp_Port:
        entry = Text::Port;
        break;
    case Verify_Item::Ip_Network:
        entry = Text::IP_Network;
        break;
    case Verify_Item::Mstp_Mac:
        entry = Text::MAC_Address;
        break;
    case Verify_Item::Baud:
        entry = Text::Baudrate;
        break;
    case Verify_Item::Max_Master:
        entry = Text::Max_Master;
        break;
    case Verify_Item::Max_Info_Frames:
        entry = Text::Max_Info_Frames;
        break;
    }
    return Lang(entry).trimmed();
}

QString Difference_Line(const Bacnet::TVerify_Value &v, bool cut) {
    // One arg call fills the three places in a single pass, so a device name that itself holds
    // "%1" is shown as it is; chained calls would replace it.
    return Lang(Text::Verify_Difference)
        .arg(Verify_Item_Name(v.Item), Verify_Value_Text(v.Planned, cut),
             Verify_Value_Text(v.Device, cut));
}

QStringList Verification_Lines(const Bacnet::TVerify_Result &r, QStringList *tips) {
    using Bacnet::Verify_Outcome;
    QStringList lines;
    switch (r.Outcome) {
    case Verify_Outcome::As_Planned:
        lines << Lang(Text::Verify_As_Planned);
        break;
    case Verify_Outcome::Different:
        lines << Lang(Text::Verify_Different);
        break;
    case Verify_Outcome::Incomplete:
        lines << Lang(Text::Verify_Incomplete);
        break;
    case Verify_Outcome::Not_Back:
        lines << Lang(Text::Verify_Not_Back).arg(r.Wait_Seconds);
        break;
    case Verify_Outcome::Not_Possible:
        lines << Lang(Text::Verify_Not_Possible).arg(r.Why.simplified());
        break;
    }
    // From here both lists grow together, so the tip at an index belongs to the line at the same
    // index. A line added to one list alone would shift every later tip.
    QStringList whole = lines;
    for (const Bacnet::TVerify_Value &v : r.Differences()) {
        lines << Difference_Line(v, true);
        whole << Difference_Line(v, false);
    }
    // Unread items are listed for these two outcomes only; after the others the list is passed
    // over even if it holds entries.
    if (r.Outcome == Verify_Outcome::Different || r.Outcome == Verify_Outcome::Incomplete) {
        for (const Bacnet::TVerify_Unread &u : r.Not_Read) {
            const QString line = Lang(Text::Verify_Not_Read).arg(Verify_Item_Name(u.Item));
            lines << line;
            // The reason goes into the tip alone, and an empty one leaves out the brackets.
            whole << (u.Why.isEmpty() ? line : line + QStringLiteral(" (") + u.Why + u')');
        }
    }
    // An unset answer counts as no, and the address is tested before it is dereferenced below.
    if (r.Old_Address_Answers.value_or(false) && r.Flashed_Address) {
        lines << Lang(Text::Verify_Old_Answers).arg(*r.Flashed_Address);
        whole << lines.last();
    }
    // Replaces what the caller's list held.
    if (tips) *tips = whole;
    return lines;
}
