// The trunk-surveyed record: its writer and its reader.
#include "history/TrunkSurvey.h"

#include "history/File.h"

#include <QJsonArray>

// Parsed strictly as decimal: "12" gives 12, while "0a:00:01" fails to parse and gives -1. "255"
// parses but also gives -1, because 255 is the MS/TP broadcast address and no device's own.
int TTrunk_Survey_Device::Mstp_Mac() const {
    bool ok = false;
    const uint n = Mac.toUInt(&ok, 10);
    return ok && n <= 254 ? int(n) : -1;
}

// Counts only the findings marked as a problem, so it can be less than Findings.size().
int TTrunk_Survey::Problems() const {
    int n = 0;
    for (const TTrunk_Survey_Finding &f : Findings)
        n += f.Problem ? 1 : 0;
    return n;
}

bool Record_Trunk_Surveyed(const QString &projectFolder, const TTrunk_Survey &survey) {
    QJsonArray networks;
    for (quint16 n : survey.Networks)
        networks.append(int(n));
    QJsonArray devices;
    for (const TTrunk_Survey_Device &d : survey.Devices) {
        // The instance goes in as qint64 because a quint32 may exceed int; JSON numbers are
        // doubles and hold every quint32 exactly.
        QJsonObject o{{QStringLiteral("network"), int(d.Network)},
                      {QStringLiteral("mac"), d.Mac},
                      {QStringLiteral("instance"), qint64(d.Instance)}};
        // Null stands for a name that was not read, which keeps it apart from a device whose name
        // is an empty string.
        o.insert(QStringLiteral("name"), d.Name ? QJsonValue(*d.Name) : QJsonValue());
        devices.append(o);
    }
    QJsonObject fields{{QStringLiteral("address"), survey.Address},
                       {QStringLiteral("port"), survey.Port},
                       {QStringLiteral("networks"), networks},
                       {QStringLiteral("devices"), devices}};
    // An array, even an empty one, means the survey was compared with a plan; null means it was
    // not. Trunk_Survey_From_Record restores Compared from this difference alone, so an empty
    // array must not be written for an uncompared survey.
    if (survey.Compared) {
        QJsonArray findings;
        for (const TTrunk_Survey_Finding &f : survey.Findings)
            findings.append(QJsonObject{{QStringLiteral("rule"), f.Rule},
                                        {QStringLiteral("problem"), f.Problem},
                                        {QStringLiteral("text"), f.Text}});
        fields.insert(QStringLiteral("findings"), findings);
    } else {
        fields.insert(QStringLiteral("findings"), QJsonValue());
    }
    return Append_History(projectFolder, History_Event::Trunk_Surveyed, fields);
}

std::optional<TTrunk_Survey> Trunk_Survey_From_Record(const QJsonObject &record) {
    if (record.value(QStringLiteral("event")).toString() != History_Event::Trunk_Surveyed)
        return std::nullopt;
    // Missing or mistyped fields fall back to empty strings, zeros and empty lists, so a sparse
    // record still gives a survey.
    TTrunk_Survey s;
    s.Time = record.value(QStringLiteral("time")).toString();
    s.Address = record.value(QStringLiteral("address")).toString();
    s.Port = record.value(QStringLiteral("port")).toInt();
    for (const QJsonValue &n : record.value(QStringLiteral("networks")).toArray())
        s.Networks << quint16(n.toInt());
    for (const QJsonValue &item : record.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject o = item.toObject();
        TTrunk_Survey_Device d;
        d.Network = quint16(o.value(QStringLiteral("network")).toInt());
        d.Mac = o.value(QStringLiteral("mac")).toString();
        d.Instance = quint32(o.value(QStringLiteral("instance")).toDouble());
        if (o.value(QStringLiteral("name")).isString())
            d.Name = o.value(QStringLiteral("name")).toString();
        s.Devices << d;
    }
    const QJsonValue findings = record.value(QStringLiteral("findings"));
    // toArray below gives an empty array for null, so an uncompared survey ends with no findings.
    s.Compared = findings.isArray();
    for (const QJsonValue &item : findings.toArray()) {
        const QJsonObject o = item.toObject();
        // A finding without a "problem" field counts as a problem: the default here is true, as in
        // the struct.
        s.Findings.append({o.value(QStringLiteral("rule")).toString(),
                           o.value(QStringLiteral("problem")).toBool(true),
                           o.value(QStringLiteral("text")).toString()});
    }
    return s;
}

// Several networks are joined with commas, as in "network 4205, 4206".
QString Trunk_Survey_Gist(const TTrunk_Survey &survey) {
    QStringList networks;
    for (quint16 n : survey.Networks)
        networks << QString::number(n);
    QString text = QStringLiteral("%1 answered on network %2 behind %3")
                       .arg(survey.Devices.size() == 1
                                ? QStringLiteral("1 device")
                                : QStringLiteral("%1 devices").arg(survey.Devices.size()),
                            networks.join(QLatin1String(", ")), survey.Address);
    // The number is Problems(), not the length of Findings: five findings of which three are
    // problems read as "3 findings against the plan". A compared survey without problems says 0,
    // and an uncompared one says nothing about a plan.
    if (survey.Compared)
        text += survey.Problems() == 1
                    ? QStringLiteral(", 1 finding against the plan")
                    : QStringLiteral(", %1 findings against the plan").arg(survey.Problems());
    return text;
}
