// The changes of a settings record: worked out for its writers, and told in
// one line for its readers.
#include "history/Changes.h"

#include <QJsonObject>
#include <QStringList>
#include <array>

namespace {

// Anything but a JSON string, such as the null that stands for an absent value, reads as "(none)".
QString Value_Text(const QJsonValue &v) {
    return v.isString() ? v.toString() : QStringLiteral("(none)");
}

// A key's value as a person reads it: list positions as their texts.
QString Shown_Value(int key, const QJsonValue &v) {
    if (!v.isString()) return QStringLiteral("(none)");
    const QString text = v.toString();
    bool ok = false;
    const int position = text.toInt(&ok);
    // The record holds the position in the list as text: "1" is shown as Baud_List.at(1). Text
    // that is not a number, or a position outside the list, falls through and is shown as it
    // stands.
    if (key == PG_MSTP_Baud && ok && position >= 0 && position < Baud_List.size())
        return Baud_List.at(position);
    if (key == PG_MSTP_Par && ok && position >= 0 && position < Parity_List.size())
        return Parity_List.at(position);
    // Quoted, so that an empty name or one with spaces or commas stays readable within the joined
    // line.
    if (key == PG_Device_Name) return QStringLiteral("\"%1\"").arg(text);
    return text;
}

} // namespace

QString Changes_Gist(const QJsonArray &changes) {
    // Indexed like ParGen_Keys, so the gist follows the order below and not that of the record.
    std::array<QJsonValue, ParGen_Count> oldValues, newValues;
    std::array<bool, ParGen_Count> changed{};
    int firstTime = 0;
    for (const QJsonValue &c : changes) {
        const QJsonObject change = c.toObject();
        const QString key = change.value(QStringLiteral("key")).toString();
        // A key that matches no entry of ParGen_Keys leaves no trace in the gist.
        for (int k = 0; k < ParGen_Count; ++k)
            if (key == QLatin1String(ParGen_Keys[k].Key)) {
                changed[k] = true;
                oldValues[k] = change.value(QStringLiteral("old"));
                newValues[k] = change.value(QStringLiteral("new"));
                // Only an explicit null counts; a change without an "old" field is undefined, not
                // null.
                if (oldValues[k].isNull()) ++firstTime;
            }
    }
    // Every key went from absent to a value or was listed so: one phrase replaces the whole list.
    if (firstTime == ParGen_Count) return QStringLiteral("first settings file");
    QStringList parts;
    // Joins four consecutive keys, starting at `first`, into one dotted entry, or adds nothing if
    // none of them changed. With only the second octet going from 0 to 1, the entry reads
    // "ip_address *.0.*.* -> *.1.*.*".
    auto address = [&](int first, const char *name) {
        bool any = false;
        for (int k = first; k < first + 4; ++k)
            any = any || changed[k];
        if (!any) return;
        // Octets that did not change are not in the record: they show as "*".
        QStringList b, a;
        for (int k = first; k < first + 4; ++k) {
            b << (changed[k] ? Value_Text(oldValues[k]) : QStringLiteral("*"));
            a << (changed[k] ? Value_Text(newValues[k]) : QStringLiteral("*"));
        }
        // One arg() call with all the texts: a "%1" inside a value is not taken for a placeholder.
        parts << QStringLiteral("%1 %2 -> %3").arg(QLatin1String(name), b.join(u'.'), a.join(u'.'));
    };
    // Indexed by key, so the entries must keep the order of ParGen_Keys. A nullptr key gets no
    // entry of its own in the loop below.
    const char *names[ParGen_Count] = {nullptr,           nullptr,
                                       nullptr,           nullptr,
                                       nullptr,           nullptr,
                                       nullptr,           nullptr,
                                       "gateway_in_use",  nullptr,
                                       nullptr,           nullptr,
                                       nullptr,           "port",
                                       "device_name",     "device_instance",
                                       "ip_network",      "mstp_baud",
                                       "mstp_parity",     "mstp_mac",
                                       "mstp_max_master", "mstp_max_info_frames",
                                       "mstp_network"};
    address(PG_IP1, "ip_address");
    address(PG_SM1, "subnet_mask");
    for (int k = 0; k < ParGen_Count; ++k) {
        // Comes before the nullptr check, which would otherwise skip the gateway's octets; here
        // they take their place among the other keys.
        if (k == PG_GAT1) address(PG_GAT1, "gateway");
        if (!names[k] || !changed[k]) continue;
        parts << QStringLiteral("%1 %2 -> %3")
                     .arg(QLatin1String(names[k]), Shown_Value(k, oldValues[k]),
                          Shown_Value(k, newValues[k]));
    }
    // No recognised change gives an empty string.
    return parts.join(QStringLiteral(", "));
}

QJsonArray ParGen_Changes(const ParGen_Values &before, const ParGen_Values &after) {
    QJsonArray changes;
    // An absent value becomes JSON null, distinct from an empty string; Changes_Gist relies on
    // this to recognise first values.
    auto json = [](const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(); };
    // Optionals are compared, so absent against empty text is a change too. Equal sets give an
    // empty array.
    for (int k = 0; k < ParGen_Count; ++k)
        if (before[k] != after[k])
            changes.append(QJsonObject{{QStringLiteral("key"), QLatin1String(ParGen_Keys[k].Key)},
                                       {QStringLiteral("old"), json(before[k])},
                                       {QStringLiteral("new"), json(after[k])}});
    return changes;
}
