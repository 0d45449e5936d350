#pragma once
// TDM_class: the shared back end of every ranking. It holds the points tables of the
// points set in use, stores a computed ranking under its key, finds it again and deletes
// it, and owns the statements on the ranking work tables that several ranking forms use.
#include "platform/db/DataSet.h"
#include "platform/db/Session.h"

#include <QString>
#include <optional>
#include <vector>

namespace corvane::manager {

// Key of a stored ranking. giricons takes part in finding and deleting only for the two
// consecutive-laps methods (tipo 8 and 9).
struct ChiaveClassifica {
    int categ = 0;   // category, 0 all
    int finale = 0;  // race kind: 0 heats, 1 finals, 2 practice
    int prove = 0;   // runs considered (-n: run n alone)
    int valide = 0;  // runs counted
    int giricons = 0;
    int tipo = 0;    // ranking method
    // giricons as the statements bind it: -1 (any) unless tipo is 8 or 9.
    int GiriconsChiave() const { return tipo == 8 || tipo == 9 ? giricons : -1; }
    bool Uguale(const ChiaveClassifica &o) const {
        return categ == o.categ && finale == o.finale && prove == o.prove && valide == o.valide && tipo == o.tipo &&
               GiriconsChiave() == o.GiriconsChiave();
    }
};

class TDM_class {
public:
    explicit TDM_class(db::Session &session);
    ~TDM_class();
    TDM_class(const TDM_class &) = delete;
    TDM_class &operator=(const TDM_class &) = delete;

    db::Session &Sessione() { return s_; }

    // Rebuilds puntiPosBatt and puntiPosFin from the points set in use; returns its name,
    // " " when no set is in use. Never fails: an array left empty gets the single entry 0.
    QString CaricaPunti();
    // Entry i: points of place i+1 in heat and practice rankings / in final rankings.
    std::vector<int> puntiPosBatt;
    std::vector<int> puntiPosFin;

    // Replaces the stored ranking of the key by the work tables punti and puntiProva, then
    // opens Q_classif on it. A failure rolls the store back and shows "Internal error!";
    // returns false then. Runs inside the caller's transaction when there is one.
    bool SalvaClassifica(const ChiaveClassifica &k);
    bool SalvaClassifica(int categ, int finale, int prove, int valide, int giricons, int tipo) {
        return SalvaClassifica({categ, finale, prove, valide, giricons, tipo});
    }
    // Deletes the stored ranking of the key. Database errors reach the caller.
    void CancellaClassifica(const ChiaveClassifica &k);
    // Opens Q_classif on the stored rows of the key (place order, drivers still in nomi
    // only, with nome and cognome); true when there are some.
    bool TrovaClassifica(const ChiaveClassifica &k);

    // Key whose computation last filled the work tables (none at start).
    std::optional<ChiaveClassifica> chiaveLavoro;

    // Stored ranking opened by TrovaClassifica.
    db::Query Q_classif;
    // Shared statements on the work tables and the category list of the ranking forms.
    db::Query Q_vuotaClassifica, Q_clearPunti, Q_insertABC, Q_setPuntiProva, Q_setPosiz, Q_selUsedCat;
    // Rows of punti joined with the drivers in place order.
    db::Query Q_risultati;
    db::Query Q_selPunti, Q_cancClass;

    // Closes every statement (the ranking forms do it when they are hidden).
    void ChiudiTutto();

private:
    void ParametriChiave(db::Params &p, const ChiaveClassifica &k) const;

    db::Session &s_;
};

// The program's instance (set while a TDM_class lives).
extern TDM_class *DM_class;

}  // namespace corvane::manager
