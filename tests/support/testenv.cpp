/*
 * Holds the state shared by a whole test process (temporary folder, namespace flag, message log),
 * which the test main sets up before the tests run, and the helpers built on it. The dialog
 * handlers and the tests meet in the one log: a test queues answers before the action that opens a
 * box and reads the recorded requests afterwards. Entries and unused answers stay there until
 * clear().
 */
#include "tests/support/testenv.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QDeadlineTimer>
#include <QThread>
#include <cstdlib>

namespace corvane::test {

namespace {
QString g_temp;
bool g_netns = false;
MessageLog g_log;
}  // namespace

void setTempDirInternal(const QString &dir) { g_temp = dir; }
void setNetnsInternal(bool v) { g_netns = v; }

QString tempDir() { return g_temp; }

bool waitFor(const std::function<bool()> &pred, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // One more check after the deadline, as the last round of events may have made the
        // condition true.
        if (deadline.hasExpired()) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the pause keeps the loop from
        // using a full core.
        QThread::msleep(1);
    }
    return true;
}

bool inOwnNetns() { return g_netns; }

bool setupBroadcastNetwork() {
    // Outside an own namespace the commands below would change the machine's real network.
    if (!g_netns) return false;
    // Order matters: a veth end starts down, and the default route is refused until v0 is up. "brd
    // +" derives the broadcast address 10.77.0.255. A second call in the same namespace returns
    // false, because v0 exists already.
    const char *cmds[] = {
        "ip link add v0 type veth peer name v1",
        "ip addr add 10.77.0.1/24 brd + dev v0",
        "ip addr add 10.77.0.2/24 brd + dev v1",
        "ip link set v0 up",
        "ip link set v1 up",
        "ip route add default dev v0",
    };
    for (const char *c : cmds) {
        if (std::system((QByteArray(c) + " 2>/dev/null").constData()) != 0) return false;
    }
    return true;
}

QStringList MessageLog::texts() const {
    QStringList out;
    for (const auto &m : shown) out << m.text;
    return out;
}

MessageLog &messages() { return g_log; }

void answerDialogsFromLog() {
    SetMessageHandler([](const MessageRequest &r) {
        auto &log = messages();
        log.shown.append(r);
        // With no answer queued the default button is returned at once, so an unexpected box
        // cannot block the run.
        if (!log.answers.isEmpty()) return log.answers.takeFirst();
        return r.defaultButton;
    });
    SetInputHandler([](const InputRequest &r, QString &value) {
        auto &log = messages();
        log.inputs.append(r);
        if (log.inputAnswers.isEmpty()) return false;
        const std::optional<QString> a = log.inputAnswers.takeFirst();
        // An empty optional cancels and leaves `value` untouched, while an optional holding ""
        // accepts the box with empty text.
        if (!a) return false;
        value = *a;
        return true;
    });
    SetFileHandler([](const FileRequest &r) {
        auto &log = messages();
        log.files.append(r);
        if (!log.fileAnswers.isEmpty()) return log.fileAnswers.takeFirst();
        return QString();
    });
}

QString binPath(const QString &program) {
    QString dir = qEnvironmentVariable("CORVANE_BIN_DIR");
#ifdef CORVANE_BIN_DIR
    if (dir.isEmpty()) dir = QStringLiteral(CORVANE_BIN_DIR);
#endif
    return dir + QLatin1Char('/') + program;
}

bool startHoldingInstance(QProcess &process, const QString &program, int timeoutMs) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(binPath(program), {});
    if (!process.waitForStarted(10000)) return false;
    QLockFile lock(PrivateTempDir() + program + QStringLiteral(".lock"));
    return waitFor(
        [&] {
            qint64 pid = 0;
            QString host, app;
            // getLockInfo reads the lock file without taking the lock. Comparing process ids keeps
            // a file left by another process from counting as this one's.
            return lock.getLockInfo(&pid, &host, &app) && pid == process.processId();
        },
        timeoutMs);
}

}  // namespace corvane::test
