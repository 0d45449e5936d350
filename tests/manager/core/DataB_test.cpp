// Start-up of the management program's database module: session, tables, indexes,
// stamps, default points, work tables and the failure paths.
#include "tests/manager/core/DbFixture.h"

#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/db/Schema.h"
#include "platform/db/Server.h"

#include <QFile>
#include <map>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// The tables of the race database as designed: "column TYPE [DEFAULT x] [NOT NULL] [KEY]"
// in the type words of the schema (AUTOINC, TIME, GRAPHIC...); a table marked "*" carries no version stamp.
const char *const kExpectedTables[] = {
    "nomi: idx AUTOINC KEY, nome CHAR(20), cognome CHAR(20), indirizzo CHAR(50), cap CHAR(5), citta CHAR(30), prov CHAR(2), "
    "naz CHAR(3), freq FLOAT DEFAULT 0, freq1 FLOAT DEFAULT 0, freq2 FLOAT DEFAULT 0, freq3 FLOAT DEFAULT 0, cat INTEGER, "
    "pres BOOLEAN DEFAULT false, unisci INTEGER DEFAULT 0, dividi INTEGER DEFAULT 0, punti INTEGER, posiz INTEGER, tag INTEGER, "
    "note CHAR(60), transp INTEGER, transp2 INTEGER, numGara INT, rank INT, telefono1 CHAR(20), telefono2 CHAR(20), "
    "email CHAR(60), team CHAR(40), tessera CHAR(20), macchina CHAR(20), motore CHAR(20), gomme CHAR(20), miscela CHAR(20), "
    "radio CHAR(20), pagato BOOLEAN DEFAULT false, numerato SMALLINT DEFAULT 0, flDNS BOOLEAN",
    "nomiImg: idNome INTEGER KEY, immagine BLOB",
    "linkTransp: nomeid INT, transp INTEGER",
    "gara gara2: batteria INTEGER, prova INTEGER, finale SMALLINT, pilota INTEGER, nomeid INTEGER, giri INTEGER, posiz INTEGER, "
    "tTotale TIMESTAMP, giriCC INTEGER, tTotaleCC TIMESTAMP, tMeglio TIME, nMeglio INTEGER, punti INTEGER, corrTempo CHAR(16), "
    "corrGiri CHAR(6), data TIMESTAMP, typStart SMALLINT, tGiriCons TIME, flClass BOOLEAN DEFAULT true, durata TIMESTAMP, "
    "tkpausa INTEGER",
    "giri giri2: batteria INTEGER, prova INTEGER, finale SMALLINT, nGiro INTEGER, idxPilota INTEGER, tempo TIMESTAMP, "
    "tipo SMALLINT, hits SMALLINT, strength SMALLINT, trVolt FLOAT, trTemp FLOAT, trCarId SMALLINT",
    "decoder decoder2: batteria INTEGER KEY, prova INTEGER KEY, finale SMALLINT KEY, data TIMESTAMP, firstPass INTEGER, "
    "tStartPass LARGEINT",
    "batt: num INTEGER KEY, descriz CHAR(40), finale SMALLINT KEY, cat INTEGER, nFinale INTEGER, inUso BOOLEAN, codFinale CHAR(1), "
    "ordine INTEGER",
    "linkBatt: batteria INTEGER, finale SMALLINT, nPilota INTEGER, idPilota INTEGER",
    "cat: num AUTOINC, descriz CHAR(10), ordProg SMALLINT, limite INT",
    "orari: batteria INTEGER, finale SMALLINT, orario TIMESTAMP",
    "imposta: campo CHAR(20), valore VARCHAR(250), tag INTEGER",
    "impostaPunti: idx INTEGER, idPunti INTEGER, puntiBatt INTEGER, puntiFin INTEGER",
    "impostaPuntiT: idx AUTOINC, descriz CHAR(40), inUso BOOLEAN DEFAULT false",
    "impostaTranspGen: idx INTEGER, serie1 INTEGER, serie2 INTEGER, serie3 INTEGER, serie4 INTEGER, serie5 INTEGER, serie6 INTEGER",
    "transpRic*: idx AUTOINC, numero INTEGER, descriz CHAR(20)",
    "stampanti: stampante VARCHAR(250), nome VARCHAR(40), inUso BOOLEAN, copieAuto SMALLINT, progAuto SMALLINT",
    "piste: idx AUTOINC NOT NULL KEY, Nome CHARACTER(60), BMP BLOB, FormLeft INTEGER, FormTop INTEGER, FormWidth INTEGER, "
    "FormHeight INTEGER, ScaleX INTEGER, ScaleY INTEGER, ScaleXBox INTEGER, ScaleYBox INTEGER",
    "pisteXY pisteBox: idx INTEGER NOT NULL KEY, inc INTEGER NOT NULL KEY, posX INTEGER, posY INTEGER",
    "toWeb: tabella VARCHAR(250), batteria INTEGER, prova INTEGER, finale INTEGER, tipo INTEGER, orario TIMESTAMP, id INTEGER, "
    "categ INTEGER",
    "classif: idx AUTOINC NOT NULL, categ SMALLINT, finale SMALLINT, prove SMALLINT, valide SMALLINT, giricons SMALLINT, "
    "tipo SMALLINT, nomeid INTEGER, posiz INTEGER, punti INTEGER, giri INTEGER, tempo TIME, flDNS BOOLEAN, note CHAR(200)",
    "classProva: idClass INTEGER, nomeid INTEGER, prova INTEGER, punti INTEGER, giri INTEGER, tempo TIME, flCorr BOOLEAN",
    "punti*: nomeid INTEGER, posiz INTEGER, totale INTEGER, giri INTEGER, tempo TIME, scarto1 INTEGER, scarto2 INTEGER, "
    "scarto3 INTEGER, scarto4 INTEGER, scarto5 INTEGER, scarto6 INTEGER, scarto7 INTEGER, scarto8 INTEGER, scarto9 INTEGER, "
    "giriScarto1 INTEGER, tempoScarto1 TIME, notePunti CHAR(200), nGara INTEGER",
    "puntiABC*: nomeid INTEGER, punti INTEGER, giri INTEGER, tempo TIME, prova INTEGER, posiz INTEGER, nGara INTEGER",
    "puntiProva* puntiTime*: nomeid INTEGER, punti INTEGER, giri INTEGER, tempo TIME, prova INTEGER",
    "rankImg*: num INTEGER, img GRAPHIC",
    "country*: id INTEGER KEY, iso CHAR(2), iso3 CHAR(3), country CHAR(60), flag24 BLOB, flag48 BLOB",
};

// Indexes as designed: table, name, unique, columns.
struct ExpectedIndex {
    // The name is the short one. In the database it is prefixed with its table, as in
    // nomi_indice1, because SQLite index names are unique in the whole database and "indice1"
    // occurs on several tables.
    const char *table, *name;
    bool unique;
    // Order counts: the test compares the joined list, so the same columns in another order fail.
    QStringList columns;
};
const ExpectedIndex kExpectedIndexes[] = {
    {"nomi", "indice1", false, {"cat"}},       {"nomi", "indice2", false, {"transp", "transp2"}},
    {"nomi", "indice3", false, {"tag"}},       {"gara", "indice1", false, {"batteria"}},
    {"gara", "indice2", false, {"prova"}},     {"gara", "indice3", false, {"finale"}},
    {"gara2", "indice1", false, {"batteria"}}, {"gara2", "indice2", false, {"prova"}},
    {"gara2", "indice3", false, {"finale"}},   {"giri", "indice1", false, {"batteria"}},
    {"giri", "indice2", false, {"prova"}},     {"giri", "indice3", false, {"finale"}},
    {"giri2", "indice1", false, {"batteria"}}, {"giri2", "indice2", false, {"prova"}},
    {"giri2", "indice3", false, {"finale"}},   {"imposta", "indice1", false, {"campo"}},
    {"orari", "indice1", false, {"batteria", "finale"}},
    {"linkBatt", "indice1", false, {"idPilota"}},
    {"linkBatt", "contollo1", true, {"batteria", "finale", "npilota"}},
    {"cat", "ind1", false, {"ordProg"}},       {"punti", "indice1", false, {"nomeid", "giri"}},
    {"country", "iso3", false, {"iso3"}},
    // the ways to one run's and one driver's result and lap rows
    {"giri", "corsa", false, {"batteria", "finale", "prova", "idxPilota", "nGiro"}},
    {"giri", "pilota", false, {"idxPilota", "finale", "batteria", "prova", "nGiro"}},
    {"giri2", "corsa", false, {"batteria", "finale", "prova", "idxPilota", "nGiro"}},
    {"giri2", "pilota", false, {"idxPilota", "finale", "batteria", "prova", "nGiro"}},
    {"gara", "corsa", false, {"batteria", "finale", "prova"}},
    {"gara", "pilota", false, {"nomeid"}},
    {"gara2", "corsa", false, {"batteria", "finale", "prova"}},
    {"gara2", "pilota", false, {"nomeid"}},
};

// One column as the database should report it: the type is already translated by Declared, and an
// empty dflt means that no default is declared.
struct ExpectedColumn {
    QString name, type, dflt;
    bool notNull = false;
    bool key = false;
};
struct ExpectedTable {
    QString name;
    // False for the tables marked "*", whose stamp must read as 0, 0 instead of 5, 5.
    bool stamped = true;
    std::vector<ExpectedColumn> columns;
};

// The schema's type words as SQLite declares them here.
QString Declared(const QString &word) {
    // The key and self-numbering parts of AUTOINC are not in the declared type; ExpectedSchema
    // sets the key, and the schema test looks for AUTOINCREMENT in the SQL text.
    if (word == "AUTOINC") return "INTEGER";
    if (word == "TIME" || word == "TIMESTAMP") return "REAL";
    if (word == "GRAPHIC") return "BLOB";
    // Other words pass unchanged, length included: CHAR(20) stays CHAR(20), and INT stays distinct
    // from INTEGER.
    return word;
}

// Parses kExpectedTables into one entry for each table. A line with several names before the colon
// gives them the same columns: "gara gara2: ..." yields two tables.
std::vector<ExpectedTable> ExpectedSchema() {
    std::vector<ExpectedTable> out;
    for (const char *line : kExpectedTables) {
        const QString l = QString::fromLatin1(line);
        const QStringList names = l.section(':', 0, 0).split(' ', Qt::SkipEmptyParts);
        std::vector<ExpectedColumn> cols;
        // A plain split at commas is enough as long as no type or default in the list contains
        // one; a type such as DECIMAL(8,2) would break it.
        for (const QString &c : l.section(':', 1).split(',')) {
            // Words must be separated by single spaces, and a name and a type must be there, since
            // both are taken without a check. "freq FLOAT DEFAULT 0" gives name freq, type FLOAT
            // and default 0.
            QStringList w = c.trimmed().split(' ');
            ExpectedColumn sc;
            sc.name = w.takeFirst();
            const QString typeWord = w.takeFirst();
            sc.type = Declared(typeWord);
            // AUTOINC makes the column a key even where the word KEY is not written, as for num in
            // cat.
            sc.key = typeWord == "AUTOINC";
            while (!w.isEmpty()) {
                const QString x = w.takeFirst();
                // The value is taken together with its keyword; left in the list, it would be
                // passed over as an unknown word and the default lost.
                if (x == "DEFAULT") sc.dflt = w.takeFirst();
                else if (x == "NOT") { w.takeFirst(); sc.notNull = true; }
                else if (x == "KEY") sc.key = true;
            }
            cols.push_back(sc);
        }
        for (QString n : names) {
            ExpectedTable t;
            // The star must be read before it is cut off, since the name is compared with the real
            // table name afterwards.
            t.stamped = !n.endsWith('*');
            if (!t.stamped) n.chop(1);
            t.name = n;
            t.columns = cols;
            out.push_back(t);
        }
    }
    return out;
}

// Everything a start could change: schema text, rows, stamps and sequences.
QStringList Dump(db::Session &s) {
    QStringList out;
    // Sorting by type and name keeps the order in which objects were made out of the comparison.
    // That matters for work tables, which are dropped at the end and made again at the next start.
    const db::Result master = s.Execute("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    for (const auto &r : master.rows) out << r[0].toString() + " " + r[1].toString() + " " + r[2].toString();
    for (const auto &r : master.rows) {
        if (r[0].toString() != "table") continue;
        // SQLite lists its own sqlite_sequence table in sqlite_master too, so the AUTOINCREMENT
        // counters are dumped by the same loop as ordinary rows. The rowid order makes two dumps
        // comparable line by line.
        const db::Result rows = s.Execute("SELECT * FROM " + db::QuoteId(r[1].toString()) + " ORDER BY rowid");
        for (const auto &row : rows.rows) {
            QStringList v;
            // A null is spelled out so that it differs from an empty text.
            for (const auto &x : row) v << (x.isNull() ? "NULL" : x.toString());
            out << r[1].toString() + ": " + v.join('|');
        }
    }
    return out;
}

// Adds nothing to the fixture; it gives the tests on a local database a suite name apart from
// those that need a network namespace.
class DataBStartTest : public DbFixture {};

TEST_F(DataBStartTest, EmptyDataFolderGetsExactlyTheExpectedSchema) {
    // Asserted, not expected, because the rest of the test works through the session that a
    // successful start leaves open.
    ASSERT_TRUE(Start()) << messages().texts().join("\n").toStdString();
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("\n").toStdString();
    EXPECT_TRUE(QFile::exists(DbFile()));
    EXPECT_EQ(dataB->dirDatabase, DbDir());
    EXPECT_FALSE(dataB->sessioneRemota);
    EXPECT_TRUE(QFileInfo(dataB->dirDocumenti).isDir());
    EXPECT_EQ(dataB->dirDocumenti, DocumentsDir());

    const auto schema = ExpectedSchema();
    QStringList schemaNames;
    for (const auto &t : schema) schemaNames << t.name;
    // Both lists are sorted without regard to case so that they line up, but the comparison itself
    // is exact: a table made as "puntiabc" would fail.
    schemaNames.sort(Qt::CaseInsensitive);
    QStringList tables = db::UserTables(S());
    tables.sort(Qt::CaseInsensitive);
    EXPECT_EQ(tables, schemaNames);

    for (const auto &t : schema) {
        SCOPED_TRACE(t.name.toStdString());
        const auto cols = db::TableColumns(S(), t.name);
        // Stops here on a different count, because the loop below uses one index for both lists.
        ASSERT_EQ(cols.size(), t.columns.size());
        for (size_t i = 0; i < cols.size(); ++i) {
            SCOPED_TRACE(t.columns[i].name.toStdString());
            EXPECT_EQ(cols[i].name, t.columns[i].name);
            EXPECT_EQ(cols[i].type, t.columns[i].type);
            EXPECT_EQ(cols[i].defaultSql, t.columns[i].dflt);
            EXPECT_EQ(cols[i].notNull, t.columns[i].notNull);
            // SQLite numbers the columns of a compound key 1, 2, 3, as for batteria, prova and
            // finale in decoder, so a key column is any with pk above 0.
            EXPECT_EQ(cols[i].pk > 0, t.columns[i].key);
        }
        EXPECT_EQ(S().ReadStamp(t.name), t.stamped ? (db::TableStamp{5, 5}) : (db::TableStamp{0, 0}));
    }
    // AUTOINC columns number themselves
    for (const char *t : {"nomi", "cat", "impostaPuntiT", "transpRic", "piste", "classif"})
        EXPECT_TRUE(S().Execute("SELECT sql FROM sqlite_master WHERE name = :n", {{"n", t}}).rows[0][0].toString().contains(
            "AUTOINCREMENT"))
            << t;

    // The loop checks that the designed indexes exist and have the right form; the two sets then
    // show up an index that nobody listed.
    std::set<QString> expected, created;
    for (const auto &ix : kExpectedIndexes) {
        expected.insert(QString::fromLatin1(ix.table) + "_" + ix.name);
        bool found = false;
        for (const auto &info : db::TableIndexes(S(), ix.table))
            if (info.name == QString::fromLatin1(ix.table) + "_" + ix.name) {
                found = true;
                EXPECT_EQ(info.unique, ix.unique) << ix.table << " " << ix.name;
                // Compared in lower case because SQLite ignores case in column names: the list has
                // "npilota" where the table has nPilota.
                EXPECT_EQ(info.columns.join(',').toLower().toStdString(), ix.columns.join(',').toLower().toStdString())
                    << ix.table << " " << ix.name;
            }
        EXPECT_TRUE(found) << ix.table << " " << ix.name;
    }
    // Indexes that SQLite makes by itself for keys have no SQL text, so this condition leaves them
    // out of the comparison.
    for (const auto &r : S().Execute("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL").rows)
        created.insert(r[0].toString());
    EXPECT_EQ(created, expected);
}

TEST_F(DataBStartTest, DefaultPointsSetHas199Rows) {
    ASSERT_TRUE(Start());
    const db::Result set = S().Execute("SELECT idx, descriz, inUso FROM impostaPuntiT");
    ASSERT_EQ(set.rows.size(), 1u);
    EXPECT_EQ(set.rows[0][1].toString(), "Default");
    EXPECT_EQ(set.rows[0][2].toInt(), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPunti"), 199);
    // The same 199 under the set's own idx as in the whole table: no row is tied to another set.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPunti WHERE idPunti = " + set.rows[0][0].toString()), 199);
    // Each entry is idx, puntiBatt, puntiFin. The first place gets 200 heat points and the others
    // here 200 - idx, as 194 for place 6. From place 20 the final points in the samples fall by 2
    // a place, 84 - 2 x 41 = 2 at place 61, and are 1 at places 62 and 199.
    const int check[][3] = {{1, 200, 400}, {2, 198, 370}, {6, 194, 250}, {7, 193, 220}, {10, 190, 160}, {16, 184, 100},
                            {20, 180, 84}, {21, 179, 82},  {61, 139, 2},  {62, 138, 1},  {199, 1, 1}};
    for (const auto &c : check) {
        const db::Result r = S().Execute("SELECT puntiBatt, puntiFin FROM impostaPunti WHERE idx = :i", {{"i", c[0]}});
        ASSERT_EQ(r.rows.size(), 1u) << c[0];
        EXPECT_EQ(r.rows[0][0].toInt(), c[1]) << c[0];
        EXPECT_EQ(r.rows[0][1].toInt(), c[2]) << c[0];
    }
}

TEST_F(DataBStartTest, SecondStartChangesNothing) {
    ASSERT_TRUE(Start());
    // A row of the user's makes the comparison cover stored data and the counter of nomi, not just
    // what a start writes itself.
    S().Execute("INSERT INTO nomi (cognome, nome) VALUES ('Rossi', 'Mario')");
    const QStringList before = Dump(S());
    // Ends the first module, which drops punti and puntiABC. The next start makes them again,
    // empty, so the dumps can still be equal.
    dataB.reset();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Dump(S()), before);
    EXPECT_TRUE(messages().shown.isEmpty());
}

// Whenever no points are stored at all, a set "Default" with the default points is added beside
// the sets already there, as the one set in use; points of any set keep everything as it is.
TEST_F(DataBStartTest, DefaultPointsSetWhenNoPointsAreStored) {
    // One state of the two points tables before a start and what the start should make of it.
    struct Caso {
        const char *nome;
        QStringList sets;       // descriz:inUso
        bool righeAltrui;       // another set already holds points
        QStringList setDopo;    // descriz:inUso after the start
        int righeInUso;         // points rows of the set "Default" afterwards
    };
    // In the last case the stored points belong to "Other", which is not in use, while "Mine" is
    // in use without any. That is enough to keep the start from adding a set or changing which one
    // is in use.
    const Caso casi[] = {
        {"no sets", {}, false, {"Default:1"}, 199},
        {"set in use without points", {"Mine:1", "Other:0"}, false, {"Mine:0", "Other:0", "Default:1"}, 199},
        {"two sets in use without points", {"Mine:1", "Other:1"}, false, {"Mine:0", "Other:0", "Default:1"}, 199},
        {"sets, none in use", {"Mine:0", "Other:0"}, false, {"Mine:0", "Other:0", "Default:1"}, 199},
        {"points of another set stored", {"Mine:1", "Other:0"}, true, {"Mine:1", "Other:0"}, 0},
    };
    for (const Caso &c : casi) {
        // The module goes before its file is removed; otherwise the old session would stay open on
        // the deleted file, and its closing work would run after the new case was set up.
        dataB.reset();
        QFile::remove(DbFile());
        {
            // The inner block ends the raw session before Start opens the same file.
            auto raw = Raw();
            raw->Execute("CREATE TABLE impostaPuntiT (idx INTEGER PRIMARY KEY AUTOINCREMENT, descriz CHAR(40), inUso BOOLEAN DEFAULT false)");
            // 5, 5 is the stamp that a start gives to its own tables, so these look like tables of
            // the current version.
            raw->WriteStamp("impostaPuntiT", 5, 5);
            raw->Execute("CREATE TABLE impostaPunti (idx INTEGER, idPunti INTEGER, puntiBatt INTEGER, puntiFin INTEGER)");
            raw->WriteStamp("impostaPunti", 5, 5);
            // The sets are numbered 1, 2 in the order of the list, and the row inserted for
            // righeAltrui relies on it: its idPunti 2 is "Other".
            for (const QString &set : c.sets)
                raw->Execute("INSERT INTO impostaPuntiT (descriz, inUso) VALUES (:d, :u)",
                             {{"d", set.section(':', 0, 0)}, {"u", set.section(':', 1) == "1"}});
            if (c.righeAltrui) raw->Execute("INSERT INTO impostaPunti VALUES (1, 2, 10, 20)");
        }
        ASSERT_TRUE(Start()) << c.nome;
        QStringList dopo;
        for (const auto &r : S().Execute("SELECT descriz, inUso FROM impostaPuntiT ORDER BY idx").rows)
            dopo << QString("%1:%2").arg(r[0].toString()).arg(r[1].toInt());
        // Ordered by idx, so "Default" must come last: it is added after the sets already there,
        // not put in the place of one.
        EXPECT_EQ(dopo, c.setDopo) << c.nome;
        // Where no set "Default" exists the subquery gives NULL, which equals nothing, so the
        // count is 0 as the last case expects.
        if (c.righeInUso >= 0)
            EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPunti WHERE idPunti = (SELECT idx FROM impostaPuntiT WHERE descriz = 'Default')"),
                      c.righeInUso)
                << c.nome;
        else
            EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPunti"), 0) << c.nome;
        // One sample shows that these are the default points and not just 199 rows: place 7 has
        // 220 in a final.
        if (c.righeInUso == 199)
            EXPECT_EQ(Count("SELECT puntiFin FROM impostaPunti WHERE idx = 7 AND idPunti = (SELECT idx FROM impostaPuntiT WHERE descriz = 'Default')"),
                      220)
                << c.nome;
        // a second start adds nothing
        const QStringList prima = Dump(S());
        // The set added by the first start now has points, so the condition for adding one no
        // longer holds and the dump must stay the same.
        dataB.reset();
        ASSERT_TRUE(Start());
        EXPECT_EQ(Dump(S()), prima) << c.nome;
    }
}

TEST_F(DataBStartTest, WorkTablesAreEmptiedAtStartAndTwoDroppedAtTheEnd) {
    ASSERT_TRUE(Start());
    // A row of defaults in each work table is the mark by which the rest of the test tells kept,
    // emptied and dropped tables apart.
    for (const char *t : manager::kTabelleLavoro) S().Execute(QString("INSERT INTO %1 DEFAULT VALUES").arg(t));
    dataB.reset();
    {
        auto raw = Raw();
        EXPECT_FALSE(db::TableExists(*raw, "punti"));
        EXPECT_FALSE(db::TableExists(*raw, "puntiABC"));
        // These three still hold their row after the module has closed, so the emptying seen
        // further down is the work of the next start and not of the end.
        for (const char *t : {"puntiProva", "puntiTime", "rankImg"}) {
            EXPECT_TRUE(db::TableExists(*raw, t)) << t;
            EXPECT_EQ(raw->Execute(QString("SELECT COUNT(*) FROM %1").arg(t)).rows[0][0].toInt(), 1) << t;
        }
    }
    ASSERT_TRUE(Start());
    for (const char *t : manager::kTabelleLavoro) EXPECT_EQ(Count(QString("SELECT COUNT(*) FROM %1").arg(t)), 0) << t;
}

TEST_F(DataBStartTest, ExistingTablesAreNotCompletedByCreation) {
    {
        auto raw = Raw();
        // The table has the right name and stamp but lacks finale and orario, so the start has no
        // reason to make it and must leave it as it is.
        raw->Execute("CREATE TABLE orari (batteria INTEGER)");
        raw->WriteStamp("orari", 5, 5);
    }
    ASSERT_TRUE(Start());
    EXPECT_EQ(db::TableColumns(S(), "orari").size(), 1u);
    // the index on the missing columns fails and ends the index block without a message
    EXPECT_FALSE(db::IndexExists(S(), "orari_indice1"));
    // linkBatt itself has all its columns. Its index is missing because the block ended at the
    // failure on orari, not because this one failed too.
    EXPECT_FALSE(db::IndexExists(S(), "linkBatt_contollo1"));
    EXPECT_TRUE(messages().shown.isEmpty());
}

// The unique index covers batteria, finale and nPilota but not idPilota, so the same place in a
// heat cannot be given to drivers 10 and 11.
TEST_F(DataBStartTest, UniqueIndexRefusesASecondDriverOnAPlace) {
    ASSERT_TRUE(Start());
    S().Execute("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, 0, 3, 10)");
    EXPECT_THROW(S().Execute("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, 0, 3, 11)"), db::DbError);
    S().Execute("INSERT INTO gara (batteria) VALUES (1)");
    // The insert named no flClass: the column's default true is stored and reads back as 1.
    EXPECT_EQ(Count("SELECT flClass FROM gara"), 1);
}

TEST_F(DataBStartTest, UnwritableDataFolderEndsWithExitCode1) {
    // a file where the data folder should be: no directory can be made there
    const QString blocker = dataHome + "/blocked";
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("XDG_DATA_HOME", blocker.toLocal8Bit());
    EXPECT_FALSE(Start());
    EXPECT_EQ(dataB->ExitCode(), 1);
    const QStringList t = messages().texts();
    // Two messages, because the failed directory does not end the start at once: it goes on to
    // open the database there, and that second failure ends it.
    ASSERT_EQ(t.size(), 2) << t.join("\n").toStdString();
    EXPECT_TRUE(t[0].startsWith("Internal Error (1)! - Failed to create DB directory!\n")) << t[0].toStdString();
    const QString dir = blocker + "/Ostrabel/Corvane5/";
    EXPECT_TRUE(t[1].startsWith("Database creation error!!\n'" + dir + "'\nunable to open database file")) << t[1].toStdString();
    EXPECT_EQ(messages().shown[1].type, MsgType::Error);
    // The module object outlives a failed start, so its exit code and connection state can still
    // be read.
    EXPECT_FALSE(dataB->Connesso());
}

TEST_F(DataBStartTest, FailureDuringCreationShowsTheDirectoryAndTheEngineMessage) {
    {
        auto raw = Raw();
        // an index named like a table makes its creation fail
        raw->Execute("CREATE TABLE x (a INTEGER)");
        // Tables and indexes share one set of names in SQLite, so CREATE TABLE batt fails while an
        // index of that name exists. This makes creation break at a chosen table.
        raw->Execute("CREATE INDEX batt ON x (a)");
    }
    EXPECT_FALSE(Start());
    EXPECT_EQ(dataB->ExitCode(), 1);
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_TRUE(messages().texts()[0].startsWith("Database creation error!!\n'" + DbDir() + "'\n")) << messages().texts()[0].toStdString();
    // The engine's own text is part of the message; it is what tells which table was the cause.
    EXPECT_TRUE(messages().texts()[0].contains("batt"));
    // tables created before the failure stay
    auto raw = Raw();
    // giri2 comes before batt in the order of creation and cat after it. The first is there and
    // the second is not, so creation stopped at the failure and did not undo what it had done.
    EXPECT_TRUE(db::TableExists(*raw, "giri2"));
    EXPECT_FALSE(db::TableExists(*raw, "cat"));
}

TEST_F(DataBStartTest, WorkTableFailureStopsTheBlockAndTheStartGoesOn) {
    {
        auto raw = Raw();
        // a view where a work table should be: it cannot be dropped as a table
        raw->Execute("CREATE VIEW puntiProva AS SELECT 1 AS a");
    }
    // Unlike a failure on one of the main tables, this one is reported and the start still
    // succeeds.
    ASSERT_TRUE(Start());
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].type, MsgType::Error);
    EXPECT_TRUE(messages().texts()[0].startsWith("Error creating score table!!\n")) << messages().texts()[0].toStdString();
    EXPECT_TRUE(messages().texts()[0].contains("puntiProva")) << messages().texts()[0].toStdString();
    // The two tables before puntiProva in the block were made and are kept.
    EXPECT_TRUE(db::TableExists(S(), "punti"));
    EXPECT_TRUE(db::TableExists(S(), "puntiABC"));
    for (const char *t : {"puntiTime", "rankImg"}) EXPECT_FALSE(db::TableExists(S(), t)) << t;  // not attempted
    // the steps after the block ran
    EXPECT_TRUE(db::TableExists(S(), "transpRic"));
    EXPECT_TRUE(db::IndexExists(S(), "linkBatt_contollo1"));
}

TEST_F(DataBStartTest, RentedTranspondersTableFailureIsShownAndTheStartGoesOn) {
    {
        auto raw = Raw();
        raw->Execute("CREATE TABLE x (a INTEGER)");
        // The name clash used for batt above, now on transpRic. There it ended the start with code
        // 1; here it gives a message and the start succeeds.
        raw->Execute("CREATE INDEX transpRic ON x (a)");
    }
    ASSERT_TRUE(Start());
    EXPECT_EQ(messages().texts(), QStringList{"Error creating temporary table!!"});
    EXPECT_EQ(messages().shown[0].type, MsgType::Error);
    EXPECT_FALSE(db::TableExists(S(), "transpRic"));
    EXPECT_TRUE(db::IndexExists(S(), "linkBatt_contollo1"));
    // Indexes and default points are still made, so the failure cost nothing but its own table.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPunti"), 199);
}

struct ServerCase {
    const char *serverDati;
    const char *address;
    const char *host;
    const char *shown;
};

// GoogleTest finds this through the namespace of ServerCase and prints the setting in test output;
// without it the struct would appear as raw bytes.
void PrintTo(const ServerCase &c, std::ostream *os) { *os << c.serverDati; }

// Database server tests use the server's fixed port: each runs in a network namespace of its own.
class DataBServerNetns : public DbFixture, public ::testing::WithParamInterface<ServerCase> {};

TEST_P(DataBServerNetns, UnreachableServerOffersToClearTheSetting) {
    const ServerCase c = GetParam();
    // The order matters: "no" must leave the setting for the second round, and "yes" must come
    // last so that the local start after the loop finds it cleared.
    for (const bool yes : {false, true}) {
        messages().clear();
        RegKey::Common().WriteString("serverDati", c.serverDati);
        // Answers are queued in the order of the dialogs: OK for the error, then the reply to the
        // question.
        messages().answers << mrOk << (yes ? mrYes : mrNo);
        EXPECT_FALSE(Start());
        EXPECT_EQ(dataB->ExitCode(), 1);
        EXPECT_TRUE(dataB->sessioneRemota);
        EXPECT_TRUE(dataB->dirDatabase.isEmpty());
        EXPECT_EQ(dataB->remoto.address, c.address);
        EXPECT_EQ(dataB->remoto.host, c.host);
        // The port in the setting has no effect: 12010, 7 and none at all end up as 12005.
        EXPECT_EQ(dataB->remoto.port, 12005);
        ASSERT_EQ(messages().shown.size(), 2);
        EXPECT_EQ(messages().shown[0].text, QString("Errore nella connessione al DBServer!\nIndirizzo: ") + c.shown);
        EXPECT_EQ(messages().shown[0].type, MsgType::Error);
        EXPECT_EQ(messages().shown[1].text,
                  "Confermi la cancellazione dell'indirizzo del DBServer?\nIl programma ripartira' con il DB locale.");
        EXPECT_EQ(messages().shown[1].buttons, MsgButtons::YesNo);
        EXPECT_EQ(RegKey::Common().ReadString("serverDati"), yes ? QString() : QString(c.serverDati));
        // A server that cannot be reached is not silently replaced: no local database is made in
        // this start, whatever the answer.
        EXPECT_FALSE(QFile::exists(DbFile()));
        dataB.reset();
    }
    // with the setting cleared the next start works on the local directory
    messages().clear();
    ASSERT_TRUE(Start());
    EXPECT_FALSE(dataB->sessioneRemota);
    EXPECT_TRUE(QFile::exists(DbFile()));
}

INSTANTIATE_TEST_SUITE_P(Addresses, DataBServerNetns,
                         ::testing::Values(ServerCase{"127.0.0.9:12010", "127.0.0.9", "", "127.0.0.9"},
                                           ServerCase{"127.0.0.9", "127.0.0.9", "", "127.0.0.9"},
                                           ServerCase{"localhost:7", "127.0.0.1", "localhost", "localhost"}));

class DataBRemoteNetns : public DbFixture {};

TEST_F(DataBRemoteNetns, EnglishTextsOfTheServerError) {
    // The language is set before Start because the messages are produced during it.
    Lang().SetActive(kEnglish);
    RegKey::Common().WriteString("serverDati", "127.0.0.9");
    // The answer "no" is enough here: the test is about the two texts, not about what happens to
    // the setting.
    messages().answers << mrOk << mrNo;
    EXPECT_FALSE(Start());
    ASSERT_EQ(messages().shown.size(), 2);
    EXPECT_EQ(messages().shown[0].text, "Error DBServer connection!\nAddress: 127.0.0.9");
    EXPECT_EQ(messages().shown[1].text, "Confirm erase DBServer address setting?\nThe program restart with local DB.");
}

TEST_F(DataBRemoteNetns, StartOnTheDatabaseServerCreatesTheTablesThere) {
    const QString served = dataHome + "/served/";
    QDir().mkpath(served);
    // The server must be listening before Start, which connects to it. The handle is kept because
    // resetting it further down is what stops the server.
    auto server = db::StartMeetingServer(served);
    // Port 4000 is given on purpose where nothing listens: the start succeeds because the port of
    // the setting is ignored.
    RegKey::Common().WriteString("serverDati", "127.0.0.1:4000");
    ASSERT_TRUE(Start()) << messages().texts().join("\n").toStdString();
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("\n").toStdString();
    EXPECT_TRUE(dataB->sessioneRemota);
    EXPECT_TRUE(dataB->dirDatabase.isEmpty());
    // The tables must be made on the server's side alone, so the local database file may not
    // appear.
    EXPECT_FALSE(QFile::exists(DbFile()));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPunti"), 199);
    dataB->ScriviImpo("titolo", "Remoto");
    // Written as "titolo" and read as "TITOLO": the lookup of a setting ignores case, also through
    // the server.
    EXPECT_EQ(dataB->LeggiImpo("TITOLO", ""), "Remoto");
    std::array<int, 20> lista{};
    dataB->OrdinaPartenza(lista, 1, -1, 1, 1, 1);
    EXPECT_EQ(lista[0], 1);
    dataB.reset();  // drops two work tables on the server
    // Opens the served file directly, so these checks see what was really stored there and not
    // what the remote session reports.
    db::LocalSession file;
    file.Open(served + "Corvane5.db");
    EXPECT_EQ(file.ReadStamp("nomi"), (db::TableStamp{5, 5}));
    EXPECT_EQ(file.Execute("SELECT valore FROM imposta WHERE campo = 'titolo'").rows[0][0].toString(), "Remoto");
    EXPECT_FALSE(db::TableExists(file, "punti"));
    EXPECT_TRUE(db::TableExists(file, "puntiTime"));
    // a second start on the server changes nothing
    ASSERT_TRUE(Start());
    // A second default set would make this 2; it stays 1 because the points from the first start
    // are found on the server.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPuntiT"), 1);
    // the test session of the settings dialog
    EXPECT_TRUE(dataB->DBSessionTest("127.0.0.1:999"));
    EXPECT_TRUE(dataB->DBSessionTest("localhost"));
    server.reset();
    // The same call fails once the server is gone, so the two successes above did depend on it.
    EXPECT_FALSE(dataB->DBSessionTest("127.0.0.1"));
}

TEST_F(DataBStartTest, SecondInstanceIsRefusedWithExitCode0) {
    const QString name = ProgramProfile::Manager().processName;
    // The test process gives up the name first, so that the child made below can take it.
    ReleaseSingleInstance(name);
    // Two pipes order the processes: fromChild tells the parent that the name is taken, and
    // toChild keeps the child alive, and with it the first instance, until the parent has finished
    // its checks.
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // the first instance
        const char ok = AcquireSingleInstance(name) ? '1' : '0';
        (void)!write(fromChild[1], &ok, 1);
        char c;
        (void)!read(toChild[0], &c, 1);
        // Leaves at once, without the exit handlers and the test run that the child has copied
        // from the parent.
        _exit(0);
    }
    char ok = 0;
    // Blocks until the child has tried to take the name; starting earlier could let this process
    // win.
    ASSERT_EQ(read(fromChild[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    EXPECT_FALSE(Start());
    // 0, not 1: a program that is already running is not treated as an error.
    EXPECT_EQ(dataB->ExitCode(), 0);
    EXPECT_EQ(messages().texts(), QStringList{"CorvaneManager was already started..."});
    // The refusal comes before any work on the database, so the second instance leaves no file
    // behind.
    EXPECT_FALSE(QFile::exists(DbFile()));
    (void)!write(toChild[1], "x", 1);
    int status = 0;
    // Waits for the child to be gone before the next start; otherwise that start could still find
    // the name taken.
    waitpid(pid, &status, 0);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
    // the first instance has gone: the next start runs
    messages().clear();
    dataB.reset();
    EXPECT_TRUE(Start());
}

TEST(DataBVersion, SplitAtTheLastDot) {
    struct {
        const char *text, *ver, *bld;
    } cases[] = {{"1.2.3.45", "1.2.3", "45"}, {"7", "", "7"}, {"5.6.1.277", "5.6.1", "277"}, {"", "", ""}};
    for (const auto &c : cases) {
        // Declared inside the loop, so a part that the function left unset would show as empty and
        // not as the previous case's value.
        QString v, b;
        manager::DividiVersione(c.text, v, b);
        EXPECT_EQ(v, c.ver) << c.text;
        EXPECT_EQ(b, c.bld) << c.text;
    }
}

}  // namespace
