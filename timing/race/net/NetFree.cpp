/*
 * Keeps a TCP link to a lap feed and turns its texts into lap records for a window. Connetti and
 * the retry timer both post the same message to this object, and WndProc answers it by opening the
 * socket, so opening has one path. Arriving bytes go through the framer, then LeggiGiroLibero,
 * then to the window. A lost or failed link starts the timer, unless tag_ marks the closing as one
 * that Connetti asked for.
 */
#include "timing/race/net/NetFree.h"

#include "platform/Clock.h"
#include "manager/core/db/Helper.h"
#include "platform/Numbers.h"
#include "timing/race/net/SessioneTcp.h"
#include "timing/race/net/StreamMessages.h"

#include <QTcpSocket>
#include <QTimer>

namespace corvane {

namespace {

// A whole number from the characters that exist; no number reads 0.
int Cifre(const QString &v, int da, int quante) {
    bool ok = false;
    const int n = v.mid(da, quante).toInt(&ok);
    return ok ? n : 0;
}

}  // namespace

bool LeggiGiroLibero(const QByteArray &interno, timing::TDatiGiroLibero &giro, uint32_t tick) {
    // EstraiTag works its way through the text it is given, so it gets a copy and the caller's
    // text stays whole.
    QByteArray testo = interno;
    QString nome;
    QStringList valori;
    bool giroLetto = false;
    while (EstraiTag(testo, nome, valori)) {
        if (!nome.toLower().startsWith(QLatin1String("lap"))) continue;
        // "00:01:23.456" gives 0, 1, 23 and 456; a time cut short after the seconds reads 0
        // milliseconds.
        const QString t = valori.value(0);
        // hh:mm:ss.zzz by position
        const TDateTime tempo = EncodeTime(Cifre(t, 0, 2), Cifre(t, 3, 2), Cifre(t, 6, 2), Cifre(t, 9, 3));
        // Applies even when an earlier lap item was good. The record may then be partly filled, so
        // its content counts only when the result is true.
        if (tempo == 0) return false;  // nothing of this text is sent
        giro.tUltimoGiro = tempo;
        giroLetto = true;
        for (const QString &v : valori) {
            if (v.isEmpty()) continue;
            switch (v[0].unicode()) {
            // Drops the letter, the character after it and the last one: "N(Anna)" has 7
            // characters, and mid(2, 4) gives "Anna".
            case 'N': giro.nome = v.mid(2, v.size() - 3); break;
            case 'G': {
                bool ok = false;
                int g = v.mid(1).trimmed().toInt(&ok);
                if (!ok) g = 0;
                // Only a changed count stamps the tick: with giri at 4, "G5" stamps it and "G4"
                // does not.
                if (g != giro.giri) {
                    giro.tickPassaggio = tick;
                    giro.segnoProve = false;
                }
                giro.giri = g;
                break;
            }
            case 'R':
                // The whole part and the time share one number: "R0002 00:00:05.250" gives 2 plus
                // 5.25 seconds as a fraction of a day.
                giro.distPrec = Cifre(v, 1, 4) + EncodeTime(Cifre(v, 6, 2), Cifre(v, 9, 2), Cifre(v, 12, 2), Cifre(v, 15, 3));
                break;
            case 'V': {
                double d = 0;
                float f = 0.0f;  // no number, or none a float holds: 0
                if (ParseFinite(v.mid(1), d)) FloatFrom(d, f);
                giro.valoreProve = f;
                break;
            }
            default: break;  // T, D and the lap time itself
            }
        }
    }
    return giroLetto;
}

TNetFree::TNetFree(QObject *parent) : TNetFree(Opzioni{}, parent) {}

TNetFree::TNetFree(const Opzioni &opzioni, QObject *parent) : QObject(parent), opzioni_(opzioni) {
    SCK_free = new QTcpSocket(this);
    attesa_ = new QTimer(this);
    attesa_->setSingleShot(true);
    attesa_->setInterval(opzioni_.attesaMs);
    connect(attesa_, &QTimer::timeout, this, [this] { PostMessage(this, WM_USER, 3, 0); });
    CollegaSessione(
        SCK_free, this, [this](bool errore) { SCK_freeSessionConnected(errore); }, [this] { SCK_freeSessionClosed(); });
    connect(SCK_free, &QTcpSocket::readyRead, this, [this] { SCK_freeDataAvailable(); });
}

TNetFree::~TNetFree() {
    finestra = nullptr;
    // Cut before abort, so that the closing does not call back into an object being destroyed.
    SCK_free->disconnect(this);
    SCK_free->abort();
}

void TNetFree::Posta(intptr_t w) {
    if (finestra) PostMessage(finestra, WM_RETE_CLIENT, w, 0);
}

void TNetFree::Connetti(MessageReceiver *f, const QString &indirizzo) {
    if (indirizzo.isEmpty()) return;
    finestra = f;
    DividiHostPorta(indirizzo, indirizzoServer, portaServer);
    // A retry still pending from the old address would otherwise post a second opening.
    attesa_->stop();
    tag_ = 1;  // covers only the closing of an open link
    if (SCK_free->state() != QAbstractSocket::UnconnectedState) SCK_free->abort();
    tag_ = 0;
    PostMessage(this, WM_USER, 3, 0);
}

intptr_t TNetFree::WndProc(const WinMessage &m) {
    if (m.msg == WM_USER && m.wParam == 3) ApriConnessione();
    return 0;
}

void TNetFree::ApriConnessione() {
    // Also makes a repeated opening message harmless: it finds the socket already busy and does
    // nothing.
    if (indirizzoServer.isEmpty() || SCK_free->state() != QAbstractSocket::UnconnectedState) return;
    // Half a text left from the old link would otherwise be joined to the first one of the new
    // link.
    framer_.Clear();
    SCK_free->setSocketOption(QAbstractSocket::KeepAliveOption, 0);
    SCK_free->connectToHost(indirizzoServer, opzioni_.porta);
}

void TNetFree::SCK_freeSessionConnected(bool errore) {
    if (errore) return;
    connesso = true;
    Posta(1);
    tag_ = 0;
}

void TNetFree::SCK_freeSessionClosed() {
    // Attempts that never connected post nothing, so the window hears of a loss only after a
    // connection.
    if (connesso) Posta(2);
    connesso = false;
    if (tag_ == 0) attesa_->start();
    tag_ = 0;
}

void TNetFree::SCK_freeDataAvailable() {
    for (const QByteArray &linea : framer_.Feed(SCK_free->readAll())) {
        QByteArray interno;
        if (!TrovaBlocco(linea, "LAP_FREE", &interno)) continue;
        timing::TDatiGiroLibero giro;
        const uint32_t tick = Clock().TickMs();
        // A tick of 0 is passed on as 1, so a stamped tickPassaggio is never 0.
        if (!LeggiGiroLibero(interno, giro, tick ? tick : 1) || !finestra) continue;
        SendMessage(finestra, WM_GIRO_LIBERO, 7, 0, giro);
    }
}

}  // namespace corvane
