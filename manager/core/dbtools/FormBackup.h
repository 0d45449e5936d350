#pragma once
// TFormBackup: the database tools page (page 10 of the form host): the backups of the race
// database by group, manual and automatic backups, restore, delete, repair, export, import.
#include "manager/core/dbtools/DatiBackup.h"
#include "platform/Lang.h"

#include <QHash>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::manager {

// What a node of the tree holds for one backup.
struct TdatiBackup {
    QString file;
    QStringList tabelle;
    TDateTime data = 0;
};

class TFormBackup : public QWidget {
    Q_OBJECT
public:
    explicit TFormBackup(TDataB &dataB, QWidget *parent = nullptr);
    ~TFormBackup() override;

    LangTable testi;
    GestioneBackup gestione;

    QLabel *LAB_banner;
    QTreeWidget *TRV_dati;
    QTreeWidgetItem *nodoManu = nullptr, *nodoAuto = nullptr;
    QPlainTextEdit *MEM_log;
    QWidget *PAN_comandi;
    QAction *ACT_ripara, *ACT_backup, *ACT_ripristina, *ACT_elimina, *ACT_esporta, *ACT_importa;
    QMenu *LMDPopupMenu1;

    void FormShow();
    void CaricaBackup();
    void BackupManuale();
    // After every finished run (the main window's request); errors are swallowed.
    void BackupAutomatico(const TDatiMainBatt &gara);
    void CancellaBackupAutomatici();
    // The automatic backups still being written get up to `ms` (the program is closing): the
    // windows paint and the status bar shows their progress meanwhile. True when all are written.
    bool AttendiBackup(int ms = 20000);
    void TRV_datiChange();
    void ACT_backupExecute();
    void ACT_ripristinaExecute();
    void ACT_eliminaExecute();
    void ACT_riparaExecute();
    void ACT_esportaExecute();
    void ACT_importaExecute();

    // The backup of a node; nullptr for roots and separators.
    const TdatiBackup *Dati(const QTreeWidgetItem *nodo) const;
    const TdatiBackup *Selezionato() const;
    // Import and export: only on a local session or one served at 127.0.0.1.
    bool CopiaPermessa() const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void Ritesta();
    void Messaggio(const QString &chiave, const QString &extra = QString(), bool errore = false);
    // The line that tells why a copy was refused ("\n" and the reason), empty when none is known.
    QString Perche(RifiutoCopia rifiuto) const;
    void Progresso(int posizione, int massimo);
    // Runs a backup with the windows painting and its progress in the status bar.
    void ConFinestraViva(const std::function<void()> &lavoro);
    TDataB &dataB_;
    QHash<const QTreeWidgetItem *, TdatiBackup> dati_;
    QList<QToolButton *> bottoni_;
    QList<QAction *> voci_;  // the pop-up menu's items
};

extern TFormBackup *FormBackup;

}  // namespace corvane::manager
