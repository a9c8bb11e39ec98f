// What a device told about itself, and the record the update keeps of it.
#include "bacnet/Identity.h"

#include "bacnet/Address.h"

#include <QStringList>

namespace Bacnet {

// Turns a device's identity into text and JSON. The key and state texts feed TUnread::Text,
// Networks_Text gives the findings their lists of networks, and Identity_Record keeps a device as
// a JSON object. The keys are indexed by the enum value, so they must stay in the order of Field.
const char *Field_Key(Field field) {
    static const char *const keys[Field_Count] = {"device_name",
                                                  "vendor_name",
                                                  "model_name",
                                                  "firmware_revision",
                                                  "application_software_version",
                                                  "networks"};
    return keys[int(field)];
}

// The switch has no default and Not_Asked leaves it by break, so a value outside the enum also
// reads "not asked".
const char *State_Text(Read_State state) {
    switch (state) {
    case Read_State::Read:
        return "read";
    case Read_State::Refused:
        return "refused";
    case Read_State::Not_Answered:
        return "not answered";
    case Read_State::Not_Heard:
        return "not heard";
    case Read_State::Not_Asked:
        break;
    }
    return "not asked";
}

// Things not asked do not count against it, so a freshly made identity is complete. A Read with a
// Reason does count, because its text could not be decoded.
bool TIdentity::Complete() const {
    for (const TOutcome &o : Outcomes)
        if (o.State == Read_State::Refused || o.State == Read_State::Not_Answered ||
            o.State == Read_State::Not_Heard || !o.Reason.isEmpty())
            return false;
    return true;
}

QString Networks_Text(const QList<quint16> &networks) {
    QStringList parts;
    for (quint16 n : networks)
        parts << QString::number(n);
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

QJsonObject Identity_Record(const TIdentity &id) {
    QJsonObject record{{QStringLiteral("address"), id.Address},
                       {QStringLiteral("port"), int(id.Port)},
                       {QStringLiteral("device_instance"), qint64(id.Device_Instance)},
                       {QStringLiteral("vendor_id"), qint64(id.Vendor_Id)}};
    if (id.Route.Routed()) {
        record.insert(QStringLiteral("network"), int(id.Route.Network));
        record.insert(QStringLiteral("mac"), Mac_Text(id.Route.Mac));
    }
    // A missing value leaves its key out, so a reader can tell an unread property from one read as
    // empty text.
    const auto text = [&record](const char *name, const std::optional<QString> &value) {
        if (value) record.insert(QLatin1String(name), *value);
    };
    text("device_name", id.Device_Name);
    text("vendor_name", id.Vendor_Name);
    text("model_name", id.Model_Name);
    text("firmware_revision", id.Firmware_Revision);
    text("application_software_version", id.Application_Software_Version);
    return record;
}

} // namespace Bacnet
