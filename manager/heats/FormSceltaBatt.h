#pragma once
// TFormSceltaBatt: how heats built from a ranking spread the ranked drivers.
#include "platform/Lang.h"

#include <QDialog>

class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace corvane::manager {

class TFormSceltaBatt : public QDialog {
    Q_OBJECT
public:
    explicit TFormSceltaBatt(QWidget *parent = nullptr);
    ~TFormSceltaBatt() override;

    // Results of the last confirmation.
    int scelta = 0;    // 0 best first, 1 best last, 2 EFRA, 3 practice compacted, 4 same as practice
    int efraOgni = 2;  // EFRA group size

    void BBT_okClick();

    QGroupBox *GroupBox1;
    QRadioButton *RAB_migliore, *RAB_somma, *RadioButton1, *RAB_libere, *RAB_libereUguali;
    QSpinBox *EDI_efraOgni;
    QPushButton *BBT_ok, *BBT_esci;

private:
    LangTable testi_;
};

extern TFormSceltaBatt *FormSceltaBatt;

}  // namespace corvane::manager
