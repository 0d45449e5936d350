#pragma once
// The four final ranking methods: recovery races (places level by level, from the final
// down, optionally by summed runs) and parallel finals A, B, C... (EFRA places per run or
// summed runs). Each reads the finals' results (race kind 1), leaves its rows in the work
// tables and stores under (categ, 1, 0, valide, 0, tipo) in one transaction.
#include "manager/rankings/CalcoloClassifica.h"

#include <functional>
#include <set>

namespace corvane::manager {

class TCalcoloClassFin {
public:
    TCalcoloClassFin(db::Session &session, TDM_class &dm);

    int categ = 0;        // 0 all categories
    int valide = 0;       // runs counted
    bool pioggia = false;  // CHB_rain: method 0 by the stored finishing places
    std::function<void(int posizione, int massimo)> ImpostaProgresso;

    // Method 0..3 (TFormClassFin's list); false after the error box.
    bool Calcola(int tipo);
    bool CalcolaRecuperi();
    bool CalcolaRecuperiSomma();
    bool CalcolaFinaliABC();
    bool CalcolaFinaliABCSomma();

    // Which methods the stored finals allow (AbilitaMetodi): items 0..3; `nessuna` is set
    // when only the "no timed race" message applies.
    std::array<bool, 4> MetodiAbilitati(int categoria, bool &nessuna);

    static constexpr int kLivelli = 15;

private:
    struct Ris {
        int batteria = 0, prova = 0, pilota = 0, nomeid = 0, giriCC = 0, posiz = 0, nFinale = 0;
        bool pres = false;
        int64_t tempo = 0;
        QString codFinale;
    };
    struct Lavoro {
        std::vector<RigaPunti> punti;
        std::vector<RigaABC> abc;
        std::vector<RigaProva> prova;
        std::set<int> classificati;
    };
    using Corpo = std::function<void(Lavoro &)>;
    bool Esegui(int tipo, int codice, const Corpo &corpo);
    void Passo();
    int Punti(int posiz) const;
    // Results in finals of the category (with the driver's presence).
    const std::vector<Ris> &Risultati();
    // Summed laps and times of each driver's best `valide` runs of 1..R at level L, into
    // abc (one row per driver) and prova (the runs taken).
    void SommaProve(int livello, Lavoro &w);
    // Next places for the drivers of `righe` (in order) not ranked yet.
    void Accoda(const std::vector<std::pair<int, std::pair<int, int64_t>>> &righe, int &prossimo, Lavoro &w);

    db::Session &s_;
    TDM_class &dm_;
    std::vector<int> fin_;
    std::optional<std::vector<Ris>> ris_;
};

}  // namespace corvane::manager
