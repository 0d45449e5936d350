// Time methods: best run (track), sum of runs, single best lap and best consecutive laps
// (by time and by points).
#include "manager/rankings/CalcoloClassifica.h"
#include "manager/rankings/Ordini.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <tuple>
#include <map>
#include <set>
#include <unordered_set>

namespace corvane::manager {

using namespace ordini;

namespace {

// Laps grouped by driver, drivers in ascending id, each driver's laps in the order read.
struct Gruppi {
    // id and da run in parallel, with one more entry in da as the end of the last group, so da[k +
    // 1] can be read for every k.
    std::vector<int> id;
    std::vector<size_t> da;      // laps of id[k]: ordine[da[k]] .. ordine[da[k + 1] - 1]
    std::vector<uint32_t> ordine;  // indices of the laps
};
// Ids from 0 to 2^20 are grouped by counting, in time linear in the laps and the highest id. A
// negative id could not index the counters and a huge one would make them too large, so a single
// such id sends the whole list to the sort below.
Gruppi Raggruppa(const std::vector<Giro> &giri) {
    Gruppi g;
    if (giri.empty()) {
        g.da.push_back(0);
        return g;
    }
    int massimo = 0;
    bool piccoli = true;
    for (const Giro &x : giri) {
        if (x.nomeid < 0 || x.nomeid > (1 << 20)) piccoli = false;
        massimo = std::max(massimo, x.nomeid);
    }
    g.ordine.resize(giri.size());
    if (piccoli) {
        // the usual driver ids: counted by id
        std::vector<uint32_t> conta(static_cast<size_t>(massimo) + 2, 0);
        for (const Giro &x : giri) ++conta[static_cast<size_t>(x.nomeid) + 1];
        // On entry to step i, conta[i] is already the start of id i and conta[i + 1] still its
        // count; the addition turns the latter into the next start. For ids 3, 1, 3 this gives id
        // {1, 3} and da {0, 1, 3}.
        for (size_t i = 0; i + 1 < conta.size(); ++i) {
            if (conta[i + 1]) {
                g.id.push_back(static_cast<int>(i));
                g.da.push_back(conta[i]);
            }
            conta[i + 1] += conta[i];
        }
        g.da.push_back(giri.size());
        // Each start now serves as the write position of its id and moves on by one, which keeps
        // the laps of a driver in the order read. For ids 3, 1, 3 ordine becomes {1, 0, 2}.
        for (uint32_t i = 0; i < giri.size(); ++i) g.ordine[conta[static_cast<size_t>(giri[i].nomeid)]++] = i;
        return g;
    }
    std::vector<std::pair<int, uint32_t>> v(giri.size());
    for (uint32_t i = 0; i < giri.size(); ++i) v[i] = {giri[i].nomeid, i};
    // The lap index is the second sort key, so equal ids keep the order read, as in the counting
    // branch.
    std::sort(v.begin(), v.end());
    for (size_t i = 0; i < v.size(); ++i) {
        if (i == 0 || v[i].first != v[i - 1].first) {
            g.id.push_back(v[i].first);
            g.da.push_back(i);
        }
        g.ordine[i] = v[i].second;
    }
    g.da.push_back(v.size());
    return g;
}

// The grid slots of a heat and driver, the last look-up kept: laps come mostly in runs of
// one driver in one heat.
class Posti {
public:
    using Mappa = std::multimap<std::pair<int, int>, int>;
    explicit Posti(const Mappa &m) : m_(m) {}
    // An empty range means that the driver has no slot in that heat; callers that loop over the
    // range thereby drop the lap.
    std::pair<Mappa::const_iterator, Mappa::const_iterator> Di(int batteria, int nomeid) {
        if (!valido_ || batteria != batteria_ || nomeid != nomeid_) {
            r_ = m_.equal_range({batteria, nomeid});
            batteria_ = batteria;
            nomeid_ = nomeid;
            valido_ = true;
        }
        return r_;
    }

private:
    // A reference, so the map must outlive this object and stay unchanged while the kept range is
    // in use.
    const Mappa &m_;
    std::pair<Mappa::const_iterator, Mappa::const_iterator> r_;
    int batteria_ = 0, nomeid_ = 0;
    // Needed because heat 0 and driver 0 would otherwise match the initial values before any
    // look-up had filled r_.
    bool valido_ = false;
};

}  // namespace

// ConZeri puts each driver's rows together with the best run first, so one pass is enough: the
// first accepted row becomes his ranking row.
bool TCalcoloClassifica::CalcolaPista(int finale, int categ) {
    return Esegui(finale, categ, true, [this](int finale, int categ, Lavoro &w) {
        SegnaDNS(finale, categ, -1);
        const std::vector<Risultato> righe = ConZeri(LeggiRisultati(finale, categ, ProveParametro()), LeggiIscritti(finale, categ));
        Progresso(static_cast<int>(righe.size()));
        int corrente = -1;
        for (const Risultato &x : righe) {
            Passo();
            if (x.nomeid != corrente) {
                // his best enabled run is the counted one
                if (finale == 2 && !soloManche && !ProvaValida(categ, x.prova)) continue;
                // Set only once a run is accepted. While his better runs are disabled, corrente
                // still differs from his id and the next row is tried as his counted run.
                corrente = x.nomeid;
                RigaPunti p;
                p.nomeid = x.nomeid;
                p.giri = x.giriCC;
                p.tempo = x.tempo;
                p.nGara = x.nGara;
                w.punti.push_back(p);
            }
            w.prova.push_back({corrente, 0, x.giriCC, x.tempo, x.prova});
        }
        Numera(w.punti, OrdPosizTempo);
    });
}

bool TCalcoloClassifica::CalcolaSommaTempi(int finale, int categ) {
    return Esegui(finale, categ, true, [this](int finale, int categ, Lavoro &w) {
        SegnaDNS(finale, categ, -1);
        const std::vector<Risultato> righe = ConZeri(LeggiRisultati(finale, categ, ProveParametro()), LeggiIscritti(finale, categ));
        Progresso(static_cast<int>(righe.size()));
        int corrente = -1, contate = 0;
        for (const Risultato &x : righe) {
            Passo();
            // The ranking row is opened before the run is checked, so a driver whose practice runs
            // are all disabled is still placed, with 0 laps and 0 time.
            if (x.nomeid != corrente) {
                corrente = x.nomeid;
                contate = 0;
                RigaPunti p;
                p.nomeid = x.nomeid;
                p.giri = 0;
                p.tempo = 0;
                p.nGara = x.nGara;
                for (auto &sc : p.scarto) sc = 0;
                w.punti.push_back(p);
            }
            RigaPunti &p = w.punti.back();
            // Runs come best first, and a disabled one does not use up a place among the `valide`.
            // With valide 2 and runs of 20 laps in 300000, 19 in 301000 and 18 in 299000, the sums
            // are 39 laps and 601000 ms.
            if (!(finale == 2 && !soloManche && !ProvaValida(categ, x.prova)) && contate < valide && contate < 9) {
                *p.giri += x.giriCC;
                *p.tempo += x.tempo;
                ++contate;
            }
            w.prova.push_back({corrente, 0, x.giriCC, x.tempo, x.prova});
        }
        Numera(w.punti, OrdPosizTempo);
    });
}

bool TCalcoloClassifica::CalcolaSingoloGiro(int finale, int categ) {
    return Esegui(finale, categ, true, [this](int finale, int categ, Lavoro &w) {
        const int D = ContaPresenti(categ);
        Progresso(2 * D);
        SegnaDNS(finale, categ, -1);
        Passo();
        // This refers to the object's lap buffer, so LeggiGiri must not be called again before the
        // last loop over the laps is done.
        const std::vector<Giro> &giri = LeggiGiri(finale, categ, ProveParametro());
        Posti posti(Dati(finale).slot);
        const Gruppi gruppi = Raggruppa(giri);
        const bool filtra = finale == 2 && !soloManche;

        // A lap counts once per grid slot of its driver in its heat; equal (time, run, slot)
        // of one driver count once. Per driver: his fastest and second-fastest counted laps.
        struct Sel {
            int64_t tempo;
            int prova;
            int nGara;
            // Time decides first, then the earlier run, then the lower slot, so the choice between
            // equal laps does not depend on the order they were read in.
            bool operator<(const Sel &o) const { return std::tie(tempo, prova, nGara) < std::tie(o.tempo, o.prova, o.nGara); }
            bool operator==(const Sel &o) const { return tempo == o.tempo && prova == o.prova && nGara == o.nGara; }
        };
        std::unordered_set<int> conGiri;
        for (size_t k = 0; k < gruppi.id.size(); ++k) {
            const int id = gruppi.id[k];
            // minimo is taken over all his laps, even in disabled runs, and supplies only the
            // slot; primo and secondo accept enabled runs only.
            Sel minimo{}, primo{}, secondo{};
            bool haMinimo = false, haPrimo = false, haSecondo = false;
            for (size_t j = gruppi.da[k]; j < gruppi.da[k + 1]; ++j) {
                const Giro &g = giri[gruppi.ordine[j]];
                const auto [da, a] = posti.Di(g.batteria, id);
                for (auto it = da; it != a; ++it) {
                    const Sel c{g.tempo, g.prova, it->second};
                    if (!haMinimo || c < minimo) minimo = c;  // his first row gives the slot
                    haMinimo = true;
                    // A lap no better than the second cannot change the result, so it is dropped
                    // before the run is looked up. This also catches a repeat of secondo; the next
                    // test catches a repeat of primo.
                    if (haSecondo && !(c < secondo)) continue;
                    if (haPrimo && c == primo) continue;
                    if (filtra && !ProvaValida(categ, c.prova)) continue;
                    if (!haPrimo) {
                        primo = c;
                        haPrimo = true;
                    } else if (c < primo) {
                        // The old fastest lap moves down before it is overwritten. Laps 31000,
                        // 30000, 30500 of one run and slot give first 31000, then 30000 with 31000
                        // second, and finally 30000 with 30500 second.
                        secondo = primo;
                        primo = c;
                        haSecondo = true;
                    } else {
                        secondo = c;
                        haSecondo = true;
                    }
                }
            }
            if (!haMinimo) continue;
            // Entered here even if all his laps are in disabled runs, because his row is written
            // below and the loop over the entered drivers must not add another.
            conGiri.insert(id);
            Passo();
            RigaPunti p;
            p.nomeid = id;
            p.nGara = minimo.nGara;
            // giri holds the run of the fastest lap here, not a number of laps, and tempoScarto1
            // holds the second-fastest lap. The missing-lap time puts a driver without a counted
            // lap behind those with one.
            p.giri = haPrimo ? primo.prova : 0;
            p.tempo = haPrimo ? primo.tempo : kNessunGiro;
            p.tempoScarto1 = haSecondo ? secondo.tempo : kNessunGiro;
            w.punti.push_back(p);
        }
        // entered drivers without a counted lap: no lap, the lowest of their slots
        const auto iscritti = LeggiIscritti(finale, categ);
        for (size_t i = 0; i < iscritti.size(); ++i) {
            const auto [id, n] = iscritti[i];
            // The comparison with the previous pair works only while LeggiIscritti gives the slots
            // of one driver next to each other.
            if (conGiri.count(id) || (i > 0 && iscritti[i - 1].first == id)) continue;
            Passo();
            RigaPunti p;
            p.nomeid = id;
            p.nGara = n;
            p.giri = 0;
            p.tempo = kNessunGiro;
            p.tempoScarto1 = kNessunGiro;
            w.punti.push_back(p);
        }

        // Each driver's fastest lap of each run, enabled or not, entered or not.
        std::vector<std::pair<int, int64_t>> perProva;  // (run, fastest lap)
        for (size_t k = 0; k < gruppi.id.size(); ++k) {
            Passo();
            perProva.clear();
            for (size_t j = gruppi.da[k]; j < gruppi.da[k + 1]; ++j) {
                const Giro &g = giri[gruppi.ordine[j]];
                auto it = std::find_if(perProva.begin(), perProva.end(), [&](const auto &x) { return x.first == g.prova; });
                if (it == perProva.end())
                    perProva.emplace_back(g.prova, g.tempo);
                else if (g.tempo < it->second)
                    it->second = g.tempo;
            }
            std::sort(perProva.begin(), perProva.end());
            for (const auto &[prova, tempo] : perProva) w.prova.push_back({gruppi.id[k], 0, 0, tempo, prova});
        }

        // fastest lap, fastest second lap, then the higher grid slot
        Numera(w.punti, [](const RigaPunti &a, const RigaPunti &b) {
            // The slot is negated so that the higher one comes first: on equal laps, slot 7 is
            // placed before slot 2, since -7 is less than -2.
            return std::make_tuple(V(a.tempo), V(a.tempoScarto1), -a.nGara) < std::make_tuple(V(b.tempo), V(b.tempoScarto1), -b.nGara);
        });
    });
}

// Multiplies each lap by the driver's slots in its heat, then sorts within the driver. Finestre
// needs both results: runs in ascending order for its binary search, and laps in order within a
// run for its sums.
const TCalcoloClassifica::GiriPerPilota &TCalcoloClassifica::PerPilota(const std::vector<Giro> &giri,
                                                                       const std::multimap<std::pair<int, int>, int> &slot) {
    const Gruppi gruppi = Raggruppa(giri);
    Posti posti(slot);
    GiriPerPilota &out = perPilota_;
    out.id.clear();
    out.da.clear();
    out.righe.clear();
    out.righe.reserve(giri.size());
    for (size_t k = 0; k < gruppi.id.size(); ++k) {
        const size_t inizio = out.righe.size();
        for (size_t j = gruppi.da[k]; j < gruppi.da[k + 1]; ++j) {
            const Giro &g = giri[gruppi.ordine[j]];
            const auto [da, a] = posti.Di(g.batteria, g.nomeid);
            for (auto it = da; it != a; ++it) out.righe.push_back({g.prova, g.nGiro, g.batteria, it->second, g.tempo});
        }
        // Such a driver added no rows, so leaving out his id and start keeps the start of the next
        // driver equal to the end of the one before.
        if (out.righe.size() == inizio) continue;  // no lap in a heat he is entered in
        std::sort(out.righe.begin() + static_cast<std::ptrdiff_t>(inizio), out.righe.end(), [](const RigaGiro &a, const RigaGiro &b) {
            return std::tie(a.prova, a.nGiro, a.batteria, a.nGara, a.tempo) < std::tie(b.prova, b.nGiro, b.batteria, b.nGara, b.tempo);
        });
        out.id.push_back(gruppi.id[k]);
        out.da.push_back(inizio);
    }
    out.da.push_back(out.righe.size());
    return out;
}

std::vector<TCalcoloClassifica::Finestra> TCalcoloClassifica::Finestre(const GiriPerPilota &giri,
                                                                       const std::vector<std::pair<int, int>> &iscritti, int r) {
    // At least 1, so an unset or negative number of laps gives windows of a single lap.
    const int N = std::max(1, giriCons);
    std::vector<RigaGiro> zeri;
    std::vector<Finestra> out;
    // the windows of one driver's rows of the run, in their order
    const auto finestre = [&](int id, const RigaGiro *righe, size_t n) {
        Passo();
        Finestra f{id, righe[0].nGara, 0};
        for (size_t j = 0; j < n; ++j) {
            // Every row starts a window, and one that runs out of rows is filled with two hours
            // per lap it lacks. With N 3 and laps 30000, 31000, 29000, 30500 the sums are 90000,
            // 90500, 7259500 and 14430500, so tmin is 90000. Without laps it is 3 * 7200000 =
            // 21600000.
            int64_t s = righe[j].tempo == kNessunGiro ? kDueOre : righe[j].tempo;
            int k = 1;
            for (size_t m = j + 1; k < N && m < n; ++m, ++k) s += righe[m].tempo;
            if (k < N) s += static_cast<int64_t>(N - k) * kDueOre;
            if (j == 0 || s < f.tmin) f.tmin = s;
        }
        out.push_back(f);
    };
    // drivers with laps in the run and entered drivers, by id
    size_t k = 0, i = 0;
    // Merges two lists that must both be in ascending driver order. INT_MAX stands for an
    // exhausted list, so the other one supplies the smaller id until it ends too.
    while (k < giri.id.size() || i < iscritti.size()) {
        const int idGiri = k < giri.id.size() ? giri.id[k] : INT_MAX;
        const int idIscr = i < iscritti.size() ? iscritti[i].first : INT_MAX;
        const int id = std::min(idGiri, idIscr);
        const RigaGiro *righe = nullptr;
        size_t n = 0;
        if (idGiri == id) {
            const auto da = giri.righe.begin() + static_cast<std::ptrdiff_t>(giri.da[k]);
            const auto a = giri.righe.begin() + static_cast<std::ptrdiff_t>(giri.da[k + 1]);
            const auto prima = std::lower_bound(da, a, r, [](const RigaGiro &x, int p) { return x.prova < p; });
            const auto dopo = std::upper_bound(prima, a, r, [](int p, const RigaGiro &x) { return p < x.prova; });
            // The end iterator must not be dereferenced. If the driver has laps only in other
            // runs, righe may point to one of those, but n is 0 and it is not read.
            righe = prima == a ? nullptr : &*prima;
            n = static_cast<size_t>(dopo - prima);
            ++k;
        }
        if (idIscr == id) {
            // without laps in the run: one row of no lap per slot
            zeri.clear();
            // All his slots are passed over even when he has laps in the run; otherwise i would
            // stay on him and the merge would not advance.
            for (; i < iscritti.size() && iscritti[i].first == id; ++i) zeri.push_back({0, 0, 0, iscritti[i].second, kNessunGiro});
            if (n == 0) {
                righe = zeri.data();
                n = zeri.size();
            }
        }
        // n is still 0 for a driver who has laps in other runs only and is not among the entered
        // ones; he gets no window in this run.
        if (n) finestre(id, righe, n);
    }
    return out;
}

// Takes each driver's fastest window over the runs walked and ranks by that time alone; the window
// of each run goes to puntiProva.
bool TCalcoloClassifica::CalcolaGiriCons(int finale, int categ) {
    return Esegui(finale, categ, true, [this](int finale, int categ, Lavoro &w) {
        const auto [D, prove] = AvviaPerProva(finale, categ, 2, 2, 1);
        Passo();
        // The laps are read and grouped once for all runs, up to the last one walked, and Finestre
        // then picks out each run. The result lives in the object's buffer, so PerPilota must not
        // be called again inside the loop.
        const GiriPerPilota &giri =
            PerPilota(LeggiGiri(finale, categ, soloManche ? -this->prove : prove.empty() ? 0 : prove.back()), Dati(finale).slot);
        const auto iscritti = LeggiIscritti(finale, categ);
        for (const int r : prove) {
            for (const Finestra &f : Finestre(giri, iscritti, r)) {
                Passo();
                w.abc.push_back({f.nomeid, 0, 0, f.tmin, r, f.nGara});
            }
        }
        std::vector<RigaABC> ord = w.abc;
        // Puts each driver's fastest window first, the earlier run on equal times, so the loop
        // below takes the first row of each driver for the ranking.
        std::stable_sort(ord.begin(), ord.end(), [](const RigaABC &a, const RigaABC &b) {
            return std::make_tuple(a.nomeid, a.tempo, a.prova) < std::make_tuple(b.nomeid, b.tempo, b.prova);
        });
        for (size_t i = 0; i < ord.size(); ++i) {
            const RigaABC &a = ord[i];
            if (i == 0 || ord[i - 1].nomeid != a.nomeid) {
                Passo();
                RigaPunti p;
                p.nomeid = a.nomeid;
                p.nGara = a.nGara;
                p.tempo = a.tempo;
                w.punti.push_back(p);
            }
            w.prova.push_back({a.nomeid, 0, 0, a.tempo, a.prova});
        }
        Numera(w.punti, [](const RigaPunti &a, const RigaPunti &b) {
            // On equal times the lower slot comes first, the reverse of CalcolaSingoloGiro.
            return std::make_tuple(V(a.tempo), a.nGara) < std::make_tuple(V(b.tempo), b.nGara);
        });
        for (size_t i = 0; i < w.punti.size(); ++i) Passo();
    });
}

// Uses the same windows as CalcolaGiriCons but turns them into scores per run, so the total
// depends on the places in the runs and not on the times themselves.
bool TCalcoloClassifica::CalcolaGiriConsPunti(int finale, int categ) {
    return Esegui(finale, categ, true, [this](int finale, int categ, Lavoro &w) {
        const auto [D, prove] = AvviaPerProva(finale, categ, 2, 2, 1);
        Passo();
        const GiriPerPilota &giri =
            PerPilota(LeggiGiri(finale, categ, soloManche ? -this->prove : prove.empty() ? 0 : prove.back()), Dati(finale).slot);
        const auto iscritti = LeggiIscritti(finale, categ);
        for (const int r : prove) {
            std::vector<Finestra> f = Finestre(giri, iscritti, r);
            // Equal windows are ordered by driver id only to fix the sequence; they still share a
            // score, because s changes only with the time.
            std::stable_sort(f.begin(), f.end(), [](const Finestra &a, const Finestra &b) {
                return std::make_tuple(a.tmin, a.nomeid) < std::make_tuple(b.tmin, b.nomeid);
            });
            int s = 0, c = 0;
            for (size_t i = 0; i < f.size(); ++i) {
                Passo();
                // A window with even one missing lap reaches two hours and scores D. With 8
                // present drivers and windows of 90000, 91000, 7261000 and 21600000 the scores are
                // 0, 2, 8, 8; two drivers level at the top both get 0 and the next one 3.
                if (f[i].tmin >= kDueOre) s = D;  // no full window in this run
                w.abc.push_back({f[i].nomeid, s, 0, f[i].tmin, r, f[i].nGara});
                c = c == 0 ? 2 : c + 1;
                if (i + 1 < f.size() && f[i + 1].tmin != f[i].tmin) s = c;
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
            p.giri = 0;
            // The time is that of his best-scored run. giri is 0 because a window carries no lap
            // count.
            p.tempo = ord[i].tempo;
            int legati = 0;
            for (; i < ord.size() && ord[i].nomeid == id; ++i) {
                const RigaABC &a = ord[i];
                // Stores his two best scores whatever `valide` is, whereas CalcolaPunti stores the
                // discards here.
                if (legati < 2) p.scarto[static_cast<size_t>(legati++)] = a.punti;
                w.prova.push_back({a.nomeid, a.punti, a.giri, a.tempo, a.prova});
            }
        }
        Numera(w.punti, OrdPosizOFF);
    });
}

}  // namespace corvane::manager
