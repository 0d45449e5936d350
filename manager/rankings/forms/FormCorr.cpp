/*
 * Shows the results of one run of a race in a grid, lets the user type lap and time corrections,
 * and saves them. A typed value goes through FineModifica, which checks it and recomputes the
 * visible total from the original one kept in a hidden column; Conferma then collects the grid's
 * rows and writes them. Changes made by the program are told from the user's by carica_, raised
 * around them. The race must be set before the form is shown, because showEvent loads it or else
 * offers a list. CorreggiModale runs the same form in a dialog, with chiudiOk as the way to close
 * it.
 */
#include "manager/rankings/forms/FormCorr.h"
#include "platform/Titoli.h"

#include "manager/core/db/DataB.h"
#include "manager/rankings/Correzioni.h"
#include "manager/rankings/DM_class.h"
#include "platform/Dialogs.h"
#include "platform/Lang.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace corvane::manager {

// Points to the form built last. CorreggiModale resets it before its own form is destroyed.
TFormCorr *FormCorr = nullptr;

namespace {

// Both statics are initialised on the first call, so the language file is read once; `letto`
// exists just to run AddFile at that moment.
LangTable &Testi() {
    static LangTable t(QStringLiteral("TFormCorr"));
    static const bool letto = t.AddFile(QStringLiteral(":/lang/FormCorr.lang"));
    (void)letto;
    return t;
}
QString Tx(const char *k) { return Testi().Text(QLatin1String(k)); }
// Prefers the ranking module's session and falls back to the main database. It may return null,
// which the callers check.
db::Session *Sessione() { return DM_class ? &DM_class->Sessione() : DataB ? &DataB->DBDatabase1() : nullptr; }

// Editor of the correction cells: digits, "+", "-", ".", ":" only.
class Editore : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The validator filters characters, not meaning: "1+:" can be typed and is judged by
    // FineModifica afterwards. Laps take up to 6 characters, times up to 16.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &i) const override {
        auto *e = new QLineEdit(parent);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+\\-.:]*")), e));
        e->setMaxLength(i.column() == 5 ? 6 : 16);
        return e;
    }
};

}  // namespace

TFormCorr::TFormCorr(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormCorr"));
    LangTable &t = Testi();
    t.Bind(this, "windowTitle", QStringLiteral("Caption"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    LMDPanelFill1 = new QLabel(this);
    t.Bind(LMDPanelFill1, "text", QStringLiteral("LMDPanelFill1"));
    lay->addWidget(LMDPanelFill1);
    auto *riga = new QHBoxLayout;
    LAB_scelta = new QLabel(this);
    t.Bind(LAB_scelta, "text", QStringLiteral("LAB_scelta"));
    CBX_gare = new QComboBox(this);
    CBX_gare->setObjectName(QStringLiteral("CBX_gare"));
    LAB_scelta->setBuddy(CBX_gare);
    riga->addWidget(LAB_scelta);
    riga->addWidget(CBX_gare, 1);
    lay->addLayout(riga);
    STG_dati = new QTableWidget(0, 9, this);
    STG_dati->setObjectName(QStringLiteral("STG_dati"));
    STG_dati->verticalHeader()->hide();
    STG_dati->setWordWrap(false);
    STG_dati->horizontalHeader()->setMinimumHeight(40);
    // Titles on two lines where a word break helps, so that the correction columns fit the page.
    STG_dati->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter | Qt::Alignment(Qt::TextWordWrap));
    STG_dati->horizontalHeader()->setDefaultSectionSize(20);
    STG_dati->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    STG_dati->setTextElideMode(Qt::ElideRight);
    // Columns 7 and 8 hold the uncorrected laps and time. Corrected totals are computed from them,
    // not from columns 3 and 4, so repeated edits do not add up.
    STG_dati->setColumnHidden(7, true);
    STG_dati->setColumnHidden(8, true);
    STG_dati->setItemDelegateForColumn(5, new Editore(STG_dati));
    STG_dati->setItemDelegateForColumn(6, new Editore(STG_dati));
    lay->addWidget(STG_dati, 1);
    auto *bottoni = new QHBoxLayout;
    BBT_reset = new QPushButton(this);
    BBT_ok = new QPushButton(this);
    BBT_annulla = new QPushButton(this);
    t.Bind(BBT_reset, "text", QStringLiteral("BBT_reset"));
    t.Bind(BBT_ok, "text", QStringLiteral("BBT_ok"));
    t.Bind(BBT_annulla, "text", QStringLiteral("BBT_annulla"));
    BBT_ok->setObjectName(QStringLiteral("BBT_ok"));
    bottoni->addWidget(BBT_reset);
    bottoni->addStretch();
    bottoni->addWidget(BBT_ok);
    bottoni->addWidget(BBT_annulla);
    lay->addLayout(bottoni);
    // Kept as a function because the titles must be set again when the language changes.
    const auto intestazioni = [this] {
        STG_dati->setHorizontalHeaderLabels({Tx("col0"), Tx("col1"), Tx("col2"), Tx("col3"), Tx("col4"), Tx("col5"), Tx("col6"), QString(), QString()});
    };
    intestazioni();
    t.OnRetext(this, intestazioni);
    AdattaTitoli(STG_dati->horizontalHeader());

    // The signal `activated` comes from a user's choice, not from setCurrentIndex, so showEvent
    // can select an entry without loading the race twice. The list is then locked to the chosen
    // race.
    connect(CBX_gare, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (i < 0 || i >= elencoGare_.size()) return;
        batteria = elencoGare_[i].batteria;
        prova = elencoGare_[i].prova;
        finale = elencoGare_[i].finale;
        CaricaGara();
        CBX_gare->setEnabled(false);
    });
    // The grid emits this for changes made by code as well. Without the carica_ test, loading a
    // race would validate its cells, and FineModifica would call itself through its own setText.
    connect(STG_dati, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        if (carica_ || (it->column() != 5 && it->column() != 6)) return;
        FineModifica(it->row(), it->column(), it->text());
    });
    // Remembers the cell's text on entry, so that a rejected edit can be undone.
    connect(STG_dati, &QTableWidget::currentCellChanged, this, [this](int r, int c) {
        QTableWidgetItem *it = STG_dati->item(r, c);
        prima_ = it ? it->text() : QString();
    });
    connect(BBT_ok, &QPushButton::clicked, this, [this] { Conferma(false); });
    connect(BBT_annulla, &QPushButton::clicked, this, [this] { Annulla(); });
    connect(BBT_reset, &QPushButton::clicked, this, [this] { Reset(); });
    FormCorr = this;
}

// Resets the form, fills the list of races and, when a race was set beforehand, loads it. The
// heading is hidden when chiudiOk is set, that is, in the dialog.
void TFormCorr::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    LMDPanelFill1->setVisible(!chiudiOk);
    carica_ = true;
    STG_dati->setRowCount(0);
    carica_ = false;
    BBT_ok->setEnabled(false);
    BBT_annulla->setEnabled(false);
    CBX_gare->clear();
    elencoGare_.clear();
    int scelta = -1;
    if (db::Session *s = Sessione()) {
        try {
            const db::Result r = s->Execute(QStringLiteral(
                "SELECT gara.batteria, gara.prova, gara.finale, batt.descriz, cat.descriz FROM gara\n"
                "LEFT OUTER JOIN batt ON batt.num = gara.batteria AND batt.finale = gara.finale\n"
                "LEFT OUTER JOIN cat ON cat.num = batt.cat\n"
                "GROUP BY gara.batteria, gara.prova, gara.finale ORDER BY gara.finale, gara.batteria, gara.prova"));
            for (const QVariantList &row : r.rows) {
                const Gara g{row[0].toInt(), row[1].toInt(), row[2].toInt()};
                // The size before the append is the index this race is about to get. The list box
                // and elencoGare_ are filled together, so one index serves both.
                if (g.batteria == batteria && g.prova == prova && g.finale == finale) scelta = static_cast<int>(elencoGare_.size());
                elencoGare_ << g;
                CBX_gare->addItem(QStringLiteral("[%1] %2 - Run:%3").arg(row[4].toString(), row[3].toString()).arg(g.prova));
            }
        } catch (const db::DbError &) {
        }
    }
    // With a race already set, the list just displays it and stays locked; if the race is not in
    // the list, the selection is empty but loading is still tried. With heat and run both 0, the
    // user chooses.
    if (batteria != 0 || prova != 0) {
        CBX_gare->setCurrentIndex(scelta);
        CBX_gare->setEnabled(false);
        CaricaGara();
    } else {
        CBX_gare->setCurrentIndex(-1);
        CBX_gare->setEnabled(true);
    }
}

// Fills the grid from the database, dropping unsaved edits, which is what Annulla relies on.
void TFormCorr::CaricaGara() {
    db::Session *s = Sessione();
    if (!s) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    carica_ = true;
    try {
        const std::vector<RigaCorrezione> righe = LeggiCorrezioni(*s, batteria, prova, finale);
        STG_dati->setRowCount(static_cast<int>(righe.size()));
        for (int r = 0; r < static_cast<int>(righe.size()); ++r) {
            const RigaCorrezione &x = righe[static_cast<size_t>(r)];
            // The cell order matches the column numbers used throughout the form. The driver
            // number is shown from 1, and Righe subtracts the 1 again.
            const QStringList celle{QString::number(x.pilota + 1), QString::number(x.posiz), x.nome, QString::number(x.GiriCC()),
                                    TempoInTesto(x.TempoCC()), x.corrGiri, x.corrTempo, QString::number(x.giri), TempoInTesto(x.tTotale)};
            for (int c = 0; c < celle.size(); ++c) {
                auto *it = new QTableWidgetItem(celle[c]);
                // Just the two correction columns can be edited.
                if (c != 5 && c != 6) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
                if (c == 0 || c == 1 || c == 3 || c == 4) it->setTextAlignment(Qt::AlignCenter);
                if (c == 5 || c == 6) {
                    QFont f = it->font();
                    f.setBold(true);
                    it->setFont(f);
                    it->setForeground(Qt::blue);
                }
                it->setData(Qt::UserRole, x.nomeid);
                if (c == 2) it->setToolTip(x.nome);  // the whole name where the column is narrower
                STG_dati->setItem(r, c, it);
            }
            // Done after the row's items exist, because the cell change stores the text of column
            // 6 in prima_ for a later undo.
            if (x.nomeid == pilotaScelto && pilotaScelto != 0) STG_dati->setCurrentCell(r, 6);
        }
    } catch (const db::DbError &) {
    }
    // Every column as wide as its title and its values, the corrections as wide as the longest
    // they take; the names take the room left.
    QFont grassetto = STG_dati->font();
    grassetto.setBold(true);
    // Measured in bold since the corrections are drawn in bold; the 16 pixels leave room around
    // the text.
    const int correzione[2] = {QFontMetrics(grassetto).horizontalAdvance(QStringLiteral("-999")) + 16,
                               QFontMetrics(grassetto).horizontalAdvance(QStringLiteral("-0:00:00.000")) + 16};
    // Column 2 stretches by itself, and 7 and 8 are hidden. The current width is part of the
    // maximum, so a reload can widen a column but not narrow it.
    for (int c = 0; c <= 6; ++c)
        if (c != 2) {
            int w = std::max(STG_dati->columnWidth(c), static_cast<QAbstractItemView *>(STG_dati)->sizeHintForColumn(c));
            if (c >= 5) w = std::max(w, correzione[c - 5]);
            STG_dati->setColumnWidth(c, w);
        }
    carica_ = false;
    if (chiudiOk) AdattaFinestra();
    QApplication::restoreOverrideCursor();
}

// On its own window: as large as the whole grid needs, names included, within `limite`, and
// centred where it was.
void TFormCorr::AdattaFinestra() {
    QWidget *w = window();
    if (w == this && !parentWidget()) return;
    // Brings the layout up to date first, since the viewport's size is used below.
    if (w->layout()) w->layout()->activate();
    int colonne = 0;
    for (int c = 0; c <= 6; ++c)
        if (!STG_dati->isColumnHidden(c))
            colonne += c == 2 ? std::max(static_cast<QAbstractItemView *>(STG_dati)->sizeHintForColumn(2),
                                         STG_dati->horizontalHeader()->sectionSizeHint(2))
                              : STG_dati->columnWidth(c);
    int righe = 0;
    for (int r = 0; r < STG_dati->rowCount(); ++r) righe += STG_dati->rowHeight(r);
    const QSize vista = STG_dati->viewport()->size();
    // The window grows by what the grid lacks: 600 wide with a viewport of 560 and columns needing
    // 700 gives 740.
    QSize d(w->width() + colonne - vista.width(), w->height() + righe - vista.height());
    // The smaller of `limite` and the screen's free area applies; an empty `limite` leaves the
    // screen alone to decide.
    QSize massimo = limite;
    if (const QScreen *schermo = w->screen()) massimo = massimo.isEmpty() ? schermo->availableSize() : massimo.boundedTo(schermo->availableSize());
    if (!massimo.isEmpty()) {
        // A height about to be cut means a vertical scroll bar, whose width is added so that it
        // does not cover part of the columns.
        if (d.height() > massimo.height()) d.rwidth() += STG_dati->verticalScrollBar()->sizeHint().width();
        d = d.boundedTo(massimo);
    }
    // Comes after the limit, so the minimum size wins if the two conflict.
    d = d.expandedTo(w->minimumSizeHint());
    const QPoint centro = w->geometry().center();
    w->resize(d);
    w->move(centro - QPoint(d.width() / 2, d.height() / 2));
    STG_dati->horizontalScrollBar()->setValue(0);
    if (QTableWidgetItem *it = STG_dati->currentItem()) STG_dati->scrollToItem(it);
    // scrollToItem may have moved the view sideways towards the correction column; this brings the
    // first columns back.
    STG_dati->horizontalScrollBar()->setValue(0);
}

// Called once the new text is already in the cell. A rejected text is replaced by prima_ with a
// beep and a tooltip; an accepted one is rewritten in the form the validator returns. A time is
// checked against the original total in column 8, while laps are checked by their text alone.
void TFormCorr::FineModifica(int riga, int colonna, const QString &testo) {
    QTableWidgetItem *it = STG_dati->item(riga, colonna);
    if (!it) return;
    const EsitoCorrezione e = colonna == 5 ? ValidaCorrezioneGiri(testo)
                                           : ValidaCorrezioneTempo(testo, TestoInTempo(STG_dati->item(riga, 8)->text()));
    carica_ = true;
    if (!e.ok) {
        QApplication::beep();
        QToolTip::showText(STG_dati->viewport()->mapToGlobal(STG_dati->visualItemRect(it).bottomLeft()),
                           QStringLiteral("<b>%1</b><br>%2").arg(Tx("inputErr").toHtmlEscaped(), Tx(e.errore.toLatin1().constData()).toHtmlEscaped()),
                           STG_dati);
        it->setText(prima_);
        carica_ = false;
        return;
    }
    it->setText(e.testo);
    // If "+2" is typed and later changed to "+1", just "+1" is applied to the original laps in
    // column 7.
    if (colonna == 5)
        STG_dati->item(riga, 3)->setText(QString::number(GiriCorretti(STG_dati->item(riga, 7)->text().toInt(), e.testo)));
    else
        STG_dati->item(riga, 4)->setText(TempoInTesto(TempoCorretto(TestoInTempo(STG_dati->item(riga, 8)->text()), e.testo)));
    carica_ = false;
    // The cell stays current after the edit, so no cell change would refresh the text to return to
    // if the next edit fails.
    prima_ = e.testo;
    BBT_ok->setEnabled(true);
    BBT_annulla->setEnabled(true);
}

namespace {
// Rebuilds the rows from the grid's text, with the original totals from the hidden columns.
// Position, name and driver id are not collected.
std::vector<RigaCorrezione> Righe(QTableWidget *g) {
    std::vector<RigaCorrezione> v;
    for (int r = 0; r < g->rowCount(); ++r) {
        RigaCorrezione x;
        x.pilota = g->item(r, 0)->text().toInt() - 1;
        x.giri = g->item(r, 7)->text().toInt();
        x.tTotale = TestoInTempo(g->item(r, 8)->text());
        x.corrGiri = g->item(r, 5)->text();
        x.corrTempo = g->item(r, 6)->text();
        v.push_back(x);
    }
    return v;
}
}  // namespace

// The namespace is needed because this method hides the free function of the same name. A position
// of 0 is shown as a blank cell.
void TFormCorr::RicalcolaPosizioni() {
    const std::vector<int> p = manager::RicalcolaPosizioni(Righe(STG_dati));
    carica_ = true;
    for (int r = 0; r < STG_dati->rowCount(); ++r)
        STG_dati->item(r, 1)->setText(p[static_cast<size_t>(r)] ? QString::number(p[static_cast<size_t>(r)]) : QString());
    carica_ = false;
}

// Saves the grid after a question, which `senzaDomanda` skips. The web update is queued after the
// write, so a failed write queues nothing.
void TFormCorr::Conferma(bool senzaDomanda) {
    db::Session *s = Sessione();
    if (!s) return;
    if (!senzaDomanda && ShowMessage({Tx("msg1"), QString(), MsgType::Question, MsgButtons::YesNo, mrNo}) != mrYes) return;
    BBT_ok->setEnabled(false);
    BBT_annulla->setEnabled(false);
    RicalcolaPosizioni();
    try {
        std::vector<RigaCorrezione> righe = Righe(STG_dati);
        ScriviCorrezioni(*s, batteria, prova, finale, righe);
        if (DataB) DataB->AccodaWeb(QStringLiteral("gara"), batteria, prova, finale, 0, 0, 0);
        // Read before closing but shown after it, so the warning does not appear over the
        // correction dialog.
        const bool avviso = ClassificaDaAggiornare(*s, batteria, prova, finale);
        if (chiudiOk) chiudiOk();
        if (avviso) ShowWarning(Tx("modclass"));
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
}

void TFormCorr::Annulla() {
    CaricaGara();
    BBT_ok->setEnabled(false);
    BBT_annulla->setEnabled(false);
}

// Clears the corrections in the grid, copies the original totals over the corrected ones and saves
// at once. The user has already agreed here, so Conferma is told not to ask again.
void TFormCorr::Reset() {
    if (ShowMessage({Tx("confRipristOrig"), QString(), MsgType::Question, MsgButtons::YesNo, mrNo}) != mrYes) return;
    carica_ = true;
    for (int r = 0; r < STG_dati->rowCount(); ++r) {
        STG_dati->item(r, 5)->setText(QString());
        STG_dati->item(r, 6)->setText(QString());
        STG_dati->item(r, 3)->setText(STG_dati->item(r, 7)->text());
        STG_dati->item(r, 4)->setText(STG_dati->item(r, 8)->text());
    }
    carica_ = false;
    Conferma(true);
}

// Runs the form in a modal dialog and returns true when the corrections were saved, since chiudiOk
// is called after a successful write. Closing the dialog in another way returns false.
bool CorreggiModale(QWidget *owner, int batteria, int prova, int finale, int pilota) {
    QDialog d(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint);
    auto *lay = new QVBoxLayout(&d);
    auto *f = new TFormCorr(&d);
    lay->addWidget(f);
    d.setWindowTitle(f->windowTitle());
    // Set before exec, because showing the dialog triggers showEvent, which loads this race and
    // selects this driver.
    f->batteria = batteria;
    f->prova = prova;
    f->finale = finale;
    f->pilotaScelto = pilota;
    // Besides closing the dialog, a set chiudiOk tells the form that it is in a window of its own,
    // which makes CaricaGara resize it.
    f->chiudiOk = [&d] { d.accept(); };
    if (owner) {
        f->limite = owner->window()->size();
        // The dialog has no parent, so it is centred on the owner by hand; AdattaFinestra later
        // keeps that centre.
        d.move(owner->mapToGlobal(owner->rect().center()) - QPoint(d.sizeHint().width() / 2, d.sizeHint().height() / 2));
    }
    const bool ok = d.exec() == QDialog::Accepted;
    // The form is destroyed with the dialog on return, so the global pointer must not keep its
    // address.
    if (FormCorr == f) FormCorr = nullptr;
    return ok;
}

}  // namespace corvane::manager
