// The race window following another timing program's race stream through the real client
// (TNetTime) and server (TDataNet) on 127.0.0.1.
#include "platform/Ansi.h"
#include "tests/timing/race/FormGaraFixture.h"
#include "timing/race/net/DataNet.h"
#include "timing/race/net/Follower.h"
#include "timing/race/net/NetTime.h"
#include "timing/race/net/StreamLogin.h"
#include "timing/race/net/StreamMessages.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using timing::TFormGara;

namespace {

class FollowerTest : public FormGaraTest {
protected:
    void SetUp() override {
        FormGaraTest::SetUp();
        TDataNet::Opzioni o;
        o.porta = 0;
        server = std::make_unique<TDataNet>(o);
        server->ImpostaSorgente(&master, &impoMaster);
        server->ImpostaFinestra(&primo);
        ASSERT_TRUE(server->Attiva(true));
    }
    void TearDown() override {
        client.reset();
        server.reset();
        FormGaraTest::TearDown();
    }
    // The window as a second loop (or a plain timing program) with the real client.
    void Segui(bool loop2) {
        TNetTime::Opzioni o;
        o.porta = server->Porta();
        o.tipoClient = loop2 ? kClientLoop2 : kClientNessuno;
        client = std::make_unique<TNetTime>(o);
        form->Peers().loop2 = loop2;
        timing::CollegaClientTime(form->Peers(), [this] { return form.get(); }, [this] { return client.get(); });
        // counts the texts the window handled, for the waits
        auto stato = form->Peers().LeggiStatoGara;
        form->Peers().LeggiStatoGara = [this, stato](const QByteArray &t) {
            stato(t);
            ++stati;
        };
        auto gara = form->Peers().LeggiNuovaGara;
        form->Peers().LeggiNuovaGara = [this, gara](const QByteArray &t) {
            gara(t);
            ++gare;
        };
        client->Connetti(form.get(), QStringLiteral("127.0.0.1"));
    }
    // The master's heat 1 of the test database, as it announces it.
    void HeatDelMaster() {
        master.descGara = QStringLiteral("[Buggy] Batteria 1");
        master.batteria = 1;
        master.manche = 1;
        master.finale = 0;
        master.tempoGara = 5.0 / 1440;
        const char *nomi[] = {"Rossi Mario", "Smith John", "", "Dupont Luc"};
        for (int i = 0; i < 4; ++i) {
            master.piloti[i].nomeid = i == 2 ? 0 : i + 1;
            master.piloti[i].nome = QString::fromLatin1(nomi[i]);
            master.piloti[i].ordPartenza = i + 1;
        }
    }
    void Stato(bool inCorso) {
        master.inCorso = inCorso;
        server->InviaStatoGara(0, 0);
    }
    bool Passa(const std::function<bool()> &pred, int ms = 3000) { return waitFor(pred, ms); }
    // Waits until the window has handled every text sent so far: a state text follows them.
    bool Gestiti() {
        const int n = stati;
        server->InviaStatoGara(0, 0);
        return waitFor([&] { return stati > n; }, 3000);
    }
    int stati = 0, gare = 0;

    s_gara master;
    s_impo impoMaster;
    QList<WinMessage> ricevuti;
    FunctionReceiver primo{[this](const WinMessage &m) -> intptr_t {
        ricevuti << m;
        return 0;
    }};
    std::unique_ptr<TDataNet> server;
    std::unique_ptr<TNetTime> client;
};

TEST_F(FollowerTest, SecondLoopFollowsTheMastersHeatStartAndEnd) {
    HeatStandard();
    HeatDelMaster();
    Impo().startNetL2 = true;
    Segui(true);
    // the announced heat is loaded from the database
    ASSERT_TRUE(Passa([&] { return Gara().battCaricata; }));
    EXPECT_EQ(Gara().batteria, 1);
    EXPECT_EQ(Gara().piloti[0].nome, QStringLiteral("Rossi Mario"));
    EXPECT_EQ(form->AbLED1->property("acceso").toBool(), true);
    EXPECT_TRUE(form->AbLED1->toolTip().endsWith(QStringLiteral("\nOK")));
    EXPECT_FALSE(form->IMG_master->isHidden());
    EXPECT_EQ(form->IMG_start->tag, 1);

    // within 10 s of the program's start the master's running race is not followed
    clock.Set(dataB->tickAvvio + 5000);
    Stato(true);
    ASSERT_TRUE(Passa([&] { return form->masterInCorso; }));
    EXPECT_FALSE(Gara().inCorso);
    clock.Set(dataB->tickAvvio + 20000);
    Stato(true);  // nor later in that race
    server->InviaNuovaGara();  // nor a new heat while the master runs
    master.batteria = 9;
    server->InviaNuovaGara();
    ASSERT_TRUE(Gestiti());
    EXPECT_FALSE(Gara().inCorso);
    Stato(false);
    ASSERT_TRUE(Passa([&] { return !form->masterInCorso; }));
    EXPECT_FALSE(Gara().inCorso);
    EXPECT_EQ(Gara().batteria, 1);

    // the next race of the master starts this one, once
    master.batteria = 1;
    Stato(true);
    ASSERT_TRUE(Passa([&] { return Gara().inCorso; }));
    const uint32_t avvio = Gara().tickAvvio;
    Stato(true);
    master.batteria = 9;
    server->InviaNuovaGara();  // ignored while this race runs
    ASSERT_TRUE(Gestiti());
    EXPECT_EQ(Gara().tickAvvio, avvio);
    EXPECT_EQ(Gara().batteria, 1);

    // the master stops: this race ends and reports its laps
    Stato(false);
    ASSERT_TRUE(Passa([&] { return !Gara().inCorso; }));
    ASSERT_TRUE(Passa([&] {
        for (const WinMessage &m : ricevuti)
            if (m.msg == WM_TESTO_RETE && m.lParam == 8) return true;
        return false;
    }));
    s_gara r;
    for (const WinMessage &m : ricevuti)
        if (m.msg == WM_TESTO_RETE && m.lParam == 8) ASSERT_TRUE(LeggiRisultatoRete(ToAnsi(std::any_cast<QString>(m.data)), r));
    EXPECT_EQ(r.batteria, 1);
    EXPECT_EQ(r.piloti[0].nomeid, Gara().piloti[0].nomeid);
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
}

TEST_F(FollowerTest, PlainTimingProgramKeepsItsRunningRace) {
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    form->IMG_startClick();
    ASSERT_TRUE(Gara().inCorso);
    HeatDelMaster();
    master.batteria = 7;
    master.laps = 40;
    Segui(false);
    ASSERT_TRUE(waitFor([&] { return form->AbLED1->property("acceso").toBool(); }));
    // the welcome: the master's heat and its state
    ASSERT_TRUE(waitFor([&] { return gare == 1 && stati == 1; }));
    EXPECT_TRUE(Gara().inCorso);
    EXPECT_EQ(Gara().batteria, 1);
    EXPECT_EQ(Gara().laps, 0);
    EXPECT_EQ(Gara().piloti[0].nome, QStringLiteral("Rossi Mario"));
}

TEST_F(FollowerTest, DisplayLikeClientTakesTheMastersStandingsAndDuration) {
    HeatDelMaster();
    Segui(false);
    ASSERT_TRUE(waitFor([&] { return Gara().piloti[3].nome == QStringLiteral("Dupont Luc"); }));
    EXPECT_EQ(form->LAB_batteria->text(), QStringLiteral("[Buggy] Batteria 1"));
    EXPECT_EQ(form->LAB_prova->text(), QStringLiteral("1"));
    EXPECT_EQ(Gara().piloti[3].posiz, 4);
    EXPECT_EQ(Gara().piloti[3].nomeBreve, QStringLiteral("Dupont L."));
}

}  // namespace

namespace {

// The first program compares the second loop's result with its own run.
TEST_F(FollowerTest, FirstProgramWarnsWhenTheSecondLoopCountedOtherLaps) {
    const int cat = CreaCategoria(QStringLiteral("Buggy"));
    CreaBatteria(1, 0, cat, QStringLiteral("Batteria 1"),
                 {{QStringLiteral("Rossi"), QStringLiteral("Mario"), QStringLiteral("ITA"), 1234567, 1},
                  {QStringLiteral("Ultimo"), QStringLiteral("Posto"), QStringLiteral("ITA"), 7654321, 20}});
    timing::CollegaClientTime(form->Peers(), [this] { return form.get(); }, [] { return nullptr; });
    form->CaricaBatteria(1, 1, 0);
    ASSERT_TRUE(Gara().piloti[19].Usato());
    Gara().piloti[19].giri = 7;
    for (const int batteria : {2, 1}) {
        s_gara loop2 = Gara();
        loop2.batteria = batteria;
        loop2.piloti[19].giri = 8;
        QByteArray interno;
        ASSERT_TRUE(TrovaBlocco(TestoRisultatoRete(loop2), "NET_RACE_RESULT", &interno));
        form->WndProc(WinMessage{WM_TESTO_RETE, 0, 8, FromAnsi(interno)});  // as the stream server posts it
        if (batteria == 2) {
            EXPECT_TRUE(form->IMG_loop2Warn->isHidden());  // another heat: nothing
            EXPECT_TRUE(RecordedAudioFiles(QStringLiteral("MDP_interno")).isEmpty());
        }
    }
    EXPECT_FALSE(form->IMG_loop2Warn->isHidden());
    EXPECT_EQ(RecordedAudioFiles(QStringLiteral("MDP_interno")), QStringList{QStringLiteral("wloop2.wav")});
}

}  // namespace
