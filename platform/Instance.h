#pragma once
#include <QString>

namespace corvane {

// Takes the per-user single-instance lock of a program; false when another instance
// of the same program holds it. The lock is held until the process ends.
bool AcquireSingleInstance(const QString &programName);
// Releases the lock (tests).
void ReleaseSingleInstance(const QString &programName);

// True when a process whose executable name equals `exeName` (case-insensitive,
// an ".exe" suffix ignored) is running, other than this process. A process that has
// ended and waits to be reaped (a zombie) is not running.
bool ProcessRunning(const QString &exeName);

// Name of this computer.
QString ComputerName();

}  // namespace corvane
