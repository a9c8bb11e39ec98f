// A router verified against its configuration after an update: the wait, the
// questions, the comparison and its history record.
#include "bacnet/Verify.h"

#include "bacnet/Box.h"

#include "history/History.h"
#include "image/USaveBincc.h"
#include "site/Site.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QStringList>

#include <cmath>

namespace Bacnet {

namespace {

constexpr int Object_List_Chunk = 64; // elements asked at once
// A router holds a handful of objects; a list longer than this is read this far.
constexpr quint32 Max_Object_List = 4096;

// The properties read of every Network Port object, in the order they are sent.
constexpr Property Port_Properties[] = {
    Property::Network_Type,       Property::Network_Number,  Property::Network_Number_Quality,
    Property::Mac_Address,        Property::Ip_Address,      Property::Ip_Subnet_Mask,
    Property::Ip_Default_Gateway, Property::Udp_Port,        Property::Link_Speed,
    Property::Max_Master,         Property::Max_Info_Frames,
};
// Network_Number_Quality: the port does not know its network number.
constexpr quint32 Network_Number_Quality_Unknown = 0;

// Octets of any length but four are shown in hex with colons. Such a text cannot equal a planned
// dotted address, so an address of an odd length is reported as a difference and not lost.
QString Dotted_Octets(const QByteArray &octets) {
    if (octets.size() != 4) return QString::fromLatin1(octets.toHex(':'));
    return Dotted_Address((quint32(quint8(octets.at(0))) << 24) |
                          (quint32(quint8(octets.at(1))) << 16) |
                          (quint32(quint8(octets.at(2))) << 8) | quint8(octets.at(3)));
}

// Why a read did not give a value of the kind wanted.
QString Unread_Why(const TProperty_Read &read) {
    // State Read leaves the switch on purpose: the device did answer, but the caller could not use
    // the kind of value it gave. Call this only for a read that was not taken.
    switch (read.Outcome.State) {
    case Read_State::Refused:
        return QStringLiteral("refused (%1)").arg(read.Outcome.Reason);
    case Read_State::Not_Answered:
        return QStringLiteral("not answered");
    case Read_State::Not_Heard:
        return QStringLiteral("not heard (%1)").arg(read.Outcome.Reason);
    case Read_State::Not_Asked:
        return QStringLiteral("not asked");
    case Read_State::Read:
        break;
    }
    return QStringLiteral("a value of another type (%1)").arg(Value_Kind_Text(read.Value.Type));
}

// Unsigned and Enumerated both keep their value in Number, so a property is accepted in either
// form.
bool Is_Number(const TValue &v) {
    return v.Type == TValue::Kind::Unsigned || v.Type == TValue::Kind::Enumerated;
}

// Stores one read of a Network Port object in `port`.
void Take_Port_Value(const TProperty_Read &read, TVerify_Port *port) {
    // A read ends either in its field of the port or, with the reason, in Unread under the
    // property's number. Compare_Verification relies on this: where a field is empty it looks up
    // the reason there. The assignment inside each condition tests the kind and remembers the
    // result for the last line.
    const TValue &v = read.Value;
    bool taken = false;
    if (read.Outcome.State == Read_State::Read) {
        taken = true;
        switch (read.Id) {
        case Property::Network_Type:
            if ((taken = Is_Number(v))) port->Network_Type = v.Number;
            break;
        case Property::Network_Number:
            if ((taken = Is_Number(v))) port->Network_Number = v.Number;
            break;
        case Property::Network_Number_Quality:
            if ((taken = Is_Number(v))) port->Network_Number_Quality = v.Number;
            break;
        case Property::Udp_Port:
            if ((taken = Is_Number(v))) port->Udp_Port = v.Number;
            break;
        case Property::Max_Master:
            if ((taken = Is_Number(v))) port->Max_Master = v.Number;
            break;
        case Property::Max_Info_Frames:
            if ((taken = Is_Number(v))) port->Max_Info_Frames = v.Number;
            break;
        case Property::Link_Speed:
            // The speed may come as a REAL, a Double or a whole number; all are kept as a double
            // and rounded by Speed_Text when compared.
            if ((taken = v.Type == TValue::Kind::Real || Is_Number(v)))
                port->Link_Speed = v.Type == TValue::Kind::Real ? v.Real : double(v.Number);
            break;
        case Property::Mac_Address:
            if ((taken = v.Type == TValue::Kind::Octets)) port->Mac_Address = v.Octets;
            break;
        case Property::Ip_Address:
            if ((taken = v.Type == TValue::Kind::Octets)) port->Ip_Address = v.Octets;
            break;
        case Property::Ip_Subnet_Mask:
            if ((taken = v.Type == TValue::Kind::Octets)) port->Subnet_Mask = v.Octets;
            break;
        case Property::Ip_Default_Gateway:
            if ((taken = v.Type == TValue::Kind::Octets)) port->Default_Gateway = v.Octets;
            break;
        // A property without a field here counts as not taken, so adding one to Port_Properties
        // alone only puts it in Unread. It needs a case above too.
        default:
            taken = false;
            break;
        }
    }
    if (!taken) port->Unread.insert(quint32(read.Id), Unread_Why(read));
}

// A port's network number, unless the port says it does not know it (0 with
// quality unknown): then why it cannot be compared.
std::optional<quint32> Known_Network_Number(const TVerify_Port &port, QString *why) {
    // Both conditions are needed: a 0 with another quality, or with a quality that was not read,
    // is returned as a number and compared like any other. An empty optional never equals a
    // number.
    if (port.Network_Number && *port.Network_Number == 0 &&
        port.Network_Number_Quality == Network_Number_Quality_Unknown) {
        *why = QStringLiteral("the port does not know its network number (0, "
                              "Network_Number_Quality unknown)");
        return std::nullopt;
    }
    // When the number was not read, the reason stored by Take_Port_Value is handed on with the
    // empty result.
    if (!port.Network_Number) *why = port.Unread.value(quint32(Property::Network_Number));
    return port.Network_Number;
}

// The port of `type` to compare: the one that matches `wanted` when several do.
const TVerify_Port *Pick_Port(const QList<TVerify_Port> &ports, quint32 type,
                              const std::function<bool(const TVerify_Port &)> &wanted) {
    // A port whose type was not read matches no type and is passed over. If none satisfies
    // `wanted`, the first of the type is returned, so that its values show up as differences; null
    // means there is no port of that type. The pointer leads into `ports`, which must stay
    // unchanged while it is used.
    const TVerify_Port *first = nullptr;
    for (const TVerify_Port &p : ports) {
        if (p.Network_Type != type) continue;
        if (wanted(p)) return &p;
        if (!first) first = &p;
    }
    return first;
}

// The speed is rounded to a whole number because it is compared as text with the planned one.
// QString::number on a double would write 1000000 as "1e+06", which could not match.
QString Speed_Text(double speed) {
    return QString::number(qint64(std::llround(speed)));
}

} // namespace

const char *Verify_Key(Verify_Item item) {
    // The table is indexed by the item's number, so its order must be that of the enumeration. A
    // new item needs its key at the same position.
    static const char *const keys[Verify_Item_Count] = {
        "device_instance", "device_name",    "mstp_network", "ip_address", "subnet_mask",
        "default_gateway", "udp_port",       "ip_network",   "mstp_mac",   "baud",
        "max_master",      "max_info_frames"};
    return keys[int(item)];
}

// Searches the table of Verify_Key, so the two directions cannot drift apart; an unknown or empty
// key gives no item.
std::optional<Verify_Item> Verify_Item_Of(const QString &key) {
    for (int i = 0; i < Verify_Item_Count; ++i)
        if (key == QLatin1String(Verify_Key(Verify_Item(i)))) return Verify_Item(i);
    return std::nullopt;
}

const char *Verify_Outcome_Key(Verify_Outcome outcome) {
    switch (outcome) {
    case Verify_Outcome::As_Planned:
        return "as-planned";
    case Verify_Outcome::Different:
        return "different";
    case Verify_Outcome::Incomplete:
        return "incomplete";
    case Verify_Outcome::Not_Back:
        return "not-back";
    case Verify_Outcome::Not_Possible:
        break;
    }
    return "not-possible";
}

QString TVerify_Plan::Address_Text() const {
    return Dotted_Address(Address);
}

// This text is not only for display: Compare_Verification holds it against the device's value as a
// string. A change of format here must be made to the device's side as well, or equal values will
// be reported as different.
QString TVerify_Plan::Text(Verify_Item item) const {
    switch (item) {
    case Verify_Item::Device_Instance:
        return QString::number(Device_Instance);
    case Verify_Item::Device_Name:
        return Device_Name;
    case Verify_Item::Mstp_Network:
        return QString::number(Mstp_Network);
    case Verify_Item::Ip_Address:
        return Address_Text();
    case Verify_Item::Subnet_Mask:
        return Dotted_Address(Subnet_Mask);
    case Verify_Item::Default_Gateway:
        return Dotted_Address(Default_Gateway);
    case Verify_Item::Udp_Port:
        return QString::number(Port);
    case Verify_Item::Ip_Network:
        return QString::number(Ip_Network);
    case Verify_Item::Mstp_Mac:
        return QString::number(Mstp_Mac);
    case Verify_Item::Baud:
        return QString::number(Baud);
    case Verify_Item::Max_Master:
        return QString::number(Max_Master);
    case Verify_Item::Max_Info_Frames:
        return QString::number(Max_Info_Frames);
    }
    return {};
}

// Both spellings mean that no gateway is set. The test is on the exact dotted text, so the address
// has to be written by Dotted_Address or in the same form.
bool Is_No_Gateway(const QString &dotted) {
    return dotted == QLatin1String("255.255.255.255") || dotted == QLatin1String("0.0.0.0");
}

TVerify_Plan Verify_Plan_From_Values(const ParGen_Values &values) {
    // The values pass through the site configuration first, and the plan is filled from its
    // record, not from the single entries. `r` refers into `c`, so `c` has to live until the plan
    // is filled.
    const TSite_Configuration c = Site_Configuration_From_Values(QString(), values);
    const TBin_Record &r = c.Record;
    TVerify_Plan plan;
    plan.Address = Ipv4_Value(r.IP_Address);
    plan.Port = r.IP_Port;
    plan.Subnet_Mask = Ipv4_Value(r.IP_Mask);
    plan.Default_Gateway = Ipv4_Value(r.IP_Gateway);
    plan.Gateway_In_Use = c.Gateway_In_Use;
    plan.Device_Instance = r.Device_Instance;
    plan.Device_Name = Record_Device_Name(r);
    plan.Ip_Network = r.IP_Network;
    plan.Mstp_Network = r.MSTP_Network;
    plan.Mstp_Mac = r.MSTP_MAC;
    plan.Baud = r.MSTP_Baud;
    plan.Max_Master = r.MSTP_Max_Master;
    plan.Max_Info_Frames = r.MSTP_Max_Info_Frames;
    return plan;
}

// Only values that were read and compared appear here. Items that could not be read are in
// Not_Read and are no differences.
QList<TVerify_Value> TVerify_Result::Differences() const {
    QList<TVerify_Value> list;
    for (const TVerify_Value &v : Values)
        if (!v.Same) list.append(v);
    return list;
}

// Sorts each item of the plan into exactly one of two lists: Values when the device gave something
// to compare, Not_Read with a reason when it did not. Both are emptied first, so the comparison
// can be repeated on the same answers. It uses only the plan and the result and asks the router
// nothing.
void Compare_Verification(const TVerify_Plan &plan, TVerify_Result *result) {
    result->Values.clear();
    result->Not_Read.clear();
    const TVerify_Answers &a = result->Answers;
    const TIdentity &id = a.Identity;
    // The three helpers are the only way into the lists. `value` takes a verdict already made, for
    // the items where equal text is not the rule; `same` compares the texts; `unread` records the
    // reason.
    const auto value = [&](Verify_Item item, const QString &device, bool same) {
        result->Values.append({item, plan.Text(item), device, same});
    };
    const auto same = [&](Verify_Item item, const QString &device) {
        value(item, device, device == plan.Text(item));
    };
    const auto unread = [&](Verify_Item item, const QString &why) {
        result->Not_Read.append({item, why});
    };

    // A name can be read and still be of no use: then the state is Read but a reason is given.
    // Such a name goes to Not_Read with that reason and is not compared.
    const TOutcome &named = id.Outcome(Field::Device_Name);
    if (!id.Has_Device_Object) {
        // A router without a Device object: what its network layer and its
        // address say is all there is.
        const QString none = QStringLiteral("the router has no Device object");
        unread(Verify_Item::Device_Instance, none);
        unread(Verify_Item::Device_Name, none);
    } else {
        same(Verify_Item::Device_Instance, QString::number(id.Device_Instance));
        if (named.State == Read_State::Read && named.Reason.isEmpty() && id.Device_Name)
            same(Verify_Item::Device_Name, *id.Device_Name);
        else if (named.State == Read_State::Read)
            unread(Verify_Item::Device_Name, named.Reason);
        else
            unread(Verify_Item::Device_Name, named.State == Read_State::Refused
                                                 ? QStringLiteral("refused (%1)").arg(named.Reason)
                                                 : QLatin1String(State_Text(named.State)));
    }

    const bool noPorts = a.Ports_Listed && a.Ports.isEmpty();
    // The first reason that applies explains why a port is missing. It stays empty when the list
    // was read whole and holds ports; then noIp and noMstp below name the kind that was not among
    // them.
    const QString noPort = !id.Has_Device_Object ? QStringLiteral("the router has no Device object")
                           : !a.Ports_Listed     ? QStringLiteral("Object_List %1").arg(a.Ports_Why)
                           : noPorts             ? QStringLiteral("no Network Port object")
                                                 : QString();
    // Among several IPv4 ports the one with the address the router was asked at is meant, since
    // that is the one that answered.
    const TVerify_Port *ip = Pick_Port(a.Ports, Network_Type_Ipv4, [&](const TVerify_Port &p) {
        return p.Ip_Address && Dotted_Octets(*p.Ip_Address) == result->Address;
    });
    // The port with the planned network number is preferred. If no port has it, the first MS/TP
    // port is compared, and its other values can still be checked.
    const TVerify_Port *mstp = Pick_Port(a.Ports, Network_Type_Mstp, [&](const TVerify_Port &p) {
        return p.Network_Number == plan.Mstp_Network;
    });
    QString mstpNumberWhy;
    const std::optional<quint32> mstpNumber =
        mstp ? Known_Network_Number(*mstp, &mstpNumberWhy) : std::nullopt;
    const QString noIp = noPort.isEmpty() ? QStringLiteral("no IPv4 Network Port object") : noPort;
    const QString noMstp =
        noPort.isEmpty() ? QStringLiteral("no MS/TP Network Port object") : noPort;

    // The MS/TP network is one of those the router reaches.
    const TOutcome &routed = id.Outcome(Field::Networks);
    // The router's own list of networks comes before the port's number. Planned 2001 against a
    // list of 2001 and 2002 is the same, though the device's text is "2001,2002"; this is why the
    // verdict is passed to `value` and not left to a text comparison.
    if (routed.State == Read_State::Read) {
        QStringList networks;
        for (quint16 n : id.Networks)
            networks << QString::number(n);
        value(Verify_Item::Mstp_Network, networks.join(QLatin1Char(',')),
              id.Networks.contains(plan.Mstp_Network));
    } else if (mstpNumber) {
        // Without the list, the number of the MS/TP port stands in, provided that the port knows
        // it.
        same(Verify_Item::Mstp_Network, QString::number(*mstpNumber));
    } else {
        QString why = QLatin1String(State_Text(routed.State));
        if (!routed.Reason.isEmpty()) why += QStringLiteral(" (%1)").arg(routed.Reason);
        unread(Verify_Item::Mstp_Network, why);
    }

    // Without an IPv4 port object, the address and port it answered at are its own.
    const auto ipValue = [&](Verify_Item item, const std::optional<QByteArray> &octets,
                             Property property) {
        if (!ip) return unread(item, noIp);
        if (!octets) return unread(item, ip->Unread.value(quint32(property)));
        same(item, Dotted_Octets(*octets));
    };
    if (ip)
        ipValue(Verify_Item::Ip_Address, ip->Ip_Address, Property::Ip_Address);
    else
        same(Verify_Item::Ip_Address, result->Address);
    ipValue(Verify_Item::Subnet_Mask, ip ? ip->Subnet_Mask : std::nullopt,
            Property::Ip_Subnet_Mask);
    if (ip && ip->Default_Gateway && !plan.Gateway_In_Use) {
        // No gateway planned: the device's is the same when it means none too.
        const QString device = Dotted_Octets(*ip->Default_Gateway);
        value(Verify_Item::Default_Gateway, device,
              device == plan.Text(Verify_Item::Default_Gateway) || Is_No_Gateway(device));
    } else {
        ipValue(Verify_Item::Default_Gateway, ip ? ip->Default_Gateway : std::nullopt,
                Property::Ip_Default_Gateway);
    }
    // The order of the checks picks the reason: a missing port is reported before a property that
    // the port did not give.
    const auto number = [&](Verify_Item item, const TVerify_Port *port, const QString &none,
                            const std::optional<quint32> &n, Property property) {
        if (!port) return unread(item, none);
        if (!n) return unread(item, port->Unread.value(quint32(property)));
        same(item, QString::number(*n));
    };
    if (ip)
        number(Verify_Item::Udp_Port, ip, noIp, ip->Udp_Port, Property::Udp_Port);
    else
        same(Verify_Item::Udp_Port, QString::number(result->Port));
    // Unlike the address and the UDP port, the IP network number cannot be told from where the
    // router answered, so without a port object it stays unread.
    if (!ip) {
        unread(Verify_Item::Ip_Network, noIp);
    } else {
        QString why;
        const std::optional<quint32> n = Known_Network_Number(*ip, &why);
        if (n)
            same(Verify_Item::Ip_Network, QString::number(*n));
        else
            unread(Verify_Item::Ip_Network, why);
    }

    if (!mstp) {
        unread(Verify_Item::Mstp_Mac, noMstp);
        unread(Verify_Item::Baud, noMstp);
    } else {
        if (!mstp->Mac_Address)
            unread(Verify_Item::Mstp_Mac, mstp->Unread.value(quint32(Property::Mac_Address)));
        else
            same(Verify_Item::Mstp_Mac, Mac_Text(*mstp->Mac_Address));
        // An optional speed is tested for presence, not for its value: a speed of 0 is compared
        // and shown as a difference.
        if (!mstp->Link_Speed)
            unread(Verify_Item::Baud, mstp->Unread.value(quint32(Property::Link_Speed)));
        else
            same(Verify_Item::Baud, Speed_Text(*mstp->Link_Speed));
    }
    if (mstp) {
        number(Verify_Item::Max_Master, mstp, noMstp, mstp->Max_Master, Property::Max_Master);
        number(Verify_Item::Max_Info_Frames, mstp, noMstp, mstp->Max_Info_Frames,
               Property::Max_Info_Frames);
    } else {
        // A device without an MS/TP port object may keep both in its device object.
        const auto device = [&](Verify_Item item, const std::optional<quint32> &n,
                                const QString &why) {
            // Read_Ports asks the device object for these two only when it found no port at all.
            // If there are ports but none for MS/TP, value and reason are both empty, and noMstp
            // is the reason given.
            if (n)
                same(item, QString::number(*n));
            else
                unread(item, why.isEmpty() ? noMstp : why);
        };
        device(Verify_Item::Max_Master, a.Device_Max_Master, a.Device_Max_Master_Why);
        device(Verify_Item::Max_Info_Frames, a.Device_Max_Info_Frames,
               a.Device_Max_Info_Frames_Why);
    }

    // The checks above run in the order in which their facts are at hand; sorting brings both
    // lists into the order of the enumeration. An item occurs only once, so equal elements are no
    // concern.
    std::sort(result->Values.begin(), result->Values.end(),
              [](const TVerify_Value &x, const TVerify_Value &y) { return x.Item < y.Item; });
    std::sort(result->Not_Read.begin(), result->Not_Read.end(),
              [](const TVerify_Unread &x, const TVerify_Unread &y) { return x.Item < y.Item; });
    // A difference outweighs what was not read: one different value and three unread ones give
    // Different. As_Planned needs both to be empty.
    result->Outcome = !result->Differences().isEmpty() ? Verify_Outcome::Different
                      : !result->Not_Read.isEmpty()    ? Verify_Outcome::Incomplete
                                                       : Verify_Outcome::As_Planned;
}

namespace {

// One verification: the client's settings for the run, restored afterwards.
class TVerification {
public:
    // The client's timing is saved before it is replaced. The plan, options and hooks are kept by
    // reference and must outlive the run, and the pump captures this object, so it must stay where
    // it was built. The clock starts here, which makes the wait cover everything from this point
    // on.
    TVerification(TClient &client, const TVerify_Plan &plan, const TVerify_Options &options,
                  const TVerify_Hooks &hooks)
        : Client(client), Plan(plan), Options(options), Hooks(hooks),
          Saved_Timing(client.Timing()) {
        Clock.start();
        Client.Set_Timing(options.Timing);
        Client.Set_Pump([this] {
            if (Hooks.Progress) Hooks.Progress(Seconds(), Stage);
            if (Hooks.Pump) Hooks.Pump();
        });
    }
    // The timing goes back to what it was. The pump and the cancel check are emptied because their
    // lambdas hold this object, which the client outlives.
    ~TVerification() {
        Client.Set_Timing(Saved_Timing);
        Client.Set_Pump({});
        Client.Set_Cancel({});
    }

    TVerify_Result Run();

private:
    double Seconds() const { return double(Clock.nsecsElapsed()) / 1e9; }
    bool Stopped() const { return Hooks.Cancelled && Hooks.Cancelled(); }
    // The whole run is bounded by the wait: what is not read by then is not read.
    qint64 Deadline_Ms() const { return qint64(qMax(1, Options.Wait_Seconds)) * 1000; }
    // Waiting and reading share this one limit. A wait of 0 or less counts as one second, so the
    // deadline is never before 1000 ms.
    bool Out_Of_Time() const { return Clock.elapsed() >= Deadline_Ms(); }
    // Reports the new stage at once, without waiting for the next turn of the pump.
    void Set_Stage(Verify_Stage stage) {
        Stage = stage;
        if (Hooks.Progress) Hooks.Progress(Seconds(), Stage);
    }
    bool Wait_For_Router(const TTarget &target, TIdentity *identity, QString *error);
    bool Read(const TTarget &target, QList<TProperty_Read> *reads);
    void Read_Ports(const TTarget &target, TVerify_Answers *answers);
    std::optional<bool> Old_Address_Answers(const TTarget &asked);
    TVerify_Result Finish(TVerify_Result result);

    TClient &Client;
    const TVerify_Plan &Plan;
    const TVerify_Options &Options;
    const TVerify_Hooks &Hooks;
    TTiming Saved_Timing;
    QElapsedTimer Clock;
    Verify_Stage Stage = Verify_Stage::Waiting;
};

// The cancel check set here stays in place after the return, so the reads that follow end at the
// same deadline. Old_Address_Answers later replaces it.
bool TVerification::Wait_For_Router(const TTarget &target, TIdentity *identity, QString *error) {
    const qint64 deadline = Deadline_Ms();
    Client.Set_Cancel([this] { return Stopped() || Out_Of_Time(); });
    // Each try is a Who-Is sent until it is answered or its tries are spent,
    // then the reads; a router still restarting is asked again until the wait ends.
    bool answered = false;
    // The loop looks at the clock itself too, so that an Identify cut short by the cancel check is
    // not started again. *error holds what the last try left.
    while (!answered && !Stopped() && Clock.elapsed() < deadline) {
        answered = Client.Identify(target, Identify_Depth::Full, identity, error);
    }
    return answered;
}

// Even reads that came back count as failed once the run was stopped or its time is up. The
// callers then return at once and leave the answers as filled so far.
bool TVerification::Read(const TTarget &target, QList<TProperty_Read> *reads) {
    QString error;
    return Client.Read_Properties(target, reads, &error) && !Stopped() && !Out_Of_Time();
}

// Goes from the length of Object_List to its elements, then to the properties of each Network Port
// among them. With no port found, it asks the device object for the two MS/TP limits. Ports_Why
// receives the reason whenever the list was refused, cut or broken off.
void TVerification::Read_Ports(const TTarget &target, TVerify_Answers *answers) {
    const TObject_Id device{Object_Type_Device, answers->Identity.Device_Instance};
    // Element 0 of a BACnet array is its length; the objects themselves start at element 1.
    QList<TProperty_Read> size{{device, Property::Object_List, 0u, {}, {}}};
    if (!Read(target, &size)) return;
    const TProperty_Read &count = size.at(0);
    if (count.Outcome.State != Read_State::Read || count.Value.Type != TValue::Kind::Unsigned) {
        answers->Ports_Why = Unread_Why(count);
    } else {
        // Element by element: a whole list may need a segmented reply.
        QList<TObject_Id> ports;
        // A list of 5000 objects is read up to element 4096, and `whole` is then false: a port
        // missing from the part read may still exist further on.
        const quint32 length = qMin(count.Value.Number, Max_Object_List);
        bool whole = length == count.Value.Number;
        if (!whole)
            answers->Ports_Why = QStringLiteral("of %1 objects: the first %2 read")
                                     .arg(count.Value.Number)
                                     .arg(length);
        bool read = true;
        // A list of 130 objects takes three rounds: 1 to 64, 65 to 128, and 129 to 130. The inner
        // bound on `length` ends the last round early.
        for (quint32 first = 1; first <= length && read; first += Object_List_Chunk) {
            QList<TProperty_Read> elements;
            for (quint32 i = first; i < first + Object_List_Chunk && i <= length; ++i)
                elements.append({device, Property::Object_List, i, {}, {}});
            if (!Read(target, &elements)) return;
            for (const TProperty_Read &e : std::as_const(elements)) {
                // The first element that fails ends both loops, the inner by the break and the
                // outer by `read`. Its reason replaces one set for a shortened list. Ports from
                // earlier elements stay in the list.
                if (e.Outcome.State != Read_State::Read || e.Value.Type != TValue::Kind::Object) {
                    answers->Ports_Why =
                        QStringLiteral("element %1: %2").arg(*e.Index).arg(Unread_Why(e));
                    whole = read = false;
                    break;
                }
                if (e.Value.Object.Type == Object_Type_Network_Port) ports.append(e.Value.Object);
            }
        }
        // What was found still counts when a later element could not be read.
        answers->Ports_Listed = whole;
        // The properties of all ports are collected into one call: two ports make 22 reads. Each
        // read carries its object, by which the loop below finds the port it belongs to.
        QList<TProperty_Read> reads;
        for (const TObject_Id &port : std::as_const(ports))
            for (Property p : Port_Properties)
                reads.append({port, p, std::nullopt, {}, {}});
        // A list without ports skips the call and goes on to the device object's properties.
        if (!reads.isEmpty() && !Read(target, &reads)) return;
        for (const TObject_Id &port : std::as_const(ports)) {
            TVerify_Port found;
            found.Instance = port.Instance;
            for (const TProperty_Read &r : std::as_const(reads))
                if (r.Object == port) Take_Port_Value(r, &found);
            answers->Ports.append(found);
        }
    }
    // This point is also reached when the length itself could not be read, so a router that
    // refuses Object_List may still give both limits.
    if (!answers->Ports.isEmpty()) return;
    QList<TProperty_Read> own{{device, Property::Max_Master, std::nullopt, {}, {}},
                              {device, Property::Max_Info_Frames, std::nullopt, {}, {}}};
    if (!Read(target, &own)) return;
    // A port that is never listed serves as a holder here, so that the device object's values go
    // through the same kind checks and give the same reasons as a port's.
    TVerify_Port mine;
    for (const TProperty_Read &r : std::as_const(own))
        Take_Port_Value(r, &mine);
    answers->Device_Max_Master = mine.Max_Master;
    answers->Device_Max_Info_Frames = mine.Max_Info_Frames;
    answers->Device_Max_Master_Why = mine.Unread.value(quint32(Property::Max_Master));
    answers->Device_Max_Info_Frames_Why = mine.Unread.value(quint32(Property::Max_Info_Frames));
}

std::optional<bool> TVerification::Old_Address_Answers(const TTarget &asked) {
    // No value means that the question was not put: there is no flashed address, it is the one
    // already asked, or the run was stopped. True and false are kept for an address that was
    // really asked.
    if (!Options.Flashed_Address || *Options.Flashed_Address == asked.Address || Stopped())
        return std::nullopt;
    TIdentity old;
    QString error;
    // One Who-Is of its own tries after the wait: bounded by the client's timing.
    Client.Set_Cancel([this] { return Stopped(); });
    // The cancel check without the deadline is needed when the router did not come back: the wait
    // is over by then, and the earlier check would end this question at once. From here on the
    // client is no longer bound by the wait, so no other question of the run may follow.
    const bool answered = Client.Identify(TTarget{*Options.Flashed_Address, asked.Port, {}},
                                          Identify_Depth::I_Am, &old, &error);
    // A stop during the question makes its silence meaningless, so it is not passed on as a "no".
    if (Stopped()) return std::nullopt;
    return answered;
}

TVerify_Result TVerification::Finish(TVerify_Result result) {
    // A stop outranks any outcome already reached, even a finished comparison; what was read stays
    // in the result. The hook is asked again here, so each way out of Run ends with the same
    // check.
    if (Stopped()) {
        result.Outcome = Verify_Outcome::Not_Possible;
        result.Cancelled = true;
        result.Why = QStringLiteral("stopped before the verification ended");
    }
    result.Seconds = Seconds();
    return result;
}

TVerify_Result TVerification::Run() {
    TVerify_Result result;
    // Address and port from the options go before those of the plan. The result keeps both:
    // Address is where the router was asked, Planned_Address what the plan says.
    const TTarget target{
        Options.Address.value_or(Plan.Address), Options.Port.value_or(Plan.Port), {}};
    result.Address = Dotted_Address(target.Address);
    result.Port = target.Port;
    result.Planned_Address = Plan.Address_Text();
    if (Options.Flashed_Address) result.Flashed_Address = Dotted_Address(*Options.Flashed_Address);
    result.Wait_Seconds = qMax(1, Options.Wait_Seconds);
    // Here and at the address check below, the run ends before anything is sent, and the outcome
    // stays the one a new result starts with.
    if (!Client.Is_Open()) {
        result.Why = QStringLiteral("no UDP socket: %1").arg(Client.Open_Error());
        return Finish(result);
    }
    QString error;
    quint32 unicast = 0;
    // The address is checked through its text, which gives a reason fit to show; the number it
    // yields is not needed, as the target already holds it.
    if (!Parse_Unicast_Address(result.Address, &unicast, &error)) {
        result.Why = error;
        return Finish(result);
    }
    Set_Stage(Verify_Stage::Waiting);
    // The client may have been used before this run, so its count of failed sends need not start
    // at 0. Only a rise matters: 3 before and 5 after means that requests of this run were not
    // sent, 3 and 3 that they met silence.
    const int refusedBefore = Client.Send_Failure_To(target.Address, target.Port).Count;
    result.Answered = Wait_For_Router(target, &result.Answers.Identity, &error);
    result.Waited = Seconds();
    if (Stopped()) return Finish(result);
    Set_Stage(Verify_Stage::Asking);
    if (!result.Answered) {
        result.Outcome = Verify_Outcome::Not_Back;
        // A router the system would not send to was not asked: its silence says nothing.
        const TSend_Failure refused = Client.Send_Failure_To(target.Address, target.Port);
        result.Why = refused.Count > refusedBefore
                         ? QStringLiteral("the requests to %1 port %2 could not be sent within %3 "
                                          "s: %4")
                               .arg(result.Address)
                               .arg(result.Port)
                               .arg(result.Wait_Seconds)
                               .arg(refused.Reason)
                         : QStringLiteral("no BACnet answer from %1 port %2 within %3 s")
                               .arg(result.Address)
                               .arg(result.Port)
                               .arg(result.Wait_Seconds);
        // The flashed address is asked here as well: an answer from it says that something still
        // speaks BACnet there while the planned address is silent.
        result.Old_Address_Answers = Old_Address_Answers(target);
        return Finish(result);
    }
    // A device behind a gateway may answer from a network of its own: it is read there.
    const TTarget device{target.Address, target.Port, result.Answers.Identity.Route};
    // Without a Device object there is no instance to address the reads to; the comparison then
    // gives that as the reason for the port items.
    if (result.Answers.Identity.Has_Device_Object) Read_Ports(device, &result.Answers);
    // The serial number only within the wait; the neighbour table costs no wait.
    const TBox_Tie tie =
        Read_Box_Tie(Client, result.Answers.Identity, !Stopped() && !Out_Of_Time());
    result.Answers.Serial_Number = tie.Serial_Number;
    result.Answers.Ethernet_Mac = tie.Ethernet_Mac;
    if (Stopped()) return Finish(result);
    // Ports read in time are kept and compared. Ports_Listed is cleared so that a port not found
    // is put down to the unfinished list and not reported as missing from the router. The old
    // address is not asked any more.
    if (Out_Of_Time()) {
        if (!result.Answers.Ports_Listed || result.Answers.Ports.isEmpty())
            result.Answers.Ports_Why =
                QStringLiteral("not read within the wait of %1 s").arg(result.Wait_Seconds);
        result.Answers.Ports_Listed = false;
    } else {
        result.Old_Address_Answers = Old_Address_Answers(target);
    }
    Compare_Verification(Plan, &result);
    // This has to follow the comparison, which sets the outcome anew. Only As_Planned is lowered:
    // a difference that was seen stays one, however late it is.
    if (Out_Of_Time() && result.Outcome == Verify_Outcome::As_Planned)
        result.Outcome = Verify_Outcome::Incomplete;
    return Finish(result);
}

} // namespace

// Works on the caller's client, which must not be used for anything else meanwhile, as its timing,
// pump and cancel check belong to the run. They are released when `verification` goes out of
// scope.
TVerify_Result Verify_Router(TClient &client, const TVerify_Plan &plan,
                             const TVerify_Options &options, const TVerify_Hooks &hooks) {
    TVerification verification(client, plan, options, hooks);
    return verification.Run();
}

TVerify_Result Verify_Router(const TVerify_Plan &plan, const TVerify_Options &options,
                             const TVerify_Hooks &hooks) {
    // A client made for this one run on the local port of the options; if its socket did not open,
    // Run gives the reason in the result.
    TClient client(options.Local_Port);
    return Verify_Router(client, plan, options, hooks);
}

// Turns a result into the plain record of the history. Outcome and items are stored by their keys,
// not by their numbers, so reordering the enumerations does not change what an old record means.
THistory_Verification Verification_Of(const TVerify_Result &result) {
    THistory_Verification v;
    v.Address = result.Address;
    v.Port = int(result.Port);
    v.Planned_Address = result.Planned_Address;
    v.Flashed_Address = result.Flashed_Address.value_or(QString());
    v.Old_Address_Answers = result.Old_Address_Answers;
    v.Result = QLatin1String(Verify_Outcome_Key(result.Outcome));
    for (const TVerify_Value &value : result.Values)
        v.Values.append({value.Key(), value.Planned, value.Device, value.Same});
    for (const TVerify_Unread &u : result.Not_Read)
        v.Not_Read.append({u.Key(), u.Why});
    v.Seconds = result.Seconds;
    v.Wait_Allowed_Seconds = result.Wait_Seconds;
    // Set only after an answer, so that a router that stayed silent has no time at all and is not
    // mistaken for one that answered at once.
    if (result.Answered) v.Answered_After_Seconds = result.Waited;
    v.Why = result.Why;
    // Without an answer the box stays blank. Of a router that answered, a name that was not read
    // becomes an empty text.
    if (result.Answered) {
        const TIdentity &id = result.Answers.Identity;
        v.Box.Vendor_Name = id.Vendor_Name.value_or(QString());
        v.Box.Model_Name = id.Model_Name.value_or(QString());
        v.Box.Firmware_Revision = id.Firmware_Revision.value_or(QString());
        v.Box.Application_Software_Version = id.Application_Software_Version.value_or(QString());
        v.Box.Serial_Number = result.Answers.Serial_Number.value_or(QString());
        v.Box.Ethernet_Mac = result.Answers.Ethernet_Mac;
    }
    return v;
}

QJsonObject Verify_Record(const TVerify_Result &result) {
    return Verification_Fields(Verification_Of(result));
}

bool Record_Update_Verified(const QString &projectFolder, const TVerify_Result &result) {
    // The leading :: calls the history's function of the same name, which takes the converted
    // record.
    return ::Record_Update_Verified(projectFolder, Verification_Of(result));
}

std::optional<quint32> Last_Flashed_Address(const QString &projectFolder) {
    // No value covers three cases alike: the last update could not be read, there is none, or its
    // address is not a unicast one. The order of the tests matters, as `update` may be
    // dereferenced only once it is known to hold something. The skips and the error text are not
    // passed on.
    std::optional<THistory_Last_Update> update;
    THistory_Skips skipped;
    QString error;
    quint32 address = 0;
    if (!Read_Last_Update(projectFolder, {}, &update, &skipped, &error) || !update ||
        !Parse_Unicast_Address(update->Address, &address, &error))
        return std::nullopt;
    return address;
}

} // namespace Bacnet
