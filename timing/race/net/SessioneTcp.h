#pragma once
// What the links' TCP clients share: a socket's signals as the two session events of the
// links (connected, with an error flag for a failed attempt, and closed, which follows a
// failed attempt too), and the "host[:port]" address text.
#include <QString>
#include <functional>

class QObject;
class QTcpSocket;

namespace corvane {

void CollegaSessione(QTcpSocket *socket, QObject *contesto, std::function<void(bool errore)> connesso,
                     std::function<void()> chiuso);
// The host before the first ":" (the whole text without one); the port after it replaces
// `porta` when it is a number other than 0.
void DividiHostPorta(const QString &indirizzo, QString &host, int &porta);

}  // namespace corvane
