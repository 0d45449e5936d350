/*
 * Works out in which order the drivers of a race start. ChooseStartOrderSource picks the rule from
 * the request, the shared readers fetch entries, earlier results or lap pairs, and one function
 * per program applies them. The Manager function lists driver numbers by starting place, whereas
 * the Time function writes the place into each driver's slot. Both handle 20 places and catch
 * database errors themselves. The pair ranking goes through a work table whose old rows are
 * deleted on each run.
 */
#include "manager/core/db/OrdinaPartenza.h"

#include <algorithm>
#include <map>

namespace corvane {

namespace {

// Two hours as a fraction of a day, the unit of the lap times. It is the handicap for a lap that
// has no following lap to pair with.
constexpr double kDueOre = 2.0 / 24.0;

// The outer joins below can deliver NULL for a driver without an entry; it becomes 0, which the
// callers treat as no place.
int Intero(const QVariant &v) { return v.isNull() ? 0 : v.toInt(); }

}  // namespace

// The order of the tests decides: nFinale -1 wins over everything else. A first run has no earlier
// run to draw on, so only startOrder 2 passes there, because the pair ranking can fall back on
// practice. With startOrder 1, run 1 gives Identity and run 3 gives Results, read from run 2.
StartOrderSource ChooseStartOrderSource(const StartOrderRequest &r, StartOrderProgram program) {
    if (r.nFinale == -1) return StartOrderSource::Superpole;
    if (r.prova < 1 || r.finale == 1 || (r.prova == 1 && r.startOrder != 2)) return StartOrderSource::Identity;
    switch (r.startOrder) {
    case 0: return program == StartOrderProgram::Manager ? StartOrderSource::Entry : StartOrderSource::Identity;
    case 1: return StartOrderSource::Results;
    case 2: return StartOrderSource::BestPairs;
    case 3: return StartOrderSource::AllResults;
    default: return StartOrderSource::Identity;
    }
}

QStringList StartOrderDriversSql(bool descending) {
    return {QStringLiteral("SELECT * FROM batt"),
            QStringLiteral("JOIN linkBatt ON linkBatt.batteria = batt.num AND linkBatt.finale = batt.finale"),
            QStringLiteral("WHERE linkBatt.batteria = :Pbatteria AND linkBatt.finale = :Pfinale"),
            descending ? QStringLiteral("ORDER BY linkBatt.nPilota DESC") : QStringLiteral("ORDER BY linkBatt.nPilota ASC")};
}

std::vector<RaceDriver> ReadRaceDrivers(db::Session &s, int batteria, int finale, bool descending) {
    const db::Result res = s.Execute(StartOrderDriversSql(descending).join(QLatin1Char('\n')),
                                     {{QStringLiteral("Pbatteria"), batteria}, {QStringLiteral("Pfinale"), finale}});
    // The query selects every column of both tables, so positions depend on the schema and the
    // columns are looked up by name.
    const int cp = res.ColumnIndex(QStringLiteral("nPilota")), ci = res.ColumnIndex(QStringLiteral("idPilota"));
    std::vector<RaceDriver> out;
    for (const auto &row : res.rows) out.push_back({Intero(row.value(cp)), Intero(row.value(ci))});
    return out;
}

// Returns each driver once, best result first: more laps win, then the shorter time. Binding -1 as
// the run switches the run filter off, otherwise only the run before the requested one is read.
std::vector<StartResult> ReadPreviousResults(db::Session &s, const StartOrderRequest &r, bool allRuns) {
    const db::Result res = s.Execute(
        QStringLiteral("SELECT gara.batteria, gara.prova, gara.finale, gara.giriCC, gara.tTotaleCC, gara.nomeid, linkBatt.nPilota FROM gara\n"
                       "LEFT OUTER JOIN linkBatt ON gara.batteria = linkBatt.batteria AND gara.finale = linkBatt.finale AND gara.nomeid = linkBatt.idPilota\n"
                       "LEFT OUTER JOIN nomi ON gara.nomeid = nomi.idx\n"
                       "WHERE nomi.pres = true AND nomi.idx > 0\n"
                       "AND gara.batteria = :Pbatteria AND (gara.prova = :Pprova OR :Pprova = -1) AND gara.finale = :Pfinale\n"
                       "ORDER BY gara.giriCC DESC, gara.tTotaleCC ASC"),
        {{QStringLiteral("Pbatteria"), r.batteria},
         {QStringLiteral("Pprova"), allRuns ? -1 : r.prova - 1},
         {QStringLiteral("Pfinale"), r.finale}});
    std::vector<StartResult> out;
    for (const auto &row : res.rows) {
        const int id = Intero(row.value(5));
        // Over several runs a driver has several rows. They arrive best first, so keeping the
        // first is enough: 14 laps in run 2 beat 12 laps in run 1.
        if (std::any_of(out.begin(), out.end(), [&](const StartResult &x) { return x.nomeid == id; })) continue;
        out.push_back({id, Intero(row.value(6))});
    }
    return out;
}

// Ranks drivers by their fastest sum of two successive laps. hadLaps tells the caller whether
// there was anything to rank; when it is false the returned list is empty and the callers use the
// plain order.
std::vector<int> ComputeBestPairOrder(db::Session &s, const StartOrderRequest &r, const QString &workTable, bool &hadLaps) {
    hadLaps = false;
    // A table name cannot be bound as a parameter, so it is quoted and put into the statement
    // text.
    const QString work = db::QuoteId(workTable);
    // Emptying, filling and reading the work table form one unit, so no half-filled ranking is
    // committed.
    db::Transaction tr(s);
    s.Execute(QStringLiteral("DELETE FROM %1").arg(work));
    const QString giri = QStringLiteral(
        "SELECT giri.tempo, giri.idxPilota, giri.nGiro, giri.prova, nomi.cat, nomi.pres FROM giri\n"
        "LEFT OUTER JOIN nomi ON nomi.idx = giri.idxPilota\n"
        "WHERE nomi.pres = true AND nomi.idx > 0\n");
    db::Result laps;
    // Apart from the first run of a heat, the laps come from the previous run of the same race.
    if (r.finale != 0 || r.prova != 1) {
        laps = s.Execute(giri + QStringLiteral("AND giri.tempo > 0 AND giri.batteria = :Pbatteria AND giri.prova = :Pprova "
                                               "AND giri.finale = :Pfinale\nORDER BY giri.idxPilota, giri.nGiro"),
                         {{QStringLiteral("Pbatteria"), r.batteria},
                          {QStringLiteral("Pprova"), r.prova - 1},
                          {QStringLiteral("Pfinale"), r.finale}});
    } else {
        // First run of a heat: the last classified practice run, over every practice session.
        const db::Result ultima = s.Execute(QStringLiteral("SELECT MAX(prova) AS ultima, finale FROM gara\n"
                                                           "WHERE finale = :Pfinale AND flClass = true\nGROUP BY finale"),
                                            {{QStringLiteral("Pfinale"), 2}});
        // Without a classified practice run laps stays empty and the function ends below as for a
        // race without laps. Otherwise the laps are narrowed to the category instead of the heat.
        if (!ultima.IsEmpty())
            laps = s.Execute(giri + QStringLiteral("AND giri.tempo > 0 AND giri.prova = :Pprova AND giri.finale = :Pfinale "
                                                   "AND nomi.cat = :Pcat\nORDER BY giri.idxPilota, giri.nGiro"),
                             {{QStringLiteral("Pprova"), Intero(ultima.Value(QStringLiteral("ultima")))},
                              {QStringLiteral("Pfinale"), 2},
                              {QStringLiteral("Pcat"), r.cat}});
    }
    if (laps.IsEmpty()) {
        // Committed although nothing was ranked, so that the emptied table stays empty.
        tr.Commit();
        return {};
    }
    hadLaps = true;
    const QString ins = QStringLiteral("INSERT INTO %1 (nomeid, tempo, giri) VALUES (:Pnomeid, :Ptempo, :Pgiri)").arg(work);
    size_t i = 0;
    // Each round handles one driver, rows i to j - 1. This needs the sorting by driver in both
    // queries; unsorted rows would break a driver into several groups and lose pairs.
    while (i < laps.rows.size()) {
        const int pilota = Intero(laps.rows[i].value(1));
        size_t j = i;
        while (j < laps.rows.size() && Intero(laps.rows[j].value(1)) == pilota) ++j;
        for (size_t k = i; k < j; ++k) {
            const double t = laps.rows[k].value(0).toDouble();
            // Laps of 60, 58 and 59 s give 118 s, 117 s and, for the last, 59 s plus two hours. A
            // driver with a single lap is thus still ranked, but behind normal pairs. Neighbours
            // are taken among laps with a positive time, since the query drops the others.
            const double tempo = k + 1 < j ? t + laps.rows[k + 1].value(0).toDouble() : t + kDueOre;
            s.Execute(ins, {{QStringLiteral("Pnomeid"), pilota},
                            {QStringLiteral("Ptempo"), tempo},
                            {QStringLiteral("Pgiri"), static_cast<int>(k - i + 1)}});
        }
        i = j;
    }
    const db::Result ordine = s.Execute(QStringLiteral("SELECT nomeid, tempo FROM %1\nORDER BY tempo ASC").arg(work));
    tr.Commit();
    std::vector<int> out;
    for (const auto &row : ordine.rows) {
        const int id = Intero(row.value(0));
        // A driver appears once per lap, sorted by time, so the first appearance is the best pair
        // and later ones are ignored.
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
    return out;
}

// ---------------------------------------------------------------- management program

namespace {

bool InLista(const std::array<int, 20> &l, int v) { return std::find(l.begin(), l.end(), v) != l.end(); }

// Gives each empty place the highest number so far plus one, searched again every time because the
// last filled place raises it. A list starting 3, 1 goes on with 4, 5, 6; an all-zero list becomes
// 1 to 20.
void RiempiVuoti(std::array<int, 20> &lista) {
    for (int &e : lista)
        if (e == 0) e = *std::max_element(lista.begin(), lista.end()) + 1;
}

}  // namespace

void OrdinaPartenzaManager(db::Session &s, std::array<int, 20> &lista, const StartOrderRequest &r) {
    // The plain order is set first, so Identity, a ranking without laps and an error in one of the
    // shared readers can all simply leave it standing.
    for (int k = 0; k < 20; ++k) lista[static_cast<size_t>(k)] = k + 1;
    try {
        const StartOrderSource src = ChooseStartOrderSource(r, StartOrderProgram::Manager);
        switch (src) {
        case StartOrderSource::Identity: return;
        case StartOrderSource::Superpole:
        case StartOrderSource::Entry: {
            // Superpole starts in descending driver number, Entry in ascending. The read comes
            // before the list is zeroed, so a failing query does not destroy the plain order.
            const auto piloti = ReadRaceDrivers(s, r.batteria, r.finale, src == StartOrderSource::Superpole);
            lista.fill(0);
            size_t n = 0;
            for (const auto &p : piloti)
                if (n < 20) lista[n++] = p.nPilota;
            RiempiVuoti(lista);
            return;
        }
        case StartOrderSource::Results:
        case StartOrderSource::AllResults: {
            const auto risultati = ReadPreviousResults(s, r, src == StartOrderSource::AllResults);
            lista.fill(0);
            size_t n = 0;
            // A result without an entry carries number 0. It is skipped by the InLista test,
            // because an unfilled place still holds 0 as long as n is below 20. Places left over
            // stay 0 here, unlike in the case above.
            for (const auto &x : risultati)
                if (n < 20 && !InLista(lista, x.nPilota)) lista[n++] = x.nPilota;
            return;
        }
        case StartOrderSource::BestPairs: {
            bool giri = false;
            const auto ordine = ComputeBestPairOrder(s, r, QStringLiteral("puntiABC"), giri);
            if (!giri) return;
            lista.fill(0);
            const db::Result batt = s.Execute(
                QStringLiteral("SELECT batt.num, batt.finale, linkBatt.nPilota, linkBatt.idPilota FROM batt\n"
                               "LEFT OUTER JOIN linkBatt ON batt.num = linkBatt.batteria AND batt.finale = linkBatt.finale\n"
                               "WHERE batt.num = :Pbatteria AND batt.finale = :Pfinale\nORDER BY linkBatt.nPilota"),
                {{QStringLiteral("Pbatteria"), r.batteria}, {QStringLiteral("Pfinale"), r.finale}});
            size_t n = 0;
            // The ranking holds driver ids but the list wants numbers within the race, so each id
            // is translated through its row; ids not entered in this race find none.
            for (int id : ordine)
                for (const auto &row : batt.rows)
                    if (Intero(row.value(3)) == id && n < 20) {
                        const int posto = Intero(row.value(2));
                        if (posto > 0 && !InLista(lista, posto)) lista[n++] = posto;
                        break;
                    }
            // Drivers without a ranked lap follow in ascending number, each in the first place
            // still 0. An entry row that joined to no driver has number 0 and is passed over.
            for (const auto &row : batt.rows) {
                const int posto = Intero(row.value(2));
                if (posto <= 0 || InLista(lista, posto)) continue;
                auto vuoto = std::find(lista.begin(), lista.end(), 0);
                if (vuoto == lista.end()) break;
                *vuoto = posto;
            }
            return;
        }
        }
    } catch (const db::DbError &) {
        // nothing is reported; the list keeps what it holds
    }
}

// ---------------------------------------------------------------- timing program

void OrdinaPartenzaTime(db::Session &s, std::array<StartSlot, 20> &posti, const StartOrderRequest &r) {
    // Sets ordPartenza only; posiz keeps its value, whereas assegna writes both.
    auto identita = [&] {
        for (int i = 0; i < 20; ++i) posti[static_cast<size_t>(i)].ordPartenza = i + 1;
    };
    // From here on 0 means not yet placed. The helpers below test for it, so this must run before
    // the first assegna.
    auto azzera = [&] {
        for (auto &sl : posti) sl.ordPartenza = 0;
    };
    // Shared by the helpers that place slots, so ranked drivers and the remainder are numbered
    // without a gap.
    int prossimo = 1;
    auto assegna = [&](StartSlot &sl) {
        sl.ordPartenza = prossimo;
        sl.posiz = prossimo;
        ++prossimo;
    };
    auto resto = [&] {
        for (auto &sl : posti)
            if (sl.ordPartenza == 0) assegna(sl);
    };
    // Places the first unplaced slot of the driver; an id that has no such slot changes nothing
    // and uses up no number.
    auto perPilota = [&](int id) {
        for (auto &sl : posti)
            if (sl.idPilota == id && sl.ordPartenza == 0) {
                assegna(sl);
                return;
            }
    };
    try {
        const StartOrderSource src = ChooseStartOrderSource(r, StartOrderProgram::Time);
        switch (src) {
        // The chooser never gives Entry for this program; the label shares the plain order.
        case StartOrderSource::Identity:
        case StartOrderSource::Entry: identita(); return;
        case StartOrderSource::Superpole: {
            const auto piloti = ReadRaceDrivers(s, r.batteria, r.finale, true);
            azzera();
            for (const auto &p : piloti) perPilota(p.idPilota);
            resto();
            return;
        }
        case StartOrderSource::Results:
        case StartOrderSource::AllResults: {
            const auto risultati = ReadPreviousResults(s, r, src == StartOrderSource::AllResults);
            azzera();
            // nPilota counts from 1, so number 5 means posti[4]; the range test also drops the 0
            // of a result without an entry. If results name 3 and then 1, slot 3 starts first and
            // slot 1 second, and resto gives slot 2 third and slot 4 fourth.
            for (const auto &x : risultati)
                if (x.nPilota >= 1 && x.nPilota <= 20 && posti[static_cast<size_t>(x.nPilota - 1)].ordPartenza == 0)
                    assegna(posti[static_cast<size_t>(x.nPilota - 1)]);
            resto();
            return;
        }
        case StartOrderSource::BestPairs: {
            bool giri = false;
            const auto ordine = ComputeBestPairOrder(s, r, QStringLiteral("puntiTime"), giri);
            // No laps to rank: the slots have not been zeroed yet and get the plain order.
            if (!giri) {
                identita();
                return;
            }
            azzera();
            for (int id : ordine) perPilota(id);
            resto();
            return;
        }
        }
    } catch (const db::DbError &) {
        // Falls back to the plain order and, unlike identita, sets posiz too, so both fields agree
        // after an error.
        for (int i = 0; i < 20; ++i) {
            posti[static_cast<size_t>(i)].ordPartenza = i + 1;
            posti[static_cast<size_t>(i)].posiz = i + 1;
        }
    }
}

}  // namespace corvane
