#pragma once
// The twelve heat and practice ranking methods. Each reads the stored results (or laps)
// of the race database, ranks in memory, leaves the ranked rows in the work tables punti,
// puntiABC and puntiProva, and stores the ranking under its key through TDM_class. One
// computation (did-not-start flags, work tables, store) is one transaction: a failure
// leaves the previous work tables and stored ranking as they were.
#include "manager/rankings/DM_class.h"

#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace corvane::manager {

// Times in whole milliseconds.
constexpr int64_t kNessunGiro = 86399999;  // 23:59:59.999, a missing lap
constexpr int64_t kDueOre = 7200000;       // 2:00:00.000, a lap a window lacks

// Rows of the work tables as a method leaves them (nullopt is NULL).
struct RigaPunti {
    int nomeid = 0;
    int posiz = 0;
    std::optional<int> totale;
    std::optional<int> giri;
    std::optional<int64_t> tempo;
    std::array<std::optional<int>, 9> scarto{};
    std::optional<int> giriScarto1;
    std::optional<int64_t> tempoScarto1;
    int nGara = 0;
};
struct RigaABC {
    int nomeid = 0;
    int punti = 0;
    int giri = 0;
    int64_t tempo = 0;
    int prova = 0;
    int nGara = 0;
};
struct RigaProva {
    int nomeid = 0;
    int punti = 0;
    int giri = 0;
    int64_t tempo = 0;
    int prova = 0;
};

// A stored result of one driver in one run (gara), or a zero row (batteria 0).
struct Risultato {
    int batteria = 0;
    int prova = 0;
    int giriCC = 0;
    int64_t tempo = 0;  // tTotaleCC
    int nomeid = 0;
    int nGara = 0;      // linkBatt.nPilota
    int posiz = 0;
    int durataGiri = 0;  // whole days of durata: laps of a race over laps
    double data = 0;
};

// A lap (giri) with a positive time.
struct Giro {
    int batteria = 0;
    int prova = 0;
    int nGiro = 0;
    int nomeid = 0;
    int64_t tempo = 0;
};

// Empties punti, puntiABC and puntiProva and writes these rows into them.
void ScriviTabelleLavoro(db::Session &s, const std::vector<RigaPunti> &punti, const std::vector<RigaABC> &abc,
                         const std::vector<RigaProva> &prova);

class TCalcoloClassifica {
public:
    TCalcoloClassifica(db::Session &session, TDM_class &dm);

    // Inputs, set before a computation.
    int tipo = 0;       // method 0..11
    int prove = 1;      // runs considered n; 99 "All"
    int valide = 0;     // runs counted, 0 when not chosen
    int giriCons = 0;   // consecutive laps N
    bool soloManche = false;
    bool inRealtime = false;
    QStringList righeRealtime;
    // Progress bar of the main window: (0, maximum) to start, (-1, 0) per step.
    std::function<void(int posizione, int massimo)> ImpostaProgresso;

    // The method of `tipo` (0 and 5 free points, 1 low points, 2 and 4 EFRA, 3 track,
    // 6 single lap, 7 time sum, 8 and 9 consecutive laps, 10 and 11 powerboat).
    bool Calcola(int finale, int categ);

    bool CalcolaPunti(int finale, int categ, int flag);
    bool CalcolaEFRA2015(int finale, int categ);
    bool CalcolaPista(int finale, int categ);
    bool CalcolaSommaTempi(int finale, int categ);
    bool CalcolaSingoloGiro(int finale, int categ);
    bool CalcolaGiriCons(int finale, int categ);
    bool CalcolaGiriConsPunti(int finale, int categ);
    // No error box: a failure throws to the caller (after the rollback).
    bool CalcolaMotonautica(int finale, int categ, int flag);

    // Whether a practice run counts (flClass of its first result row).
    bool ProvaValida(int categ, int prova);
    // Did-not-start flags of the category from the results of the run (-1 any run).
    void SegnaDNS(int finale, int categ, int prova);
    // Real-time lines from the work table punti in place order.
    void CreaRigheRealtime();

    // Key of the ranking the inputs give for a race kind and category.
    ChiaveClassifica Chiave(int finale, int categ) const;

    // Text of a real-time line item value: no quote, angle bracket or control character.
    static QString TestoSicuro(const QString &s);

    // The lap read of the lap methods (:Pfinale, :PnProve).
    static const char *const kSqlGiri;

private:
    struct Lavoro {
        std::vector<RigaPunti> punti;
        std::vector<RigaABC> abc;
        std::vector<RigaProva> prova;
    };
    using Corpo = std::function<void(int finale, int categ, Lavoro &w)>;
    // Runs a method body in the computation's transaction, writes the work tables and
    // stores. With `guardia` an error shows the MSG_err box and gives false; without, it
    // is thrown on.
    bool Esegui(int finale, int categ, bool guardia, const Corpo &corpo);
    void MostraErrore(const QString &messaggio);

    // Shared steps.
    // Start of a method that reads run by run: D present drivers, the runs considered,
    // progress maximum a D + b R D + c, did-not-start flags.
    struct Avvio {
        int D = 0;
        std::vector<int> prove;
    };
    Avvio AvviaPerProva(int finale, int categ, int a, int b, int c);
    int ContaPresenti(int categ);
    int nProve() const { return prove; }
    int ProveParametro() const { return soloManche ? -prove : prove; }
    // Highest run with results or laps of the race kind (for "All").
    int UltimaProva(int finale);
    // Runs a run-by-run method walks.
    std::vector<int> ProveConsiderate(int finale, int categ);
    void Progresso(int massimo);
    void Passo();
    // The progress display at its end: the computation is over.
    void FineProgresso();
    int PrimaProva() const { return soloManche ? prove : 1; }

    // What a computation reads of the race kind once: drivers, heats, grid slots, results.
    struct RigaGara {
        int batteria = 0, prova = 0, giri = 0;
        int64_t tTotale = 0;
        int giriCC = 0;
        int64_t tempo = 0;  // tTotaleCC
        int nomeid = 0, posiz = 0, durataGiri = 0;
        double data = 0;
    };
    struct Anagrafe {
        int finale = -1;
        std::unordered_map<int, std::pair<bool, int>> nomi;  // idx -> (pres, cat)
        std::unordered_map<int, int> battCat;                // heat -> category
        std::multimap<std::pair<int, int>, int> slot;        // (heat, driver) -> grid slot
        std::vector<RigaGara> gara;                          // drivers' results of every run
        bool Presente(int id) const {
            const auto it = nomi.find(id);
            return it != nomi.end() && it->second.first;
        }
        // The heat's category passes the filter (a heat without row only for category 0).
        bool DellaCategoria(int batteria, int categ) const {
            if (categ == 0) return true;
            const auto it = battCat.find(batteria);
            return it != battCat.end() && it->second == categ;
        }
    };
    const Anagrafe &Dati(int finale);

    // Readers.
    std::vector<Risultato> LeggiRisultati(int finale, int categ, int nProve);
    // Present drivers entered in a heat of the race kind: (driver, grid slot).
    std::vector<std::pair<int, int>> LeggiIscritti(int finale, int categ);
    // Laps of the race kind (positive times) of present drivers of the category, in a
    // buffer of the object that the next call fills again.
    const std::vector<Giro> &LeggiGiri(int finale, int categ, int nProve);
    // Results plus zero rows for the entered drivers without one, by driver, laps
    // descending, time ascending, then run.
    static std::vector<Risultato> ConZeri(std::vector<Risultato> ris, const std::vector<std::pair<int, int>> &iscritti);

    // Method parts shared by several methods.
    // Per-run scratch of the point methods: each driver's best result of run r (zero rows
    // only in the first run), ordered by laps, time and grid slot.
    std::vector<RigaPunti> ScratchProva(const std::vector<Risultato> &tutti, const std::vector<std::pair<int, int>> &iscritti,
                                        int r);
    // Totals of the best valid results over rows grouped by driver, best first.
    std::vector<RigaPunti> Totali(const std::vector<RigaABC> &ordinate);
    // Each lap once per grid slot of its driver in its heat, grouped by driver (ascending
    // id); a driver's rows by run, lap number, heat, slot and time.
    struct RigaGiro {
        int prova, nGiro, batteria, nGara;
        int64_t tempo;
    };
    struct GiriPerPilota {
        std::vector<int> id;
        std::vector<size_t> da;  // rows of id[k]: righe[da[k]] .. righe[da[k + 1] - 1]
        std::vector<RigaGiro> righe;
    };
    // In a buffer of the object that the next call fills again.
    const GiriPerPilota &PerPilota(const std::vector<Giro> &giri, const std::multimap<std::pair<int, int>, int> &slot);
    // Windows of N consecutive laps of run r: per driver his fastest window and slot, by
    // driver; an entered driver without laps in the run has one window of N missing laps.
    struct Finestra {
        int nomeid = 0;
        int nGara = 0;
        int64_t tmin = 0;
    };
    std::vector<Finestra> Finestre(const GiriPerPilota &giri, const std::vector<std::pair<int, int>> &iscritti, int r);
    void Numera(std::vector<RigaPunti> &punti, const std::function<bool(const RigaPunti &, const RigaPunti &)> &prima);


    db::Session &s_;
    TDM_class &dm_;
    std::map<int, bool> provaValida_;  // cache of one computation
    // The lap buffers, kept from one computation to the next: tens of thousands of laps
    // read and regrouped every time would otherwise be fresh memory each time.
    std::vector<Giro> giri_;
    GiriPerPilota perPilota_;
    std::optional<Anagrafe> dati_;     // idem
    int categCorrente_ = 0;
    bool inCalcolo_ = false;
    int massimo_ = 0;  // of the progress display
};

}  // namespace corvane::manager
