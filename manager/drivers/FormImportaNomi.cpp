/*
 * Imports driver rows from a spreadsheet or CSV file into the database through an editable grid.
 * CaricaFile reads the file into cartella_ and MostraFoglio copies one sheet of it to the grid,
 * where row 0 holds the kind of data of each column and the rows from 1 on hold the data. The user
 * sets the kinds and deletes unwanted rows, then ACT_importaExecute hands the whole grid as text,
 * kinds row included, to import_. Another path skips the grid and lets import_ read a folder of a
 * previous version. Progress and row count reach the host through the optional callbacks progresso
 * and stato.
 */
#include "manager/drivers/FormImportaNomi.h"

#include "manager/core/BottoneComando.h"
#include "manager/core/db/DataB.h"
#include "manager/drivers/Testi.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace corvane::manager {

TFormImportaNomi *FormImportaNomi = nullptr;

namespace {

// The kinds row edits through a list of the kinds only.
class DelegatoTipi : public QStyledItemDelegate {
public:
    // Takes a function rather than a list, so the kinds are asked for anew each time an editor
    // opens.
    DelegatoTipi(std::function<QStringList()> tipi, QObject *p) : QStyledItemDelegate(p), tipi_(std::move(tipi)) {}
    QWidget *createEditor(QWidget *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override {
        // Data rows keep the standard editor and stay free text; only row 0 is bound to the list.
        if (i.row() != 0) return QStyledItemDelegate::createEditor(p, o, i);
        auto *c = new QComboBox(p);
        c->addItems(tipi_());
        c->view()->setMinimumWidth(100);
        return c;
    }
    void setEditorData(QWidget *e, const QModelIndex &i) const override {
        // The list is not editable, so a text that is not among its items leaves the first kind
        // showing, and closing the editor with a commit then writes that kind.
        if (auto *c = qobject_cast<QComboBox *>(e)) c->setCurrentText(i.data().toString());
        else QStyledItemDelegate::setEditorData(e, i);
    }
    void setModelData(QWidget *e, QAbstractItemModel *m, const QModelIndex &i) const override {
        if (auto *c = qobject_cast<QComboBox *>(e)) m->setData(i, c->currentText());
        else QStyledItemDelegate::setModelData(e, m, i);
    }

private:
    std::function<QStringList()> tipi_;
};

// Wait cursor for the life of a scope, given back on early returns and exceptions too. Override
// cursors stack, so nested uses work as long as each push has its pop.
struct Clessidra {
    Clessidra() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Clessidra() { QApplication::restoreOverrideCursor(); }
};

// The wait of a file read apart: the window keeps painting; after half a second a box modal
// to the window tells of the reading and offers to cancel it, and the user's input goes to it
// (until then the window takes none).
class AttesaLettura {
public:
    // The half second counts from here, so build it right before the read starts. The window and
    // the texts are only referred to and must outlive it.
    AttesaLettura(QWidget *finestra, const LangTable &testi) : finestra_(finestra), testi_(testi) { orologio_.start(); }
    ~AttesaLettura() {
        // Pops only the cursor pushed by Apri; a read that ended before the box opened pushed
        // none, and popping then would take the caller's hourglass away.
        if (box_) QApplication::restoreOverrideCursor();
    }
    // False once the user cancelled.
    bool operator()() {
        // Tested at each call, so the box appears at the first call after 500 ms: with calls at
        // 200, 450 and 620 ms it opens at the third.
        if (!box_ && orologio_.elapsed() >= 500) Apri();
        // Excluded input is not lost: Qt keeps it queued and delivers it at a later pass that
        // accepts input. Once the box is up input must be let through, or its cancel button could
        // not be pressed.
        QApplication::processEvents(box_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        return !annullata_;
    }

private:
    void Apri() {
        // Minimum and maximum both 0 give a busy bar without a percentage, as the length of the
        // read is not known here.
        box_ = std::make_unique<QProgressDialog>(testi_.Text("msgLettura"), testi_.Text("annullaLettura"), 0, 0, finestra_);
        box_->setObjectName(QStringLiteral("DLG_lettura"));
        box_->setWindowTitle(ApplicationTitle());
        box_->setWindowModality(Qt::WindowModal);
        box_->setAutoReset(false);
        box_->setAutoClose(false);
        // Pressing the button and dismissing the dialog both count as a cancel. The captured this
        // stays valid because the box, which sends the signals, is owned by this object.
        QObject::connect(box_.get(), &QProgressDialog::canceled, [this] { annullata_ = true; });
        QObject::connect(box_.get(), &QDialog::rejected, [this] { annullata_ = true; });
        box_->show();
        QApplication::setOverrideCursor(Qt::BusyCursor);  // working, and the box answers
    }
    QWidget *finestra_;
    const LangTable &testi_;
    QElapsedTimer orologio_;
    std::unique_ptr<QProgressDialog> box_;
    bool annullata_ = false;
};

}  // namespace

// DataB must be set before the window is built, because import_ is bound to *DataB at once. The
// constructor only builds widgets and connections; the state the user sees is set by FormShow at
// each showing.
TFormImportaNomi::TFormImportaNomi(QWidget *parent)
    : QWidget(parent), testi(QStringLiteral("FormImportaNomi")), import_(*DataB, testi) {
    FormImportaNomi = this;
    setObjectName(QStringLiteral("FormImportaNomi"));
    testi.AddFile(QStringLiteral(":/lang/FormImportaNomi.lang"));
    auto *titolo = new QLabel(this);
    QFont f = titolo->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    titolo->setFont(f);
    testi.Bind(titolo, "text", QStringLiteral("caption"));
    // Makes an action owned by the window, its text bound to the key chiave; a null hint leaves
    // the tool tip unbound.
    auto azione = [&](const char *chiave, const char *hint, std::function<void()> fn) {
        auto *a = new QAction(this);
        testi.Bind(a, "text", QLatin1String(chiave));
        if (hint) testi.Bind(a, "toolTip", QLatin1String(hint));
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    ACT_apriFile = azione("ACT_apriFile", "ACT_apriFileHint", [this] { ACT_apriFileExecute(); });
    ACT_importa = azione("ACT_importa", "ACT_importaHint", [this] { ACT_importaExecute(); });
    ACT_daVerPrec = azione("ACT_daVerPrec", nullptr, [this] { ACT_daVerPrecExecute(); });
    auto *bottoni = new QHBoxLayout;
    for (QAction *a : {ACT_apriFile, ACT_importa, ACT_daVerPrec}) {
        bottoni->addWidget(new TBottoneAzione(a, this));
    }
    bottoni->addStretch();
    LAB_foglio = new QLabel(this);
    testi.Bind(LAB_foglio, "text", QStringLiteral("LAB_foglio"));
    CBX_foglio = new QComboBox(this);
    LAB_foglio->setBuddy(CBX_foglio);
    // activated is emitted for the user's choices only, so filling the list from code does not
    // load a sheet a second time.
    connect(CBX_foglio, &QComboBox::activated, this, [this](int i) { CBX_foglioChange(i); });
    auto *labCat = new QLabel(this);
    testi.Bind(labCat, "text", QStringLiteral("LAB_cat"));
    DBL_cat = new QComboBox(this);
    DBL_cat->setMaxVisibleItems(16);
    DBL_cat->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click takes the chosen category away, which the list itself offers no item for.
    connect(DBL_cat, &QComboBox::customContextMenuRequested, this, [this] { DBL_catMouseUp(); });
    labCat->setBuddy(DBL_cat);
    CHB_azzera = new QCheckBox(this);
    CHB_delCateg = new QCheckBox(this);
    testi.Bind(CHB_azzera, "text", QStringLiteral("CHB_azzera"));
    testi.Bind(CHB_azzera, "toolTip", QStringLiteral("CHB_azzeraHint"));
    testi.Bind(CHB_delCateg, "text", QStringLiteral("CHB_delCateg"));
    testi.Bind(CHB_delCateg, "toolTip", QStringLiteral("CHB_delCategHint"));
    // Keeps CHB_delCateg usable only while CHB_azzera is ticked. Its tick is dropped on both
    // changes, so it has to be chosen again each time.
    connect(CHB_azzera, &QCheckBox::toggled, this, [this](bool on) {
        CHB_delCateg->setChecked(false);
        CHB_delCateg->setEnabled(on);
    });
    CHB_delCateg->setEnabled(false);
    Grid = new QTableWidget(1, 1, this);
    // The view does not take ownership of a delegate; having Grid as its parent is what frees it.
    Grid->setItemDelegate(new DelegatoTipi([this] { return import_.Tipi(); }, Grid));
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QTableWidget::itemChanged, this, [this] { AggiornaConto(); });
    PopupMenu1 = new QMenu(this);
    Cancellariga1 = azione("Cancellariga1", nullptr, [this] {
        const int r = Grid->currentRow();
        // Row 0 is the kinds row and -1 means no current cell; neither may be deleted here.
        if (r > 0) Cancella(r, r);
    });
    Cancellariga1->setShortcut(QKeySequence(Qt::Key_Delete));
    // With this context Del acts only while the grid itself has the focus, and the action must
    // also be added to the grid for the key to work at all.
    Cancellariga1->setShortcutContext(Qt::WidgetShortcut);
    Grid->addAction(Cancellariga1);
    // With the kinds row current the range is 1 to 0, which Cancella takes as empty.
    Cancellafinoqui1 = azione("Cancellafinoqui1", nullptr, [this] { Cancella(1, Grid->currentRow()); });
    Cancelladaqui1 = azione("Cancelladaqui1", nullptr, [this] { Cancella(Grid->currentRow(), Grid->rowCount() - 1); });
    PopupMenu1->addActions({Cancellariga1, Cancellafinoqui1, Cancelladaqui1});
    // For a scroll area Qt gives this point in viewport coordinates, hence the mapping through the
    // viewport and not through Grid.
    connect(Grid, &QTableWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->exec(Grid->viewport()->mapToGlobal(p)); });
    auto *opzioni = new QGridLayout;
    opzioni->addWidget(labCat, 0, 0);
    opzioni->addWidget(DBL_cat, 0, 1);
    opzioni->addWidget(CHB_azzera, 0, 2);
    opzioni->addWidget(CHB_delCateg, 0, 3);
    opzioni->addWidget(LAB_foglio, 1, 0);
    opzioni->addWidget(CBX_foglio, 1, 1);
    opzioni->setColumnStretch(4, 1);
    auto *v = new QVBoxLayout(this);
    v->addWidget(titolo);
    v->addLayout(bottoni);
    v->addLayout(opzioni);
    v->addWidget(Grid, 1);
}

TFormImportaNomi::~TFormImportaNomi() {
    // The grid goes first, while import_, used by its delegate, still exists; left to the base
    // class it would outlive the members. The pointer is nulled before the delete, so an
    // AggiornaConto called meanwhile returns at once.
    delete std::exchange(Grid, nullptr);
    if (FormImportaNomi == this) FormImportaNomi = nullptr;
}

void TFormImportaNomi::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, such as a restore after minimising. Skipping
    // them keeps the loaded grid, which FormShow would empty.
    if (!e->spontaneous()) FormShow();
}

void TFormImportaNomi::hideEvent(QHideEvent *e) {
    if (!e->spontaneous()) FormHide();
    QWidget::hideEvent(e);
}

void TFormImportaNomi::FormShow() {
    Testo3();
    ACT_daVerPrec->setEnabled(!(DataB && DataB->sessioneRemota));
    CHB_azzera->setChecked(false);
    CHB_delCateg->setChecked(false);
    CHB_delCateg->setEnabled(false);
    CaricaCategorie();
    SvuotaGriglia();
    LAB_foglio->hide();
    CBX_foglio->hide();
}

void TFormImportaNomi::Testo3() {
    if (stato) stato(3, QString());
}

void TFormImportaNomi::FormHide() {
    if (stato) stato(2, QString());
}

// Reloads the list with num as the data of each item and leaves nothing chosen, so a call also
// drops the user's category. If the query fails the list stays empty and CategoriaDefault gives
// -1.
void TFormImportaNomi::CaricaCategorie() {
    DBL_cat->clear();
    try {
        for (const QVariantList &r : DataB->DBDatabase1().Execute(QStringLiteral("SELECT num, descriz FROM cat")).rows)
            DBL_cat->addItem(r[1].toString(), r[0].toInt());
    } catch (const db::DbError &) {
    }
    DBL_cat->setCurrentIndex(-1);
}

int TFormImportaNomi::CategoriaDefault() const { return DBL_cat->currentIndex() >= 0 ? DBL_cat->currentData().toInt() : -1; }

void TFormImportaNomi::DBL_catMouseUp() { DBL_cat->setCurrentIndex(-1); }

// Leaves one row and one column with no item in it, so code that reads the grid must expect null
// items. Signals are blocked, hence the explicit count at the end.
void TFormImportaNomi::SvuotaGriglia() {
    const QSignalBlocker b(Grid);
    Grid->clear();
    Grid->setRowCount(1);
    Grid->setColumnCount(1);
    AggiornaConto();
}

// The kinds row is not counted: 41 grid rows show 40, and a grid with the kinds row alone shows an
// empty text.
void TFormImportaNomi::AggiornaConto() {
    if (!stato || !Grid) return;
    stato(2, Grid->rowCount() < 2 ? QString() : Formatta(testi.Text("righeNum"), {QString::number(Grid->rowCount() - 1)}));
}

// Replaces the whole grid, kinds included, with sheet f starting at row primaRiga. The widest row
// sets the columns, at least one: rows of 3, 5 and 2 cells with primaRiga 1 give 5 columns and 4
// rows, the short rows ending in null items. Blocked signals avoid a recount for each cell, so the
// caller calls AggiornaConto afterwards.
void TFormImportaNomi::MostraFoglio(const Foglio &f, int primaRiga) {
    const QSignalBlocker b(Grid);
    Grid->clear();
    int colonne = 1;
    for (const QStringList &r : f.righe) colonne = qMax(colonne, static_cast<int>(r.size()));
    Grid->setColumnCount(colonne);
    Grid->setRowCount(static_cast<int>(f.righe.size()) + primaRiga);
    for (int r = 0; r < f.righe.size(); ++r) {
        if (progresso && primaRiga == 1) progresso(r + 1, static_cast<int>(f.righe.size()));
        for (int c = 0; c < f.righe[r].size(); ++c) Grid->setItem(r + primaRiga, c, new QTableWidgetItem(f.righe[r][c]));
    }
    for (int c = 0; c < colonne; ++c) {
        auto *it = new QTableWidgetItem(QStringLiteral("-"));
        it->setBackground(palette().button());
        it->setToolTip(testi.Text("selezTipoDato"));
        Grid->setItem(0, c, it);
    }
    Grid->resizeRowsToContents();
}

// A sheet read into the grid: the hourglass, and panel 3 a progress bar until it is text again.
struct TFormImportaNomi::Lettura {
    TFormImportaNomi *f;
    Clessidra c;
    explicit Lettura(TFormImportaNomi *form) : f(form) {
        if (f->progresso) f->progresso(0, 0);
    }
    ~Lettura() { f->Testo3(); }
};

// Returns true once the first sheet is in the grid. The grid is emptied before the read, so a
// cancel or an error leaves it empty. The read fills a local workbook, and cartella_ is replaced
// only when the outcome is known, because events are processed meanwhile.
bool TFormImportaNomi::CaricaFile(const QString &file) {
    Lettura lettura(this);
    SvuotaGriglia();
    ErroreFoglio errore;
    Cartella letta;
    bool letto = false;
    {
        // The inner scope closes the progress box and its cursor before a message is shown or the
        // grid is filled.
        AttesaLettura attesa(this, testi);
        letto = LeggiCartella(file, letta, errore, limiti, [&attesa] { return attesa(); });
    }
    if (!letto) {
        cartella_ = Cartella();
        if (errore.motivo == MotivoFoglio::Annullato) return false;  // the user's own choice: nothing to tell
        QString motivo;
        switch (errore.motivo) {
        case MotivoFoglio::Apertura: motivo = testi.Text("errFileApertura"); break;
        case MotivoFoglio::Limite:
            // The byte limit is told in units of 1024 * 1024: 52428800 becomes 50. The order of
            // the values must match the placeholders of the text.
            motivo = Formatta(testi.Text("errFileLimite"),
                              {QString::number(limiti.byteFile / (1024 * 1024)), QString::number(limiti.righe),
                               QString::number(limiti.colonne), QString::number(limiti.caratteriCella),
                               QString::number(limiti.caratteriTotali), QString::number(limiti.celleTotali)});
            break;
        case MotivoFoglio::Protetto: motivo = testi.Text("errFileProtetto"); break;
        case MotivoFoglio::SenzaFogli: motivo = testi.Text("errFileSenzaFogli"); break;
        case MotivoFoglio::Versione:
            // a bare record stream of a version that is read wants only its container
            motivo = errore.excel >= 5 ? Formatta(testi.Text("errFileFlussoNudo"), {errore.excel == 5 ? QStringLiteral("Excel 5/95")
                                                                                                      : QStringLiteral("Excel 97-2003")})
                                       : Formatta(testi.Text("errFileVersione"), {QStringLiteral("Excel %1").arg(errore.excel)});
            break;
        case MotivoFoglio::Tempo: motivo = testi.Text("errFileTempo"); break;
        default: motivo = testi.Text("errFileDanneggiato"); break;
        }
        ShowMessage({Formatta(testi.Text("msgErrFile"), {file, motivo}), QString(), MsgType::Error, MsgButtons::Ok, mrOk});
        return false;
    }
    cartella_ = letta;
    // The kind is judged by the first 16 bytes of the content, not by the file's extension.
    csv_ = TipoDaContenuto([&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
    }()) == TipoFoglio::Csv;
    // a CSV file fills the grid from row 0 and gets the kinds row above it; a sheet starts at row 1
    MostraFoglio(cartella_.fogli.value(0), 1);
    const QSignalBlocker b(CBX_foglio);
    CBX_foglio->clear();
    if (!csv_) CBX_foglio->addItems(cartella_.Nomi());
    // A choice is offered only when there are at least two sheets; a CSV file has no sheet names
    // to list.
    const bool piu = !csv_ && cartella_.fogli.size() >= 2;
    CBX_foglio->setVisible(piu);
    LAB_foglio->setVisible(piu);
    CBX_foglio->setCurrentIndex(0);
    AggiornaConto();
    return true;
}

void TFormImportaNomi::CBX_foglioChange(int i) {
    // After a failed read the list may still hold the names of the earlier workbook while
    // cartella_ is empty; the range test refuses those too. A valid choice reloads the sheet from
    // cartella_, so edits, deletions and kinds set in the grid are lost.
    if (i < 0 || i >= cartella_.fogli.size()) return;
    {
        const Lettura lettura(this);
        MostraFoglio(cartella_.fogli[i], 1);
    }
    AggiornaConto();
}

void TFormImportaNomi::ACT_apriFileExecute() {
    const QString f = ChooseFile({FileChoice::Open, testi.Text("ACT_apriFileHint"), QString(),
                                  QStringLiteral("Excel files (*.xls *.xlsx *.ods *.csv)"), this});
    if (!f.isEmpty()) CaricaFile(f);
}

// Row 0 of the result is the kinds row. Null items become empty strings, so all rows have
// columnCount() entries.
QList<QStringList> TFormImportaNomi::Righe() const {
    QList<QStringList> l;
    for (int r = 0; r < Grid->rowCount(); ++r) {
        QStringList riga;
        for (int c = 0; c < Grid->columnCount(); ++c) riga << (Grid->item(r, c) ? Grid->item(r, c)->text() : QString());
        l << riga;
    }
    return l;
}

// Sets the kind of a column from code; a column out of range is ignored, and the text is not
// checked against the list of kinds. The item is created when missing, as after SvuotaGriglia.
void TFormImportaNomi::ImpostaTipo(int colonna, const QString &tipo) {
    if (colonna < 0 || colonna >= Grid->columnCount()) return;
    if (!Grid->item(0, colonna)) Grid->setItem(0, colonna, new QTableWidgetItem);
    Grid->item(0, colonna)->setText(tipo);
}

void TFormImportaNomi::Cancella(int da, int a) {
    if (da < 0 || a < da) return;
    // Goes from the bottom up, since removing a row shifts those below it. The end is clipped to
    // the grid: 2 to 9 on 6 rows removes 5, 4, 3 and 2.
    for (int r = qMin(a, Grid->rowCount() - 1); r >= da; --r) Grid->removeRow(r);
    AggiornaConto();
}

void TFormImportaNomi::ACT_importaExecute() {
    EsitoImport e;
    RisultatoImport r;
    {
        // The hourglass ends with this block, before any of the result messages below.
        Clessidra c;
        if (progresso) progresso(0, 0);
        r = import_.ImportaDaGriglia(Righe(), CategoriaDefault(), CHB_azzera->isChecked(), CHB_delCateg->isChecked(), e,
                                     progresso);
    }
    Testo3();
    // The import may have changed the categories, so the list is read again; this also clears the
    // chosen one.
    CaricaCategorie();
    if (principale) PostMessage(principale, WM_ORARI, 0, 2);
    if (r == RisultatoImport::IntestazioneNo) {
        // ready for "Cancella riga" and its Del key, back in this window once the question is gone
        Grid->setCurrentCell(1, 0);
        Grid->selectRow(1);
        activateWindow();
        Grid->setFocus(Qt::OtherFocusReason);
    }
    // Any other outcome, or an import that neither added nor updated a driver, ends here with the
    // grid kept, so the user can correct it and try again.
    if (r != RisultatoImport::Fatto || (e.nuovi == 0 && e.aggiornati == 0)) return;
    // Drivers left without a category turn the report into a warning with their number first: 3
    // without category, 10 new and 2 updated are passed as 3, 10, 2.
    if (e.senzaCategoria == 0)
        ShowInfo(Formatta(testi.Text("aggiornEsistenti2"), {QString::number(e.nuovi), QString::number(e.aggiornati)}));
    else
        ShowWarning(Formatta(testi.Text("aggiornEsistenti1"),
                             {QString::number(e.senzaCategoria), QString::number(e.nuovi), QString::number(e.aggiornati)}));
    SvuotaGriglia();
    DBL_cat->setCurrentIndex(-1);
}

void TFormImportaNomi::ACT_daVerPrecExecute() {
    // Tested again here because FormShow sets the action's enabled state only when the window is
    // shown.
    if (DataB && DataB->sessioneRemota) return;
    const QString dir = ChooseFile({FileChoice::Directory, testi.Text("selectFolder"), QString(), QString(), this});
    if (!dir.isEmpty()) {
        int conta = 0;
        Clessidra c;
        import_.ImportaVersionePrecedente(dir, CHB_azzera->isChecked(), conta, progresso);
        if (progresso) progresso(0, 0);
        CaricaCategorie();
    }
    if (principale) PostMessage(principale, WM_ORARI, 0, 2);
}

}  // namespace corvane::manager
