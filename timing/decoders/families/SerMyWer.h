#pragma once
// Decoder type 8: binary command and answer records on a fast serial port. The program sets the
// decoder's calendar clock from the PC, takes its date-time as the race reference, receives
// passings stamped with date and time and status records, and writes and reads two settings.
//
// Command frame: 00, code, 01, arguments, four check bytes (the sum s of the bytes before them
// as s >> 25, s >> 17, s >> 9 and s >> 1), 13, 10. Records from the decoder: 00, code, data,
// 13, 10, at least as long as their code requires.
#include "timing/decoders/Seriale.h"

#include <QDateTime>

namespace corvane {

class TThSerMyWer : public TThSeriale {
public:
    static constexpr uint32_t kWatchdogMs = 40000;
    static constexpr int kMaxTrattenuti = 10000;

    TThSerMyWer(int tipo, int numeroPorta, int modo);
    ~TThSerMyWer() override;

    void Execute() override;
    void Apri() override;
    int64_t AvviaGara() override;
    void FermaGara() override;
    void InviaComando(const QByteArray &comando) override;
    QString DescrizionePorta() override;
    void ScriviImpostazioni(int32_t modoImp, int32_t valore) override;
    void LeggiImpostazioni(int32_t &modoImp, int32_t &valore) override;
    void LeggiStato(int32_t &v1, int32_t &v2, int32_t &temperatura, float &tensione, int32_t &v5) override;

    // The frame of a command (code and arguments).
    static QByteArray Cornice(const QByteArray &comando);
    // Minimum length of a record of `codice`, 13 and 10 included.
    static int LunghezzaMinima(uint8_t codice);
    // Date and time of a record: two-digit year (century of the PC's date), month, day, hour,
    // minute, second at the given offsets and the big-endian milliseconds; UTC-based ms since
    // 1970, 0 when the date is no date.
    static int64_t DataOra(const QByteArray &r, int anno, int ora, int ms);

    // Reference date-time (ms as DataOra gives it, 0 = none).
    int64_t Riferimento() const { return riferimento_.load(); }
    int UltimoCodice() const { return ultimoCodice_.load(); }

private:
    void Dati(const QByteArray &b);
    void Record(const QByteArray &r);
    void Passaggio(const QByteArray &r, int64_t t);
    void Giro();
    // Sends a command and waits for its answer (code + 128).
    bool InviaEAttendi(const QByteArray &comando, int timeoutMs);
    // Pauses the calling thread, its window messages flowing.
    void Pausa(int ms);

    QByteArray buf_;
    uint32_t ultimoRecord_ = 0;
    uint32_t richiestaTick_ = 0;
    QList<QByteArray> trattenuti_;  // passings of the race before its reference
    std::atomic<int64_t> riferimento_{0};
    std::atomic<int> ultimoCodice_{-1};
    std::atomic<int> modoImp_{0}, valoreImp_{0};
    std::atomic<int> stato1_{0}, stato2_{0}, temperatura_{0}, tensione10_{0}, stato5_{0};
};

}  // namespace corvane
