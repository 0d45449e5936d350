/*
 * Lets the user edit the categories in a two-column grid, with the rows themselves held by
 * `categorie`. Edits stay in the grid until the row is left, a command runs or the window closes;
 * SalvaRiga then hands them to `categorie`, and Mostra rebuilds the grid from there. Because each
 * rebuild discards the cell texts, pending edits have to be stored before it. modificata_
 * remembers the row with unsaved edits, and carica_ keeps the rebuild itself from counting as an
 * edit.
 */
#include "manager/drivers/FormCategorie.h"

#include "manager/core/settings/TestoLimitato.h"
#include "manager/drivers/Testi.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace corvane::manager {

namespace {
// The description is typed up to 10 characters; a longer stored one is kept until edited.
class DelegatoDescriz : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the description column gets the length limit; the editor of the limit column is the
    // standard one.
    QWidget *createEditor(QWidget *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override {
        QWidget *w = QStyledItemDelegate::createEditor(p, o, i);
        if (auto *e = qobject_cast<QLineEdit *>(w); e && i.column() == 0) LimitaTesto(e, Categorie::kLunghezzaDescriz);
        return w;
    }
    void setEditorData(QWidget *w, const QModelIndex &i) const override {
        if (auto *e = qobject_cast<QLineEdit *>(w); e && i.column() == 0) MettiTesto(e, i.data(Qt::EditRole).toString());
        else QStyledItemDelegate::setEditorData(w, i);
    }
};
}  // namespace

// testi is declared before categorie in the class, so it is already built when categorie receives
// it.
TFormCategorie::TFormCategorie(db::Session *session, QWidget *parent)
    : QDialog(parent), testi(QStringLiteral("FormCategorie")), categorie(session, testi) {
    testi.AddFile(QStringLiteral(":/lang/FormCategorie.lang"));
    setObjectName(QStringLiteral("FormCategorie"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    testi.Bind(this, "windowTitle", QStringLiteral("caption"));
    auto *bar = new QToolBar(this);
    ACT_up = bar->addAction(QStringLiteral("\u25B2"));
    ACT_down = bar->addAction(QStringLiteral("\u25BC"));
    testi.Bind(ACT_up, "toolTip", QStringLiteral("ACT_up"));
    testi.Bind(ACT_down, "toolTip", QStringLiteral("ACT_down"));
    ACT_up->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    ACT_down->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    connect(ACT_up, &QAction::triggered, this, [this] { ACT_upExecute(true); });
    connect(ACT_down, &QAction::triggered, this, [this] { ACT_upExecute(false); });
    Grid = new QTableWidget(0, 2, this);
    Grid->setItemDelegate(new DelegatoDescriz(Grid));
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->installEventFilter(this);
    // Header labels and this tooltip are set by hand, so the same function runs once now and again
    // at each change of language.
    auto ritesta = [this] {
        Grid->setHorizontalHeaderLabels({testi.Text("colDescriz"), testi.Text("colLimite")});
        Grid->setToolTip(testi.Text("gridHint"));
    };
    ritesta();
    testi.OnRetext(this, ritesta);
    connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        if (!carica_) modificata_ = it->row();
    });
    connect(Grid, &QTableWidget::currentCellChanged, this, [this](int riga, int, int prima, int) {
        // Moving between the two cells of one row stores nothing. A row just added is stored on
        // leaving it even when nothing was typed.
        if (prima >= 0 && prima != riga && (prima == modificata_ || prima == categorie.Nuova())) SalvaRiga(prima);
    });
    // Escape in the editor of the row just added takes the row away again while it is empty.
    connect(Grid->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *, QAbstractItemDelegate::EndEditHint fine) {
                // Escape closes the editor with RevertModelCache, while ConfermaCella uses NoHint
                // and so does not come here. The removal waits for the event loop because the
                // editor is still closing when the signal arrives.
                if (fine == QAbstractItemDelegate::RevertModelCache) QTimer::singleShot(0, this, [this] { TogliNuovaVuota(); });
            });
    // How to add and delete rows, in view.
    LAB_aiuto = new QLabel(this);
    LAB_aiuto->setObjectName(QStringLiteral("LAB_aiuto"));
    LAB_aiuto->setWordWrap(true);
    testi.Bind(LAB_aiuto, "text", QStringLiteral("gridHint"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(bar);
    v->addWidget(Grid);
    v->addWidget(LAB_aiuto);
    resize(260, 320);
}

TFormCategorie::~TFormCategorie() = default;

void TFormCategorie::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // A spontaneous show, such as a restore from minimized, must not read the rows again, or edits
    // not yet stored would be lost.
    if (!e->spontaneous()) FormShow();
}

void TFormCategorie::closeEvent(QCloseEvent *e) {
    FormClose();
    QDialog::closeEvent(e);
}

void TFormCategorie::FormShow() {
    try {
        categorie.Apri();
    } catch (const db::DbError &) {
    }
    modificata_ = -1;
    Mostra(0);
}

// Qt returns the open cell editor from indexWidget. Committing it changes the item, which sets
// modificata_ through itemChanged, so callers must test modificata_ after this call.
void TFormCategorie::ConfermaCella() {
    const QModelIndex i = Grid->currentIndex();
    QWidget *editore = i.isValid() ? Grid->indexWidget(i) : nullptr;
    if (!editore) return;
    QAbstractItemDelegate *d = Grid->itemDelegate();
    emit d->commitData(editore);
    emit d->closeEditor(editore, QAbstractItemDelegate::NoHint);
}

void TFormCategorie::FormClose() {
    ConfermaCella();
    const int r = modificata_ >= 0 ? modificata_ : categorie.Nuova();
    if (r >= 0) SalvaRiga(r);
}

void TFormCategorie::Mostra(int corrente) {
    carica_ = true;
    const auto &righe = categorie.Righe();
    Grid->setRowCount(static_cast<int>(righe.size()));
    for (int r = 0; r < righe.size(); ++r) {
        auto *d = new QTableWidgetItem(righe[r].descriz);
        auto *l = new QTableWidgetItem(QString::number(righe[r].limite));
        d->setTextAlignment(Qt::AlignCenter);
        l->setTextAlignment(Qt::AlignCenter);
        Grid->setItem(r, 0, d);
        Grid->setItem(r, 1, l);
    }
    carica_ = false;
    // The bound keeps a row selected after a deletion: if row 4 of five rows goes, four are left
    // and row 3 becomes current.
    if (!righe.isEmpty()) Grid->setCurrentCell(qBound(0, corrente, static_cast<int>(righe.size()) - 1), 0);
}

// The cell texts are read before Mostra replaces the items. A limit that is not a number is stored
// as 0. modificata_ is cleared first, so that the change of cell caused by the rebuild does not
// save this row again as modified.
void TFormCategorie::SalvaRiga(int r) {
    if (r < 0 || r >= Grid->rowCount()) return;
    const QString descriz = Grid->item(r, 0) ? Grid->item(r, 0)->text() : QString();
    const int limite = Grid->item(r, 1) ? Grid->item(r, 1)->text().trimmed().toInt() : 0;
    modificata_ = -1;
    try {
        categorie.Salva(r, descriz, limite);
    } catch (const db::DbError &) {
    }
    // When the save comes from a change of cell, the current row is already the new one, so the
    // selection stays where the user went.
    const int corrente = Grid->currentRow();
    Mostra(corrente < 0 ? r : corrente);
}

void TFormCategorie::TogliNuovaVuota() {
    const int n = categorie.Nuova();
    if (n < 0 || n >= Grid->rowCount()) return;
    if (Grid->item(n, 0) && !Grid->item(n, 0)->text().trimmed().isEmpty()) return;
    categorie.AnnullaNuova();
    modificata_ = -1;
    Mostra(qMax(0, n - 1));
}

void TFormCategorie::ACT_upExecute(bool su) {
    ConfermaCella();
    int r = Grid->currentRow();
    // A pending row is stored before the move, since Mostra would otherwise discard its text.
    if (modificata_ >= 0 || categorie.Nuova() >= 0) SalvaRiga(modificata_ >= 0 ? modificata_ : categorie.Nuova());
    r = categorie.Sposta(r, su);
    Mostra(r);
}

bool TFormCategorie::eventFilter(QObject *o, QEvent *e) {
    if (o == Grid && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const int r = Grid->currentRow();
        if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) {
            try {
                categorie.Cancella(r);
            } catch (const db::DbError &) {
            }
            modificata_ = -1;
            Mostra(r);
            return true;
        }
        // Down on the last row appends, and this also covers an empty grid, where both sides of
        // the comparison are -1. Insert puts the new row at the current position, or at 0 when
        // there is none.
        if (k->key() == Qt::Key_Insert || (k->key() == Qt::Key_Down && r == Grid->rowCount() - 1)) {
            // what is being typed belongs to the row, which is whole once its description is there
            ConfermaCella();
            if (modificata_ >= 0) SalvaRiga(modificata_);
            int n = -1;
            try {
                n = categorie.Inserisci(k->key() == Qt::Key_Insert ? qMax(0, Grid->currentRow()) : Grid->rowCount(),
                                        k->key() != Qt::Key_Insert);
            } catch (const db::DbError &) {
            }
            if (n >= 0) {
                Mostra(n);
                Grid->setCurrentCell(n, 0);
                Grid->editItem(Grid->item(n, 0));
            }
            return true;
        }
        // The key is consumed here, so Escape takes back the pending row and does not reach the
        // dialog.
        if (k->key() == Qt::Key_Escape && categorie.Nuova() >= 0) {
            categorie.AnnullaNuova();
            modificata_ = -1;
            Mostra(r);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

}  // namespace corvane::manager
