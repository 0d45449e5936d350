/*
 * Keeps a TCP link to the timing program, reopens it when it closes and passes what arrives to two
 * windows. Connetti, the retry timer and a lost session all post WM_USER with lParam 3 to this
 * object, and WndProc answers by opening the socket. Received bytes go through the framer to Riga,
 * which sends the race record on synchronously. The flags eraConnesso_, occupato_ and tag_ tell
 * SessionClosed whether to retry at once, after a pause or not at all.
 */
#include "manager/core/NetTime.h"

#include "manager/core/db/DataB.h"
#include "manager/core/Helper.h"
#include "platform/Ansi.h"
#include "timing/race/net/NetManager.h"
#include "timing/race/net/SessioneTcp.h"
#include "timing/race/net/StreamMessages.h"

#include <QTcpSocket>
#include <QTimer>

namespace corvane::manager {

TNetTime *NetTime = nullptr;

namespace {
constexpr int kMaxValori = 15;
}

void LeggiGaraRicevuta(const QByteArray &voci, TDatiMainBatt &gara) {
    gara.num = gara.prova = gara.finale = -1;
    // EstraiTag takes its text by non-const reference, so the loop works on a copy.
    QByteArray testo = voci;
    QString nome;
    QStringList valori;
    while (EstraiTag(testo, nome, valori)) {
        if (valori.size() > kMaxValori) break;
        const QString n = nome.toLower();
        bool ok = false;
        // An item without values yields an empty string here, which fails the conversion and
        // counts as 0. With batteria 3 and prova "x" the record ends as num 3, prova 0, finale -1.
        int v = valori.value(0).trimmed().toInt(&ok);
        if (!ok) v = 0;
        if (n == QLatin1String("batteria"))
            gara.num = v;
        else if (n == QLatin1String("prova"))
            gara.prova = v;
        else if (n == QLatin1String("finale"))
            gara.finale = v;
    }
}

QByteArray TestoClassificaRealtime(const QStringList &righe) {
    QByteArray t = "<CLASSIFICA_REALTIME>";
    for (const QString &r : righe) {
        QByteArray b = ToAnsi(r);
        // nothing inside a line may end the text or split the lines
        for (char &c : b)
            if (c == kEndByte || c == '\r' || c == '\n') c = ' ';
        t += b;
        t += "\r\n";
    }
    t += "<END_CLASSIFICA_REALTIME>";
    return t;
}

TNetTime::TNetTime(QObject *parent) : TNetTime(Opzioni{}, parent) {}

TNetTime::TNetTime(const Opzioni &opzioni, QObject *parent) : QObject(parent), opzioni_(opzioni) {
    // The first living instance becomes the global one; a later one leaves it alone, and the
    // destructor clears it only if it is its own.
    if (!NetTime) NetTime = this;
    SCK_1 = new QTcpSocket(this);
    attesa_ = new QTimer(this);
    attesa_->setSingleShot(true);
    attesa_->setInterval(opzioni_.attesaMs);
    connect(attesa_, &QTimer::timeout, this, [this] { PostMessage(this, WM_USER, 0, 3); });
    CollegaSessione(
        SCK_1, this, [this](bool errore) { SessionConnected(errore); }, [this] { SessionClosed(); });
    connect(SCK_1, &QTcpSocket::readyRead, this, [this] { DataAvailable(); });
}

TNetTime::~TNetTime() {
    if (NetTime == this) NetTime = nullptr;
    finestra = finestraStampa = nullptr;
    // Cutting the connections before the abort keeps its signals from calling back into an object
    // being destroyed.
    SCK_1->disconnect(this);
    SCK_1->abort();
}

void TNetTime::Connetti(MessageReceiver *f, MessageReceiver *stampa, const QString &indirizzo) {
    finestra = f;
    finestraStampa = stampa;
    int porta = 0;
    DividiHostPorta(indirizzo, indirizzoServer, porta);
    // A pending retry is dropped because the message posted below already opens the new address.
    attesa_->stop();
    tag_ = 1;  // covers only the closing of an open link
    if (SCK_1->state() != QAbstractSocket::UnconnectedState) SCK_1->abort();
    tag_ = 0;
    PostMessage(this, WM_USER, 0, 3);
}

intptr_t TNetTime::WndProc(const WinMessage &m) {
    if (m.msg == WM_USER && m.lParam == 3) ApriConnessione();
    return 0;
}

void TNetTime::ApriConnessione() {
    // This test makes a repeated open message harmless: the second one finds the socket already
    // connecting and returns.
    if (indirizzoServer.isEmpty() || SCK_1->state() != QAbstractSocket::UnconnectedState) return;
    // Bytes left from a text cut off by the previous close must not join the first text of the new
    // session.
    framer_.Clear();
    eraConnesso_ = false;
    occupato_ = false;
    try {
        SCK_1->connectToHost(indirizzoServer, opzioni_.porta);
    } catch (...) {
    }
}

void TNetTime::SessionConnected(bool errore) {
    if (finestra && !errore) PostMessage(finestra, WM_USER, 0, 1);
    connesso = !errore;
    eraConnesso_ = connesso;
    tag_ = 0;
}

void TNetTime::SessionClosed() {
    if (finestra && connesso) PostMessage(finestra, WM_USER, 0, 2);
    // Copied before the reset below, since the choice of retry depends on it.
    const bool perso = eraConnesso_;
    connesso = false;
    eraConnesso_ = false;
    if (tag_ == 0) {
        // a lost session is retried at once; a failed or refused attempt (also one turned
        // away as busy) after a pause
        if (perso && !occupato_)
            PostMessage(this, WM_USER, 0, 3);
        else
            attesa_->start();
    }
    tag_ = 0;
}

void TNetTime::DataAvailable() {
    for (const QByteArray &linea : framer_.Feed(SCK_1->readAll())) Riga(linea);
}

void TNetTime::Riga(const QByteArray &linea) {
    // A session turned away as busy may have connected first, so eraConnesso_ alone would cause an
    // immediate retry; this flag selects the pause instead.
    if (linea == TestoOccupato()) occupato_ = true;
    QByteArray voci;
    // Without the tag indexOf gives -1, which qMax raises to 0, so TrovaBlocco gets the whole
    // line.
    if (TrovaBlocco(linea.mid(qMax<qsizetype>(0, linea.indexOf("<STAMPA_GARA>"))), "STAMPA_GARA", &voci)) {
        LeggiGaraRicevuta(voci, garaRicevuta);
        if (finestraStampa) SendMessage(finestraStampa, WM_STAMPA, 0, 1, garaRicevuta);
    }
    const qsizetype a = linea.indexOf("<STAMPA_GARA_AUTO>");
    if (a >= 0 && TrovaBlocco(linea.mid(a), "STAMPA_GARA_AUTO", &voci)) {
        LeggiGaraRicevuta(voci, garaRicevuta);
        // The real-time ranking holds back only the printing request; the main window is told of
        // the finished run either way.
        if (finestraStampa && !s_impo.classRealt) SendMessage(finestraStampa, WM_STAMPA, 0, 3, garaRicevuta);
        if (finestra) SendMessage(finestra, WM_AGGIORNA, 0, 1, garaRicevuta);
    }
}

void TNetTime::Invia(const QByteArray &testo) {
    // A text sent while the link is down is dropped, not queued for the next session.
    if (SCK_1->state() != QAbstractSocket::ConnectedState) return;
    SCK_1->write(Byte3Framer::Frame(testo));
}

void TNetTime::CaricaGara(int batteria, int prova, int finale) { Invia(TestoCaricaGara(batteria, prova, finale)); }

void TNetTime::InviaClassifica(const QStringList &righe) { Invia(TestoClassificaRealtime(righe)); }

}  // namespace corvane::manager
