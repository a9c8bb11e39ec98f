// Hand-off to the external update tool.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct TUpdate_Options {
    bool Firmware = true;  // "FW"
    bool Read_Firm = true; // "FR"
    bool Conf = true;      // "PW"
    bool Read_Conf = true; // "PR"
};

// Path_App + "/TCP_40913_Update.exe".
QString Updater_Program();

// The eight arguments: address as typed, "2007", the four option tokens
// ("FW"/"NO", "FR"/"NO", "PW"/"NO", "PR"/"NO"), pathMaster + "/sim40913.sim",
// pathProject + "/bin/bank.bin".
QStringList Updater_Arguments(const QString &address, const TUpdate_Options &options,
                              const QString &pathMaster, const QString &pathProject);

// Why the image may not be handed to the tool (empty: it may): the
// configuration folder or its "bin" is a symbolic link, or bank.bin is one, so
// the tool would flash another folder's image.
QString Updater_Image_Problem(const QString &pathProject);

// Needs_Wine: the program is a Windows program that this system cannot run
// directly, and no "wine" is on the PATH.
enum class Start_Outcome { Finished, Timed_Out, Not_Started, Needs_Wine };

// Longest wait for the tool; 150000 ms in the program, shortened by tests.
extern int Updater_Limit_Ms;

// The named event the tool looks for: "/HandleCed" (tests use names of their own).
extern QString Updater_Event_Name;

// The file behind a POSIX named semaphore: "/dev/shm/sem.HandleCed" for "/HandleCed".
QString Event_Backing_File(const QString &name);

// The named event "exists while the configurator waits", shared by every waiting
// instance of this user. Its backing file is checked before it is used: a
// regular file of this user, open to no one else, of a semaphore's size. One of
// ours that is damaged (another size, another kind, other permissions) is
// removed and made anew; one we cannot trust (another user's, a folder) is not
// touched and Ready() is false, with the reason naming the file in Problem().
//
// Each instance holds a shared lock on the file while it waits; the one that
// leaves last (its exclusive lock is granted only when no shared lock remains)
// removes it. A waiter that is killed lets go of its lock with its process, so
// no count can be left behind.
class TNamed_Event {
public:
    explicit TNamed_Event(const QString &name);
    ~TNamed_Event();
    TNamed_Event(const TNamed_Event &) = delete;
    TNamed_Event &operator=(const TNamed_Event &) = delete;

    bool Ready() const { return Sem_ != nullptr; }
    // A damaged file of ours was removed and the event made anew.
    bool Remade() const { return Remade_; }
    // Why the event is not used ("<file>: <reason>"); empty when Ready().
    const QString &Problem() const { return Problem_; }

private:
    QByteArray Path_;
    void *Sem_ = nullptr;
    int Fd_ = -1;
    bool Remade_ = false;
    QString Problem_;
};

// Starts program directly (no shell) with args, inheriting the working folder;
// a Windows program (its file begins with "MZ") that cannot be run directly is
// started as "wine program args..." when wine is on the PATH. All this happens
// while the named event Updater_Event_Name (this user only) exists; waits until
// the process ends or limitMs passes (the tool is then left running), calling
// `waiting(elapsedMs)` about every 100 ms. Not_Started with the system's
// description in *error when the program cannot be started. *exitCode gets the
// tool's exit code when it ended by itself within the wait, and nullopt otherwise
// (ended by a signal, still running at the limit, not started); a tool left
// running is reaped in the background once it ends. When the event cannot be
// trusted the tool runs without it and *eventProblem (if given) says why; it is
// emptied otherwise.
Start_Outcome Run_And_Wait(const QString &program, const QStringList &args, int limitMs,
                           const std::function<void(qint64 elapsedMs)> &waiting, QString *error,
                           std::optional<int> *exitCode = nullptr, QString *eventProblem = nullptr);

// How many tools that a wait left running (Timed_Out) are still running: each is
// watched until it ends.
int Tools_Left_Running();
