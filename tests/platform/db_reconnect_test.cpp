// Remote sessions that lose their connection: a server restarted, a server that stops
// answering, a connection that holds its bytes; on 127.0.0.1 with a real server and a relay.
#include "platform/db/LocalSession.h"
#include "platform/db/RemoteSession.h"
#include "platform/db/Server.h"
#include "platform/db/ServerConfig.h"
#include "platform/db/WaitGate.h"
#include "platform/Dialogs.h"
#include "platform/WinMsg.h"
#include "tests/support/Relay.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace corvane::db;
using corvane::test::Relay;
using corvane::test::waitFor;

namespace {

// Server and client are set up from the same three values: SetUp writes the user and password to
// the configuration, StartServer takes the encryption password, and Open presents all three.
const QString kUser = QStringLiteral("usr_corvane");
const QString kPassword = QStringLiteral("pw-1");
const QString kEncryption = QStringLiteral("plumarisket");

// The fault of the DbError that `f` throws, with its message.
struct Failure {
    // Needed because fault starts as Statement, a real fault value: without this flag a call that
    // succeeded would look like a failed statement.
    bool thrown = false;
    DbFault fault = DbFault::Statement;
    QString message;
};
// Only DbError is turned into a result; another exception passes through and fails the test.
template <typename F>
Failure FailureOf(F &&f) {
    Failure r;
    try {
        f();
    } catch (const DbError &e) {
        r.thrown = true;
        r.fault = e.fault();
        r.message = e.message();
    }
    return r;
}

// Runs `f` on its own thread once `when` holds (checked every few milliseconds).
class Later {
public:
    // The condition is polled every 5 ms for at most 60 seconds, after which the action runs even
    // if the condition never held. Both functions run on the extra thread, usually while the
    // test's own thread is blocked in a database call.
    Later(std::function<bool()> when, std::function<void()> f)
        : t_([this, when = std::move(when), f = std::move(f)] {
              QElapsedTimer t;
              t.start();
              while (!stop_ && !when() && t.elapsed() < 60000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
              if (!stop_) f();
          }) {}
    // Joining guarantees that the action is not running once the object is gone, so it may refer
    // to locals declared before it. If the condition has not held yet, the action is skipped.
    ~Later() {
        stop_ = true;
        t_.join();
    }

private:
    // Must stay declared before the thread: members are initialised in this order, and the thread
    // reads the flag as soon as it starts.
    std::atomic<bool> stop_{false};
    std::thread t_;
};

class DbReconnect : public ::testing::Test {
protected:
    void SetUp() override {
        dir = corvane::test::tempDir() + QStringLiteral("/db_reconnect/") +
              QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) + QLatin1Char('/');
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        configFile = dir + QStringLiteral("dbsrvr");
        // The configuration has to exist before the server starts, since the server is given only
        // its path.
        EnsureMeetingConfig(configFile, dir, kUser, kPassword);
        StartServer();
        // The table is created directly in the database file, without the remote path under test.
        LocalSession file;
        file.Open(dir + QStringLiteral("Corvane5.db"));
        file.Execute("CREATE TABLE giri (k INTEGER PRIMARY KEY, v TEXT)");
    }
    void TearDown() override {
        // The client goes first, then the relay, then the server, so no part loses its peer while
        // still in use. The server may already be gone when a test has stopped it.
        session.reset();
        relay.reset();
        if (server) server->Stop();
    }

    void StartServer() {
        ServerOptions o;
        o.configFile = configFile;
        o.address = QHostAddress::LocalHost;
        // The first start passes port 0 and then stores the port that the server reports. A later
        // start uses that same port, which is where the sessions will look for it.
        o.port = port;
        o.encryptionPassword = kEncryption;
        server = std::make_unique<DbServer>(o);
        server->Start();
        port = server->Port();
    }
    void StopServer() {
        server->Stop();
        server.reset();
    }

    // Through the relay, the session connects to the relay's port and the test can hold back bytes
    // while the server stays up. The fixture owns the session, so a second Open would make the
    // returned reference invalid.
    RemoteSession &Open(bool throughRelay, ClientOptions o = {}) {
        RemoteSettings s;
        s.address = QStringLiteral("127.0.0.1");
        if (throughRelay) relay = std::make_unique<Relay>(port);
        s.port = throughRelay ? relay->Port() : port;
        s.user = kUser;
        s.password = kPassword;
        s.encryptionPassword = kEncryption;
        session = std::make_unique<RemoteSession>();
        session->Open(s, o);
        return *session;
    }

    // Reads the file directly, so it tells what is stored even when the remote connection is
    // broken. The condition is pasted into the SQL as it stands; the default "1" is true for each
    // row.
    int Count(const QString &where = QStringLiteral("1")) {
        LocalSession file;
        file.Open(dir + QStringLiteral("Corvane5.db"));
        return file.Execute(QStringLiteral("SELECT COUNT(*) FROM giri WHERE ") + where).rows[0][0].toInt();
    }

    QString dir, configFile;
    quint16 port = 0;
    std::unique_ptr<DbServer> server;
    std::unique_ptr<Relay> relay;
    std::unique_ptr<RemoteSession> session;
};

TEST_F(DbReconnect, AServerRestartedBetweenTwoCallsTakesTheNextWriteOnANewConnection) {
    RemoteSession &s = Open(false);
    s.Execute("INSERT INTO giri (k, v) VALUES (1, 'a')");
    // The session is not told about the restart and still holds the old connection when the next
    // write comes.
    StopServer();
    StartServer();
    // The write never reached the old connection: it is sent on the new one, once.
    s.Execute("INSERT INTO giri (k, v) VALUES (2, 'b')");
    EXPECT_TRUE(s.IsOpen());
    // The id belongs to the write made on the new connection. Had that write been run twice, the
    // second run would have hit the primary key and failed.
    EXPECT_EQ(s.LastInsertId(), 2);
    EXPECT_EQ(Count(), 2);
}

TEST_F(DbReconnect, AServerThatIsDownFailsTheCallAsNotSentAndTheSessionComesBackWithIt) {
    RemoteSession &s = Open(false);
    StopServer();
    const Failure f = FailureOf([&] { s.Execute("INSERT INTO giri (k, v) VALUES (1, 'a')"); });
    ASSERT_TRUE(f.thrown);
    // NotSent tells the caller that the statement cannot have run, so repeating it later is
    // harmless.
    EXPECT_EQ(f.fault, DbFault::NotSent) << f.message.toStdString();
    EXPECT_TRUE(f.message.contains("127.0.0.1")) << f.message.toStdString();
    // The two states differ: there is no live connection now, but the session was opened and keeps
    // trying, which lets a later call bring it back.
    EXPECT_FALSE(s.IsOpen());
    EXPECT_TRUE(s.IsOpened());
    EXPECT_EQ(FailureOf([&] { s.Execute("SELECT 1"); }).fault, DbFault::NotSent);
    StartServer();
    // The count of 0 shows that the failed insert was not kept back and delivered when the server
    // returned.
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 0);
    s.Execute("INSERT INTO giri (k, v) VALUES (1, 'a')");
    EXPECT_EQ(Count(), 1);
}

TEST_F(DbReconnect, AServerSilentForLessThanTheReplyTimeoutKeepsTheSession) {
    ClientOptions o;
    o.replyTimeoutMs = 6000;
    RemoteSession &s = Open(true, o);
    s.Execute("SELECT 1");
    relay->Hold();
    QElapsedTimer held;
    held.start();
    // The server is silent for 3.5 s, within the reply timeout.
    Later release([&] { return held.elapsed() >= 3500; }, [&] { relay->Release(); });
    // This call blocks the test's thread, so the relay has to be released from the other one. The
    // lower bound on the elapsed time proves that the call really sat through the silence.
    s.Execute("INSERT INTO giri (k, v) VALUES (1, 'a')");
    EXPECT_GE(held.elapsed(), 3500);
    EXPECT_EQ(relay->Accepted(), 1);  // the same connection
    EXPECT_EQ(Count(), 1);
}

TEST_F(DbReconnect, AReadWhoseAnswerIsLostIsSentAgainOnANewConnection) {
    ClientOptions o;
    o.replyTimeoutMs = 800;
    RemoteSession &s = Open(true, o);
    s.Execute("INSERT INTO giri (k, v) VALUES (7, 'x')");
    relay->Hold();
    // The new connection is let through once the session opens it.
    Later release([&] { return relay->Accepted() >= 2; }, [&] { relay->Release(); });
    // The first connection gives no answer within 800 ms, so the session opens a second one, and
    // that raises Accepted() to 2 and releases the relay. Repeating a read changes nothing on the
    // server, so this needs no permission from the caller.
    const Result r = s.Execute("SELECT v FROM giri WHERE k = :Pk", {{"Pk", 7}});
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].toString(), "x");
}

TEST_F(DbReconnect, AWriteWhoseAnswerIsLostIsUncertainUnlessMarkedIdempotent) {
    ClientOptions o;
    o.replyTimeoutMs = 800;
    RemoteSession &s = Open(true, o);
    relay->Hold();
    const Failure f = FailureOf([&] { s.Execute("INSERT INTO giri (k, v) VALUES (1, 'a')"); });
    ASSERT_TRUE(f.thrown);
    // From the client's side, a lost request and a lost answer look the same. The write may have
    // been stored, so it is reported as uncertain and not repeated.
    EXPECT_EQ(f.fault, DbFault::Uncertain) << f.message.toStdString();
    EXPECT_TRUE(f.message.contains("no answer within 0.8 seconds")) << f.message.toStdString();
    EXPECT_EQ(relay->Accepted(), 1);  // not sent again
    relay->Release();

    // A keyed write may run twice: it is sent again, and stored once.
    relay->Hold();
    // Counting from the present number makes the release wait for a further connection, however
    // many the relay has accepted so far.
    const int before = relay->Accepted();
    Later release([&] { return relay->Accepted() > before; }, [&] { relay->Release(); });
    s.ExecuteIdempotent("INSERT OR IGNORE INTO giri (k, v) VALUES (2, 'b')");
    // Only key 2 is counted, because the fate of key 1 is uncertain. A second run of INSERT OR
    // IGNORE finds the key present and does nothing, so the count stays 1.
    EXPECT_EQ(Count("k = 2"), 1);
}

TEST_F(DbReconnect, ATransactionLostWithItsConnectionFailsUntilRolledBack) {
    RemoteSession &s = Open(false);
    s.Begin();
    s.Execute("INSERT INTO giri (k, v) VALUES (1, 'a')");
    StopServer();
    StartServer();
    // The first insert vanished with the old connection. Sending this one on a new connection
    // would store half of the work outside any transaction, so the call has to fail.
    Failure f = FailureOf([&] { s.Execute("INSERT INTO giri (k, v) VALUES (2, 'b')"); });
    EXPECT_EQ(f.fault, DbFault::TransactionLost) << f.message.toStdString();
    EXPECT_TRUE(f.message.contains("transaction")) << f.message.toStdString();
    // The session still counts as being in the transaction, so further work and Commit keep
    // failing until the caller acknowledges the loss with Rollback.
    EXPECT_TRUE(s.InTransaction());
    f = FailureOf([&] { s.Commit(); });
    EXPECT_EQ(f.fault, DbFault::TransactionLost) << f.message.toStdString();
    s.Rollback();
    EXPECT_FALSE(s.InTransaction());
    // Nothing of the lost transaction is stored; the session goes on.
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 0);
    {
        Transaction tr(s);
        s.Execute("INSERT INTO giri (k, v) VALUES (3, 'c')");
        tr.Commit();
    }
    // Only key 3 is in the file; keys 1 and 2 belonged to the lost transaction.
    EXPECT_EQ(Count(), 1);
}

TEST_F(DbReconnect, ATransactionScopeMeetingALostConnectionRollsBackQuietly) {
    RemoteSession &s = Open(false);
    const Failure f = FailureOf([&] {
        Transaction tr(s);
        s.Execute("INSERT INTO giri (k, v) VALUES (1, 'a')");
        StopServer();
        StartServer();
        // This insert throws, so the scope is left by an exception and its destructor rolls back
        // on the way out. An error escaping from there would end the program, so the rollback on
        // the dead connection has to stay silent.
        s.Execute("INSERT INTO giri (k, v) VALUES (2, 'b')");
        tr.Commit();
    });
    EXPECT_EQ(f.fault, DbFault::TransactionLost);
    EXPECT_FALSE(s.InTransaction());
    s.Execute("INSERT INTO giri (k, v) VALUES (3, 'c')");
    EXPECT_EQ(Count(), 1);
}

// ---------------------------------------------------------------- responsive waits

class Notice : public WaitNotice {
public:
    // Hands Show on to a function of the test, together with the callback that ends the wait.
    explicit Notice(std::function<void(const QString &, std::function<void()>)> onShow) : onShow_(std::move(onShow)) {}
    void Show(const QString &server, std::function<void()> abandon) override { onShow_(server, std::move(abandon)); }

private:
    std::function<void(const QString &, std::function<void()>)> onShow_;
};

TEST_F(DbReconnect, AResponsiveWaitKeepsTheEventsGoingShowsTheServerAndCanBeAbandoned) {
    ClientOptions o;
    o.replyTimeoutMs = 20000;
    RemoteSession &s = Open(true, o);
    QStringList shown;
    // Counts the notices created, while the list above it records those actually shown; the end of
    // the test relies on the difference.
    int made = 0;
    // The notice's own timer: it runs during the wait, as the notice's window does.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    RunsDuringWaits(&giveUp);
    s.SetResponsiveWait(
        [&] {
            ++made;
            return std::make_unique<Notice>([&](const QString &server, std::function<void()> abandon) {
                shown << server;
                // The operator gives up after a few more ticks.
                QObject::disconnect(&giveUp, nullptr, nullptr, nullptr);
                // The callback belongs to the current wait, so an older connection is removed
                // first and the timer can end only this one.
                QObject::connect(&giveUp, &QTimer::timeout, abandon);
                giveUp.start(200);
            });
        },
        300);
    int ticks = 0;
    QTimer tick;
    // A timer without this mark would be held back until the call ends, and the tick count would
    // stay at 0.
    RunsDuringWaits(&tick);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    relay->Hold();
    QElapsedTimer t;
    t.start();
    const Failure f = FailureOf([&] { s.Execute("INSERT INTO giri (k, v) VALUES (1, 'a')"); });
    // The reply timeout is 20 seconds, so returning within 10 shows that the abandon callback
    // ended the wait.
    EXPECT_LT(t.elapsed(), 10000);
    ASSERT_TRUE(f.thrown);
    EXPECT_TRUE(f.message.contains("abandoned")) << f.message.toStdString();
    // Giving up does not call the write back: it had been sent, so its outcome is unknown.
    EXPECT_EQ(f.fault, DbFault::Uncertain);
    EXPECT_EQ(shown, QStringList{"127.0.0.1"});
    // The 200 ms before giving up already have room for ten ticks of 20 ms, and the time before
    // the notice appears adds more.
    EXPECT_GE(ticks, 10);  // the thread went on with its timers
    EXPECT_FALSE(s.Waiting());
    // A quick call shows nothing; the session reconnects by itself.
    relay->Release();
    shown.clear();
    EXPECT_EQ(s.Execute("SELECT 5").rows[0][0].toInt(), 5);
    EXPECT_TRUE(shown.isEmpty());
    // The quick call had a notice created as well, but it ended before the notice was shown.
    EXPECT_GE(made, 2);
}

TEST_F(DbReconnect, ASecondCallWhileOneWaitsFailsAtOnceAndTheFirstOneStaysWhole) {
    RemoteSession &s = Open(true);
    // An empty factory makes the wait responsive without a notice.
    s.SetResponsiveWait({});
    s.Execute("INSERT INTO giri (k, v) VALUES (1, 'uno')");
    relay->Hold();
    Failure second;
    bool tried = false;
    // Only what runs during waits can meet the waiting session.
    QTimer during;
    during.setSingleShot(true);
    RunsDuringWaits(&during);
    during.start(100);
    QObject::connect(&during, &QTimer::timeout, [&] {
        EXPECT_TRUE(s.Waiting());
        // The connection is in the middle of an exchange, so this call is refused at once and
        // nothing is sent. The final count of 1 confirms that key 2 never reached the table.
        second = FailureOf([&] { s.Execute("INSERT INTO giri (k, v) VALUES (2, 'due')"); });
        tried = true;
        // Lets the held answer through; without it the first call would run into its reply
        // timeout.
        relay->Release();
    });
    const Result r = s.Execute("SELECT v FROM giri WHERE k = 1");
    // If the timer had never fired, the checks below would look at an empty Failure.
    ASSERT_TRUE(tried);
    EXPECT_EQ(second.fault, DbFault::Busy);
    EXPECT_TRUE(second.message.contains("busy")) << second.message.toStdString();
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].toString(), "uno");
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 1);
}

TEST_F(DbReconnect, AResponsiveSessionOpensAgainInTheBackgroundWhenTheServerIsBack) {
    ClientOptions o;
    // Short delays between attempts let the session reconnect well within the 10 seconds allowed
    // below.
    o.reconnectMinDelayMs = 50;
    o.reconnectMaxDelayMs = 400;
    RemoteSession &s = Open(false, o);
    s.SetResponsiveWait({});
    QList<bool> told;
    s.SetConnectionHandler([&](bool connected, const QString &) { told << connected; });
    StopServer();
    EXPECT_EQ(FailureOf([&] { s.Execute("SELECT 1"); }).fault, DbFault::NotSent);
    EXPECT_EQ(told, QList<bool>{false});
    StartServer();
    // No call is made on the session here, so it can only have reopened by itself.
    ASSERT_TRUE(waitFor([&] { return s.IsOpen(); }, 10000));
    EXPECT_EQ(told, (QList<bool>{false, true}));
    // One session on the server means that the repeated attempts left no extra connections behind.
    EXPECT_EQ(server->SessionCount(), 1);
    EXPECT_EQ(s.Execute("SELECT 2").rows[0][0].toInt(), 2);
}

// ---------------------------------------------------------------- work that waits for the end of a call

TEST_F(DbReconnect, WhileACallWaitsATimerASocketAPostedMessageAndTypedKeysWaitForItsEnd) {
    RemoteSession &s = Open(true);
    s.SetResponsiveWait({});
    s.Execute("INSERT INTO giri (k, v) VALUES (1, 'uno')");
    // A peer on a socket of this thread.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    ASSERT_TRUE(waitFor([&] { return listener.hasPendingConnections(); }, 5000));
    QTcpSocket *peer = listener.nextPendingConnection();
    ASSERT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 5000));

    // What one piece of work met when it ran: whether a call was still waiting, and whether it
    // could use the session itself.
    struct Work {
        bool ran = false;
        bool duringWait = false;
        Failure failure;
        int rows = 0;
    };
    Work timer, socket, posted;
    const auto run = [&](Work &w) {
        w.ran = true;
        // Asks both this session and the thread as a whole, so a wait is noticed whichever of the
        // two reports it.
        w.duringWait = s.Waiting() || CallWaiting();
        w.failure = FailureOf([&] { w.rows = s.Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(); });
    };
    QTimer work;
    work.setSingleShot(true);
    QObject::connect(&work, &QTimer::timeout, [&] { run(timer); });
    QObject::connect(&client, &QTcpSocket::readyRead, [&] {
        client.readAll();
        run(socket);
    });
    corvane::FunctionReceiver receiver([&](const corvane::WinMessage &) -> intptr_t {
        run(posted);
        return 0;
    });
    QLineEdit edit;
    edit.show();

    // The test's hand during the wait: starts the work, types, and some ticks later lets the
    // reply through.
    QTimer hand;
    RunsDuringWaits(&hand);
    int step = 0;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        if (step == 0) {
            // This timer is not marked to run during waits. It falls due while the call is waiting
            // and must be kept until the call ends.
            work.start(0);
            peer->write("x");
            corvane::PostMessage(&receiver, 1024, 0, 0);
            QTest::keyClicks(&edit, "ab");
        }
        // The first tick starts the work and the sixth releases the relay. The five intervals of
        // 20 ms between them give wrongly delivered work about 100 ms to show itself.
        if (++step > 5) {
            hand.stop();
            relay->Release();
        }
    });
    relay->Hold();
    hand.start(20);
    const Result r = s.Execute("SELECT v FROM giri WHERE k = 1");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].toString(), "uno");
    // Checked before the event loop runs again, so work that ran inside the wait would be caught
    // here.
    EXPECT_FALSE(timer.ran || socket.ran || posted.ran);
    EXPECT_EQ(edit.text(), "");
    // Held-back events must be delayed and not dropped: once the loop runs, all of them arrive,
    // and the keys arrive in the order typed.
    ASSERT_TRUE(waitFor([&] { return timer.ran && socket.ran && posted.ran && edit.text() == "ab"; }, 10000))
        << timer.ran << socket.ran << posted.ran << edit.text().toStdString();
    // Each piece of work ran a query of its own. Inside the wait it would have been refused as
    // busy; here it finds the one row.
    for (const Work *w : {&timer, &socket, &posted}) {
        EXPECT_FALSE(w->duringWait);
        EXPECT_FALSE(w->failure.thrown) << w->failure.message.toStdString();
        EXPECT_EQ(w->rows, 1);
    }
}

TEST_F(DbReconnect, NoBoxOpensInsideAWaitTheWaitingCallReturnsFirst) {
    RemoteSession &s = Open(true);
    s.SetResponsiveWait({});
    QList<bool> waitingAtBox;
    QStringList boxes;
    // Takes the place of real dialogs and notes, for each box, whether a call was waiting at that
    // moment.
    corvane::SetMessageHandler([&](const corvane::MessageRequest &r) {
        waitingAtBox << (s.Waiting() || CallWaiting());
        boxes << r.text;
        return r.defaultButton;
    });
    QTimer hand;
    hand.setSingleShot(true);
    RunsDuringWaits(&hand);
    corvane::MsgResult answer = corvane::mrNone;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        // An error message needs no answer, so it can be put off until the call has returned. The
        // question after it needs one at once and therefore gets its default.
        corvane::ShowError(QStringLiteral("Failed to print!"));
        answer = corvane::ShowMessage({QStringLiteral("Delete?"), QString(), corvane::MsgType::Question,
                                       corvane::MsgButtons::YesNo, corvane::mrNo});
        relay->Release();
    });
    relay->Hold();
    hand.start(50);
    EXPECT_EQ(s.Execute("SELECT 3").rows[0][0].toInt(), 3);
    EXPECT_TRUE(boxes.isEmpty());
    // The question inside the wait had its default answer without a box.
    EXPECT_EQ(answer, corvane::mrNo);
    ASSERT_TRUE(waitFor([&] { return !boxes.isEmpty(); }, 5000));
    // The question is missing from the list: it was answered inside the wait and is not asked
    // again afterwards.
    EXPECT_EQ(boxes, QStringList{"Failed to print!"});
    EXPECT_EQ(waitingAtBox, QList<bool>{false});
    // The handler set above refers to locals of this test, so it must not stay in place after the
    // test ends.
    corvane::test::answerDialogsFromLog();
}

}  // namespace
