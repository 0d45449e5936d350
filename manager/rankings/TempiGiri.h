#pragma once
// Lap times of one driver (widget-free rules): a typed lap time, the best lap of a run,
// and the lap-time statistics of the graph.
#include "platform/db/Session.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvane::manager {

// A typed lap time: ":" read as "."; the last number is the fraction of a second scaled by
// its digits (one tenths, two hundredths, three thousandths; more refused), the numbers
// before it seconds, minutes and hours from the right; a number alone is whole seconds.
// nullopt when a part is out of range.
std::optional<int64_t> TestoInTempoGiro(const QString &testo);

// Whether lap `nGiro` may be a run's best lap: lap 1 only with the setting primoMeglio or
// when the run started with start kind 1 (the timing program's rule).
inline bool GiroValidoPerMeglio(int nGiro, bool primoMeglio, int typStart) {
    return primoMeglio || nGiro > 1 || typStart == 1;
}

struct PuntoGiro {
    int prova = 0;
    int nGiro = 0;
    int64_t tempo = 0;  // ms; 0 no lap
};

// Kind-2 graph values over the driver's passings of all runs of one race: best lap,
// largest lap, mean and sample standard deviation of the laps under 1.2 times the best,
// and the band 2 x best .. 2 x mean + sd. The best lap is sought from the first point, or
// from the second for a final (race kind 1) without primoMeglio: only the first point of
// the whole series is left out, never lap 1 of a later run.
struct StatisticheGiri {
    bool valide = false;  // a best lap was found
    int64_t migliore = 0, peggiore = 0;
    double media = 0, deviazione = 0;
    int indiceMigliore = -1, indicePeggiore = -1;
    double bandaDa = 0, bandaA = 0;  // ms
    QString Annotazione() const;     // "Min: %s - Max: %s\nMed: %s"
};
StatisticheGiri CalcolaStatistiche(const std::vector<PuntoGiro> &punti, bool primoMeglio, int finale);

// Best lap of each run of a driver (for tMeglio, nMeglio): (batteria, prova, finale) ->
// (time, lap number); the first lap of the best time when it occurs twice.
struct MeglioProva {
    int batteria = 0, prova = 0, finale = 0;
    int64_t tempo = 0;
    int nGiro = 0;
};
std::vector<MeglioProva> MiglioriGiri(db::Session &s, int idNome, bool primoMeglio);

}  // namespace corvane::manager
