#pragma once
// TDataNet: the race stream server of the timing program (TCP 6634).
//
// Up to 30 connections, each served by a thread of its own that owns its socket and
// writes out its own queue. The main thread never writes to a socket: a sender builds its
// text once and copies it into the queue of every target connection. Locks: the
// connection list first, then a queue's; a connection thread takes its queue's lock alone
// and never holds it while taking the list's. The main thread waits for connection
// threads only when the server stops, for at most 600 ms.
//
// A connection is named by an id that is never reused. After a log-in (VerificaLogin) the
// welcome texts are queued by the main thread while the connection thread waits.
// Notifications to the race window are posted: WM_RETE_SERVER (1, clients) on a
// connection, (1, -1) after each log-in, (2, clients) on a close; WM_TESTO_RETE (ring
// slot, 8) with the inner text of "<NET_RACE_RESULT>" (a QString in `data`), taken only
// from the logged-in Loop2 client.
#include "platform/DateTime.h"
#include "platform/WinMsg.h"
#include "timing/race/RaceCore.h"
#include "timing/race/RaceTypes.h"
#include "timing/race/net/StreamLogin.h"
#include "timing/race/net/StreamMessages.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QThread;
class QTcpServer;

namespace corvane {

constexpr quint16 kPortaStream = 6634;
constexpr int kMaxConnessioniStream = 30;

// This computer's address on the network: the first IPv4 address, not a loopback one, of
// an interface that is up; "127.0.0.1" when there is none.
QString IndirizzoLocaleIPv4();

struct StreamCore;
class RispostaScoperta;

// The discovery answer: "<CORVANE_TIME><VER="%s"><IP="%s"><NET=1><DBS=%d><DBSA="%s"><END_CORVANE_TIME>".
QByteArray TestoScoperta(const QString &versione, const QString &ip, bool dbs, const QString &dbsa);
// What the answer says, fixed when the module is created: the program's version, whether
// its database session is remote and its server's address (empty for a local database),
// this computer's IPv4 addresses with their subnets and the address given otherwise.
struct DatiScoperta {
    QString versione;
    bool dbs = false;
    QString dbsa;
    QString indirizzoIP;
    QList<QPair<QHostAddress, int>> reti;  // address, prefix length
    // The address whose subnet holds `seeker`, else indirizzoIP; a loopback DBSA becomes it.
    QByteArray Risposta(const QHostAddress &seeker) const;
    static DatiScoperta DelProgramma(const QString &indirizzoIP);
};

class TDataNet : public QObject, public IRaceStream {
public:
    struct Opzioni {
        quint16 porta = kPortaStream;             // 0: any free port (tests)
        int maxConnessioni = kMaxConnessioniStream;
        bool loop2 = false;                       // second-loop mode: no server at all
        qsizetype maxRiga = 64 * 1024;            // longest text accepted from a client
        // Unsent bytes before a client that stopped reading is dropped (it may log in again,
        // and its next standings text carries all 20 slots). About the whole stream of a
        // 20-driver heat of 10 minutes (3.1 MB), so a display may stall for a whole heat,
        // while 30 stalled ones hold at most 120 MB. A backup on its way to the second loop
        // does not count.
        qsizetype maxArretrato = 4 * 1024 * 1024;
        int attesaChiusuraMs = 600;               // waiting for connection threads at stop
        bool rispostaScoperta = false;            // answer the discovery (never in second-loop mode)
        quint16 portaScoperta = 6641;             // 0: any free port (tests)
    };

    explicit TDataNet(QObject *parent = nullptr);
    explicit TDataNet(const Opzioni &opzioni, QObject *parent = nullptr);
    ~TDataNet() override;
    TDataNet(const TDataNet &) = delete;
    TDataNet &operator=(const TDataNet &) = delete;

    // Switches the TCP server on or off when its state differs; never in second-loop mode.
    // False when switching on failed (port in use).
    bool Attiva(bool on);
    bool Attivo() const;
    quint16 Porta() const;  // the listening port
    void ImpostaFinestra(MessageReceiver *finestra);
    void AggiornaRete() {}
    // One line per connected client: kind, " - ", address, " - ", computer name.
    void ElencoClient(QStringList &righe) const;
    // Id of the connection that holds the Loop2 kind; 0 when none.
    uint64_t ClientLoop2() const;
    int NumClient() const;
    const QString &IndirizzoIP() const { return indirizzoIP_; }
    // The discovery answer's port while it listens, else 0.
    quint16 PortaScoperta() const;

    // Race records the senders read (main thread); the program's own by default.
    void ImpostaSorgente(const s_gara *gara, const s_impo *impo);
    // The automatic backup for "<DB_BACKUP>": writes the file and returns the name for the
    // receiver; and the path of the file it writes. The database module's by default.
    void ImpostaBackup(std::function<QString(int, int, int)> backupGara, std::function<QString()> fileBackup);

    // Queues `testo` (Windows-1252 bytes, without the end byte) for the connection `id`
    // while it is listed, or with id 0 for every client logged in with a kind above 0.
    void InviaTesto(const QByteArray &testo, uint64_t id = 0);
    void InviaATutti(const QByteArray &testo) { InviaTesto(testo, 0); }

    // Race texts. Each sender swallows its own errors.
    void InviaStatoGara(TDateTime resta, TDateTime trascorso, uint64_t id = 0);
    void InviaNuovoGiro() override;
    void InviaNuovaGara(uint64_t id = 0);
    void InviaDurataGara();
    void InviaTransponder();
    void InviaCountDown(int secondi, bool autoStart, bool inCorso);
    void InviaClassifica(const QByteArray &classifica, uint64_t id = 0);
    void InviaClassifica(const QString &classifica, uint64_t id = 0);
    // To the logged-in Loop2 client only, unless noSalvaDB is on or the file cannot be read.
    void InviaBackup(int batteria, int prova, int finale);

private:
    // After a log-in, on the main thread (TSyncConnetti::Esegui).
    void Esegui(uint64_t id);
    void Accetta(qintptr descrittore);
    void FermaTutti();
    void Raccogli(QThread *thread);

    Opzioni opzioni_;
    std::shared_ptr<StreamCore> core_;
    QTcpServer *server_ = nullptr;
    std::vector<std::unique_ptr<QThread>> thread_;
    const s_gara *gara_;
    const s_impo *impo_;
    std::function<QString(int, int, int)> backupGara_;
    std::function<QString()> fileBackup_;
    QString indirizzoIP_;
    std::unique_ptr<RispostaScoperta> scoperta_;
    uint64_t prossimoId_ = 1;
};

}  // namespace corvane
