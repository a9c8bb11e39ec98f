// The bench's group in the program: its windows on a program folder of their
// own, then the image, a change of language, the two XML files, the connection
// check and the update tool's hand-back, each beside its baseline.
#include "Groups.h"
#include "Measure.h"

#include "comm/ParGenFile.h"
#include "dialogs/UBootTCP.h"
#include "image/USaveBincc.h"
#include "kit/LbButton.h"
#include "kit/MsgBox.h"
#include "lang/ULanguage.h"
#include "main/Forms.h"
#include "main/UVelmoroFirmWare.h"
#include "state/Settings.h"
#include "state/UComon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace Bench {

namespace {

// Writes 2048 bytes with a plain QSaveFile, the kind of writer Save_Bin uses.
void Bare_Atomic_Write(const QString &path, const QByteArray &bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        Die(QStringLiteral("bare write failed: ") + f.errorString());
}

// Image: Create_Bin + Save_Bin beside a bare atomic write of 2048 bytes.
void Gather_Image(TSamples &samples) {
    QString error;
    const QString barePath = Join_Path(Path_Project, QStringLiteral("bin/bare.bin"));
    const QByteArray bytes(Bin_Image_Size, '\x5a');
    for (int i = 0; i < Loops(200); ++i) {
        int64_t t = Now_Ns();
        if (!Create_Bin(&error) || !Save_Bin(&error)) Die(QStringLiteral("image: ") + error);
        samples.Runs["image_build_save"].push_back(double(Now_Ns() - t) / 1e6);
        t = Now_Ns();
        Bare_Atomic_Write(barePath, bytes);
        samples.Runs["image_bare_write"].push_back(double(Now_Ns() - t) / 1e6);
        t = Now_Ns();
        if (!Create_Bin(&error)) Die(QStringLiteral("image: ") + error);
        samples.Runs["image_create_bin"].push_back(double(Now_Ns() - t) / 1e3);
    }
}

// Language: reload the catalogue and re-apply the texts of every window,
// including the relayout and repaint they cause. Two languages take turns, so
// that every text really changes. Every dialog is built first: the figure is
// the change once the user has opened them all.
void Gather_Language_Change(TSamples &samples) {
    FNew_Project.Get();
    FOpenConf.Get();
    FAbout.Get();
    FSoftOptions.Get();
    FParGen.Get();
    FBootTCP.Get();
    const QString language =
        QFileInfo::exists(Join_Path(Path_Language, QStringLiteral("Deutsch.lng")))
            ? QStringLiteral("Deutsch")
            : QStringLiteral("English");
    int turn = 0;
    samples.Runs["language_change"] = Time_Runs(50, [&] {
        Language_Name = (turn++ % 2) ? QStringLiteral("English") : language;
        Load_Language();
        FVelmoroFirmWare->Change_Language();
        QCoreApplication::processEvents();
    });
    samples.Runs["language_load_only"] = Time_Runs(
        50,
        [&] {
            Language_Name = language;
            Load_Language();
        },
        1000);
    Language_Name = QStringLiteral("English");
    Load_Language();
    FVelmoroFirmWare->Change_Language();
}

// The two XML files.
void Gather_Xml_Files(TSamples &samples) {
    QString error;
    const QString settingsPath = Settings_File();
    samples.Runs["settings_read"] = Time_Runs(
        200, [&] { (void)Read_Settings(settingsPath); }, 1000);
    samples.Runs["settings_write"] = Time_Runs(100, [&] {
        if (!Write_Settings(settingsPath, Settings_From_Shared(), &error))
            Die(QStringLiteral("Velmora.xml: ") + error);
    });
    ParGen_Values values{};
    samples.Runs["pargen_read"] = Time_Runs(
        200,
        [&] {
            if (Read_ParGen(File_ParGen, &values, &error) != ParGen_Read_Status::Read)
                Die(QStringLiteral("ParGen.xml: ") + error);
        },
        1000);
    const ParGen_Values full = ParGen_With_Defaults(values);
    samples.Runs["pargen_write"] = Time_Runs(100, [&] {
        if (!Write_ParGen(File_ParGen, full, &error)) Die(QStringLiteral("ParGen.xml: ") + error);
    });
}

template <class T> T *Control(QWidget *window, const char *name) {
    auto *w = window->findChild<T *>(QLatin1String(name));
    if (!w) Die(QStringLiteral("no %1 in %2").arg(QLatin1String(name), window->objectName()));
    return w;
}

// The connection check on 127.0.0.1 as a user runs it: the address typed, the
// Ping button pressed, the result read from the dialog. The check runs in a thread
// of its own; the window thread waits for its result as the dialog's event loop
// would, until LPing shows it.
void Gather_Ping(TSamples &samples) {
    const char *names[] = {"E_IP1", "E_IP2", "E_IP3", "E_IP4"};
    const char *parts[] = {"127", "0", "0", "1"};
    for (int i = 0; i < 4; ++i)
        Control<QLineEdit>(FBootTCP.Get(), names[i])->setText(QLatin1String(parts[i]));
    auto *ping = Control<TLbButton>(FBootTCP.Get(), "Btn_Ping");
    const QLabel *result = Control<QLabel>(FBootTCP.Get(), "LPing");
    bool found = true;
    const auto times = Time_Runs(15, [&] {
        ping->click();
        while (FBootTCP->Check_Running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        found = found && result->text() == Lang(Text::Device_Found);
    });
    if (found)
        samples.Runs["ping_device_found"] = times;
    else
        samples.Missing["ping_device_found"] =
            QStringLiteral("127.0.0.1 did not answer; ICMP echo needs CAP_NET_RAW or "
                           "net.ipv4.ping_group_range");
}

// From the update tool's exit until Start_Program returns.
void Gather_Updater(const QString &self, const QString &folder, TSamples &samples) {
    const QString stamp = Join_Path(folder, QStringLiteral("tool_exit_ns"));
    for (int i = 0; i < Loops(20); ++i) {
        QFile::remove(stamp);
        const int64_t t0 = Now_Ns();
        FVelmoroFirmWare->Start_Program(self, {QStringLiteral("--tool-exit"), stamp}, false);
        const int64_t tReturn = Now_Ns();
        QFile f(stamp);
        if (!f.open(QIODevice::ReadOnly)) Die(QStringLiteral("the stand-in tool did not run"));
        const int64_t tExit = f.readAll().trimmed().toLongLong();
        samples.Runs["updater_return"].push_back(double(tReturn - tExit) / 1e6);
        samples.Runs["updater_whole_run"].push_back(double(tReturn - t0) / 1e6);
    }
}

// The program's windows on a program folder of their own, every message box
// refused as a fault, then each operation in turn.
} // namespace

void Gather_In_Program(const QString &self, const QString &languageSource, TSamples &samples) {
    QTemporaryDir folder;
    if (!folder.isValid()) Die(QStringLiteral("no temporary folder"));
    Prepare_Program_Folder(folder.path(), languageSource);
    MsgBox::Set_Answerer([](MsgBox::Kind, const QString &text) {
        Die(QStringLiteral("the program showed a message: ") + text);
        return false;
    });
    Create_Forms(folder.path());
    FVelmoroFirmWare->show();
    QCoreApplication::processEvents();
    if (Path_Project.isEmpty()) Die(QStringLiteral("Plant1 was not reopened"));
    Gather_Image(samples);
    Gather_Language_Change(samples);
    Gather_Xml_Files(samples);
    Gather_Ping(samples);
    Gather_Updater(self, folder.path(), samples);
    Destroy_Forms();
}

int Child_Tool_Exit(const char *file) {
    const std::string text = std::to_string(Now_Ns());
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (::write(fd, text.data(), text.size()) < 0) {
        }
        ::close(fd);
    }
    std::_Exit(0);
}

} // namespace Bench
