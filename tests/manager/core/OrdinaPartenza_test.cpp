// Start order of a run in both programs' forms.
#include "tests/manager/core/DbFixture.h"

#include "manager/core/db/OrdinaPartenza.h"
#include "platform/db/Schema.h"

using namespace corvane;
using namespace corvane::test;

namespace {

using Lista = std::array<int, 20>;

double Sec(double s) { return s / 86400.0; }

// The helpers write heats, results and laps straight into the database, then run either form of
// the start order on heat 1. The two forms answer in inverse shapes: Manager gives the place that
// starts at each position, Time gives the start position of each slot.
class StartOrderTest : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // database that did not start.
        ASSERT_TRUE(Start());
    }
    // Driver id of place p in heat 1 is 10 + p.
    void Heat(std::initializer_list<int> places, int num = 1, int finale = 0, int nFinale = 0, int cat = 1) {
        // The heat row carries nFinale while the link rows carry only finale, so a final needs
        // both arguments set consistently.
        S().Execute("INSERT INTO batt (num, finale, cat, nFinale, descriz) VALUES (:n, :f, :c, :l, 'B')",
                    {{"n", num}, {"f", finale}, {"c", cat}, {"l", nFinale}});
        for (int p : places) {
            // The driver goes in with the heat's category. INSERT OR IGNORE lets a row that
            // clashes with an existing driver be skipped instead of failing, and the existing row
            // then keeps its category and presence.
            Driver(10 + p, cat);
            S().Execute("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:b, :f, :p, :i)",
                        {{"b", num}, {"f", finale}, {"p", p}, {"i", 10 + p}});
        }
    }
    void Driver(int id, int cat, bool pres = true) {
        S().Execute("INSERT OR IGNORE INTO nomi (idx, cognome, cat, pres) VALUES (:i, 'D', :c, :p)",
                    {{"i", id}, {"c", cat}, {"p", pres}});
    }
    // Laps and time go into both the plain and the CC columns with equal values, so the expected
    // orders do not depend on which pair is read.
    void Result(int nomeid, int prova, int giri, double secondi, int batteria = 1, int finale = 0, bool flClass = true) {
        S().Execute("INSERT INTO gara (batteria, prova, finale, nomeid, giri, giriCC, tTotale, tTotaleCC, flClass) "
                    "VALUES (:b, :p, :f, :n, :g, :g, :t, :t, :fc)",
                    {{"b", batteria}, {"p", prova}, {"f", finale}, {"n", nomeid}, {"g", giri}, {"t", Sec(secondi)}, {"fc", flClass}});
    }
    // Laps are numbered from 1 in list order, which decides which laps are neighbours and can form
    // a pair. No gara row is written, so a driver can have laps without a result.
    void Laps(int id, int prova, std::initializer_list<double> secondi, int batteria = 1, int finale = 0) {
        int n = 0;
        for (double s : secondi)
            S().Execute("INSERT INTO giri (batteria, prova, finale, nGiro, idxPilota, tempo) VALUES (:b, :p, :f, :n, :i, :t)",
                        {{"b", batteria}, {"p", prova}, {"f", finale}, {"n", ++n}, {"i", id}, {"t", Sec(s)}});
    }
    // Prefilling with -1 exposes any element the call leaves unwritten. The helper's arguments are
    // ordered differently from the request, which takes heat, nFinale, category, finale, run and
    // mode.
    Lista Manager(int startOrder, int prova, int nFinale = 0, int finale = 0, int cat = 1) {
        Lista l;
        l.fill(-1);
        OrdinaPartenzaManager(S(), l, {1, nFinale, cat, finale, prova, startOrder});
        return l;
    }
    // Slots filled from the heat's places (slot k holds place k + 1); positions start at 99.
    std::array<StartSlot, 20> Time(int startOrder, int prova, int nFinale = 0, int finale = 0, int cat = 1) {
        std::array<StartSlot, 20> posti{};
        const db::Result r = S().Execute("SELECT nPilota, idPilota FROM linkBatt WHERE batteria = 1 AND finale = :f", {{"f", finale}});
        // Places count from 1 and slots from 0, so place 5 lands in slot 4. A place outside 1 to
        // 20 would index past the array.
        for (const auto &row : r.rows) posti[static_cast<size_t>(row[0].toInt() - 1)].idPilota = row[1].toInt();
        // 99 is no valid position, so a test can tell positions that were left alone from
        // positions that were written.
        for (auto &s : posti) s.posiz = 99;
        OrdinaPartenzaTime(S(), posti, {1, nFinale, cat, finale, prova, startOrder});
        return posti;
    }
    // The rest of the list is zero, so comparing with L also checks that the tail was cleared:
    // L({5, 7}) is 5, 7 and eighteen zeros. More than 20 values would overrun the array.
    static Lista L(std::initializer_list<int> head) {
        Lista l{};
        size_t i = 0;
        for (int v : head) l[i++] = v;
        return l;
    }
    static Lista Identity() {
        Lista l;
        for (int i = 0; i < 20; ++i) l[static_cast<size_t>(i)] = i + 1;
        return l;
    }
    static std::vector<int> Orders(const std::array<StartSlot, 20> &s) {
        std::vector<int> v;
        for (const auto &x : s) v.push_back(x.ordPartenza);
        return v;
    }
    static std::vector<int> Positions(const std::array<StartSlot, 20> &s) {
        std::vector<int> v;
        for (const auto &x : s) v.push_back(x.posiz);
        return v;
    }
    static std::vector<int> Seq(std::initializer_list<int> head) {
        std::vector<int> v(head);
        return v;
    }
    // Both ends are included, so Range(9, 20) gives the twelve values for the slots after an
    // eight-driver heat.
    static std::vector<int> Range(int from, int to) {
        std::vector<int> v;
        for (int i = from; i <= to; ++i) v.push_back(i);
        return v;
    }
    static std::vector<int> Cat(std::vector<int> a, const std::vector<int> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // Heat of 8 drivers; 6 of them have a result in run 1.
    void EightWithSixResults() {
        // More laps rank first and the shorter time breaks ties, which gives places 5, 7, 3, 8, 1,
        // 2. Place 2 has the shortest time but the fewest laps, so it comes last. Places 4 and 6
        // stay without a result.
        Heat({1, 2, 3, 4, 5, 6, 7, 8});
        Result(13, 1, 12, 300);  // place 3
        Result(17, 1, 12, 290);  // place 7, same laps, shorter time
        Result(11, 1, 11, 280);  // place 1
        Result(15, 1, 13, 310);  // place 5, most laps
        Result(12, 1, 10, 200);  // place 2
        Result(18, 1, 11, 250);  // place 8, before place 1 on time
    }
};

TEST_F(StartOrderTest, FirstRunAndFinalsKeepThePlaceOrder) {
    EightWithSixResults();
    // Mode 2 is left out because in run 1 it ranks by practice laps instead of keeping the place
    // order.
    for (int mode : {0, 1, 3}) {
        EXPECT_EQ(Manager(mode, 1), Identity()) << mode;
        EXPECT_EQ(Orders(Time(mode, 1)), Range(1, 20)) << mode;
        EXPECT_EQ(Positions(Time(mode, 1)), std::vector<int>(20, 99)) << mode;  // positions untouched
    }
    for (int mode : {0, 1, 2, 3}) {
        EXPECT_EQ(Manager(mode, 3, 1, 1), Identity()) << mode;
        EXPECT_EQ(Manager(mode, 0), Identity()) << mode;
    }
    // A mode outside the known ones falls back to the place order, even in a run that has earlier
    // results.
    EXPECT_EQ(Manager(7, 2), Identity());
    EXPECT_EQ(Orders(Time(7, 2)), Range(1, 20));
}

TEST_F(StartOrderTest, PreviousRunManagerListsOnlyTheDriversWithAResult) {
    EightWithSixResults();
    EXPECT_EQ(Manager(1, 2), L({5, 7, 3, 8, 1, 2}));
}

TEST_F(StartOrderTest, PreviousRunTimingPutsTheOthersAfterInSlotOrder) {
    EightWithSixResults();
    const auto s = Time(1, 2);
    // slot of place p gets its rank; places 4 and 6 follow, then the empty posti
    EXPECT_EQ(Orders(s), Cat(Seq({5, 6, 3, 7, 1, 8, 2, 4}), Range(9, 20)));
    // When a ranking is applied, the 99s are replaced as well and position equals start order.
    EXPECT_EQ(Positions(s), Orders(s));
}

TEST_F(StartOrderTest, AllRunsTakeEachDriversBestRun) {
    EightWithSixResults();
    Result(12, 2, 14, 330);  // place 2 best of all in run 2
    Result(15, 2, 9, 100);   // place 5 worse in run 2: his run 1 counts
    // Run 2 gives place 2 14 laps, ahead of the 13 that place 5 made in run 1; the other four keep
    // their run 1 ranking behind them.
    EXPECT_EQ(Manager(3, 3), L({2, 5, 7, 3, 8, 1}));
    EXPECT_EQ(Manager(1, 3), L({2, 5}));  // only run 2
    EXPECT_EQ(Orders(Time(3, 3)), Cat(Seq({6, 1, 4, 7, 2, 8, 3, 5}), Range(9, 20)));
}

TEST_F(StartOrderTest, AbsentDriversAndOtherHeatsDoNotCount) {
    EightWithSixResults();
    S().Execute("UPDATE nomi SET pres = false WHERE idx = 15");
    // Driver 16 sits in heat 1 without a result there, so his 30 laps would put place 6 first if
    // the heat were not checked.
    Result(16, 1, 30, 100, 2);  // another heat
    Result(14, 1, 30, 100, 1, 2);  // practice with the same number
    EXPECT_EQ(Manager(1, 2), L({7, 3, 8, 1, 2}));
}

TEST_F(StartOrderTest, SuperpoleGoesInReversePlaceOrder) {
    // An nFinale of -1 is what selects the superpole order.
    Heat({1, 2, 5}, 1, 1, -1);
    Lista l;
    l.fill(-1);
    OrdinaPartenzaManager(S(), l, {1, -1, 1, 1, 1, 1});
    Lista expect = L({5, 2, 1});
    // The filler continues from the largest place, not from the count of drivers: after 5 comes 6
    // at index 3 and 22 at index 19. Values can therefore exceed 20, and the unused places 3 and 4
    // never appear.
    for (int i = 3; i < 20; ++i) expect[static_cast<size_t>(i)] = i + 3;  // 6, 7 ... 22
    EXPECT_EQ(l, expect);
    EXPECT_EQ(l.back(), 22);
    // whatever the run and mode
    l.fill(-1);
    OrdinaPartenzaManager(S(), l, {1, -1, 1, 1, 0, 2});
    EXPECT_EQ(l, expect);
    const auto s = Time(0, 1, -1, 1);
    // slot 4 (place 5) first, slot 1 second, slot 0 third, then the rest in slot order
    EXPECT_EQ(Orders(s), Cat(Seq({3, 2, 4, 5, 1}), Range(6, 20)));
    EXPECT_EQ(Positions(s), Orders(s));
}

TEST_F(StartOrderTest, EntryOrderManagerFillsAfterTheLargestPlace) {
    Heat({1, 2, 5});
    Lista expect = L({1, 2, 5});
    // Same filler rule as in the superpole, but with the drivers in ascending place order: 1, 2,
    // 5, 6 and so on up to 22.
    for (int i = 3; i < 20; ++i) expect[static_cast<size_t>(i)] = i + 3;
    EXPECT_EQ(Manager(0, 2), expect);
    const auto s = Time(0, 2);  // the timing program keeps the identity
    EXPECT_EQ(Orders(s), Range(1, 20));
    EXPECT_EQ(Positions(s), std::vector<int>(20, 99));
}

TEST_F(StartOrderTest, BestTwoLapsWithALoneLastLapAfterEveryPair) {
    Heat({1, 2, 3, 4});
    Laps(11, 1, {30.0});              // a lone lap: 30 s + 2 h
    Laps(12, 1, {40, 41, 39});        // pairs 81, 80, then 39 + 2 h
    Laps(13, 1, {35, 50, 36});        // pairs 85, 86
    Laps(14, 1, {0, 0});              // no valid lap
    // The best values are 80 s for place 2, 85 s for place 3 and 30 s plus two hours for place 1.
    // Without the two hours the lone lap would win. Place 4 has no valid lap but is still listed,
    // last.
    EXPECT_EQ(Manager(2, 2), L({2, 3, 1, 4}));
    const db::Result w = S().Execute("SELECT nomeid, tempo, giri FROM puntiABC ORDER BY nomeid, giri");
    // One row per valid lap: one for driver 11, three each for drivers 12 and 13, none for driver
    // 14. The assertion is fatal because the checks below index into these rows.
    ASSERT_EQ(w.rows.size(), 7u);
    EXPECT_EQ(w.rows[0][0].toInt(), 11);
    EXPECT_NEAR(w.rows[0][1].toDouble(), Sec(30) + 2.0 / 24, 1e-12);
    EXPECT_EQ(w.rows[0][2].toInt(), 1);
    EXPECT_NEAR(w.rows[2][1].toDouble(), Sec(80), 1e-12);  // driver 12, laps 2 + 3
    EXPECT_EQ(w.rows[3][2].toInt(), 3);
    EXPECT_NEAR(w.rows[3][1].toDouble(), Sec(39) + 2.0 / 24, 1e-12);
    const auto s = Time(2, 2);
    EXPECT_EQ(Orders(s), Cat(Seq({3, 1, 2, 4}), Range(5, 20)));
    EXPECT_EQ(Positions(s), Orders(s));
    // The timing form fills its own work table, puntiTime, while the manager form fills puntiABC.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM puntiTime"), 7);
    // computed again, the work tables are replaced, not added to
    Manager(2, 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM puntiABC"), 7);
}

TEST_F(StartOrderTest, BestTwoLapsOfTheFirstRunComeFromTheLastPractice) {
    Heat({1, 2, 3});
    Driver(30, 2);  // another category
    Result(11, 1, 5, 100, 7, 2);
    Result(11, 2, 5, 100, 7, 2);
    // With run 3 excluded, run 2 is the latest practice run that counts, and its laps are taken
    // from practice heats 7 and 8 alike.
    Result(11, 3, 5, 100, 7, 2, false);  // run 3 does not count for rankings
    Laps(11, 2, {50, 50}, 7, 2);         // practice 7, run 2
    Laps(12, 2, {40, 40}, 8, 2);         // practice 8, same run number
    Laps(13, 1, {10, 10}, 7, 2);         // an earlier run: not used
    Laps(13, 3, {10, 10}, 7, 2);         // a run that does not count
    Laps(30, 2, {1, 1}, 7, 2);           // other category
    // Place 2 has a pair of 80 s and place 1 one of 100 s. Driver 13's pairs of 20 s would put him
    // first if run 1 or run 3 were used; without laps in run 2 he comes last.
    EXPECT_EQ(Manager(2, 1), L({2, 1, 3}));
    EXPECT_EQ(Orders(Time(2, 1)), Cat(Seq({2, 1, 3}), Range(4, 20)));
}

TEST_F(StartOrderTest, BestTwoLapsWithoutLapsKeepTheIdentity) {
    Heat({1, 2, 3});
    EXPECT_EQ(Manager(2, 2), Identity());
    const auto s = Time(2, 2);
    EXPECT_EQ(Orders(s), Range(1, 20));
    EXPECT_EQ(Positions(s), std::vector<int>(20, 99));
}

TEST_F(StartOrderTest, MissingWorkTableFailsQuietly) {
    Heat({1, 2, 3});
    // With the tables present this pair would put place 3 first, so an identity result shows that
    // the ranking was not applied.
    Laps(13, 1, {30, 30});
    S().Execute("DROP TABLE puntiTime");
    S().Execute("DROP TABLE puntiABC");
    const auto s = Time(2, 2);
    EXPECT_EQ(Orders(s), Range(1, 20));
    EXPECT_EQ(Positions(s), Range(1, 20));  // the failure also resets the positions
    EXPECT_EQ(Manager(2, 2), Identity());   // failure before the list was cleared
    EXPECT_TRUE(messages().shown.isEmpty());
}

TEST_F(StartOrderTest, ModuleUsesTheStartOrderSetting) {
    EightWithSixResults();
    // The module call takes no mode argument and reads it from this shared setting, so it must be
    // set before the call.
    manager::s_impo.startOrder = 1;
    Lista l;
    dataB->OrdinaPartenza(l, 1, 0, 1, 0, 2);
    EXPECT_EQ(l, L({5, 7, 3, 8, 1, 2}));
    manager::s_impo.startOrder = 0;
    dataB->OrdinaPartenza(l, 1, 0, 1, 0, 2);
    // Entry order applies here, but places 1 to 8 are all taken and the filler goes on from 9, so
    // the result equals the identity.
    EXPECT_EQ(l, Identity());
}

TEST_F(StartOrderTest, ModuleWithoutDatabaseGivesTheIdentity) {
    EightWithSixResults();
    // With this mode and these results a connected module would start with place 5, so the
    // identity can only come from the missing connection.
    manager::s_impo.startOrder = 1;
    manager::TDataB senza;  // never connected
    Lista l;
    l.fill(-1);
    senza.OrdinaPartenza(l, 1, 0, 1, 0, 2);
    EXPECT_EQ(l, Identity());
}

TEST(StartOrderSource, Choice) {
    // Request values are heat, nFinale, category, finale, run and mode. Superpole wins even in run
    // 5, and a positive nFinale gives the identity despite mode 1, whereas finale 2 with nFinale 0
    // still uses results. The two programs differ only for mode 0 after the first run.
    struct {
        StartOrderRequest r;
        StartOrderSource manager, time;
    } cases[] = {
        {{1, -1, 1, 1, 5, 1}, StartOrderSource::Superpole, StartOrderSource::Superpole},
        {{1, 0, 1, 0, 0, 1}, StartOrderSource::Identity, StartOrderSource::Identity},
        {{1, 0, 1, 0, 1, 0}, StartOrderSource::Identity, StartOrderSource::Identity},
        {{1, 0, 1, 0, 1, 2}, StartOrderSource::BestPairs, StartOrderSource::BestPairs},
        {{1, 1, 1, 1, 3, 1}, StartOrderSource::Identity, StartOrderSource::Identity},
        {{1, 0, 1, 0, 2, 0}, StartOrderSource::Entry, StartOrderSource::Identity},
        {{1, 0, 1, 2, 2, 1}, StartOrderSource::Results, StartOrderSource::Results},
        {{1, 0, 1, 0, 2, 3}, StartOrderSource::AllResults, StartOrderSource::AllResults},
        {{1, 0, 1, 0, 2, 4}, StartOrderSource::Identity, StartOrderSource::Identity},
    };
    for (const auto &c : cases) {
        // The run and mode are appended to a failure message to point to the table row.
        EXPECT_EQ(ChooseStartOrderSource(c.r, StartOrderProgram::Manager), c.manager) << c.r.prova << " " << c.r.startOrder;
        EXPECT_EQ(ChooseStartOrderSource(c.r, StartOrderProgram::Time), c.time) << c.r.prova << " " << c.r.startOrder;
    }
}

}  // namespace
