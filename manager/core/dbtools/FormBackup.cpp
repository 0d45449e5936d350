/*
 * Shows the backups of the race database in a tree and runs the commands on them: create, restore,
 * delete, repair, export and import. The work itself goes to gestione; this widget asks, shows the
 * wait cursor, forwards progress to the main window and reports the outcome. CaricaBackup rebuilds
 * the tree and dati_, the map from node to backup that Selezionato reads, and the selection then
 * decides which actions are enabled. Pointers into dati_ live only until the next rebuild, which a
 * finished automatic backup also starts, so the commands copy the file name before they open a
 * dialog.
 */
#include "manager/core/dbtools/FormBackup.h"

#include "manager/core/BottoneComando.h"
#include "manager/core/Cursori.h"
#include "manager/core/FormMain.h"
#include "manager/core/Formati.h"
#include "manager/core/db/Impostazioni.h"
#include "manager/core/settings/DatiImposta.h"
#include "platform/Dialogs.h"
#include "platform/WinMsg.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace corvane::manager {

TFormBackup *FormBackup = nullptr;

TFormBackup::TFormBackup(TDataB &dataB, QWidget *parent)
    : QWidget(parent), testi(QStringLiteral("TFormBackup")), gestione(dataB), dataB_(dataB) {
    setObjectName(QStringLiteral("FormBackup"));
    testi.AddFile(QStringLiteral(":/lang/FormBackup.lang"));
    auto *l = new QVBoxLayout(this);
    LAB_banner = new QLabel(this);
    LAB_banner->setObjectName(QStringLiteral("LAB_banner"));
    QFont f = LAB_banner->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 6);
    LAB_banner->setFont(f);
    l->addWidget(LAB_banner);
    TRV_dati = new QTreeWidget(this);
    TRV_dati->setObjectName(QStringLiteral("TRV_dati"));
    TRV_dati->setHeaderHidden(true);
    TRV_dati->setContextMenuPolicy(Qt::CustomContextMenu);
    l->addWidget(TRV_dati, 1);
    MEM_log = new QPlainTextEdit(this);
    MEM_log->setObjectName(QStringLiteral("MEM_log"));
    MEM_log->setReadOnly(true);
    MEM_log->hide();
    l->addWidget(MEM_log);

    // Command panel: a direct child outside the layout; the frame shows it in "Comandi".
    PAN_comandi = new QWidget(this);
    PAN_comandi->setObjectName(QStringLiteral("PAN_comandi"));
    // PAN_comandiResize: every button 4 pixels narrower than the panel, through the margins, so
    // that the panel never asks the column for more room than it has.
    auto *pl = LayoutComandi(PAN_comandi);
    LMDPopupMenu1 = new QMenu(this);
    LMDPopupMenu1->setObjectName(QStringLiteral("LMDPopupMenu1"));
    // Each call makes three linked things: the action, its button in the panel and a menu item
    // appended to voci_. The order of the calls fixes the index in voci_, and Ritesta relies on
    // that order.
    auto azione = [&](const char *nome, void (TFormBackup::*esegui)()) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(nome));
        // ActionManager1Execute: the focus goes to the panel before any command runs.
        connect(a, &QAction::triggered, this, [this, esegui] {
            PAN_comandi->setFocus();
            (this->*esegui)();
        });
        auto *b = new TBottoneComando(a, PAN_comandi);
        pl->addWidget(b);
        bottoni_ << b;
        // The pop-up menu's item runs the same command; its enabling is its own.
        auto *v = LMDPopupMenu1->addAction(QString());
        connect(v, &QAction::triggered, a, &QAction::trigger);
        voci_ << v;
        return a;
    };
    ACT_ripara = azione("ACT_ripara", &TFormBackup::ACT_riparaExecute);
    ACT_backup = azione("ACT_backup", &TFormBackup::ACT_backupExecute);
    ACT_ripristina = azione("ACT_ripristina", &TFormBackup::ACT_ripristinaExecute);
    ACT_elimina = azione("ACT_elimina", &TFormBackup::ACT_eliminaExecute);
    ACT_esporta = azione("ACT_esporta", &TFormBackup::ACT_esportaExecute);
    ACT_importa = azione("ACT_importa", &TFormBackup::ACT_importaExecute);
    pl->addStretch(1);
    PAN_comandi->setFocusPolicy(Qt::StrongFocus);
    PAN_comandi->hide();

    connect(TRV_dati, &QTreeWidget::currentItemChanged, this, [this] { TRV_datiChange(); });
    connect(TRV_dati, &QTreeWidget::itemClicked, this, [this] { MEM_log->hide(); });  // TRV_datiClick
    connect(TRV_dati, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // LMDPopupMenu1Popup
        const bool conBackup = Selezionato() != nullptr;
        // One flag serves every item, so with a root or a blank separator selected the whole menu
        // is greyed, unlike the buttons, which are enabled one by one.
        for (QAction *v : voci_) v->setEnabled(conBackup);
        LMDPopupMenu1->popup(TRV_dati->viewport()->mapToGlobal(p));
    });
    // Called only now because it reads all six actions; the tree roots are still null and are
    // skipped.
    Ritesta();
    testi.OnRetext(this, [this] { Ritesta(); });
    FormBackup = this;
    // The page is made at program start: what an unfinished backup left goes now.
    gestione.CancellaTemporanei();
    // An automatic backup written on its thread: its progress in the status bar; once it is
    // there, the page shown lists it.
    gestione.progressoAutomatico = [this](int p) { Progresso(p, 100); };
    // The rebuild deletes all nodes, so the selection is carried over by file name: with the third
    // backup selected and a new one listed above it, the same file is found again at its new
    // place. A hidden page does nothing more, since FormShow reloads the list when it is shown.
    gestione.automaticoFinito = [this](const QString &, bool) {
        Progresso(0, 0);
        if (!isVisible()) return;
        const TdatiBackup *d = Selezionato();
        const QString scelto = d ? d->file : QString();
        CaricaBackup();
        for (auto it = dati_.constBegin(); it != dati_.constEnd(); ++it)
            if (!scelto.isEmpty() && it.value().file == scelto) TRV_dati->setCurrentItem(const_cast<QTreeWidgetItem *>(it.key()));
    };
}

// Both callbacks and the children's connections capture this, so they are cut before the members
// go. The child widgets are deleted later, by the QWidget destructor, when dati_ no longer exists;
// a currentItemChanged from the tree at that point would reach a lookup in a destroyed map.
TFormBackup::~TFormBackup() {
    gestione.progressoAutomatico = nullptr;
    gestione.automaticoFinito = nullptr;
    for (QObject *o : findChildren<QObject *>()) o->disconnect(this);
    if (FormBackup == this) FormBackup = nullptr;
}

// Each action's object name is also its text key, with .hint added for the tooltip, so ACT_backup
// reads ACT_backup and ACT_backup.hint; renaming an object loses its text. The list below must
// keep the order in which the constructor made the actions, because voci_ is indexed by the same
// i.
void TFormBackup::Ritesta() {
    LAB_banner->setText(testi.Text(QStringLiteral("LAB_banner")));
    LMDPopupMenu1->setTitle(testi.Text(QStringLiteral("LMDPopupMenu1")));
    const QList<QAction *> azioni{ACT_ripara, ACT_backup, ACT_ripristina, ACT_elimina, ACT_esporta, ACT_importa};
    for (int i = 0; i < azioni.size(); ++i) {
        azioni[i]->setText(testi.Text(azioni[i]->objectName()));
        azioni[i]->setToolTip(testi.Text(azioni[i]->objectName() + QStringLiteral(".hint")));
        voci_[i]->setText(azioni[i]->text());
    }
    if (nodoManu) nodoManu->setText(0, testi.Text(QStringLiteral("nodoManu")));
    if (nodoAuto) nodoAuto->setText(0, testi.Text(QStringLiteral("nodoAuto")));
}

void TFormBackup::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // A spontaneous show comes from the window system, as when a minimised window is restored;
    // skipping it keeps the selection and the log.
    if (!e->spontaneous()) FormShow();
}

bool TFormBackup::CopiaPermessa() const {
    return !dataB_.sessioneRemota || dataB_.remoto.address == QLatin1String("127.0.0.1");
}

void TFormBackup::FormShow() {
    ACT_ripristina->setEnabled(false);
    ACT_elimina->setEnabled(false);
    ACT_esporta->setEnabled(false);
    ACT_importa->setEnabled(CopiaPermessa());
    MEM_log->hide();
    CaricaBackup();
}

// The pointer refers to an entry of dati_ and holds until CaricaBackup clears the map. Nodes that
// are missing from it, null included, give nullptr.
const TdatiBackup *TFormBackup::Dati(const QTreeWidgetItem *nodo) const {
    const auto it = dati_.constFind(nodo);
    return it == dati_.constEnd() ? nullptr : &it.value();
}

const TdatiBackup *TFormBackup::Selezionato() const { return Dati(TRV_dati->currentItem()); }

void TFormBackup::CaricaBackup() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // TRV_datiDeletion: each node's data goes with it.
    dati_.clear();
    // Clearing the tree can change the current item and so fire TRV_datiChange; with dati_ already
    // empty that finds no backup and switches the selection's actions off.
    TRV_dati->clear();
    nodoManu = new QTreeWidgetItem(TRV_dati, {testi.Text(QStringLiteral("nodoManu"))});
    nodoAuto = new QTreeWidgetItem(TRV_dati, {testi.Text(QStringLiteral("nodoAuto"))});
    const ElencoBackup e = gestione.Elenco();
    // The lists are taken in the order Elenco gives them. With settimane on, backups from weeks
    // 12, 12 and 11 get one blank node, before the third; it has no entry in dati_ and so counts
    // as no backup.
    auto aggiungi = [this](QTreeWidgetItem *radice, const QList<VoceBackup> &voci, bool settimane) {
        for (int i = 0; i < voci.size(); ++i) {
            // TRV_datiCompare: newest first; a blank node between different ISO weeks.
            if (settimane && i > 0 && SettimaneDiverse(voci[i - 1].data, voci[i].data))
                new QTreeWidgetItem(radice, {QString()});
            auto *n = new QTreeWidgetItem(radice, {FormatoC(voci[i].data) + QStringLiteral(" - ") + voci[i].descrizione});
            dati_.insert(n, TdatiBackup{voci[i].file, voci[i].tabelle, voci[i].data});
        }
    };
    aggiungi(nodoManu, e.manuali, true);
    aggiungi(nodoAuto, e.automatici, false);
    TRV_dati->expandAll();
    if (nodoManu->childCount() > 0) TRV_dati->scrollToItem(nodoManu->child(0));
    QApplication::restoreOverrideCursor();
}

void TFormBackup::TRV_datiChange() {
    const bool conBackup = Selezionato() != nullptr;
    ACT_ripristina->setEnabled(conBackup);
    ACT_elimina->setEnabled(conBackup);
    ACT_esporta->setEnabled(conBackup && CopiaPermessa());
}

void TFormBackup::Messaggio(const QString &chiave, const QString &extra, bool errore) {
    ShowMessage({testi.Text(chiave) + extra, QString(), errore ? MsgType::Error : MsgType::Information, MsgButtons::Ok,
                 mrOk, this});
}

void TFormBackup::Progresso(int posizione, int massimo) {
    if (FormMain) FormMain->ImpostaProgresso(posizione, massimo);
}

// ---------------------------------------------------------------- commands

void TFormBackup::BackupManuale() {
    QString testo;
    if (!InputQuery(testi.Text(QStringLiteral("backup")), testi.Text(QStringLiteral("descrBak")), testo, this)) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = true;
    try {
        ConFinestraViva([&] { gestione.BackupManuale(testo, Now()); });
    } catch (const std::exception &) {
        ok = false;
    }
    QApplication::restoreOverrideCursor();
    Messaggio(ok ? QStringLiteral("backupOK") : QStringLiteral("backupFAIL"));
}

void TFormBackup::ACT_backupExecute() {
    BackupManuale();
    CaricaBackup();
}

void TFormBackup::BackupAutomatico(const TDatiMainBatt &gara) {
    ConFinestraViva([&] { gestione.BackupAutomatico(gara, Now()); });
}

// Runs lavoro with PassoFinestra installed as the session's step handler and with progress sent to
// the main window. Without a connection it runs lavoro alone, before DBDatabase1 is touched. The
// handler leaves with passi at the end of the scope; progresso is reset by hand on both ways out,
// and an exception goes on to the caller.
void TFormBackup::ConFinestraViva(const std::function<void()> &lavoro) {
    if (!dataB_.Connesso()) return lavoro();
    db::StepScope passi(dataB_.DBDatabase1(), PassoFinestra);
    gestione.progresso = [this](int p) { Progresso(p, 100); };
    try {
        lavoro();
    } catch (...) {
        gestione.progresso = nullptr;
        Progresso(0, 0);
        throw;
    }
    gestione.progresso = nullptr;
    Progresso(0, 0);
}

void TFormBackup::CancellaBackupAutomatici() { gestione.CancellaBackupAutomatici(); }

// Polls in slices of 20 so that PassoFinestra runs between them. The wait is tried before the
// clock is read, so even ms = 0 gets one attempt, and a backup that ends in the last slice still
// counts as done.
bool TFormBackup::AttendiBackup(int ms) {
    if (!gestione.BackupInCorso()) return true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QElapsedTimer t;
    t.start();
    bool fatto = false;
    while (!(fatto = gestione.AttendiBackup(20)) && t.elapsed() < ms) PassoFinestra();
    QApplication::restoreOverrideCursor();
    return fatto;
}

void TFormBackup::ACT_ripristinaExecute() {
    const TdatiBackup *d = Selezionato();
    if (!d) return;
    // d may point to a freed entry once a dialog has run, because its event loop can let the list
    // be rebuilt.
    const QString file = d->file;
    if (ShowMessage({testi.Text(QStringLiteral("warnConfirm")), QString(), MsgType::Warning, MsgButtons::YesNo, mrNo, this}) !=
        mrYes)
        return;
    // Asked only when webStato is stored as true; both questions default to No, and any answer but
    // Yes ends the command before anything has changed.
    if (TestoVero(dataB_.LeggiImpo(QStringLiteral("webStato"), QString())) &&
        ShowMessage({testi.Text(QStringLiteral("closeWeb")), QString(), MsgType::Warning, MsgButtons::YesNo, mrNo, this}) !=
            mrYes)
        return;
    Progresso(0, 100);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        bool ok = false;
        {
            db::StepScope passi(dataB_.DBDatabase1(), PassoFinestra);
            // The inner block ends the step handler before the message box opens; on an exception,
            // unwinding does the same before the catch runs.
            ok = gestione.Ripristina(file);
        }
        QApplication::restoreOverrideCursor();
        Messaggio(ok ? QStringLiteral("restoreOK") : QStringLiteral("restoreFAIL"));
        if (FormMain) PostMessage(FormMain, WM_ORARI, 0, 2);
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        Messaggio(QStringLiteral("restoreERR"), QStringLiteral("\n") + TestoErrore(e), true);
    }
    Progresso(0, 0);
}

void TFormBackup::ACT_eliminaExecute() {
    const TdatiBackup *d = Selezionato();
    if (!d) return;
    const QString file = d->file;
    if (ShowMessage({testi.Text(QStringLiteral("deleteConfirm")), QString(), MsgType::Warning, MsgButtons::YesNo, mrNo,
                     this}) != mrYes)
        return;
    gestione.Elimina(file);
    CaricaBackup();
    // No backup stays selected after a delete. TRV_datiChange is called directly as well, because
    // setCurrentItem sends no signal when the current item was already null.
    TRV_dati->setCurrentItem(nullptr);
    TRV_datiChange();
}

void TFormBackup::ACT_riparaExecute() {
    MEM_log->clear();
    // A quarter of the page, at least 40: a height of 600 gives 150, one of 120 gives 40 instead
    // of 30.
    MEM_log->setFixedHeight(std::max(40, height() / 4));
    MEM_log->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const bool danni = gestione.Ripara([this](const QString &riga) {
            MEM_log->appendPlainText(riga);  // TAB_verificheVerifyLog
        });
        QApplication::restoreOverrideCursor();
        Messaggio(danni ? QStringLiteral("tableERR") : QStringLiteral("tableOK"));
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        Messaggio(QStringLiteral("databERR"), TestoErrore(e), true);
    }
}

void TFormBackup::ACT_esportaExecute() {
    const TdatiBackup *d = Selezionato();
    if (!d) return;
    const QString file = d->file;
    QString dest = ChooseFile({FileChoice::Save, QString(), QFileInfo(file).fileName(), QStringLiteral("Backup (*.bkp)"), this});
    if (dest.isEmpty()) return;
    // Only a name with no suffix gets one: "gara" becomes "gara.bkp", while "gara.old" stays as
    // typed.
    if (QFileInfo(dest).suffix().isEmpty()) dest += QStringLiteral(".bkp");
    RifiutoCopia rifiuto = RifiutoCopia::Nessuno;
    if (gestione.Esporta(file, dest, &rifiuto))
        Messaggio(QStringLiteral("copyOK"));
    else
        Messaggio(QStringLiteral("copyERR"), Perche(rifiuto));
}

void TFormBackup::ACT_importaExecute() {
    const QString da = ChooseFile({FileChoice::Open, QString(), QString(), QStringLiteral("Backup (*.bkp)"), this});
    if (da.isEmpty()) return;
    RifiutoCopia rifiuto = RifiutoCopia::Nessuno;
    if (gestione.Importa(da, &rifiuto)) {
        CaricaBackup();
        Messaggio(QStringLiteral("copyOK"));
    } else {
        Messaggio(QStringLiteral("copyERR"), Perche(rifiuto));
    }
}

QString TFormBackup::Perche(RifiutoCopia rifiuto) const {
    switch (rifiuto) {
    case RifiutoCopia::CartellaNonVisibile: return QStringLiteral("\n") + testi.Text(QStringLiteral("copyFolder"));
    case RifiutoCopia::NonDiQuestoDatabase: return QStringLiteral("\n") + testi.Text(QStringLiteral("copyOther"));
    case RifiutoCopia::Nessuno:
    case RifiutoCopia::Errore: break;
    }
    return QString();
}

}  // namespace corvane::manager
