// The database tools: backup names and contents, the list of backups, restore, repair,
// export and import, on real backup files.
#include "manager/core/dbtools/FormBackup.h"
#include "manager/core/db/Impostazioni.h"
#include "manager/core/settings/ComandiGara.h"
#include "platform/db/Backup.h"
#include "platform/db/LocalSession.h"
#include "platform/db/Repair.h"
#include "platform/db/Schema.h"
#include "tests/manager/core/DbFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

// Runs the backup tools on local files: names, contents, listing, restore, repair, deletion,
// export and import. Tests work through GestioneBackup or through the page, whose actions are
// triggered while scripted answers take the place of the dialogs. Backup files are databases
// themselves, so tests open them to check what they hold or to alter them before a restore. Files
// and answers are therefore prepared first, then the action is triggered, then messages, files and
// tables are checked. Dates are given here as day, month, year.
TDateTime Quando(int g, int m, int a, int h, int mi, int s) {
    return FromQDateTime(QDateTime(QDate(a, m, g), QTime(h, mi, s)));
}

// The fixture's gestione and the page's own form->gestione are two objects. A test that waits for
// a backup, or expects the page to list it by itself, must ask the one that started it.
class BackupTest : public DbFixture {
protected:
    // Start() comes first because GestioneBackup is built on the dataB it opens.
    void SetUp() override {
        DbFixture::SetUp();
        ASSERT_TRUE(Start());
        gestione = std::make_unique<GestioneBackup>(*dataB);
        cartella = gestione->Cartella();
    }
    // The page and gestione both work on dataB, so they go before the base class takes it down.
    void TearDown() override {
        form.reset();
        gestione.reset();
        DbFixture::TearDown();
    }
    // Creates the page at the first call and returns the same one afterwards. A test that expects
    // ready-made backups in the list writes them before that call.
    TFormBackup *Form() {
        if (!form) {
            form = std::make_unique<TFormBackup>(*dataB);
            form->show();
            waitFor([this] { return form->isVisible(); });
        }
        return form.get();
    }
    // A manual backup whose stored date is `quando`.
    QString BackupDel(TDateTime quando, const QString &testo) {
        // `quando` gives the file its name, but the list reads its date from backupInfo inside the
        // file. That date is therefore set by hand, or the entries would carry the time of the
        // test run.
        const QString f = gestione->BackupManuale(testo, quando);
        db::LocalSession s;
        s.Open(f);
        s.Execute("UPDATE backupInfo SET creato = :c", {{"c", quando}});
        return f;
    }
    // Separators are included, as empty strings, so the result shows order and grouping together.
    QStringList Figli(QTreeWidgetItem *radice) {
        QStringList l;
        for (int i = 0; i < radice->childCount(); ++i) l << radice->child(i)->text(0);
        return l;
    }
    std::unique_ptr<GestioneBackup> gestione;
    std::unique_ptr<TFormBackup> form;
    QString cartella;
};

// The day, month and year have fixed widths but the hour has no leading zero: 25/12/2024 09:05:03
// gives "25122024" and "90503", while 23:00:00 gives "230000". An "A" in front marks an automatic
// backup.
TEST(BackupNomi, NamesFromTheShortDateAndLongTime) {
    const TDateTime t = Quando(25, 12, 2024, 9, 5, 3);
    EXPECT_EQ(NomeFileBackup(t, false), "2512202490503.bkp");
    EXPECT_EQ(NomeFileBackup(t, true), "A2512202490503.bkp");
    EXPECT_EQ(NomeFileBackup(Quando(1, 2, 2025, 23, 0, 0), false), "01022025230000.bkp");
    EXPECT_EQ(TabelleBackup().size(), 23);
    const QStringList a = TabelleAutomatiche();
    // Four fewer than the manual list; nomiImg and pisteXY are among those left out.
    EXPECT_EQ(a.size(), 19);
    EXPECT_FALSE(a.contains("nomiImg"));
    EXPECT_FALSE(a.contains("pisteXY"));
    EXPECT_TRUE(a.contains("classProva"));
}

TEST_F(BackupTest, ManualAndAutomaticBackupsHoldTheirTables) {
    S().Execute("INSERT INTO cat (descriz, ordProg) VALUES ('Buggy', 1)");
    // The race row needs the category's number, because the automatic description shows the
    // category's name in brackets.
    const int cat = int(S().LastInsertId());
    S().Execute("INSERT INTO batt (num, descriz, finale, cat) VALUES (1, 'Batteria 1', 0, :c)", {{"c", cat}});
    // The meeting's title goes in front of the typed text, which gives "Trofeo - prima" below.
    ScriviImpo(S(), "titolo", "Trofeo");
    const TDateTime t = Quando(25, 12, 2024, 9, 5, 3);
    const QString man = gestione->BackupManuale("prima", t);
    EXPECT_EQ(man, cartella + "2512202490503.bkp");
    db::BackupInfo info;
    ASSERT_TRUE(db::ReadBackupInfo(man, info));
    EXPECT_EQ(info.description, "Trofeo - prima");
    EXPECT_EQ(info.tables.size(), 23);
    TDatiMainBatt g;
    g.num = 1;
    g.prova = 2;
    g.finale = 0;
    const QString aut = gestione->BackupAutomatico(g, t);
    EXPECT_EQ(aut, cartella + "A2512202490503.bkp");
    // The automatic backup is still being written when its path is returned, so the file may be
    // read only after this wait.
    ASSERT_TRUE(gestione->AttendiBackup(60000));
    ASSERT_TRUE(db::ReadBackupInfo(aut, info));
    // Built from the time, the category, the race's descriz and prova = 2 as "r.2".
    EXPECT_EQ(info.description, "09:05:03 [Buggy] Batteria 1 r.2");  // the long time "hh:mm:ss"
    EXPECT_EQ(info.tables, TabelleAutomatiche());
    {
        // only the listed tables and their stamps; no journal left beside it
        db::LocalSession b;
        db::LocalOptions o;
        // With the write-ahead log on, opening the file could change its journal mode, and the
        // check below would see this session's setting instead of the backup's. With create off, a
        // missing file is not replaced by an empty one.
        o.wal = false;
        o.create = false;
        b.Open(aut, o);
        EXPECT_FALSE(db::TableExists(b, "nomiImg"));
        EXPECT_FALSE(db::TableExists(b, "pisteXY"));
        EXPECT_FALSE(db::TableExists(b, "stampanti"));
        EXPECT_FALSE(db::TableExists(b, "toWeb"));
        // A table left out of the backup has no stamp there either, so the default one is read.
        EXPECT_EQ(b.ReadStamp("nomiImg"), (db::TableStamp{}));
        EXPECT_EQ(b.ReadStamp("giri"), S().ReadStamp("giri"));
        EXPECT_EQ(b.Execute("SELECT COUNT(*) FROM batt").rows[0][0].toInt(), 1);
        EXPECT_EQ(b.Execute("PRAGMA journal_mode").rows[0][0].toString(), "delete");
    }
    EXPECT_FALSE(QFile::exists(aut + "-wal"));
    // none on a remote session
    QFile::remove(aut);
    // Only the flag changes; the session is still the local one. The file was removed first, so
    // finding none afterwards proves that nothing was written.
    dataB->sessioneRemota = true;
    EXPECT_EQ(gestione->BackupAutomatico(g, t), "");
    dataB->sessioneRemota = false;
    EXPECT_FALSE(QFile::exists(aut));
    // errors are swallowed: no such race still writes, a broken table does not throw
    S().Execute("DROP TABLE batt");
    // The race's name can no longer be read from batt. The empty path is the only sign of the
    // failure, as no exception comes out.
    EXPECT_EQ(gestione->BackupAutomatico(g, t), "");
}

// The end of a run goes on at once: the backup holds the run as it ended, whatever the office
// stores meanwhile; the page shown lists it when it is there; a new meeting stops one not yet
// written, and nothing of it is left.
TEST_F(BackupTest, TheAutomaticBackupHoldsTheEndOfTheRunWhileTheOfficeGoesOn) {
    S().Execute("INSERT INTO batt (num, descriz, finale, cat) VALUES (1, 'Batteria 1', 0, 0)");
    {
        // One transaction stores the 20000 laps quickly. So many rows make the copy last, giving
        // the insert further down a chance to arrive while it is being written.
        db::Transaction tr(S());
        for (int i = 1; i <= 20000; ++i)
            S().Execute("INSERT INTO giri (batteria, prova, finale, idxPilota, nGiro, tempo) VALUES (1, 1, 0, :p, :g, 0.0003)",
                        {{"p", i % 20}, {"g", i}});
        tr.Commit();
    }
    // The page is open before the backup starts, to show that it lists the new file without being
    // reopened.
    TFormBackup *f = Form();
    ASSERT_EQ(f->nodoAuto->childCount(), 0);
    // what a killed automatic backup left goes; a manual backup's file being written stays
    for (const char *n : {"A2412202490503.bkp.tmp", "2412202490503.bkp.tmp"}) {
        QFile t(cartella + n);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    }
    TDatiMainBatt g;
    g.num = 1;
    g.prova = 1;
    // Started through the page's own gestione, since the page is expected to notice the end of the
    // backup.
    const QString aut = f->gestione.BackupAutomatico(g, Quando(25, 12, 2024, 9, 5, 3));
    ASSERT_FALSE(aut.isEmpty());
    // the next run's laps are stored while it is written
    S().Execute("INSERT INTO giri (batteria, prova, finale, idxPilota, nGiro, tempo) VALUES (1, 2, 0, 1, 1, 0.0003)");
    // The wait lets the window's events run, and the entry appears through them.
    ASSERT_TRUE(waitFor([&] { return f->nodoAuto->childCount() == 1; }, 60000));
    EXPECT_FALSE(f->gestione.BackupInCorso());
    // The race was stored with cat 0, which matches no category, so the brackets are empty.
    EXPECT_TRUE(f->nodoAuto->child(0)->text(0).endsWith(" - 09:05:03 [] Batteria 1 r.1"));
    // The leftover "A" file is gone and so is the new backup's own temporary file, while the
    // manual one is untouched.
    EXPECT_EQ(QDir(cartella).entryList({"*.tmp"}, QDir::Files), QStringList({"2412202490503.bkp.tmp"}));
    QFile::remove(cartella + "2412202490503.bkp.tmp");
    {
        db::LocalSession b;
        db::LocalOptions o;
        o.wal = false;
        o.create = false;
        b.Open(aut, o);
        // The lap of prova 2 was stored after the backup began, so it is missing here although the
        // live table counts 20001.
        EXPECT_EQ(b.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 20000);
    }
    EXPECT_EQ(S().Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 20001);

    // a new meeting while the page's backups are written: no automatic backup and no piece of
    // one is left, also once they would have ended
    for (int i = 0; i < 3; ++i) f->gestione.BackupAutomatico(g, Quando(26, 12, 2024, 9, 5, i));
    // Three backups have just been asked for, so some may be half written or not yet begun when
    // the new meeting stops them.
    NuovaGara(*dataB);
    EXPECT_FALSE(f->gestione.BackupInCorso());
    EXPECT_TRUE(f->gestione.AttendiBackup(60000));
    // Delivers whatever notices are still queued, so that a late end of a backup would show in the
    // check that follows.
    QCoreApplication::processEvents();
    // "A*" covers finished and temporary files alike, including the backup of 25/12 completed
    // above.
    EXPECT_EQ(QDir(cartella).entryList({"A*"}, QDir::Files), QStringList());
    EXPECT_EQ(S().Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 0);
}

TEST_F(BackupTest, TreeListsValidBackupsNewestFirstWithWeekSeparators) {
    // 6 January 2025 is a Monday, 12 a Sunday and 13 a Monday. The first two share a week and the
    // third starts another, so one separator is expected, between 13 and 12. They are created out
    // of order to show that the list sorts them.
    BackupDel(Quando(6, 1, 2025, 10, 0, 0), "sei");
    BackupDel(Quando(13, 1, 2025, 10, 0, 0), "tredici");
    const QString dodici = BackupDel(Quando(12, 1, 2025, 10, 0, 0), "dodici");
    QFile::copy(dodici, cartella + "A0101.bkp");  // same contents, automatic name
    {
        // The extension alone is not enough: a file that does not read as a backup must not appear
        // in the list.
        QFile no(cartella + "rotto.bkp");
        ASSERT_TRUE(no.open(QIODevice::WriteOnly));
        no.write("not a backup");
    }
    Form();
    EXPECT_EQ(form->nodoManu->text(0), "Manuale");
    EXPECT_EQ(form->nodoAuto->text(0), "Automatico");
    const QStringList m = Figli(form->nodoManu);
    // Three backups and one separator.
    ASSERT_EQ(m.size(), 4) << m.join("|").toStdString();
    // The meeting has no title here, so nothing stands between the two dashes.
    EXPECT_EQ(m[0], "13/01/2025 10:00:00 -  - tredici");
    EXPECT_EQ(m[1], "");
    EXPECT_EQ(m[2], "12/01/2025 10:00:00 -  - dodici");
    EXPECT_EQ(m[3], "06/01/2025 10:00:00 -  - sei");
    // The name "A0101.bkp" decides the branch only; date and description come from the contents.
    EXPECT_EQ(Figli(form->nodoAuto), QStringList{"12/01/2025 10:00:00 -  - dodici"});
    EXPECT_EQ(form->Dati(form->nodoManu->child(1)), nullptr);
    ASSERT_NE(form->Dati(form->nodoManu->child(0)), nullptr);
    EXPECT_EQ(form->Dati(form->nodoManu->child(0))->tabelle.size(), 23);
    // the commands follow the selection
    EXPECT_FALSE(form->ACT_ripristina->isEnabled());
    EXPECT_TRUE(form->ACT_importa->isEnabled());
    form->TRV_dati->setCurrentItem(form->nodoManu->child(0));
    EXPECT_TRUE(form->ACT_ripristina->isEnabled());
    EXPECT_TRUE(form->ACT_elimina->isEnabled());
    EXPECT_TRUE(form->ACT_esporta->isEnabled());
    // A separator can be made current but carries no backup, so the commands must go off again.
    form->TRV_dati->setCurrentItem(form->nodoManu->child(1));
    EXPECT_FALSE(form->ACT_elimina->isEnabled());
    // a new meeting's clean-up takes the automatic ones only
    gestione->CancellaBackupAutomatici();
    EXPECT_FALSE(QFile::exists(cartella + "A0101.bkp"));
    EXPECT_TRUE(QFile::exists(dodici));
}

// While the manual backup's copy is written, the window's step runs and the session serves
// it: a timer of the window may read the database meanwhile.
TEST_F(BackupTest, TheSessionStaysFreeWhileAManualBackupIsCopied) {
    // `passi` counts the calls of the step and `letture` the reads that succeeded within it.
    int passi = 0, letture = 0;
    {
        // The step function is installed for the life of this scope, which therefore encloses the
        // whole backup.
        db::StepScope scope(S(), [&] {
            ++passi;
            // A refused read is caught here, so that it does not leave the step as an exception;
            // it shows afterwards as `letture` falling behind `passi`.
            try {
                S().Execute("SELECT COUNT(*) FROM nomi");
                ++letture;
            } catch (const db::DbError &) {
            }
        });
        const QString f = gestione->BackupManuale("serata", Now());
        EXPECT_TRUE(QFile::exists(f));
    }
    // The first check proves that the step ran at all; without it, 0 reads in 0 steps would pass
    // the second.
    EXPECT_GT(passi, 0);
    EXPECT_EQ(letture, passi);
}

// At the main window's close the automatic backups still being written are waited for, the
// window's events going on meanwhile.
TEST_F(BackupTest, ClosingWaitsForTheAutomaticBackupsBeingWritten) {
    TFormBackup *f = Form();
    {
        // Enough laps to keep the backups busy for a while, stored in one transaction for speed.
        db::Transaction tr(S());
        for (int i = 0; i < 20000; ++i)
            S().Execute("INSERT INTO giri (batteria, prova, finale, idxPilota, nGiro, tempo) VALUES (1, 1, 0, 1, :g, 0.0003)",
                        {{"g", i}});
        tr.Commit();
    }
    TDatiMainBatt g;
    g.num = 1;
    g.prova = 1;
    QStringList file;
    // The seconds 0, 1 and 2 give three different names, so no backup takes the place of another.
    for (int i = 0; i < 3; ++i) file << f->gestione.BackupAutomatico(g, Quando(26, 12, 2024, 9, 5, i));
    int giri = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++giri; });
    // With a zero interval the timer fires whenever the event loop is free, so `giri` stays at 0
    // if the wait blocks the window.
    timer.start(0);
    ASSERT_TRUE(f->AttendiBackup());
    EXPECT_FALSE(f->gestione.BackupInCorso());
    for (const QString &a : file) EXPECT_TRUE(QFile::exists(a)) << a.toStdString();
    EXPECT_GT(giri, 0);
    // nothing left: at once
    EXPECT_TRUE(f->AttendiBackup(0));
}

// Goes through the box twice: cancelled, when nothing may be written, and then with a text.
TEST_F(BackupTest, ManualBackupAsksForADescription) {
    Form();
    // An empty optional stands for Cancel, which differs from confirming an empty text.
    messages().inputAnswers = {std::optional<QString>()};
    form->ACT_backup->trigger();
    EXPECT_EQ(form->nodoManu->childCount(), 0);
    ASSERT_EQ(messages().inputs.size(), 1);
    EXPECT_EQ(messages().inputs[0].caption, "Backup database");
    EXPECT_EQ(messages().inputs[0].prompt, "Descrizione del backup:");
    messages().inputAnswers = {QString("serata")};
    form->ACT_backup->trigger();
    EXPECT_EQ(messages().texts(), QStringList{"Backup eseguito con successo!"});
    ASSERT_EQ(form->nodoManu->childCount(), 1);
    EXPECT_TRUE(form->nodoManu->child(0)->text(0).endsWith(" -  - serata"));
}

// The restore must do more than copy rows: it empties tables the backup holds empty, upgrades what
// comes from an older one, and switches web publication off even though the backup was made with
// it on.
TEST_F(BackupTest, RestoreBringsBackTablesAndStampsAndResetsPublication) {
    S().Execute("INSERT INTO cat (descriz, ordProg) VALUES ('Buggy', 1)");
    S().Execute("INSERT INTO nomi (cognome) VALUES ('Rossi')");
    S().Execute("INSERT INTO classif DEFAULT VALUES");
    ScriviImpo(S(), "titolo", "Nel backup");
    ScriviImpo(S(), "webStato", "1");
    ScriviImpo(S(), "webId", "12");
    const QString f = gestione->BackupManuale("x", Now());
    {
        // an older backup: its drivers table stamped 5.1
        db::LocalSession b;
        b.Open(f);
        // Makes the restored table look older than the program's, so that the upgrade has to bring
        // it from 5.1 to 5.5.
        b.WriteStamp("nomi", 5, 1);
    }
    // From here the live data are made to differ from the backup in both directions: rows missing,
    // rows added and another title.
    S().Execute("DELETE FROM nomi");
    S().Execute("DELETE FROM cat");
    S().Execute("INSERT INTO classProva DEFAULT VALUES");
    S().Execute("INSERT INTO toWeb DEFAULT VALUES");
    ScriviImpo(S(), "titolo", "Dopo");
    Form();
    form->TRV_dati->setCurrentItem(form->nodoManu->child(0));
    // with webStato on: two questions; No to the second leaves everything
    messages().answers = {mrYes, mrNo};
    form->ACT_ripristina->trigger();
    ASSERT_EQ(messages().shown.size(), 2);
    EXPECT_TRUE(messages().shown[0].text.startsWith("Attenzione!\nConfermi il ripristino"));
    // No is the default, so a hasty Enter does not overwrite the meeting.
    EXPECT_EQ(messages().shown[0].defaultButton, mrNo);
    EXPECT_TRUE(messages().shown[1].text.contains("Il programma per il web è ancora attivo!"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 0);
    EXPECT_EQ(dataB->LeggiImpo("titolo", ""), "Dopo");
    messages().clear();
    messages().answers = {mrYes, mrYes};
    form->ACT_ripristina->trigger();
    // The two questions and then the outcome.
    ASSERT_EQ(messages().shown.size(), 3) << messages().texts().join("|").toStdString();
    EXPECT_EQ(messages().shown[2].text, "Restore eseguito con successo!");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cat"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM classProva"), 0);  // emptied, none in the backup
    EXPECT_EQ(Count("SELECT COUNT(*) FROM classif"), 1);
    EXPECT_EQ(S().ReadStamp("nomi"), (db::TableStamp{5, 5}));
    EXPECT_EQ(S().ReadStamp("cat"), (db::TableStamp{5, 5}));
    EXPECT_EQ(dataB->LeggiImpo("titolo", ""), "Nel backup");
    // The settings held in memory must be read again too, not just the stored ones.
    EXPECT_EQ(s_impo.titolo, "Nel backup");
    // The backup itself holds "1" and "12", so these zeros are written after the settings have
    // been restored.
    EXPECT_EQ(dataB->LeggiImpo("webStato", ""), "0");
    EXPECT_EQ(dataB->LeggiImpo("webId", ""), "0");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM toWeb"), 0);
}

TEST_F(BackupTest, FailedUpgradeAfterRestoreIsShownOnceTheRestoreIsStored) {
    S().Execute("INSERT INTO nomi (cognome) VALUES ('Rossi')");
    const QString f = gestione->BackupManuale("x", Now());
    {
        // an older backup whose pictures cannot be moved: its nomiImg has no picture column
        db::LocalSession b;
        b.Open(f);
        // Gives nomi the older layout, with the picture in its own column, while the new nomiImg
        // lacks the column the pictures should move to. The upgrade step therefore fails.
        b.Execute("ALTER TABLE nomi ADD COLUMN immagine BLOB");
        b.WriteStamp("nomi", 5, 1);
        b.Execute("DROP TABLE nomiImg");
        b.Execute("CREATE TABLE nomiImg (idNome INTEGER PRIMARY KEY, foto BLOB)");
    }
    S().Execute("DELETE FROM nomi");
    S().Execute("INSERT INTO toWeb DEFAULT VALUES");
    ScriviImpo(S(), "webId", "12");
    Form();
    form->TRV_dati->setCurrentItem(form->nodoManu->child(0));
    // One answer is enough: webStato was not set in this test, so the second question does not
    // come.
    messages().answers = {mrYes};
    form->ACT_ripristina->trigger();
    // The question, the upgrade's error and the final failure, in that order.
    ASSERT_EQ(messages().shown.size(), 3) << messages().texts().join("|").toStdString();
    EXPECT_EQ(messages().shown[1].type, MsgType::Error);
    EXPECT_TRUE(messages().shown[1].text.startsWith("Errore nell'aggiornamento!\n")) << messages().shown[1].text.toStdString();
    EXPECT_TRUE(messages().shown[2].text.startsWith("Restore Fallito!"));
    // the restore and the reset publication are stored; the failed step left its table
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 1);
    // The stamp reads 5.5 although the picture step failed, and the old immagine column is still
    // there with its contents not moved.
    EXPECT_EQ(S().ReadStamp("nomi"), (db::TableStamp{5, 5}));
    EXPECT_TRUE(db::ColumnExists(S(), "nomi", "immagine"));
    EXPECT_EQ(dataB->LeggiImpo("webId", ""), "0");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM toWeb"), 0);
}

// A backup of a meeting with two points sets in use: the restore leaves in use the one whose
// points the rankings read first ("Default", whose rows come first), and says so once it is stored.
TEST_F(BackupTest, RestoredMeetingWithTwoSetsInUseKeepsOne) {
    S().Execute("INSERT INTO impostaPuntiT (descriz, inUso) VALUES ('Club', false)");
    // The points belong to the set just inserted, whose number is read from LastInsertId() before
    // any other insert.
    S().Execute("INSERT INTO impostaPunti (idx, idPunti, puntiBatt, puntiFin) VALUES (1, :Ps, 25, 50), (2, :Ps, 18, 36)",
                {{"Ps", qlonglong(S().LastInsertId())}});
    const QString f = gestione->BackupManuale("x", Now());
    {
        db::LocalSession b;
        b.Open(f);
        // The live meeting has one set in use; the clash is made only inside the backup file.
        b.Execute("UPDATE impostaPuntiT SET inUso = true");
    }
    Form();
    form->TRV_dati->setCurrentItem(form->nodoManu->child(0));
    messages().answers = {mrYes};
    form->ACT_ripristina->trigger();
    ASSERT_EQ(messages().shown.size(), 3) << messages().texts().join("|").toStdString();
    EXPECT_EQ(messages().shown[1].text, "Piu' combinazioni di punteggi erano in uso insieme.\nResta in uso solo \"Default\".");
    EXPECT_EQ(messages().shown[2].text, "Restore eseguito con successo!");
    const db::Result inUso = S().Execute("SELECT descriz FROM impostaPuntiT WHERE inUso");
    ASSERT_EQ(inUso.rows.size(), 1u);
    EXPECT_EQ(inUso.rows[0][0].toString(), "Default");
    // No points are lost: the 2 rows of "Club" are still there beside the 199 of "Default". Only
    // the inUso mark changes.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPunti"), 201);
}

TEST_F(BackupTest, FailedRestoreChangesNothing) {
    S().Execute("INSERT INTO cat (descriz, ordProg) VALUES ('Buggy', 1)");
    gestione->BackupManuale("x", Now());
    S().Execute("DELETE FROM cat");
    S().Execute("INSERT INTO classif DEFAULT VALUES");
    // a table the restore cannot replace: a view in place of a listed table
    S().Execute("DROP TABLE linkTransp");
    // The backup was made while linkTransp was still a table, so the restore has rows for it and
    // stumbles on the view.
    S().Execute("CREATE VIEW linkTransp AS SELECT 1 AS nomeid, 2 AS transp");
    Form();
    form->TRV_dati->setCurrentItem(form->nodoManu->child(0));
    messages().answers = {mrYes};
    form->ACT_ripristina->trigger();
    ASSERT_EQ(messages().shown.size(), 2);
    EXPECT_TRUE(messages().shown[1].text.startsWith("Errore nel ripristino!\n")) << messages().shown[1].text.toStdString();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM classif"), 1);  // not emptied: one transaction
    // "Buggy" is in the backup but not here: whatever had been restored before the failure was
    // rolled back.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cat"), 0);
}

TEST_F(BackupTest, RepairFindsAndMendsADamagedIndex) {
    S().Execute("INSERT INTO nomi (cognome, nome) VALUES ('Rossi', 'A'), ('Bianchi', 'B'), ('Verdi', 'C')");
    S().Execute("CREATE INDEX danno ON nomi (cognome)");
    // The program's session is closed before another one rewrites the schema in the same file.
    dataB.reset();
    {
        // the index now claims another column than the one its entries hold
        db::LocalSession s;
        s.Open(DbFile());
        // SQLite refuses changes to sqlite_master unless writable_schema is on. The entries stay
        // sorted by cognome while the definition now says nome, so index and rows disagree.
        s.Execute("PRAGMA writable_schema = ON");
        s.Execute("UPDATE sqlite_master SET sql = 'CREATE INDEX danno ON nomi (nome)' WHERE name = 'danno'");
        s.Execute("PRAGMA writable_schema = OFF");
    }
    ASSERT_TRUE(Start());
    // The fixture's gestione was built on the dataB that has just been replaced, so it is made
    // anew.
    gestione = std::make_unique<GestioneBackup>(*dataB);
    // Confirms that the damage is really seen; otherwise the repair below would prove nothing.
    EXPECT_FALSE(db::CheckTable(S(), "nomi").isEmpty());
    Form();
    form->ACT_ripara->trigger();
    EXPECT_EQ(messages().texts(), QStringList{"Tabella in errore!"});
    EXPECT_TRUE(form->MEM_log->isVisible());
    const QString log = form->MEM_log->toPlainText();
    EXPECT_TRUE(log.contains("Table 'nomi': ")) << log.toStdString();
    EXPECT_TRUE(log.contains("Table 'nomi' repaired")) << log.toStdString();
    messages().clear();
    form->ACT_ripara->trigger();
    // The second run finds nothing, which proves that the first one mended the index and did not
    // merely report it.
    EXPECT_EQ(messages().texts(), QStringList{"Tabelle valide."});
    // Rebuilding the index leaves the three rows in place.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 3);
}

// One backup goes round: exported, deleted from the folder, then imported again from the exported
// copy.
TEST_F(BackupTest, DeleteExportAndImport) {
    const QString f = BackupDel(Quando(3, 3, 2025, 8, 0, 0), "uno");
    Form();
    form->TRV_dati->setCurrentItem(form->nodoManu->child(0));
    // export: the proposed name, ".bkp" added
    const QString fuori = dataHome + "/fuori";
    // The chosen name has no extension, so the copy must arrive as "fuori.bkp".
    messages().fileAnswers = {fuori};
    form->ACT_esporta->trigger();
    ASSERT_EQ(messages().files.size(), 1);
    EXPECT_EQ(messages().files[0].kind, FileChoice::Save);
    // The box opens on the backup's own file name: 3/3/2025 at 8:00:00 gives "03032025" and
    // "80000".
    EXPECT_EQ(messages().files[0].directory, "0303202580000.bkp");
    EXPECT_EQ(messages().files[0].filter, "Backup (*.bkp)");
    EXPECT_EQ(messages().texts(), QStringList{"Copia eseguita con successo!"});
    EXPECT_TRUE(QFile::exists(fuori + ".bkp"));
    // delete
    messages().clear();
    messages().answers = {mrYes};
    form->ACT_elimina->trigger();
    EXPECT_EQ(messages().shown[0].text, "Confermi la cancellazione del backup?");
    EXPECT_FALSE(QFile::exists(f));
    EXPECT_EQ(form->nodoManu->childCount(), 0);
    // The deleted entry was the selected one, so nothing is left for the command to act on.
    EXPECT_FALSE(form->ACT_elimina->isEnabled());
    // import: a valid backup under its own name
    messages().clear();
    messages().fileAnswers = {fuori + ".bkp"};
    form->ACT_importa->trigger();
    EXPECT_EQ(messages().texts(), QStringList{"Copia eseguita con successo!"});
    // The import keeps the name of the chosen file and does not build one from the date.
    EXPECT_TRUE(QFile::exists(cartella + "fuori.bkp"));
    EXPECT_EQ(form->nodoManu->childCount(), 1);
    // not a backup, or not a ".bkp": refused, the live database untouched
    QFile::copy(DbFile(), dataHome + "/Corvane5.db");
    {
        QFile no(dataHome + "/falso.bkp");
        ASSERT_TRUE(no.open(QIODevice::WriteOnly));
        no.write("x");
    }
    // The first is a real database with the live file's name but the wrong extension; the second
    // has the right extension and no valid contents. Each must be refused for its own reason.
    for (const QString &x : {dataHome + "/Corvane5.db", dataHome + "/falso.bkp"}) {
        messages().clear();
        messages().fileAnswers = {x};
        form->ACT_importa->trigger();
        EXPECT_EQ(messages().texts(), QStringList{"Copia in errore!"}) << x.toStdString();
    }
    EXPECT_FALSE(QFile::exists(cartella + "falso.bkp"));
    // The live database still answers with its one set of points, so the file of the same name was
    // not copied over it.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPuntiT"), 1);
}

}  // namespace
