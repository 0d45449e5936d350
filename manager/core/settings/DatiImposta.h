#pragma once
// The settings dialog's data side, without widgets: value conversions of the race settings,
// the durations grid (minimum lap and per-kind duration rows), the printers table and the
// points sets. Every write of one save runs in one transaction.
#include "manager/core/db/DataB.h"
#include "platform/DateTime.h"
#include "platform/db/DataSet.h"
#include "platform/db/Session.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace corvane::manager {

// The text of an error: the engine's message of a database error, else what() as UTF-8.
QString TestoErrore(const std::exception &e);

// ---------------------------------------------------------------- value conversions

// Race duration from the hours and minutes fields: (H div 24) days plus H mod 24 : M.
TDateTime TempoGaraDa(int ore, int minuti);
// Back to the fields: days * 24 + hour, minutes.
void OreMinutiGara(TDateTime tempo, int &ore, int &minuti);
// The stored text: the date, then a blank and the time unless the time of day is midnight.
QString TestoTempoGara(TDateTime tempo);
// Minimum lap: 00:00:S; shown back as whole seconds (at most 59).
TDateTime TempoMinimoDa(int secondi);
int SecondiMinimo(TDateTime tempo);
// Flying start: 00:(V div 60):(V mod 60); shown back as minutes * 60 + seconds.
TDateTime TempoFlyingDa(int secondi);
int SecondiFlying(TDateTime tempo);

// ---------------------------------------------------------------- durations grid cells

namespace CelleTempi {
// A cell text typed in the minimum column as it is shown: "" when empty, "n.ss", or "?".
QString MinimoDigitato(const QString &testo);
// A cell text typed in a duration column: "" when empty, "n laps", "hh:nn", or "?".
QString DurataDigitata(const QString &testo);
// A stored minimum row value as shown ("" when empty, zero or unreadable).
QString MinimoDaValore(const QString &valore);
// A stored duration row value as shown.
QString DurataDaValore(const QString &valore);
// The value to store for a cell; empty when nothing is stored.
QString ValoreMinimo(const QString &cella);   // "n:ss"
QString ValoreDurata(const QString &cella);   // lap count or "hh:nn"
// A cell that holds a lap count (non-zero after removing " laps").
bool GiriInCella(const QString &cella);
}  // namespace CelleTempi

// One row of the durations grid: category (0 = every category), minimum, one cell per kind.
struct RigaTempi {
    QString nome;
    int cat = 0;
    QString minimo;
    QStringList durate;
};

// ---------------------------------------------------------------- printers

struct RigaStampante {
    QString stampante;
    QString nome;
    bool inUso = false;
    bool nonTrovata = false;   // stored but not installed ("no" in the hidden column)
    bool separatore = false;   // the "not found" row
};

// ---------------------------------------------------------------- points sets

struct TipoPunti {
    int idx = 0;
    QString descriz;
    bool inUso = false;
};
// One position of a set; -1 for an empty cell.
struct RigaPunti {
    int puntiBatt = -1;
    int puntiFin = -1;
};

class DatiImposta {
public:
    explicit DatiImposta(db::Session *session = nullptr);
    void Collega(db::Session *session);
    db::Session &S();

    // Key parts of the race kinds ("0;0;", "1;1;A", ...), from the items "name;kind;level;letter".
    static QStringList PartiTipi(const QStringList &lstTempiDiff);

    // The grid: "- default -" row (category 0), then the categories by ordProg, with the stored
    // minimum and duration rows. `parti` from PartiTipi.
    QList<RigaTempi> CaricaTempi(const QStringList &parti, const QString &nomeDefault);

    // Printers: one row per installed printer, then a separator and the stored printers that
    // are not installed (taken out of use in the table). `separatore` is the separator's row
    // index, 0 when there is none (rows counted from 1 as in the grid).
    QList<RigaStampante> CaricaStampanti(const QStringList &installate, const QString &testoNonTrovate, int &separatore);

    // One save of the dialog (all or nothing): every key of `v` in the table's order with
    // `lingua`, the minimum and duration rows of the grid, the printers. Throws on failure.
    void Salva(const TImpo &v, int lingua, const QList<RigaTempi> &tempi, const QStringList &parti,
               const QList<RigaStampante> &stampanti);

    // Points sets.
    QList<TipoPunti> CaricaTipiPunti();
    QList<RigaPunti> CaricaPunti(int id);
    // Rewrites the set's rows from the grid texts (heat, final per row); one transaction.
    void SalvaPunti(int id, const QList<QPair<QString, QString>> &righe);
    void SetInUso(int id);
    void RinominaTipoPunti(int id, const QString &descriz);
    // Appends a set named "??"; its id.
    int NuovoTipoPunti();
    void EliminaTipoPunti(int id);

    db::Query Q_loadPrinter, Q_resetUso, Q_savePrinter, Q_tipiPunti, Q_selPunti, Q_delPunti, Q_insPunti, Q_setInUso,
        Q_modTipiPunti, Q_delTipiPunti;
    db::Table T_tipiPunti;

private:
    void Scrivi(const QString &campo, const QString &valore);
    db::Session *session_ = nullptr;
};

}  // namespace corvane::manager
