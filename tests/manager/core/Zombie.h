#pragma once
// A child process of this test that has ended and is not reaped: a zombie named `nome`
// (at most 15 characters, the kernel's limit). Reap() waits for it.
#include "tests/support/testenv.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::test {

class Zombie {
public:
    explicit Zombie(const QString &nome) {
        const QByteArray n = nome.toLocal8Bit();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_NAME, n.constData(), 0, 0, 0);
            _exit(0);
        }
    }
    ~Zombie() { Reap(); }
    Zombie(const Zombie &) = delete;
    Zombie &operator=(const Zombie &) = delete;

    // True once the process shows as a zombie in the process list.
    bool Pronto() const {
        return pid_ > 0 && waitFor([this] {
                   QFile stat(QStringLiteral("/proc/%1/stat").arg(pid_));
                   if (!stat.open(QIODevice::ReadOnly)) return false;
                   const QByteArray l = stat.readAll();
                   const qsizetype c = l.lastIndexOf(')');
                   return c > 0 && l.mid(c + 2, 1) == "Z";
               }, 10000);
    }
    void Reap() {
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

}  // namespace corvane::test
