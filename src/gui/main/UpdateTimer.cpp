// The main window's side of the update check: the timer tick and the link.
#include "kit/Busy.h"
#include "kit/FormStyle.h"
#include "lang/ULanguage.h"
#include "lang/VersionCheck.h"
#include "main/UVelmoroFirmWare.h"
#include "state/UComon.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTimer>
#include <QUrl>

namespace {
constexpr int Later_Interval_Ms = 7200000; // every two hours after the first tick
}

void TFVelmoroFirmWare::Timer_UpdateTimer() {
    Timer_Update->stop();
    // A tick that comes during a wait (the update tool's, a connection check, the
    // options dialog's own request: their repaint loops let timers run) would hold
    // that wait for as long as its request takes. It runs right after the wait
    // instead, and the timer stays stopped until then.
    if (TBusy_Input_Block::Active()) {
        Run_After_Waits(this, [this] { Timer_UpdateTimer(); });
        return;
    }
    // A tick that comes while the options dialog's own check is waiting (its
    // repaint loop lets timers run) does not start a second request inside the
    // first; the announcement keeps its state until the next tick.
    if (!Version_Check_Running() && LL_Update) {
        // While the request runs the windows repaint, but take no input.
        const bool newer = Call_Blocked([](const std::function<void()> &pump) {
            return Newer_Version_Available(SW_Code, SW_Version, pump);
        });
        if (newer) {
            LL_Update->setTextFormat(Qt::RichText);
            LL_Update->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
            LL_Update->setOpenExternalLinks(false);
            LL_Update->setText(
                FormStyle::Link_Markup(Download_Page_Url(), Lang(Text::New_Version_Main)));
            LL_Update->show();
        } else {
            LL_Update->hide();
        }
    }
    Timer_Update->setInterval(Later_Interval_Ms);
    Timer_Update->start();
}

void TFVelmoroFirmWare::LL_UpdateLinkClick(const QString &link) {
    QDesktopServices::openUrl(QUrl(link)); // a failing shell is not reported
}
