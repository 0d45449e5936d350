/*
 * Checks how heats and practice sessions are composed automatically: their sizes and numbers, the
 * frequency, join and split constraints on drivers, the order by grade, and the heats built from a
 * classification or copied from practice. A typical test inserts drivers and races, queues the
 * answers to the message boxes, calls an operation and reads the result back from batt and
 * linkBatt. The answers must be queued before the call and in the order the boxes appear. In the
 * finale column 0 stands for heats and 2 for practice, and the two are numbered separately.
 */
#include "manager/heats/DMAutoBatt.h"

#include "tests/manager/heats/HeatsFixture.h"

#include <QRegularExpression>
#include <QSet>

using namespace corvane;
using namespace corvane::manager;

namespace {

class DMAutoBattTest : public test::HeatsFixture {
protected:
    void SetUp() override {
        HeatsFixture::SetUp();
        autoBatt = std::make_unique<TDM_autoBatt>(*dataB, *dmBatt);
        // A fixed seed makes the drawn heats the same at every run; the tests that loop over seeds
        // set their own.
        autoBatt->ImpostaSeme(1);
        s_impo.nPilotiGara = 10;
    }
    void TearDown() override {
        autoBatt.reset();
        HeatsFixture::TearDown();
    }
    QList<int> Piloti(int cat, int n, const QString &prefisso = QStringLiteral("P")) {
        QList<int> ids;
        for (int i = 0; i < n; ++i) ids << Pilota({QStringLiteral("%1%2").arg(prefisso).arg(i, 3, 10, QLatin1Char('0')), cat});
        return ids;
    }
    // Heat of each placed driver, and heat sizes, of the races of a kind.
    QHash<int, int> BatteriaDi(int finale) {
        // Keyed by driver: one placed in two heats keeps a single entry, so the size counts
        // distinct drivers, not rows.
        QHash<int, int> h;
        for (const auto &r : S().Execute(QStringLiteral("SELECT batteria, idPilota FROM linkBatt WHERE finale = :f"), {{"f", finale}}).rows)
            h.insert(r[1].toInt(), r[0].toInt());
        return h;
    }
    QList<int> Dimensioni(int finale) {
        QList<int> l;
        for (const auto &r : S().Execute(QStringLiteral("SELECT COUNT(*) FROM linkBatt WHERE finale = :f GROUP BY batteria ORDER BY batteria"),
                                         {{"f", finale}})
                                 .rows)
            l << r[0].toInt();
        return l;
    }
    void Classifica(int cat, int finale, const QList<int> &ids, int tipo = 0) {
        int posiz = 0;
        for (int id : ids)
            S().Execute(QStringLiteral("INSERT INTO classif (categ, finale, prove, valide, giricons, tipo, nomeid, posiz) VALUES "
                                       "(:c, :f, 3, 2, 0, :t, :n, :p)"),
                        {{"c", cat}, {"f", finale}, {"t", tipo}, {"n", id}, {"p", ++posiz}});
    }
    std::unique_ptr<TDM_autoBatt> autoBatt;
};

}  // namespace

// The heats are as few as the size allows and differ by at most one driver, the larger first: 31
// at 10 needs 4 heats, 8 + 8 + 8 + 7. A size of 0 works as 1. 45 at 25 gives three heats of 15,
// not 23 and 22, so a size that large is lowered before the division.
TEST_F(DMAutoBattTest, BalancedHeatSizes) {
    const struct {
        int n, dim;
        std::vector<int> atteso;
    } casi[] = {{21, 10, {7, 7, 7}}, {11, 10, {6, 5}},  {31, 10, {8, 8, 8, 7}}, {30, 10, {10, 10, 10}},
                {5, 10, {5}},        {45, 25, {15, 15, 15}}, {3, 0, {1, 1, 1}}};
    for (const auto &c : casi) EXPECT_EQ(TDM_autoBatt::Dimensioni(c.n, c.dim), c.atteso) << c.n << "/" << c.dim;
}

TEST_F(DMAutoBattTest, HeatsNumberedAfterTheHighestOfTheirKind) {
    const int a = Categoria("A");
    const int b = Categoria("B");
    Piloti(a, 21);
    // Numbers are counted per kind and across categories: B's heat 3 makes A's start at 4, while
    // practice 7 has no effect on them.
    Gara(3, 0, b, "Batteria n.3");
    Gara(7, 2, b, "Libera n.7");
    test::messages().answers = {mrYes, mrYes, mrNo};  // numbers printed, confirm, no grades
    EXPECT_TRUE(autoBatt->CreaBatterie(a, 10, "A"));
    const QStringList testi = test::messages().texts();
    ASSERT_GE(testi.size(), 4);
    EXPECT_EQ(testi[1], QStringLiteral("[A]\nConfermi la creazione di nuove batterie: 3 ?"));
    EXPECT_EQ(testi.last(), QStringLiteral("Create nuove batterie: 3"));
    EXPECT_EQ(Dimensioni(0), (QList<int>{7, 7, 7}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE finale = 0 AND cat = 1 AND num IN (4, 5, 6)"), 3);
    EXPECT_EQ(S().Execute("SELECT descriz FROM batt WHERE num = 4 AND finale = 0").rows[0][0].toString(), QStringLiteral("Batteria n.4"));
    EXPECT_EQ(Count("SELECT MIN(nPilota) FROM linkBatt WHERE batteria = 4"), 1);
    EXPECT_EQ(Count("SELECT MAX(nPilota) FROM linkBatt WHERE batteria = 4"), 7);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE cat = 1 AND numerato <> 0"), 0);

    test::messages().clear();
    Piloti(b, 11, "B");
    test::messages().answers = {mrYes};
    // 11 at 10 gives two sessions, numbered 8 and 9 after practice 7; that older session also
    // causes the warning.
    EXPECT_TRUE(autoBatt->CreaLibere(b, 10, "B"));
    EXPECT_EQ(test::messages().texts().value(0), QStringLiteral("Prove Libere gia' presenti!\nLa creazione automatica non tiene conto dei piloti gia' inseriti. Continuare?"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE finale = 2 AND num IN (8, 9)"), 2);
    EXPECT_EQ(S().Execute("SELECT descriz FROM batt WHERE num = 8 AND finale = 2").rows[0][0].toString(), QStringLiteral("Libera n.8"));
    // Composing B leaves A's drivers as they were.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE cat = 2 AND numerato <> 0"), 0);

    // A No ends the operation with false and writes nothing.
    test::messages().clear();
    test::messages().answers = {mrNo};
    EXPECT_FALSE(autoBatt->CreaBatterie(b, 10, "B"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt"), 7);
}

// 23 drivers at 8 make three heats, so each group of three that must be kept apart needs one
// driver in every heat, the tightest case that can be met.
TEST_F(DMAutoBattTest, ConstraintsHoldOverManySeeds) {
    const int a = Categoria("A");
    QList<int> split, freq, join, altri;
    for (int i = 0; i < 3; ++i) split << Pilota({QStringLiteral("S%1").arg(i), a, 27.095, 27.095, 0, 0, true, 0, 0, 0, 0, 7});
    for (int i = 0; i < 3; ++i) freq << Pilota({QStringLiteral("F%1").arg(i), a, 27.145, 27.145});
    // The joined pair shares a frequency too, and still must end up together: the join wins over
    // the frequency.
    for (int i = 0; i < 2; ++i) join << Pilota({QStringLiteral("J%1").arg(i), a, 27.245, 27.245, 0, 0, true, 0, 0, 0, 5});
    // Five of these have 99.999 and ten have 0. Neither counts as a shared frequency, or the five
    // could not be spread over three heats.
    for (int i = 0; i < 15; ++i) altri << Pilota({QStringLiteral("X%1").arg(i), a, i % 3 == 0 ? 99.999 : 0, i % 3 == 0 ? 99.999 : 0});
    autoBatt->categoria = a;
    for (uint32_t seme = 1; seme <= 200; ++seme) {
        autoBatt->ImpostaSeme(seme);
        ASSERT_TRUE(autoBatt->ComponiBatterie(8, 0, int(seme % 3)));
        const auto h = BatteriaDi(0);
        ASSERT_EQ(h.size(), 23);
        auto distinte = [&](const QList<int> &ids) {
            QSet<int> s;
            for (int id : ids) s.insert(h.value(id));
            return s.size() == ids.size();
        };
        EXPECT_TRUE(distinte(split)) << seme;
        EXPECT_TRUE(distinte(freq)) << seme;
        EXPECT_EQ(h.value(join[0]), h.value(join[1])) << seme;
        S().Execute("DELETE FROM batt; DELETE FROM linkBatt;");
    }
    EXPECT_TRUE(test::messages().shown.isEmpty());
}

// Two heats of two: a draw that puts N1 and N2 together leaves F1 and F2 the same heat. That dead
// end must be avoided or drawn again, whatever the seed.
TEST_F(DMAutoBattTest, TwoOnAFrequencyAndTwoWithoutNeverFail) {
    const int a = Categoria("A");
    Pilota({"F1", a, 27.145, 27.145});
    Pilota({"F2", a, 27.145, 27.145});
    Pilota({"N1", a});
    Pilota({"N2", a});
    autoBatt->categoria = a;
    for (uint32_t seme = 1; seme <= 200; ++seme) {
        autoBatt->ImpostaSeme(seme);
        ASSERT_TRUE(autoBatt->ComponiBatterie(2, 0, int(seme % 3))) << seme;
        S().Execute("DELETE FROM batt; DELETE FROM linkBatt;");
    }
    EXPECT_TRUE(test::messages().shown.isEmpty());
}

TEST_F(DMAutoBattTest, CheckListsTheFourthOnAFrequency) {
    const int a = Categoria("A");
    // Nine drivers at 3 give three heats, so with four on one frequency two must meet. The heats
    // are created all the same and the clash is listed.
    for (int i = 0; i < 4; ++i) Pilota({QStringLiteral("Freq%1").arg(i), a, 27.145, 27.145});
    Piloti(a, 5);
    test::messages().answers = {mrYes, mrYes, mrNo};
    EXPECT_TRUE(autoBatt->CreaBatterie(a, 3, "A"));
    const QStringList &r = autoBatt->righeVerifica;
    ASSERT_EQ(r.size(), 2) << r.join('|').toStdString();
    EXPECT_TRUE(r[0].startsWith(QStringLiteral("<B>Batteria ")));
    EXPECT_TRUE(r[0].endsWith(QStringLiteral(" - pilota con stessa frequenza</B>")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^    \\(Freq[0-3] N\\)$")).match(r[1]).hasMatch()) << r[1].toStdString();
    const auto &box = test::messages().shown.last();
    EXPECT_EQ(box.caption, QStringLiteral("Attenzione!"));
    EXPECT_TRUE(box.text.contains(QStringLiteral("<B>Batteria ")));
    EXPECT_TRUE(box.text.contains(QStringLiteral("    (Freq")));
}

TEST_F(DMAutoBattTest, GradeOrderPutsTheHighestGradesFirst) {
    const int a = Categoria("A");
    QList<int> ids;
    // i % 7 gives three drivers to each grade from 0 to 5 and two to grade 6.
    for (int i = 0; i < 20; ++i) ids << Pilota({QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0')), a, 0, 0, 0, 0, true, 0, 0, i % 7});
    test::messages().answers = {mrYes, mrYes, mrYes, mrYes};  // numbers printed, confirm, grades, best first
    EXPECT_TRUE(autoBatt->CreaBatterie(a, 10, "A"));
    int minPrima = 99, maxSeconda = -1;
    for (const auto &r : S().Execute("SELECT linkBatt.batteria, nomi.rank FROM linkBatt JOIN nomi ON nomi.idx = linkBatt.idPilota").rows) {
        if (r[0].toInt() == 1) minPrima = std::min(minPrima, r[1].toInt());
        else maxSeconda = std::max(maxSeconda, r[1].toInt());
    }
    // The best ten are 6 6 5 5 5 4 4 4 3 3; the third driver of grade 3 falls into heat 2. Both
    // heats then touch at 3, which is why equality is allowed.
    EXPECT_GE(minPrima, maxSeconda);
    EXPECT_EQ(minPrima, 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkBatt JOIN nomi ON nomi.idx = linkBatt.idPilota WHERE batteria = 1 AND rank = 6"), 2);
}

TEST_F(DMAutoBattTest, OlderHeatsGiveMoreThanOnce) {
    const int a = Categoria("A");
    const QList<int> ids = Piloti(a, 4);
    Gara(1, 0, a, "Batteria n.1");
    Posto(1, 0, 1, ids[0]);
    test::messages().answers = {mrYes, mrYes, mrYes, mrNo};  // heats present, numbers printed, confirm, no grades
    // The new heat takes all four drivers, including the one already in heat 1, who is then in two
    // heats; that is what the check reports.
    EXPECT_TRUE(autoBatt->CreaBatterie(a, 10, "A"));
    EXPECT_EQ(autoBatt->righeVerifica, QStringList{QStringLiteral("<B>Piloti inseriti più di una volta</B>")});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt"), 2);
}

// J1 and J2 must fill one of the two heats, which leaves F1 and F2, on one frequency, together in
// the other. No composition exists, yet the call returns true; the message is what tells of the
// failure.
TEST_F(DMAutoBattTest, TooManyConstraintsChangeNoRow) {
    const int a = Categoria("A");
    Pilota({"J1", a, 0, 0, 0, 0, true, 0, 0, 0, 1});
    Pilota({"J2", a, 0, 0, 0, 0, true, 0, 0, 0, 1});
    Pilota({"F1", a, 27.145, 27.145});
    Pilota({"F2", a, 27.145, 27.145});
    // Set apart from J1's freq1, which is 0, so that a frequency reset or reassigned before the
    // failure would show.
    S().Execute("UPDATE nomi SET freq = 40.0 WHERE cognome = 'J1'");
    test::messages().answers = {mrYes, mrYes, mrNo};  // numbers printed, confirm, no grades
    EXPECT_TRUE(autoBatt->CreaBatterie(a, 2, "A"));
    EXPECT_TRUE(test::messages().texts().contains(QStringLiteral("Operazione non riuscita!\nCi sono troppi vincoli (frequenze, unioni e divisioni)")));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE numerato = 1"), 4);
    EXPECT_NEAR(S().Execute("SELECT freq FROM nomi WHERE cognome = 'J1'").rows[0][0].toDouble(), 40.0, 1e-9);
}

TEST_F(DMAutoBattTest, PowerboatRuns) {
    const int a = Categoria("A");
    Piloti(a, 12);
    // In this mode the number of runs is asked for, and the same drivers are placed again in each:
    // 12 at 10 gives two heats of 6, and three runs make 6 heats and 36 places.
    s_impo.motonautica = true;
    // "3": three sets of two heats, numbered one after the other.
    test::messages().answers = {mrYes, mrYes};  // numbers printed, confirm
    test::messages().inputAnswers = {QStringLiteral("3")};
    EXPECT_TRUE(autoBatt->CreaBatterie(a, 10, "A"));
    ASSERT_EQ(test::messages().inputs.size(), 1);
    EXPECT_EQ(test::messages().inputs[0].caption, QStringLiteral("Insert Data"));
    EXPECT_EQ(test::messages().inputs[0].prompt, QStringLiteral("Quante manche?"));
    EXPECT_EQ(test::messages().inputs[0].value, QStringLiteral("1"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt"), 6);
    EXPECT_EQ(Count("SELECT MAX(num) FROM batt"), 6);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM linkBatt"), 36);
    EXPECT_EQ(Dimensioni(0), (QList<int>{6, 6, 6, 6, 6, 6}));
    // Every set holds every driver once.
    for (int set = 0; set < 3; ++set)
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(DISTINCT idPilota) FROM linkBatt WHERE batteria IN (%1, %2)")
                            .arg(2 * set + 1)
                            .arg(2 * set + 2)),
                  12);
    // No check and no closing message after the runs.
    EXPECT_EQ(test::messages().shown.size(), 2);
    // "x", or a cancelled box: no run, still true.
    for (const std::optional<QString> &risposta : {std::optional<QString>(QStringLiteral("x")), std::optional<QString>()}) {
        test::messages().clear();
        test::messages().answers = {mrYes, mrYes};
        test::messages().inputAnswers = {risposta};
        EXPECT_TRUE(autoBatt->CreaBatterie(a, 10, "A"));
        EXPECT_EQ(test::messages().inputs.size(), 1);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM batt"), 6);
    }
}

// ------------------------------------------------------------ heats from the practice

TEST_F(DMAutoBattTest, BestFirstAndBestLast) {
    const int a = Categoria("A");
    const QList<int> ids = Piloti(a, 23);
    Classifica(a, 2, ids);
    Gara(4, 0, Categoria("B"), "Batteria n.4");
    test::messages().answers = {mrYes};
    // The last argument but one picks the layout: 0 best first, 1 best last, 2 blocks, 3 compacted
    // practice.
    autoBatt->BatterieDaClassifica({}, 10, 2, 0, 2, 3, 0, 0, a);
    // Heats are filled up in turn here, 10, 10 and 3, not balanced as in CreaBatterie.
    EXPECT_EQ(PostiDi(5, 0), ids.mid(0, 10));
    EXPECT_EQ(PostiDi(6, 0), ids.mid(10, 10));
    EXPECT_EQ(PostiDi(7, 0), ids.mid(20, 3));
    EXPECT_EQ(S().Execute("SELECT descriz FROM batt WHERE num = 7 AND finale = 0").rows[0][0].toString(), QStringLiteral("Batteria n.7"));
    // Best last: the old heats are replaced.
    test::messages().clear();
    test::messages().answers = {mrYes, mrYes};
    autoBatt->BatterieDaClassifica({}, 10, 2, 0, 2, 3, 0, 1, a);
    EXPECT_EQ(test::messages().texts().value(1), QStringLiteral("Attenzione!\nConfermi la cancellazione delle batterie già presenti?"));
    // A's old heats are gone before the new ones are numbered, so 5 to 7 are used again; B's heat
    // 4 is untouched and gives the fourth row counted below.
    EXPECT_EQ(PostiDi(7, 0), ids.mid(0, 10));
    EXPECT_EQ(PostiDi(6, 0), ids.mid(10, 10));
    EXPECT_EQ(PostiDi(5, 0), ids.mid(20, 3));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE finale = 0"), 4);
}

TEST_F(DMAutoBattTest, EfraBlocks) {
    const int a = Categoria("A");
    QList<int> ids = Piloti(a, 45);
    Classifica(a, 2, ids.mid(0, 40));
    autoBatt->BatterieDaClassifica({}, 10, 2, 0, 2, 3, 0, 2, a);
    auto ogni = [&](int da, int a2, int passo) {
        QList<int> l;
        for (int i = da; i <= a2; i += passo) l << ids[i - 1];
        return l;
    };
    // N = 2 heats of 10 make a block of 20. Within a block the ranking is dealt in turn, odd
    // positions to the first heat and even ones to the second; 21 opens the next block.
    EXPECT_EQ(PostiDi(1, 0), ogni(1, 19, 2));
    EXPECT_EQ(PostiDi(2, 0), ogni(2, 20, 2));
    EXPECT_EQ(PostiDi(3, 0), ogni(21, 39, 2));
    EXPECT_EQ(PostiDi(4, 0), ogni(22, 40, 2));

    // 45 with N = 3: three heats of 10, then 8 and 7.
    S().Execute("DELETE FROM classif");
    Classifica(a, 2, ids);
    test::messages().answers = {mrYes};
    // The first block takes 30. The 15 left fit in two heats, so they are split 8 and 7, not into
    // three of 5.
    autoBatt->BatterieDaClassifica({}, 10, 3, 0, 2, 3, 0, 2, a);
    EXPECT_EQ(Dimensioni(0), (QList<int>{10, 10, 10, 8, 7}));

    // 25 with N = 3: IDS_126, the old heats stay.
    S().Execute("DELETE FROM classif");
    // 25 fall short of a single block of 3 x 10.
    Classifica(a, 2, ids.mid(0, 25));
    test::messages().clear();
    test::messages().answers = {mrYes};
    autoBatt->BatterieDaClassifica({}, 10, 3, 0, 2, 3, 0, 2, a);
    EXPECT_EQ(test::messages().texts().last(), QStringLiteral("Non ci sono concorrenti sufficienti per la suddivisione!"));
    EXPECT_EQ(Dimensioni(0), (QList<int>{10, 10, 10, 8, 7}));
}

TEST_F(DMAutoBattTest, CopiesAndCompactedPractice) {
    const int a = Categoria("A");
    const QList<int> ids = Piloti(a, 6);
    Gara(1, 2, a, "Libera n.1");
    Gara(2, 2, a, "Libera n.2");
    Gara(3, 2, a, "Prova");
    Posto(1, 2, 1, ids[0]);
    // Place 2 stays empty on purpose: the copy must keep driver ids[1] in place 3.
    Posto(1, 2, 3, ids[1]);
    Posto(2, 2, 1, ids[2]);
    Posto(2, 2, 2, ids[3]);
    Posto(3, 2, 1, ids[4]);
    autoBatt->CopiaBatterie(a);
    EXPECT_EQ(S().Execute("SELECT descriz FROM batt WHERE num = 1 AND finale = 0").rows[0][0].toString(), QStringLiteral("Batteria n.1"));
    EXPECT_EQ(S().Execute("SELECT descriz FROM batt WHERE num = 3 AND finale = 0").rows[0][0].toString(), QStringLiteral("Batteria n.9996"));
    EXPECT_EQ(Count("SELECT nPilota FROM linkBatt WHERE batteria = 1 AND finale = 0 AND idPilota = " + QString::number(ids[1])), 3);
    EXPECT_EQ(Count("SELECT ordine FROM batt WHERE num = 2 AND finale = 2"), 2);

    // Compacted, with an absent driver left out.
    S().Execute(QStringLiteral("UPDATE nomi SET pres = false WHERE idx = %1").arg(ids[2]));
    test::messages().clear();
    test::messages().answers = {mrYes, mrYes};
    // Practice is read in order of session and place, and the present drivers are regrouped by
    // two: without ids[2] the list is 0, 1, 3, 4, so ids[3] and ids[4] from different sessions
    // share heat 2.
    autoBatt->BatterieDaClassifica({}, 2, 2, 0, 2, 3, 0, 3, a);
    EXPECT_EQ(test::messages().texts().value(0), QStringLiteral("Confermi la suddivisione ogni 2 concorrenti?"));
    EXPECT_EQ(PostiDi(1, 0), (QList<int>{ids[0], ids[1]}));
    EXPECT_EQ(PostiDi(2, 0), (QList<int>{ids[3], ids[4]}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE finale = 0"), 2);
}

// The number may stand inside the text, as in L3 prova, but not make up the whole of it: 12 alone
// gives the second argument, as do a 0 and a text without digits.
TEST(DMAutoBattOrdine, NumberEndingTheDescription) {
    EXPECT_EQ(TDM_autoBatt::OrdineDaDescrizione("Libera n.12", 7), 12);
    EXPECT_EQ(TDM_autoBatt::OrdineDaDescrizione("L3 prova", 7), 3);
    EXPECT_EQ(TDM_autoBatt::OrdineDaDescrizione("12", 7), 7);
    EXPECT_EQ(TDM_autoBatt::OrdineDaDescrizione("Libera n.0", 7), 7);
    EXPECT_EQ(TDM_autoBatt::OrdineDaDescrizione("Prova", 7), 7);
}
