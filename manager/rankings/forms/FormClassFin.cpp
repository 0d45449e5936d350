/*
 * Shows the ranking of the finals: category, method, number of runs counted and the rain option
 * are chosen by the user, and the result fills a grid that can be printed, exported as CSV or
 * published. Choosing a category settles which methods are enabled, and each later choice clears
 * the grid and computes again through ACT_classificaExecute. That method hands the choices to the
 * calculator, reads the rows back from the shared statement Q_classif of DM_class, and keeps
 * category, count and method in fields that printing and publishing reuse.
 */
#include "manager/rankings/forms/FormClassFin.h"

#include "manager/core/BottoneComando.h"
#include "manager/core/db/DataB.h"
#include "manager/core/FormMain.h"
#include "manager/core/Frame.h"
#include "manager/rankings/forms/Comuni.h"
#include "platform/Dialogs.h"
#include "platform/Lang.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>

namespace corvane::manager {

TFormClassFin *FormClassFin = nullptr;

namespace {
LangTable &Testi() {
    static LangTable t(QStringLiteral("TFormClassFin"));
    static const bool letto = t.AddFile(QStringLiteral(":/lang/FormClassFin.lang"));
    (void)letto;
    return t;
}
QString Tx(const char *k) { return Testi().Text(QLatin1String(k)); }
}  // namespace

bool SalvaGrigliaCsv(QTableWidget *g, const QString &file, QString *errore) {
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // export leaves an earlier file of that name untouched.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (errore) *errore = f.errorString();
        return false;
    }
    QTextStream out(&f);
    // A field with a comma, a quote or a line break is put in quotes with its own quotes doubled:
    // 5" disc becomes "5"" disc".
    const auto cella = [](QString s) {
        if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')))
            s = QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        return s;
    };
    QStringList testa;
    // A missing header or cell is written as an empty field, so every line keeps the same number
    // of columns.
    for (int c = 0; c < g->columnCount(); ++c) testa << cella(g->horizontalHeaderItem(c) ? g->horizontalHeaderItem(c)->text() : QString());
    out << testa.join(QLatin1Char(',')) << '\n';
    for (int r = 0; r < g->rowCount(); ++r) {
        QStringList riga;
        for (int c = 0; c < g->columnCount(); ++c) riga << cella(g->item(r, c) ? g->item(r, c)->text() : QString());
        out << riga.join(QLatin1Char(',')) << '\n';
    }
    // The stream buffers its text, which must reach the file before commit closes it.
    out.flush();
    if (!f.commit()) {
        if (errore) *errore = f.errorString();
        return false;
    }
    return true;
}

TFormClassFin::TFormClassFin(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormClassFin"));
    LangTable &t = Testi();
    t.Bind(this, "windowTitle", QStringLiteral("Caption"));
    auto *lay = new QVBoxLayout(this);
    LMDPanelFill2 = new QLabel(this);
    t.Bind(LMDPanelFill2, "text", QStringLiteral("LMDPanelFill2"));
    lay->addWidget(LMDPanelFill2);
    // Two rows of label and list pairs, each list as wide as its longest entry.
    auto *scelte = new QGridLayout;
    auto etichetta = [&](const char *k, QComboBox *w, int riga, int colonna) {
        auto *l = new QLabel(this);
        t.Bind(l, "text", QLatin1String(k));
        l->setBuddy(w);
        w->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        scelte->addWidget(l, riga, colonna);
        scelte->addWidget(w, riga, colonna + 1, Qt::AlignLeft);
        return l;
    };
    DBL_cat = new QComboBox(this);
    DBL_cat->setObjectName(QStringLiteral("DBL_cat"));
    t.Bind(DBL_cat, "toolTip", QStringLiteral("hintCat"));
    etichetta("Label7", DBL_cat, 0, 0);
    CBX_classifica = new QComboBox(this);
    CBX_classifica->setObjectName(QStringLiteral("CBX_classifica"));
    etichetta("LAB_classifica", CBX_classifica, 0, 2);
    CBX_valide = new QComboBox(this);
    CBX_valide->setObjectName(QStringLiteral("CBX_valide"));
    LAB_valide = etichetta("LAB_valide", CBX_valide, 1, 0);
    CHB_rain = new QCheckBox(this);
    t.Bind(CHB_rain, "text", QStringLiteral("CHB_rain"));
    scelte->addWidget(CHB_rain, 1, 2, 1, 2);
    scelte->setColumnStretch(4, 1);
    lay->addLayout(scelte);
    PAN_punteggio = new QLabel(this);
    PAN_punteggio->setTextFormat(Qt::RichText);
    PAN_punteggio->setWordWrap(true);
    lay->addWidget(PAN_punteggio);
    STG_class = new QTableWidget(1, 4, this);
    STG_class->setObjectName(QStringLiteral("STG_class"));
    STG_class->verticalHeader()->hide();
    STG_class->setEditTriggers(QAbstractItemView::NoEditTriggers);
    STG_class->setTabKeyNavigation(false);  // Tab leaves the ranking for the commands
    STG_class->setSelectionBehavior(QAbstractItemView::SelectRows);
    lay->addWidget(STG_class, 1);
    PAN_comandi = new QWidget(this);
    PAN_comandi->setObjectName(QStringLiteral("PAN_comandi"));
    auto *cl = LayoutComandi(PAN_comandi);
    // Makes an action and a button that mirrors its text and enabled state. The button is named by
    // dropping the four characters of ACT_, so ACT_stampa gives BUT_stampa.
    auto azione = [&](QAction *&a, const char *nome) {
        a = new QAction(this);
        a->setObjectName(QLatin1String(nome));
        t.Bind(a, "text", QLatin1String(nome));
        addAction(a);
        auto *b = new QPushButton(PAN_comandi);
        b->setObjectName(QStringLiteral("BUT_") + QLatin1String(nome).mid(4));
        connect(a, &QAction::changed, b, [a, b] {
            b->setText(a->text());
            b->setEnabled(a->isEnabled());
        });
        b->setText(a->text());
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        cl->addWidget(b);
    };
    azione(ACT_classifica, "ACT_classifica");
    azione(ACT_stampa, "ACT_stampa");
    azione(ACT_esporta, "ACT_esporta");
    azione(ACT_pubblica, "ACT_pubblica");
    PAN_comandi->hide();
    DBL_cat->installEventFilter(this);
    Riempi();
    t.OnRetext(this, [this] { Riempi(); });

    // The activated signal comes only from a choice by the user, so the setCurrentIndex calls
    // elsewhere in this class start no calculation.
    connect(DBL_cat, qOverload<int>(&QComboBox::activated), this, [this] {
        PulisciGriglia();
        AbilitaMetodi();
        ACT_classificaExecute();
    });
    connect(CBX_classifica, qOverload<int>(&QComboBox::activated), this, [this] { SceltaMetodo(); });
    connect(CBX_valide, qOverload<int>(&QComboBox::activated), this, [this] {
        PulisciGriglia();
        ACT_classificaExecute();
    });
    connect(CHB_rain, &QCheckBox::clicked, this, [this] {
        // The rain option belongs to method 0; with another method, or none, the tick is taken
        // back at once.
        if (CBX_classifica->currentIndex() != 0) CHB_rain->setChecked(false);
        PulisciGriglia();
        ACT_classificaExecute();
    });
    connect(ACT_classifica, &QAction::triggered, this, [this] { ACT_classificaExecute(); });
    connect(ACT_stampa, &QAction::triggered, this, [this] { ACT_stampaExecute(); });
    connect(ACT_esporta, &QAction::triggered, this, [this] { ACT_esportaExecute(); });
    connect(ACT_pubblica, &QAction::triggered, this, [this] { ACT_pubblicaExecute(); });
    FormClassFin = this;
}

void TFormClassFin::Riempi() {
    // Clearing a list drops its items together with their enabled flags, so the flags and the
    // current index are saved first and put back by position. The blocker keeps listeners from
    // seeing the index jump in between.
    const auto testi = [](QComboBox *c, const QStringList &l) {
        const int i = c->currentIndex();
        const QSignalBlocker b(c);
        QList<bool> on;
        for (int k = 0; k < c->count(); ++k)
            if (auto *m = qobject_cast<QStandardItemModel *>(c->model())) on << m->item(k)->isEnabled();
        c->clear();
        c->addItems(l);
        if (auto *m = qobject_cast<QStandardItemModel *>(c->model()))
            for (int k = 0; k < on.size() && k < c->count(); ++k) m->item(k)->setEnabled(on[k]);
        c->setCurrentIndex(i);
    };
    testi(CBX_classifica, {Tx("met0"), Tx("met1"), Tx("met2"), Tx("met3")});
    for (int k = 0; k < 4; ++k) CBX_classifica->setItemData(k, Tx(QStringLiteral("note%1").arg(k).toLatin1().constData()), Qt::ToolTipRole);
    QStringList v{Tx("valide1")};
    for (int i = 2; i <= 6; ++i) v << Tx("valideN").arg(i);
    testi(CBX_valide, v);
    // tipo_ is the method last computed, so the fourth heading fits the rows in the grid and not
    // the entry chosen in the list.
    STG_class->setHorizontalHeaderLabels({Tx("posiz"), Tx("cognome"), Tx("nome"), Tx(tipo_ == 3 ? "giri" : "totale")});
}

// -1 means nothing chosen and must be told apart from 0, the entry for all categories.
int TFormClassFin::Categoria() const { return DBL_cat->currentIndex() < 0 ? -1 : DBL_cat->currentData().toInt(); }

bool TFormClassFin::MetodoAbilitato(int i) const {
    auto *m = qobject_cast<QStandardItemModel *>(CBX_classifica->model());
    return m && i >= 0 && i < CBX_classifica->count() && m->item(i)->isEnabled();
}

void TFormClassFin::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (!calc_ && DM_class) calc_ = std::make_unique<TCalcoloClassFin>(DM_class->Sessione(), *DM_class);
    const int larg[4] = {48, 120, 120, 80};
    for (int c = 0; c < 4; ++c) STG_class->setColumnWidth(c, larg[c]);
    RiempiCategorie(DBL_cat);
    CBX_classifica->setCurrentIndex(-1);
    const QString set = DM_class ? DM_class->CaricaPunti() : QStringLiteral(" ");
    // The label comes from the language table of the other ranking window; the fixed text stands
    // in when that table is not there.
    LangTable *fc = Lang().Table(QStringLiteral("TFormClassifica"));
    PAN_punteggio->setText(TestoPunteggio(fc ? fc->Text(QStringLiteral("msgPunti")) : QStringLiteral("Punteggio in uso"), set));
    PulisciGriglia();
    if (FormMain) FormMain->ImpostaProgresso(0, 0);
    if (CBX_valide->currentIndex() < 0) CBX_valide->setCurrentIndex(0);
    AbilitaMetodi();
    DBL_cat->setFocus();
}

void TFormClassFin::hideEvent(QHideEvent *e) {
    DBL_cat->setEnabled(false);
    // Q_classif is closed as well, so after this the ranking remains only in the grid until the
    // next calculation.
    if (DM_class) DM_class->ChiudiTutto();
    QWidget::hideEvent(e);
}

bool TFormClassFin::eventFilter(QObject *o, QEvent *e) {
    // A right click on the list clears the choice. setCurrentIndex raises no activated signal, so
    // the grid and the methods are refreshed here, and returning true keeps the event from the
    // list.
    if (o == DBL_cat && e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::RightButton) {
        DBL_cat->setCurrentIndex(-1);
        PulisciGriglia();
        AbilitaMetodi();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// One blank row remains, and the new items replace the old ones, which the table deletes. With no
// ranking shown there is nothing to print, export or publish, so those actions go off.
void TFormClassFin::PulisciGriglia() {
    STG_class->setRowCount(1);
    for (int c = 0; c < 4; ++c) STG_class->setItem(0, c, new QTableWidgetItem);
    for (QAction *a : {ACT_stampa, ACT_esporta, ACT_pubblica}) a->setEnabled(false);
}

void TFormClassFin::AbilitaMetodi() {
    auto *m = qobject_cast<QStandardItemModel *>(CBX_classifica->model());
    if (!m || !calc_) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // All methods go off first, so a database error in the query leaves none enabled.
    for (int k = 0; k < 4; ++k) m->item(k)->setEnabled(false);
    try {
        bool nessuna = false;
        const auto on = calc_->MetodiAbilitati(Categoria(), nessuna);
        for (int k = 0; k < 4; ++k) m->item(k)->setEnabled(on[static_cast<size_t>(k)]);
        if (nessuna) ShowInfo(Tx("noGareCrono"));
    } catch (const db::DbError &) {
    }
    // A method chosen for the previous category is dropped when the new one does not offer it.
    if (!MetodoAbilitato(CBX_classifica->currentIndex())) CBX_classifica->setCurrentIndex(-1);
    QApplication::restoreOverrideCursor();
}

void TFormClassFin::SceltaMetodo() {
    const int t = CBX_classifica->currentIndex();
    if (!MetodoAbilitato(t)) {
        CBX_classifica->setCurrentIndex(-1);
        return;
    }
    // Method 0 takes no count of valid runs: the list goes to -1, which ACT_classificaExecute
    // turns into valide_ 0. Choosing any other method starts at index 1, thus valide_ 2.
    const bool v = t != 0;
    CBX_valide->setEnabled(v);
    LAB_valide->setEnabled(v);
    if (!v)
        CBX_valide->setCurrentIndex(-1);
    else
        CBX_valide->setCurrentIndex(1);
    if (t != 0) CHB_rain->setChecked(false);
    PulisciGriglia();
    ACT_classificaExecute();
}

void TFormClassFin::ACT_classificaExecute() {
    const int t = CBX_classifica->currentIndex();
    // With no category or no enabled method nothing is computed; the handlers of the lists have
    // already cleared the grid, so it stays blank.
    if (Categoria() == -1 || !MetodoAbilitato(t) || !calc_ || !DM_class) return;
    categ_ = Categoria();
    valide_ = CBX_valide->currentIndex() + 1;
    tipo_ = t;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Clearing switches the three actions off, so they can be enabled only after it. Publishing
    // needs a single category, hence not 0.
    PulisciGriglia();
    ACT_stampa->setEnabled(true);
    ACT_esporta->setEnabled(true);
    ACT_pubblica->setEnabled(categ_ > 0);
    calc_->categ = categ_;
    calc_->valide = valide_;
    calc_->pioggia = CHB_rain->isChecked();
    calc_->ImpostaProgresso = [](int p, int m) {
        if (FormMain) FormMain->ImpostaProgresso(p, m);
    };
    const bool ok = calc_->Calcola(tipo_);
    STG_class->setHorizontalHeaderItem(3, new QTableWidgetItem(Tx(tipo_ == 3 ? "giri" : "totale")));
    db::Query &q = DM_class->Q_classif;
    const int n = ok && q.Active() ? q.RecordCount() : 0;
    STG_class->setRowCount(qMax(1, n));
    int r = 0;
    for (q.First(); ok && !q.Eof(); q.Next(), ++r) {
        // The place is counted here and not read, so it relies on the statement delivering the
        // rows in place order. Method 3 shows laps, the others points.
        const QStringList celle{QString::number(r + 1), q.FieldByName(QStringLiteral("cognome")).AsString(),
                                q.FieldByName(QStringLiteral("nome")).AsString(),
                                QString::number(q.FieldByName(tipo_ == 3 ? QStringLiteral("giri") : QStringLiteral("punti")).AsInteger())};
        for (int c = 0; c < 4; ++c) {
            auto *it = new QTableWidgetItem(celle[c]);
            if (c == 3) {
                it->setTextAlignment(Qt::AlignCenter);
                QFont f = it->font();
                f.setBold(true);
                it->setFont(f);
            }
            STG_class->setItem(r, c, it);
        }
    }
    QApplication::restoreOverrideCursor();
    if (FormMain) FormMain->ImpostaProgresso(0, 0);
}

void TFormClassFin::ACT_stampaExecute() {
    // The category name still comes from the list: a new choice there clears the grid and disables
    // printing, so the name matches categ_.
    const QString t = QStringLiteral("<categoria=%1><idcateg=%2><valide=%3><tipo=%4>").arg(DBL_cat->currentText()).arg(categ_).arg(valide_).arg(tipo_);
    InviaA(Destinatario::Stampe, WM_STAMPA, 0, 5, t);
}

void TFormClassFin::ACT_esportaExecute() {
    const QString file = ChooseFile({FileChoice::Save, Tx("ACT_esporta"), QString(), QStringLiteral("CSV (*.csv)"), this});
    if (file.isEmpty()) return;
    QString errore;
    // The extension is added unless the name already ends in it, in either case of letters: finale
    // becomes finale.csv, FINALE.CSV stays.
    if (!SalvaGrigliaCsv(STG_class, file.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? file : file + QStringLiteral(".csv"), &errore))
        ShowError(errore);
}

void TFormClassFin::ACT_pubblicaExecute() {
    if (DataB) DataB->AccodaWeb(QStringLiteral("classif"), valide_, 0, 1, 0, tipo_, categ_);
    ShowInfo(DataB ? DataB->Testo(QStringLiteral("FineOpe")) : QStringLiteral("Operazione eseguita!"));
}

}  // namespace corvane::manager
