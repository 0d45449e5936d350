/*
 * Checks the data module for races against a database: reading races with their drivers, saving a
 * race, listing drivers and counting categories, finding transponder clashes, deleting races and
 * switching frequencies. The tests fill the tables through the fixture's helpers, call the module,
 * then read the rows back, often counting also what had to stay. A race is known by number and
 * kind together (0 heat, 1 final, 2 practice), so the same number recurs in different kinds. Where
 * -1 is passed for a kind or category, it takes in all of them.
 */
#include "manager/heats/DMBatt.h"

#include "tests/manager/heats/HeatsFixture.h"

using namespace corvane;
using namespace corvane::manager;
using corvane::test::HeatsFixture;

namespace {

class DMBattTest : public HeatsFixture {};

}  // namespace

TEST_F(DMBattTest, HeatsQueryLeavesOutAbsentDrivers) {
    const int a = Categoria("A");
    const int p1 = Pilota({"Rossi", a});
    const int p2 = Pilota({"Bianchi", a, 0, 0, 0, 0, false});
    const int p3 = Pilota({"Verdi", a, 0, 0, 0, 0, false});
    Gara(1, 0, a, "Batteria n.1");
    Posto(1, 0, 1, p1);
    Posto(1, 0, 2, p2);
    Gara(2, 0, a, "Batteria n.2");  // only absent drivers
    Posto(2, 0, 1, p3);
    // A race without drivers still gives one row, with nPilota 0, whereas race 2 vanishes: it has
    // a driver, but none present.
    Gara(3, 0, a, "Batteria n.3");  // no driver
    const auto righe = dmBatt->LeggiGare(0);
    ASSERT_EQ(righe.size(), 2u);
    EXPECT_EQ(righe[0].gara.num, 1);
    EXPECT_EQ(righe[0].pilota.idx, p1);
    EXPECT_EQ(righe[0].gara.categoria, QStringLiteral("A"));
    EXPECT_EQ(righe[1].gara.num, 3);
    EXPECT_EQ(righe[1].nPilota, 0);

    // Saving the race from its drawn places drops the absent driver's row.
    manager::Posti posti{};
    // Index 0 is place 1, and a value of 0 marks an empty place. The places are written afresh
    // from this array, so p2's row isn't kept.
    posti[0] = p1;
    EXPECT_EQ(dmBatt->SalvaGara(righe[0].gara, posti), 1);
    EXPECT_EQ(Letti(1, 0)[1], 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkBatt WHERE batteria = 1"), 1);
}

TEST_F(DMBattTest, NewRaceTakesTheNextNumberOfItsKindInOneTransaction) {
    const int a = Categoria("A");
    const int p1 = Pilota({"Rossi", a});
    Gara(3, 0, a, "Batteria n.3");
    Gara(7, 1, a, "Finale");
    EXPECT_EQ(dmBatt->MaxNum(0), 3);
    EXPECT_EQ(dmBatt->MaxNum(2), 0);
    // -1 takes in all kinds, here the final 7; a kind without races gives 0.
    EXPECT_EQ(dmBatt->MaxNum(-1), 7);
    DatiGara g;
    g.num = 4;
    g.finale = 0;
    g.cat = a;
    g.descriz = "Batteria n.4";
    manager::Posti posti{};
    posti[4] = p1;
    EXPECT_EQ(dmBatt->SalvaGara(g, posti), 4);
    EXPECT_EQ(Letti(4, 0)[4], p1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE num = 4 AND finale = 0 AND nFinale = 0"), 1);
    // A number taken meanwhile: the race goes to the next free one, with its places.
    g.num = 9;
    Gara(9, 0, a, "altra");
    g.num = 10;
    Gara(10, 0, a, "Batteria n.10");
    // 10 is free again but 11 exists. The race goes past the highest number of its kind, to 12,
    // and doesn't fill the gap.
    S().Execute("DELETE FROM batt WHERE num = 10");
    Gara(11, 0, a, "x");
    g.num = 10;
    EXPECT_EQ(dmBatt->SalvaGara(g, posti), 12);
    EXPECT_EQ(Letti(12, 0)[4], p1);
    EXPECT_EQ(Letti(10, 0)[4], 0);

    // A failure leaves the stored race as it was.
    S().Execute("ALTER TABLE linkBatt RENAME TO linkBattX");
    g.num = 4;
    g.descriz = "cambiata";
    // With linkBatt renamed the places can't be written, so the save fails midway; the new
    // description must not survive it.
    EXPECT_THROW(dmBatt->SalvaGara(g, manager::Posti{}), db::DbError);
    S().Execute("ALTER TABLE linkBattX RENAME TO linkBatt");
    EXPECT_EQ(S().Execute("SELECT descriz FROM batt WHERE num = 4 AND finale = 0").rows[0][0].toString(),
              QStringLiteral("Batteria n.4"));
    EXPECT_EQ(Letti(4, 0)[4], p1);
}

TEST_F(DMBattTest, DriversQueriesAndCategoryCounts) {
    const int a = Categoria("A");
    const int b = Categoria("B");
    const int p1 = Pilota({"Verdi", a});
    const int p2 = Pilota({"Bianchi", a});
    const int p3 = Pilota({"Neri", b});
    Pilota({"Assente", a, 0, 0, 0, 0, false});
    // No category 99 exists: the driver is still listed by LeggiNomi, last, but isn't counted by
    // LeggiSelCat.
    const int senzaCat = Pilota({"Gialli", 99});
    Gara(1, 0, a, "Batteria n.1");
    Posto(1, 0, 1, p1);
    Gara(1, 2, a, "Libera n.1");
    Posto(1, 2, 1, p2);

    auto ids = [](const std::vector<RigaNome> &r) {
        QList<int> l;
        for (const auto &n : r) l << n.pilota.idx;
        return l;
    };
    // 1 sorts by category and then surname, Bianchi before Verdi; 2 gives the order of entry. The
    // flag false leaves out drivers who already have a place in a race of the given kind.
    EXPECT_EQ(ids(dmBatt->LeggiNomi(1, 0, true)), (QList<int>{p2, p1, p3, senzaCat}));
    EXPECT_EQ(ids(dmBatt->LeggiNomi(2, 0, true)), (QList<int>{p1, p2, p3, senzaCat}));
    EXPECT_EQ(ids(dmBatt->LeggiNomi(1, 0, false)), (QList<int>{p2, p3, senzaCat}));  // not in a heat
    EXPECT_EQ(ids(dmBatt->LeggiNomi(1, 2, false)), (QList<int>{p1, p3, senzaCat}));  // not in practice

    const auto conte = dmBatt->LeggiSelCat(0);
    EXPECT_EQ(conte.value(a).descriz, QStringLiteral("A"));
    // Verdi and Bianchi; the absent driver isn't counted. filtrati drops Verdi too, who is already
    // in a heat.
    EXPECT_EQ(conte.value(a).tutti, 2);
    EXPECT_EQ(conte.value(a).filtrati, 1);
    EXPECT_EQ(conte.value(b).tutti, 1);
    EXPECT_EQ(conte.value(b).filtrati, 1);
    EXPECT_FALSE(conte.contains(99));

    const auto categ = dmBatt->LeggiSelCateg();
    ASSERT_EQ(categ.size(), 2u);
}

TEST_F(DMBattTest, TransponderClashesWithinACategory) {
    const int a = Categoria("A");
    const int b = Categoria("B");
    const int p1 = Pilota({"Uno", a, 0, 0, 0, 0, true, 1234});
    const int p2 = Pilota({"Due", a, 0, 0, 0, 0, true, 55, 1234});
    const int p3 = Pilota({"Tre", b, 0, 0, 0, 0, true, 1234});
    const int p4 = Pilota({"Quattro", a, 0, 0, 0, 0, true, 77});
    const int p5 = Pilota({"Cinque", a, 0, 0, 0, 0, true, 88});
    // p5's own number is 88; it clashes with p4 through this linked 77. p1 and p2 meet on 1234,
    // though in p2 it is the second transponder. p3 has 1234 as well but is in another category.
    S().Execute("INSERT INTO linkTransp (nomeid, transp) VALUES (:n, 77)", {{"n", p5}});
    Gara(1, 1, a, "Gara Singola");
    int posto = 1;
    for (int id : {p1, p2, p3, p4, p5}) Posto(1, 1, posto++, id);
    EXPECT_EQ(dmBatt->TranspEQ(1, 1), (QSet<int>{p1, p2, p4, p5}));
    EXPECT_TRUE(dmBatt->TranspEQ(2, 1).isEmpty());
}

TEST_F(DMBattTest, DeletionsTouchOnlyTheirRaces) {
    const int a = Categoria("A");
    const int b = Categoria("B");
    const int p1 = Pilota({"Uno", a});
    const int p2 = Pilota({"Due", b});
    Gara(1, 0, a, "Batteria n.1");
    Posto(1, 0, 1, p1);
    Gara(2, 0, b, "Batteria n.2");
    Posto(2, 0, 1, p2);
    Gara(1, 1, a, "Finale");
    Posto(1, 1, 1, p1);
    for (const char *t : {"gara", "gara2", "giri", "giri2", "orari", "decoder"})
        for (int n : {1, 2})
            S().Execute(QStringLiteral("INSERT INTO %1 (batteria, finale) VALUES (:n, 0)").arg(t), {{"n", n}});
    EXPECT_TRUE(dmBatt->HaRisultati(1, 0));
    EXPECT_FALSE(dmBatt->HaRisultati(1, 1));
    EXPECT_TRUE(dmBatt->HaRisultatiTipo(0, b));
    EXPECT_TRUE(dmBatt->HaRisultatiTipo(0, -1));
    EXPECT_FALSE(dmBatt->HaRisultatiTipo(1, -1));

    dmBatt->EliminaGara(1, 0);
    // Drivers of the deleted heat go to 0, though p1 still has a place in the final.
    EXPECT_EQ(Numerato(p1), 0);
    EXPECT_EQ(Numerato(p2), 1);
    for (const char *t : {"gara", "gara2", "giri", "giri2", "orari"})
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE batteria = 1").arg(t)), 0) << t;
    // The decoder rows outlive the heat, unlike those of the other five tables.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM decoder WHERE batteria = 1"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkBatt"), 2);

    // Empties the race but keeps it, in contrast to EliminaGara.
    dmBatt->EliminaPiloti(1, 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE finale = 1"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkBatt WHERE finale = 1"), 0);

    dmBatt->EliminaTutte(0, -1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE finale = 0"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkBatt WHERE finale = 0"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM gara"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM orari"), 0);
    EXPECT_EQ(Numerato(p2), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE finale = 1"), 1);
}

TEST_F(DMBattTest, DeleteAllOfOneCategory) {
    const int a = Categoria("A");
    const int b = Categoria("B");
    const int p1 = Pilota({"Uno", a});
    const int p2 = Pilota({"Due", b});
    Gara(1, 2, a, "Libera n.1");
    Posto(1, 2, 1, p1);
    Gara(2, 2, b, "Libera n.2");
    Posto(2, 2, 1, p2);
    Gara(2, 0, a, "Batteria n.2");  // another kind with the number of B's session
    Posto(2, 0, 1, p1);
    // Both races numbered 2 are at stake: deleting by number without the kind would also take the
    // place row of A's heat.
    dmBatt->EliminaTutte(2, b);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkBatt WHERE finale = 0 AND batteria = 2"), 1);
    EXPECT_EQ(Numerato(p1), 1);
    EXPECT_EQ(Numerato(p2), 0);
}

TEST_F(DMBattTest, FrequencyInUseAndResolution) {
    const int a = Categoria("A");
    const int b = Categoria("B");
    const int p1 = Pilota({"Uno", a, 27.145, 27.145, 0, 0});
    const int p2 = Pilota({"Due", a, 27.145, 27.145, 27.195, 0});
    // Absent and out of the race: its 27.195 doesn't stop p2 from moving there.
    const int p3 = Pilota({"Tre", b, 27.195, 27.145, 27.195, 0, false});
    Gara(1, 0, a, "Batteria n.1");
    Posto(1, 0, 1, p1);
    Posto(1, 0, 2, p2);
    dmBatt->ApriNomiAll();
    // p1 and p2 clash on 27.145; p1 has no other frequency, so p2 moves to its second. The result
    // is the number of drivers changed, so a second call gives 0.
    EXPECT_EQ(dmBatt->RisolviFrequenzeGara(1, 0), 1);
    EXPECT_NEAR(Freq(p1), 27.145, 1e-6);
    EXPECT_NEAR(Freq(p2), 27.195, 1e-6);
    DatiPilota d;
    ASSERT_TRUE(dmBatt->CercaPilota(p2, d));
    // CercaPilota must see the new value without another ApriNomiAll.
    EXPECT_NEAR(d.freq, 27.195, 1e-4);
    EXPECT_EQ(dmBatt->RisolviFrequenzeGara(1, 0), 0);
    EXPECT_FALSE(dmBatt->CercaPilota(p3, d));  // absent

    // Restore freq. 1 of one category, absent drivers too.
    dmBatt->ModFreq(-1, 1, b);
    EXPECT_NEAR(Freq(p3), 27.145, 1e-6);
    EXPECT_NEAR(Freq(p2), 27.195, 1e-6);
    // The arguments are driver, which of the three frequencies to use, and category. p1 has 0 as
    // its third, so it ends with no frequency.
    dmBatt->ModFreq(p1, 3, -1);
    EXPECT_EQ(Freq(p1), 0);
    dmBatt->ModFreq(-1, 1, -1);
    EXPECT_NEAR(Freq(p2), 27.145, 1e-6);
}

TEST_F(DMBattTest, ConfirmAbsentSetsOnlyTheListedDrivers) {
    const int a = Categoria("A");
    const int p1 = Pilota({"Uno", a});
    const int p2 = Pilota({"Due", a});
    dmBatt->ConfermaAssenti({p1}, a);
    EXPECT_EQ(Count(QStringLiteral("SELECT pres FROM nomi WHERE idx = %1").arg(p1)), 0);
    EXPECT_EQ(Numerato(p1), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT pres FROM nomi WHERE idx = %1").arg(p2)), 1);
}
