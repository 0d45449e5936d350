#pragma once
// TFORM_selezione ("Selezione batteria"): the modal window in which the operator picks the
// next run to time. SceltaBatteria builds its lists without widgets.
#include "platform/DateTime.h"
#include "platform/Lang.h"
#include "platform/db/Session.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QList>
#include <QPushButton>
#include <QTreeWidget>

namespace corvane::timing {

// One race offered for timing.
struct VoceScelta {
    int batteria = 0;       // batt.num
    int prossimaProva = 0;  // the run proposed
    int finale = 0;         // race kind
    TDateTime orario = 0;   // timetable time (0 without timetable)
    int ultimaProva = 0;    // last timed run, 0 when none
    QString testo;
};

class SceltaBatteria {
public:
    // Works on the results table `gara`, or `gara2` for a second-loop follower.
    SceltaBatteria(db::Session &s, bool loop2) : s_(s), loop2_(loop2) {}

    // "PROSSIME": the next untimed planned run of each race, by time; "Non Pianificate":
    // races with no untimed planned run, with the run after their last timed one.
    void Costruisci(QList<VoceScelta> &prossime, QList<VoceScelta> &nonPianificate);
    // Whether a run was timed.
    bool Cronometrata(int batteria, int finale, int prova);
    // Marks the chosen race in use and every other race not in use.
    void ImpostaUso(int batteria, int finale);

    // Name of a final level (nFinale -1 .. 14) in the active language; "??" outside.
    static QString NomeLivello(int nFinale);
    // Short label of a heat ("Heat...") or free practice ("Practice...").
    static QString Tipo(int finale);

private:
    QString Gara() const { return loop2_ ? QStringLiteral("gara2") : QStringLiteral("gara"); }
    db::Session &s_;
    bool loop2_;
};

class TFORM_selezione : public QDialog {
public:
    explicit TFORM_selezione(QWidget *parent = nullptr);

    // Builds the tree from the database (show). False when the database failed.
    bool FormShow();
    void TreeView1Change();
    void ACT_selezionaExecute();

    QTreeWidget *TreeView1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPushButton *BUT_ok = nullptr;
    QTreeWidgetItem *Prossime() const { return TreeView1->topLevelItem(0); }
    QTreeWidgetItem *NonPianificate() const { return TreeView1->topLevelItem(1); }

    int battScelta = -1, provaScelta = 1, finaleScelta = 0;
    // Session and mode; by default the program's database module.
    db::Session *sessione = nullptr;
    bool loop2 = false;

    // Leaving without a choice (Escape, closing the window): nothing chosen.
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void Chiudi();
};

}  // namespace corvane::timing
