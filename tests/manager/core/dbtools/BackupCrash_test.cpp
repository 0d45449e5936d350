// Restore and backups killed at several moments: the meeting is wholly the old one or wholly
// the restored one, and an unfinished backup is never listed and is cleared away with every
// file beside it.
#include "manager/core/db/Impostazioni.h"
#include "manager/core/dbtools/FormBackup.h"
#include "platform/db/Backup.h"
#include "tests/manager/core/OperazioneUccisa.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

QStringList TabelleFirma() { return TabelleBackup() + QStringList{"toWeb"}; }

// Drivers, categories and laps of a meeting named `titolo`: `n` rows each, told apart by `seme`.
void Riempi(db::Session &s, const QString &titolo, int n, int seme) {
    db::Transaction tr(s);
    s.Execute("DELETE FROM nomi");
    s.Execute("DELETE FROM cat");
    s.Execute("DELETE FROM giri");
    s.Execute("DELETE FROM batt");
    for (int i = 1; i <= n; ++i) {
        s.Execute("INSERT INTO nomi (cognome, nome, cat, transp, pres) VALUES (:c, :n, :k, :t, 1)",
                  {{"c", QString("Cognome%1_%2").arg(seme).arg(i)}, {"n", "N"}, {"k", i % 7}, {"t", seme * 100000 + i}});
        s.Execute("INSERT INTO giri (batteria, prova, finale, idxPilota, nGiro, tempo) VALUES (1, 1, 0, :p, :g, :t)",
                  {{"p", i}, {"g", i % 30}, {"t", 0.0003 * seme + i * 1e-6}});
    }
    for (int k = 0; k < 7; ++k)
        s.Execute("INSERT INTO cat (descriz, ordProg) VALUES (:d, :o)", {{"d", QString("Cat%1_%2").arg(seme).arg(k)}, {"o", k}});
    s.Execute("INSERT INTO batt (num, finale, cat, descriz) VALUES (1, 0, 1, :d)", {{"d", titolo}});
    ScriviImpoOErrore(s, "titolo", titolo);
    tr.Commit();
}

class BackupKilled : public OperazioneUccisa {};

TEST_F(BackupKilled, RestoreLeavesTheOldMeetingOrTheWholeRestoredOne) {
    QString file;
    {
        auto dataB = AvviaModello();
        db::Session &s = dataB->DBDatabase1();
        Riempi(s, "Nel backup", 2000, 1);
        file = GestioneBackup(*dataB).BackupManuale("x", Now());
        {
            // written by an older version: its drivers need the upgrade after the restore
            db::LocalSession b;
            b.Open(file);
            b.WriteStamp("nomi", 5, 1);
        }
        Riempi(s, "Corrente", 1500, 2);
        for (int i = 0; i < 50; ++i) s.Execute("INSERT INTO toWeb (batteria, prova, finale) VALUES (1, 1, 0)");
        s.Execute("INSERT INTO classif DEFAULT VALUES");
        ScriviImpoOErrore(s, "webStato", "1");
        ScriviImpoOErrore(s, "webId", "12");
    }
    // the backup's copy in the child's folder
    const QString op = "ripristino=" + radice + "/figlio/data/Ostrabel/Corvane5/" + QFileInfo(file).fileName();
    const Stati st = PrimaEDopo(op, TabelleFirma());
    ASSERT_TRUE(st.tutto.finito);
    {
        auto s = Apri(FileDatabase());
        EXPECT_EQ(LeggiImpo(*s, "titolo", ""), "Nel backup");
        EXPECT_EQ(LeggiImpo(*s, "webStato", ""), "0");
        EXPECT_EQ(LeggiImpo(*s, "webId", ""), "0");
        EXPECT_EQ(s->Execute("SELECT COUNT(*) FROM toWeb").rows[0][0].toInt(), 0);
        EXPECT_EQ(s->ReadStamp("nomi"), (db::TableStamp{5, 5}));
    }
    const std::vector<long> momenti = Momenti(st.tutto.elenco, {"DROP TABLE"}, 3);
    ASSERT_GE(momenti.size(), 4u);
    for (const long m : momenti) {
        SCOPED_TRACE(Momento(st.tutto, m));
        Esegui(op, m);
        PrimaODopo(st, TabelleFirma());
    }
}

TEST_F(BackupKilled, UnfinishedAutomaticBackupIsNeverListedAndIsCleared) {
    {
        auto dataB = AvviaModello();
        Riempi(dataB->DBDatabase1(), "Gara", 3000, 1);
    }
    const Esito tutto = Esegui("backup", 0, true);
    ASSERT_TRUE(tutto.finito);
    const std::vector<long> momenti = Momenti(tutto.elenco, {"backupInfo"}, 5);
    ASSERT_GE(momenti.size(), 6u);
    auto temporanei = [this] {
        return QDir(Cartella()).entryList({"*.tmp*"}, QDir::Files);
    };
    int lasciati = 0, giro = 0;
    for (const long m : momenti) {
        SCOPED_TRACE(Momento(tutto, m));
        Esegui("backup", m);
        const QStringList rimasti = temporanei();
        lasciati += !rimasti.isEmpty();
        for (const QString &f : rimasti) EXPECT_TRUE(f.startsWith('A')) << f.toStdString();
        // only a whole backup is listed
        const ElencoBackup elenco = LeggiBackup(Cartella());
        EXPECT_TRUE(elenco.manuali.isEmpty());
        ASSERT_LE(elenco.automatici.size(), 1);
        for (const VoceBackup &v : elenco.automatici) EXPECT_EQ(v.tabelle.size(), TabelleAutomatiche().size());

        auto dataB = AvviaFiglio();
        EXPECT_EQ(Integrita(dataB->DBDatabase1()), "ok");
        if (++giro % 2) {
            // the next start: the database tools page is made
            TFormBackup form(*dataB);
            EXPECT_EQ(temporanei(), QStringList());
            form.CaricaBackup();
            EXPECT_EQ(form.nodoManu->childCount(), 0);
            EXPECT_EQ(form.nodoAuto->childCount(), elenco.automatici.size());
        } else {
            // the next backup
            TDatiMainBatt gara;
            gara.num = 1;
            gara.prova = 2;
            EXPECT_FALSE(GestioneBackup(*dataB).BackupAutomatico(gara, Now() + 1).isEmpty());
            EXPECT_EQ(temporanei(), QStringList());
            EXPECT_EQ(LeggiBackup(Cartella()).automatici.size(), elenco.automatici.size() + 1);
        }
    }
    EXPECT_GT(lasciati, 0);  // some kill fell while the backup was written
}

// The copy of the database is a WAL file: until it is turned into a plain one, "-wal" and
// "-shm" stand beside the temporary file. A kill then, of an automatic or a manual backup,
// leaves nothing at the next start.
TEST_F(BackupKilled, KilledWhileTheTemporaryFileHasItsWalLeavesNothingAtTheNextStart) {
    {
        auto dataB = AvviaModello();
        Riempi(dataB->DBDatabase1(), "Gara", 3000, 1);
    }
    for (const QString op : {"backup", "backupmanuale"}) {
        SCOPED_TRACE(op.toStdString());
        const Esito tutto = Esegui(op, 0, true);
        ASSERT_TRUE(tutto.finito);
        // as the copy is made a plain file, and the statement after
        std::vector<long> momenti;
        for (int i = 0; i < tutto.elenco.size(); ++i)
            if (tutto.elenco[i].startsWith("PRAGMA journal_mode = DELETE")) momenti.insert(momenti.end(), {i + 1L, i + 2L});
        ASSERT_GE(momenti.size(), 2u);
        int conWal = 0;
        for (const long m : momenti) {
            SCOPED_TRACE(Momento(tutto, m));
            Esegui(op, m);
            const QStringList lasciati = QDir(Cartella()).entryList({"*.bkp*"}, QDir::Files);
            conWal += lasciati.filter(QRegularExpression("\\.bkp\\.tmp-wal$")).size();
            EXPECT_TRUE(LeggiBackup(Cartella()).manuali.isEmpty());
            EXPECT_TRUE(LeggiBackup(Cartella()).automatici.isEmpty());
            // the next start: the database tools page is made
            auto dataB = AvviaFiglio();
            TFormBackup form(*dataB);
            EXPECT_EQ(QDir(Cartella()).entryList({"*.bkp*"}, QDir::Files).join(' ').toStdString(), "");
        }
        EXPECT_GT(conWal, 0);  // the kill fell while the -wal was there
    }
}

}  // namespace
