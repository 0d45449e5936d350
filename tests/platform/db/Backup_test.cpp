/*
 * Saves chosen tables of a database to a backup file, reads the file's description back and
 * restores tables from it, all against real SQLite files. Data goes from the fixture's session
 * through BackupTables into a .bkp file; ReadBackupInfo reports what the file says of itself, and
 * RestoreTables brings its tables back into the same session. Some tests open the backup as an
 * ordinary database to look at its tables or change them. The failure tests first write a good
 * backup and then check that a refused or broken one leaves it as it was.
 */
#include "platform/db/Backup.h"
#include "platform/db/LocalSession.h"
#include "platform/db/Schema.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <optional>

using namespace corvane::db;

namespace {

class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test and emptied first, so files of an earlier run
        // cannot satisfy or upset an existence check.
        dir = corvane::test::tempDir() + "/db_backup/" +
              QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/";
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        s.Open(dir + "Corvane5.db");
        s.Execute("CREATE TABLE cat (num INTEGER PRIMARY KEY AUTOINCREMENT, descriz CHAR(10), ordProg SMALLINT)");
        s.Execute("CREATE INDEX cat_ind1 ON cat (ordProg)");
        s.WriteStamp("cat", 5, 5);
        s.Execute("INSERT INTO cat (descriz, ordProg) VALUES ('A', 1), ('B', 2), ('C', 3)");
        // AUTOINCREMENT never gives a number out again: with row 3 deleted the counter still
        // stands at 3, and the next row gets 4. The numbering check after the restore builds on
        // this.
        s.Execute("DELETE FROM cat WHERE num = 3");
        s.Execute("CREATE TABLE giri (batteria INTEGER, tempo REAL, img BLOB)");
        // One transaction for all 2500 inserts; otherwise SQLite would commit each of them
        // separately, which is far slower.
        s.Begin();
        for (int i = 0; i < 2500; ++i)
            s.Execute("INSERT INTO giri VALUES (:b, :t, :i)", {{"b", i}, {"t", i / 86400.0}, {"i", QByteArray(3, char(i))}});
        s.Commit();
        s.Execute("CREATE TABLE stampanti (nome TEXT)");
    }
    QString dir;
    LocalSession s;
};

TEST_F(BackupTest, BackupHoldsTheListedTablesDescriptionAndStamps) {
    const QString file = dir + "20240615143000.bkp";
    const TDateTime before = corvane::Now();
    // "nothere" is no table of the database. It is passed over without an error and is missing
    // from the list read back below.
    BackupTables(s, file, {"cat", "giri", "nothere"}, "Titolo - prima manche");
    BackupInfo info;
    ASSERT_TRUE(ReadBackupInfo(file, info));
    EXPECT_EQ(info.description, "Titolo - prima manche");
    EXPECT_EQ(info.tables, QStringList({"cat", "giri"}));
    EXPECT_GE(info.created, before - 1e-6);
    EXPECT_FALSE(QFile::exists(file + ".tmp"));

    // the database changes, then the backup comes back
    s.Execute("DELETE FROM giri WHERE batteria > 10");
    // Each change from here on has its check after the restore: the index, the extra row, the
    // stamp and the table that is not in the backup.
    s.Execute("DROP INDEX cat_ind1");
    s.Execute("INSERT INTO cat (descriz) VALUES ('D')");
    s.WriteStamp("cat", 5, 1);
    s.Execute("INSERT INTO stampanti VALUES ('x')");
    RestoreTables(s, file, {"cat", "giri", "stampanti"});
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 2500);
    const Result g = s.Execute("SELECT batteria, tempo, img FROM giri WHERE batteria = 2321");
    EXPECT_DOUBLE_EQ(g.rows[0][1].toDouble(), 2321 / 86400.0);
    // The blob repeats the low byte of the row number: 2321 is 9 * 256 + 17, so the three bytes
    // are 17.
    EXPECT_EQ(g.rows[0][2].toByteArray(), QByteArray(3, char(2321)));
    EXPECT_EQ(s.Execute("SELECT group_concat(descriz) FROM cat").rows[0][0].toString(), "A,B");
    EXPECT_TRUE(IndexExists(s, "cat_ind1"));
    EXPECT_EQ(s.ReadStamp("cat"), (TableStamp{5, 5}));
    // not in the backup: untouched
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM stampanti").rows[0][0].toInt(), 1);
    // numbering goes on as it stood in the backup
    s.Execute("INSERT INTO cat (descriz) VALUES ('E')");
    // Row 'D' took number 4 before the restore. A counter left alone would now give 5 and a lost
    // one 3; 4 shows that the backup's own counter came back.
    EXPECT_EQ(s.LastInsertId(), 4);
}

TEST_F(BackupTest, ABackupSaysTheServedDatabaseItCameFromOnlyWhenGivenOne) {
    // The source has a table with the name that backups use for their origin. Its 'Altra' must
    // never turn up as the origin of a backup.
    s.Execute("CREATE TABLE backupOrigin (origine TEXT)");
    s.Execute("INSERT INTO backupOrigin VALUES ('Altra')");
    struct Case {
        const char *file;
        bool inTransaction;  // copied table by table rather than page by page
        QString origin;
    };
    for (const Case &c : {Case{"a.bkp", false, "Corvane5"}, Case{"b.bkp", true, "Corvane5"}, Case{"c.bkp", false, ""},
                          Case{"d.bkp", true, ""}}) {
        SCOPED_TRACE(c.file);
        const QString file = dir + c.file;
        // Held in an optional so that a transaction is open in just the cases that ask for one.
        std::optional<Transaction> tr;
        if (c.inTransaction) tr.emplace(s);
        BackupTables(s, file, {"cat"}, "x", 6, {}, c.origin);
        BackupInfo info;
        ASSERT_TRUE(ReadBackupInfo(file, info));
        EXPECT_EQ(info.origin, c.origin);
        EXPECT_EQ(info.tables, QStringList{"cat"});
        LocalSession b;
        b.Open(file);
        EXPECT_EQ(TableExists(b, "backupOrigin"), !c.origin.isEmpty());  // else as before
        b.Close();
        // a table of that name is never copied: it would say where a backup came from
        const QString copy = dir + "copia-" + c.file;
        // The source does have this table, so the error comes from its name, with or without an
        // origin given, and no file may be left behind.
        EXPECT_THROW(BackupTables(s, copy, {"cat", "backupOrigin"}, "x", 6, {}, c.origin), DbError);
        EXPECT_FALSE(QFile::exists(copy));
        // Ends this case's transaction so that the next case starts outside one. The table created
        // before the loop stays, as it was made before any of these transactions.
        if (tr) tr->Rollback();
    }
}

TEST_F(BackupTest, TheOriginIsReadFromItsOwnTableWhateverTheListOfTablesNames) {
    const QString file = dir + "a.bkp";
    BackupTables(s, file, {"cat"}, "x", 6, {}, "Corvane5");
    {
        // a list that names the origin's table, as a line feed in a table name once made it
        LocalSession b;
        b.Open(file);
        // The list is kept as one text with a line feed between names, so this value reads back as
        // three tables. The origin must still be the one given to BackupTables.
        b.Execute("UPDATE backupInfo SET tabelle = :Pt", {{"Pt", QStringLiteral("cat\nx\nbackupOrigin")}});
    }
    BackupInfo info;
    ASSERT_TRUE(ReadBackupInfo(file, info));
    EXPECT_EQ(info.origin, "Corvane5");
    EXPECT_EQ(info.tables, QStringList({"cat", "x", "backupOrigin"}));
}

TEST_F(BackupTest, ATableNameWithAControlCharacterOrABackupsOwnNameIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        QString table;
        const char *reason;
    };
    // Names are compared without regard to case, as BACKUPSEQUENCE shows. In the \x7f entry the
    // letter after the escape must not be a hex digit, or it would become part of the character
    // code.
    const QList<Case> cases{{QStringLiteral("x\nbackupOrigin"), "control character"},
                            {QStringLiteral("x\rY"), "control character"},
                            {QStringLiteral("x\tY"), "control character"},
                            {QStringLiteral("x\x7fY"), "control character"},
                            {QStringLiteral("backupInfo"), "backup's own table"},
                            {QStringLiteral("BACKUPSEQUENCE"), "backup's own table"},
                            {QStringLiteral("backupOrigin"), "backup's own table"}};
    const QString file = dir + "a.bkp";
    // The good backup that every refused attempt below must leave in place, recognised by its
    // description.
    BackupTables(s, file, {"cat"}, "prima");
    BackupThread thread;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        // The table has to exist: a missing one is skipped quietly, and the refusal would never be
        // reached.
        s.Execute(QStringLiteral("CREATE TABLE %1 (n INTEGER)").arg(QuoteId(c.table)));
        for (const QString &origin : {QString(), QStringLiteral("Corvane5")}) {
            try {
                BackupTables(s, file, {"cat", c.table}, "dopo", 6, {}, origin);
                ADD_FAILURE() << "written";
            } catch (const DbError &e) {
                EXPECT_TRUE(e.message().contains(c.reason)) << e.message().toStdString();
                // Character 10 is the line feed. A name that contains one must not break the
                // message into two lines.
                EXPECT_FALSE(e.message().contains(QChar(10))) << e.message().toStdString();
            }
        }
        try {
            // The thread is given the database's file name instead of the session, and its error
            // reaches the caller of Run as the same exception type.
            thread.Run(s.FileName(), file, {"cat", c.table}, "dopo", {});
            ADD_FAILURE() << "written by the thread";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(c.reason)) << e.message().toStdString();
        }
        BackupInfo info;
        ASSERT_TRUE(ReadBackupInfo(file, info));
        EXPECT_EQ(info.description, "prima");
        EXPECT_FALSE(QFile::exists(file + ".tmp"));
        s.Execute(QStringLiteral("DROP TABLE %1").arg(QuoteId(c.table)));
    }
}

TEST_F(BackupTest, InvalidFilesAreNoBackups) {
    BackupInfo info;
    EXPECT_FALSE(ReadBackupInfo(dir + "missing.bkp", info));
    QFile f(dir + "junk.bkp");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database at all, just some bytes........................................................");
    f.close();
    EXPECT_FALSE(ReadBackupInfo(dir + "junk.bkp", info));
    EXPECT_FALSE(ReadBackupInfo(dir + "Corvane5.db", info));  // a database, but no backup
    // A restore from an unreadable file must fail before it touches the table: cat keeps its two
    // rows.
    EXPECT_THROW(RestoreTables(s, dir + "junk.bkp", {"cat"}), DbError);
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM cat").rows[0][0].toInt(), 2);
}

TEST_F(BackupTest, FailedBackupKeepsTheOldFile) {
    const QString file = dir + "A1.bkp";
    BackupTables(s, file, {"cat"}, "old");
    // the new backup cannot be written (a folder stands where its temporary file goes)
    QDir().mkpath(file + ".tmp/x");
    EXPECT_THROW(BackupTables(s, file, {"cat"}, "new"), DbError);
    BackupInfo info;
    ASSERT_TRUE(ReadBackupInfo(file, info));
    EXPECT_EQ(info.description, "old");
}

}  // namespace
