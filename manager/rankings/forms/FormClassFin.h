/*
 * Declares the page widget that computes a final ranking through its own TCalcoloClassFin and
 * shows it in a table, with a global pointer to the window and a helper that saves a grid as CSV.
 */
#pragma once
// TFormClassFin: the final ranking window (page 5 of the form host).
#include "manager/rankings/CalcoloClassFin.h"

#include <QWidget>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace corvane::manager {

class TFormClassFin : public QWidget {
    Q_OBJECT
public:
    explicit TFormClassFin(QWidget *parent = nullptr);

    void AbilitaMetodi();
    void PulisciGriglia();
    void ACT_classificaExecute();
    void ACT_stampaExecute();
    void ACT_esportaExecute();
    void ACT_pubblicaExecute();
    void SceltaMetodo();
    bool MetodoAbilitato(int i) const;

    // Raw pointers that start null, so code that runs before the widgets are created can test
    // them.
    QLabel *LMDPanelFill2 = nullptr, *PAN_punteggio = nullptr, *LAB_valide = nullptr;
    QComboBox *DBL_cat = nullptr, *CBX_classifica = nullptr, *CBX_valide = nullptr;
    QCheckBox *CHB_rain = nullptr;
    QTableWidget *STG_class = nullptr;
    QWidget *PAN_comandi = nullptr;
    QAction *ACT_classifica = nullptr, *ACT_stampa = nullptr, *ACT_esporta = nullptr, *ACT_pubblica = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    int Categoria() const;
    void Riempi();
    // Empty until a TCalcoloClassFin is assigned, so test it before use; it is destroyed together
    // with the page.
    std::unique_ptr<TCalcoloClassFin> calc_;
    int categ_ = 0, valide_ = 0, tipo_ = 0;
};

extern TFormClassFin *FormClassFin;

// The grid of a ranking window saved as CSV (every cell, "," between cells).
bool SalvaGrigliaCsv(QTableWidget *g, const QString &file, QString *errore);

}  // namespace corvane::manager
