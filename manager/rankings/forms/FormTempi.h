#pragma once
// TFormTempi: every lap of one driver, one column per run (page 12 of the form host), with
// the best lap of each run and of all runs, finding a driver and editing a lap time.
#include <QWidget>

class QAction;
class QLabel;
class QTableWidget;

namespace corvane::manager {

class TFormTempi : public QWidget {
    Q_OBJECT
public:
    explicit TFormTempi(QWidget *parent = nullptr);

    int idNome = 0;  // driver shown (0 none), set by the opener
    bool modifica = false;
    int battMeglio = -1, provaMeglio = -1, finaleMeglio = -1;

    void CaricaPilota();
    void ACT_trovaExecute();
    void ACT_nextExecute();
    void ACT_abilitaExecute();
    // A lap cell edited to `testo`: false when refused (the cell keeps its text).
    bool ModificaGiro(int riga, int colonna, const QString &testo);

    QLabel *LAB_pilota = nullptr, *LAB_eventi = nullptr, *LAB_best = nullptr;
    QTableWidget *STG_tempi = nullptr;
    QAction *ACT_trova = nullptr, *ACT_next = nullptr, *ACT_abilita = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    struct Colonna {
        int batteria = 0, prova = 0, finale = 0, nMeglio = 0;
    };
    QList<Colonna> colonne_;  // index = grid column - 1
    QList<int> trovati_;
    int trovato_ = 0;
    bool carica_ = false;
    QString prima_;
};

extern TFormTempi *FormTempi;

}  // namespace corvane::manager
