// TDM_batt: finals filled from the round before (semifinals, repechage, bump-up), the
// last-chance race and the superpole.
#include "manager/core/db/DataB.h"
#include "manager/heats/DMBatt.h"
#include "manager/heats/Avvisi.h"
#include "manager/core/FormGen.h"
#include "platform/Dialogs.h"

#include <algorithm>
#include <climits>

namespace corvane::manager {

namespace {

int Intero(const QVariant &v) { return v.isNull() ? 0 : v.toInt(); }

}  // namespace

// The join drops ranking rows whose driver is no longer in nomi, and Pgiricons -1 switches off the
// filter on that column. When non-starters are left out, a NULL flDNS counts as having started.
// Equal places follow C.idx, which keeps the order repeatable.
QList<int> LeggiClassifica(TDataB &dataB, const ChiaveClassifica &k, bool senzaDNS) {
    // The rows the ranking form shows: drivers still in the list, in place order.
    const auto r = dataB.DBDatabase1().Execute(
        QStringLiteral("SELECT C.nomeid FROM classif C JOIN nomi N ON N.idx = C.nomeid WHERE C.categ = :Pcateg AND "
                       "C.finale = :Pfinale AND C.prove = :Pprove AND C.valide = :Pvalide AND "
                       "(C.giricons = :Pgiricons OR :Pgiricons = -1) AND C.tipo = :Ptipo") +
            (senzaDNS ? QStringLiteral(" AND (C.flDNS IS NULL OR C.flDNS = false)") : QString()) +
            QStringLiteral(" ORDER BY C.posiz, C.idx"),
        {{"Pcateg", k.categ}, {"Pfinale", k.finale}, {"Pprove", k.prove}, {"Pvalide", k.valide},
         {"Pgiricons", k.GiriconsChiave()}, {"Ptipo", k.tipo}});
    QList<int> ids;
    for (const auto &row : r.rows) ids << Intero(row.value(0));
    return ids;
}

// Reads the race and its places with one statement. The outer join returns a row even for a final
// without drivers, so an empty result means that the race doesn't exist. `posti` is zeroed in both
// cases, while `gara` is left alone on failure; its categoria is not read here and stays empty.
bool TDM_batt::LeggiFinale(int num, DatiGara &gara, Posti &posti) {
    const auto r = S().Execute(QStringLiteral("SELECT batt.nFinale, batt.codFinale, batt.cat, batt.descriz, linkBatt.nPilota, "
                                              "linkBatt.idPilota FROM batt LEFT OUTER JOIN linkBatt ON linkBatt.batteria = "
                                              "batt.num AND linkBatt.finale = batt.finale WHERE batt.num = :Pnum AND batt.finale = 1"),
                               {{"Pnum", num}});
    posti.fill(0);
    if (r.IsEmpty()) return false;
    gara = DatiGara{};
    gara.num = num;
    gara.finale = kFinale;
    gara.nFinale = Intero(r.rows[0].value(0));
    gara.codFinale = r.rows[0].value(1).toString();
    gara.cat = Intero(r.rows[0].value(2));
    gara.descriz = r.rows[0].value(3).toString();
    for (const auto &row : r.rows) {
        const int p = Intero(row.value(4));
        // A final without drivers has a NULL place, read as 0 and skipped here; the check also
        // keeps stored places beyond kPosti from writing outside the array.
        if (p >= 1 && p <= kPosti) posti[size_t(p - 1)] = Intero(row.value(5));
    }
    return true;
}

// Replaces the whole line-up, not only the new places, so `posti` must also hold the drivers
// already there. It opens no transaction itself: the delete and the inserts have to run inside the
// caller's, or a failure in between could lose the places.
void TDM_batt::ScriviPosti(int num, int finale, const Posti &posti) {
    Q_resetPiloti.SetParam("Pbatt", num).SetParam("Pfinale", finale);
    Q_resetPiloti.ExecSQL();
    for (int p = 0; p < kPosti; ++p) {
        if (posti[size_t(p)] == 0) continue;
        Q_addPiloti.SetParam("Pbatt", num).SetParam("Pfinale", finale).SetParam("PnPilota", p + 1).SetParam("PidPilota", posti[size_t(p)]);
        Q_addPiloti.ExecSQL();
    }
}

int TDM_batt::ScriviFinale(int cat, int livello, const QString &lettera, const QString &descriz, const QList<int> &piloti) {
    // The number is taken and used inside the caller's transaction, which keeps the lookup and the
    // insert together.
    const int num = MaxNum(kFinale) + 1;
    Q_add.SetParam("Pnum", num)
        .SetParam("Pdescriz", descriz)
        .SetParam("Pcat", cat)
        .SetParam("Pfinale", kFinale)
        .SetParam("PnFinale", livello)
        .SetParam("PcodFinale", lettera);
    Q_add.ExecSQL();
    Posti posti{};
    for (int i = 0; i < piloti.size() && i < kPosti; ++i) posti[size_t(i)] = piloti[i];
    ScriviPosti(num, kFinale, posti);
    for (int id : piloti) ResetNumerato(id);
    return num;
}

// Chooses the source of the missing drivers from the level of this final and the number of level 1
// finals in its category. A single level 1 final is filled from the A and B semifinals; with fewer
// than two such finals, another level takes drivers from the level before; with two or more,
// drivers move up from the next letter. Each path asks for confirmation first, and false covers a
// refusal as well as an error.
bool TDM_batt::CompletaFinale(int num) {
    const int n = s_impo.nPilotiGara;
    try {
        DatiGara f;
        Posti posti;
        if (!LeggiFinale(num, f, posti)) {
            Avviso(Testo(QStringLiteral("racenotfound")), MsgType::Warning);
            return false;
        }
        if (Occupati(posti) >= n) {
            Avviso(Testo(QStringLiteral("IDS_1")), MsgType::Warning);
            return false;
        }
        // COUNT(*) returns one row even when nothing matches, so rows[0] exists.
        const int finali = Intero(
            S().Execute(QStringLiteral("SELECT COUNT(*) FROM batt WHERE finale = 1 AND nFinale = 1 AND cat = :Pcat"), {{"Pcat", f.cat}})
                .rows[0][0]);
        bool fatto = false;
        if (f.nFinale == 1 && finali == 1) {
            if (!Chiedi(Testo(QStringLiteral("MSG_CF")))) return false;
            // Only semifinals with rows in gara appear, the lower race number first. A missing one
            // leaves its number and run count at 0, which also disables the sum option below.
            const auto semi = S().Execute(
                QStringLiteral("SELECT gara.batteria, MAX(gara.prova) AS maxProva FROM gara JOIN batt ON batt.num = gara.batteria "
                               "AND batt.finale = gara.finale WHERE gara.finale = 1 AND batt.nFinale = 2 AND batt.codFinale IN "
                               "('A', 'B') AND batt.cat = :Pcat GROUP BY gara.batteria ORDER BY gara.batteria"),
                {{"Pcat", f.cat}});
            const int semi1 = semi.rows.size() > 0 ? Intero(semi.rows[0].value(0)) : 0;
            const int prove1 = semi.rows.size() > 0 ? Intero(semi.rows[0].value(1)) : 0;
            const int semi2 = semi.rows.size() > 1 ? Intero(semi.rows[1].value(0)) : 0;
            const int prove2 = semi.rows.size() > 1 ? Intero(semi.rows[1].value(1)) : 0;
            SceltaFinale scelta;
            scelta.piloti = n;
            // The sum needs two runs from each semifinal, so it is offered only when both reached
            // run 2. Without a dialog attached, the completion stops here just as on Cancel.
            if (!sceltaFinale || !sceltaFinale(scelta, prove1 >= 2 && prove2 >= 2)) return false;
            fatto = FinaleDaSemifinali(num, f.cat, semi2, semi1, scelta.piloti, scelta);
        } else if (finali < 2) {
            if (!Chiedi(Testo(QStringLiteral("MSGripesca")))) return false;
            // The level before has the higher number: a level 2 final with letter B is filled from
            // the level 3 race with letter B.
            fatto = RipescaPiloti(num, f.cat, f.codFinale, f.nFinale + 1, n);
        } else {
            if (!Chiedi(Testo(QStringLiteral("MSG_BU")))) return false;
            fatto = BumpUp(num, f.cat, f.codFinale, n);
        }
        // The helpers have committed by the time they return true, so the notice refers to stored
        // data.
        if (fatto) dataB_.AccodaWeb(QStringLiteral("batt"), num, 0, kFinale, 0, 0, 0);
        return fatto;
    } catch (const std::exception &e) {
        Avviso(Testo(QStringLiteral("IDS_2")) + QLatin1Char('\n') + MessaggioErrore(e), MsgType::Error);
        return false;
    }
}

bool TDM_batt::FinaleDaSemifinali(int num, int cat, int semi2, int semi1, int piloti, const SceltaFinale &scelta) {
    Q_UNUSED(cat);
    const int d = std::clamp(piloti, 0, kPosti);
    DatiGara f;
    Posti posti;
    if (!LeggiFinale(num, f, posti)) {
        Avviso(Testo(QStringLiteral("racenotfound")), MsgType::Warning);
        return false;
    }
    // Drivers already in the final keep their places, and only the remaining ones are handed out.
    // The result is held at 0 when more places are taken than `piloti` allows.
    const int liberi = std::max(0, d - Occupati(posti));
    struct Riga {
        int id;
        QString lettera;
    };
    std::vector<Riga> classifica;
    const db::Params ps{{"Ps1", semi1}, {"Ps2", semi2}};
    const QString base = QStringLiteral(
        "SELECT gara.nomeid, batt.codFinale FROM gara JOIN batt ON batt.num = gara.batteria AND batt.finale = gara.finale "
        "WHERE gara.finale = 1 AND gara.batteria IN (:Ps1, :Ps2) AND gara.nomeid > 0 ");
    db::Result r;
    if (scelta.somma) {
        // Must run before the SELECT below, which reads the totals it leaves in punti; the
        // semifinal letter travels in notePunti and takes the part codFinale has in the other two
        // queries.
        SommaSemifinali(semi1, semi2, 2);
        r = S().Execute(QStringLiteral("SELECT nomeid, notePunti FROM punti WHERE nomeid > 0 ORDER BY giri DESC, tempo, posiz"));
    } else if (scelta.pioggia) {
        r = S().Execute(base + QStringLiteral("ORDER BY gara.posiz ASC, batt.codFinale ASC"), ps);
    } else {
        r = S().Execute(base + QStringLiteral("ORDER BY gara.giriCC DESC, gara.tTotaleCC ASC, gara.posiz ASC"), ps);
    }
    for (const auto &row : r.rows) classifica.push_back({Intero(row.value(0)), row.value(1).toString()});
    if (classifica.empty()) {
        Avviso(Testo(QStringLiteral("semifinNo")), MsgType::Error);
        return false;
    }
    // Splits the free places into h per semifinal plus `extra` for the best of the rest. With 10
    // free, option 0 gives 4 + 4 + 2, option 1 gives 5 + 5 and option 2 gives 3 + 3 + 4. An odd
    // count rounds up, so 9 free also starts from h = 5 and the loop below stops at the ninth
    // driver. With few places h can reach 0 or less, and then all come in through the extras.
    int h = (liberi + 1) / 2, extra = 0;
    if (scelta.opzione == 0) {
        extra = 2;
        h -= 1;
    } else if (scelta.opzione == 2) {
        extra = 4;
        h -= 2;
    }
    // The walk stops at the free places, so every chosen driver gets one.
    QList<int> scelti;
    int nA = 0, nB = 0, nExtra = 0;
    for (const Riga &x : classifica) {
        if (scelti.size() >= kPosti || scelti.size() >= liberi) break;
        // The ranking may hold a driver once per run; the rows are sorted best first, so the first
        // one decides and later ones are passed over.
        if (scelti.contains(x.id) || Contiene(posti, x.id)) continue;
        // Bound by reference so that the increment reaches the counter of the right semifinal.
        int &quota = x.lettera == QLatin1String("A") ? nA : nB;
        if (quota < h) {
            ++quota;
            scelti << x.id;
        } else if (nExtra < extra) {
            ++nExtra;
            scelti << x.id;
        }
    }
    int k = 0;
    for (int p = 0; p < d && k < scelti.size(); ++p)
        if (posti[size_t(p)] == 0) posti[size_t(p)] = scelti[k++];
    // The best ranked drivers who didn't make the final, at most `d` of them, in order; they form
    // the line-up of the last-chance race if the user wants one.
    QList<int> esclusi;
    for (const Riga &x : classifica) {
        if (esclusi.size() >= kPosti || esclusi.size() >= d) break;
        if (!Contiene(posti, x.id) && !esclusi.contains(x.id)) esclusi << x.id;
    }
    // Asked before the transaction opens, so that the database isn't held while the dialog waits
    // for an answer.
    const bool lcq = Chiedi(Testo(QStringLiteral("IDS_lcq")));
    db::Transaction tr(S());
    // The last-chance race and the completed final are stored together or not at all. It is saved
    // as level 0 without a letter.
    if (lcq) ScriviFinale(f.cat, 0, QString(), QStringLiteral("LCQ"), esclusi);
    ScriviPosti(num, kFinale, posti);
    for (int id : scelti) ResetNumerato(id);
    tr.Commit();
    return true;
}

// Rebuilds punti from scratch with one row per driver: the laps and times of the best two runs
// among the first `prove`, added up. Runs of 12 laps in 300 s and 11 laps in 302 s give 23 laps
// and 602 s. posiz is then numbered within each semifinal.
void TDM_batt::SommaSemifinali(int semi1, int semi2, int prove) {
    db::Session &s = S();
    db::Transaction tr(s);
    s.Execute(QStringLiteral("DELETE FROM punti"));
    for (int semi : {semi1, semi2}) {
        const auto lettera = s.Execute(QStringLiteral("SELECT codFinale FROM batt WHERE num = :Pnum AND finale = 1"), {{"Pnum", semi}});
        const QString cod = lettera.IsEmpty() ? QString() : lettera.rows[0].value(0).toString();
        const auto r = s.Execute(QStringLiteral("SELECT nomeid, giriCC, tTotaleCC FROM gara WHERE batteria = :Pnum AND finale = 1 AND "
                                                "nomeid > 0 AND prova <= :Pprove ORDER BY nomeid, giriCC DESC, tTotaleCC ASC"),
                                 {{"Pnum", semi}, {"Pprove", prove}});
        // -1 means that no driver has been read yet; ids are above 0 by the query, so it can't be
        // mistaken for one.
        int prec = -1, righe = 0, giri = 0;
        double tempo = 0;
        auto scrivi = [&] {
            if (prec < 0) return;
            s.Execute(QStringLiteral("INSERT INTO punti (nomeid, posiz, giri, tempo, notePunti) VALUES (:Pid, 0, :Pgiri, :Ptempo, :Pnote)"),
                      {{"Pid", prec}, {"Pgiri", giri}, {"Ptempo", tempo}, {"Pnote", cod}});
        };
        for (const auto &row : r.rows) {
            const int id = Intero(row.value(0));
            if (id != prec) {
                scrivi();
                prec = id;
                righe = 0;
                giri = 0;
                tempo = 0;
            }
            // Rows come grouped by driver with the best run first, so taking the first two gives
            // the two best. The ORDER BY of the query is needed both for this and for noticing the
            // change of driver.
            if (righe++ < 2) {
                giri += Intero(row.value(1));
                tempo += row.value(2).toDouble();
            }
        }
        // The loop writes a driver only when the next one begins, so the last one is still pending
        // here.
        scrivi();
        // Rows are inserted with posiz 0, which marks those of the semifinal in hand: the first
        // one is already numbered from 1 when the second is processed and isn't touched again.
        const auto numerare = s.Execute(QStringLiteral("SELECT rowid FROM punti WHERE posiz = 0 ORDER BY giri DESC, tempo ASC"));
        int posiz = 0;
        for (const auto &row : numerare.rows)
            s.Execute(QStringLiteral("UPDATE punti SET posiz = :Pposiz WHERE rowid = :Prowid"), {{"Pposiz", ++posiz}, {"Prowid", row.value(0)}});
    }
    tr.Commit();
}

// `condizione` is appended to the WHERE clause as SQL text, with its values passed in `p`. The
// rows are reduced to one per driver and sorted here, not in the query, and at most kPosti ids are
// returned.
QList<int> TDM_batt::ArriviGara(const QString &condizione, const db::Params &p) {
    // Each driver by his best place above 0 over the runs, equal places by laps then time.
    const auto r = S().Execute(QStringLiteral("SELECT gara.nomeid, gara.posiz, gara.giriCC, gara.tTotaleCC FROM gara JOIN batt ON "
                                              "batt.num = gara.batteria AND batt.finale = gara.finale WHERE gara.finale = 1 AND "
                                              "gara.nomeid > 0 AND ") +
                                   condizione,
                               p);
    struct Migliore {
        int posiz, giri;
        double tempo;
        bool operator<(const Migliore &o) const {
            if (posiz != o.posiz) return posiz < o.posiz;
            if (giri != o.giri) return giri > o.giri;
            return tempo < o.tempo;
        }
    };
    QHash<int, Migliore> m;
    QList<int> ordine;
    for (const auto &row : r.rows) {
        const int id = Intero(row.value(0));
        // A place of 0 or NULL becomes INT_MAX so that it sorts behind real ones: a driver with
        // places 0 and 4 counts as fourth, and one without any place goes to the end, ordered by
        // laps and time.
        const Migliore c{Intero(row.value(1)) > 0 ? Intero(row.value(1)) : INT_MAX, Intero(row.value(2)), row.value(3).toDouble()};
        const auto it = m.find(id);
        if (it == m.end()) {
            m.insert(id, c);
            ordine << id;
        } else if (c < *it) {
            *it = c;
        }
    }
    // `ordine` holds the ids in the order first read, and the stable sort keeps it for drivers
    // equal in place, laps and time.
    std::stable_sort(ordine.begin(), ordine.end(), [&](int a, int b) { return m[a] < m[b]; });
    return ordine.mid(0, kPosti);
}

// Shared last step of RipescaPiloti and BumpUp: puts the arrivals, best first, into the free
// places from the lowest up. With n = 10 and places 1 to 8 taken, the first two arrivals get 9 and
// 10 and the others are left out.
bool TDM_batt::Completa(int num, const QList<int> &arrivi, int piloti) {
    DatiGara f;
    Posti posti;
    LeggiFinale(num, f, posti);
    if (arrivi.isEmpty()) {
        Avviso(Testo(QStringLiteral("racenotfound")), MsgType::Warning);
        return false;
    }
    // One arrival already in the final refuses the whole completion, before anything is written.
    for (int id : arrivi)
        if (Contiene(posti, id)) {
            Avviso(Testo(QStringLiteral("driverpresent")), MsgType::Error);
            return false;
        }
    const int n = std::clamp(piloti, 0, kPosti);
    int k = 0;
    QList<int> messi;
    for (int p = 0; p < n && k < arrivi.size(); ++p)
        if (posti[size_t(p)] == 0) messi << (posti[size_t(p)] = arrivi[k++]);
    db::Transaction tr(S());
    ScriviPosti(num, kFinale, posti);
    for (int id : messi) ResetNumerato(id);
    tr.Commit();
    return true;
}

bool TDM_batt::RipescaPiloti(int num, int cat, const QString &lettera, int livelloPrec, int piloti) {
    try {
        const QList<int> arrivi = ArriviGara(QStringLiteral("batt.cat = :Pcat AND batt.nFinale = :Plivello AND batt.codFinale = :Plettera"),
                                             {{"Pcat", cat}, {"Plivello", livelloPrec}, {"Plettera", lettera}});
        return Completa(num, arrivi, piloti);
    } catch (const std::exception &e) {
        Avviso(Testo(QStringLiteral("IDS_2")) + MessaggioErrore(e), MsgType::Error);
        return false;
    }
}

bool TDM_batt::BumpUp(int num, int cat, const QString &lettera, int piloti) {
    try {
        if (lettera.isEmpty()) throw std::runtime_error("the final has no letter");
        // The next letter by character code, taken from the first character alone: final A is
        // filled from race B.
        const QString seguente(QChar(lettera[0].unicode() + 1));
        const QList<int> arrivi =
            ArriviGara(QStringLiteral("batt.cat = :Pcat AND batt.codFinale = :Plettera"), {{"Pcat", cat}, {"Plettera", seguente}});
        return Completa(num, arrivi, piloti);
    } catch (const std::exception &e) {
        Avviso(Testo(QStringLiteral("IDS_2")) + MessaggioErrore(e), MsgType::Error);
        return false;
    }
}

bool TDM_batt::CreaSuperpole(int cat, int piloti, const ChiaveClassifica &k) {
    const int n = std::clamp(piloti, 1, kPosti);
    bool fatto = false;
    try {
        const QList<int> classifica = LeggiClassifica(dataB_, k);
        // Skips the drivers who go straight to the final and takes the next n: with 4 direct and n
        // = 6, those ranked 5th to 10th. A negative setting counts as 0.
        const QList<int> scelti = classifica.mid(std::max(0, s_impo.xcFinaleDiretta), n);
        {
            db::Transaction tr(S());
            // Stored as level -1 without a letter, named by FormGen when that form exists.
            ScriviFinale(cat, -1, QString(), FormGen ? FormGen->NomeFinale(-1) : QStringLiteral("Superpole"), scelti);
            tr.Commit();
        }
        // Set after the commit and before the message, so a failure while showing it still reports
        // the race as stored.
        fatto = true;
        Avviso(Testo(QStringLiteral("opDone")) + QLatin1Char('\n') +
                   Testo(QStringLiteral("IDS_superpole")).replace(QStringLiteral("%d"), QString::number(n)),
               MsgType::Information);
    } catch (const std::exception &) {
        dataB_.ErroreInterno(201, QStringLiteral("Internal error in building race!"));
    }
    return fatto;
}

}  // namespace corvane::manager
