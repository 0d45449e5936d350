// The settings dialog's points page: the list of points sets and the points of one set.
#include "manager/core/settings/CelleEditor.h"
#include "manager/core/settings/FormImposta.h"
#include "platform/Dialogs.h"
#include "platform/Titoli.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>

namespace corvane::manager {

namespace {

const QColor kCiano(228, 247, 248);
// The hidden TIPI_idx column carries the id of each set as text. IdTipo reads it back, which turns
// a row index into the id that the data calls need.
enum { TIPI_sel = 0, TIPI_descriz = 1, TIPI_idx = 2 };

// A guard that sets a flag for the length of a scope and restores it.
struct Blocco {
    // Keeps the value found on entry instead of assuming false, so guards can nest: if carica_ is
    // already true, an inner guard leaves it true when it ends and the outer load stays muted.
    explicit Blocco(bool &f) : flag(f), prima(f) { flag = true; }
    ~Blocco() { flag = prima; }
    bool &flag;
    bool prima;
};

// The points grid: Tab and Shift+Tab go over the points cells only, row after row; Tab past the
// last cell of the last row asks for a new row (`aggiungi`, false when the row is empty).
class GrigliaPunti : public QTableWidget {
public:
    GrigliaPunti(QWidget *parent, std::function<bool()> aggiungi) : QTableWidget(parent), aggiungi_(std::move(aggiungi)) {}

protected:
    // With three columns, Tab from row 0, column 2 goes to row 1, column 1, and Shift+Tab from
    // there goes back. Column 0 holds the row number and is stepped over. Shift+Tab on the first
    // points cell stays put, and so does Tab on the last cell when aggiungi_ refuses a row.
    QModelIndex moveCursor(CursorAction azione, Qt::KeyboardModifiers m) override {
        const QModelIndex i = currentIndex();
        if (!i.isValid() || (azione != MoveNext && azione != MovePrevious)) return QTableWidget::moveCursor(azione, m);
        const int ultima = columnCount() - 1;
        int r = i.row(), c = i.column();
        // aggiungi_ is reached only on the last row, because the row test comes first. When it
        // returns true the grid has grown by one row, so r + 1 is a valid index.
        if (azione == MoveNext) {
            if (c < 1) c = 1;
            else if (c < ultima) ++c;
            else if (r < rowCount() - 1 || (aggiungi_ && aggiungi_())) ++r, c = 1;
        } else {
            if (c > 1) --c;
            else if (r > 0) --r, c = ultima;
            else c = 1;
        }
        return model()->index(r, c);
    }

public:
    // The cell being typed, stored and closed.
    void ConfermaCella() {
        // Without an open editor there is nothing to store. The commit has to come before the
        // close, since closing alone drops the typed text; NoHint keeps the view from opening
        // another cell.
        if (state() != EditingState) return;
        if (QWidget *e = indexWidget(currentIndex())) {
            commitData(e);
            closeEditor(e, QAbstractItemDelegate::NoHint);
        }
    }

private:
    std::function<bool()> aggiungi_;
};

}  // namespace

// Builds both tables without rows and connects their handlers. Two things tie the handlers
// together: carica_ mutes them while code fills the tables, and the enabled state of BUT_punti
// means that the grid holds unsaved points. The page is returned without a parent, for the caller
// to place.
QWidget *TFormImposta::CostruisciPunteggi() {
    auto *pag = new QWidget;
    pag->setObjectName(QStringLiteral("PAG_punteggi"));
    auto *l = new QHBoxLayout(pag);

    auto *sinistra = new QVBoxLayout;
    STG_tipiPunti = new QTableWidget(pag);
    STG_tipiPunti->setObjectName(QStringLiteral("STG_tipiPunti"));
    STG_tipiPunti->setColumnCount(3);
    STG_tipiPunti->setColumnHidden(TIPI_idx, true);
    STG_tipiPunti->setColumnWidth(TIPI_sel, 30);
    STG_tipiPunti->setColumnWidth(TIPI_descriz, 300);
    STG_tipiPunti->verticalHeader()->hide();
    STG_tipiPunti->horizontalHeader()->setSectionResizeMode(TIPI_descriz, QHeaderView::Stretch);
    STG_tipiPunti->setSelectionBehavior(QAbstractItemView::SelectRows);
    STG_tipiPunti->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click makes the set the one in use: it does not open the editor.
    STG_tipiPunti->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                                   QAbstractItemView::SelectedClicked);
    STG_tipiPunti->setItemDelegate(new CelleEditor(
        QString(), [](int c) { return c == TIPI_descriz ? 40 : 0; },
        [this](int r, int c) {
            if (c == TIPI_descriz) STG_tipiPuntiEditCellDone(r);
        },
        STG_tipiPunti));
    STG_tipiPunti->setContextMenuPolicy(Qt::CustomContextMenu);
    sinistra->addWidget(STG_tipiPunti, 1);
    auto *bottoni = new QHBoxLayout;
    Button2 = new QPushButton(pag);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(pag);
    Button3->setObjectName(QStringLiteral("Button3"));
    bottoni->addWidget(Button2);
    bottoni->addWidget(Button3);
    sinistra->addLayout(bottoni);
    l->addLayout(sinistra, 1);

    auto *destra = new QVBoxLayout;
    // Runs when Tab leaves the last cell. A row is added only if one of the two points cells of
    // the last row has text other than spaces, so repeated Tabs cannot pile up blank rows.
    STG_punti = new GrigliaPunti(pag, [this] {
        const int r = STG_punti->rowCount() - 1;
        for (int c = 1; c <= 2; ++c)
            if (const QTableWidgetItem *i = STG_punti->item(r, c); i && !i->text().trimmed().isEmpty()) {
                {
                    // The guard sits in its own block because STG_puntiCellsChanged does nothing
                    // while carica_ is true: called inside the block, it would not enable
                    // BUT_punti. The row methods further down use the same pattern.
                    Blocco b(carica_);
                    RigaPuntiVuota(r + 1);
                    RinumeraPunti();
                }
                STG_puntiCellsChanged();
                return true;
            }
        return false;
    });
    STG_punti->setObjectName(QStringLiteral("STG_punti"));
    STG_punti->setColumnCount(3);
    STG_punti->verticalHeader()->hide();
    STG_punti->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    auto *editorPunti = new CelleEditor(
        QStringLiteral("0-9"), [](int c) { return c >= 1 ? 6 : 0; }, [this](int, int) { STG_puntiCellsChanged(); },
        STG_punti);
    editorPunti->SuModifica([this](int, int) { STG_puntiCellsChanged(); });
    STG_punti->setItemDelegate(editorPunti);
    STG_punti->setContextMenuPolicy(Qt::CustomContextMenu);
    STG_punti->installEventFilter(this);
    destra->addWidget(STG_punti, 1);
    // The points grid as wide as its three titles need; the set list takes the rest.
    STG_punti->horizontalHeader()->setDefaultSectionSize(40);
    AdattaTitoli(STG_punti->horizontalHeader());
    // With a frame of 1, a scroll bar of 15 and three columns of 40, the minimum is 2 + 15 + 120 =
    // 137 pixels. Room for the scroll bar is always counted, so its appearance does not cover a
    // column.
    auto larghezza = [this] {
        int w = 2 * STG_punti->frameWidth() + STG_punti->verticalScrollBar()->sizeHint().width();
        for (int c = 0; c < STG_punti->columnCount(); ++c) w += STG_punti->columnWidth(c);
        STG_punti->setMinimumWidth(w);
    };
    connect(STG_punti->horizontalHeader(), &QHeaderView::sectionResized, this, larghezza);
    // Called once by hand, because widths set before the connection was made did not reach it.
    larghezza();
    BUT_punti = new QPushButton(pag);
    BUT_punti->setObjectName(QStringLiteral("BUT_punti"));
    destra->addWidget(BUT_punti);
    l->addLayout(destra, 0);

    ACT_addPunti = new QAction(this);
    ACT_addPunti->setObjectName(QStringLiteral("ACT_addPunti"));
    ACT_savePunti = new QAction(this);
    ACT_savePunti->setObjectName(QStringLiteral("ACT_savePunti"));
    ACT_delPunti = new QAction(this);
    ACT_delPunti->setObjectName(QStringLiteral("ACT_delPunti"));
    ACT_delPunti->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    // The action is added to pag, so the shortcut answers while the focus is on this page or on
    // one of its children.
    ACT_delPunti->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    pag->addAction(ACT_delPunti);
    PopupTipiPunti = new QMenu(this);
    PopupTipiPunti->addAction(ACT_delPunti);
    PopupTipiPunti->addAction(ACT_addPunti);
    PopupPunti = new QMenu(this);
    PopupPunti->addAction(ACT_savePunti);

    connect(STG_tipiPunti, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupTipiPunti->popup(STG_tipiPunti->viewport()->mapToGlobal(p)); });
    connect(STG_punti, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupPunti->popup(STG_punti->viewport()->mapToGlobal(p)); });
    // rigaTipi_ is the settled row, the one whose points are in the grid, and here it still names
    // the old row although the table has already moved. A move to another column of the same row,
    // or one made by code under carica_, is not a change of set.
    connect(STG_tipiPunti, &QTableWidget::currentCellChanged, this, [this](int r, int, int, int) {
        if (carica_ || r == rigaTipi_) return;
        const int vecchia = rigaTipi_;
        if (!STG_tipiPuntiRowChanging(vecchia, r)) {
            // Back on the old row once the click or key that moved away has done its work (a
            // mouse press selects its row after the current row has changed).
            auto torna = [this, vecchia] {
                Blocco b(carica_);
                // The range test matters for the delayed call, since the list may have been
                // refilled by then. With no old row (-1) only the selection is cleared.
                if (vecchia >= 0 && vecchia < STG_tipiPunti->rowCount()) STG_tipiPunti->setCurrentCell(vecchia, TIPI_descriz);
                else STG_tipiPunti->clearSelection();
            };
            torna();
            QTimer::singleShot(0, this, torna);
        }
    });
    connect(STG_tipiPunti, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { STG_tipiPuntiDblClickCell(r); });
    connect(BUT_punti, &QPushButton::clicked, this, [this] { BUT_puntiClick(); });
    connect(Button2, &QPushButton::clicked, ACT_addPunti, &QAction::trigger);
    connect(Button3, &QPushButton::clicked, ACT_delPunti, &QAction::trigger);
    connect(ACT_addPunti, &QAction::triggered, this, [this] { ACT_addPuntiExecute(); });
    connect(ACT_savePunti, &QAction::triggered, this, [this] { ACT_savePuntiExecute(); });
    connect(ACT_delPunti, &QAction::triggered, this, [this] { ACT_delPuntiExecute(); });
    return pag;
}

// Returns 0 for a negative row, a row past the end, a missing cell or a text that is not a number.
// Callers treat an id of 0 or less as "no set".
int TFormImposta::IdTipo(int r) const {
    const QTableWidgetItem *i = r >= 0 ? STG_tipiPunti->item(r, TIPI_idx) : nullptr;
    return i ? i->text().toInt() : 0;
}

// Refills the list under the guard, so putting the current cell back does not run the row change
// handler. The points grid is therefore left as it is, and a caller that ends on another set must
// call CaricaPunti itself.
void TFormImposta::CaricaTipiPunti() {
    Blocco b(carica_);
    const QList<TipoPunti> tipi = dati.CaricaTipiPunti();
    STG_tipiPunti->clearContents();
    STG_tipiPunti->setRowCount(static_cast<int>(tipi.size()));
    for (int r = 0; r < tipi.size(); ++r) {
        auto *sel = Cella(tipi[r].inUso ? QStringLiteral("*") : QStringLiteral(" "), false);
        QFont f = sel->font();
        f.setBold(true);
        sel->setFont(f);
        sel->setTextAlignment(Qt::AlignCenter);
        STG_tipiPunti->setItem(r, TIPI_sel, sel);
        STG_tipiPunti->setItem(r, TIPI_descriz, Cella(tipi[r].descriz, true));
        STG_tipiPunti->setItem(r, TIPI_idx, Cella(QString::number(tipi[r].idx), false));
    }
    // Keeps the settled row inside the new list: with rigaTipi_ at 4 and only four sets left, it
    // becomes 3. From -1 it becomes 0 as soon as there is a set, and an empty list gives -1.
    rigaTipi_ = tipi.isEmpty() ? -1 : std::clamp(rigaTipi_, 0, static_cast<int>(tipi.size()) - 1);
    if (rigaTipi_ >= 0) STG_tipiPunti->setCurrentCell(rigaTipi_, TIPI_descriz);
}

// Inserts at r and pushes the rows below down, which leaves their numbers and stripes stale.
// Callers hold carica_ and run RinumeraPunti afterwards.
void TFormImposta::RigaPuntiVuota(int r) {
    STG_punti->insertRow(r);
    STG_punti->setItem(r, 0, Cella(QString(), false));
    STG_punti->setItem(r, 1, Cella(QString(), true));
    STG_punti->setItem(r, 2, Cella(QString(), true));
}

// An id of 0 or less reads nothing and gives a blank grid. At least one row is left in every case,
// so there is a cell to type in. BUT_punti is not touched; callers clear it.
void TFormImposta::CaricaPunti(int id) {
    Blocco b(carica_);
    STG_punti->clearContents();
    STG_punti->setRowCount(0);
    const QList<RigaPunti> righe = id > 0 ? dati.CaricaPunti(id) : QList<RigaPunti>();
    for (int r = 0; r < righe.size(); ++r) {
        RigaPuntiVuota(r);
        // A negative value leaves its cell empty, while a stored 0 is shown as 0.
        if (righe[r].puntiBatt >= 0) STG_punti->item(r, 1)->setText(QString::number(righe[r].puntiBatt));
        if (righe[r].puntiFin >= 0) STG_punti->item(r, 2)->setText(QString::number(righe[r].puntiFin));
    }
    if (STG_punti->rowCount() == 0) RigaPuntiVuota(0);
    RinumeraPunti();
}

void TFormImposta::RinumeraPunti() {
    for (int r = 0; r < STG_punti->rowCount(); ++r)
        if (QTableWidgetItem *i = STG_punti->item(r, 0)) i->setText(QString::number(r + 1));
    // The stripes follow the row index just as the numbers do, so both are redone together.
    ColoraPunti();
}

// STG_puntiGetCellColor: data cells of odd rows in light cyan.
void TFormImposta::ColoraPunti() {
    // Index 0, the row numbered 1, is coloured and index 1 is not. The empty brush is needed
    // because a cell keeps its background when an insertion or removal shifts its row.
    for (int r = 0; r < STG_punti->rowCount(); ++r)
        for (int c = 1; c <= 2; ++c)
            if (QTableWidgetItem *i = STG_punti->item(r, c)) i->setBackground(r % 2 == 0 ? QBrush(kCiano) : QBrush());
}

// Hands over the rows as texts in grid order, blank ones included. The number in column 0 is not
// passed, so the order of the list carries the position.
void TFormImposta::SalvaPunti(int id) {
    QList<QPair<QString, QString>> righe;
    for (int r = 0; r < STG_punti->rowCount(); ++r) {
        const QTableWidgetItem *b = STG_punti->item(r, 1);
        const QTableWidgetItem *f = STG_punti->item(r, 2);
        righe << qMakePair(b ? b->text() : QString(), f ? f->text() : QString());
    }
    dati.SalvaPunti(id, righe);
}

// Offers only Yes and No, so the caller cannot be held back. Either answer ends the unsaved state;
// after No the grid still shows the typed points, but they no longer count as changes.
void TFormImposta::ChiediPuntiModificati() {
    if (!BUT_punti->isEnabled()) return;
    const MsgResult r = ShowMessage(
        {testi.Text(QStringLiteral("msgPunti1")), QString(), MsgType::Warning, MsgButtons::YesNo, mrYes, this});
    if (r == mrYes && IdTipo(rigaTipi_) > 0) SalvaPunti(IdTipo(rigaTipi_));
    BUT_punti->setEnabled(false);
}

void TFormImposta::BUT_puntiClick() {
    SalvaPunti(IdTipo(rigaTipi_));
    BUT_punti->setEnabled(false);
}

// Decides whether the move to another set may go on. Yes stores and moves, No moves without
// storing, and anything else returns false, upon which the caller puts the old row back.
bool TFormImposta::STG_tipiPuntiRowChanging(int vecchia, int nuova) {
    bool continua = true;
    if (BUT_punti->isEnabled()) {
        const MsgResult r = ShowMessage({testi.Text(QStringLiteral("msgPunti1")), QString(), MsgType::Warning,
                                         MsgButtons::YesNoCancel, mrYes, this});
        // Must come before CaricaPunti, which empties the grid the points are read from. The id is
        // taken from the old row because the table has already moved on.
        if (r == mrYes && IdTipo(vecchia) > 0) SalvaPunti(IdTipo(vecchia));
        continua = r == mrYes || r == mrNo;
    }
    if (continua) {
        rigaTipi_ = nuova;
        if (IdTipo(nuova) > 0) CaricaPunti(IdTipo(nuova));
    }
    BUT_punti->setEnabled(false);
    return continua;
}

// Writes the choice, then reloads the list so the asterisk moves to the new set. The settled row
// stays the same, so the points grid needs no reload.
void TFormImposta::STG_tipiPuntiDblClickCell(int r) {
    if (IdTipo(r) <= 0) return;
    dati.SetInUso(IdTipo(r));
    CaricaTipiPunti();
}

// A new name is stored at once and does not pass through BUT_punti, which concerns the points
// only.
void TFormImposta::STG_tipiPuntiEditCellDone(int r) {
    const QTableWidgetItem *i = STG_tipiPunti->item(r, TIPI_descriz);
    if (!i || IdTipo(r) <= 0 || carica_) return;
    dati.RinominaTipoPunti(IdTipo(r), i->text());
}

void TFormImposta::STG_puntiCellsChanged() {
    if (!carica_) BUT_punti->setEnabled(true);
}

// STG_puntiAutoAddRow, also bound to the insertion and the deletion of rows.
void TFormImposta::STG_puntiInserisci() {
    // The blank row takes the place of the current one: with index 2 current, the new row is
    // numbered 3 and the old one becomes 4. Without a current row (-1) it goes to the top.
    const int r = std::max(0, STG_punti->currentRow());
    {
        Blocco b(carica_);
        RigaPuntiVuota(r);
        RinumeraPunti();
    }
    STG_punti->setCurrentCell(r, 1);
    STG_puntiCellsChanged();
}

// Removing the only row puts a blank one in its place, so the grid never ends up empty here.
void TFormImposta::STG_puntiCancella() {
    const int r = STG_punti->currentRow();
    if (r < 0) return;
    {
        Blocco b(carica_);
        STG_punti->removeRow(r);
        if (STG_punti->rowCount() == 0) RigaPuntiVuota(0);
        RinumeraPunti();
    }
    // The row that moved up becomes current; after the last of five rows (index 4) is removed,
    // that is index 3.
    STG_punti->setCurrentCell(std::min(r, STG_punti->rowCount() - 1), 1);
    STG_puntiCellsChanged();
}

// Appends without looking at the last row, so unlike Tab it also adds a row below a blank one. The
// column is kept, but a current column of 0 or -1 becomes 1.
void TFormImposta::STG_puntiAggiungi() {
    const int r = STG_punti->rowCount();
    {
        Blocco b(carica_);
        RigaPuntiVuota(r);
        RinumeraPunti();
    }
    STG_punti->setCurrentCell(r, std::max(1, STG_punti->currentColumn()));
    STG_puntiCellsChanged();
}

void TFormImposta::ACT_addPuntiExecute() {
    // Unsaved points are settled before the new set takes the grid.
    if (BUT_punti->isEnabled()) {
        const MsgResult r = ShowMessage({testi.Text(QStringLiteral("msgPunti1")), QString(), MsgType::Warning,
                                         MsgButtons::YesNoCancel, mrYes, this});
        if (r != mrYes && r != mrNo) return;
        if (r == mrYes && IdTipo(rigaTipi_) > 0) SalvaPunti(IdTipo(rigaTipi_));
        BUT_punti->setEnabled(false);
    }
    const int id = dati.NuovoTipoPunti();
    // The old row count is the index of a row added at the end, so this relies on the reload
    // listing the new set last. It has to be read before CaricaTipiPunti changes the count.
    rigaTipi_ = STG_tipiPunti->rowCount();
    CaricaTipiPunti();
    // The id 0 shows a blank grid without reading any points for the new set.
    CaricaPunti(0);
    BUT_punti->setEnabled(false);
    (void)id;
    STG_tipiPunti->setFocus();
    STG_tipiPunti->editItem(STG_tipiPunti->item(rigaTipi_, TIPI_descriz));
}

// Stores the grid as a new set. Unsaved changes go into the new set without a question, and the
// set they started from keeps its stored points. The grid is not reloaded because it already shows
// what was saved.
void TFormImposta::ACT_savePuntiExecute() {
    BUT_punti->setEnabled(false);
    const int id = dati.NuovoTipoPunti();
    SalvaPunti(id);
    rigaTipi_ = STG_tipiPunti->rowCount();
    CaricaTipiPunti();
    STG_tipiPunti->setFocus();
    STG_tipiPunti->editItem(STG_tipiPunti->item(rigaTipi_, TIPI_descriz));
}

// Works on the settled row, not on the current cell of the table. The page test stops the command
// when another page of the dialog is in front.
void TFormImposta::ACT_delPuntiExecute() {
    if (PGC_imposta->currentWidget() != PAG_punteggi) return;
    const int r = rigaTipi_;
    if (IdTipo(r) <= 0) return;
    const QString nome = STG_tipiPunti->item(r, TIPI_descriz) ? STG_tipiPunti->item(r, TIPI_descriz)->text() : QString();
    const MsgResult m = ShowMessage({testi.Text(QStringLiteral("msgPunti2")) + QLatin1Char('\n') + nome + QStringLiteral(" ?"),
                                     QString(), MsgType::Warning, MsgButtons::YesNo, mrYes, this});
    if (m != mrYes) return;
    dati.EliminaTipoPunti(IdTipo(r));
    // After the reload the same index names the set that moved up: deleting index 1 of three shows
    // the former third, deleting index 2 shows index 1. With no set left, IdTipo(-1) gives 0 and
    // the grid goes blank.
    CaricaTipiPunti();
    CaricaPunti(IdTipo(rigaTipi_));
    BUT_punti->setEnabled(false);
}

// Returning true swallows the key, so the table does not also act on it. Keys not handled here go
// on to the base class.
bool TFormImposta::eventFilter(QObject *o, QEvent *e) {
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (o == STG_stampanti && k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) {
            STG_stampantiCtrlDel();
            return true;
        }
        // The exact test leaves out Shift+Delete, which is the shortcut for deleting a whole set.
        // The cast below holds because CostruisciPunteggi creates STG_punti as a GrigliaPunti.
        if (o == STG_punti && k->modifiers() == Qt::NoModifier) {
            // a key that acts on the rows stores the cell being typed first
            auto *griglia = static_cast<GrigliaPunti *>(STG_punti);
            switch (k->key()) {
            case Qt::Key_Insert:
                griglia->ConfermaCella();
                STG_puntiInserisci();
                return true;
            case Qt::Key_Delete:
                STG_puntiCancella();
                return true;
            case Qt::Key_Down:
                // Above the last row Down keeps its normal meaning and just moves the cursor.
                if (STG_punti->currentRow() == STG_punti->rowCount() - 1) {
                    griglia->ConfermaCella();
                    STG_puntiAggiungi();
                    return true;
                }
                break;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

}  // namespace corvane::manager
