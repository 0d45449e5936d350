#pragma once
// Corrections of race results: the correction texts, their validation, the renumbering of
// the places, and a run's corrections read from and written to `gara` (widget-free).
#include "platform/db/Session.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace corvane::manager {

// "h:mm:ss.zzz" with the hours counting whole days (TFormCorr::TempoInTesto).
QString TempoInTesto(int64_t ms);
// A leading sign dropped, then "%d:%d:%d.%d" (hours, minutes, seconds, ms; missing parts 0).
int64_t TestoInTempo(const QString &testo);
// Corrected laps: empty none, "+n"/"-n" relative, "n" absolute; a text that is no number counts 0.
int GiriCorretti(int giri, const QString &correzione);
// Corrected time: empty none, "+t" adds, "-t" subtracts, "t" is the total itself.
int64_t TempoCorretto(int64_t tTotale, const QString &correzione);

// Outcome of a typed correction: accepted with its stored text, or refused by a message key.
struct EsitoCorrezione {
    bool ok = false;
    QString testo;   // normalized text when accepted
    QString errore;  // "timeHigh" or "invalVal" when refused
};
// A time correction typed in column 6: "5" seconds, "1.30" minutes and seconds, three parts
// hours, minutes and seconds, four with milliseconds (":" read as "."). A subtraction larger
// than the timed total is refused with timeHigh, a part out of range with invalVal.
EsitoCorrezione ValidaCorrezioneTempo(const QString &testo, int64_t tTotale);
// A lap correction: empty, or an optionally signed whole number of at most 6 characters.
EsitoCorrezione ValidaCorrezioneGiri(const QString &testo);

// One driver's row of a run in the corrections window.
struct RigaCorrezione {
    int pilota = 0;  // grid slot from 0
    int nomeid = 0;
    QString nome;    // surname, blank, name
    int posiz = 0;
    int giri = 0;          // as timed
    int64_t tTotale = 0;   // as timed
    QString corrGiri;
    QString corrTempo;
    int GiriCC() const { return GiriCorretti(giri, corrGiri); }
    int64_t TempoCC() const { return TempoCorretto(tTotale, corrTempo); }
};

// Places 1, 2, ... by corrected laps (more first) and time (less first); at equal values the
// upper row wins; a row with negative laps gets 0 (no place).
std::vector<int> RicalcolaPosizioni(const std::vector<RigaCorrezione> &righe);

// The rows of a run in grid-slot order.
std::vector<RigaCorrezione> LeggiCorrezioni(db::Session &s, int batteria, int prova, int finale);
// Renumbers the places and writes every row's corrections, corrected values and place in one
// transaction. Throws db::DbError (nothing is written then).
void ScriviCorrezioni(db::Session &s, int batteria, int prova, int finale, std::vector<RigaCorrezione> &righe);
// Whether a stored ranking may count the run: category the run's or 0, prove at least the run
// or minus the run; for a final any final ranking of the category.
bool ClassificaDaAggiornare(db::Session &s, int batteria, int prova, int finale);

}  // namespace corvane::manager
