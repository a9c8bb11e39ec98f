// A new configuration from an existing one, with the site's next free numbers.
#include "site/Copy.h"

#include "base/Ipv4.h"
#include "history/History.h"
#include "state/UComon.h"

#include <QDir>

// Builds the plan in a local and assigns it to *copy only at the end, so a refusal leaves *copy as
// it was and sets *error. Nothing is written to disk here; Make_Site_Copy does that from the
// finished plan.
bool Plan_Site_Copy(const QList<TSite_Configuration> &configurations, const TSite_Extras &extras,
                    const QString &source, const QString &name, TSite_Copy *copy, QString *error) {
    const TSite_Configuration *from = nullptr;
    for (const TSite_Configuration &c : configurations)
        if (c.Name == source) from = &c;
    if (!from) {
        *error = QStringLiteral("no configuration %1").arg(source);
        return false;
    }
    // A source whose range check fails still has values and can be copied; for the other states
    // Message says why not.
    if (!from->Has_Values()) {
        *error = QStringLiteral("%1: %2").arg(source, from->Message);
        return false;
    }
    const QList<quint32> instance = Site_Next_Free(configurations, extras, TSite_Next::Instance, 1);
    const QList<quint32> network =
        Site_Next_Free(configurations, extras, TSite_Next::MSTP_Network, 1);
    if (instance.isEmpty() || network.isEmpty()) {
        *error = instance.isEmpty() ? QStringLiteral("no device instance is free")
                                    : QStringLiteral("no network number is free");
        return false;
    }
    TSite_Copy plan;
    plan.Source = source;
    plan.Name = name;
    plan.Device_Instance = instance.first();
    // The cast keeps the low 16 bits, so the number found must not exceed 65535.
    plan.Mstp_Network = quint16(network.first());
    plan.Ip_Address = Site_Next_Free_Address(configurations, *from);
    QString problem;
    plan.Device_Name = Device_Name_Rule(name, &problem);
    if (plan.Device_Name.trimmed().isEmpty())
        plan.Device_Name = QStringLiteral("dev-%1").arg(plan.Device_Instance);
    // The defaults come first because this assignment replaces the whole set; the new numbers and
    // name must be written over it afterwards.
    plan.Values = ParGen_With_Defaults(from->Values);
    plan.Values[PG_Dev_Instance] = QString::number(plan.Device_Instance);
    plan.Values[PG_MSTP_Network] = QString::number(plan.Mstp_Network);
    plan.Values[PG_Device_Name] = plan.Device_Name;
    if (plan.Ip_Address) {
        const QStringList octets = Dotted_Address(*plan.Ip_Address).split(u'.');
        for (int i = 0; i < 4; ++i)
            plan.Values[PG_IP1 + i] = octets.at(i);
    }
    *copy = plan;
    return true;
}

TNew_Result Make_Site_Copy(const QString &projects, const TSite_Copy &copy, QString *error) {
    const TNew_Result made = Create_Configuration(projects, copy.Name, error);
    // Returning here keeps the removal below away from a folder this call did not create.
    if (made != TNew_Result::Created) return made;
    const QString folder = Join_Path(projects, copy.Name);
    if (!Save_ParGen_Recorded(Join_Path(folder, QStringLiteral("ParGen.xml")), copy.Values,
                              History_Event::Settings_Saved, error)) {
        QDir(folder).removeRecursively();
        return TNew_Result::Not_Valid;
    }
    return TNew_Result::Created;
}
