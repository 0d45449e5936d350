/*
 * Keeps a TCP link to a timing program, logs in, and posts each known block it receives to a
 * window. Connetti and Timer1 both post an opening message to this object, and ApriConnessione
 * starts the attempt only from an idle socket. Two marks govern retries: tag_ covers a single
 * closing, while fermo_ holds from Disconnetti until the next Connetti. Received texts go through
 * the framer into a ring of slots, and the slot number travels with the posted text. In the other
 * direction, InviaRisultato writes the current race's result.
 */
#include "timing/race/net/NetTime.h"

#include "platform/Registry.h"
#include "platform/SocketOpzioni.h"
#include "manager/core/db/Helper.h"
#include "timing/race/DataB.h"
#include "timing/race/net/StreamLogin.h"
#include "timing/race/net/SessioneTcp.h"
#include "timing/race/net/StreamMessages.h"

#include <QHostAddress>
#include <QSysInfo>
#include <QTcpSocket>
#include <QTimer>

namespace corvane {

namespace {
constexpr qsizetype kMiB = 1024 * 1024;
constexpr qsizetype kMaxRiga = 4 * kMiB;
constexpr int kMaxRigaLoop2MB = 256;
}  // namespace

TNetTime::TNetTime(QObject *parent) : TNetTime(Opzioni{}, parent) {}

TNetTime::TNetTime(const Opzioni &opzioni, QObject *parent)
    : QObject(parent), opzioni_(opzioni), gara_(&Gara()) {
    SCK_1 = new QTcpSocket(this);
    Timer1 = new QTimer(this);
    Timer1->setInterval(opzioni_.intervalloMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    CollegaSessione(
        SCK_1, this, [this](bool errore) { SCK_1SessionConnected(errore); }, [this] { SCK_1SessionClosed(); });
    connect(SCK_1, &QTcpSocket::readyRead, this, [this] { SCK_1DataAvailable(); });
}

TNetTime::~TNetTime() {
    tag_ = 1;
    finestra = nullptr;
    SCK_1->disconnect(this);
    SCK_1->abort();
}

// Null goes back to the program's own race. Only the pointer is kept, so the record must outlive
// its use here, and a result shows its state at the time of sending.
void TNetTime::ImpostaSorgente(const s_gara *gara) { gara_ = gara ? gara : &Gara(); }

int TNetTime::TipoClient() const {
    // A type set in the options wins, then the Net profile, then second-loop mode.
    if (opzioni_.tipoClient >= 0) return opzioni_.tipoClient;
    if (CurrentProfile().key == ProgramProfile::Net().key) return kClientNET;
    if (timing::DataB && timing::DataB->Loop2()) return kClientLoop2;
    return kClientNessuno;
}

qsizetype TNetTime::MaxRiga() const {
    if (opzioni_.maxRiga > 0) return opzioni_.maxRiga;
    if (TipoClient() != kClientLoop2) return kMaxRiga;
    const int mb = RegKey::Program().ReadInteger(QStringLiteral("maxRigaLoop2MB"), kMaxRigaLoop2MB);
    // Zero or a negative setting falls back to 256, which makes 268435456 bytes.
    return qsizetype(mb > 0 ? mb : kMaxRigaLoop2MB) * kMiB;
}

void TNetTime::Posta(uint32_t msg, intptr_t w, intptr_t l, std::any data) {
    if (finestra) PostMessage(finestra, msg, w, l, std::move(data));
}

void TNetTime::Connetti(MessageReceiver *f, const QString &indirizzo) {
    if (indirizzo.isEmpty()) return;
    finestra = f;
    DividiHostPorta(indirizzo, indirizzoServer, portaServer);
    // Lifts the stop left by an earlier Disconnetti; ApriConnessione would otherwise return at
    // once.
    fermo_ = false;
    // the tag covers only the closing of an open link
    tag_ = 1;
    if (SCK_1->state() != QAbstractSocket::UnconnectedState) SCK_1->abort();
    tag_ = 0;
    PostMessage(this, WM_USER, 3, 0);
}

void TNetTime::Disconnetti() {
    // tag_ alone would not do, since the closed handler sets it back to 0. This flag also stops an
    // opening message that is already in the queue.
    fermo_ = true;
    Timer1->stop();
    tag_ = 1;
    if (SCK_1->state() != QAbstractSocket::UnconnectedState) SCK_1->abort();
}

intptr_t TNetTime::WndProc(const WinMessage &m) {
    if (m.msg == WM_USER && m.wParam == 3) ApriConnessione();
    return 0;
}

void TNetTime::ApriConnessione() {
    if (fermo_ || indirizzoServer.isEmpty()) return;
    if (SCK_1->state() != QAbstractSocket::UnconnectedState) return;
    // A new framer drops any half-received text and takes up the limit in force now.
    framer_ = Byte3Framer(MaxRiga());
    try {
        SCK_1->connectToHost(indirizzoServer, opzioni_.porta);
    } catch (...) {
    }
}

void TNetTime::SCK_1SessionConnected(bool errore) {
    // Timer1 repeats until stopped, so it is halted as soon as an attempt has a result, good or
    // bad.
    Timer1->stop();
    if (errore) return;
    ImpostaKeepAlive(*SCK_1, 5000, 2000);
    ImpostaBassaLatenza(*SCK_1);
    Posta(WM_RETE_CLIENT, 1, 0);
    connesso = true;
    tag_ = 0;
    const QString pc = timing::DataB ? timing::DataB->pcname : QSysInfo::machineHostName();
    // The login is the first text written on a new link; without DataB the machine's host name
    // takes the place of pcname.
    SCK_1->write(Byte3Framer::Frame(TestoLogin(TipoClient(), pc, Now())));
}

void TNetTime::SCK_1SessionClosed() {
    // Tested before the flag is cleared, so a failed attempt posts no loss.
    if (connesso) Posta(WM_RETE_CLIENT, 2, 0);
    connesso = false;
    if (tag_ == 0 && !fermo_) Timer1->start();
    tag_ = 0;
}

void TNetTime::Timer1Timer() {
    if (tag_ == 0) PostMessage(this, WM_USER, 3, 0);
}

void TNetTime::SCK_1DataAvailable() {
    const QByteArray dati = SCK_1->readAll();
    for (const QByteArray &linea : framer_.Feed(dati)) Riga(linea);
}

void TNetTime::Riga(const QByteArray &linea) {
    const int slot = indiceTesto;
    indiceTesto = (indiceTesto + 1) % int(testi.size());
    // A reference into the ring: the assignments below replace the slot's content with the inner
    // text.
    QByteArray &testo = testi[slot];
    testo = linea;
    QByteArray interno;
    if (TrovaBlocco(testo, "CLIENT_LOGIN", &interno)) {
        testo = interno;
        // a refused second Loop2 gets the code of its "<MSG_ERROR>" block
        QByteArray risposta = testo;
        QByteArray errore;
        if (TrovaBlocco(risposta, "MSG_ERROR", &errore)) risposta = errore;
        int codice = 0;
        QString nome;
        QStringList valori;
        // The first value is the code and the second the message. With several RO items the last
        // one counts; with none, code 0 is posted.
        while (EstraiTag(risposta, nome, valori)) {
            if (nome != QLatin1String("RO")) continue;
            bool ok = false;
            const int c = valori.value(0).trimmed().toInt(&ok);
            codice = ok ? c : 0;
            ultimoMessaggio = valori.value(1);
        }
        Posta(WM_RETE_CLIENT, 3, codice);
    }
    static const struct {
        const char *blocco;
        int tipo;
    } kBlocchi[] = {{"NUOVO_GIRO", 1},        {"NUOVA_GARA", 2}, {"DATI_DURATA_GARA", 9},
                    {"DATI_TRANSPONDER", 10}, {"STATO_GARA", 3}, {"MSG_ERROR", 4},
                    {"CLASSIFICA_REALTIME", 6}, {"DB_BACKUP", 7}};
    for (const auto &b : kBlocchi) {
        // After a match the search goes on inside that block's inner text. A refused login
        // therefore posts its code above and then its "<MSG_ERROR>" block as kind 4.
        if (!TrovaBlocco(testo, b.blocco, &interno)) continue;
        testo = interno;
        // The message carries its own QByteArray, so reusing or clearing the slot does not alter
        // what was posted.
        Posta(WM_TESTO_RETE, slot, b.tipo, testo);
    }
    // a backup is not kept in the ring once posted
    if (testo.size() > 64 * 1024) testo.clear();
}

void TNetTime::InviaRisultato() {
    // Without a link the result is dropped, not kept for the next connection.
    if (SCK_1->state() != QAbstractSocket::ConnectedState) return;
    try {
        SCK_1->write(Byte3Framer::Frame(TestoRisultatoRete(*gara_)));
    } catch (...) {
    }
}

}  // namespace corvane
