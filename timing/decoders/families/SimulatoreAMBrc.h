#pragma once
// Simulated decoder of the text record protocol (type 3): checks the CRC of each command,
// records its text ("37;0", "33", ...) and answers "37;0" with message 37, "33" with its
// version texts and "10" with its clock.
#include "timing/decoders/families/SimulatoreSeriale.h"

#include <QByteArrayList>

namespace corvane {

class SimulatoreAMBrc : public SimulatoreSeriale {
public:
    explicit SimulatoreAMBrc(int fd, int id = 7);
    ~SimulatoreAMBrc() override;

    // Whether "37;0" is acknowledged (default yes).
    void Conferma(bool si) { conferma_ = si; }
    void ImpostaVersione(const QByteArrayList &testi);

    // A record: byte 1, the type, a tab, each field followed by a tab, "x", the CRC, CR LF.
    static QByteArray Record(char tipo, const QByteArrayList &campi);
    // Seconds with three decimals.
    static QByteArray Secondi(int64_t ms);

    void Passaggio(uint32_t numero, uint32_t transponder, int64_t tempoMs, int hits, int forza, int flags);
    void Stato(int rumore);
    void PassaggioOra(uint32_t transponder, int hits, int forza) override;
    void StatoOra(int rumore, int temperatura, int tensione10) override;

    // Ids the commands carried, in order.
    QList<int> Id() const;
    // Commands whose CRC did not match.
    int Errati() const { return errati_.load(); }

protected:
    void Dati(const QByteArray &dati) override;

private:
    void Risposta(const QByteArray &testo);

    const int id_;
    QByteArray buf_;
    std::atomic<bool> conferma_{true};
    std::atomic<int> errati_{0};
    std::atomic<uint32_t> numero_{1};
    mutable QMutex lock_;
    QByteArrayList versione_{"RC Sim", "1.2"};
    QList<int> idComandi_;
};

}  // namespace corvane
