/*
 * Plots the laps of one driver in one race, either as signal readings or as lap times with their
 * mean and band. A WM_GRAFICO message enters at WndProc and goes on to MostraGrafico, which
 * queries the database, refills the series and then shows the axes and series that fit the kind
 * asked for. Times are computed in milliseconds and divided by 1000 when they enter a series or
 * the time axis. The point and lap time labels are scene items that the chart does not lay out
 * itself, so Riposiziona has to run after each change of plot area or axis range.
 */
#include "manager/rankings/forms/FormGrafico.h"

#include "manager/core/db/DataB.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/Lang.h"
#include "manager/core/db/Helper.h"

#include <QAction>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QFontMetrics>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>
#include <cmath>

namespace corvane::manager {

TFormGrafico *FormGrafico = nullptr;

namespace {
LangTable &Testi() {
    static LangTable t(QStringLiteral("TFormGrafico"));
    // The static initialiser reads the language file once, on the first call, and later calls
    // reuse the same table.
    static const bool letto = t.AddFile(QStringLiteral(":/lang/FormGrafico.lang"));
    (void)letto;
    return t;
}
QString Tx(const char *k) { return Testi().Text(QLatin1String(k)); }

// Race-time text of a time in milliseconds, as every time of the window is written.
QString TestoTempo(double ms) { return FormattaTempoMs(false, FromMs(std::llround(ms))); }

// A tick step of the time axis (ms) that gives at most about ten ticks over `campo`.
double PassoTempi(double campo) {
    // Must stay in ascending order, since the first step that fits is taken: for 12000 ms, 1000
    // gives 12 intervals and is passed over, 2000 gives 6 and is returned.
    static const double passi[] = {100, 200, 250, 500, 1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000, 600000, 900000, 1800000, 3600000};
    for (double p : passi)
        if (campo / p <= 10) return p;
    // Ranges above ten hours get a step of whole hours: 45000000 ms (12.5 hours) gives 1.25,
    // rounded up to 2 hours.
    return std::ceil(campo / 10 / 3600000) * 3600000;
}
}  // namespace

TFormGrafico::TFormGrafico(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormGrafico"));
    LangTable &t = Testi();
    auto *lay = new QVBoxLayout(this);
    auto *titolo = new QLabel(this);
    t.Bind(titolo, "text", QStringLiteral("LMDPanelFill1"));
    lay->addWidget(titolo);
    chart_ = new QChart;
    chart_->setTitle(Tx("titolo"));
    Chart1 = new QChartView(chart_, this);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setRubberBand(QChartView::RectangleRubberBand);
    lay->addWidget(Chart1, 1);
    // x: one tick per point; the point labels are drawn under the plot area (a run's laps
    // repeat the lap numbers of the run before, which an axis of categories cannot hold)
    asseX_ = new QValueAxis;
    asseX_->setLabelsVisible(false);
    asseX_->setTickType(QValueAxis::TicksDynamic);
    asseX_->setTickAnchor(0);
    asseX_->setTickInterval(1);
    asseX_->setMinorTickCount(0);
    asseY_ = new QValueAxis;
    asseTempi_ = new QCategoryAxis;
    asseTempi_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    chart_->addAxis(asseX_, Qt::AlignBottom);
    chart_->addAxis(asseY_, Qt::AlignLeft);
    chart_->addAxis(asseTempi_, Qt::AlignLeft);
    t.OnRetext(this, [this] {
        asseTempi_->setTitleText(Tx("asseTempi"));
        asseY_->setTitleText(Tx("asseSegnale"));
    });
    asseTempi_->setTitleText(Tx("asseTempi"));
    asseY_->setTitleText(Tx("asseSegnale"));
    asseTempi_->hide();
    const char *nomi[6] = {"Strength", "Hits", "Laps", "Temp", "Volt", "Average"};
    for (int i = 0; i < 6; ++i) {
        QLineSeries *x = new QLineSeries;
        serie[static_cast<size_t>(i)] = x;
        x->setName(QLatin1String(nomi[i]));
        x->setPointLabelsFormat(QStringLiteral("@yPoint"));  // the value alone
        // A series has to be in the chart before an axis of that chart can be attached to it.
        chart_->addSeries(x);
        x->attachAxis(asseX_);
        // Laps and Average hold seconds and go on the time axis; the four others share the signal
        // axis.
        x->attachAxis(i == 2 || i == 5 ? static_cast<QAbstractAxis *>(asseTempi_) : asseY_);
    }
    // The two edges of the band are not added to the chart themselves. The area series does not
    // own them, so the window is their parent.
    bandaSotto_ = new QLineSeries(this);
    bandaSopra_ = new QLineSeries(this);
    ChartTool2 = new QAreaSeries(bandaSopra_, bandaSotto_);
    ChartTool2->setColor(QColor(255, 0, 0, 102));  // red, 60 percent transparent
    ChartTool2->setBorderColor(Qt::transparent);
    chart_->addSeries(ChartTool2);
    ChartTool2->attachAxis(asseX_);
    ChartTool2->attachAxis(asseTempi_);
    ChartTool2->hide();
    ChartTool1 = new QGraphicsSimpleTextItem(chart_);
    Punti1 = new QAction(this);
    Valori1 = new QAction(this);
    t.Bind(Punti1, "text", QStringLiteral("Punti1"));
    t.Bind(Valori1, "text", QStringLiteral("Valori1"));
    for (QAction *a : {Punti1, Valori1}) a->setCheckable(true);
    Chart1->setContextMenuPolicy(Qt::ActionsContextMenu);
    Chart1->addActions({Punti1, Valori1});
    connect(Punti1, &QAction::toggled, this, [this](bool on) {
        // Stops before series 5, so the mean stays a plain line without point marks.
        for (int i = 0; i < 5; ++i) serie[static_cast<size_t>(i)]->setPointsVisible(on);
    });
    connect(Valori1, &QAction::toggled, this, [this](bool on) {
        for (int i = 0; i < 5; ++i)
            if (i != 2) serie[static_cast<size_t>(i)]->setPointLabelsVisible(on);
        Riposiziona();  // the lap times' labels are drawn by the window
    });
    // Checked only after the connections, so that the handlers run and switch points and values
    // on. The second one calls Riposiziona, which needs ChartTool1 to exist already.
    Punti1->setChecked(true);
    Valori1->setChecked(true);
    // A graphics view gets its mouse events through its viewport, so a filter on Chart1 itself
    // would miss the double click.
    Chart1->viewport()->installEventFilter(this);
    connect(chart_, &QChart::plotAreaChanged, this, [this] { Riposiziona(); });
    connect(asseX_, &QValueAxis::rangeChanged, this, [this] { Riposiziona(); });
    connect(asseTempi_, &QValueAxis::rangeChanged, this, [this] { Riposiziona(); });
    connect(asseY_, &QValueAxis::rangeChanged, this, [this] { Riposiziona(); });
    FormGrafico = this;
}

bool TFormGrafico::eventFilter(QObject *o, QEvent *e) {
    if (o == Chart1->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        chart_->zoomReset();  // a double click undoes any zoom
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// Deletes the items and empties both lists together, because Riposiziona can be called by an axis
// signal at any later moment and would otherwise use deleted items.
void TFormGrafico::SvuotaEtichette() {
    qDeleteAll(etichetteX_);
    qDeleteAll(etichetteValori_);
    etichetteX_.clear();
    etichetteValori_.clear();
}

// Fits the time axis to whole steps that leave room on both sides of the data. Laps from 61200 to
// 68900 ms give a step of 1000 and an axis from 61 to 69 seconds. If all laps are 60000 ms, the
// range counts as 100 ms, the step is 100, and both ends move out by one step to 59900 and 60100.
void TFormGrafico::AssiTempi(double daMs, double aMs) {
    const double passo = PassoTempi(std::max(aMs - daMs, 100.0));
    double inizio = std::floor(daMs / passo) * passo;
    if (inizio >= daMs) inizio -= passo;
    // A lap of 0 ms would push the start below zero; the axis then begins at 0.
    inizio = std::max(0.0, inizio);
    double fine = std::ceil(aMs / passo) * passo;
    if (fine <= aMs) fine += passo;
    // The old categories must go first: the axis refuses a label it already holds and an end value
    // not above the last one.
    for (const QString &l : asseTempi_->categoriesLabels()) asseTempi_->remove(l);
    // each label stands on its value: the first category only carries the start's label
    asseTempi_->setStartValue((inizio - passo) / 1000.0);
    // The half step in the limit keeps the tick at `fine` whatever rounding the repeated addition
    // brings.
    for (double v = inizio; v <= fine + passo / 2; v += passo) asseTempi_->append(TestoTempo(v), v / 1000.0);
    asseTempi_->setRange(inizio / 1000.0, fine / 1000.0);
}

// Places the labels from the current mapping of the chart. The visible state of the Laps series
// tells which kind is shown, and the reference series is taken from that kind.
void TFormGrafico::Riposiziona() {
    const QRectF area = chart_->plotArea();
    const bool tempi = serie[2]->isVisible();
    QLineSeries *rif = tempi ? serie[2] : serie[0];
    // The second bound matters while MostraGrafico is refilling: an axis signal can arrive when
    // the old labels still exist but the series are already empty.
    for (int i = 0; i < etichetteX_.size() && i < rif->count(); ++i) {
        QGraphicsSimpleTextItem *e = etichetteX_[i];
        const double x = chart_->mapToPosition(rif->at(i), rif).x();
        const QRectF r = e->boundingRect();
        e->setPos(x - r.width() / 2, area.bottom() + 4);
        // Labels of points outside a zoomed range are hidden, with one pixel of tolerance for
        // points on the edge.
        e->setVisible(x >= area.left() - 1 && x <= area.right() + 1);
    }
    for (int i = 0; i < etichetteValori_.size() && i < serie[2]->count(); ++i) {
        QGraphicsSimpleTextItem *e = etichetteValori_[i];
        const QPointF p = chart_->mapToPosition(serie[2]->at(i), serie[2]);
        const QRectF r = e->boundingRect();
        e->setPos(p.x() - r.width() / 2, p.y() - r.height() - 4);
        e->setVisible(tempi && Valori1->isChecked() && area.adjusted(-1, -1, 1, 1).contains(p));
    }
    // the summary in the right margin, level with the top of the plot area
    ChartTool1->setPos(chart_->size().width() - ChartTool1->boundingRect().width() - 10, area.top());
}

QString TFormGrafico::Annotazione() const { return ChartTool1->text(); }
QString TFormGrafico::Titolo() const { return chart_->title(); }

intptr_t TFormGrafico::WndProc(const WinMessage &m) {
    if (m.msg != WM_GRAFICO || (m.lParam != 1 && m.lParam != 2)) return 0;
    // The pointer form of any_cast gives null for data of another type, so such a message is
    // ignored instead of throwing.
    if (const auto *g = std::any_cast<TDatiMainBatt>(&m.data)) MostraGrafico(*g, static_cast<int>(m.lParam));
    return 0;
}

void TFormGrafico::MostraGrafico(const TDatiMainBatt &gara, int tipo) {
    if (!DataB) return;
    db::Session &s = DataB->DBDatabase1();
    try {
        const db::Params p{{QStringLiteral("Pbatteria"), gara.num}, {QStringLiteral("Pfinale"), gara.finale},
                           {QStringLiteral("PidxPilota"), gara.idPilota}};
        db::Result t = s.Execute(QStringLiteral("SELECT batt.descriz, nomi.cognome, nomi.nome FROM gara\n"
                                                "LEFT OUTER JOIN batt ON gara.batteria = batt.num AND gara.finale = batt.finale\n"
                                                "LEFT OUTER JOIN nomi ON nomi.idx = gara.nomeid\n"
                                                "WHERE gara.batteria = :Pbatteria AND gara.finale = :Pfinale AND gara.nomeid = :PidxPilota LIMIT 1"),
                                 p);
        // A driver without rows in gara for this race is looked up through the drivers linked to
        // it in linkBatt.
        if (t.IsEmpty())
            t = s.Execute(QStringLiteral("SELECT batt.descriz, nomi.cognome, nomi.nome FROM batt\n"
                                         "LEFT OUTER JOIN linkBatt ON linkBatt.batteria = batt.num AND linkBatt.finale = batt.finale\n"
                                         "LEFT OUTER JOIN nomi ON nomi.idx = linkBatt.idPilota\n"
                                         "WHERE batt.num = :Pbatteria AND batt.finale = :Pfinale AND linkBatt.idPilota = :PidxPilota LIMIT 1"),
                          p);
        const QStringList tt = t.IsEmpty() ? QStringList{QString(), QString(), QString()}
                                           : QStringList{t.rows[0][0].toString(), t.rows[0][1].toString(), t.rows[0][2].toString()};
        // One arg call with three values replaces them in a single pass, so a percent sign with a
        // digit in a name is not taken as a placeholder.
        chart_->setTitle(QStringLiteral("%1 - %2 %3").arg(tt[0], tt[1], tt[2]));
        for (QLineSeries *x : serie) x->clear();
        bandaSotto_->clear();
        bandaSopra_->clear();
        // Ends an earlier zoom before the new ranges are set, so that a later double click does
        // not bring back those of the previous race.
        chart_->zoomReset();
        etichette.clear();
        SvuotaEtichette();
        ChartTool1->setText(QString());
        const db::Result g = s.Execute(QStringLiteral("SELECT prova, nGiro, strength, hits, tempo, trTemp, trVolt FROM giri\n"
                                                      "WHERE idxPilota = :PidxPilota AND batteria = :Pbatteria AND finale = :Pfinale ORDER BY prova, nGiro"),
                                       p);
        // Without laps the chart stays empty under the new title.
        if (g.IsEmpty()) return;
        std::vector<PuntoGiro> giri;
        std::array<double, 6> minimo{}, massimo{};
        int prova = INT32_MIN;
        for (int i = 0; i < static_cast<int>(g.rows.size()); ++i) {
            const QVariantList &row = g.rows[static_cast<size_t>(i)];
            // The first lap of each run shows the run instead of its own number, which relies on
            // the query's order: laps 1 and 2 of run 1, then lap 1 of run 2, give "Run:1", "2",
            // "Run:2".
            etichette << (row[0].toInt() != prova ? QStringLiteral("Run:%1").arg(row[0].toInt()) : QString::number(row[1].toInt()));
            prova = row[0].toInt();
            const int64_t ms = row[4].isNull() ? 0 : ToMs(row[4].toDouble());
            const double v[5] = {row[2].toDouble(), row[3].toDouble(), static_cast<double>(ms) / 1000.0, row[5].toDouble(), row[6].toDouble()};
            for (int k = 0; k < 5; ++k) {
                serie[static_cast<size_t>(k)]->append(i, v[k]);
                // The first row sets both limits; starting from the zeros of the arrays would give
                // a minimum of 0 for positive readings.
                if (i == 0 || v[k] < minimo[static_cast<size_t>(k)]) minimo[static_cast<size_t>(k)] = v[k];
                if (i == 0 || v[k] > massimo[static_cast<size_t>(k)]) massimo[static_cast<size_t>(k)] = v[k];
            }
            giri.push_back({prova, row[1].toInt(), ms});
        }
        const int n = static_cast<int>(giri.size());
        // Half a unit on each side keeps the end points off the border: 10 laps give -0.5 to 9.5.
        asseX_->setRange(-0.5, n - 0.5);
        for (const QString &e : etichette) etichetteX_ << new QGraphicsSimpleTextItem(e, chart_);
        if (tipo == 2) {
            const StatisticheGiri st = CalcolaStatistiche(giri, s_impo.primoMeglio, gara.finale);
            for (int i = 0; i < n; ++i) serie[5]->append(i, st.media / 1000.0);
            ChartTool1->setText(st.valide ? st.Annotazione() : QString());
            bandaSotto_->append(-0.5, st.bandaDa / 1000.0);
            bandaSotto_->append(n - 0.5, st.bandaDa / 1000.0);
            bandaSopra_->append(-0.5, st.bandaA / 1000.0);
            bandaSopra_->append(n - 0.5, st.bandaA / 1000.0);
            ChartTool2->setVisible(st.valide);
            // laps, mean and band on the one time axis
            double da = static_cast<double>(giri[0].tempo), a = da;
            for (const PuntoGiro &pg : giri) {
                da = std::min(da, static_cast<double>(pg.tempo));
                a = std::max(a, static_cast<double>(pg.tempo));
            }
            if (st.valide) {
                da = std::min({da, st.media, st.bandaDa, st.bandaA});
                a = std::max({a, st.media, st.bandaDa, st.bandaA});
            }
            AssiTempi(da, a);
            QFont f = chart_->font();
            for (int i = 0; i < n; ++i) {
                auto *e = new QGraphicsSimpleTextItem(TestoTempo(static_cast<double>(giri[static_cast<size_t>(i)].tempo)), chart_);
                // Compared by time, so laps that tie are all marked. When best and worst are the
                // same time, lime wins.
                const bool meglio = st.valide && giri[static_cast<size_t>(i)].tempo == st.migliore;
                const bool peggio = st.valide && giri[static_cast<size_t>(i)].tempo == st.peggiore;
                // the best lap lime, the largest red
                e->setBrush(meglio ? QColor(0, 255, 0) : peggio ? QColor(255, 0, 0) : QColor(0, 0, 0));
                f.setBold(meglio || peggio);
                e->setFont(f);
                etichetteValori_ << e;
            }
            for (int k = 0; k < 6; ++k) serie[static_cast<size_t>(k)]->setVisible(k == 2 || k == 5);
            asseY_->hide();
            asseTempi_->show();
            chart_->legend()->hide();
        } else {
            QStringList l{QStringLiteral("Strength Min: %1 - Max: %2").arg(minimo[0], 0, 'f', 0).arg(massimo[0], 0, 'f', 0),
                          QStringLiteral("Hits Min: %1 - Max: %2").arg(minimo[1], 0, 'f', 0).arg(massimo[1], 0, 'f', 0)};
            // Temp and Volt are listed, and drawn below, only if at least one lap has a reading
            // above zero.
            if (massimo[3] > 0) l << QStringLiteral("Temp Min: %1 - Max: %2").arg(minimo[3], 0, 'f', 0).arg(massimo[3], 0, 'f', 0);
            if (massimo[4] > 0) l << QStringLiteral("Volt Min: %1 - Max: %2").arg(minimo[4], 0, 'f', 1).arg(massimo[4], 0, 'f', 1);
            ChartTool1->setText(l.join(QLatin1Char('\n')));
            ChartTool2->hide();
            serie[0]->show();
            serie[1]->show();
            serie[2]->hide();
            serie[5]->hide();
            serie[3]->setVisible(massimo[3] > 0);
            serie[4]->setVisible(massimo[4] > 0);
            // Leaves a tenth of headroom, and the added 1 keeps the range from being empty when
            // all readings are 0: a maximum of 100 gives 111, a maximum of 0 gives 1.
            asseY_->setRange(0, std::max({massimo[0], massimo[1], massimo[3], massimo[4]}) * 1.1 + 1);
            asseY_->applyNiceNumbers();
            asseTempi_->hide();
            asseY_->show();
            chart_->legend()->show();
        }
        for (QLegendMarker *mk : chart_->legend()->markers()) mk->setVisible(mk->series()->isVisible() && mk->series() != ChartTool2);
        // room for the point labels below and the summary on the right
        const QFontMetrics fm(chart_->font());
        const QRectF testo = ChartTool1->boundingRect();
        // Riposiziona puts the summary 10 pixels from the right edge, so a width of 150 with a
        // margin of 170 leaves 10 pixels before the plot.
        chart_->setMargins(QMargins(10, 10, static_cast<int>(std::ceil(testo.width())) + 20, fm.height() + 10));
        // Called directly as well, since new labels need placing even if no range or plot area
        // changed.
        Riposiziona();
    } catch (const std::exception &) {
        ShowError(QStringLiteral("Internal error loading data!!"));
    }
}

}  // namespace corvane::manager
