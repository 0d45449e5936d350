#pragma once
// TFormStampantiAuto: choice of a printer in use to add to the automatic prints.
#include "platform/Lang.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace corvane::manager {

class TDM_stampe;

class TFormStampantiAuto : public QDialog {
    Q_OBJECT
public:
    explicit TFormStampantiAuto(TDM_stampe &dm, QWidget *parent = nullptr);

    void Prepara();
    int Esegui();
    // `nome` of the chosen printer after OK, else empty.
    QString stampanteScelta;

    QTableWidget *GRD_stampanti = nullptr;
    QPushButton *btnOk = nullptr, *btnCanc = nullptr;

private:
    TDM_stampe &dm_;
    LangTable testi_;
};

}  // namespace corvane::manager
