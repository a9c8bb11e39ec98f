// The update dialog asks the found device by BACnet/IP: the grey line under the
// ping result, the question at Execute when the device answers as another
// configuration of the site, and the verification of the router after an update
// that ended well. The devices are simulated by an independent stack.
#include "Peer.h"
#include "Tool_Run.h"
#include "UiFixture.h"

#include "dialogs/UBootTCP.h"
#include "history/History.h"
#include "kit/Busy.h"
#include "kit/LbButton.h"
#include "lang/ULanguage.h"
#include "state/UComon.h"
#include "update/Icmp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

class TestBacnetDialog : public QObject {
    Q_OBJECT
    TPeer Peer;
    std::unique_ptr<TUi_Fixture> Fx;

    template <typename T> T *W(const char *name) { return Control<T>(FBootTCP, name); }
    void Click(const char *button) { QTest::mouseClick(W<TLbButton>(button), Qt::LeftButton); }
    void Type_Address(const QString &address) {
        const QStringList parts = address.split(QLatin1Char('.'));
        for (int i = 0; i < 4; ++i)
            W<QLineEdit>(qPrintable(QStringLiteral("E_IP%1").arg(i + 1)))->setText(parts.at(i));
    }
    QString Marker() const { return Fx->App_Folder() + QStringLiteral("/tool-ran"); }
    QString Line() { return W<QLabel>("L_Bacnet")->text(); }
    // Ping: "Device Found!" at the end of the check, before the device is asked.
    void Ping() {
        Click("Btn_Ping");
        QTRY_VERIFY_WITH_TIMEOUT(!FBootTCP->Check_Running(), 15000);
        QCOMPARE(W<QLabel>("LPing")->text(), Lang(Text::Device_Found));
    }
    void Ping_And_Answer() {
        Ping();
        QTRY_VERIFY_WITH_TIMEOUT(!FBootTCP->Question_Running(), 30000);
    }
    // The stand-in update tool: marks that it ran, then `body` (its exit).
    void Write_Tool(const QString &body) {
        QFile tool(Fx->App_Folder() + QStringLiteral("/TCP_40913_Update.exe"));
        QVERIFY(tool.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tool.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/tool-ran\"\n" + body.toUtf8() + '\n');
        tool.close();
    }
    // Opens the open configuration `name` planning `settings` ("" : no file).
    void Open_Configuration(const QString &name, const QString &settings) {
        Project_Name = name;
        Path_Project = Join_Path(Path_Projects, Project_Name);
        QVERIFY(QDir().mkpath(Path_Project));
        Set_Files();
        if (!settings.isEmpty()) QVERIFY(Write_File(File_ParGen, Settings(settings)));
    }
    QList<QJsonObject> Verified_Records() {
        THistory history;
        QString error;
        QList<QJsonObject> found;
        if (!Read_History(Path_Project, &history, &error)) return found;
        for (const QJsonObject &r : history.Records)
            if (r.value(QStringLiteral("event")).toString() == History_Event::Update_Verified)
                found << r;
        return found;
    }
    // The verification as the dialog shows it: the heading, each compared value
    // that differs ("Setting: planned P, device D" from the table's row), the
    // heading's further lines, then what could not be read.
    QStringList Shown_Verification() {
        QStringList heading = W<QLabel>("L_Verify")->text().split(u'\n');
        QStringList lines{heading.takeFirst()};
        auto *table = W<QTableWidget>("T_Verify");
        if (table->isVisible()) {
            for (int row = 0; row < table->rowCount(); ++row)
                if (table->item(row, 3)->text() != QLatin1String("="))
                    lines << Lang(Text::Verify_Difference)
                                 .arg(table->item(row, 0)->text(), table->item(row, 1)->text(),
                                      table->item(row, 2)->text());
        }
        lines << heading;
        auto *unread = W<QLabel>("L_Verify_Not_Read");
        if (unread->isVisible()) lines << unread->text();
        return lines;
    }
    // A picture of the dialog for a look, when RK_DIALOG_SHOTS names a folder.
    void Shot(const QString &name) {
        const QString folder = qEnvironmentVariable("RK_DIALOG_SHOTS");
        if (!folder.isEmpty()) FBootTCP->grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }
    // A name made of markup: a tip that read it as rich text would show a red
    // banner and a local picture.
    static QString Markup_Name() {
        return QStringLiteral("<img src=\"/etc/x.png\"><font color=red>x</font>");
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(
            Peer.Start({TPeer::Device(QStringLiteral("127.0.0.6"), 1207, QStringLiteral("plant7")),
                        TPeer::Device(QStringLiteral("127.0.0.7"), 1203, QStringLiteral("plant3")),
                        TPeer::Device(QStringLiteral("127.0.0.9"), 1209, Markup_Name())}),
            qPrintable(Peer.Problem));
    }
    void init() {
        Fx = std::make_unique<TUi_Fixture>([](const QString &app) {
            Write_File(app + QStringLiteral("/PROJECTS/Plant3/ParGen.xml"),
                       Settings(QStringLiteral("ip=127.0.0.7 inst=1203 name=plant3")));
            Write_File(app + QStringLiteral("/PROJECTS/Plant7/ParGen.xml"),
                       Settings(QStringLiteral("ip=127.0.0.6 inst=1207 name=plant7")));
            QFile tool(app + QStringLiteral("/TCP_40913_Update.exe"));
            tool.open(QIODevice::WriteOnly);
            tool.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/tool-ran\"\n");
            tool.close();
            tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        Project_Name = QStringLiteral("Plant3");
        Path_Project = Join_Path(Path_Projects, Project_Name);
        Set_Files();
        Set_Pinger(std::make_unique<TAnswering_Pinger>());
        // The router that never comes back is waited for this long.
        FBootTCP->Verify_Wait_Seconds = 1;
        // The peer's answer to the BACnet question may take long on a loaded
        // machine; an address that stays silent costs this long.
        FBootTCP->Bacnet_Question_Ms = Peer_Answer_Timeout_Ms;
    }
    void cleanup() {
        Set_Pinger(nullptr);
        Fx.reset();
    }

    void askAtExecute_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<QString>("line");     // the grey line after the check
        QTest::addColumn<bool>("asked");       // the question came
        QTest::addColumn<bool>("toolStarted"); // the update tool ran
        QTest::addColumn<QString>("recorded"); // the device in update-started ("": none)
        const QString plant7 = QStringLiteral("BACnet device 1207 \"plant7\"");
        QTest::newRow("another configuration's device, No")
            << "127.0.0.6" << false << plant7 << true << false << "";
        QTest::newRow("another configuration's device, Yes")
            << "127.0.0.6" << true << plant7 << true << true << "1207 plant7";
        QTest::newRow("the open configuration's device")
            << "127.0.0.7" << false << "BACnet device 1203 \"plant3\"" << false << true
            << "1203 plant3";
        QTest::newRow("no BACnet answer")
            << "127.0.0.8" << false << QStringLiteral("No BACnet/IP answer on port 47808") << false
            << true << "";
    }
    void askAtExecute() {
        QFETCH(QString, address);
        QFETCH(bool, answerYes);
        QFETCH(QString, line);
        QFETCH(bool, asked);
        QFETCH(bool, toolStarted);
        QFETCH(QString, recorded);
        Fx->Answer_Yes = answerYes;
        FBootTCP->show();
        QVERIFY(QTest::qWaitForWindowExposed(FBootTCP));
        Type_Address(address);
        Ping_And_Answer();
        QCOMPARE(Line(), line);
        const bool identified = line.startsWith(QStringLiteral("BACnet device"));
        QCOMPARE(FBootTCP->Learnt_Identity().has_value(), identified);
        if (identified) {
            QCOMPARE(W<QLabel>("L_Bacnet")->palette().color(QPalette::WindowText),
                     QColor(128, 128, 128));
            QVERIFY(W<QLabel>("L_Bacnet")->isVisible());
        }
        Click("Btn_Next");
        Click("Btn_Update");
        if (asked) {
            QCOMPARE(Fx->Boxes.size(), 1);
            QCOMPARE(Fx->Boxes.first().Kind, MsgBox::Kind::Question);
            QCOMPARE(Fx->Boxes.first().Text,
                     QStringLiteral("The device at %1 answers as device 1207 \"plant7\" of "
                                    "configuration Plant7; update it with configuration Plant3 "
                                    "anyway?")
                         .arg(address));
        } else {
            QVERIFY(Fx->Boxes.isEmpty());
        }
        QCOMPARE(QFile::exists(Marker()), toolStarted);
        // The hand-off is recorded with the device that answered at the address.
        THistory history;
        QString error;
        QVERIFY2(Read_History(Path_Project, &history, &error), qPrintable(error));
        QList<QJsonObject> started;
        for (const QJsonObject &r : history.Records)
            if (r.value(QStringLiteral("event")).toString() == History_Event::Update_Started)
                started << r;
        QCOMPARE(started.size(), toolStarted ? 1 : 0);
        if (toolStarted) {
            const QJsonObject identity =
                started.first().value(QStringLiteral("identity")).toObject();
            QCOMPARE(identity.isEmpty(), recorded.isEmpty());
            if (!recorded.isEmpty()) {
                QCOMPARE(QStringLiteral("%1 %2")
                             .arg(identity.value(QStringLiteral("device_instance")).toInteger())
                             .arg(identity.value(QStringLiteral("device_name")).toString()),
                         recorded);
                QCOMPARE(identity.value(QStringLiteral("address")).toString(), address);
                QCOMPARE(identity.value(QStringLiteral("port")).toInt(), 47808);
            }
        }
        FBootTCP->close();
    }

    // The line speaks of the checked address: editing it takes the line and the
    // identity, but not the check's result. Next stores the edited address, and
    // Execute asks the device there anew, so the question covers the box the
    // update goes to, not the one that was checked.
    void editingAfterTheCheck_data() {
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<bool>("asked");       // the other configuration's question
        QTest::addColumn<QString>("recorded"); // the device in update-started
        QTest::newRow("checked another's, edited to the open one's")
            << "127.0.0.6"
            << "127.0.0.7" << false << "1203 plant3";
        QTest::newRow("checked the open one's, edited to another's")
            << "127.0.0.7"
            << "127.0.0.6" << true << "1207 plant7";
    }
    void editingAfterTheCheck() {
        QFETCH(QString, checked);
        QFETCH(QString, edited);
        QFETCH(bool, asked);
        QFETCH(QString, recorded);
        Fx->Answer_Yes = true;
        FBootTCP->show();
        QVERIFY(QTest::qWaitForWindowExposed(FBootTCP));
        Type_Address(checked);
        Ping_And_Answer();
        QVERIFY(!Line().isEmpty());
        Shot(QStringLiteral("address-page"));
        Type_Address(edited);
        QVERIFY(Line().isEmpty());
        QVERIFY(!FBootTCP->Learnt_Identity());
        QVERIFY(FBootTCP->Device_Found());
        QCOMPARE(W<QLabel>("LPing")->text(), Lang(Text::Device_Found));
        Click("Btn_Next");
        QVERIFY(Fx->Boxes.isEmpty());
        QVERIFY(W<QWidget>("Btn_Update")->isVisible());
        QCOMPARE(Last_IP_Address, edited);
        Shot(QStringLiteral("options-page"));
        Click("Btn_Update");
        QTRY_VERIFY_WITH_TIMEOUT(!FBootTCP->Verify_Running(), 30000);
        QCOMPARE(!Fx->Boxes.isEmpty() && Fx->Boxes.first().Kind == MsgBox::Kind::Question, asked);
        if (asked)
            QVERIFY(Fx->Boxes.first().Text.startsWith(QStringLiteral("The device at ") + edited));
        QVERIFY(QFile::exists(Marker()));
        // The identity recorded is the one asked at Execute, of the edited address.
        THistory history;
        QString error;
        QVERIFY2(Read_History(Path_Project, &history, &error), qPrintable(error));
        QJsonObject identity;
        for (const QJsonObject &r : history.Records)
            if (r.value(QStringLiteral("event")).toString() == History_Event::Update_Started)
                identity = r.value(QStringLiteral("identity")).toObject();
        QCOMPARE(identity.value(QStringLiteral("address")).toString(), edited);
        QCOMPARE(QStringLiteral("%1 %2")
                     .arg(identity.value(QStringLiteral("device_instance")).toInteger())
                     .arg(identity.value(QStringLiteral("device_name")).toString()),
                 recorded);
        FBootTCP->close();
    }

    // The question at Execute is a short wait that Escape ends: the update does
    // not go ahead then.
    void escapeEndsTheQuestionAtExecute() {
        FBootTCP->show();
        FBootTCP->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FBootTCP));
        Type_Address(QStringLiteral("127.0.0.8")); // found by echo, silent to BACnet
        Ping_And_Answer();
        Click("Btn_Next");
        bool pressed = false;
        QTimer::singleShot(150, FBootTCP, [&] {
            pressed = W<QLabel>("L_Update_Running")->isVisible();
            QTest::keyClick(FBootTCP, Qt::Key_Escape);
        });
        Click("Btn_Update");
        QVERIFY(pressed); // it was waiting, its seconds beside Execute
        QVERIFY(!QFile::exists(Marker()));
        QVERIFY(Fx->Boxes.isEmpty());
        QVERIFY(FBootTCP->isVisible()); // Escape ended the wait, not the dialog
        QVERIFY(!W<QLabel>("L_Update_Running")->isVisible());
        FBootTCP->close();
    }

    // The identity asked at Execute is current: a device that has stopped
    // answering since the check is not taken for the one that answered then.
    void identityAskedAtExecuteIsCurrent() {
        Fx->Answer_Yes = false;
        FBootTCP->show();
        QVERIFY(QTest::qWaitForWindowExposed(FBootTCP));
        Type_Address(QStringLiteral("127.0.0.6"));
        Ping_And_Answer();
        QVERIFY(FBootTCP->Learnt_Identity());
        Click("Btn_Next");
        // The device goes silent before Execute: nobody answers at .8 either.
        Last_IP_Address = QStringLiteral("127.0.0.8");
        Click("Btn_Update");
        QTRY_VERIFY_WITH_TIMEOUT(!FBootTCP->Verify_Running(), 30000);
        QVERIFY(!FBootTCP->Learnt_Identity());
        QVERIFY(Fx->Boxes.isEmpty()); // no question about the device of minutes ago
        QVERIFY(QFile::exists(Marker()));
        FBootTCP->close();
    }

    // "Device Found!" comes at the end of the check, not after the question; the
    // grey line says the device is being asked; the dialog takes input meanwhile;
    // Execute with the question open waits for it, the seconds beside it.
    void questionNeverBlocks() {
        Fx->Answer_Yes = false;
        FBootTCP->show();
        QVERIFY(QTest::qWaitForWindowExposed(FBootTCP));
        Type_Address(QStringLiteral("127.0.0.8")); // found by echo, silent to BACnet
        Ping();
        QVERIFY(FBootTCP->Question_Running());
        QCOMPARE(Line(), Lang(Text::Bacnet_Asking));
        // Busy, but taking input (not the wait cursor of a blocked wait).
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        Click("Btn_Next"); // taken at once
        QVERIFY(W<QWidget>("Btn_Update")->isVisible());
        QVERIFY(FBootTCP->Question_Running());
        QStringList waits;
        QTimer sampler;
        sampler.setInterval(20);
        connect(&sampler, &QTimer::timeout, [&] {
            auto *running = W<QLabel>("L_Update_Running");
            if (running->isVisible()) waits << running->text();
        });
        sampler.start();
        Click("Btn_Update");
        sampler.stop();
        QVERIFY(!FBootTCP->Question_Running());
        QVERIFY(!waits.isEmpty());
        QCOMPARE(waits.first(), Lang(Text::Bacnet_Waiting).arg(0));
        QVERIFY(QFile::exists(Marker())); // then the tool ran, with no identity
        QVERIFY(!QGuiApplication::overrideCursor());
        FBootTCP->close();
    }

    // With no settings file the device is asked on 47808 (the default port, not
    // the image's placeholder).
    void noSettingsFileAsksTheDefaultPort() {
        Project_Name = QStringLiteral("Plant9");
        Path_Project = Join_Path(Path_Projects, Project_Name);
        QVERIFY(QDir().mkpath(Path_Project));
        Set_Files();
        QVERIFY(!QFile::exists(File_ParGen));
        FBootTCP->show();
        QVERIFY(QTest::qWaitForWindowExposed(FBootTCP));
        Type_Address(QStringLiteral("127.0.0.7"));
        Ping_And_Answer();
        QCOMPARE(Line(), QStringLiteral("BACnet device 1203 \"plant3\""));
        QCOMPARE(FBootTCP->Learnt_Identity()->Port, quint16(47808));
        FBootTCP->close();
    }

    // The device's name is text in the line and in its tip, whatever it holds.
    void nameShownAsText() {
        FBootTCP->show();
        QVERIFY(QTest::qWaitForWindowExposed(FBootTCP));
        Type_Address(QStringLiteral("127.0.0.9"));
        Ping_And_Answer();
        const QString line = QStringLiteral("BACnet device 1209 \"%1\"").arg(Markup_Name());
        auto *label = W<QLabel>("L_Bacnet");
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->toolTip(), Qt::convertFromPlainText(line, Qt::WhiteSpaceNoWrap));
        QTextDocument shown;
        shown.setHtml(label->toolTip());
        QCOMPARE(shown.toPlainText(), line);
        QVERIFY(!label->toolTip().contains(QStringLiteral("<img")));
        FBootTCP->close();
    }

    // After the update tool ends with status 0 the dialog verifies the router at
    // the address the configuration plans: the seconds beside Execute meanwhile
    // (input blocked, as during the tool's wait), then one outcome under the
    // options, in the history too. A tool that fails leads to no verification.
    void verifyAfterUpdate_data() {
        QTest::addColumn<QString>("settings");  // the open configuration's plan
        QTest::addColumn<QString>("flashed");   // the address typed and flashed
        QTest::addColumn<QString>("tool");      // how the update tool ends
        QTest::addColumn<QString>("result");    // "update-verified" result ("": none)
        QTest::addColumn<QStringList>("lines"); // L_Verify
        QTest::newRow("another instance answers, the old address too")
            << "ip=127.0.0.6 inst=1205 name=plant5"
            << "127.0.0.9"
            << "exit 0"
            << "different"
            << QStringList{QStringLiteral("Verified: not as planned"),
                           QStringLiteral("Device Instance: planned 1205, device 1207"),
                           QStringLiteral("BACnet Device Name: planned plant5, device plant7")};
        QTest::newRow("never comes back")
            << "ip=127.0.0.8 inst=1208 name=plant8"
            << "127.0.0.8"
            << "exit 0"
            << "not-back" << QStringList{QStringLiteral("The router did not come back within 1 s")};
        QTest::newRow("the tool ends with status 3") << "ip=127.0.0.6 inst=1207 name=plant7"
                                                     << "127.0.0.8"
                                                     << "exit 3"
                                                     << "" << QStringList{};
        QTest::newRow("settings file unreadable")
            << ""
            << "127.0.0.8"
            << "exit 0"
            << "not-possible"
            << QStringList{QStringLiteral("Verification not possible: Cannot read ")};
    }
    void verifyAfterUpdate() {
        QFETCH(QString, settings);
        QFETCH(QString, flashed);
        QFETCH(QString, tool);
        QFETCH(QString, result);
        QFETCH(QStringList, lines);
        Open_Configuration(QStringLiteral("Plant5"), settings);
        if (settings.isEmpty()) QVERIFY(Write_File(File_ParGen, "<not xml"));
        Write_Tool(tool);
        FBootTCP->show();
        QVERIFY(QTest::qWaitForWindowExposed(FBootTCP));
        Type_Address(flashed);
        Ping_And_Answer();
        Click("Btn_Next");

        // What stands beside Execute while the dialog waits, and whether input is
        // blocked then.
        QStringList waits;
        bool blocked = true;    // during the tool's wait
        bool takesInput = true; // during the verification
        bool flagged = false;   // Verify_Running() while the seconds of the verification stand
        QTimer sampler;
        sampler.setInterval(20);
        connect(&sampler, &QTimer::timeout, [&] {
            auto *running = W<QLabel>("L_Update_Running");
            if (!running->isVisible()) return;
            if (running->text().startsWith(QStringLiteral("Verifying")))
                takesInput = takesInput && !TBusy_Input_Block::Active();
            else
                blocked = blocked && TBusy_Input_Block::Active();
            if (waits.contains(running->text())) return;
            waits << running->text();
            if (!running->text().startsWith(QStringLiteral("Verifying"))) return;
            flagged = FBootTCP->Verify_Running();
            if (waits.filter(QStringLiteral("Verifying")).size() == 1)
                Shot(QStringLiteral("verifying-") + QString::fromLatin1(QTest::currentDataTag()));
        });
        sampler.start();
        Click("Btn_Update");
        QTRY_VERIFY_WITH_TIMEOUT(!FBootTCP->Verify_Running(), 30000);
        sampler.stop();
        QVERIFY(QFile::exists(Marker()));
        QVERIFY(blocked);
        QVERIFY(takesInput);
        QVERIFY(!W<QLabel>("L_Update_Running")->isVisible());
        // The tool's outcome is back beside Execute; its "Ended normally" is green
        // only beside a router found as planned, never beside a red outcome.
        QVERIFY(W<QLabel>("L_Update_Result")->isVisible());
        if (!result.isEmpty() && result != QLatin1String("as-planned"))
            QVERIFY(W<QLabel>("L_Update_Result")->palette().color(QPalette::WindowText) !=
                    QColor(0, 128, 0));
        auto *shown = W<QLabel>("L_Verify");
        const QList<QJsonObject> records = Verified_Records();
        if (result.isEmpty()) {
            for (const QString &w : std::as_const(waits))
                QVERIFY2(!w.startsWith(QStringLiteral("Verifying")), qPrintable(w));
            QVERIFY(!FBootTCP->Last_Verification());
            QVERIFY(!shown->isVisible());
            QVERIFY(records.isEmpty());
            QCOMPARE(FBootTCP->size(), QSize(350, 233));
            FBootTCP->close();
            return;
        }
        QVERIFY(FBootTCP->Last_Verification());
        QVERIFY(shown->isVisible());
        if (!settings.isEmpty()) QVERIFY(flagged);
        // The planned address is asked, the seconds counting from 0.
        if (!settings.isEmpty()) {
            const QString address = settings.section(u' ', 0, 0).section(u'=', 1);
            QCOMPARE(waits.filter(QStringLiteral("Verifying")).value(0),
                     Lang(Text::Verify_Running).arg(address, QStringLiteral("0")));
        }
        const QStringList got = Shown_Verification();
        QVERIFY2(got.size() >= lines.size(), qPrintable(shown->text()));
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(got.at(i).startsWith(lines.at(i)), qPrintable(shown->text()));
        QCOMPARE(shown->palette().color(QPalette::WindowText),
                 result == QLatin1String("as-planned") ? QColor(0, 128, 0) : QColor(255, 0, 0));
        // The window has grown to hold every line, the button bar at its foot.
        auto *bar = W<QWidget>("P_Button");
        QCOMPARE(shown->height(), shown->heightForWidth(shown->width()));
        QVERIFY(shown->geometry().bottom() < bar->y());
        QVERIFY(W<QWidget>("CB_Read_Conf")->geometry().bottom() < shown->y());
        QCOMPARE(bar->geometry().bottom() + 1, FBootTCP->height());
        QCOMPARE(FBootTCP->width(), 350);

        QCOMPARE(records.size(), 1);
        const QJsonObject &r = records.first();
        QCOMPARE(r.value(QStringLiteral("result")).toString(), result);
        QCOMPARE(r.value(QStringLiteral("flashed_address")).toString(), flashed);
        QCOMPARE(r.value(QStringLiteral("waited_seconds")).toInt(), 1);
        if (result == QLatin1String("different")) {
            QCOMPARE(r.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.0.6"));
            QCOMPARE(r.value(QStringLiteral("old_address_answers")), QJsonValue(true));
            QVERIFY2(got.contains(QStringLiteral("The old address 127.0.0.9 still answers")),
                     qPrintable(shown->text()));
            const QJsonArray values = r.value(QStringLiteral("values")).toArray();
            QCOMPARE(values.at(0)[QStringLiteral("key")].toString(),
                     QStringLiteral("device_instance"));
            QCOMPARE(values.at(0)[QStringLiteral("device")].toString(), QStringLiteral("1207"));
            QCOMPARE(values.at(0)[QStringLiteral("same")].toBool(), false);
        } else if (result == QLatin1String("not-possible")) {
            QVERIFY(r.value(QStringLiteral("why")).toString().contains(File_ParGen));
        } else {
            QVERIFY(!r.value(QStringLiteral("why")).toString().isEmpty());
        }
        Shot(QStringLiteral("verify-") + QString::fromLatin1(QTest::currentDataTag()));

        // Shown in the language picked meanwhile, the window grown to hold it.
        QVERIFY(Use_Shipped_Language(QStringLiteral("Deutsch")));
        const QStringList german = Shown_Verification();
        if (result == QLatin1String("different")) {
            QCOMPARE(german.value(0), QStringLiteral("Gepr\u00fcft: nicht wie geplant"));
            QCOMPARE(german.value(1),
                     QStringLiteral("Ger\u00e4teinstanz: geplant 1205, Ger\u00e4t 1207"));
        } else if (result == QLatin1String("not-back")) {
            QCOMPARE(german.value(0), QStringLiteral("Der Router war nach 1 s nicht wieder da"));
            // The tool's outcome beside Execute speaks German too.
            QCOMPARE(W<QLabel>("L_Update_Result")->text(), Lang(Text::Updater_Ended_Ok));
            QVERIFY(Lang(Text::Updater_Ended_Ok) != English_Text(Text::Updater_Ended_Ok));
        } else {
            QVERIFY2(
                german.value(0).startsWith(QStringLiteral("Pr\u00fcfung nicht m\u00f6glich: ")),
                qPrintable(german.value(0)));
        }
        QCOMPARE(shown->height(), shown->heightForWidth(shown->width()));
        QCOMPARE(bar->geometry().bottom() + 1, FBootTCP->height());
        Shot(QStringLiteral("verify-de-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(Use_Shipped_Language(QStringLiteral("English")));

        // Another update takes it away; one that fails is not verified.
        Write_Tool(QStringLiteral("exit 3"));
        Click("Btn_Update");
        QVERIFY(!FBootTCP->Last_Verification());
        QVERIFY(!shown->isVisible());
        QCOMPARE(FBootTCP->size(), QSize(350, 233));
        QCOMPARE(bar->y(), 193);
        QCOMPARE(Verified_Records().size(), 1);

        // The next opening starts without it, at the dialog's own size.
        FBootTCP->close();
        FBootTCP->show();
        QVERIFY(QTest::qWaitForWindowExposed(FBootTCP));
        QVERIFY(!FBootTCP->Last_Verification());
        QVERIFY(!shown->isVisible());
        QCOMPARE(FBootTCP->size(), QSize(350, 233));
        QCOMPARE(bar->y(), 193);
        FBootTCP->close();
    }

    // The verification after a good update takes input: its seconds count beside
    // Execute, and Cancel, Escape or the close box stops it at once as "Verification
    // stopped", recorded so; Execute waits meanwhile.
    void verificationStops_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close";
    }
    void verificationStops() {
        QFETCH(QString, how);
        Open_Configuration(QStringLiteral("Plant5"),
                           QStringLiteral("ip=127.0.0.5 inst=1205 name=plant5"));
        FBootTCP->Verify_Wait_Seconds = 60; // nothing answers at .5
        FBootTCP->show();
        FBootTCP->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FBootTCP));
        Type_Address(QStringLiteral("127.0.0.7"));
        Ping_And_Answer();
        Click("Btn_Next");
        Click("Btn_Update");
        QVERIFY(FBootTCP->Verify_Running());
        QVERIFY(!TBusy_Input_Block::Active());
        auto *running = W<QLabel>("L_Update_Running");
        QTRY_COMPARE(
            running->text(),
            Lang(Text::Verify_Running).arg(QStringLiteral("127.0.0.5"), QStringLiteral("1")));
        auto *stop = W<TLbButton>("Btn_Stop");
        QVERIFY(stop->isVisible());
        QVERIFY(stop->hasFocus());
        QVERIFY(!W<QWidget>("Btn_Update")->isEnabled());
        Shot(QStringLiteral("verify-running"));
        if (how == QLatin1String("cancel")) {
            QVERIFY(Use_Shipped_Language(QStringLiteral("Deutsch")));
            QTRY_VERIFY(running->text().startsWith(QStringLiteral("Pr")));
            Shot(QStringLiteral("verify-running-de"));
            QVERIFY(Use_Shipped_Language(QStringLiteral("English")));
        }
        QElapsedTimer clock;
        clock.start();
        if (how == QLatin1String("cancel"))
            Click("Btn_Stop");
        else if (how == QLatin1String("escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            FBootTCP->windowHandle()->close();
        QVERIFY(!FBootTCP->Verify_Running());
        // Stopped, not run out: its wait is 60 s (a bound well below that, so a
        // loaded machine does not make the check fail).
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(FBootTCP->isVisible(), how != QLatin1String("close"));
        QVERIFY(FBootTCP->Last_Verification());
        QVERIFY(FBootTCP->Last_Verification()->Cancelled);
        if (how != QLatin1String("close")) {
            QCOMPARE(W<QLabel>("L_Verify")->text().section(u'\n', 0, 0),
                     Lang(Text::Verify_Stopped));
            QVERIFY(!stop->isVisible());
            QVERIFY(W<QWidget>("Btn_Update")->isEnabled());
            Shot(QStringLiteral("verify-stopped"));
            QVERIFY(Use_Shipped_Language(QStringLiteral("Deutsch")));
            QCOMPARE(W<QLabel>("L_Verify")->text().section(u'\n', 0, 0),
                     Lang(Text::Verify_Stopped));
            Shot(QStringLiteral("verify-stopped-de"));
            QVERIFY(Use_Shipped_Language(QStringLiteral("English")));
        }
        const QList<QJsonObject> records = Verified_Records();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().value(QStringLiteral("result")).toString(),
                 QStringLiteral("not-possible"));
        QCOMPARE(records.first().value(QStringLiteral("why")).toString(),
                 QStringLiteral("stopped by the user"));
        FBootTCP->close();
    }

    // A router of the independent stack that carries the configuration's values in
    // its Network Port objects (or deliberately others, or none), and one that
    // restarts at the planned address after the update.
    void verifyRouter_data() {
        QTest::addColumn<QString>("settings");   // the open configuration's plan
        QTest::addColumn<QJsonObject>("device"); // the router, on top of the plan
        QTest::addColumn<QString>("flashed");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("lines");
        const QString plan =
            QStringLiteral("inst=4021 name=plant21 mask=255.255.255.0 gw=127.0.0.254 "
                           "ipnet=21 mstpnet=2021 mac=12 baud=2 mm=64 mif=3");
        QTest::newRow("as planned")
            << QStringLiteral("ip=127.0.0.21 ") + plan << QJsonObject{} << "127.0.0.21"
            << "as-planned" << QStringList{QStringLiteral("Verified: as planned")};
        // The image holds 255.255.255.255 for no gateway, the router says 0.0.0.0.
        QTest::newRow("no gateway planned")
            << QStringLiteral("ip=127.0.0.26 ") +
                   QString(plan).remove(QStringLiteral("gw=127.0.0.254 "))
            << QJsonObject{} << "127.0.0.26"
            << "as-planned" << QStringList{QStringLiteral("Verified: as planned")};
        QTest::newRow("baud and mask differ")
            << QStringLiteral("ip=127.0.0.24 ") + plan
            << QJsonObject{{QStringLiteral("differ"), QJsonObject{{QStringLiteral("subnet_mask"),
                                                                   QStringLiteral("255.255.0.0")},
                                                                  {QStringLiteral("baud"), 9600}}}}
            << "127.0.0.24"
            << "different"
            << QStringList{QStringLiteral("Verified: not as planned"),
                           QStringLiteral("SUBNET Mask: planned 255.255.255.0, device 255.255.0.0"),
                           QStringLiteral("Baudrate: planned 38400, device 9600")};
        QTest::newRow("no Network Port objects")
            << QStringLiteral("ip=127.0.0.25 ") + plan
            << QJsonObject{{QStringLiteral("networkPorts"), false},
                           {QStringLiteral("deviceMaxMaster"), 64},
                           {QStringLiteral("deviceMaxInfoFrames"), 3}}
            << "127.0.0.25"
            << "incomplete" << QStringList{QStringLiteral("Verified in part")};
        QTest::newRow("comes back at the planned address")
            << QStringLiteral("ip=127.0.0.23 ") + plan
            << QJsonObject{{QStringLiteral("address"), QStringLiteral("127.0.0.22")},
                           {QStringLiteral("restart"),
                            QJsonObject{{QStringLiteral("afterMs"), 0},
                                        {QStringLiteral("silentMs"), 2500},
                                        {QStringLiteral("address"), QStringLiteral("127.0.0.23")}}}}
            << "127.0.0.22"
            << "as-planned" << QStringList{QStringLiteral("Verified: as planned")};
    }
    void verifyRouter() {
        QFETCH(QString, settings);
        QFETCH(QJsonObject, device);
        QFETCH(QString, flashed);
        QFETCH(QString, result);
        QFETCH(QStringList, lines);
        Open_Configuration(QStringLiteral("Plant21"), settings);
        device.insert(QStringLiteral("parGen"), File_ParGen);
        TPeer router;
        QVERIFY2(router.Start({device}), qPrintable(router.Problem));
        FBootTCP->Verify_Wait_Seconds = 10; // the restart takes 2.5 s
        FBootTCP->show();
        QVERIFY(QTest::qWaitForWindowExposed(FBootTCP));
        Type_Address(flashed);
        Ping_And_Answer();
        Click("Btn_Next");
        Click("Btn_Update");
        QTRY_VERIFY_WITH_TIMEOUT(!FBootTCP->Verify_Running(), 30000);
        QVERIFY(QFile::exists(Marker()));
        QVERIFY(Fx->Boxes.isEmpty());
        auto *shown = W<QLabel>("L_Verify");
        QVERIFY(shown->isVisible());
        const QStringList got = Shown_Verification();
        QCOMPARE(got.mid(0, lines.size()), lines);
        // Green as planned, orange when only something could not be read, red for
        // a real difference.
        const QColor colour = result == QLatin1String("as-planned")   ? QColor(0, 128, 0)
                              : result == QLatin1String("incomplete") ? QColor(192, 96, 0)
                                                                      : QColor(255, 0, 0);
        QCOMPARE(shown->palette().color(QPalette::WindowText), colour);
        if (result == QLatin1String("as-planned")) QCOMPARE(got.size(), 1);
        // Every value whole in its column (the table scrolls sideways, never cuts);
        // a gateway the same on both sides reads the same on both sides.
        auto *table = W<QTableWidget>("T_Verify");
        const QFontMetrics metrics(table->font());
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column = 0; column < 3; ++column) {
                const QString text = table->item(row, column)->text();
                QVERIFY2(metrics.horizontalAdvance(text) < table->columnWidth(column),
                         qPrintable(text));
            }
            if (table->item(row, 0)->text() == Lang(Text::Gateway) &&
                table->item(row, 3)->text() == QLatin1String("="))
                QCOMPARE(table->item(row, 1)->text(), table->item(row, 2)->text());
        }
        const QList<QJsonObject> records = Verified_Records();
        QCOMPARE(records.size(), 1);
        const QJsonObject &r = records.first();
        QCOMPARE(r.value(QStringLiteral("result")).toString(), result);
        QCOMPARE(r.value(QStringLiteral("address")).toString(),
                 settings.section(u' ', 0, 0).section(u'=', 1));
        QCOMPARE(r.value(QStringLiteral("flashed_address")).toString(), flashed);
        if (result == QLatin1String("as-planned")) {
            QCOMPARE(r.value(QStringLiteral("values")).toArray().size(), 12);
            QVERIFY(r.value(QStringLiteral("not_read")).toArray().isEmpty());
        }
        if (result == QLatin1String("incomplete")) {
            // What the device has of its own is compared, the rest named as not read.
            // Apart from the table, in grey: nothing differs.
            auto *unread = W<QLabel>("L_Verify_Not_Read");
            QVERIFY(unread->isVisible());
            QCOMPARE(got.size(), 2);
            QVERIFY2(got.at(1).startsWith(QStringLiteral("Not read: ")), qPrintable(got.at(1)));
            QVERIFY(!got.at(1).contains(QStringLiteral("Max Master")));
            QVERIFY(unread->toolTip().contains(QStringLiteral("not read (")));
            QCOMPARE(unread->palette().color(QPalette::WindowText), QColor(128, 128, 128));
            QCOMPARE(shown->palette().color(QPalette::WindowText), QColor(192, 96, 0));
            auto *table = W<QTableWidget>("T_Verify");
            for (int row = 0; row < table->rowCount(); ++row)
                QCOMPARE(table->item(row, 3)->text(), QStringLiteral("="));
        }
        // The router that moved: nothing answers at the old address any more.
        if (flashed != r.value(QStringLiteral("address")).toString())
            QCOMPARE(r.value(QStringLiteral("old_address_answers")), QJsonValue(false));
        Shot(QStringLiteral("router-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(Use_Shipped_Language(QStringLiteral("Deutsch")));
        Shot(QStringLiteral("router-de-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(Use_Shipped_Language(QStringLiteral("English")));
        FBootTCP->close();
    }

    void cleanupTestCase() { Peer.Stop(); }
};

QTEST_MAIN(TestBacnetDialog)
#include "test_bacnet_dialog.moc"
