// Test peer: a free-practice lap feed. It listens on TCP (default 127.0.0.1:6648) and sends
// "<LAP_FREE>" texts, each followed by byte 3: the texts given as arguments to every client
// once it connects, and each line read from standard input to every connected client.
// A line of standard input that is only "quit" ends it, and so does the end of the input.
// It prints "listening <port>" once it listens and "client" for every connection.
//
//   feed_free [--port N] [--address A] [text ...]
#include "platform/Framing.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    quint16 porta = 6648;
    QHostAddress indirizzo = QHostAddress::LocalHost;
    QList<QByteArray> testi;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port") && i + 1 < args.size())
            porta = quint16(args[++i].toUInt());
        else if (args[i] == QLatin1String("--address") && i + 1 < args.size())
            indirizzo = QHostAddress(args[++i]);
        else
            testi << args[i].toLatin1();
    }
    // before the server: its sockets, which it deletes as it goes, still find the list
    QList<QTcpSocket *> clienti;
    QTcpServer server;
    if (!server.listen(indirizzo, porta)) {
        std::fprintf(stderr, "feed_free: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            clienti << s;
            QObject::connect(s, &QTcpSocket::disconnected, [&clienti, s] {
                clienti.removeAll(s);
                s->deleteLater();
            });
            for (const QByteArray &t : testi) s->write(corvane::Byte3Framer::Frame(t));
            std::printf("client\n");
            std::fflush(stdout);
        }
    });
    QByteArray ingresso;
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, [&] {
        char buf[4096];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            app.quit();
            return;
        }
        ingresso.append(buf, n);
        for (qsizetype fine = ingresso.indexOf('\n'); fine >= 0; fine = ingresso.indexOf('\n')) {
            const QByteArray riga = ingresso.left(fine).trimmed();
            ingresso.remove(0, fine + 1);
            if (riga == "quit") {
                app.quit();
                return;
            }
            if (riga.isEmpty()) continue;
            for (QTcpSocket *s : clienti) s->write(corvane::Byte3Framer::Frame(riga));
        }
    });
    std::printf("listening %u\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
