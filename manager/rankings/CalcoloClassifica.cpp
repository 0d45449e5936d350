// Shared steps of the ranking methods: inputs and key, runs considered, did-not-start
// flags, readers, zero rows, totals, numbering, the work tables, storing and the
// real-time lines.
#include "manager/rankings/CalcoloClassifica.h"

#include "manager/core/db/DataB.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/Lang.h"
#include "platform/Numbers.h"
#include "platform/db/Bulk.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <unordered_set>

namespace corvane::manager {

namespace {

// Built on the first call; the static pronta makes Add run once, however often Testi is called.
LangTable &Testi() {
    static LangTable t(QStringLiteral("CalcoloClassifica"));
    static const bool pronta = [] {
        t.Add(QStringLiteral("MSG_err"), QStringLiteral("Errore interno nella creazione della classifica!"),
              QStringLiteral("Internal error in heat building!"));
        return true;
    }();
    (void)pronta;
    return t;
}

int Int(const QVariant &v) { return v.isNull() ? 0 : static_cast<int>(v.toLongLong()); }


}  // namespace

// In SQLite a leading + keeps a term from using an index. A PnProve of 3 takes runs up to 3; with
// -3 the first test matches no run numbered from 1 up, and -:PnProve selects run 3 alone.
const char *const TCalcoloClassifica::kSqlGiri =
    "SELECT batteria, prova, nGiro, idxPilota, tempo FROM giri\n"
    "WHERE tempo > 0 AND +finale = :Pfinale AND +idxPilota > 0\n"
    "AND (+prova <= :PnProve OR +prova = -:PnProve)";

TCalcoloClassifica::TCalcoloClassifica(db::Session &session, TDM_class &dm) : s_(session), dm_(dm) { Testi(); }

// The sign keeps two rankings apart: runs up to 3 are stored under 3, run 3 alone under -3.
ChiaveClassifica TCalcoloClassifica::Chiave(int finale, int categ) const {
    return {categ, finale, soloManche ? -prove : prove, valide, giriCons, tipo};
}

// Types that share a method still store separately, since Chiave puts tipo in the key. An unknown
// type returns false without a message.
bool TCalcoloClassifica::Calcola(int finale, int categ) {
    switch (tipo) {
    case 0:
    case 5: return CalcolaPunti(finale, categ, 1);
    case 1: return CalcolaPunti(finale, categ, 0);
    case 2:
    case 4: return CalcolaEFRA2015(finale, categ);
    case 3: return CalcolaPista(finale, categ);
    case 6: return CalcolaSingoloGiro(finale, categ);
    case 7: return CalcolaSommaTempi(finale, categ);
    case 8: return CalcolaGiriCons(finale, categ);
    case 9: return CalcolaGiriConsPunti(finale, categ);
    case 10: return CalcolaMotonautica(finale, categ, 1);
    case 11: return CalcolaMotonautica(finale, categ, 0);
    default: return false;
    }
}

void TCalcoloClassifica::MostraErrore(const QString &messaggio) {
    const QString titolo = DataB ? DataB->Testo(QStringLiteral("attenzione")) : QStringLiteral("Attenzione!");
    ShowError(Testi().Text(QStringLiteral("MSG_err")) + QLatin1Char('\n') + messaggio, titolo);
}

// Common frame of the ranking methods: corpo fills the work rows, then work tables and stored
// ranking are written in one transaction, so a failure in either leaves both as they were. With
// guardia an exception becomes the error box and false; without it the exception goes on to the
// caller.
bool TCalcoloClassifica::Esegui(int finale, int categ, bool guardia, const Corpo &corpo) {
    const ChiaveClassifica k = Chiave(finale, categ);
    // Both caches start empty, so data changed since the last computation is read again.
    // inCalcolo_ and categCorrente_ must be set before corpo runs, because ProvaValida and Dati
    // rely on them to decide whether a cached value may be used.
    provaValida_.clear();
    dati_.reset();
    categCorrente_ = categ;
    inCalcolo_ = true;
    massimo_ = 0;
    // Runs on success, early return and exception alike. Being declared before the try block, it
    // acts after the error box, so the progress display ends last.
    struct Fine {
        TCalcoloClassifica *c;
        ~Fine() {
            c->FineProgresso();
            c->provaValida_.clear();
            c->dati_.reset();
            c->inCalcolo_ = false;
        }
    } fine{this};
    try {
        db::Transaction tr(s_);
        Lavoro w;
        corpo(finale, categ, w);
        ScriviTabelleLavoro(s_, w.punti, w.abc, w.prova);
        if (!dm_.SalvaClassifica(k)) return false;  // its box is shown; everything rolls back
        tr.Commit();
        // Set only after the commit, so that it matches what the work tables really hold.
        dm_.chiaveLavoro = k;
        if (inRealtime) CreaRigheRealtime();
    } catch (const std::exception &e) {
        if (!guardia) throw;
        const auto *dbe = dynamic_cast<const db::DbError *>(&e);
        MostraErrore(dbe ? dbe->message() : QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TCalcoloClassifica::Progresso(int massimo) {
    massimo_ = massimo;
    if (ImpostaProgresso) ImpostaProgresso(0, massimo);
}

// Equal position and maximum mark the end; (1, 1) is sent when no steps were announced.
void TCalcoloClassifica::FineProgresso() {
    const int m = std::max(massimo_, 1);
    if (ImpostaProgresso) ImpostaProgresso(m, m);
}

// Silent in real-time mode, where only the start and the end are reported.
void TCalcoloClassifica::Passo() {
    if (!inRealtime && ImpostaProgresso) ImpostaProgresso(-1, 0);
}

// Opening step for methods that work run by run. The progress maximum is a steps per driver, b per
// driver and run, and c fixed ones: 20 drivers, 3 runs and a, b, c of 1, 2, 5 give 20 + 120 + 5 =
// 145. The DNS flags are then set for the single run, or with -1 for any run.
TCalcoloClassifica::Avvio TCalcoloClassifica::AvviaPerProva(int finale, int categ, int a, int b, int c) {
    Avvio v;
    v.D = ContaPresenti(categ);
    v.prove = ProveConsiderate(finale, categ);
    const int R = soloManche ? 1 : static_cast<int>(v.prove.size());
    Progresso(a * v.D + b * R * v.D + c);
    SegnaDNS(finale, categ, soloManche ? prove : -1);
    return v;
}

int TCalcoloClassifica::ContaPresenti(int categ) {
    const db::Result r = s_.Execute(QStringLiteral("SELECT COUNT(*) FROM nomi WHERE pres = true AND (cat = :Pcat OR :Pcat = 0)"),
                                    {{QStringLiteral("Pcat"), categ}});
    return r.IsEmpty() ? 0 : Int(r.rows[0].value(0));
}

// Looks in both results and laps, so a run present in just one of them counts. MAX skips nulls,
// and with no rows at all the null reads as 0.
int TCalcoloClassifica::UltimaProva(int finale) {
    const db::Result r = s_.Execute(QStringLiteral("SELECT MAX(m) FROM (SELECT MAX(prova) AS m FROM gara WHERE finale = :Pfinale\n"
                                                   "UNION ALL SELECT MAX(prova) FROM giri WHERE finale = :Pfinale)"),
                                    {{QStringLiteral("Pfinale"), finale}});
    return r.IsEmpty() ? 0 : Int(r.rows[0].value(0));
}

// The flClass of a single row decides for the whole run: the first by heat and rowid, in race kind
// 2. A run without rows is not valid.
bool TCalcoloClassifica::ProvaValida(int categ, int prova) {
    // The cache is keyed by run alone, so it serves only the category of the computation in
    // progress; another category goes to the database.
    const bool cache = inCalcolo_ && categ == categCorrente_;
    if (cache) {
        const auto it = provaValida_.find(prova);
        if (it != provaValida_.end()) return it->second;
    }
    const db::Result r = s_.Execute(QStringLiteral("SELECT gara.flClass FROM gara\n"
                                                   "LEFT OUTER JOIN batt ON gara.batteria = batt.num AND gara.finale = batt.finale\n"
                                                   "WHERE (batt.cat = :Pcat OR :Pcat = 0) AND gara.finale = :Pfinale AND gara.prova = :Pprova\n"
                                                   "ORDER BY gara.batteria, gara.rowid LIMIT 1"),
                                    {{QStringLiteral("Pcat"), categ}, {QStringLiteral("Pfinale"), 2}, {QStringLiteral("Pprova"), prova}});
    bool v = false;
    if (!r.IsEmpty()) {
        const QVariant f = r.rows[0].value(0);
        // The flag may come back as text or as a number: "true" in either case, "1" and 1 are set,
        // while "0", 0 and null are not.
        v = !f.isNull() && (f.typeId() == QMetaType::QString ? f.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                                                                   f.toString().toLongLong() != 0
                                                             : f.toDouble() != 0.0);
    }
    if (cache) provaValida_[prova] = v;
    return v;
}

// prove 99 stands for the runs so far: with data up to run 4 it gives 1 to 4. For race kind 2 the
// runs failing ProvaValida drop out, so an invalid run 2 leaves 1, 3 and 4. The single run of
// soloManche is returned unchecked.
std::vector<int> TCalcoloClassifica::ProveConsiderate(int finale, int categ) {
    if (soloManche) return {prove};
    int ultima = prove;
    if (prove == 99) ultima = std::min(99, UltimaProva(finale));
    std::vector<int> r;
    for (int p = 1; p <= ultima; ++p)
        if (finale != 2 || ProvaValida(categ, p)) r.push_back(p);
    return r;
}

// Sets flDNS on the drivers of the category who have neither laps nor time in the run, and clears
// it on those who do.
void TCalcoloClassifica::SegnaDNS(int finale, int categ, int prova) {
    try {
        // drivers with laps or a time in the run (any run for -1) of the race kind and category
        const Anagrafe &d = Dati(finale);
        std::set<int> partiti;
        for (const RigaGara &g : d.gara)
            if ((prova == -1 || g.prova == prova) && (g.giri > 0 || g.tTotale > 0) && d.Presente(g.nomeid) &&
                d.DellaCategoria(g.batteria, categ))
                partiti.insert(g.nomeid);
        // The ids travel as one JSON array, such as [3,7,12], bound to a single parameter and
        // unpacked by json_each. With an empty array the first update flags the whole category.
        QString lista = QStringLiteral("[");
        for (const int id : partiti) {
            if (lista.size() > 1) lista += QLatin1Char(',');
            lista += QString::number(id);
        }
        lista += QLatin1Char(']');
        const db::Params p{{QStringLiteral("Pcat"), categ}, {QStringLiteral("Plista"), lista}};
        // rows that already hold the flag are left alone
        s_.Execute(QStringLiteral("UPDATE nomi SET flDNS = true WHERE (cat = :Pcat OR :Pcat = 0)\n"
                                  "AND idx NOT IN (SELECT value FROM json_each(:Plista)) AND (flDNS IS NULL OR flDNS <> true)"),
                   p);
        s_.Execute(QStringLiteral("UPDATE nomi SET flDNS = false WHERE idx IN (SELECT value FROM json_each(:Plista))\n"
                                  "AND (flDNS IS NULL OR flDNS <> false)"),
                   p);
    } catch (const std::exception &) {
        // the flags are a hint of the grid: a failure here does not stop the ranking
    }
}

// Loads the tables for one race kind into memory, so the readers filter there instead of querying
// again. The reference is valid until dati_ is replaced or reset: by a call for another race kind,
// by a call outside a computation, or when Esegui ends.
const TCalcoloClassifica::Anagrafe &TCalcoloClassifica::Dati(int finale) {
    // kept for one computation; read again outside one
    if (inCalcolo_ && dati_ && dati_->finale == finale) return *dati_;
    Anagrafe d;
    d.finale = finale;
    const db::Params pf{{QStringLiteral("Pfinale"), finale}};
    // one column call per value; a null reads 0 (a time 0 ms) but for the heat's category
    db::ScanRows(s_, QStringLiteral("SELECT idx, pres, cat FROM nomi"), {}, [&](const db::RowView &row) {
        d.nomi.emplace(static_cast<int>(row.Int(0)), std::make_pair(row.Real(1) != 0.0, static_cast<int>(row.Int(2))));
    });
    db::ScanRows(s_, QStringLiteral("SELECT num, cat FROM batt WHERE finale = :Pfinale"), pf, [&](const db::RowView &row) {
        // INT32_MIN keeps a heat without category distinct from one stored with 0.
        d.battCat.emplace(static_cast<int>(row.Int(0)), row.IsNull(1) ? INT32_MIN : static_cast<int>(row.Int(1)));
    });
    db::ScanRows(s_, QStringLiteral("SELECT batteria, idPilota, nPilota FROM linkBatt WHERE finale = :Pfinale"), pf,
                 [&](const db::RowView &row) {
                     d.slot.emplace(std::make_pair(static_cast<int>(row.Int(0)), static_cast<int>(row.Int(1))),
                                    static_cast<int>(row.Int(2)));
                 });
    db::ScanRows(s_, QStringLiteral("SELECT batteria, prova, giri, tTotale, giriCC, tTotaleCC, nomeid, posiz, durata, data FROM gara\n"
                                    "WHERE finale = :Pfinale AND nomeid > 0"),
                 pf, [&](const db::RowView &row) {
                     RigaGara g;
                     g.batteria = static_cast<int>(row.Int(0));
                     g.prova = static_cast<int>(row.Int(1));
                     g.giri = static_cast<int>(row.Int(2));
                     g.tTotale = ToMs(row.Real(3));
                     g.giriCC = static_cast<int>(row.Int(4));
                     g.tempo = ToMs(row.Real(5));
                     g.nomeid = static_cast<int>(row.Int(6));
                     g.posiz = static_cast<int>(row.Int(7));
                     const double durata = row.Real(8);
                     // The small tolerance makes a stored 9.9999999999 floor to 10 instead of 9;
                     // zero and negative durations give 0.
                     g.durataGiri = durata > 0 ? IntegerClamped<int>(std::floor(durata + 1e-9)) : 0;
                     g.data = row.Real(9);
                     d.gara.push_back(g);
                 });
    dati_.emplace(std::move(d));
    return *dati_;
}

// ---------------------------------------------------------------- readers

std::vector<Risultato> TCalcoloClassifica::LeggiRisultati(int finale, int categ, int nProve) {
    const Anagrafe &d = Dati(finale);
    std::vector<Risultato> out;
    out.reserve(d.gara.size());
    for (const RigaGara &g : d.gara) {
        // nProve follows the sign rule of Chiave: 4 takes runs up to 4, -4 takes run 4 alone.
        if (!(g.prova <= nProve || (nProve < 0 && g.prova == -nProve))) continue;
        if (!d.Presente(g.nomeid) || !d.DellaCategoria(g.batteria, categ)) continue;
        // a result counts for each grid slot of its driver in that heat
        const auto [da, a] = d.slot.equal_range({g.batteria, g.nomeid});
        for (auto it = da; it != a; ++it) {
            Risultato x;
            x.batteria = g.batteria;
            x.prova = g.prova;
            x.giriCC = g.giriCC;
            x.tempo = g.tempo;
            x.nomeid = g.nomeid;
            x.nGara = it->second;
            x.posiz = g.posiz;
            x.durataGiri = g.durataGiri;
            x.data = g.data;
            out.push_back(x);
        }
    }
    return out;
}

std::vector<std::pair<int, int>> TCalcoloClassifica::LeggiIscritti(int finale, int categ) {
    const Anagrafe &d = Dati(finale);
    // The set orders the pairs by driver and slot and merges the same pair coming from several
    // heats.
    std::set<std::pair<int, int>> v;
    for (const auto &[chiave, nPilota] : d.slot) {
        const auto [batteria, id] = chiave;
        // Slots whose heat is not in batt are ignored, even for category 0.
        if (!d.battCat.count(batteria) || !d.DellaCategoria(batteria, categ) || !d.Presente(id)) continue;
        v.emplace(id, nPilota);
    }
    return {v.begin(), v.end()};
}

// Fills and returns the member giri_, so the next call overwrites what an earlier one returned; a
// caller that needs both must copy.
const std::vector<Giro> &TCalcoloClassifica::LeggiGiri(int finale, int categ, int nProve) {
    // present drivers of the category, as the database compares them: a flag per id for
    // the usual small ids, a set beyond
    constexpr int kTabella = 1 << 20;
    std::vector<char> tabella;
    std::unordered_set<int> altri;
    db::ScanRows(s_, QStringLiteral("SELECT idx FROM nomi WHERE pres = true AND (:Pcat = 0 OR cat = :Pcat)"), {{QStringLiteral("Pcat"), categ}},
                 [&](const db::RowView &row) {
                     const qint64 id = row.Int(0);
                     if (id >= 0 && id < kTabella) {
                         // Grows only to the highest id seen, at most 1,048,576 one-byte flags;
                         // ids outside that range go to altri, and those that do not fit an int
                         // are dropped.
                         if (static_cast<size_t>(id) >= tabella.size()) tabella.resize(static_cast<size_t>(id) + 1, 0);
                         tabella[static_cast<size_t>(id)] = 1;
                     } else if (id >= INT_MIN && id <= INT_MAX) {
                         altri.insert(static_cast<int>(id));
                     }
                 });
    const auto presente = [&](int id) {
        return id >= 0 && id < kTabella ? static_cast<size_t>(id) < tabella.size() && tabella[static_cast<size_t>(id)] : altri.count(id) > 0;
    };
    std::vector<Giro> &out = giri_;
    out.clear();
    // Runs up to n, or run -n alone for a negative n. Nearly every lap of the race kind
    // qualifies, so the laps are read in one scan of the table: no term here may use an
    // index (the run index would fetch the rows one by one).
    db::ScanRows(s_, QLatin1String(kSqlGiri), {{QStringLiteral("Pfinale"), finale}, {QStringLiteral("PnProve"), nProve}},
                 [&](const db::RowView &row) {
                     const int id = static_cast<int>(row.Int(3));
                     if (!presente(id)) return;
                     out.push_back({static_cast<int>(row.Int(0)), static_cast<int>(row.Int(1)), static_cast<int>(row.Int(2)), id,
                                    ToMs(row.Real(4))});
                 });
    return out;
}

// Adds a zero result for enrolled drivers without one, then sorts by driver with his best result
// first: most laps, then shortest time. con is not updated while adding, so a driver with two
// slots gets two zero rows, the lower slot first; ScratchProva keeps one of them.
std::vector<Risultato> TCalcoloClassifica::ConZeri(std::vector<Risultato> ris, const std::vector<std::pair<int, int>> &iscritti) {
    std::set<int> con;
    for (const Risultato &x : ris) con.insert(x.nomeid);
    for (const auto &[id, slot] : iscritti) {
        if (con.count(id)) continue;
        Risultato z;
        z.nomeid = id;
        z.nGara = slot;
        ris.push_back(z);
    }
    std::sort(ris.begin(), ris.end(), [](const Risultato &a, const Risultato &b) {
        return std::make_tuple(a.nomeid, -a.giriCC, a.tempo, a.prova, a.batteria, a.nGara) <
               std::make_tuple(b.nomeid, -b.giriCC, b.tempo, b.prova, b.batteria, b.nGara);
    });
    return ris;
}

// ---------------------------------------------------------------- shared parts

std::vector<RigaPunti> TCalcoloClassifica::ScratchProva(const std::vector<Risultato> &tutti,
                                                        const std::vector<std::pair<int, int>> &iscritti, int r) {
    // Ranks run r alone. Enrolled drivers without a result in it come in as zero rows through
    // ConZeri.
    std::vector<Risultato> run;
    for (const Risultato &x : tutti)
        if (x.prova == r) run.push_back(x);
    run = ConZeri(std::move(run), iscritti);
    std::vector<RigaPunti> scratch;
    for (size_t i = 0; i < run.size(); ++i) {
        const Risultato &x = run[i];
        // Relies on the order left by ConZeri: the first row of a driver is his best, so the
        // following ones can be skipped.
        if (i > 0 && run[i - 1].nomeid == x.nomeid) continue;  // his best result of the run only
        Passo();
        if (x.batteria == 0) {
            // Zero rows, recognised by heat 0, enter only in the run given by PrimaProva; in other
            // runs a driver without a result is simply absent.
            if (r != PrimaProva()) continue;
            if (!scratch.empty() && scratch.back().nomeid == x.nomeid) continue;
        }
        RigaPunti p;
        p.nomeid = x.nomeid;
        p.giri = x.giriCC;
        p.tempo = x.tempo;
        p.nGara = x.nGara;
        scratch.push_back(p);
    }
    std::stable_sort(scratch.begin(), scratch.end(), [](const RigaPunti &a, const RigaPunti &b) {
        return std::make_tuple(-*a.giri, *a.tempo, a.nGara, a.nomeid) < std::make_tuple(-*b.giri, *b.tempo, b.nGara, b.nomeid);
    });
    return scratch;
}

// Needs the rows of a driver next to each other, with those to be counted first. With valide 2,
// points 10, 8 and 5 give 18. The first row counts even when valide is 0.
std::vector<RigaPunti> TCalcoloClassifica::Totali(const std::vector<RigaABC> &ordinate) {
    std::vector<RigaPunti> out;
    for (size_t i = 0; i < ordinate.size();) {
        const RigaABC &primo = ordinate[i];
        Passo();
        int totale = primo.punti;
        int aggiunte = 1;
        size_t j = i + 1;
        for (; j < ordinate.size() && ordinate[j].nomeid == primo.nomeid; ++j) {
            if (aggiunte < valide) {
                totale += ordinate[j].punti;
                ++aggiunte;
            }
        }
        RigaPunti p;
        p.nomeid = primo.nomeid;
        p.totale = totale;
        p.nGara = primo.nGara;
        out.push_back(p);
        i = j;
    }
    return out;
}

// prima must be a strict order, false for equal rows. Rows that it cannot separate still get
// different places, so no place is shared here.
void TCalcoloClassifica::Numera(std::vector<RigaPunti> &punti,
                                const std::function<bool(const RigaPunti &, const RigaPunti &)> &prima) {
    std::stable_sort(punti.begin(), punti.end(), [&](const RigaPunti &a, const RigaPunti &b) {
        if (prima(a, b)) return true;
        if (prima(b, a)) return false;
        return a.nomeid < b.nomeid;  // exact ties go by driver id
    });
    for (size_t i = 0; i < punti.size(); ++i) punti[i].posiz = static_cast<int>(i) + 1;
}

// ---------------------------------------------------------------- work tables

void ScriviTabelleLavoro(db::Session &s, const std::vector<RigaPunti> &punti, const std::vector<RigaABC> &abc,
                         const std::vector<RigaProva> &prova) {
    // Names and values are matched by position: the b calls below must follow this order, and
    // p.scarto must supply the nine scarto columns.
    static const QStringList colPunti = [] {
        QStringList c{"nomeid", "posiz", "totale", "giri", "tempo"};
        for (int i = 1; i <= 9; ++i) c << QStringLiteral("scarto%1").arg(i);
        c << "giriScarto1" << "tempoScarto1" << "nGara";
        return c;
    }();
    static const QStringList colABC{"nomeid", "punti", "giri", "tempo", "prova", "nGara"};
    static const QStringList colProva{"nomeid", "punti", "giri", "tempo", "prova"};
    // Null keeps an unset time apart from a real time of 0.
    const auto tempoOpz = [](db::RowBinder &b, const std::optional<int64_t> &ms) {
        if (ms)
            b.Real(FromMs(*ms));
        else
            b.Null();
    };
    // The work tables hold one ranking at a time. The ranking methods run this in a transaction,
    // so the deleted rows return if a later step fails.
    s.Execute(QStringLiteral("DELETE FROM punti;\nDELETE FROM puntiABC;\nDELETE FROM puntiProva;"));
    db::InsertRows(s, QStringLiteral("punti"), colPunti, punti.size(), [&](db::RowBinder &b, size_t i) {
        const RigaPunti &p = punti[i];
        b.Int(p.nomeid);
        b.Int(p.posiz);
        b.Int(p.totale);
        b.Int(p.giri);
        tempoOpz(b, p.tempo);
        for (const auto &sc : p.scarto) b.Int(sc);
        b.Int(p.giriScarto1);
        tempoOpz(b, p.tempoScarto1);
        b.Int(p.nGara);
    });
    db::InsertRows(s, QStringLiteral("puntiABC"), colABC, abc.size(), [&](db::RowBinder &b, size_t i) {
        const RigaABC &a = abc[i];
        b.Int(a.nomeid);
        b.Int(a.punti);
        b.Int(a.giri);
        b.Real(FromMs(a.tempo));
        b.Int(a.prova);
        b.Int(a.nGara);
    });
    db::InsertRows(s, QStringLiteral("puntiProva"), colProva, prova.size(), [&](db::RowBinder &b, size_t i) {
        const RigaProva &p = prova[i];
        b.Int(p.nomeid);
        b.Int(p.punti);
        b.Int(p.giri);
        b.Real(FromMs(p.tempo));
        b.Int(p.prova);
    });
}

// ---------------------------------------------------------------- real-time lines

QString TCalcoloClassifica::TestoSicuro(const QString &s) {
    // Quotes and angle brackets delimit the real-time line, so inside a field they become
    // apostrophes and round brackets; control characters become spaces. Each character is replaced
    // by one other, so the length does not change.
    QString t = s;
    for (QChar &c : t) {
        if (c == QLatin1Char('"'))
            c = QLatin1Char('\'');
        else if (c == QLatin1Char('<'))
            c = QLatin1Char('(');
        else if (c == QLatin1Char('>'))
            c = QLatin1Char(')');
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    return t;
}

// The position is the running row number of Q_risultati, not a stored place, so the query's order
// decides it. A null total leaves an empty pair of quotes.
void TCalcoloClassifica::CreaRigheRealtime() {
    righeRealtime.clear();
    db::Query &q = dm_.Q_risultati;
    q.Open();
    for (int i = 1; !q.Eof(); q.Next(), ++i) {
        const QVariant tot = q.Value(QStringLiteral("totale"));
        // The three texts go in with a single arg call: a name containing %4 or %5 is then not
        // taken for a placeholder.
        righeRealtime << QStringLiteral("<pos=%1,%2,\"%3\",\"%4\",\"%5\">")
                             .arg(i)
                             .arg(q.FieldByName(QStringLiteral("nomeid")).AsInteger())
                             .arg(TestoSicuro(q.FieldByName(QStringLiteral("cognome")).AsString()),
                                  TestoSicuro(q.FieldByName(QStringLiteral("nome")).AsString()),
                                  tot.isNull() ? QString() : QString::number(tot.toLongLong()));
    }
    // Leaves the query open and back on its first row instead of at the end.
    q.First();
}

}  // namespace corvane::manager
