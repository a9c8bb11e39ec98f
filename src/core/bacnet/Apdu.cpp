// The application layer's framing: confirmed request headers, Abort, and the
// readers and texts of Error, Reject and Abort.
#include "bacnet/Apdu.h"

#include "bacnet/Bvll.h"

#include <QHash>

namespace Bacnet {

namespace {

// "reject 9 (unrecognized-service)": a Reject's or an Abort's reason with its
// name, or the number alone for one the table does not name.
template <size_t N>
QString Reason_Text(const char *kind, quint8 reason, const char *const (&names)[N]) {
    // N comes from the array passed in, so the bound follows the table when names are added. With
    // ten names, reason 9 gets its name and reason 10 is shown as the number alone.
    return reason < N ? QStringLiteral("%1 %2 (%3)")
                            .arg(QLatin1String(kind))
                            .arg(reason)
                            .arg(QLatin1String(names[reason]))
                      : QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(reason);
}

} // namespace

// Appends to what b already holds, so the NPDU header must be in place before and the service's
// parameters follow after. The PDU type fills the high nibble and the low one stays 0, so the
// request itself is not marked as segmented. Invoke id 7 with Read_Property gives 00 05 07 0C.
void Put_Confirmed_Request(QByteArray &b, quint8 invokeId, quint8 service) {
    b.append(char(quint8(Pdu::Confirmed_Request) << 4));
    b.append(char(0x05)); // segments not accepted, up to 1476 bytes
    b.append(char(invokeId));
    b.append(char(service));
}

// Two octets only: an unconfirmed request has no invoke id, since no reply is matched to it.
// Who-Is gives 10 08.
void Put_Unconfirmed_Request(QByteArray &b, quint8 service) {
    b.append(char(quint8(Pdu::Unconfirmed_Request) << 4));
    b.append(char(service));
}

// Unlike the Put_ functions, this returns a whole datagram: NPDU header, three octets of Abort,
// then the BVLL header in front. The wrapping comes last because its length field counts
// everything inside it.
QByteArray Encode_Abort(quint8 invokeId, quint8 reason, const TRoute &to) {
    QByteArray b = Encode_Npdu_To(false, to);
    b.append(char(quint8(Pdu::Abort) << 4)); // sent by the client: the server bit is clear
    b.append(char(invokeId));
    b.append(char(reason));
    return Encode_Original_Unicast(b);
}

// The reader must stand just after the PDU type octet. *invokeId and *refusal are filled in while
// reading, so they can hold partial values when this returns false.
bool Decode_Error(TReader &r, quint8 *invokeId, TRefusal *refusal, QString *problem) {
    *invokeId = r.U8();
    refusal->Service = r.U8();
    // The order of the operands is the order on the wire: the class is read before the code.
    // Octets left over after the code make the Error malformed as well.
    if (!r.Ok() || !Read_Unsigned(r, Tag_Enumerated, false, &refusal->Error_Class) ||
        !Read_Unsigned(r, Tag_Enumerated, false, &refusal->Error_Code) || !r.At_End()) {
        *problem = QStringLiteral("malformed Error");
        return false;
    }
    return true;
}

// Reject and Abort share this layout, and the result does not say which one was read. The caller
// must keep the PDU type to choose between Reject_Text and Abort_Text, as the same reason number
// means different things in each. The other fields of *refusal are left as they were.
bool Decode_Reject_Or_Abort(TReader &r, quint8 *invokeId, TRefusal *refusal, QString *problem) {
    *invokeId = r.U8();
    refusal->Reason = r.U8();
    if (!r.Ok() || !r.At_End()) {
        *problem = QStringLiteral("malformed Reject or Abort");
        return false;
    }
    return true;
}

QString Error_Text(const TRefusal &refusal) {
    static const char *const classes[] = {"device",   "object",   "property", "resources",
                                          "security", "services", "vt",       "communication"};
    // Keyed by code rather than by position, because the named codes have gaps between them.
    static const QHash<quint32, const char *> codes{{2, "configuration-in-progress"},
                                                    {3, "device-busy"},
                                                    {5, "dynamic-creation-not-supported"},
                                                    {9, "invalid-data-type"},
                                                    {25, "operational-problem"},
                                                    {27, "read-access-denied"},
                                                    {29, "service-request-denied"},
                                                    {30, "timeout"},
                                                    {31, "unknown-object"},
                                                    {32, "unknown-property"},
                                                    {42, "invalid-array-index"},
                                                    {50, "unsupported-object-type"}};
    // The 8 is the number of names in classes and must change with it. Class 2 with code 32 gives
    // "error property/unknown-property"; class 9 with code 200 gives "error 9/200".
    const QString cls = refusal.Error_Class < 8 ? QLatin1String(classes[refusal.Error_Class])
                                                : QString::number(refusal.Error_Class);
    // A null pointer marks a code without a name, which is then shown as its number.
    const char *code = codes.value(refusal.Error_Code, nullptr);
    return QStringLiteral("error %1/%2")
        .arg(cls, code ? QLatin1String(code) : QString::number(refusal.Error_Code));
}

// The position in the array is the reason code on the wire, so names may only be added at the end
// and never reordered.
QString Reject_Text(const TRefusal &refusal) {
    static const char *const rejects[] = {"other",
                                          "buffer-overflow",
                                          "inconsistent-parameters",
                                          "invalid-parameter-data-type",
                                          "invalid-tag",
                                          "missing-required-parameter",
                                          "parameter-out-of-range",
                                          "too-many-arguments",
                                          "undefined-enumeration",
                                          "unrecognized-service"};
    return Reason_Text("reject", refusal.Reason, rejects);
}

// Indexed by reason code like the Reject names, so position matters here too: index 4 must stay
// the name that belongs to Abort_Segmentation_Not_Supported. Reasons from 12 up are shown as
// "abort 12" and so on.
QString Abort_Text(const TRefusal &refusal) {
    static const char *const aborts[] = {"other",
                                         "buffer-overflow",
                                         "invalid-apdu-in-this-state",
                                         "preempted-by-higher-priority-task",
                                         "segmentation-not-supported",
                                         "security-error",
                                         "insufficient-security",
                                         "window-size-out-of-range",
                                         "application-exceeded-reply-time",
                                         "out-of-resources",
                                         "tsm-timeout",
                                         "apdu-too-long"};
    return Reason_Text("abort", refusal.Reason, aborts);
}

} // namespace Bacnet
