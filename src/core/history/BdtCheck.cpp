// The bdt-checked record: its writer and its reader.
#include "history/BdtCheck.h"

#include "base/Ipv4.h"
#include "history/File.h"

#include <QJsonArray>

// Turns the outcome of a BDT check into a history record and back, and words it for people.
// Record_Bdt_Checked() has Bdt_Check_Fields() build the JSON and appends it to a folder's history.
// In the other direction Bdt_Check_From_Record() rebuilds the struct, and Bdt_Checked_Gist() makes
// one line of it with Result_Text(). Writer and reader share nothing but the key names and the
// result words, so a change to either must be made on both sides.
QString THistory_Bdt_Check::Result_Text() const {
    if (Result == QLatin1String("as-planned")) return QStringLiteral("as planned");
    if (Result == QLatin1String("different"))
        return Differences.size() == 1
                   ? QStringLiteral("1 entry differs")
                   : QStringLiteral("%1 entries differ").arg(Differences.size());
    if (Result == QLatin1String("refused")) return QStringLiteral("refused: ") + Refusal;
    if (Result == QLatin1String("not-sent")) return QStringLiteral("not sent: ") + Send_Error;
    // "not-answered" ends here, and so does a result word that none of the tests above knows.
    return QStringLiteral("no answer");
}

namespace {

QJsonArray Entries_Json(const QList<TBdt_Entry> &entries) {
    QJsonArray list;
    for (const TBdt_Entry &e : entries)
        list.append(QJsonObject{{QStringLiteral("address"), Dotted_Address(e.Address)},
                                {QStringLiteral("port"), int(e.Port)},
                                {QStringLiteral("mask"), Dotted_Address(e.Mask)}});
    return list;
}

// A missing or wrongly typed list reads as empty. Each array element gives one entry, even if its
// keys are missing (the port is then 0), so the entry count matches the record's.
QList<TBdt_Entry> Entries_Of(const QJsonValue &value) {
    QList<TBdt_Entry> entries;
    for (const QJsonValue &v : value.toArray()) {
        TBdt_Entry e;
        Parse_Dotted_Address(v[QStringLiteral("address")].toString(), &e.Address);
        e.Port = quint16(v[QStringLiteral("port")].toInt());
        Parse_Dotted_Address(v[QStringLiteral("mask")].toString(), &e.Mask);
        entries << e;
    }
    return entries;
}

} // namespace

QJsonObject Bdt_Check_Fields(const THistory_Bdt_Check &c) {
    QJsonArray differences, foreign;
    for (const QString &d : c.Differences)
        differences.append(d);
    for (const TFdt_Entry &f : c.Foreign)
        foreign.append(QJsonObject{{QStringLiteral("address"), Dotted_Address(f.Address)},
                                   {QStringLiteral("port"), int(f.Port)},
                                   {QStringLiteral("ttl"), int(f.Time_To_Live)},
                                   {QStringLiteral("remaining"), int(f.Remaining)}});
    // The time is not among these fields, although the reader looks for it in the record. The
    // lists are written even when empty.
    QJsonObject fields{{QStringLiteral("address"), c.Address},
                       {QStringLiteral("port"), c.Port},
                       {QStringLiteral("result"), c.Result},
                       {QStringLiteral("planned"), Entries_Json(c.Planned)},
                       {QStringLiteral("found"), Entries_Json(c.Found)},
                       {QStringLiteral("differences"), differences},
                       {QStringLiteral("fdt_result"), c.Fdt_Result},
                       {QStringLiteral("foreign_devices"), foreign}};
    // These two texts are left out when empty; the reader turns a missing key into an empty
    // string, so the check reads back the same.
    if (!c.Refusal.isEmpty()) fields.insert(QStringLiteral("refusal"), c.Refusal);
    if (!c.Send_Error.isEmpty()) fields.insert(QStringLiteral("send_error"), c.Send_Error);
    return fields;
}

std::optional<THistory_Bdt_Check> Bdt_Check_From_Record(const QJsonObject &r) {
    // The result is the one field a record must have, and only its type is tested: an unknown word
    // is accepted and Result_Text() words it as no answer. Other missing fields fall back to empty
    // texts, empty lists or 0.
    if (!r[QStringLiteral("result")].isString()) return std::nullopt;
    THistory_Bdt_Check c;
    c.Time = r[QStringLiteral("time")].toString();
    c.Address = r[QStringLiteral("address")].toString();
    c.Port = r[QStringLiteral("port")].toInt();
    c.Result = r[QStringLiteral("result")].toString();
    c.Refusal = r[QStringLiteral("refusal")].toString();
    c.Send_Error = r[QStringLiteral("send_error")].toString();
    c.Planned = Entries_Of(r[QStringLiteral("planned")]);
    c.Found = Entries_Of(r[QStringLiteral("found")]);
    for (const QJsonValue &d : r[QStringLiteral("differences")].toArray())
        c.Differences << d.toString();
    c.Fdt_Result = r[QStringLiteral("fdt_result")].toString();
    for (const QJsonValue &v : r[QStringLiteral("foreign_devices")].toArray()) {
        TFdt_Entry f;
        Parse_Dotted_Address(v[QStringLiteral("address")].toString(), &f.Address);
        f.Port = quint16(v[QStringLiteral("port")].toInt());
        f.Time_To_Live = quint16(v[QStringLiteral("ttl")].toInt());
        f.Remaining = quint16(v[QStringLiteral("remaining")].toInt());
        c.Foreign << f;
    }
    return c;
}

bool Record_Bdt_Checked(const QString &folder, const THistory_Bdt_Check &check) {
    return Append_History(folder, History_Event::Bdt_Checked, Bdt_Check_Fields(check));
}

QString Bdt_Checked_Gist(const QJsonObject &record) {
    const std::optional<THistory_Bdt_Check> c = Bdt_Check_From_Record(record);
    // A record without a result still gets a line of text.
    if (!c) return QStringLiteral("BDT checked");
    // The result text goes in last because it can carry free wording from a refusal or a send
    // error; a "%1" inside it would otherwise be taken as a place for a later arg().
    QString text =
        QStringLiteral("BDT of %1 port %2: %3").arg(c->Address).arg(c->Port).arg(c->Result_Text());
    // The result text gives only the number of differences, so each is spelled out here: "1 entry
    // differs" is followed by "; " and that entry's text.
    for (const QString &d : c->Differences)
        text += QStringLiteral("; ") + d;
    // The second placeholder is only the plural ending: one device gives "; 1 foreign device
    // registered", two give "; 2 foreign devices registered", and none adds nothing.
    if (!c->Foreign.isEmpty())
        text += QStringLiteral("; %1 foreign device%2 registered")
                    .arg(c->Foreign.size())
                    .arg(c->Foreign.size() == 1 ? QString() : QStringLiteral("s"));
    return text;
}
