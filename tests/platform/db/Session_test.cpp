/*
 * Exercises a local SQLite session through its public calls: opening, parameter binding, scripts,
 * transactions, table stamps, error codes, and step handlers that run during a statement. The
 * fixture gives each test a new database file holding one empty table, with the session already
 * open on it. Where a test must know what really reached the file, or needs a rival for the write
 * lock, it opens a second session on the same path. Failures are expected as DbError, and most
 * tests then use the session again to show that the failed call left it in a usable state.
 */
#include "platform/db/LocalSession.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace corvane::db;

namespace {

// Returns a path with no database behind it; the file itself is created later by whoever opens it.
// The -wal and -shm files must go too, because SQLite would otherwise find the log of an earlier
// run beside a new, empty database.
QString NewDbFile(const QString &name) {
    const QString dir = corvane::test::tempDir() + QStringLiteral("/db_session/");
    QDir().mkpath(dir);
    const QString f = dir + name;
    QFile::remove(f);
    QFile::remove(f + QStringLiteral("-wal"));
    QFile::remove(f + QStringLiteral("-shm"));
    return f;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name becomes the file name, so two tests of this fixture never meet
        // in one database.
        file = NewDbFile(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".db");
        s.Open(file);
        s.Execute("CREATE TABLE giri (batteria INTEGER, prova INTEGER, nGiro INTEGER, tempo REAL, note CHAR(20), img BLOB)");
    }
    QString file;
    LocalSession s;
};

TEST_F(SessionTest, OpensInWalModeWithMemoryDatabase) {
    EXPECT_EQ(s.Execute("PRAGMA journal_mode").Value("journal_mode").toString(), "wal");
    EXPECT_EQ(s.Execute("PRAGMA synchronous").rows[0].value(0).toInt(), 2);  // FULL
    s.Execute("CREATE TABLE Memory.pb1 (nPilota INTEGER, startO INTEGER)");
    s.Execute("INSERT INTO Memory.pb1 VALUES (1, 0)");
    // MemoryTable must yield a name for the same table as the literal Memory.pb1: the row inserted
    // under one name is updated under the other, and startO goes from 0 to 4.
    s.Execute("UPDATE " + MemoryTable("pb1") + " SET startO = :P1 WHERE nPilota = :P2", {{"P1", 4}, {"P2", 1}});
    EXPECT_EQ(s.Execute("SELECT startO FROM Memory.pb1").rows[0].value(0).toInt(), 4);
    // the memory table is not in the file
    LocalSession other;
    other.Open(file);
    EXPECT_THROW(other.Execute("SELECT * FROM Memory.pb1"), DbError);
}

TEST_F(SessionTest, NamedParametersBindTypedValuesAndMatchWithoutCase) {
    // The length is given because the data starts with a zero byte; read as a C string it would be
    // empty.
    const QByteArray blob("\x00\x01\xff", 3);
    // The keys differ from the placeholders on purpose: one has the leading colon, the others do
    // not, and "pprova" has to find :PPROVA. The text with quotes and a DROP TABLE shows that
    // values are bound as data and never become part of the SQL.
    s.Execute("INSERT INTO giri VALUES (:Pbatteria, :PPROVA, :pnGiro, :Ptempo, :Pnote, :Pimg)",
              {{":Pbatteria", 3}, {"pprova", qlonglong(2)}, {"PnGiro", true}, {"Ptempo", 0.000123456789},
               {"Pnote", QStringLiteral("Müller \"x\"; DROP TABLE giri")}, {"Pimg", blob}});
    // One entry serves both uses of :Pb. With 3 the first condition selects the row; with -1 the
    // second would select the whole table.
    const Result r = s.Execute("SELECT * FROM giri WHERE batteria = :Pb OR :Pb = -1", {{"Pb", 3}});
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.columns, QStringList({"batteria", "prova", "nGiro", "tempo", "note", "img"}));
    EXPECT_EQ(r.declaredTypes.value(3), "REAL");
    // An int went in, but SQLite integers are 64 bits wide and come back as LongLong whatever type
    // was bound.
    EXPECT_EQ(r.rows[0][0].typeId(), QMetaType::LongLong);
    EXPECT_EQ(r.rows[0][1].toInt(), 2);
    EXPECT_EQ(r.rows[0][2].toInt(), 1);
    EXPECT_EQ(r.rows[0][3].typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(r.rows[0][3].toDouble(), 0.000123456789);
    EXPECT_EQ(r.rows[0][4].toString(), QStringLiteral("Müller \"x\"; DROP TABLE giri"));
    EXPECT_EQ(r.rows[0][5].toByteArray(), blob);
    EXPECT_EQ(r.Value("NOTE").toString(), r.rows[0][4].toString());
    // null binds as NULL
    s.Execute("INSERT INTO giri (batteria, note) VALUES (9, :Pn)", {{"Pn", QVariant()}});
    EXPECT_TRUE(s.Execute("SELECT note FROM giri WHERE batteria = 9").rows[0][0].isNull());
}

TEST_F(SessionTest, MissingParameterAndBadSqlFailWithTheEngineMessage) {
    try {
        // SQLite itself treats an unbound parameter as NULL, and the query would quietly find
        // nothing. The session has to refuse it and name the parameter.
        s.Execute("SELECT * FROM giri WHERE batteria = :Pbatteria");
        FAIL();
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains("Pbatteria"));
    }
    try {
        s.Execute("SELECT * FROM nothere");
        FAIL();
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains("no such table: nothere")) << e.message().toStdString();
        EXPECT_EQ(e.statement(), "SELECT * FROM nothere");
    }
}

TEST_F(SessionTest, ScriptOfSeveralStatementsIsAllOrNothing) {
    s.Execute("INSERT INTO giri (batteria) VALUES (1); INSERT INTO giri (batteria) VALUES (2);");
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 2);
    // The DELETE is valid and comes first, so the two rows counted afterwards prove that it was
    // undone when the second statement failed.
    EXPECT_THROW(s.Execute("DELETE FROM giri;\nINSERT INTO nothere VALUES (1);"), DbError);
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 2);
    // The transaction that held the script together must be closed after the failure too, or the
    // next Begin would be refused.
    EXPECT_FALSE(s.InTransaction());
    // result of the last statement with rows
    const Result r = s.Execute("DELETE FROM giri WHERE batteria = 1; SELECT batteria FROM giri;");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].toInt(), 2);
}

TEST_F(SessionTest, TransactionsCommitRollbackAndRefuseASecondBegin) {
    s.Begin();
    EXPECT_TRUE(s.InTransaction());
    try {
        // The refusal must leave the first transaction running. If it ended it, the insert below
        // would be committed on its own and the count after Rollback would be 1 instead of 0.
        s.Begin();
        FAIL();
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), "Database 'Corvane' already has an active transaction");
    }
    s.Execute("INSERT INTO giri (batteria) VALUES (1)");
    s.Rollback();
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 0);
    s.Begin();
    s.Execute("INSERT INTO giri (batteria) VALUES (1)");
    s.Commit();
    LocalSession other;
    // Another connection sees committed rows only, so its count of 1 cannot come from pending
    // changes of the first session.
    other.Open(file);
    EXPECT_EQ(other.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 1);
}

TEST_F(SessionTest, StatementListRunsInOneTransactionAndNestsInAnActiveOne) {
    std::vector<int> progress;
    s.SetProgressHandler([&](int p) { progress.push_back(p); });
    // All four statements share one parameter set, so :Pb = 10 gives the rows 10, 11, 12 and 13,
    // whose sum is 46. Progress is reported after each statement as a share of the list: 1 of 4 is
    // 25, 2 of 4 is 50.
    s.ExecuteList({"INSERT INTO giri (batteria) VALUES (:Pb)", "INSERT INTO giri (batteria) VALUES (:Pb + 1)",
                   "INSERT INTO giri (batteria) VALUES (:Pb + 2)", "INSERT INTO giri (batteria) VALUES (:Pb + 3)"},
                  {{"Pb", 10}});
    EXPECT_EQ(progress, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(s.Execute("SELECT SUM(batteria) FROM giri").rows[0][0].toInt(), 46);
    EXPECT_THROW(s.ExecuteList({"DELETE FROM giri", "INSERT INTO nothere VALUES (1)"}), DbError);
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 4);
    // inside an outer transaction a failed list leaves the outer work in place
    s.Begin();
    s.Execute("INSERT INTO giri (batteria) VALUES (100)");
    // The failed list must undo its own DELETE and nothing more. The outer transaction stays
    // active with the row 100, so Commit leaves the four earlier rows plus that one, five in all.
    EXPECT_THROW(s.ExecuteList({"DELETE FROM giri", "INSERT INTO nothere VALUES (1)"}), DbError);
    EXPECT_TRUE(s.InTransaction());
    s.Commit();
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 5);
}

TEST_F(SessionTest, TransactionScopeRollsBackUnlessCommitted) {
    {
        // No Commit is called here, so leaving the block undoes the insert through the destructor.
        Transaction tr(s);
        s.Execute("INSERT INTO giri (batteria) VALUES (1)");
    }
    EXPECT_FALSE(s.InTransaction());
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 0);
    {
        Transaction tr(s);
        s.Execute("INSERT INTO giri (batteria) VALUES (1)");
        tr.Commit();
    }
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 1);
}

TEST_F(SessionTest, RefusedCommitLeavesNoTransactionOpen) {
    // A deferred foreign key fails only at COMMIT: the scope must not stay open afterwards.
    s.Execute("PRAGMA foreign_keys = ON");
    s.Execute("CREATE TABLE padre (id INTEGER PRIMARY KEY)");
    // The deferred check lets a child row without a parent be inserted and makes COMMIT fail
    // instead. SQLite keeps the transaction open after such a refusal, so it has to be rolled back
    // explicitly.
    s.Execute("CREATE TABLE figlio (p INTEGER REFERENCES padre(id) DEFERRABLE INITIALLY DEFERRED)");
    EXPECT_ANY_THROW({
        Transaction tr(s);
        s.Execute("INSERT INTO figlio (p) VALUES (7)");
        tr.Commit();
    });
    EXPECT_FALSE(s.InTransaction());
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM figlio").rows[0][0].toInt(), 0);
    {
        // The same child row now has its parent. This also shows that the session can begin and
        // commit normally after the refused commit.
        Transaction tr(s);
        s.Execute("INSERT INTO padre (id) VALUES (7)");
        s.Execute("INSERT INTO figlio (p) VALUES (7)");
        tr.Commit();
    }
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM figlio").rows[0][0].toInt(), 1);
}

TEST_F(SessionTest, RepeatedStatementSeesSchemaChanges) {
    s.Execute("CREATE TABLE t (a INTEGER)");
    s.Execute("INSERT INTO t VALUES (1)");
    // The same SQL text is run before and after each schema change, so a column list remembered
    // from an earlier run would show up as a mismatch.
    EXPECT_EQ(s.Execute("SELECT * FROM t").columns, QStringList{"a"});
    s.Execute("ALTER TABLE t ADD COLUMN b INTEGER DEFAULT 5");
    Result r = s.Execute("SELECT * FROM t");
    EXPECT_EQ(r.columns, QStringList({"a", "b"}));
    EXPECT_EQ(r.rows[0].value(1).toInt(), 5);
    // changed by another connection, and without rows
    LocalSession other;
    other.Open(file);
    other.Execute("DROP TABLE t");
    other.Execute("CREATE TABLE t (x TEXT, y TEXT, z TEXT)");
    r = s.Execute("SELECT * FROM t");
    EXPECT_EQ(r.columns, QStringList({"x", "y", "z"}));
    // With no rows to look at, the three column names can come only from the statement itself.
    EXPECT_TRUE(r.rows.empty());
}

TEST_F(SessionTest, LastInsertIdAndRowsAffected) {
    s.Execute("CREATE TABLE cat (num INTEGER PRIMARY KEY AUTOINCREMENT, descriz CHAR(10))");
    s.Execute("INSERT INTO cat (descriz) VALUES ('A')");
    s.Execute("INSERT INTO cat (descriz) VALUES ('B')");
    EXPECT_EQ(s.LastInsertId(), 2);
    // The count is of rows matched by the UPDATE, here both rows of the table.
    EXPECT_EQ(s.Execute("UPDATE cat SET descriz = 'x'").rowsAffected, 2);
    EXPECT_EQ(s.Execute("DELETE FROM cat WHERE num = 1").rowsAffected, 1);
}

TEST_F(SessionTest, StampsPerTable) {
    // A table without a stamp reads as {0, 0}, and no error is raised; DeleteStamp brings it back
    // to that state.
    EXPECT_EQ(s.ReadStamp("giri"), (TableStamp{0, 0}));
    s.WriteStamp("giri", 5, 5);
    // The later write wins even though its second number is lower: {5, 5} becomes {5, 4}, with no
    // maximum taken.
    s.WriteStamp("GIRI", 5, 4);  // table names ignore case
    EXPECT_EQ(s.ReadStamp("giri"), (TableStamp{5, 4}));
    // Older compares the first number and looks at the second only when the first ones are equal.
    // So {5, 4} is older than (5, 5), {4, 9} is older than (5, 0), and equal stamps are not older.
    EXPECT_TRUE(s.ReadStamp("giri").Older(5, 5));
    EXPECT_FALSE(s.ReadStamp("giri").Older(5, 4));
    EXPECT_TRUE((TableStamp{4, 9}).Older(5, 0));
    EXPECT_FALSE((TableStamp{6, 0}).Older(5, 5));
    s.DeleteStamp("giri");
    EXPECT_EQ(s.ReadStamp("giri"), (TableStamp{0, 0}));
}

TEST_F(SessionTest, UnopenableFileFailsWithTheEngineMessage) {
    LocalSession bad;
    try {
        // SQLite can create a missing file but not the missing directories above it.
        bad.Open(corvane::test::tempDir() + "/no/such/dir/Corvane5.db");
        FAIL();
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains("unable to open database file")) << e.message().toStdString();
    }
    EXPECT_FALSE(bad.IsOpen());
    // After a failed Open the session counts as closed, and a call on it throws instead of
    // reaching a null handle.
    EXPECT_THROW(bad.Execute("SELECT 1"), DbError);
}

TEST_F(SessionTest, ABusyDatabaseFailsAfterTheBusyTimeout) {
    LocalSession other;
    LocalOptions o;
    o.busyTimeoutMs = 50;
    other.Open(file, o);
    s.Begin();
    // WAL mode allows readers beside a writer but only one writer at a time. This insert holds the
    // write lock until Commit, so the other session gives up after its 50 ms.
    s.Execute("INSERT INTO giri (batteria) VALUES (1)");
    EXPECT_THROW(other.Execute("INSERT INTO giri (batteria) VALUES (2)"), DbError);
    s.Commit();
    // The same insert now succeeds: running into the lock did not harm the waiting session.
    other.Execute("INSERT INTO giri (batteria) VALUES (2)");
}

// Every failure carries the engine's extended result code, whatever its message says.
TEST_F(SessionTest, FailuresCarryTheEnginesExtendedCode) {
    s.Execute("CREATE TABLE vincoli (x INTEGER NOT NULL, u INTEGER UNIQUE)");
    // The trigger's text reads like a lock timeout, while the real cause is a constraint. A code
    // guessed from the message would be wrong here.
    s.Execute("CREATE TRIGGER parole BEFORE INSERT ON vincoli WHEN NEW.x = 7 "
              "BEGIN SELECT RAISE(ABORT, 'timeout: database is locked'); END");
    LocalSession other;
    LocalOptions breve;
    breve.busyTimeoutMs = 20;
    other.Open(file, breve);
    const QString garbage = NewDbFile("garbage.db");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 4096 bytes of 'z' have no SQLite header, so the file is rejected as not being a
        // database.
        f.write(QByteArray(4096, 'z'));
    }
    // One failing action and the code it must produce. The cases run in order on the shared
    // session, and the loop below puts back the state they change.
    struct Caso {
        const char *nome;
        std::function<void()> fa;
        int codice;
    };
    const Caso casi[] = {
        {"not null", [&] { s.Execute("INSERT INTO vincoli (x) VALUES (NULL)"); }, SQLITE_CONSTRAINT_NOTNULL},
        {"unique", [&] { s.Execute("INSERT INTO vincoli (x, u) VALUES (1, 1); INSERT INTO vincoli (x, u) VALUES (2, 1)"); },
         SQLITE_CONSTRAINT_UNIQUE},
        {"trigger", [&] { s.Execute("INSERT INTO vincoli (x) VALUES (7)"); }, SQLITE_CONSTRAINT_TRIGGER},
        {"sql", [&] { s.Execute("SELECT * FROM nonEsiste"); }, SQLITE_ERROR},
        {"type", [&] { s.Execute("SELECT :Pp", {{"Pp", QVariant::fromValue(QList<int>{1})}}); }, SQLITE_MISMATCH},
        {"too big",
         [&] {
             // The value has 200 characters against a limit of 100, so binding or returning it
             // must fail.
             sqlite3_limit(s.Handle(), SQLITE_LIMIT_LENGTH, 100);
             s.Execute("SELECT :Pt", {{"Pt", QString(200, QLatin1Char('a'))}});
         },
         SQLITE_TOOBIG},
        {"read-only",
         [&] {
             s.Execute("PRAGMA query_only = 1");
             s.Execute("INSERT INTO vincoli (x) VALUES (1)");
         },
         SQLITE_READONLY},
        {"busy",
         [&] {
             // The exception leaves this transaction open; the loop rolls it back before the next
             // case.
             s.Begin();
             s.Execute("INSERT INTO giri (batteria) VALUES (1)");
             other.Execute("INSERT INTO giri (batteria) VALUES (2)");
         },
         SQLITE_BUSY},
        {"full",
         [&] {
             // Capping the file at its present size leaves no room for a 64 KiB value. The cap is
             // not lifted again, so the cases after this one do not write through this session.
             const int pagine = s.Execute("PRAGMA page_count").rows[0][0].toInt();
             s.Execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pagine));
             s.Execute("INSERT INTO giri (img) VALUES (:Pi)", {{"Pi", QByteArray(64 * 1024, 'b')}});
         },
         SQLITE_FULL},
        {"not a database", [&] { LocalSession l; l.Open(garbage); }, SQLITE_NOTADB},
        {"cannot open", [&] { LocalSession l; l.Open(corvane::test::tempDir() + "/no/such/dir/x.db"); }, SQLITE_CANTOPEN},
    };
    for (const Caso &c : casi) {
        SCOPED_TRACE(c.nome);
        try {
            c.fa();
            // ADD_FAILURE records the miss and goes on, where FAIL would end the test and skip the
            // remaining cases.
            ADD_FAILURE() << "no error";
        } catch (const DbError &e) {
            EXPECT_EQ(e.code(), c.codice) << e.message().toStdString();
            EXPECT_EQ(e.fault(), DbFault::Statement);
        }
        if (s.InTransaction()) s.Rollback();
        // Without these resets one case would spoil the next: query_only would block the insert
        // that takes the lock in "busy", and a length limit of 100 would turn "full" into
        // SQLITE_TOOBIG.
        s.Execute("PRAGMA query_only = 0");
        sqlite3_limit(s.Handle(), SQLITE_LIMIT_LENGTH, 1000000000);
    }
    // a request while a long statement lets the window paint: the session is busy (the
    // database server sends this code with it)
    int codice = 0;
    DbFault guasto = DbFault::Statement;
    {
        // The handler runs while the session is inside a statement, so its own Execute is refused.
        // It tries until a code has been stored, and catches the error itself so that the outer
        // statement is not disturbed.
        StepScope passo(s, [&] {
            if (codice != 0) return;
            try {
                s.Execute("SELECT 1");
            } catch (const DbError &e) {
                codice = e.code();
                guasto = e.fault();
            }
        }, 0);
        // Counting 200000 generated rows keeps the engine busy long enough for the handler to be
        // called.
        s.Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                  "SELECT COUNT(*) FROM n");
    }
    EXPECT_EQ(codice, SQLITE_BUSY);
    // The code equals that of a locked database, but the fault differs: a lock held by another
    // connection gave DbFault::Statement in the table above.
    EXPECT_EQ(guasto, DbFault::Busy);
}

// With a step handler, a change runs on a thread of its own while the handler goes on: a
// change that waits for another writer's lock sees the handler run meanwhile (here the
// handler is what ends the other writer's transaction), and the session refuses other work
// from within the handler.
TEST_F(SessionTest, WithAStepHandlerAChangeRunsWhileTheHandlerGoesOn) {
    LocalSession other;
    other.Open(file);
    // The other session takes the write lock first, so the insert below has to wait for it.
    other.Begin();
    other.Execute("INSERT INTO giri (batteria) VALUES (1)");
    int passi = 0;
    bool rifiutato = false;
    {
        StepScope scope(s, [&] {
            ++passi;
            try {
                s.Execute("SELECT COUNT(*) FROM giri");
            } catch (const DbError &e) {
                rifiutato = e.fault() == DbFault::Busy;
            }
            // Testing for exactly 3 commits once, although the handler keeps being called. If the
            // waiting insert blocked this thread, the handler could not run and the lock would
            // never be released.
            if (passi == 3) other.Commit();
        }, 0);
        s.Execute("INSERT INTO giri (batteria) VALUES (2)");
        // the commit of a transaction too
        s.Begin();
        s.Execute("INSERT INTO giri (batteria) VALUES (3)");
        s.Commit();
    }
    EXPECT_GE(passi, 3);
    EXPECT_TRUE(rifiutato);
    EXPECT_FALSE(s.InTransaction());
    // Row 1 is the other session's, 2 and 3 are this one's. The exact list shows that none was
    // lost or stored twice.
    EXPECT_EQ(s.Execute("SELECT GROUP_CONCAT(batteria) FROM (SELECT batteria FROM giri ORDER BY batteria)").rows[0][0].toString(),
              "1,2,3");
    // and a failure there is thrown here
    s.Execute("CREATE TABLE unico (x INTEGER UNIQUE)");
    s.Execute("INSERT INTO unico VALUES (1)");
    StepScope scope(s, [] {}, 0);
    // Even an empty handler moves the change to the other thread, so the error has to be carried
    // back to the caller. The insert after it shows that the session still works.
    EXPECT_THROW(s.Execute("INSERT INTO unico VALUES (1)"), DbError);
    s.Execute("INSERT INTO unico VALUES (2)");
}

// A committed row must be in the file even when the program dies right after the commit.
TEST_F(SessionTest, CommittedRowSurvivesACrashOfTheProgram) {
    // An open SQLite connection must not be carried across fork(), so the parent closes its
    // session and the child opens its own.
    s.Close();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        LocalSession child;
        child.Open(file);
        child.Begin();
        child.Execute("INSERT INTO giri (batteria, prova, nGiro, tempo) VALUES (1, 1, 7, 0.0004)");
        child.Commit();
        _exit(3);  // no close, no checkpoint
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 3 comes from the _exit behind Commit, so a child that ended early is not mistaken for
    // one that died after committing.
    ASSERT_EQ(WEXITSTATUS(status), 3);
    LocalSession after;
    after.Open(file);
    const Result r = after.Execute("SELECT nGiro FROM giri");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].toInt(), 7);
}

}  // namespace
