#pragma once
// TNetManager: the timing program's end of the management link (TCP 6630, this computer
// only). One client: the management program. It asks for prints ("<STAMPA_GARA>", and
// "<STAMPA_GARA_AUTO>" at the end of every run) and receives the load requests
// ("<CARICA_GARA>") and real-time rankings ("<CLASSIFICA_REALTIME>"), which it posts to
// the race window as WM_TESTO_RETE kinds 5 and 6 with the block's inner text (a
// QByteArray) in `data`. Accepted clients are posted as WM_RETE_SERVER (4, clients) and
// their leaving as (5, clients left).
//
// Every text on the link ends with byte 3, the greeting and the busy text too. A peer
// other than 127.0.0.1 is closed before anything is sent to it and never posted.
// Main thread only. Not started in second-loop mode nor by the display program.
#include "platform/WinMsg.h"

#include <QByteArray>
#include <QObject>
#include <array>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace corvane {

class TNetManager : public QObject {
public:
    struct Opzioni {
        quint16 porta = 6630;        // 0: any free port (tests)
        bool attivo = true;          // false: no server at all
        qsizetype maxRiga = 80000;   // a longer text is dropped, the link stays
    };
    // Started as the program is: off in second-loop mode and without the link in its profile.
    static Opzioni OpzioniProgramma();

    explicit TNetManager(QObject *parent = nullptr);
    explicit TNetManager(const Opzioni &opzioni, QObject *parent = nullptr);
    ~TNetManager() override;  // DataModuleDestroy

    bool Attivo() const;
    quint16 Porta() const;
    int NumClient() const { return int(clienti_.size()); }
    // A client already connected is posted to the new window as (4, clients).
    void ImpostaFinestra(MessageReceiver *finestra);
    // "<STAMPA_GARA>" (or "<STAMPA_GARA_AUTO>") to every client; nothing is kept for later.
    void StampaGara(int batteria, int prova, int finale) { StampaGara(false, batteria, prova, finale); }
    void StampaGara(bool automatico, int batteria, int prova, int finale);
    void DataModuleDestroy();

    QTcpServer *WSocketServer1 = nullptr;

private:
    struct Client;
    void WSocketServer1ClientConnect();
    void ClientDisconnect(Client *c);
    void DataAvailable(Client *c);
    void Riga(const QByteArray &riga);

    Opzioni opzioni_;
    MessageReceiver *finestra_ = nullptr;
    std::vector<std::unique_ptr<Client>> clienti_;
    std::array<QByteArray, 8> testi_;
    int indiceTesto_ = 0;
};

// The texts the link's two ends write, without the end byte.
QByteArray TestoStampaGara(bool automatico, int batteria, int prova, int finale);
QByteArray TestoCaricaGara(int batteria, int prova, int finale);
// What a client beyond the one allowed receives before it is closed.
QByteArray TestoOccupato();

}  // namespace corvane
