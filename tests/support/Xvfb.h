#pragma once
// A real X server with no window manager on it (Xvfb on a display number it finds free), and
// this test program run again on it on Qt's xcb platform for one test.
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvane::test {

// Held while a test's X server runs: one at a time among the test processes. An X server in a
// network namespace of its own does not see the local sockets of one outside it, so two of them
// can take the same display number, and the one that loses the display's lock ends.
class TurnoServerX {
public:
    TurnoServerX() : fd_(::open("/tmp/corvane-test-xserver.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~TurnoServerX() {
        if (fd_ >= 0) ::close(fd_);
    }
    TurnoServerX(const TurnoServerX &) = delete;
    TurnoServerX &operator=(const TurnoServerX &) = delete;

private:
    int fd_;
};

class Xvfb {
public:
    // False when Xvfb is not installed.
    static bool Installed() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

    // Starts the server with a screen of `schermo` ("1920x1200x24"); Display() is empty when it
    // did not come up within `ms`. It ends with the object, or with this process.
    explicit Xvfb(int ms = 20000, const QString &schermo = QStringLiteral("1920x1200x24")) {
        proc_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // -displayfd: the server takes the first free display and writes its number on stdout
        // once it accepts clients
        proc_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), schermo});
        if (!proc_.waitForStarted(ms)) return;
        QByteArray out;
        waitFor(
            [&] {
                proc_.waitForReadyRead(20);
                out += proc_.readAllStandardOutput();
                return out.contains('\n') || proc_.state() == QProcess::NotRunning;
            },
            ms);
        bool ok = false;
        const int n = out.trimmed().toInt(&ok);
        if (ok && out.contains('\n') && proc_.state() == QProcess::Running) display_ = QStringLiteral(":%1").arg(n);
    }
    ~Xvfb() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.terminate();
            if (!proc_.waitForFinished(5000)) {
                proc_.kill();
                proc_.waitForFinished(5000);
            }
        }
    }
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;

    QString Display() const { return display_; }
    QString Errors() { return QString::fromLocal8Bit(proc_.readAllStandardError()); }

    // Runs the test `test` ("Suite.Name") of this program on the server on the xcb platform,
    // with `marker` set in its environment; its output, and whether it passed.
    bool Run(const QString &test, const char *marker, QString &output, int ms = 60000) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QString::fromLatin1(marker), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
        const bool finished = p.waitForStarted(ms) && p.waitForFinished(ms);
        if (!finished) p.kill(), p.waitForFinished(5000);
        output = QString::fromLocal8Bit(p.readAll());
        return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
               output.contains(QLatin1String("[  PASSED  ] 1 test"));
    }

private:
    TurnoServerX turno_;  // before the server: taken first, given back after it ends
    QProcess proc_;
    QString display_;
};

}  // namespace corvane::test
