/*
 * Shows a fixed grid of transponder numbers by series and position, and lets the user edit it. The
 * constructor creates the cells once; each showing refills them from the database, and each hiding
 * stores them if the dialog was accepted. Typed text is cut by the cell editor and then normalised
 * and coloured by Disegna through itemChanged. The flag carica_ mutes that signal while code
 * writes to the cells.
 */
#include "manager/core/settings/FormImpostaTranspGen.h"

#include "platform/Dialogs.h"

#include <QApplication>
#include <QHeaderView>
#include <QHideEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace corvane::manager {

TFormImpostaTranspGen *FormImpostaTranspGen = nullptr;

namespace {

// Row 0 holds the titles and row 1 the labels, so position p is in row p + 1: position 1 in row 2,
// position 20 in row 21. Column 0 holds the captions and position numbers, so series s is in
// column s.
constexpr int kRighe = kPosizioniSerie + 2;
constexpr int kColonne = kSerie + 1;

// STG_puntiKeyPress and STG_puntiSetEditText: digits only below the label row; the texts cut.
class EditorSerie : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override {
        if (index.row() < 1 || index.column() < 1) return nullptr;
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        const int riga = index.row();
        if (riga > 1) e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        // setText fires textChanged again, but the cut text comes back unchanged from
        // TaglioCellaSerie, so it stops there. In a number cell "12345678" becomes "1234567".
        QObject::connect(e, &QLineEdit::textChanged, e, [e, riga](const QString &t) {
            const QString taglio = TaglioCellaSerie(riga, t);
            if (taglio != t) e->setText(taglio);
        });
        return e;
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override {
        auto *e = static_cast<QLineEdit *>(editor);
        model->setData(index, TaglioCellaSerie(index.row(), e->text()));
    }
};

}  // namespace

// The cells must exist before Ritesta, which writes into them and measures them. itemChanged is
// connected only after the cells are in place.
TFormImpostaTranspGen::TFormImpostaTranspGen(TDataB &dataB, QWidget *parent)
    : QDialog(parent), testi(QStringLiteral("TFormImpostaTranspGen")), serie(dataB) {
    setObjectName(QStringLiteral("FormImpostaTranspGen"));
    testi.AddFile(QStringLiteral(":/lang/FormImpostaTranspGen.lang"));
    setModal(true);
    auto *l = new QVBoxLayout(this);
    STG_punti = new QTableWidget(kRighe, kColonne, this);
    STG_punti->setObjectName(QStringLiteral("STG_punti"));
    STG_punti->horizontalHeader()->hide();
    STG_punti->verticalHeader()->hide();
    STG_punti->setTabKeyNavigation(true);
    STG_punti->setSelectionMode(QAbstractItemView::SingleSelection);
    STG_punti->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    STG_punti->setItemDelegate(new EditorSerie(STG_punti));
    // Selected cells in bold white on navy.
    STG_punti->setStyleSheet(QStringLiteral("QTableWidget::item:selected { background: navy; color: white; font-weight: bold; }"));
    for (int r = 0; r < kRighe; ++r)
        for (int c = 0; c < kColonne; ++c) {
            auto *i = new QTableWidgetItem;
            i->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
            Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (r >= 1 && c >= 1) f |= Qt::ItemIsEditable;
            i->setFlags(f);
            STG_punti->setItem(r, c, i);
        }
    connect(STG_punti, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *i) {
        if (!carica_) Disegna(i->row(), i->column());
    });
    l->addWidget(STG_punti);
    LMDButton1 = new QPushButton(this);
    LMDButton1->setObjectName(QStringLiteral("LMDButton1"));
    LMDButton1->setDefault(true);
    connect(LMDButton1, &QPushButton::clicked, this, &QDialog::accept);
    l->addWidget(LMDButton1, 0, Qt::AlignRight);
    Ritesta();
    testi.OnRetext(this, [this] { Ritesta(); });
    FormImpostaTranspGen = this;
    FormCreate();
}

TFormImpostaTranspGen::~TFormImpostaTranspGen() {
    // The child widgets are destroyed after the members of this class. Cutting their connections
    // first keeps a late signal from running a lambda on members that are gone.
    for (QObject *o : findChildren<QObject *>()) o->disconnect(this);
    // Clears the global pointer only if it still names this dialog, so a newer instance stays
    // reachable.
    if (FormImpostaTranspGen == this) FormImpostaTranspGen = nullptr;
}

void TFormImpostaTranspGen::Ritesta() {
    setWindowTitle(testi.Text(QStringLiteral("Caption")));
    LMDButton1->setText(testi.Text(QStringLiteral("LMDButton1")));
    // FormShow calls this with carica_ already true, so the former value is put back instead of
    // false. New texts can change the column widths, hence Dimensiona at the end.
    const bool prima = carica_;
    carica_ = true;
    STG_punti->item(0, 0)->setText(QStringLiteral("n."));
    for (int s = 1; s <= kSerie; ++s) STG_punti->item(0, s)->setText(testi.Text(QStringLiteral("serie%1").arg(s)));
    STG_punti->item(1, 0)->setText(testi.Text(QStringLiteral("colore")));
    carica_ = prima;
    Dimensiona();
}

// Fixed size that shows every cell of the grid: columns as wide as their texts or a 7-digit
// number, rows one line of text tall.
void TFormImpostaTranspGen::Dimensiona() {
    const QFontMetrics fm(STG_punti->font());
    // With digits 7 pixels wide this gives 8 * 7 + 12 = 68. Columns are first fitted to their
    // contents and then only widened, so a long label keeps its room.
    const int minima = fm.horizontalAdvance(QStringLiteral("00000000")) + 12;
    STG_punti->resizeColumnsToContents();
    const int riga = fm.height() + 6;
    int larga = 0, alta = 0;
    for (int c = 0; c < kColonne; ++c) {
        if (STG_punti->columnWidth(c) < minima) STG_punti->setColumnWidth(c, minima);
        larga += STG_punti->columnWidth(c);
    }
    for (int r = 0; r < kRighe; ++r) {
        STG_punti->setRowHeight(r, riga);
        alta += riga;
    }
    const int bordo = 2 * STG_punti->frameWidth();
    STG_punti->setFixedSize(larga + bordo, alta + bordo);
    STG_punti->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    STG_punti->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the layout take in the grid's new fixed size before its size hint is used for the
    // dialog.
    layout()->activate();
    setFixedSize(layout()->sizeHint());
}

// A failed read leaves colori unchanged, and the dialog is still created.
void TFormImpostaTranspGen::FormCreate() {
    try {
        colori = serie.LeggiEtichette();
    } catch (...) {
    }
}

void TFormImpostaTranspGen::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Reloading on those would throw away what has been typed; hideEvent skips them for
    // the same reason, so that minimising does not store.
    if (!e->spontaneous()) FormShow();
}

void TFormImpostaTranspGen::hideEvent(QHideEvent *e) {
    QDialog::hideEvent(e);
    if (!e->spontaneous()) FormHide(result() == QDialog::Accepted);
}

void TFormImpostaTranspGen::FormShow() {
    carica_ = true;
    // The dialog is shown more than once, so an earlier OK must not count for this showing.
    setResult(QDialog::Rejected);
    Ritesta();
    carica_ = true;
    // Labels come from colori and not from the database, so labels typed and then cancelled
    // disappear at the next showing. The numbers are blanked first, which leaves an empty grid if
    // the load below throws.
    for (int s = 0; s < kSerie; ++s) STG_punti->item(1, s + 1)->setText(colori[s]);
    for (int p = 1; p <= kPosizioniSerie; ++p) {
        STG_punti->item(p + 1, 0)->setText(QString::number(p));
        for (int s = 1; s <= kSerie; ++s) STG_punti->item(p + 1, s)->setText(QString());
    }
    Dimensiona();
    try {
        const NumeriSerie n = serie.Carica();
        for (int p = 0; p < kPosizioniSerie; ++p)
            for (int s = 0; s < kSerie; ++s)
                STG_punti->item(p + 2, s + 1)->setText(n[p][s] < 0 ? QString() : QString::number(n[p][s]));
    } catch (const std::exception &) {
    }
    // The cells were filled with itemChanged muted, so they are all drawn here in one pass.
    for (int r = 0; r < kRighe; ++r)
        for (int c = 0; c < kColonne; ++c) Disegna(r, c);
    carica_ = false;
    STG_punti->setCurrentCell(1, 1);
    STG_punti->scrollToTop();
}

// An empty number cell is stored as 0. colori takes the new labels only after Salva has succeeded,
// and the wait cursor is removed before an error box can open. CaricaTranspRic comes last so that
// it follows the save.
void TFormImpostaTranspGen::FormHide(bool ok) {
    if (ok) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        EtichetteSerie e;
        NumeriSerie n{};
        for (int s = 0; s < kSerie; ++s) e[s] = TaglioCellaSerie(1, STG_punti->item(1, s + 1)->text());
        for (int p = 0; p < kPosizioniSerie; ++p)
            for (int s = 0; s < kSerie; ++s) n[p][s] = STG_punti->item(p + 2, s + 1)->text().toInt();
        try {
            serie.Salva(e, n);
            colori = e;
            QApplication::restoreOverrideCursor();
        } catch (const std::exception &x) {
            QApplication::restoreOverrideCursor();
            const auto *d = dynamic_cast<const db::DbError *>(&x);
            ShowError(d ? d->message() : QString::fromUtf8(x.what()));
        }
    }
    if (DataB) DataB->CaricaTranspRic();
}

void TFormImpostaTranspGen::Disegna(int r, int c) {
    QTableWidgetItem *i = STG_punti->item(r, c);
    if (!i) return;
    // Changing a cell's colours or text emits itemChanged, which would call this method again; the
    // flag stops that.
    const bool prima = carica_;
    carica_ = true;
    if (r == 0 || c == 0) {
        // Fixed cells: black on the button face.
        i->setBackground(palette().button());
        i->setForeground(QBrush(Qt::black));
    } else if (r == 1) {
        i->setBackground(palette().base());
        i->setForeground(QBrush(Qt::black));
    } else {
        const int v = i->text().toInt();
        if (v == 0 && !i->text().isEmpty()) i->setText(QString());  // a 0 is drawn empty
        i->setBackground(palette().base());
        // Red marks a number outside 1 to 9999999, so 10000000 read from the database is red.
        // Typed text is cut to seven characters and stays within the range.
        i->setForeground(QBrush(v != 0 && (v < 1 || v > 9999999) ? Qt::red : Qt::black));
    }
    carica_ = prima;
}

}  // namespace corvane::manager
