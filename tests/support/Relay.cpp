/*
 * Pairs each accepted client socket with a socket to the target and copies bytes both ways, all
 * inside one thread with its own event loop. Calls that change the relay's behaviour run in that
 * thread and wait for it, so the flags and the pair list need no lock; the port and the accepted
 * count are atomics, read directly.
 */
#include "tests/support/Relay.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <future>
#include <list>

namespace corvane::test {

struct Relay::Impl : QObject {
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> server;
    };

    quint16 target = 0;
    QThread thread;
    QTcpServer *listener = nullptr;
    // A list keeps its elements in place: the signal handlers hold a pointer to their Pair while
    // later connections are added.
    std::list<Pair> pairs;
    bool held = false;
    bool cut = false;
    std::atomic<int> accepted{0};
    std::atomic<quint16> port{0};

    // Held bytes stay unread in the sockets. So do bytes the client sends before the server side
    // is connected; the connected signal then brings them here.
    void Forward(Pair &p) {
        if (held || !p.client || !p.server) return;
        if (p.server->state() == QAbstractSocket::ConnectedState && p.client->bytesAvailable())
            p.server->write(p.client->readAll());
        if (p.client->state() == QAbstractSocket::ConnectedState && p.server->bytesAvailable())
            p.client->write(p.server->readAll());
    }

    // abort() can emit disconnected at once and so run `end` on this same Pair: clear the list
    // only after the Drop calls.
    void Drop(Pair &p) {
        if (p.client) p.client->abort();
        if (p.server) p.server->abort();
        if (p.client) p.client->deleteLater();
        if (p.server) p.server->deleteLater();
    }

    void OnConnection() {
        while (QTcpSocket *c = listener->nextPendingConnection()) {
            if (cut) {
                c->abort();
                c->deleteLater();
                continue;
            }
            ++accepted;
            pairs.push_back({c, new QTcpSocket(this)});
            Pair *p = &pairs.back();
            c->setParent(this);
            connect(c, &QTcpSocket::readyRead, this, [this, p] { Forward(*p); });
            connect(p->server, &QTcpSocket::readyRead, this, [this, p] { Forward(*p); });
            connect(p->server, &QTcpSocket::connected, this, [this, p] { Forward(*p); });
            const auto end = [this, p] {
                if (held) return;  // a held connection says nothing, not even its end
                // Last bytes of the closed side go first; disconnectFromHost() lets pending writes
                // finish before closing.
                Forward(*p);
                if (p->client) p->client->disconnectFromHost();
                if (p->server) p->server->disconnectFromHost();
            };
            connect(c, &QTcpSocket::disconnected, this, end);
            connect(p->server, &QTcpSocket::disconnected, this, end);
            p->server->connectToHost(QHostAddress::LocalHost, target);
        }
    }

    // Waits until `f` has run in the relay's thread; called from that thread it would deadlock.
    template <typename F>
    void Run(F &&f) {
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }
};

Relay::Relay(quint16 targetPort, quint16 listenPort) : d_(std::make_unique<Impl>()) {
    d_->target = targetPort;
    d_->thread.start();
    // Must come before the first Run(): while the object belongs to the calling thread, a blocking
    // call to it would deadlock.
    d_->moveToThread(&d_->thread);
    d_->Run([this, listenPort] {
        d_->listener = new QTcpServer(d_.get());
        QObject::connect(d_->listener, &QTcpServer::newConnection, d_.get(), [this] { d_->OnConnection(); });
        d_->listener->listen(QHostAddress::LocalHost, listenPort);
        d_->port = d_->listener->serverPort();
    });
}

Relay::~Relay() {
    d_->Run([this] {
        for (auto &p : d_->pairs) d_->Drop(p);
        d_->pairs.clear();
        d_->listener->close();
        // The sockets and the listener must be deleted in their own thread, while it still runs.
        qDeleteAll(d_->children());
    });
    d_->thread.quit();
    d_->thread.wait();
}

quint16 Relay::Port() const { return d_->port.load(); }

void Relay::Hold() {
    d_->Run([this] { d_->held = true; });
}

void Relay::Release() {
    d_->Run([this] {
        d_->held = false;
        for (auto &p : d_->pairs) {
            // Bytes that arrived during the hold bring no new readyRead, so they are pushed on
            // here.
            d_->Forward(p);
            // An end that came while held.
            const bool clientGone = !p.client || p.client->state() == QAbstractSocket::UnconnectedState;
            const bool serverGone = !p.server || p.server->state() == QAbstractSocket::UnconnectedState;
            if (clientGone || serverGone) {
                if (p.client) p.client->disconnectFromHost();
                if (p.server) p.server->disconnectFromHost();
            }
        }
    });
}

void Relay::Cut() {
    d_->Run([this] {
        d_->cut = true;
        for (auto &p : d_->pairs) d_->Drop(p);
        d_->pairs.clear();
    });
}

void Relay::Restore() {
    d_->Run([this] { d_->cut = false; });
}

int Relay::Accepted() const { return d_->accepted.load(); }

}  // namespace corvane::test
