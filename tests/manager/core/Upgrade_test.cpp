// Upgrade of race databases written by older versions (synthetic tables with old stamps).
#include "tests/manager/core/DbFixture.h"
#include "tests/manager/core/OperazioneUccisa.h"

#include "platform/Dialogs.h"
#include "platform/db/Schema.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// The drivers table as older versions had it: pictures inside, no flDNS, plain types.
const char *kOldNomi =
    "CREATE TABLE nomi (idx INTEGER PRIMARY KEY AUTOINCREMENT, nome CHAR(20), cognome CHAR(20), indirizzo CHAR(50), "
    "cap CHAR(5), citta CHAR(30), prov CHAR(2), naz CHAR(3), freq FLOAT, freq1 FLOAT, freq2 FLOAT, freq3 FLOAT, cat INTEGER, "
    "pres BOOLEAN, unisci INTEGER, dividi INTEGER, punti INTEGER, posiz INTEGER, tag INTEGER, note CHAR(60), transp INTEGER, "
    "transp2 INTEGER, numGara INT, rank INT, telefono1 CHAR(20), telefono2 CHAR(20), email CHAR(60), team CHAR(40), "
    "tessera CHAR(20), macchina CHAR(20), motore CHAR(20), gomme CHAR(20), miscela CHAR(20), radio CHAR(20), "
    "pagato BOOLEAN DEFAULT false, numerato INTEGER, immagine BLOB)";

// The results table in its old form, with %1 for the name because gara and gara2 share it. It has
// 18 columns: the upgrade drops firstPass and tStartPass and adds five others.
const char *kOldGara =
    "CREATE TABLE %1 (batteria INTEGER, prova INTEGER, finale SMALLINT, pilota INTEGER, nomeid INTEGER, giri INTEGER, "
    "posiz INTEGER, tTotale REAL, giriCC INTEGER, tTotaleCC REAL, tMeglio REAL, nMeglio INTEGER, punti INTEGER, "
    "corrTempo CHAR(16), corrGiri CHAR(6), data REAL, firstPass INTEGER, tStartPass LARGEINT)";

// The filler byte repeats every 256 drivers, so Picture(257) has the same filler as Picture(1).
// The number written in front keeps every picture different, which the comparison over 6000
// drivers relies on.
QByteArray Picture(int i) { return QByteArray("\x89PNG pic ") + QByteArray::number(i) + QByteArray(300, char(i)); }

// Tests write old tables through a raw session before Start(), and the upgrade runs inside
// Start(). The raw session is kept within a helper or a block so that it is released before the
// program opens the database.
class UpgradeTest : public DbFixture {
protected:
    // Writes three drivers with the same old layout whatever stamp is given, so it is the stamp
    // that makes the difference between tests. The rows cover the special cases: driver 2 is not
    // present, driver 3 has no picture, and numerato is NULL in all of them.
    void OldNomi(int major, int minor, bool withPictures = true) {
        auto raw = Raw();
        raw->Execute(kOldNomi);
        raw->WriteStamp("nomi", major, minor);
        for (int i = 1; i <= 3; ++i)
            raw->Execute("INSERT INTO nomi (cognome, nome, pres, freq, numerato, immagine) VALUES (:c, :n, :p, :f, NULL, :img)",
                         {{"c", QString("Cognome%1").arg(i)}, {"n", QString("Nome%1").arg(i)}, {"p", i != 2},
                          {"f", 27.045 + i}, {"img", withPictures && i != 3 ? QVariant(Picture(i)) : QVariant()}});
    }
    // Returns nullptr if the column is missing. The pointer leads into cols_, which the next call
    // replaces, so use it at once and never hold two results together.
    const db::ColumnInfo *Col(const QString &t, const QString &c) {
        cols_ = db::TableColumns(S(), t);
        for (const auto &x : cols_)
            if (x.name == c) return &x;
        return nullptr;
    }
    std::vector<db::ColumnInfo> cols_;
};

// From stamp 5.1 the upgrade does two things: it moves the pictures into nomiImg and rebuilds nomi
// with the current column types and defaults. Row numbers must survive, since nomiImg refers to
// drivers by idx.
TEST_F(UpgradeTest, Drivers51MovePicturesAndKeepEveryRow) {
    OldNomi(5, 1);
    ASSERT_TRUE(Start());
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("\n").toStdString();
    EXPECT_EQ(S().ReadStamp("nomi"), (db::TableStamp{5, 5}));
    EXPECT_EQ(Col("nomi", "immagine"), nullptr);
    ASSERT_NE(Col("nomi", "flDNS"), nullptr);
    EXPECT_EQ(Col("nomi", "numerato")->type, "SMALLINT");
    EXPECT_EQ(Col("nomi", "numerato")->defaultSql, "0");
    EXPECT_EQ(Col("nomi", "pres")->defaultSql, "false");
    EXPECT_EQ(Col("nomi", "freq")->defaultSql, "0");
    EXPECT_EQ(Col("nomi", "unisci")->defaultSql, "0");
    const db::Result r = S().Execute("SELECT idx, cognome, nome, pres, freq FROM nomi ORDER BY idx");
    ASSERT_EQ(r.rows.size(), 3u);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(r.rows[i - 1][0].toInt(), i);
        EXPECT_EQ(r.rows[i - 1][1].toString(), QString("Cognome%1").arg(i));
        EXPECT_EQ(r.rows[i - 1][3].toInt(), i != 2 ? 1 : 0);
        // 27.045 + i has no exact binary form, so this would notice a frequency that went through
        // rounded text on its way to the new table.
        EXPECT_DOUBLE_EQ(r.rows[i - 1][4].toDouble(), 27.045 + i);
    }
    const db::Result img = S().Execute("SELECT idNome, immagine FROM nomiImg ORDER BY idNome");
    ASSERT_EQ(img.rows.size(), 3u);  // one row per driver
    EXPECT_EQ(img.rows[0][1].toByteArray(), Picture(1));
    EXPECT_EQ(img.rows[1][1].toByteArray(), Picture(2));
    // Driver 3 had no picture and still gets a row, with NULL in it.
    EXPECT_TRUE(img.rows[2][1].isNull());
    EXPECT_EQ(S().ReadStamp("nomiImg"), (db::TableStamp{5, 5}));
    // new drivers still number on from the old ones
    S().Execute("INSERT INTO nomi (cognome) VALUES ('New')");
    EXPECT_EQ(S().LastInsertId(), 4);
    // The column was plain INTEGER and held NULLs; a new driver now gets the default 0.
    EXPECT_EQ(Count("SELECT numerato FROM nomi WHERE idx = 4"), 0);
}

TEST_F(UpgradeTest, UpgradedDriversDeclareTheColumnsOfANewTable) {
    for (const auto stamp : {db::TableStamp{5, 1}, db::TableStamp{5, 4}}) {
        SCOPED_TRACE(stamp.minor);
        // Each stamp needs a database of its own: OldNomi creates nomi, and the round before ended
        // with XDG_DATA_HOME pointing to its fresh folder.
        DbFixture::SetUp();
        OldNomi(stamp.major, stamp.minor);
        ASSERT_TRUE(Start());
        const auto upgraded = db::TableColumns(S(), "nomi");
        dataB.reset();
        // the same program on an empty data folder
        qputenv("XDG_DATA_HOME", (dataHome + "/fresh").toLocal8Bit());
        ASSERT_TRUE(Start());
        const auto fresh = db::TableColumns(S(), "nomi");
        dataB.reset();
        // For 5.1 both tables have the same number of columns; for 5.4 the upgraded one has one
        // more, immagine.
        ASSERT_EQ(upgraded.size(), fresh.size() + (stamp.minor < 2 ? 0 : 1));
        // Two positions are needed because of that extra column: f walks the new table, u the
        // upgraded one, and u alone steps over immagine. Order counts as well as content.
        size_t u = 0;
        for (const auto &f : fresh) {
            if (u < upgraded.size() && upgraded[u].name == "immagine") ++u;  // kept from 5.2 on
            ASSERT_LT(u, upgraded.size());
            EXPECT_EQ(upgraded[u].name.toStdString(), f.name.toStdString());
            EXPECT_EQ(upgraded[u].type.toStdString(), f.type.toStdString()) << f.name.toStdString();
            EXPECT_EQ(upgraded[u].defaultSql.toStdString(), f.defaultSql.toStdString()) << f.name.toStdString();
            EXPECT_EQ(upgraded[u].notNull, f.notNull) << f.name.toStdString();
            EXPECT_EQ(upgraded[u].pk, f.pk) << f.name.toStdString();
            ++u;
        }
    }
}

// From 5.3 the table gets the new columns and the 5.5 stamp, but the pictures of drivers 1 and 2
// stay in nomi and nomiImg is created empty.
TEST_F(UpgradeTest, Drivers53RedefineOnlyPicturesStay) {
    OldNomi(5, 3);
    ASSERT_TRUE(Start());
    EXPECT_EQ(S().ReadStamp("nomi"), (db::TableStamp{5, 5}));
    EXPECT_NE(Col("nomi", "flDNS"), nullptr);
    EXPECT_NE(Col("nomi", "immagine"), nullptr);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomiImg"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE immagine IS NOT NULL"), 2);
}

TEST_F(UpgradeTest, PicturesLeftByAStoppedUpgradeMoveAtTheNextStart) {
    // the drivers rebuilt and stamped 5.5, the pictures not yet moved; meanwhile driver 2
    // got a new picture in nomiImg
    OldNomi(5, 5);
    {
        auto raw = Raw();
        raw->Execute("CREATE TABLE nomiImg (idNome INTEGER, immagine BLOB, PRIMARY KEY (idNome))");
        raw->WriteStamp("nomiImg", 5, 5);
        // Driver 2 now has a picture in both places. The one in nomiImg is newer and must win over
        // the one left in nomi.
        raw->Execute("INSERT INTO nomiImg (idNome, immagine) VALUES (2, x'0102')");
    }
    // The stamp already reads 5.5, so it cannot tell that work is left; the move has to start
    // without an old stamp.
    ASSERT_TRUE(Start());
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_EQ(Col("nomi", "immagine"), nullptr);
    EXPECT_EQ(S().ReadStamp("nomi"), (db::TableStamp{5, 5}));
    const db::Result img = S().Execute("SELECT idNome, immagine FROM nomiImg ORDER BY idNome");
    ASSERT_EQ(img.rows.size(), 3u);
    EXPECT_EQ(img.rows[0][1].toByteArray(), Picture(1));
    // The two bytes stored above, not Picture(2).
    EXPECT_EQ(img.rows[1][1].toByteArray(), QByteArray("\x01\x02"));
    EXPECT_TRUE(img.rows[2][1].isNull());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 3);
}

TEST_F(UpgradeTest, PictureCopyReportsProgressToTheMainWindow) {
    OldNomi(5, 1);
    // This first start upgrades the three drivers before anyone listens. Then the old stamp and
    // the column are put back, so that the upgrade has pictures to move a second time.
    ASSERT_TRUE(Start());
    // again, with the progress bar attached
    S().WriteStamp("nomi", 5, 1);
    S().Execute("ALTER TABLE nomi ADD COLUMN immagine BLOB");
    // One transaction for all the rows, since SQLite would otherwise commit each insert separately
    // and slowly.
    S().Begin();
    for (int i = 0; i < 1200; ++i) S().Execute("INSERT INTO nomi (cognome, immagine) VALUES ('x', x'01')");
    S().Commit();
    std::vector<std::pair<int, int>> calls;
    dataB->ImpostaRicevitoreProgresso([&](int p, int m) { calls.emplace_back(p, m); });
    EXPECT_TRUE(dataB->AggiornaDatabase(true));
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), std::make_pair(0, 0));
    EXPECT_EQ(calls.back(), std::make_pair(100, 0));
    // the copy, then the rebuild without the pictures: each goes from 0 up to 100
    int runs = 0;
    for (size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].second, 0);
        // The percentage may go down just once, from 100 to 0, where the copy ends and the rebuild
        // begins. Any other step back fails one of the two checks.
        if (calls[i].first < calls[i - 1].first) {
            EXPECT_EQ(calls[i - 1].first, 100);
            EXPECT_EQ(calls[i].first, 0);
            ++runs;
        }
    }
    EXPECT_EQ(runs, 1);
    // Three rows from the first upgrade plus the 1200 new drivers.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomiImg"), 1203);
}

TEST_F(UpgradeTest, FailedPictureCopyLeavesTheDriversAsTheyWere) {
    OldNomi(5, 1);
    {
        auto raw = Raw();
        // The table exists already but lacks the column the copy writes to, so the copy fails
        // after the start has found pictures to move.
        raw->Execute("CREATE TABLE nomiImg (idNome INTEGER PRIMARY KEY, foto BLOB)");  // no column immagine
    }
    ASSERT_TRUE(Start());  // the start goes on, silently
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_NE(Col("nomi", "immagine"), nullptr);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE immagine IS NOT NULL"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomiImg"), 0);
    // the restore tool sees the failure
    S().WriteStamp("nomi", 5, 1);
    // The argument true asks for a message on failure, while the start above failed silently. The
    // text is the Italian one, followed by the database's own error, which names the missing
    // column.
    EXPECT_FALSE(dataB->AggiornaDatabase(true));
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_TRUE(messages().texts()[0].startsWith("Errore nell'aggiornamento!\nChiudere tutti i programmi attivi e riprovare.\n"));
    EXPECT_TRUE(messages().texts()[0].contains("immagine"));
    // After two failed attempts both pictures are still in nomi.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE immagine IS NOT NULL"), 2);
}

// Points at 5.2 have no set number. All 30 rows must join set 1, and a matching heading row named
// "Default" is created and marked as in use.
TEST_F(UpgradeTest, Points52JoinSetOneInUse) {
    {
        auto raw = Raw();
        raw->Execute("CREATE TABLE impostaPunti (idx INTEGER, puntiBatt INTEGER, puntiFin INTEGER)");
        raw->WriteStamp("impostaPunti", 5, 2);
        for (int i = 1; i <= 30; ++i)
            raw->Execute("INSERT INTO impostaPunti VALUES (:i, :b, :f)", {{"i", i}, {"b", 100 - i}, {"f", 200 - i}});
    }
    ASSERT_TRUE(Start());
    EXPECT_EQ(S().ReadStamp("impostaPunti"), (db::TableStamp{5, 5}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPunti"), 30);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPunti WHERE idPunti = 1"), 30);
    // The sum of 100 - i for i from 1 to 30 is 3000 - 465 = 2535, so the points kept their values.
    EXPECT_EQ(Count("SELECT SUM(puntiBatt) FROM impostaPunti"), 30 * 100 - 465);
    const db::Result sets = S().Execute("SELECT idx, descriz, inUso FROM impostaPuntiT");
    ASSERT_EQ(sets.rows.size(), 1u);
    EXPECT_EQ(sets.rows[0][0].toInt(), 1);
    EXPECT_EQ(sets.rows[0][1].toString(), "Default");
    EXPECT_EQ(sets.rows[0][2].toInt(), 1);
}

// The same old table without rows: there is nothing to adopt, so the default set of 199 rows is
// written, again as set 1 and in use.
TEST_F(UpgradeTest, EmptyPoints52GetTheWholeDefaultSet) {
    {
        auto raw = Raw();
        raw->Execute("CREATE TABLE impostaPunti (idx INTEGER, puntiBatt INTEGER, puntiFin INTEGER)");
        raw->WriteStamp("impostaPunti", 5, 2);
    }
    ASSERT_TRUE(Start());
    EXPECT_TRUE(db::ColumnExists(S(), "impostaPunti", "idPunti"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPuntiT"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPuntiT WHERE inUso = true AND descriz = 'Default'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPunti WHERE idPunti = 1"), 199);
}

// The names are out of alphabetical order on purpose: ordProg must follow num, giving B 1, A 2 and
// C 3.
TEST_F(UpgradeTest, Categories54NumberedInTableOrder) {
    {
        auto raw = Raw();
        raw->Execute("CREATE TABLE cat (num INTEGER PRIMARY KEY AUTOINCREMENT, descriz CHAR(10))");
        raw->WriteStamp("cat", 5, 4);
        raw->Execute("INSERT INTO cat (descriz) VALUES ('B'), ('A'), ('C')");
    }
    ASSERT_TRUE(Start());
    EXPECT_EQ(S().ReadStamp("cat"), (db::TableStamp{5, 5}));
    const db::Result r = S().Execute("SELECT descriz, ordProg, limite FROM cat ORDER BY num");
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0][0].toString(), "B");
    EXPECT_EQ(r.rows[0][1].toInt(), 1);
    EXPECT_EQ(r.rows[1][0].toString(), "A");
    EXPECT_EQ(r.rows[1][1].toInt(), 2);
    EXPECT_EQ(r.rows[2][1].toInt(), 3);
    EXPECT_TRUE(r.rows[0][2].isNull());
    EXPECT_TRUE(db::IndexExists(S(), "cat_ind1"));
}

// A stamp above 5.5 keeps nomi and cat exactly as they are, without the new columns. The results
// tables are the exception: they are rebuilt whatever the higher stamp says, and their stamp goes
// down to 5.5.
TEST_F(UpgradeTest, Stamp60IsLeftAloneExceptTheResults) {
    {
        auto raw = Raw();
        raw->Execute("CREATE TABLE nomi (idx INTEGER PRIMARY KEY AUTOINCREMENT, cognome CHAR(20), numerato INTEGER, immagine BLOB)");
        raw->WriteStamp("nomi", 6, 0);
        raw->Execute("CREATE TABLE cat (num INTEGER PRIMARY KEY AUTOINCREMENT, descriz CHAR(10))");
        raw->WriteStamp("cat", 6, 0);
        for (const char *t : {"gara", "gara2"}) {
            raw->Execute(QString(kOldGara).arg(t));
            raw->WriteStamp(t, 6, 0);
            // A rebuilt table loses its indexes with the old one, so the test creates this index
            // first and looks for it again at the end.
            raw->Execute(QString("CREATE INDEX %1_indice1 ON %1 (batteria)").arg(t));
            for (int i = 1; i <= 4; ++i)
                raw->Execute(QString("INSERT INTO %1 (batteria, prova, finale, nomeid, giri, tTotale, firstPass, tStartPass) "
                                     "VALUES (2, 1, 0, :n, :g, :t, 5, 123456789012)")
                                 .arg(t),
                             {{"n", i}, {"g", 20 + i}, {"t", 0.0035 + i * 1e-5}});
        }
    }
    ASSERT_TRUE(Start());
    EXPECT_EQ(S().ReadStamp("nomi"), (db::TableStamp{6, 0}));
    EXPECT_EQ(Col("nomi", "flDNS"), nullptr);
    EXPECT_NE(Col("nomi", "immagine"), nullptr);
    EXPECT_EQ(Col("nomi", "numerato")->type, "INTEGER");
    EXPECT_EQ(S().ReadStamp("cat"), (db::TableStamp{6, 0}));
    EXPECT_EQ(Col("cat", "ordProg"), nullptr);
    for (const char *t : {"gara", "gara2"}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(S().ReadStamp(t), (db::TableStamp{5, 5}));
        EXPECT_EQ(Col(t, "firstPass"), nullptr);
        EXPECT_EQ(Col(t, "tStartPass"), nullptr);
        for (const char *c : {"typStart", "tGiriCons", "flClass", "durata", "tkpausa"}) EXPECT_NE(Col(t, c), nullptr) << c;
        const db::Result r = S().Execute(QString("SELECT nomeid, giri, tTotale, flClass FROM %1 ORDER BY rowid").arg(t));
        ASSERT_EQ(r.rows.size(), 4u);
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(r.rows[i - 1][0].toInt(), i);
            EXPECT_EQ(r.rows[i - 1][1].toInt(), 20 + i);
            EXPECT_DOUBLE_EQ(r.rows[i - 1][2].toDouble(), 0.0035 + i * 1e-5);
            EXPECT_EQ(r.rows[i - 1][3].toInt(), 1);  // the default of the new column
        }
        EXPECT_TRUE(db::IndexExists(S(), QString("%1_indice1").arg(t)));
    }
}

TEST_F(UpgradeTest, Results51WithoutNewColumnsGetThem) {
    {
        auto raw = Raw();
        raw->Execute(QString(kOldGara).arg("gara"));
        raw->WriteStamp("gara", 5, 1);
        raw->Execute("INSERT INTO gara (batteria, prova, finale, nomeid) VALUES (1, 1, 2, 9)");
    }
    ASSERT_TRUE(Start());
    // The 18 old columns, minus 2 dropped, plus 5 added.
    EXPECT_EQ(db::TableColumns(S(), "gara").size(), 21u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM gara WHERE flClass = true AND nomeid = 9"), 1);
    // a second start changes nothing but the stamps, which are already 5.5
    const QString sql = S().Execute("SELECT sql FROM sqlite_master WHERE name = 'gara'").rows[0][0].toString();
    dataB.reset();
    ASSERT_TRUE(Start());
    // The stored CREATE statement must be the same text as before the second start.
    EXPECT_EQ(S().Execute("SELECT sql FROM sqlite_master WHERE name = 'gara'").rows[0][0].toString(), sql);
}

TEST_F(UpgradeTest, AnotherProgramHoldingTheDatabaseMakesTheUpgradeFail) {
    ASSERT_TRUE(Start());
    // The stamp is set back before the other session takes its lock, because this write would be
    // blocked too. It gives the upgrade something to do.
    S().WriteStamp("nomi", 5, 1);
    // a session with a short wait, and another program in the middle of a write
    auto mine = std::make_unique<db::LocalSession>();
    db::LocalOptions o;
    o.busyTimeoutMs = 100;
    mine->Open(DbFile(), o);
    // Ownership of the session passes to dataB, which uses it from here on through S().
    dataB->ImpostaSessione(std::move(mine));
    auto other = Raw();
    other->Begin();
    // The uncommitted insert holds SQLite's write lock until the Rollback below.
    other->Execute("INSERT INTO cat (descriz) VALUES ('X')");

    Lang().SetActive(kEnglish);
    // The same failure is tried twice: with false it is reported by the return value alone, with
    // true by a message as well.
    EXPECT_FALSE(dataB->AggiornaDatabase(false));
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_FALSE(dataB->AggiornaDatabase(true));
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].type, MsgType::Error);
    EXPECT_EQ(messages().texts()[0], "Upgrade Error!\nClose all active programs and try again.\ndatabase is locked");
    other->Rollback();
    EXPECT_EQ(S().ReadStamp("nomi"), (db::TableStamp{5, 1}));  // left as it was
    // Once the lock is gone the same call succeeds, so a failed attempt leaves nothing that blocks
    // a later one.
    EXPECT_TRUE(dataB->AggiornaDatabase(true));
    EXPECT_EQ(S().ReadStamp("nomi"), (db::TableStamp{5, 5}));
}

// The start-up upgrading 6,000 drivers with pictures, killed at several moments: the next
// start finishes it and no picture is lost.
class UpgradeKilled : public OperazioneUccisa {};

// A complete run comes first and yields the list from which the moments to kill at are chosen.
// Each moment then gets its own killed run, an integrity check, a normal start and a full
// comparison.
TEST_F(UpgradeKilled, NextStartFinishesTheUpgradeWithEveryPicture) {
    constexpr int kPiloti = 6000;
    {
        // The session lives in its own block so that the model file is closed before a run uses
        // it.
        db::LocalSession m;
        m.Open(FileModello());
        m.Execute(kOldNomi);
        m.WriteStamp("nomi", 5, 1);
        m.Begin();
        for (int i = 1; i <= kPiloti; ++i)
            m.Execute("INSERT INTO nomi (cognome, pres, immagine) VALUES (:c, 1, :img)",
                      {{"c", QString("Pilota%1").arg(i)}, {"img", Picture(i)}});
        m.Commit();
    }
    const Esito tutto = Esegui("avvio", 0, true);
    ASSERT_TRUE(tutto.finito);
    const std::vector<long> momenti = Momenti(tutto.elenco, {"nomi_rebuild"}, 3);
    // the commits of the drivers' rebuild and of the pictures' move, each with the moment after
    ASSERT_GE(momenti.size(), 7u);
    for (const long m : momenti) {
        SCOPED_TRACE(Momento(tutto, m));
        Esegui("avvio", m);
        {
            // Checked before the next start touches the file, so damage cannot be hidden by the
            // upgrade that follows. The block closes this session first.
            auto s = Apri(FileDatabase());
            EXPECT_EQ(Integrita(*s), "ok");
        }
        auto dataB = AvviaFiglio();
        db::Session &s = dataB->DBDatabase1();
        EXPECT_EQ(s.ReadStamp("nomi"), (db::TableStamp{5, 5}));
        EXPECT_FALSE(db::ColumnExists(s, "nomi", "immagine"));
        EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM nomi").rows[0][0].toInt(), kPiloti);
        const db::Result img = s.Execute("SELECT idNome, immagine FROM nomiImg ORDER BY idNome");
        ASSERT_EQ(img.rows.size(), size_t(kPiloti));
        // Matches are counted and compared once, so a bad run prints one failure instead of
        // thousands. A row counts if its number and all its bytes are right.
        int uguali = 0;
        for (int i = 0; i < kPiloti; ++i)
            uguali += img.rows[i][0].toInt() == i + 1 && img.rows[i][1].toByteArray() == Picture(i + 1);
        EXPECT_EQ(uguali, kPiloti);
        EXPECT_EQ(Integrita(s), "ok");
    }
}

}  // namespace
