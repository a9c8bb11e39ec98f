// What identify, survey and verify share: their options, the client they open,
// and the printers of an identity, a finding and a verification.
#include "Network.h"

#include "history/History.h"
#include "site/Site.h"

#include <cmath>

namespace {

constexpr int Default_Timeout_Ms = Bacnet::TTiming().Timeout_Ms;
constexpr int Default_Routed_Timeout_Ms = Bacnet::Routed_Timeout_Ms;
constexpr int Default_Retries = Bacnet::TTiming().Retries;

} // namespace

// ---- Options -------------------------------------------------------------------

bool Read_Number(const TTool_Args &args, const char *option, int min, int max, int *value,
                 QString *problem) {
    if (!args.Given(option)) return true;
    bool ok = false;
    const int n = args.Value(option).toInt(&ok);
    if (!ok || n < min || n > max) {
        *problem = QStringLiteral("%1 takes a number from %2 to %3, not \"%4\"")
                       .arg(QLatin1String(option))
                       .arg(min)
                       .arg(max)
                       .arg(Escaped(args.Value(option)));
        return false;
    }
    *value = n;
    return true;
}

// ADDRESS[:PORT] with --port: one port, said once.
bool Read_Address(const TTool_Args &args, const QString &text, quint32 *address, quint16 *port,
                  QString *problem) {
    int portOption = Bacnet::Default_Port;
    if (!Read_Number(args, "--port", 1, 65535, &portOption, problem)) return false;
    quint16 fromText = 0;
    if (!Bacnet::Parse_Address_Port(text, address, &fromText, problem)) return false;
    if (fromText && args.Given("--port") && fromText != portOption) {
        *problem = QStringLiteral("%1 names port %2 but --port says %3")
                       .arg(Escaped(text))
                       .arg(fromText)
                       .arg(portOption);
        return false;
    }
    *port = fromText ? fromText : quint16(portOption);
    return true;
}

// --timeout and --retries, the default time-out longer for routed requests.
bool Read_Timing(const TTool_Args &args, bool routed, Bacnet::TTiming *timing, QString *problem) {
    timing->Timeout_Ms = routed ? Default_Routed_Timeout_Ms : Default_Timeout_Ms;
    timing->Retries = Default_Retries;
    return Read_Number(args, "--timeout", 10, 60000, &timing->Timeout_Ms, problem) &&
           Read_Number(args, "--retries", 0, 10, &timing->Retries, problem);
}

bool Load_Plan(const QString &projects, QList<TSite_Configuration> *plan, TTool_IO &io,
               TBdt_Plan *broadcast) {
    TSite_Report report;
    QString error;
    if (!Survey_Site(projects, {}, &report, &error)) {
        io.Fail(Exit_Unusable, projects, error);
        return false;
    }
    *plan = report.Configurations;
    if (broadcast) *broadcast = report.Broadcast;
    return true;
}

std::unique_ptr<Bacnet::TClient> Open_Client(const TTool_Args &args, TTool_IO &io, quint16 port,
                                             const Bacnet::TTiming &timing) {
    auto client = std::make_unique<Bacnet::TClient>(port);
    if (!client->Is_Open()) {
        io.Fail(Exit_Unusable, QStringLiteral("UDP socket"), client->Open_Error());
        return nullptr;
    }
    client->Set_Timing(timing);
    if (!client->Hears_Broadcasts())
        io.Warn(QStringLiteral("UDP port %1").arg(port),
                client->Broadcast_Problem() +
                    QStringLiteral(": answers sent by broadcast cannot be heard"));
    for (const QString &note : client->Broadcast_Notes())
        io.Warn(QStringLiteral("UDP port %1").arg(port), note);
    if (args.Given("--bbmd")) {
        quint32 bbmd = 0;
        quint16 bbmdPort = Bacnet::Default_Port;
        QString error;
        if (!Bacnet::Parse_Address_Port(args.Value("--bbmd"), &bbmd, &bbmdPort, &error)) {
            io.Usage(QStringLiteral("--bbmd: %1").arg(error));
            return nullptr;
        }
        if (!client->Register_With_Bbmd(bbmd, bbmdPort, &error)) {
            io.Fail(Exit_Unusable, QStringLiteral("--bbmd"), error);
            return nullptr;
        }
        if (args.Has("--verbose"))
            io.Err << "rk40913-tool: registered as a foreign device with the BBMD at "
                   << Bacnet::Dotted_Address(bbmd) << " port " << bbmdPort
                   << " for the run (renewed before it lapses, deleted at the end)\n";
    }
    if (!args.Has("--verbose")) return client;
    if (client->Bound_To_Bacnet_Port()) {
        io.Err << "rk40913-tool: sending from UDP port " << client->Local_Port()
               << " (the BACnet port, shared), which hears every broadcast to it\n";
    } else {
        QStringList listeners;
        for (quint32 b : client->Broadcast_Listeners())
            listeners << Bacnet::Dotted_Address(b);
        io.Err << "rk40913-tool: sending from ephemeral UDP port " << client->Local_Port()
               << " (another program here uses port " << port << ")";
        if (!listeners.isEmpty())
            io.Err << "; broadcasts to port " << port << " are heard beside it on "
                   << listeners.join(QStringLiteral(", "));
        io.Err << '\n';
    }
    io.Err << "rk40913-tool: each request waits " << timing.Timeout_Ms << " ms, " << timing.Retries
           << " retries\n";
    return client;
}

// ---- Output --------------------------------------------------------------------

QString Quoted(const QString &text) {
    return u'"' + Escaped(text) + u'"';
}

namespace {

TJson Optional_Json(const std::optional<QString> &value) {
    return value ? TJson(*value) : TJson();
}

TJson Unread_Json(const QList<Bacnet::TUnread> &unread) {
    TJson list = TJson::Array();
    for (const Bacnet::TUnread &u : unread)
        list.Append(
            TJson::Object()
                .Add("field", Bacnet::Field_Key(u.What))
                .Add("state", Bacnet::State_Text(u.Outcome.State))
                .Add("reason", TJson::Text_Or_Null(u.Outcome.Reason.isEmpty() ? QString()
                                                                              : u.Outcome.Reason)));
    return list;
}

} // namespace

TJson Identity_Json(const Bacnet::TIdentity &id, TJson object, const Bacnet::TBox_Tie *box) {
    TJson networks = TJson::Array();
    for (quint16 n : id.Networks)
        networks.Append(int(n));
    const bool routed = id.Route.Routed();
    object.Add("address", id.Address)
        .Add("port", int(id.Port))
        .Add("network", routed ? TJson(int(id.Route.Network)) : TJson())
        .Add("mac", routed ? TJson(Bacnet::Mac_Text(id.Route.Mac)) : TJson())
        .Add("answered", true)
        .Add("device_object", id.Has_Device_Object)
        .Add("device_instance", id.Has_Device_Object ? TJson(qint64(id.Device_Instance)) : TJson())
        .Add("device_name", Optional_Json(id.Device_Name))
        .Add("vendor_id", qint64(id.Vendor_Id))
        .Add("vendor_name", Optional_Json(id.Vendor_Name))
        .Add("model_name", Optional_Json(id.Model_Name))
        .Add("firmware_revision", Optional_Json(id.Firmware_Revision))
        .Add("application_software_version", Optional_Json(id.Application_Software_Version));
    if (box)
        object.Add("serial_number", Optional_Json(box->Serial_Number))
            .Add("ethernet_mac", TJson::Text_Or_Null(box->Ethernet_Mac));
    object.Add("max_apdu", qint64(id.Max_Apdu))
        .Add("segmentation", Bacnet::Segmentation_Text(id.Segmentation))
        .Add("networks", id.Outcome(Bacnet::Field::Networks).State == Bacnet::Read_State::Read
                             ? networks
                             : TJson())
        .Add("unread", Unread_Json(Bacnet::Unread_Fields(id)))
        .Add("elapsed_ms", qint64(id.Elapsed_Ms));
    return object;
}

// A property as the text output shows it: its value in quotes, or what became
// of the question.
QString Property_Text(const std::optional<QString> &value, const Bacnet::TOutcome &outcome) {
    switch (outcome.State) {
    case Bacnet::Read_State::Read:
        // A text in a character set without a decoder is shown as the words
        // that say so, unquoted.
        return outcome.Reason.isEmpty() ? Quoted(value.value_or(QString())) : Escaped(*value);
    case Bacnet::Read_State::Refused:
        return QStringLiteral("(refused: %1)").arg(outcome.Reason);
    case Bacnet::Read_State::Not_Answered:
        return QStringLiteral("(not answered)");
    case Bacnet::Read_State::Not_Heard:
        return QStringLiteral("(not heard: %1)").arg(outcome.Reason);
    case Bacnet::Read_State::Not_Asked:
        break;
    }
    return QStringLiteral("(not asked)");
}

namespace {

QString Where_Text(const Bacnet::TIdentity &id) {
    QString where = QStringLiteral("%1 port %2").arg(Escaped(id.Address)).arg(id.Port);
    if (id.Route.Routed())
        where += QStringLiteral(" network %1 MAC %2")
                     .arg(id.Route.Network)
                     .arg(Bacnet::Mac_Text(id.Route.Mac));
    return where;
}

} // namespace

void Print_Identity(QTextStream &out, const Bacnet::TIdentity &id, const Bacnet::TBox_Tie *box) {
    using Bacnet::Field;
    QStringList networks;
    for (quint16 n : id.Networks)
        networks << QString::number(n);
    const Bacnet::TOutcome &routing = id.Outcome(Field::Networks);
    const QString networksText =
        routing.State != Bacnet::Read_State::Read
            ? Property_Text({}, routing)
            : (networks.isEmpty() ? QStringLiteral("none") : networks.join(u", "));
    const auto printMac = [&] {
        if (box && !box->Ethernet_Mac.isEmpty())
            out << "  ethernet_mac: " << box->Ethernet_Mac << '\n';
    };
    if (!id.Has_Device_Object) {
        out << Where_Text(id) << ": router without a Device object, routes to " << networksText
            << '\n';
        printMac();
        return;
    }
    out << Where_Text(id) << ": device " << id.Device_Instance << ' '
        << Property_Text(id.Device_Name, id.Outcome(Field::Device_Name)) << '\n'
        << "  vendor: " << id.Vendor_Id << ' '
        << Property_Text(id.Vendor_Name, id.Outcome(Field::Vendor_Name)) << '\n'
        << "  model_name: " << Property_Text(id.Model_Name, id.Outcome(Field::Model_Name)) << '\n'
        << "  firmware_revision: "
        << Property_Text(id.Firmware_Revision, id.Outcome(Field::Firmware_Revision)) << '\n'
        << "  application_software_version: "
        << Property_Text(id.Application_Software_Version,
                         id.Outcome(Field::Application_Software_Version))
        << '\n';
    if (box && box->Serial_Number)
        out << "  serial_number: " << Quoted(*box->Serial_Number) << '\n';
    printMac();
    out << "  max_apdu: " << id.Max_Apdu
        << ", segmentation: " << Bacnet::Segmentation_Text(id.Segmentation) << '\n';
    if (routing.State != Bacnet::Read_State::Not_Asked)
        out << "  networks: " << networksText << '\n';
}

TJson Findings_Json(const QList<Bacnet::TFinding> &findings) {
    TJson list = TJson::Array();
    for (const Bacnet::TFinding &f : findings) {
        TJson configurations = TJson::Array();
        for (const QString &c : f.Configurations)
            configurations.Append(c);
        list.Append(TJson::Object()
                        .Add("rule", f.Rule)
                        .Add("address", f.Address)
                        .Add("configurations", configurations)
                        .Add("problem", f.Problem)
                        .Add("incomplete", f.Incomplete)
                        .Add("text", f.Text));
    }
    return list;
}

// ---- Verification ----------------------------------------------------------------

QString Verify_Value_Text(Bacnet::Verify_Item item, const QString &value) {
    if (item == Bacnet::Verify_Item::Device_Name) return Quoted(value);
    return value.isEmpty() ? QStringLiteral("(none)") : Escaped(value);
}

namespace {

TJson Octets_Json(const std::optional<QByteArray> &octets, bool dotted) {
    if (!octets) return TJson();
    if (dotted && octets->size() == 4)
        return TJson(QStringLiteral("%1.%2.%3.%4")
                         .arg(quint8(octets->at(0)))
                         .arg(quint8(octets->at(1)))
                         .arg(quint8(octets->at(2)))
                         .arg(quint8(octets->at(3))));
    return TJson(Bacnet::Mac_Text(*octets));
}

TJson Number_Json(const std::optional<quint32> &n) {
    return n ? TJson(qint64(*n)) : TJson();
}

} // namespace

TJson Box_Json(const THistory_Box &box) {
    if (box.Empty()) return TJson();
    return TJson::Object()
        .Add("vendor_name", TJson::Text_Or_Null(box.Vendor_Name))
        .Add("model_name", TJson::Text_Or_Null(box.Model_Name))
        .Add("firmware_revision", TJson::Text_Or_Null(box.Firmware_Revision))
        .Add("application_software_version", TJson::Text_Or_Null(box.Application_Software_Version))
        .Add("serial_number", TJson::Text_Or_Null(box.Serial_Number))
        .Add("ethernet_mac", TJson::Text_Or_Null(box.Ethernet_Mac));
}

TJson Verify_Json(const Bacnet::TVerify_Result &r, TJson object) {
    TJson values = TJson::Array(), notRead = TJson::Array(), ports = TJson::Array();
    for (const Bacnet::TVerify_Value &v : r.Values)
        values.Append(TJson::Object()
                          .Add("key", v.Key())
                          .Add("planned", v.Planned)
                          .Add("device", v.Device)
                          .Add("same", v.Same));
    for (const Bacnet::TVerify_Unread &u : r.Not_Read)
        notRead.Append(TJson::Object().Add("key", u.Key()).Add("why", u.Why));
    for (const Bacnet::TVerify_Port &p : r.Answers.Ports)
        ports.Append(TJson::Object()
                         .Add("instance", qint64(p.Instance))
                         .Add("network_type", Number_Json(p.Network_Type))
                         .Add("network_number", Number_Json(p.Network_Number))
                         .Add("mac_address", Octets_Json(p.Mac_Address, false))
                         .Add("ip_address", Octets_Json(p.Ip_Address, true))
                         .Add("subnet_mask", Octets_Json(p.Subnet_Mask, true))
                         .Add("default_gateway", Octets_Json(p.Default_Gateway, true))
                         .Add("udp_port", Number_Json(p.Udp_Port))
                         .Add("link_speed", p.Link_Speed ? TJson(*p.Link_Speed) : TJson())
                         .Add("max_master", Number_Json(p.Max_Master))
                         .Add("max_info_frames", Number_Json(p.Max_Info_Frames)));
    const bool why = r.Outcome == Bacnet::Verify_Outcome::Not_Possible ||
                     r.Outcome == Bacnet::Verify_Outcome::Not_Back;
    return object.Add("address", r.Address)
        .Add("port", int(r.Port))
        .Add("planned_address", r.Planned_Address)
        .Add("flashed_address", r.Flashed_Address ? TJson(*r.Flashed_Address) : TJson())
        .Add("old_address_answers", r.Old_Address_Answers ? TJson(*r.Old_Address_Answers) : TJson())
        .Add("result", Bacnet::Verify_Outcome_Key(r.Outcome))
        .Add("values", values)
        .Add("not_read", notRead)
        .Add("seconds", std::round(r.Seconds * 1000) / 1000)
        .Add("waited_seconds", r.Wait_Seconds)
        .Add("why", why ? TJson(r.Why) : TJson())
        .Add("ports", ports)
        .Add("box", Box_Json(Bacnet::Verification_Of(r).Box));
}

namespace {

// "as planned", "different", ... with the time taken.
QString Verify_Result_Text(const Bacnet::TVerify_Result &r) {
    switch (r.Outcome) {
    case Bacnet::Verify_Outcome::As_Planned:
        return QStringLiteral("as planned");
    case Bacnet::Verify_Outcome::Different:
        return QStringLiteral("different (%1 of %2 values)")
            .arg(r.Differences().size())
            .arg(r.Values.size());
    case Bacnet::Verify_Outcome::Incomplete:
        return QStringLiteral("incomplete (%1 values not read)").arg(r.Not_Read.size());
    case Bacnet::Verify_Outcome::Not_Back:
        return QStringLiteral("not back within %1 s (%2)").arg(r.Wait_Seconds).arg(Escaped(r.Why));
    case Bacnet::Verify_Outcome::Not_Possible:
        break;
    }
    return QStringLiteral("not possible (%1)").arg(Escaped(r.Why));
}

} // namespace

void Print_Verification(QTextStream &out, const Bacnet::TVerify_Result &r) {
    if (r.Answered) {
        const Bacnet::TIdentity &id = r.Answers.Identity;
        out << r.Address << " port " << r.Port << ": device " << id.Device_Instance
            << " answered after " << QString::number(r.Waited, 'f', 1) << " s\n";
    }
    for (const Bacnet::TVerify_Value &v : r.Values) {
        if (v.Same)
            out << "same: " << v.Key() << ' ' << Verify_Value_Text(v.Item, v.Device) << '\n';
        else
            out << "different: " << v.Key() << ": planned " << Verify_Value_Text(v.Item, v.Planned)
                << ", device " << Verify_Value_Text(v.Item, v.Device) << '\n';
    }
    for (const Bacnet::TVerify_Unread &u : r.Not_Read)
        out << "not read: " << u.Key() << ": " << Escaped(u.Why) << '\n';
    if (r.Old_Address_Answers)
        out << "flashed at " << r.Flashed_Address.value_or(QString()) << ": "
            << (*r.Old_Address_Answers ? "still answers" : "no longer answers") << '\n';
    out << "result: " << Verify_Result_Text(r) << " in " << QString::number(r.Seconds, 'f', 2)
        << " s\n";
}

int Verify_Exit(const Bacnet::TVerify_Result &r) {
    switch (r.Outcome) {
    case Bacnet::Verify_Outcome::As_Planned:
        // Something still at the old address may be another box holding the
        // image meant for this one: not yet as planned.
        return r.Old_Address_Answers == true ? Exit_Negative : Exit_Ok;
    case Bacnet::Verify_Outcome::Different:
        return Exit_Negative;
    case Bacnet::Verify_Outcome::Incomplete:
    case Bacnet::Verify_Outcome::Not_Back:
        return Exit_Incomplete;
    case Bacnet::Verify_Outcome::Not_Possible:
        break;
    }
    return Exit_Unusable;
}
