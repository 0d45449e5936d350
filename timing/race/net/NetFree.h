#pragma once
// TNetFree: the client of a free-practice lap feed (TCP 6648 at the timing PC address).
// Each "<LAP_FREE>" text (byte 3 ends it) becomes a lap record that is sent, synchronously,
// to the window as WM_GIRO_LIBERO (wParam 7) with the record in `data`. Link events are
// posted as WM_RETE_CLIENT (1, 0) connected and (2, 0) lost.
//
// After a failed or closed connection the next attempt comes one second later; the closing
// that Connetti asks for starts none of its own. Main thread only; keep-alive off.
#include "platform/Framing.h"
#include "platform/WinMsg.h"
#include "timing/race/FormGara.h"

#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

namespace corvane {

// Reads the inner text of "<LAP_FREE>": items whose name begins with "lap" (any letter
// case). False when nothing is to be sent (a zero lap time, or no lap item).
bool LeggiGiroLibero(const QByteArray &interno, timing::TDatiGiroLibero &giro, uint32_t tick);

class TNetFree : public QObject, public MessageReceiver {
public:
    struct Opzioni {
        quint16 porta = 6648;      // always 6648; tests use a free port
        int attesaMs = 1000;       // before the next attempt
    };

    explicit TNetFree(QObject *parent = nullptr);
    explicit TNetFree(const Opzioni &opzioni, QObject *parent = nullptr);
    ~TNetFree() override;

    // Empty address: nothing. Otherwise "host" or "host:port" (the port is kept and never used).
    void Connetti(MessageReceiver *finestra, const QString &indirizzo);
    bool Connesso() const { return connesso; }
    QString IndirizzoServer() const { return indirizzoServer; }
    int PortaServer() const { return portaServer; }

    intptr_t WndProc(const WinMessage &m) override;
    QObject *MessageContext() override { return this; }

    QTcpSocket *SCK_free = nullptr;

private:
    void ApriConnessione();
    void SCK_freeSessionConnected(bool errore);
    void SCK_freeSessionClosed();
    void SCK_freeDataAvailable();
    void Posta(intptr_t w);

    Opzioni opzioni_;
    MessageReceiver *finestra = nullptr;
    QString indirizzoServer;
    int portaServer = 0;
    bool connesso = false;
    int tag_ = 0;
    QTimer *attesa_ = nullptr;
    Byte3Framer framer_{1024 * 1024};
};

}  // namespace corvane
