/*
 * Exercises both ends of a UDP search: the reply that TDataNet gives to a "Corvane?" probe, and
 * TFindTime, which sends the probe and reads the reply. The first tests check the reply through a
 * raw socket and through plain DatiScoperta values; the later ones run the seeker against a real
 * TDataNet, a scripted peer or a separate process. Sockets of both sides live in the test's own
 * thread, so replies move only while an event loop runs, either in test::waitFor or inside the
 * search itself. The tests with two broadcast peers or another process use default ports and
 * therefore need a network namespace.
 */
#include "timing/race/net/FindTime.h"

#include "manager/core/db/DataB.h"
#include "platform/Framing.h"
#include "platform/Paths.h"
#include "platform/db/LocalSession.h"
#include "tests/support/testenv.h"
#include "timing/race/DataB.h"
#include "timing/race/net/DataNet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace corvane;

namespace {

// The answer of a stream module on a free port of 127.0.0.1.
std::unique_ptr<TDataNet> Rispondente() {
    // Port 0 lets the system pick free ports for both the stream and the answer, so callers must
    // ask PortaScoperta() for the real one.
    TDataNet::Opzioni o;
    o.porta = 0;
    o.rispostaScoperta = true;
    o.portaScoperta = 0;
    auto n = std::make_unique<TDataNet>(o);
    // A 0 here would mean that no answer socket is open, and the caller's probes would go nowhere.
    EXPECT_NE(n->PortaScoperta(), 0);
    return n;
}

// Sends a datagram to the answer and collects what comes back.
struct Sonda {
    QUdpSocket s;
    QList<QByteArray> risposte;
    Sonda() {
        s.bind(QHostAddress::LocalHost, 0);
        // Reads until the queue is empty, because one readyRead can stand for several datagrams
        // and an unread one would hold back later signals.
        QObject::connect(&s, &QUdpSocket::readyRead, [this] {
            while (s.hasPendingDatagrams()) risposte << s.receiveDatagram().data();
        });
    }
    void Invia(const QByteArray &d, quint16 porta) { s.writeDatagram(d, QHostAddress::LocalHost, porta); }
};

TEST(Scoperta, AnswersTheProbeWhereverItStandsInTheExactForm) {
    auto net = Rispondente();
    Sonda sonda;
    // the texts that get no answer go first: the answer to the last shows they were handled
    for (const QByteArray &d : {QByteArray("corvane?"), QByteArray("Corvane"), QByteArray("CORVANE?\x03")})
        sonda.Invia(d, net->PortaScoperta());
    // The probe counts even between other characters, while the lower-case form and the one
    // without a question mark sent before do not.
    sonda.Invia("xxCorvane?yy", net->PortaScoperta());
    ASSERT_TRUE(test::waitFor([&] { return !sonda.risposte.isEmpty(); }));
    sonda.Invia(QByteArray("Corvane?") + kEndByte, net->PortaScoperta());
    // Five datagrams have gone out by now and exactly two of them may have a reply.
    ASSERT_TRUE(test::waitFor([&] { return sonda.risposte.size() == 2; }));
    // The expected text has no end byte, even though the second probe carried one.
    const QByteArray atteso = "<CORVANE_TIME><VER=\"" + QCoreApplication::applicationVersion().toLatin1() +
                              "\"><IP=\"127.0.0.1\"><NET=1><DBS=0><DBSA=\"\"><END_CORVANE_TIME>";
    EXPECT_EQ(sonda.risposte[0], atteso);
    EXPECT_EQ(sonda.risposte[1], atteso);
    EXPECT_FALSE(sonda.risposte[0].contains('\x03'));
}

TEST(Scoperta, SecondLoopModeAndProfilesWithoutItDoNotAnswer) {
    TDataNet::Opzioni o;
    o.porta = 0;
    o.portaScoperta = 0;
    o.rispostaScoperta = true;
    o.loop2 = true;
    // With loop2 set, the request for an answer is overruled: port 0 means that no answer socket
    // was opened.
    EXPECT_EQ(TDataNet(o).PortaScoperta(), 0);
    o.loop2 = false;
    o.rispostaScoperta = false;
    EXPECT_EQ(TDataNet(o).PortaScoperta(), 0);
}

TEST(Scoperta, AddressOfTheSeekersSubnetAndTheDatabaseServer) {
    DatiScoperta d;
    d.versione = QStringLiteral("5.5.0.1");
    d.indirizzoIP = QStringLiteral("192.0.2.7");
    d.reti = {{QHostAddress(QStringLiteral("127.0.0.1")), 8},
              {QHostAddress(QStringLiteral("10.77.0.1")), 24},
              {QHostAddress(QStringLiteral("172.16.3.4")), 16}};
    struct Caso {
        const char *seeker;
        bool dbs;
        const char *dbsa;
        const char *ip, *dbsaRisposta;
    } casi[] = {
        {"10.77.0.9", false, "", "10.77.0.1", ""},
        {"172.16.200.1", false, "", "172.16.3.4", ""},
        {"198.51.100.1", false, "", "192.0.2.7", ""},  // no subnet of this computer
        {"10.77.0.9", true, "10.77.0.5", "10.77.0.1", "10.77.0.5"},
        {"10.77.0.9", true, "127.0.0.1", "10.77.0.1", "10.77.0.1"},  // a server on this computer
        {"172.16.0.9", true, "localhost", "172.16.3.4", "172.16.3.4"},
        {"10.77.0.9", true, "dbhost", "10.77.0.1", "dbhost"},
    };
    for (const Caso &c : casi) {
        d.dbs = c.dbs;
        d.dbsa = QString::fromLatin1(c.dbsa);
        EXPECT_EQ(d.Risposta(QHostAddress(QString::fromLatin1(c.seeker))),
                  TestoScoperta(d.versione, QString::fromLatin1(c.ip), c.dbs, QString::fromLatin1(c.dbsaRisposta)))
            << c.seeker << " " << c.dbsa;
    }
    // The loop above builds its expected text with TestoScoperta too, so a change of format would
    // go unnoticed there; this literal pins the format.
    EXPECT_EQ(TestoScoperta(QStringLiteral("5.5.0.1"), QStringLiteral("10.77.0.1"), true, QStringLiteral("10.77.0.5")),
              "<CORVANE_TIME><VER=\"5.5.0.1\"><IP=\"10.77.0.1\"><NET=1><DBS=1><DBSA=\"10.77.0.5\"><END_CORVANE_TIME>");
}

TEST(Scoperta, DatabaseValuesOfTheProgram) {
    timing::TDataB dataB;
    // DelProgramma takes its database values from this global pointer, which must be set before
    // the call.
    timing::DataB = &dataB;
    DatiScoperta locale = DatiScoperta::DelProgramma(QStringLiteral("10.77.0.1"));
    EXPECT_FALSE(locale.dbs);
    EXPECT_EQ(locale.dbsa, QString());  // a local database: never its "127.0.0.1"
    // The second argument makes the database count as remote: from here on dbs is true and
    // remoto.address goes into dbsa.
    dataB.ImpostaSessione(nullptr, true);
    dataB.remoto.address = QStringLiteral("10.77.0.5");
    DatiScoperta remoto = DatiScoperta::DelProgramma(QStringLiteral("10.77.0.1"));
    EXPECT_TRUE(remoto.dbs);
    EXPECT_EQ(remoto.dbsa, QStringLiteral("10.77.0.5"));
    EXPECT_EQ(remoto.versione, QCoreApplication::applicationVersion());
    // dataB is a local object, so the global must be cleared before it dies. The checks above are
    // EXPECT and not ASSERT, so a failed one still lets the test get here.
    timing::DataB = nullptr;
}

TFindTime::Opzioni Seeker(quint16 porta, int attesa = 3000) {
    TFindTime::Opzioni o;
    o.portaLocale = 0;
    o.portaRemota = porta;
    o.indirizzo = QStringLiteral("127.0.0.1");
    o.attesaMs = attesa;
    return o;
}

TEST(FindTime, FindsTheAnswerAndItsValues) {
    auto net = Rispondente();
    TFindTime f(Seeker(net->PortaScoperta()));
    // The outputs start with values opposite to the expected ones, so the test fails if the search
    // leaves one of them untouched.
    QString ver, dbsa = QStringLiteral("old");
    bool n = false, dbs = true;
    EXPECT_EQ(f.Cerca(ver, dbsa, n, dbs), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ver, QCoreApplication::applicationVersion());
    EXPECT_EQ(dbsa, QString());
    EXPECT_TRUE(n);
    EXPECT_FALSE(dbs);
    timing::TimeTrovato t;
    // The same seeker is used three times, through its three entry points, so a finished search
    // must leave it ready for the next.
    EXPECT_TRUE(f.Cerca(t));
    EXPECT_EQ(t.ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(t.net, 1);
    EXPECT_EQ(f.CercaIndirizzo(), QStringLiteral("127.0.0.1"));
}

// A peer that answers the probe with a given datagram, after a delay.
struct Finto {
    QUdpSocket s;
    QByteArray risposta;
    // Milliseconds between a probe and its reply.
    int ritardo = 0;
    // Number of probes received, which shows how often and how far the seeker sent.
    int sonde = 0;
    explicit Finto(QByteArray r, int ms = 0, quint16 porta = 0, QHostAddress dove = QHostAddress::LocalHost)
        : risposta(std::move(r)), ritardo(ms) {
        // Sharing the address lets two of these peers sit on the same port and both receive one
        // broadcast.
        EXPECT_TRUE(s.bind(dove, porta, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
        QObject::connect(&s, &QUdpSocket::readyRead, [this] {
            while (s.hasPendingDatagrams()) {
                const QNetworkDatagram d = s.receiveDatagram();
                ++sonde;
                const QHostAddress a = d.senderAddress();
                const quint16 p = quint16(d.senderPort());
                // The sender's address and port are copied, because the datagram is gone when the
                // timer fires. With &s as context, a reply still due when the peer is destroyed is
                // dropped.
                QTimer::singleShot(ritardo, &s, [this, a, p] { s.writeDatagram(risposta, a, p); });
            }
        });
    }
};

TEST(FindTime, AMalformedAnswerEndsTheSearchEmpty) {
    Finto finto("<CORVANE_TIME><IP=\"10.1.1.1\">");  // no closing tag
    TFindTime f(Seeker(finto.s.localPort()));
    QElapsedTimer t;
    t.start();
    QString ver = QStringLiteral("v0"), dbsa;
    bool n = false, dbs = false;
    EXPECT_EQ(f.Cerca(ver, dbsa, n, dbs), QString());
    // 2500 ms lies below the 3000 ms wait set by Seeker, so a search that kept listening would
    // fail here.
    EXPECT_LT(t.elapsed(), 2500);  // the first datagram ended the wait
    EXPECT_EQ(ver, QString());     // no answer read yet: the module's values stand
    EXPECT_EQ(finto.sonde, 1);
}

TEST(FindTime, NoAnswerGivesAnEmptyAddressAfterTheWait) {
    Finto muto("");
    muto.s.close();  // the port exists no more
    quint16 porta = 0;
    {
        QUdpSocket libero;
        // Binding and then letting the socket go at the end of the block yields a port number on
        // which nobody listens.
        libero.bind(QHostAddress::LocalHost, 0);
        porta = libero.localPort();
    }
    TFindTime f(Seeker(porta));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(f.CercaIndirizzo(), QString());
    // The search must use up its full 3000 ms, even if the system reports the closed port early.
    EXPECT_GE(t.elapsed(), 3000);
    EXPECT_LT(t.elapsed(), 6000);
}

TEST(FindTime, ASearchDuringASearchReturnsAtOnce) {
    Finto lento("<CORVANE_TIME><IP=\"10.2.2.2\"><END_CORVANE_TIME>", 500);
    TFindTime f(Seeker(lento.s.localPort()));
    QString dentro = QStringLiteral("not called");
    qint64 durata = -1;
    // The outer search runs an event loop while it waits, so this timer fires inside it, at 50 ms,
    // well before the reply due at 500 ms.
    QTimer::singleShot(50, [&] {
        QElapsedTimer t;
        t.start();
        dentro = f.CercaIndirizzo();
        durata = t.elapsed();
    });
    EXPECT_EQ(f.CercaIndirizzo(), QStringLiteral("10.2.2.2"));
    EXPECT_EQ(dentro, QString());
    // durata starts at -1, so a value of 0 or more shows that the inner search really ran.
    EXPECT_GE(durata, 0);
    EXPECT_LT(durata, 100);
}

// ---------------------------------------------------------------------------------------
// Broadcasts, inside a network namespace of this test with its veth network.

class FindTimeNetns : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::setupBroadcastNetwork()); }
};

TEST_F(FindTimeNetns, OfTwoAnswerersTheFirstAnswerIsTaken) {
    Finto primo("<CORVANE_TIME><IP=\"10.77.0.11\"><END_CORVANE_TIME>", 0, 6641, QHostAddress::AnyIPv4);
    Finto secondo("<CORVANE_TIME><IP=\"10.77.0.22\"><END_CORVANE_TIME>", 300, 6641, QHostAddress::AnyIPv4);
    TFindTime f;
    EXPECT_EQ(f.CercaIndirizzo(), QStringLiteral("10.77.0.11"));
    EXPECT_EQ(primo.sonde, 1);  // the probe went to the broadcast address
    // Both peers got the probe, so only the 300 ms delay decides whose answer counts.
    EXPECT_EQ(secondo.sonde, 1);
}

TEST_F(FindTimeNetns, FindsATimingProgramRunningAsAnotherProcess) {
    // the timing program's start-up on a fresh data folder of its own
    const QString radice = test::tempDir() + QStringLiteral("/other");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString d = radice + QLatin1Char('/') + QString::fromLatin1(v);
        QDir().mkpath(d);
        env.insert(QString::fromLatin1(v), d);
    }
    // The runtime folder must be accessible to its owner only; Qt checks its permissions.
    QFile::setPermissions(radice + QStringLiteral("/XDG_RUNTIME_DIR"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    {
        // its race database, as the management program creates it
        const QByteArray prima = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", env.value(QStringLiteral("XDG_DATA_HOME")).toLocal8Bit());
        ForceDirectories(CommonDataDir());
        auto s = std::make_unique<db::LocalSession>();
        s->Open(timing::TDataB::FileDatabase(CommonDataDir()));
        manager::TDataB m;
        m.ImpostaSessione(std::move(s));
        m.CreaTabelle();
        qputenv("XDG_DATA_HOME", prima);
    }
    QProcess tempo;
    tempo.setProcessEnvironment(env);
    tempo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tempo.start(test::binPath(QStringLiteral("CorvaneTime")), {});
    ASSERT_TRUE(tempo.waitForStarted(10000));
    QString trovato;
    QString ver, dbsa;
    bool n = false, dbs = true;
    QElapsedTimer t;
    t.start();
    // The program may not be listening yet, so searches are repeated until one succeeds, the
    // program ends or 60 seconds have passed.
    while (trovato.isEmpty() && t.elapsed() < 60000 && tempo.state() == QProcess::Running) {
        TFindTime f;
        trovato = f.Cerca(ver, dbsa, n, dbs);
    }
    // Stopped before the checks, so that a failed ASSERT does not leave the program running.
    tempo.kill();
    tempo.waitForFinished(10000);
    ASSERT_FALSE(trovato.isEmpty());
    // Both are addresses on the test network, so either is a correct result.
    EXPECT_TRUE(trovato == QLatin1String("10.77.0.1") || trovato == QLatin1String("10.77.0.2")) << trovato.toStdString();
    EXPECT_EQ(ver, QStringLiteral(CORVANE_VERSION));  // its whole version text
    EXPECT_TRUE(n);
    EXPECT_FALSE(dbs);
    EXPECT_EQ(dbsa, QString());
}

}  // namespace
