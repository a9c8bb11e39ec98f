// Where a configuration stands in its commissioning.
#include "report/Standing.h"

#include "bacnet/Verify.h"
#include "state/UComon.h"

#include <QFileInfo>

namespace {

bool Has_Rule(const TSite_Configuration &c, const QString &rule) {
    for (const TBin_Warning &w : c.Warnings)
        if (w.Rule == rule) return true;
    return false;
}

} // namespace

TStanding Configuration_Standing(const QString &projects, const TReport_Configuration &c) {
    using Status = TSite_Configuration::Status;
    switch (c.Site.State) {
    case Status::Cannot_Read:
    case Status::Unreadable:
        return TStanding::Unreadable;
    case Status::No_Settings:
        return TStanding::No_Settings;
    case Status::Check_Failed:
        return TStanding::Check_Failed;
    case Status::OK:
        break;
    }
    // What the last verification since the last flash found counts first; a
    // verification of a router never flashed from here counts too. One that
    // found nothing says so: an earlier answer no longer stands for the router.
    if (c.Verified_As_Planned()) return TStanding::Verified_As_Planned;
    if (c.Verification && !c.Verification->Before_Flash && !c.Settings_Changed_Since_Flash()) {
        using Bacnet::Verify_Outcome;
        const QString &result = c.Verification->Result;
        if (result == QLatin1String(Bacnet::Verify_Outcome_Key(Verify_Outcome::Not_Back)))
            return TStanding::Not_Back;
        if (result == QLatin1String(Bacnet::Verify_Outcome_Key(Verify_Outcome::Not_Possible)))
            return TStanding::Not_Checked;
        return TStanding::Not_As_Planned;
    }
    if (c.Site.Last_Update && !c.Settings_Changed_Since_Flash()) return TStanding::Flashed;
    const QString image =
        Join_Path(Join_Path(Join_Path(projects, c.Site.Name), QStringLiteral("bin")),
                  QStringLiteral("bank.bin"));
    if (!QFileInfo(image).isFile()) return TStanding::No_Image;
    if (Has_Rule(c.Site, QStringLiteral("image-stale"))) return TStanding::Image_Stale;
    return TStanding::Image_Built;
}
