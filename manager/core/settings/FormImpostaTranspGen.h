#pragma once
// TFormImpostaTranspGen: the modal dialog of the six pool transponder series and their labels.
// Whenever it closes the rented transponders are rebuilt from what is stored.
#include "manager/core/settings/SerieTransponder.h"
#include "platform/Lang.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace corvane::manager {

class TFormImpostaTranspGen : public QDialog {
    Q_OBJECT
public:
    explicit TFormImpostaTranspGen(TDataB &dataB, QWidget *parent = nullptr);
    ~TFormImpostaTranspGen() override;

    LangTable testi;
    SerieTransponder serie;
    // The six labels as of the last OK.
    EtichetteSerie colori;

    QTableWidget *STG_punti;  // 7 columns by 22 rows: header, labels, positions 1 to 20
    QPushButton *LMDButton1;

    void FormCreate();
    void FormShow();
    // Stores the grid when closed with OK; rebuilds the rented transponders in every case.
    void FormHide(bool ok);
    // STG_puntiDrawCell for one cell.
    void Disegna(int r, int c);

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void Ritesta();
    void Dimensiona();
    bool carica_ = false;
};

extern TFormImpostaTranspGen *FormImpostaTranspGen;

}  // namespace corvane::manager
