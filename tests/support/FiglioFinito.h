#pragma once
// Whether a child process of this one has ended and been reaped.
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace corvane::test {

// The child `pid` is gone and reaped: no such process, and no child of ours to wait for.
inline bool Finito(qint64 pid) {
    if (pid <= 0) return false;
    errno = 0;
    const bool nessuno = kill(pid_t(pid), 0) != 0 && errno == ESRCH;
    errno = 0;
    return nessuno && waitpid(pid_t(pid), nullptr, WNOHANG) < 0 && errno == ECHILD;
}

}  // namespace corvane::test
