/*
 * Checks TNetTime, the TCP client of the race stream, which logs in, posts the texts it receives
 * to a window by kind, and tries again on a timer when the link is lost. The first tests use
 * RawServer, which records the client's bytes and sends hand-written answers; the NetTimeStream
 * tests connect to a real TDataNet and decode what arrives. In the window's messages, wParam 1
 * stands for a link made, 2 for a link lost and 3 for a log-in answer with its code in lParam. A
 * test normally waits for one of these before it goes on.
 */
#include "timing/race/net/NetTime.h"

#include "platform/Ansi.h"
#include "platform/Framing.h"
#include "platform/Registry.h"
#include "tests/support/testenv.h"
#include "timing/race/net/DataNet.h"
#include "timing/race/net/StreamLogin.h"
#include "timing/race/net/StreamMessages.h"
#include "timing/race/net/StreamReaders.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace corvane;

namespace {

struct Finestra {
    QList<WinMessage> got;
    // Optional hook, run after the message is stored, so that a test can react from inside the
    // delivery as a real window would.
    std::function<void(const WinMessage &)> poi;
    FunctionReceiver r{[this](const WinMessage &m) -> intptr_t {
        got.append(m);
        if (poi) poi(m);
        return 0;
    }};
    int Count(uint32_t msg, intptr_t w, intptr_t l) const {
        int n = 0;
        for (const WinMessage &m : got) n += m.msg == msg && m.wParam == w && m.lParam == l;
        return n;
    }
    // Counts from the beginning, not from the call: to wait for a second message of the same sort,
    // pass times = 2.
    bool WaitFor(uint32_t msg, intptr_t w, intptr_t l, int times = 1, int ms = 5000) {
        return test::waitFor([&] { return Count(msg, w, l) >= times; }, ms);
    }
    // Texts posted as WM_TESTO_RETE of `kind`.
    QList<QByteArray> Testi(int kind) const {
        QList<QByteArray> out;
        for (const WinMessage &m : got)
            if (m.msg == WM_TESTO_RETE && m.lParam == kind) {
                // A text may be posted as QString or as raw bytes. The pointer form of any_cast
                // gives null on the wrong type instead of throwing, so it can serve as the test;
                // QString is turned into ANSI bytes for comparing.
                if (const auto *s = std::any_cast<QString>(&m.data))
                    out << ToAnsi(*s);
                else
                    out << std::any_cast<QByteArray>(m.data);
            }
        return out;
    }
    bool WaitText(int kind, int n = 1, int ms = 5000) {
        return test::waitFor([&] { return Testi(kind).size() >= n; }, ms);
    }
};

// A raw server on 127.0.0.1 that records what each connection sends.
struct RawServer {
    QTcpServer server;
    // peers, ricevuto and quando grow together, so one index stands for the same connection in all
    // three.
    QList<QTcpSocket *> peers;
    QList<QByteArray> ricevuto;  // per connection
    QList<qint64> quando;        // ms of each connection
    QElapsedTimer orologio;
    bool chiudiSubito = false;
    explicit RawServer(quint16 porta = 0) {
        orologio.start();
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, porta));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                // The index is taken before the append and copied into the handler below, so that
                // each connection adds to its own entry of ricevuto.
                const int i = int(peers.size());
                peers << s;
                ricevuto << QByteArray();
                quando << orologio.elapsed();
                QObject::connect(s, &QTcpSocket::readyRead, [this, s, i] { ricevuto[i] += s->readAll(); });
                // Closed only after the connection has been recorded, so that its time still
                // counts in the retry test.
                if (chiudiSubito) s->close();
            }
        });
    }
    quint16 Porta() const { return server.serverPort(); }
};

// The default interval of 10 s is longer than the usual 5 s wait, so no retry gets into tests that
// do not ask for one.
TNetTime::Opzioni Opz(quint16 porta, int tipo, int intervallo = 10000) {
    TNetTime::Opzioni o;
    o.porta = porta;
    o.tipoClient = tipo;
    o.intervalloMs = intervallo;
    return o;
}

TEST(NetTime, LogInTextOfEachKindAndTheAnswer) {
    for (const int kind : {kClientNessuno, kClientNET, kClientLoop2}) {
        RawServer server;
        Finestra f;
        TNetTime client(Opz(server.Porta(), kind));
        client.Connetti(&f.r, QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(f.WaitFor(WM_RETE_CLIENT, 1, 0)) << kind;
        EXPECT_TRUE(client.Connesso());
        // The log-in may arrive in pieces, so the test waits for the end byte before it cuts the
        // text up.
        ASSERT_TRUE(test::waitFor([&] { return !server.ricevuto.isEmpty() && server.ricevuto[0].endsWith('\x03'); }));
        const QByteArray t = server.ricevuto[0];
        const QByteArray inizio = "<CLIENT_LOGIN><client=" + QByteArray::number(kind) + "><pcname=\"";
        ASSERT_TRUE(t.startsWith(inizio)) << t.constData();
        ASSERT_TRUE(t.endsWith("><END_CLIENT_LOGIN>\x03")) << t.constData();
        EXPECT_EQ(t.count('\x03'), 1);
        // The 7 skips "<login=" itself; the value then runs up to the next ">".
        const qsizetype a = t.indexOf("<login=") + 7;
        const QByteArray valore = t.mid(a, t.indexOf('>', a) - a);
        // For "12.123456789" this is 12 - 2 - 1 = 9 digits after the point.
        EXPECT_EQ(valore.size() - valore.indexOf('.') - 1, 9) << valore.constData();  // nine decimals
        // The log-in value is the current time multiplied by a factor that depends on the client
        // kind. Dividing by it must give the present time again, within 1/86400 of a day, which is
        // one second.
        EXPECT_NEAR(valore.toDouble() / FattoreLogin(kind), Now(), 1.0 / 86400) << kind;

        server.peers[0]->write("<CLIENT_LOGIN><RO=0,\"OK\"><END_CLIENT_LOGIN>\x03");
        // The number after RO becomes lParam, and the quoted text is kept for UltimoMessaggio().
        ASSERT_TRUE(f.WaitFor(WM_RETE_CLIENT, 3, 0));
        EXPECT_EQ(client.UltimoMessaggio(), QStringLiteral("OK"));
        EXPECT_EQ(client.IndirizzoServer(), QStringLiteral("127.0.0.1"));
    }
}

TEST(NetTime, AnswersAndTextsArePostedByKind) {
    RawServer server;
    Finestra f;
    TNetTime client(Opz(server.Porta(), kClientNET));
    // The port in the address is only remembered: the link still goes to the port from the
    // options, or the wait below would fail.
    client.Connetti(&f.r, QStringLiteral("localhost:9999"));
    EXPECT_EQ(client.PortaServer(), 9999);
    ASSERT_TRUE(f.WaitFor(WM_RETE_CLIENT, 1, 0));
    QTcpSocket *s = server.peers[0];
    // an answer without RO counts as 0; a bad item ends the reading
    s->write("<CLIENT_LOGIN><END_CLIENT_LOGIN>\x03");
    s->write("<CLIENT_LOGIN><RO=x,\"strange\"><END_CLIENT_LOGIN>\x03");
    // Many texts in a single write, so the client has to split the stream at each 0x03 rather than
    // rely on how the data arrives.
    s->write("<NUOVO_GIRO><fastPilota= 1><END_NUOVO_GIRO>\x03"
             "<NUOVA_GARA><batteria= 2><END_NUOVA_GARA>\x03"
             "<STATO_GARA><laps= 3><END_STATO_GARA>\x03"
             "<DATI_DURATA_GARA><giriGara= 4><END_DATI_DURATA_GARA>\x03"
             "<DATI_TRANSPONDER><END_DATI_TRANSPONDER>\x03"
             "<CLASSIFICA_REALTIME><pos=1,5,\"R\",\"M\",\"1\">\r\n<END_CLASSIFICA_REALTIME>\x03"
             "<DB_BACKUP><nomeFile= \"B1.bkp\"><END_DB_BACKUP>\x03"
             "<COUNT_DOWN><tempo= 5><END_COUNT_DOWN>\x03"
             "garbage\x03");
    ASSERT_TRUE(f.WaitText(7));
    // Neither a missing RO nor one that is not a number counts as a refusal: both answers arrive
    // with code 0.
    EXPECT_EQ(f.Count(WM_RETE_CLIENT, 3, 0), 2);
    EXPECT_EQ(client.UltimoMessaggio(), QStringLiteral("strange"));
    EXPECT_EQ(f.Testi(1), QList<QByteArray>{"<fastPilota= 1>"});
    EXPECT_EQ(f.Testi(2), QList<QByteArray>{"<batteria= 2>"});
    EXPECT_EQ(f.Testi(3), QList<QByteArray>{"<laps= 3>"});
    EXPECT_EQ(f.Testi(9), QList<QByteArray>{"<giriGara= 4>"});
    EXPECT_EQ(f.Testi(10), QList<QByteArray>{""});
    EXPECT_EQ(f.Testi(6), QList<QByteArray>{"<pos=1,5,\"R\",\"M\",\"1\">\r\n"});
    EXPECT_EQ(f.Testi(7), QList<QByteArray>{"<nomeFile= \"B1.bkp\">"});
    // slots of the ring in turn: the log-ins took 0 and 1
    for (const WinMessage &m : f.got)
        if (m.msg == WM_TESTO_RETE && m.lParam == 1) EXPECT_EQ(m.wParam, 2);
    int testi = 0;
    for (const WinMessage &m : f.got) testi += m.msg == WM_TESTO_RETE;
    // The seven are the kinds 1, 2, 3, 9, 10, 6 and 7. The two log-in answers used up slots but
    // posted no text.
    EXPECT_EQ(testi, 7);  // the countdown and the garbage post nothing
}

TEST(NetTime, StartedBeforeItsServerItConnectsOnceTheServerRuns) {
    quint16 porta = 0;
    {
        QTcpServer libero;
        // Listening and then closing at the end of the block gives a port on which nothing
        // answers, free to be used again below.
        ASSERT_TRUE(libero.listen(QHostAddress::LocalHost, 0));
        porta = libero.serverPort();
    }
    Finestra f;
    TNetTime client(Opz(porta, kClientNET, 200));
    client.Connetti(&f.r, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(test::waitFor([&] { return client.Timer1->isActive(); }, 3000));  // the first attempt failed
    EXPECT_EQ(f.Count(WM_RETE_CLIENT, 2, 0), 0);  // never connected: no loss reported
    // The server now appears on the very port the client keeps trying every 200 ms.
    RawServer server(porta);
    ASSERT_TRUE(f.WaitFor(WM_RETE_CLIENT, 1, 0, 1, 3000));
    EXPECT_FALSE(client.Timer1->isActive());
    // Once linked, the client makes no further attempt.
    EXPECT_EQ(server.peers.size(), 1);
    // The interval used when none is given.
    EXPECT_EQ(TNetTime().Timer1->interval(), 10000);
}

TEST(NetTime, AfterACloseItRetriesOneIntervalLaterUntilDisconnetti) {
    RawServer server;
    // Each connection is accepted and closed at once, so the client keeps losing its link.
    server.chiudiSubito = true;
    Finestra f;
    const int intervallo = 250;
    TNetTime client(Opz(server.Porta(), kClientNET, intervallo));
    client.Connetti(&f.r, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(test::waitFor([&] { return server.quando.size() >= 4; }, 5000));
    EXPECT_GE(f.Count(WM_RETE_CLIENT, 2, 0), 3);  // each lost link is reported
    // The gap must be about one interval; the 30 ms allow for timer inaccuracy, so 220 ms is the
    // least accepted.
    for (int i = 1; i < 4; ++i) EXPECT_GE(server.quando[i] - server.quando[i - 1], intervallo - 30) << i;
    client.Disconnetti();
    const int n = int(server.quando.size());
    // One attempt may already be under way when Disconnetti is called, so a single extra
    // connection is allowed here.
    EXPECT_FALSE(test::waitFor([&] { return server.quando.size() > n + 1; }, 3 * intervallo));
    const int dopo = int(server.quando.size());
    // From now on the number must stay put for three intervals, 750 ms.
    EXPECT_FALSE(test::waitFor([&] { return server.quando.size() > dopo; }, 3 * intervallo));
    EXPECT_FALSE(client.Timer1->isActive());
}

TEST(NetTime, ConnettiMovesToAnotherServerWithoutRetries) {
    RawServer a, b;
    Finestra f;
    TNetTime client(Opz(a.Porta(), kClientNET, 200));
    client.Connetti(&f.r, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(f.WaitFor(WM_RETE_CLIENT, 1, 0));
    // An empty address must not disturb the existing link.
    client.Connetti(&f.r, QStringLiteral(""));  // empty: nothing
    EXPECT_TRUE(client.Connesso());
    client.Connetti(&f.r, QStringLiteral("127.0.0.1"));
    // Two links and one loss in total: the second Connetti closes the old link before making the
    // new one.
    ASSERT_TRUE(f.WaitFor(WM_RETE_CLIENT, 1, 0, 2));
    EXPECT_EQ(f.Count(WM_RETE_CLIENT, 2, 0), 1);
    EXPECT_FALSE(client.Timer1->isActive());
    EXPECT_EQ(a.peers.size(), 2);  // the asked closing started no timer: one new attempt
}

// Against the race stream server of this program.
class NetTimeStream : public testing::Test {
protected:
    void SetUp() override {
        TDataNet::Opzioni o;
        o.porta = 0;
        server = std::make_unique<TDataNet>(o);
        master.descGara = QStringLiteral("[Buggy] Batteria 3");
        master.batteria = 3;
        master.manche = 2;
        master.piloti[0].nomeid = 7;
        master.piloti[0].nome = QStringLiteral("Rossi Mario");
        // The server gets pointers to master and impo, so a later change to master shows in what
        // it sends. Both are declared before the server and therefore outlive it.
        server->ImpostaSorgente(&master, &impo);
        server->ImpostaFinestra(&primo.r);
        ASSERT_TRUE(server->Attiva(true));
    }
    // The client posts to f, so a test must declare its Finestra before the client. The short
    // interval of 300 ms lets retries show up quickly.
    std::unique_ptr<TNetTime> Client(int kind, Finestra &f) {
        auto c = std::make_unique<TNetTime>(Opz(server->Porta(), kind, 300));
        c->Connetti(&f.r, QStringLiteral("127.0.0.1"));
        return c;
    }
    s_gara master;
    s_impo impo;
    // The window on the server's side, where results from the followers arrive.
    Finestra primo;
    std::unique_ptr<TDataNet> server;
};

TEST_F(NetTimeStream, FollowerLogsInAndGetsTheHeat) {
    Finestra f;
    auto c = Client(kClientLoop2, f);
    ASSERT_TRUE(f.WaitFor(WM_RETE_CLIENT, 3, 0));
    // The heat is sent before the race state, so when kind 3 is here, kind 2 must be as well.
    ASSERT_TRUE(f.WaitText(3));
    ASSERT_EQ(f.Testi(2).size(), 1);
    s_gara g;
    s_impo i;
    ASSERT_TRUE(LeggiNuovaGara(f.Testi(2)[0], g, i));
    EXPECT_EQ(g.batteria, 3);
    // The follower gets the shortened name: "Rossi Mario" becomes "Rossi M.".
    EXPECT_EQ(g.piloti[0].nomeBreve, QStringLiteral("Rossi M."));
    EXPECT_NE(server->ClientLoop2(), 0u);
    QStringList elenco;
    server->ElencoClient(elenco);
    ASSERT_EQ(elenco.size(), 1);
    EXPECT_TRUE(elenco[0].startsWith(QStringLiteral("Loop2 - 127.0.0.1 - "))) << elenco[0].toStdString();

    // the result of the second loop reaches the first program
    master.piloti[0].giri = 9;
    // A copy taken after the change, so it carries the 9 laps that are expected back at the end.
    s_gara locale = master;
    c->ImpostaSorgente(&locale);
    c->InviaRisultato();
    ASSERT_TRUE(primo.WaitText(8));
    s_gara r;
    ASSERT_TRUE(LeggiRisultatoRete(primo.Testi(8)[0], r));
    EXPECT_EQ(r.batteria, 3);
    EXPECT_EQ(r.piloti[0].giri, 9);
}

TEST_F(NetTimeStream, ASecondLoop2IsRefusedWith102AndDoesNotRetry) {
    Finestra f1, f2;
    auto a = Client(kClientLoop2, f1);
    ASSERT_TRUE(f1.WaitFor(WM_RETE_CLIENT, 3, 0));
    auto b = Client(kClientLoop2, f2);
    TNetTime *pb = b.get();
    // Disconnecting from inside the delivery of the refusal is what keeps the client from trying
    // again; the client has to cope with being closed in the middle of its own message.
    f2.poi = [pb](const WinMessage &m) {
        if (m.msg == WM_TESTO_RETE && m.lParam == 4) pb->Disconnetti();  // as the race window does
    };
    // The code 102 from the server comes through as lParam.
    ASSERT_TRUE(f2.WaitFor(WM_RETE_CLIENT, 3, 102));
    EXPECT_EQ(f2.Count(WM_RETE_CLIENT, 3, 0), 0);  // never green
    EXPECT_EQ(b->UltimoMessaggio(), QStringLiteral("LOOP2 ALREADY IN: 127.0.0.1"));
    ASSERT_TRUE(f2.WaitText(4));
    EXPECT_EQ(f2.Testi(4)[0], "<RO=102,\"LOOP2 ALREADY IN: 127.0.0.1\">");
    ASSERT_TRUE(test::waitFor([&] { return server->NumClient() == 1; }));
    // 1000 ms cover three retry intervals of 300 ms, so a client that went on trying would be
    // seen.
    EXPECT_FALSE(test::waitFor([&] { return server->NumClient() > 1; }, 1000));
    EXPECT_FALSE(b->Timer1->isActive());
    EXPECT_TRUE(a->Connesso());
}

TEST_F(NetTimeStream, EveryByteOfABackupArrivesAndIsStored) {
    // 4 x 256 = 1024 bytes hold each byte value four times, among them 0, and 0x03, which would
    // end the text early if it were sent as it is.
    QByteArray dati;
    for (int r = 0; r < 4; ++r)
        for (int b = 0; b < 256; ++b) dati.append(char(b));
    const QString file = test::tempDir() + QStringLiteral("/autobackup-net.bkp");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(dati);
    // Closing writes out the buffered bytes, which must be on disk before the server reads the
    // file.
    out.close();
    // The first function gives the name announced for a heat, the second the path of the file
    // whose bytes are sent.
    server->ImpostaBackup([](int, int, int) { return QStringLiteral("B161220261010.bkp"); }, [file] { return file; });
    Finestra f;
    auto c = Client(kClientLoop2, f);
    // The race state shows that the follower is logged in; only then is the backup sent.
    ASSERT_TRUE(f.WaitText(3));
    server->InviaBackup(3, 2, 0);
    ASSERT_TRUE(f.WaitText(7));
    const QString dir = test::tempDir() + QStringLiteral("/ricevuti");
    // An empty path means that the file was not saved.
    const QString p = SalvaBackupRete(f.Testi(7)[0], dir);
    ASSERT_FALSE(p.isEmpty());
    QFile in(p);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), dati);
}

TEST(NetTime, ALineOverTheLimitIsDroppedAndTheLinkStays) {
    RawServer server;
    Finestra f;
    TNetTime::Opzioni o = Opz(server.Porta(), kClientNET);
    // A limit of 1000 bytes makes the 2000 filler bytes below too long without a huge text.
    o.maxRiga = 1000;
    TNetTime client(o);
    client.Connetti(&f.r, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(f.WaitFor(WM_RETE_CLIENT, 1, 0));
    server.peers[0]->write("<STATO_GARA>" + QByteArray(2000, 'x') + "<END_STATO_GARA>\x03");
    server.peers[0]->write("<STATO_GARA><laps= 1><END_STATO_GARA>\x03");
    ASSERT_TRUE(f.WaitText(3));
    // One entry only: the long text was not posted, not even cut short, and the next one was read
    // from its proper start.
    EXPECT_EQ(f.Testi(3), QList<QByteArray>{"<laps= 1>"});
    EXPECT_TRUE(client.Connesso());
}

TEST(NetTime, LimitsOfEachKind) {
    // The clients in this test never connect; the port is there only to fill the options.
    EXPECT_EQ(TNetTime(Opz(1, kClientNET)).MaxRiga(), 4 * 1024 * 1024);
    EXPECT_EQ(TNetTime(Opz(1, kClientLoop2)).MaxRiga(), qsizetype(256) * 1024 * 1024);
    // The setting counts in units of 1024 x 1024 bytes and replaces the 256 used for this kind.
    RegKey::Program().WriteInteger(QStringLiteral("maxRigaLoop2MB"), 32);
    EXPECT_EQ(TNetTime(Opz(1, kClientLoop2)).MaxRiga(), 32 * 1024 * 1024);
    // Removed again, because a stored setting would change the limit for later tests.
    RegKey::Program().DeleteValue(QStringLiteral("maxRigaLoop2MB"));
}

TEST(NetTime, ResultOnlyWhileConnected) {
    RawServer server;
    Finestra f;
    TNetTime client(Opz(server.Porta(), kClientLoop2));
    s_gara g;
    g.batteria = 5;
    client.ImpostaSorgente(&g);
    client.InviaRisultato();  // not connected: lost
    client.Connetti(&f.r, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(f.WaitFor(WM_RETE_CLIENT, 1, 0));
    client.InviaRisultato();
    // Two end bytes: one closes the log-in, the other the single result.
    ASSERT_TRUE(test::waitFor([&] { return server.ricevuto[0].count('\x03') == 2; }));
    const QByteArray t = server.ricevuto[0];
    EXPECT_TRUE(t.endsWith(TestoRisultatoRete(g) + '\x03'));
    // A result sent before the link was made must not turn up later, so only the second call may
    // be seen.
    EXPECT_EQ(t.count("<NET_RACE_RESULT>"), 1);
}

// ---------------------------------------------------------------------------------------
// On the stream's own port, in a network namespace of this test.

TEST(NetTimeNetns, AHostWithAPortConnectsTo6634) {
    ASSERT_TRUE(test::setupBroadcastNetwork());
    // Default options on both sides, so client and server meet on the stream's fixed port.
    TDataNet server(TDataNet::Opzioni{});
    s_gara g;
    s_impo i;
    server.ImpostaSorgente(&g, &i);
    ASSERT_TRUE(server.Attiva(true));
    Finestra f;
    TNetTime::Opzioni o;
    o.tipoClient = kClientNET;
    TNetTime client(o);
    client.Connetti(&f.r, QStringLiteral("10.77.0.1:7000"));
    ASSERT_TRUE(f.WaitFor(WM_RETE_CLIENT, 1, 0));
    // The 7000 in the address does not choose the port of the link; PortaServer() merely reports
    // it.
    EXPECT_EQ(client.SCK_1->peerPort(), kPortaStream);
    EXPECT_EQ(client.PortaServer(), 7000);
    EXPECT_EQ(client.IndirizzoServer(), QStringLiteral("10.77.0.1"));
    ASSERT_TRUE(f.WaitFor(WM_RETE_CLIENT, 3, 0));
    EXPECT_EQ(client.UltimoMessaggio(), QStringLiteral("OK"));
}

}  // namespace
