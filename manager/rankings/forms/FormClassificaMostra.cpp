// TFormClassifica: showing a ranking, the practice runs tree, the commands and the heat groups.
#include "manager/core/db/DataB.h"
#include "manager/core/FormMain.h"
#include "manager/core/Frame.h"
#include "manager/rankings/Gruppi.h"
#include "manager/rankings/forms/Agganci.h"
#include "manager/rankings/forms/FormClassFin.h"
#include "manager/rankings/forms/FormClassifica.h"
#include "platform/Dialogs.h"
#include "platform/Lang.h"
#include "manager/core/db/Helper.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QSaveFile>
#include <QTableWidget>
#include <QTextStream>
#include <QTreeWidget>
#include <set>

namespace corvane::manager {

namespace {

// The key itself is returned when the language table is not loaded, so a message still shows some
// text instead of an empty box.
QString Tx(const char *k) {
    LangTable *t = Lang().Table(QStringLiteral("TFormClassifica"));
    return t ? t->Text(QLatin1String(k)) : QLatin1String(k);
}
QString Attenzione() { return DataB ? DataB->Testo(QStringLiteral("attenzione")) : QStringLiteral("Attenzione!"); }

// Wait cursor tied to a scope. Qt keeps override cursors on a stack, so a push without its pop
// would leave the hourglass on; the destructor pops it on a normal exit and also when an exception
// leaves the block, as the rethrow in MostraClassifica does.
struct Clessidra {
    Clessidra() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Clessidra() { QApplication::restoreOverrideCursor(); }
};

const QColor kArancio(255, 128, 0), kCielo(166, 202, 240), kVerde(192, 220, 192);

// The merged cells of the group column: the group's size written at 90 degrees, bold Tahoma 10.
class TestoVerticale : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints in two passes: the style draws background and selection from an option whose text was
    // removed, then the text is drawn on top in a turned coordinate system. Leaving the text in
    // the option would also print it horizontally.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString testo = o.text;
        o.text.clear();
        const QWidget *w = o.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
        p->save();
        p->setFont(o.font);
        p->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        p->translate(o.rect.center());
        p->rotate(-90);
        // The origin is now the cell's centre and the axes are turned, so width and height change
        // places. A merged cell 20 wide and 75 high gives the rectangle (-37, -10, 75, 20), in
        // which the text is centred.
        const QRect r(-o.rect.height() / 2, -o.rect.width() / 2, o.rect.height(), o.rect.width());
        p->drawText(r, Qt::AlignCenter, testo);
        p->restore();
    }
    // The text runs vertically, so the width it needs becomes the cell's height and the other way
    // round.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        return QStyledItemDelegate::sizeHint(option, index).transposed();
    }
};

QFont FontGruppo() {
    QFont f(QStringLiteral("Tahoma"), 10);
    f.setBold(true);
    return f;
}

}  // namespace

// Reads the choices into the key fields, checks them against the recorded runs, then takes the
// ranking from the store or computes it and refills the grid. The commands further down use the
// key fields set here, not the current state of the number lists, so they act on the last key
// requested. With `ricalcola` a stored ranking is deleted first and computed afresh; without it
// the calculation runs only when none is found.
void TFormClassifica::MostraClassifica(bool ricalcola) {
    if (!isVisible() || Categoria() == -1 || !DM_class || !calc_) return;
    categ_ = Categoria();
    tipo_ = qMax(0, CBX_classifica->currentIndex());
    // The lists start at 1 while their indexes start at 0: index 2 means 3.
    valide_ = CBX_valide->currentIndex() + 1;
    prove_ = CBX_nProve->currentIndex() + 1;
    giriCons_ = CBX_giriCons->currentIndex() + 1;
    db::Session &s = DM_class->Sessione();
    int maxProva = 0;
    try {
        // Category 0 selects all categories. The outer join keeps results whose heat has no
        // record, but the category test lets them through only for category 0.
        const db::Result r = s.Execute(QStringLiteral("SELECT MAX(G.prova) FROM gara G\n"
                                                      "LEFT OUTER JOIN batt B ON (G.batteria = B.num AND G.finale = B.finale)\n"
                                                      "WHERE G.nomeid > 0 AND G.finale = :Pfinale AND (B.cat = :Pcat OR :Pcat = 0)"),
                                       {{QStringLiteral("Pfinale"), finale}, {QStringLiteral("Pcat"), categ_}});
        // MAX without matching rows still returns one row, holding NULL, so the emptiness test
        // alone would not notice that nothing has been run.
        if (r.IsEmpty() || r.rows[0][0].isNull()) {
            ShowInfo(Tx("noGare"));
            return;
        }
        maxProva = r.rows[0][0].toInt();
    } catch (const db::DbError &e) {
        ShowError(Tx("MSG_err") + QLatin1Char('\n') + e.message(), Attenzione());
        return;
    }
    // The tenth entry would give 10 by the rule above; for these three kinds it becomes 99. This
    // must come before the checks and before the key is built, because both use prove_.
    if (CBX_nProve->currentIndex() == 9 && (tipo_ == 8 || tipo_ == 3 || tipo_ == 6)) prove_ = 99;
    // Asks when fewer runs are considered than must count, for example 2 runs with 3 valid ones.
    // Kinds 8 and 10 and the single-run mode skip the question. An answer other than yes leaves
    // the grid as it was.
    if (!soloManche_ && prove_ < valide_ && tipo_ != 8 && tipo_ != 10 &&
        ShowMessage({Tx("provevalide"), Attenzione(), MsgType::Warning, MsgButtons::YesNo, mrNo}) != mrYes)
        return;
    // In single-run mode prove_ is the number of one run, not a count: choosing run 4 when the
    // highest recorded is 3 needs a confirmation.
    if (soloManche_ && maxProva < prove_ &&
        ShowMessage({Tx("noGareCont"), Attenzione(), MsgType::Question, MsgButtons::YesNo, mrNo}) != mrYes)
        return;
    bool esito = true;
    {
        // The block starts after the questions and ends before the focus change, so the message
        // boxes above appear with the normal cursor.
        Clessidra c;
        BUT_classifica->setEnabled(true);
        // Drivers with a lap or time correction in this race kind. The query does not filter by
        // category or run, so a correction made in a run outside the chosen ones marks the driver
        // too.
        std::set<int> corretti;
        // Built once prove_ is final. ProveChiave makes it negative in single-run mode, so run 3
        // alone (-3) and the first 3 runs (3) are stored as different rankings.
        const ChiaveClassifica k{categ_, finale, ProveChiave(), valide_, giriCons_, tipo_};
        try {
            for (const QVariantList &row :
                 s.Execute(QStringLiteral("SELECT nomeid FROM gara WHERE (corrGiri <> '' OR corrTempo <> '') AND finale = :Pfinale"),
                           {{QStringLiteral("Pfinale"), finale}})
                     .rows)
                corretti.insert(row[0].toInt());
            bool calcola = ricalcola;
            if (ricalcola)
                DM_class->CancellaClassifica(k);
            else
                calcola = !DM_class->TrovaClassifica(k);
            // The calculator receives the plain run number and the mode separately, whereas the
            // key carries both in the sign.
            if (calcola) {
                calc_->tipo = tipo_;
                calc_->prove = prove_;
                calc_->valide = valide_;
                calc_->giriCons = giriCons_;
                calc_->soloManche = soloManche_;
                calc_->inRealtime = false;
                esito = calc_->Calcola(finale, categ_);
                // A closed query counts as zero rows below, so a failed calculation clears the
                // grid instead of leaving the earlier ranking on screen.
                if (!esito) DM_class->Q_classif.Close();
            }
        } catch (const db::DbError &e) {
            if (tipo_ >= 10) throw;  // powerboat errors reach the application's error display
            ShowError(Tx("MSG_err") + QLatin1Char('\n') + e.message(), Attenzione());
            esito = false;
            DM_class->Q_classif.Close();
        }
        // grid from the stored ranking left open
        EsciGruppi();
        STG_class->clearSpans();
        // The group column has been removed by now. The filling code uses fixed column numbers,
        // which would be one off if that column were still present.
        db::Query &q = DM_class->Q_classif;
        const int n = q.Active() ? q.RecordCount() : 0;
        // At least one row is kept, and flag_ has one entry for each row. The first row gets blank
        // items so that an empty ranking does not keep the previous leader's data.
        STG_class->setRowCount(qMax(1, n));
        flag_.assign(static_cast<size_t>(qMax(1, n)), 0);
        for (int c = 0; c < STG_class->columnCount(); ++c) STG_class->setItem(0, c, new QTableWidgetItem);
        if (n > 0) {
            // The kind decides which values follow the position and names; kinds not listed are
            // shown by points.
            switch (tipo_) {
            case 3:
            case 7: MostraGiriTempo(); break;
            case 6: MostraGiroMigliore(); break;
            case 8: MostraTempo(); break;
            default: MostraPunti(); break;
            }
            // Runs after the rows are written because it finds the driver through the id that Riga
            // put in column 6. The "1" or "0" in column 5 is what Colora reads to choose the
            // background, so the colouring comes last.
            for (int r = 0; r < n; ++r) {
                QTableWidgetItem *id = STG_class->item(r, 6);
                const bool corr = id && corretti.count(id->text().toInt());
                STG_class->setItem(r, 5, new QTableWidgetItem(corr ? QStringLiteral("1") : QStringLiteral("0")));
            }
        }
        Colora();
    }
    // Creating races and publishing need one real category, so they stay disabled for category 0,
    // while export and print also work on the ranking of all categories.
    const bool C = esito && categ_ > 0;
    // From practice the next step is heats, otherwise finals. The other action's state is left
    // alone.
    if (finale == 2)
        ACT_batterie->setEnabled(C);
    else
        ACT_finali->setEnabled(C);
    ACT_superpole->setEnabled(C);
    ACT_pubblica->setEnabled(C);
    ACT_esporta->setEnabled(esito);
    ACT_stampa->setEnabled(esito);
    if (STG_class->isEnabled()) STG_class->setFocus();
}

// Writes one ranking row: the cells given, then the driver's id in column 6 and "0" in column 7.
// Column 5 is filled later by MostraClassifica, so the third argument is ignored. The id is stored
// as text and read back by PilotaSelezionato. setItem takes ownership of the new item and deletes
// the one it replaces.
void TFormClassifica::Riga(int r, const QStringList &celle, bool, int nomeid) {
    for (int c = 0; c < celle.size(); ++c) {
        auto *it = new QTableWidgetItem(celle[c]);
        // Columns 3 and 4 hold the results, where right alignment keeps the digits under one
        // another.
        if (c == 3 || c == 4) {
            it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            QFont f = it->font();
            f.setBold(true);
            it->setFont(f);
        }
        STG_class->setItem(r, c, it);
    }
    STG_class->setItem(r, 6, new QTableWidgetItem(QString::number(nomeid)));
    STG_class->setItem(r, 7, new QTableWidgetItem(QStringLiteral("0")));
}

namespace {
// Walks the ranking from its first record and calls `f` with the cells shared by the four layouts.
// The position is the row index plus one, so it follows the query's order and two equal results
// still get different numbers. The cursor stays on the record during the call, so `f` may read
// further fields from `q` but must not move it.
template <typename F>
void Righe(db::Query &q, F &&f) {
    int r = 0;
    for (q.First(); !q.Eof(); q.Next(), ++r) {
        const QString base[3] = {QString::number(r + 1), q.FieldByName(QStringLiteral("cognome")).AsString(),
                                 q.FieldByName(QStringLiteral("nome")).AsString()};
        const bool dns = q.FieldByName(QStringLiteral("flDNS")).AsBoolean();
        f(r, QStringList{base[0], base[1], base[2]}, dns, q.FieldByName(QStringLiteral("nomeid")).AsInteger());
    }
}
// The stored floating-point time is converted to milliseconds before being compared with the
// limits used below.
int64_t TempoMs(db::Query &q) { return ToMs(q.FieldByName(QStringLiteral("tempo")).AsFloat()); }
}  // namespace

void TFormClassifica::MostraPunti() {
    db::Query &q = DM_class->Q_classif;
    Righe(q, [&](int r, QStringList c, bool dns, int id) {
        c << (dns ? QStringLiteral("DNS") : QString::number(q.FieldByName(QStringLiteral("punti")).AsInteger()));
        Riga(r, c, false, id);
    });
}

// DNS wins over the numbers. A dash needs both laps and time at zero; a driver with no laps but a
// time still shows "0 - " and that time.
void TFormClassifica::MostraGiriTempo() {
    db::Query &q = DM_class->Q_classif;
    Righe(q, [&](int r, QStringList c, bool dns, int id) {
        const int giri = q.FieldByName(QStringLiteral("giri")).AsInteger();
        const int64_t t = TempoMs(q);
        c << (dns ? QStringLiteral("DNS")
                  : giri == 0 && t == 0 ? QStringLiteral("-")
                                        : QString::number(giri) + QStringLiteral(" - ") + FormattaTempoMs(true, FromMs(t)));
        Riga(r, c, false, id);
    });
}

// Fills two cells, laps in column 3 and time in column 4, tested separately: DNS replaces the laps
// alone, and the time becomes a dash when it equals kNessunGiro.
void TFormClassifica::MostraGiroMigliore() {
    db::Query &q = DM_class->Q_classif;
    Righe(q, [&](int r, QStringList c, bool dns, int id) {
        const int giri = q.FieldByName(QStringLiteral("giri")).AsInteger();
        const int64_t t = TempoMs(q);
        c << (dns ? QStringLiteral("DNS") : giri == 0 ? QStringLiteral("-") : QString::number(giri));
        c << (t == kNessunGiro ? QStringLiteral("-") : FormattaTempoMs(false, FromMs(t)));
        Riga(r, c, false, id);
    });
}

// A time of kDueOre or more counts as no result and is shown as a dash. DNS is tested first, so it
// still appears with such a time.
void TFormClassifica::MostraTempo() {
    db::Query &q = DM_class->Q_classif;
    Righe(q, [&](int r, QStringList c, bool dns, int id) {
        const int64_t t = TempoMs(q);
        c << (dns ? QStringLiteral("DNS") : t >= kDueOre ? QStringLiteral("-") : FormattaTempoMs(false, FromMs(t)));
        Riga(r, c, false, id);
    });
}

// Recolours the grid from the current state. In group mode the two colours follow flag_ and hide
// the correction marks; outside it, rows marked "1" are orange. `off` allows for the group column,
// which moves the mark from column 5 to 6.
void TFormClassifica::Colora() {
    const int off = colonnaGruppi_ ? 1 : 0;
    for (int r = 0; r < STG_class->rowCount(); ++r) {
        QTableWidgetItem *corr = STG_class->item(r, 5 + off);
        QColor sfondo;
        if (modoGruppi_)
            sfondo = flag_.size() > static_cast<size_t>(r) && flag_[static_cast<size_t>(r)] == 1 ? kCielo : kVerde;
        else if (corr && corr->text() == QLatin1String("1"))
            sfondo = kArancio;
        // An invalid colour gives an empty brush, which is needed to remove the background left by
        // an earlier mode.
        for (int c = 0; c < STG_class->columnCount(); ++c)
            if (QTableWidgetItem *it = STG_class->item(r, c)) it->setBackground(sfondo.isValid() ? QBrush(sfondo) : QBrush());
    }
    STG_class->viewport()->update();
}

// Rebuilds the tree of practice runs with a node per category. For other race kinds the box is
// hidden. In single-run mode the tree is disabled but keeps its content.
void TFormClassifica::CaricaProve(int categoria) {
    if (finale != 2) {
        ADP_lista->hide();
        return;
    }
    if (soloManche_) {
        TRV_batt->setEnabled(false);
        return;
    }
    ADP_lista->show();
    Clessidra c;
    TRV_batt->setEnabled(true);
    // Changing flags or ticks makes the tree emit itemChanged, so this flag marks the changes that
    // do not come from the user.
    riempiendo_ = true;
    TRV_batt->clear();
    try {
        if (DM_class) {
            // A run is ticked when at least one of its results has flClass set, hence MAX. The
            // inner join drops heats without results, and the order by category is required by the
            // node test in the loop.
            const db::Result r = DM_class->Sessione().Execute(
                QStringLiteral("SELECT batt.cat, cat.descriz, gara.prova, MAX(gara.flClass) FROM batt\n"
                               "LEFT OUTER JOIN cat ON cat.num = batt.cat\n"
                               "JOIN gara ON gara.batteria = batt.num AND gara.finale = batt.finale\n"
                               "WHERE (batt.cat = :Pcat OR :Pcat = 0) AND batt.finale = :Pfinale AND gara.prova > 0\n"
                               "GROUP BY batt.cat, gara.prova ORDER BY batt.cat, gara.prova"),
                {{QStringLiteral("Pcat"), categoria}, {QStringLiteral("Pfinale"), 2}});
            QTreeWidgetItem *nodo = nullptr;
            int catNodo = INT32_MIN;
            for (const QVariantList &row : r.rows) {
                const int cat = row[0].toInt();
                const QString nome = row[1].toString().isEmpty() ? QStringLiteral("??") : row[1].toString();
                // A new node starts when the category changes. Without the sorting, a category
                // coming back later would get a second node.
                if (!nodo || cat != catNodo) {
                    const QString testo = QStringLiteral("________") + Tx("categoria") + QLatin1Char(' ') + nome;
                    nodo = new QTreeWidgetItem(TRV_batt, {testo});
                    nodo->setToolTip(0, testo);
                    nodo->setData(0, Qt::UserRole, cat);
                    // Run numbers are above 0 by the query, so 0 here tells a category node from a
                    // run.
                    nodo->setData(0, Qt::UserRole + 1, 0);
                    nodo->setFlags(nodo->flags() | Qt::ItemIsUserCheckable);
                    nodo->setCheckState(0, Qt::Unchecked);
                    catNodo = cat;
                }
                const int prova = row[2].toInt();
                // Runs past the chosen number are left out: index 2 shows runs 1 to 3. The test
                // follows the node's creation, so a category with later runs only still appears,
                // without children.
                if (prova > CBX_nProve->currentIndex() + 1) continue;
                auto *f = new QTreeWidgetItem(nodo, {QStringLiteral("Run %1").arg(prova)});
                f->setData(0, Qt::UserRole, cat);
                f->setData(0, Qt::UserRole + 1, prova);
                f->setFlags(f->flags() | Qt::ItemIsUserCheckable);
                f->setCheckState(0, row[3].toInt() != 0 ? Qt::Checked : Qt::Unchecked);
            }
            TRV_batt->expandAll();
        }
    } catch (const db::DbError &e) {
        ShowError(Tx("MSG_err") + QLatin1Char('\n') + e.message(), Attenzione());
    }
    // Placed after the catch so that the flag is lowered after a database error too.
    riempiendo_ = false;
    LarghezzaProve();
}

// The runs tree wraps its texts at their blanks: it is kept as wide as its longest word needs
// with the node's indentation, tick box and margins, beside a vertical scroll bar.
void TFormClassifica::LarghezzaProve() {
    QStyleOptionViewItem o;
    o.initFrom(TRV_batt);
    o.widget = TRV_batt;
    const QFontMetrics fm(TRV_batt->font());
    int serve = 0;
    for (QTreeWidgetItemIterator it(TRV_batt); *it; ++it) {
        const QString testo = (*it)->text(0);
        int parola = 0;
        for (const QString &p : testo.split(QLatin1Char(' '), Qt::SkipEmptyParts)) parola = qMax(parola, fm.horizontalAdvance(p));
        const QModelIndex i = TRV_batt->indexFromItem(*it);
        // Taking the whole text's width from the hint leaves the tick box and margins, to which
        // the longest word is added: a hint of 150 with a text of 120 and a longest word of 70
        // gives 100.
        const int riga = TRV_batt->itemDelegateForIndex(i)->sizeHint(o, i).width() - fm.horizontalAdvance(testo) + parola;
        // The indentation counts once for the root decoration, if shown, and once per parent, so a
        // run under its category needs up to two steps.
        int livello = TRV_batt->rootIsDecorated() ? 1 : 0;
        for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent()) ++livello;
        serve = qMax(serve, riga + livello * TRV_batt->indentation());
    }
    TRV_batt->setMinimumWidth(serve + 2 * TRV_batt->frameWidth() + TRV_batt->verticalScrollBar()->sizeHint().width());
}

// Gives the id of the driver in the current row, or 0 when there is no row, no item or a blank
// cell. The callers take 0 as nobody selected. The id moves from column 6 to 7 while the group
// column is present.
int TFormClassifica::PilotaSelezionato() const {
    const int r = STG_class->currentRow();
    QTableWidgetItem *it = r >= 0 ? STG_class->item(r, 6 + (colonnaGruppi_ ? 1 : 0)) : nullptr;
    return it ? it->text().toInt() : 0;
}

// ---------------------------------------------------------------- commands

void TFormClassifica::ACT_stampaExecute() {
    // The number of runs keeps its sign, so the receiver can tell a single run from a count.
    const QString t = QStringLiteral("<categoria=\"%1\"><idcateg=%2><prove=%3><tipo=%4><finale=%5><valide=%6><giricons=%7>")
                          .arg(DBL_cat->currentText())
                          .arg(categ_)
                          .arg(ProveChiave())
                          .arg(tipo_)
                          .arg(finale)
                          .arg(valide_)
                          .arg(giriCons_);
    InviaA(Destinatario::Stampe, WM_STAMPA, 0, 4, t);
}

void TFormClassifica::ACT_esportaExecute() {
    const QString file = ChooseFile({FileChoice::Save, Tx("ACT_esporta"), QString(), QStringLiteral("CSV (*.csv)"), this});
    if (file.isEmpty()) return;
    QString errore;
    // The extension is added unless already there in either case: "heat.txt" becomes
    // "heat.txt.csv", while "heat.CSV" stays.
    if (!SalvaGrigliaCsv(STG_class, file.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? file : file + QStringLiteral(".csv"),
                         &errore)) {
        ShowError(errore);
        return;
    }
    ShowInfo(DataB ? DataB->Testo(QStringLiteral("FineOpe")) : QStringLiteral("Operazione eseguita!"));
}

void TFormClassifica::ACT_pubblicaExecute() {
    // The order differs from ChiaveClassifica: valid runs come first and the category last. All
    // are numbers, so a swap would compile unnoticed.
    if (DataB) DataB->AccodaWeb(QStringLiteral("classif"), valide_, ProveChiave(), finale, giriCons_, tipo_, categ_);
    ShowInfo(DataB ? DataB->Testo(QStringLiteral("FineOpe")) : QStringLiteral("Operazione eseguita!"));
}

void TFormClassifica::ACT_superpoleExecute() {
    if (!DM_class) return;
    // A heat of this category with nFinale -1 means that a superpole exists already, which changes
    // the question asked.
    const bool esiste = !DM_class->Sessione()
                             .Execute(QStringLiteral("SELECT 1 FROM batt WHERE cat = :Pcateg AND nFinale = :PnFinale LIMIT 1"),
                                      {{QStringLiteral("Pcateg"), categ_}, {QStringLiteral("PnFinale"), -1}})
                             .IsEmpty();
    if (ShowMessage({Tx(esiste ? "superpoleGia" : "superpole"), Attenzione(), MsgType::Question, MsgButtons::YesNo, mrNo}) != mrYes)
        return;
    if (AgganciClassifica().CreaSuperpole)
        AgganciClassifica().CreaSuperpole(ChiaveClassifica{categ_, finale, ProveChiave(), valide_, giriCons_, tipo_}, s_impo.xcSuperpole);
}

void TFormClassifica::ACT_finaliExecute() {
    if (AgganciClassifica().AutoFinali) AgganciClassifica().AutoFinali(categ_, tipo_, valide_, ProveChiave(), giriCons_);
}

void TFormClassifica::ACT_batterieExecute() {
    // Outside group mode the list is empty and the limit of 20 drivers is not checked. In group
    // mode one larger group stops the command before the choice is offered.
    const std::vector<int> gruppi = Gruppi();
    for (const int g : gruppi)
        if (g > 20) {
            ShowWarning(Tx("driverNoCnt").arg(g));
            return;
        }
    int opzione = 0;
    const int scelta = AgganciClassifica().SceltaBatt ? AgganciClassifica().SceltaBatt(opzione) : -1;
    // A negative choice, also used when no chooser is installed, ends the command. Choice 4 copies
    // heats and needs just the category; the others build them from the ranking and its groups.
    if (scelta < 0) return;
    if (scelta == 4) {
        if (AgganciClassifica().CopiaBatterie) AgganciClassifica().CopiaBatterie(categ_);
    } else if (AgganciClassifica().BatterieDaClassifica) {
        AgganciClassifica().BatterieDaClassifica(gruppi, s_impo.nPilotiGara, opzione, giriCons_, valide_, ProveChiave(), tipo_, scelta,
                                                 categ_);
    }
}

// Finds the run to correct for the selected driver and passes it to the correction hook. A penalty
// goes to the driver's run with the most points; the other command opens the driver's first result
// that already has a correction.
void TFormClassifica::Correggi(bool penalita) {
    // Taken before the possible recalculation, which refills the grid.
    const int id = PilotaSelezionato();
    if (id < 1 || !DM_class) return;
    db::Session &s = DM_class->Sessione();
    db::Result r;
    if (penalita) {
        // puntiABC must hold the ranking shown
        const ChiaveClassifica k{categ_, finale, ProveChiave(), valide_, giriCons_, tipo_};
        if (!DM_class->chiaveLavoro || !DM_class->chiaveLavoro->Uguale(k)) MostraClassifica(true);
        r = s.Execute(QStringLiteral("SELECT linkBatt.batteria, puntiABC.prova, linkBatt.finale FROM puntiABC\n"
                                     "JOIN linkBatt ON linkBatt.idPilota = puntiABC.nomeid\n"
                                     "WHERE puntiABC.nomeid = :Pidnome AND linkBatt.finale = :Pfinale\n"
                                     "ORDER BY puntiABC.nomeid, puntiABC.punti DESC LIMIT 1"),
                      {{QStringLiteral("Pidnome"), id}, {QStringLiteral("Pfinale"), finale}});
    } else {
        r = s.Execute(QStringLiteral("SELECT batteria, prova, finale FROM gara\n"
                                     "WHERE (corrGiri <> '' OR corrTempo <> '') AND nomeid = :Pidnome ORDER BY rowid LIMIT 1"),
                      {{QStringLiteral("Pidnome"), id}});
    }
    if (r.IsEmpty()) return;
    // The ranking is shown again only when the hook reports a change; false lets a stored ranking
    // be used if one is found.
    if (AgganciClassifica().Correggi &&
        AgganciClassifica().Correggi(r.rows[0][0].toInt(), r.rows[0][1].toInt(), r.rows[0][2].toInt(), id))
        MostraClassifica(false);
}

void TFormClassifica::ACT_penaltyExecute() { Correggi(true); }
void TFormClassifica::ACT_correggiExecute() { Correggi(false); }

void TFormClassifica::ACT_tempiExecute() {
    const int id = PilotaSelezionato();
    if (id <= 0 || !FormMain) return;
    TDatiMainBatt g;
    g.idPilota = id;
    FormMain->MostraPaginaPer(PAG_tempi, g);
}

// ---------------------------------------------------------------- heat groups

std::vector<int> TFormClassifica::Gruppi() const { return modoGruppi_ ? DimensioniGruppi(flag_) : std::vector<int>{}; }

// Shows the groups in flag_ as merged cells in an extra column 1, inserted the first time. Later
// columns then move by one, which Colora and PilotaSelezionato take into account through
// colonnaGruppi_.
void TFormClassifica::ApplicaGruppi() {
    if (modoGruppi_ && !colonnaGruppi_) {
        STG_class->insertColumn(1);
        STG_class->setHorizontalHeaderItem(1, new QTableWidgetItem);
        STG_class->setItemDelegateForColumn(1, new TestoVerticale(STG_class));
        STG_class->setColumnWidth(1, 20);
        colonnaGruppi_ = true;
        LarghezzaGriglia();
    }
    if (colonnaGruppi_) {
        STG_class->clearSpans();
        const std::vector<int> g = DimensioniGruppi(flag_);
        int r = 0;
        // Sizes 3 and 2 give cells starting at rows 0 and 3. Size texts from an earlier grouping
        // may remain in other rows, but the merged cells cover them. A group of one needs no span,
        // and Qt warns about single-cell spans.
        for (const int n : g) {
            auto *it = new QTableWidgetItem(QString::number(n));
            it->setTextAlignment(Qt::AlignCenter);
            it->setFont(FontGruppo());
            STG_class->setItem(r, 1, it);
            if (n > 1) STG_class->setSpan(r, 1, n, 1);
            r += n;
        }
    }
    Colora();
}

// Returns the grid to its normal columns and clears the flags, keeping their number. It does not
// recolour, so the callers run Colora afterwards.
void TFormClassifica::EsciGruppi() {
    if (colonnaGruppi_) {
        STG_class->clearSpans();
        // Delegates are bound to a column number and do not move with the columns: left in place,
        // this one would draw the next column's text sideways. The view does not own it, hence the
        // explicit delete.
        QAbstractItemDelegate *d = STG_class->itemDelegateForColumn(1);
        STG_class->setItemDelegateForColumn(1, nullptr);
        delete d;
        STG_class->removeColumn(1);
        colonnaGruppi_ = false;
        LarghezzaGriglia();
    }
    modoGruppi_ = trascinaGruppi_ = false;
    std::fill(flag_.begin(), flag_.end(), 0);
}

// The grid is rebuilt only when TrascinaGruppi reports a change.
void TFormClassifica::TrascinaA(int riga) {
    if (!trascinaGruppi_) return;
    if (TrascinaGruppi(flag_, riga)) ApplicaGruppi();
}

void TFormClassifica::ClickRiga(int riga) {
    if (!modoGruppi_) return;
    InvertiGruppo(flag_, riga);
    ApplicaGruppi();
}

// Escape leaves group mode with or without Ctrl; the arrows need Ctrl. Gruppi reads flag_, so a
// command started right after an arrow key already uses the moved cuts.
void TFormClassifica::TastoGruppi(int tasto, bool ctrl) {
    if (tasto == Qt::Key_Escape) {
        EsciGruppi();
        Colora();
        return;
    }
    if (!ctrl) return;
    if (tasto == Qt::Key_Up) SpostaTagliSu(flag_);
    if (tasto == Qt::Key_Down) SpostaTagliGiu(flag_);
    Colora();  // the merged cells keep the old groups until the next drag or click
}

}  // namespace corvane::manager
