// The history the windows write, silently: the settings dialog's OK, Step 3's
// image and the update tool's run (ending with 0, with 7, outliving the wait,
// not starting), and a history that cannot be written, told once in one box
// while the save itself goes through.
#include "UiFixture.h"

#include "comm/ParGenFile.h"
#include "dialogs/UBootTCP.h"
#include "dialogs/UParGen.h"
#include "history/History.h"
#include "lang/ULanguage.h"
#include "main/Forms.h"
#include "main/UVelmoroFirmWare.h"
#include "state/UComon.h"
#include "update/Icmp.h"
#include "update/Updater.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

#include <csignal>

namespace {

QByteArray Read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString Sha(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

class TestHistoryWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<TUi_Fixture> Fx;

    QList<QJsonObject> Records() {
        THistory history;
        QString error;
        if (!Read_History(Path_Project, &history, &error)) qWarning("%s", qPrintable(error));
        return history.Records;
    }
    template <class T> T *W(QWidget *window, const char *name) { return Control<T>(window, name); }
    // The settings dialog: opened, one field changed, OK.
    void Save_Settings(const char *field, const QString &text) {
        FParGen->show();
        QVERIFY(QTest::qWaitForWindowExposed(FParGen));
        if (field) W<QLineEdit>(FParGen, field)->setText(text);
        W<QAbstractButton>(FParGen, "Btn_OK")->click();
        QVERIFY(!FParGen->isVisible());
    }
    QString Write_Tool(const QString &body) {
        const QString path = Fx->App_Folder() + QStringLiteral("/TCP_40913_Update.exe");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the stand-in tool");
        f.write("#!/bin/sh\n" + body.toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Step 3 from the main window: the image is built, the dialog finds the device
    // (every request answered) and Execute runs the tool with `ticks`.
    void Update(const QList<bool> &ticks = {true, true, true, true}) {
        Set_Pinger(std::make_unique<TAnswering_Pinger>());
        bool done = false;
        TModal_Guard guard([&](QDialog *dialog) {
            if (dialog == FBootTCP) {
                const QStringList parts{QStringLiteral("127"), QStringLiteral("0"),
                                        QStringLiteral("0"), QStringLiteral("1")};
                for (int i = 0; i < 4; ++i)
                    W<QLineEdit>(FBootTCP, QByteArray("E_IP" + QByteArray::number(i + 1)))
                        ->setText(parts.at(i));
                W<QAbstractButton>(FBootTCP, "Btn_Ping")->click();
                QTRY_VERIFY(!FBootTCP->Check_Running()); // the check runs in its own thread
                W<QAbstractButton>(FBootTCP, "Btn_Next")->click();
                const char *boxes[] = {"CB_Firmware", "CB_Read_Firm", "CB_Conf", "CB_Read_Conf"};
                for (int i = 0; i < 4; ++i)
                    W<QCheckBox>(FBootTCP, boxes[i])->setChecked(ticks.at(i));
                W<QAbstractButton>(FBootTCP, "Btn_Update")->click();
                // The verification after a good run ends by itself.
                QTRY_VERIFY_WITH_TIMEOUT(!FBootTCP->Verify_Running(), 30000);
                done = true;
            }
            dialog->close();
        });
        FVelmoroFirmWare->Update_Device();
        QVERIFY(done);
    }

private Q_SLOTS:
    void init() {
        Fx = std::make_unique<TUi_Fixture>(
            [](const QString &app) { QDir(app).mkpath(QStringLiteral("PROJECTS/Plant1/bin")); });
        Project_Name = QStringLiteral("Plant1");
        Path_Project = Join_Path(Path_Projects, Project_Name);
        Set_Files();
        Updater_Limit_Ms = 150000;
        // After a tool that ends with status 0 the router is verified at its planned
        // address, where nothing answers here: it is waited for this long.
        FBootTCP->Verify_Wait_Seconds = 1;
    }
    void cleanup() {
        Set_Pinger(nullptr);
        Updater_Limit_Ms = 150000;
        Fx.reset();
    }

    // OK records what changed and keeps the file it replaced; OK without a change
    // records nothing. No box is shown for any of it.
    void settingsSaved() {
        Save_Settings("E_BACnet_Dev_Ide", QStringLiteral("1001"));
        const QByteArray first = Read(File_ParGen);
        Save_Settings("E_BACnet_Dev_Ide", QStringLiteral("1007"));
        Save_Settings(nullptr, {});
        const QList<QJsonObject> r = Records();
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[1].value(QStringLiteral("event")).toString(), QStringLiteral("settings-saved"));
        QCOMPARE(r[1].value(QStringLiteral("program")).toString(), QStringLiteral("rk40913 1.005"));
        const QJsonArray changes = r[1].value(QStringLiteral("changes")).toArray();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0][QStringLiteral("key")].toString(),
                 QStringLiteral("BACnet_IP_Dev_Instance"));
        QCOMPARE(changes[0][QStringLiteral("old")].toString(), QStringLiteral("1001"));
        QCOMPARE(changes[0][QStringLiteral("new")].toString(), QStringLiteral("1007"));
        QCOMPARE(Read(Path_Project + u'/' + r[1].value(QStringLiteral("kept")).toString()), first);
        QCOMPARE(History_Gist(r[1]).section(QLatin1String(" ("), 0, 0),
                 QStringLiteral("device_instance 1001 -> 1007"));
        QVERIFY(Fx->Boxes.isEmpty());
    }

    // Step 3 records the image it built and hands over, and how the tool ended.
    void update_data() {
        QTest::addColumn<QString>("tool"); // the stand-in's body, or empty for no tool
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<QList<bool>>("ticks");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QJsonValue>("exitCode");
        QTest::addColumn<bool>("timedOut");
        QTest::newRow("exits 0") << "exit 0" << 150000 << QList<bool>{true, true, true, true}
                                 << "FW FR PW PR" << QJsonValue(0) << false;
        QTest::newRow("exits 7") << "sleep 0.2; exit 7" << 150000
                                 << QList<bool>{true, false, false, true} << "FW NO NO PR"
                                 << QJsonValue(7) << false;
        QTest::newRow("outlives the wait")
            << "echo $$ > \"$(dirname \"$0\")/pid.txt\"; exec sleep 30" << 400
            << QList<bool>{false, false, true, false} << "NO NO PW NO" << QJsonValue() << true;
        QTest::newRow("does not start") << "" << 150000 << QList<bool>{true, true, true, true}
                                        << "FW FR PW PR" << QJsonValue() << false;
    }
    void update() {
        QFETCH(QString, tool);
        QFETCH(int, limitMs);
        QFETCH(QList<bool>, ticks);
        QFETCH(QString, options);
        QFETCH(QJsonValue, exitCode);
        QFETCH(bool, timedOut);
        if (!tool.isEmpty()) Write_Tool(tool);
        Updater_Limit_Ms = limitMs;
        Update(ticks);
        if (timedOut) { // the tool left running is ended here
            const QString pidFile = Fx->App_Folder() + QStringLiteral("/pid.txt");
            QTRY_VERIFY(Read(pidFile).trimmed().toInt() > 0);
            QCOMPARE(::kill(pid_t(Read(pidFile).trimmed().toInt()), SIGKILL), 0);
        }

        const QByteArray image = Read(Path_Project + QStringLiteral("/bin/bank.bin"));
        QCOMPARE(image.size(), 2048);
        const QList<QJsonObject> r = Records();
        // A tool that ended with status 0 is followed by the router's verification.
        const bool verified = exitCode == QJsonValue(0);
        QCOMPARE(r.size(), verified ? 4 : 3);
        QCOMPARE(r[0].value(QStringLiteral("event")).toString(), QStringLiteral("image-built"));
        QCOMPARE(r[0].value(QStringLiteral("sha256")).toString(), Sha(image));
        QCOMPARE(r[0].value(QStringLiteral("checksum")).toInteger(),
                 2849); // the image of no settings file
        QCOMPARE(r[1].value(QStringLiteral("event")).toString(), QStringLiteral("update-started"));
        QCOMPARE(r[1].value(QStringLiteral("address")).toString(), QStringLiteral("127.0.0.1"));
        QStringList tokens;
        for (const QJsonValue &v : r[1].value(QStringLiteral("options")).toArray())
            tokens << v.toString();
        QCOMPARE(tokens.join(u' '), options);
        QCOMPARE(r[1].value(QStringLiteral("sha256")).toString(), Sha(image));
        QVERIFY(!r[1].contains(QStringLiteral("identity")));
        if (tool.isEmpty()) {
            // A tool that could not be started is no update that ended: the
            // record says it did not start, and why.
            QCOMPARE(r[2].value(QStringLiteral("event")).toString(),
                     QStringLiteral("update-not-started"));
            QVERIFY(!r[2].contains(QStringLiteral("exit_code")));
            QVERIFY(History_Gist(r[2], r[1]).contains(QStringLiteral("could not be started")));
        } else {
            QCOMPARE(r[2].value(QStringLiteral("event")).toString(),
                     QStringLiteral("update-finished"));
            QCOMPARE(r[2].value(QStringLiteral("exit_code")), exitCode);
            QCOMPARE(r[2].value(QStringLiteral("timed_out")).toBool(), timedOut);
            const double seconds = r[2].value(QStringLiteral("seconds")).toDouble();
            QVERIFY2(seconds >= 0 && seconds < 10, qPrintable(QString::number(seconds)));
            if (timedOut) QVERIFY(seconds >= 0.4);
        }
        if (verified) {
            QCOMPARE(r[3].value(QStringLiteral("event")).toString(),
                     QStringLiteral("update-verified"));
            QCOMPARE(r[3].value(QStringLiteral("flashed_address")).toString(),
                     QStringLiteral("127.0.0.1"));
            QCOMPARE(r[3].value(QStringLiteral("result")).toString(), QStringLiteral("not-back"));
            QCOMPARE(r[3].value(QStringLiteral("waited_seconds")).toInt(), 1);
        }
        if (tool.isEmpty()) {
            QVERIFY(!r[2].value(QStringLiteral("error")).toString().isEmpty());
            QCOMPARE(Fx->Boxes.size(), 1); // the failed start, as before
        } else {
            QVERIFY(!r[2].contains(QStringLiteral("error")));
            // A failed update (a status other than 0, the wait run out) has its box too.
            const bool failed = timedOut || exitCode != QJsonValue(0);
            QCOMPARE(Fx->Boxes.size(), failed ? 1 : 0);
        }
    }

    // A history that cannot be written: every save and update goes through, and
    // one box (once in the run) names the file and the reason.
    void cannotWrite_data() {
        QTest::addColumn<bool>("full");
        QTest::newRow("a folder in its place") << false;
        QTest::newRow("over 16 MiB") << true;
    }
    void cannotWrite() {
        QFETCH(bool, full);
        const QString path = Path_Project + QStringLiteral("/history.jsonl");
        if (full) {
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(History_Max_Bytes));
        } else {
            QVERIFY(QDir().mkdir(path));
        }
        Save_Settings("E_BACnet_Dev_Ide", QStringLiteral("1001"));
        QCOMPARE(Fx->Boxes.size(), 1);
        QCOMPARE(Fx->Boxes[0].Kind, MsgBox::Kind::Error);
        const QString text = Fx->Boxes[0].Text;
        QVERIFY2(text.startsWith(Lang(full ? Text::History_Full : Text::History_Not_Written)),
                 qPrintable(text));
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
        ParGen_Values values;
        QString error;
        QCOMPARE(int(Read_ParGen(File_ParGen, &values, &error)), int(ParGen_Read_Status::Read));
        QCOMPARE(*values[PG_Dev_Instance], QStringLiteral("1001"));

        // Saved again, built and handed over: no second box.
        Save_Settings("E_BACnet_Dev_Ide", QStringLiteral("1007"));
        Write_Tool(QStringLiteral("exit 0"));
        Update();
        QCOMPARE(Fx->Boxes.size(), 1);
        QCOMPARE(QFileInfo(path).isDir(), !full);
        if (full) QCOMPARE(QFileInfo(path).size(), History_Max_Bytes);
    }
};

QTEST_MAIN(TestHistoryWindows)
#include "test_history_windows.moc"
