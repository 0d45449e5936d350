#pragma once
// Decoder type 4: the binary record protocol on a serial port or over TCP port 5403, with the
// UDP search for network decoders and the change of their address.
//
// The socket or port belongs to the decoder thread; requests of the main thread are handed to
// it. Passings of a race whose reference time has not arrived yet are held until it arrives
// (the driver asks again every second) and are then measured against it.
#include "timing/decoders/families/RecordP3.h"
#include "timing/decoders/Seriale.h"

#include <QHostAddress>
#include <QStringList>

class QTcpSocket;
class QUdpSocket;

namespace corvane {

class TThSerAMBrc3 : public TThSeriale {
public:
    static constexpr quint16 kPortaDecoder = 5403;
    static constexpr quint16 kPortaLocaleUdp = 5303;
    static constexpr uint32_t kWatchdogMs = 7000;
    static constexpr uint32_t kRicercaMs = 3000;

    // Serial form: 9600 baud, 8 data bits, no parity, 1 stop bit.
    TThSerAMBrc3(int tipo, int numeroPorta, int modo);
    // Network form; an empty address makes the search-only driver.
    TThSerAMBrc3(int tipo, const QString &indirizzo, int modo);
    ~TThSerAMBrc3() override;

    void Execute() override;
    void Apri() override;
    int64_t AvviaGara() override;
    int64_t RiferimentoGara() override { return attesaRif_.load() ? 0 : riferimento_.load(); }
    void FermaGara() override;
    void InviaComando(const QByteArray &comando) override;
    void RecuperaPassaggi(int32_t da, int32_t a, bool aDato, int64_t riferimento, QIODevice *stream) override;
    QString DescrizionePorta() override;
    void CercaDecoder() override;
    void CambiaIndirizzo(const std::array<uint8_t, 3> &mac, const std::array<uint8_t, 4> &ip,
                         const std::array<uint8_t, 4> &maschera) override;

    // The search's broadcast address (setting "broadcast" of the common key).
    static QHostAddress IndirizzoBroadcast();

    // State for the front and tests.
    bool Rete() const { return rete_; }
    bool Connesso() const { return connesso_.load(); }
    bool RicercaInCorso() const { return cercando_.load(); }
    bool Recuperando() const { return recuperando_.load(); }
    int64_t Riferimento() const { return riferimento_.load(); }
    // Answer lines of the running search so far.
    int RisposteRicerca() const { return risposteRicerca_.load(); }

private:
    // Decoder thread.
    void Giro();
    bool Scrivi(const QByteArray &frame);
    bool InviaCorpo(const QByteArray &corpo);  // any thread
    bool PuoInviare() const;
    void GestisciRecord(const QByteArray &frame);
    void GestisciPassaggio(const p3::Record &r);
    void ConsegnaPassaggio(const p3::Record &r);
    void GestisciRisposta(const QByteArray &frame);
    void ChiudiUdp();
    bool ApriUdp();
    void AvviaRicerca(const QHostAddress &broadcast, uint32_t inizio);
    void EseguiCambio(const QHostAddress &broadcast, const QByteArray &cambio, const QByteArray &riavvio);
    void RichiediTempo();
    void ImpostaKeepAlive();

    const bool rete_;
    const QString indirizzo_;

    QTcpSocket *tcp_ = nullptr;
    QUdpSocket *udp_ = nullptr;
    bool riconnetti_ = true;
    p3::Separatore separatore_;
    uint32_t ultimoRecord_ = 0;
    uint32_t richiestaTempoTick_ = 0;
    bool ricercaAttiva_ = false;
    uint32_t inizioRicerca_ = 0;
    QStringList trovati_;
    QList<p3::Record> trattenuti_;
    int32_t da_ = 0, a_ = 0;
    bool aDato_ = false;
    bool rifMancante_ = false;  // the race started without its reference

    std::atomic<bool> connesso_{false};
    std::atomic<bool> cercando_{false};
    std::atomic<bool> recuperando_{false};
    std::atomic<int64_t> riferimento_{0};
    std::atomic<bool> attesaRif_{false};
    std::atomic<bool> avvioInCorso_{false};
    std::atomic<uint32_t> risposteTempo_{0};
    std::atomic<bool> idRisposta_{false};
    std::atomic<bool> impRisposta_{false};
    std::atomic<int> risposteRicerca_{0};
};

}  // namespace corvane
