/*
 * Checks the helpers that create, inspect, alter and drop tables, together with the version stamp
 * kept for each table. AlterTable collects its changes in a chain of calls and applies them at
 * Run; where columns are redefined or dropped, the table is rebuilt with its rows, keys, indexes
 * and counter. The tests read the resulting columns, rows and stamps back through the same
 * session. Failed alterations must leave all of these as they were.
 */
#include "platform/db/LocalSession.h"
#include "platform/db/Schema.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace corvane::db;

namespace {

class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString dir = corvane::test::tempDir() + "/db_schema/";
        QDir().mkpath(dir);
        file = dir + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".db";
        QFile::remove(file);
        s.Open(file);
    }
    // Gives null when the table has no such column. The pointer goes into cols, which each call
    // fills anew, so it must be used before the next call.
    const ColumnInfo *Col(const QString &table, const QString &name) {
        cols = TableColumns(s, table);
        for (const auto &c : cols)
            if (c.name == name) return &c;
        return nullptr;
    }
    QString file;
    LocalSession s;
    std::vector<ColumnInfo> cols;
};

TEST_F(SchemaTest, CreateTableWritesTheStampOnlyWhenItCreates) {
    const QString ddl = "CREATE TABLE IF NOT EXISTS cat (num INTEGER PRIMARY KEY AUTOINCREMENT, descriz CHAR(10))";
    EXPECT_TRUE(CreateTable(s, "cat", ddl, TableStamp{5, 5}));
    EXPECT_EQ(s.ReadStamp("cat"), (TableStamp{5, 5}));
    // A stamp other than the one passed to CreateTable, so that a second call overwriting it would
    // show.
    s.WriteStamp("cat", 5, 1);
    EXPECT_FALSE(CreateTable(s, "cat", ddl, TableStamp{5, 5}));
    EXPECT_EQ(s.ReadStamp("cat"), (TableStamp{5, 1}));
    EXPECT_TRUE(TableExists(s, "CAT"));
    // AUTOINCREMENT makes SQLite add a table of its own, sqlite_sequence, which must not be listed
    // here.
    EXPECT_EQ(UserTables(s), QStringList{"cat"});
    DropTableIfExists(s, "cat");
    EXPECT_FALSE(TableExists(s, "cat"));
    // Dropping the table removes its stamp as well, and a missing stamp reads as 0, 0.
    EXPECT_EQ(s.ReadStamp("cat"), (TableStamp{0, 0}));
    DropTableIfExists(s, "cat");  // no error when missing
}

TEST_F(SchemaTest, ParseColumnType) {
    // The keywords are recognised in either case, while type and default come back as they were
    // written. A missing default gives an empty text.
    struct Case {
        const char *text, *type, *dflt;
        bool notNull;
    } cases[] = {{"SMALLINT DEFAULT 0", "SMALLINT", "0", false},
                 {"BOOL DEFAULT false", "BOOL", "false", false},
                 {"INTEGER NOT NULL", "INTEGER", "", true},
                 {"CHAR(20)", "CHAR(20)", "", false},
                 {"integer not null default 5", "integer", "5", true}};
    for (const auto &c : cases) {
        QString type, dflt;
        bool nn = false;
        ParseColumnType(c.text, type, dflt, nn);
        EXPECT_EQ(type, c.type) << c.text;
        EXPECT_EQ(dflt, c.dflt) << c.text;
        EXPECT_EQ(nn, c.notNull) << c.text;
    }
}

TEST_F(SchemaTest, AddColumnIfNotExistsDoesNotRebuild) {
    s.Execute("CREATE TABLE gara (batteria INTEGER, firstPass INTEGER)");
    s.Execute("INSERT INTO gara VALUES (1, 2)");
    // The column batteria is already there, so the second AddColumn does nothing: two columns plus
    // flClass make the three counted below.
    AlterTable(s, "gara").AddColumn("flClass BOOLEAN DEFAULT true").AddColumn("batteria INTEGER").Version(5, 5).Run();
    ASSERT_NE(Col("gara", "flClass"), nullptr);
    EXPECT_EQ(Col("gara", "flClass")->defaultSql, "true");
    EXPECT_EQ(TableColumns(s, "gara").size(), 3u);
    // The row is older than the column and still reads the default, true, as 1.
    EXPECT_EQ(s.Execute("SELECT flClass FROM gara").rows[0][0].toInt(), 1);
    EXPECT_EQ(s.ReadStamp("gara"), (TableStamp{5, 5}));
}

TEST_F(SchemaTest, RedefineAndDropRebuildKeepingRowsOrderIndexesAndAutoInc) {
    s.Execute("CREATE TABLE nomi (idx INTEGER PRIMARY KEY AUTOINCREMENT, cognome CHAR(20), freq FLOAT, pres BOOLEAN, "
              "immagine BLOB, numerato INTEGER)");
    s.Execute("CREATE INDEX nomi_indice1 ON nomi (cognome)");
    s.Execute("CREATE INDEX nomi_img ON nomi (immagine)");
    for (int i = 1; i <= 2500; ++i)
        s.Execute("INSERT INTO nomi (cognome, freq, pres, immagine, numerato) VALUES (:c, :f, :p, :i, NULL)",
                  {{"c", QString("N%1").arg(i)}, {"f", i % 3 == 0 ? QVariant() : QVariant(27.5 + i)}, {"p", i % 2},
                   {"i", QByteArray(10, char(i))}});
    s.Execute("DELETE FROM nomi WHERE idx > 2400");  // the sequence stays at 2500
    std::vector<int> progress;
    // The handler keeps a reference to the vector, so progress has to live as long as the session
    // may report to it.
    s.SetProgressHandler([&](int p) { progress.push_back(p); });
    // Dropping a column that is not there is passed over, unlike redefining one, which is an
    // error.
    AlterTable(s, "nomi")
        .Redefine("numerato", "SMALLINT DEFAULT 0")
        .Redefine("freq", "FLOAT DEFAULT 0")
        .Redefine("pres", "BOOL DEFAULT false")
        .AddColumn("flDNS BOOLEAN")
        .DropColumn("immagine")
        .DropColumn("notThere")
        .Version(5, 5)
        .Run();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    // The 2400 rows make slices of 1000, 1000 and 400. With the 0 reported at the start, that is
    // at least four calls.
    EXPECT_GE(progress.size(), 4u);  // slices of 1000 rows
    EXPECT_EQ(Col("nomi", "numerato")->type, "SMALLINT");
    EXPECT_EQ(Col("nomi", "numerato")->defaultSql, "0");
    EXPECT_EQ(Col("nomi", "pres")->type, "BOOL");
    EXPECT_EQ(Col("nomi", "idx")->pk, 1);
    EXPECT_EQ(Col("nomi", "immagine"), nullptr);
    EXPECT_NE(Col("nomi", "flDNS"), nullptr);
    const Result r = s.Execute("SELECT idx, cognome, freq, pres FROM nomi ORDER BY rowid");
    ASSERT_EQ(r.rows.size(), 2400u);
    for (int i = 1; i <= 2400; ++i) {
        const auto &row = r.rows[static_cast<size_t>(i - 1)];
        ASSERT_EQ(row[0].toInt(), i);
        ASSERT_EQ(row[1].toString(), QString("N%1").arg(i));
        // The new default of freq applies to later inserts; it must not replace nulls that are
        // already stored.
        if (i % 3 == 0)
            ASSERT_TRUE(row[2].isNull());  // a null stays null
        else
            ASSERT_DOUBLE_EQ(row[2].toDouble(), 27.5 + i);
    }
    // index on a kept column is back, the one on the dropped column is gone
    EXPECT_TRUE(IndexExists(s, "nomi_indice1"));
    EXPECT_FALSE(IndexExists(s, "nomi_img"));
    // The highest idx left is 2400, so a counter worked out from the copied rows would be wrong
    // and would give deleted numbers out again.
    EXPECT_EQ(LastAutoInc(s, "nomi"), 2500);
    s.Execute("INSERT INTO nomi (cognome) VALUES ('new')");
    EXPECT_EQ(s.LastInsertId(), 2501);
    // The insert named neither numerato nor pres, so the 0 comes from the redefined default.
    EXPECT_EQ(s.Execute("SELECT numerato, pres, freq FROM nomi WHERE idx = 2501").rows[0][0].toInt(), 0);
    EXPECT_EQ(s.ReadStamp("nomi"), (TableStamp{5, 5}));
    EXPECT_FALSE(TableExists(s, "nomi_rebuild"));
}

TEST_F(SchemaTest, RebuildKeepsCompositeKeyAndRowOrderOfATableWithoutRowIdColumn) {
    s.Execute("CREATE TABLE batt (num INTEGER, finale SMALLINT, descriz CHAR(40), PRIMARY KEY (num, finale))");
    s.Execute("CREATE TABLE cat (num INTEGER, descriz CHAR(10))");
    // With no integer primary key, the order of the rows rests on SQLite's hidden rowid alone. A
    // copy sorted by num would give A, C, B instead of B, A, C.
    s.Execute("INSERT INTO cat VALUES (3, 'B'), (1, 'A'), (2, 'C')");
    AlterTable(s, "cat").Redefine("descriz", "CHAR(20)").Run();
    Result r = s.Execute("SELECT descriz FROM cat");
    EXPECT_EQ(r.rows[0][0].toString(), "B");
    EXPECT_EQ(r.rows[1][0].toString(), "A");
    EXPECT_EQ(r.rows[2][0].toString(), "C");
    s.Execute("INSERT INTO batt VALUES (1, 0, 'x')");
    AlterTable(s, "batt").Redefine("descriz", "CHAR(50)").Run();
    // The same num and finale once more: the error shows that the key over both columns still
    // holds after the rebuild.
    EXPECT_THROW(s.Execute("INSERT INTO batt VALUES (1, 0, 'dup')"), DbError);
    EXPECT_EQ(Col("batt", "num")->pk, 1);
    // pk is the column's place within the key, counted from 1, and 0 would mean that it is not
    // part of it.
    EXPECT_EQ(Col("batt", "finale")->pk, 2);
}

TEST_F(SchemaTest, UnchangedRedefinitionNeedsNoRebuildAndMissingThingsFail) {
    s.Execute("CREATE TABLE t (a SMALLINT DEFAULT 0)");
    std::vector<int> progress;
    s.SetProgressHandler([&](int p) { progress.push_back(p); });
    AlterTable(s, "t").Redefine("a", "SMALLINT DEFAULT 0").Run();
    // A rebuild reports at least its start, so no report at all means that the unchanged
    // definition was recognised.
    EXPECT_TRUE(progress.empty());
    EXPECT_THROW(AlterTable(s, "t").Redefine("b", "INTEGER").Run(), DbError);
    EXPECT_THROW(AlterTable(s, "nothere").AddColumn("x INTEGER").Run(), DbError);
}

TEST_F(SchemaTest, FailedAlterationLeavesTheTableAsItWas) {
    s.Execute("CREATE TABLE nomi (idx INTEGER PRIMARY KEY AUTOINCREMENT, pres INTEGER, numerato INTEGER)");
    s.Execute("INSERT INTO nomi (pres, numerato) VALUES (1, 2)");
    s.WriteStamp("nomi", 5, 1);
    // a default that is no constant fails the rebuild half-way
    EXPECT_THROW(AlterTable(s, "nomi").Redefine("pres", "BOOL DEFAULT (nothere)").Version(5, 5).Run(), DbError);
    EXPECT_EQ(Col("nomi", "pres")->type, "INTEGER");
    // The stamp must change together with the table: 5, 5 beside the old columns would make the
    // alteration look done.
    EXPECT_EQ(s.ReadStamp("nomi"), (TableStamp{5, 1}));
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM nomi").rows[0][0].toInt(), 1);
    EXPECT_FALSE(TableExists(s, "nomi_rebuild"));
}

TEST_F(SchemaTest, LastAutoIncIsPerTableWhateverTheConnection) {
    // A table that does not exist yet gives 0, not an error.
    EXPECT_EQ(LastAutoInc(s, "cat"), 0);
    s.Execute("CREATE TABLE cat (num INTEGER PRIMARY KEY AUTOINCREMENT, d TEXT)");
    s.Execute("CREATE TABLE other (num INTEGER PRIMARY KEY AUTOINCREMENT, d TEXT)");
    s.Execute("INSERT INTO cat (d) VALUES ('a'), ('b')");
    LocalSession o;
    o.Open(file);
    // SQLite's last insert id belongs to one connection. Each session below asks for a table that
    // the other one filled, so the number has to come from the table's stored counter.
    o.Execute("INSERT INTO other (d) VALUES ('x')");
    EXPECT_EQ(LastAutoInc(s, "cat"), 2);
    EXPECT_EQ(LastAutoInc(s, "other"), 1);
    EXPECT_EQ(LastAutoInc(o, "CAT"), 2);
}

}  // namespace
