#pragma once
// TFormCategorie: the modal categories window over Categorie.
#include "manager/drivers/Categorie.h"
#include "platform/Lang.h"

#include <QDialog>
#include <memory>

class QAction;
class QLabel;
class QTableWidget;
class QToolBar;

namespace corvane::manager {

class TFormCategorie : public QDialog {
    Q_OBJECT
public:
    explicit TFormCategorie(db::Session *session, QWidget *parent = nullptr);
    ~TFormCategorie() override;

    LangTable testi;
    Categorie categorie;
    QTableWidget *Grid;
    QAction *ACT_up, *ACT_down;
    QLabel *LAB_aiuto;  // the keys that add and delete rows

    void FormShow();
    void FormClose();
    void ACT_upExecute(bool su);
    // Stores the edits of row `r` of the grid (a pending new row or a change).
    void SalvaRiga(int r);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void Mostra(int corrente);
    // The text of an open cell editor goes into its cell, before a key or a command leaves it.
    void ConfermaCella();
    // Drops the row added last while its description is empty.
    void TogliNuovaVuota();
    int modificata_ = -1;  // grid row with edits not stored yet
    bool carica_ = false;
};

}  // namespace corvane::manager
