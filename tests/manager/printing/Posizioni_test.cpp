// Places of a run at print time: the three orderings and their write-back.
#include "tests/manager/printing/PrintFixture.h"

#include <QMap>

using namespace corvane;
using namespace corvane::manager;

namespace {

constexpr double kS = 1.0 / 86400.0;

TDatiPosizione D(int nomeid, int giriCC, double totS, double meglioS = 0) {
    TDatiPosizione d;
    d.nomeid = nomeid;
    d.giriCC = giriCC;
    d.giri = giriCC;
    d.tTotaleCC = totS * kS;
    d.tMeglio = meglioS * kS;
    return d;
}

std::vector<int> Places(const TPosizioni &p) {
    std::vector<int> v;
    for (const auto &d : p) v.push_back(d.posiz);
    return v;
}

}  // namespace

TEST(Ordinamenti, LapsAndTime) {
    TPosizioni p{};
    p[0] = D(1, 10, 300);
    p[1] = D(2, 11, 320);
    p[2] = D(3, 10, 300);  // same as slot 0: the lower slot wins
    p[3] = D(4, 5, 0);     // laps without a total time: after the qualified ones, in slot order
    p[5] = D(6, 0, 50);    // no laps
    p[6] = D(7, 10, 290);
    OrdinaGiriTempo(p);
    const std::vector<int> v = Places(p);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(v[6], 2);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[2], 4);
    EXPECT_EQ(v[3], 5);  // then slot order: 3, 4 (empty), 5, 7...
    EXPECT_EQ(v[4], 6);
    EXPECT_EQ(v[5], 7);
    EXPECT_EQ(v[7], 8);
    EXPECT_EQ(v[19], 20);
}

TEST(Ordinamenti, BestLap) {
    TPosizioni p{};
    p[0] = D(1, 10, 300, 29);
    p[1] = D(2, 12, 300, 28);
    p[2] = D(3, 0, 0, 20);   // no laps: not qualified
    p[3] = D(4, 3, 90, 28);  // tie with slot 1: slot 1 first
    OrdinaMigliorGiro(p);
    EXPECT_EQ(p[1].posiz, 1);
    EXPECT_EQ(p[3].posiz, 2);
    EXPECT_EQ(p[0].posiz, 3);
    EXPECT_EQ(p[2].posiz, 4);
}

TEST(Ordinamenti, ConsecutiveLapsWindows) {
    // driver 1: 10 laps, fast window 5-7; driver 2: 2 laps only
    QMap<QPair<int, int>, double> laps;
    for (int g = 1; g <= 10; ++g) laps[{g, 1}] = (g >= 5 && g <= 7 ? 28 : 30) * kS;
    laps[{1, 2}] = 20 * kS;
    laps[{2, 2}] = 20 * kS;
    laps[{3, 2}] = 20 * kS;  // beyond his giriCC: still read by the first window
    std::vector<int> tried;
    auto giro = [&](int g, int id, TDateTime &t) {
        if (id == 1) tried.push_back(g);
        const auto it = laps.find({g, id});
        if (it == laps.end()) return false;
        t = *it;
        return true;
    };
    TPosizioni p{};
    p[0] = D(1, 10, 300);
    p[1] = D(2, 2, 40);
    p[2] = D(3, 4, 120);  // no laps stored: 2 hours per lap
    OrdinaGiriCons(p, 3, 2, giro);
    EXPECT_EQ(p[0].primoGiroCons, 5);
    EXPECT_NEAR(p[0].tGiriCons, 84 * kS, 1e-12);
    EXPECT_EQ(tried.front(), 2);   // windows 2-4 ... 8-10
    EXPECT_EQ(tried.back(), 10);
    EXPECT_EQ(tried.size(), 7u * 3u);
    EXPECT_EQ(p[1].primoGiroCons, 2);  // only the window 2-4 is tried
    EXPECT_NEAR(p[1].tGiriCons, 40 * kS + 2.0 / 24.0, 1e-12);
    EXPECT_NEAR(p[2].tGiriCons, 6.0 / 24.0, 1e-12);
    EXPECT_EQ(p[0].posiz, 1);
    EXPECT_EQ(p[1].posiz, 2);
    EXPECT_EQ(p[2].posiz, 3);
    EXPECT_EQ(p[3].posiz, 4);
}

class CalcolaPosizioniTest : public test::PrintFixture {};

TEST_F(CalcolaPosizioniTest, WritesPlacesOfTheLoopAskedForInOneTransaction) {
    Meeting();
    Result("gara2", "giri2", 1, 2, 0, 0, 11, {30, 30});
    Result("gara2", "giri2", 1, 2, 0, 1, 12, {31, 31, 31});
    // the first-loop print orders by laps and time
    manager::TFormStampe::TPrintOptions o = Pdf(QStringLiteral("r.pdf"));
    form->StampaGara(1, 2, o, 0, false, true, false, false);
    QMap<int, int> first = Places("gara", 1, 2, 0);
    EXPECT_EQ(first[4], 1);
    EXPECT_EQ(first[1], 2);
    EXPECT_EQ(first[0], 3);
    EXPECT_EQ(first[2], 4);
    EXPECT_EQ(Places("gara2", 1, 2, 0)[0], 0);  // untouched

    // by best lap: Bianchi's 29.5 s first; the stored best-window times become 0
    s_impo.ordinaBL = true;
    form->StampaGara(1, 2, o, 0, false, true, false, false);
    first = Places("gara", 1, 2, 0);
    EXPECT_EQ(first[1], 1);
    EXPECT_EQ(first[0], 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM gara WHERE tGiriCons <> 0")), 0);

    // consecutive laps (3, heats with typStart 0 count from lap 2)
    s_impo.ordinaGiriC = 3;
    form->StampaGara(1, 2, o, 0, false, true, false, false);
    EXPECT_EQ(dm->dati[1].primoGiroCons, 2);
    EXPECT_NEAR(S().Execute(QStringLiteral("SELECT tGiriCons FROM gara WHERE nomeid = 12")).rows[0].value(0).toDouble(), 91.5 / 86400.0, 1e-9);
    first = Places("gara", 1, 2, 0);
    EXPECT_EQ(first[4], 1);  // Neri 91.2 s on laps 2-4, Bianchi 91.5 s
    EXPECT_EQ(first[1], 2);
    EXPECT_EQ(first[0], 3);             // Rossi misses lap 4: two hours added
    EXPECT_EQ(first[2], 4);
    s_impo = manager::TImpo();

    // second loop: only gara2 changes
    S().Execute(QStringLiteral("UPDATE gara SET posiz = 9"));
    form->StampaGara(1, 2, o, 0, false, true, true, false);
    EXPECT_EQ(Places("gara2", 1, 2, 0)[1], 1);
    EXPECT_EQ(Places("gara2", 1, 2, 0)[0], 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM gara WHERE posiz <> 9")), 0);
}

TEST_F(CalcolaPosizioniTest, AFailedUpdateChangesNoPlace) {
    Meeting();
    Exec(QStringLiteral("UPDATE gara SET posiz = 7"));
    Exec(QStringLiteral("CREATE TRIGGER stop_neri BEFORE UPDATE ON gara WHEN NEW.nomeid = 14 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_THROW(form->StampaGara(1, 2, Pdf(QStringLiteral("f.pdf")), 0, false, true, false, false), db::DbError);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM gara WHERE posiz <> 7")), 0);
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("/f.pdf")));
}
