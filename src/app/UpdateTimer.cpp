// The main window's side of the update check: the timer tick and the link.
#include "app/Forms.h"
#include "app/UComon.h"
#include "app/UVelmoroFirmWare.h"
#include "lang/ULanguage.h"
#include "lang/USoftOptions.h"
#include "widgets/Busy.h"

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
    if (FSoftOptions && LL_Update) {
        if (FSoftOptions->Check_Version()) {
            LL_Update->setTextFormat(Qt::RichText);
            LL_Update->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
            LL_Update->setOpenExternalLinks(false);
            LL_Update->setText(QStringLiteral("<a href=\"") + Download_Page_Url().toHtmlEscaped() +
                               QStringLiteral("\">") +
                               Lang(Text::New_Version_Main).toHtmlEscaped() +
                               QStringLiteral("</a>"));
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
