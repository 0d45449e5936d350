// Plain rules of the ranking windows: heat groups, typed lap times, the graph's statistics.
#include "manager/rankings/Gruppi.h"
#include "manager/rankings/TempiGiri.h"
#include "tests/manager/rankings/RankFixture.h"

using namespace corvane;
using namespace corvane::manager;
using namespace corvane::test;

namespace {

TEST(Gruppi, DragClickAndShift) {
    std::vector<int> f(23, 0);
    ASSERT_TRUE(TrascinaGruppi(f, 10));
    EXPECT_EQ(DimensioniGruppi(f), (std::vector<int>{10, 10, 3}));
    EXPECT_EQ(f[0], 1);
    EXPECT_EQ(f[10], 0);
    auto g = f;
    InvertiGruppo(g, 10);
    EXPECT_EQ(DimensioniGruppi(g), (std::vector<int>{9, 11, 3}));
    auto h = f;
    SpostaTagliSu(h);
    EXPECT_EQ(DimensioniGruppi(h), (std::vector<int>{9, 10, 4}));
    auto k = f;
    SpostaTagliGiu(k);
    EXPECT_EQ(DimensioniGruppi(k), (std::vector<int>{11, 10, 2}));
    EXPECT_FALSE(TrascinaGruppi(f, 21));
    EXPECT_EQ(DimensioniGruppi(f), (std::vector<int>{10, 10, 3}));
    EXPECT_TRUE(DimensioniGruppi({}).empty());
}

TEST(TempiGiri, TypedLapTimes) {
    struct Case {
        const char *typed;
        int64_t want;  // -1 refused
    } cases[] = {{"12.5", 12500}, {"12.05", 12050}, {"12.050", 12050}, {"1:02.345", 62345}, {"12", 12000},
                 {"0:61.000", -1}, {"1.2345", -1}, {"1:00:02.5", 3602500}, {"", -1}, {"a.5", -1}, {"1..2", -1}};
    for (const auto &c : cases) {
        const auto t = TestoInTempoGiro(QString::fromLatin1(c.typed));
        EXPECT_EQ(t ? *t : -1, c.want) << c.typed;
    }
}

TEST(TempiGiri, GraphStatistics) {
    // a grid-started final, primoMeglio off: lap 1 is not the best lap but counts in the mean
    std::vector<PuntoGiro> p{{1, 1, 20000}, {1, 2, 21000}, {1, 3, 22000}};
    StatisticheGiri st = CalcolaStatistiche(p, false, 1);
    ASSERT_TRUE(st.valide);
    EXPECT_EQ(st.Annotazione(), "Min: 21.000 - Max: 22.000\nMed: 21.000");
    EXPECT_DOUBLE_EQ(st.bandaDa, 42000);
    EXPECT_DOUBLE_EQ(st.bandaA, 43000);
    EXPECT_EQ(st.indiceMigliore, 1);
    EXPECT_EQ(st.indicePeggiore, 2);
    // primoMeglio on, or a heat or practice: lap 1 counts
    EXPECT_EQ(CalcolaStatistiche(p, true, 1).migliore, 20000);
    EXPECT_EQ(CalcolaStatistiche(p, false, 0).migliore, 20000);
    EXPECT_EQ(CalcolaStatistiche(p, false, 2).migliore, 20000);
    // one lap: its own mean and deviation
    st = CalcolaStatistiche({{1, 2, 30000}}, false, 0);
    EXPECT_DOUBLE_EQ(st.media, 30000);
    EXPECT_DOUBLE_EQ(st.deviazione, 30000);
    // slow laps (over 1.2 times the best) stay out of the mean
    st = CalcolaStatistiche({{1, 2, 30000}, {1, 3, 31000}, {1, 4, 60000}}, false, 0);
    EXPECT_DOUBLE_EQ(st.media, 30500);
    EXPECT_EQ(st.peggiore, 60000);
    EXPECT_FALSE(CalcolaStatistiche({}, false, 1).valide);
}

TEST(TempiGiri, BestLapOfATwoRunFinalLeavesOutOnlyTheFirstPoint) {
    // run 1: 18, 21, 22 s; run 2: 19, 23, 24 s
    const std::vector<PuntoGiro> p{{1, 1, 18000}, {1, 2, 21000}, {1, 3, 22000}, {2, 1, 19000}, {2, 2, 23000}, {2, 3, 24000}};
    // a final without primoMeglio: the first point goes, lap 1 of run 2 is the best
    StatisticheGiri st = CalcolaStatistiche(p, false, 1);
    ASSERT_TRUE(st.valide);
    EXPECT_EQ(st.migliore, 19000);
    EXPECT_EQ(st.indiceMigliore, 3);
    // the first point still counts among the laps under 1.2 x best (18, 21, 22 and 19 s)
    EXPECT_DOUBLE_EQ(st.media, 20000);
    EXPECT_EQ(st.Annotazione(), "Min: 19.000 - Max: 24.000\nMed: 20.000");
    // with primoMeglio, or in a heat, the first point is the best
    for (const auto &[primoMeglio, finale] : {std::pair{true, 1}, std::pair{false, 0}}) {
        st = CalcolaStatistiche(p, primoMeglio, finale);
        EXPECT_EQ(st.migliore, 18000) << primoMeglio << finale;
        EXPECT_EQ(st.indiceMigliore, 0) << primoMeglio << finale;
    }
}

class MiglioriGiriDb : public RankFixture {};

TEST_F(MiglioriGiriDb, BestLapOfEachRun) {
    const int cat = Cat("A");
    const int a = Driver("A", cat);
    Heat(1, 0, cat, {a});
    S().Execute("INSERT INTO gara (batteria, prova, finale, nomeid, typStart) VALUES (1, 1, 0, :Pa, 0), (1, 2, 0, :Pa, 1)", {{"Pa", a}});
    Laps(1, 1, 0, a, {T(0, 20), T(0, 25), T(0, 24)});
    Laps(1, 2, 0, a, {T(0, 19), T(0, 25), T(0, 25)});
    auto m = MiglioriGiri(S(), a, false);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].tempo, T(0, 24));
    EXPECT_EQ(m[0].nGiro, 3);
    EXPECT_EQ(m[1].tempo, T(0, 19));  // start kind 1: lap 1 counts
    EXPECT_EQ(MiglioriGiri(S(), a, true)[0].nGiro, 1);
}

}  // namespace
