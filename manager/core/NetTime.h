#pragma once
// TNetTime: the management program's end of the management link (TCP 6630 of the timing
// program on this computer). It hands the timing program's print requests to the printing
// window (WM_STAMPA kind 1, and kind 3 at the end of a run unless the real-time ranking is
// on) and the end of a run to the main window (WM_AGGIORNA lParam 1), both sent with the
// race record by value; it sends load requests and real-time rankings. The link state is
// posted to the main window as WM_USER lParam 1 (connected) and 2 (lost).
//
// It reconnects by itself: a lost session at once, a failed or refused attempt (or one
// turned away as busy) after 500 ms. Main thread only; Windows-1252 on the wire; every
// text ends with byte 3.
#include "manager/core/DatiMainBatt.h"
#include "platform/Framing.h"
#include "platform/WinMsg.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QTcpSocket;
class QTimer;

namespace corvane::manager {

// The items of a "<STAMPA_GARA>" block into `gara`: num, prova and finale start at -1;
// batteria, prova, finale set them from their first value (0 when it is no number); the
// parsing stops at an item without "=" and at an item of more than 15 values.
void LeggiGaraRicevuta(const QByteArray &voci, TDatiMainBatt &gara);
// "<CLASSIFICA_REALTIME>", each line followed by CR LF, "<END_CLASSIFICA_REALTIME>"; byte 3,
// CR and LF inside a line become blanks.
QByteArray TestoClassificaRealtime(const QStringList &righe);

class TNetTime : public QObject, public MessageReceiver {
public:
    struct Opzioni {
        quint16 porta = 6630;       // always 6630; tests use a free port
        int attesaMs = 500;         // after a failed or refused attempt
    };
    explicit TNetTime(QObject *parent = nullptr);
    explicit TNetTime(const Opzioni &opzioni, QObject *parent = nullptr);
    ~TNetTime() override;

    // The host is the text before the first ":" (the port is always 6630).
    void Connetti(MessageReceiver *finestra, MessageReceiver *finestraStampa, const QString &indirizzo);
    // Both only while connected.
    void CaricaGara(int batteria, int prova, int finale);
    void InviaClassifica(const QStringList &righe);
    bool Connesso() const { return connesso; }
    const TDatiMainBatt &GaraRicevuta() const { return garaRicevuta; }
    QString IndirizzoServer() const { return indirizzoServer; }

    intptr_t WndProc(const WinMessage &m) override;
    QObject *MessageContext() override { return this; }

    QTcpSocket *SCK_1 = nullptr;

private:
    void ApriConnessione();
    void SessionConnected(bool errore);
    void SessionClosed();
    void DataAvailable();
    void Riga(const QByteArray &linea);
    void Invia(const QByteArray &testo);

    Opzioni opzioni_;
    MessageReceiver *finestra = nullptr;
    MessageReceiver *finestraStampa = nullptr;
    QString indirizzoServer;
    bool connesso = false;
    bool eraConnesso_ = false;   // the closing session had been connected
    bool occupato_ = false;      // the server turned this session away (another client)
    int tag_ = 0;
    QTimer *attesa_ = nullptr;
    TDatiMainBatt garaRicevuta;
    Byte3Framer framer_{65536};
};

// The program's instance (set while one lives).
extern TNetTime *NetTime;

}  // namespace corvane::manager
