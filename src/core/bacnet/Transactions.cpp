// The client's requests in flight: sent, tried again, matched to their replies
// by the row of their kind, and settled when unanswered.
#include "bacnet/Transactions.h"

#include "bacnet/Address.h"

#include <chrono>

namespace Bacnet {

namespace {

constexpr int Who_Is_Interval_Us = 2000; // a survey's Who-Is: 500 a second at most
constexpr int Router_Grace_Min_Ms = 20;
constexpr int Max_Reads_In_Flight = 64; // of Read_Properties: invoke ids stay unique

quint64 Key(quint32 address, quint16 port) {
    return (quint64(address) << 16) | port;
}

const Property Identity_Properties[] = {Property::Object_Name, Property::Vendor_Name,
                                        Property::Model_Name, Property::Firmware_Revision,
                                        Property::Application_Software_Version};

} // namespace

qint64 Now_Ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One row per request kind, in the order of Kind.
const TTransactions::TKind_Row TTransactions::Request_Kinds[5] = {
    {Index::I_Am_By_Address, &TTransactions::I_Am_Answered, &TTransactions::Who_Is_Silence},
    {Index::By_Invoke, &TTransactions::Field_Answered, &TTransactions::Field_Silence},
    {Index::Router_By_Address, &TTransactions::Router_Answered, &TTransactions::Router_Silence},
    {Index::I_Am_By_Address, &TTransactions::Network_I_Am_Answered,
     &TTransactions::Network_Who_Is_Silence},
    {Index::By_Invoke, &TTransactions::Batch_Answered, &TTransactions::Batch_Silence},
};

TTransactions::TTransactions(quint16 localPort) : Socket(localPort) {
    Invoke = quint8(Now_Ms() & 0xFF);
}

void TTransactions::Clear() {
    Jobs.clear();
    Requests.clear();
    for (QHash<quint64, QList<int>> &index : Open_By)
        index.clear();
    Heard_Behind.clear();
    Waiting.clear();
    Ready.clear();
    Batch = nullptr;
    Batch_Next = 0;
    Reading = Settled = Answered_Count = Who_Is_Total = 0;
}

quint8 TTransactions::Next_Invoke() {
    const QHash<quint64, QList<int>> &open = Open_By[int(Index::By_Invoke)];
    for (int i = 0; i < 256; ++i) {
        const quint8 id = Invoke++;
        if (!open.contains(id)) return id;
    }
    return Invoke++;
}

bool TTransactions::Send(const TTarget &to, const QByteArray &frame) {
    return Socket.Send(to.Address, to.Port, frame);
}

int TTransactions::Add_Job(const TTarget &target, Identify_Depth depth, bool needsWhoIs) {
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
    r.Frame = Encode_Who_Is({}, {}, r.To.Route);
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
    TRequest r;
    r.Type = Kind::Router;
    r.Job = job;
    r.To = target;
    r.Frame = Encode_Who_Is_Router_To_Network();
    j.Router_Request = Open_Request(r);
    Send_Try(j.Router_Request, j.Started);
    return job;
}

quint64 TTransactions::Index_Key(const TRequest &r) const {
    return Row(r.Type).Where == Index::By_Invoke ? r.Invoke : Key(r.To.Address, r.To.Port);
}

int TTransactions::Open_Request(TRequest request) {
    request.Open = true;
    Requests.append(request);
    const int index = int(Requests.size()) - 1;
    const TRequest &r = Requests.at(index);
    Open_By[int(Row(r.Type).Where)][Index_Key(r)].append(index);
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

void TTransactions::Send_Try(int index, qint64 now) {
    TRequest &r = Requests[index];
    if (r.Sent == 0) r.First_Sent = now;
    ++r.Sent;
    r.Deadline = now + Timing.Timeout_Ms;
    Send(r.To, r.Frame);
}

void TTransactions::Start_Reading(int job, qint64 now) {
    TJob &j = Jobs[job];
    j.Step = TJob::Stage::Reading;
    ++Reading;
    // The router question goes with the reads, ahead of them: a router answers it
    // in its network layer, before its application has read a property. A device
    // behind a router is no router of this network.
    if (j.Depth == Identify_Depth::Full && !j.Target.Route.Routed()) {
        TRequest r;
        r.Type = Kind::Router;
        r.Job = job;
        r.To = {j.Target.Address, j.Target.Port, {}};
        r.Frame = Encode_Who_Is_Router_To_Network();
        j.Router_Request = Open_Request(r);
        Send_Try(j.Router_Request, now);
    }
    const int count = j.Depth == Identify_Depth::Full ? 5 : j.Depth == Identify_Depth::Name ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        TRequest r;
        r.Type = Kind::Read;
        r.Job = job;
        r.Field_Index = i;
        r.Invoke = Next_Invoke();
        r.To = j.Target;
        r.Frame = Encode_Read_Property(r.Invoke, j.Id.Device_Instance, Identity_Properties[i],
                                       j.Target.Route);
        ++j.Open_Reads;
        Send_Try(Open_Request(r), now);
    }
    Finish_If_Done(job, now); // Who-Is only: nothing more to ask
}

void TTransactions::Send_Batch(qint64 now) {
    if (!Batch) return;
    while (Batch_Next < Batch->size() &&
           Open_By[int(Index::By_Invoke)].size() < Max_Reads_In_Flight) {
        const TProperty_Read &read = Batch->at(Batch_Next);
        TRequest r;
        r.Type = Kind::Read_Any;
        r.Field_Index = Batch_Next++;
        r.Invoke = Next_Invoke();
        r.To = Batch_Target;
        r.Frame = Encode_Read_Property(r.Invoke, read.Object, read.Id, read.Index, r.To.Route);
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
        // routes to no network.
        TRequest &r = Requests[j.Router_Request];
        r.Deadline = qMin(r.Deadline, now + qMax<qint64>(Router_Grace_Min_Ms, 2 * j.Slowest_Reply));
        r.Sent = Timing.Retries + 1; // no try after this one
        return;
    }
    if (j.Open_Reads > 0 || routerOpen) return;
    j.Step = TJob::Stage::Done;
    j.Id.Elapsed_Ms = now - j.Started;
    --Reading;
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
    j.Step = TJob::Stage::Ready;
    Ready.append(job);
    ++Settled;
    ++Answered_Count;
    Progress_Due = true;
}

// ---- Answers, by the row of the request they answer

bool TTransactions::I_Am_Answered(int index, const TMessage &m, qint64 now) {
    TRequest &r = Requests[index];
    // A device asked through a router answers from its network and MAC; one
    // asked directly may still answer from a network of its own (a gateway's
    // virtual network), and is then read there.
    if (r.To.Route.Routed() && !(m.Source() == r.To.Route)) return false;
    Close_Request(index);
    Who_Is_Answered(r.Job, m, m.Source(), now);
    return true;
}

bool TTransactions::Network_I_Am_Answered(int index, const TMessage &m, qint64 now) {
    TRequest &r = Requests[index];
    if (m.Source().Network != r.Network) return false;
    const QByteArray station = QByteArray::number(r.Network) + ':' + m.Source().Mac.toHex();
    if (Heard_Behind.contains(station)) return true;
    Heard_Behind.insert(station);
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
    TJob &j = Jobs[r.Job];
    j.Id.Networks = m.Networks;
    j.Id.Outcomes[size_t(Field::Networks)] = {Read_State::Read, {}};
    Close_Request(index);
    Finish_If_Done(r.Job, now);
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
        Send(r.To, Encode_Abort(m.Invoke_Id, Abort_Segmentation_Not_Supported, r.To.Route));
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
            Send(r.To, Encode_Abort(m.Invoke_Id, Abort_Segmentation_Not_Supported, r.To.Route));
        read.Outcome = {Read_State::Refused, Refusal_Text(m)};
    }
    Close_Request(index);
    return true;
}

void TTransactions::Handle(const QByteArray &datagram, quint32 from, quint16 fromPort, qint64 now) {
    const TMessage m = Decode(datagram);
    if (m.Type == TMessage::Kind::Invalid || m.Type == TMessage::Kind::Other) return;
    // Annex J: a forwarded message comes from its original source, whoever
    // passed it on.
    const quint32 sender = m.Link.Forwarded ? m.Link.Original_Address : from;
    const quint16 senderPort = m.Link.Forwarded ? m.Link.Original_Port : fromPort;

    Index where = Index::By_Invoke;
    quint64 key = m.Invoke_Id;
    if (m.Type == TMessage::Kind::I_Am) {
        where = Index::I_Am_By_Address;
        key = Key(sender, senderPort);
    } else if (m.Type == TMessage::Kind::I_Am_Router) {
        if (m.Source().Routed()) return;
        where = Index::Router_By_Address;
        key = Key(sender, senderPort);
    }
    const QList<int> open = Open_By[int(where)].value(key);
    for (int index : open) {
        const TRequest &r = Requests.at(index);
        // A reply to a confirmed request comes from the station asked.
        if (where == Index::By_Invoke &&
            (r.To.Address != sender || r.To.Port != senderPort || !(r.To.Route == m.Source())))
            return;
        if ((this->*Row(r.Type).Answer)(index, m, now)) return;
    }
}

// ---- Silence after the last try, by the row of the request

void TTransactions::Who_Is_Silence(int index, qint64 now) {
    TJob &j = Jobs[Requests.at(index).Job];
    j.Step = TJob::Stage::Done;
    j.Id.Elapsed_Ms = now - j.Started;
    ++Settled;
    Progress_Due = true;
}

void TTransactions::Network_Who_Is_Silence(int index, qint64) {
    Jobs[Requests.at(index).Job].Step = TJob::Stage::Done;
    --Reading;
}

void TTransactions::Router_Silence(int index, qint64 now) {
    const int job = Requests.at(index).Job;
    TJob &j = Jobs[job];
    // After the reads were answered, no answer within the grace is the answer
    // of a device that is no router.
    j.Id.Outcomes[size_t(Field::Networks)] = {
        j.Any_Read_Answer ? Read_State::Read : Read_State::Not_Answered, {}};
    Finish_If_Done(job, now);
}

void TTransactions::Field_Silence(int index, qint64 now) {
    const TRequest &r = Requests.at(index);
    Jobs[r.Job].Id.Outcomes[size_t(r.Field_Index)] = {Read_State::Not_Answered, {}};
    Finish_If_Done(r.Job, now);
}

void TTransactions::Batch_Silence(int index, qint64) {
    (*Batch)[Requests.at(index).Field_Index].Outcome = {Read_State::Not_Answered, {}};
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

void TTransactions::Run(const Progress_Function &progress) {
    qint64 nextWhoIs = Now_Ms() * 1000;
    for (;;) {
        qint64 now = Now_Ms();
        if (Cancelled && Cancelled()) {
            for (int i = 0; i < Requests.size(); ++i)
                Close_Request(i);
            Waiting.clear();
            Ready.clear();
            if (Batch) Batch_Next = int(Batch->size());
            break;
        }
        Send_Batch(now);
        // Who-Is to the next addresses, paced.
        while (!Waiting.isEmpty() && now * 1000 >= nextWhoIs) {
            const int job = Waiting.takeFirst();
            TJob &j = Jobs[job];
            j.Step = TJob::Stage::Who_Is;
            j.Started = now;
            TRequest r;
            r.Type = Kind::Who_Is;
            r.Job = job;
            r.To = j.Target;
            r.Frame = Encode_Who_Is({}, {}, j.Target.Route);
            Send_Try(Open_Request(r), now);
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

        // Expired tries.
        qint64 wake = now + 10;
        bool open = false;
        for (int i = 0; i < Requests.size(); ++i) {
            if (!Requests.at(i).Open) continue;
            if (Requests.at(i).Deadline <= now) Expire(i, now);
            if (!Requests.at(i).Open) continue;
            open = true;
            wake = qMin(wake, Requests.at(i).Deadline);
        }
        if (!open && Waiting.isEmpty() && Ready.isEmpty() &&
            (!Batch || Batch_Next >= Batch->size()))
            break;
        if (!Waiting.isEmpty()) wake = qMin(wake, nextWhoIs / 1000 + 1);

        const int wait = int(qBound(qint64(0), wake - now, qint64(10)));
        qint64 received = 0;
        Socket.Wait(wait, [&](const QByteArray &datagram, quint32 from, quint16 fromPort) {
            if (received == 0) received = Now_Ms();
            Handle(datagram, from, fromPort, received);
        });
        if (Pump) Pump();
    }
    if (progress) progress(Settled, Who_Is_Total, Answered_Count);
}

} // namespace Bacnet
