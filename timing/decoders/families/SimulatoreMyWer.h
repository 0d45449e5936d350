#pragma once
// Simulated binary decoder with settings (type 8): checks the frame of each command, records
// its code and arguments, and answers 3 (clock set), 1 (version), 5 (date-time), 53 (settings
// written) and 54 (settings). Its calendar clock is the date-time set by command 3 (or
// ImpostaDataOra) plus the simulator's running clock.
#include "timing/decoders/families/SimulatoreSeriale.h"

#include <QDateTime>

namespace corvane {

class SimulatoreMyWer : public SimulatoreSeriale {
public:
    explicit SimulatoreMyWer(int fd);
    ~SimulatoreMyWer() override { Ferma(); }

    // Calendar clock: `inizio` plus Orologio() ms.
    void ImpostaDataOra(const QDateTime &inizio);
    QDateTime DataOra() const;
    // Which commands are answered (all by default).
    void Rispondi(uint8_t codice, bool si);

    static QByteArray RecordPassaggio(const QDateTime &t, uint32_t transponder, int hits, bool stato);
    static QByteArray RecordStato(int rumore, int v1, int v2, int tensione10, int temperatura, int v5);
    static QByteArray RecordDataOra(const QDateTime &t);
    void Passaggio(const QDateTime &t, uint32_t transponder, int hits, bool stato) {
        Scrivi(RecordPassaggio(t, transponder, hits, stato));
    }
    void PassaggioOra(uint32_t transponder, int hits, int forza) override;
    void StatoOra(int rumore, int temperatura, int tensione10) override;

    // Settings as the last command 53 wrote them.
    int ModoImp() const { return modo_.load(); }
    int ValoreImp() const { return valore_.load(); }
    int Errati() const { return errati_.load(); }

protected:
    void Dati(const QByteArray &dati) override;

private:
    void Risposta(const QByteArray &comando);

    QByteArray buf_;
    mutable QMutex lock_;
    QDateTime inizio_;
    QList<uint8_t> muti_;
    std::atomic<int> modo_{1}, valore_{3}, errati_{0};
};

}  // namespace corvane
