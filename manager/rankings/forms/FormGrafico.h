#pragma once
// TFormGrafico: a driver's transponder signal data or lap times over all runs of one race
// (page 8 of the form host), asked for with WM_GRAFICO (1 signal, 2 lap times).
#include "manager/core/DatiMainBatt.h"
#include "manager/rankings/TempiGiri.h"
#include "platform/WinMsg.h"

#include <QWidget>
#include <array>

class QAction;
class QAreaSeries;
class QCategoryAxis;
class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;

namespace corvane::manager {

class TFormGrafico : public QWidget, public MessageReceiver {
    Q_OBJECT
public:
    explicit TFormGrafico(QWidget *parent = nullptr);

    intptr_t WndProc(const WinMessage &m) override;
    QObject *MessageContext() override { return this; }

    void MostraGrafico(const TDatiMainBatt &gara, int tipo);

    QChartView *Chart1 = nullptr;
    // Series 0..5: Strength, Hits, Laps, Temp, Volt, Average.
    std::array<QLineSeries *, 6> serie{};
    QAreaSeries *ChartTool2 = nullptr;  // the colour band
    QGraphicsSimpleTextItem *ChartTool1 = nullptr;  // the summary
    QAction *Punti1 = nullptr, *Valori1 = nullptr;
    QStringList etichette;  // label of each point: "Run:%d" or the lap number
    QString Annotazione() const;
    QString Titolo() const;

    // What the chart shows beside its series: the point labels under the plot area, the lap
    // times' value labels above their points, the axes.
    const QList<QGraphicsSimpleTextItem *> &EtichettePunti() const { return etichetteX_; }
    const QList<QGraphicsSimpleTextItem *> &EtichetteValori() const { return etichetteValori_; }
    QValueAxis *AsseX() const { return asseX_; }
    QValueAxis *AsseSegnale() const { return asseY_; }
    QCategoryAxis *AsseTempi() const { return asseTempi_; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void SvuotaEtichette();
    void AssiTempi(double daMs, double aMs);
    void Riposiziona();

    QChart *chart_ = nullptr;
    QValueAxis *asseX_ = nullptr, *asseY_ = nullptr;
    QCategoryAxis *asseTempi_ = nullptr;  // every series that is a time: laps, mean, band
    QLineSeries *bandaSotto_ = nullptr, *bandaSopra_ = nullptr;
    QList<QGraphicsSimpleTextItem *> etichetteX_, etichetteValori_;
};

extern TFormGrafico *FormGrafico;

}  // namespace corvane::manager
