// What the windows check as a configuration opens, is made or hands its image
// over: folders that lead elsewhere refused with their name, names that read as
// another refused or written out, and a cut-off run's leftovers tidied and said.
#include "Test_Files.h"
#include "UiFixture.h"

#include "comm/ParGenFile.h"
#include "dialogs/UOpenConf.h"
#include "history/History.h"
#include "history/Saved.h"
#include "kit/LbButton.h"
#include "lang/ULanguage.h"
#include "main/UVelmoroFirmWare.h"
#include "projects/Projects.h"
#include "state/Settings.h"
#include "state/UComon.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace {

QString Label(const char *name) {
    return Control<QLabel>(FVelmoroFirmWare, name)->text();
}
void Click(const char *button) {
    Control<TLbButton>(FVelmoroFirmWare, button)->click();
}

void Remember(const QString &app, const QString &name) {
    Make_File(app + QStringLiteral("/Velmora.xml"),
              "<Conf_Settings><lastproj><projectname>" + name.toUtf8() +
                  "</projectname></lastproj></Conf_Settings>");
}

// How the configuration "B" of the tests leads elsewhere: the folder itself, its
// "bin" or its "history" a link to another site's folder, or "bin" a file.
// Returns the path the box must name.
QString Plant_Fault(const QString &app, const QString &fault) {
    const QString projects = app + QStringLiteral("/PROJECTS");
    const QString other = app + QStringLiteral("/other-site/X");
    QDir().mkpath(other + QStringLiteral("/bin"));
    QDir().mkpath(other + QStringLiteral("/history"));
    Make_File(other + QStringLiteral("/bin/bank.bin"), "another site's image");
    const QString b = projects + QStringLiteral("/B");
    if (fault == QLatin1String("folder")) {
        QFile::link(other, b);
        return b;
    }
    QDir().mkpath(b);
    if (fault == QLatin1String("bin file")) {
        Make_File(b + QStringLiteral("/bin"), "x");
        return b + QStringLiteral("/bin");
    }
    const QString sub =
        fault == QLatin1String("bin") ? QStringLiteral("bin") : QStringLiteral("history");
    QFile::link(other + u'/' + sub, b + u'/' + sub);
    return b + u'/' + sub;
}

ParGen_Values Instance(const char *instance) {
    ParGen_Values values = ParGen_Defaults();
    values[PG_Dev_Instance] = QString::fromLatin1(instance);
    return values;
}

// Configuration `name` as a save killed part-way leaves it: two recorded saves,
// then a file no record names and a temporary file of a writer that ended.
void Plant_Cut_Off_Run(const QString &app, const QString &name) {
    const QString folder = app + QStringLiteral("/PROJECTS/") + name;
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/bin")));
    const QString parGen = folder + QStringLiteral("/ParGen.xml");
    QString error;
    QVERIFY(Save_ParGen_Recorded(parGen, Instance("60001"), History_Event::Settings_Saved, &error));
    QVERIFY(Save_ParGen_Recorded(parGen, Instance("60002"), History_Event::Settings_Saved, &error));
    QVERIFY(Write_ParGen(parGen, Instance("60003"), &error));
    Make_File(folder + QStringLiteral("/ParGen.xml.tmp-%1-abc").arg(Ended_Pid()), "half");
}

// Opens the line `row` of the Open dialog with OK.
void Open_Row(int row) {
    TModal_Guard guard([row](QDialog *d) {
        auto *list = Control<QListWidget>(d, "ListBox1");
        list->setCurrentRow(row);
        QTest::mouseClick(Control<TLbButton>(d, "Btn_OK"), Qt::LeftButton);
    });
    Click("Btn_Open");
    QCOMPARE(guard.Shown, QStringList{QStringLiteral("FOpenConf")});
}

const QString Opened_L1 = QStringLiteral("Opened Configuration of the Converter : ");
const QString None_L1 = QStringLiteral("None Configuration Opened ");
const QString Warning = QStringLiteral("  (warning: this name can read as another)");

} // namespace

class TestOpeningChecks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // ---- Folders that lead elsewhere ---------------------------------------

    void linkedFolder_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("atStart"); // remembered, or chosen in Open
        for (const char *fault : {"folder", "bin", "history", "bin file"}) {
            QTest::addRow("%s, Open", fault) << QString::fromLatin1(fault) << false;
            QTest::addRow("%s, start-up", fault) << QString::fromLatin1(fault) << true;
        }
    }
    void linkedFolder() {
        QFETCH(QString, fault);
        QFETCH(bool, atStart);
        QString named;
        TUi_Fixture fx([&](const QString &app) {
            QDir(app).mkpath(QStringLiteral("PROJECTS/A"));
            named = Plant_Fault(app, fault);
            Remember(app, atStart ? QStringLiteral("B") : QStringLiteral("A"));
        });
        const QString box = QStringLiteral("The configuration B is not opened: %1 is a link to "
                                           "another folder or no folder, and its files would be "
                                           "written there.")
                                .arg(named);
        if (atStart) {
            QCOMPARE(fx.Boxes.size(), 1);
            QCOMPARE(fx.Boxes.first().Kind, MsgBox::Kind::Error);
            QCOMPARE(fx.Boxes.first().Text, box);
            // None is open; the remembered name is kept and written back.
            QVERIFY(Path_Project.isEmpty());
            QCOMPARE(Label("L_Name_Conf"), None_L1);
            QCOMPARE(Project_Name, QStringLiteral("B"));
            FVelmoroFirmWare->show();
            QVERIFY(FVelmoroFirmWare->close());
            QCOMPARE(Read_Settings(fx.App_Folder() + QStringLiteral("/Velmora.xml")).Project_Name,
                     QStringLiteral("B"));
            return;
        }
        QVERIFY(fx.Boxes.isEmpty());
        QCOMPARE(Project_Name, QStringLiteral("A"));
        Open_Row(1); // A, B
        QCOMPARE(fx.Boxes.size(), 1);
        QCOMPARE(fx.Boxes.first().Text, box);
        // Nothing changed: A stays open, as after a Cancel.
        QCOMPARE(Project_Name, QStringLiteral("A"));
        QCOMPARE(Path_Project, Path_Projects + QStringLiteral("/A"));
        QCOMPARE(File_ParGen, Path_Project + QStringLiteral("/ParGen.xml"));
        QCOMPARE(Label("L_Name_Conf"), Opened_L1);
        QCOMPARE(Label("L_Name_Conf_L2"), QStringLiteral("A"));
    }

    // Step 3 writes bank.bin: a "bin" that became a link after the configuration
    // was opened is refused with its name, the other folder's image untouched
    // and the update dialog closed (Execute's own check: test_boottcp).
    void linkedBinAtStep3() {
        TUi_Fixture fx([](const QString &app) {
            QDir(app).mkpath(QStringLiteral("PROJECTS/A/bin"));
            Remember(app, QStringLiteral("A"));
        });
        const QString other = fx.App_Folder() + QStringLiteral("/other-site/X/bin");
        QDir().mkpath(other);
        Make_File(other + QStringLiteral("/bank.bin"), "another site's image");
        QVERIFY(QDir(Path_Project + QStringLiteral("/bin")).removeRecursively());
        QVERIFY(QFile::link(other, Path_Project + QStringLiteral("/bin")));
        TModal_Guard guard;
        Click("Btn_CreateBin");
        QCOMPARE(guard.Shown, QStringList());
        QCOMPARE(Read_All(other + QStringLiteral("/bank.bin")), QByteArray("another site's image"));
        QCOMPARE(fx.Boxes.size(), 1);
        QCOMPARE(fx.Boxes.first().Kind, MsgBox::Kind::Error);
        QVERIFY2(fx.Boxes.first().Text.contains(Path_Project + QStringLiteral("/bin")),
                 qPrintable(fx.Boxes.first().Text));
    }

    // ---- Names that read as another ----------------------------------------

    void newRefusesMisleadingNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // empty: created
        const QString hidden = QStringLiteral("Error! Name project is not valid: %1 holds a "
                                              "control or bidirectional character, which makes "
                                              "it read as another name");
        const QString decomposed =
            QStringLiteral("Error! Name project is not valid: it is not in composed Unicode "
                           "form, and typed another way it would be another configuration");
        QTest::newRow("right-to-left override")
            << QStringLiteral("Plant\u202Egnp.exe")
            << hidden.arg(QStringLiteral("Plant\\u202Egnp.exe"));
        QTest::newRow("newline") << QStringLiteral("Plant\n2")
                                 << hidden.arg(QStringLiteral("Plant\\u000A2"));
        QTest::newRow("left-to-right mark")
            << QStringLiteral("\u200EPlant") << hidden.arg(QStringLiteral("\\u200EPlant"));
        QTest::newRow("decomposed") << QStringLiteral("Pla\u0308nt") << decomposed;
        QTest::newRow("composed") << QStringLiteral("Pl\u00E4nt") << QString();
    }
    void newRefusesMisleadingNames() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        TUi_Fixture fx([](const QString &app) { QDir(app).mkpath(QStringLiteral("PROJECTS")); });
        const QStringList before = Tree(fx.App_Folder());
        bool stayedOpen = false;
        TModal_Guard guard([&](QDialog *d) {
            Control<QLineEdit>(d, "E_New_Proj")->setText(name);
            QTest::mouseClick(Control<TLbButton>(d, "Btn_OK"), Qt::LeftButton);
            stayedOpen = d->isVisible();
        });
        Click("Btn_New");
        if (message.isEmpty()) {
            QVERIFY(fx.Boxes.isEmpty());
            QCOMPARE(Project_Name, name);
            QCOMPARE(Label("L_Name_Conf_L2"), name);
            return;
        }
        QCOMPARE(fx.Boxes.size(), 1);
        QCOMPARE(fx.Boxes.first().Kind, MsgBox::Kind::Error);
        QCOMPARE(fx.Boxes.first().Text, message);
        QVERIFY(stayedOpen);
        QCOMPARE(Tree(fx.App_Folder()), before);
        QVERIFY(Path_Project.isEmpty());
    }

    // Such names made elsewhere are listed one line each, written out and
    // marked; choosing one opens the folder of that very name.
    void existingMisleadingNamesShown() {
        // Blanks at the ends, taken as typed, read as "lead" and "trail" unless written out.
        const QStringList names{QStringLiteral(" lead"),       QStringLiteral("Alpha"),
                                QStringLiteral("Beta\u202E1"), QStringLiteral("Gamma\n2"),
                                QStringLiteral("Pla\u0308nt"), QStringLiteral("trail ")};
        TUi_Fixture fx([&](const QString &app) {
            for (const QString &n : names)
                QVERIFY(QDir(app).mkpath(QStringLiteral("PROJECTS/") + n));
        });
        const QStringList lines{
            QStringLiteral("\\u0020lead") + Warning,  QStringLiteral("Alpha"),
            QStringLiteral("Beta\\u202E1") + Warning, QStringLiteral("Gamma\\u000A2") + Warning,
            QStringLiteral("Pla\u0308nt") + Warning,  QStringLiteral("trail\\u0020") + Warning};
        const int plain = 1;
        for (int row = 0; row < names.size(); ++row) {
            TModal_Guard guard([&](QDialog *d) {
                auto *list = Control<QListWidget>(d, "ListBox1");
                QStringList shown;
                for (int i = 0; i < list->count(); ++i)
                    shown << list->item(i)->text();
                QCOMPARE(shown, lines);
                QCOMPARE(list->item(row)->foreground().color() ==
                             list->item(plain)->foreground().color(),
                         row == plain);
                list->setCurrentRow(row);
                QCOMPARE(FOpenConf->Name_Conf, names.at(row));
                QTest::mouseClick(Control<TLbButton>(d, "Btn_OK"), Qt::LeftButton);
            });
            Click("Btn_Open");
            QCOMPARE(Project_Name, names.at(row));
            QCOMPARE(Path_Project, Path_Projects + u'/' + names.at(row));
            QCOMPARE(Label("L_Name_Conf"), Opened_L1);
            QCOMPARE(Label("L_Name_Conf_L2"), lines.at(row));
            // The open one is preselected next time, by its own name.
            TModal_Guard again([&](QDialog *d) {
                QCOMPARE(Control<QListWidget>(d, "ListBox1")->currentRow(), row);
            });
            Click("Btn_Open");
        }
        QVERIFY(fx.Boxes.isEmpty());
    }

    // ---- After a crash -----------------------------------------------------

    void tidiedWhenOpened_data() {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("Open") << false;
        QTest::newRow("start-up") << true;
    }
    void tidiedWhenOpened() {
        QFETCH(bool, atStart);
        TUi_Fixture fx([&](const QString &app) {
            QDir(app).mkpath(QStringLiteral("PROJECTS/Clean"));
            Plant_Cut_Off_Run(app, QStringLiteral("Plant"));
            if (atStart) Remember(app, QStringLiteral("Plant"));
        });
        if (!atStart) {
            QVERIFY(fx.Boxes.isEmpty());
            Open_Row(0); // Clean: nothing to tidy, nothing said
            QVERIFY(fx.Boxes.isEmpty());
            Open_Row(1);
        }
        QCOMPARE(Project_Name, QStringLiteral("Plant"));
        QCOMPARE(fx.Boxes.size(), 1);
        QCOMPARE(fx.Boxes.first().Kind, MsgBox::Kind::Information);
        const QStringList lines = fx.Boxes.first().Text.split(u'\n');
        QCOMPARE(lines.first(),
                 QStringLiteral("The configuration Plant was left by a run that was cut off. It "
                                "was tidied:"));
        QCOMPARE(lines.size(), 4); // the heading, a blank line, one line per step
        QVERIFY2(lines.at(2).startsWith(u"removed " + Path_Project + u"/ParGen.xml.tmp-"),
                 qPrintable(lines.at(2)));
        QVERIFY2(lines.at(3).startsWith(u"recorded ParGen.xml as found"), qPrintable(lines.at(3)));
        QVERIFY(QDir(Path_Project).entryList({QStringLiteral("*.tmp-*")}, QDir::Files).isEmpty());
        // The settings file has its record now: opening again says nothing.
        fx.Boxes.clear();
        Open_Row(1);
        QVERIFY(fx.Boxes.isEmpty());
        QCOMPARE(Read_All(Path_Project + QStringLiteral("/ParGen.xml")),
                 ParGen_Bytes(Instance("60003")));
    }
};

QTEST_MAIN(TestOpeningChecks)
#include "test_opening_checks.moc"
