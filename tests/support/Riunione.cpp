/*
 * Builds the meeting with set-based SQL: a temporary table of consecutive integers is filled
 * first, and the inserts take their rows from it by arithmetic on those integers. Order matters,
 * since results are derived from the seats in linkBatt, laps from the results, and the second-loop
 * tables are copies of the first. The same sizes always give the same rows.
 */
#include "tests/support/Riunione.h"

#include "platform/db/Schema.h"

#include <algorithm>

namespace corvane::test {

void ScriviRiunione(db::Session &s, const Riunione &r) {
    // The sequence must reach the largest count any insert filters on: for the club max(60, 15, 6,
    // 40, 20) = 60. Categories are left out, as there are 15 only from 300 drivers up and 3
    // otherwise.
    const int massimo = std::max({r.piloti, r.Gare(), r.prove, r.giriPerProva, r.postiPerGara});
    const db::Params p{{QStringLiteral("Ppiloti"), r.piloti},     {QStringLiteral("Pgare"), r.Gare()},
                       {QStringLiteral("Pcat"), r.Categorie()},   {QStringLiteral("Pprove"), r.prove},
                       {QStringLiteral("Pgiri"), r.giriPerProva}, {QStringLiteral("Pposti"), r.postiPerGara},
                       {QStringLiteral("Ploop2"), r.GareLoop2()}, {QStringLiteral("Pmax"), massimo}};
    auto esegui = [&](const char *sql) { s.Execute(QString::fromLatin1(sql), p); };
    db::Transaction tr(s);
    esegui("DROP TABLE IF EXISTS Memory.seqRiunione");
    esegui("CREATE TABLE Memory.seqRiunione (i INTEGER PRIMARY KEY)");
    esegui("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :Pmax) "
           "INSERT INTO Memory.seqRiunione (i) SELECT i FROM n");
    esegui("INSERT INTO cat (num, descriz, ordProg, limite) SELECT i, 'Cat ' || i, i, 0 FROM Memory.seqRiunione WHERE i <= :Pcat");
    esegui("INSERT INTO nomi (idx, nome, cognome, naz, cat, pres, transp, transp2, numGara, unisci, dividi) "
           "SELECT i, 'Nome' || i, 'Cognome' || i, 'ITA', (i - 1) % :Pcat + 1, true, 100000 + i, 0, i, 0, 0 "
           "FROM Memory.seqRiunione WHERE i <= :Ppiloti");
    // Integer division and remainder turn race i into its key: race 5 gives num 2, finale 1, and
    // so nFinale 1 and code 'A'.
    esegui("INSERT INTO batt (num, descriz, finale, cat, nFinale, inUso, codFinale, ordine) "
           "SELECT (i - 1) / 3 + 1, 'Gara ' || i, (i - 1) % 3, (i - 1) % :Pcat + 1, "
           "CASE WHEN (i - 1) % 3 = 1 THEN 1 ELSE 0 END, false, CASE WHEN (i - 1) % 3 = 1 THEN 'A' ELSE '' END, i "
           "FROM Memory.seqRiunione WHERE i <= :Pgare");
    // Seats are dealt round the driver list: with 60 drivers and 20 places, race 4 place 1 is (3 *
    // 20 + 0) % 60 + 1 = driver 1 again. More places than drivers would seat someone twice in a
    // race.
    esegui("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) "
           "SELECT (g.i - 1) / 3 + 1, (g.i - 1) % 3, p.i, ((g.i - 1) * :Pposti + p.i - 1) % :Ppiloti + 1 "
           "FROM Memory.seqRiunione g, Memory.seqRiunione p WHERE g.i <= :Pgare AND p.i <= :Pposti");
    // Each race takes a block of :Pprove slots, so no two runs share a time: with 6 runs, race 1
    // has slots 7 to 12 and race 2 starts at 13. The decoder insert repeats this expression and
    // must stay equal to it.
    esegui("INSERT INTO orari (batteria, finale, orario) "
           "SELECT (g.i - 1) / 3 + 1, (g.i - 1) % 3, 46000.375 + (g.i * :Pprove + m.i) * 0.004 "
           "FROM Memory.seqRiunione g, Memory.seqRiunione m WHERE g.i <= :Pgare AND m.i <= :Pprove");
    esegui("INSERT INTO decoder (batteria, prova, finale, data, firstPass, tStartPass) "
           "SELECT (g.i - 1) / 3 + 1, m.i, (g.i - 1) % 3, 46000.375 + (g.i * :Pprove + m.i) * 0.004, 1, 0 "
           "FROM Memory.seqRiunione g, Memory.seqRiunione m WHERE g.i <= :Pgare AND m.i <= :Pprove");
    // One row per seat and run, with milliseconds divided into fractions of a day. Totals grow
    // with the place, in step with posiz: over 40 laps, place 1 takes 1,240,097 ms and place 2
    // takes 1,240,194.
    esegui("INSERT INTO gara (batteria, prova, finale, pilota, nomeid, giri, posiz, tTotale, giriCC, tTotaleCC, tMeglio, "
           "nMeglio, punti, corrTempo, corrGiri, data, typStart, tGiriCons, flClass, durata, tkpausa) "
           "SELECT L.batteria, m.i, L.finale, L.nPilota - 1, L.idPilota, :Pgiri, L.nPilota, "
           "(:Pgiri * 31000.0 + L.nPilota * 97) / 86400000.0, :Pgiri, (:Pgiri * 31000.0 + L.nPilota * 97) / 86400000.0, "
           "(30000.0 + L.nPilota * 7) / 86400000.0, 2, 0, '', '', 46000.375 + m.i * 0.004, 0, 0, true, 0.0035, 0 "
           "FROM linkBatt L, Memory.seqRiunione m WHERE m.i <= :Pprove");
    // The remainder keeps laps between 30,000 and 34,999 ms; pilota 0 on lap 1 gets 30,011.
    esegui("INSERT INTO giri (batteria, prova, finale, nGiro, idxPilota, tempo, tipo, hits, strength, trVolt, trTemp, trCarId) "
           "SELECT G.batteria, G.prova, G.finale, n.i, G.nomeid, (30000.0 + (G.pilota * 37 + n.i * 11) % 5000) / 86400000.0, "
           "0, 5, 90, -1, -1, 0 FROM gara G, Memory.seqRiunione n WHERE n.i <= :Pgiri");
    // The filter turns the key back into the race number: batteria 2, finale 1 is race 5. SELECT *
    // needs both tables to have the same columns in the same order.
    esegui("INSERT INTO gara2 SELECT * FROM gara WHERE (batteria - 1) * 3 + finale + 1 <= :Ploop2");
    esegui("INSERT INTO decoder2 SELECT * FROM decoder WHERE (batteria - 1) * 3 + finale + 1 <= :Ploop2");
    esegui("INSERT INTO giri2 SELECT * FROM giri WHERE (batteria - 1) * 3 + finale + 1 <= :Ploop2");
    esegui("DROP TABLE Memory.seqRiunione");
    tr.Commit();
    // Runs after the commit and names every table filled above; a table added there belongs here
    // too.
    db::UpdateStatistics(s, {QStringLiteral("nomi"), QStringLiteral("cat"), QStringLiteral("batt"), QStringLiteral("linkBatt"),
                             QStringLiteral("orari"), QStringLiteral("decoder"), QStringLiteral("decoder2"),
                             QStringLiteral("gara"), QStringLiteral("gara2"), QStringLiteral("giri"), QStringLiteral("giri2")});
}

}  // namespace corvane::test
