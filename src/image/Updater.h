// Hand-off to the external update tool.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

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

// Needs_Wine: the program is a Windows program that this system cannot run
// directly, and no "wine" is on the PATH.
enum class Start_Outcome { Finished, Timed_Out, Not_Started, Needs_Wine };

// Longest wait for the tool; 150000 ms in the program, shortened by tests.
extern int Updater_Limit_Ms;

// Starts program directly (no shell) with args, inheriting the working folder;
// a Windows program (its file begins with "MZ") that cannot be run directly is
// started as "wine program args..." when wine is on the PATH. All this happens
// while a POSIX named semaphore "/HandleCed" (this user only) exists; waits until
// the process ends or limitMs passes (the tool is then left running), calling
// `waiting(elapsedMs)` about every 100 ms. Not_Started with the system's
// description in *error when the program cannot be started. The exit code is
// not looked at; a tool left running is reaped in the background once it ends.
Start_Outcome Run_And_Wait(const QString &program, const QStringList &args, int limitMs,
                           const std::function<void(qint64 elapsedMs)> &waiting, QString *error);
