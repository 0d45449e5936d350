/*
 * The opener fills categoria, tipo, prove, valide and giricons, and principale if it wants the
 * notice, before showing the dialog. Showing reads categoria for the superpole list, and the
 * calculate button passes all five values to a builder.
 */
#pragma once
// TFormAutoFinali: the values of the automatic finals; the building is FinaliAutomatiche's.
#include "manager/heats/FinaliAutomatiche.h"
#include "platform/Lang.h"
#include "platform/WinMsg.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace corvane::manager {

class TFormAutoFinali : public QDialog {
    Q_OBJECT
public:
    TFormAutoFinali(TDataB &dataB, TDM_batt &batt, QWidget *parent = nullptr);
    ~TFormAutoFinali() override;

    // Identity of the ranking shown by the opener.
    int categoria = 0, tipo = 0, prove = 0, valide = 0, giricons = 0;
    // Where WM_ORARI goes.
    MessageReceiver *principale = nullptr;

    void FormShow();
    void FormHide();
    void BBT_calcolaClick();
    int CreaRecuperi(int pilotiGara, int direttiFinale, int giricons, int valide, int prove, int tipo, int cat, int passano);
    int CreaFinaliABC(int pilotiGara, int cat, int giricons, int valide, int prove, int tipo);

    QLabel *LAB_categoria;
    QComboBox *CBX_tipo, *DBL_superpole;
    QSpinBox *EDI_nPilotiFinale, *EDI_nPilotiTurno, *EDI_pilotiGara;
    QCheckBox *CHB_punti0;
    QPushButton *BBT_calcola, *BUT_close;

    LangTable &Testi() { return testi_; }

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // Copies the non-starter and superpole choices into the builder.
    void Prepara(FinaliAutomatiche &f) const;
    TDataB &dataB_;
    TDM_batt &batt_;
    // Lent by reference to the builders, which live no longer than one call.
    LangTable testi_;
};

// Null while no dialog exists, so test it before use.
extern TFormAutoFinali *FormAutoFinali;

}  // namespace corvane::manager
