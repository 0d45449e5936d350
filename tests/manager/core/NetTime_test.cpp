// The management program's end of the management link against the timing program's
// server (TNetManager) on 127.0.0.1.
#include "manager/core/NetTime.h"

#include "manager/core/db/DataB.h"
#include "platform/Framing.h"
#include "tests/support/testenv.h"
#include "timing/race/net/NetManager.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace corvane;
using corvane::manager::TDatiMainBatt;

namespace {

// Tests the client end of the management link: the parsing of its items, the blocks it sends, its
// reconnection and its creation by the start-up sequence. A Finestra stands in for a program
// window and records each message, so a test acts on one end of the link and waits until the
// expected message is recorded at the other. ManagerLink tests pair the client with a real
// TNetManager and call Client() themselves, since some need the server gone first. The raw tests
// build their own ends to control a busy server or the exact bytes.
struct Finestra {
    QList<WinMessage> got;
    FunctionReceiver r{[this](const WinMessage &m) -> intptr_t {
        got.append(m);
        return 0;
    }};
    int Count(uint32_t msg, intptr_t l) const {
        int n = 0;
        for (const WinMessage &m : got) n += m.msg == msg && m.lParam == l;
        return n;
    }
    // The cast throws if a matching message carries another type, which fails the test instead of
    // yielding a wrong record.
    QList<TDatiMainBatt> Gare(uint32_t msg, intptr_t l) const {
        QList<TDatiMainBatt> out;
        for (const WinMessage &m : got)
            if (m.msg == msg && m.lParam == l) out << std::any_cast<TDatiMainBatt>(m.data);
        return out;
    }
    // The kind is the lParam of WM_TESTO_RETE: the tests below find load requests under 5 and
    // rankings under 6.
    QList<QByteArray> Testi(int kind) const {
        QList<QByteArray> out;
        for (const WinMessage &m : got)
            if (m.msg == WM_TESTO_RETE && m.lParam == kind) out << std::any_cast<QByteArray>(m.data);
        return out;
    }
};

TEST(GaraRicevuta, ItemParsing) {
    struct Caso {
        const char *voci;
        int num, prova, finale;
    } casi[] = {
        {"", -1, -1, -1},
        {"<batteria=3><prova=2><finale=0>", 3, 2, 0},
        {"<BATTERIA=4><Prova=1>", 4, 1, -1},               // names in lower case
        {"<batteria=x><prova=2>", 0, 2, -1},               // no number gives 0
        {"<batteria=5><rotto><prova=2>", 5, -1, -1},       // an item without "=" stops
        {"<batteria=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16><prova=2>", -1, -1, -1},  // 16 values stop
        {"<batteria=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15><prova=2>", 1, 2, -1},
        {"<altro=9><finale=1>", -1, -1, 1},
    };
    for (const Caso &c : casi) {
        TDatiMainBatt g;
        // 77 is neither an expected value nor the -1 for a missing item, so the checks also prove
        // that the parser resets all three fields.
        g.num = g.prova = g.finale = 77;
        manager::LeggiGaraRicevuta(c.voci, g);
        EXPECT_EQ(g.num, c.num) << c.voci;
        EXPECT_EQ(g.prova, c.prova) << c.voci;
        EXPECT_EQ(g.finale, c.finale) << c.voci;
    }
}

TEST(GaraRicevuta, RankingText) {
    EXPECT_EQ(manager::TestoClassificaRealtime({}), "<CLASSIFICA_REALTIME><END_CLASSIFICA_REALTIME>");
    // Byte 3 ends a text on the wire and a line break ends a row, so each such character inside a
    // row becomes a space: byte 3 gives one, CR LF gives two. The literal is split because "\x03c"
    // would be read as a single hex escape.
    EXPECT_EQ(manager::TestoClassificaRealtime({QStringLiteral("a"), QStringLiteral("b\x03" "c\r\nd")}),
              "<CLASSIFICA_REALTIME>a\r\nb c  d\r\n<END_CLASSIFICA_REALTIME>");
}

class ManagerLink : public testing::Test {
protected:
    void SetUp() override {
        // This global decides whether the end of a run prints at once, so each test starts with it
        // off.
        manager::s_impo.classRealt = false;
        Avvia(0);
    }
    void TearDown() override {
        client.reset();
        server.reset();
        manager::s_impo.classRealt = false;
    }
    // With 0 the system picks a port, which is remembered in the member. Passing that member back
    // later restarts the server where the client still looks for it.
    void Avvia(quint16 porta) {
        TNetManager::Opzioni o;
        o.porta = porta;
        server = std::make_unique<TNetManager>(o);
        server->ImpostaFinestra(&gara.r);
        ASSERT_TRUE(server->Attivo());
        this->porta = server->Porta();
    }
    void Client() {
        manager::TNetTime::Opzioni o;
        o.porta = porta;
        // A short pause between attempts keeps the reconnection tests quick.
        o.attesaMs = 100;
        client = std::make_unique<manager::TNetTime>(o);
        // The port in the address text is not used: the client connects to o.porta, and
        // IndirizzoServer() later returns the address without ":1234".
        client->Connetti(&main.r, &stampa.r, QStringLiteral("127.0.0.1:1234"));
    }
    bool Collegato() {
        // A TCP client can be connected before the server has accepted it, so both ends are asked
        // before a test sends anything.
        return test::waitFor([&] { return client->Connesso() && server->NumClient() == 1; });
    }
    Finestra gara, main, stampa;
    std::unique_ptr<TNetManager> server;
    std::unique_ptr<manager::TNetTime> client;
    quint16 porta = 0;
};

TEST_F(ManagerLink, PrintRequestReachesThePrintingWindow) {
    Client();
    ASSERT_TRUE(Collegato());
    // WM_USER tells the main window about the link: lParam 1 when it comes up, 2 when it is lost.
    ASSERT_TRUE(test::waitFor([&] { return main.Count(WM_USER, 1) == 1; }));
    EXPECT_EQ(client->IndirizzoServer(), QStringLiteral("127.0.0.1"));
    server->StampaGara(3, 2, 0);
    ASSERT_TRUE(test::waitFor([&] { return stampa.Count(WM_STAMPA, 1) == 1; }));
    const TDatiMainBatt g = stampa.Gare(WM_STAMPA, 1)[0];
    EXPECT_EQ(g.num, 3);
    EXPECT_EQ(g.prova, 2);
    EXPECT_EQ(g.finale, 0);
    EXPECT_EQ(main.Count(WM_AGGIORNA, 1), 0);
}

TEST_F(ManagerLink, EndOfARunPrintsThenRefreshesOrOnlyRefreshes) {
    Client();
    ASSERT_TRUE(Collegato());
    // The overload with a leading flag reports the end of a run: WM_STAMPA with 3, then
    // WM_AGGIORNA with 1. Waiting for the later one allows the print to be checked at once.
    server->StampaGara(true, 4, 3, 0);
    ASSERT_TRUE(test::waitFor([&] { return main.Count(WM_AGGIORNA, 1) == 1; }));
    ASSERT_EQ(stampa.Count(WM_STAMPA, 3), 1);
    EXPECT_EQ(stampa.Gare(WM_STAMPA, 3)[0].prova, 3);
    const TDatiMainBatt g = main.Gare(WM_AGGIORNA, 1)[0];
    EXPECT_EQ(g.num, 4);
    EXPECT_EQ(g.prova, 3);
    // with the real-time ranking on, the ranking window asks for the print later
    manager::s_impo.classRealt = true;
    server->StampaGara(true, 5, 1, 0);
    ASSERT_TRUE(test::waitFor([&] { return main.Count(WM_AGGIORNA, 1) == 2; }));
    // The second refresh has arrived, so a print for run 5 would already be counted; the 1 is
    // still that of run 4.
    EXPECT_EQ(stampa.Count(WM_STAMPA, 3), 1);
}

TEST_F(ManagerLink, LoadRequestAndRankingsGoOutOnlyWhileConnected) {
    Client();
    client->CaricaGara(9, 9, 9);  // not connected yet: dropped
    ASSERT_TRUE(Collegato());
    client->CaricaGara(3, 1, 0);
    client->InviaClassifica({QStringLiteral("<pos=1,12,\"Rossi\",\"Mario\",\"10 / 5:02.345\">"),
                             QStringLiteral("<pos=2,13,\"Smith\",\"John\",\"10 / 5:07.000\">"),
                             QStringLiteral("<pos=3,14,\"Dupont\",\"Luc\",\"9 / 5:01.100\">")});
    client->InviaClassifica({});
    // The empty ranking is sent last, so its arrival means that everything before it has been
    // received.
    ASSERT_TRUE(test::waitFor([&] { return gara.Testi(6).size() == 2; }));
    // Exactly one load request: had the one for 9, 9, 9 been queued instead of dropped, it would
    // come first here.
    EXPECT_EQ(gara.Testi(5), QList<QByteArray>{"<batteria=3><prova=1><finale=0>"});
    EXPECT_EQ(gara.Testi(6)[0], "<pos=1,12,\"Rossi\",\"Mario\",\"10 / 5:02.345\">\r\n"
                                "<pos=2,13,\"Smith\",\"John\",\"10 / 5:07.000\">\r\n"
                                "<pos=3,14,\"Dupont\",\"Luc\",\"9 / 5:01.100\">\r\n");
    // An empty ranking is still sent, and arrives as an empty text.
    EXPECT_EQ(gara.Testi(6)[1], QByteArray());
}

TEST_F(ManagerLink, StartedBeforeTheTimingProgramAndThroughItsRestart) {
    // Frees the port chosen in SetUp; its number stays in porta for the restart.
    server.reset();
    Client();  // nobody listens yet: its attempts fail
    ASSERT_TRUE(test::waitFor([&] { return client->SCK_1->state() == QAbstractSocket::UnconnectedState; }));
    Avvia(porta);
    ASSERT_TRUE(Collegato());
    ASSERT_TRUE(test::waitFor([&] { return main.Count(WM_USER, 1) == 1; }));
    // Failed attempts before the first connection are not reported as a lost link.
    EXPECT_EQ(main.Count(WM_USER, 2), 0);
    // the timing program ends and starts again: the link comes back by itself
    server.reset();
    ASSERT_TRUE(test::waitFor([&] { return main.Count(WM_USER, 2) == 1; }));
    Avvia(porta);
    ASSERT_TRUE(Collegato());
    // The count is now 2 because each new connection is announced, not just the first.
    ASSERT_TRUE(test::waitFor([&] { return main.Count(WM_USER, 1) == 2; }));
    server->StampaGara(1, 1, 0);
    ASSERT_TRUE(test::waitFor([&] { return stampa.Count(WM_STAMPA, 1) == 1; }));
}

// Turned away because another client holds the link: the next attempt waits as after a
// refused one, instead of knocking again at once.
TEST(ManagerLinkRaw, TurnedAwayAsBusyItWaitsBeforeTheNextAttempt) {
    TNetManager::Opzioni os;
    os.porta = 0;
    TNetManager server(os);
    QTcpSocket primo;  // holds the one place
    primo.connectToHost(QHostAddress::LocalHost, server.Porta());
    ASSERT_TRUE(test::waitFor([&] { return server.NumClient() == 1; }));
    QList<qint64> tentativi;
    QElapsedTimer t;
    t.start();
    // Connected after primo was accepted, so the list holds the client's attempts alone, including
    // those turned away.
    QObject::connect(server.WSocketServer1, &QTcpServer::newConnection, [&] { tentativi << t.elapsed(); });
    Finestra main, stampa;
    manager::TNetTime::Opzioni o;
    o.porta = server.Porta();
    o.attesaMs = 300;
    manager::TNetTime client(o);
    client.Connetti(&main.r, &stampa.r, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(test::waitFor([&] { return tentativi.size() >= 3; }));
    // The pause is 300 ms; the bound of 250 leaves room for timer tolerance, while an immediate
    // retry would give a gap near 0.
    for (int i = 1; i < tentativi.size(); ++i) EXPECT_GE(tentativi[i] - tentativi[i - 1], 250) << i;
    // the place is free again: the client gets it
    primo.abort();
    ASSERT_TRUE(test::waitFor([&] { return client.Connesso() && server.NumClient() == 1; }));
    server.StampaGara(2, 1, 0);
    ASSERT_TRUE(test::waitFor([&] { return stampa.Count(WM_STAMPA, 1) == 1; }));
}

TEST(ManagerLinkRaw, BytesBeforeABlockAndTheGreetingLoseNothing) {
    // A bare TCP server, so that the test chooses the exact bytes the client receives and sees
    // exactly those it sends.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Finestra main, stampa;
    manager::TNetTime::Opzioni o;
    o.porta = server.serverPort();
    manager::TNetTime client(o);
    client.Connetti(&main.r, &stampa.r, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(test::waitFor([&] { return server.hasPendingConnections(); }));
    QTcpSocket *s = server.nextPendingConnection();
    // One write carries the greeting with its end byte, stray text and a whole block, so the
    // client must find the block after skipping "junk".
    s->write("Welcome to CorvaneTime\x03" "junk<STAMPA_GARA><batteria=6><prova=1><finale=1><END_STAMPA_GARA>\x03");
    ASSERT_TRUE(test::waitFor([&] { return stampa.Count(WM_STAMPA, 1) == 1; }));
    EXPECT_EQ(stampa.Gare(WM_STAMPA, 1)[0].num, 6);
    EXPECT_EQ(stampa.Gare(WM_STAMPA, 1)[0].finale, 1);
    // what the client sends: one write with the end byte
    QByteArray ricevuto;
    // The block may arrive in pieces, so they are joined until the end byte shows that it is
    // complete.
    QObject::connect(s, &QTcpSocket::readyRead, [&] { ricevuto += s->readAll(); });
    client.InviaClassifica({QStringLiteral("a")});
    ASSERT_TRUE(test::waitFor([&] { return ricevuto.endsWith('\x03'); }));
    EXPECT_EQ(ricevuto, "<CLASSIFICA_REALTIME>a\r\n<END_CLASSIFICA_REALTIME>\x03");
}

}  // namespace

#include "manager/core/Avvio.h"
#include "manager/core/Frame.h"
#include "platform/Clock.h"
#include "platform/StartSequence.h"

namespace {

// The start-up's client on the link's own port, in a network namespace of this test: the
// main window's first show connects it through the frame's service.
TEST(ManagerLinkStartNetns, TheStartUpsClientConnectsThroughTheFrameService) {
    // Default options put the server on the link's fixed port, where the client made by the
    // start-up looks for it.
    TNetManager server(TNetManager::Opzioni{});
    ASSERT_TRUE(server.Attivo());
    manager::ModuliAvvio moduli;
    manager::RegistraNetTime(moduli);
    TestClock clock(1000);
    StartSequence sequenza(QStringLiteral("test"));
    sequenza.SetClock(&clock);
    // Each waiting turn moves the test clock on by 100 ms, so the sequence's waits need no real
    // time.
    sequenza.SetWaitTurn([&] { clock.Advance(100); });
    // The module must be registered before this hands the modules to the sequence; Create() then
    // makes NetTime and the Connetti service checked below.
    moduli.Prepara(sequenza);
    ASSERT_TRUE(sequenza.Create());
    ASSERT_NE(manager::NetTime, nullptr);
    ASSERT_TRUE(bool(manager::ServiziFrame().Connetti));
    Finestra main, stampa;
    // The service takes the address between the two windows, whereas TNetTime::Connetti takes it
    // last.
    manager::ServiziFrame().Connetti(&main.r, QStringLiteral("127.0.0.1"), &stampa.r);
    ASSERT_TRUE(test::waitFor([&] { return main.Count(WM_USER, 1) == 1; }));
    server.StampaGara(3, 2, 0);
    ASSERT_TRUE(test::waitFor([&] { return stampa.Count(WM_STAMPA, 1) == 1; }));
    EXPECT_EQ(stampa.Gare(WM_STAMPA, 1)[0].num, 3);
    // The windows are declared after the sequence and so are destroyed before it. Freeing here
    // ends the client while they still exist.
    sequenza.Free();
    EXPECT_EQ(manager::NetTime, nullptr);
    // The frame's services outlive this test, so they are emptied to keep later tests from calling
    // a client that is gone.
    manager::ServiziFrame().Connetti = nullptr;
    manager::ServiziFrame().CaricaGara = nullptr;
}

}  // namespace
