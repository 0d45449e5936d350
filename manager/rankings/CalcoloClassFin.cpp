/*
 * Ranks drivers from the results of the finals, by one of four methods. Each method hands a body
 * to Esegui, which runs it inside a transaction, writes the rows left in Lavoro to the work
 * tables, stores the ranking and commits. The bodies read the finals through Risultati and hand
 * out places in ascending order. Where a driver may turn up at several levels or letters, the set
 * classificati lets him take a place only the first time.
 */
#include "manager/rankings/CalcoloClassFin.h"

#include "manager/core/db/DataB.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"

#include <algorithm>
#include <map>

namespace corvane::manager {

namespace {

int Int(const QVariant &v) { return v.isNull() ? 0 : static_cast<int>(v.toLongLong()); }

}  // namespace

TCalcoloClassFin::TCalcoloClassFin(db::Session &session, TDM_class &dm) : s_(session), dm_(dm) {}

bool TCalcoloClassFin::Calcola(int tipo) {
    switch (tipo) {
    case 0: return CalcolaRecuperi();
    case 1: return CalcolaRecuperiSomma();
    case 2: return CalcolaFinaliABC();
    case 3: return CalcolaFinaliABCSomma();
    default: return false;
    }
}

void TCalcoloClassFin::Passo() {
    if (ImpostaProgresso) ImpostaProgresso(-1, 0);
}

// Places past the end of the table earn its last value and places below 1 count as 1: with {10, 8,
// 6}, place 2 gives 8 and places 3 and 7 both give 6. An empty table gives 0.
int TCalcoloClassFin::Punti(int posiz) const {
    if (fin_.empty()) return 0;
    const size_t p = static_cast<size_t>(std::max(1, posiz));
    return p < fin_.size() ? fin_[p - 1] : fin_.back();
}

// Loads the finals on first use and keeps them until ris_ is reset, so the level and letter loops
// can call it repeatedly. The returned reference must not be held past that reset.
const std::vector<TCalcoloClassFin::Ris> &TCalcoloClassFin::Risultati() {
    if (ris_) return *ris_;
    // With category 0 a result whose heat is missing from batt still comes through; its nFinale
    // reads 0, so no level, counted from 1, picks it up.
    const db::Result r = s_.Execute(
        QStringLiteral("SELECT G.batteria, G.prova, G.pilota, G.nomeid, G.giriCC, G.tTotaleCC, G.posiz, B.nFinale, B.codFinale,\n"
                       "N.pres FROM gara G\n"
                       "LEFT OUTER JOIN batt B ON (G.batteria = B.num AND G.finale = B.finale)\n"
                       "LEFT OUTER JOIN nomi N ON G.nomeid = N.idx\n"
                       "WHERE G.finale = 1 AND (B.cat = :Pcat OR :Pcat = 0)"),
        {{QStringLiteral("Pcat"), categ}});
    std::vector<Ris> v;
    v.reserve(r.rows.size());
    for (const QVariantList &row : r.rows) {
        Ris x;
        x.batteria = Int(row[0]);
        x.prova = Int(row[1]);
        x.pilota = Int(row[2]);
        x.nomeid = Int(row[3]);
        x.giriCC = Int(row[4]);
        x.tempo = row[5].isNull() ? 0 : ToMs(row[5].toDouble());
        x.posiz = Int(row[6]);
        x.nFinale = Int(row[7]);
        x.codFinale = row[8].toString();
        x.pres = !row[9].isNull() && row[9].toDouble() != 0.0;
        v.push_back(x);
    }
    ris_ = std::move(v);
    return *ris_;
}

// corpo fills the work rows; codice is the number shown if an exception stops the computation,
// which then ends here as an error box and false.
bool TCalcoloClassFin::Esegui(int tipo, int codice, const Corpo &corpo) {
    ris_.reset();
    fin_ = dm_.puntiPosFin;
    // Method 0 looks at run 1 only, so its key holds 0 whatever valide is set to.
    const int salvaValide = tipo == 0 ? 0 : valide;
    int massimo = 0;
    // The destructor reports the end on each way out, early return and exception included. It
    // holds massimo by reference because the count is known only later, and raises 0 to 1 so that
    // the maximum is not zero.
    struct Fine {
        const TCalcoloClassFin *c;
        const int &massimo;
        ~Fine() {
            // the progress display at its end: the computation is over
            const int m = std::max(massimo, 1);
            if (c->ImpostaProgresso) c->ImpostaProgresso(m, m);
        }
    } fine{this, massimo};
    try {
        db::Transaction tr(s_);
        const db::Result conta = s_.Execute(
            QStringLiteral("SELECT COUNT(DISTINCT G.nomeid) FROM gara G LEFT OUTER JOIN nomi N ON G.nomeid = N.idx\n"
                           "WHERE N.pres = true AND G.finale = 1 AND (N.cat = :Pcat OR :Pcat = 0)"),
            {{QStringLiteral("Pcat"), categ}});
        massimo = conta.IsEmpty() ? 0 : Int(conta.rows[0][0]);
        if (ImpostaProgresso) ImpostaProgresso(0, massimo);
        Lavoro w;
        corpo(w);
        ScriviTabelleLavoro(s_, w.punti, w.abc, w.prova);
        if (!dm_.SalvaClassifica({categ, 1, 0, salvaValide, 0, tipo})) return false;
        tr.Commit();
        // Set only after the commit, so the key does not name rows that were rolled back.
        dm_.chiaveLavoro = ChiaveClassifica{categ, 1, 0, salvaValide, 0, tipo};
    } catch (const std::exception &) {
        ris_.reset();
        if (DataB)
            DataB->ErroreInterno(codice, QStringLiteral("Internal error in results calculation!"));
        else
            ShowError(QStringLiteral("Internal Error (%1)! - Internal error in results calculation!").arg(codice));
        return false;
    }
    ris_.reset();
    return true;
}

// prossimo runs on across calls and moves only when a place is given. If level 1 ranks drivers 7
// and 3 as places 1 and 2, and level 2 lists 3 and 9, driver 3 is skipped and 9 gets place 3.
// Points follow this overall place, not the place within the level.
void TCalcoloClassFin::Accoda(const std::vector<std::pair<int, std::pair<int, int64_t>>> &righe, int &prossimo, Lavoro &w) {
    for (const auto &[id, gt] : righe) {
        if (id == 0) continue;
        Passo();
        if (!w.classificati.insert(id).second) continue;  // ranked at a higher level (or his better row)
        RigaPunti p;
        p.nomeid = id;
        p.posiz = prossimo;
        p.totale = Punti(prossimo);
        p.giri = gt.first;
        p.tempo = gt.second;
        w.punti.push_back(p);
        ++prossimo;
    }
}

bool TCalcoloClassFin::CalcolaRecuperi() {
    return Esegui(0, 400, [this](Lavoro &w) {
        int prossimo = 1;
        for (int livello = 1; livello <= kLivelli; ++livello) {
            std::vector<Ris> sel;
            for (const Ris &x : Risultati())
                if (x.pres && x.prova == 1 && x.nFinale == livello &&
                    (livello == 1 || x.codFinale == QLatin1String("A") || x.codFinale == QLatin1String("B")))
                    sel.push_back(x);
            // With pioggia the stored place decides, then the final code, so two finals interleave
            // as A1, B1, A2, B2. Otherwise most laps come first (hence the minus sign), then the
            // shortest time.
            std::stable_sort(sel.begin(), sel.end(), [this](const Ris &a, const Ris &b) {
                if (pioggia)
                    return std::make_tuple(a.posiz, a.codFinale, a.pilota) < std::make_tuple(b.posiz, b.codFinale, b.pilota);
                return std::make_tuple(-a.giriCC, a.tempo, a.pilota) < std::make_tuple(-b.giriCC, b.tempo, b.pilota);
            });
            std::vector<std::pair<int, std::pair<int, int64_t>>> righe;
            for (const Ris &x : sel) righe.push_back({x.nomeid, {x.giriCC, x.tempo}});
            Accoda(righe, prossimo, w);
        }
    });
}

// Rebuilds abc for one level, while prova keeps growing over the levels. Runs 1 to R are
// candidates, with R at least 3: with valide 2, the best two of three runs are summed.
void TCalcoloClassFin::SommaProve(int livello, Lavoro &w) {
    w.abc.clear();
    const int R = valide > 3 ? valide : 3;
    std::vector<Ris> sel;
    for (const Ris &x : Risultati())
        if (x.pres && x.nFinale == livello && x.prova <= R && x.nomeid > 0) sel.push_back(x);
    std::stable_sort(sel.begin(), sel.end(), [](const Ris &a, const Ris &b) {
        return std::make_tuple(a.nomeid, -a.giriCC, a.tempo, a.prova) < std::make_tuple(b.nomeid, -b.giriCC, b.tempo, b.prova);
    });
    for (size_t i = 0; i < sel.size();) {
        const int id = sel[i].nomeid;
        int giri = 0, prese = 0;
        int64_t tempo = 0;
        for (; i < sel.size() && sel[i].nomeid == id; ++i) {
            // Skips rather than breaks, so that i still moves past his remaining runs. With valide
            // 2 and runs of 30, 32 and 31 laps, 32 and 31 are added for 63, and their times with
            // them.
            if (prese >= valide) continue;
            giri += sel[i].giriCC;
            tempo += sel[i].tempo;
            ++prese;
            w.prova.push_back({id, 0, sel[i].giriCC, sel[i].tempo, sel[i].prova});
        }
        w.abc.push_back({id, 0, giri, tempo, 0, 0});
    }
}

namespace {

// Sorts a copy, so the caller's abc keeps its driver order for the work table. Equal laps and time
// fall back to the driver id.
std::vector<std::pair<int, std::pair<int, int64_t>>> PerGiriTempo(std::vector<RigaABC> abc) {
    std::stable_sort(abc.begin(), abc.end(), [](const RigaABC &a, const RigaABC &b) {
        return std::make_tuple(-a.giri, a.tempo, a.nomeid) < std::make_tuple(-b.giri, b.tempo, b.nomeid);
    });
    std::vector<std::pair<int, std::pair<int, int64_t>>> v;
    for (const RigaABC &a : abc) v.push_back({a.nomeid, {a.giri, a.tempo}});
    return v;
}

}  // namespace

bool TCalcoloClassFin::CalcolaRecuperiSomma() {
    return Esegui(1, 401, [this](Lavoro &w) {
        int prossimo = 1;
        for (int livello = 1; livello <= kLivelli; ++livello) {
            SommaProve(livello, w);
            Accoda(PerGiriTempo(w.abc), prossimo, w);
        }
    });
}

// The letters are ranked one after the other. Within a letter each run gives places, a driver's
// best places, up to valide of them, are added, and the lowest sum comes first.
bool TCalcoloClassFin::CalcolaFinaliABC() {
    return Esegui(2, 402, [this](Lavoro &w) {
        const int R = valide > 3 ? valide : 3;
        int prossimo = 1;
        // drivers entered in each final of level 1 (a driver taken out of it does not count)
        std::map<QString, std::set<int>> iscritti;
        const db::Result l = s_.Execute(QStringLiteral("SELECT B.codFinale, L.idPilota FROM linkBatt L\n"
                                                       "JOIN batt B ON L.batteria = B.num AND L.finale = B.finale\n"
                                                       "WHERE L.finale = 1 AND B.nFinale = 1 AND (B.cat = :Pcat OR :Pcat = 0)"),
                                        {{QStringLiteral("Pcat"), categ}});
        for (const QVariantList &row : l.rows) iscritti[row[0].toString()].insert(Int(row[1]));
        bool fine = false;
        for (char lettera = 'A'; lettera <= 'Z' && !fine; ++lettera) {
            const QString cod(QLatin1Char{lettera});
            w.abc.clear();
            for (int r = 1; r <= R; ++r) {
                std::vector<Ris> sel;
                for (const Ris &x : Risultati())
                    if (x.nFinale == 1 && x.codFinale == cod && x.prova == r && iscritti[cod].count(x.nomeid)) sel.push_back(x);
                std::stable_sort(sel.begin(), sel.end(), [](const Ris &a, const Ris &b) {
                    return std::make_tuple(-a.giriCC, a.tempo, a.pilota) < std::make_tuple(-b.giriCC, b.tempo, b.pilota);
                });
                // The flag is tested by the letter loop, so runs 2 to R of this letter are still
                // read before it ends.
                if (r == 1 && sel.empty()) fine = true;  // no further letter
                int p = 0, t = 0, giriPrima = -1;
                int64_t tempoPrima = 0;
                for (const Ris &x : sel) {
                    // Drivers placed in an earlier letter are passed over before p is raised, so
                    // they leave no gap.
                    if (x.nomeid == 0 || w.classificati.count(x.nomeid)) continue;
                    if (r == 1) Passo();
                    if (tempoPrima == 0 || x.giriCC != giriPrima || x.tempo != tempoPrima) {
                        // t counts the extra drivers sharing place p, whose numbers are then
                        // skipped: 30 laps in 600 s twice, followed by 29 laps, gives places 1, 1
                        // and 3. A previous time of 0 does not make a tie.
                        p = p + 1 + t;
                        t = 0;
                    } else {
                        ++t;  // same laps and time: the same place
                    }
                    giriPrima = x.giriCC;
                    tempoPrima = x.tempo;
                    // The fifth field, prova, carries the stored finishing place here; the
                    // grouping below copies it to scarto[0] as a tie-break.
                    w.abc.push_back({x.nomeid, p, x.giriCC, x.tempo, x.posiz, x.pilota + 1});
                    w.prova.push_back({x.nomeid, p, x.giriCC, x.tempo, r});
                }
            }
            // each driver's best places
            std::vector<RigaABC> ord = w.abc;
            // Stable, so of two equal places the earlier run comes first and supplies the laps and
            // time used for ties.
            std::stable_sort(ord.begin(), ord.end(),
                             [](const RigaABC &a, const RigaABC &b) { return std::make_tuple(a.nomeid, a.punti) < std::make_tuple(b.nomeid, b.punti); });
            std::vector<RigaPunti> lettera_;
            for (size_t i = 0; i < ord.size();) {
                const RigaABC &primo = ord[i];
                RigaPunti p;
                p.nomeid = primo.nomeid;
                int totale = primo.punti;
                p.giri = primo.giri;
                p.tempo = primo.tempo;
                p.scarto[0] = primo.prova;  // stored finishing place of the best run
                p.nGara = primo.nGara;
                p.giriScarto1 = 0;
                p.tempoScarto1 = kNessunGiro;
                size_t j = i + 1;
                // Adds up to valide - 1 further places: with valide 2 and places 1, 2 and 4, the
                // sum is 3. The second run's laps and time are kept as later tie-breaks.
                for (int k = 2; k <= valide && j < ord.size() && ord[j].nomeid == primo.nomeid; ++k, ++j) {
                    totale += ord[j].punti;
                    if (k == 2) {
                        p.giriScarto1 = ord[j].giri;
                        p.tempoScarto1 = ord[j].tempo;
                    }
                }
                while (j < ord.size() && ord[j].nomeid == primo.nomeid) ++j;
                p.totale = totale;
                lettera_.push_back(p);
                i = j;
            }
            // The best run's stored place, laps and time break equal sums, then the second run's
            // laps and time. The optional fields read here were set in the loop above.
            std::stable_sort(lettera_.begin(), lettera_.end(), [](const RigaPunti &a, const RigaPunti &b) {
                return std::make_tuple(*a.totale, *a.scarto[0], -*a.giri, *a.tempo, -*a.giriScarto1, *a.tempoScarto1, a.nGara, a.nomeid) <
                       std::make_tuple(*b.totale, *b.scarto[0], -*b.giri, *b.tempo, -*b.giriScarto1, *b.tempoScarto1, b.nGara, b.nomeid);
            });
            // Drivers enter classificati only once the whole letter is done; adding them earlier
            // would make the run loop skip their later runs.
            for (RigaPunti &p : lettera_) {
                p.posiz = prossimo++;
                w.classificati.insert(p.nomeid);
                w.punti.push_back(p);
            }
        }
    });
}

// Takes the level 1 finals of all letters together in one order of summed laps and time.
// SommaProve yields one row per driver, so repeats need no check; totale stays unset.
bool TCalcoloClassFin::CalcolaFinaliABCSomma() {
    return Esegui(3, 403, [this](Lavoro &w) {
        SommaProve(1, w);
        int posiz = 1;
        for (const auto &[id, gt] : PerGiriTempo(w.abc)) {
            Passo();
            RigaPunti p;
            p.nomeid = id;
            p.giri = gt.first;
            p.tempo = gt.second;
            p.posiz = posiz++;
            w.punti.push_back(p);
        }
    });
}

std::array<bool, 4> TCalcoloClassFin::MetodiAbilitati(int categoria, bool &nessuna) {
    nessuna = false;
    std::array<bool, 4> on{false, false, false, false};
    const db::Result r = s_.Execute(
        QStringLiteral("SELECT MAX(G.prova), MAX(B.nFinale), MAX(B.codFinale) FROM gara G\n"
                       "LEFT OUTER JOIN batt B ON (G.batteria = B.num AND G.finale = B.finale)\n"
                       "WHERE G.nomeid > 0 AND G.finale = 1 AND (B.cat = :Pcat OR :Pcat = 0) AND B.nFinale > 0\n"
                       "GROUP BY B.cat ORDER BY B.cat LIMIT 1"),
        {{QStringLiteral("Pcat"), categoria}});
    const int maxProva = r.IsEmpty() ? 0 : Int(r.rows[0][0]);
    const int maxNfin = r.IsEmpty() ? 0 : Int(r.rows[0][1]);
    const QString maxFinale = r.IsEmpty() ? QString() : r.rows[0][2].toString();
    // A single level with letters beyond A means parallel finals, methods 2 and 3. Final A alone
    // also allows method 0 if its highest run is not 0. Two or more levels mean recovery races:
    // method 0, and method 1 only if some run is past the first, since one run leaves nothing to
    // sum.
    if (maxNfin < 2) {
        if (maxFinale.toUpper() != QLatin1String("A")) {
            on[2] = on[3] = true;
        } else if (maxProva != 0) {
            on[0] = on[2] = on[3] = true;
        } else {
            nessuna = true;
        }
    } else {
        on[0] = true;
        on[1] = maxProva > 1;
    }
    return on;
}

}  // namespace corvane::manager
