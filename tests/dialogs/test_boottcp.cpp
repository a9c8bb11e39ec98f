// The device update dialog: address page, connection check, options page and the
// hand-off to the update tool.
//
// The whole test runs in a network namespace of its own where that is allowed
// (root): only its loopback exists there, so not even a name lookup can leave
// this machine.
#include "UiFixture.h"
#include "dialogs/UBootTCP.h"
#include "kit/LbButton.h"
#include "lang/ULanguage.h"
#include "main/Forms.h"
#include "main/UVelmoroFirmWare.h"
#include "state/UComon.h"
#include "update/Icmp.h"
#include "update/Updater.h"

#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Moves this process into a new network namespace with its loopback up.
bool Enter_Own_Network() {
    if (::unshare(CLONE_NEWNET) != 0) return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    ::close(fd);
    return up;
}
bool Own_Network = false;

// True when this process may send ICMP echo requests through a socket.
bool Can_Open_Icmp_Socket() {
    for (int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

struct TEcho_Call {
    QString Host;
    int Size;
    int Timeout;
};

// The requests made, recorded from the check's own thread (which a cancelled
// check leaves running until its request ends) and read from the test's.
class TEcho_Log {
public:
    qsizetype Append(const TEcho_Call &call) {
        QMutexLocker lock(&Mutex);
        Calls.append(call);
        return Calls.size();
    }
    qsizetype size() const {
        QMutexLocker lock(&Mutex);
        return Calls.size();
    }
    QList<TEcho_Call> All() const {
        QMutexLocker lock(&Mutex);
        return Calls;
    }
    void clear() {
        QMutexLocker lock(&Mutex);
        Calls.clear();
    }

private:
    mutable QMutex Mutex;
    QList<TEcho_Call> Calls;
};

// Follows a script, one letter per request: A answered, N not answered, E error;
// the last letter repeats. Every request is recorded; `hook` runs inside each.
class TScripted_Pinger : public TIcmp_Pinger {
public:
    TScripted_Pinger(const QString &script, TEcho_Log *calls, std::function<void()> hook = {})
        : Script(script), Calls(calls), Hook(std::move(hook)) {}
    Reply Echo(const QString &host, int packetSize, int timeoutMs, QString *error) override {
        const qsizetype made = Calls->Append({host, packetSize, timeoutMs});
        if (Hook) Hook();
        const QChar c = Script.at(qMin(made, Script.size()) - 1);
        if (c == QLatin1Char('A')) return Reply::Answered;
        if (c == QLatin1Char('N')) return Reply::Not_Answered;
        if (error) *error = QStringLiteral("scripted failure");
        return Reply::Error;
    }

private:
    QString Script;
    TEcho_Log *Calls;
    std::function<void()> Hook;
};

// Counts the paint events of one widget.
class TPaint_Counter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);

} // namespace

class TestBootTCP : public QObject {
    Q_OBJECT

    std::unique_ptr<TUi_Fixture> Fx;
    TEcho_Log Calls;

    template <typename T> T *W(const char *name) { return Control<T>(FBootTCP, name); }
    QLineEdit *Edit(int n) { return W<QLineEdit>(QByteArray("E_IP" + QByteArray::number(n))); }
    void Click(const char *button) { QTest::mouseClick(W<TLbButton>(button), Qt::LeftButton); }
    // Btn_Update, then the end of the verification that follows a tool ending
    // with status 0 (it runs in the background, the dialog taking input).
    void Execute() {
        Click("Btn_Update");
        QTRY_VERIFY_WITH_TIMEOUT(!FBootTCP->Verify_Running(), 30000);
    }
    // Btn_Ping, then the check's end (it runs in a thread of its own).
    void Ping() {
        Click("Btn_Ping");
        QTRY_VERIFY_WITH_TIMEOUT(!FBootTCP->Check_Running(), 20000);
    }

    void Open() {
        FBootTCP->show();
        QVERIFY(QTest::qWaitForWindowExposed(FBootTCP));
    }
    void Type_Address(const QStringList &parts) {
        for (int i = 0; i < 4; ++i)
            Edit(i + 1)->setText(parts.at(i));
    }
    QString Edits() {
        QStringList t;
        for (int i = 1; i <= 4; ++i)
            t << Edit(i)->text();
        return t.join(QLatin1Char('|'));
    }
    void Script_Pinger(const QString &script, std::function<void()> hook = {}) {
        Calls.clear();
        Set_Pinger(std::make_unique<TScripted_Pinger>(script, &Calls, std::move(hook)));
    }
    QColor LPing_Colour() { return W<QLabel>("LPing")->palette().color(QPalette::WindowText); }
    bool On_Options_Page() {
        return W<QWidget>("L_Options")->isVisible() && !W<QWidget>("Btn_Next")->isVisible();
    }
    // Address page, a scripted check that finds the device, Next.
    void Go_To_Options(const QStringList &address = {QStringLiteral("127"), QStringLiteral("0"),
                                                     QStringLiteral("0"), QStringLiteral("1")}) {
        Open();
        Type_Address(address);
        // The scripted device answers at whatever address is typed.
        Set_Resolver([](const QString &, quint32 *ipv4, QString *) {
            *ipv4 = 0x7F000001;
            return true;
        });
        Script_Pinger(QStringLiteral("A"));
        Ping();
        Click("Btn_Next");
        QVERIFY(On_Options_Page());
    }
    void Tick(bool fw, bool fr, bool pw, bool pr) {
        W<QCheckBox>("CB_Firmware")->setChecked(fw);
        W<QCheckBox>("CB_Read_Firm")->setChecked(fr);
        W<QCheckBox>("CB_Conf")->setChecked(pw);
        W<QCheckBox>("CB_Read_Conf")->setChecked(pr);
    }
    // The stand-in update tool beside the program: a shell script with `body`.
    QString Write_Tool(const QString &body, bool executable = true) {
        const QString path = Fx->App_Folder() + QStringLiteral("/TCP_40913_Update.exe");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the stand-in tool");
        f.write("#!/bin/sh\n" + body.toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner |
                         (executable ? QFile::ExeOwner : QFile::Permissions()));
        return path;
    }
    QStringList Read_Lines(const QString &path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<no file %1>").arg(path)};
        QString text = QString::fromUtf8(f.readAll());
        if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
        return text.split(QLatin1Char('\n'));
    }

private Q_SLOTS:
    void init() {
        // No lookup ever reaches the machine's resolver: a test that wants a name
        // found installs a resolver of its own.
        Set_Resolver([](const QString &, quint32 *, QString *error) {
            *error = QStringLiteral("no resolver in this test");
            return false;
        });
        Fx = std::make_unique<TUi_Fixture>();
        Updater_Limit_Ms = 150000;
        // After a tool that ends with status 0 the router is verified at its planned
        // address, where nothing answers here: it is waited for this long.
        FBootTCP->Verify_Wait_Seconds = 1;
    }
    void cleanup() {
        Set_Pinger(nullptr);
        Set_Resolver({});
        Updater_Limit_Ms = 150000;
        Fx.reset();
    }

    // Valid_IP, and the edits it fills when the dialog opens (left as they were
    // when it refuses the stored address).
    void validIp_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("parts");
        QTest::newRow("plain") << "10.1.2.3" << true << "10|1|2|3";
        QTest::newRow("blanks around parts") << " 10 . 1 .\t2 .  3 " << true << "10|1|2|3";
        QTest::newRow("leading zeros kept as text") << "010.001.2.3" << true << "010|001|2|3";
        QTest::newRow("range ends") << "0.0.255.255" << true << "0|0|255|255";
        QTest::newRow("three parts") << "10.1.2" << false << "";
        QTest::newRow("five parts") << "10.1.2.3.4" << false << "";
        QTest::newRow("above 255") << "256.1.1.1" << false << "";
        QTest::newRow("negative") << "10.-1.2.3" << false << "";
        QTest::newRow("letters") << "a.b.c.d" << false << "";
        QTest::newRow("empty part") << "10..2.3" << false << "";
        QTest::newRow("empty") << "" << false << "";
    }
    void validIp() {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QFETCH(QString, parts);
        QString p1, p2, p3, p4;
        QCOMPARE(TFBootTCP::Valid_IP(address, p1, p2, p3, p4), valid);
        if (valid) QCOMPARE(QStringList({p1, p2, p3, p4}).join(QLatin1Char('|')), parts);

        Type_Address({QStringLiteral("x1"), QStringLiteral("x2"), QStringLiteral("x3"),
                      QStringLiteral("x4")});
        Last_IP_Address = address;
        Open();
        QCOMPARE(Edits(), valid ? parts : QStringLiteral("x1|x2|x3|x4"));
    }

    void addressPageOnOpening() {
        QCOMPARE(Edits(), QStringLiteral("0|0|0|0")); // before the first filling
        W<QLabel>("LPing")->setText(QStringLiteral("old result"));
        Last_IP_Address = QStringLiteral("192.168.2.205");
        Open();

        QCOMPARE(FBootTCP->size(), QSize(350, 233));
        QCOMPARE(FBootTCP->minimumSize(), QSize(350, 233));
        QCOMPARE(FBootTCP->maximumSize(), QSize(350, 233));
        QCOMPARE(FBootTCP->windowTitle(), QStringLiteral("Update Firmware from Etherner (UDP)"));
        QCOMPARE(W<QLabel>("L_SW_Code")->text(), QStringLiteral("RK40913"));
        QCOMPARE(W<QLabel>("L_SW_Desc")->text(), Lang(Text::Update_Caption));
        QCOMPARE(W<QWidget>("P_Title")->geometry(), QRect(0, 0, 350, 69));
        QCOMPARE(W<QWidget>("P_Button")->geometry(), QRect(0, 193, 350, 40));
        QCOMPARE(W<QLabel>("L_IP_Address")->text(),
                 QStringLiteral("Insert the IP Address of  TX40913"));
        QCOMPARE(W<QLabel>("LPing")->text(), QString());
        QCOMPARE(Edits(), QStringLiteral("192|168|2|205"));

        const struct {
            const char *Name;
            int Left, Top;
        } places[] = {{"L_IP_Address", 16, 75}, {"E_IP1", 35, 97},    {"E_IP2", 91, 97},
                      {"E_IP3", 147, 97},       {"E_IP4", 203, 97},   {"Label2", 83, 105},
                      {"Label3", 139, 105},     {"Label4", 195, 105}, {"L_Ping", 16, 136},
                      {"Btn_Ping", 35, 155},    {"LPing", 151, 163},  {"Btn_Cancel", 16, 6}};
        for (const auto &p : places) {
            QWidget *w = W<QWidget>(p.Name);
            QVERIFY2(w->isVisible(), p.Name);
            QCOMPARE(w->pos(), QPoint(p.Left, p.Top));
        }
        QVERIFY(W<QWidget>("Btn_Next")->isVisible());
        QCOMPARE(W<QWidget>("Btn_Next")->y(), 6);
        QCOMPARE(W<QWidget>("Btn_Next")->geometry().right() + 1, 350 - 16);
        for (const char *hidden : {"L_Options", "CB_Firmware", "CB_Read_Firm", "CB_Conf",
                                   "CB_Read_Conf", "Btn_Update", "L_Update_Running"})
            QVERIFY2(!W<QWidget>(hidden)->isVisible(), hidden);

        // The catalogue's texts, entry by entry.
        const struct {
            const char *Name;
            int Entry;
        } texts[] = {{"L_Ping", 59},       {"Btn_Ping", 60},  {"Btn_Cancel", 61},
                     {"Btn_Next", 62},     {"L_Options", 63}, {"CB_Firmware", 64},
                     {"CB_Read_Firm", 65}, {"CB_Conf", 66},   {"CB_Read_Conf", 67},
                     {"Btn_Update", 68}};
        for (const auto &t : texts)
            QCOMPARE(W<QWidget>(t.Name)->property("text").toString(), Lang(Text(t.Entry)));
        for (const char *box : {"CB_Firmware", "CB_Read_Firm", "CB_Conf", "CB_Read_Conf"})
            QVERIFY2(W<QCheckBox>(box)->isChecked(), box);
    }

    void optionsPage() {
        Go_To_Options();
        const struct {
            const char *Name;
            int Left, Top;
        } places[] = {{"L_Options", 16, 75}, {"CB_Firmware", 36, 96},   {"CB_Read_Firm", 56, 119},
                      {"CB_Conf", 36, 142},  {"CB_Read_Conf", 56, 165}, {"Btn_Update", 16, 6}};
        for (const auto &p : places) {
            QWidget *w = W<QWidget>(p.Name);
            QVERIFY2(w->isVisible(), p.Name);
            QCOMPARE(w->pos(), QPoint(p.Left, p.Top));
        }
        for (const char *hidden :
             {"L_IP_Address", "E_IP1", "E_IP2", "E_IP3", "E_IP4", "Label2", "Label3", "Label4",
              "L_Ping", "Btn_Ping", "LPing", "Btn_Cancel", "Btn_Next", "L_Update_Running"})
            QVERIFY2(!W<QWidget>(hidden)->isVisible(), hidden);
    }

    // When the dialog opens, the first octet has the focus with its text
    // selected: typing an address replaces it. Tab into a field selects too.
    void typingReplacesOnOpening() {
        Last_IP_Address = QStringLiteral("192.168.0.5");
        Open();
        FBootTCP->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FBootTCP));
        QTRY_COMPARE(Edit(1)->selectedText(), QStringLiteral("192"));
        QCOMPARE(QApplication::focusWidget(), Edit(1));
        for (const char c : QByteArray("10.213.0.2"))
            QTest::keyClick(QApplication::focusWidget(), c);
        QCOMPARE(Edits(), QStringLiteral("10|213|0|2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), Edit(3));
        QCOMPARE(Edit(3)->selectedText(), QStringLiteral("0"));
    }

    // The keyboard reaches every control of both pages and each shows that it has
    // it; after Next the focus is on a control that is shown.
    void keyboardReachesEveryControl() {
        Go_To_Options();
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus && focus->isVisible());
        QCOMPARE(focus, W<QWidget>("CB_Firmware"));
        QVERIFY(W<QWidget>("Btn_Update")->focusPolicy() & Qt::TabFocus);
        const QStringList faults = Controls_Hiding_Focus(FBootTCP, focus);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // "." moves on from the first three edits and is dropped; E_IP4 takes it.
    void dotFilters() {
        Open();
        FBootTCP->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FBootTCP));
        Type_Address(
            {QStringLiteral(""), QStringLiteral(""), QStringLiteral(""), QStringLiteral("")});
        Edit(1)->setFocus();
        for (const char c : QByteArray("10.1.2.3.4"))
            QTest::keyClick(QApplication::focusWidget(), c);
        QCOMPARE(Edits(), QStringLiteral("10|1|2|3.4"));
        QCOMPARE(QApplication::focusWidget(), Edit(4));

        // Other characters pass unchanged.
        Type_Address(
            {QStringLiteral(""), QStringLiteral(""), QStringLiteral(""), QStringLiteral("")});
        Edit(2)->setFocus();
        QTest::keyClicks(Edit(2), QStringLiteral("a-b "));
        QCOMPARE(Edit(2)->text(), QStringLiteral("a-b "));

        // A next edit that cannot take the focus keeps it where it is.
        Edit(3)->setEnabled(false);
        Edit(2)->setFocus();
        QTest::keyClick(Edit(2), '.');
        QCOMPARE(Edit(2)->text(), QStringLiteral("a-b "));
        QCOMPARE(QApplication::focusWidget(), Edit(2));
    }

    // The check's loop over a scripted pinger, and Next after it.
    void connectionCheck_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("requests"); // -1: not counted
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("found");
        QTest::newRow("answers twice") << "A" << 2 << 69 << true;
        QTest::newRow("answers after a silent request") << "NAA" << 3 << 69 << true;
        QTest::newRow("error at once") << "E" << 1 << 71 << false;
        QTest::newRow("error after an answer") << "AE" << 2 << 71 << false;
        // About 10 s: the loop runs until the overall limit.
        QTest::newRow("never answers") << "N" << -1 << 70 << false;
    }
    void connectionCheck() {
        QFETCH(QString, script);
        QFETCH(int, requests);
        QFETCH(int, entry);
        QFETCH(bool, found);
        Open();
        Type_Address(
            {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")});
        Script_Pinger(script);
        Ping();

        if (requests >= 0) QCOMPARE(Calls.size(), requests);
        QVERIFY(Calls.size() >= 1);
        for (const TEcho_Call &c : Calls.All()) {
            QCOMPARE(c.Host, QStringLiteral("127.0.0.1"));
            QCOMPARE(c.Size, 1024);
            QCOMPARE(c.Timeout, 400);
        }
        QCOMPARE(W<QLabel>("LPing")->text(), Lang(Text(entry)));
        QCOMPARE(LPing_Colour(), found ? Green : Red);
        QCOMPARE(FBootTCP->Device_Found(), found);

        Last_IP_Address = QStringLiteral("unchanged");
        Click("Btn_Next");
        if (found) {
            QVERIFY(Fx->Boxes.isEmpty());
            QVERIFY(On_Options_Page());
            QCOMPARE(Last_IP_Address, QStringLiteral("127.0.0.1"));
        } else {
            QCOMPARE(Fx->Boxes.size(), 1);
            QCOMPARE(Fx->Boxes.last().Kind, MsgBox::Kind::Error);
            QCOMPARE(Fx->Last_Box_Text(), QStringLiteral("Device not found in network"));
            QVERIFY(!On_Options_Page());
            QVERIFY(W<QWidget>("Btn_Ping")->isVisible());
            QCOMPARE(Last_IP_Address, QStringLiteral("unchanged"));
        }
    }

    // The system pinger against this machine's loopback.
    void loopbackDeviceFound() {
        if (!Can_Open_Icmp_Socket()) QSKIP("this user may open no ICMP socket");
        Open();
        Type_Address(
            {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")});
        Ping();
        QCOMPARE(W<QLabel>("LPing")->text(), QStringLiteral("Device Found!"));
        QCOMPARE(LPing_Colour(), Green);
    }

    // The name lookup goes to a resolver of the test's own (never the machine's).
    void unresolvableName() {
        QStringList asked;
        Set_Resolver([&asked](const QString &name, quint32 *, QString *error) {
            asked << name;
            *error = QStringLiteral("no such name");
            return false;
        });
        Open();
        Type_Address({QStringLiteral("no-such-device"), QStringLiteral("rk40913"),
                      QStringLiteral("test"), QStringLiteral("invalid")});
        Ping();
        QCOMPARE(asked, QStringList{QStringLiteral("no-such-device.rk40913.test.invalid")});
        QCOMPARE(W<QLabel>("LPing")->text(), QStringLiteral("Error!!! Check the Ip Address"));
        QCOMPARE(LPing_Colour(), Red);
        Click("Btn_Next");
        QCOMPARE(Fx->Last_Box_Text(), Lang(Text::Device_Not_In_Network));
        QVERIFY(!On_Options_Page());
    }

    // A name is looked up in a thread of its own while the windows go on handling
    // their events; the echo requests then go to the address found.
    void nameLookedUpOffTheWindowThread() {
        std::atomic<bool> windowsRan{false};
        std::atomic<bool> onWindowThread{true};
        Set_Resolver([&](const QString &, quint32 *ipv4, QString *) {
            onWindowThread = QThread::currentThread() == qApp->thread();
            // A slow resolver: it answers once the window thread has handled a
            // timer (or after 3 s, when that thread is blocked in the lookup).
            for (int i = 0; i < 300 && !windowsRan; ++i)
                QThread::msleep(10);
            *ipv4 = 0x7F000005; // 127.0.0.5
            return true;
        });
        Open();
        Type_Address({QStringLiteral("device"), QStringLiteral("site"), QStringLiteral("test"),
                      QStringLiteral("invalid")});
        Script_Pinger(QStringLiteral("A"));
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { windowsRan = true; });
        ticker.start(20);
        Ping();
        QVERIFY(!onWindowThread);
        QVERIFY(windowsRan);
        QCOMPARE(W<QLabel>("LPing")->text(), Lang(Text::Device_Found));
        QCOMPARE(Calls.size(), 2);
        QCOMPARE(Calls.All().first().Host, QStringLiteral("127.0.0.5"));
    }

    // A check starts with no result on screen (the old green "Device Found!" does
    // not stand while a silent address is tried): its seconds count up where the
    // result will stand, in the text colour, with the busy cursor over the dialog;
    // afterwards all is as before.
    void checkShowsItsWait() {
        Open();
        Type_Address(
            {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")});
        Script_Pinger(QStringLiteral("A"));
        Ping();
        QCOMPARE(W<QLabel>("LPing")->text(), Lang(Text::Device_Found));
        QVERIFY(!QGuiApplication::overrideCursor());

        QStringList results;
        QList<Qt::CursorShape> cursors;
        QTimer sampler;
        sampler.setInterval(50);
        connect(&sampler, &QTimer::timeout, [&] {
            if (!FBootTCP->Check_Running()) return;
            results << W<QLabel>("LPing")->text();
            const QCursor *c = QGuiApplication::overrideCursor();
            cursors << (c ? c->shape() : Qt::ArrowCursor);
            QVERIFY(LPing_Colour() != Green && LPing_Colour() != Red);
        });
        sampler.start();
        // Not answered 9 times, then answered twice (the last letter repeats).
        Script_Pinger(QStringLiteral("NNNNNNNNNA"), [] { QThread::msleep(150); });
        Ping();
        sampler.stop();
        QCOMPARE(W<QLabel>("LPing")->text(), Lang(Text::Device_Found));
        QCOMPARE(Calls.size(), 11);
        QVERIFY(!results.isEmpty());
        const QRegularExpression form(QStringLiteral("^Checking\u2026 ([0-9]+) s$"));
        int last = -1;
        for (const QString &r : std::as_const(results)) {
            const QRegularExpressionMatch m = form.match(r);
            QVERIFY2(m.hasMatch(), qPrintable(r));
            QVERIFY(m.captured(1).toInt() >= last);
            last = m.captured(1).toInt();
        }
        QVERIFY(last >= 1); // 11 requests of 150 ms
        // Busy, but taking input (not the wait cursor of a blocked wait).
        for (Qt::CursorShape c : std::as_const(cursors))
            QCOMPARE(c, Qt::BusyCursor);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // The check takes input: Cancel (or Escape) ends it at once with "cancelled"
    // and the dialog stays; typing goes into the edits while the check goes on
    // (Cancel then ends it); the close box ends it and closes the dialog.
    void checkTakesInput_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("typing") << "type";
        QTest::newRow("close box") << "close";
    }
    void checkTakesInput() {
        QFETCH(QString, action);
        Open();
        FBootTCP->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FBootTCP));
        Type_Address(
            {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")});
        // A silent address: about 10 s unless the check is ended. Its second
        // request is held until the test lets it go (or 20 s have passed), so
        // that a check that waited for the request under way would show it.
        struct TGate {
            std::atomic<int> Requests{0};
            std::atomic<bool> Held{false}, Open{false}, Expired{false};
        };
        const auto gate = std::make_shared<TGate>(); // the check's thread may outlive the test
        const auto letGo = qScopeGuard([gate] { gate->Open = true; });
        Script_Pinger(QStringLiteral("N"), [gate] {
            if (++gate->Requests < 2) return;
            gate->Held = true;
            QElapsedTimer held;
            held.start();
            while (!gate->Open && held.elapsed() < 20000)
                QThread::msleep(1);
            if (!gate->Open) gate->Expired = true;
        });
        Click("Btn_Ping");
        QVERIFY(FBootTCP->Check_Running());
        QTRY_VERIFY(gate->Held); // well under way
        if (action == QLatin1String("cancel")) {
            Click("Btn_Cancel");
        } else if (action == QLatin1String("escape")) {
            QTest::keyClick(FBootTCP, Qt::Key_Escape);
        } else if (action == QLatin1String("type")) {
            Edit(4)->setFocus();
            Edit(4)->selectAll();
            QTest::keyClicks(Edit(4), QStringLiteral("2"));
            QCOMPARE(Edit(4)->text(), QStringLiteral("2"));
            QVERIFY(FBootTCP->Check_Running());
            Click("Btn_Cancel");
        } else {
            FBootTCP->windowHandle()->close();
        }
        // At once: nothing waits for the request under way, which is still held.
        QVERIFY(!FBootTCP->Check_Running());
        QVERIFY(!gate->Expired);
        QVERIFY(!FBootTCP->Device_Found());
        QVERIFY(!QGuiApplication::overrideCursor());
        if (action == QLatin1String("close")) {
            QVERIFY(!FBootTCP->isVisible());
            QCOMPARE(FBootTCP->result(), int(QDialog::Rejected));
        } else {
            QVERIFY(FBootTCP->isVisible());
            QCOMPARE(W<QLabel>("LPing")->text(), Lang(Text::Check_Cancelled));
            Click("Btn_Next");
            QCOMPARE(Fx->Last_Box_Text(), Lang(Text::Device_Not_In_Network));
            // A second Cancel, with no check running, closes the dialog.
            Click("Btn_Cancel");
            QVERIFY(!FBootTCP->isVisible());
        }
        // The thread of the check given up on ends by itself, unseen.
        const qsizetype made = Calls.size();
        gate->Open = true;
        QTest::qWait(300);
        QVERIFY(Calls.size() <= made + 1);
    }

    // A button under the pointer lights up during the check, which takes clicks,
    // but not while the update tool runs, which takes none.
    void buttonsLitOnlyWhenTheyTakeClicks() {
        Write_Tool(QStringLiteral("sleep 0.5\n"));
        Go_To_Options();
        auto *update = W<TLbButton>("Btn_Update");
        FBootTCP->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FBootTCP));
        update->setFocus(); // as the click below leaves it
        const QImage plain = update->grab().toImage();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(update, &enter);
        const QImage lit = update->grab().toImage();
        QVERIFY(lit != plain); // the hover look, outside a wait
        QImage during;
        QTimer sampler;
        sampler.setInterval(50);
        connect(&sampler, &QTimer::timeout, [&] {
            if (W<QLabel>("L_Update_Running")->isVisible()) during = update->grab().toImage();
        });
        sampler.start();
        Click("Btn_Update");
        sampler.stop();
        QVERIFY(!during.isNull());
        QVERIFY(during == plain);
        QVERIFY(update->grab().toImage() == lit); // lit again once the wait is over
    }

    // Next keeps the address as typed. A successful check stays valid until the
    // dialog closes: an edit afterwards does not clear it, and Next stores the
    // edited address.
    void nextStoresAddressAsTyped() {
        Set_Resolver([](const QString &, quint32 *ipv4, QString *) {
            *ipv4 = 0x7F000001;
            return true;
        });
        Open();
        Type_Address(
            {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")});
        Script_Pinger(QStringLiteral("A"));
        Ping();
        QCOMPARE(W<QLabel>("LPing")->text(), Lang(Text::Device_Found));
        Edit(1)->setText(QStringLiteral(" 10"));
        Edit(4)->setText(QStringLiteral("010 "));
        QVERIFY(FBootTCP->Device_Found());
        QCOMPARE(W<QLabel>("LPing")->text(), Lang(Text::Device_Found));
        Click("Btn_Next");
        QVERIFY(Fx->Boxes.isEmpty());
        QVERIFY(On_Options_Page());
        QCOMPARE(Last_IP_Address, QStringLiteral(" 10.0.0.010 "));
    }

    // Next before any successful check is refused, and a failed check after a
    // successful one takes it back.
    void nextRefusedWithoutCheck() {
        Open();
        Type_Address(
            {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")});
        Click("Btn_Next");
        QCOMPARE(Fx->Last_Box_Text(), Lang(Text::Device_Not_In_Network));
        QVERIFY(!On_Options_Page());
        Set_Resolver([](const QString &, quint32 *ipv4, QString *) {
            *ipv4 = 0x7F000001;
            return true;
        });
        Script_Pinger(QStringLiteral("A"));
        Ping();
        Script_Pinger(QStringLiteral("E"));
        Ping();
        QVERIFY(!FBootTCP->Device_Found());
        Click("Btn_Next");
        QCOMPARE(Fx->Boxes.size(), 2);
        QVERIFY(!On_Options_Page());
    }

    // An echo request that cannot be sent (no route in this namespace, a
    // blackhole route) gives entry 71, as an address that is no address does;
    // the system's reason for a failed send stands in the tip.
    void unreachableAddress_data() {
        QTest::addColumn<QStringList>("address");
        QTest::addColumn<QString>("route"); // added first; "" none
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("err"); // the system's reason in the tip; 0: any
        QTest::newRow("no route") << QStringList{QStringLiteral("10"), QStringLiteral("1"),
                                                 QStringLiteral("2"), QStringLiteral("3")}
                                  << QString() << int(Text::Check_Ip_Address) << ENETUNREACH;
        QTest::newRow("blackhole")
            << QStringList{QStringLiteral("192"), QStringLiteral("0"), QStringLiteral("2"),
                           QStringLiteral("1")}
            << QStringLiteral("blackhole 192.0.2.0/24") << int(Text::Check_Ip_Address) << EINVAL;
        QTest::newRow("prohibit") << QStringList{QStringLiteral("198"), QStringLiteral("51"),
                                                 QStringLiteral("100"), QStringLiteral("1")}
                                  << QStringLiteral("prohibit 198.51.100.0/24")
                                  << int(Text::Check_Ip_Address) << EACCES;
        QTest::newRow("malformed") << QStringList{QStringLiteral("10"), QStringLiteral("1"),
                                                  QStringLiteral("2"), QStringLiteral("x")}
                                   << QString() << int(Text::Check_Ip_Address) << 0;
    }
    void unreachableAddress() {
        QFETCH(QStringList, address);
        QFETCH(QString, route);
        QFETCH(int, entry);
        QFETCH(int, err);
        if (!Own_Network) QSKIP("needs a network namespace of its own (root)");
        if (!route.isEmpty()) {
            QProcess ip;
            ip.start(QStringLiteral("ip"),
                     QStringLiteral("route replace ").append(route).split(u' '));
            if (!ip.waitForFinished(5000) || ip.exitCode() != 0)
                QSKIP("cannot add a route in this namespace");
        }
        Open();
        Type_Address(address);
        Ping();
        QCOMPARE(W<QLabel>("LPing")->text(), Lang(Text(entry)));
        QCOMPARE(LPing_Colour(), Red);
        if (err != 0) {
            const QString tip = W<QLabel>("LPing")->toolTip();
            QVERIFY2(tip.contains(QString::fromLocal8Bit(std::strerror(err))), qPrintable(tip));
        }
        Click("Btn_Next");
        QCOMPARE(Fx->Last_Box_Text(), Lang(Text::Device_Not_In_Network));
    }

    // Reopening shows the address page again, the result emptied, the ticks as
    // left and the edits from the stored address; the old check no longer counts.
    void reopen() {
        Go_To_Options();
        Tick(true, false, true, false);
        FBootTCP->close();
        Last_IP_Address = QStringLiteral("127.0.0.7");
        Open();
        QVERIFY(!On_Options_Page());
        QVERIFY(W<QWidget>("Btn_Cancel")->isVisible());
        QCOMPARE(W<QLabel>("LPing")->text(), QString());
        QCOMPARE(Edits(), QStringLiteral("127|0|0|7"));
        QVERIFY(!W<QCheckBox>("CB_Read_Firm")->isChecked());
        QVERIFY(!W<QCheckBox>("CB_Read_Conf")->isChecked());
        QVERIFY(W<QCheckBox>("CB_Firmware")->isChecked());
        Click("Btn_Next");
        QCOMPARE(Fx->Last_Box_Text(), Lang(Text::Device_Not_In_Network));

        Click("Btn_Cancel");
        QVERIFY(!FBootTCP->isVisible());
        QCOMPARE(FBootTCP->result(), int(QDialog::Rejected));
    }

    // Restoring the dialog after it was minimised is no new opening: the page,
    // the result of the check, the edits and the found device stay.
    void restoredAfterMinimise() {
        Last_IP_Address = QStringLiteral("127.0.0.1");
        Open();
        Type_Address(
            {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("2")});
        Script_Pinger(QStringLiteral("A"));
        Ping();
        QCOMPARE(W<QLabel>("LPing")->text(), Lang(Text::Device_Found));

        const auto minimise_and_restore = [] {
            FBootTCP->setWindowState(Qt::WindowMinimized);
            QCoreApplication::processEvents();
            FBootTCP->setWindowState(Qt::WindowNoState);
            QCoreApplication::processEvents();
            QVERIFY(FBootTCP->isVisible());
        };
        minimise_and_restore();
        QCOMPARE(W<QLabel>("LPing")->text(), Lang(Text::Device_Found));
        QCOMPARE(Edits(), QStringLiteral("127|0|0|2"));
        Click("Btn_Next");
        QVERIFY(On_Options_Page());
        QCOMPARE(Last_IP_Address, QStringLiteral("127.0.0.2"));

        minimise_and_restore();
        QVERIFY(On_Options_Page());
    }

    // Btn_Update runs the stand-in tool with the eight arguments, unquoted and
    // unchanged, in the program's working folder.
    void updateToolArguments_data() {
        QTest::addColumn<QStringList>("address");
        QTest::addColumn<QList<bool>>("ticks");
        QTest::addColumn<QString>("tokens");
        QTest::newRow("all") << QStringList{QStringLiteral("127"), QStringLiteral("0"),
                                            QStringLiteral("0"), QStringLiteral("1")}
                             << QList<bool>{true, true, true, true}
                             << QStringLiteral("FW FR PW PR");
        QTest::newRow("none") << QStringList{QStringLiteral("127"), QStringLiteral("0"),
                                             QStringLiteral("0"), QStringLiteral("1")}
                              << QList<bool>{false, false, false, false}
                              << QStringLiteral("NO NO NO NO");
        QTest::newRow("firmware") << QStringList{QStringLiteral("127"), QStringLiteral("0"),
                                                 QStringLiteral("0"), QStringLiteral("1")}
                                  << QList<bool>{true, false, false, false}
                                  << QStringLiteral("FW NO NO NO");
        QTest::newRow("read firmware")
            << QStringList{QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("1")}
            << QList<bool>{false, true, false, false} << QStringLiteral("NO FR NO NO");
        QTest::newRow("configuration")
            << QStringList{QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("1")}
            << QList<bool>{false, false, true, false} << QStringLiteral("NO NO PW NO");
        QTest::newRow("read configuration")
            << QStringList{QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("1")}
            << QList<bool>{false, false, false, true} << QStringLiteral("NO NO NO PR");
        QTest::newRow("address with blanks")
            << QStringList{QStringLiteral(" 127"), QStringLiteral("0"), QStringLiteral("0 "),
                           QStringLiteral("1")}
            << QList<bool>{true, true, true, true} << QStringLiteral("FW FR PW PR");
    }
    void updateToolArguments() {
        QFETCH(QStringList, address);
        QFETCH(QList<bool>, ticks);
        QFETCH(QString, tokens);
        const QString args = Fx->App_Folder() + QStringLiteral("/args.txt");
        const QString cwd = Fx->App_Folder() + QStringLiteral("/cwd.txt");
        Write_Tool(QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n"
                                  "pwd > '%2'\n")
                       .arg(args, cwd));
        Project_Name = QStringLiteral("Plant \"1\" 'b' $HOME");
        Path_Project = Join_Path(Path_Projects, Project_Name);

        Go_To_Options(address);
        Tick(ticks[0], ticks[1], ticks[2], ticks[3]);
        Execute();

        QVERIFY2(Fx->Boxes.isEmpty(), qPrintable(Fx->Last_Box_Text()));
        QStringList expected{address.join(QLatin1Char('.')), QStringLiteral("2007")};
        expected << tokens.split(QLatin1Char(' '));
        expected << Path_Master + QStringLiteral("/sim40913.sim")
                 << Path_Projects + QStringLiteral("/Plant \"1\" 'b' $HOME/bin/bank.bin");
        QCOMPARE(Read_Lines(args), expected);
        QCOMPARE(Read_Lines(cwd), QStringList{QDir::currentPath()});
        // Nothing else happens: the options page stays, ready for another run.
        QVERIFY(On_Options_Page());
        QVERIFY(!W<QWidget>("L_Update_Running")->isVisible());
    }

    // The tool is handed bin/bank.bin at Execute: a "bin" or image that became a
    // link to another folder's since the image was written is refused with its
    // name, and the tool is not started.
    void linkedImageNotHanded_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("bin") << "bin";
        QTest::newRow("bank.bin") << "bin/bank.bin";
    }
    void linkedImageNotHanded() {
        QFETCH(QString, link);
        const QString ran = Fx->App_Folder() + QStringLiteral("/ran.txt");
        Write_Tool(QStringLiteral("touch '%1'\n").arg(ran));
        Project_Name = QStringLiteral("Plant1");
        Path_Project = Join_Path(Path_Projects, Project_Name);
        const QString other = Fx->App_Folder() + QStringLiteral("/other-site/X/bin");
        QVERIFY(QDir().mkpath(other));
        QVERIFY(QDir().mkpath(Path_Project + QStringLiteral("/bin")));
        QFile image(other + QStringLiteral("/bank.bin"));
        QVERIFY(image.open(QIODevice::WriteOnly) && image.write("another site's image") > 0);
        image.close();
        const QString at = Path_Project + u'/' + link;
        if (link == QLatin1String("bin")) QVERIFY(QDir(at).removeRecursively());
        QVERIFY(QFile::link(link == QLatin1String("bin") ? other : image.fileName(), at));

        Go_To_Options();
        Click("Btn_Update");
        QVERIFY(!QFileInfo::exists(ran));
        QCOMPARE(Fx->Boxes.size(), 1);
        QCOMPARE(Fx->Boxes.first().Kind, MsgBox::Kind::Error);
        const QString text = Fx->Boxes.first().Text;
        QVERIFY2(
            text.startsWith(QStringLiteral("The device image is not handed to the update tool: ")),
            qPrintable(text));
        QVERIFY2(text.contains(at), qPrintable(text));
        QVERIFY(On_Options_Page());
    }

    // While the tool runs the dialog repaints and counts the seconds, and a
    // request to close a window is refused.
    void updateToolRunning() {
        Write_Tool(QStringLiteral("sleep 1.5\n"));
        FVelmoroFirmWare->show();
        QVERIFY(QTest::qWaitForWindowExposed(FVelmoroFirmWare));
        Go_To_Options();

        auto *running = W<QLabel>("L_Update_Running");
        TPaint_Counter paints;
        running->installEventFilter(&paints);
        QStringList seen;
        bool closeTried = false;
        bool busyCursor = true;
        QTimer sampler;
        sampler.setInterval(50);
        connect(&sampler, &QTimer::timeout, [&] {
            if (!running->isVisible()) return;
            seen << running->text();
            const QCursor *c = QGuiApplication::overrideCursor();
            busyCursor = busyCursor && c && c->shape() == Qt::WaitCursor;
            if (!closeTried) {
                closeTried = true;
                FBootTCP->windowHandle()->close();
                FVelmoroFirmWare->windowHandle()->close();
            }
        });
        sampler.start();
        Click("Btn_Update");
        sampler.stop();

        // The seconds count up while the tool runs (at least 1.5 s).
        QVERIFY(!seen.isEmpty());
        const QRegularExpression form(QStringLiteral("^Running\u2026 ([0-9]+) s$"));
        int last = -1;
        for (const QString &text : std::as_const(seen)) {
            const QRegularExpressionMatch m = form.match(text);
            QVERIFY2(m.hasMatch(), qPrintable(text));
            QVERIFY2(m.captured(1).toInt() >= last, qPrintable(text));
            last = m.captured(1).toInt();
        }
        QVERIFY(last >= 1);
        QVERIFY(busyCursor);
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(paints.Paints > 0);
        QVERIFY(!running->isVisible());
        QVERIFY(closeTried);
        QVERIFY(FBootTCP->isVisible());
        QVERIFY(FVelmoroFirmWare->isVisible());
        QVERIFY(Fx->Boxes.isEmpty());
    }

    // The whole step from the main window: the image is written, the dialog opens
    // modally in the middle of the screen, finds the device, and the tool gets
    // the image that was just written.
    void fromUpdateDevice() {
        const QString args = Fx->App_Folder() + QStringLiteral("/args.txt");
        Write_Tool(
            QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n").arg(args));
        Project_Name = QStringLiteral("Plant 1");
        Path_Project = Join_Path(Path_Projects, Project_Name);
        QVERIFY(QDir().mkpath(Path_Project));
        Set_Files();
        if (!Can_Open_Icmp_Socket())
            Script_Pinger(QStringLiteral("A")); // the system pinger is tested on its own
        FVelmoroFirmWare->show();

        bool centred = false;
        bool done = false;
        TModal_Guard guard([&](QWidget *dialog) {
            if (dialog == FBootTCP) {
                const QPoint middle = FBootTCP->screen()->availableGeometry().center() -
                                      FBootTCP->frameGeometry().center();
                centred = middle.manhattanLength() <= 2;
                Type_Address({QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"),
                              QStringLiteral("1")});
                Ping();
                Click("Btn_Next");
                Execute();
                done = true;
            }
            dialog->close();
        });
        FVelmoroFirmWare->Update_Device();

        QVERIFY(done);
        QVERIFY(centred);
        QVERIFY(!FBootTCP->isVisible());
        QVERIFY(Fx->Boxes.isEmpty());
        QCOMPARE(Last_IP_Address, QStringLiteral("127.0.0.1"));
        const QStringList got = Read_Lines(args);
        QCOMPARE(got.size(), 8);
        QCOMPARE(got.first(), QStringLiteral("127.0.0.1"));
        QCOMPARE(got.last(), Path_Project + QStringLiteral("/bin/bank.bin"));
        QCOMPARE(QFileInfo(got.last()).size(), 2048);
        // The tool ended with status 0, so the router was verified at the address
        // the configuration plans (the defaults: there is no settings file), where
        // nothing answers.
        QVERIFY(FBootTCP->Last_Verification());
        QCOMPARE(int(FBootTCP->Last_Verification()->Outcome),
                 int(Bacnet::Verify_Outcome::Not_Back));
        QCOMPARE(FBootTCP->Last_Verification()->Flashed_Address.value_or(QString()),
                 QStringLiteral("127.0.0.1"));
    }

    // How the tool ended is said beside Execute, in the language in use, and a
    // failure also in a box that names the tool.
    void updateToolOutcome_data() {
        QTest::addColumn<QString>("body");     // the stand-in tool's script; "": none
        QTest::addColumn<QString>("language"); // "": English
        QTest::addColumn<QString>("line");     // as the English catalogue words it
        QTest::addColumn<bool>("failed");
        QTest::newRow("status 0") << "exit 0\n"
                                  << ""
                                  << "Ended normally" << false;
        QTest::newRow("status 3") << "exit 3\n"
                                  << ""
                                  << "Ended with status 3" << true;
        QTest::newRow("status 3, Deutsch") << "exit 3\n"
                                           << "Deutsch"
                                           << "" << true;
        QTest::newRow("killed") << "kill -9 $$\n"
                                << ""
                                << "Ended abnormally" << true;
        QTest::newRow("not started") << ""
                                     << ""
                                     << "Not started: No such file or directory" << true;
    }
    void updateToolOutcome() {
        QFETCH(QString, body);
        QFETCH(QString, language);
        QFETCH(QString, line);
        QFETCH(bool, failed);
        if (!body.isEmpty()) Write_Tool(body);
        if (!language.isEmpty()) {
            QVERIFY(Use_Shipped_Language(language));
            line = Lang(Text::Updater_Ended_Status).arg(3);
            QVERIFY(line != QStringLiteral("Ended with status 3"));
        }
        Go_To_Options();
        Click("Btn_Update");
        auto *result = W<QLabel>("L_Update_Result");
        QVERIFY(result->isVisible());
        QCOMPARE(result->text(), line);
        QCOMPARE(result->palette().color(QPalette::WindowText), failed ? Red : Green);
        QVERIFY(!W<QWidget>("L_Update_Running")->isVisible());
        if (failed) {
            QCOMPARE(Fx->Boxes.size(), 1);
            QCOMPARE(Fx->Boxes.last().Kind, MsgBox::Kind::Error);
            QCOMPARE(Fx->Last_Box_Text(),
                     Lang(Text::Updater_Outcome_Box).arg(Updater_Program(), line));
        } else {
            QVERIFY(Fx->Boxes.isEmpty());
        }
        // The next run starts without the old outcome.
        Write_Tool(QStringLiteral("sleep 0.3\n"));
        bool oldShown = true;
        QTimer::singleShot(150, [&] { oldShown = result->isVisible(); });
        Click("Btn_Update");
        QVERIFY(!oldShown);
        QCOMPARE(result->text(), Lang(Text::Updater_Ended_Ok));
    }

    // A tool that outlives the limit is left running and the dialog is usable again.
    void updateToolOutlivesLimit() {
        const QString pidFile = Fx->App_Folder() + QStringLiteral("/pid.txt");
        Write_Tool(QStringLiteral("echo $$ > '%1'\nexec sleep 30\n").arg(pidFile));
        Updater_Limit_Ms = 300;
        Go_To_Options();
        Click("Btn_Update");

        const QStringList pid = Read_Lines(pidFile);
        QCOMPARE(pid.size(), 1);
        const pid_t tool = pid_t(pid.first().toInt());
        QVERIFY(tool > 0);
        const bool alive = ::kill(tool, 0) == 0;
        if (!alive) ::kill(tool, SIGTERM);
        QVERIFY(alive);
        // Said beside Execute and in a box, which says that the tool still runs.
        QCOMPARE(W<QLabel>("L_Update_Result")->text(), Lang(Text::Updater_Left_Running).arg(1));
        QCOMPARE(Fx->Boxes.size(), 1);
        QCOMPARE(Fx->Last_Box_Text(),
                 Lang(Text::Updater_Outcome_Box)
                         .arg(Updater_Program(), Lang(Text::Updater_Left_Running).arg(1)) +
                     QStringLiteral("\n\n") + Lang(Text::Updater_Still_Running));
        QVERIFY(Fx->Last_Box_Text().contains(QStringLiteral("still running; it was not stopped")));
        QVERIFY(On_Options_Page());
        QVERIFY(!W<QWidget>("L_Update_Running")->isVisible());
        QCOMPARE(Tools_Left_Running(), 1);

        // A second Execute while it runs is refused with that reason, and starts
        // nothing.
        Click("Btn_Update");
        QCOMPARE(Fx->Boxes.size(), 2);
        QCOMPARE(Fx->Last_Box_Text(), Lang(Text::Updater_Refused_Running).arg(Updater_Program()));
        QCOMPARE(Read_Lines(pidFile), pid);

        // Watched: once it ends, the line says so, and Execute runs again.
        ::kill(tool, SIGTERM);
        QTRY_COMPARE_WITH_TIMEOUT(W<QLabel>("L_Update_Result")->text(),
                                  Lang(Text::Updater_Ended_Later), 10000);
        QCOMPARE(Tools_Left_Running(), 0);
        Write_Tool(QStringLiteral("exit 4\n"));
        Click("Btn_Update");
        QCOMPARE(W<QLabel>("L_Update_Result")->text(), Lang(Text::Updater_Ended_Status).arg(4));
    }

    // The update tool is a Windows program ("MZ" at its start). When it cannot be
    // run directly it runs through wine, found on the PATH, with the same eight
    // arguments; without wine the box says plainly what is missing.
    void windowsToolThroughWine_data() {
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("wine");
        QTest::newRow("executable, wine on the PATH") << true << true;
        QTest::newRow("not executable, wine on the PATH") << false << true;
        QTest::newRow("no wine") << true << false;
    }
    void windowsToolThroughWine() {
        QFETCH(bool, executable);
        QFETCH(bool, wine);
        const QString tool = Updater_Program();
        {
            QFile f(tool);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8) + QByteArray(120, '\0'));
            f.close();
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner |
                                     (executable ? QFile::ExeOwner : QFile::Permissions())));
        }
        // A PATH of the test's own, holding only the stand-in wine (or nothing).
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString args = Fx->App_Folder() + QStringLiteral("/wine_args.txt");
        if (wine) {
            QFile w(bin.filePath(QStringLiteral("wine")));
            QVERIFY(w.open(QIODevice::WriteOnly));
            w.write(QStringLiteral(
                        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n")
                        .arg(args)
                        .toUtf8());
            w.close();
            QVERIFY(w.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        struct TPath_Guard {
            QByteArray Saved = qgetenv("PATH");
            ~TPath_Guard() { qputenv("PATH", Saved); }
        } guard;
        qputenv("PATH", QFile::encodeName(bin.path()));

        Go_To_Options();
        Click("Btn_Update");
        qputenv("PATH", guard.Saved);

        if (wine) {
            QVERIFY(Fx->Boxes.isEmpty());
            QStringList expected{tool};
            expected << Updater_Arguments(QStringLiteral("127.0.0.1"), TUpdate_Options(),
                                          Path_Master, Path_Project);
            QCOMPARE(Read_Lines(args), expected);
        } else {
            QCOMPARE(Fx->Boxes.size(), 1);
            QCOMPARE(Fx->Boxes.last().Kind, MsgBox::Kind::Error);
            const QString text = Fx->Last_Box_Text();
            QVERIFY2(text.startsWith(Lang(Text::Updater_Needs_Wine)), qPrintable(text));
            QVERIFY2(text.contains(tool), qPrintable(text));
            QVERIFY(!QFile::exists(args));
            // Too long for the bar beside Execute: shown whole under the options,
            // the window grown to hold it, the bar at its foot.
            auto *result = W<QLabel>("L_Update_Result");
            QCOMPARE(result->text(),
                     Lang(Text::Updater_Not_Started).arg(Lang(Text::Updater_Needs_Wine)));
            QVERIFY(result->isVisible());
            QVERIFY(result->height() >= result->heightForWidth(result->width()));
            auto *bar = W<QWidget>("P_Button");
            QVERIFY(result->mapTo(FBootTCP, QPoint(0, result->height())).y() <= bar->y());
            QVERIFY(W<QWidget>("CB_Read_Conf")->geometry().bottom() < result->y());
            QCOMPARE(bar->geometry().bottom() + 1, FBootTCP->height());
            const QString shots = qEnvironmentVariable("RK_DIALOG_SHOTS");
            if (!shots.isEmpty()) {
                FBootTCP->grab().save(shots + QStringLiteral("/update-needs-wine.png"));
                QVERIFY(Use_Shipped_Language(QStringLiteral("Francais")));
                FBootTCP->grab().save(shots + QStringLiteral("/update-needs-wine-fr.png"));
                QVERIFY(Use_Shipped_Language(QStringLiteral("English")));
            }
        }
        QVERIFY(On_Options_Page());
    }

    void updateToolCannotStart_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("err");
        QTest::newRow("missing") << false << ENOENT;
        QTest::newRow("not executable") << true << EACCES;
    }
    void updateToolCannotStart() {
        QFETCH(bool, present);
        QFETCH(int, err);
        if (present) Write_Tool(QStringLiteral("exit 0\n"), false);
        Go_To_Options();
        Click("Btn_Update");
        QCOMPARE(Fx->Boxes.size(), 1);
        QCOMPARE(Fx->Boxes.last().Kind, MsgBox::Kind::Error);
        const QString text = Fx->Last_Box_Text();
        QVERIFY2(text.contains(QString::fromLocal8Bit(std::strerror(err))), qPrintable(text));
        QVERIFY2(text.contains(Updater_Program()), qPrintable(text));
        QVERIFY(On_Options_Page());
        QVERIFY(!W<QWidget>("L_Update_Running")->isVisible());
    }
};

int main(int argc, char **argv) {
    // Before any thread exists, so that every later one shares the namespace.
    Own_Network = Enter_Own_Network();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestBootTCP test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_boottcp.moc"
