// Point ranking methods: free and low points per run, EFRA-IFMAR 2015 and powerboat.
#include "tests/manager/rankings/RankFixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Checks the ranking methods by storing results, calling Run and reading the tables it fills.
// Scores per run come from puntiABC, totals and tie-break values from punti, counted runs from
// puntiProva, and the final ranking from classif. Run takes the method, final, category, number of
// runs and number of valid runs; methods with free points also need SetPoints first. Metodi builds
// small cases for single rules, while Meeting adds a fixed three-run event whose expected rankings
// can be compared between methods.
class Metodi : public RankFixture {
protected:
    // One run of one heat finished in this order: the k-th driver has 30 - k laps in 5:00.
    void Places(int heat, int prova, int finale, const std::vector<int> &order) {
        for (size_t k = 0; k < order.size(); ++k) Result(heat, prova, finale, order[k], 30 - static_cast<int>(k), T(5, 0));
    }
    std::vector<int> Drivers(int cat, int n) {
        std::vector<int> v;
        for (int i = 0; i < n; ++i) v.push_back(Driver(QStringLiteral("D%1").arg(i + 1), cat));
        return v;
    }
    // Returns -1 when the driver has no row for the run, so a missing score differs from a score
    // of 0.
    int Score(int id, int prova) {
        const auto r = S().Execute("SELECT punti FROM puntiABC WHERE nomeid = :Pn AND prova = :Pp", {{"Pn", id}, {"Pp", prova}});
        return r.IsEmpty() ? -1 : r.rows[0][0].toInt();
    }
};

// One run: A and B equal, C a lap less.
TEST_F(Metodi, OneRunScores) {
    // A tie is followed differently: in low points C keeps 3, the score of his place, but in free
    // points he takes 20, the entry right after the shared 25. C's 4:00 does not help him because
    // laps come before time.
    struct Case {
        int tipo;
        std::vector<int> table;
        int64_t bTime;
        std::vector<int> want;  // A, B, C
    } cases[] = {
        {1, {}, T(5, 0), {0, 0, 3}},
        {1, {}, T(5, 1), {0, 2, 3}},
        {0, {25, 20, 16}, T(5, 0), {25, 25, 20}},
        {0, {25, 20, 16}, T(5, 1), {25, 20, 16}},
        {2, {}, T(5, 0), {0, 0, 3}},
    };
    for (const auto &c : cases) {
        S().Execute("DELETE FROM gara; DELETE FROM batt; DELETE FROM linkBatt; DELETE FROM nomi;");
        const int cat = Cat("A");
        const int a = Driver("A", cat), b = Driver("B", cat), cc = Driver("C", cat);
        Heat(1, 0, cat, {a, b, cc});
        Result(1, 1, 0, a, 10, T(5, 0));
        Result(1, 1, 0, b, 10, c.bTime);
        Result(1, 1, 0, cc, 9, T(4, 0));
        SetPoints(c.table);
        ASSERT_TRUE(Run(c.tipo, 0, cat, 1, 1));
        EXPECT_EQ((std::vector<int>{Score(a, 1), Score(b, 1), Score(cc, 1)}), c.want) << c.tipo << " " << c.bTime;
        EXPECT_EQ(Order(), (std::vector<int>{a, b, cc}));
    }
}

TEST_F(Metodi, FreePointsShortTableAndNoLaps) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 5);
    Heat(1, 0, cat, d);
    // Four drivers with laps against three table entries: the fourth gets the last entry again,
    // and so does the driver without laps.
    for (int k = 0; k < 4; ++k) Result(1, 1, 0, d[k], 10 - k, T(5, 0));
    Result(1, 1, 0, d[4], 0, 0);
    SetPoints({25, 20, 16});
    ASSERT_TRUE(Run(0, 0, cat, 1, 1));
    EXPECT_EQ((std::vector<int>{Score(d[0], 1), Score(d[1], 1), Score(d[2], 1), Score(d[3], 1), Score(d[4], 1)}),
              (std::vector<int>{25, 20, 16, 16, 16}));
    // a table whose second entry is larger ranks lower first
    SetPoints({1, 2, 3});
    ASSERT_TRUE(Run(0, 0, cat, 1, 1));
    EXPECT_EQ(Order(), (std::vector<int>{d[0], d[1], d[2], d[3], d[4]}));
    EXPECT_EQ(Score(d[0], 1), 1);
}

TEST_F(Metodi, LowPointsNoLapsScoresPresentDrivers) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 12);  // 12 present, 3 in the heat
    Heat(1, 0, cat, {d[0], d[1], d[2]});
    Result(1, 1, 0, d[0], 10, T(5, 0));
    Result(1, 1, 0, d[1], 9, T(5, 0));
    Result(1, 1, 0, d[2], 0, 0);
    ASSERT_TRUE(Run(1, 0, cat, 1, 1));
    // The score is the number of present drivers in the category, not his place or the three
    // drivers of the heat.
    EXPECT_EQ(Score(d[2], 1), 12);
}

TEST_F(Metodi, AbsentRunsAndDiscards) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 7);
    const int x = d[0], late = d[1], gap = d[2];
    Heat(1, 0, cat, d);
    // x: 0, 3, 7 in three runs; `late` misses run 1; `gap` misses run 2
    std::vector<int> r1{x, d[3], d[4], d[5], d[6], gap};
    std::vector<int> r2{d[3], d[4], x, d[5], late, d[6], gap};
    std::vector<int> r3{d[3], d[4], d[5], d[6], late, gap, x};
    // Without a result in run 2 he is absent there; he was last in the list, so nobody else's
    // place changes.
    r2.erase(std::find(r2.begin(), r2.end(), gap));
    Places(1, 1, 0, r1);
    Places(1, 2, 0, r2);
    Places(1, 3, 0, r3);
    ASSERT_TRUE(Run(1, 0, cat, 3, 2));
    EXPECT_EQ(Abc(x), "1:0 2:3 3:7");
    // The two valid runs are the best ones, 0 + 3; the 7 of run 3 becomes the only discard and
    // scarto2 stays 0.
    EXPECT_EQ(PuntiVal(x, "totale").toInt(), 3);
    EXPECT_EQ(PuntiVal(x, "scarto1").toInt(), 7);
    EXPECT_EQ(PuntiVal(x, "scarto2").toInt(), 0);
    // absent in run 1: the non-finisher score of run 1 (7 present drivers); absent in run 2: no row
    EXPECT_EQ(Abc(late), "1:7 2:5 3:5");
    EXPECT_EQ(Abc(gap), "1:6 3:6");
    // Run 2 adds nothing, so both rows he has are counted: 6 + 6.
    EXPECT_EQ(PuntiVal(gap, "totale").toInt(), 12);
    EXPECT_FALSE(Dns(late));

    // method 5: only the best run counts, all three scores break ties
    SetPoints({25, 20, 16, 13, 11, 10, 9});
    ASSERT_TRUE(Run(5, 0, cat, 3, 0));
    EXPECT_EQ(Abc(x), "1:25 2:16 3:9");
    EXPECT_EQ(PuntiVal(x, "totale").toInt(), 25);
    // Here the scarto fields hold all scores in falling order, with the counted 25 among them.
    EXPECT_EQ((std::vector<int>{PuntiVal(x, "scarto1").toInt(), PuntiVal(x, "scarto2").toInt(), PuntiVal(x, "scarto3").toInt()}),
              (std::vector<int>{25, 16, 9}));
}

// Two heats, three runs, one entered driver who never ran, a driver of another category.
class Meeting : public Metodi {
protected:
    void SetUp() override {
        Metodi::SetUp();
        cat = Cat("A");
        other = Cat("B");
        a1 = Driver("A1", cat), a2 = Driver("A2", cat), a3 = Driver("A3", cat);
        b1 = Driver("B1", cat), b2 = Driver("B2", cat), b3 = Driver("B3", cat), dn = Driver("Dn", cat);
        xo = Driver("Xo", other);
        Heat(1, 0, cat, {a1, a2, a3});
        Heat(2, 0, cat, {b1, b2, b3, dn});
        Heat(3, 0, other, {xo});
        struct R {
            int id, heat, giri;
            int64_t ms;
        };
        // One inner list per run. Dn appears in none of them, and a3 has a row without laps in run
        // 3.
        const std::vector<std::vector<R>> runs = {
            {{a1, 1, 10, T(5, 0)}, {a2, 1, 10, T(5, 2)}, {a3, 1, 9, T(5, 1)}, {b1, 2, 10, T(4, 59)}, {b2, 2, 9, T(5, 10)}, {b3, 2, 8, T(5, 0)}},
            {{a1, 1, 9, T(5, 3)}, {a2, 1, 10, T(4, 58)}, {a3, 1, 10, T(5, 5)}, {b1, 2, 10, T(5, 0)}, {b2, 2, 10, T(5, 1)}, {b3, 2, 9, T(5, 0)}},
            {{a1, 1, 10, T(4, 57)}, {a2, 1, 9, T(5, 0)}, {a3, 1, 0, 0}, {b1, 2, 9, T(5, 2)}, {b2, 2, 10, T(5, 4)}, {b3, 2, 10, T(5, 3)}},
        };
        for (size_t r = 0; r < runs.size(); ++r) {
            for (const R &x : runs[r]) Result(x.heat, static_cast<int>(r) + 1, 0, x.id, x.giri, x.ms);
            // Xo would win each run with 12 laps in 4:00, so a ranking of category A that let him
            // in would shift all its places.
            Result(3, static_cast<int>(r) + 1, 0, xo, 12, T(4, 0));
        }
    }
    // Stored rows of the key: nomeid, posiz, punti, giri, tempo (ms), flDNS.
    std::vector<std::vector<qint64>> Stored(int tipo, int prove, int valide, int giricons = 0) {
        std::vector<std::vector<qint64>> out;
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and this function
        // has to return the rows.
        EXPECT_TRUE(dm->TrovaClassifica({cat, 0, prove, valide, giricons, tipo}));
        for (auto &q = dm->Q_classif; !q.Eof(); q.Next())
            out.push_back({q.FieldByName("nomeid").AsInteger(), q.FieldByName("posiz").AsInteger(), q.FieldByName("punti").AsInteger(),
                           q.FieldByName("giri").AsInteger(), ToMs(q.FieldByName("tempo").AsFloat()), q.FieldByName("flDNS").AsBoolean()});
        return out;
    }
    int cat = 0, other = 0, a1 = 0, a2 = 0, a3 = 0, b1 = 0, b2 = 0, b3 = 0, dn = 0, xo = 0;
};

TEST_F(Meeting, LowPoints) {
    ASSERT_TRUE(Run(1, 0, cat, 3, 2));
    // Discards break equal totals: b1 and a1 both have 0 + 2, and b1's discard 5 beats a1's 6
    // although a1 has the faster run. Dn has only the 7 of run 1 and no discard, so he comes ahead
    // of b3 with 2 + 5 and discard 6. Laps and time are those of the best run.
    EXPECT_EQ(Stored(1, 3, 2), (std::vector<std::vector<qint64>>{
                                   {b1, 1, 2, 10, T(4, 59), 0},
                                   {a1, 2, 2, 10, T(4, 57), 0},
                                   {a2, 3, 3, 10, T(4, 58), 0},
                                   {b2, 4, 6, 10, T(5, 1), 0},
                                   {dn, 5, 7, 0, 0, 1},
                                   {b3, 6, 7, 10, T(5, 3), 0},
                                   {a3, 7, 8, 10, T(5, 5), 0},
                               }));
    // Run 3 without laps scores 7, the number of present drivers, dn included.
    EXPECT_EQ(Abc(a3), "1:4 2:4 3:7");
    EXPECT_EQ(PuntiVal(a3, "scarto1").toInt(), 7);
    EXPECT_EQ(PuntiVal(b1, "scarto1").toInt(), 5);
    // The value follows the order in which the drivers were entered in heat 2: b3 third, dn
    // fourth.
    EXPECT_EQ(PuntiVal(dn, "nGara").toInt(), 4);
    EXPECT_EQ(PuntiVal(b3, "nGara").toInt(), 3);
    // puntiProva: his runs in the order counted
    EXPECT_EQ(ProvaRows(a1), QStringLiteral("3:0:10:%1 1:2:10:%2 2:6:9:%3").arg(T(4, 57)).arg(T(5, 0)).arg(T(5, 3)));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM classProva"), Count("SELECT COUNT(*) FROM puntiProva"));
    EXPECT_FALSE(Dns(a3));
    EXPECT_TRUE(Dns(dn));
}

TEST_F(Meeting, Efra2015) {
    ASSERT_TRUE(Run(2, 0, cat, 3, 2));
    // Unlike in low points, the discarded run does not separate a1 and b1. Both count 0 and 2, and
    // a1 leads with his better run of 4:57 against 4:59. In the same way b3, with a 2 as his best
    // score, now stands ahead of dn.
    EXPECT_EQ(Order(), (std::vector<int>{a1, b1, a2, b2, b3, dn, a3}));
    EXPECT_EQ(Abc(a3), "1:4 2:4 3:6");  // 6 drivers ranked in run 3
    EXPECT_EQ(PuntiVal(a1, "totale").toInt(), 2);
    // For this method scarto1 and scarto2 hold the scores of the counted runs, best first, not the
    // discards.
    EXPECT_EQ(PuntiVal(a1, "scarto1").toInt(), 0);
    EXPECT_EQ(PuntiVal(a1, "scarto2").toInt(), 2);
    // The laps and time come from his second counted run, run 1 with 10 laps in 5:00.
    EXPECT_EQ(PuntiVal(a1, "giriScarto1").toInt(), 10);
    EXPECT_EQ(PuntiMs(a1, "tempoScarto1"), T(5, 0));
    EXPECT_EQ(PuntiVal(a3, "giriScarto1").toInt(), 9);  // his second counted run is run 1
    // Dn has no second counted run, so the field is null rather than 0.
    EXPECT_TRUE(PuntiVal(dn, "giriScarto1").isNull());
    // valide 1: the second-run tie-break stays empty
    ASSERT_TRUE(Run(2, 0, cat, 3, 1));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM punti WHERE giriScarto1 IS NOT NULL OR tempoScarto1 IS NOT NULL"), 0);
}

TEST_F(Meeting, FreePoints) {
    SetPoints({25, 20, 16, 13, 11, 10, 9});
    ASSERT_TRUE(Run(0, 0, cat, 3, 2));
    // b1 and a1 both reach 25 + 20 = 45. With points where more is better, the higher discard
    // wins, 11 against 10.
    EXPECT_EQ(Order(), (std::vector<int>{b1, a1, a2, b2, b3, a3, dn}));
    EXPECT_EQ(Abc(dn), "1:9");
    EXPECT_EQ(Abc(a3), "1:13 2:13 3:9");
    EXPECT_EQ(PuntiVal(b1, "totale").toInt(), 45);
    EXPECT_EQ(PuntiVal(b1, "scarto1").toInt(), 11);
    EXPECT_EQ(PuntiVal(a1, "scarto1").toInt(), 10);
    EXPECT_EQ(Stored(0, 3, 2).size(), 7u);
}

TEST_F(Meeting, BestRunAndSumOfRuns) {
    ASSERT_TRUE(Run(3, 0, cat, 3));
    // Only laps and time of the best run decide, so the points stay 0, and the ranking is stored
    // with 0 valid runs.
    EXPECT_EQ(Stored(3, 3, 0), (std::vector<std::vector<qint64>>{
                                   {a1, 1, 0, 10, T(4, 57), 0},
                                   {a2, 2, 0, 10, T(4, 58), 0},
                                   {b1, 3, 0, 10, T(4, 59), 0},
                                   {b2, 4, 0, 10, T(5, 1), 0},
                                   {b3, 5, 0, 10, T(5, 3), 0},
                                   {a3, 6, 0, 10, T(5, 5), 0},
                                   {dn, 7, 0, 0, 0, 1},
                               }));
    EXPECT_EQ(ProvaRows(dn), "0:0:0:0");
    ASSERT_TRUE(Run(7, 0, cat, 3, 2));
    // Laps and times of the two best runs are added: a1 has 10 + 10 laps and 4:57 + 5:00 = 9:57.
    // b3 is faster than b2 with 10:03 but stands behind him with 19 laps against 20.
    EXPECT_EQ(Stored(7, 3, 2), (std::vector<std::vector<qint64>>{
                                   {a1, 1, 0, 20, T(9, 57), 0},
                                   {b1, 2, 0, 20, T(9, 59), 0},
                                   {a2, 3, 0, 20, T(10, 0), 0},
                                   {b2, 4, 0, 20, T(10, 5), 0},
                                   {b3, 5, 0, 19, T(10, 3), 0},
                                   {a3, 6, 0, 19, T(10, 6), 0},
                                   {dn, 7, 0, 0, 0, 1},
                               }));
    EXPECT_EQ(PuntiVal(b3, "nGara").toInt(), 3);
}

TEST_F(Meeting, AllCategoriesListEnteredDrivers) {
    // Category 0 ranks all categories together, which adds xo to the seven drivers of A.
    ASSERT_TRUE(Run(1, 0, 0, 3, 2));
    const auto o = Order();
    EXPECT_EQ(o.size(), 8u);
    EXPECT_NE(std::find(o.begin(), o.end(), dn), o.end());
    EXPECT_EQ(o.front(), xo);
    EXPECT_EQ(Abc(dn), "1:8");  // 8 present drivers of all categories
}

TEST_F(Metodi, EfraTiesAndNoLapScore) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 8);
    Heat(1, 0, cat, d);
    // run of 8 ranked drivers, two without laps: they score 8
    for (int k = 0; k < 6; ++k) Result(1, 1, 0, d[k], 20 - k, T(5, 0));
    Result(1, 1, 0, d[6], 0, 0);
    Result(1, 1, 0, d[7], 0, T(0, 12));
    ASSERT_TRUE(Run(2, 0, cat, 1, 1));
    // Both get 8, the number of drivers ranked in the run, although one of them has a time and
    // they hold different places.
    EXPECT_EQ(Score(d[6], 1), 8);
    EXPECT_EQ(Score(d[7], 1), 8);

    // (0, 5) ranks ahead of (2, 3)
    S().Execute("DELETE FROM gara");
    const int p = d[0], q = d[1];
    Places(1, 1, 0, {p, q, d[2], d[3], d[4], d[5]});
    Places(1, 2, 0, {d[2], d[3], q, d[4], p, d[5]});
    ASSERT_TRUE(Run(2, 0, cat, 2, 2));
    // p scores 0 and then 5 for fifth place, q scores 2 and then 3. The equal totals are split by
    // the best single score, 0 before 2.
    EXPECT_EQ(PuntiVal(p, "totale").toInt(), 5);
    EXPECT_EQ(PuntiVal(q, "totale").toInt(), 5);
    const auto o = Order();
    EXPECT_LT(std::find(o.begin(), o.end(), p) - o.begin(), std::find(o.begin(), o.end(), q) - o.begin());
}

TEST_F(Metodi, Powerboat) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 6);
    Heat(1, 0, cat, d);
    SetPoints({400, 300, 225});
    const double overLaps = 10.0;  // a race over 10 laps
    Result(1, 1, 0, d[0], Res{10, T(5, 0), 1, overLaps});
    Result(1, 1, 0, d[1], Res{8, T(5, 30), 2, overLaps});
    Result(1, 1, 0, d[2], Res{0, 0, 3, overLaps});
    Result(1, 1, 0, d[3], Res{0, T(0, 12), 4, overLaps});
    Result(1, 1, 0, d[4], Res{10, T(5, 40), 5, overLaps});
    Result(1, 1, 0, d[5], Res{10, T(5, 50), 0, overLaps});  // place 0 with laps
    ASSERT_TRUE(Run(10, 0, cat, 1, 1));
    // Eight of the ten laps give 25 in spite of place 2, and so does a time without laps; no laps
    // and no time give 0. Place 5 lies beyond the table and takes its last entry, as does place 0
    // with laps.
    EXPECT_EQ((std::vector<int>{Score(d[0], 1), Score(d[1], 1), Score(d[2], 1), Score(d[3], 1), Score(d[4], 1), Score(d[5], 1)}),
              (std::vector<int>{400, 25, 0, 25, 225, 225}));
    // a race over a time: laps do not matter; method 11 gives a time without laps its place
    S().Execute("UPDATE gara SET durata = 0.003");
    ASSERT_TRUE(Run(11, 0, cat, 1, 1));
    // The driver with 8 laps now gets the 300 of his place 2, and place 4 falls back on the last
    // entry, 225.
    EXPECT_EQ((std::vector<int>{Score(d[0], 1), Score(d[1], 1), Score(d[2], 1), Score(d[3], 1)}),
              (std::vector<int>{400, 300, 0, 225}));
}

TEST_F(Metodi, PowerboatTotalsDiscardsAndTies) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 3);
    const int never = Driver("Never", cat);
    Heat(1, 0, cat, {d[0], d[1], d[2], never});
    SetPoints({10, 8, 6, 4});
    // four runs, two valid
    const std::vector<std::vector<int>> places = {{1, 2, 3}, {2, 1, 3}, {3, 3, 1}, {1, 3, 2}};
    // Each inner list of places belongs to one run and gives the places of d0, d1 and d2. Their
    // times differ by one second per run, so d1 totals 20:04 and d2 20:08.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k) Result(1, r + 1, 0, d[k], Res{10, T(5, k), places[r][k]});
    ASSERT_TRUE(Run(10, 0, cat, 4, 2));
    // d0: 10, 8, 6, 10 -> 20, discards 8, 6; d1: 8, 10, 6, 6 -> 18; d2: 6, 6, 10, 8 -> 18, discards 6, 6 vs d1's 6, 6
    EXPECT_EQ(PuntiVal(d[0], "totale").toInt(), 20);
    EXPECT_EQ(PuntiVal(d[0], "scarto1").toInt(), 8);
    EXPECT_EQ(PuntiVal(d[0], "scarto2").toInt(), 6);
    EXPECT_EQ(PuntiVal(d[0], "scarto3").toInt(), 0);
    // Laps and time add up all four runs, the discarded ones too: 4 * 10 = 40.
    EXPECT_EQ(PuntiVal(d[0], "giri").toInt(), 40);
    EXPECT_EQ(PuntiMs(d[0], "tempo"), 4 * T(5, 0));
    // d1 and d2 equal in total and discards and laps: less time wins
    EXPECT_EQ(Order(), (std::vector<int>{d[0], d[1], d[2], never}));
    EXPECT_EQ(PuntiVal(never, "totale").toInt(), 0);
    EXPECT_TRUE(Dns(never));
    // ProvaRows separates its rows with blanks, so this counts them: all four runs are listed, not
    // only the two valid ones.
    EXPECT_EQ(ProvaRows(d[0]).count(' ') + 1, 4);
}

TEST_F(Metodi, PracticeRunsNotEnabledAndDnsFromAnyRun) {
    const int cat = Cat("A");
    const auto d = Drivers(cat, 3);
    Heat(1, 2, cat, d);
    // The times rotate from run to run, and run 2 is stored as not enabled. d[0] has 5:01, 5:02
    // and 5:00, which makes him second, third and first, or 2, 3 and 0 points.
    for (int r = 1; r <= 3; ++r)
        for (int k = 0; k < 3; ++k) Result(1, r, 2, d[k], Res{10, T(5, (k + r) % 3), 0, 0, "", r != 2});
    // runs 1 and 3 are read
    ASSERT_TRUE(Run(1, 2, cat, 3, 2));
    EXPECT_EQ(Abc(d[0]), "1:2 3:0");
    // only-run mode on run 2 reads it though it is not enabled
    ASSERT_TRUE(Run(1, 2, cat, 2, 1, 0, true));
    EXPECT_EQ(Abc(d[0]), "2:3");
    // A ranking of a single run is stored under the negative run number, which keeps it apart from
    // one over two runs.
    EXPECT_TRUE(dm->TrovaClassifica({cat, 2, -2, 1, 0, 1}));

    // a result only in run 5 while n = 3: not flagged, not counted
    const int late = Driver("Late", cat);
    Heat(2, 0, cat, {late, d[0]});
    Result(2, 1, 0, d[0], 10, T(5, 0));
    Result(2, 5, 0, late, 10, T(5, 0));
    ASSERT_TRUE(Run(1, 0, cat, 3, 1));
    EXPECT_FALSE(Dns(late));
    // Four drivers are present by now, hence the score 4.
    EXPECT_EQ(Abc(late), "1:4");  // the zero row of run 1 only
    // His practice results belong to another final value and do not count as a start here.
    EXPECT_TRUE(Dns(d[1]));  // no heat result at all
}

}  // namespace
