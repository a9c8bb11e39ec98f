// The client's requests in flight: sent as fast as the socket takes them,
// tried again, matched to their replies by the row of their kind (each answer
// credited only to the station that was asked), and settled when unanswered.
#include "bacnet/Transactions.h"

#include "bacnet/Address.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>

namespace Bacnet {

namespace {

constexpr int Who_Is_Interval_Us = 2000; // a survey's Who-Is: 500 a second at most
constexpr int Router_Grace_Min_Ms = 20;
constexpr int Max_Reads_In_Flight = 64; // of Read_Properties
// A send the socket has no room for waits this long for room, then counts as refused.
constexpr int Max_Queue_Stall_Ms = 5000;
constexpr qint64 Never = std::numeric_limits<qint64>::max() / 2;

quint64 Key(quint32 address, quint16 port) {
    return (quint64(address) << 16) | port;
}

const Property Identity_Properties[] = {Property::Object_Name, Property::Vendor_Name,
                                        Property::Model_Name, Property::Firmware_Revision,
                                        Property::Application_Software_Version};

QString Error_Text(int error) {
    QString text = QString::fromLocal8Bit(strerror(error));
    if (error == EACCES) text += QStringLiteral(" (a broadcast address?)");
    return text;
}

} // namespace

qint64 Now_Ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One row per request kind, in the order of Kind.
const TTransactions::TKind_Row TTransactions::Request_Kinds[7] = {
    {Index::I_Am_By_Address, &TTransactions::I_Am_Answered, &TTransactions::Who_Is_Silence},
    {Index::By_Invoke, &TTransactions::Field_Answered, &TTransactions::Field_Silence},
    {Index::Router_By_Address, &TTransactions::Router_Answered, &TTransactions::Router_Silence},
    {Index::I_Am_By_Address, &TTransactions::Network_I_Am_Answered,
     &TTransactions::Network_Who_Is_Silence},
    {Index::By_Invoke, &TTransactions::Batch_Answered, &TTransactions::Batch_Silence},
    {Index::Bvlc_By_Address, &TTransactions::Bvlc_Answered, &TTransactions::Bvlc_Silence},
    {Index::Bvlc_By_Address, &TTransactions::Table_Answered, &TTransactions::Table_Silence},
};

TTransactions::TTransactions(quint16 localPort) : Socket(localPort) {
    Invoke = quint8(Now_Ms() & 0xFF);
}

void TTransactions::Clear() {
    Jobs.clear();
    Requests.clear();
    Live.clear();
    for (QHash<quint64, QList<int>> &index : Open_By)
        index.clear();
    Heard_Behind.clear();
    Stations.clear();
    Capped_Networks.clear();
    Waiting.clear();
    Ready.clear();
    Queue.clear();
    Queue_Stalled_Since = 0;
    Batch = nullptr;
    Tables = nullptr;
    Batch_Next = 0;
    Reading = Settled = Answered_Count = Who_Is_Total = 0;
}

bool TTransactions::Hears_Broadcasts_Of(quint32 address) const {
    if (Bbmd.Registered) return true;
    const bool hears = Socket.Bound_Wanted_Port || !Socket.Listeners.isEmpty();
    return hears && Socket.On_Local_Subnet(address);
}

quint8 TTransactions::Next_Invoke(const TTarget &to) {
    // Invoke ids are unique per station asked: its address and port.
    const QHash<quint64, QList<int>> &open = Open_By[int(Index::By_Invoke)];
    for (int i = 0; i < 256; ++i) {
        const quint8 id = Invoke++;
        if (!open.contains((Key(to.Address, to.Port) << 8) | id)) return id;
    }
    return Invoke++;
}

int TTransactions::Add_Job(const TTarget &target, Identify_Depth depth, bool needsWhoIs,
                           bool probeRouter) {
    TJob job;
    job.Target = target;
    job.Depth = depth;
    job.Id.Address = Dotted_Address(target.Address);
    job.Id.Port = target.Port;
    job.Id.Route = target.Route;
    Jobs.append(job);
    const int index = int(Jobs.size()) - 1;
    if (needsWhoIs) {
        Waiting.append(index);
        ++Who_Is_Total;
        Jobs[index].Probe_Router =
            probeRouter && depth == Identify_Depth::Full && !target.Route.Routed();
    } else {
        Jobs[index].Answered = true;
        Jobs[index].Step = TJob::Stage::Ready;
        Ready.append(index);
    }
    return index;
}

void TTransactions::Add_Network_Who_Is(quint32 address, quint16 port, quint16 network,
                                       Identify_Depth depth) {
    TRequest r;
    r.Type = Kind::Who_Is_Network;
    r.To = {address, port, {network, {}}};
    r.Network = network;
    r.Frames = {Encode_Who_Is({}, {}, r.To.Route)};
    // The depth of the devices it finds travels in a job of its own.
    r.Job = Add_Job({address, port, {network, {}}}, depth, false);
    Ready.removeAll(r.Job);
    Jobs[r.Job].Step = TJob::Stage::Reading; // done when the request is
    ++Reading;
    Send_Try(Open_Request(r), Now_Ms());
}

int TTransactions::Add_Router_Question(const TTarget &target) {
    const int job = Add_Job(target, Identify_Depth::Full, false);
    Ready.removeAll(job);
    TJob &j = Jobs[job];
    j.Step = TJob::Stage::Reading;
    j.Started = Now_Ms();
    ++Reading;
    Open_Router_Question(job, j.Started);
    return job;
}

int TTransactions::Add_Bvlc_Request(quint32 address, quint16 port, const QByteArray &frame) {
    TRequest r;
    r.Type = Kind::Bvlc;
    r.To = {address, port, {}};
    r.Frames = {frame};
    const int index = Open_Request(r);
    Send_Try(index, Now_Ms());
    return index;
}

void TTransactions::Add_Table_Reads(quint32 address, quint16 port) {
    const qint64 now = Now_Ms();
    for (int table = 0; table < 2; ++table) {
        TRequest r;
        r.Type = Kind::Table;
        r.Field_Index = table; // 0: the Broadcast Distribution Table, 1: the Foreign Device Table
        r.To = {address, port, {}};
        r.Frames = {table == 0 ? Encode_Read_Bdt() : Encode_Read_Fdt()};
        Send_Try(Open_Request(r), now);
    }
}

quint64 TTransactions::Index_Key(const TRequest &r) const {
    const quint64 station = Key(r.To.Address, r.To.Port);
    return Row(r.Type).Where == Index::By_Invoke ? (station << 8) | r.Invoke : station;
}

int TTransactions::Open_Request(TRequest request) {
    request.Open = true;
    Requests.append(request);
    const int index = int(Requests.size()) - 1;
    const TRequest &r = Requests.at(index);
    Open_By[int(Row(r.Type).Where)][Index_Key(r)].append(index);
    Live.append(index);
    return index;
}

void TTransactions::Close_Request(int index) {
    TRequest &r = Requests[index];
    if (!r.Open) return;
    r.Open = false;
    if (r.Type == Kind::Read) --Jobs[r.Job].Open_Reads;
    QHash<quint64, QList<int>> &map = Open_By[int(Row(r.Type).Where)];
    auto it = map.find(Index_Key(r));
    if (it != map.end()) {
        it->removeAll(index);
        if (it->isEmpty()) map.erase(it);
    }
}

// ---- Sending: paced by what the socket takes

void TTransactions::Note_Refused(TRequest &r, int error, qint64 now) {
    r.Refused_Error = error;
    TSend_Failure &f = Send_Failures[Key(r.To.Address, r.To.Port)];
    f.Address = r.To.Address;
    f.Port = r.To.Port;
    ++f.Count;
    f.Reason = Error_Text(error);
    if (error == EACCES) {
        // The system will never send to it (a broadcast address): no try waits.
        r.Sent = Timing.Retries + 1;
        r.Deadline = now;
    }
}

// Sends every frame of the request; false when the socket has no room now.
bool TTransactions::Transmit(int index, qint64 now) {
    TRequest &r = Requests[index];
    for (const QByteArray &frame : std::as_const(r.Frames)) {
        const int error = Socket.Send(r.To.Address, r.To.Port, frame);
        if (TSocket::Is_Blocked(error)) return false;
        if (error != 0) {
            Note_Refused(r, error, now);
            return true;
        }
    }
    return true;
}

void TTransactions::Send_Try(int index, qint64 now) {
    TRequest &r = Requests[index];
    if (r.Sent == 0) r.First_Sent = now;
    ++r.Sent;
    r.Deadline = now + Timing.Timeout_Ms;
    // Behind a queue nothing overtakes it.
    if (Queue.isEmpty() && Transmit(index, now)) return;
    Requests[index].Queued = true;
    Requests[index].Deadline = Never; // its time-out starts when it is sent
    Queue.append(index);
    if (Queue_Stalled_Since == 0) Queue_Stalled_Since = now;
}

void TTransactions::Flush_Queue(qint64 now) {
    while (!Queue.isEmpty()) {
        const int index = Queue.first();
        TRequest &r = Requests[index];
        if (!r.Open) {
            Queue.removeFirst();
            continue;
        }
        if (!Transmit(index, now)) {
            if (now - Queue_Stalled_Since < Max_Queue_Stall_Ms) return;
            // No room for so long: this send is refused, the rest wait on.
            Note_Refused(r, EAGAIN, now);
            Requests[index].Refused_Error = EAGAIN;
        }
        Requests[index].Queued = false;
        if (Requests[index].Deadline == Never) Requests[index].Deadline = now + Timing.Timeout_Ms;
        Queue.removeFirst();
        Queue_Stalled_Since = Queue.isEmpty() ? 0 : now;
    }
}

// ---- Jobs

void TTransactions::Open_Router_Question(int job, qint64 now) {
    TJob &j = Jobs[job];
    TRequest r;
    r.Type = Kind::Router;
    r.Job = job;
    r.To = {j.Target.Address, j.Target.Port, {}};
    // The network layer's own question, and the routing table asked read-only:
    // a router answers the first by broadcast, the second to the asker alone.
    r.Frames = {Encode_Who_Is_Router_To_Network(), Encode_Initialize_Routing_Table_Query()};
    j.Router_Request = Open_Request(r);
    Send_Try(j.Router_Request, now);
}

void TTransactions::Start_Reading(int job, qint64 now) {
    TJob &j = Jobs[job];
    j.Step = TJob::Stage::Reading;
    ++Reading;
    // The router question goes with the reads, ahead of them: a router answers it
    // in its network layer, before its application has read a property. A device
    // behind a router is no router of this network.
    if (j.Depth == Identify_Depth::Full && !j.Target.Route.Routed() && j.Router_Request < 0)
        Open_Router_Question(job, now);
    const int count = j.Depth == Identify_Depth::Full ? 5 : j.Depth == Identify_Depth::Name ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        TRequest r;
        r.Type = Kind::Read;
        r.Job = job;
        r.Field_Index = i;
        r.To = j.Target;
        r.Invoke = Next_Invoke(r.To);
        r.Frames = {Encode_Read_Property(r.Invoke, j.Id.Device_Instance, Identity_Properties[i],
                                         j.Target.Route)};
        ++j.Open_Reads;
        Send_Try(Open_Request(r), now);
    }
    Finish_If_Done(job, now); // Who-Is only: nothing more to ask
}

void TTransactions::Send_Batch(qint64 now) {
    if (!Batch) return;
    while (Batch_Next < Batch->size() && Reading < Max_Reads_In_Flight) {
        const TProperty_Read &read = Batch->at(Batch_Next);
        TRequest r;
        r.Type = Kind::Read_Any;
        r.Field_Index = Batch_Next++;
        r.To = Batch_Target;
        r.Invoke = Next_Invoke(r.To);
        r.Frames = {Encode_Read_Property(r.Invoke, read.Object, read.Id, read.Index, r.To.Route)};
        ++Reading;
        Send_Try(Open_Request(r), now);
    }
}

void TTransactions::Finish_If_Done(int job, qint64 now) {
    TJob &j = Jobs[job];
    if (j.Step != TJob::Stage::Reading) return;
    const bool routerOpen = j.Router_Request >= 0 && Requests.at(j.Router_Request).Open;
    if (j.Open_Reads == 0 && routerOpen && j.Any_Read_Answer) {
        // A router answers its question as fast as the reads: once they are in,
        // a device that has not answered it within twice its slowest reply
        // routes to no network (or its answer cannot be heard here).
        TRequest &r = Requests[j.Router_Request];
        if (!r.Queued)
            r.Deadline =
                qMin(r.Deadline, now + qMax<qint64>(Router_Grace_Min_Ms, 2 * j.Slowest_Reply));
        r.Sent = Timing.Retries + 1; // no try after this one
        return;
    }
    if (j.Open_Reads > 0 || routerOpen) return;
    j.Step = TJob::Stage::Done;
    j.Id.Elapsed_Ms = (j.Last_Reply ? j.Last_Reply : now) - j.Started;
    --Reading;
    Drop_Companion(job, now);
}

// The router question asked beside a routed Who-Is is of no use once that is
// settled: it waits no longer.
void TTransactions::Drop_Companion(int job, qint64 now) {
    const int companion = Jobs.at(job).Companion;
    if (companion < 0) return;
    Jobs[job].Companion = -1;
    TJob &c = Jobs[companion];
    if (c.Router_Request >= 0) Close_Request(c.Router_Request);
    Finish_If_Done(companion, now);
}

// A job whose Who-Is is over: found (by its I-Am, or as a router without a
// Device object) or not.
void TTransactions::Settle(int job, bool answered, qint64 now) {
    Drop_Companion(job, now);
    TJob &j = Jobs[job];
    j.Step = TJob::Stage::Done;
    j.Answered = answered;
    j.Id.Elapsed_Ms = (answered && j.Last_Reply ? j.Last_Reply : now) - j.Started;
    ++Settled;
    if (answered) ++Answered_Count;
    Progress_Due = true;
}

void TTransactions::Who_Is_Answered(int job, const TMessage &m, const TRoute &route, qint64 now) {
    TJob &j = Jobs[job];
    j.Answered = true;
    j.Target.Route = route;
    j.Id.Route = route;
    j.Id.Device_Instance = m.I_Am.Instance;
    j.Id.Vendor_Id = m.I_Am.Vendor_Id;
    j.Id.Max_Apdu = m.I_Am.Max_Apdu;
    j.Id.Segmentation = m.I_Am.Segmentation;
    j.Slowest_Reply = now - j.Started;
    j.Last_Reply = now;
    j.Step = TJob::Stage::Ready;
    Ready.append(job);
    ++Settled;
    ++Answered_Count;
    Progress_Due = true;
}

// ---- Answers, by the row of the request they answer

bool TTransactions::I_Am_Answered(int index, const TMessage &m, qint64 now) {
    TRequest &r = Requests[index];
    TJob &j = Jobs[r.Job];
    if (j.Step != TJob::Stage::Who_Is) return false;
    // A device asked through a router answers from its network and MAC. One
    // asked directly answers without SNET; a gateway's device on a virtual
    // network of its own answers with SNET, but to this client alone: a routed
    // I-Am broadcast by a router at that address is another device's.
    if (r.To.Route.Routed() ? !(m.Source() == r.To.Route)
                            : (m.Source().Routed() && !Arrival.Direct))
        return false;
    Close_Request(index);
    Who_Is_Answered(r.Job, m, m.Source(), now);
    return true;
}

bool TTransactions::Network_I_Am_Answered(int index, const TMessage &m, qint64 now) {
    TRequest &r = Requests[index];
    if (m.Source().Network != r.Network || m.Source().Mac.isEmpty()) return false;
    // Each station once; two devices at one MAC (a duplicate) both count.
    const QByteArray station = QByteArray::number(r.Network) + ':' + m.Source().Mac.toHex() + ':' +
                               QByteArray::number(m.I_Am.Instance);
    if (Heard_Behind.contains(station)) return true;
    const int cap = m.Source().Mac.size() == 1 ? Max_Stations_Mstp : Max_Stations_Other;
    if (Stations.value(r.Network) >= cap) {
        if (!Capped_Networks.contains(r.Network)) Capped_Networks.append(r.Network);
        return true;
    }
    Heard_Behind.insert(station, 1);
    ++Stations[r.Network];
    r.Heard = true;
    const int job = Add_Job({r.To.Address, r.To.Port, m.Source()}, Jobs.at(r.Job).Depth, false);
    Jobs[job].Started = now;
    Ready.removeAll(job);
    Who_Is_Answered(job, m, m.Source(), now);
    --Settled; // not one of the addresses of a survey
    return true;
}

bool TTransactions::Router_Answered(int index, const TMessage &m, qint64 now) {
    TRequest &r = Requests[index];
    const int job = r.Job;
    TJob &j = Jobs[job];
    j.Id.Networks = m.Networks;
    j.Id.Networks_From_Table = m.Type == TMessage::Kind::Routing_Table;
    j.Id.Outcomes[size_t(Field::Networks)] = {Read_State::Read, {}};
    j.Last_Reply = qMax(j.Last_Reply, now);
    Close_Request(index);
    if (j.Routed_Job >= 0 && !m.Networks.contains(Jobs.at(j.Routed_Job).Target.Route.Network))
        Refuse_Routed(j.Routed_Job,
                      QStringLiteral("the router routes to network %1, not to network %2")
                          .arg(Networks_Text(m.Networks))
                          .arg(Jobs.at(j.Routed_Job).Target.Route.Network),
                      now);
    if (j.Step == TJob::Stage::Who_Is && j.Who_Is_Silent) {
        // No I-Am, but the network layer answered: a router without a Device object.
        j.Id.Has_Device_Object = false;
        Settle(job, true, now);
    } else {
        Finish_If_Done(job, now);
    }
    return false; // every router question to that address has its answer
}

bool TTransactions::Field_Answered(int index, const TMessage &m, qint64 now) {
    TRequest &r = Requests[index];
    TJob &j = Jobs[r.Job];
    const Property wanted = Identity_Properties[r.Field_Index];
    if (m.Type == TMessage::Kind::Read_Property_Ack &&
        (m.Ack.Object.Instance != j.Id.Device_Instance || m.Ack.Property_Id != quint32(wanted)))
        return true;
    if (m.Type == TMessage::Kind::Segmented_Ack)
        Socket.Send(r.To.Address, r.To.Port,
                    Encode_Abort(m.Invoke_Id, Abort_Segmentation_Not_Supported, r.To.Route));
    TOutcome &outcome = j.Id.Outcomes[size_t(r.Field_Index)];
    std::optional<QString> *fields[] = {&j.Id.Device_Name, &j.Id.Vendor_Name, &j.Id.Model_Name,
                                        &j.Id.Firmware_Revision,
                                        &j.Id.Application_Software_Version};
    const TValue &value = m.Ack.Value;
    if (m.Type != TMessage::Kind::Read_Property_Ack) {
        outcome = {Read_State::Refused, Refusal_Text(m)};
    } else if (value.Type != TValue::Kind::Text) {
        outcome = {Read_State::Refused, QStringLiteral("the value is no character string")};
    } else {
        *fields[r.Field_Index] = value.Text;
        outcome = {Read_State::Read,
                   value.Text_Decoded
                       ? QString()
                       : QStringLiteral("text in character set %1").arg(value.Character_Set)};
    }
    j.Any_Read_Answer = true;
    j.Slowest_Reply = qMax(j.Slowest_Reply, now - r.First_Sent);
    j.Last_Reply = now;
    Close_Request(index);
    Finish_If_Done(r.Job, now);
    return true;
}

bool TTransactions::Batch_Answered(int index, const TMessage &m, qint64) {
    TRequest &r = Requests[index];
    TProperty_Read &read = (*Batch)[r.Field_Index];
    if (m.Type == TMessage::Kind::Read_Property_Ack) {
        // The reply must be about what was asked; an index it leaves out is the one asked.
        if (!(m.Ack.Object == read.Object) || m.Ack.Property_Id != quint32(read.Id) ||
            (m.Ack.Array_Index && m.Ack.Array_Index != read.Index))
            return true;
        read.Value = m.Ack.Value;
        read.Outcome = {Read_State::Read, {}};
    } else {
        if (m.Type == TMessage::Kind::Segmented_Ack)
            Socket.Send(r.To.Address, r.To.Port,
                        Encode_Abort(m.Invoke_Id, Abort_Segmentation_Not_Supported, r.To.Route));
        read.Outcome = {Read_State::Refused, Refusal_Text(m)};
    }
    Close_Request(index);
    --Reading;
    return true;
}

bool TTransactions::Bvlc_Answered(int index, const TMessage &m, qint64) {
    TRequest &r = Requests[index];
    r.Answered = true;
    r.Result_Code = m.Link.Result_Code;
    Close_Request(index);
    return true;
}

bool TTransactions::Table_Answered(int index, const TMessage &m, qint64) {
    const TRequest &r = Requests.at(index);
    const bool bdt = r.Field_Index == 0;
    TOutcome &outcome = bdt ? Tables->Bdt_Outcome : Tables->Fdt_Outcome;
    if (m.Type == TMessage::Kind::Bvlc_Result) {
        // Another request's result answers nothing asked here.
        if (m.Link.Result_Code != (bdt ? Bvlc_Result_Read_Bdt_Nak : Bvlc_Result_Read_Fdt_Nak))
            return false;
        outcome = {Read_State::Refused, Bvlc_Result_Text(m.Link.Result_Code)};
    } else if (m.Type == (bdt ? TMessage::Kind::Read_Bdt_Ack : TMessage::Kind::Read_Fdt_Ack)) {
        if (bdt)
            Tables->Bdt = m.Link.Bdt;
        else
            Tables->Fdt = m.Link.Fdt;
        outcome = {Read_State::Read, {}};
    } else {
        return false;
    }
    Close_Request(index);
    return true;
}

void TTransactions::Note_Seen(const TMessage &m, quint32 address, quint16 port, const char *how) {
    if (m.Type != TMessage::Kind::I_Am) return;
    const TSeen_Device seen{address, port, m.Source(), m.I_Am.Instance, QLatin1String(how)};
    if (Seen.size() < 4096 && !Seen.contains(seen)) Seen.append(seen);
}

// A Reject-Message-To-Network from a station asked: the routed requests to the
// network it names, or a router question it does not understand, are refused.
void TTransactions::Handle_Reject(const TMessage &m, quint64 key, qint64 now) {
    const TNetwork_Message &n = m.Network_Layer;
    const QString why = QStringLiteral("Reject-Message-To-Network: %1 (network %2)")
                            .arg(Reject_Reason_Text(n.Reject_Reason))
                            .arg(n.Reject_Network);
    for (int index : Open_By[int(Index::I_Am_By_Address)].value(key)) {
        TRequest &r = Requests[index];
        if (!r.To.Route.Routed() || r.To.Route.Network != n.Reject_Network) continue;
        r.Refusal = why;
        if (r.Job >= 0) Jobs[r.Job].Refusal = why;
        r.Sent = Timing.Retries + 1;
        r.Deadline = now; // settled as unanswered at once, with the reason
    }
    for (auto it = Open_By[int(Index::By_Invoke)].cbegin();
         it != Open_By[int(Index::By_Invoke)].cend(); ++it)
        for (int index : *it) {
            TRequest &r = Requests[index];
            if ((Index_Key(r) >> 8) != key || r.To.Route.Network != n.Reject_Network ||
                !r.To.Route.Routed())
                continue;
            r.Refusal = why;
            r.Sent = Timing.Retries + 1;
            r.Deadline = now;
        }
    if (n.Reject_Reason == 3)
        for (int index : Open_By[int(Index::Router_By_Address)].value(key)) {
            TRequest &r = Requests[index];
            r.Refusal = QStringLiteral("refused (%1: not a router)").arg(why);
            r.Sent = Timing.Retries + 1;
            r.Deadline = now;
        }
}

void TTransactions::Handle(const TDatagram &d, qint64 now) {
    const TMessage m = Decode(d.Data);
    if (m.Type == TMessage::Kind::Invalid || m.Type == TMessage::Kind::Other) return;
    // A Forwarded-NPDU names its original source (Annex J), which anyone can
    // claim: it counts only when the BBMD this client registered with sent it.
    const bool fromBbmd = Bbmd.Registered && d.From == Bbmd.Address && d.From_Port == Bbmd.Port;
    if (m.Link.Forwarded && !fromBbmd) {
        Note_Seen(m, m.Link.Original_Address, m.Link.Original_Port, "forwarded");
        return;
    }
    const quint32 sender = m.Link.Forwarded ? m.Link.Original_Address : d.From;
    const quint16 senderPort = m.Link.Forwarded ? m.Link.Original_Port : d.From_Port;
    Arrival.Forwarded = m.Link.Forwarded;
    Arrival.Direct =
        !d.Broadcast && !m.Link.Forwarded && m.Link.Function == quint8(Bvlc::Original_Unicast_Npdu);
    const quint64 station = Key(sender, senderPort);

    Index where = Index::By_Invoke;
    quint64 key = (station << 8) | m.Invoke_Id;
    switch (m.Type) {
    case TMessage::Kind::I_Am:
        where = Index::I_Am_By_Address;
        key = station;
        break;
    case TMessage::Kind::I_Am_Router:
    case TMessage::Kind::Routing_Table:
        if (m.Source().Routed()) return;
        where = Index::Router_By_Address;
        key = station;
        break;
    case TMessage::Kind::Reject_To_Network:
        if (!m.Source().Routed()) Handle_Reject(m, station, now);
        return;
    case TMessage::Kind::Bvlc_Result:
    case TMessage::Kind::Read_Bdt_Ack:
    case TMessage::Kind::Read_Fdt_Ack:
        if (m.Link.Forwarded || d.Broadcast) return;
        where = Index::Bvlc_By_Address;
        key = station;
        break;
    default:
        // A reply to a confirmed request is the device's own: sent by unicast
        // to this client, never forwarded or broadcast.
        if (!Arrival.Direct) return;
        break;
    }
    const QList<int> open = Open_By[int(where)].value(key);
    bool taken = false;
    for (int index : open) {
        const TRequest &r = Requests.at(index);
        // A reply to a confirmed request comes from the station asked.
        if (where == Index::By_Invoke && !(r.To.Route == m.Source())) return;
        const bool answered = (this->*Row(r.Type).Answer)(index, m, now);
        taken = taken || answered || where == Index::Router_By_Address;
        if (answered) break;
    }
    if (!taken)
        Note_Seen(m, sender, senderPort,
                  m.Link.Forwarded ? "forwarded"
                  : d.Broadcast    ? "broadcast"
                                   : "unicast");
}

// A routed Who-Is the router cannot pass on: settled at once, with the reason.
void TTransactions::Refuse_Routed(int job, const QString &why, qint64 now) {
    TJob &j = Jobs[job];
    if (j.Answered || j.Who_Is_Request < 0 || !Requests.at(j.Who_Is_Request).Open) return;
    j.Refusal = why;
    TRequest &r = Requests[j.Who_Is_Request];
    r.Sent = Timing.Retries + 1;
    if (!r.Queued) r.Deadline = now;
}

// ---- Silence after the last try, by the row of the request

void TTransactions::Who_Is_Silence(int index, qint64 now) {
    const int job = Requests.at(index).Job;
    TJob &j = Jobs[job];
    j.Who_Is_Silent = true;
    // The router question sent with it may still be answered, or was: a router
    // without a Device object.
    if (j.Router_Request >= 0 && Requests.at(j.Router_Request).Open) return;
    const bool router = j.Id.Outcome(Field::Networks).State == Read_State::Read;
    if (router) j.Id.Has_Device_Object = false;
    Settle(job, router, now);
}

void TTransactions::Network_Who_Is_Silence(int index, qint64) {
    Jobs[Requests.at(index).Job].Step = TJob::Stage::Done;
    --Reading;
}

void TTransactions::Router_Silence(int index, qint64 now) {
    const TRequest &r = Requests.at(index);
    const int job = r.Job;
    TJob &j = Jobs[job];
    if (j.Step == TJob::Stage::Who_Is && j.Who_Is_Silent) return Settle(job, false, now);
    if (j.Step == TJob::Stage::Who_Is || j.Step == TJob::Stage::Ready) {
        // Its I-Am may still come, or came and waits for a reading slot: the
        // question is asked again with the reads.
        j.Router_Request = -1;
        return;
    }
    TOutcome &networks = j.Id.Outcomes[size_t(Field::Networks)];
    if (!r.Refusal.isEmpty()) {
        networks = {Read_State::Refused, r.Refusal};
        if (j.Routed_Job >= 0)
            Refuse_Routed(j.Routed_Job,
                          QStringLiteral("%1 is no router (%2)")
                              .arg(Dotted_Address(j.Target.Address), r.Refusal),
                          now);
    } else if (!j.Any_Read_Answer) {
        networks = {Read_State::Not_Answered, {}};
    } else if (Hears_Broadcasts_Of(j.Target.Address)) {
        // After the reads were answered, no answer within the grace is the
        // answer of a device that is no router.
        networks = {Read_State::Read, {}};
    } else {
        networks = {Read_State::Not_Heard,
                    QStringLiteral("I-Am-Router-To-Network is broadcast on the router's own "
                                   "subnet, which cannot be heard from here without a BBMD "
                                   "(--bbmd)")};
    }
    Finish_If_Done(job, now);
}

void TTransactions::Field_Silence(int index, qint64 now) {
    const TRequest &r = Requests.at(index);
    Jobs[r.Job].Id.Outcomes[size_t(r.Field_Index)] = r.Refusal.isEmpty()
                                                         ? TOutcome{Read_State::Not_Answered, {}}
                                                         : TOutcome{Read_State::Refused, r.Refusal};
    Finish_If_Done(r.Job, now);
}

void TTransactions::Batch_Silence(int index, qint64) {
    const TRequest &r = Requests.at(index);
    (*Batch)[r.Field_Index].Outcome = r.Refusal.isEmpty()
                                          ? TOutcome{Read_State::Not_Answered, {}}
                                          : TOutcome{Read_State::Refused, r.Refusal};
    --Reading;
}

void TTransactions::Bvlc_Silence(int, qint64) {}

void TTransactions::Table_Silence(int index, qint64) {
    TOutcome &outcome =
        Requests.at(index).Field_Index == 0 ? Tables->Bdt_Outcome : Tables->Fdt_Outcome;
    outcome = {Read_State::Not_Answered, {}};
}

void TTransactions::Expire(int index, qint64 now) {
    TRequest &r = Requests[index];
    // A routed Who-Is to a whole network is not sent again once a device answered it.
    const bool again = r.Sent <= Timing.Retries && !(r.Type == Kind::Who_Is_Network && r.Heard);
    if (again) {
        Send_Try(index, now);
        return;
    }
    Close_Request(index);
    (this->*Row(r.Type).Silence)(index, now);
}

void TTransactions::Refresh_Registration(qint64 now) {
    if (!Bbmd.Registered || now < Bbmd.Refresh_At) return;
    // Registered again before the entry lapses; its BVLC-Result needs no one.
    Socket.Send(Bbmd.Address, Bbmd.Port, Encode_Register_Foreign_Device(Bbmd.Ttl));
    Bbmd.Refresh_At = now + Bbmd.Ttl * 500;
}

void TTransactions::Run(const Progress_Function &progress) {
    qint64 nextWhoIs = Now_Ms() * 1000;
    for (;;) {
        qint64 now = Now_Ms();
        if (Cancelled && Cancelled()) {
            for (int i = 0; i < Requests.size(); ++i)
                Close_Request(i);
            Waiting.clear();
            Ready.clear();
            Queue.clear();
            if (Batch) Batch_Next = int(Batch->size());
            break;
        }
        Refresh_Registration(now);
        Flush_Queue(now);
        Send_Batch(now);
        // Who-Is to the next addresses, paced, and never ahead of sends that wait for room.
        while (!Waiting.isEmpty() && Queue.isEmpty() && now * 1000 >= nextWhoIs) {
            const int job = Waiting.takeFirst();
            TJob &j = Jobs[job];
            j.Step = TJob::Stage::Who_Is;
            j.Started = now;
            TRequest r;
            r.Type = Kind::Who_Is;
            r.Job = job;
            r.To = j.Target;
            r.Frames = {Encode_Who_Is({}, {}, j.Target.Route)};
            j.Who_Is_Request = Open_Request(r);
            Send_Try(j.Who_Is_Request, now);
            if (j.Probe_Router) Open_Router_Question(job, now);
            nextWhoIs = qMax(nextWhoIs + Who_Is_Interval_Us, now * 1000 - Who_Is_Interval_Us);
        }
        // Devices that answered, as many at once as allowed.
        while (!Ready.isEmpty() && Reading < Parallel) {
            const int job = Ready.takeFirst();
            if (Jobs.at(job).Started == 0) Jobs[job].Started = now;
            Start_Reading(job, now);
        }
        if (Progress_Due && progress) progress(Settled, Who_Is_Total, Answered_Count);
        Progress_Due = false;

        qint64 received = 0;
        const auto take = [&](const TDatagram &datagram) {
            if (received == 0) received = Now_Ms();
            Handle(datagram, received);
        };
        // What already came is taken before any try is judged unanswered: a
        // process held off the processor past a deadline (a loaded machine)
        // would otherwise drop a reply that has been waiting in the socket.
        if (std::any_of(Live.cbegin(), Live.cend(), [&](int i) {
                return Requests.at(i).Open && Requests.at(i).Deadline <= now;
            })) {
            Socket.Wait(0, take);
            received = 0;
        }
        // Expired tries, among the requests still open only: a survey of a /16
        // keeps its settled ones without looking at them again.
        qint64 wake = now + 10;
        const QList<int> live = std::exchange(Live, {});
        for (int i : live) {
            if (!Requests.at(i).Open) continue;
            if (Requests.at(i).Deadline <= now) Expire(i, now);
            if (!Requests.at(i).Open) continue;
            Live.append(i);
        }
        // The next deadline among those kept and those opened meanwhile.
        for (int i : std::as_const(Live))
            wake = qMin(wake, Requests.at(i).Deadline);
        const bool open = !Live.isEmpty();
        if (!open && Waiting.isEmpty() && Ready.isEmpty() &&
            (!Batch || Batch_Next >= Batch->size()))
            break;
        if (!Waiting.isEmpty()) wake = qMin(wake, nextWhoIs / 1000 + 1);

        const int wait = int(qBound(qint64(0), wake - now, qint64(10)));
        Socket.Wait(wait, take, !Queue.isEmpty());
        if (Pump) Pump();
    }
    if (progress) progress(Settled, Who_Is_Total, Answered_Count);
}

} // namespace Bacnet
