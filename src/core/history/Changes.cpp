// The records of changed settings: the changes worked out, the save that keeps
// the replaced file and records them, and their gist.
#include "history/Changes.h"

#include "base/FileIO.h"
#include "history/File.h"
#include "history/Kept.h"
#include "state/UComon.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QStringList>
#include <array>

namespace {

QString Value_Text(const QJsonValue &v) {
    return v.isString() ? v.toString() : QStringLiteral("(none)");
}

// A key's value as a person reads it: list positions as their texts.
QString Shown_Value(int key, const QJsonValue &v) {
    if (!v.isString()) return QStringLiteral("(none)");
    const QString text = v.toString();
    bool ok = false;
    const int position = text.toInt(&ok);
    if (key == PG_MSTP_Baud && ok && position >= 0 && position < Baud_List.size())
        return Baud_List.at(position);
    if (key == PG_MSTP_Par && ok && position >= 0 && position < Parity_List.size())
        return Parity_List.at(position);
    if (key == PG_Device_Name) return QStringLiteral("\"%1\"").arg(text);
    return text;
}

} // namespace

QString Changes_Gist(const QJsonArray &changes) {
    std::array<QJsonValue, ParGen_Count> oldValues, newValues;
    std::array<bool, ParGen_Count> changed{};
    int firstTime = 0;
    for (const QJsonValue &c : changes) {
        const QJsonObject change = c.toObject();
        const QString key = change.value(QStringLiteral("key")).toString();
        for (int k = 0; k < ParGen_Count; ++k)
            if (key == QLatin1String(ParGen_Keys[k].Key)) {
                changed[k] = true;
                oldValues[k] = change.value(QStringLiteral("old"));
                newValues[k] = change.value(QStringLiteral("new"));
                if (oldValues[k].isNull()) ++firstTime;
            }
    }
    if (firstTime == ParGen_Count) return QStringLiteral("first settings file");
    QStringList parts;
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
        parts << QStringLiteral("%1 %2 -> %3").arg(QLatin1String(name), b.join(u'.'), a.join(u'.'));
    };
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
        if (k == PG_GAT1) address(PG_GAT1, "gateway");
        if (!names[k] || !changed[k]) continue;
        parts << QStringLiteral("%1 %2 -> %3")
                     .arg(QLatin1String(names[k]), Shown_Value(k, oldValues[k]),
                          Shown_Value(k, newValues[k]));
    }
    return parts.join(QStringLiteral(", "));
}

QJsonArray ParGen_Changes(const ParGen_Values &before, const ParGen_Values &after) {
    QJsonArray changes;
    auto json = [](const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(); };
    for (int k = 0; k < ParGen_Count; ++k)
        if (before[k] != after[k])
            changes.append(QJsonObject{{QStringLiteral("key"), QLatin1String(ParGen_Keys[k].Key)},
                                       {QStringLiteral("old"), json(before[k])},
                                       {QStringLiteral("new"), json(after[k])}});
    return changes;
}

bool Save_ParGen_Recorded(const QString &parGenPath, const ParGen_Values &values,
                          const QString &event, QString *error) {
    const QString projectFolder = QFileInfo(parGenPath).path();
    // What the file holds now, before it is replaced. A link in its place is
    // refused before anything is kept: its target must not be copied into the
    // history, nor replaced.
    QByteArray oldBytes;
    QString readError;
    File_Fault fault = File_Fault::None;
    TRead_Options noLinks;
    noLinks.No_Links = true;
    const bool hadFile = Read_File_Bounded(parGenPath, ParGen_Max_File_Size, &oldBytes, &readError,
                                           noLinks, nullptr, &fault);
    if (fault == File_Fault::Link) {
        if (error) *error = Write_Error_Text(parGenPath, readError);
        return false;
    }
    // A file that is there but cannot be read cannot be kept: the save goes on,
    // and the user learns that the history lacks the file it replaced.
    // (Something else in its place, a folder, fails the write itself, which says so.)
    if (fault == File_Fault::System || fault == File_Fault::Too_Large)
        Notify_History_Problem(projectFolder, History_Problem::Not_Written, parGenPath, readError);
    ParGen_Values oldValues;
    bool oldReadable = true;
    if (hadFile) {
        QString ignored;
        oldReadable = Read_ParGen_Bytes(oldBytes, &oldValues, &ignored);
        if (!oldReadable) oldValues = ParGen_Values{};
    }
    const QJsonArray changes = ParGen_Changes(oldValues, values);
    if (changes.isEmpty() && oldReadable) return Write_ParGen(parGenPath, values, error);

    const QDateTime time = History_Now();
    const QString kept = hadFile ? Keep_ParGen(projectFolder, oldBytes, time) : QString();
    if (!Write_ParGen(parGenPath, values, error)) {
        if (!kept.isEmpty())
            QFile::remove(Join_Path(Join_Path(projectFolder, History_Folder_Name), kept));
        return false;
    }
    QJsonObject fields{{QStringLiteral("changes"), changes}};
    if (!kept.isEmpty())
        fields.insert(QStringLiteral("kept"), QString(History_Folder_Name + u'/' + kept));
    if (!oldReadable) fields.insert(QStringLiteral("replaced_unreadable"), true);
    Append_History_At(projectFolder, time, event, fields);
    return true;
}
