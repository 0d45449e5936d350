#pragma once
// TDM_stampe: the printing data module of the management program. It holds the queries of
// the prints and the 20 slot records of the run being printed, and recomputes the places of
// a run by the ordering settings before its result is printed.
#include "platform/DateTime.h"
#include "platform/db/DataSet.h"

#include <QHash>
#include <array>
#include <functional>

namespace corvane::manager {

class TDataB;

// Slot record of the run being printed (slot = gara.pilota).
struct TDatiPosizione {
    int posiz = 0;
    int nomeid = 0;
    int giriCC = 0;
    int giri = 0;
    TDateTime tTotaleCC = 0;
    TDateTime tMeglio = 0;
    int primoGiroCons = 0;
    TDateTime tGiriCons = 0;
};

using TPosizioni = std::array<TDatiPosizione, 20>;
// Lap time of a driver's lap; false when he has no such lap.
using CercaGiro = std::function<bool(int nGiro, int idxPilota, TDateTime &tempo)>;

// Orderings of the 20 records (places 1..20 in `posiz`).
void OrdinaGiriTempo(TPosizioni &dati);
void OrdinaMigliorGiro(TPosizioni &dati);
void OrdinaGiriCons(TPosizioni &dati, int n, int primoGiro, const CercaGiro &giro);

class TDM_stampe {
public:
    // Created after the database module: stores its rank pictures in `rankImg`.
    explicit TDM_stampe(TDataB &dataB);

    db::Session &Sessione() const;

    // Places of a run recomputed by `ordinaGiriC` (n), `ordinaBL` and laps and time, and
    // written with the best-window times into gara (or gara2) in one transaction. Reads the
    // laps from the open lap query of the loop. Throws db::DbError; on a failure no place
    // changes.
    void CalcolaPosizioni(int n, int primoGiro, bool secondoLoop, int batteria, int prova, int finale);
    void OrdinaGiriTempo() { corvane::manager::OrdinaGiriTempo(dati); }
    void OrdinaMigliorGiro() { corvane::manager::OrdinaMigliorGiro(dati); }
    void OrdinaGiriCons(int n, int primoGiro);

    // Lap of the open lap query of a loop (index built on demand).
    bool CercaGiroQuery(bool secondoLoop, int nGiro, int idxPilota, TDateTime &tempo, int *riga = nullptr);
    void InvalidaGiri() {
        indice_[0].clear();
        indice_[1].clear();
        indiceFatto_[0] = indiceFatto_[1] = false;
    }

    TPosizioni dati;

    // Race result print: results, laps and race; each result and lap query has its
    // second-loop twin.
    db::Query Q_gara, Q_gara2, Q_giri, Q_giri2, Q_batt;
    db::Query Q_updPosiz, Q_updPosiz2;
    // Rankings: rows of a stored ranking and the per-run rows of one ranked driver.
    db::Query Q_class, Q_classProva;
    // Print tree: categories with results, of races of a kind, of present drivers; races of a
    // kind and category; runs of the first and of the second loop.
    db::Query Q_catRisultati, Q_catGare, Q_catPresenti, Q_gare, Q_prove, Q_prove2;
    // Heat composition: races printed, lines of a race (in-memory table pb1), its times, the
    // extra transponders of a driver.
    db::Query Q_battStampa, Q_pb1, Q_orari, Q_transp;
    // Entry list: drivers of the list (text rebuilt for every print).
    db::Query Q_piloti;
    // Frequency list, transponders used more than once, timetable, lottery.
    db::Query Q_freq, Q_transpEQ, Q_orariTT, Q_lotteria;
    // Printers.
    db::Query Q_autoPrinter, Q_printerUso, Q_printerAdd, Q_modPrinter, Q_ordPrinter, Q_addPrinter;

private:
    TDataB &dataB_;
    bool loopCorrente_ = false;
    QHash<qint64, int> indice_[2];
    bool indiceFatto_[2] = {false, false};
};

extern TDM_stampe *DM_stampe;

}  // namespace corvane::manager
