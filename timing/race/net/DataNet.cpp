/*
 * Serves race texts over TCP to remote clients, and answers discovery datagrams over UDP from a
 * separate thread. The listener hands each accepted descriptor to Accetta, which lists a shared
 * context and starts a thread whose StreamConnection owns the socket. Senders build a text in the
 * main thread and append it to the queues of the target contexts; a queued call to Scrivi then
 * makes the connection thread write them out. Incoming blocks are handled in the connection
 * thread, and a log-in makes it wait while the main thread queues the welcome texts. StreamCore
 * holds what both sides share and is kept alive by shared pointers, so a thread that outlasts the
 * module still finds valid data.
 */
#include "timing/race/net/DataNet.h"

#include "platform/Ansi.h"
#include "platform/Framing.h"
#include "platform/Registry.h"
#include "platform/SocketOpzioni.h"
#include "manager/core/db/Helper.h"
#include "timing/race/DataB.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QSemaphore>
#include <QUdpSocket>
#include <QFile>
#include <QMutex>
#include <QNetworkInterface>
#include <QPointer>
#include <QReadWriteLock>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <array>
#include <deque>
#include <mutex>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <sys/socket.h>
#endif

namespace corvane {

// The first match in the order Qt lists the interfaces wins, so with several network cards the
// result depends on that order.
QString IndirizzoLocaleIPv4() {
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        if (!(i.flags() & QNetworkInterface::IsUp) || (i.flags() & QNetworkInterface::IsLoopBack)) continue;
        for (const QNetworkAddressEntry &e : i.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) return a.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

class StreamConnection;

// The context of one connection (TDatiClient).
struct TDatiClient {
    explicit TDatiClient(uint64_t i) : id(i) {}
    const uint64_t id;

    // output queue, under codaLock
    std::mutex codaLock;
    // Texts wait here without their end byte, oldest first; Scrivi adds the byte when it hands
    // them to the socket.
    std::deque<QByteArray> coda;
    std::atomic<bool> daInviare{false};
    bool svegliaInviata = false;          // a Flush is queued on the connection thread
    // Used only under codaLock. The destructor of StreamConnection clears it under the same lock,
    // so a pointer seen non-null there can still be posted to.
    StreamConnection *worker = nullptr;   // cleared when the worker goes

    // under the list lock
    QString pcname;
    QString indirizzo;
    TDateTime oraConnessione = 0;
    TDateTime oraLogin = 0;
    // Atomic because Scrivi reads it without the list lock. A negative kind makes Scrivi drop
    // queued texts, and broadcasts go only to kinds above 0.
    std::atomic<int> tipoClient{kClientConnesso};

    std::atomic<bool> fermare{false};  // the server stops: no more waiting on the main thread
};

// What the connection threads share with the module; outlives it while a thread runs.
struct StreamCore {
    mutable QMutex listLock;  // the context list
    // Shared with the StreamConnection of each context, so removing an entry here does not destroy
    // a context its thread still uses.
    std::vector<std::shared_ptr<TDatiClient>> clients;
    // Id of the connection holding the second-loop role; 0 means none, which no connection can
    // have because ids start at 1.
    uint64_t clientLoop2 = 0;
    std::array<QString, 8> testi;  // results of the second loop
    int indiceTesto = 0;
    // Copy of the list's size, refreshed under listLock, so NumClient can read it without taking
    // the lock.
    std::atomic<int> numClient{0};
    std::atomic<MessageReceiver *> finestra{nullptr};
    // Both limits are set in the TDataNet constructor, before a connection thread exists, and are
    // then read without a lock.
    qsizetype maxRiga = 0;
    qsizetype maxArretrato = 0;

    // TSyncConnetti: the main-thread receiver that runs Esegui
    QReadWriteLock syncLock;
    MessageReceiver *sync = nullptr;

    // The pointer is loaded once, so the check and the post use the same window even if
    // ImpostaFinestra changes it meanwhile. With no window set the notification is dropped.
    void Posta(uint32_t msg, intptr_t w, intptr_t l, std::any data = {}) {
        if (MessageReceiver *f = finestra.load()) PostMessage(f, msg, w, l, std::move(data));
    }

    // The caller must hold listLock. The returned shared pointer keeps the context valid after the
    // lock is released, and id 0 gives null.
    std::shared_ptr<TDatiClient> Trova(uint64_t id) const {
        for (const auto &c : clients)
            if (c->id == id) return c;
        return nullptr;
    }

    // Caller holds listLock.
    static void Accoda(TDatiClient &c, const QByteArray &testo);
    QByteArray VerificaLogin(TDatiClient &c, const QString &interno);
    void RisultatoRete(TDatiClient &c, const QString &interno);
    int Rimuovi(TDatiClient &c);
};

// One connection, living in its own thread with its socket.
class StreamConnection : public QObject {
public:
    // Runs in the thread that accepted the connection, so it only stores the descriptor; Avvia
    // creates the socket in the thread that will use it.
    StreamConnection(std::shared_ptr<StreamCore> core, std::shared_ptr<TDatiClient> ctx, qintptr fd)
        : core_(std::move(core)), ctx_(std::move(ctx)), fd_(fd), framer_(core_->maxRiga) {}

    // Taking codaLock waits out an Accoda or FermaTutti that is just posting to this object. Later
    // ones find null, and Qt discards calls still queued for a destroyed object.
    ~StreamConnection() override {
        std::lock_guard<std::mutex> g(ctx_->codaLock);
        ctx_->worker = nullptr;
    }

    void Avvia() {
        socket_ = new QTcpSocket(this);
        if (!socket_->setSocketDescriptor(fd_)) {
            Chiudi();
            return;
        }
        ImpostaBassaLatenza(*socket_);  // each text leaves at once
        {
            // Accetta normally has the address already; this fills it in when getpeername failed.
            // The lock is needed because ElencoClient may be reading the string.
            QMutexLocker lock(&core_->listLock);
            if (ctx_->indirizzo.isEmpty()) ctx_->indirizzo = socket_->peerAddress().toString();
        }
        connect(socket_, &QTcpSocket::readyRead, this, [this] { Leggi(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { Chiudi(); });
        connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            // An error that leaves the socket connected does not end the connection.
            if (socket_->state() != QAbstractSocket::ConnectedState) Chiudi();
        });
        // Accoda posts no wake-up while worker is null, so a text queued that early would
        // otherwise sit until the next one came.
        Scrivi();
        Leggi();
    }

    // Writes out the queue; texts of a connection that is not logged in are dropped.
    void Scrivi() {
        std::deque<QByteArray> uscita;
        {
            std::lock_guard<std::mutex> g(ctx_->codaLock);
            // Cleared under the same lock that empties the queue, so a text added afterwards posts
            // a new wake-up and none is left behind.
            ctx_->svegliaInviata = false;
            if (!ctx_->daInviare.load()) return;
            // Taking the whole queue at once keeps the lock short: senders in the main thread
            // don't wait for socket writes.
            uscita.swap(ctx_->coda);
            ctx_->daInviare.store(false);
        }
        // The queue has already been emptied here, so texts for a closed or refused connection
        // don't pile up.
        if (chiuso_ || !socket_ || ctx_->tipoClient.load() < 0) return;
        for (const QByteArray &t : uscita) {
            if (t.startsWith("<DB_BACKUP>")) {
                // Remembers which stretch of the outgoing bytes is the backup, end byte included,
                // so that Arretrato can leave it out.
                inizioBackup_ = scritti_;
                fineBackup_ = scritti_ + t.size() + 1;
            }
            socket_->write(t);
            socket_->write(&kEndByte, 1);
            scritti_ += t.size() + 1;
        }
        socket_->flush();
        if (Arretrato() > core_->maxArretrato) {
            // the client stopped reading long ago; it may log in again
            socket_->abort();
            Chiudi();
        }
    }

    // Must run in the connection's own thread, which is why FermaTutti queues it. Chiudi is called
    // even without a socket so that the thread's event loop ends.
    void Ferma() {
        if (socket_) socket_->abort();
        Chiudi();
    }

private:
    // Unsent bytes, not counting what is left of the last backup: that one is a whole
    // database file on its way to the second loop, far larger than a race's texts.
    qint64 Arretrato() const {
        const qint64 inAttesa = socket_->bytesToWrite();
        const qint64 primoNonInviato = scritti_ - inAttesa;
        // Example: a backup lies at bytes 1000 to 6000 and 6200 have been written. With 5700
        // unsent, the first unsent byte is 500, the whole backup of 5000 is left out and 700
        // count. With 1200 unsent, the first is 5000, 1000 of the backup remain and 200 count.
        // Once it is fully sent the difference turns negative and the maximum makes it 0.
        const qint64 backup = std::max<qint64>(0, fineBackup_ - std::max(inizioBackup_, primoNonInviato));
        return inAttesa - backup;
    }

    void Leggi() {
        if (chiuso_ || !socket_) return;
        const QByteArray dati = socket_->readAll();
        if (dati.isEmpty()) return;
        for (const QByteArray &riga : framer_.Feed(dati)) {
            // Handling one text can close the connection, for example when Scrivi finds too much
            // unsent; the remaining texts of this read are then ignored.
            if (chiuso_) return;
            if (!riga.isEmpty()) Riga(riga);
        }
    }

    void Riga(const QByteArray &grezza) {
        QString riga = QString::fromUtf8(grezza);
        QString interno;
        if (TrovaBlocco(riga, "NET_RACE_RESULT", &interno)) {
            // The search for a log-in goes on in the inner text only, so whatever stands outside
            // the result block is ignored.
            riga = interno;
            core_->RisultatoRete(*ctx_, interno);
        }
        if (TrovaBlocco(riga, "CLIENT_LOGIN", &interno)) {
            const QByteArray risposta = core_->VerificaLogin(*ctx_, interno);
            // the answer is written at once, outside the queue
            socket_->write(BloccoLogin(risposta));
            socket_->write(&kEndByte, 1);
            socket_->flush();
            {
                // Held for the whole SendMessage, so the module's destructor cannot clear the
                // receiver in the middle of the call. The fermare flag ends the wait when the main
                // thread is itself waiting for this thread to stop.
                QReadLocker lock(&core_->syncLock);
                if (core_->sync)
                    SendMessage(core_->sync, WM_USER, 0, static_cast<intptr_t>(ctx_->id), {}, &ctx_->fermare);
            }
            core_->Posta(WM_RETE_SERVER, 1, -1);
            // Sends the welcome texts straight away, after the answer; the wake-up Accoda posted
            // for them will then find nothing to send.
            Scrivi();
        }
    }

    // Reached from several signals and from direct calls, so chiuso_ lets only the first through.
    // The context leaves the list before the count is posted, and quitting the thread leads to
    // this object's deletion.
    void Chiudi() {
        if (chiuso_) return;
        chiuso_ = true;
        const int n = core_->Rimuovi(*ctx_);
        core_->Posta(WM_RETE_SERVER, 2, n);
        QThread::currentThread()->quit();
    }

    std::shared_ptr<StreamCore> core_;
    std::shared_ptr<TDatiClient> ctx_;
    qintptr fd_;
    // Null until Avvia runs; a child of this object, so it is destroyed with it.
    QTcpSocket *socket_ = nullptr;
    Byte3Framer framer_;
    // Touched only in the connection's thread, so it needs no lock.
    bool chiuso_ = false;
    qint64 scritti_ = 0;                         // bytes handed to the socket so far
    qint64 inizioBackup_ = 0, fineBackup_ = 0;   // where the last backup lies among them
};

void StreamCore::Accoda(TDatiClient &c, const QByteArray &testo) {
    std::lock_guard<std::mutex> g(c.codaLock);
    c.coda.push_back(testo);
    c.daInviare.store(true);
    // At most one wake-up is pending per connection: ten texts queued in quick succession post one
    // Scrivi, which takes them all.
    if (c.worker && !c.svegliaInviata) {
        c.svegliaInviata = true;
        StreamConnection *w = c.worker;
        QMetaObject::invokeMethod(w, [w] { w->Scrivi(); }, Qt::QueuedConnection);
    }
}

// Applies the tags in the order they arrive. The client tag has to precede the login tag, because
// the login check uses the kind set so far.
QByteArray StreamCore::VerificaLogin(TDatiClient &c, const QString &interno) {
    QMutexLocker lock(&listLock);
    QByteArray testo = ToAnsi(interno);
    QString nome;
    QStringList valori;
    QByteArray risposta;
    bool login = false;
    while (EstraiTag(testo, nome, valori)) {
        const QString n = nome.toLower();
        if (n == QLatin1String("client")) {
            bool ok = false;
            const int v = valori.value(0).trimmed().toInt(&ok);
            if (ok && v == kClientLoop2) {
                // One connection at a time holds the role. A claim made while it is taken is only
                // marked here; the login tag then answers it with its own error text.
                if (clientLoop2 != 0) {
                    c.tipoClient = kClientLoop2Rifiutato;
                } else {
                    c.tipoClient = kClientLoop2;
                    clientLoop2 = c.id;
                }
            } else {
                // A value that is no number gives kind 0, which broadcasts skip.
                c.tipoClient = ok ? v : 0;
            }
        } else if (n == QLatin1String("pcname")) {
            c.pcname = valori.value(0);
        } else if (n == QLatin1String("login")) {
            login = true;
            if (c.tipoClient == kClientLoop2Rifiutato) {
                risposta = MsgErroreLoop2(c.indirizzo);
            } else {
                // a value that is no number leaves 0, which fails the check
                TDateTime ora = 0;
                const bool valida = VerificaOraLogin(TestoInFloat(valori.value(0)), c.tipoClient, c.oraConnessione, ora);
                c.oraLogin = ora;
                if (valida) {
                    risposta = RispostaLogin(kLoginOk, QStringLiteral("OK"));
                } else {
                    risposta = RispostaLogin(kLoginErrore, QStringLiteral("LOGIN ERROR"));
                    c.tipoClient = kClientRifiutato;
                }
            }
        }
    }
    // A block without a login tag is refused, whatever its other tags set.
    if (!login) {
        risposta = RispostaLogin(kLoginErrore, QStringLiteral("LOGIN ERROR"));
        c.tipoClient = kClientRifiutato;
    }
    return risposta;
}

void StreamCore::RisultatoRete(TDatiClient &c, const QString &interno) {
    QMutexLocker lock(&listLock);
    // only the logged-in second loop reports results
    if (clientLoop2 != c.id || c.tipoClient.load() != kClientLoop2) return;
    const int slot = indiceTesto;
    testi[slot] = interno;
    // After slot 7 the index returns to 0, so the ninth result overwrites the first. The posted
    // message carries its own text and does not depend on the slot.
    indiceTesto = (indiceTesto + 1) % int(testi.size());
    Posta(WM_TESTO_RETE, slot, 8, interno);
}

// Frees the second-loop role if this connection held it, so another client can claim it. The count
// returned is the one left after the removal.
int StreamCore::Rimuovi(TDatiClient &c) {
    QMutexLocker lock(&listLock);
    if (clientLoop2 == c.id) clientLoop2 = 0;
    std::erase_if(clients, [&](const std::shared_ptr<TDatiClient> &p) { return p.get() == &c; });
    numClient = int(clients.size());
    return numClient;
}

// ------------------------------------------------------------------ discovery answer

QByteArray TestoScoperta(const QString &versione, const QString &ip, bool dbs, const QString &dbsa) {
    return "<CORVANE_TIME><VER=\"" + ToAnsi(versione) + "\"><IP=\"" + ToAnsi(ip) + "\"><NET=1><DBS=" +
           QByteArray(dbs ? "1" : "0") + "><DBSA=\"" + ToAnsi(dbsa) + "\"><END_CORVANE_TIME>";
}

// The first matching subnet wins. On a computer with two network cards, a seeker is thus told the
// address of the card on its own side.
QByteArray DatiScoperta::Risposta(const QHostAddress &seeker) const {
    QString ip = indirizzoIP;
    for (const auto &r : reti) {
        if (seeker.isInSubnet(r.first, r.second)) {
            ip = r.first.toString();
            break;
        }
    }
    QString server = dbsa;
    if (!server.isEmpty()) {
        // A host name does not parse as an address, so `a` stays null and any name but localhost
        // is sent unchanged.
        const QHostAddress a(server);
        // a server on this computer: the seeker reaches it at this computer's address
        if (server.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || (!a.isNull() && a.isLoopback()))
            server = ip;
    }
    return TestoScoperta(versione, ip, dbs, server);
}

DatiScoperta DatiScoperta::DelProgramma(const QString &indirizzoIP) {
    DatiScoperta d;
    d.versione = QCoreApplication::applicationVersion();
    d.indirizzoIP = indirizzoIP;
    if (timing::DataB && timing::DataB->SessioneRemota()) {
        d.dbs = true;
        d.dbsa = timing::DataB->IndirizzoServer();
    }
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp)) continue;
        // Loopback addresses are kept here, unlike in IndirizzoLocaleIPv4, so a seeker that asks
        // over loopback is answered with the loopback address.
        for (const QNetworkAddressEntry &e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) d.reti.append({e.ip(), e.prefixLength()});
    }
    return d;
}

// UDP_server: its own thread, answering "Corvane?" wherever it stands in a datagram.
class RispostaScoperta : public QThread {
public:
    RispostaScoperta(DatiScoperta dati, quint16 porta) : dati_(std::move(dati)), porta_(porta) {}
    // The wait is needed because run still uses the members; they may be destroyed only after it
    // has returned.
    ~RispostaScoperta() override {
        quit();
        wait();
    }
    void Avvia() {
        start();
        pronto_.acquire();  // the port is known once the socket is bound
    }
    quint16 Porta() const { return portaLegata_.load(); }

protected:
    void run() override {
        QUdpSocket socket;
        // The port is read back from the socket because a requested port of 0 lets the system
        // choose. After a failed bind it stays 0, which PortaScoperta reports as not listening.
        if (socket.bind(QHostAddress::AnyIPv4, porta_, QAbstractSocket::ReuseAddressHint))
            portaLegata_.store(socket.localPort());
        // Released after a failed bind too, or Avvia would block its caller for good.
        pronto_.release();
        if (portaLegata_.load() == 0) return;
        QObject::connect(&socket, &QUdpSocket::readyRead, [&] { UDP_serverUDPRead(socket); });
        exec();
    }

private:
    void UDP_serverUDPRead(QUdpSocket &socket) {
        // Empties the socket completely, since Qt does not signal readyRead again while an earlier
        // datagram is left unread.
        while (socket.hasPendingDatagrams()) {
            // An exception must not escape into Qt's event loop; the datagram that caused it is
            // given up and the next one is handled.
            try {
                const QNetworkDatagram d = socket.receiveDatagram();
                if (!d.data().contains("Corvane?")) continue;
                socket.writeDatagram(dati_.Risposta(d.senderAddress()), d.senderAddress(), quint16(d.senderPort()));
            } catch (...) {
            }
        }
    }
    const DatiScoperta dati_;
    const quint16 porta_;
    std::atomic<quint16> portaLegata_{0};
    QSemaphore pronto_;
};

// -----------------------------------------------------------------------------------------

namespace {
// Passes on the raw descriptor instead of letting QTcpServer build a socket, which would belong to
// the listener's thread.
class Listener : public QTcpServer {
public:
    explicit Listener(std::function<void(qintptr)> accetta, QObject *parent)
        : QTcpServer(parent), accetta_(std::move(accetta)) {}

protected:
    void incomingConnection(qintptr descrittore) override { accetta_(descrittore); }

private:
    std::function<void(qintptr)> accetta_;
};
}  // namespace

namespace {
TDataNet::Opzioni OpzioniProgramma() {
    TDataNet::Opzioni o;
    if (timing::DataB) o.loop2 = timing::DataB->Loop2();
    o.rispostaScoperta = CurrentProfile().hasDiscoveryAnswer;
    return o;
}
}  // namespace

TDataNet::TDataNet(QObject *parent) : TDataNet(OpzioniProgramma(), parent) {}

TDataNet::TDataNet(const Opzioni &opzioni, QObject *parent)
    : QObject(parent), opzioni_(opzioni), core_(std::make_shared<StreamCore>()), gara_(&Gara()), impo_(&Impo()) {
    core_->maxRiga = opzioni_.maxRiga;
    core_->maxArretrato = opzioni_.maxArretrato;
    auto *sync = new FunctionReceiver(
        [this](const WinMessage &m) -> intptr_t {
            // The lParam is the id of the connection that has just logged in, sent by Riga.
            Esegui(static_cast<uint64_t>(m.lParam));
            return 0;
        },
        this);
    core_->sync = sync;
    if (!opzioni_.loop2) indirizzoIP_ = IndirizzoLocaleIPv4();
    if (!opzioni_.loop2 && opzioni_.rispostaScoperta) {
        scoperta_ = std::make_unique<RispostaScoperta>(DatiScoperta::DelProgramma(indirizzoIP_), opzioni_.portaScoperta);
        scoperta_->Avvia();
    }
}

quint16 TDataNet::PortaScoperta() const { return scoperta_ ? scoperta_->Porta() : 0; }

// The order matters: FermaTutti raises the fermare flags first, so a thread waiting in SendMessage
// gives up its read lock and the write lock can be had. A thread left running afterwards finds
// sync null and skips the call.
TDataNet::~TDataNet() {
    scoperta_.reset();
    FermaTutti();
    QWriteLocker lock(&core_->syncLock);
    core_->sync = nullptr;  // the receiver itself goes with this object's children
}

// Switching off also drops the connected clients, not just the listening port. The listener object
// is kept and reused when switched on again.
bool TDataNet::Attiva(bool on) {
    if (opzioni_.loop2) return false;
    if (on == Attivo()) return true;
    if (!on) {
        FermaTutti();
        return true;
    }
    if (!server_) server_ = new Listener([this](qintptr d) { Accetta(d); }, this);
    return server_->listen(QHostAddress::AnyIPv4, opzioni_.porta);
}

bool TDataNet::Attivo() const { return server_ && server_->isListening(); }

quint16 TDataNet::Porta() const { return server_ ? server_->serverPort() : 0; }

void TDataNet::ImpostaFinestra(MessageReceiver *finestra) { core_->finestra.store(finestra); }

void TDataNet::ElencoClient(QStringList &righe) const {
    QMutexLocker lock(&core_->listLock);
    righe.clear();
    for (const auto &c : core_->clients) {
        const int tipo = c->tipoClient.load();
        righe.append(TipiClient().value(tipo) + QStringLiteral(" - ") + c->indirizzo + QStringLiteral(" - ") +
                     c->pcname);
    }
}

uint64_t TDataNet::ClientLoop2() const {
    QMutexLocker lock(&core_->listLock);
    return core_->clientLoop2;
}

int TDataNet::NumClient() const { return core_->numClient.load(); }

// Only the pointers are kept, so records passed in must outlive their use here; null brings back
// the program's own.
void TDataNet::ImpostaSorgente(const s_gara *gara, const s_impo *impo) {
    gara_ = gara ? gara : &Gara();
    impo_ = impo ? impo : &Impo();
}

void TDataNet::ImpostaBackup(std::function<QString(int, int, int)> backupGara, std::function<QString()> fileBackup) {
    backupGara_ = std::move(backupGara);
    fileBackup_ = std::move(fileBackup);
}

namespace {
// The peer's address of an accepted socket, before a socket object owns it.
QString IndirizzoPeer(qintptr descrittore) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    // The cast takes whatever type socket() returns on the platform, since Windows and the others
    // differ. On failure the address stays empty and Avvia fills it in.
    if (getpeername(static_cast<decltype(socket(0, 0, 0))>(descrittore), reinterpret_cast<sockaddr *>(&a), &n) != 0)
        return QString();
    return QHostAddress(reinterpret_cast<const sockaddr *>(&a)).toString();
}
}  // namespace

void TDataNet::Accetta(qintptr descrittore) {
    std::shared_ptr<TDatiClient> ctx;
    int n = 0;
    {
        QMutexLocker lock(&core_->listLock);
        if (int(core_->clients.size()) < opzioni_.maxConnessioni) {
            ctx = std::make_shared<TDatiClient>(prossimoId_++);
            ctx->oraConnessione = Now();
            ctx->indirizzo = IndirizzoPeer(descrittore);
            core_->clients.push_back(ctx);
            n = core_->numClient = int(core_->clients.size());
        }
    }
    if (!ctx) {
        // beyond the limit: closed at once
        QTcpSocket s;
        if (s.setSocketDescriptor(descrittore)) s.abort();
        return;
    }
    auto *thread = new QThread;
    auto *conn = new StreamConnection(core_, ctx, descrittore);
    {
        std::lock_guard<std::mutex> g(ctx->codaLock);
        // Set before the thread starts, so that texts queued from now on post their wake-up to the
        // connection.
        ctx->worker = conn;
    }
    // Created without a parent because Qt does not move an object that has one to another thread.
    conn->moveToThread(thread);
    connect(thread, &QThread::started, conn, [conn] { conn->Avvia(); });
    // Qt carries out this deletion as the thread finishes, so the connection and its socket are
    // destroyed in the thread they lived in.
    connect(thread, &QThread::finished, conn, &QObject::deleteLater);
    // delivered only while both the thread object and this module live
    connect(thread, &QThread::finished, thread, [self = QPointer<TDataNet>(this), thread] {
        if (self) self->Raccogli(thread);
    }, Qt::QueuedConnection);
    thread_.emplace_back(thread);
    thread->start();
    core_->Posta(WM_RETE_SERVER, 1, n);
}

void TDataNet::Raccogli(QThread *thread) {
    for (auto it = thread_.begin(); it != thread_.end(); ++it) {
        if (it->get() != thread) continue;
        // The finished signal comes slightly before the thread has really ended, and destroying a
        // QThread that still runs is fatal.
        thread->wait();
        thread_.erase(it);
        return;
    }
}

void TDataNet::FermaTutti() {
    if (server_) server_->close();
    {
        QMutexLocker lock(&core_->listLock);
        for (const auto &c : core_->clients) {
            // Raised before the wait below, because a connection thread may be blocked in
            // SendMessage on the very thread that is about to wait for it.
            c->fermare.store(true);
            std::lock_guard<std::mutex> g(c->codaLock);
            if (StreamConnection *w = c->worker)
                QMetaObject::invokeMethod(w, [w] { w->Ferma(); }, Qt::QueuedConnection);
        }
    }
    // One deadline covers all threads: 30 busy ones cost 600 ms together with the default, not 600
    // each. The list lock has been released by now, since each thread needs it in Rimuovi to
    // finish.
    const QDeadlineTimer scadenza(opzioni_.attesaChiusuraMs);
    for (auto &t : thread_) {
        if (t->wait(scadenza)) continue;
        // still busy after the wait: left to end on its own
        qWarning("race stream: a connection thread did not stop in time");
        // Ownership leaves the vector so that clearing it does not destroy a running QThread. The
        // thread's data stays valid through the connection's shared pointers.
        QThread *orfano = t.release();
        connect(orfano, &QThread::finished, orfano, &QObject::deleteLater);
    }
    thread_.clear();
}

// The race description goes only to the new client. While a race is running, the lap text that
// follows goes to every client with a kind above 0, not just the new one.
void TDataNet::Esegui(uint64_t id) {
    InviaNuovaGara(id);
    if (!gara_->inCorso)
        InviaStatoGara(0.0, 0.0, id);
    else
        InviaNuovoGiro();
}

void TDataNet::InviaTesto(const QByteArray &testo, uint64_t id) {
    QMutexLocker lock(&core_->listLock);
    if (id != 0) {
        // A text for one id is queued whatever the client's kind, and silently dropped when the
        // connection is no longer listed.
        if (auto c = core_->Trova(id)) StreamCore::Accoda(*c, testo);
        return;
    }
    for (const auto &c : core_->clients)
        if (c->tipoClient.load() > 0) StreamCore::Accoda(*c, testo);
}

void TDataNet::InviaStatoGara(TDateTime resta, TDateTime trascorso, uint64_t id) {
    try {
        InviaTesto(TestoStatoGara(*gara_, resta, trascorso), id);
    } catch (...) {
    }
}

void TDataNet::InviaNuovoGiro() {
    try {
        InviaTesto(TestoNuovoGiro(*gara_));
    } catch (...) {
    }
}

void TDataNet::InviaNuovaGara(uint64_t id) {
    try {
        InviaTesto(TestoNuovaGara(*gara_, *impo_), id);
    } catch (...) {
    }
}

void TDataNet::InviaDurataGara() {
    try {
        InviaTesto(TestoDurataGara(*gara_));
    } catch (...) {
    }
}

void TDataNet::InviaTransponder() {
    try {
        InviaTesto(TestoTransponder(*gara_));
    } catch (...) {
    }
}

void TDataNet::InviaCountDown(int secondi, bool autoStart, bool inCorso) {
    try {
        InviaTesto(TestoCountDown(secondi, autoStart, inCorso));
    } catch (...) {
    }
}

void TDataNet::InviaClassifica(const QByteArray &classifica, uint64_t id) {
    try {
        InviaTesto(TestoClassifica(classifica), id);
    } catch (...) {
    }
}

void TDataNet::InviaClassifica(const QString &classifica, uint64_t id) { InviaClassifica(ToAnsi(classifica), id); }

void TDataNet::InviaBackup(int batteria, int prova, int finale) {
    try {
        uint64_t loop2 = 0;
        {
            // Locked only to look up the id. The mutex is not recursive and InviaTesto takes it
            // again, and holding it during the file work would stall the connection threads.
            QMutexLocker lock(&core_->listLock);
            auto c = core_->Trova(core_->clientLoop2);
            if (!c || c->tipoClient.load() != kClientLoop2) return;
            loop2 = c->id;
        }
        if (impo_->noSalvaDB) return;
        QString nome;
        // Has to come before the file is read, since this call writes it. Each of the two
        // functions falls back to the database module separately when not set.
        if (backupGara_)
            nome = backupGara_(batteria, prova, finale);
        else if (timing::DataB)
            nome = timing::DataB->BackupGara(batteria, prova, finale);
        const QString percorso =
            fileBackup_ ? fileBackup_() : (timing::DataB ? timing::DataB->FileBackup() : QString());
        if (percorso.isEmpty()) return;
        QFile file(percorso);
        if (!file.open(QIODevice::ReadOnly)) return;
        const QByteArray dati = file.readAll();
        // A file read only in part is not sent.
        if (file.error() != QFileDevice::NoError) return;
        // Sent by id, so if the client left while the backup was being made, the text is simply
        // dropped.
        InviaTesto(TestoBackup(nome, dati), loop2);
    } catch (...) {
    }
}

}  // namespace corvane
