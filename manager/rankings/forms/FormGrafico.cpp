#include "manager/rankings/forms/FormGrafico.h"

#include "manager/core/db/DataB.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/Lang.h"
#include "manager/core/db/Helper.h"

#include <QAction>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>

namespace corvane::manager {

TFormGrafico *FormGrafico = nullptr;

namespace {
LangTable &Testi() {
    static LangTable t(QStringLiteral("TFormGrafico"));
    static const bool letto = t.AddFile(QStringLiteral(":/lang/FormGrafico.lang"));
    (void)letto;
    return t;
}
QString Tx(const char *k) { return Testi().Text(QLatin1String(k)); }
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
    asseX_ = new QValueAxis;
    asseY_ = new QValueAxis;
    asseDx_ = new QValueAxis;
    chart_->addAxis(asseX_, Qt::AlignBottom);
    chart_->addAxis(asseY_, Qt::AlignLeft);
    chart_->addAxis(asseDx_, Qt::AlignRight);
    const char *nomi[6] = {"Strength", "Hits", "Laps", "Temp", "Volt", "Average"};
    for (int i = 0; i < 6; ++i) {
        serie[static_cast<size_t>(i)] = new QLineSeries;
        serie[static_cast<size_t>(i)]->setName(QLatin1String(nomi[i]));
        chart_->addSeries(serie[static_cast<size_t>(i)]);
        serie[static_cast<size_t>(i)]->attachAxis(asseX_);
        serie[static_cast<size_t>(i)]->attachAxis(asseY_);
    }
    bandaSotto_ = new QLineSeries(this);
    bandaSopra_ = new QLineSeries(this);
    ChartTool2 = new QAreaSeries(bandaSopra_, bandaSotto_);
    ChartTool2->setColor(QColor(255, 0, 0, 102));  // red, 60 percent transparent
    ChartTool2->setBorderColor(Qt::transparent);
    chart_->addSeries(ChartTool2);
    ChartTool2->attachAxis(asseX_);
    ChartTool2->attachAxis(asseDx_);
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
        for (int i = 0; i < 5; ++i) serie[static_cast<size_t>(i)]->setPointsVisible(on);
    });
    connect(Valori1, &QAction::toggled, this, [this](bool on) {
        for (int i = 0; i < 5; ++i) serie[static_cast<size_t>(i)]->setPointLabelsVisible(on);
    });
    FormGrafico = this;
}

QString TFormGrafico::Annotazione() const { return ChartTool1->text(); }
QString TFormGrafico::Titolo() const { return chart_->title(); }

intptr_t TFormGrafico::WndProc(const WinMessage &m) {
    if (m.msg != WM_GRAFICO || (m.lParam != 1 && m.lParam != 2)) return 0;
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
        if (t.IsEmpty())
            t = s.Execute(QStringLiteral("SELECT batt.descriz, nomi.cognome, nomi.nome FROM batt\n"
                                         "LEFT OUTER JOIN linkBatt ON linkBatt.batteria = batt.num AND linkBatt.finale = batt.finale\n"
                                         "LEFT OUTER JOIN nomi ON nomi.idx = linkBatt.idPilota\n"
                                         "WHERE batt.num = :Pbatteria AND batt.finale = :Pfinale AND linkBatt.idPilota = :PidxPilota LIMIT 1"),
                          p);
        const QStringList tt = t.IsEmpty() ? QStringList{QString(), QString(), QString()}
                                           : QStringList{t.rows[0][0].toString(), t.rows[0][1].toString(), t.rows[0][2].toString()};
        chart_->setTitle(QStringLiteral("%1 - %2 %3").arg(tt[0], tt[1], tt[2]));
        for (QLineSeries *x : serie) x->clear();
        bandaSotto_->clear();
        bandaSopra_->clear();
        chart_->zoomReset();
        etichette.clear();
        ChartTool1->setText(QString());
        std::map<int, int> avvio;
        for (const QVariantList &row : s.Execute(QStringLiteral("SELECT prova, typStart FROM gara WHERE batteria = :Pbatteria AND finale = :Pfinale "
                                                                "AND nomeid = :PidxPilota"),
                                                 p)
                                           .rows)
            avvio[row[0].toInt()] = row[1].toInt();
        const db::Result g = s.Execute(QStringLiteral("SELECT prova, nGiro, strength, hits, tempo, trTemp, trVolt FROM giri\n"
                                                      "WHERE idxPilota = :PidxPilota AND batteria = :Pbatteria AND finale = :Pfinale ORDER BY prova, nGiro"),
                                       p);
        if (g.IsEmpty()) return;
        std::vector<PuntoGiro> giri;
        double maxY = 0;
        std::array<double, 6> minimo{}, massimo{};
        int prova = INT32_MIN;
        for (int i = 0; i < static_cast<int>(g.rows.size()); ++i) {
            const QVariantList &row = g.rows[static_cast<size_t>(i)];
            etichette << (row[0].toInt() != prova ? QStringLiteral("Run:%1").arg(row[0].toInt()) : QString::number(row[1].toInt()));
            prova = row[0].toInt();
            const int64_t ms = row[4].isNull() ? 0 : ToMs(row[4].toDouble());
            const double v[5] = {row[2].toDouble(), row[3].toDouble(), static_cast<double>(ms) / 1000.0, row[5].toDouble(), row[6].toDouble()};
            for (int k = 0; k < 5; ++k) {
                serie[static_cast<size_t>(k)]->append(i, v[k]);
                if (i == 0 || v[k] < minimo[static_cast<size_t>(k)]) minimo[static_cast<size_t>(k)] = v[k];
                if (i == 0 || v[k] > massimo[static_cast<size_t>(k)]) massimo[static_cast<size_t>(k)] = v[k];
            }
            maxY = std::max({maxY, v[0], v[1], v[2]});
            giri.push_back({prova, row[1].toInt(), ms, avvio.count(prova) ? avvio[prova] : 0});
        }
        asseX_->setRange(0, std::max(1, static_cast<int>(g.rows.size()) - 1));
        serie[2]->setPointLabelsFormat(QStringLiteral("@yPoint"));
        if (tipo == 2) {
            const StatisticheGiri st = CalcolaStatistiche(giri, s_impo.primoMeglio);
            for (int i = 0; i < static_cast<int>(giri.size()); ++i) serie[5]->append(i, st.media / 1000.0);
            ChartTool1->setText(st.valide ? st.Annotazione() : QString());
            const int n = static_cast<int>(giri.size());
            bandaSotto_->append(0, st.bandaDa / 1000.0);
            bandaSotto_->append(std::max(1, n - 1), st.bandaDa / 1000.0);
            bandaSopra_->append(0, st.bandaA / 1000.0);
            bandaSopra_->append(std::max(1, n - 1), st.bandaA / 1000.0);
            asseDx_->setRange(0, std::max(st.bandaA, st.bandaDa) / 1000.0 * 1.1 + 1);
            ChartTool2->setVisible(st.valide);
            asseY_->setRange(0, massimo[2] * 1.1 + 1);
            for (int k = 0; k < 6; ++k) serie[static_cast<size_t>(k)]->setVisible(k == 2 || k == 5);
            chart_->legend()->hide();
        } else {
            QStringList l{QStringLiteral("Strength Min: %1 - Max: %2").arg(minimo[0], 0, 'f', 0).arg(massimo[0], 0, 'f', 0),
                          QStringLiteral("Hits Min: %1 - Max: %2").arg(minimo[1], 0, 'f', 0).arg(massimo[1], 0, 'f', 0)};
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
            asseY_->setRange(0, std::max({massimo[0], massimo[1], massimo[3], massimo[4]}) * 1.1 + 1);
            chart_->legend()->show();
        }
        for (QLegendMarker *mk : chart_->legend()->markers()) mk->setVisible(mk->series()->isVisible() && mk->series() != ChartTool2);
        const QRectF area = chart_->plotArea();
        ChartTool1->setPos(area.right() - ChartTool1->boundingRect().width() - 4, area.top() + 4);
    } catch (const std::exception &) {
        ShowError(QStringLiteral("Internal error loading data!!"));
    }
}

}  // namespace corvane::manager
