// The update dialog asks the found device by BACnet/IP: the grey line under the
// ping result, and the question at Execute when the device answers as another
// configuration of the site. The devices are simulated by an independent stack.
#include "Peer.h"
#include "UiFixture.h"
#include "tool/Tool_Run.h"

#include "dialogs/UBootTCP.h"
#include "image/Icmp.h"
#include "kit/LbButton.h"
#include "lang/ULanguage.h"
#include "projects/History.h"
#include "state/UComon.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

namespace {

class TAnswering_Pinger : public TIcmp_Pinger {
public:
    Reply Echo(const QString &, int, int, QString *) override { return Reply::Answered; }
};

} // namespace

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
        QTRY_VERIFY_WITH_TIMEOUT(!FBootTCP->Question_Running(), 5000);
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

    // The line speaks of the checked address: editing it takes the line, the
    // identity and the check's result away together, so Execute can never run
    // without the question.
    void editingForgetsTheLine() {
        FBootTCP->show();
        QVERIFY(QTest::qWaitForWindowExposed(FBootTCP));
        Type_Address(QStringLiteral("127.0.0.6"));
        Ping_And_Answer();
        QVERIFY(!Line().isEmpty());
        W<QLineEdit>("E_IP4")->setText(QStringLiteral("7"));
        W<QLineEdit>("E_IP4")->setText(QStringLiteral("6")); // back to the same digits
        QVERIFY(Line().isEmpty());
        QVERIFY(!FBootTCP->Learnt_Identity());
        QCOMPARE(W<QLabel>("LPing")->text(), QString());
        Click("Btn_Next");
        QCOMPARE(Fx->Last_Box_Text(), Lang(Text::Device_Not_In_Network));
        // A new check asks again, and Execute asks as before.
        Ping_And_Answer();
        QVERIFY(FBootTCP->Learnt_Identity());
        Click("Btn_Next");
        Click("Btn_Update");
        QCOMPARE(Fx->Boxes.last().Kind, MsgBox::Kind::Question);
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

    void cleanupTestCase() { Peer.Stop(); }
};

QTEST_MAIN(TestBacnetDialog)
#include "test_bacnet_dialog.moc"
