// The About box: its layout and texts, its two links to the home page, and that
// it stays English whatever language the other windows speak.
#include "UiFixture.h"

#include "dialogs/UAbout.h"
#include "dialogs/USoftOptions.h"
#include "kit/LbButton.h"
#include "lang/ULanguage.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

namespace {

// Drives the About dialog as a user would and finds its controls by object name, so renaming a
// control breaks these checks. Qt Test runs init() and cleanup() around each test row, which gives
// it a fresh Recorder for opened links. Each test then builds a local TUi_Fixture before it
// touches FAbout, and that fixture is gone again before cleanup() drops the Recorder. Texts_Of()
// takes a snapshot of the caption, labels and buttons, which the language test compares before and
// after the change.
QMap<QString, QString> Texts_Of(QWidget *window) {
    QMap<QString, QString> texts;
    texts.insert(QStringLiteral("caption"), window->windowTitle());
    // The search goes through nested children too. Inserting under a key already present replaces
    // its text, so labels sharing a name, or having none, leave one entry.
    for (QLabel *l : window->findChildren<QLabel *>())
        texts.insert(l->objectName(), l->text());
    for (TLbButton *b : window->findChildren<TLbButton *>())
        texts.insert(b->objectName(), b->text());
    return texts;
}

} // namespace

class TestAbout : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TUrl_Recorder> Recorder;

private Q_SLOTS:
    void init() { Recorder = std::make_unique<TUrl_Recorder>(); }
    void cleanup() { Recorder.reset(); }

    void layout_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QString>("text"); // "" for the picture
        QTest::newRow("Image2") << "Image2" << QPoint(32, 24) << "";
        // The blank at the end belongs to the expected text, as the comparison is exact.
        QTest::newRow("Label1") << "Label1" << QPoint(128, 24) << "Software Velmora ";
        QTest::newRow("Label2") << "Label2" << QPoint(128, 39)
                                << "BACnet/IP slave / BACnet MS/TP master - Converter";
        QTest::newRow("Label6") << "Label6" << QPoint(128, 62) << "Software Code : ";
        QTest::newRow("Label9") << "Label9" << QPoint(240, 62) << "RK40913";
        QTest::newRow("Label3") << "Label3" << QPoint(128, 77) << "Version :";
        QTest::newRow("Label10") << "Label10" << QPoint(240, 77) << "1.005";
        QTest::newRow("Label8") << "Label8" << QPoint(128, 93) << "Document Code :";
        QTest::newRow("Label12") << "Label12" << QPoint(240, 93) << "PL40913";
        // This x is the place for a short address; layout() works out the real one from the
        // label's width.
        QTest::newRow("Label4") << "Label4" << QPoint(346, 131) << Maker_Site_Name;
        QTest::newRow("LbButton1") << "LbButton1" << QPoint(32, 115) << "OK";
    }
    void layout() {
        QFETCH(QString, control);
        QFETCH(QPoint, place);
        QFETCH(QString, text);
        TUi_Fixture fx;
        FAbout->show();
        QCOMPARE(FAbout->windowTitle(), QStringLiteral("About..."));
        QCOMPARE(FAbout->size(), QSize(456, 148));
        // Equal minimum and maximum sizes mean the user cannot resize the window.
        QCOMPARE(FAbout->minimumSize(), FAbout->maximumSize());
        QWidget *w = FAbout->findChild<QWidget *>(control);
        QVERIFY2(w, qPrintable(control));
        if (control == QStringLiteral("Label4")) {
            // A web address too long for its place moves left, never out of the window.
            QCOMPARE(w->y(), place.y());
            // The label ends at least 8 pixels before the right edge: 456 - 8 = 448. Up to 102
            // pixels wide it stays at x 346; at 120 it moves to 328.
            QCOMPARE(w->x(), std::min(place.x(), FAbout->width() - 8 - w->width()));
        } else {
            QCOMPARE(w->pos(), place);
        }
        QVERIFY(!w->isHidden());
        // Every text fits inside the window.
        QVERIFY2(w->geometry().right() < FAbout->width(), qPrintable(control));
        QVERIFY2(w->geometry().bottom() < FAbout->height(), qPrintable(control));
        // The cast picks the check by widget type, and the empty text of the picture's row skips
        // the comparison.
        if (auto *l = qobject_cast<QLabel *>(w); l && !text.isEmpty()) QCOMPARE(l->text(), text);
        if (auto *b = qobject_cast<TLbButton *>(w)) {
            QCOMPARE(b->text(), text);
            QCOMPARE(b->size(), QSize(81, 22));
        }
    }

    // Label1 in bold, larger type; Label4 looks like a link.
    void looks() {
        TUi_Fixture fx;
        FAbout->show();
        auto *title = FAbout->findChild<QLabel *>(QStringLiteral("Label1"));
        auto *plain = FAbout->findChild<QLabel *>(QStringLiteral("Label6"));
        auto *link = FAbout->findChild<QLabel *>(QStringLiteral("Label4"));
        QVERIFY(title && plain && link);
        QVERIFY(title->font().bold());
        // Both fonts must be set in points, since pointSizeF() gives -1 for a font sized in
        // pixels.
        QVERIFY(title->font().pointSizeF() > plain->font().pointSizeF());
        QVERIFY(link->font().underline());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    }

    // The logo: a 340 x 340 picture of our own, stretched into 81 x 81.
    void logo() {
        TUi_Fixture fx;
        FAbout->show();
        auto *image = FAbout->findChild<QLabel *>(QStringLiteral("Image2"));
        QVERIFY(image);
        QCOMPARE(image->size(), QSize(81, 81));
        // The label scales while painting, so pixmap() still returns the full 340 x 340 picture
        // checked below.
        QVERIFY(image->hasScaledContents());
        const QImage picture = image->pixmap().toImage();
        QCOMPARE(picture.size(), QSize(340, 340));
        QCOMPARE(picture, TFAbout::Logo_Picture());
        // Something is drawn: the centre is opaque and not all one colour.
        QCOMPARE(qAlpha(picture.pixel(170, 170)), 255);
        QVERIFY(picture.pixel(170, 170) != picture.pixel(60, 200));
        QCOMPARE(image->cursor().shape(), Qt::PointingHandCursor);
    }

    // A click on the logo and on the web address opens the same home page.
    void clicksOpenHomePage() {
        TUi_Fixture fx;
        FAbout->show();
        QTest::mouseClick(FAbout->findChild<QLabel *>(QStringLiteral("Image2")), Qt::LeftButton, {},
                          QPoint(40, 40));
        QTest::mouseClick(FAbout->findChild<QLabel *>(QStringLiteral("Label4")), Qt::LeftButton, {},
                          QPoint(5, 5));
        // The expected address comes from the same function the program uses, so its path and
        // query are also checked against fixed texts.
        const QUrl home(Home_Page_Url());
        QCOMPARE(Recorder->Urls, (QList<QUrl>{home, home}));
        QCOMPARE(home.path(), QStringLiteral("/HOME/default.asp"));
        QCOMPARE(home.query(), QStringLiteral("frompg=RK40913"));
        // Other labels are not links.
        QTest::mouseClick(FAbout->findChild<QLabel *>(QStringLiteral("Label2")), Qt::LeftButton, {},
                          QPoint(5, 5));
        QCOMPARE(Recorder->Urls.size(), 2);
    }

    void okAndCloseBox_data() {
        QTest::addColumn<bool>("viaButton");
        QTest::newRow("OK") << true;
        QTest::newRow("close box") << false;
    }
    void okAndCloseBox() {
        QFETCH(bool, viaButton);
        TUi_Fixture fx;
        // exec() returns only once the dialog has ended, so the guard has to be in place first to
        // press the button or close the window from inside that wait.
        TModal_Guard guard([viaButton](QWidget *dialog) {
            if (viaButton)
                dialog->findChild<TLbButton *>(QStringLiteral("LbButton1"))->click();
            else
                dialog->close();
        });
        const int result = FAbout->exec();
        // Closing a QDialog by its close box counts as a rejection.
        QCOMPARE(result, viaButton ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QVERIFY(FAbout->isHidden());
    }

    // After a language change made in the options dialog, the About box shows
    // exactly what it showed before.
    void unchangedAfterLanguageChange() {
        TUi_Fixture fx([](const QString &app) {
            QDir(app).mkdir(QStringLiteral("LANGUAGE"));
            QFile f(app + QStringLiteral("/LANGUAGE/Tout.lng"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Gives each text number its own recognisable text, such as "STR 38 = Texte 38". An
            // About text taken from the language table would therefore turn into "Texte" and a
            // number.
            for (int n = 0; n < Lang_Count; ++n)
                f.write("STR " + QByteArray::number(n) + " = Texte " + QByteArray::number(n) +
                        "\n");
        });
        FAbout->show();
        // Taken while English is still in use; a snapshot after the switch would prove nothing.
        const QMap<QString, QString> before = Texts_Of(FAbout);
        FAbout->hide();

        FSoftOptions->show();
        auto *slot = FSoftOptions->findChild<QLabel *>(QStringLiteral("L_L1"));
        QVERIFY(slot);
        // The language is listed under its file name without the extension.
        QCOMPARE(slot->text(), QStringLiteral("Tout"));
        QTest::mouseClick(slot, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(FSoftOptions->windowTitle(), QStringLiteral("Texte 38")); // the change took place
        // The click on the language already changed the window title; after OK the choice must
        // still stand.
        FSoftOptions->findChild<TLbButton *>(QStringLiteral("Btn_OK"))->click();
        QCOMPARE(Language_Name, QStringLiteral("Tout"));

        // Shown anew, so that a translation done on opening would be caught as well. The size is
        // compared because changed texts could also stretch the window.
        FAbout->show();
        QCOMPARE(Texts_Of(FAbout), before);
        QCOMPARE(FAbout->size(), QSize(456, 148));
    }
};

// Widgets need a QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(TestAbout)
#include "test_about.moc"
