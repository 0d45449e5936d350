// The database server as a program of its own: the stand-alone server, and the timing
// program serving its local database to the management program (both on 127.0.0.1).
#include "manager/core/db/DataB.h"
#include "platform/Lang.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/db/LocalSession.h"
#include "platform/db/RemoteSession.h"
#include "platform/db/Schema.h"
#include "platform/db/ServerConfig.h"
#include "timing/race/DataB.h"
#include "timing/race/RaceTypes.h"
#include "tests/support/ErroreDb.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <csignal>

using namespace corvane;
using corvane::test::messages;
using corvane::test::waitFor;
using corvane::test::Child;

using corvane::test::ErrorOf;

namespace {

QString TestName() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromLatin1(info->test_suite_name()) + QLatin1Char('_') + QString::fromLatin1(info->name());
}

bool Listening(quint16 port) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    const bool ok = s.waitForConnected(200);
    s.abort();
    return ok;
}

db::RemoteSettings Local(quint16 port) {
    db::RemoteSettings s = db::RemoteSettingsFromRegistry();
    s.address = QStringLiteral("127.0.0.1");
    s.port = port;
    return s;
}

// The children keep the default credentials: so does this process, whatever tests ran before.
class DbRemoteProcess : public ::testing::Test {
protected:
    void SetUp() override {
        messages().clear();
        Lang().SetActive(kItaliano);
        for (const char *v : {"serverDati", "dbUser", "dbPassword", "dbEncryption"})
            RegKey::Common().DeleteValue(QLatin1String(v));
    }
    void TearDown() override {
        for (const char *v : {"serverDati", "dbUser", "dbPassword", "dbEncryption"})
            RegKey::Common().DeleteValue(QLatin1String(v));
        messages().clear();
    }
};

TEST_F(DbRemoteProcess, StandAloneServerServesFreezesAndStops) {
    if (!QFile::exists(test::binPath("CorvaneDBServer"))) GTEST_SKIP() << "CorvaneDBServer not built";
    Child server("CorvaneDBServer", test::tempDir() + "/" + TestName());
    server.Proc().setArguments({"--port", "0", "--listen", "127.0.0.1"});
    server.Proc().start();
    ASSERT_TRUE(server.Proc().waitForStarted(10000));
    const quint16 port = server.ListeningPort();
    ASSERT_NE(port, 0) << server.Err().toStdString();
    // It set up its configuration with the meeting's database and user.
    EXPECT_TRUE(QFile::exists(server.DataDir() + "dbsrvr"));

    db::RemoteSession writer;
    writer.Open(Local(port));
    writer.Execute("CREATE TABLE nomi (num INTEGER PRIMARY KEY AUTOINCREMENT, cognome TEXT)");
    writer.Execute("INSERT INTO nomi (cognome) VALUES (:Pc)", {{"Pc", "Rossi"}});
    EXPECT_EQ(writer.LastInsertId(), 1);
    db::RemoteSession reader;
    reader.Open(Local(port));
    EXPECT_EQ(reader.Execute("SELECT cognome FROM nomi").rows[0][0].toString(), "Rossi");

    // A server that stops answering: the client gives up with a clear error.
    db::RemoteSession frozen;
    db::ClientOptions quick;
    quick.replyTimeoutMs = 1000;
    frozen.Open(Local(port), quick);
    server.Signal(SIGSTOP);
    ASSERT_TRUE(waitFor([&] { return server.Stopped(); }, 10000));
    EXPECT_TRUE(ErrorOf([&] { frozen.Execute("SELECT 1"); }).contains("no answer within 1.0 seconds"));
    EXPECT_FALSE(frozen.IsOpen());
    server.Signal(SIGCONT);
    EXPECT_EQ(reader.Execute("SELECT COUNT(*) FROM nomi").rows[0][0].toInt(), 1);

    // Stopping the program ends its sessions: the client is told, it does not hang.
    server.Signal(SIGTERM);
    ASSERT_TRUE(server.Proc().waitForFinished(20000));
    EXPECT_EQ(server.Proc().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.Proc().exitCode(), 0) << server.Err().toStdString();
    EXPECT_TRUE(ErrorOf([&] { reader.Execute("SELECT 1"); }).contains("lost"));
    const QString log = server.Err();
    EXPECT_TRUE(log.contains("session")) << log.toStdString();
    EXPECT_FALSE(log.contains("plumarisket"));
    // The rows are in the served file.
    db::LocalSession file;
    file.Open(server.DataDir() + "Corvane5.db");
    EXPECT_EQ(file.Execute("SELECT cognome FROM nomi").rows[0][0].toString(), "Rossi");
}


// The timing program serves its local database on the server's fixed port (its own
// network namespace); the management program with `serverDati` "127.0.0.1" works on it.
class DbRemoteTimeNetns : public DbRemoteProcess {};

TEST_F(DbRemoteTimeNetns, ManagementProgramBuildsAndUsesTheDatabaseServedByTheTimingProgram) {
    if (!QFile::exists(test::binPath("CorvaneTime"))) GTEST_SKIP() << "CorvaneTime not built";
    ASSERT_FALSE(Listening(db::kDefaultServerPort));
    Child time("CorvaneTime", test::tempDir() + "/" + TestName());
    time.Proc().start();
    ASSERT_TRUE(time.Proc().waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return Listening(db::kDefaultServerPort); }, 60000)) << time.Err().toStdString();
    EXPECT_TRUE(QFile::exists(time.DataDir() + "dbsrvr"));

    // The management program, started as a program with `serverDati` "127.0.0.1", creates
    // and upgrades the schema through the server.
    if (QFile::exists(test::binPath("CorvaneManager"))) {
        Child manager("CorvaneManager", test::tempDir() + "/" + TestName() + "_manager");
        {
            QSettings ini(manager.ConfigDir() + "/Ostrabel/Corvane5.ini", QSettings::IniFormat);
            ini.setValue("Corvane5/serverDati", "127.0.0.1");
        }
        manager.Proc().start();
        ASSERT_TRUE(manager.Proc().waitForStarted(10000));
        db::LocalSession served;
        served.Open(time.DataDir() + "Corvane5.db");
        EXPECT_TRUE(waitFor(
            [&] {
                try {
                    return db::TableExists(served, "rankImg") && served.ReadStamp("nomi") == db::TableStamp{5, 5};
                } catch (const db::DbError &) {
                    return false;
                }
            },
            60000))
            << manager.Err().toStdString();
        EXPECT_EQ(manager.Proc().state(), QProcess::Running) << manager.Err().toStdString();
        manager.Proc().terminate();
        manager.Proc().waitForFinished(10000);
    }

    // The management program's module in this process: it starts on the served schema.
    RegKey::Common().WriteString("serverDati", "127.0.0.1");
    {
        manager::TDataB m;
        ASSERT_TRUE(m.DataBCreate()) << messages().texts().join('|').toStdString();
        EXPECT_TRUE(m.sessioneRemota);
        EXPECT_TRUE(m.dirDatabase.isEmpty());
        db::Session &s = m.DBDatabase1();
        EXPECT_TRUE(db::TableExists(s, "giri"));
        EXPECT_TRUE(db::TableExists(s, "nomi"));
        EXPECT_EQ(s.ReadStamp("nomi"), (db::TableStamp{5, 5}));
        s.Execute("INSERT INTO nomi (cognome, nome) VALUES (:Pcognome, :Pnome)",
                  {{"Pcognome", QStringLiteral("x'); DROP TABLE nomi;--")}, {"Pnome", "Ugo"}});
        for (int giro = 1; giro <= 3; ++giro)
            s.Execute("INSERT INTO giri (batteria, prova, finale, nGiro) VALUES (4, 1, 0, :Pgiro)", {{"Pgiro", giro}});
        EXPECT_EQ(s.Execute("SELECT cognome FROM nomi WHERE nome = 'Ugo'").rows[0][0].toString(),
                  QStringLiteral("x'); DROP TABLE nomi;--"));
    }
    {
        // A second start of the management program on the upgraded database.
        manager::TDataB m2;
        ASSERT_TRUE(m2.DataBCreate()) << messages().texts().join('|').toStdString();
        EXPECT_EQ(m2.DBDatabase1().Execute("SELECT COUNT(*) FROM giri").rows[0][0].toInt(), 3);
    }

    // The timing program's file holds them...
    db::LocalSession served;
    served.Open(time.DataDir() + "Corvane5.db");
    EXPECT_EQ(served.Execute("SELECT COUNT(*) FROM giri WHERE batteria = 4").rows[0][0].toInt(), 3);
    EXPECT_EQ(served.Execute("SELECT nome FROM nomi").rows[0][0].toString(), "Ugo");
    // ...and a timing program on another computer reads them through the server.
    timing::TDataB t;
    ASSERT_TRUE(t.DataBCreate()) << messages().texts().join('|').toStdString();
    EXPECT_TRUE(t.SessioneRemota());
    EXPECT_FALSE(t.ServerLocale());
    corvane::Gara().batteria = 4;
    corvane::Gara().manche = 1;
    corvane::Gara().finale = 0;
    EXPECT_EQ(t.ContaGiri(), 3);

    // Wrong credentials: each program's start-up fails with its texts and exit code 1.
    RegKey::Common().WriteString("dbEncryption", "sbagliata");
    messages().clear();
    messages().answers << mrOk << mrNo;
    {
        manager::TDataB bad;
        EXPECT_FALSE(bad.DataBCreate());
        EXPECT_EQ(bad.ExitCode(), 1);
    }
    ASSERT_EQ(messages().shown.size(), 2);
    EXPECT_EQ(messages().shown[0].text, "Errore nella connessione al DBServer!\nIndirizzo: 127.0.0.1");
    EXPECT_EQ(messages().shown[1].text,
              "Confermi la cancellazione dell'indirizzo del DBServer?\nIl programma ripartira' con il DB locale.");
    EXPECT_EQ(RegKey::Common().ReadString("serverDati"), "127.0.0.1");

    RegKey::Common().DeleteValue("dbEncryption");
    RegKey::Common().WriteString("dbPassword", "sbagliata");
    messages().clear();
    {
        timing::TDataB bad;
        EXPECT_FALSE(bad.DataBCreate());
        EXPECT_EQ(bad.ExitCode(), 1);
    }
    ASSERT_FALSE(messages().shown.isEmpty());
    EXPECT_TRUE(messages().shown[0].text.startsWith("Database reading error!!\n'127.0.0.1'\n"))
        << messages().shown[0].text.toStdString();
    EXPECT_TRUE(messages().shown[0].text.contains("password")) << messages().shown[0].text.toStdString();

    // The timing program ends: the remote sessions get a clear error, not a hang.
    time.Proc().terminate();
    ASSERT_TRUE(time.Proc().waitForFinished(20000));
    EXPECT_TRUE(ErrorOf([&] { t.DBDatabase1().Execute("SELECT 1"); }).contains("lost"));
}


// Two timing programs on one computer without a configured server: the first serves, the
// second finds it and opens the database folder itself.
TEST_F(DbRemoteTimeNetns, FirstTimingProgramServesTheSecondFindsIt) {
    ASSERT_FALSE(Listening(db::kDefaultServerPort));
    const QString dir = CommonDataDir();
    ASSERT_TRUE(ForceDirectories(dir));
    for (const char *f : {"Corvane5.db", "Corvane5.db-wal", "Corvane5.db-shm", "dbsrvr"}) QFile::remove(dir + f);
    {
        auto s = std::make_unique<db::LocalSession>();
        s->Open(timing::TDataB::FileDatabase(dir));
        manager::TDataB m;
        m.ImpostaSessione(std::move(s));
        m.CreaTabelle();
    }
    // A configuration that lacks the meeting's database and user gets both; the rest stays.
    {
        db::ServerConfig cfg;
        cfg.AddDatabase("Archivio", dir + "archivio");
        cfg.AddUser("ufficio", "pw", 2, true);
        cfg.Save(dir + "dbsrvr");
    }

    timing::TDataB first;
    ASSERT_TRUE(first.DataBCreate()) << messages().texts().join('|').toStdString();
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join('|').toStdString();
    EXPECT_TRUE(first.ServerLocale());
    EXPECT_FALSE(first.SessioneRemota());
    EXPECT_EQ(first.ConnessioniServer(), 0);
    const db::ServerConfig cfg = db::ServerConfig::Load(dir + "dbsrvr");
    ASSERT_NE(cfg.FindDatabase("Corvane5"), nullptr);
    EXPECT_EQ(cfg.FindDatabase("Corvane5")->path, dir);
    ASSERT_NE(cfg.FindDatabase("Archivio"), nullptr);
    ASSERT_NE(cfg.FindUser("usr_corvane"), nullptr);
    EXPECT_EQ(cfg.FindUser("usr_corvane")->maxConnections, 100);
    EXPECT_FALSE(cfg.FindUser("usr_corvane")->admin);
    EXPECT_EQ(cfg.RightsOf("usr_corvane", "Corvane5"), db::kAllRights);
    ASSERT_NE(cfg.FindUser("ufficio"), nullptr);
    EXPECT_EQ(cfg.FindUser("ufficio")->maxConnections, 2);

    timing::TDataB second;
    ASSERT_TRUE(second.DataBCreate()) << messages().texts().join('|').toStdString();
    EXPECT_FALSE(second.ServerLocale());
    EXPECT_FALSE(second.SessioneRemota());
    EXPECT_EQ(second.dirDatabase, dir);

    // Sessions of other programs are counted for the race window's close question.
    {
        db::RemoteSession other;
        other.Open(Local(db::kDefaultServerPort));
        EXPECT_EQ(first.ConnessioniServer(), 1);
        EXPECT_EQ(second.ConnessioniServer(), 0);
        other.Execute("INSERT INTO nomi (cognome) VALUES ('Neri')");
    }
    EXPECT_TRUE(waitFor([&] { return first.ConnessioniServer() == 0; }));
    EXPECT_EQ(first.DBDatabase1().Execute("SELECT COUNT(*) FROM nomi WHERE cognome = 'Neri'").rows[0][0].toInt(), 1);

    db::RemoteSession left;
    left.Open(Local(db::kDefaultServerPort));
    first.DataBDestroy();
    EXPECT_FALSE(Listening(db::kDefaultServerPort));
    EXPECT_TRUE(ErrorOf([&] { left.Execute("SELECT 1"); }).contains("lost"));
}

}  // namespace
