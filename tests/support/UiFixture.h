// Shared fixture of the window tests: a fresh program folder, the windows
// started as the program starts them, every message box answered and recorded
// instead of shown, the stand-in browser, and the guard that drives modal dialogs.
#pragma once

#include "UrlRecorder.h"
#include "kit/MsgBox.h"
#include "lang/ULanguage.h"
#include "main/Forms.h"
#include "main/UVelmoroFirmWare.h"
#include "state/UComon.h"
#include "update/Icmp.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

#include <sys/mount.h>

// The control named `name` in `window` (a window, a dialog or a panel of one), as
// T. A missing control ends the test run naming it: the test expects it there.
template <class T = QWidget> T *Control(const QObject *window, const QString &name) {
    T *control = window->findChild<T *>(name);
    if (!control) qFatal("no control %s in %s", qPrintable(name), qPrintable(window->objectName()));
    return control;
}
template <class T = QWidget> T *Control(const QObject *window, const char *name) {
    return Control<T>(window, QString::fromLatin1(name));
}

// The stand-in for ICMP echo (Set_Pinger) where the device is there: every echo
// request is answered.
class TAnswering_Pinger : public TIcmp_Pinger {
public:
    Reply Echo(const QString &, int, int, QString *) override { return Reply::Answered; }
};

struct TShown_Box {
    MsgBox::Kind Kind;
    QString Text;
};

class TUi_Fixture {
public:
    // Creates the temporary program folder; `prepare` may put files there before
    // the windows are created (a Velmora.xml, configurations, language files).
    explicit TUi_Fixture(const std::function<void(const QString &appFolder)> &prepare = {}) {
        Dir = std::make_unique<QTemporaryDir>();
        Reset_Shared_State();
        if (prepare) prepare(Dir->path());
        MsgBox::Set_Answerer([this](MsgBox::Kind kind, const QString &text) {
            Boxes.append({kind, text});
            return kind == MsgBox::Kind::Question ? Answer_Yes : true;
        });
        Create_Forms(Dir->path());
    }
    ~TUi_Fixture() {
        Destroy_Forms();
        MsgBox::Set_Answerer({});
    }
    QString App_Folder() const { return Dir->path(); }
    QString Last_Box_Text() const { return Boxes.isEmpty() ? QString() : Boxes.last().Text; }

    // How questions are answered (Yes by default).
    bool Answer_Yes = true;
    QList<TShown_Box> Boxes;

private:
    std::unique_ptr<QTemporaryDir> Dir;
};

// Switches the windows to a shipped language file (LANGUAGE/<language>.lng of the
// source tree), copied into the program's LANGUAGE folder first. True when the
// language is in use.
inline bool Use_Shipped_Language(const QString &language) {
    const QString file = language + QStringLiteral(".lng");
    const QString source =
        QDir(qEnvironmentVariable("RK_SOURCE_DIR")).filePath(QStringLiteral("LANGUAGE/") + file);
    const QString target = Join_Path(Path_Language, file);
    if (!QFile::exists(target) && !QFile::copy(source, target)) return false;
    Language_Name = language;
    Load_Language();
    FVelmoroFirmWare->Change_Language();
    return Language_Name == language;
}

// The shipped language files (LANGUAGE/*.lng of the source tree) as rows of a
// data table, one per language, in a column "language".
inline void Shipped_Language_Rows() {
    QTest::addColumn<QString>("language");
    const QStringList files =
        QDir(qEnvironmentVariable("RK_SOURCE_DIR") + QStringLiteral("/LANGUAGE"))
            .entryList({QStringLiteral("*.lng")}, QDir::Files);
    QVERIFY(!files.isEmpty());
    for (const QString &f : files)
        QTest::newRow(qPrintable(f)) << f.chopped(4);
}

// Prepares the program folder `app` (for TUi_Fixture) to start in a shipped
// language: its language file copied from the source tree, and a Velmora.xml
// naming it and the last project, Plant1, which has a folder of its own.
inline void Start_In_Shipped_Language(const QString &app, const QString &language) {
    QDir(app).mkdir(QStringLiteral("LANGUAGE"));
    QDir(app).mkpath(QStringLiteral("PROJECTS/Plant1/bin"));
    QFile::copy(qEnvironmentVariable("RK_SOURCE_DIR") + QStringLiteral("/LANGUAGE/") + language +
                    QStringLiteral(".lng"),
                app + QStringLiteral("/LANGUAGE/") + language + QStringLiteral(".lng"));
    QFile settings(app + QStringLiteral("/Velmora.xml"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("<Conf_Settings><lastproj><projectname>Plant1</projectname></lastproj>"
                   "<lastlang><language>" +
                   language.toUtf8() + "</language></lastlang></Conf_Settings>");
}

// Tab goes round every shown control of `window` that takes the keyboard; each
// must look different while it has it. The names of the controls Tab never
// reached or that did not show the focus; empty when every one did. `start` has
// the focus first.
inline QStringList Controls_Hiding_Focus(QWidget *window, QWidget *start) {
    QList<QWidget *> controls;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty())
            controls << w;
    // Each control as it looks without the keyboard.
    QHash<QWidget *, QImage> without;
    for (QWidget *w : std::as_const(controls)) {
        (w == controls.first() ? controls.last() : controls.first())->setFocus();
        without.insert(w, w->grab().toImage());
    }
    start->setFocus();
    QSet<QWidget *> seen;
    QStringList faults;
    for (int i = 0; i < 3 * controls.size() && seen.size() < controls.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *w = QApplication::focusWidget();
        if (!without.contains(w) || seen.contains(w)) continue;
        seen.insert(w);
        if (w->grab().toImage() == without.value(w))
            faults << w->objectName() + QStringLiteral(" shows no focus");
    }
    for (QWidget *w : std::as_const(controls))
        if (!seen.contains(w)) faults << w->objectName() + QStringLiteral(" not reached by Tab");
    return faults;
}

// Drives the modal dialogs that exec() opens while it exists: each one is
// recorded by its object name, handed to the handler, and rejected afterwards if
// the handler left it open. A dialog that should not open therefore shows up in
// Shown instead of hanging the test.
class TModal_Guard {
public:
    using Handler = std::function<void(QDialog *dialog)>;

    explicit TModal_Guard(Handler handler = {}) : On_Shown(std::move(handler)) {
        Poll.setInterval(5);
        QObject::connect(&Poll, &QTimer::timeout, &Poll, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (Busy || !dialog || !dialog->isVisible()) return;
            Busy = true;
            Shown.append(dialog->objectName());
            if (On_Shown) On_Shown(dialog);
            if (dialog->isVisible()) dialog->reject();
            Busy = false;
        });
        Poll.start();
    }

    QStringList Shown;

private:
    Handler On_Shown;
    bool Busy = false;
    QTimer Poll;
};

// Makes a folder read-only as a read-only file system would, while it exists: the
// folder is bind-mounted onto itself and remounted read-only. Only in the mount
// namespace of its own that tests/support/netns.sh gives a test (root there bypasses
// every permission, so a file system is the one thing that refuses it).
class TRead_Only_Folder {
public:
    explicit TRead_Only_Folder(const QString &folder) : Path(QFile::encodeName(folder)) {
        if (qEnvironmentVariable("RK_TEST_NETNS") != QLatin1String("1")) return;
        if (::mount(Path.constData(), Path.constData(), nullptr, MS_BIND, nullptr) != 0) return;
        Mounted = true;
        Ready = ::mount(nullptr, Path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                        nullptr) == 0;
    }
    ~TRead_Only_Folder() {
        if (Mounted) ::umount2(Path.constData(), MNT_DETACH);
    }
    TRead_Only_Folder(const TRead_Only_Folder &) = delete;
    TRead_Only_Folder &operator=(const TRead_Only_Folder &) = delete;
    // False outside a mount namespace of the test's own: the test skips.
    bool Ready = false;

private:
    QByteArray Path;
    bool Mounted = false;
};
