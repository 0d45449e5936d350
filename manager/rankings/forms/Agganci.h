#pragma once
// Calls of the ranking windows into parts of the program built elsewhere. Each part sets
// its entry from its start-up registration; an entry left empty does nothing.
#include "manager/rankings/DM_class.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace corvane::manager {

struct TAgganciClassifica {
    // TNetTime::InviaClassifica: the real-time lines to the timing program.
    std::function<void(const QStringList &righe)> InviaClassifica;
    // TDM_batt::CreaSuperpole: drivers of the superpole from the ranking of key k.
    std::function<void(const ChiaveClassifica &k, int nPiloti)> CreaSuperpole;
    // TFormAutoFinali shown modally with the ranking key.
    std::function<void(int categ, int tipo, int valide, int prove, int giriCons)> AutoFinali;
    // TFormSceltaBatt shown modally: its choice (-1 cancelled) and number option.
    std::function<int(int &opzione)> SceltaBatt;
    // TDM_autoBatt::CopiaBatterie (category).
    std::function<void(int categ)> CopiaBatterie;
    // TDM_autoBatt::BatterieDaClassifica.
    std::function<void(const std::vector<int> &gruppi, int nPiloti, int opzione, int giriCons, int valide, int prove, int tipo,
                       int scelta, int categ)>
        BatterieDaClassifica;
    // TFormCorr shown modally for a run and a driver: true when closed with OK.
    std::function<bool(int batteria, int prova, int finale, int pilota)> Correggi;
};

TAgganciClassifica &AgganciClassifica();

}  // namespace corvane::manager
