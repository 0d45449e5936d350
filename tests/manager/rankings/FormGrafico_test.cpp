// The transponder and lap-time graph on a real race database, offscreen.
#include "manager/rankings/forms/FormGrafico.h"
#include "tests/manager/rankings/RankFixture.h"

#include <QAreaSeries>
#include <QLineSeries>

using namespace corvane;
using namespace corvane::manager;
using namespace corvane::test;

namespace {

class FormGraficoTest : public RankFixture {};

TEST_F(FormGraficoTest, LapTimesAndSignal) {
    const int cat = Cat("A");
    const int a = Driver("Bianchi", cat, true, "Luca");
    Heat(1, 1, cat, {a});
    S().Execute("UPDATE batt SET descriz = 'Finale A' WHERE num = 1 AND finale = 1");
    S().Execute("INSERT INTO gara (batteria, prova, finale, nomeid, typStart) VALUES (1, 1, 1, :Pa, 0)", {{"Pa", a}});
    Laps(1, 1, 1, a, {T(0, 20), T(0, 21), T(0, 22)});
    S().Execute("UPDATE giri SET strength = 80 + nGiro, hits = 10 * nGiro, trTemp = 0, trVolt = 0");
    TFormGrafico g;
    TDatiMainBatt r;
    r.num = 1;
    r.finale = 1;
    r.idPilota = a;
    SendMessage(&g, WM_GRAFICO, 0, 2, r);
    EXPECT_EQ(g.Titolo(), "Finale A - Bianchi Luca");
    EXPECT_EQ(g.Annotazione(), "Min: 21.000 - Max: 22.000\nMed: 21.000");
    EXPECT_TRUE(g.serie[2]->isVisible());
    EXPECT_TRUE(g.serie[5]->isVisible());
    EXPECT_FALSE(g.serie[0]->isVisible());
    EXPECT_EQ(g.serie[5]->count(), 3);
    EXPECT_TRUE(g.ChartTool2->isVisible());
    EXPECT_DOUBLE_EQ(g.ChartTool2->lowerSeries()->at(0).y(), 42.0);
    EXPECT_DOUBLE_EQ(g.ChartTool2->upperSeries()->at(0).y(), 43.0);
    EXPECT_EQ(g.etichette, (QStringList{"Run:1", "2", "3"}));
    // signal data without temperature and voltage: two series, two lines
    SendMessage(&g, WM_GRAFICO, 0, 1, r);
    EXPECT_EQ(g.Annotazione(), "Strength Min: 81 - Max: 83\nHits Min: 10 - Max: 30");
    EXPECT_TRUE(g.serie[0]->isVisible());
    EXPECT_TRUE(g.serie[1]->isVisible());
    EXPECT_FALSE(g.serie[3]->isVisible());
    EXPECT_FALSE(g.serie[4]->isVisible());
    EXPECT_FALSE(g.ChartTool2->isVisible());
    // a driver without passings: title set, no points, no annotation
    const int b = Driver("Verdi", cat, true, "Ugo");
    S().Execute("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, 1, 2, :Pb)", {{"Pb", b}});
    r.idPilota = b;
    SendMessage(&g, WM_GRAFICO, 0, 2, r);
    EXPECT_EQ(g.Titolo(), "Finale A - Verdi Ugo");
    EXPECT_EQ(g.serie[2]->count(), 0);
    EXPECT_EQ(g.Annotazione(), "");
}

}  // namespace
