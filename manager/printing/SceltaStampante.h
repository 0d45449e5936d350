#pragma once
// TformSceltaStampante: options of one print (printer, copies, pages, preview or PDF).
#include "platform/Lang.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace corvane::manager {

class TDM_stampe;

class TformSceltaStampante : public QDialog {
    Q_OBJECT
public:
    explicit TformSceltaStampante(TDM_stampe &dm, QWidget *parent = nullptr);

    // Showing: fields reset, printers in use listed, the last chosen printer selected.
    void Prepara();
    // Runs the dialog (Prepara, then modal); QDialog::Accepted after OK.
    int Esegui();
    // OK: refused with pathNull while PDF is ticked without a file name.
    void btnOkClick();

    // Results of the last OK.
    QString stampante;
    QString pagine;
    int copie = 1;
    bool anteprima = false;
    bool pdf = false;
    QString filePDF;

    QComboBox *comboPrinters = nullptr;
    QLabel *labWhere = nullptr;
    QSpinBox *spinEdit = nullptr;
    QRadioButton *rbAll = nullptr, *rbStr = nullptr;
    QLineEdit *editPagNbr = nullptr;
    QCheckBox *cbAnt = nullptr, *cbPDF = nullptr;
    QLineEdit *editPath = nullptr;
    QPushButton *btnPath = nullptr, *btnOk = nullptr, *btnCanc = nullptr;

private:
    void MostraDove();
    TDM_stampe &dm_;
    LangTable testi_;
    QStringList stampanti_;  // system names, parallel to the combo
    QString ultimaStampante_;
};

}  // namespace corvane::manager
