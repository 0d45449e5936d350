#pragma once
// Decoder type 6: a decoder reached through the vendor's library (LibreriaX2.h). The first
// thread made (the master) owns the library handles and the one connection; later threads
// (slaves) share them and are told apart by the name of the decoder loop, through the
// process-wide table of 12 entries. The library's callbacks run on the master's thread inside
// its queue turn and send their events through the thread of the matched entry.
#include "timing/decoders/families/LibreriaX2.h"
#include "timing/decoders/Seriale.h"

namespace corvane {

class TThSerX2 : public TThSeriale {
public:
    static constexpr int kVoci = 12;
    static constexpr uint32_t kPrimoControlloMs = 5000;
    static constexpr uint32_t kWatchdogMs = 65000;

    // Throws ErroreDecoder when the library cannot be had (after an error box naming it) or
    // when the master's set-up fails ("Error creating X2 connection!").
    TThSerX2(int tipo, const QString &indirizzo, int modo, const QString &nomeDecoder, const QString &utente,
             const QString &password);
    ~TThSerX2() override;

    void Execute() override;
    void Apri() override;
    int64_t AvviaGara() override;
    void FermaGara() override;
    QString DescrizionePorta() override;

    // Signal figure in decibels as a strength: trunc(v * 20 / 7 + 284), at least 0.
    static int32_t Forza(double decibel);

    bool Slave() const { return slave_; }
    int Voce() const { return voce_; }
    int64_t Riferimento() const { return riferimento_.load(); }
    // Whether a master exists (tests).
    static bool MasterPresente();

private:
    struct Tabella;
    static Tabella &T();
    static void SuPassaggio(mta_eventdata_handle_t handle, int kind, const mta_passing *passaggi, uint32_t conta,
                            void *contesto);
    static void SuStato(mta_eventdata_handle_t handle, int kind, const mta_decoderstatus *stato, void *contesto);

    // The entry of a loop name, marked in use (-1: none); Rilascia ends the use.
    static int Prendi(const QByteArray &nome, int32_t &modo, int64_t *riferimentoMaster);
    static void Rilascia(int voce);
    void CreaMaster(const QByteArray &utente, const QByteArray &password);
    void Sentito();
    void Turno();
    // The handles of this thread's master, when it still exists (under the table's lock).
    bool Autenticato();
    bool TempoUtc(int64_t &us);
    int64_t RiferimentoMaster() const;

    const LibreriaX2 *lib_ = nullptr;
    const QByteArray indirizzo_;
    bool slave_ = false;
    int voce_ = -1;
    uint64_t generazione_ = 0;  // the master whose handles this thread shares (0: none)
    std::atomic<bool> primoControllo_{false};
    std::atomic<uint32_t> ultimoDato_{0};
    std::atomic<int64_t> riferimento_{0};
};

}  // namespace corvane
