#pragma once
// The display program under test: its profile and a fresh "NET" key, cleared race records,
// the test clock, recorded sounds and answered boxes; its database module and race window,
// following a timing program's real race stream server (TDataNet, its own race record) on
// 127.0.0.1 through the real race-stream client, and a free-practice feed served here.
#include "display/DataBNET.h"
#include "display/FormGaraNET.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/Framing.h"
#include "platform/Lang.h"
#include "platform/Registry.h"
#include "tests/support/testenv.h"
#include "timing/race/RaceTypes.h"
#include "timing/race/net/DataNet.h"
#include "timing/race/net/Follower.h"
#include "timing/race/net/NetFree.h"
#include "timing/race/net/NetTime.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace corvane::test {

inline void SvuotaChiave(const RegKey &reg) {
    for (const QString &n : reg.ValueNames()) reg.DeleteValue(n);
}

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentProfile(ProgramProfile::Net());
        SvuotaChiave(RegKey::Program());
        RegKey::Common().DeleteValue(QStringLiteral("flLog"));
        messages().clear();
        Gara() = s_gara{};
        Impo() = s_impo{};
        Audio() = type_audio{};
        Lang().SetActive(kItaliano);
        SetAudioRecording(true);
        SetClock(&clock);
    }
    void TearDown() override {
        SetClock(nullptr);
        SetAudioRecording(false);
        Gara() = s_gara{};
        Impo() = s_impo{};
        Lang().SetActive(kItaliano);
        SetCurrentProfile(ProgramProfile::Time());
    }
    TestClock clock{100000};
};

// The race window of the display with its links: the timing program's race stream server
// `server` (race record `tempo`), the client `client`, and the feed `feed` with its client.
class FormGaraNETTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        dataB = std::make_unique<display::TDataBNET>();
        ASSERT_TRUE(dataB->DataBCreate());
        dataB->dirProgramma = QStringLiteral(CORVANE_SOURCE_DIR "/timing/race/sounds/");
        Impo().suoni = true;
        Impo().wndStop = true;
        Impo().sndFineGara = true;
        Impo().sndStop = false;  // a recorded stop call would play until the test ends it
        dataB->ImpostaSuoni();

        TDataNet::Opzioni o;
        o.porta = 0;
        server = std::make_unique<TDataNet>(o);
        server->ImpostaSorgente(&tempo, &impoTempo);
        ASSERT_TRUE(server->Attiva(true));
        TNetTime::Opzioni c;
        c.porta = server->Porta();
        client = std::make_unique<TNetTime>(c);
        ASSERT_TRUE(feed.listen(QHostAddress::LocalHost));
        TNetFree::Opzioni f;
        f.porta = feed.serverPort();
        f.attesaMs = 50;
        libero = std::make_unique<TNetFree>(f);

        timing::RaceWindowPeers p;
        timing::CollegaClientTime(p, [this] { return form.get(); }, [this] { return client.get(); });
        p.ConnettiFree = [this](MessageReceiver *w, const QString &a) {
            connessoA << QStringLiteral("free ") + a;
            libero->Connetti(w, a);
        };
        auto connetti = p.ConnettiTime;
        p.ConnettiTime = [this, connetti](MessageReceiver *w, const QString &a) {
            connessoA << QStringLiteral("time ") + a;
            connetti(w, a);
        };
        p.ConnessoFree = [this] { return libero->Connesso(); };
        p.MostraImposta = [this] {
            ++impostazioni;
            return true;
        };
        // what a timing program would send; the display must drop them all
        p.InviaNuovoGiro = p.InviaNuovaGara = p.InviaDurataGara = [this] { inviati << QStringLiteral("stream"); };
        p.InviaStatoGara = [this](TDateTime, TDateTime) { inviati << QStringLiteral("stato"); };
        p.InviaClassifica = [this](const QString &) { inviati << QStringLiteral("classifica"); };
        p.StampaGara = [this](bool, int, int, int) { inviati << QStringLiteral("stampa"); };
        p.AttivaStream = [this](MessageReceiver *) { inviati << QStringLiteral("server"); };
            form = std::make_unique<display::TFormGaraNET>(p);
        form->Suoni().ImpostaCartella(QStringLiteral(CORVANE_SOURCE_DIR "/timing/race/sounds/"));
        messages().clear();
    }
    void TearDown() override {
        form.reset();
        client.reset();
        libero.reset();
        server.reset();
        dataB.reset();
        DisplayTest::TearDown();
    }

    // Shows the window: it connects both links to `addrTime`.
    void Mostra() {
        form->show();
        ASSERT_TRUE(waitFor([this] { return form->isVisible(); }));
    }
    // The feed's client connected here (the feed sends nothing else).
    QTcpSocket *AttendiFeed() {
        if (!waitFor([this] { return feed.hasPendingConnections() || socketFeed; })) return nullptr;
        if (!socketFeed) socketFeed = feed.nextPendingConnection();
        return socketFeed;
    }
    // Waits until the window has handled every text sent so far: a race state with an
    // elapsed time of its own follows them (a state of the log-in's welcome may still come).
    bool Gestiti() {
        const int marca = ++marca_;
        server->InviaStatoGara(0, marca / 86400000.0);
        return waitFor([&] { return ToMs(Gara().trascorso) == marca; }, 5000);
    }
    // Heat 1 run 2 of the timing program: three drivers in places 1, 2 and 4.
    void Heat() {
        tempo.descGara = QStringLiteral("[Buggy] Batteria 1");
        tempo.batteria = 1;
        tempo.manche = 2;
        tempo.giriGara = 3;
        const char *nomi[] = {"Rossi Mario", "Smith John", "", "Dupont Luc"};
        for (int i = 0; i < 4; ++i) {
            tempo.piloti[i].nomeid = i == 2 ? 0 : 10 + i;
            tempo.piloti[i].nome = QString::fromLatin1(nomi[i]);
            tempo.piloti[i].ordPartenza = i + 1;
            tempo.piloti[i].posiz = i + 1;
        }
    }

    QString Testo(int riga, int colonna) const { return form->righe[riga].l[colonna]->text(); }

    std::unique_ptr<display::TDataBNET> dataB;
    s_gara tempo;
    s_impo impoTempo;
    std::unique_ptr<TDataNet> server;
    std::unique_ptr<TNetTime> client;
    QTcpServer feed;
    QTcpSocket *socketFeed = nullptr;
    std::unique_ptr<TNetFree> libero;
    std::unique_ptr<display::TFormGaraNET> form;
    QStringList connessoA, inviati;
    int impostazioni = 0, marca_ = 0;
};

}  // namespace corvane::test
