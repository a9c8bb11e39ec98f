// The catalogue texts of the core's keys.
#include "kit/CoreTexts.h"

#include "lang/ULanguage.h"

#include <QDir>

// Turns the core's enum values into catalogue text: each function switches on one value, picks an
// entry and reads it through Lang, filling in numbers, paths or reasons with arg. The functions
// keep no state and can be called in any order. The switches have no default, so a value without a
// text of its own reaches the return at the end, which is an empty string except in Setting_Name.
QString Setting_Name(Bacnet::Verify_Item item) {
    using Bacnet::Verify_Item;
    Text entry = Text::Device_Instance;
    switch (item) {
    case Verify_Item::Device_Instance:
        entry = Text::Device_Instance;
        break;
    case Verify_Item::Device_Name:
        entry = Text::Device_Name;
        break;
    case Verify_Item::Mstp_Network:
        entry = Text::MSTP_Network;
        break;
    case Verify_Item::Ip_Address:
        entry = Text::IP_Address;
        break;
    case Verify_Item::Subnet_Mask:
        entry = Text::Subnet_Mask;
        break;
    case Verify_Item::Default_Gateway:
        entry = Text::Gateway;
        break;
    case Verify_Item::Udp_Port:
        entry = Text::Port;
        break;
    case Verify_Item::Ip_Network:
        entry = Text::IP_Network;
        break;
    case Verify_Item::Mstp_Mac:
        entry = Text::MAC_Address;
        break;
    case Verify_Item::Baud:
        entry = Text::Baudrate;
        break;
    case Verify_Item::Max_Master:
        entry = Text::Max_Master;
        break;
    case Verify_Item::Max_Info_Frames:
        entry = Text::Max_Info_Frames;
        break;
    }
    // Blanks at either end of the catalogue entry are cut, so the name comes out bare.
    return Lang(entry).trimmed();
}

// exitCode counts only for Finished and error only for Not_Started; the other outcomes ignore
// both.
QString Tool_End_Text(Start_Outcome outcome, const std::optional<int> &exitCode,
                      const QString &error) {
    switch (outcome) {
    case Start_Outcome::Finished:
        // Must stay ahead of the lines that dereference exitCode, which is empty here.
        if (!exitCode) return Lang(Text::Updater_Ended_Abnormally); // ended by a signal
        if (*exitCode == 0) return Lang(Text::Updater_Ended_Ok);
        return Lang(Text::Updater_Ended_Status).arg(*exitCode);
    case Start_Outcome::Timed_Out:
        // Rounds up to whole seconds: 150000 ms gives 150, 150001 ms gives 151.
        return Lang(Text::Updater_Left_Running).arg((Updater_Limit_Ms + 999) / 1000);
    case Start_Outcome::Not_Started:
        return Lang(Text::Updater_Not_Started).arg(error);
    case Start_Outcome::Needs_Wine:
        return Lang(Text::Updater_Not_Started).arg(Lang(Text::Updater_Needs_Wine));
    }
    return QString();
}

QString New_Result_Text(TNew_Result result, const QString &projects, const QString &reason) {
    switch (result) {
    case TNew_Result::Empty_Name:
        return Lang(Text::Name_Empty);
    case TNew_Result::Exists:
        return Lang(Text::Name_Exists);
    case TNew_Result::Not_Valid:
        return Lang(Text::Name_Not_Valid);
    // Both values go into one arg call, so a "%1" or "%2" inside the folder's path is not taken
    // for a placeholder.
    case TNew_Result::Folder_Refused:
        // No name would do: the text names the folder and the system's reason.
        return Lang(Text::New_Folder_Failed).arg(QDir::toNativeSeparators(projects), reason);
    case TNew_Result::Created:
        break;
    }
    return QString();
}

// An empty result does not mean the name can be used: Too_Long gives one too.
QString Name_Fault_Text(const QString &name) {
    switch (Configuration_Name_Fault(name)) {
    case TName_Fault::Hidden_Character:
        return Lang(Text::Name_Hidden_Character).arg(Shown_Name(name));
    case TName_Fault::Not_Composed:
        return Lang(Text::Name_Not_Composed);
    case TName_Fault::None:
    case TName_Fault::Too_Long: // the file system refuses it as any other name
        break;
    }
    return QString();
}

QString Verify_Heading(const Bacnet::TVerify_Result &r) {
    using Bacnet::Verify_Outcome;
    // Tested before Outcome, so a cancelled run gets the stopped heading whatever Outcome holds.
    if (r.Cancelled) return Lang(Text::Verify_Stopped);
    switch (r.Outcome) {
    case Verify_Outcome::As_Planned:
        return Lang(Text::Verify_As_Planned);
    case Verify_Outcome::Different:
        return Lang(Text::Verify_Different);
    case Verify_Outcome::Incomplete:
        return Lang(Text::Verify_Incomplete);
    case Verify_Outcome::Not_Back:
        return Lang(Text::Verify_Not_Back).arg(r.Wait_Seconds);
    case Verify_Outcome::Not_Possible:
        // Line breaks and runs of blanks in Why become single spaces, keeping the reason on one
        // line.
        return Lang(Text::Verify_Not_Possible).arg(r.Why.simplified());
    }
    return QString();
}
