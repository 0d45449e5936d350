/*
 * Simulates a network decoder that speaks lines of text over TCP. An engine object on its own
 * thread owns the server and sockets, and public methods reach it through Su. A connection gets
 * data only after a LOGIN line is accepted: it then receives the clock and the loop and
 * transponder definitions so far, and joins the list that ATutti sends to. Clock and login log are
 * shared with callers under lock_.
 */
#include "timing/decoders/families/SimulatoreX2.h"

#include "timing/decoders/families/MotoreSimulatore.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace corvane {

class SimulatoreX2::Motore : public MotoreSimulatore {
public:
    explicit Motore(const Opzioni &o) : o_(o) { orologio_.start(); }

    bool Avvia() {
        server_ = new QTcpServer(this);
        if (!server_->listen(o_.ascolto, o_.porta)) return false;
        QObject::connect(server_, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *s = server_->nextPendingConnection()) Nuova(s);
        });
        return true;
    }

    void Nuova(QTcpSocket *s) {
        // One buffer for each connection, owned by the lambda, holds an unfinished line until its
        // newline arrives.
        auto buf = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buf]() {
            *buf += s->readAll();
            // A single read may bring several lines, so each complete one is handled in turn;
            // trimming also removes a CR before the newline.
            for (qsizetype i; (i = buf->indexOf('\n')) >= 0;) {
                const QByteArray riga = buf->left(i).trimmed();
                buf->remove(0, i + 1);
                Riga(s, riga);
            }
            // What remains here has no newline; past 4096 bytes it is thrown away so it cannot
            // grow without limit.
            if (buf->size() > 4096) buf->clear();
        });
        QObject::connect(s, &QTcpSocket::disconnected, this, [this, s]() {
            clienti_.removeAll(s);
            s->deleteLater();
        });
    }

    void Riga(QTcpSocket *s, const QByteArray &riga) {
        const QList<QByteArray> p = riga.split(' ');
        if (p.size() != 3 || p[0] != "LOGIN") return;
        // User and password come in hex, with "-" for an empty one: "LOGIN 616263 -" means user
        // "abc" and no password.
        auto testo = [](const QByteArray &h) { return h == "-" ? QByteArray() : QByteArray::fromHex(h); };
        const QByteArray utente = testo(p[1]);
        const bool ok = utente == o_.utente && testo(p[2]) == o_.password;
        {
            QMutexLocker l(&lock_);
            // The log keeps the user and the outcome, such as "abc:accepted", but not the
            // password.
            accessi_ << utente + (ok ? ":accepted" : ":refused");
        }
        s->write(ok ? "AUTH 1\n" : "AUTH 0\n");
        // A refused client stays connected and may send another LOGIN, but receives no broadcasts.
        if (!ok) return;
        clienti_ << s;
        s->write(RigaOrologio());
        // Replays the definitions in the order they were made, so a late client knows the same
        // loops and transponders as earlier ones.
        for (const QByteArray &d : definizioni_) s->write(d);
    }

    QByteArray RigaOrologio() const {
        // Takes lock_ itself, so the caller must not hold it. A running clock at 5 seconds gives
        // "CLOCK 5000000 1".
        QMutexLocker l(&lock_);
        return "CLOCK " + QByteArray::number(static_cast<qlonglong>(base_ + (corre_ ? orologio_.nsecsElapsed() / 1000 : 0))) +
               " " + (corre_ ? "1" : "0") + "\n";
    }

    void ATutti(const QByteArray &riga) {
        for (QTcpSocket *s : clienti_) s->write(riga);
    }

    int64_t Orologio() const {
        QMutexLocker l(&lock_);
        return base_ + (corre_ ? orologio_.nsecsElapsed() / 1000 : 0);
    }

    Opzioni o_;
    QTcpServer *server_ = nullptr;
    // Logged-in connections only; the others exist just as children of the server.
    QList<QTcpSocket *> clienti_;
    QList<QByteArray> definizioni_;
    mutable QMutex lock_;
    QElapsedTimer orologio_;
    int64_t base_ = 0;
    bool corre_ = false;
    QList<QByteArray> accessi_;
};

SimulatoreX2::SimulatoreX2() : SimulatoreX2(Opzioni{}) {}

SimulatoreX2::SimulatoreX2(const Opzioni &opzioni) : m_(std::make_unique<Motore>(opzioni)) {
    m_->AvviaThread();
}

SimulatoreX2::~SimulatoreX2() {
    m_->FermaThread([this]() {
        // Searches the child objects instead of clienti_, so connections that never logged in are
        // closed too. Signals are cut before abort() to keep the disconnected handler from
        // running.
        for (QTcpSocket *s : m_->findChildren<QTcpSocket *>()) {
            s->disconnect();
            s->abort();
        }
        m_->clienti_.clear();
        delete m_->server_;  // its connections go with it
        m_->server_ = nullptr;
    });
}

bool SimulatoreX2::Avvia() {
    bool ok = false;
    m_->Su([&]() { ok = m_->Avvia(); });
    return ok;
}

quint16 SimulatoreX2::Porta() const {
    quint16 p = 0;
    // Gives the port actually in use, which matters when o_.porta is 0 and the system picks one; 0
    // before Avvia.
    m_->Su([&]() { p = m_->server_ ? m_->server_->serverPort() : 0; });
    return p;
}

QString SimulatoreX2::Indirizzo() const { return QStringLiteral("127.0.0.1:%1").arg(Porta()); }

void SimulatoreX2::ImpostaOrologio(int64_t us, bool corre) {
    {
        // Released before Su: the lambda locks again in RigaOrologio on the engine thread, and
        // holding the lock while waiting for it would deadlock.
        QMutexLocker l(&m_->lock_);
        m_->base_ = us;
        m_->corre_ = corre;
        m_->orologio_.restart();
    }
    m_->Su([&]() { m_->ATutti(m_->RigaOrologio()); });
}

int64_t SimulatoreX2::Orologio() const { return m_->Orologio(); }

void SimulatoreX2::Anello(uint32_t id, const QByteArray &nome) {
    // Hex keeps spaces in a name from splitting the line: loop 3 named "AB" becomes "LOOP 3 4142",
    // and an empty name "LOOP 3 -".
    const QByteArray r = "LOOP " + QByteArray::number(id) + " " + (nome.isEmpty() ? QByteArray("-") : nome.toHex()) + "\n";
    // Stored and sent in one step on the thread that also handles logins, so a client logging in
    // meanwhile gets the line once, by replay or by broadcast.
    m_->Su([&]() {
        m_->definizioni_ << r;
        m_->ATutti(r);
    });
}

void SimulatoreX2::Transponder(uint32_t id, uint32_t numero, uint32_t flags) {
    const QByteArray r = "TRANSP " + QByteArray::number(id) + " " + QByteArray::number(numero) + " " +
                         QByteArray::number(flags) + "\n";
    m_->Su([&]() {
        m_->definizioni_ << r;
        m_->ATutti(r);
    });
}

// Puts the whole list on one line, fields parted by commas and passings by semicolons: "PASS 0
// 1000,1,555,120,25;2000,1,556,110,20". It is not stored, so clients that log in later do not
// receive it.
void SimulatoreX2::Passaggi(int kind, const QList<Passaggio> &passaggi) {
    QByteArrayList v;
    for (const Passaggio &p : passaggi)
        v << QByteArray::number(static_cast<qlonglong>(p.tempo)) + "," + QByteArray::number(p.loop) + "," +
                 QByteArray::number(p.transponder) + "," + QByteArray::number(p.forza) + "," + QByteArray::number(p.hits);
    const QByteArray r = "PASS " + QByteArray::number(kind) + " " + v.join(';') + "\n";
    m_->Su([&]() { m_->ATutti(r); });
}

void SimulatoreX2::Stato(int kind, uint32_t loop, const QList<int> &rumori, int temperatura, int tensione10) {
    QByteArrayList v;
    for (int n : rumori) v << QByteArray::number(n);
    const QByteArray r = "STATUS " + QByteArray::number(kind) + " " + QByteArray::number(loop) + " " +
                         QByteArray::number(temperatura) + " " + QByteArray::number(tensione10) + " " +
                         (v.isEmpty() ? QByteArray("-") : v.join(',')) + "\n";
    m_->Su([&]() { m_->ATutti(r); });
}

void SimulatoreX2::ChiudiConnessioni() {
    m_->Su([&]() {
        // Copied because a disconnection may change clienti_ during the loop.
        const QList<QTcpSocket *> c = m_->clienti_;
        for (QTcpSocket *s : c) s->disconnectFromHost();
    });
}

int SimulatoreX2::Connessioni() const {
    int n = 0;
    m_->Su([&]() { n = static_cast<int>(m_->clienti_.size()); });
    return n;
}

QList<QByteArray> SimulatoreX2::Accessi() const {
    QMutexLocker l(&m_->lock_);
    return m_->accessi_;
}

}  // namespace corvane
