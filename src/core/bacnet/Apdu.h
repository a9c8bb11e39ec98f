// The application layer's framing: PDU types, the header of a confirmed
// request, and the replies that refuse one (Error, Reject, Abort), each writer
// beside its reader. The services themselves have files of their own.
#pragma once

#include "bacnet/Npdu.h"
#include "bacnet/Tags.h"

#include <QByteArray>
#include <QString>

namespace Bacnet {

// PDU types: the high nibble of an APDU's first octet.
enum class Pdu : quint8 {
    Confirmed_Request = 0x0,
    Unconfirmed_Request = 0x1,
    Simple_Ack = 0x2,
    Complex_Ack = 0x3,
    Segment_Ack = 0x4,
    Error = 0x5,
    Reject = 0x6,
    Abort = 0x7,
};

// Service choices.
inline constexpr quint8 Service_I_Am = 0x00;          // unconfirmed
inline constexpr quint8 Service_Who_Is = 0x08;        // unconfirmed
inline constexpr quint8 Service_Read_Property = 0x0C; // confirmed

// Abort reasons the client sends.
inline constexpr quint8 Abort_Segmentation_Not_Supported = 4;

// The APDU header of a confirmed request `service` with `invokeId`: segments
// not accepted, replies up to 1476 octets.
void Put_Confirmed_Request(QByteArray &b, quint8 invokeId, quint8 service);
// The APDU header of an unconfirmed request.
void Put_Unconfirmed_Request(QByteArray &b, quint8 service);

// Abort of the transaction `invokeId`, sent by the client.
QByteArray Encode_Abort(quint8 invokeId, quint8 reason, const TRoute &to = {});

// What an Error, Reject or Abort says.
struct TRefusal {
    quint8 Service = 0;                      // Error: the service refused
    quint32 Error_Class = 0, Error_Code = 0; // Error
    quint8 Reason = 0;                       // Reject, Abort
};
// The rest of an Error after its first octet: invoke id, service, class, code.
bool Decode_Error(TReader &r, quint8 *invokeId, TRefusal *refusal, QString *problem);
// The rest of a Reject or an Abort after its first octet: invoke id, reason.
bool Decode_Reject_Or_Abort(TReader &r, quint8 *invokeId, TRefusal *refusal, QString *problem);

// "error property/unknown-property", "reject 9 (unrecognized-service)",
// "abort 4 (segmentation-not-supported)".
QString Error_Text(const TRefusal &refusal);
QString Reject_Text(const TRefusal &refusal);
QString Abort_Text(const TRefusal &refusal);

} // namespace Bacnet
