#pragma once
// Automatic finals from the stored ranking of the heats: a ladder of recovery rounds
// (final A, then races A and B of each lower level) or finals A, B, C ... of one level.
// Widget-free; the dialog TFormAutoFinali only gathers the values.
#include "manager/heats/DMBatt.h"
#include "platform/Lang.h"

namespace corvane::manager {

class TDataB;

class FinaliAutomatiche {
public:
    // `testi`: the dialog's table (noSuperpole).
    FinaliAutomatiche(TDataB &dataB, TDM_batt &batt, const LangTable &testi) : dataB_(dataB), batt_(batt), testi_(testi) {}

    // Ranking identity of the heats (finale 0) and options.
    ChiaveClassifica chiave;
    bool senzaDNS = false;  // leave out the non-starters
    int superpole = -1;     // number of the chosen superpole race, -1 none

    // Number of races written, -1 when the operator stopped at the superpole question.
    int CreaRecuperi(int pilotiGara, int direttiFinale, int giricons, int valide, int prove, int tipo, int cat,
                     int passano);
    // Number of finals written; failures are thrown.
    int CreaFinaliABC(int pilotiGara, int cat, int giricons, int valide, int prove, int tipo);

    // Drivers of a superpole race by their best lap.
    QList<int> MiglioriGiri(int num);

private:
    QList<int> Classifica(int cat, int giricons, int valide, int prove, int tipo);
    QString Descrizione(int livello, const QString &lettera) const;
    TDataB &dataB_;
    TDM_batt &batt_;
    const LangTable &testi_;
};

}  // namespace corvane::manager
