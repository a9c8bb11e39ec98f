// What answers on the wire set against the site's plan: the configurations of a
// PROJECTS folder that a device's identity belongs to, and the findings of a
// survey.
#pragma once

#include "bacnet/Client.h"

#include "site/Site.h"

#include <QList>
#include <QString>

namespace Bacnet {

// A configuration whose device instance or device name the device answers with.
struct TPlan_Match {
    QString Configuration;
    bool By_Instance = false;
    bool By_Name = false;
    // The configuration plans the address and port the device answered at: the
    // box there is meant for it, whatever image it holds now.
    bool By_Address = false;
};

// The surveyed configurations (readable ParGen.xml) that the identity belongs to
// by instance or name, or whose plan gives the address it answered at, in name
// order.
QList<TPlan_Match> Matching_Configurations(const QList<TSite_Configuration> &plan,
                                           const TIdentity &identity);

// One difference between a configuration and what the device says.
struct TExpect_Difference {
    QString
        Rule; // "expect-device-instance", "expect-device-name", "expect-port", "expect-networks"
    QString Field; // device_instance, device_name, port, networks
    QString Expected, Actual;
};
// Device instance, device name, UDP port and the routed (MS/TP) network of
// `record` against the identity, each only as far as the device's answer was
// read: what could not be read is no difference (see Unread_Fields).
QList<TExpect_Difference> Compare_With_Record(const TBin_Record &record, const TIdentity &identity);

// One thing asked of a device that could not be read.
struct TUnread {
    Field What;
    TOutcome Outcome;
    QString Text() const; // "firmware_revision: not answered", "vendor_name: refused (...)"
};
// Everything asked that was refused, not answered or came in a character set
// without a decoder; `compared` keeps only what Compare_With_Record looks at.
QList<TUnread> Unread_Fields(const TIdentity &identity, bool comparedOnly = false);

struct TFinding {
    // "router-found": a planned router answers at its planned address as itself,
    //   with everything compared as planned.
    // "router-differs": it answers as itself (by instance or name) but another
    //   compared value differs from its configuration.
    // "router-unread": it answers as itself and nothing read differs, but what
    //   would be compared could not all be read (incomplete, no problem).
    // "router-missing": a planned router's address was asked and gave no BACnet
    //   answer.
    // "router-not-sent": the requests to a planned router's address could not
    //   be sent (the system refused them, e.g. no route): nothing was asked, so
    //   its silence says nothing (incomplete, no problem).
    // "identity-other-configuration": the device at a planned router's address
    //   answers with the instance or name of another configuration.
    // "identity-unplanned": the device at a planned router's address answers with
    //   an instance and name that no configuration has.
    // "identity-other-address": a device answers with a configuration's instance or
    //   name at an address the plan does not give that configuration.
    // "unplanned-device": a device the plan does not know at all.
    // "network-elsewhere": a device routes to a network number that the plan gives
    //   to another configuration.
    // "instance-duplicate": one device instance answers from two places.
    // "router-without-device": a router that answers only in its network layer
    //   where no configuration is planned (at a planned address: router-unread or
    //   router-differs by the networks it routes to).
    // Behind a router (Compare_Trunk): "trunk-found", "trunk-unplanned",
    // "trunk-missing", "trunk-mac-clash", "trunk-mac-duplicate" (two devices
    // answer from one MAC), "trunk-instance-clash", "trunk-max-master".
    QString Rule;
    QString Address;
    QStringList Configurations; // concerned, in name order
    bool Problem = true;     // false for router-found, router-unread, unplanned-device, trunk-found
    bool Incomplete = false; // router-unread, router-not-sent
    QString Text;            // one English line naming all of it
};

// How many of `findings` are problems against the plan.
int Problem_Count(const QList<TFinding> &findings);

// The survey of `addresses` on `port` (every identity that answered) against the
// plan. Only configurations whose planned address and port lie in the surveyed
// addresses and port are expected to answer; one that did not answer is
// router-not-sent where `refused` (the client's Send_Failures) has sends to its
// address and port, else router-missing.
QList<TFinding> Compare_Survey(const QList<TSite_Configuration> &plan,
                               const QList<quint32> &addresses, quint16 port,
                               const QList<TIdentity> &answered,
                               const QList<TSend_Failure> &refused = {});
// The same for targets of their own ports.
QList<TFinding> Compare_Survey(const QList<TSite_Configuration> &plan,
                               const QList<TTarget> &targets, const QList<TIdentity> &answered,
                               const QList<TSend_Failure> &refused = {});
// "instance-duplicate": device instances that answer from more than one place
// (the configurations of `plan` that have it concerned). A survey reports them
// with or without a plan.
QList<TFinding> Duplicate_Findings(const QList<TSite_Configuration> &plan,
                                   const QList<TIdentity> &answered);
// "trunk-mac-duplicate": devices behind a router that answer from one MAC, each
// instance named. Compare_Trunk reports them too.
QList<TFinding> Trunk_Duplicates(const QList<TIdentity> &found);

// Where a survey of the site's own routers asks: one port with its addresses.
struct TSurvey_Range {
    quint16 Port = Default_Port;
    QList<quint32> Addresses; // in order
};
// The subnets and UDP ports the surveyed configurations plan, one range per
// port: every host address of each planned subnet that has at most `maxCount`
// of them, and only the planned addresses of a larger one. A range never holds
// more than `maxCount` addresses (the rest of a large site go to further ranges
// of the same port).
QList<TSurvey_Range> Planned_Survey_Ranges(const QList<TSite_Configuration> &plan, int maxCount);

// The devices found behind the router at `address` on `networks` against the
// planned trunk: the devices list and the router's configuration (null when the
// plan has none at that address), whose MS/TP MAC and Max Master count too.
// The survey of one trunk as its router's history records it (trunk-surveyed):
// the devices that answered and the findings, `compared` when they were set
// against a devices list.
TTrunk_Survey Trunk_Survey_Of(const QString &address, quint16 port, const QList<quint16> &networks,
                              const QList<TIdentity> &devices, const QList<TFinding> &findings,
                              bool compared);

QList<TFinding> Compare_Trunk(const TSite_Configuration *router, const QList<TSite_Device> &planned,
                              const QList<quint16> &networks, const QString &address,
                              const QList<TIdentity> &found);

} // namespace Bacnet
