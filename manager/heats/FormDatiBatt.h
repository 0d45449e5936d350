#pragma once
// TFormDatiBatt: description, category, final level and final letter of one race.
#include "platform/Lang.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace corvane::manager {

class TDM_batt;

class TFormDatiBatt : public QDialog {
    Q_OBJECT
public:
    explicit TFormDatiBatt(TDM_batt &dm, QWidget *parent = nullptr);
    ~TFormDatiBatt() override;

    // Inputs set by the caller before Esegui.
    QString descriz;
    QString codFinale;
    int chiaveCat = -1;  // category key; 0 or less: the operator chooses one
    int livello = 0;     // final level
    int tipo = 0;        // race kind
    int numero = 0;      // the number a new race will get
    // Results after OK.
    int categoria = 0;
    QString catDescriz;

    // Prepares the dialog (FormShow) and shows it modally; true on OK, when the results
    // (descriz, codFinale, livello, categoria, catDescriz) are set.
    bool Esegui();
    // Stand-in for the modal loop (tests): gets the prepared dialog, returns its result.
    static std::function<bool(TFormDatiBatt &)> esecutore;

    void FormShow();
    void CBX_finaliChange();
    void DataSource1DataChange();
    void BBT_okClick();
    int ChiaveCategoria() const;

    QComboBox *CBX_finali, *DBL_cat, *CBX_codFinale;
    QLineEdit *EDI_descriz;
    QPushButton *BBT_ok, *BBT_esci;

private:
    void AbilitaLettera();
    TDM_batt &dm_;
    LangTable testi_;
};

extern TFormDatiBatt *FormDatiBatt;

}  // namespace corvane::manager
