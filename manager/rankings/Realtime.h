#pragma once
// The real-time ranking at the end of a run (widget-free): the ranking of the finished
// heat's category with the method and options chosen on the heats ranking window, sent to
// the timing program, then the automatic print of the run with the ranking attached.
#include "manager/core/DatiMainBatt.h"
#include "manager/rankings/CalcoloClassifica.h"

#include <functional>

namespace corvane::manager {

struct SceltaRealtime {
    int tipo = 0;
    int valide = 0;    // CBX_valide index + 1
    int giriCons = 0;  // CBX_giriCons index + 1
    bool tutte = false;  // "All" shown in the runs list
};

struct UsciteRealtime {
    // TNetTime::InviaClassifica; sends nothing while the link is down.
    std::function<void(const QStringList &righe)> invia;
    // WM_STAMPA kind 3 to the printing window.
    std::function<void(const TDatiMainBatt &gara)> stampa;
};

// TFormClassifica::ClassificaRealtime. Errors end it quietly (no ranking sent, no print);
// `calc.inRealtime` is cleared and `calc.soloManche` stays cleared.
void ClassificaRealtime(TCalcoloClassifica &calc, TDM_class &dm, db::Session &s, const TDatiMainBatt &gara,
                        const SceltaRealtime &scelta, const UsciteRealtime &uscite);

}  // namespace corvane::manager
