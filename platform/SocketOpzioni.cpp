/*
 * Sets keep-alive and low-delay options on Qt sockets, going to the system call for the probe
 * timing on Linux.
 */
#include "platform/SocketOpzioni.h"

#include <QAbstractSocket>
#include <QVariant>
#include <algorithm>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace corvane {

void ImpostaKeepAlive(QAbstractSocket &socket, int inattivoMs, int intervalloMs) {
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#ifdef Q_OS_LINUX
    const int fd = static_cast<int>(socket.socketDescriptor());
    // Without a descriptor the timing is skipped, so call this once the socket has one.
    if (fd < 0) return;
    // Linux takes whole seconds: 2500 ms becomes 2, and 400 ms is raised to 1.
    const int inattivo = std::max(1, inattivoMs / 1000), intervallo = std::max(1, intervalloMs / 1000);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &inattivo, sizeof inattivo);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervallo, sizeof intervallo);
#else
    (void)inattivoMs;
    (void)intervalloMs;
#endif
}

void ImpostaBassaLatenza(QAbstractSocket &socket) { socket.setSocketOption(QAbstractSocket::LowDelayOption, 1); }

}  // namespace corvane
