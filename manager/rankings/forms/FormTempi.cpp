/*
 * Shows one driver's laps as a grid, a row per lap number and a column per run, and writes edited
 * lap times back to the database. CaricaPilota fills the grid for idNome and rebuilds colonne_,
 * the list that tells ModificaGiro which run a grid column stands for. Finding a driver and
 * stepping through the hits work by changing idNome and loading again. Two members keep the
 * table's signals in order: carica_ silences itemChanged while code writes cells, and prima_ holds
 * the current cell's text so that a refused edit can be put back.
 */
#include "manager/rankings/forms/FormTempi.h"

#include "manager/core/db/DataB.h"
#include "manager/rankings/TempiGiri.h"
#include "platform/db/WaitGate.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/Lang.h"
#include "manager/core/db/Helper.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <map>

namespace corvane::manager {

// Null until a form is constructed; the constructor sets it as its last step.
TFormTempi *FormTempi = nullptr;

namespace {

LangTable &Testi() {
    static LangTable t(QStringLiteral("TFormTempi"));
    // The static initialiser reads the language file once, on the first call. It comes after t
    // because AddFile needs the table to exist.
    static const bool letto = t.AddFile(QStringLiteral(":/lang/FormTempi.lang"));
    (void)letto;
    return t;
}
QString Tx(const char *k) { return Testi().Text(QLatin1String(k)); }

// Cell editor that limits typing to digits, dots and colons, 12 characters at most. The pattern
// accepts them in any order, so "1::." can be typed; TestoInTempoGiro in ModificaGiro decides
// whether the text is a lap time.
class EditoreGiro : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override {
        auto *e = new QLineEdit(parent);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.:]*")), e));
        e->setMaxLength(12);
        return e;
    }
};

// A zero time gives an empty cell. ModificaGiro refuses cells whose old text is empty, so such a
// lap cannot be edited in the grid.
QString TestoGiro(int64_t ms) { return ms == 0 ? QString() : FormattaTempoMs(false, FromMs(ms)); }

}  // namespace

TFormTempi::TFormTempi(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormTempi"));
    LangTable &t = Testi();
    auto *lay = new QVBoxLayout(this);
    auto *titolo = new QLabel(this);
    t.Bind(titolo, "text", QStringLiteral("LMDPanelFill1"));
    lay->addWidget(titolo);
    auto *info = new QHBoxLayout;
    // Adds a caption and its value label. The caption's text is bound to the language table; the
    // value label is handed back through v, to be filled by showEvent or CaricaPilota.
    auto etichetta = [&](const char *k, QLabel *&v) {
        auto *l = new QLabel(this);
        t.Bind(l, "text", QLatin1String(k));
        v = new QLabel(this);
        info->addWidget(l);
        info->addWidget(v);
    };
    etichetta("LMDSimpleLabel5", LAB_pilota);
    etichetta("LMDSimpleLabel1", LAB_best);
    etichetta("LMDSimpleLabel2", LAB_eventi);
    info->addStretch();
    lay->addLayout(info);
    STG_tempi = new QTableWidget(2, 1, this);
    STG_tempi->setObjectName(QStringLiteral("STG_tempi"));
    STG_tempi->verticalHeader()->hide();
    STG_tempi->horizontalHeader()->setMinimumHeight(48);
    STG_tempi->setColumnWidth(0, 60);
    STG_tempi->setItemDelegate(new EditoreGiro(STG_tempi));
    STG_tempi->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With this policy the table's own action list is its context menu, which is why the actions
    // are added to STG_tempi as well as to the form.
    STG_tempi->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Tab leaves the grid, the arrows move between laps: Tab reaches the commands.
    STG_tempi->setTabKeyNavigation(false);
    lay->addWidget(STG_tempi, 1);
    auto azione = [&](QAction *&a, const char *k) {
        a = new QAction(this);
        a->setObjectName(QLatin1String(k));
        t.Bind(a, "text", QLatin1String(k));
        t.Bind(a, "toolTip", QLatin1String(k) + QStringLiteral("_hint"));
    };
    azione(ACT_trova, "ACT_trova");
    azione(ACT_next, "ACT_next");
    azione(ACT_abilita, "ACT_abilita");
    ACT_trova->setShortcut(QKeySequence::Find);
    ACT_next->setShortcut(QKeySequence::FindNext);
    auto *sep = new QAction(this);
    sep->setSeparator(true);
    STG_tempi->addActions({ACT_trova, ACT_next, sep, ACT_abilita});
    addActions({ACT_trova, ACT_next, ACT_abilita});
    // The header is a table item, not a widget, so this function writes its text: once now, and
    // again whenever OnRetext runs it.
    const auto intestazione = [this] {
        auto *h = new QTableWidgetItem(Tx("IDS01"));
        STG_tempi->setHorizontalHeaderItem(0, h);
    };
    intestazione();
    t.OnRetext(this, intestazione);
    connect(ACT_trova, &QAction::triggered, this, [this] { ACT_trovaExecute(); });
    connect(ACT_next, &QAction::triggered, this, [this] { ACT_nextExecute(); });
    connect(ACT_abilita, &QAction::triggered, this, [this] { ACT_abilitaExecute(); });
    // Remembers the text of a cell on arrival, before an edit can change it. A lap without an item
    // leaves prima_ empty, which makes ModificaGiro refuse the edit.
    connect(STG_tempi, &QTableWidget::currentCellChanged, this, [this](int r, int c) {
        QTableWidgetItem *it = STG_tempi->item(r, c);
        prima_ = it ? it->text() : QString();
    });
    connect(STG_tempi, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        // The table sends itemChanged for cells written by code too. Without this test, loading a
        // driver would pass each new cell to ModificaGiro as if the user had typed it.
        if (carica_) return;
        if (!ModificaGiro(it->row(), it->column(), it->text())) {
            // Putting the old text back sends itemChanged once more; the flag keeps that signal
            // from counting as another edit.
            carica_ = true;
            it->setText(prima_);
            carica_ = false;
        }
    });
    FormTempi = this;
}

void TFormTempi::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Each show starts locked: with modifica off, ModificaGiro refuses edits until ACT_abilita is
    // triggered again.
    modifica = false;
    ACT_abilita->setEnabled(true);
    ACT_next->setEnabled(false);
    // idNome has to be set before the form is shown for its laps to appear at once. With 0 the
    // grid is emptied down to the lap column and two blank rows.
    if (idNome) {
        CaricaPilota();
    } else {
        carica_ = true;
        STG_tempi->setRowCount(2);
        STG_tempi->setColumnCount(1);
        STG_tempi->clearContents();
        carica_ = false;
        LAB_pilota->clear();
        LAB_eventi->setText(QStringLiteral("-"));
        LAB_best->setText(QStringLiteral("-"));
    }
}

// Reads the driver, the best lap of each run and all laps, then walks the laps twice: once to size
// the grid, once to fill it. A DbError ends the load where it stands; the lines after the catch
// still run, so carica_ and the wait cursor are released.
void TFormTempi::CaricaPilota() {
    if (!DataB) return;
    db::Session &s = DataB->DBDatabase1();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    carica_ = true;
    // Negative means no best lap found yet, so the first one met is taken whatever its time.
    int64_t meglioTutti = -1;
    battMeglio = provaMeglio = finaleMeglio = -1;
    colonne_.clear();
    try {
        // The outer join keeps a driver without a category, shown with empty brackets. The laps
        // come from a separate query, so a driver whose pres is not true gets an empty label but
        // still has columns.
        const db::Result n = s.Execute(QStringLiteral("SELECT cat.descriz, nomi.cognome, nomi.nome FROM nomi\n"
                                                      "LEFT OUTER JOIN cat ON cat.num = nomi.cat WHERE nomi.idx = :Pidnome AND nomi.pres = true"),
                                       {{QStringLiteral("Pidnome"), idNome}});
        // All three texts go into one arg call, so a "%2" inside a name is not taken for a
        // placeholder.
        LAB_pilota->setText(n.IsEmpty() ? QString()
                                        : QStringLiteral(" [%1] %2 %3").arg(n.rows[0][0].toString(), n.rows[0][1].toString(), n.rows[0][2].toString()));
        std::map<std::tuple<int, int, int>, MeglioProva> meglio;
        for (const MeglioProva &m : MiglioriGiri(s, idNome, s_impo.primoMeglio)) meglio[{m.finale, m.batteria, m.prova}] = m;
        const db::Result g = s.Execute(QStringLiteral("SELECT giri.batteria, giri.prova, giri.finale, giri.nGiro, giri.tempo, batt.descriz FROM giri\n"
                                                      "LEFT OUTER JOIN batt ON batt.num = giri.batteria AND batt.finale = giri.finale\n"
                                                      "WHERE giri.idxPilota = :Pidnome ORDER BY giri.finale, giri.batteria, giri.prova, giri.nGiro"),
                                       {{QStringLiteral("Pidnome"), idNome}});
        int maxGiri = 0;
        std::vector<std::tuple<int, int, int>> corse;
        for (const QVariantList &row : g.rows) {
            maxGiri = std::max(maxGiri, row[3].toInt());
            const auto k = std::make_tuple(row[2].toInt(), row[0].toInt(), row[1].toInt());
            // The ORDER BY puts the laps of a run next to each other, so comparing with the last
            // entry is enough to count each run once. In another order a run would be counted, and
            // given a column, more than once.
            if (corse.empty() || corse.back() != k) corse.push_back(k);
        }
        STG_tempi->clearContents();
        // Keeps at least one row: no laps give 1, a longest run of 12 laps gives 12.
        STG_tempi->setRowCount(maxGiri + 1 > 1 ? maxGiri : 1);
        STG_tempi->setColumnCount(static_cast<int>(corse.size()) + 1);
        LAB_eventi->setText(QString::number(corse.size()));
        for (int r = 0; r < STG_tempi->rowCount(); ++r) {
            auto *it = new QTableWidgetItem(QString::number(r + 1));
            it->setFlags(it->flags() & ~Qt::ItemIsEditable);
            STG_tempi->setItem(r, 0, it);
        }
        int col = 0;
        std::tuple<int, int, int> prima{-1, -1, -1};
        for (const QVariantList &row : g.rows) {
            const auto k = std::make_tuple(row[2].toInt(), row[0].toInt(), row[1].toInt());
            if (k != prima) {
                prima = k;
                ++col;
                // The key is ordered finale, batteria, prova like the query, but Colonna begins
                // with batteria, hence the mixed indexes. The last value, nMeglio, stays 0 when
                // the run has no best lap, and the highlighting skips it.
                Colonna c{std::get<1>(k), std::get<2>(k), std::get<0>(k), 0};
                const auto m = meglio.find(k);
                if (m != meglio.end()) {
                    c.nMeglio = m->second.nGiro;
                    // The strict comparison lets the earlier run win a tie: bests of 21000, 20500
                    // and 20500 ms select the second run.
                    if (meglioTutti < 0 || m->second.tempo < meglioTutti) {
                        meglioTutti = m->second.tempo;
                        battMeglio = c.batteria;
                        provaMeglio = c.prova;
                        finaleMeglio = c.finale;
                    }
                }
                colonne_ << c;
                STG_tempi->setHorizontalHeaderItem(col, new QTableWidgetItem(QStringLiteral("%1\nrun: %2").arg(row[5].toString()).arg(c.prova)));
            }
            const int giro = row[3].toInt();
            // A lap number below 1 has no row, since lap 0 would land in row -1. The run has
            // already received its column by now.
            if (giro < 1) continue;
            // The tempo column holds a fraction of a day: a lap of 21500 ms is stored as about
            // 0.00024884, and ToMs rounds it back to whole milliseconds.
            auto *it = new QTableWidgetItem(TestoGiro(ToMs(row[4].toDouble())));
            STG_tempi->setItem(giro - 1, col, it);
        }
        // each run column as wide as its two-line title and its lap times
        for (int c = 1; c < STG_tempi->columnCount(); ++c) STG_tempi->resizeColumnToContents(c);
        // highlights: the best lap of each run bold, white on red in the run of the best lap of all
        for (int c = 1; c <= colonne_.size(); ++c) {
            const Colonna &k = colonne_[c - 1];
            if (k.nMeglio < 1) continue;
            // The best lap's cell may have no item, so it is tested before use.
            if (QTableWidgetItem *it = STG_tempi->item(k.nMeglio - 1, c)) {
                QFont f = it->font();
                f.setBold(true);
                it->setFont(f);
                if (k.batteria == battMeglio && k.prova == provaMeglio && k.finale == finaleMeglio) {
                    it->setBackground(Qt::red);
                    it->setForeground(Qt::white);
                }
            }
        }
    } catch (const db::DbError &) {
    }
    LAB_best->setText(meglioTutti < 0 ? QStringLiteral("-") : FormattaTempoMs(false, FromMs(meglioTutti)));
    carica_ = false;
    QApplication::restoreOverrideCursor();
}

void TFormTempi::ACT_trovaExecute() {
    QString testo;
    if (!InputQuery(Tx("IDS02"), Tx("IDS03"), testo, this) || !DataB) return;
    // Splits at the first space: "Ros% Mar%" looks for a cognome like "ros%" and a nome like
    // "mar%", while "De Rossi Mario" gives "de" and "rossi mario".
    const int sp = testo.indexOf(QLatin1Char(' '));
    // the parts are compared with the lower-cased names as LIKE patterns
    const QString cognome = sp < 0 ? QString() : testo.left(sp).toLower();
    const QString nome = sp < 0 ? testo.toLower() : testo.mid(sp + 1).toLower();
    // Old hits are dropped before the query, so a failed query ends like a search without matches:
    // the message appears, and idNome and the grid stay on the driver already shown.
    trovati_.clear();
    trovato_ = 0;
    try {
        for (const QVariantList &row :
             DataB->DBDatabase1()
                 .Execute(QStringLiteral("SELECT idx FROM nomi WHERE LOWER(cognome) LIKE :Pcognome AND LOWER(nome) LIKE :Pnome ORDER BY idx"),
                          {{QStringLiteral("Pcognome"), cognome}, {QStringLiteral("Pnome"), nome}})
                 .rows)
            trovati_ << row[0].toInt();
    } catch (const db::DbError &) {
    }
    if (trovati_.isEmpty()) {
        ACT_next->setEnabled(false);
        ShowInfo(Tx("IDS_04"));
        return;
    }
    ACT_next->setEnabled(trovati_.size() >= 2);
    idNome = trovati_.first();
    CaricaPilota();
}

void TFormTempi::ACT_nextExecute() {
    if (trovati_.size() < 2) return;
    // Wraps round: three hits are visited as 0, 1, 2, 0.
    trovato_ = (trovato_ + 1) % static_cast<int>(trovati_.size());
    idNome = trovati_[trovato_];
    CaricaPilota();
}

// Editing needs both settings: the triggers let the grid open an editor, and modifica lets
// ModificaGiro accept the result.
void TFormTempi::ACT_abilitaExecute() {
    modifica = true;
    ACT_abilita->setEnabled(false);
    STG_tempi->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
}

// Stores one edited lap, and the run's best in gara when the edit can affect it, inside one
// transaction. The lap-number column, cells that were empty and text that does not parse are
// refused; on false the itemChanged handler restores the old text.
bool TFormTempi::ModificaGiro(int riga, int colonna, const QString &testo) {
    if (!modifica || colonna < 1 || colonna > colonne_.size() || prima_.isEmpty() || testo.isEmpty() || !DataB) return false;
    // Copied because a reload clears colonne_, while k is needed through all the database calls
    // below.
    const Colonna k = colonne_[colonna - 1];
    const auto t = TestoInTempoGiro(testo);
    if (!t) return false;
    db::Session &s = DataB->DBDatabase1();
    try {
        // The run's best before the update. It stays 0 if the run has none, and then no new time
        // can pass as faster.
        int64_t meglio = 0;
        for (const MeglioProva &m : MiglioriGiri(s, idNome, s_impo.primoMeglio))
            if (m.batteria == k.batteria && m.prova == k.prova && m.finale == k.finale) meglio = m.tempo;
        db::Transaction tr(s);
        s.Execute(QStringLiteral("UPDATE giri SET tempo = :Ptempo WHERE batteria = :Pbatteria AND prova = :Pprova AND finale = :Pfinale\n"
                                 "AND idxPilota = :Pidnome AND nGiro = :PnGiro"),
                  {{QStringLiteral("Ptempo"), FromMs(*t)}, {QStringLiteral("Pbatteria"), k.batteria}, {QStringLiteral("Pprova"), k.prova},
                   {QStringLiteral("Pfinale"), k.finale}, {QStringLiteral("Pidnome"), idNome}, {QStringLiteral("PnGiro"), riga + 1}});
        bool ricarica = false;
        // Two edits can move the best. With a best of 21000 ms on lap 5, changing lap 5 to 23000
        // may hand it to another lap, and changing lap 3 to 20500 beats it. A zero time does not
        // count as faster.
        if (riga + 1 == k.nMeglio || (*t > 0 && *t < meglio)) {
            // Asked again after the UPDATE, on the same session, so that the new lap time takes
            // part in the choice.
            for (const MeglioProva &m : MiglioriGiri(s, idNome, s_impo.primoMeglio))
                if (m.batteria == k.batteria && m.prova == k.prova && m.finale == k.finale) {
                    s.Execute(QStringLiteral("UPDATE gara SET tMeglio = :Ptempo, nMeglio = :PnMeglio\n"
                                             "WHERE batteria = :Pbatteria AND prova = :Pprova AND finale = :Pfinale AND nomeid = :Pidnome"),
                              {{QStringLiteral("Ptempo"), FromMs(m.tempo)}, {QStringLiteral("PnMeglio"), m.nGiro},
                               {QStringLiteral("Pbatteria"), k.batteria}, {QStringLiteral("Pprova"), k.prova},
                               {QStringLiteral("Pfinale"), k.finale}, {QStringLiteral("Pidnome"), idNome}});
                    ricarica = true;
                }
        }
        tr.Commit();
        // Comes after Commit, so an update that throws does not get this far.
        DataB->AccodaWeb(QStringLiteral("gara"), k.batteria, k.prova, k.finale, 0, 0, 0);
        carica_ = true;
        // Replaces what was typed with the standard lap format. prima_ has to follow: the current
        // cell has not changed, so no signal will refresh it before the next edit.
        if (QTableWidgetItem *it = STG_tempi->item(riga, colonna)) it->setText(TestoGiro(*t));
        carica_ = false;
        prima_ = TestoGiro(*t);
        // The highlights and the overall best may now belong to another lap or run, so the whole
        // grid is rebuilt.
        if (ricarica) db::RunAfterWait(this, [this] { CaricaPilota(); });
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

}  // namespace corvane::manager
