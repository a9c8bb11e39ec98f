// What identify, survey and verify share: their options, the client they open,
// and the printers of an identity, a finding and a verification.
#pragma once

#include "Commands.h"
#include "Printers.h"

#include "bacnet/Box.h"
#include "bacnet/Client.h"
#include "bacnet/Plan.h"
#include "bacnet/Verify.h"

#include <memory>
#include <optional>

// ---- Options -------------------------------------------------------------------

// A number option within min..max; false with *problem otherwise.
bool Read_Number(const TTool_Args &args, const char *option, int min, int max, int *value,
                 QString *problem);
// ADDRESS[:PORT] with --port: one port, said once.
bool Read_Address(const TTool_Args &args, const QString &text, quint32 *address, quint16 *port,
                  QString *problem);
// --timeout and --retries, the default time-out longer for routed requests.
bool Read_Timing(const TTool_Args &args, bool routed, Bacnet::TTiming *timing, QString *problem);
// The configurations of PROJECTS, as the plan the answers are set against, and,
// when asked, the broadcast distribution its declaration plans; false after
// saying why (exit 2).
bool Load_Plan(const QString &projects, QList<TSite_Configuration> *plan, TTool_IO &io,
               TBdt_Plan *broadcast = nullptr);
// The client that asks the devices on `port`. It says what it cannot hear;
// with --verbose, which ports it uses. Null (with the failure written) when no
// socket opens.
std::unique_ptr<Bacnet::TClient> Open_Client(const TTool_Args &args, TTool_IO &io, quint16 port,
                                             const Bacnet::TTiming &timing);

// ---- Output --------------------------------------------------------------------

// A text in quotes with control characters escaped: no name can forge a line.
QString Quoted(const QString &text);
// An identity's fields as identify --json prints them, added to `object`; with
// `box`, its serial number and Ethernet MAC after the versions.
TJson Identity_Json(const Bacnet::TIdentity &id, TJson object = TJson::Object(),
                    const Bacnet::TBox_Tie *box = nullptr);
// A property as the text output shows it: its value in quotes, or what became
// of the question.
QString Property_Text(const std::optional<QString> &value, const Bacnet::TOutcome &outcome);
// An identity as identify prints it, one field a line; with `box`, the serial
// number and Ethernet MAC that were learnt.
void Print_Identity(QTextStream &out, const Bacnet::TIdentity &id,
                    const Bacnet::TBox_Tie *box = nullptr);
// Findings against the plan: [{"rule", "address", "configurations", "problem",
// "incomplete", "text"}].
TJson Findings_Json(const QList<Bacnet::TFinding> &findings);

// A compared value as the text output shows it: a device name in quotes, an
// empty answer as "(none)".
QString Verify_Value_Text(Bacnet::Verify_Item item, const QString &value);
// The verification's fields in the history record's order, then the ports read.
TJson Verify_Json(const Bacnet::TVerify_Result &r, TJson object);
// What the box said of itself at a verification: {vendor_name, model_name,
// firmware_revision, application_software_version, serial_number, ethernet_mac},
// each null when not learnt; null when nothing was.
TJson Box_Json(const THistory_Box &box);
// A verification as verify prints it: a line per value, then the result.
void Print_Verification(QTextStream &out, const Bacnet::TVerify_Result &r);
// The exit status of a verification: a difference, or an old address that
// still answers after the flash, is 1.
int Verify_Exit(const Bacnet::TVerify_Result &r);

// Shows how far a survey has got on stderr while it is a terminal (Printers.h).
class TProgress_Line {
public:
    TProgress_Line(TTool_IO &io, const char *what) : Line(io, what) {}
    Bacnet::Progress_Function Function() {
        if (!Line.Shown()) return {};
        return [this](int settled, int total, int answered) {
            Line.Show(settled, total, QStringLiteral("asked, %1 answered").arg(answered));
        };
    }

private:
    TTerminal_Progress Line;
};
