#pragma once
// TFormTipoFinale: how a final is filled from the two semifinals. It keeps its choices.
#include "manager/heats/DMBatt.h"
#include "platform/Lang.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace corvane::manager {

class TFormTipoFinale : public QDialog {
    Q_OBJECT
public:
    explicit TFormTipoFinale(QWidget *parent = nullptr);
    ~TFormTipoFinale() override;

    // Shows the dialog for a completion: `s.piloti` into EDI_driver; with `sommaAbilitata`
    // false "Migliore prestazione" is checked and its group disabled. True on OK, with `s`
    // read back.
    bool Scegli(SceltaFinale &s, bool sommaAbilitata);
    // Stand-in for the modal loop (tests).
    static std::function<bool(TFormTipoFinale &)> esecutore;

    // Clicks of RAB_migliore, RAB_somma and CHB_rain; `origine` the control clicked.
    void RAB_sommaClick(QObject *origine);

    QGroupBox *GBX_opzioni, *GBX_semifin;
    QRadioButton *RAB_2meglio, *RAB_3meglio, *RAB_4meglio, *RAB_migliore, *RAB_somma;
    QCheckBox *CHB_rain;
    QSpinBox *EDI_driver;
    QPushButton *BBT_ok, *BBT_esci;

private:
    LangTable testi_;
};

extern TFormTipoFinale *FormTipoFinale;

}  // namespace corvane::manager
