// The client's requests in flight: each request kind's row (where its answer is
// looked up, how an answer and a silence are taken), the jobs that identify one
// device each, and the loop that sends, retries and matches replies to them.
// Inside the core's BACnet client only; TClient is its face.
#pragma once

#include "bacnet/Client.h"
#include "bacnet/Message.h"
#include "bacnet/Socket.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <functional>

namespace Bacnet {

qint64 Now_Ms();

class TTransactions {
public:
    explicit TTransactions(quint16 localPort);

    // The kinds of request, each with its row in Request_Kinds.
    enum class Kind { Who_Is, Read, Router, Who_Is_Network, Read_Any };
    struct TRequest {
        Kind Type = Kind::Who_Is;
        int Job = -1;        // none for Read_Any
        int Field_Index = 0; // of a read; of Read_Any: the index in Batch
        quint8 Invoke = 0;
        QByteArray Frame;
        TTarget To;
        quint16 Network = 0; // of Who_Is_Network
        int Sent = 0;
        qint64 First_Sent = 0;
        qint64 Deadline = 0;
        bool Open = false;
        bool Heard = false; // Who_Is_Network: some device answered
    };
    struct TJob {
        TTarget Target;
        Identify_Depth Depth = Identify_Depth::Full;
        TIdentity Id;
        enum class Stage { Waiting, Who_Is, Ready, Reading, Done } Step = Stage::Waiting;
        bool Answered = false;
        qint64 Started = 0;
        qint64 Slowest_Reply = 0;
        bool Any_Read_Answer = false;
        int Open_Reads = 0;
        int Router_Request = -1;
    };

    // Runs until every job is done.
    void Run(const Progress_Function &progress);
    int Add_Job(const TTarget &target, Identify_Depth depth, bool needsWhoIs);
    void Add_Network_Who_Is(quint32 address, quint16 port, quint16 network, Identify_Depth depth);
    // A job that asks only the router question.
    int Add_Router_Question(const TTarget &target);
    void Clear();

    TSocket Socket;
    std::function<void()> Pump;
    std::function<bool()> Cancelled;
    TTiming Timing;
    int Parallel = 32;

    QList<TJob> Jobs;
    QList<TProperty_Read> *Batch = nullptr; // of Read_Properties
    TTarget Batch_Target;

private:
    // Where a request's answer is looked up: by the address asked (I-Am, I-Am-Router)
    // or by invoke id (the replies to confirmed requests).
    enum class Index { I_Am_By_Address, Router_By_Address, By_Invoke };
    static constexpr int Index_Count = 3;
    struct TKind_Row {
        Index Where;
        // Takes an answer found for the request; true when it was its answer
        // (no other request looks at it then).
        bool (TTransactions::*Answer)(int index, const TMessage &m, qint64 now);
        // After the last try went unanswered.
        void (TTransactions::*Silence)(int index, qint64 now);
    };
    static const TKind_Row Request_Kinds[5];
    static const TKind_Row &Row(Kind kind) { return Request_Kinds[int(kind)]; }

    bool Send(const TTarget &to, const QByteArray &frame);
    quint64 Index_Key(const TRequest &r) const;
    int Open_Request(TRequest request);
    void Send_Try(int index, qint64 now);
    void Close_Request(int index);
    void Send_Batch(qint64 now);
    void Start_Reading(int job, qint64 now);
    void Finish_If_Done(int job, qint64 now);
    void Who_Is_Answered(int job, const TMessage &m, const TRoute &route, qint64 now);
    void Handle(const QByteArray &datagram, quint32 from, quint16 fromPort, qint64 now);
    void Expire(int index, qint64 now);
    quint8 Next_Invoke();

    // The rows' handlers.
    bool I_Am_Answered(int index, const TMessage &m, qint64 now);
    bool Network_I_Am_Answered(int index, const TMessage &m, qint64 now);
    bool Router_Answered(int index, const TMessage &m, qint64 now);
    bool Field_Answered(int index, const TMessage &m, qint64 now);
    bool Batch_Answered(int index, const TMessage &m, qint64 now);
    void Who_Is_Silence(int index, qint64 now);
    void Network_Who_Is_Silence(int index, qint64 now);
    void Router_Silence(int index, qint64 now);
    void Field_Silence(int index, qint64 now);
    void Batch_Silence(int index, qint64 now);

    quint8 Invoke = 0;
    QList<TRequest> Requests;
    QHash<quint64, QList<int>> Open_By[Index_Count];
    QSet<QByteArray> Heard_Behind; // "network:mac" of devices found behind a router
    QList<int> Waiting;            // jobs whose Who-Is is still to go out
    QList<int> Ready;              // jobs answered, waiting for a reading slot
    int Batch_Next = 0;            // the batch's first read not sent yet
    int Reading = 0;
    int Settled = 0, Answered_Count = 0, Who_Is_Total = 0;
    bool Progress_Due = false;
};

} // namespace Bacnet
