// Remote sessions against a real database server on 127.0.0.1 (any free port).
#include "platform/db/Backup.h"
#include "platform/db/LocalSession.h"
#include "platform/db/RemoteSession.h"
#include "platform/db/Server.h"
#include "platform/db/ServerConfig.h"
#include "platform/db/Wire.h"
#include "tests/support/ErroreDb.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPasswordDigestor>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sqlite3.h>
#include <thread>

using namespace corvane::db;
using corvane::test::waitFor;

using corvane::test::ErrorOf;

namespace {

const QString kUser = QStringLiteral("usr_corvane");
const QString kPassword = QStringLiteral("Sekr3t-pw");
// Both ends must agree on this text: StartServer gives it to the server and Settings gives it to
// the client by default. The key derivation test pins the key computed from it, so changing the
// constant means changing the expected hex there as well.
const QString kEncryption = QStringLiteral("plumarisket");

// Needs a running test: current_test_info() is null outside one, and the result is dereferenced.
// SetUp uses the name as a folder, which keeps the files of two tests apart.
QString TestName() { return QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()); }

// Fixture with one server and any number of client sessions. Tests that need other users or
// databases edit configFile after SetUp has written it and before StartServer. log and logMu are
// declared after server and so are destroyed before it, while the log callback uses both; TearDown
// stops the server while they still exist.
class DbRemote : public ::testing::Test {
protected:
    void SetUp() override {
        // dir ends in a slash, so the tests append file names to it directly, as in dir +
        // "Corvane5.db".
        dir = corvane::test::tempDir() + QStringLiteral("/db_remote/") + TestName() + QLatin1Char('/');
        // A folder left by a previous run goes first; otherwise its databases would still hold
        // their tables and each CREATE TABLE would fail.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        configFile = dir + QStringLiteral("dbsrvr");
        // Gives the configuration the database "Corvane5" in dir and kUser with all rights on it
        // and at most 100 sessions. It adds what is missing and leaves existing entries alone, as
        // the configuration test checks.
        EnsureMeetingConfig(configFile, dir, kUser, kPassword);
    }

    void TearDown() override {
        // The sessions close while the server is still running. server is null in a test that did
        // not call StartServer, hence the check below.
        clients.clear();
        if (server) server->Stop();
    }

    // The options go into the DbServer constructor, so tweak has to change them before that, and
    // after the defaults so that its values win. An empty tweak tests false and is skipped. A
    // second call replaces the previous server, which the caller has stopped first.
    void StartServer(const std::function<void(ServerOptions &)> &tweak = {}) {
        ServerOptions o;
        o.configFile = configFile;
        o.address = QHostAddress::LocalHost;
        // Port 0 lets the system pick a free port. The number is known only after Start, which is
        // why Settings asks the server for it.
        o.port = 0;
        o.encryptionPassword = kEncryption;
        if (tweak) tweak(o);
        server = std::make_unique<DbServer>(o);
        // Set before Start so that lines written while starting are kept too. The lock allows the
        // callback to run on a thread other than the test's, while Log() reads the same list.
        server->SetLog([this](const QString &line) {
            std::lock_guard lock(logMu);
            log << line;
        });
        server->Start();
    }

    // Call it after StartServer, because it dereferences server for the port. The database name
    // keeps its default, which leads to Corvane5.db; tests that want another database set the
    // field on the returned copy.
    RemoteSettings Settings(const QString &user = kUser, const QString &password = kPassword,
                            const QString &encryption = kEncryption) const {
        RemoteSettings s;
        s.address = QStringLiteral("127.0.0.1");
        s.port = server->Port();
        s.user = user;
        s.password = password;
        s.encryptionPassword = encryption;
        return s;
    }

    // The session joins clients only once Open has succeeded; if Open throws, the unique_ptr frees
    // it and clients is unchanged. The returned reference survives later calls, since a growing
    // vector moves the pointers and not the sessions, and it ends with clients.clear().
    RemoteSession &Connect(const RemoteSettings &s, const ClientOptions &o = {}) {
        auto c = std::make_unique<RemoteSession>();
        c->Open(s, o);
        clients.push_back(std::move(c));
        return *clients.back();
    }
    RemoteSession &Connect() { return Connect(Settings()); }

    QStringList Log() {
        // Returns a copy made under the lock, so the caller can search it while the server goes on
        // logging.
        std::lock_guard lock(logMu);
        return log;
    }

    // A second meeting, "Altra", served from the same folder as "Corvane5"; its user has
    // every right on it and none on "Corvane5".
    void TwoMeetings() {
        // Loading before saving keeps the entries written by SetUp. The callers run this while no
        // server is active and start one afterwards. Both databases share dir, so their files,
        // Corvane5.db and Altra.db, lie side by side with the backups of both.
        ServerConfig cfg = ServerConfig::Load(configFile);
        cfg.AddDatabase("Altra", dir);
        cfg.AddUser(kAltraUser, kAltraPassword, 5, false);
        cfg.GrantRights(kAltraUser, "Altra", kAllRights);
        cfg.Save(configFile);
    }
    RemoteSession &ConnectAltra() {
        RemoteSettings s = Settings(kAltraUser, kAltraPassword);
        s.database = QStringLiteral("Altra");
        return Connect(s);
    }

    // A reply to a client never names the server's folder.
    void ExpectNoFolder(const QString &reply) const {
        // cleanPath drops the final slash of dir, so the folder is also found in a reply that
        // quotes it without one.
        const QString folder = QDir::cleanPath(dir);
        // The temporary folder may be reached through a symbolic link, so the resolved path is
        // looked for as well. canonicalFilePath() is empty for a path that does not exist, and
        // every string contains the empty string, hence the isEmpty() check before contains().
        const QString canonical = QFileInfo(dir).canonicalFilePath();
        EXPECT_FALSE(reply.contains(folder)) << reply.toStdString();
        EXPECT_FALSE(!canonical.isEmpty() && reply.contains(canonical)) << reply.toStdString();
    }

    static const inline QString kAltraUser = QStringLiteral("usr_altra");
    static const inline QString kAltraPassword = QStringLiteral("Altra-pw");

    QString dir;
    QString configFile;
    std::unique_ptr<DbServer> server;
    std::vector<std::unique_ptr<RemoteSession>> clients;
    // Guards log, which the server's log callback fills and Log() copies.
    std::mutex logMu;
    QStringList log;
};

// Message of the DbError that `f` throws ("" when it throws none).
// ---------------------------------------------------------------- statements and values

TEST_F(DbRemote, StatementsReturnNamedTypedRowsAndLastInsertId) {
    StartServer();
    RemoteSession &c = Connect();
    EXPECT_TRUE(c.IsOpen());
    EXPECT_EQ(server->SessionCount(), 1);
    c.Execute("CREATE TABLE nomi (num INTEGER PRIMARY KEY AUTOINCREMENT, cognome CHAR(40), freq FLOAT, "
              "pres BOOLEAN, img BLOB, note TEXT)");
    // The length is given because the first byte is zero: without it the array would be built as
    // an empty C string.
    const QByteArray blob("\x00\x01\xff\x03", 4);
    // Names may be given without the colon. The invalid QVariant for :Pnote is stored as NULL and
    // must come back invalid, while the bool comes back as the integer 1.
    const Result ins = c.Execute("INSERT INTO nomi (cognome, freq, pres, img, note) VALUES (:Pcognome, :Pfreq, :Ppres, :Pimg, :Pnote)",
                                 {{"Pcognome", QStringLiteral("Müller ☃")}, {"Pfreq", 27.145}, {"Ppres", true},
                                  {"Pimg", blob}, {"Pnote", QVariant()}});
    EXPECT_EQ(ins.rowsAffected, 1);
    EXPECT_EQ(c.LastInsertId(), 1);
    // A null QString is bound as empty text and not as NULL; the typeof query at the end of this
    // test reads this row 2 to prove it.
    c.Execute("INSERT INTO nomi (cognome) VALUES (:P)", {{"P", QString()}});
    EXPECT_EQ(c.LastInsertId(), 2);

    // The parameter is passed as ":PNUM" for a placeholder written :Pnum, so names match with or
    // without colon and in either case. 1.0/4 is an expression and not a table column, so it has a
    // name, "quarto", but an empty declared type.
    const Result r = c.Execute("SELECT num, cognome, freq, pres, img, note, 1.0/4 AS quarto FROM nomi WHERE num = :Pnum",
                               {{":PNUM", qlonglong(1)}});
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.columns, QStringList({"num", "cognome", "freq", "pres", "img", "note", "quarto"}));
    EXPECT_EQ(r.declaredTypes.value(1), "CHAR(40)");
    EXPECT_EQ(r.declaredTypes.value(6), "");
    const QVariantList &row = r.rows[0];
    EXPECT_EQ(row[0].typeId(), QMetaType::LongLong);
    EXPECT_EQ(row[1].typeId(), QMetaType::QString);
    EXPECT_EQ(row[1].toString(), QStringLiteral("Müller ☃"));
    EXPECT_EQ(row[2].typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(row[2].toDouble(), 27.145);
    EXPECT_EQ(row[3].toLongLong(), 1);
    EXPECT_EQ(row[4].typeId(), QMetaType::QByteArray);
    EXPECT_EQ(row[4].toByteArray(), blob);
    EXPECT_FALSE(row[5].isValid());
    EXPECT_DOUBLE_EQ(row[6].toDouble(), 0.25);
    EXPECT_EQ(r.Value("COGNOME").toString(), QStringLiteral("Müller ☃"));

    // The same file read locally holds the same values.
    LocalSession local;
    local.Open(dir + "Corvane5.db");
    const Result l = local.Execute("SELECT num, cognome, freq, pres, img, note, 1.0/4 AS quarto FROM nomi WHERE num = 1");
    EXPECT_EQ(l.columns, r.columns);
    EXPECT_EQ(l.declaredTypes, r.declaredTypes);
    EXPECT_EQ(l.rows, r.rows);
    // An empty text stays an empty text, not a null.
    EXPECT_EQ(local.Execute("SELECT typeof(cognome) FROM nomi WHERE num = 2").rows[0][0].toString(), "text");
}

TEST_F(DbRemote, ParameterTextIsStoredAsTextNeverAsSql) {
    StartServer();
    RemoteSession &c = Connect();
    c.Execute("CREATE TABLE nomi (num INTEGER PRIMARY KEY, cognome TEXT)");
    // Pasted into the INSERT, this text would close the quoted value and the bracket, drop the
    // table and comment out the rest. Bound as a parameter it is just a name, which the SELECT
    // finds again by equality, and sqlite_master still lists the table.
    const QString evil = QStringLiteral("x'); DROP TABLE nomi;--");
    c.Execute("INSERT INTO nomi (cognome) VALUES (:Pcognome)", {{"Pcognome", evil}});
    const Result r = c.Execute("SELECT cognome FROM nomi WHERE cognome = :Pc", {{"Pc", evil}});
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].toString(), evil);
    EXPECT_EQ(c.Execute("SELECT COUNT(*) FROM sqlite_master WHERE name = 'nomi'").rows[0][0].toInt(), 1);
}

TEST_F(DbRemote, ErrorsCarryTheEngineMessageAndTheSessionGoesOn) {
    StartServer();
    RemoteSession &c = Connect();
    try {
        c.Execute("SELECT * FROM nonEsiste WHERE a = :Pa", {{"Pa", 1}});
        FAIL() << "no error";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains("no such table: nonEsiste")) << e.message().toStdString();
        // The error carries the statement as the client wrote it, with its placeholder and not the
        // bound value.
        EXPECT_EQ(e.statement(), "SELECT * FROM nonEsiste WHERE a = :Pa");
    }
    // A placeholder with no value is an error that names it; it is not quietly bound as NULL.
    EXPECT_TRUE(ErrorOf([&] { c.Execute("SELECT :Pmissing"); }).contains("Pmissing"));
    // A parameter type that has no stored form is refused before anything is sent.
    EXPECT_TRUE(ErrorOf([&] { c.Execute("SELECT :Pp", {{"Pp", QVariant::fromValue(QList<int>{1})}}); })
                    .contains("cannot be stored"));
    EXPECT_TRUE(c.IsOpen());
    EXPECT_EQ(c.Execute("SELECT 41 + 1").rows[0][0].toInt(), 42);
}

// The engine's extended result code comes with the error through the server, as a local
// session has it: a refusal and a database held by another writer are told apart by it.
TEST_F(DbRemote, ErrorsCarryTheEnginesExtendedCode) {
    // The two busy cases below wait out this timeout before they fail, so 50 ms keeps the test
    // short.
    StartServer([](ServerOptions &o) { o.busyTimeoutMs = 50; });
    RemoteSession &c = Connect();
    c.Execute("CREATE TABLE vincoli (x INTEGER NOT NULL)");
    // The trigger's message deliberately reads like a connection failure. The loop below still
    // expects DbFault::Statement for it, so the kind of error must not be worked out from words in
    // the message.
    c.Execute("CREATE TRIGGER parole BEFORE INSERT ON vincoli WHEN NEW.x = 7 "
              "BEGIN SELECT RAISE(ABORT, 'timeout: not reachable'); END");
    LocalSession writer;
    writer.Open(dir + QStringLiteral("Corvane5.db"));
    struct Caso {
        const char *nome;
        std::function<void()> fa;
        int codice;
    };
    // The order matters. "busy" opens the writer's transaction and "busy begin" relies on it being
    // still open. That second case also shows that Begin on the served session asks for the write
    // lock at once, instead of waiting for the first write.
    const Caso casi[] = {
        {"not null", [&] { c.Execute("INSERT INTO vincoli (x) VALUES (NULL)"); }, SQLITE_CONSTRAINT_NOTNULL},
        {"trigger", [&] { c.Execute("INSERT INTO vincoli (x) VALUES (7)"); }, SQLITE_CONSTRAINT_TRIGGER},
        {"sql", [&] { c.Execute("SELECT * FROM nonEsiste"); }, SQLITE_ERROR},
        {"busy",
         [&] {
             // Begin has to take the write lock by itself, because the writer changes nothing
             // before the INSERT of the other session is expected to fail.
             writer.Begin();
             c.Execute("INSERT INTO vincoli (x) VALUES (1)");
         },
         SQLITE_BUSY},
        {"busy begin", [&] { c.Begin(); }, SQLITE_BUSY},
        {"too many parameters",
         [&] {
             Params tanti;
             // The loop includes the limit, so it sets one parameter too many: with kMaxParams at
             // 32766 the names run from P0 to P32766, which makes 32767.
             for (quint32 i = 0; i <= wire::kMaxParams; ++i) tanti.Set(QStringLiteral("P%1").arg(i), 1);
             c.Execute("SELECT :P1", tanti);
         },
         SQLITE_TOOBIG},
    };
    for (const Caso &k : casi) {
        SCOPED_TRACE(k.nome);
        try {
            k.fa();
            ADD_FAILURE() << "no error";
        } catch (const DbError &e) {
            EXPECT_EQ(e.code(), k.codice) << e.message().toStdString();
            EXPECT_EQ(e.fault(), DbFault::Statement);
        }
        // A busy case leaves the writer's transaction open for the case after it. With the present
        // table the lock is therefore held through both busy cases and released after "too many
        // parameters".
        if (k.codice != SQLITE_BUSY && writer.InTransaction()) writer.Rollback();
    }
    writer.Rollback();
    EXPECT_TRUE(c.IsOpen());
    c.Execute("INSERT INTO vincoli (x) VALUES (1)");
}

// A request with more parameters than a statement can bind is refused with a clear error;
// one at the limit is bound and answered, names matched without regard to case.
TEST_F(DbRemote, RequestsWithTooManyParametersAreRefused) {
    StartServer();
    RemoteSession &c = Connect();
    Params tanti;
    // The bound is inclusive, giving kMaxParams + 1 names. The message asserted below counts them:
    // 32767, one over the limit of 32766.
    for (quint32 i = 0; i <= wire::kMaxParams; ++i) tanti.Set(QStringLiteral("P%1").arg(i), static_cast<int>(i));
    const QString errore = ErrorOf([&] { c.Execute("SELECT :P1", tanti); });
    EXPECT_TRUE(errore.contains("32767 parameters refused")) << errore.toStdString();
    EXPECT_TRUE(c.IsOpen());

    Params limite;
    for (quint32 i = 0; i < wire::kMaxParams; ++i) limite.Set(QStringLiteral("P%1").arg(i), static_cast<int>(i));
    // Replaces P32765, the last name set by the loop, instead of adding another: the names differ
    // only in case and colon. The count stays at 32766 and the value becomes 7; if it were an
    // addition, the request would hold 32767 parameters and be refused.
    limite.Set(QStringLiteral(":p32765"), 7);
    const Result r = c.Execute("SELECT :P0, :p32765", limite);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].toInt(), 0);
    EXPECT_EQ(r.rows[0][1].toInt(), 7);
    // The served connection binds no more than the request may carry.
    EXPECT_TRUE(ErrorOf([&] { c.Execute("SELECT ?32767"); }).contains("between ?1 and ?32766"));
}

// ---------------------------------------------------------------- transactions, lists, stamps

TEST_F(DbRemote, TransactionsCommitRollBackAndNest) {
    StartServer();
    RemoteSession &c = Connect();
    RemoteSession &other = Connect();
    c.Execute("CREATE TABLE giri (n INTEGER)");
    EXPECT_FALSE(c.InTransaction());
    c.Begin();
    EXPECT_TRUE(c.InTransaction());
    // The second Begin is refused without ending the first transaction: the INSERT that follows
    // still belongs to it and is unseen by the other session until Commit.
    EXPECT_EQ(ErrorOf([&] { c.Begin(); }), "Database 'Corvane' already has an active transaction");
    c.Execute("INSERT INTO giri VALUES (1)");
    // The other session reads the last committed state without waiting for the writer, so it
    // counts 0 here and 1 after the commit.
    EXPECT_EQ(other.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 0);
    c.Commit();
    EXPECT_FALSE(c.InTransaction());
    EXPECT_EQ(other.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 1);

    c.Begin();
    c.Execute("INSERT INTO giri VALUES (2)");
    c.Rollback();
    EXPECT_EQ(c.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 1);

    {
        // Transaction rolls back in its destructor unless Commit was called. The inner one takes
        // only row 4 with it, and the outer one still commits row 3. Row 2 was rolled back
        // earlier, so the final rows are 1 and 3.
        Transaction outer(c);
        c.Execute("INSERT INTO giri VALUES (3)");
        {
            Transaction inner(c);  // a savepoint on the server
            c.Execute("INSERT INTO giri VALUES (4)");
        }  // rolled back
        outer.Commit();
    }
    const Result r = c.Execute("SELECT n FROM giri ORDER BY n");
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[1][0].toInt(), 3);

    // A session that goes away in the middle of a transaction leaves nothing behind.
    c.Begin();
    c.Execute("INSERT INTO giri VALUES (5)");
    c.Close();
    // The server notices the closed connection some time after Close returns, so the count has to
    // be waited for. It falls from 2 to 1, and by then row 5 must be gone and its write lock free.
    ASSERT_TRUE(waitFor([&] { return server->SessionCount() == 1; }));
    EXPECT_EQ(other.Execute("SELECT COUNT(*) FROM giri WHERE n = 5").rows[0][0].toInt(), 0);
    other.Execute("INSERT INTO giri VALUES (6)");  // the write lock is free again
}

TEST_F(DbRemote, StatementListsRunAllOrNothingWithProgress) {
    StartServer();
    RemoteSession &c = Connect();
    c.Execute("CREATE TABLE batt (num INTEGER PRIMARY KEY, descriz TEXT)");
    QList<int> progress;
    c.SetProgressHandler([&](int p) { progress << p; });
    // The same parameters serve the whole list, and a statement that does not use :Pd is no error.
    // Both rows become 'heat!', then row 2 is deleted. The handler gets the percentage done after
    // each statement, here 25, 50, 75 and 100.
    c.ExecuteList({"INSERT INTO batt VALUES (1, :Pd)", "INSERT INTO batt VALUES (2, :Pd)",
                   "UPDATE batt SET descriz = descriz || '!'", "DELETE FROM batt WHERE num = 2"},
                  {{"Pd", "heat"}});
    EXPECT_EQ(progress, QList<int>({25, 50, 75, 100}));
    EXPECT_EQ(c.Execute("SELECT descriz FROM batt").rows[0][0].toString(), "heat!");

    progress.clear();
    EXPECT_FALSE(ErrorOf([&] { c.ExecuteList({"INSERT INTO batt VALUES (3, 'x')", "INSERT INTO batt VALUES (1, 'dup')"}); })
                     .isEmpty());
    // The first of the two statements succeeded and reported 50 before the second hit the existing
    // key 1. Progress already reported is not taken back, but row 3 is, so the table still has one
    // row and no transaction stays open.
    EXPECT_EQ(progress, QList<int>({50}));
    EXPECT_FALSE(c.InTransaction());
    EXPECT_EQ(c.Execute("SELECT COUNT(*) FROM batt").rows[0][0].toInt(), 1);

    // A text of several statements is one unit too.
    EXPECT_FALSE(ErrorOf([&] { c.Execute("INSERT INTO batt VALUES (4, 'a'); INSERT INTO batt VALUES (1, 'dup');"); }).isEmpty());
    EXPECT_EQ(c.Execute("SELECT COUNT(*) FROM batt").rows[0][0].toInt(), 1);
}

TEST_F(DbRemote, StampsAreKeptPerTable) {
    StartServer();
    RemoteSession &c = Connect();
    // A table without a stamp reads as 0, 0 and not as an error; DeleteStamp brings it back to
    // that.
    EXPECT_EQ(c.ReadStamp("nomi"), (TableStamp{0, 0}));
    c.WriteStamp("nomi", 5, 5);
    c.WriteStamp("cat", 4, 1);
    // A second write for the same table replaces the stamp, so 5, 5 becomes 5, 6. It is read back
    // as "NOMI" because table names are matched without regard to case.
    c.WriteStamp("nomi", 5, 6);
    EXPECT_EQ(c.ReadStamp("NOMI"), (TableStamp{5, 6}));
    EXPECT_EQ(c.ReadStamp("cat"), (TableStamp{4, 1}));
    c.DeleteStamp("cat");
    EXPECT_EQ(c.ReadStamp("cat"), (TableStamp{0, 0}));
    LocalSession local;
    local.Open(dir + "Corvane5.db");
    EXPECT_EQ(local.ReadStamp("nomi"), (TableStamp{5, 6}));
}

TEST_F(DbRemote, EachSessionHasItsOwnMemoryDatabase) {
    StartServer();
    RemoteSession &a = Connect();
    RemoteSession &b = Connect();
    // Both sessions create the same table name, which would fail for the second one if Memory were
    // shared. The sums differ for the same reason: 1 + 2 = 3 in one session and 7 in the other.
    a.Execute("CREATE TABLE Memory.pb1 (nPilota INTEGER)");
    b.Execute("CREATE TABLE Memory.pb1 (nPilota INTEGER)");
    a.Execute("INSERT INTO Memory.pb1 VALUES (1), (2)");
    b.Execute("INSERT INTO Memory.pb1 VALUES (7)");
    EXPECT_EQ(a.Execute("SELECT SUM(nPilota) FROM Memory.pb1").rows[0][0].toInt(), 3);
    EXPECT_EQ(b.Execute("SELECT SUM(nPilota) FROM Memory.pb1").rows[0][0].toInt(), 7);
    // Nothing of it reaches the file.
    LocalSession local;
    local.Open(dir + "Corvane5.db");
    EXPECT_THROW(local.Execute("SELECT * FROM Memory.pb1"), DbError);
    EXPECT_EQ(local.Execute("SELECT COUNT(*) FROM sqlite_master WHERE name = 'pb1'").rows[0][0].toInt(), 0);
}

// ---------------------------------------------------------------- log-in and limits

TEST_F(DbRemote, WrongCredentialsAreRefusedWithAClearError) {
    StartServer();
    struct Case {
        const char *what;
        RemoteSettings settings;
        const char *expected;
    };
    RemoteSettings noDb = Settings();
    noDb.database = "Altro";
    // A wrong password and an unknown user give the same text, so the reply does not tell whether
    // the user exists. The two encryption cases use the right user and password, so their refusal
    // comes from the encryption password alone.
    const Case cases[] = {
        {"wrong password", Settings(kUser, "x"), "User name or password not accepted"},
        {"unknown user", Settings("intruso", kPassword), "User name or password not accepted"},
        {"wrong encryption password", Settings(kUser, kPassword, "plumarisket2"), "wrong encryption password"},
        {"empty encryption password", Settings(kUser, kPassword, ""), "wrong encryption password"},
        {"unknown database", noDb, "Database 'Altro' not found"},
    };
    for (const Case &k : cases) {
        RemoteSession c;
        const QString err = ErrorOf([&] { c.Open(k.settings); });
        EXPECT_TRUE(err.contains(QLatin1String(k.expected))) << k.what << ": " << err.toStdString();
        EXPECT_FALSE(c.IsOpen()) << k.what;
        // After a failed Open the session holds no connection, and using it throws instead of
        // trying again without a word.
        EXPECT_THROW(c.Execute("SELECT 1"), DbError) << k.what;
    }
    // Refused attempts leave no session counted, and the good connection that follows shows the
    // server still accepts clients.
    EXPECT_EQ(server->SessionCount(), 0);
    RemoteSession &ok = Connect();
    EXPECT_EQ(ok.Execute("SELECT 1").rows[0][0].toInt(), 1);
    // The log tells the refusals but never a password.
    const QString all = Log().join('\n');
    EXPECT_TRUE(all.contains("wrong user name or password")) << all.toStdString();
    EXPECT_FALSE(all.contains(kPassword));
    EXPECT_FALSE(all.contains(kEncryption));
}

TEST_F(DbRemote, UnreachableServerAndSilentPeerFailWithoutHanging) {
    // Nothing listens on this port.
    QTcpServer probe;
    // Listening on port 0 and closing again yields a port number that has just become free, so
    // connecting to it is refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 freePort = probe.serverPort();
    probe.close();
    RemoteSettings s;
    s.address = "127.0.0.1";
    s.port = freePort;
    s.user = kUser;
    s.password = kPassword;
    s.encryptionPassword = kEncryption;
    RemoteSession c;
    EXPECT_TRUE(ErrorOf([&] { c.Open(s); }).contains("not reachable"));

    // A peer that accepts TCP but never speaks TLS.
    QTcpServer silent;
    // The system completes TCP connections for a listening socket by itself, though nothing here
    // accepts them or answers. The client therefore connects and then waits for a TLS reply that
    // does not come, until handshakeTimeoutMs ends the wait.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    s.port = silent.serverPort();
    ClientOptions o;
    o.handshakeTimeoutMs = 300;
    EXPECT_TRUE(ErrorOf([&] { c.Open(s, o); }).contains("Encrypted connection to the database server"));
    EXPECT_FALSE(c.IsOpen());
}

TEST_F(DbRemote, SessionsPerUserAreLimited) {
    ServerConfig cfg = ServerConfig::Load(configFile);
    // The fourth field of the user is set to false and the third is the session limit, 3, which
    // the refusal message quotes back.
    cfg.AddUser("limitato", "pw", 3, false);
    cfg.GrantRights("limitato", "Corvane5", kAllRights);
    cfg.Save(configFile);
    StartServer();
    for (int i = 0; i < 3; ++i) Connect(Settings("limitato", "pw"));
    RemoteSession extra;
    EXPECT_TRUE(ErrorOf([&] { extra.Open(Settings("limitato", "pw")); }).contains("most sessions allowed (3)"));
    EXPECT_EQ(server->SessionCount(), 3);
    // Other users have their own count.
    Connect();
    EXPECT_EQ(server->SessionCount(), 4);
    // A closed session frees its place.
    clients.front()->Close();
    ASSERT_TRUE(waitFor([&] { return server->SessionCount() == 3; }));
    EXPECT_NO_THROW(extra.Open(Settings("limitato", "pw")));
}

TEST_F(DbRemote, TheMeetingUserHasAHundredSessions) {
    StartServer();
    // 100 is the limit that EnsureMeetingConfig sets for the meeting user. The sessions stay open
    // in clients, so the next one is number 101 and is refused while those already open keep
    // working.
    for (int i = 0; i < 100; ++i) Connect();
    EXPECT_EQ(server->SessionCount(), 100);
    RemoteSession extra;
    EXPECT_TRUE(ErrorOf([&] { extra.Open(Settings()); }).contains("most sessions allowed (100)"));
    EXPECT_EQ(clients[57]->Execute("SELECT 57").rows[0][0].toInt(), 57);
    clients.clear();
    EXPECT_TRUE(waitFor([&] { return server->SessionCount() == 0; }));
}

// ---------------------------------------------------------------- server going away

TEST_F(DbRemote, StoppingTheServerGivesTheClientAClearError) {
    StartServer();
    RemoteSession &c = Connect();
    c.Execute("CREATE TABLE t (x)");
    server->Stop();
    // The session finds its connection closed, tries to open it again and says why it cannot.
    const QString err = ErrorOf([&] { c.Execute("SELECT * FROM t"); });
    EXPECT_TRUE(err.contains("Database server 127.0.0.1:")) << err.toStdString();
    EXPECT_TRUE(err.contains("not reachable")) << err.toStdString();
    EXPECT_FALSE(c.IsOpen());
    EXPECT_TRUE(ErrorOf([&] { c.Execute("SELECT 1"); }).contains("not reachable"));
    // A closed session does not open again.
    c.Close();
    EXPECT_EQ(ErrorOf([&] { c.Execute("SELECT 1"); }), "Database 'Corvane' is not connected");
}

TEST_F(DbRemote, StoppingTheServerInterruptsARunningStatement) {
    StartServer();
    // Read here, before the thread starts, so that the client thread does not touch server. The
    // session itself is created, used and destroyed inside that thread.
    const RemoteSettings s = Settings();
    std::atomic<bool> running{false};
    std::atomic<bool> failed{false};
    std::thread client([&] {
        RemoteSession c;
        c.Open(s);
        // The handler is called when the first, trivial statement is done, which tells the test
        // that the endless one is next. Stopping earlier might only have tested a failed log-in.
        c.SetProgressHandler([&](int) { running = true; });
        try {
            // The second statement would run for hours.
            c.ExecuteList({"SELECT 1",
                           "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT COUNT(*) FROM n"});
        } catch (const DbError &) {
            failed = true;
        }
        // The interrupted statement may leave the session believing it is still open. One more
        // Execute makes it find the closed connection and fail to reconnect, after which IsOpen
        // must be false.
        if (c.IsOpen()) {
            try {
                c.Execute("SELECT 1");
            } catch (const DbError &) {
            }
        }
        EXPECT_FALSE(c.IsOpen());
    });
    ASSERT_TRUE(waitFor([&] { return running.load(); }, 20000));
    // Stop has to break off the running statement: the recursive query has no end of its own, so
    // otherwise join below would go on waiting. The flag failed is read after join, when the
    // client has finished.
    server->Stop();
    client.join();
    EXPECT_TRUE(failed.load());
    EXPECT_EQ(server->SessionCount(), 0);
}

TEST_F(DbRemote, KeepAlivesCarryALongStatementPastTheReplyTimeout) {
    // The server sends a keep-alive about every 50 ms, far more often than the client's 1500 ms
    // reply timeout set below. What is tested is that these messages restart the client's wait.
    StartServer([](ServerOptions &o) { o.keepAliveMs = 50; });
    // Size the statement to last well beyond the client's timeout on this computer.
    LocalSession local;
    local.Open(dir + "calib.db");
    const char *sql = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < :Pn) SELECT COUNT(*) FROM n";
    QElapsedTimer t;
    t.start();
    // A trial run of one million steps on a separate file measures this computer's speed. The
    // result is raised to at least 1 ms because it is a divisor below.
    local.Execute(sql, {{"Pn", 1000000}});
    const qint64 perMillion = qMax<qint64>(1, t.elapsed());
    // Aims at about 4000 ms, well over the 1500 ms timeout. If a million steps took 250 ms, n is
    // 1000000 * 4000 / 250 = 16000000. The product of 4000000000 does not fit 32 bits, hence
    // qlonglong, and multiplying first avoids losing the fraction.
    const qlonglong n = qlonglong(1000000) * 4000 / perMillion;

    ClientOptions o;
    o.replyTimeoutMs = 1500;
    RemoteSession &c = Connect(Settings(), o);
    EXPECT_EQ(c.Execute(sql, {{"Pn", n}}).rows[0][0].toLongLong(), n);
}

// ---------------------------------------------------------------- rights

TEST_F(DbRemote, RightsLimitWhatASessionMayDo) {
    ServerConfig cfg = ServerConfig::Load(configFile);
    cfg.AddUser("lettore", "pw", 5, false);
    cfg.GrantRights("lettore", "Corvane5", RightRead);
    // "nessuno" gets no GrantRights call, so its password is right but it has no rights on any
    // database; it is refused when opening, not at its first statement.
    cfg.AddUser("nessuno", "pw", 5, false);
    cfg.Save(configFile);
    StartServer();
    RemoteSession &owner = Connect();
    owner.Execute("CREATE TABLE nomi (num INTEGER PRIMARY KEY, cognome TEXT)");
    owner.Execute("INSERT INTO nomi VALUES (1, 'Rossi')");

    RemoteSession &reader = Connect(Settings("lettore", "pw"));
    EXPECT_EQ(reader.Execute("SELECT cognome FROM nomi").rows[0][0].toString(), "Rossi");
    EXPECT_EQ(reader.Execute("SELECT COUNT(*) FROM pragma_table_info(:Pt)", {{"Pt", "nomi"}}).rows[0][0].toInt(), 2);
    for (const char *sql : {"INSERT INTO nomi VALUES (2, 'Bianchi')", "UPDATE nomi SET cognome = 'X'", "DELETE FROM nomi",
                            "CREATE TABLE altro (x)", "DROP TABLE nomi", "ALTER TABLE nomi ADD COLUMN y INT"})
        EXPECT_TRUE(ErrorOf([&] { reader.Execute(sql); }).contains("not authorized")) << sql;
    // Its own in-memory tables stay writable.
    reader.Execute("CREATE TABLE Memory.lavoro AS SELECT * FROM nomi");
    reader.Execute("UPDATE Memory.lavoro SET cognome = 'Verdi'");
    EXPECT_EQ(reader.Execute("SELECT cognome FROM Memory.lavoro").rows[0][0].toString(), "Verdi");
    EXPECT_EQ(owner.Execute("SELECT cognome FROM nomi").rows[0][0].toString(), "Rossi");

    RemoteSession none;
    EXPECT_TRUE(ErrorOf([&] { none.Open(Settings("nessuno", "pw")); }).contains("has no rights on database"));
}

TEST_F(DbRemote, NoStatementReachesOtherFilesOrEngineSettings) {
    StartServer();
    RemoteSession &c = Connect();
    c.Execute("CREATE TABLE t (x)");
    // A file name inside the server's own folder, so that ATTACH and VACUUM INTO are refused for
    // what they do and not because the folder cannot be written.
    const QString outside = dir + "copia.db";
    for (const QString &sql : {QStringLiteral("ATTACH DATABASE '%1' AS altro").arg(outside),
                               QStringLiteral("VACUUM INTO '%1'").arg(outside), QStringLiteral("DETACH DATABASE Memory"),
                               QStringLiteral("PRAGMA writable_schema = ON"), QStringLiteral("PRAGMA journal_mode = DELETE"),
                               QStringLiteral("PRAGMA user_version = 3"), QStringLiteral("SELECT load_extension('x')")})
        EXPECT_FALSE(ErrorOf([&] { c.Execute(sql); }).isEmpty()) << sql.toStdString();
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_EQ(c.Execute("PRAGMA journal_mode").rows[0][0].toString(), "wal");
    EXPECT_EQ(c.Execute("PRAGMA integrity_check").rows[0][0].toString(), "ok");
    c.Execute("PRAGMA foreign_keys = ON");
}

TEST_F(DbRemote, BackupsAreMadeReadRestoredAndDeletedByTheServerInItsOwnFolderOnly) {
    ServerConfig cfg = ServerConfig::Load(configFile);
    cfg.AddUser("lettore", "pw", 5, false);
    cfg.GrantRights("lettore", "Corvane5", RightRead);
    cfg.Save(configFile);
    StartServer();
    RemoteSession &c = Connect();
    c.Execute("CREATE TABLE cat (num INTEGER PRIMARY KEY AUTOINCREMENT, descriz TEXT)");
    c.Execute("INSERT INTO cat (descriz) VALUES ('Buggy')");
    c.WriteStamp("cat", 5, 7);

    // "manca" is not a table of the database. It is left out without an error, so the list below
    // shows "cat" alone.
    c.MakeBackup("0101202580000.bkp", "serata", {"cat", "manca"});
    ServedBackups l = c.ListBackups();
    // The two paths may be spelled differently, for instance through a symbolic link or a final
    // slash, so their resolved forms are compared.
    EXPECT_EQ(QFileInfo(l.folder).canonicalFilePath(), QFileInfo(dir).canonicalFilePath());
    EXPECT_EQ(l.identity, FileIdentity(dir + "Corvane5.db"));
    ASSERT_EQ(l.backups.size(), 1);
    EXPECT_EQ(l.backups[0].name, "0101202580000.bkp");
    EXPECT_EQ(l.backups[0].description, "serata");
    EXPECT_EQ(l.backups[0].tables, QStringList{"cat"});
    EXPECT_GT(l.backups[0].created, 0);
    EXPECT_TRUE(QFile::exists(dir + "0101202580000.bkp"));

    // restored by the server inside the client's transaction, stamps with it
    c.Execute("UPDATE cat SET descriz = 'Touring'");
    // Differs from the 7 stored with the backup, so the value read after the restore shows that
    // the stamp came back together with the rows.
    c.WriteStamp("cat", 5, 9);
    {
        // The restore joins the open transaction of this session; without the Commit its rows and
        // stamp would be rolled back at the end of the block.
        Transaction tr(c);
        c.RestoreBackup("0101202580000.bkp", {"cat"});
        tr.Commit();
    }
    EXPECT_EQ(c.Execute("SELECT descriz FROM cat").rows[0][0].toString(), "Buggy");
    EXPECT_EQ(c.ReadStamp("cat").minor, 7);

    // only plain names of the folder; nothing outside it is written, read or deleted
    QFile fuori(dir + "../fuori.bkp");
    // The file outside the folder really exists, so a name that slipped through would visibly
    // delete it instead of failing just because nothing is there.
    ASSERT_TRUE(fuori.open(QIODevice::WriteOnly));
    fuori.close();
    // a name ending in a line break is no backup's name either
    QFile nl(dir + "nlend.bkp\n");
    ASSERT_TRUE(nl.open(QIODevice::WriteOnly));
    nl.close();
    QStringList refusals;
    // One name for each way to go wrong: parent folder, absolute path, other suffix, suffix alone,
    // subfolder, null and a final line break. In a QRegularExpression a plain $ also matches
    // before a final line break, so such a check would accept the last two. "nlend" exists and
    // tests deletion; "nuovo" does not and tests creation.
    for (const QString &nome : {QStringLiteral("../fuori.bkp"), QStringLiteral("/tmp/x.bkp"), QStringLiteral("x.db"),
                                QStringLiteral(".bkp"), QStringLiteral("a/b.bkp"), QString(), QStringLiteral("nlend.bkp\n"),
                                QStringLiteral("nuovo.bkp\n")}) {
        const QString make = ErrorOf([&] { c.MakeBackup(nome, "x", {"cat"}); });
        EXPECT_TRUE(make.contains("not the name of a backup file")) << nome.toStdString();
        const QString restore = ErrorOf([&] { c.RestoreBackup(nome, {"cat"}); });
        EXPECT_FALSE(restore.isEmpty()) << nome.toStdString();
        const QString del = ErrorOf([&] { c.DeleteBackup(nome); });
        EXPECT_FALSE(del.isEmpty()) << nome.toStdString();
        // The messages are collected and checked together near the end, so each of the three
        // operations is tested for naming the folder.
        refusals << make << restore << del;
    }
    EXPECT_TRUE(QFile::exists(dir + "../fuori.bkp"));
    EXPECT_TRUE(QFile::exists(dir + "nlend.bkp\n"));
    EXPECT_FALSE(QFile::exists(dir + "nuovo.bkp\n"));
    EXPECT_TRUE(c.IsOpen());
    // a backup that is not there: its name, never the server's folder
    refusals << ErrorOf([&] { c.RestoreBackup("0303202580000.bkp", {"cat"}); });
    EXPECT_TRUE(refusals.last().contains("0303202580000.bkp")) << refusals.last().toStdString();

    // a reader may list the backups, not make, restore nor delete them
    RemoteSession &reader = Connect(Settings("lettore", "pw"));
    // Listing needs just the right to read. The three changing operations are refused with a
    // message about rights, and the data and files are checked to be untouched.
    EXPECT_EQ(reader.ListBackups().backups.size(), 1);
    EXPECT_TRUE(ErrorOf([&] { reader.MakeBackup("0202202580000.bkp", "x", {"cat"}); }).contains("rights"));
    EXPECT_FALSE(QFile::exists(dir + "0202202580000.bkp"));
    EXPECT_TRUE(ErrorOf([&] { reader.RestoreBackup("0101202580000.bkp", {"cat"}); }).contains("rights"));
    EXPECT_TRUE(ErrorOf([&] { reader.DeleteBackup("0101202580000.bkp"); }).contains("rights"));
    EXPECT_EQ(c.Execute("SELECT descriz FROM cat").rows[0][0].toString(), "Buggy");
    for (const QString &r : refusals) ExpectNoFolder(r);

    EXPECT_TRUE(c.DeleteBackup("0101202580000.bkp"));
    // Deleting a well-formed name that is not there returns false, whereas a malformed name or
    // missing rights throw.
    EXPECT_FALSE(c.DeleteBackup("0101202580000.bkp"));
    EXPECT_TRUE(c.ListBackups().backups.isEmpty());
}

// Keeps the order of the list as the server sent it; the callers expect one name at most.
QStringList Names(const ServedBackups &l) {
    QStringList n;
    for (const ServedBackup &b : l.backups) n << b.name;
    return n;
}

// Returns the first cognome, or a null string when the table is empty. The tests keep at most one
// row in nomi, so the result tells whether a restore took place. It takes a Session and the table
// must exist, or Execute throws.
QString Driver(Session &s) {
    const Result r = s.Execute("SELECT cognome FROM nomi");
    return r.rows.empty() ? QString() : r.rows[0][0].toString();
}

TEST_F(DbRemote, ABackupBelongsToTheDatabaseItWasMadeFromThoughTheFolderServesAnother) {
    TwoMeetings();
    StartServer();
    RemoteSession &mia = Connect();
    RemoteSession &altra = ConnectAltra();
    for (RemoteSession *c : {&mia, &altra}) c->Execute("CREATE TABLE nomi (num INTEGER PRIMARY KEY, cognome TEXT)");
    mia.Execute("INSERT INTO nomi (cognome) VALUES ('Rossi')");
    altra.Execute("INSERT INTO nomi (cognome) VALUES ('Bianchi')");
    mia.MakeBackup("0101202580000.bkp", "corvane", {"nomi"});
    ASSERT_TRUE(QFile::exists(dir + "0101202580000.bkp"));

    // Altra's user, every right on Altra: Corvane5's backup is not listed, restored, replaced
    // nor deleted
    QStringList refusals;
    EXPECT_EQ(Names(altra.ListBackups()), QStringList());
    refusals << ErrorOf([&] { altra.RestoreBackup("0101202580000.bkp", {"nomi"}); });
    EXPECT_EQ(Driver(altra), "Bianchi");
    refusals << ErrorOf([&] { altra.MakeBackup("0101202580000.bkp", "altra", {"nomi"}); });
    // Another database's backup is treated as one that is not there: the deletion returns false,
    // while restoring it or making one over it throws.
    EXPECT_FALSE(altra.DeleteBackup("0101202580000.bkp"));
    BackupInfo info;
    // Read straight from the disk and not through a session. The description is still "corvane",
    // so the refused MakeBackup under the same name did not overwrite the file.
    ASSERT_TRUE(ReadBackupInfo(dir + "0101202580000.bkp", info));
    EXPECT_EQ(info.description, "corvane");

    // and the other way round
    altra.MakeBackup("0202202580000.bkp", "altra", {"nomi"});
    EXPECT_EQ(Names(mia.ListBackups()), QStringList{"0101202580000.bkp"});
    EXPECT_EQ(Names(altra.ListBackups()), QStringList{"0202202580000.bkp"});
    refusals << ErrorOf([&] { mia.RestoreBackup("0202202580000.bkp", {"nomi"}); });
    EXPECT_EQ(Driver(mia), "Rossi");
    refusals << ErrorOf([&] { mia.MakeBackup("0202202580000.bkp", "corvane", {"nomi"}); });
    EXPECT_FALSE(mia.DeleteBackup("0202202580000.bkp"));
    ASSERT_TRUE(ReadBackupInfo(dir + "0202202580000.bkp", info));
    EXPECT_EQ(info.description, "altra");
    for (const QString &r : refusals) {
        EXPECT_FALSE(r.isEmpty());
        // The message must name the backup so that the user can tell which one is meant, but
        // without the folder; the full path goes to the server's log.
        EXPECT_TRUE(r.contains("0101202580000.bkp") || r.contains("0202202580000.bkp")) << r.toStdString();
        ExpectNoFolder(r);
    }
    // the server's own log has the folder
    const QString file = dir + "0202202580000.bkp";
    // The log line may arrive after the client has its reply, so it is waited for, up to two
    // seconds.
    EXPECT_TRUE(waitFor([&] { return Log().filter(QDir::cleanPath(file)).size() >= 1; }, 2000)) << Log().join('\n').toStdString();

    // each still has its own
    altra.Execute("DELETE FROM nomi");
    altra.RestoreBackup("0202202580000.bkp", {"nomi"});
    EXPECT_EQ(Driver(altra), "Bianchi");
    // Making a backup under an existing name is allowed when the file belongs to the same
    // database: the new description shows that it was replaced.
    mia.MakeBackup("0101202580000.bkp", "corvane di nuovo", {"nomi"});
    EXPECT_EQ(mia.ListBackups().backups.value(0).description, "corvane di nuovo");
    EXPECT_TRUE(mia.DeleteBackup("0101202580000.bkp"));
    EXPECT_TRUE(altra.DeleteBackup("0202202580000.bkp"));
    // The pattern ends in a star to catch files whose name goes on after .bkp too, so a leftover
    // working file would be found as well.
    EXPECT_TRUE(QDir(dir).entryList({"*.bkp*"}, QDir::Files).isEmpty());
}

TEST_F(DbRemote, ABackupThatNamesNoDatabaseIsServedOnlyWhereItsFolderServesOneDatabase) {
    // written as an earlier version, or the management program on its own file, writes it
    {
        LocalSession file;
        file.Open(dir + "Corvane5.db");
        file.Execute("CREATE TABLE nomi (num INTEGER PRIMARY KEY, cognome TEXT)");
        file.Execute("INSERT INTO nomi (cognome) VALUES ('Rossi')");
        // Called on a local session, BackupTables writes a file that does not say which database
        // it comes from; going through MakeBackup would record it. The block closes the file
        // before the server opens the same database.
        BackupTables(file, dir + "0101202580000.bkp", {"nomi"}, "di prima");
    }
    StartServer();
    {
        RemoteSession &c = Connect();
        EXPECT_EQ(Names(c.ListBackups()), QStringList{"0101202580000.bkp"});
        c.Execute("DELETE FROM nomi");
        c.RestoreBackup("0101202580000.bkp", {"nomi"});
        EXPECT_EQ(Driver(c), "Rossi");
    }
    // Sessions first, then the server, then the configuration: the second server is started on the
    // changed file and now finds two databases in one folder.
    clients.clear();
    server->Stop();

    // once the folder serves two databases it can be neither's
    TwoMeetings();
    StartServer();
    RemoteSession &mia = Connect();
    RemoteSession &altra = ConnectAltra();
    // Corvane5 already has nomi from the first part. Altra needs an empty one so that Driver can
    // show that no row of the backup got into it.
    altra.Execute("CREATE TABLE nomi (num INTEGER PRIMARY KEY, cognome TEXT)");
    for (RemoteSession *c : {&mia, &altra}) {
        EXPECT_EQ(Names(c->ListBackups()), QStringList());
        EXPECT_FALSE(ErrorOf([&] { c->RestoreBackup("0101202580000.bkp", {"nomi"}); }).isEmpty());
        EXPECT_FALSE(ErrorOf([&] { c->MakeBackup("0101202580000.bkp", "x", {"nomi"}); }).isEmpty());
        EXPECT_FALSE(c->DeleteBackup("0101202580000.bkp"));
    }
    EXPECT_EQ(Driver(altra), QString());
    BackupInfo info;
    // Both refused MakeBackup calls used this name, so the old description proves that neither
    // touched the file.
    ASSERT_TRUE(ReadBackupInfo(dir + "0101202580000.bkp", info));
    EXPECT_EQ(info.description, "di prima");
}

TEST_F(DbRemote, ALineFeedInATableNameNeitherWritesABackupNorErasesItsOrigin) {
    TwoMeetings();
    StartServer();
    RemoteSession &mia = Connect();
    RemoteSession &altra = ConnectAltra();
    for (RemoteSession *c : {&mia, &altra}) c->Execute("CREATE TABLE nomi (num INTEGER PRIMARY KEY, cognome TEXT)");
    mia.Execute("INSERT INTO nomi (cognome) VALUES ('Rossi')");
    // The backup stores its table names as one text separated by line feeds, so this single name
    // would read back as two, "x" and "backupOrigin". QuoteId makes it a valid table name for the
    // engine all the same.
    const QString nome = QStringLiteral("x\nbackupOrigin");
    mia.Execute(QStringLiteral("CREATE TABLE %1 (n INTEGER)").arg(QuoteId(nome)));

    // the make is refused, and says why
    const QString rifiuto = ErrorOf([&] { mia.MakeBackup("0101202580000.bkp", "corvane", {"nomi", nome}); });
    EXPECT_TRUE(rifiuto.contains("control character")) << rifiuto.toStdString();
    ExpectNoFolder(rifiuto);
    // The refusal comes without leaving even a partial backup behind.
    EXPECT_TRUE(QDir(dir).entryList({"*.bkp*"}, QDir::Files).isEmpty());
    EXPECT_TRUE(mia.IsOpen());

    // a backup whose list names the origin's table, as such a make once wrote it, is still
    // Corvane5's own: listed, restored and deleted by its user only
    mia.MakeBackup("0101202580000.bkp", "corvane", {"nomi"});
    {
        LocalSession b;
        b.Open(dir + "0101202580000.bkp");
        // Writes into the backup the list that MakeBackup refuses to write. Read back, it holds
        // three names: nomi, x and backupOrigin. The origin recorded in the file must still count,
        // so that the backup is not taken for one that names no database.
        b.Execute("UPDATE backupInfo SET tabelle = :Pt", {{"Pt", QStringLiteral("nomi\n") + nome}});
    }
    EXPECT_EQ(Names(mia.ListBackups()), QStringList{"0101202580000.bkp"});
    EXPECT_EQ(Names(altra.ListBackups()), QStringList());
    EXPECT_FALSE(ErrorOf([&] { altra.RestoreBackup("0101202580000.bkp", {"nomi"}); }).isEmpty());
    EXPECT_FALSE(altra.DeleteBackup("0101202580000.bkp"));
    EXPECT_EQ(Driver(altra), QString());
    mia.Execute("DELETE FROM nomi");
    mia.RestoreBackup("0101202580000.bkp", {"nomi"});
    EXPECT_EQ(Driver(mia), "Rossi");
    EXPECT_TRUE(mia.DeleteBackup("0101202580000.bkp"));
}

TEST_F(DbRemote, AServedFileThatCannotBeOpenedIsNamedToTheClientByItsNameAndToTheLogByItsPath) {
    // a database whose folder is not there
    ServerConfig cfg = ServerConfig::Load(configFile);
    // The folder "manca" is not created, and the engine creates a missing file but not a missing
    // folder, so opening Altra.db there fails. Saving the configuration with such a path is
    // accepted; the error comes when a client asks for that database.
    cfg.AddDatabase("Altra", dir + "manca/");
    // With all rights granted, the refusal cannot be about rights and must come from opening the
    // file.
    cfg.GrantRights(kUser, "Altra", kAllRights);
    cfg.Save(configFile);
    StartServer();
    RemoteSettings s = Settings();
    s.database = QStringLiteral("Altra");
    const QString e = ErrorOf([&] { Connect(s); });
    EXPECT_TRUE(e.contains("Altra.db")) << e.toStdString();
    EXPECT_FALSE(e.contains("manca")) << e.toStdString();
    ExpectNoFolder(e);
    EXPECT_TRUE(waitFor([&] { return Log().filter(dir + "manca/Altra.db").size() >= 1; }, 2000)) << Log().join('\n').toStdString();
    // the server goes on serving the database it can open
    EXPECT_TRUE(Connect().IsOpen());
}

TEST_F(DbRemote, ParallelSessionsDoNotWaitForEachOther) {
    // Limits how long the blocked INSERT below waits before it fails with "locked".
    StartServer([](ServerOptions &o) { o.busyTimeoutMs = 200; });
    RemoteSession &a = Connect();
    RemoteSession &b = Connect();
    a.Execute("CREATE TABLE giri (n INTEGER)");
    a.Begin();  // holds the write lock
    a.Execute("INSERT INTO giri VALUES (1)");
    // In WAL mode a reader sees the last commit and does not wait for the writer, so the count is
    // 0 at once. A second writer does have to wait, and fails after 200 ms; it succeeds once the
    // first has committed.
    EXPECT_EQ(b.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 0);
    EXPECT_TRUE(ErrorOf([&] { b.Execute("INSERT INTO giri VALUES (2)"); }).contains("locked"));
    a.Commit();
    b.Execute("INSERT INTO giri VALUES (2)");
    EXPECT_EQ(a.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 2);
}

// ---------------------------------------------------------------- configuration file

TEST_F(DbRemote, ConfigurationKeepsSaltedHashesOnlyAndExistingEntries) {
    QFile f(configFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    f.close();
    EXPECT_FALSE(text.contains(kPassword.toUtf8()));
    // The file holds password hashes, so the group and others may not read it and others may not
    // write it: none of these three bits may be set.
    EXPECT_EQ(QFile::permissions(configFile) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    ServerConfig cfg = ServerConfig::Load(configFile);
    // User and database names are found without regard to case. The password is compared exactly,
    // so "sekr3t-pw" is refused further down.
    const ServerUser *u = cfg.FindUser("USR_CORVANE");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->maxConnections, 100);
    EXPECT_FALSE(u->admin);
    EXPECT_EQ(cfg.RightsOf(kUser, "corvane5"), kAllRights);
    ASSERT_NE(cfg.FindDatabase("Corvane5"), nullptr);
    EXPECT_EQ(cfg.FindDatabase("Corvane5")->path, dir);
    EXPECT_NE(cfg.Authenticate(kUser, kPassword), nullptr);
    EXPECT_EQ(cfg.Authenticate(kUser, "sekr3t-pw"), nullptr);

    // Two users with the same password get different salts and hashes.
    const QByteArray salt = u->salt;
    cfg.AddUser("altro", kPassword, 5, false);
    EXPECT_NE(cfg.FindUser("altro")->salt, salt);
    EXPECT_NE(cfg.FindUser("altro")->hash, cfg.FindUser(kUser)->hash);

    // Existing entries are left as they are.
    ServerConfig changed = ServerConfig::Load(configFile);
    changed.AddDatabase("Corvane5", dir + "altrove");
    // Adding a name that exists replaces its entry, here with another password and a limit of 7.
    // EnsureMeetingConfig is then called with the original values and must not put them back.
    changed.AddUser(kUser, "nuova", 7, false);
    changed.Save(configFile);
    EnsureMeetingConfig(configFile, dir, kUser, kPassword);
    const ServerConfig again = ServerConfig::Load(configFile);
    EXPECT_EQ(again.FindDatabase("Corvane5")->path, dir + "altrove");
    EXPECT_EQ(again.FindUser(kUser)->maxConnections, 7);
    EXPECT_NE(again.Authenticate(kUser, "nuova"), nullptr);

    // A damaged file is an error, not an empty configuration.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This is well-formed JSON, but the user entry has nothing except a name. Loading must
    // therefore check the fields as well as the syntax; accepting it would give a user without
    // salt or hash.
    f.write("{ \"users\": [ {\"name\": \"x\"} ] }");
    f.close();
    EXPECT_TRUE(ErrorOf([&] { ServerConfig::Load(configFile); }).contains("not valid"));
    ServerOptions o;
    o.configFile = configFile;
    DbServer broken(o);
    EXPECT_THROW(broken.Start(), DbError);
    EXPECT_FALSE(broken.IsActive());
}

TEST_F(DbRemote, AServerPortInUseIsAnError) {
    StartServer();
    ServerOptions o;
    o.configFile = configFile;
    o.address = QHostAddress::LocalHost;
    o.port = server->Port();
    DbServer second(o);
    EXPECT_TRUE(ErrorOf([&] { second.Start(); }).contains("cannot listen"));
}

// ---------------------------------------------------------------- wire format

TEST(DbRemoteWire, ValuesRoundTripWithTheirTypes) {
    const QByteArray blob("\x00\xfe", 2);
    // Each pair is the value written and the value expected back. Booleans and 32-bit integers
    // have no form of their own on the wire and return as qlonglong; null, empty text and empty
    // bytes stay three different things.
    const QList<std::pair<QVariant, QVariant>> cases = {
        {QVariant(), QVariant()},
        {QVariant(true), QVariant(qlonglong(1))},
        {QVariant(-7), QVariant(qlonglong(-7))},
        {QVariant(std::numeric_limits<qlonglong>::min()), QVariant(std::numeric_limits<qlonglong>::min())},
        {QVariant(0.1), QVariant(0.1)},
        {QVariant(-0.0), QVariant(-0.0)},
        {QVariant(QStringLiteral("àè ☃")), QVariant(QStringLiteral("àè ☃"))},
        {QVariant(QString("")), QVariant(QString(""))},
        {QVariant(blob), QVariant(blob)},
        {QVariant(QByteArray("")), QVariant(QByteArray(""))},
    };
    for (const auto &[in, out] : cases) {
        wire::Writer w(0);
        w.Value(in);
        wire::Reader r(w.Payload());
        // A payload starts with the byte given to the Writer constructor, so each reader has to
        // take it before the content.
        r.U8();
        const QVariant got = r.Value();
        EXPECT_TRUE(r.Ok() && r.AtEnd());
        // The type is compared on its own because QVariant compares numbers of different types by
        // value: an int -7 would equal a qlonglong -7.
        EXPECT_EQ(got.typeId(), out.typeId()) << in.toString().toStdString();
        EXPECT_EQ(got, out) << in.toString().toStdString();
    }
}

TEST(DbRemoteWire, MalformedPayloadsAreRejected) {
    Result res;
    res.columns = {"a", "b"};
    res.declaredTypes = {"INTEGER", ""};
    res.rows = {{qlonglong(1), QStringLiteral("x")}, {QVariant(), 2.5}};
    res.rowsAffected = 3;
    wire::Writer w(0);
    w.ResultRows(res);
    {
        wire::Reader r(w.Payload());
        r.U8();
        const Result back = r.ResultRows();
        EXPECT_TRUE(r.Ok() && r.AtEnd());
        EXPECT_EQ(back.columns, res.columns);
        EXPECT_EQ(back.rows, res.rows);
        EXPECT_EQ(back.rowsAffected, 3);
    }
    // Every truncation fails cleanly.
    for (qsizetype n = 1; n < w.Payload().size(); ++n) {
        wire::Reader r(w.Payload().left(n));
        r.U8();
        r.ResultRows();
        EXPECT_FALSE(r.Ok()) << n;
    }
    // Counts that the payload cannot hold fail before anything is allocated.
    wire::Writer huge(0);
    // The count of a list comes before its items, and this one announces 4294967295 of them with
    // no bytes behind it. A reader that reserved room first would ask for gigabytes.
    huge.U32(0xFFFFFFFFu);
    wire::Reader r(huge.Payload());
    r.U8();
    EXPECT_TRUE(r.TextList().isEmpty());
    EXPECT_FALSE(r.Ok());
    wire::Writer badTag(0);
    // A value starts with a byte for its type, and 9 stands for none of them.
    badTag.U8(9);
    wire::Reader r2(badTag.Payload());
    r2.U8();
    r2.Value();
    EXPECT_FALSE(r2.Ok());
}

// The code added to an error reply leaves the reply readable by a client that reads the two
// texts only; a reply of a server that sends no code reads as code 0.
TEST(DbRemoteWire, ErrorsCarryTheirCodeAndStayReadableByOlderPeers) {
    wire::Writer nuovo(static_cast<quint8>(wire::Reply::Error));
    // The code goes last, after the two texts, so a reader that stops at the second text finds
    // what it expects. The fields must be read in the order they are written: a byte, a 64-bit
    // number, then the error.
    nuovo.U8(0).I64(5).Error(QStringLiteral("NOT NULL constraint failed: giri.x"), QStringLiteral("INSERT"),
                              SQLITE_CONSTRAINT_NOTNULL);
    {
        wire::Reader r(nuovo.Payload());
        r.U8();
        r.U8();
        r.I64();
        QString messaggio, istruzione;
        int codice = -1;
        r.Error(messaggio, istruzione, codice);
        EXPECT_TRUE(r.Ok() && r.AtEnd());
        EXPECT_EQ(messaggio, QStringLiteral("NOT NULL constraint failed: giri.x"));
        EXPECT_EQ(istruzione, QStringLiteral("INSERT"));
        EXPECT_EQ(codice, SQLITE_CONSTRAINT_NOTNULL);
    }
    {
        // a client of the version before reads the two texts and checks nothing after them
        wire::Reader r(nuovo.Payload());
        r.U8();
        r.U8();
        r.I64();
        EXPECT_EQ(r.Text(), QStringLiteral("NOT NULL constraint failed: giri.x"));
        EXPECT_EQ(r.Text(), QStringLiteral("INSERT"));
        EXPECT_TRUE(r.Ok());
    }
    wire::Writer vecchio(static_cast<quint8>(wire::Reply::Error));
    vecchio.U8(0).I64(5).Text(QStringLiteral("database is locked")).Text(QString());
    wire::Reader r(vecchio.Payload());
    r.U8();
    r.U8();
    r.I64();
    QString messaggio, istruzione;
    // Starts at -1 so that the 0 expected below must have been set by Error, which reaches the end
    // of the payload without finding a code.
    int codice = -1;
    r.Error(messaggio, istruzione, codice);
    EXPECT_TRUE(r.Ok() && r.AtEnd());
    EXPECT_EQ(messaggio, QStringLiteral("database is locked"));
    EXPECT_EQ(codice, 0);
}

TEST(DbRemoteWire, KeyDerivationIsPbkdf2HmacSha256AsStoredBefore) {
    // Published PBKDF2-HMAC-SHA256 vectors (first 32 bytes).
    EXPECT_EQ(wire::HashPassword("passwd", "salt", 1).toHex(),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
    // Checks a high round count next to the single round above.
    EXPECT_EQ(wire::HashPassword("Password", "NaCl", 80000).toHex(),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56");
    // The key of the default encryption password: every program version must agree on it.
    EXPECT_EQ(wire::PreSharedKey(kEncryption).toHex(), "60d27b5b8c9757cba7e3a0f2e6347bc9cf7a8e0f0bd56db4351f684969c696d4");
    // Hashes stored by Qt's digestor (configurations written earlier) still match.
    for (const QString &pw : {QString(), QStringLiteral("c"), QStringLiteral("pässwörd ☃")}) {
        // The salt holds bytes that are not text, so it must be used as raw bytes. The passwords
        // cover the null string, one letter, and letters that take several bytes in UTF-8, the
        // form in which a password is hashed.
        const QByteArray salt = QByteArrayLiteral("\x01\x02salt\xff");
        EXPECT_EQ(wire::HashPassword(pw, salt, 1000),
                  QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pw.toUtf8(), salt, 1000, 32))
            << pw.toStdString();
    }
}

TEST(DbRemoteWire, FramesSplitAnywhereAndOversizedOnesFail) {
    wire::Writer a(1), b(2);
    a.Text("alpha");
    b.Bytes(QByteArray(300, 'z'));
    const QByteArray stream = a.Frame() + b.Frame();
    // The stream is fed in two pieces, cut at every seventh byte from 0 on, so cuts fall in the
    // frame heads as well as in the contents. Next is drained after each piece, and both frames
    // must come out once and in order whatever the cut.
    for (qsizetype cut = 0; cut <= stream.size(); cut += 7) {
        wire::FrameReader fr(1000);
        QList<QByteArray> got;
        QByteArray p;
        fr.Feed(stream.left(cut));
        while (fr.Next(p)) got << p;
        fr.Feed(stream.mid(cut));
        while (fr.Next(p)) got << p;
        ASSERT_EQ(got.size(), 2) << cut;
        EXPECT_EQ(got[0], a.Payload());
        EXPECT_EQ(got[1], b.Payload());
    }
    // The second frame carries 300 bytes of content, over this reader's limit of 100. Next returns
    // false for an unfinished frame too, so Failed() is what tells the caller to give up instead
    // of waiting for more bytes.
    wire::FrameReader small(100);
    small.Feed(b.Frame());
    QByteArray p;
    EXPECT_FALSE(small.Next(p));
    EXPECT_TRUE(small.Failed());
}

TEST_F(DbRemote, GarbageFromAPeerClosesOnlyItsConnection) {
    StartServer();
    RemoteSession &good = Connect();
    // A TLS peer with the right key that sends an oversized frame before logging in.
    QSslSocket raw;
    raw.setSslConfiguration(wire::TlsConfiguration());
    // Connected before the handshake starts, because the socket asks for the key during it. With
    // the right key the peer gets past the encryption, so it is the frame check that has to stop
    // it.
    QObject::connect(&raw, &QSslSocket::preSharedKeyAuthenticationRequired, [](QSslPreSharedKeyAuthenticator *a) {
        a->setIdentity(wire::PskIdentity());
        a->setPreSharedKey(wire::PreSharedKey(kEncryption));
    });
    raw.connectToHostEncrypted("127.0.0.1", server->Port());
    ASSERT_TRUE(raw.waitForEncrypted(10000)) << raw.errorString().toStdString();
    // Four bytes of length and no content: the server has to refuse on the announced size alone.
    // If it waited for the content, the connection would stay open and the wait below would run
    // out.
    raw.write(QByteArray("\x7f\xff\xff\xff", 4));
    ASSERT_TRUE(waitFor([&] { return raw.state() == QAbstractSocket::UnconnectedState; }, 10000));
    // The session opened before the bad peer came still answers, so just the one connection was
    // closed.
    EXPECT_EQ(good.Execute("SELECT 5").rows[0][0].toInt(), 5);
    EXPECT_TRUE(Log().join('\n').contains("request longer than"));
}

}  // namespace
