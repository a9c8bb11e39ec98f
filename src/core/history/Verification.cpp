// The update-verified record written, read back, and told in one line.
#include "history/Verification.h"

#include "history/File.h"
#include "history/Words.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Every field as it stands, whatever the result.
// The box's keys in the record, in their order.
const std::pair<const char *, QString THistory_Box::*> Box_Keys[] = {
    {"vendor_name", &THistory_Box::Vendor_Name},
    {"model_name", &THistory_Box::Model_Name},
    {"firmware_revision", &THistory_Box::Firmware_Revision},
    {"application_software_version", &THistory_Box::Application_Software_Version},
    {"serial_number", &THistory_Box::Serial_Number},
    {"ethernet_mac", &THistory_Box::Ethernet_Mac},
};

// Never fails: a missing or null field becomes an empty string, zero, false or an empty list.
// Whether the record holds a verification at all is decided by Verification_From_Record, from the
// result.
THistory_Verification Parse_Verification(const QJsonObject &record) {
    auto text = [&record](const char *key) { return record.value(QLatin1String(key)).toString(); };
    THistory_Verification v;
    v.Result = text("result");
    v.Time = text("time");
    v.Address = text("address");
    v.Port = record.value(QStringLiteral("port")).toInt();
    v.Planned_Address = text("planned_address");
    v.Flashed_Address = text("flashed_address");
    const QJsonValue old = record.value(QStringLiteral("old_address_answers"));
    // Three states are kept: true, false, and nullopt for a null or missing field, which means the
    // record does not say whether the old address answers.
    if (old.isBool()) v.Old_Address_Answers = old.toBool();
    for (const QJsonValue &item : record.value(QStringLiteral("values")).toArray()) {
        const QJsonObject o = item.toObject();
        v.Values.append({o.value(QStringLiteral("key")).toString(),
                         o.value(QStringLiteral("planned")).toString(),
                         o.value(QStringLiteral("device")).toString(),
                         o.value(QStringLiteral("same")).toBool()});
    }
    for (const QJsonValue &item : record.value(QStringLiteral("not_read")).toArray()) {
        const QJsonObject o = item.toObject();
        v.Not_Read.append(
            {o.value(QStringLiteral("key")).toString(), o.value(QStringLiteral("why")).toString()});
    }
    v.Seconds = record.value(QStringLiteral("seconds")).toDouble();
    // Earlier versions wrote the wait allowed as waited_seconds only.
    const QJsonValue allowed = record.value(QStringLiteral("wait_allowed_seconds"));
    v.Wait_Allowed_Seconds = allowed.isDouble()
                                 ? allowed.toInt()
                                 : record.value(QStringLiteral("waited_seconds")).toInt();
    const QJsonValue answered = record.value(QStringLiteral("answered_after_seconds"));
    // Stays nullopt unless a number was recorded, so "no answer" is not mistaken for an answer
    // after 0 seconds.
    if (answered.isDouble()) v.Answered_After_Seconds = answered.toDouble();
    v.Why = text("why");
    const QJsonObject box = record.value(QStringLiteral("box")).toObject();
    // Box_Keys pairs a JSON key with a member, so one table serves the reader, the writer and
    // THistory_Box::Empty; a field added to it reaches all three. A record without a box gives an
    // empty object here, and the fields stay empty.
    for (const auto &[key, field] : Box_Keys)
        (v.Box.*field) = box.value(QLatin1String(key)).toString();
    return v;
}

// Only 1 takes the singular: "1 value", but "0 values" and "2 values".
QString Plural(qsizetype n, const char *one, const char *many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

double Milliseconds(double seconds) {
    // Rounds to three decimals and stays in seconds: 1.23456 becomes 1234.56, then 1235, then
    // 1.235.
    return std::round(seconds * 1000) / 1000;
}

} // namespace

int THistory_Verification::Differences() const {
    return int(std::count_if(Values.cbegin(), Values.cend(),
                             [](const THistory_Verified_Value &v) { return !v.Same; }));
}

QString THistory_Verification::Result_Text() const {
    // The result is stored as a fixed word and turned into a phrase here. The counts come from the
    // lists, not from the record, and "not-back" names the wait allowed rather than the time
    // spent.
    if (Result == QLatin1String("as-planned")) return QStringLiteral("as planned");
    if (Result == QLatin1String("different"))
        return Differences() == 1 ? QStringLiteral("1 value differs")
                                  : QStringLiteral("%1 values differ").arg(Differences());
    if (Result == QLatin1String("not-back"))
        return QStringLiteral("did not come back within %1 s").arg(Wait_Allowed_Seconds);
    if (Result == QLatin1String("incomplete"))
        return QStringLiteral("incomplete: %1 not read")
            .arg(Plural(Not_Read.size(), "value", "values"));
    if (Result == QLatin1String("not-possible")) return QStringLiteral("not possible");
    // A result this code does not know is shown as it was recorded, so a record with another word
    // still says something.
    return Result;
}

// The counterpart of Parse_Verification: a key renamed here must be renamed there too, or it reads
// back as empty. The event and the time are not among these fields.
QJsonObject Verification_Fields(const THistory_Verification &v) {
    QJsonArray values, notRead;
    for (const THistory_Verified_Value &value : v.Values)
        values.append(QJsonObject{{QStringLiteral("key"), value.Key},
                                  {QStringLiteral("planned"), value.Planned},
                                  {QStringLiteral("device"), value.Device},
                                  {QStringLiteral("same"), value.Same}});
    for (const THistory_Unread_Value &u : v.Not_Read)
        notRead.append(QJsonObject{{QStringLiteral("key"), u.Key}, {QStringLiteral("why"), u.Why}});
    // Unknown values are written as null, so their keys are present whatever the result.
    // "waited_seconds" repeats the wait allowed under the key that Parse_Verification falls back
    // to when "wait_allowed_seconds" is no number.
    QJsonObject record{{QStringLiteral("address"), v.Address},
                       {QStringLiteral("port"), v.Port},
                       {QStringLiteral("planned_address"), v.Planned_Address},
                       {QStringLiteral("flashed_address"),
                        v.Flashed_Address.isEmpty() ? QJsonValue() : QJsonValue(v.Flashed_Address)},
                       {QStringLiteral("old_address_answers"),
                        v.Old_Address_Answers ? QJsonValue(*v.Old_Address_Answers) : QJsonValue()},
                       {QStringLiteral("result"), v.Result},
                       {QStringLiteral("values"), values},
                       {QStringLiteral("not_read"), notRead},
                       {QStringLiteral("seconds"), Milliseconds(v.Seconds)},
                       {QStringLiteral("wait_allowed_seconds"), v.Wait_Allowed_Seconds},
                       {QStringLiteral("answered_after_seconds"),
                        v.Answered_After_Seconds
                            ? QJsonValue(Milliseconds(*v.Answered_After_Seconds))
                            : QJsonValue()},
                       {QStringLiteral("waited_seconds"), v.Wait_Allowed_Seconds}};
    // Only these two results carry a reason of their own. For the others a text in v.Why is not
    // written and reads back as empty.
    if (v.Result == QLatin1String("not-possible") || v.Result == QLatin1String("not-back"))
        record.insert(QStringLiteral("why"), v.Why);
    // The box is left out when nothing about it is known. Once one field is known, all its keys
    // are written, with null for the empty ones, so a reader can tell which were not learnt.
    if (!v.Box.Empty()) {
        QJsonObject box;
        for (const auto &[key, field] : Box_Keys)
            box.insert(QLatin1String(key),
                       (v.Box.*field).isEmpty() ? QJsonValue() : QJsonValue(v.Box.*field));
        record.insert(QStringLiteral("box"), box);
    }
    return record;
}

bool THistory_Box::Empty() const {
    for (const auto &[key, field] : Box_Keys)
        if (!(this->*field).isEmpty()) return false;
    return true;
}

std::optional<THistory_Verification> Verification_From_Record(const QJsonObject &record) {
    THistory_Verification v = Parse_Verification(record);
    // The result is the one field a verification cannot do without. The event is not tested, so
    // the caller chooses which records to pass.
    if (v.Result.isEmpty()) return std::nullopt;
    return v;
}

bool Record_Update_Verified(const QString &projectFolder, const THistory_Verification &v) {
    // The seconds are rounded to the millisecond on the way, so a verification read back can
    // differ slightly from `v`.
    return Append_History(projectFolder, History_Event::Update_Verified, Verification_Fields(v));
}

QString Verified_Gist(const QJsonObject &record) {
    const THistory_Verification v = Parse_Verification(record);
    QString text = QStringLiteral("verified at %1 port %2: ").arg(v.Address).arg(v.Port);
    QStringList differences, unread;
    // Differences and unread values are gathered whatever the result, so an incomplete
    // verification also tells the values that were read and differ. The three texts go into one
    // arg call, which keeps a "%2" inside a value from being taken as a placeholder.
    for (const THistory_Verified_Value &o : v.Values)
        if (!o.Same)
            differences
                << QStringLiteral("%1 planned %2, device %3").arg(o.Key, o.Planned, o.Device);
    for (const THistory_Unread_Value &u : v.Not_Read)
        unread << QStringLiteral("%1 (%2)").arg(u.Key, u.Why);
    // Worded apart from Result_Text: no counts are given here, because the differing and unread
    // values themselves follow further on. An unknown result is again shown as it stands.
    if (v.Result == QLatin1String("not-back"))
        text += QStringLiteral("not back within %1 s").arg(v.Wait_Allowed_Seconds);
    else if (v.Result == QLatin1String("not-possible"))
        text += QStringLiteral("not possible (%1)").arg(v.Why);
    else
        text += v.Result == QLatin1String("different")    ? QStringLiteral("different")
                : v.Result == QLatin1String("incomplete") ? QStringLiteral("incomplete")
                : v.Result == QLatin1String("as-planned") ? QStringLiteral("as planned")
                                                          : v.Result;
    // This is the time the verification took, while the "within" of a box that did not come back
    // is the wait it was allowed.
    text += QStringLiteral(" after %1").arg(Gist_Seconds(v.Seconds));
    if (!differences.isEmpty())
        text += QStringLiteral("; ") + differences.join(QStringLiteral("; "));
    if (!unread.isEmpty())
        text += QStringLiteral("; not read: ") + unread.join(QStringLiteral(", "));
    // Said only when the record knows whether the old address answers; nullopt adds nothing, while
    // false is worth telling and reads "no longer answers".
    if (v.Old_Address_Answers)
        text += QStringLiteral("; %1 %2").arg(
            v.Flashed_Address, *v.Old_Address_Answers ? QStringLiteral("still answers")
                                                      : QStringLiteral("no longer answers"));
    return text;
}
