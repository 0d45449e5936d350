/*
 * Serves one local client over TCP: print requests go out to it, and load requests and rankings
 * come in and are posted to the race window. Each accepted socket gets a Client record with its
 * own framer; readyRead feeds the framer, and Riga looks for the known blocks in each finished
 * text. The window pointer is not owned and may be null, in which case texts are still stored but
 * nothing is posted. When the link is switched off no server object exists, which is why the
 * methods test for it.
 */
#include "timing/race/net/NetManager.h"

#include "platform/DateTime.h"
#include "platform/Framing.h"
#include "platform/Registry.h"
#include "timing/race/DataB.h"
#include "timing/race/net/StreamMessages.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace corvane {

namespace {
const QByteArray kBenvenuto = "Welcome to CorvaneTime";
constexpr int kMaxClienti = 1;

// Voci(3, 2, 0) gives "<batteria=3><prova=2><finale=0>".
QByteArray Voci(int batteria, int prova, int finale) {
    return "<batteria=" + QByteArray::number(batteria) + "><prova=" + QByteArray::number(prova) + "><finale=" +
           QByteArray::number(finale) + ">";
}
}  // namespace

QByteArray TestoStampaGara(bool automatico, int batteria, int prova, int finale) {
    // One name both opens and closes the block, so an automatic print ends with
    // "<END_STAMPA_GARA_AUTO>".
    const QByteArray nome = automatico ? "STAMPA_GARA_AUTO" : "STAMPA_GARA";
    return "<" + nome + ">" + Voci(batteria, prova, finale) + "<END_" + nome + ">";
}

QByteArray TestoOccupato() { return QByteArrayLiteral("Sorry, too many clients"); }

QByteArray TestoCaricaGara(int batteria, int prova, int finale) {
    return "<CARICA_GARA>" + Voci(batteria, prova, finale) + "<END_CARICA_GARA>";
}

struct TNetManager::Client {
    QTcpSocket *socket = nullptr;
    // One for each connection, as it holds the unfinished text of that stream.
    Byte3Framer framer;
    QByteArray riga;             // the last received line
    TDateTime oraConnessione = 0;
    explicit Client(qsizetype maxRiga) : framer(maxRiga) {}
};

TNetManager::Opzioni TNetManager::OpzioniProgramma() {
    Opzioni o;
    // DataB has to exist by now for second-loop mode to be seen; without it the profile alone
    // decides.
    o.attivo = CurrentProfile().hasManagementLink && !(timing::DataB && timing::DataB->Loop2());
    return o;
}

TNetManager::TNetManager(QObject *parent) : TNetManager(OpzioniProgramma(), parent) {}

TNetManager::TNetManager(const Opzioni &opzioni, QObject *parent) : QObject(parent), opzioni_(opzioni) {
    // DataModuleCreate
    if (!opzioni_.attivo) return;
    WSocketServer1 = new QTcpServer(this);
    connect(WSocketServer1, &QTcpServer::newConnection, this, [this] { WSocketServer1ClientConnect(); });
    // A failure is only logged: the object lives on with Attivo() false and Porta() 0.
    if (!WSocketServer1->listen(QHostAddress::AnyIPv4, opzioni_.porta))
        qWarning("management link: cannot listen on port %u: %s", unsigned(opzioni_.porta),
                 qUtf8Printable(WSocketServer1->errorString()));
}

TNetManager::~TNetManager() { DataModuleDestroy(); }

void TNetManager::DataModuleDestroy() {
    finestra_ = nullptr;
    if (WSocketServer1) WSocketServer1->close();
    for (auto &c : clienti_) {
        // Must come before abort: the closing would otherwise run ClientDisconnect, which erases
        // from clienti_ while this loop walks it. The deleteLater connection belongs to the socket
        // itself and stays. The destructor may run all this a second time and then finds the list
        // empty.
        c->socket->disconnect(this);
        c->socket->abort();
    }
    clienti_.clear();
}

void TNetManager::ImpostaFinestra(MessageReceiver *finestra) {
    finestra_ = finestra;
    // the management program may have connected before the race window was first shown
    if (finestra_ && NumClient() > 0) PostMessage(finestra_, WM_RETE_SERVER, 4, NumClient());
}

bool TNetManager::Attivo() const { return WSocketServer1 && WSocketServer1->isListening(); }

quint16 TNetManager::Porta() const { return WSocketServer1 ? WSocketServer1->serverPort() : 0; }

void TNetManager::WSocketServer1ClientConnect() {
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *s = WSocketServer1->nextPendingConnection()) {
        // Connected before the checks, so that refused sockets are freed too.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        // The text comparison relies on listening on AnyIPv4, which gives peer addresses in plain
        // IPv4 form.
        if (s->peerAddress().toString() != QLatin1String("127.0.0.1")) {
            s->abort();  // another computer: closed before anything is sent
            continue;
        }
        if (int(clienti_.size()) >= kMaxClienti) {
            s->write(Byte3Framer::Frame(TestoOccupato()));
            // Closes after the pending bytes are written; abort would discard the busy text.
            s->disconnectFromHost();
            continue;
        }
        auto c = std::make_unique<Client>(opzioni_.maxRiga);
        c->socket = s;
        c->oraConnessione = Now();
        // The handlers keep this raw pointer. It stays valid when the vector grows, since only the
        // unique_ptr moves, and it ends with ClientDisconnect.
        Client *pc = c.get();
        clienti_.push_back(std::move(c));
        connect(s, &QTcpSocket::readyRead, this, [this, pc] { DataAvailable(pc); });
        connect(s, &QTcpSocket::disconnected, this, [this, pc] { ClientDisconnect(pc); });
        s->write(Byte3Framer::Frame(kBenvenuto));
        if (finestra_) PostMessage(finestra_, WM_RETE_SERVER, 4, NumClient());
    }
}

void TNetManager::ClientDisconnect(Client *c) {
    // Frees c, so it must not be used below; the count posted next already leaves this client out.
    std::erase_if(clienti_, [c](const std::unique_ptr<Client> &p) { return p.get() == c; });
    if (finestra_) PostMessage(finestra_, WM_RETE_SERVER, 5, NumClient());
}

void TNetManager::DataAvailable(Client *c) {
    try {
        const QByteArray dati = c->socket->readAll();
        for (const QByteArray &riga : c->framer.Feed(dati)) {
            c->riga = riga;
            Riga(riga);
        }
    } catch (...) {
        // abort can run ClientDisconnect before it returns, which frees c, so nothing may use c
        // after this line.
        c->socket->abort();  // an error in a client's handling closes that client
    }
}

void TNetManager::Riga(const QByteArray &riga) {
    const int slot = indiceTesto_;
    QByteArray interno;
    if (TrovaBlocco(riga, "CARICA_GARA", &interno)) {
        testi_[slot] = interno;
        if (finestra_) PostMessage(finestra_, WM_TESTO_RETE, slot, 5, interno);
    }
    if (TrovaBlocco(riga, "CLASSIFICA_REALTIME", &interno)) {
        testi_[slot] = interno;
        if (finestra_) PostMessage(finestra_, WM_TESTO_RETE, slot, 6, interno);
    }
    // The slot moves on once for each text, with or without a known block; after 7 comes 0.
    indiceTesto_ = (indiceTesto_ + 1) % int(testi_.size());
}

void TNetManager::StampaGara(bool automatico, int batteria, int prova, int finale) {
    try {
        const QByteArray t = Byte3Framer::Frame(TestoStampaGara(automatico, batteria, prova, finale));
        // A client that is already closing is skipped.
        for (auto &c : clienti_)
            if (c->socket->state() == QAbstractSocket::ConnectedState) c->socket->write(t);
    } catch (...) {
    }
}

}  // namespace corvane
