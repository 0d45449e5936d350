// Point methods: points per run (free and low points), EFRA-IFMAR 2015 and powerboat.
#include "manager/rankings/CalcoloClassifica.h"
#include "manager/rankings/Ordini.h"

#include <algorithm>
#include <map>
#include <set>

namespace corvane::manager {

using namespace ordini;

// ScratchProva orders one run at a time, the loop turns that order into scores, Totali adds up
// each driver's best `valide` scores and Numera sets the places. With flag 0 the score comes from
// the position in the run; with flag 1 it is read from puntiPosBatt.
bool TCalcoloClassifica::CalcolaPunti(int finale, int categ, int flag) {
    return Esegui(finale, categ, true, [this, flag](int finale, int categ, Lavoro &w) {
        const auto [D, prove] = AvviaPerProva(finale, categ, 3, 2, 0);
        std::vector<int> tab = dm_.puntiPosBatt;
        if (tab.empty()) tab.push_back(0);
        const int T = static_cast<int>(tab.size());
        // The first two entries give the direction of the table: with {10, 8, 6, 0} more points
        // are better, with {1, 2, 3} fewer are. The choice of best runs and the final placing must
        // both follow it.
        const bool altoVince = flag == 1 && T >= 2 && tab[1] < tab[0];

        const std::vector<Risultato> tutti = LeggiRisultati(finale, categ, ProveParametro());
        const auto iscritti = LeggiIscritti(finale, categ);
        for (const int r : prove) {
            const std::vector<RigaPunti> sc = ScratchProva(tutti, iscritti, r);
            // l counts distinct results, s is the score to give and c the position of the next
            // row. If the 2nd and 3rd of four drivers are level, flag 0 gives 0, 2, 2, 4, while
            // flag 1 with the table {10, 8, 6, 0} gives 10, 8, 8, 6, because a tie uses up only
            // one entry.
            int l = 1, s = 0, c = 0;
            for (size_t i = 0; i < sc.size(); ++i) {
                const RigaPunti &x = sc[i];
                Passo();
                if (flag == 0) {
                    if (*x.giri == 0 || *x.tempo == 0) s = D;
                } else {
                    // The last entry serves every place from T on and any driver without laps, so
                    // the index stays inside the table however many drivers there are.
                    s = (l < T && *x.giri != 0) ? tab[static_cast<size_t>(l - 1)] : tab[static_cast<size_t>(T - 1)];
                }
                w.abc.push_back({x.nomeid, s, *x.giri, *x.tempo, r, x.nGara});
                c = c == 0 ? 2 : c + 1;
                if (i + 1 < sc.size() && (*sc[i + 1].giri != *x.giri || *sc[i + 1].tempo != *x.tempo)) {
                    ++l;
                    s = c;
                }
            }
        }

        const std::vector<RigaABC> scelta = Ordinate(w.abc, altoVince ? OrdABC : OrdABCup);
        const std::vector<RigaABC> perGiri = Ordinate(w.abc, Ord2ABC);
        std::map<int, const RigaABC *> migliore;  // his run with most laps, then least time
        // emplace keeps the first row met for a driver, which is his best in this order. The map
        // points into perGiri, so that vector must stay unchanged while the map is in use.
        for (const RigaABC &a : perGiri) migliore.emplace(a.nomeid, &a);
        w.punti = Totali(scelta);
        const auto idx = Indice(w.punti);
        for (size_t i = 0; i < scelta.size();) {
            const int id = scelta[i].nomeid;
            Passo();
            RigaPunti &p = w.punti[idx.at(id)];
            for (auto &sc : p.scarto) sc = 0;
            p.giri = migliore.at(id)->giri;
            p.tempo = migliore.at(id)->tempo;
            int legati = 0;
            for (int k = 1; i < scelta.size() && scelta[i].nomeid == id; ++i, ++k) {
                const RigaABC &a = scelta[i];
                // The rows come best first, so those after the first `valide` are the discards.
                // With valide 3 and scores 0, 2, 2, 4, 6 the columns get 4 and 6. The limit of 9
                // is the size of scarto.
                if (k > valide && legati < 9) p.scarto[static_cast<size_t>(legati++)] = a.punti;
                w.prova.push_back({a.nomeid, a.punti, a.giri, a.tempo, a.prova});
            }
        }
        Numera(w.punti, [&](const RigaPunti &a, const RigaPunti &b) {
            return altoVince ? OrdPosizOFFDn(a, b) : OrdPosizOFF(a, b);
        });
        for (size_t i = 0; i < w.punti.size(); ++i) Passo();
    });
}

bool TCalcoloClassifica::CalcolaEFRA2015(int finale, int categ) {
    return Esegui(finale, categ, true, [this](int finale, int categ, Lavoro &w) {
        const auto [D, prove] = AvviaPerProva(finale, categ, 2, 2, 0);
        (void)D;

        const std::vector<Risultato> tutti = LeggiRisultati(finale, categ, ProveParametro());
        const auto iscritti = LeggiIscritti(finale, categ);
        for (const int r : prove) {
            const std::vector<RigaPunti> sc = ScratchProva(tutti, iscritti, r);
            // A run without laps or time scores the number of rows in this run's list, where
            // CalcolaPunti uses the number of present drivers.
            const int classificati = static_cast<int>(sc.size());
            int s = 0, c = 0;
            for (size_t i = 0; i < sc.size(); ++i) {
                const RigaPunti &x = sc[i];
                Passo();
                if (*x.giri == 0 || *x.tempo == 0) s = classificati;
                w.abc.push_back({x.nomeid, s, *x.giri, *x.tempo, r, x.nGara});
                c = c == 0 ? 2 : c + 1;
                if (i + 1 < sc.size() && (*sc[i + 1].giri != *x.giri || *sc[i + 1].tempo != *x.tempo)) s = c;
            }
        }

        const std::vector<RigaABC> ord = Ordinate(w.abc, OrdABCup);
        w.punti = Totali(ord);
        const auto idx = Indice(w.punti);
        for (size_t i = 0; i < ord.size();) {
            const int id = ord[i].nomeid;
            Passo();
            RigaPunti &p = w.punti[idx.at(id)];
            for (auto &sc : p.scarto) sc = 0;
            // Laps and time come from the run with the best score, the first row in this order,
            // and not from the run with most laps as in CalcolaPunti.
            p.giri = ord[i].giri;
            p.tempo = ord[i].tempo;
            int legati = 0;
            for (int k = 1; i < ord.size() && ord[i].nomeid == id; ++i, ++k) {
                const RigaABC &a = ord[i];
                // Here scarto holds the scores that count, best first, not the discarded ones.
                if (k <= valide && legati < 9) {
                    p.scarto[static_cast<size_t>(legati++)] = a.punti;
                    // Laps and time of the second counted run are kept beside its score. With
                    // valide below 2 they stay NULL.
                    if (k == 2) {
                        p.giriScarto1 = a.giri;
                        p.tempoScarto1 = a.tempo;
                    }
                }
                w.prova.push_back({a.nomeid, a.punti, a.giri, a.tempo, a.prova});
            }
        }
        Numera(w.punti, OrdPosizDown);
    });
}

bool TCalcoloClassifica::CalcolaMotonautica(int finale, int categ, int flag) {
    return Esegui(finale, categ, false, [this, flag](int finale, int categ, Lavoro &w) {
        const int D = ContaPresenti(categ);
        std::vector<Risultato> righe = LeggiRisultati(finale, categ, ProveParametro());
        std::stable_sort(righe.begin(), righe.end(), [](const Risultato &a, const Risultato &b) {
            return std::make_tuple(a.data, a.batteria, a.prova, a.nomeid) < std::make_tuple(b.data, b.batteria, b.prova, b.nomeid);
        });
        {
            std::set<int> con;
            for (const Risultato &x : righe) con.insert(x.nomeid);
            for (const auto &[id, slot] : LeggiIscritti(finale, categ)) {
                // The set is not extended in this loop, so a driver without results who has two
                // grid slots gets two zero rows. The scoring loop keeps only the first of them.
                if (con.count(id)) continue;
                Risultato z;
                z.nomeid = id;
                z.nGara = slot;
                righe.push_back(z);
            }
        }
        Progresso(static_cast<int>(righe.size()) + D);
        SegnaDNS(finale, categ, -1);
        std::vector<int> tab = dm_.puntiPosBatt;
        if (tab.empty()) tab.push_back(0);
        const int T = static_cast<int>(tab.size());

        std::set<int> inABC;
        for (const Risultato &x : righe) {
            Passo();
            if (finale == 2 && !soloManche && !ProvaValida(categ, x.prova)) continue;
            if (x.batteria == 0 && inABC.count(x.nomeid)) continue;
            const int p = x.posiz;
            int s;
            // The order of the tests matters: a result without laps and time must score 0 before
            // the lap check could give it 25. In a race over 6 laps, 4 laps score 25 whatever the
            // place. Otherwise, with the table {9, 6, 4, 0}, place 2 scores 6, and place 4 or a
            // missing place scores 0.
            if (x.giriCC == 0 && x.tempo == 0)
                s = 0;  // did not start
            else if (x.durataGiri >= 1 && x.giriCC < x.durataGiri)
                s = 25;  // short of a race over laps
            else if (flag == 1 && x.giriCC == 0 && x.tempo > 0)
                s = 25;
            else if (p >= T || p <= 0)
                s = tab[static_cast<size_t>(T - 1)];
            else
                s = tab[static_cast<size_t>(p - 1)];
            w.abc.push_back({x.nomeid, s, x.giriCC, x.tempo, x.prova, x.nGara});
            inABC.insert(x.nomeid);
        }

        const std::vector<RigaABC> ord = Ordinate(w.abc, OrdABC);
        // The pointers refer to w.abc, which must not grow or be sorted from here on.
        std::map<int, std::vector<const RigaABC *>> perPilota;  // in the order read
        for (const RigaABC &a : w.abc) perPilota[a.nomeid].push_back(&a);
        const int scartiMax = std::max(0, this->prove - valide);
        for (size_t i = 0; i < ord.size();) {
            const int id = ord[i].nomeid;
            Passo();
            RigaPunti p;
            p.nomeid = id;
            p.nGara = ord[i].nGara;
            for (auto &sc : p.scarto) sc = 0;
            const auto &sue = perPilota.at(id);
            // Rows are written by ascending run and only for runs 1 to 9, so a zero row, whose run
            // is 0, leaves nothing in puntiProva.
            for (int run = 1; run <= 9; ++run)
                for (const RigaABC *a : sue)
                    if (a->prova == run) w.prova.push_back({a->nomeid, a->punti, a->giri, a->tempo, run});
            int totale = 0, giri = 0, aggiunte = 0, legati = 0;
            int64_t tempo = 0;
            // Laps and time add up over all his runs, while points stop after `valide`. With
            // scores 9, 6, 4, 0, valide 2 and 3 runs considered, the total is 15, the one discard
            // is 4, and the 0 appears in neither.
            for (; i < ord.size() && ord[i].nomeid == id; ++i) {
                const RigaABC &a = ord[i];
                giri += a.giri;
                tempo += a.tempo;
                if (aggiunte < valide) {
                    totale += a.punti;
                    ++aggiunte;
                } else if (legati < scartiMax && legati < 9) {
                    p.scarto[static_cast<size_t>(legati++)] = a.punti;
                }
            }
            p.totale = totale;
            p.giri = giri;
            p.tempo = tempo;
            w.punti.push_back(p);
        }
        Numera(w.punti, OrdPosizOFFDn);
    });
}

}  // namespace corvane::manager
