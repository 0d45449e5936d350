// Final ranking methods: recovery races (plain and summed), parallel finals A, B, C...
#include "manager/rankings/CalcoloClassFin.h"
#include "tests/manager/rankings/RankFixture.h"

#include <algorithm>

using namespace corvane;
using namespace corvane::test;

namespace {

class ClassFin : public RankFixture {
protected:
    void SetUp() override {
        RankFixture::SetUp();
        fin = std::make_unique<manager::TCalcoloClassFin>(S(), *dm);
        cat = Cat("A");
    }
    void TearDown() override {
        fin.reset();
        RankFixture::TearDown();
    }
    void Final(int num, int nFinale, const QString &cod, const std::vector<int> &drivers) {
        Heat(num, 1, cat, drivers);
        S().Execute("UPDATE batt SET nFinale = :Pn, codFinale = :Pc WHERE num = :Pnum AND finale = 1",
                    {{"Pn", nFinale}, {"Pc", cod}, {"Pnum", num}});
    }
    // A result of a final: grid slot from 0 as given.
    void Res1(int num, int prova, int pilota, int id, int giri, int64_t ms, int posiz = 0) {
        S().Execute("INSERT INTO gara (batteria, prova, finale, pilota, nomeid, giri, giriCC, tTotale, tTotaleCC, posiz, corrGiri, corrTempo) "
                    "VALUES (:Pb, :Pp, 1, :Ppil, :Pn, :Pg, :Pg, :Pt, :Pt, :Ppos, '', '')",
                    {{"Pb", num}, {"Pp", prova}, {"Ppil", pilota}, {"Pn", id}, {"Pg", giri}, {"Pt", FromMs(ms)}, {"Ppos", posiz}});
    }
    bool Go(int tipo, int valide = 0, bool rain = false) {
        dm->CaricaPunti();
        fin->categ = cat;
        fin->valide = valide;
        fin->pioggia = rain;
        return fin->Calcola(tipo);
    }
    std::vector<int> Totals() {
        std::vector<int> r;
        for (const auto &row : Rows("SELECT totale FROM punti ORDER BY posiz")) r.push_back(row[0].toInt());
        return r;
    }
    std::unique_ptr<manager::TCalcoloClassFin> fin;
    int cat = 0;
};

TEST_F(ClassFin, RecoveryRaces) {
    SetPoints({}, {100, 80, 60});
    std::vector<int> d;
    for (int i = 0; i < 6; ++i) d.push_back(Driver(QStringLiteral("D%1").arg(i), cat));
    Final(1, 1, "A", {d[0], d[1]});
    Final(2, 2, "A", {d[0], d[2], d[3]});
    Final(3, 2, "B", {d[1], d[4], d[5]});
    // semifinals: d0 and d1 went up
    Res1(2, 1, 0, d[0], 10, T(5, 0), 1);
    Res1(2, 1, 1, d[2], 9, T(5, 0), 2);
    Res1(2, 1, 2, d[3], 8, T(5, 0), 3);
    Res1(3, 1, 0, d[1], 10, T(5, 1), 1);
    Res1(3, 1, 1, d[4], 9, T(4, 0), 2);
    Res1(3, 1, 2, d[5], 7, T(5, 0), 3);
    // final
    Res1(1, 1, 0, d[0], 12, T(6, 0), 2);
    Res1(1, 1, 1, d[1], 12, T(5, 59), 1);
    ASSERT_TRUE(Go(0));
    EXPECT_EQ(Order(), (std::vector<int>{d[1], d[0], d[4], d[2], d[3], d[5]}));
    EXPECT_EQ(Totals(), (std::vector<int>{100, 80, 60, 60, 60, 60}));
    EXPECT_TRUE(dm->TrovaClassifica({cat, 1, 0, 0, 0, 0}));
    EXPECT_EQ(dm->Q_classif.RecordCount(), 6);
    // rain: the stored places in turn, A before B at equal places
    ASSERT_TRUE(Go(0, 0, true));
    EXPECT_EQ(Order(), (std::vector<int>{d[1], d[0], d[2], d[4], d[3], d[5]}));

    // summed runs: the final run twice
    Res1(1, 2, 0, d[0], 12, T(5, 50), 1);
    Res1(1, 2, 1, d[1], 11, T(5, 0), 2);
    ASSERT_TRUE(Go(1, 2));
    EXPECT_EQ(Order().front(), d[0]);  // 24 laps against 23
    EXPECT_EQ(PuntiVal(d[0], "giri").toInt(), 24);
    EXPECT_TRUE(dm->TrovaClassifica({cat, 1, 0, 2, 0, 1}));
    // per-run rows of every level go to the stored ranking
    EXPECT_EQ(ProvaRows(d[0]).count(' ') + 1, 3);
}

TEST_F(ClassFin, FinalsABC) {
    std::vector<int> d;
    for (int i = 0; i < 7; ++i) d.push_back(Driver(QStringLiteral("D%1").arg(i), cat));
    Final(1, 1, "A", {d[0], d[1], d[2], d[3]});
    Final(2, 1, "B", {d[4], d[5]});
    Final(3, 1, "C", {d[6]});
    Final(4, 1, "D", {d[6]});
    // run 1 of A: d0 first, d1 and d2 equal, d3: places 1, 2, 2, 4
    Res1(1, 1, 0, d[0], 12, T(5, 0), 1);
    Res1(1, 1, 1, d[1], 11, T(5, 0), 2);
    Res1(1, 1, 2, d[2], 11, T(5, 0), 3);
    Res1(1, 1, 3, d[3], 10, T(5, 0), 4);
    Res1(1, 2, 0, d[0], 11, T(5, 0), 2);
    Res1(1, 2, 1, d[1], 12, T(5, 0), 1);
    Res1(1, 2, 2, d[2], 10, T(5, 0), 3);
    Res1(1, 2, 3, d[3], 9, T(5, 0), 4);
    Res1(2, 1, 0, d[4], 20, T(5, 0), 1);  // more laps than A, still behind it
    Res1(2, 1, 1, d[5], 19, T(5, 0), 2);
    Res1(4, 1, 0, d[6], 5, T(5, 0), 1);   // D without C run 1: not ranked
    // the main window's bar, full once the computation is over
    int barra = 0, barraMax = 100;
    fin->ImpostaProgresso = [&](int pos, int max) {
        if (max != 0) barraMax = max;
        barra = std::clamp(pos == -1 ? barra + 1 : pos, 0, barraMax);
    };
    ASSERT_TRUE(Go(2, 2));
    EXPECT_EQ(barra, barraMax);
    EXPECT_EQ(Abc(d[6]), "");
    EXPECT_EQ(Order(), (std::vector<int>{d[0], d[1], d[2], d[3], d[4], d[5]}));
    EXPECT_EQ(Totals(), (std::vector<int>{3, 3, 5, 8, 1, 2}));
    // d0 and d1 tie at 3: d0's best run has the better stored place (1)
    EXPECT_EQ(PuntiVal(d[0], "scarto1").toInt(), 1);
    EXPECT_EQ(PuntiVal(d[2], "giriScarto1").toInt(), 10);
    // the shared place shows in the per-run rows: 1, 2, 2, 4
    for (int id : {d[1], d[2]}) EXPECT_EQ(Count(QStringLiteral("SELECT punti FROM puntiProva WHERE prova = 1 AND nomeid = %1").arg(id)), 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT punti FROM puntiProva WHERE prova = 1 AND nomeid = %1").arg(d[3])), 4);
    // one valid run: the second-run tie-break stays 0 / 23:59:59.999
    ASSERT_TRUE(Go(2, 1));
    EXPECT_EQ(PuntiVal(d[1], "giriScarto1").toInt(), 0);
    EXPECT_EQ(PuntiMs(d[1], "tempoScarto1"), manager::kNessunGiro);
    // summed: a B driver with more laps ranks above A drivers
    Res1(2, 2, 0, d[4], 20, T(5, 0), 1);
    ASSERT_TRUE(Go(3, 2));
    EXPECT_EQ(Order().front(), d[4]);
}

TEST_F(ClassFin, MethodsOffered) {
    bool nessuna = false;
    const int c = cat;
    std::vector<int> d{Driver("X", c), Driver("Y", c)};
    Final(1, 1, "A", d);
    Res1(1, 1, 0, d[0], 10, T(5, 0));
    EXPECT_EQ(fin->MetodiAbilitati(c, nessuna), (std::array<bool, 4>{true, false, true, true}));
    Final(2, 1, "B", d);
    Res1(2, 1, 0, d[1], 10, T(5, 0));
    EXPECT_EQ(fin->MetodiAbilitati(c, nessuna), (std::array<bool, 4>{false, false, true, true}));
    Final(3, 2, "A", d);
    Res1(3, 1, 0, d[1], 10, T(5, 0));
    EXPECT_EQ(fin->MetodiAbilitati(c, nessuna), (std::array<bool, 4>{true, false, false, false}));
    Res1(3, 2, 0, d[1], 10, T(5, 0));
    EXPECT_EQ(fin->MetodiAbilitati(c, nessuna), (std::array<bool, 4>{true, true, false, false}));
    EXPECT_FALSE(nessuna);
}

}  // namespace

#include "manager/rankings/forms/FormClassFin.h"

#include <algorithm>
#include <QComboBox>
#include <QTableWidget>

namespace {

TEST_F(ClassFin, Window) {
    std::vector<int> d{Driver("X", cat), Driver("Y", cat)};
    Final(1, 1, "A", d);
    Res1(1, 1, 0, d[0], 10, T(5, 0));
    Res1(1, 1, 1, d[1], 11, T(5, 0));
    SetPoints({}, {50, 40});
    manager::TFormClassFin f;
    f.show();
    ASSERT_TRUE(waitFor([&] { return f.isVisible(); }));
    f.DBL_cat->setCurrentIndex(f.DBL_cat->findData(cat));
    f.AbilitaMetodi();
    EXPECT_TRUE(f.MetodoAbilitato(0));
    EXPECT_FALSE(f.MetodoAbilitato(1));
    f.CBX_classifica->setCurrentIndex(0);
    f.SceltaMetodo();
    ASSERT_EQ(f.STG_class->rowCount(), 2);
    EXPECT_EQ(f.STG_class->item(0, 1)->text(), "Y");
    EXPECT_EQ(f.STG_class->item(0, 3)->text(), "50");
    EXPECT_FALSE(f.CBX_valide->isEnabled());
    EXPECT_TRUE(f.ACT_pubblica->isEnabled());
    // the CSV export holds every cell
    const QString file = tempDir() + "/classfin.csv";
    SetFileHandler([&](const FileRequest &) { return file; });
    f.ACT_esportaExecute();
    answerDialogsFromLog();
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(csv.readAll()).split('\n').value(1), "1,Y,y,50");
}

}  // namespace
