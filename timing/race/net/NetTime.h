#pragma once
// TNetTime: the client of another timing program's race stream (TCP 6634). A second-loop
// timing program follows its first program with it (kind "Loop2"); a timing program whose
// operator connects by hand logs in as "-"; the display program as "NET".
//
// Main thread only. Every received text (byte 3 ends it) goes into a ring of 8 slots; the
// blocks found in it are posted to the window as WM_TESTO_RETE (slot, kind) with the inner
// text (a QByteArray) in `data`. Link events are posted as WM_RETE_CLIENT: (1, 0) connected,
// (2, 0) lost, (3, code) the log-in answer.
//
// A close that the program did not ask for starts Timer1, which retries every 10 s until a
// connection is established. Connetti and Disconnetti set the socket's tag before closing
// an open connection, so that closing starts no retries; after Disconnetti nothing
// reconnects until the next Connetti.
#include "platform/Framing.h"
#include "platform/WinMsg.h"
#include "timing/race/RaceTypes.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>

class QTcpSocket;
class QTimer;

namespace corvane {

class TNetTime : public QObject, public MessageReceiver {
public:
    struct Opzioni {
        quint16 porta = 6634;       // always 6634; tests use a free port
        int intervalloMs = 10000;   // Timer1
        int tipoClient = -1;        // -1: from the program (display "NET", second loop "Loop2", else "-")
        qsizetype maxRiga = 0;      // 0: from the kind (Loop2: setting "maxRigaLoop2MB", default 256 MiB; else 4 MiB)
    };

    explicit TNetTime(QObject *parent = nullptr);
    explicit TNetTime(const Opzioni &opzioni, QObject *parent = nullptr);
    ~TNetTime() override;
    TNetTime(const TNetTime &) = delete;
    TNetTime &operator=(const TNetTime &) = delete;

    // Empty address: nothing. Otherwise "host" or "host:port" (the port is kept in
    // portaServer and never used), closes the link and posts itself the reconnect request.
    void Connetti(MessageReceiver *finestra, const QString &indirizzo);
    void Disconnetti();
    QString IndirizzoServer() const { return indirizzoServer; }
    int PortaServer() const { return portaServer; }
    bool Connesso() const { return connesso; }
    QString UltimoMessaggio() const { return ultimoMessaggio; }
    // "<NET_RACE_RESULT>" of the race record, only while connected.
    void InviaRisultato();
    // The race record InviaRisultato reads; the program's own by default.
    void ImpostaSorgente(const s_gara *gara);
    // The kind the next log-in claims.
    int TipoClient() const;
    // The longest text accepted from the server for the kind.
    qsizetype MaxRiga() const;

    intptr_t WndProc(const WinMessage &m) override;
    QObject *MessageContext() override { return this; }

    QTcpSocket *SCK_1 = nullptr;
    QTimer *Timer1 = nullptr;

private:
    void ApriConnessione();
    void SCK_1SessionConnected(bool errore);
    void SCK_1SessionClosed();
    void Timer1Timer();
    void SCK_1DataAvailable();
    void Riga(const QByteArray &linea);
    void Posta(uint32_t msg, intptr_t w, intptr_t l, std::any data = {});

    Opzioni opzioni_;
    const s_gara *gara_;
    MessageReceiver *finestra = nullptr;
    std::array<QByteArray, 8> testi;
    int indiceTesto = 0;
    QString indirizzoServer;
    int portaServer = 0;
    bool connesso = false;
    QString ultimoMessaggio;
    int tag_ = 0;             // 1 while the program itself closes the link
    bool fermo_ = false;      // Disconnetti: no reconnection until the next Connetti
    Byte3Framer framer_;
};

}  // namespace corvane
