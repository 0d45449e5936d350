#pragma once
// A built program started as a child process with folders of its own.
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>

namespace corvane::test {

// A child program with folders of its own (settings, data, documents) below `root`.
class Child {
public:
    Child(const QString &program, const QString &root) : root_(root) {
        QDir(root_).removeRecursively();
        for (const char *d : {"home", "config", "data", "runtime"}) QDir().mkpath(root_ + QLatin1Char('/') + QLatin1String(d));
        QFile::setPermissions(root_ + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root_ + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root_ + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root_ + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_ + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // As in CI: OpenSSL's per-thread state of ended session threads is reported as a
        // leak at exit now and then, which would turn the exit code into 1.
        QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        if (!asan.contains(QLatin1String("detect_leaks")))
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
        proc_.setProcessEnvironment(env);
        proc_.setProgram(binPath(program));
    }
    ~Child() {
        if (proc_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(proc_.processId()), SIGCONT);
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
    QString DataDir() const { return root_ + QStringLiteral("/data/Ostrabel/Corvane5/"); }
    QString ConfigDir() const { return root_ + QStringLiteral("/config"); }
    QProcess &Proc() { return proc_; }
    void Signal(int sig) { ::kill(static_cast<pid_t>(proc_.processId()), sig); }
    // True once a stop signal has taken effect ("T" in /proc/<pid>/stat).
    bool Stopped() const {
        QFile f(QStringLiteral("/proc/%1/stat").arg(proc_.processId()));
        if (!f.open(QIODevice::ReadOnly)) return false;
        const QByteArray stat = f.readAll();
        const qsizetype close = stat.lastIndexOf(')');
        return close > 0 && stat.mid(close + 2, 1) == "T";
    }
    // The port the program logs as "listening on port N" in its stderr after the first `from`
    // characters, waiting up to `ms`; 0 when it does not say so in time.
    quint16 ListeningPort(qsizetype from = 0, int ms = 30000) {
        static const QRegularExpression re(QStringLiteral("listening on port (\\d+)"));
        quint16 port = 0;
        waitFor(
            [&] {
                proc_.waitForReadyRead(20);
                const auto m = re.match(Err().mid(from));
                if (m.hasMatch()) port = static_cast<quint16>(m.captured(1).toUInt());
                return port != 0;
            },
            ms);
        return port;
    }
    // Everything the program wrote to stderr so far.
    QString Err() {
        err_ += QString::fromLocal8Bit(proc_.readAllStandardError());
        return err_;
    }

private:
    QString root_;
    QProcess proc_;
    QString err_;
};

}  // namespace corvane::test
