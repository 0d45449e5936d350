/*
 * Drives TNetManager, a TCP server that greets a single client, sends it print requests and turns
 * the texts it receives into messages for a window. Manager plays the client with raw bytes, and
 * Finestra plays the window by recording each message. Texts end with the byte 0x03 in both
 * directions. The greeting on the socket and the message to the window arrive independently, so
 * the tests wait for each of them separately.
 */
#include "timing/race/net/NetManager.h"

#include "platform/Framing.h"
#include "tests/support/testenv.h"

#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace corvane;

namespace {

struct Finestra {
    QList<WinMessage> got;
    // The receiver keeps a pointer to this Finestra, so the object must stay where it was created.
    FunctionReceiver r{[this](const WinMessage &m) -> intptr_t {
        got.append(m);
        return 0;
    }};
    int Count(uint32_t msg, intptr_t w, intptr_t l) const {
        int n = 0;
        // Each comparison yields 0 or 1, so the sum is the number of messages matching in all
        // three values.
        for (const WinMessage &m : got) n += m.msg == msg && m.wParam == w && m.lParam == l;
        return n;
    }
    // For a text message lParam holds the kind and wParam the slot. std::any_cast throws if the
    // data is not a QByteArray, which fails the test.
    QList<QByteArray> Testi(int kind) const {
        QList<QByteArray> out;
        for (const WinMessage &m : got)
            if (m.msg == WM_TESTO_RETE && m.lParam == kind) out << std::any_cast<QByteArray>(m.data);
        return out;
    }
};

// The management program's end, as raw bytes.
struct Manager {
    QTcpSocket s;
    QByteArray dati;
    bool chiuso = false;
    explicit Manager(quint16 porta, const QHostAddress &da = QHostAddress()) {
        QObject::connect(&s, &QTcpSocket::readyRead, [this] { dati += s.readAll(); });
        QObject::connect(&s, &QTcpSocket::disconnected, [this] { chiuso = true; });
        // A given local address must be bound before connecting, since it decides which peer
        // address the server sees.
        if (!da.isNull()) s.bind(da, 0);
        s.connectToHost(QHostAddress::LocalHost, porta);
    }
    // dati is never cleared, so a text that has already arrived satisfies a later wait for the
    // same text at once.
    bool Ricevuto(const QByteArray &atteso, int ms = 5000) {
        return test::waitFor([&] { return dati.contains(atteso); }, ms);
    }
    void Invia(const QByteArray &t) { s.write(t + kEndByte); }
};

class NetManagerTest : public testing::Test {
protected:
    void SetUp() override {
        TNetManager::Opzioni o;
        o.porta = 0;
        server = std::make_unique<TNetManager>(o);
        server->ImpostaFinestra(&finestra.r);
        ASSERT_TRUE(server->Attivo());
    }
    // Returns once the greeting is in; the window's own message about the client may still be on
    // its way.
    std::unique_ptr<Manager> Collegato() {
        auto m = std::make_unique<Manager>(server->Porta());
        EXPECT_TRUE(m->Ricevuto("Welcome to CorvaneTime\x03"));
        return m;
    }
    // Declared before the server and so destroyed after it: the server holds a pointer to this
    // window's receiver.
    Finestra finestra;
    std::unique_ptr<TNetManager> server;
};

TEST_F(NetManagerTest, GreetingPrintRequestsAndLeaving) {
    auto m = Collegato();
    EXPECT_EQ(m->dati, "Welcome to CorvaneTime\x03");
    // wParam 4 tells of a client that came in and 5 of one that left; lParam is 1 and 0 in these
    // two cases.
    ASSERT_TRUE(test::waitFor([&] { return finestra.Count(WM_RETE_SERVER, 4, 1) == 1; }));
    server->StampaGara(3, 2, 0);
    ASSERT_TRUE(m->Ricevuto("<STAMPA_GARA><batteria=3><prova=2><finale=0><END_STAMPA_GARA>\x03"));
    // The form with a leading bool, when true, wraps the request in the _AUTO tags.
    server->StampaGara(true, 4, 1, 1);
    ASSERT_TRUE(m->Ricevuto("<STAMPA_GARA_AUTO><batteria=4><prova=1><finale=1><END_STAMPA_GARA_AUTO>\x03"));
    // The whole stream is compared, so stray bytes between the two requests would fail here.
    EXPECT_EQ(m->dati, "Welcome to CorvaneTime\x03"
                       "<STAMPA_GARA><batteria=3><prova=2><finale=0><END_STAMPA_GARA>\x03"
                       "<STAMPA_GARA_AUTO><batteria=4><prova=1><finale=1><END_STAMPA_GARA_AUTO>\x03");
    m->s.disconnectFromHost();
    ASSERT_TRUE(test::waitFor([&] { return finestra.Count(WM_RETE_SERVER, 5, 0) == 1; }));
    EXPECT_EQ(server->NumClient(), 0);
    server->StampaGara(true, 5, 1, 0);  // nobody connected: nothing is kept
    auto n = Collegato();
    // That nothing arrives can only be shown by waiting, here for 300 ms after the new greeting.
    EXPECT_FALSE(test::waitFor([&] { return n->dati.contains("STAMPA"); }, 300));
}

TEST_F(NetManagerTest, LoadRequestAndRankingReachTheWindowByKind) {
    auto m = Collegato();
    m->Invia(TestoCaricaGara(3, 1, 0));
    const QByteArray righe = "<pos=1,12,\"Rossi\",\"Mario\",\"10 / 5:02.345\">\r\n"
                             "<pos=2,13,\"Smith\",\"John\",\"10 / 5:07.000\">\r\n"
                             "<pos=3,14,\"Dupont\",\"Luc\",\"9 / 5:01.100\">\r\n";
    m->Invia("<CLASSIFICA_REALTIME>" + righe + "<END_CLASSIFICA_REALTIME>");
    m->Invia("<CLASSIFICA_REALTIME><END_CLASSIFICA_REALTIME>");
    // One TCP connection keeps its order, so when the second ranking is here, the load request
    // sent before it is too.
    ASSERT_TRUE(test::waitFor([&] { return finestra.Testi(6).size() == 2; }));
    EXPECT_EQ(finestra.Testi(5), QList<QByteArray>{"<batteria=3><prova=1><finale=0>"});
    // The outer tags are removed, and a ranking without rows still posts an empty text.
    EXPECT_EQ(finestra.Testi(6), (QList<QByteArray>{righe, QByteArray()}));
    // slots of the ring in turn
    QList<intptr_t> slot;
    for (const WinMessage &w : finestra.got)
        if (w.msg == WM_TESTO_RETE) slot << w.wParam;
    EXPECT_EQ(slot, (QList<intptr_t>{0, 1, 2}));
}

TEST_F(NetManagerTest, ALineOverTheLimitIsDroppedAndTheNextArrives) {
    auto m = Collegato();
    // The two tags take 13 + 17 = 30 bytes, so 79971 filler bytes bring the text to 80001, not
    // counting the end byte.
    m->Invia("<CARICA_GARA>" + QByteArray(80001 - 30, 'x') + "<END_CARICA_GARA>");  // 80001 bytes
    m->Invia(TestoCaricaGara(7, 1, 0));
    // Both texts are of kind 5, so a size of 1 shows that the long one was not posted.
    ASSERT_TRUE(test::waitFor([&] { return finestra.Testi(5).size() == 1; }));
    EXPECT_EQ(finestra.Testi(5)[0], "<batteria=7><prova=1><finale=0>");
    EXPECT_FALSE(m->chiuso);
}

TEST_F(NetManagerTest, ASecondClientIsTurnedAwayAndTheFirstGoesOn) {
    auto primo = Collegato();
    Manager secondo(server->Porta());
    ASSERT_TRUE(secondo.Ricevuto("Sorry, too many clients\x03"));
    // The refused client is sent the reason first and is then closed by the server.
    ASSERT_TRUE(test::waitFor([&] { return secondo.chiuso; }));
    EXPECT_EQ(secondo.dati, "Sorry, too many clients\x03");
    server->StampaGara(1, 1, 0);
    ASSERT_TRUE(primo->Ricevuto("<STAMPA_GARA><batteria=1>"));
    EXPECT_EQ(finestra.Count(WM_RETE_SERVER, 4, 1), 1);
    EXPECT_EQ(finestra.Count(WM_RETE_SERVER, 5, 0), 0);  // the busy client never counts
    EXPECT_EQ(server->NumClient(), 1);
}

// The management program connects before the race window is first shown: the window hears
// of the client when it is set, so "Stampe NON attive!" does not stay.
TEST_F(NetManagerTest, AClientConnectedBeforeTheWindowIsToldToIt) {
    // Takes away the window that SetUp had set, so that the client connects while there is none.
    server->ImpostaFinestra(nullptr);
    auto m = Collegato();
    ASSERT_TRUE(test::waitFor([&] { return server->NumClient() == 1; }));
    Finestra gara;
    server->ImpostaFinestra(&gara.r);
    ASSERT_TRUE(test::waitFor([&] { return gara.Count(WM_RETE_SERVER, 4, 1) == 1; }));
    // The window that was replaced must hear nothing of this client.
    EXPECT_EQ(finestra.got.size(), 0);
    m->s.disconnectFromHost();
    ASSERT_TRUE(test::waitFor([&] { return gara.Count(WM_RETE_SERVER, 5, 0) == 1; }));
    // no client: setting the window posts nothing
    Finestra altra;
    server->ImpostaFinestra(&altra.r);
    EXPECT_FALSE(test::waitFor([&] { return !altra.got.isEmpty(); }, 200));
}

TEST(NetManager, NotStartedWhenOff) {
    TNetManager::Opzioni o;
    o.porta = 0;
    o.attivo = false;
    TNetManager m(o);
    EXPECT_FALSE(m.Attivo());
    // With no server running, the request has nowhere to go, and the call just has to return.
    m.StampaGara(1, 1, 0);
}

// On the link's own port, in a network namespace of this test with its veth network.
TEST(NetManagerNetns, APeerOfAnotherAddressIsClosedWithoutGreeting) {
    ASSERT_TRUE(test::setupBroadcastNetwork());
    Finestra finestra;
    // Default options, so the server takes port 6630, which is why the test needs its own
    // namespace.
    TNetManager server(TNetManager::Opzioni{});
    server.ImpostaFinestra(&finestra.r);
    ASSERT_TRUE(server.Attivo());
    ASSERT_EQ(server.Porta(), 6630);
    QTcpSocket altro;
    QByteArray dati;
    bool chiuso = false;
    QObject::connect(&altro, &QTcpSocket::readyRead, [&] { dati += altro.readAll(); });
    QObject::connect(&altro, &QTcpSocket::disconnected, [&] { chiuso = true; });
    // A connection closed from the other end can also show up as an error, so either signal counts
    // as closed.
    QObject::connect(&altro, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError) { chiuso = true; });
    ASSERT_TRUE(altro.bind(QHostAddress(QStringLiteral("10.77.0.2")), 0));
    altro.connectToHost(QHostAddress(QStringLiteral("10.77.0.1")), 6630);
    ASSERT_TRUE(test::waitFor([&] { return chiuso; }));
    EXPECT_TRUE(dati.isEmpty());
    // a local client still gets in, and only it was posted
    Manager m(6630);
    ASSERT_TRUE(m.Ricevuto("Welcome to CorvaneTime\x03"));
    ASSERT_TRUE(test::waitFor([&] { return finestra.Count(WM_RETE_SERVER, 4, 1) == 1; }));
    // Just the local client's message: the peer turned away before left no trace in the window.
    EXPECT_EQ(finestra.got.size(), 1);
}

}  // namespace
