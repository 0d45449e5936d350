/*
 * Simulates a network decoder: an engine object on its own thread owns the TCP server, the UDP
 * socket and the stored passings, and the public class passes work to it through Su. TCP bytes go
 * through a frame separator to Richiesta, which logs each frame, decodes it and answers on the
 * same connection. Datagrams take a similar path in LeggiUdp. Passings are numbered and stored
 * before they are sent, which lets a recovery request replay them. Logs, counters, clock and
 * network address are read from other threads under lock_.
 */
#include "timing/decoders/families/SimulatoreP3.h"

#include "timing/decoders/families/MotoreSimulatore.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

namespace corvane {

using p3::ByteLE;
using p3::Campo;

// Sockets, the client list, the passings and the answer switches are used on the engine thread, so
// they carry no lock.
class SimulatoreP3::Motore : public MotoreSimulatore {
public:
    explicit Motore(const Opzioni &o) : o_(o) {
        // Address and mask are copied out of the options because a network datagram can change
        // them later.
        ip_ = o.ip;
        maschera_ = o.maschera;
        orologio_.start();
    }

    bool Avvia() {
        server_ = new QTcpServer(this);
        if (!server_->listen(o_.ascolto, o_.portaTcp)) return false;
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        QObject::connect(server_, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *s = server_->nextPendingConnection()) Nuova(s);
        });
        if (o_.udp) {
            udp_ = new QUdpSocket(this);
            // Bound to any IPv4 address rather than to o_.ascolto, so broadcast datagrams can
            // arrive as well. Sharing lets another socket on the machine use the same port.
            if (!udp_->bind(QHostAddress::AnyIPv4, o_.portaUdp,
                            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
                return false;
            QObject::connect(udp_, &QUdpSocket::readyRead, this, [this]() { LeggiUdp(); });
        }
        return true;
    }

    void Nuova(QTcpSocket *s) {
        {
            QMutexLocker l(&lock_);
            ++totali_;
        }
        clienti_ << s;
        // Each connection has its own separator, kept alive by the lambda, so a frame split over
        // several reads is completed without mixing in bytes of other clients.
        auto sep = std::make_shared<p3::Separatore>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, sep]() {
            const QByteArray b = s->readAll();
            sep->Aggiungi(b, [this, s](const QByteArray &f) { Richiesta(s, f); });
        });
        QObject::connect(s, &QTcpSocket::disconnected, this, [this, s]() {
            clienti_.removeAll(s);
            // The socket is still emitting this signal, so its deletion has to wait for the event
            // loop.
            s->deleteLater();
        });
    }

    void Invia(QTcpSocket *s, const QByteArray &frame) {
        // Frames are dropped while silent, not held back for later.
        if (silenzio_) return;
        s->write(frame);
    }

    void ATutti(const QByteArray &frame) {
        for (QTcpSocket *s : clienti_) Invia(s, frame);
    }

    void Richiesta(QTcpSocket *s, const QByteArray &frame) {
        {
            // Logged before decoding, so Richieste also shows frames that Decodifica rejects. The
            // lock ends with this block because Orologio takes it again for the time answer.
            QMutexLocker l(&lock_);
            richieste_ << frame;
        }
        p3::Record r;
        if (p3::Decodifica(frame, r) != p3::Esito::Ok) return;
        switch (r.tipo) {
        case p3::kTempo:
            if (rispTempo_) Invia(s, p3::Incornicia(p3::Corpo(p3::kTempo, {{1, ByteLE(Orologio(), 8)}})));
            break;
        case p3::kIdentificazione:
            if (rispId_) Invia(s, p3::Incornicia(Identificazione(false)));
            break;
        case p3::kImpostazioni:
            if (rispImp_) Invia(s, p3::Incornicia(Impostazioni(false)));
            break;
        case p3::kRecupero: {
            // Field 1 is the first number wanted and field 2, when present, the last, both
            // included. With passings 1 to 5 stored, a request from 2 to 4 sends 2, 3 and 4, then
            // a closing record carrying 4. When nothing matches, the closing record carries 0.
            const uint64_t da = r.Numero(1);
            const bool aDato = r.Ha(2);
            const uint64_t a = r.Numero(2);
            uint32_t ultimo = 0;
            for (const Passaggio &p : memoria_) {
                if (p.numero < da || (aDato && p.numero > a)) continue;
                Invia(s, FramePassaggio(p));
                ultimo = p.numero;
            }
            Invia(s, p3::Incornicia(p3::Corpo(p3::kRecupero, {{2, ByteLE(ultimo, 4)}})));
            break;
        }
        default:
            break;
        }
    }

    // Only the low 24 bits are sent, the same part that LeggiUdp compares.
    QByteArray Mac() const { return ByteLE(o_.mac & 0xFFFFFF, 4); }

    // TCP and UDP answers share this body; with `rete` the MAC goes in front as field 129, which
    // tells the searcher which decoder replied.
    QByteArray Identificazione(bool rete) const {
        QList<Campo> c{{1, ByteLE(o_.id, 4)}, {2, o_.descrizione}, {3, o_.versione}, {4, ByteLE(o_.rilascio, 4)}};
        if (rete) c.prepend(Campo{129, Mac()});
        return p3::Corpo(p3::kIdentificazione, c);
    }

    QByteArray Impostazioni(bool rete) const {
        QList<Campo> c{{1, o_.nome}, {2, ByteLE(o_.indice, 4)}};
        // Field 4 is left out of the network form.
        if (!rete) c << Campo{4, ByteLE(o_.impostazione, 4)};
        if (rete) c.prepend(Campo{129, Mac()});
        return p3::Corpo(p3::kImpostazioni, c);
    }

    void LeggiUdp() {
        // All waiting datagrams are read, as Qt does not signal readyRead again for the next one
        // while one is left unread.
        while (udp_->hasPendingDatagrams()) {
            const QNetworkDatagram dg = udp_->receiveDatagram();
            {
                QMutexLocker l(&lock_);
                datagrammi_ << dg.data();
            }
            p3::Record r;
            if (p3::Decodifica(dg.data(), r) != p3::Esito::Ok) continue;
            // A datagram is addressed to this decoder when field 129 matches its MAC in the low 24
            // bits. Identification and settings are answered without this check.
            const bool perMe = r.Ha(129) && (r.Numero(129) & 0xFFFFFF) == (o_.mac & 0xFFFFFF);
            QByteArray risposta;
            switch (r.tipo) {
            case p3::kIdentificazione: risposta = Identificazione(true); break;
            case p3::kImpostazioni: risposta = Impostazioni(true); break;
            case p3::kRete:
                // With this decoder's MAC and field 2 the datagram changes the address and gets no
                // reply; with no MAC it is a query, answered with the current address. Anything
                // else is ignored.
                if (perMe && r.Ha(2)) {
                    QMutexLocker l(&lock_);
                    ip_ = QHostAddress(static_cast<quint32>(r.Numero(2)));
                    maschera_ = QHostAddress(static_cast<quint32>(r.Numero(3)));
                } else if (!r.Ha(129)) {
                    risposta = p3::Corpo(p3::kRete, {{129, Mac()},
                                                     {7, ByteLE(o_.ottenuto, 1)},
                                                     {8, ByteLE(ip_.toIPv4Address(), 4)},
                                                     {9, ByteLE(maschera_.toIPv4Address(), 4)}});
                }
                break;
            case p3::kRiavvio:
                if (perMe) {
                    QMutexLocker l(&lock_);
                    // A restart is only counted; connections and clock go on as before.
                    ++riavvii_;
                }
                break;
            default:
                break;
            }
            if (!risposta.isEmpty() && !silenzio_)
                udp_->writeDatagram(p3::Incornicia(risposta), dg.senderAddress(), static_cast<quint16>(dg.senderPort()));
        }
    }

    uint64_t Orologio() const {
        QMutexLocker l(&lock_);
        // Nanoseconds become microseconds: a running clock based at 5000000 reads 5002000 after 2
        // ms. A stopped clock stays at base_.
        return base_ + (corre_ ? static_cast<uint64_t>(orologio_.nsecsElapsed() / 1000) : 0);
    }

    Opzioni o_;
    QTcpServer *server_ = nullptr;
    QUdpSocket *udp_ = nullptr;
    QList<QTcpSocket *> clienti_;
    QList<Passaggio> memoria_;
    uint32_t prossimo_ = 1;
    bool rispTempo_ = true, rispId_ = true, rispImp_ = true, silenzio_ = false;

    // Guards the members declared below it, which callers read directly without going through Su.
    mutable QMutex lock_;
    QElapsedTimer orologio_;
    uint64_t base_ = 0;
    bool corre_ = false;
    int totali_ = 0;
    int riavvii_ = 0;
    QList<QByteArray> richieste_, datagrammi_;
    QHostAddress ip_, maschera_;

};

SimulatoreP3::SimulatoreP3() : SimulatoreP3(Opzioni{}) {}

SimulatoreP3::SimulatoreP3(const Opzioni &opzioni) : m_(std::make_unique<Motore>(opzioni)) {
    m_->AvviaThread();
}

SimulatoreP3::~SimulatoreP3() {
    m_->FermaThread([this]() {
        for (QTcpSocket *s : m_->clienti_) {
            // Cuts the signal connections first; otherwise abort() would run the disconnected
            // handler, which removes entries from clienti_ during this loop.
            s->disconnect();
            s->abort();
            delete s;
        }
        m_->clienti_.clear();
        delete m_->server_;
        m_->server_ = nullptr;
        delete m_->udp_;
        m_->udp_ = nullptr;
    });
}

bool SimulatoreP3::Avvia() {
    bool ok = false;
    // The lambda captures `ok` by reference, so Su must have finished running it when it returns;
    // the other methods that bring back a value count on this too.
    m_->Su([&]() { ok = m_->Avvia(); });
    return ok;
}

void SimulatoreP3::ImpostaOrologio(uint64_t us, bool corre) {
    // Base, mode and restart change under one lock, so Orologio cannot combine a new base with the
    // old elapsed time.
    QMutexLocker l(&m_->lock_);
    m_->base_ = us;
    m_->corre_ = corre;
    m_->orologio_.restart();
}

uint64_t SimulatoreP3::Orologio() const { return m_->Orologio(); }

void SimulatoreP3::RispondiTempo(bool si) { m_->Su([&]() { m_->rispTempo_ = si; }); }
void SimulatoreP3::RispondiIdentificazione(bool si) { m_->Su([&]() { m_->rispId_ = si; }); }
void SimulatoreP3::RispondiImpostazioni(bool si) { m_->Su([&]() { m_->rispImp_ = si; }); }
void SimulatoreP3::Silenzio(bool si) { m_->Su([&]() { m_->silenzio_ = si; }); }
void SimulatoreP3::ProssimoNumero(uint32_t n) { m_->Su([&]() { m_->prossimo_ = n; }); }

uint32_t SimulatoreP3::MemorizzaPassaggio(Passaggio p) {
    m_->Su([&]() {
        // Any number the caller put in `p` is replaced.
        p.numero = m_->prossimo_++;
        m_->memoria_ << p;
    });
    return p.numero;
}

uint32_t SimulatoreP3::InviaPassaggio(Passaggio p) {
    // Numbering, storing and sending form one step on the engine thread, so concurrent callers
    // cannot send their passings out of number order. While silent, the passing is still stored
    // and can be recovered later.
    m_->Su([&]() {
        p.numero = m_->prossimo_++;
        m_->memoria_ << p;
        m_->ATutti(FramePassaggio(p));
    });
    return p.numero;
}

void SimulatoreP3::InviaStato(int rumore, int temperatura, int tensione10, bool gps, int satelliti) {
    QList<Campo> c{{1, ByteLE(static_cast<uint64_t>(rumore), 2)}, {6, ByteLE(gps ? 1 : 0, 1)}};
    // A negative temperature, satellite count or voltage means "not given" and its field is
    // omitted.
    if (temperatura >= 0) c << Campo{7, ByteLE(static_cast<uint64_t>(temperatura), 2)};
    if (satelliti >= 0) c << Campo{10, ByteLE(static_cast<uint64_t>(satelliti), 1)};
    if (tensione10 >= 0) c << Campo{12, ByteLE(static_cast<uint64_t>(tensione10), 2)};
    const QByteArray f = p3::Incornicia(p3::Corpo(p3::kStato, c));
    m_->Su([&]() { m_->ATutti(f); });
}

void SimulatoreP3::InviaGrezzo(const QByteArray &bytes) {
    m_->Su([&]() { m_->ATutti(bytes); });
}

void SimulatoreP3::ChiudiConnessioni() {
    m_->Su([&]() {
        // Works on a copy because disconnectFromHost may emit disconnected at once, and that
        // handler changes clienti_.
        const QList<QTcpSocket *> c = m_->clienti_;
        for (QTcpSocket *s : c) s->disconnectFromHost();
    });
}

int SimulatoreP3::Connessioni() const {
    int n = 0;
    m_->Su([&]() {
        for (QTcpSocket *s : m_->clienti_)
            if (s->state() == QAbstractSocket::ConnectedState) ++n;
    });
    return n;
}

int SimulatoreP3::ConnessioniTotali() const {
    QMutexLocker l(&m_->lock_);
    return m_->totali_;
}

QList<QByteArray> SimulatoreP3::Richieste() const {
    QMutexLocker l(&m_->lock_);
    return m_->richieste_;
}

QList<QByteArray> SimulatoreP3::Datagrammi() const {
    QMutexLocker l(&m_->lock_);
    return m_->datagrammi_;
}

int SimulatoreP3::Riavvii() const {
    QMutexLocker l(&m_->lock_);
    return m_->riavvii_;
}

QHostAddress SimulatoreP3::Ip() const {
    QMutexLocker l(&m_->lock_);
    return m_->ip_;
}

QHostAddress SimulatoreP3::Maschera() const {
    QMutexLocker l(&m_->lock_);
    return m_->maschera_;
}

QByteArray SimulatoreP3::FramePassaggio(const Passaggio &p) {
    QList<Campo> c{{1, ByteLE(p.numero, 4)},
                   {3, ByteLE(p.transponder, 4)},
                   {4, ByteLE(p.tempo, 8)},
                   {5, ByteLE(static_cast<uint64_t>(p.forza), 2)},
                   {6, ByteLE(static_cast<uint64_t>(p.hits), 2)},
                   {8, ByteLE(static_cast<uint64_t>(p.flags), 2)}};
    if (!p.codice.isEmpty()) c << Campo{10, p.codice};
    if (p.tensione10 >= 0) c << Campo{48, ByteLE(static_cast<uint64_t>(p.tensione10), 1)};
    // 25 degrees is sent as 125. Negative temperatures mean "absent", so values below 100 do not
    // occur here.
    if (p.temperatura >= 0) c << Campo{49, ByteLE(static_cast<uint64_t>(p.temperatura + 100), 1)};
    if (p.extra >= 0) c << Campo{64, ByteLE(static_cast<uint64_t>(p.extra), 4)};
    // `campi4` goes to both calls, so the body's field lengths and the frame's last argument
    // change together.
    return p3::Incornicia(p3::Corpo(p3::kPassaggio, c, p.campi4), p.campi4 ? 1 : 0);
}

}  // namespace corvane
