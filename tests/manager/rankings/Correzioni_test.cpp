// Correction texts, their validation, renumbering and writing a run's corrections.
#include "manager/rankings/Correzioni.h"
#include "tests/manager/rankings/RankFixture.h"

using namespace corvane;
using namespace corvane::manager;
using namespace corvane::test;

namespace {

// Runs tables of typed texts through the lap and time functions, renumbers rows held in memory,
// then sends the rows of a run through the database and back. A typed time first passes
// ValidaCorrezioneTempo, whose testo is the stored form that TempoCorretto applies to the timed
// value. The database test takes the same path: LeggiCorrezioni reads the rows, the test edits
// their texts, and ScriviCorrezioni works out corrected values and places. In all of them a signed
// correction is relative, an unsigned one replaces the timed value and an empty one leaves it
// alone.
TEST(Correzioni, LapCorrections) {
    struct Case {
        const char *text;
        // From 15 laps, "+2" gives 17 and "-1" gives 14, while "12" has no sign and replaces the
        // count.
        int want;
    } cases[] = {{"+2", 17}, {"-1", 14}, {"12", 12}, {"", 15}, {"+0", 15}};
    for (const auto &c : cases) EXPECT_EQ(GiriCorretti(15, QString::fromLatin1(c.text)), c.want) << c.text;
    for (const char *ok : {"", "+2", "-1", "12", "123456"}) EXPECT_TRUE(ValidaCorrezioneGiri(QString::fromLatin1(ok)).ok) << ok;
    // The length limit lies between "123456", accepted above, and the seven digits here.
    for (const char *bad : {"+", "1.5", "a", "--1", "1234567", "+-2"}) {
        const auto e = ValidaCorrezioneGiri(QString::fromLatin1(bad));
        EXPECT_FALSE(e.ok) << bad;
        EXPECT_EQ(e.errore, "invalVal") << bad;
    }
}

TEST(Correzioni, TimeCorrections) {
    struct Case {
        const char *typed;
        bool ok;
        const char *stored;  // or the message key
    } cases[] = {
        {"5", true, "0:00:05.000"},         {"+5", true, "+0:00:05.000"},    {"1.30", true, "0:01:30.000"},
        {"1:02:03.4", true, "1:02:03.004"}, {"-0:00:05", true, "-0:00:05.000"}, {"", true, ""},
        {"0:61:00", false, "invalVal"},     {"24:00:00", false, "invalVal"},   {"1.2.3.1000", false, "invalVal"},
        {"-0:10:00.000", false, "timeHigh"}, {"-5:00", true, "-0:05:00.000"},
    };
    // The timed value of 5:00 matters for negative texts: "-5:00" brings it exactly to zero and
    // passes, while "-0:10:00.000" would go below zero and gets "timeHigh". The part after the
    // seconds is a count of milliseconds, so "1:02:03.4" is stored as .004 and not .400.
    for (const auto &c : cases) {
        const auto e = ValidaCorrezioneTempo(QString::fromLatin1(c.typed), T(5, 0));
        EXPECT_EQ(e.ok, c.ok) << c.typed;
        EXPECT_EQ(c.ok ? e.testo : e.errore, QString::fromLatin1(c.stored)) << c.typed;
    }
    EXPECT_EQ(TempoCorretto(T(5, 0), "+0:00:05.000"), T(5, 5));
    EXPECT_EQ(TempoCorretto(T(5, 0), "-0:00:05.000"), T(4, 55));
    EXPECT_EQ(TempoCorretto(T(5, 0), "0:00:05.000"), T(0, 5));
    EXPECT_EQ(TempoCorretto(T(5, 0), ""), T(5, 0));
    // The conversions do not wrap at a day, although a typed correction of 24:00:00 is refused.
    EXPECT_EQ(TestoInTempo("25:00:01.002"), 25 * 3600000LL + 1002);
    EXPECT_EQ(TempoInTesto(25 * 3600000LL + 1002), "25:00:01.002");
    EXPECT_EQ(TempoInTesto(T(0, 5)), "0:00:05.000");
}

TEST(Correzioni, Renumbering) {
    std::vector<RigaCorrezione> r(5);
    r[0].giri = 10, r[0].tTotale = T(5, 0);
    r[1].giri = 10, r[1].tTotale = T(4, 59);
    r[2].giri = 10, r[2].tTotale = T(5, 0);  // equal to row 0: the upper row wins
    r[3].giri = 9, r[3].tTotale = T(4, 0), r[3].corrGiri = "+2";
    r[4].giri = 3, r[4].tTotale = T(1, 0), r[4].corrGiri = "-4";  // negative laps: no place
    // Corrected laps are 10, 10, 10, 11 and -1. More laps come first, so row 3 leads; then the
    // shorter time puts row 1 (4:59) ahead of rows 0 and 2.
    EXPECT_EQ(RicalcolaPosizioni(r), (std::vector<int>{3, 2, 4, 1, 0}));
}

class CorrezioniDb : public RankFixture {};

TEST_F(CorrezioniDb, WriteResetAndRankingNotice) {
    const int cat = Cat("A");
    const int a = Driver("A", cat), b = Driver("B", cat);
    Heat(1, 0, cat, {a, b});
    S().Execute("INSERT INTO gara (batteria, prova, finale, pilota, nomeid, giri, tTotale, giriCC, tTotaleCC, posiz, corrGiri, corrTempo) "
                "VALUES (1, 2, 0, 0, :Pa, 10, :Pt1, 10, :Pt1, 1, '', ''), (1, 2, 0, 1, :Pb, 10, :Pt2, 10, :Pt2, 2, '', '')",
                {{"Pa", a}, {"Pb", b}, {"Pt1", FromMs(T(5, 0))}, {"Pt2", FromMs(T(5, 3))}});
    auto rows = LeggiCorrezioni(S(), 1, 2, 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].nome, "B b");
    // Five seconds turn 5:00 into 5:05, behind the 5:03 of the other driver, so the two places
    // swap.
    rows[0].corrTempo = ValidaCorrezioneTempo("+5", rows[0].tTotale).testo;
    ScriviCorrezioni(S(), 1, 2, 0, rows);
    auto g = Rows("SELECT nomeid, posiz, giriCC, tTotaleCC, corrTempo, giri, tTotale FROM gara ORDER BY pilota");
    EXPECT_EQ(g[0][1].toInt(), 2);
    EXPECT_EQ(ToMs(g[0][3].toDouble()), T(5, 5));
    EXPECT_EQ(g[0][4].toString(), "+0:00:05.000");
    EXPECT_EQ(ToMs(g[0][6].toDouble()), T(5, 0));  // timed values untouched
    EXPECT_EQ(g[1][1].toInt(), 1);
    // reset: empty corrections, corrected values equal the timed ones again
    rows = LeggiCorrezioni(S(), 1, 2, 0);
    // Clearing the texts is enough, because the corrected values are derived again from the timed
    // ones.
    for (auto &r : rows) r.corrGiri.clear(), r.corrTempo.clear();
    ScriviCorrezioni(S(), 1, 2, 0, rows);
    g = Rows("SELECT posiz, giriCC, tTotaleCC, corrTempo FROM gara ORDER BY pilota");
    EXPECT_EQ(g[0][0].toInt(), 1);
    EXPECT_EQ(ToMs(g[0][2].toDouble()), T(5, 0));
    EXPECT_EQ(g[0][3].toString(), "");

    // a stored ranking with prove 3 counts run 2, one with prove 1 does not
    S().Execute("INSERT INTO classif (categ, finale, prove, valide, giricons, tipo, nomeid, posiz) VALUES (:Pc, 0, 1, 1, 0, 0, 1, 1)",
                {{"Pc", cat}});
    EXPECT_FALSE(ClassificaDaAggiornare(S(), 1, 2, 0));
    S().Execute("INSERT INTO classif (categ, finale, prove, valide, giricons, tipo, nomeid, posiz) VALUES (0, 0, -2, 1, 0, 0, 1, 1)");
    EXPECT_TRUE(ClassificaDaAggiornare(S(), 1, 2, 0));
    // Emptied so that the next answer depends on the prove 3 row alone.
    S().Execute("DELETE FROM classif");
    S().Execute("INSERT INTO classif (categ, finale, prove, valide, giricons, tipo, nomeid, posiz) VALUES (:Pc, 0, 3, 1, 0, 0, 1, 1)",
                {{"Pc", cat}});
    EXPECT_TRUE(ClassificaDaAggiornare(S(), 1, 2, 0));
    // The stored ranking is for finale 0, so a change in finale 2 leaves it current.
    EXPECT_FALSE(ClassificaDaAggiornare(S(), 1, 2, 2));
}

}  // namespace
