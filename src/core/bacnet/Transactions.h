// The client's requests in flight: each request kind's row (where its answer is
// looked up, how an answer and a silence are taken), the jobs that identify one
// device each, and the loop that sends (paced by what the socket takes),
// retries and matches replies to them. Inside the core's BACnet client only;
// TClient is its face.
#pragma once

#include "bacnet/Identity.h"
#include "bacnet/Message.h"
#include "bacnet/Socket.h"
#include "bacnet/Target.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <functional>

namespace Bacnet {

qint64 Now_Ms();

class TTransactions {
public:
    explicit TTransactions(quint16 localPort);

    // The kinds of request, each with its row in Request_Kinds.
    enum class Kind { Who_Is, Read, Router, Who_Is_Network, Read_Any, Bvlc, Table };
    struct TRequest {
        Kind Type = Kind::Who_Is;
        int Job = -1;        // none for Read_Any and Bvlc
        int Field_Index = 0; // of a read; of Read_Any: the index in Batch
        quint8 Invoke = 0;
        QList<QByteArray> Frames; // sent together on each try
        TTarget To;
        quint16 Network = 0; // of Who_Is_Network
        int Sent = 0;
        qint64 First_Sent = 0;
        qint64 Deadline = 0;
        bool Open = false;
        bool Queued = false;   // waiting for room in the socket's buffer
        bool Heard = false;    // Who_Is_Network: some device answered
        int Refused_Error = 0; // the last send the system refused
        QString Refusal;       // Reject-Message-To-Network, or a BVLC-Result NAK
        bool Answered = false; // Bvlc: a BVLC-Result came
        quint16 Result_Code = 0;
    };
    struct TJob {
        TTarget Target;
        Identify_Depth Depth = Identify_Depth::Full;
        TIdentity Id;
        enum class Stage { Waiting, Who_Is, Ready, Reading, Done } Step = Stage::Waiting;
        bool Answered = false;
        bool Who_Is_Silent = false; // no I-Am after every try; the router question may still answer
        qint64 Started = 0;
        qint64 Last_Reply = 0;
        qint64 Slowest_Reply = 0;
        bool Any_Read_Answer = false;
        int Open_Reads = 0;
        int Who_Is_Request = -1;
        int Router_Request = -1;
        bool Probe_Router = false; // the router question goes out with the Who-Is
        QString Refusal;           // of a routed Who-Is: the router's Reject-Message-To-Network
        int Routed_Job = -1;       // of a router question asked beside a routed Who-Is: that job
        int Companion = -1;        // of that routed Who-Is: the router question's job
    };

    // Runs until every job is done.
    void Run(const Progress_Function &progress);
    // A job for `target`; with needsWhoIs its Who-Is goes out paced (and, with
    // probeRouter, the router question with it, for routers without a Device object).
    int Add_Job(const TTarget &target, Identify_Depth depth, bool needsWhoIs,
                bool probeRouter = false);
    void Add_Network_Who_Is(quint32 address, quint16 port, quint16 network, Identify_Depth depth);
    // A job that asks only the router question.
    int Add_Router_Question(const TTarget &target);
    // A BVLL request to a BBMD (registration, deletion), answered by a BVLC-Result.
    int Add_Bvlc_Request(quint32 address, quint16 port, const QByteArray &frame);
    // Read-Broadcast-Distribution-Table and Read-Foreign-Device-Table to a BBMD,
    // answered into *Tables by their acknowledgements or NAKs.
    void Add_Table_Reads(quint32 address, quint16 port);
    void Clear();

    // Whether a broadcast answer of the device at `address` would reach this client.
    bool Hears_Broadcasts_Of(quint32 address) const;

    TSocket Socket;
    std::function<void()> Pump;
    std::function<bool()> Cancelled;
    TTiming Timing;
    int Parallel = 32;

    // The BBMD this client is registered with as a foreign device.
    struct TBbmd {
        quint32 Address = 0;
        quint16 Port = Default_Port;
        bool Registered = false;
        quint16 Ttl = 60;
        qint64 Refresh_At = 0;
    } Bbmd;

    QList<TJob> Jobs;
    QList<TRequest> Requests;
    QList<TProperty_Read> *Batch = nullptr; // of Read_Properties
    TTarget Batch_Target;
    TBbmd_Tables *Tables = nullptr; // of Read_Bbmd_Tables
    // Stations per network taken from a routed Who-Is, and the networks where
    // it stopped taking more.
    int Max_Stations_Mstp = 255, Max_Stations_Other = 65535;
    QList<quint16> Capped_Networks;

    // For the client's whole life: the sends the system refused, by address and
    // port, and the devices heard that nobody here asked about.
    QMap<quint64, TSend_Failure> Send_Failures;
    QList<TSeen_Device> Seen;

private:
    // Where a request's answer is looked up: by the address asked (I-Am, the
    // router question, BVLC-Result) or by address and invoke id (the replies to
    // confirmed requests).
    enum class Index { I_Am_By_Address, Router_By_Address, By_Invoke, Bvlc_By_Address };
    static constexpr int Index_Count = 4;
    struct TKind_Row {
        Index Where;
        // Takes an answer found for the request; true when it was its answer
        // (no other request looks at it then).
        bool (TTransactions::*Answer)(int index, const TMessage &m, qint64 now);
        // After the last try went unanswered.
        void (TTransactions::*Silence)(int index, qint64 now);
    };
    static const TKind_Row Request_Kinds[7];
    static const TKind_Row &Row(Kind kind) { return Request_Kinds[int(kind)]; }

    // How the datagram being handled came.
    struct TArrival {
        bool Direct = false;    // an Original-Unicast-NPDU to this client's own address
        bool Forwarded = false; // passed on by the BBMD this client is registered with
    } Arrival;

    quint64 Index_Key(const TRequest &r) const;
    int Open_Request(TRequest request);
    void Send_Try(int index, qint64 now);
    bool Transmit(int index, qint64 now);
    void Flush_Queue(qint64 now);
    void Note_Refused(TRequest &r, int error, qint64 now);
    void Close_Request(int index);
    void Send_Batch(qint64 now);
    void Start_Reading(int job, qint64 now);
    void Open_Router_Question(int job, qint64 now);
    void Finish_If_Done(int job, qint64 now);
    void Settle(int job, bool answered, qint64 now);
    void Drop_Companion(int job, qint64 now);
    void Who_Is_Answered(int job, const TMessage &m, const TRoute &route, qint64 now);
    void Handle(const TDatagram &datagram, qint64 now);
    void Refuse_Routed(int job, const QString &why, qint64 now);
    void Handle_Reject(const TMessage &m, quint64 key, qint64 now);
    void Note_Seen(const TMessage &m, quint32 address, quint16 port, const char *how);
    void Expire(int index, qint64 now);
    void Refresh_Registration(qint64 now);
    quint8 Next_Invoke(const TTarget &to);

    // The rows' handlers.
    bool I_Am_Answered(int index, const TMessage &m, qint64 now);
    bool Network_I_Am_Answered(int index, const TMessage &m, qint64 now);
    bool Router_Answered(int index, const TMessage &m, qint64 now);
    bool Field_Answered(int index, const TMessage &m, qint64 now);
    bool Batch_Answered(int index, const TMessage &m, qint64 now);
    bool Bvlc_Answered(int index, const TMessage &m, qint64 now);
    bool Table_Answered(int index, const TMessage &m, qint64 now);
    void Who_Is_Silence(int index, qint64 now);
    void Network_Who_Is_Silence(int index, qint64 now);
    void Router_Silence(int index, qint64 now);
    void Field_Silence(int index, qint64 now);
    void Batch_Silence(int index, qint64 now);
    void Bvlc_Silence(int index, qint64 now);
    void Table_Silence(int index, qint64 now);

    quint8 Invoke = 0;
    QHash<quint64, QList<int>> Open_By[Index_Count];
    QHash<QByteArray, int> Heard_Behind; // "network:mac:instance" of devices found behind a router
    QHash<quint16, int> Stations;        // devices taken on each network asked behind a router
    QList<int> Waiting;                  // jobs whose Who-Is is still to go out
    QList<int> Ready;                    // jobs answered, waiting for a reading slot
    QList<int> Queue;                    // requests waiting for room in the socket's buffer
    QList<int> Live;                     // requests that may still be open, in the order opened
    qint64 Queue_Stalled_Since = 0;
    int Batch_Next = 0; // the batch's first read not sent yet
    int Reading = 0;
    int Settled = 0, Answered_Count = 0, Who_Is_Total = 0;
    bool Progress_Due = false;
};

} // namespace Bacnet
