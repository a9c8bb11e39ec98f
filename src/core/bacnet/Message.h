// One datagram as the client reads it, layer by layer: its BVLL header, its NPDU
// header, and the network layer message or service it carries. A strict reader
// that checks every length before it reads an octet; the layers' writers and
// readers live in Bvll.h, Npdu.h, Apdu.h, Who_Is.h and Read_Property.h.
#pragma once

#include "bacnet/Apdu.h"
#include "bacnet/Bvll.h"
#include "bacnet/Npdu.h"
#include "bacnet/Read_Property.h"
#include "bacnet/Values.h"
#include "bacnet/Who_Is.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Bacnet {

struct TMessage {
    enum class Kind {
        Invalid,           // not a well-formed BACnet/IP message: Problem says why
        Other,             // well-formed, but nothing the client waits for
        I_Am,              // I_Am
        Read_Property_Ack, // Invoke_Id, Ack
        Segmented_Ack,     // Invoke_Id: a ComplexACK in segments, which the client refuses
        Error,             // Invoke_Id, Refusal (service, class, code)
        Reject,            // Invoke_Id, Refusal (reason)
        Abort,             // Invoke_Id, Refusal (reason)
        I_Am_Router,       // Networks
        Routing_Table,     // Networks: an Initialize-Routing-Table-Ack
        Reject_To_Network, // Network_Layer: Reject-Message-To-Network
        Bvlc_Result,       // Link.Result_Code
        Read_Bdt_Ack,      // Link.Bdt
        Read_Fdt_Ack,      // Link.Fdt
    };
    Kind Type = Kind::Invalid;
    QString Problem;
    TBvll Link;    // its BVLL header
    TNpdu Network; // its NPDU header: where it comes from behind a router
    // What it carries: the one part its Type names.
    quint8 Invoke_Id = 0; // of a reply to a confirmed request
    TI_Am I_Am;
    TRead_Property_Ack Ack;
    TRefusal Refusal;
    QList<quint16> Networks;        // of I-Am-Router-To-Network and Initialize-Routing-Table-Ack
    TNetwork_Message Network_Layer; // of a network layer message

    // SNET/SADR: the station on another network that sent it.
    const TRoute &Source() const { return Network.Source; }
};

// Reads one datagram. Never reads past its end; anything malformed is Invalid.
TMessage Decode(const QByteArray &datagram);

// The reason of a refusal in words: "error property/unknown-property",
// "reject 9 (unrecognized-service)", "abort 4 (segmentation-not-supported)".
QString Refusal_Text(const TMessage &message);

} // namespace Bacnet
