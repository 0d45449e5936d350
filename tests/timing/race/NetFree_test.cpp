// The free-practice feed client: its reader, and the race window fed by the feed server of
// tools/ through the real client.
#include "platform/DateTime.h"
#include "tests/timing/race/FormGaraFixture.h"
#include "timing/race/net/NetFree.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using timing::TDatiGiroLibero;

namespace {

TEST(LeggiGiroLibero, ReadsALapItem) {
    TDatiGiroLibero g;
    ASSERT_TRUE(LeggiGiroLibero("<LAP3=00:01:23.456,N\"Rossi M.\",G5,R0000:00:00:01.250,V45.5,T9,D7>", g, 77));
    EXPECT_NEAR(g.tUltimoGiro * 86400, 83.456, 1e-6);
    EXPECT_EQ(g.nome, QStringLiteral("Rossi M."));
    EXPECT_EQ(g.giri, 5);
    EXPECT_EQ(g.tickPassaggio, 77u);
    EXPECT_NEAR(g.distPrec * 86400, 1.25, 1e-6);
    EXPECT_FLOAT_EQ(g.valoreProve, 45.5f);
}

TEST(LeggiGiroLibero, ItemsByNameAndValues) {
    struct Caso {
        const char *testo;
        bool inviato;
        double secondi;
        int giri;
        uint32_t tick;
        double dist;
        float valore;
    } casi[] = {
        {"<lapse=00:00:10.000,G2>", true, 10, 2, 5, 0, 0},                 // begins with "lap"
        {"<LaP=00:00:10.000,G2>", true, 10, 2, 5, 0, 0},
        {"<xlap=00:00:10.000,G2>", false, 0, 0, 0, 0, 0},                  // does not
        {"<lap1=00:00:00.000,G2>", false, 0, 0, 0, 0, 0},                  // a zero lap drops the text
        {"<lap1=00:00:09.000,G2><lap2=00:00:00.000,G3>", false, 0, 0, 0, 0, 0},
        {"<lap1=00:00:09.000,G2><lap2=00:00:11.000,G2>", true, 11, 2, 5, 0, 0},  // the last wins
        {"<lap1=00:00:09.000,G0>", true, 9, 0, 0, 0, 0},                   // equal laps: no stamp
        {"<lap1=xx:00:09.000,Gx,Vy,R1x>", true, 9, 0, 0, 0, 0},            // no number reads 0
        {"<lap1=00:00:09.000,R1>", true, 9, 0, 0, 1, 0},                   // the characters that exist
        {"<lap1=01:02:03.004,R0002:01:00:00.500>", true, 3723.004, 0, 0, 2 + (3600.5 / 86400), 0},
        {"<lap1=00:00:05>", true, 5, 0, 0, 0, 0},                          // a short value
        {"<other=1>", false, 0, 0, 0, 0, 0},
    };
    for (const Caso &c : casi) {
        TDatiGiroLibero g;
        EXPECT_EQ(LeggiGiroLibero(c.testo, g, 5), c.inviato) << c.testo;
        if (!c.inviato) continue;
        EXPECT_NEAR(g.tUltimoGiro * 86400, c.secondi, 1e-6) << c.testo;
        EXPECT_EQ(g.giri, c.giri) << c.testo;
        EXPECT_EQ(g.tickPassaggio, c.tick) << c.testo;
        EXPECT_NEAR(g.distPrec, c.dist, 1e-9) << c.testo;
        EXPECT_FLOAT_EQ(g.valoreProve, c.valore) << c.testo;
    }
}

// The feed server of tools/ as a process.
struct Feed {
    QProcess p;
    quint16 porta = 0;
    bool Avvia(const QStringList &args) {
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(binPath(QStringLiteral("feed_free")), args);
        if (!p.waitForStarted(10000)) return false;
        return waitFor([&] {
            while (p.canReadLine()) {
                const QByteArray r = p.readLine().trimmed();
                if (r.startsWith("listening ")) porta = quint16(r.mid(10).toUInt());
                if (r == "client") ++clienti;
            }
            return porta != 0;
        }, 10000);
    }
    bool Clienti(int n) {
        return waitFor([&] {
            while (p.canReadLine())
                if (p.readLine().trimmed() == "client") ++clienti;
            return clienti >= n;
        }, 10000);
    }
    void Invia(const QByteArray &t) { p.write(t + '\n'); }
    ~Feed() {
        if (p.state() == QProcess::Running) {
            p.write("quit\n");
            if (!p.waitForFinished(3000)) p.kill();
        }
    }
    int clienti = 0;
};

const QByteArray kGiro = "<LAP_FREE><LAP3=00:01:23.456,N\"Rossi M.\",G5,R0000:00:00:01.250,V45.5><END_LAP_FREE>";

class NetFreeTest : public FormGaraTest {};

TEST_F(NetFreeTest, FeedLapsFillTheNextSlots) {
    Feed feed;
    ASSERT_TRUE(feed.Avvia({QStringLiteral("--port"), QStringLiteral("0"), QString::fromLatin1(kGiro)}));
    TNetFree::Opzioni o;
    o.porta = feed.porta;
    TNetFree client(o);
    QList<WinMessage> rete;
    form->slotLibero = 4;
    client.Connetti(form.get(), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitFor([&] { return Gara().piloti[4].nomeid == 1; }));
    const s_piloti &p = Gara().piloti[4];
    EXPECT_NEAR(p.tUltimoGiro * 86400, 83.456, 1e-6);
    EXPECT_EQ(p.nome, QStringLiteral("Rossi M."));
    EXPECT_EQ(p.giri, 5);
    EXPECT_NEAR(p.distPrec * 86400, 1.25, 1e-6);
    EXPECT_FLOAT_EQ(p.valoreProve, 45.5f);
    EXPECT_EQ(p.posiz, 1);
    EXPECT_EQ(Gara().piloti[3].posiz, 2);  // the others by recency
    EXPECT_EQ(Gara().piloti[5].posiz, 20);
    EXPECT_TRUE(client.Connesso());

    // a text whose only lap is zero changes nothing; the next lap takes the next slot
    feed.Invia("<LAP_FREE><lap1=00:00:00.000,N\"Zero\",G1><END_LAP_FREE>");
    feed.Invia("<LAP_FREE><lapse=00:00:30.000,N\"Bianchi L.\",G1><xlap=00:00:31.000,N\"X\"><END_LAP_FREE>");
    ASSERT_TRUE(waitFor([&] { return Gara().piloti[5].nomeid == 1; }));
    EXPECT_EQ(Gara().piloti[5].nome, QStringLiteral("Bianchi L."));
    EXPECT_NEAR(Gara().piloti[5].tUltimoGiro * 86400, 30.0, 1e-6);
    for (const s_piloti &q : Gara().piloti) EXPECT_NE(q.nome, QStringLiteral("Zero"));
    EXPECT_EQ(form->slotLibero, 6);
}

TEST_F(NetFreeTest, StartedBeforeTheFeedItConnectsOnceItRuns) {
    quint16 porta = 0;
    {
        QTcpServer libero;
        ASSERT_TRUE(libero.listen(QHostAddress::LocalHost, 0));
        porta = libero.serverPort();
    }
    TNetFree::Opzioni o;
    o.porta = porta;
    TNetFree client(o);
    client.Connetti(form.get(), QStringLiteral("127.0.0.1"));
    // a while without a feed: the window goes on handling its events
    int giri = 0;
    QTimer battito;
    QObject::connect(&battito, &QTimer::timeout, [&] { ++giri; });
    battito.start(50);
    waitFor([&] { return giri >= 10; }, 5000);
    EXPECT_GE(giri, 10);
    Feed feed;
    ASSERT_TRUE(feed.Avvia({QStringLiteral("--port"), QString::number(porta), QString::fromLatin1(kGiro)}));
    ASSERT_TRUE(waitFor([&] { return client.Connesso(); }, 5000));
    ASSERT_TRUE(waitFor([&] { return Gara().piloti[0].nomeid == 1; }));
    EXPECT_TRUE(messages().shown.isEmpty());  // a failed connect shows no box
}

TEST(NetFree, WithoutAFeedItTriesAtMostOnceASecond) {
    // a server that closes every connection at once stands for a feed that fails
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QList<qint64> quando;
    QElapsedTimer t;
    t.start();
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            quando << t.elapsed();
            s->close();
            s->deleteLater();
        }
    });
    TNetFree::Opzioni o;
    o.porta = server.serverPort();
    TNetFree client(o);
    FunctionReceiver finestra([](const WinMessage &) -> intptr_t { return 0; });
    client.Connetti(&finestra, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitFor([&] { return quando.size() >= 3; }, 20000));
    // The i-th try comes a second after the one before at the earliest, so no sooner than i
    // seconds after the first call; a connection is seen when the test's loop gets to it,
    // which is never earlier than the try itself, however loaded the machine.
    for (int i = 1; i < quando.size(); ++i) EXPECT_GE(quando[i], i * 950) << i;
}

class NetFreeNetns : public FormGaraTest {};

TEST_F(NetFreeNetns, AHostWithAPortConnectsTo6648) {
    ASSERT_TRUE(setupBroadcastNetwork());
    Feed feed;
    ASSERT_TRUE(feed.Avvia({QStringLiteral("--address"), QStringLiteral("0.0.0.0"), QString::fromLatin1(kGiro)}));
    EXPECT_EQ(feed.porta, 6648);
    TNetFree client;
    client.Connetti(form.get(), QStringLiteral("10.77.0.1:7000"));
    ASSERT_TRUE(waitFor([&] { return Gara().piloti[0].nomeid == 1; }));
    EXPECT_EQ(client.SCK_free->peerPort(), 6648);
    EXPECT_EQ(client.PortaServer(), 7000);
    EXPECT_EQ(Gara().piloti[0].nome, QStringLiteral("Rossi M."));
}

}  // namespace
