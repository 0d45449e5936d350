#pragma once
// A network decoder of the binary record protocol, simulated: it listens on TCP, answers the
// time, identification, settings and recovery requests, sends passings and status records when
// told, and answers the UDP search and the change of address. It runs on a thread of its own;
// every method may be called from any thread. Used by the tests and by tools/sim_amb.
#include "timing/decoders/families/RecordP3.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <memory>

namespace corvane {

class SimulatoreP3 {
public:
    struct Opzioni {
        QHostAddress ascolto = QHostAddress(QHostAddress::LocalHost);
        quint16 portaTcp = 5403;
        bool udp = true;
        quint16 portaUdp = 5403;
        uint32_t mac = 0x123456;  // the last three bytes of 00-04-B7-xx-xx-xx
        uint32_t id = 0x1A2B;
        QByteArray descrizione = "RC4 Sim";
        QByteArray versione = "4.5";
        uint64_t rilascio = 1615766400;  // 15/03/2021 UTC
        QByteArray nome = "Corvane sim";
        uint32_t indice = 2;
        uint32_t impostazione = 1;
        QHostAddress ip = QHostAddress(QStringLiteral("10.77.0.2"));
        QHostAddress maschera = QHostAddress(QStringLiteral("255.255.255.0"));
        uint8_t ottenuto = 1;  // 1 static, 2 DHCP, 3 APIPA
    };

    struct Passaggio {
        uint32_t transponder = 0;
        uint64_t tempo = 0;  // decoder time, microseconds
        int forza = 120;
        int hits = 25;
        int flags = 0;
        QByteArray codice;    // field 10 when not empty
        int tensione10 = -1;  // field 48 when >= 0
        int temperatura = -1; // field 49 (value + 100) when >= 0
        int extra = -1;       // field 64 when >= 0
        bool campi4 = false;  // 4-byte field lengths
        uint32_t numero = 0;  // set by the simulator
    };

    SimulatoreP3();
    explicit SimulatoreP3(const Opzioni &opzioni);
    ~SimulatoreP3();
    SimulatoreP3(const SimulatoreP3 &) = delete;
    SimulatoreP3 &operator=(const SimulatoreP3 &) = delete;

    // Starts listening; false when the TCP (or UDP) port cannot be had.
    bool Avvia();

    // Decoder clock in microseconds: fixed at `us`, or running from it.
    void ImpostaOrologio(uint64_t us, bool corre);
    uint64_t Orologio() const;

    void RispondiTempo(bool si);
    void RispondiIdentificazione(bool si);
    void RispondiImpostazioni(bool si);
    // Sends nothing at all while silent (no answers, no records).
    void Silenzio(bool si);

    // Number of the next passing.
    void ProssimoNumero(uint32_t n);
    // Stores the passing (for recovery) and sends it to every connection; returns its number.
    uint32_t InviaPassaggio(Passaggio p);
    // Stores a passing for recovery only.
    uint32_t MemorizzaPassaggio(Passaggio p);
    void InviaStato(int rumore, int temperatura, int tensione10, bool gps, int satelliti);
    void InviaGrezzo(const QByteArray &bytes);
    // Closes every connection (the driver should come back).
    void ChiudiConnessioni();

    int Connessioni() const;
    int ConnessioniTotali() const;
    // Frames received on TCP, as they came.
    QList<QByteArray> Richieste() const;
    // Datagrams received on UDP.
    QList<QByteArray> Datagrammi() const;
    int Riavvii() const;
    QHostAddress Ip() const;
    QHostAddress Maschera() const;

    static QByteArray FramePassaggio(const Passaggio &p);

private:
    class Motore;
    std::unique_ptr<Motore> m_;
};

}  // namespace corvane
