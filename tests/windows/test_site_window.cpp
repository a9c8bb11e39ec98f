// The site window against a generated site: its rows and where each stands,
// sorting and filtering, a clash's markers and the pane that selects what it
// joins, Open, New from this one with the numbers the tool gives, a sheet's
// dry run refused and accepted, a restore, and a survey and a verification
// against routers simulated by an independent stack. Offscreen, by object name.
#include "Peer.h"
#include "Tool_Run.h"
#include "UiFixture.h"

#include "history/History.h"
#include "kit/LbButton.h"
#include "report/Report.h"
#include "state/UComon.h"
#include "windows/CopyDialog.h"
#include "windows/HistoryDialog.h"
#include "windows/SiteTable.h"
#include "windows/SiteWindow.h"

#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>

namespace {

const QString Kojo = QStringLiteral("\u5DE5\u5834-1");

// The generated site: four routers on one segment, Plant1 and Plant3 with one
// device instance, and KB1 without settings yet.
void Make_Site(const QString &app) {
    const QString projects = app + QStringLiteral("/PROJECTS");
    const QString common = QStringLiteral(" ipnet=21 mac=12 baud=2 mm=64 mif=3");
    Make_Configuration(projects, QStringLiteral("Plant1"),
                       QStringLiteral("ip=127.0.0.21 inst=1001 name=plant1 mstpnet=11") + common);
    Make_Configuration(projects, QStringLiteral("Plant2"),
                       QStringLiteral("ip=127.0.0.22 inst=1002 name=plant2 mstpnet=12") + common);
    Make_Configuration(projects, QStringLiteral("Plant3"),
                       QStringLiteral("ip=127.0.0.23 inst=1001 name=plant3 mstpnet=13") + common);
    Make_Configuration(projects, Kojo,
                       QStringLiteral("ip=127.0.0.24 inst=1004 name=kojo mstpnet=14") + common);
    QDir().mkpath(projects + QStringLiteral("/KB1/bin"));
}

QString Value(const QString &folder, ParGen_Index index) {
    ParGen_Values values;
    QString error;
    Read_ParGen(folder + QStringLiteral("/ParGen.xml"), &values, &error);
    return values[index].value_or(QStringLiteral("<absent>"));
}

} // namespace

class TestSiteWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TUi_Fixture> Fx;

    QTableView *Table() { return Control<QTableView>(FSite, "Tbl_Site"); }
    QString Cell(int row, TSite_Column column) {
        return Table()->model()->index(row, int(column)).data().toString();
    }
    int Row(const QString &name) {
        for (int r = 0; r < Table()->model()->rowCount(); ++r)
            if (Cell(r, TSite_Column::Name) == name) return r;
        return -1;
    }
    QStringList Names() {
        QStringList names;
        for (int r = 0; r < Table()->model()->rowCount(); ++r)
            names << Cell(r, TSite_Column::Name);
        return names;
    }
    QStringList Findings() {
        QStringList lines;
        auto *list = Control<QListWidget>(FSite, "List_Findings");
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }
    int Finding(const QString &part) {
        const QStringList lines = Findings();
        for (int i = 0; i < lines.size(); ++i)
            if (lines.at(i).contains(part)) return i;
        return -1;
    }
    // The window as the main window's button opens it, the site read.
    void Show_Site() {
        QTest::mouseClick(Control<TLbButton>(FVelmoroFirmWare, "Btn_Site"), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(FSite));
        QTRY_VERIFY_WITH_TIMEOUT(FSite->Loaded() && !FSite->Busy(), 30000);
    }
    void Wait_Idle() { QTRY_VERIFY_WITH_TIMEOUT(FSite->Loaded() && !FSite->Busy(), 60000); }
    // The status line the tool's report gives the same site: its counts.
    QString Tool_Status() {
        const QString json = Fx->App_Folder() + QStringLiteral("/report.json");
        QFile::remove(json);
        Run_Tool({QStringLiteral("report"), Path_Projects, QStringLiteral("--json"), json});
        const QJsonObject r = QJsonDocument::fromJson(Read_File(json)).object();
        return QStringLiteral("%1 of %2 flashed, %3 verified as planned, %4 open items")
            .arg(r.value(QStringLiteral("flashed")).toInt())
            .arg(r.value(QStringLiteral("routers")).toInt())
            .arg(r.value(QStringLiteral("verified_as_planned")).toInt())
            .arg(r.value(QStringLiteral("open_items")).toArray().size());
    }
    // A tip as Qt shows it: taken for markup when it looks like markup.
    static QString Shown_Tip(const QString &tip) {
        QTextDocument shown;
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        return shown.toPlainText();
    }
    QString Tip(int row, TSite_Column column) {
        return Shown_Tip(
            Table()->model()->index(row, int(column)).data(Qt::ToolTipRole).toString());
    }
    // A picture of a window for the user's guide, when RK_SITE_SHOTS names a folder.
    static void Shot(QWidget *window, const QString &name) {
        const QString folder = qEnvironmentVariable("RK_SITE_SHOTS");
        if (!folder.isEmpty()) window->grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }

private Q_SLOTS:
    void init() {
        Fx = std::make_unique<TUi_Fixture>(Make_Site);
        Show_Site();
    }
    void cleanup() { Fx.reset(); }

    // The main window's one added control: under the separator, in the free
    // space, a step button like the others; it needs no open configuration and
    // leaves the main window in use.
    void mainWindowButton() {
        auto *button = Control<TLbButton>(FVelmoroFirmWare, "Btn_Site");
        QCOMPARE(button->geometry(), QRect(80, 266, 170, 36));
        QCOMPARE(button->text(), QStringLiteral("Site Overview"));
        QVERIFY(Control<QWidget>(FVelmoroFirmWare, "Shape1")->geometry().bottom() < button->y());
        QVERIFY(button->geometry().bottom() < FVelmoroFirmWare->height());
        QCOMPARE(FVelmoroFirmWare->size(), QSize(694, 352));
        QVERIFY(Path_Project.isEmpty());
        QVERIFY(Fx->Boxes.isEmpty());
        QVERIFY(!FSite->isModal());
        QVERIFY(FVelmoroFirmWare->isEnabled());
        Shot(FVelmoroFirmWare, QStringLiteral("main_site"));
        // In the shipped languages too.
        QVERIFY(Use_Shipped_Language(QStringLiteral("Deutsch")));
        QCOMPARE(button->text(), QStringLiteral("Anlagen\u00FCbersicht"));
        QCOMPARE(Control<QPushButton>(FSite, "Btn_Survey")->text(),
                 QStringLiteral("&Bestandsaufnahme"));
    }

    void rowsAndStates() {
        QCOMPARE(Names(), QStringList({QStringLiteral("KB1"), QStringLiteral("Plant1"),
                                       QStringLiteral("Plant2"), QStringLiteral("Plant3"), Kojo}));
        QCOMPARE(Cell(Row(QStringLiteral("KB1")), TSite_Column::State),
                 QStringLiteral("no settings"));
        QCOMPARE(Cell(Row(QStringLiteral("Plant1")), TSite_Column::State),
                 QStringLiteral("no image"));
        const int plant2 = Row(QStringLiteral("Plant2"));
        QCOMPARE(Cell(plant2, TSite_Column::Address), QStringLiteral("127.0.0.22"));
        QCOMPARE(Cell(plant2, TSite_Column::Port), QStringLiteral("47808"));
        QCOMPARE(Cell(plant2, TSite_Column::Instance), QStringLiteral("1002"));
        QCOMPARE(Cell(plant2, TSite_Column::Device_Name), QStringLiteral("plant2"));
        QCOMPARE(Cell(plant2, TSite_Column::Ip_Network), QStringLiteral("21"));
        QCOMPARE(Cell(plant2, TSite_Column::Mstp_Network), QStringLiteral("12"));
        QCOMPARE(Cell(plant2, TSite_Column::Mac), QStringLiteral("12"));
        QCOMPARE(Control<QLabel>(FSite, "L_Status")->text(), Tool_Status());
        QVERIFY(Control<QLabel>(FSite, "L_Status")
                    ->text()
                    .startsWith(QStringLiteral("0 of 5 flashed, 0 verified as planned, ")));
        // The figures are the tool's: as many clashes, warnings and notes.
        const TRun run =
            Run_Tool({QStringLiteral("site"), Path_Projects, QStringLiteral("--json")});
        QCOMPARE(run.Exit, 1);
        const QJsonObject summary = run.Json().value(QStringLiteral("summary")).toObject();
        const QStringList lines = Findings();
        const auto count = [&](const QString &kind) {
            return int(std::count_if(lines.cbegin(), lines.cend(), [&](const QString &l) {
                return l.startsWith(kind + QStringLiteral(" ["));
            }));
        };
        QCOMPARE(count(QStringLiteral("clash")), summary.value(QStringLiteral("clashes")).toInt());
        QCOMPARE(count(QStringLiteral("warning")),
                 summary.value(QStringLiteral("site_warnings")).toInt() +
                     summary.value(QStringLiteral("configuration_warnings")).toInt());
        QCOMPARE(count(QStringLiteral("note")), summary.value(QStringLiteral("notes")).toInt());
        Shot(FSite, QStringLiteral("site"));
    }

    void sortByColumn_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("instance, descending")
            << int(TSite_Column::Instance) << int(Qt::DescendingOrder)
            << QStringList{Kojo, QStringLiteral("Plant2"), QStringLiteral("Plant1"),
                           QStringLiteral("Plant3"), QStringLiteral("KB1")};
        QTest::newRow("name, descending: numbers counted, letter case aside")
            << int(TSite_Column::Name) << int(Qt::DescendingOrder)
            << QStringList{Kojo, QStringLiteral("Plant3"), QStringLiteral("Plant2"),
                           QStringLiteral("Plant1"), QStringLiteral("KB1")};
        QTest::newRow("address") << int(TSite_Column::Address) << int(Qt::AscendingOrder)
                                 << QStringList{QStringLiteral("KB1"), QStringLiteral("Plant1"),
                                                QStringLiteral("Plant2"), QStringLiteral("Plant3"),
                                                Kojo};
        QTest::newRow("MS/TP network, descending")
            << int(TSite_Column::Mstp_Network) << int(Qt::DescendingOrder)
            << QStringList{Kojo, QStringLiteral("Plant3"), QStringLiteral("Plant2"),
                           QStringLiteral("Plant1"), QStringLiteral("KB1")};
    }
    void sortByColumn() {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, names);
        // A click on the header sorts ascending first, a second one descending.
        QHeaderView *header = Table()->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        if (header->sortIndicatorOrder() != Qt::SortOrder(order))
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(header->sortIndicatorSection(), column);
        QCOMPARE(Names(), names);
    }

    // Names sort with their numbers counted: Plant10 after Plant3.
    void namesSortByNumber() {
        QVERIFY(QDir().mkpath(Path_Projects + QStringLiteral("/Plant10/bin")));
        QVERIFY(QDir().mkpath(Path_Projects + QStringLiteral("/plant02/bin")));
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_Reload"), Qt::LeftButton);
        Wait_Idle();
        Table()->sortByColumn(int(TSite_Column::Name), Qt::AscendingOrder);
        QCOMPARE(Names(), QStringList({QStringLiteral("KB1"), QStringLiteral("Plant1"),
                                       QStringLiteral("Plant2"), QStringLiteral("plant02"),
                                       QStringLiteral("Plant3"), QStringLiteral("Plant10"), Kojo}));
    }

    void filterByTyping_data() {
        QTest::addColumn<int>("column"); // -1: every column
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("any column, letter case aside")
            << -1 << "PLANT"
            << QStringList{QStringLiteral("Plant1"), QStringLiteral("Plant2"),
                           QStringLiteral("Plant3")};
        QTest::newRow("by instance")
            << int(TSite_Column::Instance) << "1001"
            << QStringList{QStringLiteral("Plant1"), QStringLiteral("Plant3")};
        QTest::newRow("by state") << int(TSite_Column::State) << "no settings"
                                  << QStringList{QStringLiteral("KB1")};
        QTest::newRow("by a finding's rule")
            << int(TSite_Column::Findings) << "device-instance"
            << QStringList{QStringLiteral("Plant1"), QStringLiteral("Plant3")};
        QTest::newRow("nothing") << -1 << "no such thing" << QStringList{};
    }
    void filterByTyping() {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        Control<QComboBox>(FSite, "CB_Filter_Column")->setCurrentIndex(column + 1);
        auto *filter = Control<QLineEdit>(FSite, "E_Filter");
        filter->setFocus();
        QTest::keyClicks(filter, typed);
        QCOMPARE(Names(), names);
        if (column == -1 && !names.isEmpty()) Shot(FSite, QStringLiteral("site_filter"));
        // Escape empties the filter first, and leaves the window open.
        QTest::keyClick(filter, Qt::Key_Escape);
        QVERIFY(filter->text().isEmpty());
        QVERIFY(FSite->isVisible());
        QCOMPARE(Names().size(), 5);
    }

    // A clash marks every row it joins, tells its text on hover and in the
    // pane, and a click on it in the pane selects the rows.
    void clashMarkers() {
        for (const QString &name : {QStringLiteral("Plant1"), QStringLiteral("Plant3")}) {
            const int row = Row(name);
            QVERIFY(Cell(row, TSite_Column::Findings).contains(QStringLiteral("device-instance")));
            const QString tip = Table()
                                    ->model()
                                    ->index(row, int(TSite_Column::Findings))
                                    .data(Qt::ToolTipRole)
                                    .toString();
            QVERIFY2(tip.contains(QStringLiteral("clash [device-instance]: ")), qPrintable(tip));
            QVERIFY(Table()
                        ->model()
                        ->index(row, int(TSite_Column::Findings))
                        .data(Qt::DecorationRole)
                        .isValid());
        }
        QVERIFY(!Cell(Row(QStringLiteral("Plant2")), TSite_Column::Findings)
                     .contains(QStringLiteral("device-instance")));
        const int clash = Finding(QStringLiteral("clash [device-instance]"));
        QVERIFY2(clash >= 0, qPrintable(Findings().join(u'\n')));
        auto *pane = Control<QListWidget>(FSite, "List_Findings");
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, {},
                          pane->visualItemRect(pane->item(clash)).center());
        QCOMPARE(FSite->Selected_Names(),
                 QStringList({QStringLiteral("Plant1"), QStringLiteral("Plant3")}));
        Shot(FSite, QStringLiteral("site_clash"));
    }

    // Names from the site's files that look like markup show as they are
    // written: in the table, its tips, the pane and its tips, and every label
    // of the window and of New from this one.
    void hostileNamesArePlain_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("device");
        // (A folder's name holds no "/", a device name at most 15 characters.)
        QTest::newRow("bold") << "<b>Plant9"
                              << "<b>AHU</b>";
        QTest::newRow("an image") << "<img src=x onerror=alert(1)>"
                                  << "<img src=/etc>";
        QTest::newRow("entities") << "A&amp;B"
                                  << "AHU &lt;1&gt;";
        QTest::newRow("a comment cuts the rest") << "Plant9<!--"
                                                 << "ahu<!--x";
    }
    void hostileNamesArePlain() {
        QFETCH(QString, name);
        QFETCH(QString, device);
        // A configuration of that name whose device name the devices list
        // gives a device too: a clash that names both.
        ParGen_Values values = Settings_Values(
            QStringLiteral("ip=127.0.0.29 inst=1009 mstpnet=19 ipnet=21 mac=12 baud=2"));
        values[PG_Device_Name] = device;
        QVERIFY(QDir().mkpath(Path_Projects + u'/' + name + QStringLiteral("/bin")));
        Make_File(Path_Projects + u'/' + name + QStringLiteral("/ParGen.xml"),
                  ParGen_Bytes(values));
        Make_File(Path_Projects + QStringLiteral("/devices.csv"),
                  "mstp_network,mac,instance,name\n19,30,5030," + device.toUtf8() + "\n");
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_Reload"), Qt::LeftButton);
        Wait_Idle();

        const int row = Row(name);
        QVERIFY2(row >= 0, qPrintable(Names().join(u'\n')));
        QCOMPARE(Cell(row, TSite_Column::Device_Name), device);
        const QString tip = Tip(row, TSite_Column::Findings);
        QVERIFY2(
            tip.contains(QStringLiteral("clash [device-name]: device name \"%1\" is used by %2")
                             .arg(device, name)),
            qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("device \"%1\" (line 2").arg(device)),
                 qPrintable(tip));
        // The pane: its line as it is (drawn as text), its tip too.
        auto *pane = Control<QListWidget>(FSite, "List_Findings");
        const int clash = Finding(QStringLiteral("clash [device-name]"));
        QVERIFY2(clash >= 0, qPrintable(Findings().join(u'\n')));
        QVERIFY(pane->item(clash)->text().contains(device));
        const QString paneTip = Shown_Tip(pane->item(clash)->toolTip());
        QVERIFY2(paneTip.contains(device) && paneTip.endsWith(name), qPrintable(paneTip));
        // New from this one shows the copy's name and numbers as text.
        TSite_Copy_Dialog copy(FSite, FSite->Site().Site.Configurations, FSite->Site().Extras,
                               name);
        // Every label that holds one of the names shows it as text, and so
        // does the copy's device name, made from its name.
        for (QWidget *window : {static_cast<QWidget *>(FSite), static_cast<QWidget *>(&copy)})
            for (const QLabel *label : window->findChildren<QLabel *>())
                if (label->text().contains(name, Qt::CaseInsensitive) ||
                    label->text().contains(device))
                    QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
        const auto *made = Control<QLabel>(&copy, "L_Copy_Device_Name");
        QVERIFY(!made->text().isEmpty());
        QCOMPARE(made->textFormat(), Qt::PlainText);
    }

    void openRow_data() {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("Enter") << false;
        QTest::newRow("double click") << true;
    }
    void openRow() {
        QFETCH(bool, doubleClick);
        FSite->Select_Names({QStringLiteral("Plant2")});
        Table()->setFocus();
        if (doubleClick) {
            const QModelIndex index = Table()->model()->index(Row(QStringLiteral("Plant2")), 0);
            const QPoint at = Table()->visualRect(index).center();
            QTest::mouseClick(Table()->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(Table()->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::keyClick(Table(), Qt::Key_Return);
        }
        QCOMPARE(Project_Name, QStringLiteral("Plant2"));
        QCOMPARE(Path_Project, Path_Projects + QStringLiteral("/Plant2"));
        QCOMPARE(Control<QLabel>(FVelmoroFirmWare, "L_Name_Conf_L2")->text(),
                 QStringLiteral("Plant2"));
        QCOMPARE(Control<QLabel>(FVelmoroFirmWare, "L_Name_Conf")->text(),
                 Lang(Text::Opened_Configuration));
        QVERIFY(Fx->Boxes.isEmpty());
    }

    // The copy gets the numbers the tool's --next gives, shown before it is made.
    void newFromThisOne() {
        const auto next = [](const char *kind) {
            const TRun run = Run_Tool({QStringLiteral("site"), Path_Projects,
                                       QStringLiteral("--next"), QLatin1String(kind)});
            return QString::fromUtf8(run.Out).trimmed();
        };
        const QString instance = next("instance");
        const QString network = next("mstp-network");
        QCOMPARE(instance, QStringLiteral("1005"));
        FSite->Select_Names({QStringLiteral("Plant2")});
        TModal_Guard guard([&](QDialog *d) {
            QCOMPARE(Control<QLineEdit>(d, "E_Copy_Name")->text(), QStringLiteral("Plant4"));
            QCOMPARE(Control<QLabel>(d, "L_Copy_Instance")->text(), instance);
            QCOMPARE(Control<QLabel>(d, "L_Copy_Network")->text(), network);
            QCOMPARE(Control<QLabel>(d, "L_Copy_Address")->text(), QStringLiteral("127.0.0.25"));
            QCOMPARE(Control<QLabel>(d, "L_Copy_Device_Name")->text(), QStringLiteral("plant4"));
            Shot(d, QStringLiteral("site_new_from"));
            // Nothing is made before Create.
            QVERIFY(!QFileInfo::exists(Path_Projects + QStringLiteral("/Plant4")));
            QTest::mouseClick(Control<QPushButton>(d, "Btn_OK"), Qt::LeftButton);
        });
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_New_From"), Qt::LeftButton);
        QCOMPARE(guard.Shown, QStringList{QStringLiteral("FSite_Copy")});
        Wait_Idle();
        QVERIFY(Fx->Boxes.isEmpty());
        QCOMPARE(FSite->Selected_Names(), QStringList{QStringLiteral("Plant4")});
        const QString folder = Path_Projects + QStringLiteral("/Plant4");
        QVERIFY(QFileInfo(folder + QStringLiteral("/bin")).isDir());
        QCOMPARE(Value(folder, PG_Dev_Instance), instance);
        QCOMPARE(Value(folder, PG_MSTP_Network), network);
        QCOMPARE(Value(folder, PG_IP4), QStringLiteral("25"));
        QCOMPARE(Value(folder, PG_Device_Name), QStringLiteral("plant4"));
        // The rest is Plant2's.
        QCOMPARE(Value(folder, PG_IP_Network), QStringLiteral("21"));
        QCOMPARE(Value(folder, PG_MSTP_MAC), QStringLiteral("12"));
        // The copy clashes with nothing new: the tool finds what it found before.
        QCOMPARE(next("instance"), QStringLiteral("1006"));
    }

    // An import shows its dry run first and writes all of it or nothing.
    void importDryRun_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("a row refused: nothing written") << true;
        QTest::newRow("accepted: written") << false;
    }
    void importDryRun() {
        QFETCH(bool, refused);
        const QString sheet = Fx->App_Folder() + QStringLiteral("/site.csv");
        FSite->Choose_File = [&](bool, const QString &, const QString &, const QString &) {
            return sheet;
        };
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_Export"), Qt::LeftButton);
        QVERIFY(QFileInfo::exists(sheet));
        // Plant2 gets another instance; in the refused sheet Plant3 is also
        // named as only a different letter case would name it.
        QString text = QString::fromUtf8(Read_File(sheet));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        for (QString &line : lines) {
            if (line.startsWith(QStringLiteral("Plant2,")))
                line.replace(QStringLiteral(",1002,"), QStringLiteral(",1010,"));
            if (refused && line.startsWith(QStringLiteral("Plant3,")))
                line.replace(0, 6, QStringLiteral("PLANT3"));
        }
        Make_File(sheet, lines.join(QStringLiteral("\r\n")).toUtf8());
        const QMap<QString, QByteArray> before = Settings_Files(Path_Projects);
        bool writable = false;
        QString summary;
        TModal_Guard guard([&](QDialog *d) {
            summary = Control<QLabel>(d, "L_Import_Summary")->text();
            auto *write = Control<QPushButton>(d, "Btn_Write");
            writable = write->isEnabled();
            QVERIFY(Control<QTreeWidget>(d, "Tree_Import")->topLevelItemCount() > 0);
            Shot(d,
                 refused ? QStringLiteral("site_import_refused") : QStringLiteral("site_import"));
            if (writable) QTest::mouseClick(write, Qt::LeftButton);
        });
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_Import"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(guard.Shown, QStringList{QStringLiteral("FSite_Import")}, 30000);
        Wait_Idle();
        QCOMPARE(writable, !refused);
        QCOMPARE(summary, refused
                              ? QStringLiteral("0 to create, 1 to update, 2 unchanged, 1 refused; "
                                               "0 new clashes")
                              : QStringLiteral("0 to create, 1 to update, 3 unchanged, 0 refused; "
                                               "0 new clashes"));
        QVERIFY(Fx->Boxes.isEmpty());
        const QMap<QString, QByteArray> after = Settings_Files(Path_Projects);
        if (refused) {
            QCOMPARE(after, before);
        } else {
            QCOMPARE(Value(Path_Projects + QStringLiteral("/Plant2"), PG_Dev_Instance),
                     QStringLiteral("1010"));
            QCOMPARE(Cell(Row(QStringLiteral("Plant2")), TSite_Column::Instance),
                     QStringLiteral("1010"));
            QCOMPARE(Control<QLabel>(FSite, "L_Progress")->text(),
                     QStringLiteral("1 configurations written."));
        }
    }

    // The report is written off the window thread, then offered to open.
    void reportWritten_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("open");
        QTest::newRow("HTML, opened") << "report.html" << true;
        QTest::newRow("HTML, not opened") << "report.html" << false;
        QTest::newRow("PDF, opened") << "report.pdf" << true;
    }
    void reportWritten() {
        QFETCH(QString, file);
        QFETCH(bool, open);
        const QString path = Fx->App_Folder() + u'/' + file;
        FSite->Choose_File = [&](bool save, const QString &, const QString &, const QString &) {
            return save ? path : QString();
        };
        QStringList opened;
        FSite->Open_File = [&](const QString &file) { opened << file; };
        Fx->Answer_Yes = open;
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_Report"), Qt::LeftButton);
        Wait_Idle();
        QTRY_COMPARE(Fx->Boxes.size(), 1);
        QCOMPARE(Fx->Boxes.first().Kind, MsgBox::Kind::Question);
        QCOMPARE(Fx->Boxes.first().Text,
                 QStringLiteral("Report written to %1. Open it now?").arg(path));
        QVERIFY(Is_Report(Read_File(path), file.endsWith(QStringLiteral(".pdf"))
                                               ? TReport_Form::Pdf
                                               : TReport_Form::Html));
        QCOMPARE(opened, open ? QStringList{path} : QStringList{});
    }

    // A kept settings file goes back only after its difference was shown and
    // the question answered Yes.
    void restoreKeptSettings_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes: restored") << true;
        QTest::newRow("No: unchanged") << false;
    }
    void restoreKeptSettings() {
        QFETCH(bool, yes);
        const QString folder = Path_Projects + QStringLiteral("/Plant1");
        QString error;
        QVERIFY2(Save_ParGen_Recorded(folder + QStringLiteral("/ParGen.xml"),
                                      Settings_Values(QStringLiteral(
                                          "ip=127.0.0.21 inst=1009 name=plant1 "
                                          "mstpnet=11 ipnet=21 mac=12 baud=2 mm=64 mif=3")),
                                      History_Event::Settings_Saved, &error),
                 qPrintable(error));
        QCOMPARE(Kept_Files(folder).size(), 1);
        FSite->Load();
        Wait_Idle();
        FSite->Select_Names({QStringLiteral("Plant1")});
        Fx->Answer_Yes = yes;
        TModal_Guard guard([&](QDialog *d) {
            QVERIFY(Control<QTreeWidget>(d, "Tree_Records")->topLevelItemCount() >= 1);
            QCOMPARE(Control<QListWidget>(d, "List_Kept")->count(), 1);
            Shot(d, QStringLiteral("site_history"));
            QTest::mouseClick(Control<QPushButton>(d, "Btn_Restore"), Qt::LeftButton);
        });
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_History"), Qt::LeftButton);
        QCOMPARE(guard.Shown, QStringList{QStringLiteral("FSite_History")});
        // The difference came first.
        QCOMPARE(Fx->Boxes.size(), 1);
        QCOMPARE(Fx->Boxes.first().Kind, MsgBox::Kind::Question);
        QVERIFY2(
            Fx->Boxes.first().Text.contains(QStringLiteral("BACnet_IP_Dev_Instance: 1009 -> 1001")),
            qPrintable(Fx->Boxes.first().Text));
        QCOMPARE(Value(folder, PG_Dev_Instance),
                 yes ? QStringLiteral("1001") : QStringLiteral("1009"));
        Wait_Idle();
        QCOMPARE(Cell(Row(QStringLiteral("Plant1")), TSite_Column::Instance),
                 yes ? QStringLiteral("1001") : QStringLiteral("1009"));
    }

    // On the wire: Plant1 and Plant2 answer as planned, nothing answers at
    // Plant3's address; behind Plant1 two devices, one at the router's own MAC.
    void surveyAndVerify() {
        TPeer peer;
        QJsonArray routers;
        for (const char *name : {"Plant1", "Plant2"})
            routers.append(QJsonObject{
                {QStringLiteral("parGen"), QString(Path_Projects + u'/' + QLatin1String(name) +
                                                   QStringLiteral("/ParGen.xml"))},
                {QStringLiteral("vendorId"), 999},
                {QStringLiteral("vendorName"), QStringLiteral("Loopback Test Works")},
                {QStringLiteral("modelName"), QStringLiteral("TX40913")},
                {QStringLiteral("firmware"), QStringLiteral("2.1")},
                {QStringLiteral("appVersion"), QStringLiteral("1.4")}});
        // Behind Plant1 on its MS/TP network 11: a device at the router's own MAC.
        QJsonObject plant1 = routers.at(0).toObject();
        plant1.insert(QStringLiteral("behind"),
                      QJsonArray{QJsonObject{{QStringLiteral("network"), 11},
                                             {QStringLiteral("mac"), 12},
                                             {QStringLiteral("instance"), 5012},
                                             {QStringLiteral("name"), QStringLiteral("ahu-1")}},
                                 QJsonObject{{QStringLiteral("network"), 11},
                                             {QStringLiteral("mac"), 20},
                                             {QStringLiteral("instance"), 5020},
                                             {QStringLiteral("name"), QStringLiteral("ahu-2")}}});
        routers[0] = plant1;
        QVERIFY2(peer.Start(routers), qPrintable(peer.Problem));
        // One try each, as long as the peer's answer may take: the silent
        // addresses cost one time-out.
        FSite->Timing = {Peer_Answer_Timeout_Ms, 0};
        FSite->Routed_Timing = {Peer_Answer_Timeout_Ms, 0};

        Control<QLineEdit>(FSite, "E_Range")->setText(QStringLiteral("127.0.0.21-127.0.0.24"));
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_Survey"), Qt::LeftButton);
        QVERIFY(FSite->Busy());
        QVERIFY(Control<QPushButton>(FSite, "Btn_Cancel")->isEnabled());
        Wait_Idle();
        QVERIFY2(Finding(QStringLiteral("[router-found]")) >= 0,
                 qPrintable(Findings().join(u'\n')));
        QVERIFY(Cell(Row(QStringLiteral("Plant3")), TSite_Column::Findings)
                    .contains(QStringLiteral("router-missing")));
        QVERIFY(Cell(Row(QStringLiteral("Plant2")), TSite_Column::Findings)
                    .contains(QStringLiteral("router-found")));
        QVERIFY2(Control<QLabel>(FSite, "L_Progress")
                     ->text()
                     .startsWith(QStringLiteral("Survey: 4 addresses asked, 2 devices answered")),
                 qPrintable(Control<QLabel>(FSite, "L_Progress")->text()));
        Shot(FSite, QStringLiteral("site_survey"));

        FSite->Select_Names({QStringLiteral("Plant2")});
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_Verify"), Qt::LeftButton);
        QVERIFY(FSite->Busy());
        Wait_Idle();
        QTRY_COMPARE_WITH_TIMEOUT(Cell(Row(QStringLiteral("Plant2")), TSite_Column::State),
                                  QStringLiteral("verified as planned"), 30000);
        QVERIFY2(Finding(QStringLiteral("[verify-as-planned]: Plant2 (127.0.0.22): Verified: as "
                                        "planned")) >= 0,
                 qPrintable(Findings().join(u'\n')));
        QCOMPARE(Control<QLabel>(FSite, "L_Status")->text(), Tool_Status());
        QVERIFY(Control<QLabel>(FSite, "L_Status")
                    ->text()
                    .startsWith(QStringLiteral("0 of 5 flashed, 1 verified as planned, ")));
        // Recorded as the tool records its verifications.
        THistory history;
        QString error;
        QVERIFY(Read_History(Path_Projects + QStringLiteral("/Plant2"), &history, &error));
        QCOMPARE(history.Records.size(), 1);
        QCOMPARE(history.Records.first().value(QStringLiteral("event")).toString(),
                 History_Event::Update_Verified);
        QCOMPARE(history.Records.first().value(QStringLiteral("result")).toString(),
                 QStringLiteral("as-planned"));
        Shot(FSite, QStringLiteral("site_verified"));
        // A router that does not answer: recorded as not back, and its row says
        // so, not that the router was found different.
        FSite->Select_Names({QStringLiteral("Plant3")});
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_Verify"), Qt::LeftButton);
        Wait_Idle();
        QTRY_VERIFY_WITH_TIMEOUT(Finding(QStringLiteral("[verify-not-back]: Plant3")) >= 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !Cell(Row(QStringLiteral("Plant3")), TSite_Column::Verified).isEmpty(), 30000);
        QCOMPARE(Cell(Row(QStringLiteral("Plant3")), TSite_Column::State),
                 QStringLiteral("not back"));

        // The devices behind the selected router, against its configuration and
        // the site's devices list, which plans ahu-2 and a device that is missing.
        Make_File(Path_Projects + QStringLiteral("/devices.csv"),
                  "mstp_network,mac,instance,name\n11,20,5020,ahu-2\n11,30,5030,vav-3\n");
        FSite->Select_Names({QStringLiteral("Plant1")});
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_Trunk"), Qt::LeftButton);
        Wait_Idle();
        QCOMPARE(Control<QLabel>(FSite, "L_Progress")->text().section(u',', 0, 0),
                 QStringLiteral("Behind 127.0.0.21: 2 devices answered"));
        QVERIFY2(Finding(QStringLiteral("[trunk-mac-clash]")) >= 0,
                 qPrintable(Findings().join(u'\n')));
        QVERIFY(Cell(Row(QStringLiteral("Plant1")), TSite_Column::Findings)
                    .contains(QStringLiteral("trunk-mac-clash")));
        QVERIFY2(Finding(QStringLiteral("[trunk-missing]")) >= 0,
                 qPrintable(Findings().join(u'\n')));
        // The survey's findings stay beside the trunk's.
        QVERIFY(Finding(QStringLiteral("[router-found]")) >= 0);
        Shot(FSite, QStringLiteral("site_trunk"));
        // One device answered: said in the singular.
        Control<QLineEdit>(FSite, "E_Range")->setText(QStringLiteral("127.0.0.22-127.0.0.23"));
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_Survey"), Qt::LeftButton);
        Wait_Idle();
        QCOMPARE(Control<QLabel>(FSite, "L_Progress")->text().section(u',', 0, 1),
                 QStringLiteral("Survey: 2 addresses asked, 1 device answered"));

        // Plant2, verified as planned before, no longer answers: its row says
        // what this verification found, the history keeps both, and the status
        // line counts it as the tool does.
        peer.Stop();
        FSite->Select_Names({QStringLiteral("Plant2")});
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_Verify"), Qt::LeftButton);
        Wait_Idle();
        QTRY_VERIFY_WITH_TIMEOUT(Finding(QStringLiteral("[verify-not-back]: Plant2")) >= 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(Cell(Row(QStringLiteral("Plant2")), TSite_Column::State),
                                  QStringLiteral("not back"), 30000);
        QVERIFY(Read_History(Path_Projects + QStringLiteral("/Plant2"), &history, &error));
        QStringList results;
        for (const QJsonObject &record : std::as_const(history.Records))
            results << record.value(QStringLiteral("result")).toString();
        QCOMPARE(results, QStringList({QStringLiteral("as-planned"), QStringLiteral("not-back")}));
        QCOMPARE(Control<QLabel>(FSite, "L_Status")->text(), Tool_Status());
        QVERIFY(Control<QLabel>(FSite, "L_Status")
                    ->text()
                    .startsWith(QStringLiteral("0 of 5 flashed, 0 verified as planned, ")));
        Shot(FSite, QStringLiteral("site_not_back"));
        QVERIFY(Fx->Boxes.isEmpty());
    }

    // The row says what the router's last verification found, whatever an
    // earlier one found; the history keeps every record.
    void lastVerificationStands_data() {
        QTest::addColumn<QStringList>("results"); // oldest first; "why" after a colon
        QTest::addColumn<QString>("state");
        QTest::newRow("as planned, then no answer")
            << QStringList{QStringLiteral("as-planned"), QStringLiteral("not-back:no answer")}
            << "not back";
        QTest::newRow("as planned, then it could not ask")
            << QStringList{QStringLiteral("as-planned"),
                           QStringLiteral("not-possible:no UDP socket: in use")}
            << "not checked: no UDP socket: in use";
        QTest::newRow("different, then no answer")
            << QStringList{QStringLiteral("different"), QStringLiteral("not-back:no answer")}
            << "not back";
        QTest::newRow("no answer, then as planned")
            << QStringList{QStringLiteral("not-back:no answer"), QStringLiteral("as-planned")}
            << "verified as planned";
        QTest::newRow("as planned, then different")
            << QStringList{QStringLiteral("as-planned"), QStringLiteral("different")}
            << "not as planned";
    }
    void lastVerificationStands() {
        QFETCH(QStringList, results);
        QFETCH(QString, state);
        const QString folder = Path_Projects + QStringLiteral("/Plant2");
        for (const QString &result : results) {
            THistory_Verification v;
            v.Address = v.Planned_Address = QStringLiteral("127.0.0.22");
            v.Port = 47808;
            v.Result = result.section(u':', 0, 0);
            v.Why = result.section(u':', 1);
            QVERIFY(Record_Update_Verified(folder, v));
        }
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_Reload"), Qt::LeftButton);
        Wait_Idle();
        QCOMPARE(Cell(Row(QStringLiteral("Plant2")), TSite_Column::State), state);
        THistory history;
        QString error;
        QVERIFY(Read_History(folder, &history, &error));
        QCOMPARE(history.Records.size(), results.size());
        QCOMPARE(Control<QLabel>(FSite, "L_Status")->text(), Tool_Status());
    }

    // A router planned where this namespace has no route (only loopback is up)
    // was never asked: its row says router-not-sent, not router-missing.
    void surveyNotSent() {
        Make_Configuration(Path_Projects, QStringLiteral("KB1"),
                           QStringLiteral("ip=10.9.0.4 inst=1009 name=kb1 mstpnet=19 ipnet=21"));
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_Reload"), Qt::LeftButton);
        QTRY_VERIFY(
            Row(QStringLiteral("KB1")) >= 0 &&
            Cell(Row(QStringLiteral("KB1")), TSite_Column::Findings).contains(u"ip-network"));
        Wait_Idle();
        FSite->Timing = {200, 1};
        // One address is a range of its own.
        Control<QLineEdit>(FSite, "E_Range")->setText(QStringLiteral("10.9.0.4"));
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_Survey"), Qt::LeftButton);
        QVERIFY(FSite->Busy());
        Wait_Idle();
        // The summary does not read as if the planned router had been heard.
        QCOMPARE(Control<QLabel>(FSite, "L_Progress")->text(),
                 QStringLiteral("Survey: 1 addresses asked, 0 devices answered, 0 findings against "
                                "the plan; the system refused to send to 1 of the planned "
                                "routers"));
        const QString cell = Cell(Row(QStringLiteral("KB1")), TSite_Column::Findings);
        QVERIFY2(cell.contains(QStringLiteral("router-not-sent")) &&
                     !cell.contains(QStringLiteral("router-missing")),
                 qPrintable(cell));
        QVERIFY2(Finding(QStringLiteral("[router-not-sent]: configuration \"KB1\": Who-Is to its "
                                        "address 10.9.0.4 port 47808 could not be sent: ")) >= 0,
                 qPrintable(Findings().join(u'\n')));
        Shot(FSite, QStringLiteral("site_survey_not_sent"));
    }

    // Cancel stops a survey that has many addresses to ask; the window answers
    // meanwhile.
    void surveyCancelled() {
        FSite->Timing = {200, 1};
        Control<QLineEdit>(FSite, "E_Range")->setText(QStringLiteral("127.0.3.1-127.0.6.255"));
        QTest::mouseClick(Control<QPushButton>(FSite, "Btn_Survey"), Qt::LeftButton);
        QVERIFY(FSite->Busy());
        QTRY_VERIFY(
            Control<QLabel>(FSite, "L_Progress")->text().startsWith(QStringLiteral("Survey: ")));
        // The table still sorts and selects while the survey runs.
        FSite->Select_Names({QStringLiteral("Plant1")});
        QCOMPARE(FSite->Selected_Names(), QStringList{QStringLiteral("Plant1")});
        QTest::keyClick(FSite, Qt::Key_Escape);
        Wait_Idle();
        QCOMPARE(Control<QLabel>(FSite, "L_Progress")->text(), QStringLiteral("Stopped"));
        QVERIFY(FSite->isVisible());
    }

    // Tab goes through the window in reading order; Escape closes it when
    // nothing runs, and a showing after a reading stopped by closing reads again.
    void keyboard() {
        QStringList names;
        QWidget *first = Control<QWidget>(FSite, "E_Filter");
        QWidget *w = first;
        do {
            if ((w->focusPolicy() & Qt::TabFocus) && w->window() == FSite &&
                !w->objectName().isEmpty())
                names << w->objectName();
            w = w->nextInFocusChain();
        } while (w != first && names.size() < 50);
        QCOMPARE(names, QStringList({QStringLiteral("E_Filter"), QStringLiteral("CB_Filter_Column"),
                                     QStringLiteral("E_Range"), QStringLiteral("Tbl_Site"),
                                     QStringLiteral("List_Findings"), QStringLiteral("Btn_Open"),
                                     QStringLiteral("Btn_New_From"), QStringLiteral("Btn_History"),
                                     QStringLiteral("Btn_Export"), QStringLiteral("Btn_Import"),
                                     QStringLiteral("Btn_Report"), QStringLiteral("Btn_Survey"),
                                     QStringLiteral("Btn_Verify"), QStringLiteral("Btn_Trunk"),
                                     QStringLiteral("Btn_Reload"), QStringLiteral("Btn_Cancel"),
                                     QStringLiteral("Btn_Close")}));
        // Tab reaches every control, and each shows that it has the keyboard.
        FSite->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FSite));
        QStringList hiding = Controls_Hiding_Focus(FSite, first);
        // Cancel is disabled while nothing runs, and so is passed over.
        QVERIFY(!Control<QPushButton>(FSite, "Btn_Cancel")->isEnabled());
        hiding.removeAll(QStringLiteral("Btn_Cancel not reached by Tab"));
        QVERIFY2(hiding.isEmpty(), qPrintable(hiding.join(u' ')));
        // Every button has its mnemonic.
        for (QPushButton *b : FSite->findChildren<QPushButton *>())
            if (b->window() == FSite)
                QVERIFY2(b->text().contains(u'&'), qPrintable(b->objectName()));
        QTest::keyClick(FSite, Qt::Key_Escape);
        QVERIFY(!FSite->isVisible());
        QTest::mouseClick(Control<TLbButton>(FVelmoroFirmWare, "Btn_Site"), Qt::LeftButton);
        QVERIFY(FSite->isVisible());
        QCOMPARE(Names().size(), 5);
        // Closed while it reads: the reading stops, the next showing reads again.
        FSite->Load();
        FSite->close();
        QTest::mouseClick(Control<TLbButton>(FVelmoroFirmWare, "Btn_Site"), Qt::LeftButton);
        Wait_Idle();
        QCOMPARE(Names().size(), 5);
    }

    // At its smallest size every control is there to use, whatever the scale
    // (the test runs again at 150 % and 200 %).
    void fitsSmallScreens() {
        FSite->resize(FSite->minimumSize());
        QTRY_COMPARE(FSite->size(), FSite->minimumSize());
        QVERIFY(FSite->minimumWidth() <= 1024 && FSite->minimumHeight() <= 768);
        QVERIFY(FSite->minimumWidth() <= 960 && FSite->minimumHeight() <= 540);
        // 1280 x 1024 at 200 %: 640 x 512, of which a title bar takes some 30.
        QVERIFY(FSite->minimumWidth() <= 640 && FSite->minimumHeight() <= 480);
        const QRect inside = FSite->rect();
        for (QPushButton *b : FSite->findChildren<QPushButton *>()) {
            if (b->window() != FSite) continue;
            QVERIFY2(inside.contains(QRect(b->mapTo(FSite, QPoint(0, 0)), b->size())),
                     qPrintable(b->objectName()));
            QVERIFY2(b->width() >= b->sizeHint().width() && b->height() >= b->sizeHint().height(),
                     qPrintable(b->objectName()));
        }
        QVERIFY(Table()->height() > 100);
        // Its history opens no larger than the screen, its buttons on it.
        TSite_History_Dialog history(FSite, Path_Projects, QStringLiteral("Plant1"));
        const QRect room = history.screen()->availableGeometry();
        QVERIFY2(history.width() <= room.width() && history.height() <= room.height(),
                 qPrintable(QStringLiteral("%1 x %2 on %3 x %4")
                                .arg(history.width())
                                .arg(history.height())
                                .arg(room.width())
                                .arg(room.height())));
    }

    // The window keeps its size from one showing (and one run) to the next, and
    // never opens larger than its screen (the offscreen one is 800 x 600).
    void remembersItsSize() {
        const QRect room = FSite->screen()->availableGeometry();
        QVERIFY(FSite->width() <= room.width() && FSite->height() <= room.height());
        FSite->resize(760, 560);
        QTRY_COMPARE(FSite->size(), QSize(760, 560));
        FSite->close();
        QVERIFY(QFileInfo::exists(Fx->App_Folder() + QStringLiteral("/SiteWindow.geometry")));
        Destroy_Forms();
        Create_Forms(Fx->App_Folder());
        Show_Site();
        QCOMPARE(FSite->size(), QSize(760, 560));
    }
};

QTEST_MAIN(TestSiteWindow)
#include "test_site_window.moc"
