/*
 * Keeps one lock file per program name so that a second instance can be refused, and searches
 * /proc to tell whether a named program runs. Held locks stay in a map guarded by a mutex, so a
 * lock lasts until its entry is removed or the process ends.
 */
#include "platform/Instance.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLockFile>
#include <QMap>
#include <QMutex>
#include <memory>

#include <unistd.h>

namespace corvane {

namespace {
QMutex g_lock;
QMap<QString, std::shared_ptr<QLockFile>> g_locks;

QString Normal(QString name) {
    // Trimming also removes the line break that ends /proc's comm; " Stock.EXE " becomes "stock".
    name = name.trimmed().toLower();
    if (name.endsWith(QStringLiteral(".exe"))) name.chop(4);
    return name;
}

// A zombie (ended, not yet reaped by its parent) or a dead process runs no program.
bool Ended(const QString &pid) {
    QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return true;  // gone meanwhile
    const QByteArray line = stat.readAll();
    // "pid (name) S ...": the name may hold blanks and brackets, the state follows the last ')'
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size()) return false;
    // In "12 (a) b) S 1" the last ')' is at index 8 and the state at index 10.
    const char state = line.at(close + 2);
    return state == 'Z' || state == 'X' || state == 'x';
}
}  // namespace

bool AcquireSingleInstance(const QString &programName) {
    QMutexLocker lock(&g_lock);
    if (g_locks.contains(programName)) return true;
    auto file = std::make_shared<QLockFile>(PrivateTempDir() + programName + QStringLiteral(".lock"));
    // With 0 the age of a lock file never makes it stale, so an instance that runs for long keeps
    // its lock.
    file->setStaleLockTime(0);
    if (!file->tryLock(0)) return false;
    // The map keeps the QLockFile alive; removing the entry destroys the object, which unlocks the
    // file.
    g_locks.insert(programName, file);
    return true;
}

void ReleaseSingleInstance(const QString &programName) {
    QMutexLocker lock(&g_lock);
    g_locks.remove(programName);
}

bool ProcessRunning(const QString &exeName) {
    const QString want = Normal(exeName);
    if (want.isEmpty()) return false;
    const QString self = QString::number(getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool isNum = false;
        pid.toInt(&isNum);
        if (!isNum || pid == self) continue;
        if (Ended(pid)) continue;
        QFile cmd(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (cmd.open(QIODevice::ReadOnly)) {
            // The first argument may carry a path, so only its file name is compared. It is empty
            // for kernel threads, which leaves them to comm.
            const QByteArray argv0 = cmd.readAll().split('\0').value(0);
            const QString base = QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
            if (!base.isEmpty() && Normal(base) == want) return true;
        }
        QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly)) {
            // "warehousemanager" has 16 characters and appears here as "warehousemanage", which is
            // accepted as a prefix.
            const QString c = Normal(QString::fromLocal8Bit(comm.readAll()));
            // the kernel keeps 15 characters of the name
            if (!c.isEmpty() && (c == want || (c.size() == 15 && want.startsWith(c)))) return true;
        }
    }
    return false;
}

QString ComputerName() { return QHostInfo::localHostName(); }

}  // namespace corvane
