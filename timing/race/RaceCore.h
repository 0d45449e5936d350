#pragma once
// Race core of the timing program, free of widgets: decoder events turned into laps
// (MsgDecoder), the list of passings of unassigned transponders (AssegnaPendenti), lap
// recording (RegistraPassaggio), the three orderings, gaps, projection and pause time.
//
// It works on an s_gara and an s_impo handed in at construction and reaches everything
// else through the interfaces below; a null interface does nothing. Main thread only.
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/WinMsg.h"
#include "timing/decoders/Seriale.h"
#include "timing/race/RaceTypes.h"

#include <QList>
#include <QString>
#include <cstdint>

namespace corvane {

// Race rows of the race data module (TDM_gara).
class IRaceRows {
public:
    virtual ~IRaceRows() = default;
    // One lap row per counted lap outside a test run (giri, or giri2 on a second loop).
    // Writes nothing when nGiro <= 0 or idxPilota <= 0. The row is durable when this
    // returns: the core shows the lap only afterwards. A failure is kept as UltimoErrore
    // and the race goes on.
    virtual void ScriviGiro(int32_t batteria, int32_t prova, int32_t finale, int32_t nGiro, int32_t idxPilota,
                            TDateTime tempo, int16_t tipo, int16_t hits, int16_t strength, float trVolt, float trTemp,
                            int16_t trCarId) = 0;
    // The decoder row of the run, at its first passing. The core never calls it during a
    // lap recovery or a test run.
    virtual void ScriviDecoder(int32_t batteria, int32_t prova, int32_t finale, int32_t firstPass,
                               int64_t tStartPass) = 0;
    // Text of the last failed lap write; empty when none failed.
    virtual QString UltimoErrore() const = 0;
};

// Race rows that write nothing: a program without a race database, a measurement of the rest.
class RigheGaraNulle : public IRaceRows {
public:
    void ScriviGiro(int32_t, int32_t, int32_t, int32_t, int32_t, TDateTime, int16_t, int16_t, int16_t, float, float,
                    int16_t) override {}
    void ScriviDecoder(int32_t, int32_t, int32_t, int32_t, int64_t) override {}
    QString UltimoErrore() const override { return QString(); }
};

// The receive log window (TFORM_logRX), when it exists.
class IRaceLog {
public:
    virtual ~IRaceLog() = default;
    // Appends a line; an empty line only refreshes the count of pending passings.
    virtual void AggiungiRiga(const QString &riga, int pendenti) = 0;
    // A decoder status record (kind 1).
    virtual void MostraStato(const TDatiPassaggio *stato) = 0;
};

// The race stream (TDataNet).
class IRaceStream {
public:
    virtual ~IRaceStream() = default;
    // "<NUOVO_GIRO>" with every driver slot to the logged-in clients.
    virtual void InviaNuovoGiro() = 0;
};

// Calls back into the race window (TFormGara). Every call has an empty default.
class IRaceWindow {
public:
    virtual ~IRaceWindow() = default;
    // Lists newly finished drivers and ends the race when its end conditions hold.
    virtual void FineGara() {}
    virtual void MostraPosizioni() {}
    virtual void MostraPosizione(int slot) { (void)slot; }
    virtual void MostraGiro(int slot) { (void)slot; }
    virtual void MostraErrore(const QString &testo, const QString &hint, int tag) {
        (void)testo; (void)hint; (void)tag;
    }
    // Decoder status: false turns the time displays red with the link-error hint; true
    // turns them yellow with their normal hints unless they already are.
    virtual void MostraCollegamento(bool collegato) { (void)collegato; }
    // Switches the decoder's raw dump off (TDecoder::ImpostaDebug with false), when a decoder exists.
    virtual void DisattivaDebug() {}
    // Text of a key of the race window's translations.
    virtual QString Traduci(const QString &chiave, const QString &italiano) {
        (void)chiave;
        return italiano;
    }
};

// One passing of a transponder that no slot holds.
struct TDatiTransp {
    int32_t transp = 0;
    uint16_t ore = 0;
    uint16_t minuti = 0;
    uint16_t secondi = 0;
    uint16_t millesimi = 0;
    int32_t hits = 0;
    int32_t strength = 0;
    float trVolt = 0;
    float trTemp = 0;
    bool bitStato = false;
};

class RaceCore {
public:
    RaceCore(s_gara &gara, s_impo &impo, IClock &clock);
    // Follows the program-wide clock (corvane::Clock()), also when a test replaces it later.
    RaceCore(s_gara &gara, s_impo &impo);
    // The program's records and clock.
    RaceCore();

    RaceCore(const RaceCore &) = delete;
    RaceCore &operator=(const RaceCore &) = delete;

    void ImpostaRighe(IRaceRows *righe) { righe_ = righe; }
    void ImpostaFinestra(IRaceWindow *finestra) { finestra_ = finestra; }
    void ImpostaLog(IRaceLog *log) { log_ = log; }
    void ImpostaStream(IRaceStream *stream) { stream_ = stream; }

    s_gara &Gara() { return gara_; }
    const s_gara &Gara() const { return gara_; }
    s_impo &Impo() { return impo_; }

    // The millisecond tick with 0 replaced by 1.
    uint32_t TempoMs() const;

    // --- Decoder events ---
    // Handler of WM_DECODER: wParam is the kind, the record travels in data. Never throws.
    void MsgDecoder(const WinMessage &m);
    // The same with the kind and the record (nullptr when none).
    void MsgDecoder(int tipo, const TDatiPassaggio *dati);

    // Replays the pending passings whose transponder now belongs to a slot.
    void AssegnaPendenti();

    const QList<TDatiTransp> &Pendenti() const { return pendenti_; }
    int NumeroPendenti() const { return static_cast<int>(pendenti_.size()); }
    void SvuotaPendenti() { pendenti_.clear(); }

    // Counters of a lap recovery: short laps ignored, unassigned transponders.
    int nCorti = 0;
    int nSconosciuti = 0;
    void AzzeraContatoriRecupero() { nCorti = nSconosciuti = 0; }

    // --- Race state ---
    // Race data of a race start: times, laps, fastest lap, flags, start tick and start block;
    // empties the pending list.
    void AvviaStatoGara(int64_t tStartPass);
    // Data part of clearing a heat: every slot and the race counters (AzzeraGara).
    void AzzeraDatiGara();

    // --- Lap recording and standings ---
    // Records a passing of a slot at the given race time. Returns true when a position changed.
    bool RegistraPassaggio(int slot, uint16_t ore, uint16_t minuti, uint16_t secondi, uint16_t millesimi,
                           bool manuale, int32_t nPassaggio);
    // The same; `tardivo` marks a passing of an unknown transponder assigned later.
    bool RegistraPassaggio(int slot, uint16_t ore, uint16_t minuti, uint16_t secondi, uint16_t millesimi,
                           bool manuale, int32_t nPassaggio, bool tardivo);

    // Orderings: rewrite posiz of all 20 slots; true when a position differs from posizPrec
    // (posiz is then copied into posizPrec).
    bool OrdinaGiri();
    bool OrdinaMeglio();
    bool OrdinaGiriCons(int n);
    // Gaps of the leader and of the given slot.
    void CalcolaDistacchi(int slot);
    void CalcolaDistacchiCons(int slot, int n);
    // Projection of one slot at the end of the race time, then OrdinaPrevisione.
    void CalcolaPrevisione(int slot);
    void OrdinaPrevisione();
    // Pause time so far (hours modulo 24).
    TDateTime TempoPausa() const;

    // Slot of the last leader; kept across races.
    int slotLeader = 0;

    // Race time of the given parts: (hours div 24) days plus the time of day.
    static TDateTime TempoDaParti(uint16_t ore, uint16_t minuti, uint16_t secondi, uint16_t millesimi);

private:
    enum class Esito { Registrato, Ignorato, RifiutatoTempo };

    bool Registra(int slot, uint16_t ore, uint16_t minuti, uint16_t secondi, uint16_t millesimi, bool manuale,
                  int32_t nPassaggio, bool tardivo, Esito &esito);
    void Passaggio(const TDatiPassaggio &d);
    void FineRecupero();
    int CercaTransponder(int32_t numero, bool *arrivatoVisto) const;
    void Log(const QString &riga);
    QString T(const char *chiave, const char *italiano) const;

    template <typename Migliore, typename Qualifica>
    bool Ordina(Qualifica qualifica, Migliore migliore);
    void Distacchi(int slot, int n, bool cons);

    s_gara &gara_;
    s_impo &impo_;
    IClock *clock_ = nullptr;  // nullptr: the program-wide clock
    IRaceRows *righe_ = nullptr;
    IRaceWindow *finestra_ = nullptr;
    IRaceLog *log_ = nullptr;
    IRaceStream *stream_ = nullptr;
    QList<TDatiTransp> pendenti_;
};

}  // namespace corvane
