// The stand-alone database server as a program that fails: frozen (SIGSTOP) for a while,
// killed and started again; the sessions of the programs go on (127.0.0.1, any free port).
#include "platform/Registry.h"
#include "platform/db/LocalSession.h"
#include "platform/db/RemoteSession.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace corvane;
using corvane::test::Child;
using corvane::test::waitFor;

namespace {

// Runs the database server as a child process and breaks it with signals while one remote session
// stays open across the fault. Each test gets a data folder named after it, and a successful
// Start() must come before Settings(), which takes the port recorded there. Results are checked
// through the session and also by opening the server's database file directly.
class DbServerFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(test::binPath("CorvaneDBServer"))) GTEST_SKIP() << "CorvaneDBServer not built";
        for (const char *v : {"serverDati", "dbUser", "dbPassword", "dbEncryption"})
            RegKey::Common().DeleteValue(QLatin1String(v));
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        server = std::make_unique<Child>(QStringLiteral("CorvaneDBServer"),
                                         test::tempDir() + QStringLiteral("/DbServerFaults_") + QLatin1String(info->name()));
        Start(0);
    }

    // Starts the server on `p` (0: a free port, learnt from its log).
    void Start(quint16 p) {
        server->Proc().setArguments({"--port", QString::number(p), "--listen", "127.0.0.1"});
        // Marks where this run's output begins, so that after a restart the port is looked for
        // past the earlier run's lines.
        const qsizetype logged = server->Err().size();
        server->Proc().start();
        ASSERT_TRUE(server->Proc().waitForStarted(10000));
        port = server->ListeningPort(logged);
        ASSERT_NE(port, 0) << server->Err().toStdString();
    }

    db::RemoteSettings Settings() const {
        db::RemoteSettings s = db::RemoteSettingsFromRegistry();
        s.address = QStringLiteral("127.0.0.1");
        s.port = port;
        return s;
    }

    int Rows() {
        db::LocalSession file;
        file.Open(server->DataDir() + "Corvane5.db");
        return file.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt();
    }

    std::unique_ptr<Child> server;
    quint16 port = 0;
};

TEST_F(DbServerFaults, AServerFrozenForSecondsKeepsItsSessionsUpToTheReplyTimeout) {
    db::RemoteSession s;
    s.Open(Settings());
    s.Execute("CREATE TABLE giri (k INTEGER PRIMARY KEY, v TEXT)");
    s.Execute("INSERT INTO giri (k, v) VALUES (1, 'a')");

    server->Signal(SIGSTOP);
    // The signal takes effect asynchronously; without this wait the insert could be answered
    // before the freeze.
    ASSERT_TRUE(waitFor([&] { return server->Stopped(); }, 10000));
    QElapsedTimer frozen;
    frozen.start();
    // The server stays frozen for 6 s, well past the 3 s that once ended the session.
    std::atomic<bool> done{false};
    // Execute blocks the test's thread, so another one has to wake the server. If the call ends
    // early, say at 3000 ms, `done` stops the wait within about 20 ms and the 6000 ms check below
    // fails.
    std::thread thaw([&] {
        while (!done && frozen.elapsed() < 6000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        server->Signal(SIGCONT);
    });
    // An exception must not skip the join: destroying a joinable std::thread terminates the
    // program.
    try {
        s.Execute("INSERT INTO giri (k, v) VALUES (2, 'b')");
    } catch (const db::DbError &e) {
        ADD_FAILURE() << "after " << frozen.elapsed() << " ms: " << e.message().toStdString();
    }
    done = true;
    thaw.join();
    EXPECT_GE(frozen.elapsed(), 6000);
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 2);
    EXPECT_EQ(Rows(), 2);
}

TEST_F(DbServerFaults, AServerKilledAndStartedAgainTakesTheNextCallsOfTheSameSession) {
    db::RemoteSession s;
    s.Open(Settings());
    s.Execute("CREATE TABLE giri (k INTEGER PRIMARY KEY, v TEXT)");
    s.Execute("INSERT INTO giri (k, v) VALUES (1, 'a')");

    server->Signal(SIGKILL);
    ASSERT_TRUE(server->Proc().waitForFinished(10000));
    // Starts as a value other than the expected one, so an insert that does not throw fails the
    // check too.
    db::DbFault fault = db::DbFault::Statement;
    try {
        s.Execute("INSERT INTO giri (k, v) VALUES (2, 'b')");
    } catch (const db::DbError &e) {
        fault = e.fault();
        EXPECT_TRUE(e.message().contains("127.0.0.1")) << e.message().toStdString();
    }
    // An insert that was never sent can be repeated below; had it run, the primary key would
    // reject a second k = 2.
    EXPECT_EQ(fault, db::DbFault::NotSent);

    // The open session keeps its old settings, so the server must return on the same port, not on
    // a free one.
    Start(port);
    s.Execute("INSERT INTO giri (k, v) VALUES (2, 'b')");
    EXPECT_EQ(s.Execute("SELECT group_concat(v) FROM (SELECT v FROM giri ORDER BY k)").rows[0][0].toString(), "a,b");
    db::LocalSession file;
    file.Open(server->DataDir() + "Corvane5.db");
    EXPECT_EQ(file.Execute("PRAGMA integrity_check").rows[0][0].toString(), "ok");
}

}  // namespace
