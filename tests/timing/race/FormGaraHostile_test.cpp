// Race stream texts with numbers out of range, handled by the race window with the real
// follower: each bad value is refused, the race keeps its data and every display stays sane.
#include "tests/timing/race/FormGaraFixture.h"
#include "timing/race/net/Follower.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

class FormGaraHostileTest : public FormGaraTest {
protected:
    void SetUp() override {
        FormGaraTest::SetUp();
        // a display following the stream: no race of its own
        form->Peers().soloDisplay = true;
        timing::CollegaClientTime(form->Peers(), [this] { return form.get(); }, [] { return nullptr; });
        s_gara &g = Gara();
        g.tempoGara = EncodeTime(0, 5, 0, 0);
        g.giriGara = 0;
        g.tempoMinimo = 0;
        g.laps = 0;
        g.piloti[0].giri = 0;
        g.piloti[0].posiz = 0;
        g.trascorso = EncodeTime(0, 1, 0, 0);
        g.piloti[0].tTotale = EncodeTime(0, 0, 30, 0);
        g.piloti[0].trTemp = 20;
    }
    void Testo(int tipo, const QByteArray &t) { form->WndProc(WinMessage{WM_TESTO_RETE, 0, tipo, t}); }
    // The race window's clock and parameter captions, as its timer draws them.
    void Disegna() {
        form->AggiornaTempi();
        form->MostraParametri();
        form->MostraPosizioni(false);
    }
};

}  // namespace

TEST_F(FormGaraHostileTest, TimesOutOfRangeAreRefusedAndTheRaceKeepsItsData) {
    const std::pair<int, const char *> cases[] = {
        {9, "<tempoGara= inf><giriGara= 3>"},
        {9, "<tempoGara= -inf>"},
        {9, "<tempoGara= nan>"},
        {9, "<tempoGara= 1e300>"},
        {9, "<tempoMinimo= 99999999999999999999>"},
        {3, "<trascorso= inf><laps= 4>"},
        {3, "<trascorso= -1e300>"},
        {1, "<driver1= Tinf;G9>"},
        {1, "<driver1= T1e300>"},
        {1, "<driver1= t1e300>"},
        {1, "<driver1= vnan>"},
        {1, "<driver1= P2147483648>"},
        {1, "<driver1= G-2147483649>"},
    };
    for (const auto &c : cases) {
        Testo(c.first, QByteArray(c.second));
        Disegna();
        const s_gara &g = Gara();
        EXPECT_EQ(g.tempoGara, EncodeTime(0, 5, 0, 0)) << c.second;
        EXPECT_EQ(g.giriGara, 0) << c.second;
        EXPECT_EQ(g.tempoMinimo, 0) << c.second;
        EXPECT_EQ(g.trascorso, EncodeTime(0, 1, 0, 0)) << c.second;
        EXPECT_EQ(g.laps, 0) << c.second;
        EXPECT_EQ(g.piloti[0].tTotale, EncodeTime(0, 0, 30, 0)) << c.second;
        EXPECT_EQ(g.piloti[0].trTemp, 20) << c.second;
        EXPECT_EQ(g.piloti[0].giri, 0) << c.second;
        EXPECT_EQ(g.piloti[0].posiz, 0) << c.second;
        EXPECT_EQ(form->LAB_trascorso->text(), QStringLiteral("00:01:00")) << c.second;
    }
}

TEST_F(FormGaraHostileTest, ANewHeatWithAnInfiniteDurationStopsAtIt) {
    // a new heat clears the display's race first, then its items apply up to the bad one
    Testo(2, QByteArray("<descGara= Heat 9><manche= 2><tempoGara=inf><batteria= 9>"));
    Disegna();
    const s_gara &g = Gara();
    EXPECT_EQ(g.descGara, QStringLiteral("Heat 9"));
    EXPECT_EQ(g.manche, 2);
    EXPECT_EQ(g.batteria, 0);  // after the bad item
    EXPECT_TRUE(std::isfinite(g.tempoGara));
    EXPECT_FALSE(form->LAB_resta->text().contains(QStringLiteral("-2147483648")));
}

TEST_F(FormGaraHostileTest, ErrorCodesAndRankingPositionsOutOfRangeAreLeftOut) {
    const char *codes[] = {"-2147483649", "2147483648", "1e10", "-1e300"};
    for (const char *c : codes) {
        messages().clear();
        Testo(4, QByteArray("<MSG_ERROR><RO=") + c + ",bad><END_MSG_ERROR>");
        EXPECT_TRUE(messages().texts().isEmpty()) << c;
    }
    // the next good item still shows; a code that is no number counts 0
    messages().clear();
    Testo(4, QByteArray("<MSG_ERROR><RO=1e10,bad><RO=7,good><RO=x,text><END_MSG_ERROR>"));
    EXPECT_EQ(messages().texts(), (QStringList{QStringLiteral("Network error (7)!\ngood"),
                                               QStringLiteral("Network error (0)!\ntext")}));

    form->LSV_classifica->show();
    form->LSV_classifica->resize(300, 400);
    Testo(6, QByteArray("<pos=1e10,1,\"Rossi\",\"Mario\",\"10 / 5:00\">\r\n<pos=-2147483649,2,\"Neri\",\"Ugo\",\"x\">\r\n"
                        "<pos=2,3,\"Smith\",\"John\",\"9 / 5:01\">\r\n"));
    ASSERT_EQ(form->LSV_classifica->topLevelItemCount(), 1);
    EXPECT_EQ(form->LSV_classifica->topLevelItem(0)->text(0), QStringLiteral("2"));
    EXPECT_EQ(form->LSV_classifica->topLevelItem(0)->text(1), QStringLiteral("Smith J."));
}
