#pragma once
// TFormNomi: the drivers list, page 0 of the main window's form host. The grid shows
// TDM_nomi::Q_nomi; the commands of PAN_comandi and the grid's menu act on the current
// driver or on the selected ones.
#include "platform/Lang.h"
#include "platform/WinMsg.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTableView;
class QTableWidget;

namespace corvane::manager {

class TDM_nomi;
class TFormImpoNomi;

// The 31 columns of the grid over the rows of Q_nomi.
class ModelloNomi : public QAbstractTableModel {
    Q_OBJECT
public:
    ModelloNomi(TDM_nomi &dm, const LangTable &testi, QObject *parent = nullptr);
    static const QStringList &Campi();
    int rowCount(const QModelIndex &p = {}) const override;
    int columnCount(const QModelIndex &p = {}) const override;
    QVariant data(const QModelIndex &i, int role) const override;
    QVariant headerData(int s, Qt::Orientation o, int role) const override;
    void Ricarica();
    // Display text of a cell (GridColGetText).
    QString GridColGetText(int riga, const QString &campo) const;
    QVariant Valore(int riga, const QString &campo) const;
    int Idx(int riga) const;
    int RigaDi(int idx) const;  // -1 when absent
    // Row of the mouse for hints (-1 none) and the current row.
    std::function<int()> rigaCorrente;
    std::function<QString(int riga, const QString &campo)> hint;
    QChar separatore = QLatin1Char('.');

private:
    TDM_nomi &dm_;
    const LangTable &testi_;
};

class TFormNomi : public QWidget, public MessageReceiver {
    Q_OBJECT
public:
    explicit TFormNomi(TDM_nomi &dm, TFormImpoNomi *editor, QWidget *parent = nullptr);
    ~TFormNomi() override;

    intptr_t WndProc(const WinMessage &) override { return 0; }
    QObject *MessageContext() override { return this; }

    // The main window: WM_ORARI goes there, the status bar panels are written through `stato`.
    MessageReceiver *principale = nullptr;
    std::function<void(int pannello, const QString &testo)> stato;

    LangTable testi;
    QWidget *PAN_comandi;
    QTableView *Grid;
    ModelloNomi *modello;
    QTableWidget *STG_categ;
    QAction *ACT_aggiungi, *ACT_modifica, *ACT_elimina, *ACT_trova, *ACT_successivo, *ACT_assenti, *ACT_presenti,
        *ACT_riordina, *ACT_categorie, *ACT_assegna;
    QMenu *LMDPopupMenu1;
    QAction *Dividida1, *Uniscicon1, *Annullavincolipilota1, *Annullatuttiivincoli1, *Presente1, *Assente1, *VediBatteria1;

    QString testoCerca;
    int rigaMouse = 0;
    int indiceTrovato = 0;
    // The last balloon shown by Space (rich text), for the operator and tests.
    QString ultimoBalloon;

    void FormShow();
    void FormHide();
    // Reads the list again and goes back to the driver `idx` (the current one when -1).
    void Aggiorna(int idx = -1);
    void AggiornaLimiti();
    void DataSource1DataChange();
    // After other windows changed the drivers (a new meeting, an import): the list read
    // again and the status bar's counts current.
    void DatiCambiati();
    QString GridCellHint(int riga, const QString &campo);
    QString STG_categGridHint(int riga) const;

    void ACT_aggiungiExecute();
    void ACT_modificaExecute();
    void ACT_eliminaExecute();
    void ACT_trovaExecute();
    void ACT_successivoExecute();
    void ACT_presentiExecute(bool presenti);
    void ACT_categorieExecute();
    void Presente1Click(bool presente, bool balloon = false);
    void VediBatteria1Click();
    void LMDPopupMenu1BeforePopup();
    void GridTitleClick(int colonna);
    void AbilitaComandi();

    // Heat constraints, renumbering, name case and second transponders.
    void Unisci1Click(int tag);
    void dasolo1Click();
    void TuttiSoli1Click();
    void ACT_riordinaExecute();
    void BBT_riordinaMouseUp(Qt::KeyboardModifiers shift);
    void ACT_assegnaExecute();

    // Current driver (0 when none) and the selected drivers in the grid's row order.
    int IdxCorrente() const;
    QList<int> Selezionati() const;
    void VaiA(int idx);

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void CreaLayout();
    // The grid's first layout: the columns read first, the marks narrow.
    void ColonneIniziali();
    void Stato(int pannello, const QString &testo);

    TDM_nomi &dm_;
    TFormImpoNomi *editor_;
    QString ordine_;
    int pausaHint_ = 0;
    bool statoScritto_ = false;  // the status bar shows this form's counts
};

extern TFormNomi *FormNomi;

}  // namespace corvane::manager
