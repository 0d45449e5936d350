/*
 * Lets the operator see and change the transponder numbers of the drivers in the current race.
 * Opening copies the race from Gara() into the grid, which then holds the working values. An
 * edited cell passes from the delegate to CellaModificata, which writes the text back and offers
 * to store it for the driver in the database. The race itself normally gets the numbers only at
 * closing, when FormCloseQuery copies the cells into it and checks them against the transponder
 * type. Hiding the window then runs the callbacks that assign pending numbers and send the
 * transponders on.
 */
#include "timing/race/FormTransponder.h"

#include "platform/Dialogs.h"
#include "platform/Lang.h"
#include "timing/race/DMGara.h"
#include "timing/race/DataB.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

namespace corvane::timing {

namespace {

// The table is loaded on first use and never deleted, so texts can be asked for as long as the
// program runs.
LangTable &Testi() {
    static LangTable *t = [] {
        auto *l = new LangTable(QStringLiteral("TForm_nTransponder"));
        l->AddFile(QStringLiteral(":/lang/FormTransponder.lang"));
        return l;
    }();
    return *t;
}
QString T(const char *k) { return Testi().Text(QString::fromLatin1(k)); }

const QColor kGiallo(255, 255, 0);
const QColor kRosso(255, 0, 0);

// Empty or unreadable text gives 0, which the rest of the window takes as no transponder.
int32_t Intero(const QString &t) {
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Digits only; in column 2 right after F2 the list of pool transponders.
class Editore : public QStyledItemDelegate {
public:
    explicit Editore(TForm_nTransponder *f) : QStyledItemDelegate(f), f_(f) {}
    // The combo box appears only when F2 has set conElenco; a double click or a typed digit gets
    // the plain line editor, as does column 1.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &i) const override {
        // Zero digits are allowed so that a cell can be emptied, and seven is the length of the
        // largest number NumeroValido accepts.
        const QRegularExpression cifre(QStringLiteral("\\d{0,7}"));
        if (i.column() == 2 && f_->conElenco) {
            auto *c = new QComboBox(parent);
            c->setEditable(true);
            c->lineEdit()->setValidator(new QRegularExpressionValidator(cifre, c));
            // Entries are in the same order as elenco, which is what lets an index of the combo
            // box be used as an index into that list.
            c->addItems(f_->VociElenco());
            c->setCurrentIndex(f_->IndiceMantenuto());  // the number to keep; the text is the cell's
            c->view()->setMinimumWidth(150);
            // activated is sent only for a choice by the user, so the preselection made above
            // doesn't count as a pick.
            QObject::connect(c, &QComboBox::activated, f_, [this](int k) { f_->sceltaElenco = k; });
            // Queued because the view places and shows the editor only after this function
            // returns; opened at once, the popup would have no proper position.
            QMetaObject::invokeMethod(c, &QComboBox::showPopup, Qt::QueuedConnection);
            return c;
        }
        auto *e = new QLineEdit(parent);
        e->setMaxLength(7);
        e->setValidator(new QRegularExpressionValidator(cifre, e));
        return e;
    }
    // The combo box shows the number in the cell, not the description of the preselected entry, so
    // confirming without a pick leaves the number as it was.
    void setEditorData(QWidget *ed, const QModelIndex &i) const override {
        if (auto *c = qobject_cast<QComboBox *>(ed))
            c->setEditText(i.data().toString());
        else
            QStyledItemDelegate::setEditorData(ed, i);
    }
    // The model isn't written here. CellaModificata sets the item's text itself, because after a
    // pick the editor holds a description that must first be turned into a number.
    void setModelData(QWidget *ed, QAbstractItemModel *m, const QModelIndex &i) const override {
        const auto *c = qobject_cast<QComboBox *>(ed);
        if (!c) f_->sceltaElenco = -1;  // a typed number is never replaced by a pick of the list
        const QString t = c ? c->currentText() : qobject_cast<QLineEdit *>(ed)->text();
        f_->CellaModificata(i.row(), i.column(), t);
        Q_UNUSED(m);
    }

private:
    TForm_nTransponder *f_;
};

}  // namespace

// Types 3 and 4 need exactly seven digits without a leading zero, so 999999 fails and 1000000
// passes. Types 1 and 2 take 1 to 20, and other types accept any number. Zero, the empty cell, is
// invalid for types 1 to 4.
bool TForm_nTransponder::NumeroValido(int tipo, int64_t n) {
    if (tipo == 3 || tipo == 4) return n >= 1000000 && n <= 9999999;
    if (tipo == 1 || tipo == 2) return n >= 1 && n <= 20;
    return true;
}

// For types 3 and 4 one valid number is enough: 0 and 1234567 make a valid slot. For types 1 and 2
// only the first number counts, so 0 and 5 don't.
bool TForm_nTransponder::SlotValido(int tipo, const s_piloti &p) {
    if (tipo == 3 || tipo == 4) {
        for (int32_t t : p.transp)
            if (NumeroValido(tipo, t)) return true;
        return false;
    }
    if (tipo == 1 || tipo == 2) return NumeroValido(tipo, p.transp[0]);
    return true;
}

TForm_nTransponder::TForm_nTransponder(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_nTransponder"));
    setWindowTitle(T("titolo"));
    auto *v = new QVBoxLayout(this);
    STG_transp = new QTableWidget(kSlotPiloti, 4, this);
    STG_transp->setObjectName(QStringLiteral("STG_transp"));
    STG_transp->setHorizontalHeaderLabels({T("colN"), T("colT1"), T("colT2"), T("colNome")});
    STG_transp->verticalHeader()->hide();
    const int larghezze[4] = {40, 64, 64, 236};
    for (int c = 0; c < 4; ++c) STG_transp->setColumnWidth(c, larghezze[c]);
    // The delegate is the path by which edits reach CellaModificata; with the standard one,
    // changes would stay in the grid and never be offered to the database.
    STG_transp->setItemDelegate(new Editore(this));
    STG_transp->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
    // Without mouse tracking cellEntered comes only while a button is pressed, and the hints
    // wouldn't appear on hovering.
    STG_transp->setMouseTracking(true);
    STG_transp->installEventFilter(this);
    for (int r = 0; r < kSlotPiloti; ++r)
        for (int c = 0; c < 4; ++c) {
            // Each cell gets its item here, so the methods below can use item() within the grid's
            // range without testing for null.
            auto *it = new QTableWidgetItem;
            it->setTextAlignment(c == 3 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
            // Slot number and driver name are display only; edits are confined to columns 1 and 2.
            if (c == 0 || c == 3) it->setFlags(it->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsSelectable));
            STG_transp->setItem(r, c, it);
        }
    v->addWidget(STG_transp, 1);
    connect(STG_transp, &QTableWidget::cellClicked, this, [this](int r, int c) { ClickCella(r, c); });
    connect(STG_transp, &QTableWidget::cellEntered, this, [this](int r, int c) {
        const QString h = HintCella(r, c);
        if (!h.isEmpty()) QToolTip::showText(QCursor::pos(), h, STG_transp);
    });
    auto *serie = new QHBoxLayout;
    for (int i = 0; i < 6; ++i) {
        auto *col = new QVBoxLayout;
        RB_serie[i] = new QRadioButton(T("serie").replace(QLatin1String("%d"), QString::number(i + 1)), this);
        LAB_serie[i] = new QLabel(this);
        col->addWidget(RB_serie[i]);
        col->addWidget(LAB_serie[i]);
        serie->addLayout(col);
    }
    RB_serie[0]->setChecked(true);
    v->addLayout(serie);
    auto *bottoni = new QHBoxLayout;
    BUT_ricarica = new QPushButton(T("ricarica"), this);
    BUT_completa = new QPushButton(T("completa"), this);
    BUT_chiudi = new QPushButton(T("chiudi"), this);
    for (QPushButton *b : {BUT_ricarica, BUT_completa, BUT_chiudi}) {
        // In a QDialog, Enter presses an auto-default button. Turned off, Enter at the end of an
        // edit can't start a reload or a fill by accident.
        b->setAutoDefault(false);
        bottoni->addWidget(b);
    }
    v->addLayout(bottoni);
    connect(BUT_ricarica, &QPushButton::clicked, this, [this] { BUT_ricaricaClick(); });
    connect(BUT_completa, &QPushButton::clicked, this, [this] { BUT_completaClick(); });
    connect(BUT_chiudi, &QPushButton::clicked, this, [this] { close(); });
    resize(440, 640);
}

// A session set from outside takes precedence over the program's database. The result is null
// without a connection, and callers have to test it.
db::Session *TForm_nTransponder::Sessione() const {
    if (sessione) return sessione;
    return DataB && DataB->Connesso() ? &DataB->DBDatabase1() : nullptr;
}

int TForm_nTransponder::Tipo() const { return Impo().tipoTransponder; }

// Series are numbered from 1, as in the database columns, while the buttons are indexed from 0.
int TForm_nTransponder::Serie() const {
    for (int i = 0; i < 6; ++i)
        if (RB_serie[i]->isChecked()) return i + 1;
    return 1;
}

int32_t TForm_nTransponder::NumeroCella(int riga, int colonna) const {
    const QTableWidgetItem *it = STG_transp->item(riga, colonna);
    return it ? Intero(it->text()) : 0;
}

void TForm_nTransponder::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    FormShow();
}

// Resets what belongs to one showing, since the same window object can be shown again. daAssegnare
// is left alone, so a number set before the window opens still waits for its click.
void TForm_nTransponder::FormShow() {
    elenco.clear();
    voci_.clear();
    indiceMantenuto_ = -1;
    elencoAttivo = false;
    sceltaElenco = -1;
    conElenco = false;
    daInviare = false;
    chiusuraOk_ = false;
    for (int i = 0; i < 6; ++i)
        nomiSerie[i] = DataB ? DataB->LeggiImpo(QStringLiteral("colorTransp%1").arg(i + 1), QString()) : QString();
    const s_gara &g = Gara();
    for (int r = 0; r < kSlotPiloti; ++r) {
        STG_transp->item(r, 0)->setText(QString::number(r + 1));
        STG_transp->item(r, 3)->setText(g.piloti[r].nome);
    }
    MostraTransponder();
    for (int i = 0; i < 6; ++i) LAB_serie[i]->setText(nomiSerie[i]);
    // In read-only mode the flag is kept from one showing to the next, because FormCloseQuery
    // raises it in that mode.
    if (!solaLettura) cambiato = false;
    bool attivi = !solaLettura;
    // These types use small numbers from 1 to 20, so the stored seven-digit series don't apply:
    // the series names are blanked and the buttons switched off, even when the window isn't
    // read-only.
    if (Tipo() == 1 || Tipo() == 2) {
        attivi = false;
        for (QLabel *l : LAB_serie) l->clear();
    }
    BUT_ricarica->setEnabled(attivi);
    BUT_completa->setEnabled(attivi);
    for (QRadioButton *b : RB_serie) b->setEnabled(attivi);
}

// Rewrites both number columns from the race, so numbers that were only in the grid are lost. The
// text is set directly on the items, without passing through CellaModificata, and nothing is
// saved.
void TForm_nTransponder::MostraTransponder() {
    const s_gara &g = Gara();
    for (int r = 0; r < kSlotPiloti; ++r) {
        const s_piloti &p = g.piloti[r];
        QTableWidgetItem *a = STG_transp->item(r, 1), *b = STG_transp->item(r, 2);
        QBrush sfondo;
        if (p.nomeid != 0) {
            a->setText(QString::number(static_cast<uint32_t>(p.transp[0])));
            // A missing second number is left blank beside a valid first one: 1234567 and 0 show
            // as "1234567" and "". When both are 0, both cells show "0", which marks a driver
            // still without a transponder.
            b->setText(p.transp[0] != 0 && p.transp[1] == 0 ? QString()
                                                            : QString::number(static_cast<uint32_t>(p.transp[1])));
            // Yellow marks a driver with no lap yet while a race or test is running. HintCella
            // relies on this colour to decide where a waiting number may be offered.
            if ((g.inCorso || g.inTest) && p.giri == 0) sfondo = kGiallo;
        } else {
            a->setText(QString());
            b->setText(QString());
        }
        // The default brush matters too: it removes the yellow of a driver who has completed a lap
        // since the last call.
        a->setBackground(sfondo);
        b->setBackground(sfondo);
    }
    Colora();
    STG_transp->clearSelection();
}

// Only the text colour changes, so the yellow background survives. It has to run after each change
// of the cells, because it judges what they hold now.
void TForm_nTransponder::Colora() {
    for (int r = 0; r < kSlotPiloti; ++r)
        for (int c = 1; c <= 2; ++c) STG_transp->item(r, c)->setForeground(CellaRossa(r, c) ? QBrush(kRosso) : QBrush());
}

// Judges the single cell, while SlotValido judges the pair: a red cell beside a valid one doesn't
// make the slot invalid. Slots without a driver are never red.
bool TForm_nTransponder::CellaRossa(int riga, int colonna) const {
    if (riga < 0 || riga >= kSlotPiloti || (colonna != 1 && colonna != 2)) return false;
    const int tipo = Tipo();
    if (tipo != 1 && tipo != 2 && tipo != 3 && tipo != 4) return false;
    return Gara().piloti[riga].nomeid != 0 && !NumeroValido(tipo, NumeroCella(riga, colonna));
}

// Stores numbers for the driver of a slot. With vecchioAltro at 0 or below it updates the driver's
// own two numbers; otherwise it replaces that older number with nuovoAltro in linkTransp. True
// means that nothing failed, which includes having nothing to write; false comes only after an
// error has been shown.
bool TForm_nTransponder::SalvaTransponder(int slot, int32_t nuovo1, int32_t vecchioAltro, int32_t nuovoAltro,
                                          bool chiedi, int32_t nuovo2) {
    if (slot < 0 || slot >= kSlotPiloti) return true;
    const s_piloti &p = Gara().piloti[slot];
    db::Session *s = Sessione();
    try {
        if (vecchioAltro <= 0) {
            if (nuovo1 == p.transp[0] && nuovo2 == p.transp[1]) return true;
            if (chiedi) {
                MessageRequest q;
                q.text = T("save");
                q.type = MsgType::Question;
                q.buttons = MsgButtons::YesNo;
                q.parent = this;
                // A No leaves the database untouched but still counts as success: the number stays
                // in the grid and is used for this race when the window closes.
                if (ShowMessage(q) != mrYes) return true;
            }
            if (!s) throw db::DbError(QStringLiteral("no database"));
            // -1 stands for "leave this column as it is". An edit of column 1 to 1234567 arrives
            // as 1234567 and -1, so transp changes and transp2 keeps its value.
            s->Execute(QStringLiteral("UPDATE nomi SET transp = CASE WHEN :Ptransp = -1 THEN transp ELSE :Ptransp END, "
                                      "transp2 = CASE WHEN :Ptransp2 = -1 THEN transp2 ELSE :Ptransp2 END "
                                      "WHERE idx = :Pidx"),
                       {{QStringLiteral("Ptransp"), nuovo1},
                        {QStringLiteral("Ptransp2"), nuovo2},
                        {QStringLiteral("Pidx"), p.nomeid}});
        } else {
            if (vecchioAltro == nuovoAltro) return true;
            if (!s) throw db::DbError(QStringLiteral("no database"));
            // The old number is part of the condition because a driver may have several rows in
            // this table, and only the matching one may change.
            s->Execute(QStringLiteral("UPDATE linkTransp SET transp = :Ptransp WHERE nomeid = :Pidx AND transp = :PoldTransp"),
                       {{QStringLiteral("Ptransp"), nuovoAltro},
                        {QStringLiteral("Pidx"), p.nomeid},
                        {QStringLiteral("PoldTransp"), vecchioAltro}});
        }
    } catch (const std::exception &e) {
        // A missing session ends here as well, since it is thrown as a database error, so the
        // operator gets the same kind of message in both cases.
        ShowError(T("errSalva") + QStringLiteral("\n(") + QString::fromUtf8(e.what()) + QLatin1Char(')'));
        return false;
    }
    return true;
}

// Common path for typed numbers, picks from the list and numbers assigned by a click. The race
// isn't given the new number here; that happens in FormCloseQuery.
void TForm_nTransponder::CellaModificata(int riga, int colonna, const QString &testo) {
    if (riga < 0 || riga >= kSlotPiloti || (colonna != 1 && colonna != 2)) return;
    s_piloti &p = Gara().piloti[riga];
    if (p.nomeid == 0) return;
    conElenco = false;
    QString t = testo;
    // After a pick, testo is the entry's description, so the number is taken from the list at the
    // same index. The range test guards against an index that no longer fits the list.
    if (colonna == 2 && elencoAttivo && sceltaElenco >= 0 && sceltaElenco < elenco.size())
        t = QString::number(elenco[sceltaElenco].first);
    sceltaElenco = -1;  // a pick serves the edit it was made in
    STG_transp->item(riga, colonna)->setText(t);
    // Emptying both cells clears the driver's numbers in the race at once, without waiting for the
    // window to close.
    if (NumeroCella(riga, 1) == 0 && NumeroCella(riga, 2) == 0) p.transp.fill(0);
    // Only the edited column is passed as a number and the other as -1. After an error the text
    // stays in the cell, but this edit doesn't request a send.
    const bool ok = SalvaTransponder(riga, colonna == 1 ? NumeroCella(riga, 1) : -1, -1, -1, true,
                                     colonna == 2 ? NumeroCella(riga, 2) : -1);
    if (ok) daInviare = true;
    Colora();
}

// Fills the list of pool numbers that are still free. It leaves out those stored as anyone's
// second transponder, except mantieni, and those standing in column 1 of the grid, which may not
// be in the database yet.
void TForm_nTransponder::CaricaElenco(int idPilota, int32_t mantieni) {
    Q_UNUSED(idPilota);
    elenco.clear();
    voci_.clear();
    indiceMantenuto_ = -1;
    elencoAttivo = false;
    sceltaElenco = -1;
    db::Session *s = Sessione();
    if (!s) return;
    try {
        // The inner query skips NULL because one NULL in a NOT IN list keeps the condition from
        // ever being true and would empty the result. The last list starts with 0 so that it is
        // valid SQL even when column 1 is empty.
        QString sql = QStringLiteral(
            "SELECT * FROM transpRic WHERE (numero = :Pnumero OR numero NOT IN "
            "(SELECT transp2 FROM nomi WHERE transp2 IS NOT NULL)) AND numero > 0 AND numero NOT IN (0");
        db::Params p{{QStringLiteral("Pnumero"), mantieni}};
        for (int r = 0; r < kSlotPiloti; ++r) {
            const int32_t n = NumeroCella(r, 1);
            if (n == 0) continue;
            // Each number gets a parameter named after its row: with rows 0 and 2 filled the list
            // reads (0, :Pusato0, :Pusato2).
            const QString nome = QStringLiteral("Pusato%1").arg(r);
            sql += QStringLiteral(", :") + nome;
            p.Set(nome, n);
        }
        sql += QLatin1Char(')');
        const db::Result res = s->Execute(sql, p);
        int trovato = -1;
        for (size_t i = 0; i < res.rows.size(); ++i) {
            const int32_t numero = res.Value(QStringLiteral("numero"), static_cast<int>(i)).toInt();
            const QString descriz = res.Value(QStringLiteral("descriz"), static_cast<int>(i)).toString();
            // elenco and voci_ grow together, one entry per row, because a pick in the combo box
            // is looked up by its index. The arrow marks the number to keep.
            elenco.append({numero, descriz});
            if (mantieni != 0 && numero == mantieni) {
                trovato = static_cast<int>(i);
                voci_ << QStringLiteral("->") + descriz;
            } else {
                voci_ << descriz;
            }
        }
        // Set only after the last row was read. If the query fails halfway the flag stays false,
        // and picks and hints ignore the partial list.
        elencoAttivo = true;
        indiceMantenuto_ = trovato;
    } catch (...) {
    }
}

// A click can do two things in turn: give a waiting number to the clicked cell, then load the pool
// list for column 2. F2 doesn't load it, so the list editor shows what the last such click
// prepared.
void TForm_nTransponder::ClickCella(int riga, int colonna) {
    if (riga < 0 || riga >= kSlotPiloti) return;
    try {
        // the number waits for a row with a driver: on an empty row it would be lost
        if (daAssegnare != 0 && (colonna == 1 || colonna == 2) && Gara().piloti[riga].nomeid != 0) {
            // The waiting number is cleared before it is handed over, so it is assigned once even
            // if the save fails or is refused.
            const int32_t n = daAssegnare;
            daAssegnare = 0;
            STG_transp->item(riga, 1)->setBackground(QBrush());
            STG_transp->item(riga, 2)->setBackground(QBrush());
            CellaModificata(riga, colonna, QString::number(n));
        }
        const s_piloti &p = Gara().piloti[riga];
        if (colonna == 2 && p.nomeid != 0) CaricaElenco(p.nomeid, p.transp[0]);
    } catch (...) {
    }
}

// A number waiting to be assigned comes first, and only on yellow cells; otherwise the pool
// description of the cell's number is given, if the list is loaded and contains it. An empty
// result means no hint.
QString TForm_nTransponder::HintCella(int riga, int colonna) const {
    if (riga < 0 || riga >= kSlotPiloti || (colonna != 1 && colonna != 2)) return QString();
    const QTableWidgetItem *it = STG_transp->item(riga, colonna);
    if (daAssegnare != 0 && it->background().color() == kGiallo && it->background().style() != Qt::NoBrush)
        return T("IDS_1").replace(QLatin1String("%d"), QString::number(daAssegnare));
    if (elencoAttivo) {
        const int32_t n = NumeroCella(riga, colonna);
        for (const auto &e : elenco)
            if (e.first == n) return e.second;
    }
    return QString();
}

// F2 reaches the grid before its own edit key: in column 2 it opens the list editor.
bool TForm_nTransponder::eventFilter(QObject *o, QEvent *e) {
    if (o == STG_transp && e->type() == QEvent::KeyPress) {
        // A different key cancels the list mode, so an edit started by typing a digit opens the
        // line editor.
        if (static_cast<QKeyEvent *>(e)->key() != Qt::Key_F2) {
            conElenco = false;
            return false;
        }
        // Must be set before edit(), which creates the editor at once and reads the flag there.
        conElenco = true;
        const QModelIndex i = STG_transp->currentIndex();
        if (i.isValid() && i.column() == 2 && (i.flags() & Qt::ItemIsEditable)) {
            STG_transp->edit(i);
            // Swallowing the key stops the table from starting a second edit of its own. In column
            // 1 the key is passed on and opens the ordinary editor.
            return true;
        }
        return false;
    }
    return QDialog::eventFilter(o, e);
}

void TForm_nTransponder::BUT_ricaricaClick() {
    MessageRequest q;
    q.text = T("delmod");
    q.type = MsgType::Question;
    q.buttons = MsgButtons::YesNo;
    q.parent = this;
    if (ShowMessage(q) != mrYes) return;
    // Reloads by heat and race kind. MostraTransponder then rewrites the grid from the race, which
    // is why the operator is asked first.
    if (DM_gara) DM_gara->CaricaTransponder(Gara().batteria, Gara().finale);
    MostraTransponder();
}

// Fills in stored numbers for drivers who have none, from the series chosen with the radio
// buttons. They go into the grid only: no row in the database changes, and the race takes them
// when the window closes.
void TForm_nTransponder::BUT_completaClick() {
    const int n = Serie();
    // The column name is built from a number between 1 and 6, never from typed text, so it can be
    // used directly to pick the value.
    const QString colonna = QStringLiteral("serie%1").arg(n);
    MessageRequest q;
    q.text = QStringLiteral("%1:\r\n%2 %3?").arg(T("conferma"), colonna, nomiSerie[n - 1]);
    q.caption = T("attenzione");
    q.type = MsgType::Warning;
    q.buttons = MsgButtons::YesNo;
    q.parent = this;
    if (ShowMessage(q) != mrYes) return;
    db::Session *s = Sessione();
    if (!s) return;
    try {
        // Rows are matched to slots by position, so the order by idx matters: with series 3, the
        // first row's serie3 goes to slot 1, the second row's to slot 2. Extra rows or slots are
        // left out.
        const db::Result r = s->Execute(QStringLiteral("SELECT * FROM impostaTranspGen ORDER BY idx"));
        const s_gara &g = Gara();
        for (int k = 0; k < static_cast<int>(r.rows.size()) && k < kSlotPiloti; ++k) {
            const s_piloti &p = g.piloti[k];
            // Empty slots and drivers who already have either number in the race are passed over,
            // but their row is still used up, which keeps rows and slots aligned.
            if (p.nomeid == 0 || p.transp[0] != 0 || p.transp[1] != 0) continue;
            STG_transp->item(k, 1)->setText(QString::number(r.Value(colonna, k).toInt()));
            daInviare = true;
        }
        Colora();
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// Moves the numbers from the grid into the race, then decides whether the window may close. The
// copy happens before the question, so the race holds the new numbers even if the operator chooses
// to stay.
bool TForm_nTransponder::FormCloseQuery() {
    s_gara &g = Gara();
    bool nonValido = false;
    for (int r = 0; r < kSlotPiloti; ++r) {
        s_piloti &p = g.piloti[r];
        if (p.nomeid == 0) continue;
        const int32_t a = NumeroCella(r, 1), b = NumeroCella(r, 2);
        if (a != p.transp[0] || b != p.transp[1]) {
            // Raised only in read-only mode, where a difference means that the race no longer
            // matches what the grid shows.
            cambiato = cambiato || solaLettura;
            p.transp[0] = a;
            p.transp[1] = b;
        }
        // Checked after the copy, so it judges the numbers just entered. One bad slot is enough,
        // and several still lead to a single question.
        if (!SlotValido(Tipo(), p)) nonValido = true;
    }
    if (!nonValido) return true;
    MessageRequest q;
    q.text = T("transnotvalid");
    q.type = MsgType::Warning;
    q.buttons = MsgButtons::YesNo;
    q.parent = this;
    return ShowMessage(q) == mrYes;
}

// Escape and the other QDialog endings come through here, while the window's close button goes
// through closeEvent. Both ask FormCloseQuery, and chiusuraOk_ keeps it from being asked twice.
void TForm_nTransponder::done(int r) {
    if (!chiusuraOk_ && !FormCloseQuery()) return;
    chiusuraOk_ = true;
    QDialog::done(r);
}

void TForm_nTransponder::closeEvent(QCloseEvent *e) {
    if (!chiusuraOk_ && !FormCloseQuery()) {
        e->ignore();
        return;
    }
    // Set before the base call, because QDialog::closeEvent calls reject(), which leads back to
    // done(). FormShow clears it for the next showing.
    chiusuraOk_ = true;
    QDialog::closeEvent(e);
}

// Hiding is the common end of the ways to close the window, so the final work hangs on it and not
// on one button.
void TForm_nTransponder::hideEvent(QHideEvent *e) {
    QDialog::hideEvent(e);
    FormHide();
}

void TForm_nTransponder::FormHide() {
    elencoAttivo = false;
    // Pending assignments run before the send, so that what they change is in place by then. Both
    // callbacks are optional.
    if (AssegnaPendenti) AssegnaPendenti();
    if (daInviare && InviaTransponder) InviaTransponder();
    // Cleared after the send, so hiding the window again without a new edit sends nothing.
    daInviare = false;
}

}  // namespace corvane::timing
