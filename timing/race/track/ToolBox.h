#pragma once
// Box tool window of the track designer: the 20 box positions.
#include "platform/Lang.h"
#include "timing/race/track/PistaDati.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWidget>
#include <array>

namespace corvane::timing {

class TfSinottico;

class TfToolBox : public QWidget {
public:
    // `memoriaPosizione`: the timing program's build keeps its position under "fToolBox".
    explicit TfToolBox(TfSinottico *sinottico = nullptr, bool memoriaPosizione = false);
    void Collega(TfSinottico *sinottico);

    // The 20 texts of the track view's boxes.
    void MostraTesti();

    void SpeedButton1Click(int tag);
    void Edit1Enter(int tag);
    void MenuRiga(int tag, const QPoint &globale);  // right click on a row
    void Annulla1Click();
    void AnnullaTutti1Click();
    void FormClose();
    int rigaMenu = -1;

    QGroupBox *gruppo = nullptr;
    std::array<QLabel *, kBoxPista> etichette{};
    std::array<QLineEdit *, kBoxPista> posizioni{};
    std::array<QToolButton *, kBoxPista> pulsanti{};
    QMenu *popReset = nullptr;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    TfSinottico *sinottico_ = nullptr;
    LangTable lang_;
    bool memoria_;
    bool posizioneLetta_ = false;
    bool chiudendo_ = false;
};

}  // namespace corvane::timing
