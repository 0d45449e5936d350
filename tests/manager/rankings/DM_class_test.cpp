// Points tables and stored rankings of the ranking module.
#include "tests/manager/rankings/RankFixture.h"

#include <map>

using namespace corvane;
using namespace corvane::test;
using manager::ChiaveClassifica;

namespace {

class DMClass : public RankFixture {
protected:
    // Fills punti and puntiProva by hand as a method would.
    void Work(const std::vector<std::pair<int, int>> &placeDriver) {
        S().Execute("DELETE FROM punti; DELETE FROM puntiProva;");
        for (const auto &[posiz, id] : placeDriver) {
            S().Execute("INSERT INTO punti (nomeid, posiz, totale, giri, tempo, nGara) VALUES (:Pn, :Pp, :Pt, 3, 0.001, 1)",
                        {{"Pn", id}, {"Pp", posiz}, {"Pt", posiz * 10}});
            for (int prova = 1; prova <= 2; ++prova)
                S().Execute("INSERT INTO puntiProva (nomeid, punti, giri, tempo, prova) VALUES (:Pn, :Pp, 3, 0.001, :Pr)",
                            {{"Pn", id}, {"Pp", prova}, {"Pr", prova}});
        }
    }
    int Stored(const ChiaveClassifica &k) {
        return S().Execute("SELECT COUNT(*) FROM classif WHERE categ = :Pc AND finale = :Pf AND prove = :Pp AND valide = :Pv "
                           "AND giricons = :Pg AND tipo = :Pt",
                           {{"Pc", k.categ}, {"Pf", k.finale}, {"Pp", k.prove}, {"Pv", k.valide}, {"Pg", k.giricons}, {"Pt", k.tipo}})
            .rows[0][0]
            .toInt();
    }
};

TEST_F(DMClass, PointsTables) {
    struct Case {
        std::vector<int> batt, fin;
        bool inUse;
        QString name;
        std::vector<int> wantBatt, wantFin;
    } cases[] = {
        {{}, {}, false, " ", {0}, {0}},
        {{-1, 5, 4}, {30, 20, 10}, true, "Set A", {0}, {30, 20, 10}},
        {{25, 20, -1, 7}, {9, 8, 7, 6}, true, "Set B", {25, 20}, {9, 8, 7, 6}},
        {{10, 9, 8, 7}, {-1}, true, "Set C", {10, 9, 8, 7}, {0}},
    };
    for (const auto &c : cases) {
        SetPoints(c.batt, c.fin, c.name);
        if (!c.inUse) S().Execute("UPDATE impostaPuntiT SET inUso = false");
        EXPECT_EQ(dm->CaricaPunti(), c.name);
        EXPECT_EQ(dm->puntiPosBatt, c.wantBatt) << c.name.toStdString();
        EXPECT_EQ(dm->puntiPosFin, c.wantFin) << c.name.toStdString();
    }
    // a set that is not in use is not read
    SetPoints({5, 4});
    S().Execute("UPDATE impostaPuntiT SET inUso = false");
    EXPECT_EQ(dm->CaricaPunti(), " ");
    EXPECT_EQ(dm->puntiPosBatt, std::vector<int>{0});
}

// Two points sets in use, as earlier builds could leave a meeting: the rankings read both,
// position by position, under the name of the set read first. The start and the upgrade leave
// only that set in use, say so once, and the rankings score by its points alone.
TEST_F(DMClass, TwoSetsInUseLeaveInUseTheSetTheRankingsReadFirst) {
    const std::map<QString, std::vector<int>> punti{{"Club", {10, 8, 6}}, {"Regionale", {25, 18, 15}}};
    struct Case {
        QString primo, altro;  // the rows of `primo` stored first
        bool avvio;            // the start, or the upgrade alone
    } cases[] = {{"Club", "Regionale", true}, {"Regionale", "Club", true}, {"Club", "Regionale", false},
                 {"Regionale", "Club", false}};
    const int cat = Cat("A");
    const int a = Driver("Alfa", cat), b = Driver("Beta", cat), g = Driver("Gamma", cat);
    Heat(1, 0, cat, {a, b, g});
    Result(1, 1, 0, a, 10, T(5, 0));
    Result(1, 1, 0, b, 9, T(5, 0));
    Result(1, 1, 0, g, 8, T(5, 0));
    for (const Case &c : cases) {
        const std::string nome = c.primo.toStdString() + (c.avvio ? " start" : " upgrade");
        SetPoints({});
        S().Execute("INSERT INTO impostaPuntiT (descriz, inUso) VALUES ('Club', true), ('Regionale', true)");
        for (const QString &set : {c.primo, c.altro})
            for (int i = 0; i < 3; ++i)
                S().Execute("INSERT INTO impostaPunti (idx, idPunti, puntiBatt, puntiFin) "
                            "SELECT :Pi, idx, :Pb, -1 FROM impostaPuntiT WHERE descriz = :Pd",
                            {{"Pi", i + 1}, {"Pb", punti.at(set)[size_t(i)]}, {"Pd", set}});
        // as the rankings read it until now: both sets, interleaved, under the name of the first
        ASSERT_EQ(dm->CaricaPunti(), c.primo) << nome;
        const std::vector<int> &p1 = punti.at(c.primo), &p2 = punti.at(c.altro);
        ASSERT_EQ(dm->puntiPosBatt, (std::vector<int>{p1[0], p2[0], p1[1], p2[1], p1[2], p2[2]})) << nome;
        messages().clear();
        auto apri = [&] {
            if (c.avvio) {
                calc.reset();
                dm.reset();
                dataB.reset();
                ASSERT_TRUE(Start());
                dm = std::make_unique<manager::TDM_class>(S());
                calc = std::make_unique<manager::TCalcoloClassifica>(S(), *dm);
            } else {
                ASSERT_TRUE(dataB->AggiornaDatabase(true));
            }
        };
        apri();
        QStringList inUso;
        for (const auto &r : S().Execute("SELECT descriz FROM impostaPuntiT WHERE inUso ORDER BY idx").rows) inUso << r[0].toString();
        EXPECT_EQ(inUso.join('|'), c.primo) << nome;
        EXPECT_EQ(messages().texts().join('|'),
                  QString("Piu' combinazioni di punteggi erano in uso insieme.\nResta in uso solo \"%1\".").arg(c.primo))
            << nome;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPunti"), 6) << nome;  // no points lost
        EXPECT_EQ(dm->CaricaPunti(), c.primo) << nome;
        EXPECT_EQ(dm->puntiPosBatt, p1) << nome;
        ASSERT_TRUE(Run(0, 0, cat, 1, 1)) << nome;
        EXPECT_EQ(QStringList({Abc(a), Abc(b), Abc(g)}).join(' '), QString("1:%1 1:%2 1:%3").arg(p1[0]).arg(p1[1]).arg(p1[2]))
            << nome;
        // said once: the next time nothing is mended and nothing shown
        messages().clear();
        apri();
        EXPECT_TRUE(messages().shown.isEmpty()) << nome;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM impostaPuntiT WHERE inUso"), 1) << nome;
    }
}

// In English too.
TEST_F(DMClass, TwoSetsInUseAreToldInEnglish) {
    SetPoints({30, 20}, {}, "Club");
    S().Execute("INSERT INTO impostaPuntiT (descriz, inUso) VALUES ('Regionale', true)");
    Lang().SetActive(kEnglish);
    messages().clear();
    ASSERT_TRUE(dataB->AggiornaDatabase(false));
    EXPECT_EQ(messages().texts().join('|'), "Several score combinations were in use together.\nOnly \"Club\" stays in use.");
}

TEST_F(DMClass, StoreFindDelete) {
    const int c = Cat("A");
    const int a = Driver("Alfa", c), b = Driver("Beta", c), g = Driver("Gamma", c);
    S().Execute("UPDATE nomi SET flDNS = true WHERE idx = :P", {{"P", g}});
    Work({{1, b}, {2, a}, {3, g}});
    const ChiaveClassifica k{c, 0, 3, 2, 5, 0};
    ASSERT_TRUE(dm->SalvaClassifica(k));
    // Q_classif is open on the stored rows in place order, with the names
    ASSERT_EQ(dm->Q_classif.RecordCount(), 3);
    EXPECT_EQ(dm->Q_classif.FieldByName("nomeid").AsInteger(), b);
    EXPECT_EQ(dm->Q_classif.FieldByName("cognome").AsString(), "Beta");
    EXPECT_EQ(dm->Q_classif.FieldByName("punti").AsInteger(), 10);
    dm->Q_classif.Last();
    EXPECT_TRUE(dm->Q_classif.FieldByName("flDNS").AsBoolean());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM classProva"), 6);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM classProva P JOIN classif C ON C.idx = P.idClass AND C.nomeid = P.nomeid")), 6);

    // giricons is not compared for tipo 3 but is for tipo 8
    for (int tipo : {3, 8}) {
        ChiaveClassifica k5{c, 0, 3, 1, 5, tipo}, k7{c, 0, 3, 1, 7, tipo};
        ASSERT_TRUE(dm->SalvaClassifica(k5));
        ASSERT_TRUE(dm->SalvaClassifica(k7));
        EXPECT_EQ(Stored(k5), tipo == 3 ? 0 : 3) << tipo;
        EXPECT_EQ(Stored(k7), 3) << tipo;
        EXPECT_TRUE(dm->TrovaClassifica({c, 0, 3, 1, 99, tipo}) == (tipo == 3)) << tipo;
    }
    // an empty punti deletes the old ranking and stores nothing
    S().Execute("DELETE FROM punti");
    ASSERT_TRUE(dm->SalvaClassifica(k));
    EXPECT_FALSE(dm->TrovaClassifica(k));
    EXPECT_EQ(Stored(k), 0);
    // CancellaClassifica removes both tables' rows of its key only
    const int before = Count("SELECT COUNT(*) FROM classProva");
    dm->CancellaClassifica({c, 0, 3, 1, 0, 8});  // matches neither giricons 5 nor 7
    EXPECT_EQ(Count("SELECT COUNT(*) FROM classProva"), before);
    dm->CancellaClassifica({c, 0, 3, 1, 7, 8});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM classProva"), before - 6);
}

TEST_F(DMClass, StoreSkipsGoneDriversAndMarksCorrectedRun) {
    const int c = Cat("A");
    const int a = Driver("Alfa", c), b = Driver("Beta", c), gone = Driver("Gone", c);
    Heat(1, 0, c, {a, b});
    Result(1, 1, 0, a, 10, T(5, 0));
    Result(1, 2, 0, a, Res{10, T(5, 0), 0, 0, "+1"});
    Result(1, 2, 2, b, Res{10, T(5, 0), 0, 0, "+1"});  // a correction of practice does not mark a heat ranking
    Work({{1, a}, {2, gone}, {3, b}});
    S().Execute("UPDATE punti SET totale = NULL, notePunti = NULL");
    S().Execute("DELETE FROM nomi WHERE idx = :P", {{"P", gone}});
    ASSERT_TRUE(dm->SalvaClassifica({c, 0, 2, 1, 0, 0}));
    EXPECT_EQ(dm->Q_classif.RecordCount(), 2);
    const auto rows = Rows("SELECT nomeid, posiz, punti, note FROM classif ORDER BY posiz");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][2].toInt(), 0);
    EXPECT_FALSE(rows[0][2].isNull());
    EXPECT_EQ(rows[0][3].toString(), "");
    EXPECT_FALSE(rows[0][3].isNull());
    const auto corr = Rows("SELECT nomeid, prova, flCorr FROM classProva ORDER BY nomeid, prova");
    ASSERT_EQ(corr.size(), 4u);
    EXPECT_EQ(corr[0][2].toInt(), 0);  // a, run 1
    EXPECT_EQ(corr[1][2].toInt(), 1);  // a, run 2
    EXPECT_EQ(corr[2][2].toInt(), 0);  // b, run 1
    EXPECT_EQ(corr[3][2].toInt(), 0);  // b, run 2 (practice correction)
}

TEST_F(DMClass, FailedStoreKeepsOldRankingAndReports) {
    const int c = Cat("A");
    const int a = Driver("Alfa", c);
    Work({{1, a}});
    const ChiaveClassifica k{c, 0, 1, 1, 0, 0};
    ASSERT_TRUE(dm->SalvaClassifica(k));
    // classProva refuses new rows: the store rolls back and the old ranking stays
    S().Execute("CREATE TRIGGER no_cp BEFORE INSERT ON classProva BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    messages().clear();
    EXPECT_FALSE(dm->SalvaClassifica(k));
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, "Internal error!\ndisk says no");
    EXPECT_EQ(messages().shown[0].type, MsgType::Error);
    EXPECT_TRUE(dm->TrovaClassifica(k));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM classProva"), 2);
}

TEST_F(DMClass, UsedCategories) {
    const int a = Cat("A"), b = Cat("B");
    Cat("Empty");
    Driver("X", b);
    Driver("Y", a, false);
    dm->Q_selUsedCat.Open();
    QStringList got;
    for (; !dm->Q_selUsedCat.Eof(); dm->Q_selUsedCat.Next())
        got << QStringLiteral("%1 %2").arg(dm->Q_selUsedCat.FieldByName("num").AsInteger()).arg(dm->Q_selUsedCat.FieldByName("descriz").AsString());
    EXPECT_EQ(got, (QStringList{"0 -ALL-", QStringLiteral("%1 B").arg(b)}));
}

}  // namespace
