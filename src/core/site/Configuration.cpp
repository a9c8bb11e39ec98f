// One configuration of a site read as the device image builder reads it, its
// range checks, its warnings and its last update.
#include "site/Configuration.h"

#include "base/FileIO.h"
#include "base/XmlTree.h"
#include "comm/ParGenChecks.h"
#include "projects/Projects.h"
#include "state/UComon.h"

#include <QFileInfo>

std::optional<TBin_Warning> Device_Name_Cut(const ParGen_Values &values) {
    const QString name = values[PG_Device_Name].value_or(QStringLiteral("devicename1"));
    const QString held = Device_Name_Held(name);
    if (held != name.left(15)) {
        // A character past U+00FF keeps only its low byte: every later comparison
        // with the device (identify --expect, survey, verify) would differ. The bytes
        // held stand in the text as they are: each printer shows a control character
        // its own way (the tool's \xHH, the report's \uHHHH), and one written out here
        // would be written out twice.
        return TBin_Warning{QStringLiteral("device-name-characters"),
                            QStringLiteral("device name \"%1\" holds characters the image cannot "
                                           "carry (one byte each, U+0000 to U+00FF): the image "
                                           "will hold \"%2\"")
                                .arg(name, held)};
    }
    if (name.size() <= 15) return std::nullopt;
    return TBin_Warning{QStringLiteral("device-name-cut"),
                        QStringLiteral("device name \"%1\" has %2 characters: the image keeps "
                                       "the first 15, \"%3\"")
                            .arg(name)
                            .arg(name.size())
                            .arg(name.left(15))};
}

TSite_Configuration Site_Configuration_From_Values(const QString &name,
                                                   const ParGen_Values &values) {
    TSite_Configuration c;
    c.Name = name;
    c.Values = values;
    Init_Record(c.Record);
    Load_Record_Values(c.Record, values);
    // The image builder's rule: anything but exactly "0" puts the gateway in use.
    c.Gateway_In_Use = values[PG_EN_GAT] && *values[PG_EN_GAT] != QLatin1String("0");
    // The dialog's view: absent values show their defaults, the box is ticked for "1".
    c.Failing_Entry =
        First_Failing_Check(ParGen_With_Defaults(values), values[PG_EN_GAT] == QStringLiteral("1"));
    if (!c.Failing_Entry) {
        c.State = TSite_Configuration::Status::OK;
        c.Message = QStringLiteral("OK");
    } else {
        c.State = TSite_Configuration::Status::Check_Failed;
        c.Message = English_Text(*c.Failing_Entry);
    }
    c.Warnings = Bin_Warnings(c.Record, c.Gateway_In_Use);
    if (const auto cut = Device_Name_Cut(values)) c.Warnings << *cut;
    return c;
}

namespace {

TSite_Configuration Site_Configuration_Without_Values(const QString &name,
                                                      TSite_Configuration::Status state,
                                                      const QString &message) {
    TSite_Configuration c;
    c.Name = name;
    Init_Record(c.Record);
    c.State = state;
    c.Message = message;
    return c;
}

// Whether the folder can be listed and entered.
bool Folder_Readable(const QString &folder) {
    const QFileInfo info(folder);
    return info.isReadable() && info.isExecutable();
}

} // namespace

namespace {

TSite_Configuration Read_Settings_Of(const QString &projects, const QString &name);

} // namespace

TSite_Configuration Read_Site_Settings(const QString &projects, const QString &name) {
    TSite_Configuration c = Read_Settings_Of(projects, name);
    // A name made elsewhere that reads as another is shown written out, and said.
    if (const QString warning = Configuration_Name_Warning(name); !warning.isEmpty())
        c.Warnings.append({QStringLiteral("configuration-name"), warning});
    // A folder that is a link (or holds a linked bin/ or history/) is read, but
    // nothing is written there: said, naming it.
    if (const TConfiguration_Folder_Problem folder = Configuration_Folder_Problem(projects, name);
        folder.Found())
        c.Warnings.append({QStringLiteral("configuration-folder"),
                           folder.Why + QStringLiteral(": nothing is written there")});
    return c;
}

namespace {

TSite_Configuration Read_Settings_Of(const QString &projects, const QString &name) {
    using Status = TSite_Configuration::Status;
    const QString folder = Join_Path(projects, name);
    const QString path = Join_Path(folder, ParGen_File_Name);
    // A folder that cannot be read hides whether it has settings at all.
    if (!Folder_Readable(folder))
        return Site_Configuration_Without_Values(
            name, Status::Cannot_Read,
            QStringLiteral("the configuration folder %1 cannot be read (permission denied)")
                .arg(folder));
    if (!QFileInfo::exists(path))
        return Site_Configuration_Without_Values(name, Status::No_Settings,
                                                 QStringLiteral("no ParGen.xml yet"));
    QByteArray bytes;
    QString error;
    if (!Read_File_Bounded(path, Xml_Max_File_Size, &bytes, &error))
        return Site_Configuration_Without_Values(
            name, Status::Cannot_Read, QStringLiteral("%1 cannot be read: %2").arg(path, error));
    ParGen_Values values;
    if (!Read_ParGen_Bytes(bytes, &values, &error))
        return Site_Configuration_Without_Values(
            name, Status::Unreadable, QStringLiteral("ParGen.xml cannot be read: %1").arg(error));
    return Site_Configuration_From_Values(name, values);
}

} // namespace

TSite_Configuration Read_Site_Configuration(const QString &projects, const QString &name) {
    TSite_Configuration c = Read_Site_Settings(projects, name);
    if (c.State != TSite_Configuration::Status::Cannot_Read)
        c.Notes = Read_Site_Notes(projects, name);
    if (!c.Has_Values()) return c;
    const QString folder = Join_Path(projects, name);
    // The image on disk is what the device gets at the next update only if it
    // is rebuilt; one that differs from today's build was made from older settings.
    const QString bank =
        Join_Path(Join_Path(folder, QStringLiteral("bin")), QStringLiteral("bank.bin"));
    if (QFileInfo(bank).isFile()) {
        QByteArray stored;
        if (!Read_File_Bounded(bank, Bin_Image_Size, &stored, nullptr) ||
            stored != Record_Image(c.Record))
            c.Warnings.append({QStringLiteral("image-stale"),
                               QStringLiteral("bin/bank.bin is not the image ParGen.xml builds "
                                              "today: the device would get other settings than "
                                              "the configuration shows until the image is built "
                                              "again")});
    }
    return c;
}

void Read_Site_History(const QString &projects, TSite_Configuration *c) {
    if (c->State == TSite_Configuration::Status::Cannot_Read) return;
    // What an interrupted write left, as far as a listing shows it (the survey
    // reads no history in full; the writers tidy it).
    THistory_Untidy untidy;
    untidy.Temporary = Unfinished_Writes(Join_Path(projects, c->Name));
    for (const QString &note : untidy.Notes())
        c->Warnings.append({QStringLiteral("interrupted-write"), note});
    // Today's image, from the settings read already: the configuration's record,
    // or the image of one without settings; none when they cannot be read.
    QByteArray today;
    if (c->State == TSite_Configuration::Status::No_Settings)
        today = Image_From_ParGen_Bytes(nullptr, nullptr);
    else if (c->State != TSite_Configuration::Status::Unreadable)
        today = Record_Image(c->Record);
    // Only the last update is shown: the history is read from its end back to it.
    Read_Last_Update(Join_Path(projects, c->Name), today, &c->Last_Update, &c->History_Skipped,
                     &c->History_Error);
}
