// Lap recording, orderings, gaps, projection and pause time.
#include "tests/timing/race/RaceFixture.h"

#include <cmath>

namespace corvane::test {
namespace {

constexpr double kMs = 1.0 / 86400000.0;

::testing::AssertionResult TempoUguale(TDateTime atteso, TDateTime valore) {
    if (std::fabs(atteso - valore) < 0.25 * kMs) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << atteso * 86400.0 << " s, got " << valore * 86400.0 << " s";
}

using LapTest = RaceTest;

TEST_F(LapTest, TimeZeroAndSlotOutsideRangeAreIgnored) {
    Carica(2);
    Avvia();
    EXPECT_FALSE(Passa(0, 0));
    EXPECT_FALSE(core.RegistraPassaggio(20, 0, 0, 30, 0, false, 0));
    EXPECT_FALSE(core.RegistraPassaggio(-1, 0, 0, 30, 0, false, 0));
    EXPECT_EQ(gara.piloti[0].giri, 0);
    EXPECT_EQ(gara.piloti[0].tUltimoPassaggio, 0);
    EXPECT_EQ(gara.firstPass, 0);
    EXPECT_TRUE(righe.giri.isEmpty());
    EXPECT_TRUE(righe.decoder.isEmpty());
}

TEST_F(LapTest, BeyondTwoDaysBeforeFirstLapIsIgnored) {
    Carica(1, Sec(300));
    Avvia();
    EXPECT_FALSE(core.RegistraPassaggio(0, 49, 0, 0, 0, false, 0));
    EXPECT_EQ(gara.piloti[0].giri, 0);
    EXPECT_EQ(gara.firstPass, 0);
    // within two days the passing counts; times past 24 h keep their days
    Passa(0, 25LL * 3600000 + 1000);
    EXPECT_EQ(gara.piloti[0].giri, 1);
    EXPECT_TRUE(TempoUguale(1.0 + 3600000.0 * kMs + 1000 * kMs, gara.piloti[0].tPassaggio));
}

TEST_F(LapTest, GridStartLapsTimesAndRows) {
    Carica(2);
    gara.tipoOrdina = 0;
    Avvia(777);
    Passa(0, 31000, false, 55);
    Passa(1, 32500);
    Passa(0, 60000);
    const s_piloti &a = gara.piloti[0];
    EXPECT_EQ(a.giri, 2);
    EXPECT_TRUE(TempoUguale(Sec(31), a.tempiGiro[0]));
    EXPECT_TRUE(TempoUguale(Sec(29), a.tempiGiro[1]));
    EXPECT_TRUE(TempoUguale(Sec(29), a.tUltimoGiro));
    EXPECT_TRUE(TempoUguale(Sec(60), a.tTotale));
    EXPECT_EQ(a.tPartenza, 0);
    EXPECT_EQ(gara.laps, 2);
    EXPECT_EQ(a.posiz, 1);
    EXPECT_EQ(gara.piloti[1].posiz, 2);
    // gaps are computed for the passing slot only: slot 1's stand from its own passing
    EXPECT_TRUE(TempoUguale(Sec(1.5), gara.piloti[1].distLeader));

    ASSERT_EQ(righe.giri.size(), 3);
    const RigaGiro &r = righe.giri[2];
    EXPECT_EQ(r.batteria, 3);
    EXPECT_EQ(r.prova, 2);
    EXPECT_EQ(r.finale, 0);
    EXPECT_EQ(r.nGiro, 2);
    EXPECT_EQ(r.idxPilota, 100);
    EXPECT_TRUE(TempoUguale(Sec(29), r.tempo));
    EXPECT_EQ(r.tipo, 0);
    // the decoder row once per race, with the first passing's number and the start time
    ASSERT_EQ(righe.decoder.size(), 1);
    EXPECT_EQ(righe.decoder[0].firstPass, 55);
    EXPECT_EQ(righe.decoder[0].tStartPass, 777);
    EXPECT_EQ(gara.firstPass, 55);
}

TEST_F(LapTest, FirstPassWithoutDecoderNumberBecomesMinusOne) {
    Carica(1);
    Avvia();
    Passa(0, 31000, false, 0);
    Passa(0, 62000, false, 0);
    EXPECT_EQ(gara.firstPass, -1);
    ASSERT_EQ(righe.decoder.size(), 1);
    EXPECT_EQ(righe.decoder[0].firstPass, 0);
}

TEST_F(LapTest, NoDecoderRowDuringRecovery) {
    Carica(1);
    Avvia();
    gara.recupero = true;
    Passa(0, 31000, false, 9);
    EXPECT_TRUE(righe.decoder.isEmpty());
    EXPECT_EQ(gara.firstPass, 9);
    EXPECT_EQ(righe.giri.size(), 1);
}

TEST_F(LapTest, MinimumLapTimeCut) {
    Carica(1, Sec(300), 0, 0, Sec(20));
    Avvia();
    clock.Set(70000);
    Passa(0, 30000);
    ASSERT_EQ(gara.piloti[0].giri, 1);
    clock.Set(71234);
    EXPECT_FALSE(Passa(0, 45000));  // 15 s after the first
    EXPECT_TRUE(gara.piloti[0].giroCorto);
    EXPECT_EQ(gara.piloti[0].tickGiroCorto, 71234u);
    EXPECT_EQ(gara.piloti[0].giri, 1);
    EXPECT_EQ(righe.giri.size(), 1);
    // the next passing is measured from the first one
    Passa(0, 55000);
    EXPECT_FALSE(gara.piloti[0].giroCorto);
    EXPECT_EQ(gara.piloti[0].giri, 2);
    EXPECT_TRUE(TempoUguale(Sec(25), gara.piloti[0].tUltimoGiro));
    // exactly the minimum is a lap
    Passa(0, 75000);
    EXPECT_EQ(gara.piloti[0].giri, 3);
}

TEST_F(LapTest, GridStartWithoutFirstLap) {
    Carica(1);
    impo.noPrimoGiro = true;
    Avvia();
    EXPECT_FALSE(Passa(0, 5000));
    EXPECT_EQ(gara.piloti[0].giri, 0);
    EXPECT_TRUE(TempoUguale(Sec(5), gara.piloti[0].tPartenza));
    EXPECT_TRUE(righe.giri.isEmpty());
    Passa(0, 35000);
    EXPECT_EQ(gara.piloti[0].giri, 1);
    EXPECT_TRUE(TempoUguale(Sec(35), gara.piloti[0].tempiGiro[0]));  // timed from the race start
    EXPECT_EQ(gara.piloti[0].tPartenza, 0);
}

TEST_F(LapTest, StaggeredStartFirstPassingAndLateStarter) {
    Carica(3, Sec(300), 0, 1);
    Avvia();
    EXPECT_FALSE(Passa(0, 3000));
    EXPECT_FALSE(Passa(1, 4000));
    EXPECT_TRUE(TempoUguale(Sec(3), gara.tPrimo));
    EXPECT_TRUE(TempoUguale(Sec(4), gara.piloti[1].tPartenza));
    EXPECT_EQ(gara.piloti[0].giri, 0);
    EXPECT_TRUE(gara.piloti[0].suonoGiro);

    Passa(0, 33000);  // lap 1 of slot 0 from its own start
    EXPECT_EQ(gara.piloti[0].giri, 1);
    EXPECT_TRUE(TempoUguale(Sec(30), gara.piloti[0].tempiGiro[0]));
    EXPECT_TRUE(TempoUguale(Sec(33), gara.tPrimoGiro));
    EXPECT_TRUE(TempoUguale(Sec(30), gara.piloti[0].tMeglio));  // a staggered first lap may be the best

    Passa(2, 40000);  // first crossing after someone completed a lap: timed from tPrimo
    const s_piloti &c = gara.piloti[2];
    EXPECT_EQ(c.giri, 1);
    EXPECT_TRUE(TempoUguale(Sec(3), c.tPartenza));
    EXPECT_TRUE(TempoUguale(Sec(37), c.tempiGiro[0]));
    EXPECT_EQ(c.tipoGiro, 1);
    ASSERT_EQ(righe.giri.size(), 2);
    EXPECT_EQ(righe.giri[1].tipo, 1);
    EXPECT_EQ(righe.giri[1].idxPilota, 102);
}

TEST_F(LapTest, FlyingStartWindow) {
    Carica(3, Sec(300), 0, 1);
    impo.tempoFlyingS = Sec(60);
    Avvia();
    Passa(0, 5000);
    Passa(0, 35000);
    Passa(1, 60000);  // inside the window: starts his own clock
    EXPECT_EQ(gara.piloti[1].giri, 0);
    EXPECT_TRUE(TempoUguale(Sec(60), gara.piloti[1].tPartenza));
    Passa(2, 70000);  // after the window: lap 1 from tPrimo
    EXPECT_EQ(gara.piloti[2].giri, 1);
    EXPECT_EQ(gara.piloti[2].tipoGiro, 1);
    EXPECT_TRUE(TempoUguale(Sec(65), gara.piloti[2].tempiGiro[0]));
}

TEST_F(LapTest, OnlyStartKindOneIsStaggered) {
    // a start kind other than 0 and 1 (low byte of the setting) times laps from the race start
    Carica(2, Sec(300), 0, 2);
    Avvia();
    Passa(0, 5000);
    EXPECT_EQ(gara.piloti[0].giri, 1);
    EXPECT_TRUE(TempoUguale(Sec(5), gara.piloti[0].tempiGiro[0]));
    EXPECT_EQ(gara.piloti[0].tPartenza, 0);
    EXPECT_EQ(gara.tPrimo, 0);
    EXPECT_EQ(gara.piloti[0].tMeglio, 0);  // a first lap is a best lap only with staggered start
}

TEST_F(LapTest, LatePassingBeforeFirstLapIsAStart) {
    Carica(2, Sec(300), 0, 1);
    Avvia();
    Passa(0, 2000);
    Passa(0, 32000);
    Passa(1, 4000, false, 0, true);  // assigned later, from before the first lap
    EXPECT_EQ(gara.piloti[1].giri, 0);
    EXPECT_TRUE(TempoUguale(Sec(4), gara.piloti[1].tPartenza));
}

struct CasoMeglio {
    const char *nome;
    uint8_t tipoStart;
    bool primoMeglio;
    double atteso;  // tMeglio in seconds after two laps of 31 s and 35 s
    int nMeglio;
};

class PrimoMeglioTest : public RaceTest, public ::testing::WithParamInterface<CasoMeglio> {};

TEST_P(PrimoMeglioTest, FirstLapAsBestLap) {
    const CasoMeglio &c = GetParam();
    Carica(1, Sec(300), 0, c.tipoStart);
    impo.primoMeglio = c.primoMeglio;
    Avvia();
    if (c.tipoStart == 1) Passa(0, 1000);
    const int64_t base = c.tipoStart == 1 ? 1000 : 0;
    Passa(0, base + 31000);
    Passa(0, base + 66000);
    EXPECT_TRUE(TempoUguale(Sec(c.atteso), gara.piloti[0].tMeglio));
    EXPECT_EQ(gara.piloti[0].nMeglio, c.nMeglio);
    EXPECT_TRUE(TempoUguale(Sec(c.atteso), gara.giroVeloce));
    EXPECT_EQ(gara.fastPilota, 0);
}

INSTANTIATE_TEST_SUITE_P(Casi, PrimoMeglioTest,
                         ::testing::Values(CasoMeglio{"grid", 0, false, 35, 2}, CasoMeglio{"gridPrimo", 0, true, 31, 1},
                                           CasoMeglio{"staggered", 1, false, 31, 1}),
                         [](const auto &info) { return std::string(info.param.nome); });

TEST_F(LapTest, ManualLapWithDecoderNeverBest) {
    Carica(1);
    impo.tipoTransponder = 4;
    Avvia();
    Passa(0, 40000);
    Passa(0, 80000);           // 40 s: best
    Passa(0, 100000, true);    // 20 s typed: not a best lap
    EXPECT_EQ(gara.piloti[0].tipoGiro, 3);
    Passa(0, 119000);          // 19 s, began at the typed passing: not a best lap
    Passa(0, 157000);          // 38 s: best
    EXPECT_TRUE(TempoUguale(Sec(38), gara.piloti[0].tMeglio));
    EXPECT_EQ(gara.piloti[0].nMeglio, 5);
    ASSERT_EQ(righe.giri.size(), 5);
    EXPECT_EQ(righe.giri[2].tipo, 3);
    EXPECT_EQ(righe.giri[3].tipo, 0);
}

TEST_F(LapTest, ManualLapKeyboardOnlyCanBeBest) {
    Carica(1);
    impo.tipoTransponder = 0;
    Avvia();
    Passa(0, 40000, true);
    Passa(0, 70000, true);
    // the second typed lap began at a typed passing
    EXPECT_EQ(gara.piloti[0].tMeglio, 0);
    impo.tipoTransponder = 0;
    Carica(1);
    Avvia();
    Passa(0, 40000);
    Passa(0, 70000, true);
    EXPECT_TRUE(TempoUguale(Sec(30), gara.piloti[0].tMeglio));
}

TEST_F(LapTest, LapRaceEndWithoutBoatMode) {
    Carica(2, 0, 3);
    Avvia();
    Passa(0, 30000);
    Passa(1, 45000);
    Passa(0, 60000);
    Passa(0, 90000);  // leader completes lap 3
    EXPECT_TRUE(gara.piloti[0].arrivato);
    EXPECT_FALSE(gara.piloti[1].arrivato);
    Passa(1, 95000);  // the other finishes at his next crossing, whatever his laps
    EXPECT_TRUE(gara.piloti[1].arrivato);
    EXPECT_EQ(gara.piloti[1].giri, 2);
    const int righePrima = static_cast<int>(righe.giri.size());
    EXPECT_FALSE(Passa(1, 125000));  // finished: ignored
    EXPECT_EQ(gara.piloti[1].giri, 2);
    EXPECT_EQ(righe.giri.size(), righePrima);
}

TEST_F(LapTest, LapRaceEndInBoatMode) {
    Carica(3, Sec(100), 3);
    impo.motonautica = true;
    Avvia();
    Passa(0, 30000);
    Passa(1, 45000);
    Passa(2, 50000);
    Passa(0, 60000);
    Passa(0, 90000);
    EXPECT_TRUE(gara.piloti[0].arrivato);
    Passa(1, 95000);  // 2 laps and under the time limit: runs on
    EXPECT_FALSE(gara.piloti[1].arrivato);
    Passa(2, 100000);  // the race time ends him with 2 laps
    EXPECT_TRUE(gara.piloti[2].arrivato);
    EXPECT_EQ(gara.piloti[2].giri, 2);
}

TEST_F(LapTest, TimeRaceEndWithPauses) {
    Carica(1, Sec(60));
    Avvia();
    gara.pausaTotale = 10000;  // ten seconds of finished pauses
    Passa(0, 30000);
    EXPECT_TRUE(TempoUguale(Sec(20), gara.piloti[0].tTotale));
    EXPECT_TRUE(TempoUguale(Sec(10), gara.piloti[0].tPausa));
    Passa(0, 65000);  // past the race time but within the pauses
    EXPECT_FALSE(gara.piloti[0].arrivato);
    EXPECT_TRUE(gara.piloti[0].suonoGiro);
    gara.piloti[0].suonoGiro = false;
    Passa(0, 72000);
    EXPECT_TRUE(gara.piloti[0].arrivato);
    EXPECT_FALSE(gara.piloti[0].suonoGiro);
    EXPECT_EQ(gara.piloti[0].giri, 3);
}

TEST_F(LapTest, StaggeredTimeRaceEndsOnOwnClock) {
    Carica(1, Sec(60), 0, 1);
    Avvia();
    Passa(0, 10000);
    Passa(0, 65000);
    EXPECT_FALSE(gara.piloti[0].arrivato);
    Passa(0, 75000);
    EXPECT_TRUE(gara.piloti[0].arrivato);
}

TEST_F(LapTest, PassingDuringPauseStopsTheDriver) {
    Carica(2, Sec(300));
    Avvia();
    Passa(0, 30000);
    gara.pausa = true;
    gara.pausaInizio = 40000;
    gara.tempoCorrente = 45000;
    Passa(0, 60000);
    EXPECT_TRUE(gara.piloti[0].fermoPausa);
    EXPECT_EQ(gara.pausaInizio, 45000);
    EXPECT_EQ(gara.piloti[0].giri, 2);
    EXPECT_FALSE(Passa(0, 90000));
    EXPECT_EQ(gara.piloti[0].giri, 2);
}

TEST_F(LapTest, RecoveryLimit) {
    Carica(2, Sec(300));
    Avvia();
    gara.recupero = true;
    Passa(0, 100000);
    Passa(0, 479999);  // just inside race time + 3 minutes: counted, and finishes him
    EXPECT_EQ(gara.piloti[0].giri, 2);
    EXPECT_TRUE(gara.piloti[0].arrivato);
    Passa(1, 100000);
    EXPECT_FALSE(Passa(1, 480000));  // 8:00 = race time + 3 minutes: finished, no lap
    EXPECT_TRUE(gara.piloti[1].arrivato);
    EXPECT_EQ(gara.piloti[1].giri, 1);
    EXPECT_EQ(righe.giri.size(), 3);
}

TEST_F(LapTest, LapsBeyond200AreCountedNotKept) {
    Carica(1, 1.0);
    Avvia();
    for (int k = 1; k <= 200; ++k) Passa(0, int64_t(k) * 10000);
    Passa(0, 200LL * 10000 + 20000);
    const s_piloti &p = gara.piloti[0];
    EXPECT_EQ(p.giri, 201);
    EXPECT_EQ(gara.laps, 201);
    EXPECT_TRUE(TempoUguale(Sec(10), p.tempiGiro[199]));
    ASSERT_EQ(righe.giri.size(), 201);
    EXPECT_EQ(righe.giri.last().nGiro, 201);
    EXPECT_TRUE(TempoUguale(Sec(20), righe.giri.last().tempo));
}

TEST_F(LapTest, TestRunWritesAndRanksNothing) {
    Carica(2);
    Avvia();
    gara.inTest = true;
    EXPECT_FALSE(Passa(0, 30000, false, 12));
    EXPECT_FALSE(Passa(0, 31000));  // no minimum lap in a test
    EXPECT_EQ(gara.piloti[0].giri, 2);
    EXPECT_TRUE(righe.giri.isEmpty());
    EXPECT_TRUE(righe.decoder.isEmpty());
    EXPECT_EQ(gara.firstPass, 0);
    EXPECT_EQ(gara.piloti[0].posiz, 0);
    EXPECT_FALSE(gara.piloti[0].arrivato);
    EXPECT_EQ(gara.piloti[0].tempiGiro[0], 0);
}

// --- Orderings ---

struct Pilota {
    int giri, corr;
    double tTotale, tMeglio;
};

void Metti(s_gara &g, const QList<Pilota> &piloti) {
    for (int s = 0; s < piloti.size(); ++s) {
        s_piloti &p = g.piloti[s];
        p.nomeid = 1 + s;
        p.giri = piloti[s].giri;
        p.corrGiri = piloti[s].corr;
        p.tTotale = Sec(piloti[s].tTotale);
        p.tMeglio = Sec(piloti[s].tMeglio);
    }
}

QList<int> Posizioni(const s_gara &g, int n) {
    QList<int> r;
    for (int s = 0; s < n; ++s) r.append(g.piloti[s].posiz);
    return r;
}

TEST_F(LapTest, OrdinaGiriByLapsThenTime) {
    Metti(gara, {{5, 0, 150, 28}, {6, 0, 170, 27}, {5, 0, 149, 29}, {5, 0, 150, 26}, {3, 0, 0, 0},
                 {4, 2, 160, 30}, {0, 0, 0, 0}});
    EXPECT_TRUE(core.OrdinaGiri());
    // 4+2 laps at 160 s before 6 laps at 170 s; 5 laps at 149 s; a full tie keeps slot order;
    // laps without total time and no laps rank behind in slot order; empty slots follow
    EXPECT_EQ(Posizioni(gara, 8), (QList<int>{4, 2, 3, 5, 6, 1, 7, 8}));
    EXPECT_EQ(gara.piloti[19].posiz, 20);
    EXPECT_FALSE(core.OrdinaGiri());
    EXPECT_EQ(gara.piloti[3].posizPrec, 5);
}

TEST_F(LapTest, OrdinaMeglioByBestLap) {
    Metti(gara, {{5, 0, 150, 28}, {6, 0, 170, 27}, {1, 0, 30, 0}, {5, 0, 150, 27}, {0, 0, 0, 25}});
    core.OrdinaMeglio();
    EXPECT_EQ(Posizioni(gara, 5), (QList<int>{3, 1, 4, 2, 5}));
}

TEST_F(LapTest, OrdinaGiriConsWindows) {
    Carica(4, Sec(600));
    // grid start, window of 3: lap 1 never enters a window
    auto giri = [&](int slot, QList<double> secondi) {
        s_piloti &p = gara.piloti[slot];
        p.giri = static_cast<int>(secondi.size());
        for (int k = 0; k < secondi.size(); ++k) p.tempiGiro[k] = Sec(secondi[k]);
    };
    giri(0, {10, 30, 30, 30});      // last three 90
    giri(1, {50, 29, 29, 29});      // 87
    giri(2, {10, 20, 20});          // only two laps after lap 1: 3 x 2 h
    giri(3, {10});                  // below the minimum of 2 laps: no sum
    core.OrdinaGiriCons(3);
    EXPECT_TRUE(TempoUguale(Sec(90), gara.piloti[0].tGiriCons));
    EXPECT_TRUE(TempoUguale(Sec(87), gara.piloti[1].tGiriCons));
    EXPECT_TRUE(TempoUguale(3 * 2.0 / 24.0, gara.piloti[2].tGiriCons));
    EXPECT_EQ(gara.piloti[3].tGiriCons, 0);
    EXPECT_EQ(Posizioni(gara, 4), (QList<int>{2, 1, 3, 4}));
    // a slower window never replaces a better one
    giri(1, {50, 29, 29, 29, 40});
    core.OrdinaGiriCons(3);
    EXPECT_TRUE(TempoUguale(Sec(87), gara.piloti[1].tGiriCons));

    // staggered start: lap 1 counts
    gara.tipoStart = 1;
    gara.piloti[3].tGiriCons = 0;
    giri(3, {5, 5, 5});
    core.OrdinaGiriCons(3);
    EXPECT_TRUE(TempoUguale(Sec(15), gara.piloti[3].tGiriCons));
    EXPECT_EQ(gara.piloti[3].posiz, 1);
}

TEST_F(LapTest, OrdinaGiriConsIgnoresMoreThan200Laps) {
    Carica(1, 1.0);
    s_piloti &p = gara.piloti[0];
    p.giri = 201;
    for (auto &t : p.tempiGiro) t = Sec(10);
    core.OrdinaGiriCons(3);
    EXPECT_EQ(p.tGiriCons, 0);
}

TEST_F(LapTest, ConsecutiveRankingThroughPassings) {
    Carica(2, Sec(600));
    gara.tipoOrdina = 1;
    impo.nGiriCons = 2;
    Avvia();
    Passa(0, 10000);
    Passa(1, 12000);
    Passa(0, 40000);
    Passa(1, 37000);
    Passa(0, 70000);  // 30 + 30
    Passa(1, 62000);  // 25 + 25
    EXPECT_TRUE(TempoUguale(Sec(60), gara.piloti[0].tGiriCons));
    EXPECT_TRUE(TempoUguale(Sec(50), gara.piloti[1].tGiriCons));
    EXPECT_EQ(gara.piloti[1].posiz, 1);
    EXPECT_EQ(gara.piloti[0].posiz, 2);
    EXPECT_EQ(gara.piloti[1].distLeader, 0);
    Passa(0, 100000);
    EXPECT_TRUE(TempoUguale(Sec(10), gara.piloti[0].distLeader));
    EXPECT_TRUE(TempoUguale(Sec(10), gara.piloti[0].distPrec));
}

// --- Gaps ---

TEST_F(LapTest, GapsTimeAndLaps) {
    Metti(gara, {{10, 0, 300, 0}, {10, 0, 305.5, 0}, {9, 0, 290, 0}, {8, 0, 299, 0}, {7, 1, 280, 0}});
    core.OrdinaGiri();
    for (int s = 0; s < 5; ++s) core.CalcolaDistacchi(s);
    EXPECT_EQ(gara.piloti[0].distLeader, 0);
    EXPECT_EQ(gara.piloti[0].distPrec, 0);
    EXPECT_TRUE(TempoUguale(Sec(5.5), gara.piloti[1].distLeader));
    EXPECT_TRUE(TempoUguale(Sec(5.5), gara.piloti[1].distPrec));
    EXPECT_EQ(gara.piloti[2].distLeader, 11.0);  // one lap behind
    EXPECT_EQ(gara.piloti[2].distPrec, 11.0);
    EXPECT_EQ(gara.piloti[3].distLeader, 12.0);  // two laps behind
    // 7 + 1 laps: the correction counts; level with slot 3 on laps and ahead on time
    EXPECT_EQ(gara.piloti[4].posiz, 4);
    EXPECT_EQ(gara.piloti[4].distLeader, 12.0);
    EXPECT_EQ(gara.piloti[4].distPrec, 11.0);
    EXPECT_TRUE(TempoUguale(Sec(19), gara.piloti[3].distPrec));
}

TEST_F(LapTest, LeaderChangeMarksTheSlotThatLostIt) {
    Carica(2, Sec(600));
    Avvia();
    Passa(0, 30000);
    EXPECT_EQ(core.slotLeader, 0);
    Passa(1, 31000);
    Passa(1, 59000);  // slot 1: 2 laps, leads
    EXPECT_EQ(gara.piloti[1].posiz, 1);
    EXPECT_TRUE(gara.piloti[0].cambioLeader);
    EXPECT_FALSE(gara.piloti[1].cambioLeader);
    EXPECT_EQ(core.slotLeader, 1);
    Passa(0, 61000);  // slot 0 passes, is behind on time: its mark is cleared
    EXPECT_FALSE(gara.piloti[0].cambioLeader);
    EXPECT_TRUE(TempoUguale(Sec(2), gara.piloti[0].distLeader));
}

TEST_F(LapTest, GapUnchangedWhenDriverAheadHasNoLaps) {
    Metti(gara, {{2, 0, 60, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    core.OrdinaGiri();
    gara.piloti[2].distPrec = 0.25;
    core.CalcolaDistacchi(2);
    EXPECT_EQ(gara.piloti[2].distPrec, 0.25);
}

// --- Projection ---

struct CasoPrevisione {
    double giro;       // seconds per lap
    int giri;
    double tempoGara;  // seconds
    int attesi;
    double tPrevisto;  // seconds
};

class PrevisioneTest : public RaceTest, public ::testing::WithParamInterface<CasoPrevisione> {};

TEST_P(PrevisioneTest, Projection) {
    const CasoPrevisione &c = GetParam();
    Carica(1, Sec(c.tempoGara));
    s_piloti &p = gara.piloti[0];
    p.giri = c.giri;
    for (int k = 0; k < c.giri; ++k) p.tempiGiro[k] = Sec(c.giro);
    core.CalcolaPrevisione(0);
    EXPECT_EQ(p.giriPrevisti, c.attesi);
    EXPECT_TRUE(TempoUguale(Sec(c.tPrevisto), p.tPrevisto));
    EXPECT_EQ(p.posizPrevista, c.attesi > 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Casi, PrevisioneTest,
                         ::testing::Values(CasoPrevisione{30, 3, 300, 10, 300},  // exactly on the line
                                           CasoPrevisione{29, 4, 300, 11, 319},
                                           CasoPrevisione{31.001, 2, 300, 10, 310.01},
                                           CasoPrevisione{30, 3, 0, 0, 0}));  // race by laps

TEST_F(LapTest, ProjectionUsesCorrectedLapsAndRanks) {
    Carica(3, Sec(300));
    gara.piloti[0].giri = 2;
    gara.piloti[0].tempiGiro[0] = gara.piloti[0].tempiGiro[1] = Sec(30);  // 10 laps at 300
    gara.piloti[1].giri = 2;
    gara.piloti[1].corrGiri = 2;  // 60 s over 4 laps: 15 s
    gara.piloti[1].tempiGiro[0] = gara.piloti[1].tempiGiro[1] = Sec(30);
    gara.piloti[2].giri = 1;
    gara.piloti[2].tempiGiro[0] = Sec(29.9);  // 11 laps at 328.9
    for (int s = 0; s < 3; ++s) core.CalcolaPrevisione(s);
    EXPECT_EQ(gara.piloti[1].giriPrevisti, 20);
    EXPECT_EQ(gara.piloti[1].posizPrevista, 1);
    EXPECT_EQ(gara.piloti[2].posizPrevista, 2);
    EXPECT_EQ(gara.piloti[0].posizPrevista, 3);
    EXPECT_EQ(gara.piloti[5].posizPrevista, 0);
}

TEST_F(LapTest, ProjectionKeepsFractionsOfAMillisecond) {
    // 3 laps of 179.999 s: the average ends a third of a millisecond before the race time,
    // so one more lap is projected
    Carica(3, Sec(60));
    s_piloti &a = gara.piloti[0];
    a.giri = 3;
    a.tempiGiro[0] = a.tempiGiro[1] = Sec(60);
    a.tempiGiro[2] = Sec(59.999);
    core.CalcolaPrevisione(0);
    EXPECT_EQ(a.giriPrevisti, 2);
    EXPECT_NEAR(a.tPrevisto * 86400000.0, 2 * 179999.0 / 3, 1e-6);

    // the same projected laps: the smaller time ranks first, even by a third of a millisecond
    gara.tempoGara = Sec(300);
    a.tempiGiro[0] = a.tempiGiro[1] = Sec(30);
    a.tempiGiro[2] = Sec(30.001);  // 10 x 30000.333 ms
    s_piloti &b = gara.piloti[1];
    b.giri = 10;
    for (int k = 0; k < 10; ++k) b.tempiGiro[k] = Sec(k == 0 ? 30.003 : 30);  // 10 x 30000.3 ms
    core.CalcolaPrevisione(0);
    core.CalcolaPrevisione(1);
    ASSERT_EQ(a.giriPrevisti, 10);
    ASSERT_EQ(b.giriPrevisti, 10);
    EXPECT_EQ(b.posizPrevista, 1);
    EXPECT_EQ(a.posizPrevista, 2);
}

// --- Pause time ---

TEST_F(LapTest, TempoPausa) {
    EXPECT_EQ(core.TempoPausa(), 0);
    gara.pausaTotale = 12000;
    EXPECT_TRUE(TempoUguale(Sec(12), core.TempoPausa()));
    gara.pausa = true;
    gara.pausaInizio = int32_t(0xFFFFFC18u);  // the running pause spans the wrap of the tick
    gara.tempoCorrente = 7000;
    EXPECT_TRUE(TempoUguale(Sec(12 + 8.0), core.TempoPausa()));
    gara.pausaTotale = 25 * 3600000;  // hours taken modulo 24
    gara.pausa = false;
    EXPECT_TRUE(TempoUguale(Sec(3600), core.TempoPausa()));
}

}  // namespace
}  // namespace corvane::test
