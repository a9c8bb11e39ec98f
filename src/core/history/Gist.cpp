// The gist of a record, one line for a person, whatever its kind: each kind's
// own gist beside its reader, chosen here by the event.
#include "history/Gist.h"

#include "history/BdtCheck.h"
#include "history/Changes.h"
#include "history/File.h"
#include "history/TrunkSurvey.h"
#include "history/Updates.h"
#include "history/Verification.h"
#include "history/Words.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace {

// Tests the event against the known kinds in turn and returns at the first that fits; `start`
// matters just for an update's end. An event that no branch takes gives an empty text.
QString Kind_Gist(const QJsonObject &record, const QJsonObject &start) {
    const QString event = record.value(QStringLiteral("event")).toString();
    const QString kept = record.value(QStringLiteral("kept")).toString();
    const QString keptNote =
        kept.isEmpty() ? QString() : QStringLiteral(" (replaced file kept as %1)").arg(kept);
    if (event == History_Event::Settings_Saved || event == History_Event::Imported)
        return Changes_Gist(record.value(QStringLiteral("changes")).toArray()) + keptNote;
    if (event == History_Event::Recovered)
        return QStringLiteral("%1 found, kept by a save that was cut off")
            .arg(record.value(QStringLiteral("kept")).toString());
    if (event == History_Event::Found_Changed)
        return QStringLiteral("ParGen.xml found changed without a record: ") +
               Changes_Gist(record.value(QStringLiteral("changes")).toArray());
    if (event == History_Event::Restored) {
        QString text = QStringLiteral("ParGen.xml put back from %1")
                           .arg(record.value(QStringLiteral("file")).toString());
        const QString changes = Changes_Gist(record.value(QStringLiteral("changes")).toArray());
        if (!changes.isEmpty()) text += QStringLiteral(": ") + changes;
        return text + keptNote;
    }
    // JSON numbers are doubles; the cast to qint64 makes a large checksum print as a whole number,
    // not in exponent form. A record without a checksum shows 0.
    if (event == History_Event::Image_Built)
        return QStringLiteral("image %1, checksum %2")
            .arg(Gist_Sha(record.value(QStringLiteral("sha256"))))
            .arg(qint64(record.value(QStringLiteral("checksum")).toDouble()));
    if (event == History_Event::Update_Started) {
        QStringList options;
        for (const QJsonValue &v : record.value(QStringLiteral("options")).toArray())
            options << v.toString();
        QString text = Update_Gist(record) + QStringLiteral(", options ") + options.join(u' ');
        const QJsonObject identity = record.value(QStringLiteral("identity")).toObject();
        if (!identity.isEmpty())
            text += QStringLiteral(", device ") +
                    QString::fromUtf8(QJsonDocument(identity).toJson(QJsonDocument::Compact));
        return text;
    }
    if (Ends_Update(event)) {
        // An end whose start is unknown comes with an empty `start`; it is then told by its
        // outcome alone, without image and address.
        if (!start.isEmpty())
            return Update_Gist(start) + QStringLiteral(", ") + Update_Outcome_Gist(record);
        return Update_Outcome_Gist(record);
    }
    if (event == History_Event::Update_Verified) return Verified_Gist(record);
    if (event == History_Event::Bdt_Checked) return Bdt_Checked_Gist(record);
    // Trunk_Survey_From_Record decides itself whether the record is one of its own, so it is asked
    // after the plain event comparisons have failed.
    if (const auto survey = Trunk_Survey_From_Record(record)) return Trunk_Survey_Gist(*survey);
    return {};
}

} // namespace

QString History_Gist(const QJsonObject &record, const QJsonObject &start) {
    QString gist = Kind_Gist(record, start);
    // A record without this field gives 0 and so no note. The note is added whatever the event,
    // even to an empty gist.
    const int skipped = record.value(QStringLiteral("skipped_values")).toInt();
    if (skipped > 0)
        gist += QStringLiteral(" (%1 more values past the known keys skipped)").arg(skipped);
    return gist;
}

QString THistory_Gists::Next(const QJsonObject &record) {
    const QString event = record.value(QStringLiteral("event")).toString();
    // Made before Open_Start changes below: clearing it first would take the image and address
    // from an update's end.
    const QString gist = History_Gist(record, Open_Start);
    // A second start with no end between replaces the first. An end clears the start, so another
    // end after it is told without image and address.
    if (event == History_Event::Update_Started)
        Open_Start = record;
    else if (Ends_Update(event))
        Open_Start = QJsonObject();
    return gist;
}
