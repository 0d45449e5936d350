/*
 * Runs a TDataNet server against real loopback sockets and checks what its clients receive, what
 * it posts to its window and when it ends a connection. The usual path is: start the server on the
 * shared gara and impo, connect a Client, send a log-in, wait for the welcome texts, then
 * broadcast and compare with texts built by the same Testo functions from the same data. Received
 * texts pile up per client and are counted from the connection on, so expected counts and indexes
 * add up through a test. Where a client must receive nothing, the test usually first waits for
 * another client to get the same broadcast, then watches the silent one for a short time.
 */
#include "timing/race/net/DataNet.h"

#include "platform/Framing.h"
#include "tests/support/testenv.h"

#include <QFile>
#include <QTcpSocket>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

using namespace corvane;

namespace {

// A race-stream client on the main thread.
class Client {
public:
    // With a read buffer set, nothing is connected to readyRead, so msgs stays empty and WaitCount
    // cannot succeed. Such a client is judged from the server side or by bytesAvailable.
    explicit Client(quint16 port, qsizetype readBuffer = 0) {
        if (readBuffer > 0) {
            // stops reading once that much is buffered: the peer's queue backs up
            sock.setReadBufferSize(readBuffer);
        } else {
            // One readyRead may bring part of a text or several texts, so the framer is kept for
            // the whole connection and each finished text is appended separately, without its end
            // byte.
            QObject::connect(&sock, &QTcpSocket::readyRead, [this] {
                for (const QByteArray &m : framer.Feed(sock.readAll())) msgs.append(m);
            });
        }
        QObject::connect(&sock, &QTcpSocket::disconnected, [this] { closed = true; });
        sock.connectToHost(QHostAddress::LocalHost, port);
    }
    // True once the TCP connection stands on this side. The server may not have accepted it yet,
    // so tests that need the server's view also wait for a window notice or a count.
    bool WaitConnected() {
        return test::waitFor([this] { return sock.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    // One call makes one line for the server, because the end byte is added here. The flush starts
    // the write at once instead of leaving it to the next turn of the event loop.
    void Send(const QByteArray &t) {
        sock.write(t + kEndByte);
        sock.flush();
    }
    // The default time is taken anew at each call. Tests of the clock check pass a shifted time
    // instead.
    void Login(int kind, const QString &pc, TDateTime ora = Now()) { Send(TestoLogin(kind, pc, ora)); }
    // n is the total since the connection, not the number of new texts: after a three-text
    // welcome, the first broadcast is awaited with 4 and found at index 3.
    bool WaitCount(int n, int ms = 10000) {
        return test::waitFor([&] { return msgs.size() >= n; }, ms);
    }
    // For checks that nothing arrives: waits a bounded time for a text that should not come.
    bool Quiet(int n, int ms = 300) { return !test::waitFor([&] { return msgs.size() > n; }, ms); }
    bool WaitClosed(int ms = 5000) {
        return test::waitFor([&] { return closed; }, ms);
    }

    QTcpSocket sock;
    Byte3Framer framer{qsizetype(1) << 26};
    QList<QByteArray> msgs;
    bool closed = false;
};

// Plays the race window and keeps each message posted to it. The receiver captures this, so an
// object of this type must stay where it was built.
struct Finestra {
    QList<WinMessage> got;
    FunctionReceiver r{[this](const WinMessage &m) -> intptr_t {
        got.append(m);
        return 0;
    }};
    // All three values must match exactly; each match adds 1 through the bool result.
    int Count(uint32_t msg, intptr_t w, intptr_t l) const {
        int n = 0;
        for (const WinMessage &m : got) n += m.msg == msg && m.wParam == w && m.lParam == l;
        return n;
    }
    // got is never cleared, so a message that came earlier satisfies the wait at once. To wait for
    // a repeat, pass the total number expected in times.
    bool WaitFor(uint32_t msg, intptr_t w, intptr_t l, int times = 1) {
        return test::waitFor([&] { return Count(msg, w, l) >= times; }, 5000);
    }
};

const QByteArray kOk = "<CLIENT_LOGIN><RO=0,\"OK\"><END_CLIENT_LOGIN>";
// Answer to a log-in whose value is missing, is no number or fails the clock or factor check. The
// taken Loop2 place has its own answer, with code 102.
const QByteArray kLoginError = "<CLIENT_LOGIN><RO=101,\"LOGIN ERROR\"><END_CLIENT_LOGIN>";

class DataNetTest : public testing::Test {
protected:
    // Starts with the default options. A test that needs others resets net and calls Start again
    // with its own.
    void SetUp() override { Start(TDataNet::Opzioni{}); }
    void Start(TDataNet::Opzioni o) {
        // Port 0 lets the system pick a free port, so the real one is known only after Attiva and
        // is read back from Porta below.
        o.porta = 0;
        net = std::make_unique<TDataNet>(o);
        gara.descGara = QStringLiteral("[Touring] Batteria 1");
        gara.batteria = 1;
        gara.piloti[0].nomeid = 7;
        gara.piloti[0].nome = QStringLiteral("Rossi Mario");
        // The server works on these objects and not on a snapshot: tests change gara later and
        // expect the next broadcast to show the change.
        net->ImpostaSorgente(&gara, &impo);
        net->ImpostaFinestra(&finestra.r);
        ASSERT_TRUE(net->Attiva(true));
        port = net->Porta();
        ASSERT_NE(port, 0);
    }
    void TearDown() override { net.reset(); }

    // A client logged in with `kind` whose welcome texts have arrived.
    std::unique_ptr<Client> LoggedIn(int kind, const QString &pc) {
        // The checks below are EXPECT and not ASSERT, since an ASSERT cannot be used in a function
        // that returns a value.
        auto c = std::make_unique<Client>(port);
        EXPECT_TRUE(c->WaitConnected());
        c->Login(kind, pc);
        // Outside a race the welcome is the answer, the race text and the race state, so 3. During
        // a race only the first two are awaited here; the standings follow as a broadcast to all.
        EXPECT_TRUE(c->WaitCount(gara.inCorso ? 2 : 3));
        // value(0) yields an empty array when nothing arrived, so a failed wait ends in a failed
        // comparison instead of an out-of-range access.
        EXPECT_EQ(c->msgs.value(0), kOk);
        return c;
    }

    // gara, impo and finestra are declared before net because it holds pointers to them. They must
    // outlive it, and TearDown also destroys it first.
    s_gara gara;
    s_impo impo;
    Finestra finestra;
    std::unique_ptr<TDataNet> net;
    quint16 port = 0;
};

TEST_F(DataNetTest, DisplayLogsInAndGetsTheWelcome) {
    Client c(port);
    ASSERT_TRUE(c.WaitConnected());
    // For WM_RETE_SERVER, wParam 1 with lParam 1 is awaited after the connection and with -1 after
    // the log-in. When a connection ends, wParam is 2 and lParam is the number of clients left.
    ASSERT_TRUE(finestra.WaitFor(WM_RETE_SERVER, 1, 1));
    c.Login(kClientNET, QStringLiteral("PC1"));
    ASSERT_TRUE(c.WaitCount(3));
    EXPECT_EQ(c.msgs[0], kOk);
    EXPECT_EQ(c.msgs[1], TestoNuovaGara(gara, impo));
    EXPECT_EQ(c.msgs[2], TestoStatoGara(gara, 0, 0));
    ASSERT_TRUE(finestra.WaitFor(WM_RETE_SERVER, 1, -1));
    QStringList list;
    net->ElencoClient(list);
    // A list entry is the kind's name, the address and the computer name from the log-in, joined
    // by " - ".
    EXPECT_EQ(list, QStringList{"NET - 127.0.0.1 - PC1"});
    EXPECT_EQ(net->NumClient(), 1);

    gara.piloti[0].giri = 3;
    net->InviaNuovoGiro();
    ASSERT_TRUE(c.WaitCount(4));
    EXPECT_EQ(c.msgs[3], TestoNuovoGiro(gara));

    c.sock.disconnectFromHost();
    // The notice must arrive with the client already taken out, so the count and the list are
    // checked straight after it.
    ASSERT_TRUE(finestra.WaitFor(WM_RETE_SERVER, 2, 0));
    EXPECT_EQ(net->NumClient(), 0);
    net->ElencoClient(list);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(DataNetTest, RefusedLogInsStaySilent) {
    Client wrongClock(port);
    Client noLogin(port);
    Client badNumber(port);
    ASSERT_TRUE(wrongClock.WaitConnected() && noLogin.WaitConnected() && badNumber.WaitConnected());
    // TDateTime counts in days, so this clock is a full day ahead.
    wrongClock.Login(kClientNET, QStringLiteral("A"), Now() + 1.0);
    // The second client sends no login field and the third sends a word where the number belongs.
    // Both must get the same answer as a wrong clock.
    noLogin.Send("<CLIENT_LOGIN><client=1><pcname=\"B\"><END_CLIENT_LOGIN>");
    badNumber.Send("<CLIENT_LOGIN><client=1><pcname=\"C\"><login=oggi><END_CLIENT_LOGIN>");
    for (Client *c : {&wrongClock, &noLogin, &badNumber}) {
        ASSERT_TRUE(c->WaitCount(1));
        EXPECT_EQ(c->msgs[0], kLoginError);
    }
    // a display whose factor is no whole number is refused too
    Client wrongFactor(port);
    ASSERT_TRUE(wrongFactor.WaitConnected());
    wrongFactor.Send("<CLIENT_LOGIN><client=1><pcname=\"D\"><login=" + QByteArray::number(Now() * 2.5, 'f', 9) +
                     "><END_CLIENT_LOGIN>");
    ASSERT_TRUE(wrongFactor.WaitCount(1));
    EXPECT_EQ(wrongFactor.msgs[0], kLoginError);

    auto good = LoggedIn(kClientNET, QStringLiteral("E"));
    net->InviaNuovoGiro();
    net->InviaStatoGara(0.1, 0.2);
    // Three welcome texts plus two broadcasts make 5. Once they are here both broadcasts have gone
    // out, so the short silence checked on the refused clients means something.
    ASSERT_TRUE(good->WaitCount(5));
    for (Client *c : {&wrongClock, &noLogin, &badNumber, &wrongFactor}) EXPECT_TRUE(c->Quiet(1));
    EXPECT_FALSE(wrongClock.closed);  // the connection stays open
}

TEST_F(DataNetTest, OnlyTheClaimedKindsFactorLogsIn) {
    // the value is checked against the factor of the kind the client claims, and no other
    struct Case {
        int kind;
        double factor;
        // Added to the current time before scaling: the value sent is (now + offsetDays) * factor.
        // An hour (1.0 / 24) is still accepted below, a whole day is not.
        double offsetDays;
        const char *answer;
    } cases[] = {
        {kClientNET, FattoreLogin(kClientNET), 0.0, "<RO=0,\"OK\">"},
        {kClientLoop2, FattoreLogin(kClientLoop2), 1.0 / 24, "<RO=0,\"OK\">"},
        {kClientNET, FattoreLogin(kClientNessuno), 0.0, "<RO=101,\"LOGIN ERROR\">"},  // "-" scaling as NET
        {kClientNET, 1.0, 0.0, "<RO=101,\"LOGIN ERROR\">"},
        {kClientNET, 4.0, 0.0, "<RO=101,\"LOGIN ERROR\">"},
        {kClientLoop2, 1.0, 0.0, "<RO=101,\"LOGIN ERROR\">"},
        {kClientNET, FattoreLogin(kClientNET), 1.0, "<RO=101,\"LOGIN ERROR\">"},  // the clock still counts
    };
    for (const Case &c : cases) {
        Client peer(port);
        ASSERT_TRUE(peer.WaitConnected());
        // Built by hand rather than with TestoLogin, so that kind and factor can disagree. Nine
        // decimals of a day keep the time to well under a millisecond.
        peer.Send("<CLIENT_LOGIN><client=" + QByteArray::number(c.kind) + "><pcname=\"P\"><login=" +
                  QByteArray::number((Now() + c.offsetDays) * c.factor, 'f', 9) + "><END_CLIENT_LOGIN>");
        ASSERT_TRUE(peer.WaitCount(1)) << c.factor;
        EXPECT_EQ(peer.msgs[0], "<CLIENT_LOGIN>" + QByteArray(c.answer) + "<END_CLIENT_LOGIN>") << c.factor;
        const bool ok = QByteArray(c.answer).contains("OK");
        if (ok) {
            ASSERT_TRUE(peer.WaitCount(3)) << c.factor;
            EXPECT_EQ(peer.msgs[1], TestoNuovaGara(gara, impo));
        } else {
            // A refused client stays connected, so a broadcast is sent to prove it is passed over.
            // Its one text remains the error answer.
            net->InviaNuovoGiro();
            EXPECT_TRUE(peer.Quiet(1)) << c.factor;
        }
        peer.sock.disconnectFromHost();
        // The server must have noticed the departure before the next case. A Loop2 place still
        // held would turn the expected 101 of the later Loop2 case into a 102.
        ASSERT_TRUE(test::waitFor([&] { return net->NumClient() == 0; })) << c.factor;
    }
}

TEST_F(DataNetTest, SecondLoop2IsRefusedUntilTheFirstLeaves) {
    auto first = LoggedIn(kClientLoop2, QStringLiteral("L2a"));
    EXPECT_NE(net->ClientLoop2(), 0u);
    Client second(port);
    ASSERT_TRUE(second.WaitConnected());
    second.Login(kClientLoop2, QStringLiteral("L2b"));
    ASSERT_TRUE(second.WaitCount(1));
    // The refusal names the address of the client that holds the place and comes in an error block
    // of its own.
    EXPECT_EQ(second.msgs[0], QByteArray("<CLIENT_LOGIN><MSG_ERROR><RO=102,\"LOOP2 ALREADY IN: 127.0.0.1\">"
                                         "<END_MSG_ERROR><END_CLIENT_LOGIN>"));
    net->InviaNuovoGiro();
    ASSERT_TRUE(first->WaitCount(4));
    EXPECT_TRUE(second.Quiet(1));
    QStringList list;
    net->ElencoClient(list);
    // The refused client is still connected and listed, but its kind name is empty because it was
    // not given the Loop2 place.
    EXPECT_EQ(list, (QStringList{"Loop2 - 127.0.0.1 - L2a", " - 127.0.0.1 - L2b"}));

    first->sock.disconnectFromHost();
    // disconnectFromHost only starts the close. Without this wait the third client could log in
    // while the place is still taken.
    ASSERT_TRUE(test::waitFor([&] { return net->ClientLoop2() == 0; }));
    auto third = LoggedIn(kClientLoop2, QStringLiteral("L2c"));
    EXPECT_NE(net->ClientLoop2(), 0u);
}

// Kind 0 is answered and welcomed like a display but left out of later broadcasts. Compare kind 7
// further down, which does receive them.
TEST_F(DataNetTest, KindZeroGetsTheWelcomeButNoBroadcast) {
    auto plain = LoggedIn(kClientNessuno, QStringLiteral("T2"));
    EXPECT_EQ(plain->msgs[1], TestoNuovaGara(gara, impo));
    EXPECT_EQ(plain->msgs[2], TestoStatoGara(gara, 0, 0));
    auto display = LoggedIn(kClientNET, QStringLiteral("D"));
    net->InviaNuovoGiro();
    net->InviaCountDown(5, false, true);
    // Three welcome texts, one lap and one countdown make 5, which puts the countdown at index 4.
    ASSERT_TRUE(display->WaitCount(5));
    EXPECT_EQ(display->msgs[4], TestoCountDown(5, false, true));
    EXPECT_TRUE(plain->Quiet(3));
}

TEST_F(DataNetTest, LogInDuringARaceSendsTheStandingsToAll) {
    auto early = LoggedIn(kClientNET, QStringLiteral("A"));
    // Set after the first log-in, so that client had the normal three-text welcome. The standings
    // caused by the second log-in are therefore its fourth text.
    gara.inCorso = true;
    gara.piloti[0].giri = 9;
    auto late = LoggedIn(kClientNET, QStringLiteral("B"));
    EXPECT_EQ(late->msgs[1], TestoNuovaGara(gara, impo));
    ASSERT_TRUE(late->WaitCount(3));
    // During a race the standings take the place of the race state as the third text.
    EXPECT_EQ(late->msgs[2], TestoNuovoGiro(gara));
    ASSERT_TRUE(early->WaitCount(4));
    EXPECT_EQ(early->msgs[3], TestoNuovoGiro(gara));
}

TEST_F(DataNetTest, ConnectionNoticeFindsTheAddressListed) {
    // what the race window lists when it handles the connection notice
    QStringList seen;
    // The list is read from inside the notice handler, which shows that the new connection is
    // already registered when the window is told.
    FunctionReceiver lista([&](const WinMessage &m) -> intptr_t {
        if (m.msg == WM_RETE_SERVER && m.wParam == 1 && m.lParam == 1) net->ElencoClient(seen);
        return 0;
    });
    net->ImpostaFinestra(&lista);
    Client idle(port);
    ASSERT_TRUE(idle.WaitConnected());
    ASSERT_TRUE(test::waitFor([&] { return !seen.isEmpty(); }));
    // Before the log-in, both kind and computer name are empty and only the address is known.
    EXPECT_EQ(seen, QStringList{" - 127.0.0.1 - "});
    // lista is local while net lives until TearDown, so the pointer is withdrawn before the
    // receiver goes out of scope.
    net->ImpostaFinestra(nullptr);
}

TEST_F(DataNetTest, ConnectionWithoutLogInReceivesNothing) {
    Client idle(port);
    ASSERT_TRUE(idle.WaitConnected());
    auto display = LoggedIn(kClientNET, QStringLiteral("D"));
    net->InviaNuovoGiro();
    net->InviaClassifica(QStringLiteral("<pos=1,7,\"Rossi Mario\",\"T\",\"x\">"));
    ASSERT_TRUE(display->WaitCount(5));
    EXPECT_EQ(display->msgs[4], TestoClassifica("<pos=1,7,\"Rossi Mario\",\"T\",\"x\">"));
    EXPECT_TRUE(idle.Quiet(0));
    QStringList list;
    net->ElencoClient(list);
    // The silent connection still counts as a client in the list; it is just not served.
    EXPECT_EQ(list.size(), 2);
}

TEST_F(DataNetTest, ResultsAreTakenOnlyFromTheLoggedInLoop2) {
    s_gara r;
    r.batteria = 4;
    r.piloti[0].nomeid = 7;
    r.piloti[0].giri = 12;
    const QByteArray result = TestoRisultatoRete(r);
    // The window is expected to get the content between the block's tags, so that part is cut out
    // here for the comparison below.
    QByteArray inner;
    ASSERT_TRUE(TrovaBlocco(result, "NET_RACE_RESULT", &inner));

    // a display's result, then its log-in: once answered, the result line has been handled
    auto display = LoggedIn(kClientNET, QStringLiteral("D"));
    display->Send(result);
    display->Login(kClientNET, QStringLiteral("D"));
    ASSERT_TRUE(display->WaitCount(4));
    // a Loop2 whose clock check failed holds the place but is not logged in
    Client refused(port);
    ASSERT_TRUE(refused.WaitConnected());
    // The clock is a day behind, so the answer is an error although the client claimed Loop2. Its
    // result must be ignored like the display's.
    refused.Login(kClientLoop2, QStringLiteral("X"), Now() - 1.0);
    ASSERT_TRUE(refused.WaitCount(1));
    refused.Send(result);
    // Lines of one connection are handled in order, so the answer to this second log-in shows that
    // the result before it has been dealt with.
    refused.Login(kClientNET, QStringLiteral("X"));
    ASSERT_TRUE(refused.WaitCount(2));
    // wParam is the ring slot and lParam 8 marks a result. The first accepted result below still
    // lands in slot 0, so the ignored ones used up no slot.
    EXPECT_EQ(finestra.Count(WM_TESTO_RETE, 0, 8), 0);
    refused.sock.disconnectFromHost();
    ASSERT_TRUE(test::waitFor([&] { return net->ClientLoop2() == 0; }));

    auto loop2 = LoggedIn(kClientLoop2, QStringLiteral("L2"));
    loop2->Send(result);
    ASSERT_TRUE(finestra.WaitFor(WM_TESTO_RETE, 0, 8));
    // Points into finestra.got and is valid only while no further message is appended; no wait
    // runs between here and its last use.
    const WinMessage *m = nullptr;
    for (const WinMessage &w : finestra.got)
        if (w.msg == WM_TESTO_RETE) m = &w;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::any_cast<QString>(m->data), QString::fromLatin1(inner));
    loop2->Send(result);
    ASSERT_TRUE(finestra.WaitFor(WM_TESTO_RETE, 1, 8));  // the next ring slot
}

TEST_F(DataNetTest, OnlyTheFirstBlockOfALineIsHandled) {
    Client c(port);
    ASSERT_TRUE(c.WaitConnected());
    // The log-in stands second in this line and must be skipped. If it were handled, the log-in
    // sent further down would be a second one and the notice count at the end would be 2.
    c.Send("<NET_RACE_RESULT><batteria= 1><END_NET_RACE_RESULT>" + TestoLogin(kClientNET, "A", Now()));
    // a line longer than the limit is dropped whole; the next line is read
    c.Send(QByteArray(200 * 1024, 'x'));
    c.Login(kClientNET, QStringLiteral("A"));
    ASSERT_TRUE(c.WaitCount(3));
    EXPECT_EQ(c.msgs[0], kOk);
    EXPECT_EQ(c.msgs[1], TestoNuovaGara(gara, impo));
    ASSERT_TRUE(finestra.WaitFor(WM_RETE_SERVER, 1, -1));
    // WaitFor is content with one or more, so the exact count is checked separately.
    EXPECT_EQ(finestra.Count(WM_RETE_SERVER, 1, -1), 1);
}

// A kind without a name of its own, here 7, gets welcome and broadcasts; only the name in its list
// entry stays empty.
TEST_F(DataNetTest, AnyOtherKindIsServedAndListedWithoutName) {
    auto other = LoggedIn(7, QStringLiteral("pc7"));
    QStringList list;
    net->ElencoClient(list);
    EXPECT_EQ(list, QStringList{" - 127.0.0.1 - pc7"});
    net->InviaDurataGara();
    ASSERT_TRUE(other->WaitCount(4));
    EXPECT_EQ(other->msgs[3], TestoDurataGara(gara));
}

TEST_F(DataNetTest, SlowReaderDoesNotDelayTheOthers) {
    Client slow(port, 1024);
    ASSERT_TRUE(slow.WaitConnected());
    slow.Login(kClientNET, QStringLiteral("slow"));
    auto fast = LoggedIn(kClientNET, QStringLiteral("fast"));
    // Data waiting at the slow client shows that the server has begun to serve it, so it takes
    // part in the broadcasts that follow.
    ASSERT_TRUE(test::waitFor([&] { return slow.sock.bytesAvailable() > 0; }));
    const int n = 1500;  // ~7 MB, more than the socket buffers hold
    for (int i = 0; i < n; ++i) {
        gara.piloti[0].giri = i;
        net->InviaNuovoGiro();
    }
    // 3 welcome texts plus 1500 laps: the fast client must get 1503 although the slow one has
    // stopped reading.
    ASSERT_TRUE(fast->WaitCount(3 + n, 60000));
    EXPECT_EQ(fast->msgs.back(), TestoNuovoGiro(gara));
    EXPECT_FALSE(slow.closed);
}

TEST_F(DataNetTest, StuckClientIsDroppedPastItsBacklog) {
    TDataNet::Opzioni o;
    // A small bound of 256 KiB makes the drop come after far fewer broadcasts than with the
    // default.
    o.maxArretrato = 256 * 1024;
    net.reset();
    Start(o);
    Client stuck(port, 1024);
    ASSERT_TRUE(stuck.WaitConnected());
    stuck.Login(kClientNET, QStringLiteral("stuck"));
    auto fast = LoggedIn(kClientNET, QStringLiteral("fast"));
    ASSERT_EQ(net->NumClient(), 2);
    // the stuck client no longer reads, so it cannot see the close itself: watch the server
    int sent = 0;
    // The condition itself does the sending: each check posts 50 laps, then waitFor lets events
    // run before the next check. The limit of 40000 ends the loop if no drop happens, and the
    // count check after it then fails.
    ASSERT_TRUE(test::waitFor(
        [&] {
            for (int i = 0; i < 50; ++i, ++sent) net->InviaNuovoGiro();
            return net->NumClient() == 1 || sent > 40000;
        },
        60000));
    EXPECT_EQ(net->NumClient(), 1);
    ASSERT_TRUE(finestra.WaitFor(WM_RETE_SERVER, 2, 1));
    QStringList list;
    net->ElencoClient(list);
    EXPECT_EQ(list, QStringList{"NET - 127.0.0.1 - fast"});
    // sent counts each lap posted, including those after the drop within the last group of 50, and
    // the fast client must have them all.
    ASSERT_TRUE(fast->WaitCount(3 + sent, 60000));
    EXPECT_FALSE(fast->closed);
}

namespace {
// The whole stream of a 20-driver heat of 10 minutes as the race window sends it: every
// passing sends the standings of all 20 slots (laps of 20 s: 600 passings), every change
// of the race clock on the 100 ms display timer sends the race state.
qsizetype StreamDiUnaBatteria() {
    s_gara g;
    g.inCorso = true;
    qsizetype totale = 0;
    for (int i = 0; i < kSlotPiloti; ++i) {
        s_piloti &p = g.piloti[i];
        p.nomeid = 1000 + i;
        p.posiz = i + 1;
        p.hits = 123;
        p.strength = 140;
        p.trTemp = 21.5f;
        p.trVolt = 3.9f;
        p.tMeglio = EncodeTime(0, 0, 19, 876);
        p.tPrevisto = EncodeTime(0, 10, 7, 321);
        p.giriPrevisti = 30;
        p.posizPrevista = i + 1;
    }
    const TDateTime giro = EncodeTime(0, 0, 20, 0);
    for (int passaggio = 0; passaggio < 600; ++passaggio) {
        // Passings go round the slots in turn, so with 20 slots each driver gets 600 / 20 = 30
        // laps.
        s_piloti &p = g.piloti[passaggio % kSlotPiloti];
        p.giri += 1;
        // Varies the lap time by some milliseconds. The remainder stays below 1000, the limit of
        // the millisecond field; with 600 passings it is simply the passing's number.
        p.tUltimoGiro = giro + EncodeTime(0, 0, 0, passaggio % 997);
        p.tTotale += p.tUltimoGiro;
        p.distLeader = EncodeTime(0, 0, 3, 456);
        p.distPrec = EncodeTime(0, 0, 1, 234);
        p.tGiriCons = p.tTotale;
        // The extra 1 is the end byte that follows each text on the wire.
        totale += TestoNuovoGiro(g).size() + 1;
    }
    // 6000 steps of a tenth of a second are the 600 seconds of the heat.
    for (int decimi = 0; decimi < 6000; ++decimi) {
        g.tempoCorrente = decimi * 100;
        totale += TestoStatoGara(g, EncodeTime(0, 10, 0, 0) - EncodeTime(0, 0, 0, decimi * 100),
                                 EncodeTime(0, 0, 0, decimi * 100))
                      .size() +
                  1;
    }
    return totale;
}
}  // namespace

TEST_F(DataNetTest, TheBacklogBoundIsAboutOneHeatsWholeStream) {
    const qsizetype heat = StreamDiUnaBatteria();
    // Taken from default options, so changing the default bound, or making the texts longer,
    // brings this test into play.
    const qsizetype bound = TDataNet::Opzioni{}.maxArretrato;
    std::printf("whole stream of a 20-driver heat of 10 minutes: %lld bytes; backlog bound %lld bytes\n",
                static_cast<long long>(heat), static_cast<long long>(bound));
    // a display stalled for most of a heat is kept; 30 stalled ones hold little memory
    EXPECT_GT(bound, heat * 3 / 4);
    // With 30 connections the limit of 128 MiB allows each at most about 4.27 MiB of unsent texts.
    EXPECT_LE(bound * kMaxConnessioniStream, qsizetype(128) * 1024 * 1024);
}

TEST_F(DataNetTest, ADisplayThatStopsReadingIsDroppedPastTheBoundAndLogsInAgain) {
    const qsizetype bound = TDataNet::Opzioni{}.maxArretrato;
    Client stuck(port, 1024);
    ASSERT_TRUE(stuck.WaitConnected());
    stuck.Login(kClientNET, QStringLiteral("stuck"));
    ASSERT_TRUE(test::waitFor([&] { return stuck.sock.bytesAvailable() > 0; }));
    auto a = LoggedIn(kClientNET, QStringLiteral("A"));
    // One of the two healthy clients is a Loop2, so both kinds are shown to be unaffected by the
    // stuck one.
    auto b = LoggedIn(kClientLoop2, QStringLiteral("B"));
    ASSERT_EQ(net->NumClient(), 3);
    // laps until the stuck display is dropped; the others must get every one of them
    int sent = 0;
    qsizetype bytes = 0;
    ASSERT_TRUE(test::waitFor(
        [&] {
            for (int i = 0; i < 20; ++i, ++sent) {
                // Each text differs from the one before because a lap is added first. That lets
                // the comparison of the two clients below reveal a lost, doubled or swapped text.
                gara.piloti[sent % kSlotPiloti].giri += 1;
                bytes += TestoNuovoGiro(gara).size() + 1;
                net->InviaNuovoGiro();
            }
            // Stops at the drop, or after four times the bound if none comes; the check after the
            // wait tells the two apart.
            return net->NumClient() == 2 || bytes > 4 * bound;
        },
        120000));
    ASSERT_EQ(net->NumClient(), 2);
    // dropped only once its unsent texts passed the bound (the socket buffers hold more)
    EXPECT_GT(bytes, bound);
    ASSERT_TRUE(finestra.WaitFor(WM_RETE_SERVER, 2, 2));
    ASSERT_TRUE(a->WaitCount(3 + sent, 60000));
    ASSERT_TRUE(b->WaitCount(3 + sent, 60000));
    EXPECT_EQ(a->msgs.back(), TestoNuovoGiro(gara));
    // mid(3) skips the welcome, which was sent at a different moment to each client, and compares
    // the laps one by one in order.
    EXPECT_EQ(b->msgs.mid(3), a->msgs.mid(3));
    for (int i = 0; i < sent; ++i) ASSERT_TRUE(a->msgs[3 + i].startsWith("<NUOVO_GIRO>")) << i;
    EXPECT_FALSE(a->closed);
    EXPECT_FALSE(b->closed);
    // the same computer logs in again and is served as before
    auto again = LoggedIn(kClientNET, QStringLiteral("stuck"));
    // Two remaining clients plus the new connection: the dropped one left no entry behind that
    // would raise the count.
    EXPECT_EQ(net->NumClient(), 3);
    net->InviaNuovoGiro();
    ASSERT_TRUE(again->WaitCount(4));
    EXPECT_EQ(again->msgs[3], TestoNuovoGiro(gara));
    QStringList list;
    net->ElencoClient(list);
    EXPECT_TRUE(list.contains(QStringLiteral("NET - 127.0.0.1 - stuck")));
}

TEST_F(DataNetTest, ASecondLoopTakingALargeBackupIsNotDroppedForIt) {
    // a backup far larger than the bound, on its way to a second loop that reads slowly
    const qsizetype bound = TDataNet::Opzioni{}.maxArretrato;
    // Twice the bound before it is turned into a text, so counting this one backup as backlog
    // would be enough to drop the client.
    QByteArray bytes(bound * 2, 'a');
    const QString path = test::tempDir() + QStringLiteral("/grande.bkp");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The first function gives the file name sent to the client, the second the path to read. The
    // second captures path by reference, so path must live until the last backup is sent.
    net->ImpostaBackup([](int, int, int) { return QStringLiteral("B1_1_0.bkp"); }, [&] { return path; });
    auto loop2 = LoggedIn(kClientLoop2, QStringLiteral("L2"));
    net->InviaBackup(1, 1, 0);
    for (int i = 0; i < 20; ++i) net->InviaNuovoGiro();
    // 3 welcome texts, the backup and 20 laps. The laps are queued behind the large text and must
    // all arrive after it.
    ASSERT_TRUE(loop2->WaitCount(4 + 20, 60000));
    EXPECT_EQ(loop2->msgs[3], TestoBackup(QStringLiteral("B1_1_0.bkp"), bytes));
    EXPECT_FALSE(loop2->closed);
    EXPECT_EQ(net->NumClient(), 1);
}

TEST_F(DataNetTest, BackupGoesToTheLoop2Only) {
    QByteArray bytes;
    // All 256 byte values, doubled below to 512 bytes, include zero and the end byte itself.
    // Copied raw into the text, that byte would cut the message in two.
    for (int i = 0; i < 256; ++i) bytes.append(static_cast<char>(i));
    bytes += bytes;
    const QString path = test::tempDir() + QStringLiteral("/autobackup.bkp");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    int calls = 0;
    // Captured by reference below, so a new value here changes which file the next backup reads.
    QString filePath = path;
    net->ImpostaBackup(
        [&](int b, int p, int f) {
            ++calls;
            return QStringLiteral("B%1_%2_%3.bkp").arg(b).arg(p).arg(f);
        },
        [&] { return filePath; });

    net->InviaBackup(1, 2, 0);  // no Loop2 client
    // Without a Loop2 client the send stops before the file name is even asked for.
    EXPECT_EQ(calls, 0);

    auto display = LoggedIn(kClientNET, QStringLiteral("D"));
    auto loop2 = LoggedIn(kClientLoop2, QStringLiteral("L2"));
    net->InviaBackup(1, 2, 0);
    net->InviaNuovoGiro();
    // 3 welcome texts, the backup and the lap make 5. The lap is sent last so that the display
    // also has something to wait for.
    ASSERT_TRUE(loop2->WaitCount(5));
    EXPECT_EQ(loop2->msgs[3], TestoBackup(QStringLiteral("B1_2_0.bkp"), bytes));
    ASSERT_TRUE(display->WaitCount(4));
    EXPECT_EQ(display->msgs[3], TestoNuovoGiro(gara));  // no backup before it

    // With this flag set no backup goes out, even though a Loop2 client is connected and the file
    // exists.
    impo.noSalvaDB = true;
    net->InviaBackup(1, 2, 0);
    impo.noSalvaDB = false;
    // A file that cannot be opened is passed over without sending anything to the client.
    filePath = test::tempDir() + QStringLiteral("/missing.bkp");
    net->InviaBackup(1, 2, 0);
    net->InviaStatoGara(0, 0);
    ASSERT_TRUE(loop2->WaitCount(6));
    // The race state sent last arrives as the sixth text, directly after the five before it, so
    // neither of the two backup calls produced one.
    EXPECT_EQ(loop2->msgs[5], TestoStatoGara(gara, 0, 0));
}

TEST_F(DataNetTest, StoppingClosesEveryConnectionAndCanStartAgain) {
    auto a = LoggedIn(kClientNET, QStringLiteral("A"));
    auto b = LoggedIn(kClientLoop2, QStringLiteral("B"));
    Client idle(port);
    ASSERT_TRUE(idle.WaitConnected());
    ASSERT_TRUE(net->Attiva(false));
    EXPECT_FALSE(net->Attivo());
    // Stopping closes all three connections, including the one that never logged in.
    for (Client *c : {a.get(), b.get(), &idle}) EXPECT_TRUE(c->WaitClosed());
    EXPECT_EQ(net->NumClient(), 0);
    EXPECT_EQ(net->ClientLoop2(), 0u);
    ASSERT_TRUE(net->Attiva(true));
    // Port 0 is asked for again at the restart and may give another number, so the fixture's port
    // has to be read anew before a client connects.
    port = net->Porta();
    auto again = LoggedIn(kClientLoop2, QStringLiteral("C"));
    // destroying the module with clients connected closes them
    net.reset();
    EXPECT_TRUE(again->WaitClosed());
}

TEST_F(DataNetTest, WithoutWindowNothingIsPostedAndSendingGoesOn) {
    net->ImpostaFinestra(nullptr);
    // The window was set in Start, so the count is taken after it is withdrawn and must stay the
    // same through log-in and broadcast.
    const int before = finestra.got.size();
    auto c = LoggedIn(kClientNET, QStringLiteral("A"));
    net->InviaNuovoGiro();
    ASSERT_TRUE(c->WaitCount(4));
    EXPECT_EQ(finestra.got.size(), before);
}

TEST(DataNetLoop2, SecondLoopModeHasNoServer) {
    TDataNet::Opzioni o;
    o.porta = 0;
    // In this mode Attiva(true) returns false and opens no server, and sending afterwards must do
    // nothing, even with no source set.
    o.loop2 = true;
    TDataNet net(o);
    EXPECT_FALSE(net.Attiva(true));
    EXPECT_FALSE(net.Attivo());
    net.InviaNuovoGiro();  // nothing to send to
}

TEST(DataNetAddress, OwnAddressIsIPv4) {
    // A text that does not parse as an address gives a QHostAddress of unknown protocol, so an
    // empty or malformed result fails here as well as an IPv6 one.
    const QHostAddress a(IndirizzoLocaleIPv4());
    EXPECT_EQ(a.protocol(), QAbstractSocket::IPv4Protocol);
}

// ---------------------------------------------------------------------------------------
// On the stream's own port, in a network namespace of this test.

class DataNetNetns : public testing::Test {
protected:
    // Uses the default options and therefore the fixed port, which must be free in this namespace.
    // No window is set, so these tests rely on client texts and counts.
    void SetUp() override {
        net = std::make_unique<TDataNet>(TDataNet::Opzioni{});
        net->ImpostaSorgente(&gara, &impo);
        ASSERT_TRUE(net->Attiva(true));
        ASSERT_EQ(net->Porta(), kPortaStream);
    }
    s_gara gara;
    s_impo impo;
    std::unique_ptr<TDataNet> net;
};

TEST_F(DataNetNetns, DisplayLogsInOnPort6634) {
    Client c(kPortaStream);
    ASSERT_TRUE(c.WaitConnected());
    c.Login(kClientNET, QStringLiteral("PC1"));
    ASSERT_TRUE(c.WaitCount(3));
    EXPECT_EQ(c.msgs[0], kOk);
    EXPECT_EQ(c.msgs[1], TestoNuovaGara(gara, impo));
    EXPECT_EQ(c.msgs[2], TestoStatoGara(gara, 0, 0));
}

TEST_F(DataNetNetns, ThirtyFirstConnectionIsClosedAtOnce) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kMaxConnessioniStream; ++i) {
        clients.push_back(std::make_unique<Client>(kPortaStream));
        ASSERT_TRUE(clients.back()->WaitConnected());
        clients.back()->Login(kClientNET, QStringLiteral("pc%1").arg(i));
    }
    // All log-ins must be answered before the extra client comes, so that it is surely the one
    // beyond the limit.
    for (auto &c : clients) ASSERT_TRUE(c->WaitCount(3));
    EXPECT_EQ(net->NumClient(), kMaxConnessioniStream);

    Client extra(kPortaStream);
    // The TCP connection may succeed for a moment before the server ends it, so the test waits for
    // the close and not for a failed connect.
    ASSERT_TRUE(extra.WaitClosed());
    EXPECT_EQ(net->NumClient(), kMaxConnessioniStream);
    // Refusing the extra connection must not disturb the others: each of them still gets the next
    // broadcast as its fourth text.
    net->InviaNuovoGiro();
    for (auto &c : clients) {
        ASSERT_TRUE(c->WaitCount(4));
        EXPECT_EQ(c->msgs[3], TestoNuovoGiro(gara));
        EXPECT_FALSE(c->closed);
    }
    // a freed place is taken again
    clients.front()->sock.disconnectFromHost();
    // The server must have counted the departure first, 29 of 30, or the next client would be
    // closed like the extra one.
    ASSERT_TRUE(test::waitFor([&] { return net->NumClient() == kMaxConnessioniStream - 1; }));
    Client next(kPortaStream);
    ASSERT_TRUE(next.WaitConnected());
    next.Login(kClientNET, QStringLiteral("next"));
    ASSERT_TRUE(next.WaitCount(3));
}

}  // namespace
