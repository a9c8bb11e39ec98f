// Every shipped language fits the fixed layouts: no button caption, tick-box
// text or label is cut off or runs out of its window.
#include "UiFixture.h"

#include "dialogs/UBootTCP.h"
#include "dialogs/UNew_Project.h"
#include "dialogs/UOpenConf.h"
#include "dialogs/UParGen.h"
#include "dialogs/USoftOptions.h"
#include "kit/LbButton.h"
#include "main/UVelmoroFirmWare.h"
#include "update/Icmp.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

namespace {

// Names a control in a failure message as window/control "text". Check boxes take the first branch
// too, since QCheckBox derives from QAbstractButton; a widget that is neither button nor label
// gets empty quotes.
QString Where(const QWidget *w) {
    return w->window()->objectName() + QLatin1Char('/') + w->objectName() + QStringLiteral(" \"") +
           (qobject_cast<const QAbstractButton *>(w)
                ? static_cast<const QAbstractButton *>(w)->text()
            : qobject_cast<const QLabel *>(w) ? static_cast<const QLabel *>(w)->text()
                                              : QString()) +
           QLatin1Char('"');
}

// The rectangle of w in its window's coordinates.
QRect In_Window(const QWidget *w) {
    // mapTo walks up through the parents, so a label nested in a group box or tab page is placed
    // in the window itself. A label at x 16 in a group at x 8 starts at 24, which can be compared
    // with the window's width.
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

} // namespace

// The two tests complement each other. The first measures what the windows really show after being
// opened and driven; the second takes texts that need a rare state and measures them without
// bringing that state about. Both run one row per language, with a fixture of their own in each
// row.
class TestLayoutFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fits_data() { Shipped_Language_Rows(); }

    void fits() {
        QFETCH(QString, language);
        TUi_Fixture fx([&](const QString &app) { Start_In_Shipped_Language(app, language); });
        // Confirms that the language asked for is the one in use; otherwise the row could measure
        // another language's texts and pass under the wrong name.
        QCOMPARE(Language_Name, language);

        // Every window as the user sees it: shown, so that the texts set when a
        // window opens are there too; the update dialog on both of its pages.
        QList<QWidget *> windows{FVelmoroFirmWare, FNew_Project, FOpenConf,
                                 FSoftOptions,     FParGen,      FBootTCP};
        // Faults are gathered and reported together at the end, so one run lists what is too
        // narrow in this language instead of stopping at the first control.
        QStringList faults;
        // Measures only what the window shows at the moment of the call, so it has to be called
        // again after a page or state changes. A fault that stays visible across several calls is
        // listed several times.
        const auto check = [&](QWidget *window) {
            for (const TLbButton *b : window->findChildren<TLbButton *>()) {
                // isVisibleTo leaves out controls on tab pages that are not in front and controls
                // hidden by the current state; their geometry need not be settled yet.
                if (b->isVisibleTo(window) && b->Needed_Width() > b->width())
                    faults << Where(b) + QStringLiteral(" needs %1 px, has %2")
                                             .arg(b->Needed_Width())
                                             .arg(b->width());
            }
            for (const QCheckBox *c : window->findChildren<QCheckBox *>()) {
                // The size hint of a check box includes the tick square and its spacing, so the
                // comparison covers more than the bare text.
                if (c->isVisibleTo(window) && c->sizeHint().width() > c->width())
                    faults << Where(c) + QStringLiteral(" needs %1 px, has %2")
                                             .arg(c->sizeHint().width())
                                             .arg(c->width());
            }
            for (const QLabel *l : window->findChildren<QLabel *>()) {
                if (!l->isVisibleTo(window) || l->text().isEmpty()) continue;
                const QRect r = In_Window(l);
                // QRect::right() is x + width - 1. In a window 300 px wide the last column is 299:
                // a label at 200 with width 100 ends at 299 and passes, with width 101 it ends at
                // 300 and is reported.
                if (r.right() >= window->width())
                    faults << Where(l) +
                                  QStringLiteral(" runs out of the window (right edge %1 of %2)")
                                      .arg(r.right())
                                      .arg(window->width());
                // A word-wrapped label may be narrower than its hint without losing text, so here
                // only its right edge is judged.
                if (!l->wordWrap() && l->sizeHint().width() > l->width())
                    faults << Where(l) + QStringLiteral(" is cut off (needs %1 px, has %2)")
                                             .arg(l->sizeHint().width())
                                             .arg(l->width());
            }
        };
        for (QWidget *w : windows) {
            w->show();
            // Handles the events that showing has queued, so that sizes are final before they are
            // measured.
            QCoreApplication::processEvents();
            check(w);
            if (w == FBootTCP) {
                // The result of a check, then the options page.
                auto *boot = static_cast<TFBootTCP *>(w);
                Set_Pinger(std::make_unique<TAnswering_Pinger>());
                boot->LbButton1Click();
                QTRY_VERIFY(!boot->Check_Running()); // the check runs in its own thread
                Set_Pinger(nullptr);
                // Without a found device the page would show the texts of a different result, and
                // the two measurements below would not cover what they are meant to.
                QVERIFY(boot->Device_Found());
                check(w);
                boot->LbButton2Click();
                check(w);
            }
            // Windows without tabs are skipped, as findChild returns null for them. The loop
            // starts at 1 and counts on the window opening at page 0, which the check after show()
            // has measured.
            if (auto *tabs = w->findChild<QTabWidget *>()) {
                for (int i = 1; i < tabs->count(); ++i) {
                    tabs->setCurrentIndex(i);
                    check(w);
                }
            }
            w->hide();
        }
        if (!faults.isEmpty()) QFAIL(qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // The texts the windows show only in some states (a check's result, the
    // tool's outcome, the announcement, the hint), each measured in its control's
    // font against the room the control gives it: one line within its width, or a
    // word-wrapped one within its height as well. With the longest values the
    // arguments can take.
    void stateTextsFit_data() { fits_data(); }
    void stateTextsFit() {
        QFETCH(QString, language);
        TUi_Fixture fx([&](const QString &app) { Start_In_Shipped_Language(app, language); });
        QCOMPARE(Language_Name, language);
        // Fifteen characters, the longest a dotted IPv4 address can be: four groups of three
        // digits and three dots.
        const QString address = QStringLiteral("192.168.100.200");
        // Also fifteen characters, counting the blank at the end. That is the length at which the
        // name hint cuts, so no held name is longer.
        const QString name = QStringLiteral("plant-1 router ");
        // Control is the object name of a QLabel inside Window; Text is the finished text with its
        // arguments already filled in.
        struct TCase {
            QWidget *Window;
            const char *Control;
            QString Text;
        };
        const QList<TCase> cases{
            {FVelmoroFirmWare, "LL_Update", Lang(Text::New_Version_Main)},
            {FBootTCP, "LPing", Lang(Text::Device_Found)},
            {FBootTCP, "LPing", Lang(Text::Device_Not_Found)},
            {FBootTCP, "LPing", Lang(Text::Check_Ip_Address)},
            {FBootTCP, "LPing", Lang(Text::Check_Running).arg(10)},
            {FBootTCP, "LPing", Lang(Text::Check_Cancelled)},
            {FBootTCP, "L_Bacnet", Lang(Text::Bacnet_Asking)},
            {FBootTCP, "L_Bacnet", Lang(Text::Bacnet_No_Answer).arg(47808)},
            {FBootTCP, "L_Bacnet",
             Lang(Text::Bacnet_Device_Line).arg(4194302) + QStringLiteral(" \"%1\"").arg(name)},
            {FBootTCP, "L_Update_Running", Lang(Text::Updater_Running).arg(150)},
            {FBootTCP, "L_Update_Running", Lang(Text::Bacnet_Waiting).arg(10)},
            {FBootTCP, "L_Update_Running",
             Lang(Text::Verify_Running).arg(address, QStringLiteral("120"))},
            {FBootTCP, "L_Update_Result", Lang(Text::Updater_Ended_Ok)},
            {FBootTCP, "L_Update_Result", Lang(Text::Updater_Ended_Status).arg(255)},
            {FBootTCP, "L_Update_Result", Lang(Text::Updater_Ended_Abnormally)},
            {FBootTCP, "L_Update_Result", Lang(Text::Updater_Left_Running).arg(150)},
            {FBootTCP, "L_Update_Result", Lang(Text::Updater_Ended_Later)},
            {FBootTCP, "L_Configuration",
             Lang(Text::Update_Configuration).arg(QStringLiteral("Plant1"))},
            {FBootTCP, "L_Flash_Address", Lang(Text::Update_Flash_Address).arg(address)},
            {FSoftOptions, "LL_Check_Update", Lang(Text::New_Version_Options)},
            {FSoftOptions, "LL_Check_Update", Lang(Text::No_Update_Available)},
        };
        QStringList faults;
        for (const TCase &c : cases) {
            // A control that was renamed or is no longer a label fails here with its name, before
            // the pointer is used.
            auto *label = c.Window->findChild<QLabel *>(QLatin1String(c.Control));
            QVERIFY2(label, c.Control);
            const QRect room = label->contentsRect();
            const QFontMetrics metrics(label->font());
            if (label->wordWrap()) {
                // The rectangle keeps the label's width but is made 10000 px taller, so the
                // wrapped text is not limited by height. The height that comes back is what the
                // text needs: three lines of 15 px need 45 and would not fit a room of 40.
                const int needed =
                    metrics.boundingRect(room.adjusted(0, 0, 0, 10000), Qt::TextWordWrap, c.Text)
                        .height();
                if (needed > room.height())
                    faults << QStringLiteral("%1/%2 \"%3\" needs %4 px high, has %5")
                                  .arg(c.Window->objectName(), QLatin1String(c.Control), c.Text)
                                  .arg(needed)
                                  .arg(room.height());
            } else if (metrics.horizontalAdvance(c.Text) > room.width()) {
                faults << QStringLiteral("%1/%2 \"%3\" needs %4 px, has %5")
                              .arg(c.Window->objectName(), QLatin1String(c.Control), c.Text)
                              .arg(metrics.horizontalAdvance(c.Text))
                              .arg(room.width());
            }
        }
        // The hint beside the device name, at its longest.
        FParGen->show();
        QCoreApplication::processEvents();
        // One character beyond fifteen makes the dialog show the hint, and cutting that character
        // off leaves exactly the longest name.
        FParGen->findChild<QLineEdit *>(QStringLiteral("E_BACnet_Name_Station"))
            ->setText(name + QStringLiteral("x"));
        auto *hint = FParGen->findChild<QLabel *>(QStringLiteral("L_Name_Hint"));
        QVERIFY(hint->isVisible());
        const QString full = Lang(Text::Name_Hint).arg(name);
        const int needed =
            QFontMetrics(hint->font())
                .boundingRect(hint->contentsRect().adjusted(0, 0, 0, 10000), Qt::TextWordWrap, full)
                .height();
        // Two faults are caught here: a label that holds something other than the whole hint, for
        // instance a shortened one, and a whole hint that wraps to more lines than the label is
        // high.
        if (hint->text() != full || needed > hint->contentsRect().height())
            faults << QStringLiteral("FParGen/L_Name_Hint \"%1\" needs %2 px high, has %3")
                          .arg(full)
                          .arg(needed)
                          .arg(hint->contentsRect().height());
        FParGen->hide();
        if (!faults.isEmpty()) QFAIL(qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestLayoutFit)
#include "test_layout_fit.moc"
