// The real-time ranking at the end of a run: what is sent to the timing program and printed.
#include "manager/rankings/Realtime.h"
#include "tests/manager/rankings/RankFixture.h"

using namespace corvane;
using namespace corvane::manager;
using namespace corvane::test;

namespace {

class RealtimeTest : public RankFixture {
protected:
    // Three drivers with the same time and 10, 9 and 8 laps in each of the three runs, so the
    // order is R0, R1, R2 whichever runs are counted.
    void SetUp() override {
        RankFixture::SetUp();
        cat = Cat("C5");
        for (int i = 0; i < 3; ++i) d.push_back(Driver(QStringLiteral("R%1").arg(i), cat));
        Heat(3, 0, cat, d);
        for (int r = 1; r <= 3; ++r)
            for (int k = 0; k < 3; ++k) Result(3, r, 0, d[k], 10 - k, T(5, 0));
        // Replaces the state without points that the base SetUp() leaves.
        SetPoints({25, 20, 16});
        // Both outputs write to one list, so a test can check their order as well as their
        // content.
        u.invia = [this](const QStringList &l) { eventi << QStringLiteral("invia:%1").arg(l.join('|')); };
        u.stampa = [this](const TDatiMainBatt &g) { eventi << QStringLiteral("stampa:%1:%2").arg(g.num).arg(g.descriz); };
    }
    // Hides RankFixture::Run(): here it only describes the run that has ended and computes
    // nothing.
    TDatiMainBatt Run(int num, int prova, int finale) {
        TDatiMainBatt g;
        g.num = num;
        g.prova = prova;
        g.finale = finale;
        return g;
    }
    int cat = 0;
    std::vector<int> d;
    UsciteRealtime u;
    QStringList eventi;
};

TEST_F(RealtimeTest, HeatRunSendsThenPrints) {
    // Switched on beforehand so that the last check can tell that the call leaves it off.
    calc->soloManche = true;
    ClassificaRealtime(*calc, *dm, S(), Run(3, 2, 0), {0, 1, 0, false}, u);
    ASSERT_EQ(eventi.size(), 2);
    // Each score is that of one run: R0 shows 25 although it leads in both run 1 and run 2.
    const QString righe = QStringLiteral("<pos=1,%1,\"R0\",\"r0\",\"25\">|<pos=2,%2,\"R1\",\"r1\",\"20\">|<pos=3,%3,\"R2\",\"r2\",\"16\">")
                              .arg(d[0]).arg(d[1]).arg(d[2]);
    EXPECT_EQ(eventi[0], "invia:" + righe);
    EXPECT_EQ(eventi[1], "stampa:3:" + QString(righe).replace('|', "\r\n") + "\r\n");
    EXPECT_TRUE(dm->TrovaClassifica({cat, 0, 2, 1, 0, 0}));  // runs 1 and 2, stored with prove 2
    EXPECT_FALSE(calc->inRealtime);
    EXPECT_FALSE(calc->soloManche);
}

TEST_F(RealtimeTest, FinalOrPracticeSendsEmptyRanking) {
    for (int finale : {1, 2}) {
        eventi.clear();
        TDatiMainBatt g = Run(3, 1, finale);
        // An old text shows that the ranking is emptied and not just left alone.
        g.descriz = "old";
        ClassificaRealtime(*calc, *dm, S(), g, {0, 1, 0, false}, u);
        // The order is the reverse of a heat's: the print comes first, then the empty sending.
        EXPECT_EQ(eventi, (QStringList{"stampa:3:", "invia:"})) << finale;
    }
}

TEST_F(RealtimeTest, AllRunsEmptyTotalsAndErrors) {
    ClassificaRealtime(*calc, *dm, S(), Run(3, 1, 0), {3, 0, 0, true}, u);
    EXPECT_TRUE(dm->TrovaClassifica({cat, 0, 99, 0, 0, 3}));
    // The last field of the last line is empty here, where the heat test has the points.
    EXPECT_TRUE(eventi[0].endsWith(",\"\">"));
    // a heat that does not exist: nothing sent, nothing printed
    eventi.clear();
    ClassificaRealtime(*calc, *dm, S(), Run(42, 1, 0), {0, 1, 0, false}, u);
    EXPECT_TRUE(eventi.isEmpty());
    // The flag must be off on this way out too.
    EXPECT_FALSE(calc->inRealtime);
}

}  // namespace
