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
#include <QTabWidget>
#include <QTest>

namespace {

QString Source_Language_Folder() {
    return qEnvironmentVariable("RK_SOURCE_DIR") + QStringLiteral("/LANGUAGE");
}

QString Where(const QWidget *w) {
    return w->window()->objectName() + QLatin1Char('/') + w->objectName() + QStringLiteral(" \"") +
           (qobject_cast<const QAbstractButton *>(w)
                ? static_cast<const QAbstractButton *>(w)->text()
            : qobject_cast<const QLabel *>(w) ? static_cast<const QLabel *>(w)->text()
                                              : QString()) +
           QLatin1Char('"');
}

class TAnswering_Pinger : public TIcmp_Pinger {
public:
    Reply Echo(const QString &, int, int, QString *) override { return Reply::Answered; }
};

// The rectangle of w in its window's coordinates.
QRect In_Window(const QWidget *w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

} // namespace

class TestLayoutFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fits_data() {
        QTest::addColumn<QString>("language");
        const QStringList files =
            QDir(Source_Language_Folder()).entryList({QStringLiteral("*.lng")}, QDir::Files);
        QVERIFY(!files.isEmpty());
        for (const QString &f : files)
            QTest::newRow(qPrintable(f)) << f.chopped(4);
    }

    void fits() {
        QFETCH(QString, language);
        TUi_Fixture fx([&](const QString &app) {
            QDir(app).mkdir(QStringLiteral("LANGUAGE"));
            QDir(app).mkpath(QStringLiteral("PROJECTS/Plant1/bin"));
            QFile::copy(Source_Language_Folder() + QLatin1Char('/') + language +
                            QStringLiteral(".lng"),
                        app + QStringLiteral("/LANGUAGE/") + language + QStringLiteral(".lng"));
            QFile settings(app + QStringLiteral("/Velmora.xml"));
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write("<Conf_Settings><lastproj><projectname>Plant1</projectname></lastproj>"
                           "<lastlang><language>" +
                           language.toUtf8() + "</language></lastlang></Conf_Settings>");
        });
        QCOMPARE(Language_Name, language);

        // Every window as the user sees it: shown, so that the texts set when a
        // window opens are there too; the update dialog on both of its pages.
        QList<QWidget *> windows{FVelmoroFirmWare, FNew_Project, FOpenConf,
                                 FSoftOptions,     FParGen,      FBootTCP};
        QStringList faults;
        const auto check = [&](QWidget *window) {
            for (const TLbButton *b : window->findChildren<TLbButton *>()) {
                if (b->isVisibleTo(window) && b->Needed_Width() > b->width())
                    faults << Where(b) + QStringLiteral(" needs %1 px, has %2")
                                             .arg(b->Needed_Width())
                                             .arg(b->width());
            }
            for (const QCheckBox *c : window->findChildren<QCheckBox *>()) {
                if (c->isVisibleTo(window) && c->sizeHint().width() > c->width())
                    faults << Where(c) + QStringLiteral(" needs %1 px, has %2")
                                             .arg(c->sizeHint().width())
                                             .arg(c->width());
            }
            for (const QLabel *l : window->findChildren<QLabel *>()) {
                if (!l->isVisibleTo(window) || l->text().isEmpty()) continue;
                const QRect r = In_Window(l);
                if (r.right() >= window->width())
                    faults << Where(l) +
                                  QStringLiteral(" runs out of the window (right edge %1 of %2)")
                                      .arg(r.right())
                                      .arg(window->width());
                if (!l->wordWrap() && l->sizeHint().width() > l->width())
                    faults << Where(l) + QStringLiteral(" is cut off (needs %1 px, has %2)")
                                             .arg(l->sizeHint().width())
                                             .arg(l->width());
            }
        };
        for (QWidget *w : windows) {
            w->show();
            QCoreApplication::processEvents();
            check(w);
            if (w == FBootTCP) {
                // The result of a check, then the options page.
                auto *boot = static_cast<TFBootTCP *>(w);
                Set_Pinger(std::make_unique<TAnswering_Pinger>());
                boot->LbButton1Click();
                QTRY_VERIFY(!boot->Check_Running()); // the check runs in its own thread
                Set_Pinger(nullptr);
                QVERIFY(boot->Device_Found());
                check(w);
                boot->LbButton2Click();
                check(w);
            }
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
};

QTEST_MAIN(TestLayoutFit)
#include "test_layout_fit.moc"
