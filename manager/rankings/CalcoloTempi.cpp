// Time methods: best run (track), sum of runs, single best lap and best consecutive laps
// (by time and by points).
#include "manager/rankings/CalcoloClassifica.h"
#include "manager/rankings/Ordini.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

namespace corvane::manager {

using namespace ordini;

namespace {

// Laps grouped by run, in the order read.
std::map<int, std::vector<Giro>> PerProva(const std::vector<Giro> &giri) {
    std::map<int, std::vector<Giro>> m;
    for (const Giro &g : giri) m[g.prova].push_back(g);
    return m;
}
const std::vector<Giro> &GiriDi(const std::map<int, std::vector<Giro>> &perProva, int r) {
    static const std::vector<Giro> nessuno;
    const auto it = perProva.find(r);
    return it == perProva.end() ? nessuno : it->second;
}

}  // namespace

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
        const std::vector<Giro> giri = LeggiGiri(finale, categ, ProveParametro());
        const auto &slot = Dati(finale).slot;

        // Laps of heats the driver is entered in; equal times of one run count once.
        struct Sel {
            int nomeid;
            int64_t tempo;
            int prova;
            int nGara;
            auto Chiave() const { return std::make_tuple(nomeid, tempo, prova, nGara); }
        };
        std::vector<Sel> sel;
        sel.reserve(giri.size());
        for (const Giro &g : giri) {
            const auto [da, a] = slot.equal_range({g.batteria, g.nomeid});
            for (auto it = da; it != a; ++it) sel.push_back({g.nomeid, g.tempo, g.prova, it->second});
        }
        std::set<int> conGiri;
        for (const Sel &x : sel) conGiri.insert(x.nomeid);
        for (const auto &[id, n] : LeggiIscritti(finale, categ))
            if (!conGiri.count(id)) sel.push_back({id, kNessunGiro, 0, n});
        std::sort(sel.begin(), sel.end(), [](const Sel &a, const Sel &b) { return a.Chiave() < b.Chiave(); });
        sel.erase(std::unique(sel.begin(), sel.end(), [](const Sel &a, const Sel &b) { return a.Chiave() == b.Chiave(); }), sel.end());

        for (size_t i = 0; i < sel.size();) {
            const int id = sel[i].nomeid;
            Passo();
            RigaPunti p;
            p.nomeid = id;
            p.nGara = sel[i].nGara;
            p.giri = 0;
            p.tempo = kNessunGiro;
            p.tempoScarto1 = kNessunGiro;
            int contati = 1;
            for (; i < sel.size() && sel[i].nomeid == id; ++i) {
                if (contati >= 3) continue;
                const Sel &x = sel[i];
                if (finale == 2 && !soloManche && !ProvaValida(categ, x.prova)) continue;
                if (contati == 1) {
                    p.giri = x.prova;
                    p.tempo = x.tempo;
                } else {
                    p.tempoScarto1 = x.tempo;
                }
                ++contati;
            }
            w.punti.push_back(p);
        }

        // Each driver's fastest lap of each run, enabled or not, entered or not.
        struct Veloce {
            int nomeid;
            int prova;
            int64_t tempo;
        };
        std::vector<Veloce> per;
        per.reserve(giri.size());
        for (const Giro &g : giri) per.push_back({g.nomeid, g.prova, g.tempo});
        std::sort(per.begin(), per.end(), [](const Veloce &a, const Veloce &b) {
            return std::make_tuple(a.nomeid, a.prova, a.tempo) < std::make_tuple(b.nomeid, b.prova, b.tempo);
        });
        for (size_t i = 0; i < per.size(); ++i) {
            if (i == 0 || per[i - 1].nomeid != per[i].nomeid) Passo();
            if (i > 0 && per[i - 1].nomeid == per[i].nomeid && per[i - 1].prova == per[i].prova) continue;
            w.prova.push_back({per[i].nomeid, 0, 0, per[i].tempo, per[i].prova});
        }

        // fastest lap, fastest second lap, then the higher grid slot
        Numera(w.punti, [](const RigaPunti &a, const RigaPunti &b) {
            return std::make_tuple(V(a.tempo), V(a.tempoScarto1), -a.nGara) < std::make_tuple(V(b.tempo), V(b.tempoScarto1), -b.nGara);
        });
    });
}

std::vector<TCalcoloClassifica::Finestra> TCalcoloClassifica::Finestre(const std::vector<Giro> &giri,
                                                                       const std::multimap<std::pair<int, int>, int> &slot,
                                                                       const std::vector<std::pair<int, int>> &iscritti, int r) {
    struct Riga {
        int nomeid;
        int nGiro;
        int batteria;
        int nGara;
        int64_t tempo;
        auto Chiave() const { return std::make_tuple(nomeid, nGiro, batteria, nGara, tempo); }
    };
    std::vector<Riga> righe;
    righe.reserve(giri.size());
    std::unordered_set<int> conGiri;
    for (const Giro &g : giri) {
        if (g.prova != r) continue;
        const auto [da, a] = slot.equal_range({g.batteria, g.nomeid});
        for (auto it = da; it != a; ++it) {
            righe.push_back({g.nomeid, g.nGiro, g.batteria, it->second, g.tempo});
            conGiri.insert(g.nomeid);
        }
    }
    for (const auto &[id, n] : iscritti)
        if (!conGiri.count(id)) righe.push_back({id, 0, 0, n, kNessunGiro});
    std::sort(righe.begin(), righe.end(), [](const Riga &a, const Riga &b) { return a.Chiave() < b.Chiave(); });

    const int N = std::max(1, giriCons);
    std::vector<Finestra> out;
    for (size_t i = 0; i < righe.size();) {
        const int id = righe[i].nomeid;
        size_t fine = i;
        while (fine < righe.size() && righe[fine].nomeid == id) ++fine;
        Passo();
        Finestra f{id, righe[i].nGara, 0};
        bool prima = true;
        for (size_t j = i; j < fine; ++j) {
            int64_t s = righe[j].tempo == kNessunGiro ? kDueOre : righe[j].tempo;
            int k = 1;
            for (size_t m = j + 1; k < N && m < fine; ++m, ++k) s += righe[m].tempo;
            if (k < N) s += static_cast<int64_t>(N - k) * kDueOre;
            if (prima || s < f.tmin) f.tmin = s;
            prima = false;
        }
        out.push_back(f);
        i = fine;
    }
    return out;
}

bool TCalcoloClassifica::CalcolaGiriCons(int finale, int categ) {
    return Esegui(finale, categ, true, [this](int finale, int categ, Lavoro &w) {
        const auto [D, prove] = AvviaPerProva(finale, categ, 2, 2, 1);
        Passo();
        const std::vector<Giro> giri = LeggiGiri(finale, categ, soloManche ? -this->prove : prove.empty() ? 0 : prove.back());
        const auto &slot = Dati(finale).slot;
        const auto iscritti = LeggiIscritti(finale, categ);
        const auto perProva = PerProva(giri);
        for (const int r : prove) {
            for (const Finestra &f : Finestre(GiriDi(perProva, r), slot, iscritti, r)) {
                Passo();
                w.abc.push_back({f.nomeid, 0, 0, f.tmin, r, f.nGara});
            }
        }
        std::vector<RigaABC> ord = w.abc;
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
            return std::make_tuple(V(a.tempo), a.nGara) < std::make_tuple(V(b.tempo), b.nGara);
        });
        for (size_t i = 0; i < w.punti.size(); ++i) Passo();
    });
}

bool TCalcoloClassifica::CalcolaGiriConsPunti(int finale, int categ) {
    return Esegui(finale, categ, true, [this](int finale, int categ, Lavoro &w) {
        const auto [D, prove] = AvviaPerProva(finale, categ, 2, 2, 1);
        Passo();
        const std::vector<Giro> giri = LeggiGiri(finale, categ, soloManche ? -this->prove : prove.empty() ? 0 : prove.back());
        const auto &slot = Dati(finale).slot;
        const auto iscritti = LeggiIscritti(finale, categ);
        const auto perProva = PerProva(giri);
        for (const int r : prove) {
            std::vector<Finestra> f = Finestre(GiriDi(perProva, r), slot, iscritti, r);
            std::stable_sort(f.begin(), f.end(), [](const Finestra &a, const Finestra &b) {
                return std::make_tuple(a.tmin, a.nomeid) < std::make_tuple(b.tmin, b.nomeid);
            });
            int s = 0, c = 0;
            for (size_t i = 0; i < f.size(); ++i) {
                Passo();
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
            p.tempo = ord[i].tempo;
            int legati = 0;
            for (; i < ord.size() && ord[i].nomeid == id; ++i) {
                const RigaABC &a = ord[i];
                if (legati < 2) p.scarto[static_cast<size_t>(legati++)] = a.punti;
                w.prova.push_back({a.nomeid, a.punti, a.giri, a.tempo, a.prova});
            }
        }
        Numera(w.punti, OrdPosizOFF);
    });
}

}  // namespace corvane::manager
