// The settings dialog's new meeting killed at several moments: the meeting is wholly the old
// one or wholly the new one, and the new one never lists the old automatic backups.
#include "manager/core/Impostazioni.h"
#include "manager/core/dbtools/DatiBackup.h"
#include "platform/db/Backup.h"
#include "tests/manager/core/OperazioneUccisa.h"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

class NuovaGaraKilled : public OperazioneUccisa {};

// Fills a model meeting, lets the command run to its end to learn the old and the new state, then
// repeats it with a kill at each chosen moment and asks which of the two states is found.
TEST_F(NuovaGaraKilled, MeetingIsWhollyOldOrWhollyNew) {
    {
        auto dataB = AvviaModello();
        db::Session &s = dataB->DBDatabase1();
        // One transaction holds the thousands of inserts; it is committed before the backups are
        // written from the same session.
        db::Transaction tr(s);
        // transponder 500 is rented: the start makes transpRic from the series
        s.Execute("INSERT INTO impostaTranspGen (idx, serie1, serie2, serie3, serie4, serie5, serie6) "
                  "VALUES (1, 500, 0, 0, 0, 0, 0)");
        // Every tenth driver carries the rented 500 as second transponder, 150 of the 1500, so the
        // later count of zero proves a real release.
        for (int i = 1; i <= 1500; ++i) {
            s.Execute("INSERT INTO nomi (cognome, pres, pagato, numerato, transp, transp2) VALUES (:c, 1, 1, 1, :t, :t2)",
                      {{"c", QString("Pilota%1").arg(i)}, {"t", 1000 + i}, {"t2", i % 10 ? 0 : 500}});
            s.Execute("INSERT INTO giri (batteria, prova, finale, idxPilota, nGiro, tempo) VALUES (1, 1, 0, :p, 1, 0.0003)",
                      {{"p", i}});
            s.Execute("INSERT INTO gara (batteria, prova, finale, nomeid, giri) VALUES (1, 1, 0, :p, 12)", {{"p", i}});
        }
        for (int b = 1; b <= 40; ++b) {
            s.Execute("INSERT INTO batt (num, finale, cat, descriz) VALUES (:b, 0, 1, 'Batteria')", {{"b", b}});
            s.Execute("INSERT INTO orari (batteria, finale, orario) VALUES (:b, 0, 46000.5)", {{"b", b}});
            s.Execute("INSERT INTO toWeb (batteria, prova, finale) VALUES (:b, 1, 0)", {{"b", b}});
        }
        s.Execute("INSERT INTO classif DEFAULT VALUES");
        ScriviImpoOErrore(s, "titolo", "Trofeo");
        ScriviImpoOErrore(s, "titolo2", "Seconda prova");
        ScriviImpoOErrore(s, "webStato", "1");
        ScriviImpoOErrore(s, "webId", "77");
        tr.Commit();
        // The leading A marks a backup as automatic: two of them here, and one manual that has to
        // outlive the command.
        db::BackupTables(s, modello + "A2512202490503.bkp", {"cat"}, "auto 1");
        db::BackupTables(s, modello + "A2512202490603.bkp", {"cat"}, "auto 2");
        db::BackupTables(s, modello + "2512202490503.bkp", {"cat"}, "manual");
    }
    // toWeb is compared as well, because a new meeting empties it too.
    const QStringList tabelle = TabelleBackup() + QStringList{"toWeb"};
    const Stati st = PrimaEDopo("nuovagara", tabelle);
    ASSERT_TRUE(st.tutto.finito);
    {
        // The complete run must really give a new meeting: if old and new were alike, the
        // comparison after a kill would prove nothing.
        auto s = Apri(FileDatabase());
        EXPECT_EQ(LeggiImpo(*s, "titolo", "?"), "");
        EXPECT_EQ(LeggiImpo(*s, "webStato", ""), "0");
        EXPECT_EQ(s->Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 0);
        EXPECT_EQ(s->Execute("SELECT COUNT(*) FROM nomi WHERE transp2 = 500").rows[0][0].toInt(), 0);
    }
    EXPECT_TRUE(LeggiBackup(Cartella()).automatici.isEmpty());
    const std::vector<long> momenti = Momenti(st.tutto.elenco, {"DELETE FROM giri"}, 3);
    ASSERT_GE(momenti.size(), 4u);
    for (const long m : momenti) {
        SCOPED_TRACE(Momento(st.tutto, m));
        Esegui("nuovagara", m);
        const QString ora = PrimaODopo(st, tabelle);
        const ElencoBackup elenco = LeggiBackup(Cartella());
        EXPECT_EQ(elenco.manuali.size(), 1);
        // The check goes one way only. The automatic backups are deleted before the reset, so a
        // kill in between may leave the old meeting without them, but a new meeting must not list
        // them.
        if (ora == st.dopo) EXPECT_TRUE(elenco.automatici.isEmpty());
    }
}

}  // namespace
