#pragma once
// TFormCorr: corrections of the laps and total times of one stored run, hosted in the main
// window or shown modally from the heats ranking window.
#include <QSize>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace corvane::manager {

class TFormCorr : public QWidget {
    Q_OBJECT
public:
    explicit TFormCorr(QWidget *parent = nullptr);

    // Set by the opener before showing: the run (both 0: the user chooses) and the driver
    // whose row is selected (0 none).
    int batteria = 0, prova = 0, finale = 0, pilotaScelto = 0;
    // Set when the window is shown on its own: called after a confirmation (closes it with OK).
    std::function<void()> chiudiOk;
    // On its own window: the largest size it takes (empty: no limit).
    QSize limite;

    void CaricaGara();
    void RicalcolaPosizioni();
    // Confirms the corrections (after the msg1 question unless `senzaDomanda`).
    void Conferma(bool senzaDomanda);
    void Annulla();
    void Reset();
    // A finished edit of column 5 or 6 of row `riga`: validated, then the corrected values.
    void FineModifica(int riga, int colonna, const QString &testo);

    QLabel *LMDPanelFill1 = nullptr, *LAB_scelta = nullptr;
    QComboBox *CBX_gare = nullptr;
    QTableWidget *STG_dati = nullptr;
    QPushButton *BBT_ok = nullptr, *BBT_annulla = nullptr, *BBT_reset = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    struct Gara {
        int batteria, prova, finale;
    };
    void AdattaFinestra();
    QList<Gara> elencoGare_;
    QString prima_;  // cell text before the edit
    bool carica_ = false;
};

extern TFormCorr *FormCorr;

// TFormCorr shown modally, centred on `owner`, for a run and a driver: true when confirmed.
bool CorreggiModale(QWidget *owner, int batteria, int prova, int finale, int pilota);

}  // namespace corvane::manager
