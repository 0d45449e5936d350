/*
 * Reduces Qt's socket signals to two callbacks by remembering the last socket state, so that a
 * return to unconnected can be told apart as a failed attempt or a closed link, and splits address
 * texts.
 */
#include "timing/race/net/SessioneTcp.h"

#include <QTcpSocket>
#include <memory>

namespace corvane {

void CollegaSessione(QTcpSocket *socket, QObject *contesto, std::function<void(bool)> connesso,
                     std::function<void()> chiuso) {
    // Shared by both lambdas because stateChanged passes the new state alone, while the previous
    // one decides which callbacks run.
    auto stato = std::make_shared<int>(QAbstractSocket::UnconnectedState);
    QObject::connect(socket, &QTcpSocket::connected, contesto, [stato, connesso] {
        *stato = QAbstractSocket::ConnectedState;
        connesso(false);
    });
    QObject::connect(socket, &QTcpSocket::stateChanged, contesto, [stato, connesso, chiuso](QAbstractSocket::SocketState s) {
        const int prima = *stato;
        if (s != QAbstractSocket::UnconnectedState) {
            if (s != QAbstractSocket::ConnectedState) *stato = s;  // connected comes with its own signal
            return;
        }
        *stato = s;
        if (prima == QAbstractSocket::UnconnectedState) return;
        if (prima != QAbstractSocket::ConnectedState && prima != QAbstractSocket::ClosingState)
            connesso(true);  // the attempt failed
        chiuso();
    });
}

void DividiHostPorta(const QString &indirizzo, QString &host, int &porta) {
    const qsizetype colon = indirizzo.indexOf(QLatin1Char(':'));
    // left(-1) returns the whole text, so an address without a colon needs no case of its own
    // here.
    host = indirizzo.left(colon).trimmed();
    if (colon < 0) return;
    bool ok = false;
    const int p = indirizzo.mid(colon + 1).trimmed().toInt(&ok);
    if (ok && p != 0) porta = p;
}

}  // namespace corvane
