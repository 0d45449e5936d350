/*
 * Fills the finals of a category and checks which driver ends up in which place. The tests build
 * races, results or a stored ranking through the fixture, then call CompletaFinale or
 * CreaSuperpole on dmBatt, or the ladder builders of FinaliAutomatiche, and read the places back
 * with PostiDi. Completion draws on races already run, while the superpole and the ladders draw on
 * the classif rows. Message box answers and the sceltaFinale callback have to be set before the
 * call, since the questions are asked inside it.
 */
#include "manager/heats/FinaliAutomatiche.h"

#include "tests/manager/heats/HeatsFixture.h"

using namespace corvane;
using namespace corvane::manager;

namespace {

class FinaliTest : public test::HeatsFixture {
protected:
    // The places expected below are worked out for these settings; a test that needs another
    // value, such as two drivers from the superpole, changes it after this has run.
    void SetUp() override {
        HeatsFixture::SetUp();
        s_impo.nPilotiGara = 10;
        s_impo.xcFinaleDiretta = 1;
        s_impo.xcDaSuperpole = 1;
        a = Categoria("A");
    }
    // The row is written with finale 1, so num has to be a race of the finals group, not a heat.
    void Risultato(int num, int prova, int id, int posiz, int giri, double tempo) {
        S().Execute(QStringLiteral("INSERT INTO gara (batteria, prova, finale, nomeid, posiz, giriCC, tTotaleCC) VALUES "
                                   "(:b, :p, 1, :n, :pos, :g, :t)"),
                    {{"b", num}, {"p", prova}, {"n", id}, {"pos", posiz}, {"g", giri}, {"t", tempo}});
    }
    // Final 1 (level 1, A) and semifinals 2 (A) and 3 (B) of ten drivers each; B is slower.
    void Semifinali() {
        Gara(1, 1, a, "Finale A", 1, "A");
        Gara(2, 1, a, "Semifinale A", 2, "A");
        Gara(3, 1, a, "Semifinale B", 2, "B");
        // A runs 19 down to 10 laps in 300, B runs 14 down to 5 in 301. At 14 laps A's sixth
        // therefore stands ahead of B's first. A plain merge by laps and time would send eight
        // from A and two from B, so the quotas tested below cannot come from such a merge.
        for (int i = 0; i < 10; ++i) {
            semiA << Pilota({QStringLiteral("A%1").arg(i), a});
            semiB << Pilota({QStringLiteral("B%1").arg(i), a});
            Posto(2, 1, i + 1, semiA[i]);
            Posto(3, 1, i + 1, semiB[i]);
            Risultato(2, 1, semiA[i], i + 1, 19 - i, 300);
            Risultato(3, 1, semiB[i], i + 1, 14 - i, 301);
        }
    }
    // Completes the final with the dialog's choice; `lcq` answers the last-chance question.
    bool Completa(int opzione, bool pioggia = false, int piloti = 10, bool lcq = false) {
        // Captured by value: dmBatt keeps the callback after this method has returned and its
        // parameters are gone.
        dmBatt->sceltaFinale = [=](SceltaFinale &s, bool) {
            s.opzione = opzione;
            s.pioggia = pioggia;
            s.piloti = piloti;
            return true;
        };
        // The first answer lets the completion go on. The second is No by default, so that no
        // extra race appears.
        test::messages().answers = {mrYes, lcq ? mrYes : mrNo};
        return dmBatt->CompletaFinale(1);
    }
    int Lettera(const QList<int> &ids, const QList<int> &gruppo) {
        int n = 0;
        for (int id : ids) n += gruppo.contains(id);
        return n;
    }
    // Places run from 1 in the order of ids. Rows already in classif stay, so a second call adds
    // to the ranking unless the table is emptied first.
    void Classifica(const QList<int> &ids) {
        int posiz = 0;
        for (int id : ids)
            S().Execute(QStringLiteral("INSERT INTO classif (categ, finale, prove, valide, giricons, tipo, nomeid, posiz) VALUES "
                                       "(:c, 0, 3, 2, 0, 1, :n, :p)"),
                        {{"c", a}, {"n", id}, {"p", ++posiz}});
    }
    QList<int> Classificati(int n) {
        QList<int> ids;
        for (int i = 0; i < n; ++i) ids << Pilota({QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0')), a});
        Classifica(ids);
        return ids;
    }
    // Ranks count from 1 and both ends belong to the range: Ogni(ids, 2, 14) gives ids[1], ids[3]
    // and so on up to ids[13], seven drivers.
    QList<int> Ogni(const QList<int> &ids, int da, int a2) {
        QList<int> l;
        for (int i = da; i <= a2; i += 2) l << ids[i - 1];
        return l;
    }
    int a = 0;
    QList<int> semiA, semiB;
};

}  // namespace

TEST_F(FinaliTest, QuotasFromTheSemifinals) {
    Semifinali();
    // Nine places cannot be halved under option 1; the odd one goes to semifinal A, giving 5 and
    // 4.
    const struct {
        int opzione, piloti, nA, nB;
    } casi[] = {{0, 10, 6, 4}, {1, 10, 5, 5}, {2, 10, 7, 3}, {1, 9, 5, 4}};
    for (const auto &c : casi) {
        // The final has to be emptied between cases, because a full one is refused.
        S().Execute("DELETE FROM linkBatt WHERE batteria = 1 AND finale = 1");
        ASSERT_TRUE(Completa(c.opzione, false, c.piloti)) << c.opzione;
        const QList<int> f = PostiDi(1);
        EXPECT_EQ(f.size(), c.piloti);
        EXPECT_EQ(Lettera(f, semiA), c.nA) << c.opzione << "/" << c.piloti;
        EXPECT_EQ(Lettera(f, semiB), c.nB) << c.opzione << "/" << c.piloti;
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE descriz = 'LCQ'"), 0);
}

TEST_F(FinaliTest, RainOrderAndLastChanceRace) {
    Semifinali();
    ASSERT_TRUE(Completa(1, true, 10, true));
    EXPECT_EQ(PostiDi(1), (QList<int>{semiA[0], semiB[0], semiA[1], semiB[1], semiA[2], semiB[2], semiA[3], semiB[3], semiA[4], semiB[4]}));
    // The last-chance race takes the next number after 1 to 3 and the ten drivers the final left
    // over, again alternating between the semifinals.
    ASSERT_EQ(Count("SELECT COUNT(*) FROM batt WHERE descriz = 'LCQ' AND num = 4 AND finale = 1 AND nFinale = 0"), 1);
    EXPECT_EQ(PostiDi(4), (QList<int>{semiA[5], semiB[5], semiA[6], semiB[6], semiA[7], semiB[7], semiA[8], semiB[8], semiA[9], semiB[9]}));
}

TEST_F(FinaliTest, ThreePlacedFillSeven) {
    Semifinali();
    for (int i = 1; i <= 3; ++i) Posto(1, 1, i, Pilota({QStringLiteral("D%1").arg(i), a}));
    // Three of the ten places are taken, so option 1 shares out seven: four to A and three to B.
    ASSERT_TRUE(Completa(1));
    const QList<int> f = PostiDi(1);
    EXPECT_EQ(f.size(), 10);
    EXPECT_EQ(Lettera(f, semiA), 4);
    EXPECT_EQ(Lettera(f, semiB), 3);
    // Full final: nothing more.
    test::messages().clear();
    EXPECT_FALSE(dmBatt->CompletaFinale(1));
    EXPECT_EQ(test::messages().texts(), QStringList{QStringLiteral("Ci sono già sufficienti piloti inseriti!")});
}

TEST_F(FinaliTest, RepechageAndBumpUp) {
    Gara(5, 1, a, "Semifinale A", 2, "A");
    Gara(6, 1, a, "1/4 di finale A", 3, "A");
    QList<int> quarti;
    for (int i = 0; i < 6; ++i) {
        quarti << Pilota({QStringLiteral("Q%1").arg(i), a});
        Posto(6, 1, i + 1, quarti[i]);
    }
    // Two runs: each driver counts with his best place.
    for (int i = 0; i < 6; ++i) {
        Risultato(6, 1, quarti[i], i + 1, 10, 300);
        Risultato(6, 2, quarti[i], 6 - i, 10, 300);
    }
    // After two runs quarti[0] and quarti[5] both have a first place as their best. This win with
    // 11 laps against 10 puts quarti[5] ahead.
    Risultato(6, 3, quarti[5], 1, 11, 290);
    // One driver already placed is enough for the repechage to be refused, so the places are
    // deleted before the second try.
    Posto(5, 1, 1, quarti[2]);
    test::messages().answers = {mrYes};
    EXPECT_FALSE(dmBatt->CompletaFinale(5));
    EXPECT_EQ(test::messages().texts().last(), QStringLiteral("Piloti già presenti"));
    S().Execute("DELETE FROM linkBatt WHERE batteria = 5 AND finale = 1");
    test::messages().clear();
    test::messages().answers = {mrYes};
    EXPECT_TRUE(dmBatt->CompletaFinale(5));
    EXPECT_EQ(test::messages().texts().value(0), QStringLiteral("Confermi il ripescaggio dei piloti dal turno precedente?"));
    const QList<int> s = PostiDi(5);
    ASSERT_EQ(s.size(), 6);
    EXPECT_EQ(s[0], quarti[5]);  // place 1 with more laps
    EXPECT_EQ(s[1], quarti[0]);

    // Finals A and B: A takes B's finishers.
    Gara(10, 1, a, "Finale A", 1, "A");
    // Race 5, on level 2 of the same category, still exists. With a Finale B on the same level,
    // the BumpUp question is the one asked.
    Gara(11, 1, a, "Finale B", 1, "B");
    QList<int> b;
    for (int i = 0; i < 3; ++i) {
        b << Pilota({QStringLiteral("FB%1").arg(i), a});
        // Places are given backwards, b[0] third and b[2] first, so insertion order cannot pass
        // for finishing order.
        Risultato(11, 1, b[i], 3 - i, 10, 300);
    }
    test::messages().clear();
    test::messages().answers = {mrYes};
    EXPECT_TRUE(dmBatt->CompletaFinale(10));
    EXPECT_EQ(test::messages().texts().value(0), QStringLiteral("Confermi il completamento con il BumpUp?"));
    EXPECT_EQ(PostiDi(10), (QList<int>{b[2], b[1], b[0]}));
}

TEST_F(FinaliTest, SuperpoleFromTheStoredRanking) {
    const QList<int> ids = Classificati(8);
    // A driver taken off the list since the ranking was stored is passed over.
    S().Execute(QStringLiteral("DELETE FROM nomi WHERE idx = %1").arg(ids[2]));
    // The braces hold the values Classifica writes into categ, finale, prove, valide, giricons and
    // tipo, in that order; they pick the stored ranking.
    dmBatt->CreaSuperpole(a, 4, {a, 0, 3, 2, 0, 1});
    ASSERT_EQ(Count("SELECT COUNT(*) FROM batt WHERE finale = 1 AND nFinale = -1 AND codFinale = '' AND descriz = 'Superpole'"), 1);
    // ids[0] is left out, in line with xcFinaleDiretta = 1, and ids[2] is gone from nomi, so
    // ids[5] moves up into the fourth place.
    EXPECT_EQ(PostiDi(1), (QList<int>{ids[1], ids[3], ids[4], ids[5]}));
    EXPECT_EQ(test::messages().texts().last(), QStringLiteral("Operazione completata!\nCreata una superpole di 4 concorrenti."));
}

TEST_F(FinaliTest, RecoveryLadders) {
    LangTable testi(QStringLiteral("TFormAutoFinali"));
    CaricaTestiHeats(testi, QStringLiteral("FormAutoFinali"));
    FinaliAutomatiche f(*dataB, *dmBatt, testi);
    const QList<int> ids = Classificati(30);
    // Thirty drivers make five races. Ranks 1 to 14 go to races 2 and 3, seven each, odd ranks in
    // one and even ranks in the other, which leaves three of ten places open. Ranks 15 to 30 fill
    // races 4 and 5 with eight each.
    EXPECT_EQ(f.CreaRecuperi(10, 0, 0, 2, 3, 1, a, 3), 5);
    EXPECT_TRUE(PostiDi(1).isEmpty());
    EXPECT_EQ(S().Execute("SELECT descriz FROM batt WHERE num = 1 AND finale = 1").rows[0][0].toString(), QStringLiteral("Finale A"));
    EXPECT_EQ(PostiDi(2), Ogni(ids, 1, 13));
    EXPECT_EQ(PostiDi(3), Ogni(ids, 2, 14));
    EXPECT_EQ(PostiDi(4), Ogni(ids, 15, 29));
    EXPECT_EQ(PostiDi(5), Ogni(ids, 16, 30));
    EXPECT_EQ(S().Execute("SELECT descriz FROM batt WHERE num = 5 AND finale = 1").rows[0][0].toString(), QStringLiteral("1/4 di finale B"));

    S().Execute("DELETE FROM batt; DELETE FROM linkBatt; DELETE FROM classif;");
    // The drivers are still in nomi, so the same ids can be ranked afresh. Sixteen fit into two
    // races of eight, without quarter-finals.
    const QList<int> sedici = ids.mid(0, 16);
    Classifica(sedici);
    EXPECT_EQ(f.CreaRecuperi(10, 0, 0, 2, 3, 1, a, 3), 3);
    EXPECT_EQ(PostiDi(2), Ogni(sedici, 1, 15));
    EXPECT_EQ(PostiDi(3), Ogni(sedici, 2, 16));

    // P at least the ranked count: all in the final, no recovery race.
    S().Execute("DELETE FROM batt; DELETE FROM linkBatt; DELETE FROM classif;");
    Classifica(ids.mid(0, 8));
    EXPECT_EQ(f.CreaRecuperi(10, 0, 0, 2, 3, 1, a, 3), 1);
    EXPECT_EQ(PostiDi(1), ids.mid(0, 8));
}

TEST_F(FinaliTest, SuperpoleDriversGoOnlyToTheFinal) {
    LangTable testi(QStringLiteral("TFormAutoFinali"));
    CaricaTestiHeats(testi, QStringLiteral("FormAutoFinali"));
    FinaliAutomatiche f(*dataB, *dmBatt, testi);
    const QList<int> ids = Classificati(20);
    s_impo.xcDaSuperpole = 2;
    Gara(9, 1, a, "Superpole", -1);
    f.superpole = 9;
    // Without results: No writes nothing.
    test::messages().answers = {mrNo};
    EXPECT_EQ(f.CreaRecuperi(10, 2, 0, 2, 3, 1, a, 3), -1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt"), 1);
    for (int k = 0; k < 2; ++k) {
        const int id = ids[5 + k];
        S().Execute("INSERT INTO gara (batteria, prova, finale, nomeid, typStart) VALUES (9, 1, 1, :n, 0)", {{"n", id}});
        // Lap 1 is the same 0.00001 for both drivers and cannot separate them. Laps 2 and 3 do:
        // 0.0002 for ids[5], 0.00021 for ids[6].
        for (int giro = 1; giro <= 3; ++giro)
            S().Execute("INSERT INTO giri (batteria, prova, finale, nGiro, idxPilota, tempo) VALUES (9, 1, 1, :g, :n, :t)",
                        {{"g", giro}, {"n", id}, {"t", giro == 1 ? 0.00001 : 0.0002 + k * 0.00001}});
    }
    EXPECT_EQ(f.CreaRecuperi(10, 2, 0, 2, 3, 1, a, 3), 3);
    // Two drivers come from the ranking and two from the superpole, whose number 9 makes the new
    // races start at 10.
    EXPECT_EQ(PostiDi(10), (QList<int>{ids[0], ids[1], ids[5], ids[6]}));
    for (int num = 11; num <= 12; ++num) {
        EXPECT_FALSE(PostiDi(num).contains(ids[5])) << num;
        EXPECT_FALSE(PostiDi(num).contains(ids[6])) << num;
    }
}

TEST_F(FinaliTest, FinalsABC) {
    LangTable testi(QStringLiteral("TFormAutoFinali"));
    CaricaTestiHeats(testi, QStringLiteral("FormAutoFinali"));
    FinaliAutomatiche f(*dataB, *dmBatt, testi);
    Gara(4, 1, a, "Gara Singola", 0);
    const QList<int> ids = Classificati(25);
    EXPECT_EQ(f.CreaFinaliABC(10, a, 0, 2, 3, 1), 3);
    EXPECT_EQ(PostiDi(5), ids.mid(0, 10));
    EXPECT_EQ(PostiDi(6), ids.mid(10, 10));
    EXPECT_EQ(PostiDi(7), ids.mid(20, 5));
    EXPECT_EQ(S().Execute("SELECT descriz || '/' || codFinale FROM batt WHERE num = 7 AND finale = 1").rows[0][0].toString(),
              QStringLiteral("Finale C/C"));
    // One driver a race and 28 ranked: the letters stop at Z.
    S().Execute("DELETE FROM batt; DELETE FROM linkBatt;");
    // classif was not emptied, so these three join the 25 already ranked. With 26 races of one
    // driver, two of the 28 stay without a final.
    Classificati(3);
    EXPECT_EQ(f.CreaFinaliABC(1, a, 0, 2, 3, 1), 26);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkBatt"), 26);
    EXPECT_EQ(S().Execute("SELECT codFinale FROM batt WHERE num = 26").rows[0][0].toString(), QStringLiteral("Z"));
}
