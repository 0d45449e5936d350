/*
 * Searches the drivers by frequency and lists them in a read-only table. Typed text passes through
 * eventFilter and Edit1Change, which keep it in the form the parser accepts; BitBtn2Click then
 * parses it, fills the query parameters and lets Mostra copy the rows into the table. The searched
 * value is kept in freqCercata, which ColoreFreq compares with the cells while they are filled.
 * The query needs its session from Collega before a search, and it is closed whenever the form is
 * shown or hidden by the program.
 */
#include "manager/drivers/FormRicFreq.h"
#include "platform/Titoli.h"

#include "manager/drivers/Frequenze.h"
#include "manager/drivers/Testi.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace corvane::manager {

TFormRicFreq *FormRicFreq = nullptr;

namespace {
// The three arrays run in parallel, one entry per table column. Mostra relies on the order:
// columns 2 to 4 are treated as frequencies and column 5 is centred.
const char *const kCampi[6] = {"cognome", "nome", "freq", "freq1", "freq2", "descriz"};
const char *const kTitoli[6] = {"cognome", "nome", "frequenza", "freq1", "freq2", "categ"};
const int kLarghezze[6] = {130, 130, 60, 50, 50, 80};
}  // namespace

TFormRicFreq::TFormRicFreq(QWidget *parent) : QWidget(parent), testi(QStringLiteral("FormRicFreq")) {
    FormRicFreq = this;
    setObjectName(QStringLiteral("FormRicFreq"));
    testi.AddFile(QStringLiteral(":/lang/FormRicFreq.lang"));
    testi.Bind(this, "windowTitle", QStringLiteral("caption"));
    // AND binds tighter than OR, so the presence test applies only to the match on freq. When
    // TUTTE is true, a match on freq1 or freq2 is enough by itself, also for a driver who is not
    // present.
    Query1.SetSql(QStringList{
        "SELECT N.*, C.descriz AS descriz FROM nomi N LEFT OUTER JOIN cat C ON N.cat = C.num",
        "WHERE N.pres = true AND N.freq >= :NFREQ - :PDELTA AND N.freq <= :NFREQ + :PDELTA",
        "OR (:TUTTE = true AND (N.freq1 >= :NFREQ - :PDELTA AND N.freq1 <= :NFREQ + :PDELTA",
        "OR N.freq2 >= :NFREQ - :PDELTA AND N.freq2 <= :NFREQ + :PDELTA))"});
    auto *banner = new QLabel(this);
    QFont f = banner->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    banner->setFont(f);
    testi.Bind(banner, "text", QStringLiteral("banner"));
    auto *gruppo = new QGroupBox(this);
    testi.Bind(gruppo, "title", QStringLiteral("gruppo"));
    auto *lab = new QLabel(gruppo);
    testi.Bind(lab, "text", QStringLiteral("LAB_freq"));
    Edit1 = new QLineEdit(gruppo);
    // Six characters hold two digits, the separator and three decimals, as in "40.665".
    Edit1->setMaxLength(6);
    lab->setBuddy(Edit1);
    Edit1->installEventFilter(this);
    // textEdited is not emitted by setText, so the correction made in Edit1Change does not call it
    // again.
    connect(Edit1, &QLineEdit::textEdited, this, [this] { Edit1Change(); });
    RAB_inUso = new QRadioButton(gruppo);
    RAB_tutte = new QRadioButton(gruppo);
    testi.Bind(RAB_inUso, "text", QStringLiteral("RAB_inUso"));
    testi.Bind(RAB_tutte, "text", QStringLiteral("RAB_tutte"));
    RAB_inUso->setChecked(true);
    BitBtn2 = new QPushButton(gruppo);
    testi.Bind(BitBtn2, "text", QStringLiteral("BitBtn2"));
    BitBtn2->setDefault(true);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    auto *g = new QHBoxLayout(gruppo);
    g->addWidget(lab);
    g->addWidget(Edit1);
    g->addWidget(RAB_inUso);
    g->addWidget(RAB_tutte);
    g->addWidget(BitBtn2);
    g->addStretch();
    DBGrid1 = new QTableWidget(0, 6, this);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->verticalHeader()->hide();
    for (int c = 0; c < 6; ++c) DBGrid1->setColumnWidth(c, kLarghezze[c]);
    AdattaTitoli(DBGrid1->horizontalHeader());
    auto *v = new QVBoxLayout(this);
    v->addWidget(banner);
    v->addWidget(gruppo);
    v->addWidget(DBGrid1, 1);
}

TFormRicFreq::~TFormRicFreq() {
    // The global pointer is cleared only if it still names this form; a form created later keeps
    // its own entry.
    if (FormRicFreq == this) FormRicFreq = nullptr;
}

void TFormRicFreq::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, for example on restoring a minimised window.
    // Ignoring them keeps the results and the typed text's focus as they were.
    if (!e->spontaneous()) FormShow();
}

void TFormRicFreq::hideEvent(QHideEvent *e) {
    if (!e->spontaneous()) FormHide();
    QWidget::hideEvent(e);
}

void TFormRicFreq::FormShow() {
    QStringList titoli;
    for (const char *t : kTitoli) titoli << testi.Text(QLatin1String(t));
    // Titles are read at each showing and not in the constructor, so they follow the text table's
    // current content.
    DBGrid1->setHorizontalHeaderLabels(titoli);
    Query1.Close();
    DBGrid1->setRowCount(0);
    Edit1->setFocus();
    Edit1->setToolTip(testi.Text("msg1") + QString::number(kIntervalloRicerca, 'f', 2).replace(QLatin1Char('.'), separatore) +
                      QStringLiteral(" MHz"));
}

void TFormRicFreq::FormHide() { Query1.Close(); }

void TFormRicFreq::Edit1Change() {
    const QString t = RegolaTestoFreq(Edit1->text(), separatore);
    if (t != Edit1->text()) Edit1->setText(t);
    Edit1->setCursorPosition(t.size());
    double v = 0;
    // Text that cannot be read sets 0, which means no searched value.
    freqCercata = LeggiFreq(t, separatore, v) ? v : 0;
}

// The old rows go first, so unreadable input leaves an empty table rather than the results of the
// previous search. Focus and selection return to the edit box in either case, ready for the next
// value.
void TFormRicFreq::BitBtn2Click() {
    Query1.Close();
    DBGrid1->setRowCount(0);
    double v = 0;
    if (LeggiFreq(Edit1->text(), separatore, v)) {
        freqCercata = v;
        Query1.SetParam("NFREQ", v)
            .SetParam("PDELTA", kIntervalloRicerca + kMargineRicerca)
            .SetParam("TUTTE", RAB_tutte->isChecked());
        try {
            Query1.Open();
        } catch (const db::DbError &) {
            // Closing makes Mostra return at once, and the table stays empty without a message.
            Query1.Close();
        }
        Mostra();
    }
    Edit1->setFocus();
    Edit1->selectAll();
}

QColor TFormRicFreq::ColoreFreq(double valore) const {
    // Must come before the range test, which an exact match would also pass. The small tolerance
    // absorbs the rounding of binary fractions.
    if (std::fabs(valore - freqCercata) < 1e-9) return QColor(Qt::red);
    if (std::fabs(valore - freqCercata) <= kIntervalloRicerca + kMargineRicerca) return QColor(0x80, 0, 0);  // maroon
    return QColor();
}

void TFormRicFreq::Mostra() {
    if (!Query1.Active()) return;
    DBGrid1->setRowCount(Query1.RecordCount());
    for (int r = 0; r < Query1.RecordCount(); ++r) {
        // FieldByName reads the current record, so the query has to be moved before the cells of
        // the row are filled.
        Query1.MoveTo(r);
        for (int c = 0; c < 6; ++c) {
            auto *it = new QTableWidgetItem;
            const db::Field fld = Query1.FieldByName(QLatin1String(kCampi[c]));
            if (c >= 2 && c <= 4) {  // DBGrid1DrawColumnCell
                const double v = fld.AsFloat();
                // Zero falls back to the field's own text and is never coloured; otherwise it
                // would turn red whenever freqCercata is 0.
                it->setText(v != 0 ? QString::number(v, 'f', 3).replace(QLatin1Char('.'), separatore) : fld.AsString());
                it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                const QColor col = ColoreFreq(v);
                if (v != 0 && col.isValid()) it->setForeground(col);
            } else {
                it->setText(fld.AsString());
                if (c == 5) it->setTextAlignment(Qt::AlignCenter);
            }
            // The table takes ownership of the item and deletes it when the rows are cleared.
            DBGrid1->setItem(r, c, it);
        }
    }
}

// A default button reacts to Enter only inside a dialog, and this form is a plain widget, so the
// key is handled here. The keypad's Enter carries its own modifier, which is masked out; Enter
// with Shift, Ctrl or Alt is passed on.
void TFormRicFreq::keyPressEvent(QKeyEvent *e) {
    const bool invio = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (invio && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && BitBtn2->isVisible() &&
        BitBtn2->isEnabled()) {
        BitBtn2->click();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TFormRicFreq::eventFilter(QObject *o, QEvent *e) {
    if (o == Edit1 && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Keys without text, such as the arrows, go on to the edit box untouched.
        if (!k->text().isEmpty()) {
            const QChar c = TastoFreq(k->text().at(0), separatore);
            if (c != k->text().at(0)) {
                // With a comma as separator, a typed "." is inserted as ",". Returning true then
                // swallows the original key, which would otherwise be added as well.
                Edit1->insert(QString(c));
                Edit1Change();
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

}  // namespace corvane::manager
