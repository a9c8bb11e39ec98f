// The New and Open dialogs as the user meets them: typed names, the folder list,
// the keys, and what the main window shows afterwards.
#include "Test_Files.h"
#include "UiFixture.h"
#include "kit/ConfigurationBoxes.h"

#include "dialogs/UNew_Project.h"
#include "dialogs/UOpenConf.h"
#include "kit/LbButton.h"
#include "lang/ULanguage.h"
#include "main/UVelmoroFirmWare.h"
#include "projects/Projects.h"
#include "state/UComon.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QTest>

#include <cerrno>
#include <cstring>

namespace {

// A program folder with these configuration folders and files under PROJECTS,
// and optionally a remembered configuration.
std::function<void(const QString &)> Program_Folder(const QStringList &folders,
                                                    const QStringList &files = {},
                                                    const QString &remembered = {}) {
    // The lists are captured by value because the returned function runs later, when the caller's
    // temporary QStringLists are gone. Capturing by reference would leave it reading dead objects.
    return [=](const QString &app) {
        // PROJECTS is made even when `folders` is empty, so a test can start from an existing but
        // empty folder, and Make_File has a place for plain files such as "busy".
        QDir(app).mkpath(QStringLiteral("PROJECTS"));
        for (const QString &f : folders)
            QDir(app).mkpath(QStringLiteral("PROJECTS/") + f);
        for (const QString &f : files)
            Make_File(app + QStringLiteral("/PROJECTS/") + f, "x");
        // With no remembered name no Velmora.xml is written at all. newConfiguration depends on
        // that: it checks afterwards that the file still does not exist.
        if (!remembered.isEmpty())
            Make_File(app + QStringLiteral("/Velmora.xml"),
                      "<Conf_Settings><lastproj><projectname>" + remembered.toUtf8() +
                          "</projectname></lastproj></Conf_Settings>");
    };
}

TLbButton *Main_Button(const char *name) {
    return Control<TLbButton>(FVelmoroFirmWare, name);
}
QString Main_Label(const char *name) {
    return Control<QLabel>(FVelmoroFirmWare, name)->text();
}

// Clicks the line whose text equals `text` exactly, so "Plant1" cannot hit "Plant10". The click
// goes to the viewport because visualItemRect gives its rectangle in viewport coordinates, not in
// those of the list's frame.
void Click_Line(QListWidget *list, const QString &text, bool twice = false) {
    const QList<QListWidgetItem *> items = list->findItems(text, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    const QPoint at = list->visualItemRect(items.first()).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (twice) // the second press of a double click
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The widgets that take Tab, in the order Tab visits them, starting at `first`.
QStringList Tab_Cycle(QWidget *first) {
    QStringList names;
    QWidget *w = first;
    // The focus chain is a ring, so the walk ends when it is back at `first`. The test comes after
    // the step because `w` equals `first` at the start, and a plain while loop would collect
    // nothing.
    do {
        // Widgets that take focus by click alone, and disabled ones, are passed over but still
        // followed, since the chain links all of the window's widgets and not just the Tab stops.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) names << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first && names.size() < 50);
    return names;
}

// With an empty Path_Project the parameter file path shrinks to "/ParGen.xml", which is how
// File_ParGen shows that none is open. Project_Name is not looked at here; tests that care compare
// it themselves. A failing QCOMPARE returns from this helper alone, so the calling test records
// the failure and runs on.
void Verify_None_Open() {
    QVERIFY(Path_Project.isEmpty());
    QCOMPARE(File_ParGen, QStringLiteral("/ParGen.xml"));
    QCOMPARE(Main_Label("L_Name_Conf"), QStringLiteral("None Configuration Opened "));
    QCOMPARE(Main_Label("L_Name_Conf_L2"),
             QStringLiteral("Use Step1 to open or create new configuration"));
}

// Checks the three globals and both labels together, because they must change as one. For "Plant1"
// the folder is Path_Projects + "/Plant1" and the parameter file is that plus "/ParGen.xml". The
// second label is compared through Shown_Configuration_Name, as a name like " Plant 4 " is not
// displayed as it is stored.
void Verify_Open(const QString &name) {
    QCOMPARE(Project_Name, name);
    QCOMPARE(Path_Project, Path_Projects + QStringLiteral("/") + name);
    QCOMPARE(File_ParGen, Path_Project + QStringLiteral("/ParGen.xml"));
    QCOMPARE(Main_Label("L_Name_Conf"), QStringLiteral("Opened Configuration of the Converter : "));
    QCOMPARE(Main_Label("L_Name_Conf_L2"), Shown_Configuration_Name(name)); // blanks written out
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name plus
// _data. Most tests build a TUi_Fixture, then a TModal_Guard, then click a main window button. The
// guard has to exist before the click, because click() comes back after the dialog has closed; the
// guard's callback acts as the user in between. What the callback learns is kept in locals and
// checked after the click.
class TestProjectDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tests close and hide windows again and again. Without this, closing the last visible one
    // would ask the application to quit in the middle of the run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // ---- New ---------------------------------------------------------------

    void newConfiguration_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("folders"); // under PROJECTS before
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("enter");      // Enter in the name box instead of a click on OK
        QTest::addColumn<QString>("message"); // empty: created
        // The three messages differ in small ways, such as "Name Project" here and "Name project"
        // below, and they are compared letter by letter, so they cannot be merged.
        const QString empty = QStringLiteral("Error! Name Project is not valid");
        const QString exists =
            QStringLiteral("Error! Name project is not valid because directory already exists");
        const QString invalid = QStringLiteral("Error! Name project is not valid");
        QTest::newRow("empty") << "" << QStringList() << QStringList() << false << empty;
        QTest::newRow("empty, Enter") << "" << QStringList() << QStringList() << true << empty;
        QTest::newRow("existing") << "Plant1" << QStringList{QStringLiteral("Plant1")}
                                  << QStringList() << false << exists;
        // The expected message is a marker, not a real text. newConfiguration replaces it once the
        // folder exists and the file system can be asked.
        QTest::newRow("existing, other case")
            << "PLANT1" << QStringList{QStringLiteral("Plant1")} << QStringList() << false
            << "depends on the file system";
        // Folder "a" exists here, so making "a/b" would work as far as the file system is
        // concerned. The refusal therefore has to come from the check of the name.
        QTest::newRow("slash") << "a/b" << QStringList{QStringLiteral("a")} << QStringList()
                               << false << invalid;
        QTest::newRow("trailing slash")
            << "Plant2/" << QStringList() << QStringList() << false << invalid;
        QTest::newRow("backslash") << "a\\b" << QStringList() << QStringList() << false << invalid;
        // "." and ".." name folders that do exist, PROJECTS itself and its parent, yet the
        // expected answer is "not valid" and not "already exists". The form of the name has to be
        // judged before its existence.
        QTest::newRow("dot") << "." << QStringList() << QStringList() << false << invalid;
        QTest::newRow("dot dot") << ".." << QStringList() << QStringList() << false << invalid;
        QTest::newRow("traversal")
            << "../outside" << QStringList() << QStringList() << false << invalid;
        // With "a" present the path can be resolved: "a/.." is PROJECTS again, and the next ".."
        // leads to a folder "outside" beside PROJECTS. Looking just at the start of the name would
        // miss it.
        QTest::newRow("traversal through a folder")
            << "a/../../outside" << QStringList{QStringLiteral("a")} << QStringList() << false
            << invalid;
        QTest::newRow("absolute") << "/tmp/x" << QStringList() << QStringList() << true << invalid;
        // A configuration with this name could not be chosen later, because the Open list leaves
        // out hidden folders (see openListsFoldersOnly).
        QTest::newRow("hidden") << ".hidden" << QStringList() << QStringList() << false << invalid;
        // "busy" is taken by a plain file, not a directory, so the general "not valid" text is
        // expected and not the one about an existing directory.
        QTest::newRow("file in the way")
            << "busy" << QStringList() << QStringList{QStringLiteral("busy")} << false << invalid;
        QTest::newRow("created") << "Plant2" << QStringList{QStringLiteral("Plant1")}
                                 << QStringList() << false << "";
        QTest::newRow("created by Enter")
            << "Plant3" << QStringList() << QStringList() << true << "";
        // The blanks at both ends belong to the name and must reach the folder name untrimmed;
        // Verify_Open and the tree comparison both use the name with its blanks.
        QTest::newRow("blanks kept")
            << " Plant 4 " << QStringList() << QStringList() << false << "";
        QTest::newRow("star and question mark")
            << "a*b?" << QStringList() << QStringList() << false << "";
        QTest::newRow("non-ASCII")
            << QStringLiteral("Anlage \u00dc") << QStringList() << QStringList() << true << "";
    }
    // Types one name into the New dialog and checks either the refusal or the creation. An empty
    // `message` selects the creation branch, so the marker row has to be resolved before that
    // decision.
    void newConfiguration() {
        QFETCH(QString, name);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        QFETCH(bool, enter);
        QFETCH(QString, message);
        TUi_Fixture fx(Program_Folder(folders, files));
        if (message == QStringLiteral("depends on the file system")) {
            // A file system that ignores letter case has the folder already.
            const bool caseBlind = QFileInfo(Path_Projects + QStringLiteral("/") + name).isDir();
            message = caseBlind
                          ? QStringLiteral(
                                "Error! Name project is not valid because directory already exists")
                          : QStringLiteral("");
        }
        // Taken after the fixture has started, so whatever start-up leaves in the folder is not
        // blamed on the dialog. The tree covers the whole program folder, which also holds the
        // place where "../outside" would land.
        const QStringList before = Tree(fx.App_Folder());

        bool stayedOpen = false;
        QString left;
        TModal_Guard guard([&](QDialog *d) {
            auto *edit = Control<QLineEdit>(d, "E_New_Proj");
            QVERIFY(edit);
            // The user can type at once, without clicking into the field first.
            QCOMPARE(d->focusWidget(), edit);
            QCOMPARE(edit->text(), QString());
            edit->setText(name);
            if (enter)
                QTest::keyClick(edit, Qt::Key_Return);
            else
                QTest::mouseClick(Control<TLbButton>(d, "Btn_OK"), Qt::LeftButton);
            // Visibility and text have to be read here, while the showing is still under way.
            // After click() returns the dialog is closed in either case and would no longer tell
            // an accepted name from a refused one.
            stayedOpen = d->isVisible();
            left = edit->text();
        });
        Main_Button("Btn_New")->click();
        QCOMPARE(guard.Shown, QStringList{QStringLiteral("FNew_Project")});

        if (!message.isEmpty()) {
            QCOMPARE(fx.Boxes.size(), 1);
            QCOMPARE(fx.Boxes.first().Kind, MsgBox::Kind::Error);
            QCOMPARE(fx.Boxes.first().Text, message);
            QVERIFY(stayedOpen);
            QCOMPARE(left, name);
            QCOMPARE(Tree(fx.App_Folder()), before); // nothing made, here or outside
            QVERIFY(Project_Name.isEmpty());
            Verify_None_Open();
        } else {
            QVERIFY(fx.Boxes.isEmpty());
            QVERIFY(!stayedOpen);
            Verify_Open(name);
            // The expected tree is the old one plus two entries: for "Plant2" these are
            // "/PROJECTS/Plant2" and "/PROJECTS/Plant2/bin". Sorting puts them where Tree lists
            // them, and the comparison of the whole list also catches any extra file.
            QStringList after = before;
            after << QStringLiteral("/PROJECTS/") + name
                  << QStringLiteral("/PROJECTS/") + name + QStringLiteral("/bin");
            after.sort();
            QCOMPARE(Tree(fx.App_Folder()), after); // exactly an empty bin
            QVERIFY(!QFileInfo::exists(Path_App +
                                       QStringLiteral("/Velmora.xml"))); // New writes no settings
        }
    }

    // After an error box the name field has the keyboard again with its text
    // selected: the corrected name typed next replaces it, and Enter creates it.
    void newErrorGivesTheNameBack_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enter");
        // With an empty name there is nothing to select, so the expected selection is empty as
        // well; the typed name simply fills the field.
        QTest::newRow("empty, OK clicked") << "" << false;
        QTest::newRow("existing, OK clicked") << "Plant1" << false;
        QTest::newRow("existing, Enter") << "Plant1" << true;
        QTest::newRow("not valid, OK clicked") << "a/b" << false;
    }
    void newErrorGivesTheNameBack() {
        QFETCH(QString, name);
        QFETCH(bool, enter);
        TUi_Fixture fx(Program_Folder({QStringLiteral("Plant1")}, {}));
        QWidget *focus = nullptr;
        QString selected;
        TModal_Guard guard([&](QDialog *d) {
            auto *edit = Control<QLineEdit>(d, "E_New_Proj");
            QVERIFY(edit);
            edit->setText(name);
            if (enter)
                QTest::keyClick(edit, Qt::Key_Return);
            else
                QTest::mouseClick(Control<TLbButton>(d, "Btn_OK"), Qt::LeftButton);
            // Focus and selection are noted before more keys are sent, since the first typed
            // letter replaces the selected text and clears the selection.
            focus = d->focusWidget();
            selected = edit->selectedText();
            // The keys typed next go to the name field and replace the old name.
            QTest::keyClicks(d->focusWidget(), QStringLiteral("Plant9"));
            // Return goes to whichever widget has the focus, not to the edit directly, so a focus
            // left on the OK button would make the test fail.
            QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        });
        Main_Button("Btn_New")->click();
        // A single box means that the first name was refused and the second one accepted without a
        // message.
        QCOMPARE(fx.Boxes.size(), 1);
        QCOMPARE(focus ? focus->objectName() : QString(), QStringLiteral("E_New_Proj"));
        QCOMPARE(selected, name);
        // Had the old text not been selected, typing would have added to it, and "Plant1" would
        // have become something like "Plant1Plant9" instead of "Plant9".
        Verify_Open(QStringLiteral("Plant9"));
    }

    // A PROJECTS folder that takes no new folder is told as such, whatever the
    // name: the box names the folder and gives the system's reason, in the
    // language in use, and the name stays for another try.
    void newFolderRefused_data() {
        QTest::addColumn<QString>("how"); // "read-only" or "missing"
        QTest::addColumn<QString>("language");
        QTest::newRow("read-only file system") << "read-only"
                                               << "English";
        QTest::newRow("read-only, Italiano") << "read-only"
                                             << "Italiano";
        QTest::newRow("PROJECTS removed") << "missing"
                                          << "English";
    }
    void newFolderRefused() {
        QFETCH(QString, how);
        QFETCH(QString, language);
        TUi_Fixture fx(Program_Folder({QStringLiteral("Plant1")}, {}));
        if (language != QLatin1String("English")) QVERIFY(Use_Shipped_Language(language));
        // Declared after `fx`, so it is destroyed before the fixture. It is a pointer because the
        // "missing" case needs no read-only folder.
        std::unique_ptr<TRead_Only_Folder> readOnly;
        // Making a folder inside a parent that is gone fails with ENOENT; on a read-only file
        // system the reason is EROFS. The box is expected to carry the matching system text.
        int err = ENOENT;
        if (how == QLatin1String("read-only")) {
            readOnly = std::make_unique<TRead_Only_Folder>(Path_Projects);
            // Where the read-only folder cannot be set up, the row is skipped and not failed, as
            // this says nothing about the dialog.
            if (!readOnly->Ready)
                QSKIP("needs a mount namespace of its own (tests/support/netns.sh)");
            err = EROFS;
        } else {
            // Removed after the fixture has started, so the program sees PROJECTS vanish while it
            // is running.
            QVERIFY(QDir(Path_Projects).removeRecursively());
        }
        QStringList texts;
        TModal_Guard guard([&](QDialog *d) {
            auto *edit = Control<QLineEdit>(d, "E_New_Proj");
            // Two names are tried in one showing. This proves that the message does not depend on
            // the name and that the dialog still works after the first refusal.
            for (const QString &name : {QStringLiteral("Plant2"), QStringLiteral("x")}) {
                edit->setText(name);
                QTest::mouseClick(Control<TLbButton>(d, "Btn_OK"), Qt::LeftButton);
                QVERIFY(d->isVisible());
                QCOMPARE(edit->text(), name);
            }
        });
        Main_Button("Btn_New")->click();
        QCOMPARE(fx.Boxes.size(), 2);
        // The text is built with the language in use. The two-argument arg() fills both places in
        // one pass, so a "%2" inside the path would not be replaced by mistake. strerror returns
        // text in the local encoding, hence fromLocal8Bit.
        const QString expected =
            Lang(Text::New_Folder_Failed)
                .arg(Path_Projects, QString::fromLocal8Bit(std::strerror(err)));
        for (const TShown_Box &box : std::as_const(fx.Boxes)) {
            QCOMPARE(box.Kind, MsgBox::Kind::Error);
            QCOMPARE(box.Text, expected);
        }
        // If the shipped language had no text of its own for this message, the box and `expected`
        // would both be English and still agree. This line catches that case.
        if (language != QLatin1String("English"))
            QVERIFY(!expected.startsWith(QStringLiteral("The configuration")));
        Verify_None_Open();
    }

    void newCancelChangesNothing_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
    }
    void newCancelChangesNothing() {
        QFETCH(int, how);
        // Plant1 is remembered, so it is open from the start and there is something a cancelled
        // dialog could spoil.
        TUi_Fixture fx(Program_Folder({QStringLiteral("Plant1")}, {}, QStringLiteral("Plant1")));
        Verify_Open(QStringLiteral("Plant1"));
        const QStringList before = Tree(fx.App_Folder());
        TModal_Guard guard([&](QDialog *d) {
            auto *edit = Control<QLineEdit>(d, "E_New_Proj");
            // The second showing is the one that matters: "Other", typed in the first, must be
            // gone.
            QCOMPARE(edit->text(), QString()); // emptied at every showing
            edit->setText(QStringLiteral("Other"));
            if (how == 0)
                QTest::mouseClick(Control<TLbButton>(d, "Btn_Cancel"), Qt::LeftButton);
            else if (how == 1)
                QTest::keyClick(edit, Qt::Key_Escape);
            else
                d->close();
            QVERIFY(!d->isVisible());
        });
        // The same guard serves both clicks, so its callback runs twice and Shown gets two
        // entries.
        Main_Button("Btn_New")->click();
        Main_Button("Btn_New")->click();
        QCOMPARE(guard.Shown,
                 QStringList({QStringLiteral("FNew_Project"), QStringLiteral("FNew_Project")}));
        QVERIFY(fx.Boxes.isEmpty());
        Verify_Open(QStringLiteral("Plant1"));
        QCOMPARE(Tree(fx.App_Folder()), before);
    }

    // ---- Open --------------------------------------------------------------

    void openPreselection_data() {
        // The open configuration is named after the line that is listed last, so
        // that a preselection that fell back to the first line would show.
        QTest::addColumn<QString>("current"); // "LAST", "last", "" (none open) or a name not listed
        // True when the open configuration should be picked in the list, false when the selection
        // should fall back to the first line.
        QTest::addColumn<bool>("found");
        QTest::newRow("current, other case") << "LAST" << true;
        QTest::newRow("current") << "last" << true;
        QTest::newRow("none open") << "" << false;
        QTest::newRow("current not listed") << "Gone" << false;
    }
    void openPreselection() {
        QFETCH(QString, current);
        QFETCH(bool, found);
        TUi_Fixture fx(Program_Folder(
            {QStringLiteral("Alpha"), QStringLiteral("Plant1"), QStringLiteral("Zeta")}));
        // The expected order comes from the program's own listing and sorting functions, so this
        // test checks the preselection alone. The order itself is covered by openListSortedByName.
        QStringList listed = List_Configurations(Path_Projects);
        Sort_Configuration_Names(&listed);
        QCOMPARE(listed.size(), 3);
        // The two marker words are replaced by the real last name. With Alpha, Plant1 and Zeta,
        // "LAST" becomes "ZETA" and "last" becomes "Zeta".
        if (current == QStringLiteral("LAST"))
            current = Upper_AZ(listed.last());
        else if (current == QStringLiteral("last"))
            current = listed.last();
        // The globals are set directly and not by opening something, so that names which differ in
        // case or do not exist can be tried. File_ParGen is left alone; the final Verify_Open
        // shows that OK sets it.
        if (!current.isEmpty()) {
            Project_Name = current;
            Path_Project = Path_Projects + QStringLiteral("/") + current;
        }
        const QString selected = found ? listed.last() : listed.first();
        QString shown, name;
        TModal_Guard guard([&](QDialog *d) {
            auto *list = Control<QListWidget>(d, "ListBox1");
            QCOMPARE(FOpenConf->SL, listed);
            QVERIFY(list->currentItem());
            QVERIFY(list->currentItem()->isSelected());
            shown = list->currentItem()->text();
            // Name_Conf must already match the selected line before any click on the list, because
            // OK is pressed without touching it.
            name = FOpenConf->Name_Conf;
            QTest::mouseClick(Control<TLbButton>(d, "Btn_OK"), Qt::LeftButton);
        });
        Main_Button("Btn_Open")->click();
        QCOMPARE(guard.Shown, QStringList{QStringLiteral("FOpenConf")});
        QCOMPARE(shown, selected);
        QCOMPARE(name, selected);
        // For the "LAST" row this also shows that the name is taken from the list: after OK the
        // project is "Zeta", not "ZETA".
        Verify_Open(selected);
    }

    // The list is sorted by name with letter case aside, whatever order the
    // file system enumerates the folders in.
    void openListSortedByName() {
        // The names are given out of order on purpose. "Plant3" and "plant3" are equal when case
        // is set aside, so they need a fixed order between them: the capital comes first. The
        // non-Latin name goes last.
        TUi_Fixture fx(Program_Folder({QStringLiteral("Plant2"), QStringLiteral("KB1"),
                                       QStringLiteral("\u5DE5\u5834-1"), QStringLiteral("plant3"),
                                       QStringLiteral("Plant1"), QStringLiteral("Plant3")}));
        QStringList seen;
        TModal_Guard guard([&](QDialog *d) {
            auto *list = Control<QListWidget>(d, "ListBox1");
            for (int i = 0; i < list->count(); ++i)
                seen << list->item(i)->text();
        });
        Main_Button("Btn_Open")->click();
        QCOMPARE(seen, QStringList({QStringLiteral("KB1"), QStringLiteral("Plant1"),
                                    QStringLiteral("Plant2"), QStringLiteral("Plant3"),
                                    QStringLiteral("plant3"), QStringLiteral("\u5DE5\u5834-1")}));
        QCOMPARE(FOpenConf->SL, seen);
    }

    // Of the five folders, ".hidden" and "a\b" must not be listed, nor must the two plain files.
    // "Roof top" shows that a blank inside a name does no harm.
    void openListsFoldersOnly() {
        TUi_Fixture fx(Program_Folder({QStringLiteral("Plant1"), QStringLiteral("Roof top"),
                                       QStringLiteral(".hidden"), QStringLiteral("a\\b"),
                                       QStringLiteral("Empty")},
                                      {QStringLiteral("notes.txt"), QStringLiteral("x.xml")}));
        QStringList seen;
        // Used for both showings, so it empties `seen` first; otherwise the second list would be
        // appended to the first.
        const auto look = [&](QDialog *d) {
            auto *list = Control<QListWidget>(d, "ListBox1");
            seen.clear();
            for (int i = 0; i < list->count(); ++i)
                seen << list->item(i)->text();
        };
        {
            // Each guard lives in its own block, so the first is gone before the second is made
            // and a showing is handled by one guard.
            TModal_Guard guard(look);
            Main_Button("Btn_Open")->click();
        }
        QCOMPARE(seen, FOpenConf->SL); // same order as found
        // Compared as sets because the order is not the subject here.
        QCOMPARE(QSet<QString>(seen.begin(), seen.end()),
                 QSet<QString>({QStringLiteral("Plant1"), QStringLiteral("Roof top"),
                                QStringLiteral("Empty")}));

        // The list is read again at every showing.
        QDir(Path_Projects).mkdir(QStringLiteral("Added"));
        // rmdir removes a folder only if it is empty, which holds for this one.
        QDir(Path_Projects).rmdir(QStringLiteral("Empty"));
        {
            TModal_Guard guard(look);
            Main_Button("Btn_Open")->click();
        }
        QCOMPARE(QSet<QString>(seen.begin(), seen.end()),
                 QSet<QString>({QStringLiteral("Plant1"), QStringLiteral("Roof top"),
                                QStringLiteral("Added")}));
        QVERIFY(Path_Project.isEmpty()); // both showings were cancelled
    }

    // The open configuration's folder disappears behind the program's back. Confirming the empty
    // list must then clear the project, not keep the old name pointing at a missing folder.
    void openEmptyListLeavesNoneOpen() {
        TUi_Fixture fx(Program_Folder({QStringLiteral("Plant1")}, {}, QStringLiteral("Plant1")));
        Verify_Open(QStringLiteral("Plant1"));
        QVERIFY(QDir(Path_Projects + QStringLiteral("/Plant1")).removeRecursively());
        TModal_Guard guard([&](QDialog *d) {
            QCOMPARE(Control<QListWidget>(d, "ListBox1")->count(), 0);
            QCOMPARE(FOpenConf->Name_Conf, QString());
            QTest::mouseClick(Control<TLbButton>(d, "Btn_OK"), Qt::LeftButton);
        });
        Main_Button("Btn_Open")->click();
        QCOMPARE(guard.Shown, QStringList{QStringLiteral("FOpenConf")});
        QCOMPARE(Project_Name, QString());
        Verify_None_Open();
        // Steps 2 and 3 are refused again.
        Main_Button("Btn_Prm_Gen")->click();
        Main_Button("Btn_CreateBin")->click();
        // The guard is still active, so a dialog opened by either of the last two buttons would
        // have been added to Shown. The list still has its single entry, from the Open button.
        QCOMPARE(guard.Shown, QStringList{QStringLiteral("FOpenConf")});
        // One box for each of the two refused buttons.
        QCOMPARE(fx.Boxes.size(), 2);
        for (const TShown_Box &b : fx.Boxes)
            QCOMPARE(b.Text, QStringLiteral("Error! Project not Valid"));
    }

    void openConfirm_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("OK button") << 0;
        QTest::newRow("Enter in the list") << 1;
        QTest::newRow("double click") << 2;
        QTest::newRow("Enter on the focused OK") << 3;
    }
    // Alpha is open at the start and Plant1 is picked, so the final check can pass only if the
    // confirmation really took effect.
    void openConfirm() {
        QFETCH(int, how);
        TUi_Fixture fx(Program_Folder(
            {QStringLiteral("Alpha"), QStringLiteral("Plant1"), QStringLiteral("Zeta")}, {},
            QStringLiteral("Alpha")));
        TModal_Guard guard([&](QDialog *d) {
            auto *list = Control<QListWidget>(d, "ListBox1");
            auto *ok = Control<TLbButton>(d, "Btn_OK");
            QCOMPARE(list->currentItem()->text(), QStringLiteral("Alpha"));
            QCOMPARE(d->focusWidget(), list);
            // For the double click row this call already confirms the dialog, which is why the
            // branches below have none for 2.
            Click_Line(list, QStringLiteral("Plant1"), how == 2);
            // Name_Conf follows the click itself, before OK is pressed.
            QCOMPARE(FOpenConf->Name_Conf, QStringLiteral("Plant1"));
            if (how == 0)
                QTest::mouseClick(ok, Qt::LeftButton);
            else if (how == 1)
                QTest::keyClick(list, Qt::Key_Return);
            else if (how == 3) {
                // The focus is moved to OK first, so Enter reaches the button and not the list.
                // This row uses the keypad's Enter key, while the list row uses Return, so both
                // keys are covered.
                ok->setFocus();
                QTest::keyClick(ok, Qt::Key_Enter, Qt::KeypadModifier);
            }
            QVERIFY(!d->isVisible());
            QCOMPARE(d->result(), int(QDialog::Accepted));
        });
        Main_Button("Btn_Open")->click();
        QCOMPARE(guard.Shown, QStringList{QStringLiteral("FOpenConf")});
        Verify_Open(QStringLiteral("Plant1"));
        QVERIFY(fx.Boxes.isEmpty());
    }

    void openCancelChangesNothing_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
    }
    void openCancelChangesNothing() {
        QFETCH(int, how);
        TUi_Fixture fx(Program_Folder({QStringLiteral("Alpha"), QStringLiteral("Plant1")}, {},
                                      QStringLiteral("Plant1")));
        TModal_Guard guard([&](QDialog *d) {
            auto *list = Control<QListWidget>(d, "ListBox1");
            // Another line is picked first, so that cancelling has a choice to throw away. Without
            // this the test would pass even if Cancel applied the selection.
            Click_Line(list, QStringLiteral("Alpha"));
            if (how == 0)
                QTest::mouseClick(Control<TLbButton>(d, "Btn_Cancel"), Qt::LeftButton);
            else if (how == 1)
                QTest::keyClick(list, Qt::Key_Escape);
            else
                d->close();
            QVERIFY(!d->isVisible());
        });
        Main_Button("Btn_Open")->click();
        QCOMPARE(guard.Shown, QStringList{QStringLiteral("FOpenConf")});
        Verify_Open(QStringLiteral("Plant1"));
    }

    // Keeps the margins of the opening size at a larger one. The list's width is the window's less
    // 32 (377 - 32 = 345, 520 - 32 = 488). Its height is the window's less the 40 high button
    // strip, a gap of 6 and the top offset of 94 (351 - 140 = 211, 430 - 140 = 290).
    void openListFollowsResize() {
        TUi_Fixture fx(Program_Folder({QStringLiteral("Alpha")}));
        TModal_Guard guard([&](QDialog *d) {
            QCOMPARE(d->size(), QSize(377, 351));
            QCOMPARE(Control<QListWidget>(d, "ListBox1")->geometry(), QRect(16, 94, 345, 211));
            d->resize(520, 430);
            // Makes sure that the new size was accepted in full and not cut by a size limit, as
            // the rectangles below are computed from it.
            QCOMPARE(d->size(), QSize(520, 430));
            QCOMPARE(Control<QListWidget>(d, "ListBox1")->geometry(),
                     QRect(16, 94, 520 - 32, 430 - 40 - 6 - 94));
            QCOMPARE(Control<QWidget>(d, "P_Button")->geometry(), QRect(0, 430 - 40, 520, 40));
            // The buttons are placed relative to P_Button and stick to its right edge: Cancel
            // starts at 520 - 16 - 110 = 394, and OK at 394 - 8 - 110 = 276.
            QCOMPARE(Control<QWidget>(d, "Btn_Cancel")->geometry(),
                     QRect(520 - 16 - 110, 6, 110, 28));
            QCOMPARE(Control<QWidget>(d, "Btn_OK")->geometry(),
                     QRect(520 - 16 - 110 - 8 - 110, 6, 110, 28));
        });
        Main_Button("Btn_Open")->click();
        QCOMPARE(guard.Shown, QStringList{QStringLiteral("FOpenConf")});
    }

    // ---- Both --------------------------------------------------------------

    void dialogLayout_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("control"); // "" = the dialog itself
        // A width or height of 0 switches off that one comparison. QRect(16, 94, 297, 0) checks
        // position and width but leaves the height of the name box to the font and style.
        QTest::addColumn<QRect>("geometry");  // an empty size is not compared
        QTest::addColumn<QString>("text");
        const QString n = QStringLiteral("FNew_Project"), o = QStringLiteral("FOpenConf");
        QTest::newRow("new: window")
            << n << "" << QRect(0, 0, 331, 162) << "Create New Configuration";
        QTest::newRow("new: title") << n << "P_Title" << QRect(0, 0, 331, 69) << "";
        QTest::newRow("new: code") << n << "L_SW_Code" << QRect(16, 8, 0, 0) << "RK40913";
        QTest::newRow("new: desc")
            << n << "L_SW_Desc" << QRect(16, 42, 0, 0) << "Create New Configuration";
        QTest::newRow("new: Label1")
            << n << "Label1" << QRect(16, 70, 0, 0) << "Name of the new Configuration";
        QTest::newRow("new: name") << n << "E_New_Proj" << QRect(16, 94, 297, 0) << "";
        QTest::newRow("new: buttons") << n << "P_Button" << QRect(0, 122, 331, 40) << "";
        QTest::newRow("new: OK") << n << "Btn_OK" << QRect(85, 6, 110, 28) << "OK";
        QTest::newRow("new: Cancel") << n << "Btn_Cancel" << QRect(203, 6, 110, 28) << "Cancel";
        QTest::newRow("open: window") << o << "" << QRect(0, 0, 377, 351) << "Open Configuration";
        QTest::newRow("open: code") << o << "L_SW_Code" << QRect(16, 8, 0, 0) << "RK40913";
        QTest::newRow("open: desc")
            << o << "L_SW_Desc" << QRect(16, 42, 0, 0) << "Open an Existing Configuration";
        QTest::newRow("open: Label1")
            << o << "Label1" << QRect(16, 70, 0, 0) << "List of Avaliable Configurations";
        QTest::newRow("open: list") << o << "ListBox1" << QRect(16, 94, 345, 211) << "";
        QTest::newRow("open: buttons") << o << "P_Button" << QRect(0, 311, 377, 40) << "";
        QTest::newRow("open: OK") << o << "Btn_OK" << QRect(133, 6, 110, 28) << "OK";
        QTest::newRow("open: Cancel") << o << "Btn_Cancel" << QRect(251, 6, 110, 28) << "Cancel";
    }
    void dialogLayout() {
        QFETCH(QString, dialog);
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        TUi_Fixture fx;
        // The two dialogs are of different classes, so the conditional needs one side cast to
        // QWidget * to have a common type.
        QWidget *d = dialog == QStringLiteral("FNew_Project") ? static_cast<QWidget *>(FNew_Project)
                                                              : FOpenConf;
        QWidget *w = control.isEmpty() ? d : d->findChild<QWidget *>(control);
        QVERIFY(w);
        // The position of a window on the screen is not part of the layout, so for the dialog
        // itself just the size is taken, with a corner of (0, 0) to match the table.
        const QRect g = control.isEmpty() ? QRect(QPoint(0, 0), d->size()) : w->geometry();
        QCOMPARE(g.topLeft(), geometry.topLeft());
        if (geometry.width() > 0) QCOMPARE(g.width(), geometry.width());
        if (geometry.height() > 0) QCOMPARE(g.height(), geometry.height());
        // The text is the title of a window, or the caption of a label or button. For panels, the
        // name box and the list nothing is compared, and their rows have an empty text.
        if (control.isEmpty())
            QCOMPARE(d->windowTitle(), text);
        else if (auto *l = qobject_cast<QLabel *>(w))
            QCOMPARE(l->text(), text);
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            QCOMPARE(b->text(), text);
    }

    void dialogBorders() {
        TUi_Fixture fx;
        // New: fixed size, close box only; Open: sizeable.
        QCOMPARE(FNew_Project->minimumSize(), QSize(331, 162));
        QCOMPARE(FNew_Project->maximumSize(), QSize(331, 162));
        QVERIFY(!(FNew_Project->windowFlags() &
                  (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(FNew_Project->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(FOpenConf->maximumSize().width() > 377);
        QVERIFY(FOpenConf->minimumSize().width() < 377);
        QVERIFY(FOpenConf->minimumSize().height() < 351);
    }

    // Restoring a dialog after it was minimised is no new opening: New keeps the
    // name typed so far, Open its list and the line the user picked.
    void restoredAfterMinimise() {
        TUi_Fixture fx(Program_Folder(
            {QStringLiteral("Alpha"), QStringLiteral("Plant1"), QStringLiteral("Zeta")}));
        // Events are processed after each change of state, so that the dialog has handled whatever
        // the change sends it before its contents are checked.
        const auto minimise_and_restore = [](QWidget *w) {
            w->setWindowState(Qt::WindowMinimized);
            QCoreApplication::processEvents();
            w->setWindowState(Qt::WindowNoState);
            QCoreApplication::processEvents();
            QVERIFY(w->isVisible());
        };

        // Shown with show() and not through the main window's button, so the call returns at once
        // and the test can go on without a guard.
        FNew_Project->show();
        auto *edit = Control<QLineEdit>(FNew_Project, "E_New_Proj");
        QTest::keyClicks(edit, QStringLiteral("Plant 2"));
        minimise_and_restore(FNew_Project);
        QCOMPARE(edit->text(), QStringLiteral("Plant 2"));
        FNew_Project->hide();

        FOpenConf->show();
        auto *list = Control<QListWidget>(FOpenConf, "ListBox1");
        const QString picked = FOpenConf->SL.last();
        // The line about to be picked must not be the current one already; otherwise a list that
        // was reloaded and reset would look the same as one that was kept.
        QVERIFY(list->currentRow() != FOpenConf->SL.size() - 1);
        list->setCurrentRow(int(FOpenConf->SL.size() - 1));
        QCOMPARE(FOpenConf->Name_Conf, picked);
        minimise_and_restore(FOpenConf);
        QCOMPARE(list->currentItem()->text(), picked);
        QCOMPARE(FOpenConf->Name_Conf, picked);
        FOpenConf->hide();
    }

    // Each cycle has exactly three stops, so this also fails if a title panel or another control
    // starts to take Tab.
    void tabOrder() {
        TUi_Fixture fx;
        QCOMPARE(Tab_Cycle(Control<QWidget>(FNew_Project, "E_New_Proj")),
                 QStringList({QStringLiteral("E_New_Proj"), QStringLiteral("Btn_OK"),
                              QStringLiteral("Btn_Cancel")}));
        QCOMPARE(Tab_Cycle(Control<QWidget>(FOpenConf, "ListBox1")),
                 QStringList({QStringLiteral("ListBox1"), QStringLiteral("Btn_OK"),
                              QStringLiteral("Btn_Cancel")}));
    }

    // A language change reaches both dialogs before they next open.
    void languageChange() {
        TUi_Fixture fx;
        // The entries are changed in place and reach the widgets through Change_Language. Neither
        // dialog is open at that time, so the new texts must be set on the hidden dialogs.
        Lang_Strings[25] = QStringLiteral("Neue Konfiguration");
        Lang_Strings[27] = QStringLiteral("Name");
        Lang_Strings[33] = QStringLiteral("Konfiguration oeffnen");
        Lang_Strings[37] = QStringLiteral("Abbrechen");
        FVelmoroFirmWare->Change_Language();
        QCOMPARE(FNew_Project->windowTitle(), QStringLiteral("Neue Konfiguration"));
        QCOMPARE(Control<QLabel>(FNew_Project, "Label1")->text(), QStringLiteral("Name"));
        QCOMPARE(FOpenConf->windowTitle(), QStringLiteral("Konfiguration oeffnen"));
        QCOMPARE(Control<TLbButton>(FOpenConf, "Btn_Cancel")->text(), QStringLiteral("Abbrechen"));
    }
};

// Supplies main() with an application object. The moc output is included below because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestProjectDialogs)
#include "test_project_dialogs.moc"
