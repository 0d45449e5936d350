// The transponder and lap-time graph on a real race database, offscreen.
#include "manager/rankings/forms/FormGrafico.h"
#include "tests/manager/rankings/RankFixture.h"

#include "manager/core/DataB.h"
#include "timing/decoders/Helper.h"

#include <QAreaSeries>
#include <QBrush>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QRegularExpression>
#include <QTest>
#include <QValueAxis>
#include <cmath>

using namespace corvane;
using namespace corvane::manager;
using namespace corvane::test;

namespace {

// Feeds one driver's laps and transponder values to the graph window by message and reads back its
// title, summary, series, axes and label items. The same message serves both views: its last
// number is 2 for lap times and 1 for signal data, and the record carries heat, final and driver.
// Sending it again to the same window must replace what the previous view showed. The first test
// covers the data, the second the geometry, colours and axes, which need a shown and laid out
// chart.
class FormGraficoTest : public RankFixture {};

TEST_F(FormGraficoTest, LapTimesAndSignal) {
    const int cat = Cat("A");
    const int a = Driver("Bianchi", cat, true, "Luca");
    Heat(1, 1, cat, {a});
    S().Execute("UPDATE batt SET descriz = 'Finale A' WHERE num = 1 AND finale = 1");
    S().Execute("INSERT INTO gara (batteria, prova, finale, nomeid, typStart) VALUES (1, 1, 1, :Pa, 0)", {{"Pa", a}});
    Laps(1, 1, 1, a, {T(0, 20), T(0, 21), T(0, 22)});
    // Temperature and voltage stay at zero for all laps, which is what keeps their two series
    // hidden in the signal view.
    S().Execute("UPDATE giri SET strength = 80 + nGiro, hits = 10 * nGiro, trTemp = 0, trVolt = 0");
    TFormGrafico g;
    TDatiMainBatt r;
    r.num = 1;
    r.finale = 1;
    r.idPilota = a;
    SendMessage(&g, WM_GRAFICO, 0, 2, r);
    EXPECT_EQ(g.Titolo(), "Finale A - Bianchi Luca");
    // The minimum leaves out lap 1 (20.000) but the mean includes it: (20 + 21 + 22) / 3 = 21.000.
    EXPECT_EQ(g.Annotazione(), "Min: 21.000 - Max: 22.000\nMed: 21.000");
    EXPECT_TRUE(g.serie[2]->isVisible());
    EXPECT_TRUE(g.serie[5]->isVisible());
    EXPECT_FALSE(g.serie[0]->isVisible());
    EXPECT_EQ(g.serie[5]->count(), 3);
    EXPECT_TRUE(g.ChartTool2->isVisible());
    // The band's lower edge is twice the best lap, 2 * 21 = 42, and its upper edge 21 + 22 = 43.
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
    // This driver is linked to the heat but gets no gara row and no laps, so only the title can be
    // filled.
    S().Execute("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, 1, 2, :Pb)", {{"Pb", b}});
    r.idPilota = b;
    SendMessage(&g, WM_GRAFICO, 0, 2, r);
    EXPECT_EQ(g.Titolo(), "Finale A - Verdi Ugo");
    EXPECT_EQ(g.serie[2]->count(), 0);
    EXPECT_EQ(g.Annotazione(), "");
}

// The example: a grid final, the first lap is not the best; laps 19.000 19.500 21.000
// 30.000 19.800.
TEST_F(FormGraficoTest, LapGraphOfAGridFinalReadsAsTheRaceDirectorExpects) {
    // The setting is shared by the whole program, so its old value is kept and put back at the
    // end.
    const bool primo = s_impo.primoMeglio;
    s_impo.primoMeglio = false;
    const int cat = Cat("A");
    const int a = Driver("Bianchi", cat, true, "Luca");
    Heat(1, 1, cat, {a});
    S().Execute("UPDATE batt SET descriz = 'Finale A' WHERE num = 1 AND finale = 1");
    S().Execute("INSERT INTO gara (batteria, prova, finale, nomeid, typStart) VALUES (1, 1, 1, :Pa, 0)", {{"Pa", a}});
    Laps(1, 1, 1, a, {T(0, 19), T(0, 19, 500), T(0, 21), T(0, 30), T(0, 19, 800)});
    TFormGrafico g;
    g.resize(1280, 800);
    g.show();
    TDatiMainBatt r;
    r.num = 1;
    r.finale = 1;
    r.idPilota = a;
    SendMessage(&g, WM_GRAFICO, 0, 2, r);
    QChart *chart = g.Chart1->chart();
    // The positions checked below depend on the plot area, which has a usable size only after the
    // window is laid out.
    ASSERT_TRUE(waitFor([&] { return chart->plotArea().width() > 100 && chart->plotArea().height() > 100; }));
    QCoreApplication::processEvents();
    const QRectF area = chart->plotArea();

    auto testi = [](const QList<QGraphicsSimpleTextItem *> &l) {
        QStringList t;
        for (const QGraphicsSimpleTextItem *e : l) t << e->text();
        return t;
    };
    // point labels under their points
    EXPECT_EQ(testi(g.EtichettePunti()), (QStringList{"Run:1", "2", "3", "4", "5"}));
    for (int i = 0; i < g.EtichettePunti().size(); ++i) {
        const QGraphicsSimpleTextItem *e = g.EtichettePunti()[i];
        const QRectF r = e->mapRectToScene(e->boundingRect());
        // The point is mapped from axis values to chart coordinates and then to the scene, so that
        // it can be compared with the label's rectangle.
        const QPointF p = chart->mapToScene(chart->mapToPosition(g.serie[2]->at(i), g.serie[2]));
        EXPECT_TRUE(e->isVisible()) << i;
        EXPECT_NEAR(r.center().x(), p.x(), 1.0) << i;
        EXPECT_GE(r.top(), chart->mapToScene(area.bottomLeft()).y()) << i;
    }
    // value labels in race-time text above their points: the best lap lime, the worst red
    EXPECT_EQ(testi(g.EtichetteValori()), (QStringList{"19.000", "19.500", "21.000", "30.000", "19.800"}));
    // Lap 1 is the fastest with 19.000 but stays black because it cannot be the best; lime goes to
    // lap 2 with 19.500 and red to lap 4 with 30.000.
    const QColor colori[] = {Qt::black, QColor(0, 255, 0), Qt::black, QColor(255, 0, 0), Qt::black};
    for (int i = 0; i < g.EtichetteValori().size(); ++i) {
        const QGraphicsSimpleTextItem *e = g.EtichetteValori()[i];
        EXPECT_EQ(e->brush().color(), colori[i]) << i;
        EXPECT_TRUE(e->isVisible()) << i;
        const QRectF r = e->mapRectToScene(e->boundingRect());
        const QPointF p = chart->mapToScene(chart->mapToPosition(g.serie[2]->at(i), g.serie[2]));
        // Scene y grows downwards, so a label above its point has the smaller value.
        EXPECT_LE(r.bottom(), p.y()) << i;
        EXPECT_NEAR(r.center().x(), p.x(), 1.0) << i;
    }
    // laps, mean and band on one time axis, labelled in race-time text
    QCategoryAxis *tempi = g.AsseTempi();
    ASSERT_NE(tempi, nullptr);
    EXPECT_TRUE(tempi->isVisible());
    EXPECT_FALSE(g.AsseSegnale()->isVisible());
    EXPECT_EQ(tempi->titleText(), "Tempo giro");
    for (QAbstractSeries *x : {static_cast<QAbstractSeries *>(g.serie[2]), static_cast<QAbstractSeries *>(g.serie[5]),
                               static_cast<QAbstractSeries *>(g.ChartTool2)}) {
        QList<QAbstractAxis *> verticali;
        // A series attached to a second vertical axis would be drawn on another scale than the
        // laps.
        for (QAbstractAxis *ax : x->attachedAxes())
            if (ax->orientation() == Qt::Vertical) verticali << ax;
        EXPECT_EQ(verticali, QList<QAbstractAxis *>{tempi}) << x->name().toStdString();
    }
    int vistiVerticali = 0;
    for (QAbstractAxis *ax : chart->axes(Qt::Vertical)) vistiVerticali += ax->isVisible();
    EXPECT_EQ(vistiVerticali, 1);
    // The axis has to hold both the excluded first lap at 19.0 and the top of the band at 40.5.
    EXPECT_LE(tempi->min(), 19.0);
    EXPECT_GE(tempi->max(), 40.5);
    // Lap 4 does not widen the band: the edges are 2 * 19.5 = 39.0 and 19.5 + 21.0 = 40.5, with
    // 21.000 as the slowest lap used.
    EXPECT_DOUBLE_EQ(g.ChartTool2->lowerSeries()->at(0).y(), 39.0);
    EXPECT_DOUBLE_EQ(g.ChartTool2->upperSeries()->at(0).y(), 40.5);
    const QRegularExpression tempo(QStringLiteral("^(\\d+:)?\\d{1,2}\\.\\d{3}$"));
    ASSERT_GE(tempi->categoriesLabels().size(), 4);
    for (const QString &l : tempi->categoriesLabels()) {
        EXPECT_TRUE(tempo.match(l).hasMatch()) << l.toStdString();
        // Each label must be the formatted text of its own position; the seconds are rounded to
        // whole milliseconds so that floating point error cannot shift the last digit.
        EXPECT_EQ(l, FormattaTempoMs(false, FromMs(std::llround(tempi->endValue(l) * 1000)))) << l.toStdString();
    }
    // the summary covers neither the plot area (band, points) nor the axis labels
    EXPECT_EQ(g.Annotazione(), "Min: 19.500 - Max: 30.000\nMed: 19.825");
    const QRectF somma = g.ChartTool1->mapRectToScene(g.ChartTool1->boundingRect());
    EXPECT_FALSE(somma.intersects(chart->mapRectToScene(area)));
    EXPECT_LE(somma.right(), chart->mapRectToScene(chart->rect()).right());

    // a double click undoes a zoom
    const qreal xMin = g.AsseX()->min(), tMax = tempi->max();
    chart->zoom(2.0);
    EXPECT_GT(g.AsseX()->min(), xMin);
    // A graphics view receives mouse events on its viewport, so the double click is sent there.
    QTest::mouseDClick(g.Chart1->viewport(), Qt::LeftButton, {}, g.Chart1->viewport()->rect().center());
    EXPECT_DOUBLE_EQ(g.AsseX()->min(), xMin);
    EXPECT_DOUBLE_EQ(tempi->max(), tMax);

    // minutes in the value labels; a second run starts with its own label
    Laps(1, 2, 1, a, {T(1, 2, 345)});
    S().Execute("INSERT INTO gara (batteria, prova, finale, nomeid, typStart) VALUES (1, 2, 1, :Pa, 0)", {{"Pa", a}});
    SendMessage(&g, WM_GRAFICO, 0, 2, r);
    EXPECT_EQ(testi(g.EtichettePunti()), (QStringList{"Run:1", "2", "3", "4", "5", "Run:2"}));
    EXPECT_EQ(g.EtichetteValori().last()->text(), "1:02.345");
    // Best and worst are chosen over both runs: 1:02.345 takes the red and the 30.000 of run 1
    // goes back to black.
    EXPECT_EQ(g.EtichetteValori().last()->brush().color(), QColor(255, 0, 0));
    EXPECT_EQ(g.EtichetteValori()[3]->brush().color(), Qt::black);

    // signal data: the lap times' labels go, the signal axis stands alone
    SendMessage(&g, WM_GRAFICO, 0, 1, r);
    EXPECT_TRUE(g.EtichetteValori().isEmpty());
    // Point labels remain in the signal view, one for each of the five laps of run 1 and the
    // single lap of run 2.
    EXPECT_EQ(g.EtichettePunti().size(), 6);
    EXPECT_FALSE(tempi->isVisible());
    EXPECT_TRUE(g.AsseSegnale()->isVisible());
    EXPECT_EQ(g.AsseSegnale()->titleText(), "Valori del segnale");
    // In this view the series draw their own values through Qt's y placeholder instead of separate
    // label items.
    EXPECT_EQ(g.serie[0]->pointLabelsFormat(), "@yPoint");
    s_impo.primoMeglio = primo;
}

}  // namespace
