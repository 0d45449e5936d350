/*
 * Drives the two kinds of data set, Query and Table, over a small SQLite table. Both are opened,
 * moved from row to row and read by field name at the current row. A Query is read-only, while a
 * Table changes rows by Edit or Append, then SetValue, then Post to store or Cancel to drop the
 * change. Plain SQL on the same session checks what really reached the database.
 */
#include "platform/db/DataSet.h"
#include "platform/db/LocalSession.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace corvane::db;

namespace {

class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString dir = corvane::test::tempDir() + "/db_dataset/";
        QDir().mkpath(dir);
        const QString f = dir + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".db";
        QFile::remove(f);
        s.Open(f);
        s.Execute("CREATE TABLE cat (num INTEGER PRIMARY KEY AUTOINCREMENT, descriz CHAR(10), ordProg SMALLINT, "
                  "limite INT DEFAULT 0)");
        // Insertion order and ordProg differ on purpose: sorted by ordProg the rows are Touring,
        // Buggy, Truggy, with num 2, 1, 3.
        s.Execute("INSERT INTO cat (descriz, ordProg) VALUES ('Buggy', 2), ('Touring', 1), ('Truggy', 3)");
    }
    LocalSession s;
};

TEST_F(DataSetTest, QueryBrowsesRowsAndReadsFieldsByName) {
    Query q(&s);
    q.Add("SELECT * FROM cat");
    // The pieces carry no spaces at their ends, so Add has to keep them apart for the SQL to be
    // valid.
    q.Add("WHERE ordProg >= :Pmin");
    q.Add("ORDER BY ordProg");
    q.SetParam("Pmin", 1);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 3);
    QStringList names;
    // Field names are found whatever their case: the column is declared as descriz.
    for (q.First(); !q.Eof(); q.Next()) names << q.FieldByName("DESCRIZ").AsString();
    EXPECT_EQ(names, QStringList({"Touring", "Buggy", "Truggy"}));
    q.First();
    EXPECT_EQ(q.FieldByName("num").AsInteger(), 2);
    EXPECT_EQ(q.FieldByName("limite").AsInteger(), 0);
    EXPECT_THROW(q.FieldByName("nothere"), DbError);
    EXPECT_THROW(q.FieldByName("descriz").SetValue("x"), DbError);  // read-only
    q.Last();
    // Last stands on the last row, and Eof turns true only after a further Next. A loop that tests
    // Eof before each step therefore still visits that row.
    EXPECT_FALSE(q.Eof());
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.Value("descriz").isNull() || !q.Value("descriz").isValid());
}

TEST_F(DataSetTest, FieldConversions) {
    s.Execute("CREATE TABLE v (i INTEGER, r REAL, t TEXT, b BLOB, n INTEGER)");
    s.Execute("INSERT INTO v VALUES (7, 2.5, 'abc', x'0102', NULL)");
    Query q(&s);
    q.SetSql("SELECT * FROM v");
    q.Open();
    EXPECT_EQ(q.FieldByName("i").AsString(), "7");
    EXPECT_TRUE(q.FieldByName("i").AsBoolean());
    EXPECT_DOUBLE_EQ(q.FieldByName("r").AsFloat(), 2.5);
    // The fraction is cut off, and text that is no number reads as 0 on the next line.
    EXPECT_EQ(q.FieldByName("r").AsInteger(), 2);
    EXPECT_EQ(q.FieldByName("t").AsInteger(), 0);
    EXPECT_EQ(q.FieldByName("b").AsBytes(), QByteArray("\x01\x02", 2));
    EXPECT_TRUE(q.FieldByName("n").IsNull());
    // A null reads as empty text or false, so callers that must tell the difference have to ask
    // IsNull.
    EXPECT_EQ(q.FieldByName("n").AsString(), "");
    EXPECT_FALSE(q.FieldByName("n").AsBoolean());
}

TEST_F(DataSetTest, TableEditPostAndCancel) {
    Table t(&s, "cat");
    t.SetOrderBy("ordProg");
    t.Open();
    ASSERT_TRUE(t.Locate({"descriz"}, {"buggy"}, true));
    // RecNo counts from 0: sorted by ordProg, Buggy is the second row.
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_FALSE(t.Locate({"descriz"}, {"buggy"}, false));
    EXPECT_EQ(t.RecNo(), 1);  // position kept
    t.Edit();
    t.FieldByName("descriz").SetValue("Buggy 1:8");
    // A value that is set can be read back at once, though it is not stored until Post.
    EXPECT_EQ(t.FieldByName("descriz").AsString(), "Buggy 1:8");
    t.Cancel();
    EXPECT_EQ(t.FieldByName("descriz").AsString(), "Buggy");
    EXPECT_EQ(s.Execute("SELECT descriz FROM cat WHERE num = 1").rows[0][0].toString(), "Buggy");
    t.Edit();
    t.FieldByName("descriz").SetValue("Buggy 1:8");
    t.Post();
    EXPECT_EQ(s.Execute("SELECT descriz FROM cat WHERE num = 1").rows[0][0].toString(), "Buggy 1:8");
    EXPECT_THROW(t.FieldByName("descriz").SetValue("x"), DbError);  // browse state
}

TEST_F(DataSetTest, TableAppendReadsBackAutoIncAndDefaults) {
    Table t(&s, "cat");
    t.Open();
    t.Append();
    t.FieldByName("descriz").SetValue("Pista");
    t.Post();
    // Post reads the stored row back, so the number and the default assigned by SQLite are visible
    // without a Refresh.
    EXPECT_EQ(t.FieldByName("num").AsInteger(), 4);
    EXPECT_EQ(t.FieldByName("limite").AsInteger(), 0);  // default filled in
    EXPECT_TRUE(t.FieldByName("ordProg").IsNull());
    EXPECT_EQ(t.RecordCount(), 4);
    t.Append();
    t.FieldByName("descriz").SetValue("Never");
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 4);
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM cat").rows[0][0].toInt(), 4);
}

TEST_F(DataSetTest, TableDeleteFilterRefreshAndEmpty) {
    Table t(&s, "cat");
    t.SetFilter("ordProg > :Pord", {{"Pord", 1}});
    t.SetOrderBy("ordProg DESC");
    t.Open();
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.FieldByName("descriz").AsString(), "Truggy");
    t.Delete();
    EXPECT_EQ(t.RecordCount(), 1);
    // After a delete the cursor stands on the row that followed the deleted one.
    EXPECT_EQ(t.FieldByName("descriz").AsString(), "Buggy");
    s.Execute("UPDATE cat SET descriz = 'Buggy X' WHERE num = 1");
    t.Refresh();
    EXPECT_EQ(t.FieldByName("descriz").AsString(), "Buggy X");
    EXPECT_TRUE(t.Exists());
    t.EmptyTable();
    EXPECT_TRUE(t.IsEmpty());
    // The filter hides Touring, whose ordProg is 1, but EmptyTable clears it too: the whole table
    // is emptied, not just the rows in view.
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM cat").rows[0][0].toInt(), 0);
    Table none(&s, "nothere");
    EXPECT_FALSE(none.Exists());
    EXPECT_THROW(none.Open(), DbError);
}

TEST_F(DataSetTest, FailedPostKeepsTheEditSoItCanBeCancelled) {
    s.Execute("CREATE UNIQUE INDEX cat_u ON cat (descriz)");
    Table t(&s, "cat");
    t.Open();
    t.Append();
    t.FieldByName("descriz").SetValue("Buggy");
    // 'Buggy' is already there, so the unique index rejects the new row. The data set stays in
    // insert state, and the caller may correct the value or cancel.
    EXPECT_THROW(t.Post(), DbError);
    EXPECT_EQ(t.state(), DataSet::State::Insert);
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 3);
}

}  // namespace
