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

enum class Start_Outcome { Finished, Timed_Out, Not_Started };

// Longest wait for the tool; 150000 ms in the program, shortened by tests.
extern int Updater_Limit_Ms;

// Starts program directly (no shell) with args, inheriting the working folder,
// while a POSIX named semaphore "/HandleCed" (this user only) exists; waits until
// the process ends or limitMs passes (the tool is then left running), calling
// `waiting(elapsedMs)` about every 100 ms. Not_Started with the system's
// description in *error when the program cannot be started. *exitCode gets the
// tool's exit code when it ended by itself within the wait, and nullopt otherwise
// (ended by a signal, still running at the limit, not started); a tool left
// running is reaped in the background once it ends.
Start_Outcome Run_And_Wait(const QString &program, const QStringList &args, int limitMs,
                           const std::function<void(qint64 elapsedMs)> &waiting, QString *error,
                           std::optional<int> *exitCode = nullptr);
