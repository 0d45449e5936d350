// TFormClassifica: building, choices, showing and computing rankings.
#include "manager/rankings/forms/FormClassifica.h"

#include "manager/core/AlberoACapo.h"
#include "manager/core/BottoneComando.h"
#include "manager/core/db/DataB.h"
#include "manager/core/FormMain.h"
#include "manager/core/Frame.h"
#include "manager/rankings/Realtime.h"
#include "manager/rankings/forms/Agganci.h"
#include "manager/rankings/forms/Comuni.h"
#include "platform/Dialogs.h"
#include "platform/Lang.h"
#include "manager/core/db/Helper.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace corvane::manager {

// Set as the last step of the constructor and cleared by the destructor, so a non-null value means
// a page that is completely built.
TFormClassifica *FormClassifica = nullptr;

// The callbacks live in a function-local static, created at the first call, so they can be filled
// in before a page exists. Everyone gets the same object by reference.
TAgganciClassifica &AgganciClassifica() {
    static TAgganciClassifica a;
    return a;
}

namespace {

// The static letto makes AddFile run once, at the first lookup; later calls just return the loaded
// table.
LangTable &Testi() {
    static LangTable t(QStringLiteral("TFormClassifica"));
    static const bool letto = t.AddFile(QStringLiteral(":/lang/FormClassifica.lang"));
    (void)letto;
    return t;
}
QString Tx(const char *k) { return Testi().Text(QLatin1String(k)); }
// The dialog title has a fixed fallback because errors may have to be shown while DataB is null.
QString Attenzione() { return DataB ? DataB->Testo(QStringLiteral("attenzione")) : QStringLiteral("Attenzione!"); }

// The position in this array is the method number: it is the index in CBX_classifica, the value
// saved as classTipo and the number the tests on t compare with. Reordering the entries would
// change the meaning of saved settings and of those tests.
const char *const kMetodi[12] = {"met0", "met1", "met2", "met3", "met4", "met5", "met6", "met7", "met8", "met9", "met10", "met11"};
const int kPerMetodo[12] = {0, 0, 0, 1, 0, 0, 2, 1, 3, 0, 0, 0};  // grid filler: points, laps-time, best lap, consecutive

}  // namespace

// The order matters. Costruisci creates the lists, Riempi gives them entries, and
// LeggiImpostazioni checks the saved indexes against the number of entries, so with empty lists it
// would turn each one down. The last step then adjusts the other lists to the method just read.
TFormClassifica::TFormClassifica(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormClassifica"));
    Costruisci();
    Riempi();
    // FormCreate: the four lists from the settings, then the method-change handling
    LeggiImpostazioni();
    CBX_classificaChange(false);
    FormClassifica = this;
}

TFormClassifica::~TFormClassifica() {
    // The comparison keeps a page that is being destroyed from clearing the pointer to another one
    // that has since taken its place.
    if (FormClassifica == this) FormClassifica = nullptr;
}

void TFormClassifica::Costruisci() {
    LangTable &t = Testi();
    auto *lay = new QVBoxLayout(this);
    LMDPanelFill1 = new QLabel(this);
    LMDPanelFill1->setObjectName(QStringLiteral("LMDPanelFill1"));
    QFont f = LMDPanelFill1->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    LMDPanelFill1->setFont(f);
    lay->addWidget(LMDPanelFill1);

    // The choices in rows of label and list pairs, each list as wide as its longest entry.
    auto *scelte = new QGridLayout;
    // Puts the label in the given column and the list in the next one; larga is the number of grid
    // columns the list spans. The method list spans 3, so in row 2 it covers columns 1 to 3, and
    // column 4 takes the spare width.
    auto aggiungi = [&](QWidget *etichetta, QComboBox *lista, int riga, int colonna, int larga = 1) {
        lista->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        scelte->addWidget(etichetta, riga, colonna);
        scelte->addWidget(lista, riga, colonna + 1, 1, larga, Qt::AlignLeft);
    };
    auto etichetta = [&](const char *chiave, QComboBox *buddy) {
        auto *l = new QLabel(this);
        t.Bind(l, "text", QLatin1String(chiave));
        l->setBuddy(buddy);
        return l;
    };
    DBL_cat = new QComboBox(this);
    DBL_cat->setObjectName(QStringLiteral("DBL_cat"));
    // The right button is taken by eventFilter, which uses it to clear the chosen category.
    DBL_cat->setContextMenuPolicy(Qt::NoContextMenu);
    DBL_cat->installEventFilter(this);
    t.Bind(DBL_cat, "toolTip", QStringLiteral("hintCat"));
    LAB_dopo = new QPushButton(this);
    LAB_dopo->setObjectName(QStringLiteral("LAB_dopo"));
    LAB_dopo->setFlat(true);
    CBX_nProve = new QComboBox(this);
    CBX_nProve->setObjectName(QStringLiteral("CBX_nProve"));
    CBX_valide = new QComboBox(this);
    CBX_valide->setObjectName(QStringLiteral("CBX_valide"));
    CBX_classifica = new QComboBox(this);
    CBX_classifica->setObjectName(QStringLiteral("CBX_classifica"));
    CBX_giriCons = new QComboBox(this);
    CBX_giriCons->setObjectName(QStringLiteral("CBX_giriCons"));
    aggiungi(etichetta("LAB_cat", DBL_cat), DBL_cat, 0, 0);
    aggiungi(LAB_dopo, CBX_nProve, 0, 2);
    LAB_valide = etichetta("LAB_valide", CBX_valide);
    aggiungi(LAB_valide, CBX_valide, 1, 0);
    LAB_giriCons = etichetta("LAB_giriCons", CBX_giriCons);
    aggiungi(LAB_giriCons, CBX_giriCons, 1, 2);
    aggiungi(etichetta("LAB_classifica", CBX_classifica), CBX_classifica, 2, 0, 3);
    scelte->setColumnStretch(4, 1);
    lay->addLayout(scelte);

    PAN_punteggio = new QLabel(this);
    PAN_punteggio->setObjectName(QStringLiteral("PAN_punteggio"));
    PAN_punteggio->setTextFormat(Qt::RichText);
    PAN_punteggio->setWordWrap(true);
    lay->addWidget(PAN_punteggio);

    auto *centro = new QHBoxLayout;
    ADP_lista = new QGroupBox(this);
    ADP_lista->setObjectName(QStringLiteral("ADP_lista"));
    t.Bind(ADP_lista, "title", QStringLiteral("ADP_lista"));
    auto *al = new QVBoxLayout(ADP_lista);
    TRV_batt = new QTreeWidget(ADP_lista);
    TRV_batt->setObjectName(QStringLiteral("TRV_batt"));
    TRV_batt->setHeaderHidden(true);
    // the texts whole: wrapped at their blanks, the tree as wide as a word needs (LarghezzaProve)
    AlberoACapo(TRV_batt);
    al->addWidget(TRV_batt);
    centro->addWidget(ADP_lista);
    STG_class = new QTableWidget(this);
    STG_class->setObjectName(QStringLiteral("STG_class"));
    STG_class->setColumnCount(8);
    STG_class->setSelectionBehavior(QAbstractItemView::SelectRows);
    STG_class->setSelectionMode(QAbstractItemView::SingleSelection);
    STG_class->setEditTriggers(QAbstractItemView::NoEditTriggers);
    STG_class->setTabKeyNavigation(false);  // Tab leaves the ranking for the commands
    STG_class->setContextMenuPolicy(Qt::CustomContextMenu);
    STG_class->verticalHeader()->hide();
    STG_class->installEventFilter(this);
    // Mouse events of a table arrive at its viewports and not at the table itself, so the header
    // and the body each need the filter; the one on the table serves the keys.
    STG_class->horizontalHeader()->viewport()->installEventFilter(this);
    STG_class->viewport()->installEventFilter(this);
    centro->addWidget(STG_class, 1);
    lay->addLayout(centro, 1);

    // The action is taken as a reference to the pointer, so the member itself is set. The object
    // name doubles as the key of the text.
    auto azione = [&](QAction *&a, const char *nome) {
        a = new QAction(this);
        a->setObjectName(QLatin1String(nome));
        t.Bind(a, "text", QLatin1String(nome));
        addAction(a);
    };
    azione(ACT_finali, "ACT_finali");
    azione(ACT_batterie, "ACT_batterie");
    azione(ACT_stampa, "ACT_stampa");
    azione(ACT_penalty, "ACT_penalty");
    azione(ACT_correggi, "ACT_correggi");
    azione(ACT_tempi, "ACT_tempi");
    azione(ACT_superpole, "ACT_superpole");
    azione(ACT_esporta, "ACT_esporta");
    azione(ACT_pubblica, "ACT_pubblica");
    LMDPopupMenu1 = new QMenu(this);
    LMDPopupMenu1->setObjectName(QStringLiteral("LMDPopupMenu1"));
    t.Bind(LMDPopupMenu1, "title", QStringLiteral("LMDPopupMenu1"));
    LMDPopupMenu1->addActions({ACT_penalty, ACT_correggi, ACT_tempi});

    // command panel: moved into the frame's "Comandi" section while the page is shown
    PAN_comandi = new QWidget(this);
    PAN_comandi->setObjectName(QStringLiteral("PAN_comandi"));
    auto *cl = LayoutComandi(PAN_comandi);
    BUT_classifica = new QPushButton(PAN_comandi);
    BUT_classifica->setObjectName(QStringLiteral("BUT_classifica"));
    t.Bind(BUT_classifica, "text", QStringLiteral("BUT_classifica"));
    cl->addWidget(BUT_classifica);
    BUT_crea = new QPushButton(PAN_comandi);
    BUT_crea->setObjectName(QStringLiteral("BUT_crea"));
    cl->addWidget(BUT_crea);
    // Each button mirrors one action: mid(4) drops "ACT_", so ACT_stampa gives BUT_stampa. Since
    // the changed signal copies text and state, the rest of the class enables or disables just the
    // action and the button follows.
    for (QAction *a : {ACT_stampa, ACT_superpole, ACT_esporta, ACT_pubblica}) {
        auto *b = new QPushButton(PAN_comandi);
        b->setObjectName(QStringLiteral("BUT_") + a->objectName().mid(4));
        b->setText(a->text());
        b->setEnabled(a->isEnabled());
        connect(a, &QAction::changed, b, [a, b] {
            b->setText(a->text());
            b->setEnabled(a->isEnabled());
        });
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        cl->addWidget(b);
    }
    PAN_comandi->hide();

    // The lists are connected through activated, which Qt emits for a choice by the user and not
    // for setCurrentIndex. The methods below can therefore correct one list from another without
    // starting a new computation.
    connect(DBL_cat, qOverload<int>(&QComboBox::activated), this, [this] { DBL_catCloseUp(); });
    connect(LAB_dopo, &QPushButton::clicked, this, [this] { LAB_dopoClick(true); });
    connect(CBX_classifica, qOverload<int>(&QComboBox::activated), this, [this] { CBX_classificaChange(true); });
    connect(CBX_nProve, qOverload<int>(&QComboBox::activated), this, [this] { CBX_nProveChange(); });
    connect(CBX_valide, qOverload<int>(&QComboBox::activated), this, [this] {
        PulisciGriglia();
        ScriviIndice("classNValide", CBX_valide);
        MostraClassifica(false);
    });
    connect(CBX_giriCons, qOverload<int>(&QComboBox::activated), this, [this] {
        PulisciGriglia();
        ScriviIndice("classNGiriC", CBX_giriCons);
        MostraClassifica(false);
    });
    connect(BUT_classifica, &QPushButton::clicked, this, [this] { MostraClassifica(true); });
    // The action is looked up at the moment of the click, because it depends on finale, which can
    // differ from its value at building time.
    connect(BUT_crea, &QPushButton::clicked, this, [this] { AzioneCrea()->trigger(); });
    for (QAction *a : {ACT_batterie, ACT_finali})
        connect(a, &QAction::changed, this, [this, a] {
            if (a == AzioneCrea()) MostraCrea();
        });
    connect(ACT_stampa, &QAction::triggered, this, [this] { ACT_stampaExecute(); });
    connect(ACT_esporta, &QAction::triggered, this, [this] { ACT_esportaExecute(); });
    connect(ACT_pubblica, &QAction::triggered, this, [this] { ACT_pubblicaExecute(); });
    connect(ACT_superpole, &QAction::triggered, this, [this] { ACT_superpoleExecute(); });
    connect(ACT_finali, &QAction::triggered, this, [this] { ACT_finaliExecute(); });
    connect(ACT_batterie, &QAction::triggered, this, [this] { ACT_batterieExecute(); });
    connect(ACT_penalty, &QAction::triggered, this, [this] { ACT_penaltyExecute(); });
    connect(ACT_correggi, &QAction::triggered, this, [this] { ACT_correggiExecute(); });
    connect(ACT_tempi, &QAction::triggered, this, [this] { ACT_tempiExecute(); });
    connect(STG_class, &QTableWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // The row under the pointer is selected before the driver is looked up. Below the last row
        // rowAt gives -1 and the selection stays as it was.
        const int r = STG_class->rowAt(p.y());
        if (r >= 0) STG_class->selectRow(r);
        // ACT_correggi only for a driver with a corrected result
        bool corretto = false;
        const int id = PilotaSelezionato();
        if (id > 0 && DM_class) {
            // One matching row is enough, hence LIMIT 1. If the query fails the exception is
            // swallowed and corretto stays false, so the menu still opens with the correction
            // command disabled.
            try {
                corretto = !DM_class->Sessione()
                                .Execute(QStringLiteral("SELECT 1 FROM gara WHERE (corrGiri <> '' OR corrTempo <> '') AND nomeid = :Pidnome LIMIT 1"),
                                         {{QStringLiteral("Pidnome"), id}})
                                .IsEmpty();
            } catch (const std::exception &) {
            }
        }
        ACT_correggi->setEnabled(corretto);
        // For a table the position in this signal is relative to the viewport, so it is mapped
        // from there and not from the widget.
        LMDPopupMenu1->popup(STG_class->viewport()->mapToGlobal(p));
    });
    connect(TRV_batt, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *it, int) {
        // itemChanged also fires when code changes an item; riempiendo_ marks those changes so
        // that they are not written to the database.
        if (riempiendo_ || !DM_class) return;
        // The run number is stored in UserRole + 1 and the category in UserRole. An item without a
        // run number reads as 0 and is ignored.
        const int run = it->data(0, Qt::UserRole + 1).toInt();
        if (run == 0) return;
        const bool acceso = it->checkState(0) == Qt::Checked;
        if (!acceso) {
            // the last ticked run of a category stays ticked
            bool altro = false;
            // Looks for another ticked run under the same parent. With two runs ticked the first
            // can be cleared; clearing the second finds no other, so it is ticked again and
            // nothing is written.
            QTreeWidgetItem *padre = it->parent();
            for (int i = 0; padre && i < padre->childCount(); ++i)
                if (padre->child(i) != it && padre->child(i)->checkState(0) == Qt::Checked) altro = true;
            if (!altro) {
                // setCheckState emits itemChanged at once and re-enters this handler; the flag
                // makes that inner call return immediately.
                riempiendo_ = true;
                it->setCheckState(0, Qt::Checked);
                riempiendo_ = false;
                return;
            }
        }
        try {
            // Sets the flag on the results of this run for the heats of the item's category.
            // Category 0 satisfies the second half of the OR, so it takes the heats of every
            // category.
            DM_class->Sessione().Execute(
                QStringLiteral("UPDATE gara SET flClass = :PflClass WHERE finale = :Pfinale AND prova = :Pprova AND batteria IN\n"
                               "(SELECT num FROM batt WHERE finale = :Pfinale AND (cat = :Pcat OR :Pcat = 0))"),
                {{QStringLiteral("PflClass"), acceso},
                 {QStringLiteral("Pfinale"), 2},
                 {QStringLiteral("Pprova"), run},
                 {QStringLiteral("Pcat"), it->data(0, Qt::UserRole).toInt()}});
        } catch (const db::DbError &e) {
            ShowError(Tx("MSG_err") + QLatin1Char('\n') + e.message(), Attenzione());
        }
        // The grid no longer matches the ticks, so it is emptied. It is not recomputed here, and
        // it is emptied after a failed update too.
        PulisciGriglia();
    });
    Testi().OnRetext(this, [this] { Riempi(); });
}

// Texts of the lists and headings (again after a language switch).
void TFormClassifica::Riempi() {
    EsciGruppi();  // the headings below are those of the grid without the group column
    // Replaces the entries but keeps the position, with signals blocked so that the rebuild is not
    // taken for a change. On the first call the index is -1 and stays so until the settings are
    // read.
    const auto testi = [](QComboBox *c, const QStringList &l) {
        const int i = c->currentIndex();
        const QSignalBlocker b(c);
        c->clear();
        c->addItems(l);
        c->setCurrentIndex(i);
    };
    QStringList prove;
    // Indexes 0 to 8 stand for 1 to 9 runs and index 9 for all of them; the tests for 9 elsewhere
    // rely on this layout.
    for (int i = 1; i <= 9; ++i) prove << Tx("manche").arg(i);
    prove << Tx("nProveTutte");
    testi(CBX_nProve, prove);
    QStringList valide{Tx("valide1")};
    for (int i = 2; i <= 6; ++i) valide << Tx("valideN").arg(i);
    testi(CBX_valide, valide);
    QStringList metodi;
    for (const char *k : kMetodi) metodi << Tx(k);
    testi(CBX_classifica, metodi);
    QStringList giri{Tx("giri1")};
    for (int i = 2; i <= 6; ++i) giri << Tx("giriN").arg(i);
    testi(CBX_giriCons, giri);
    STG_class->setHorizontalHeaderLabels({Tx("posiz"), Tx("cognome"), Tx("nome"), QString(), Tx("tempo"), QString(), QString(), QString()});
    // Must come after the heading labels, which leave column 3 blank: this call writes the heading
    // that suits the method. It also empties the grid, so a language switch drops the ranking on
    // show.
    CBX_classificaChange(false);
    LMDPanelFill1->setText(Tx(finale == 2 ? "libere" : "batterie"));
    LAB_dopo->setText(Tx(soloManche_ ? "classSolo" : "classDopo"));
    LAB_dopo->setToolTip(Tx(soloManche_ ? "calcoSolo" : "calcoFino"));
    MostraCrea();
}

// The grid keeps room for its shown columns; the practice runs panel takes what is left.
void TFormClassifica::LarghezzaGriglia() {
    // The scroll bar is counted even while it is not visible, so its appearance does not cover a
    // column. With the widths set in showEvent, columns 0 to 3 need 48+120+120+100 = 388 pixels
    // plus frame and bar; a shown column 4 adds 80.
    int w = 2 * STG_class->frameWidth() + STG_class->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < STG_class->columnCount(); ++c)
        if (!STG_class->isColumnHidden(c)) w += STG_class->columnWidth(c);
    STG_class->setMinimumWidth(w);
}

// With finale at 2 the next step is creating the heats, otherwise the finals.
QAction *TFormClassifica::AzioneCrea() const { return finale == 2 ? ACT_batterie : ACT_finali; }

// BUT_crea shows the text and the state of the action it runs.
void TFormClassifica::MostraCrea() {
    QAction *a = AzioneCrea();
    BUT_crea->setText(a->text());
    BUT_crea->setEnabled(a->isEnabled());
}

void TFormClassifica::LeggiImpostazioni() {
    // A missing, non-numeric or out-of-range value falls back to the first entry. CBX_nProve has
    // 10 entries, so a saved "9" is accepted and "10" becomes 0.
    const auto leggi = [](const char *chiave, QComboBox *c) {
        int i = 0;
        if (DataB) {
            bool ok = false;
            i = DataB->LeggiImpo(QLatin1String(chiave), QStringLiteral("0")).trimmed().toInt(&ok);
            if (!ok || i < 0 || i >= c->count()) i = 0;
        }
        c->setCurrentIndex(i);
    };
    leggi("classNValide", CBX_valide);
    leggi("classNProve", CBX_nProve);
    leggi("classNGiriC", CBX_giriCons);
    leggi("classTipo", CBX_classifica);
}

// Saves the position and not the text, so the setting stays valid after a language switch.
void TFormClassifica::ScriviIndice(const char *chiave, QComboBox *c) {
    if (DataB) DataB->ScriviImpo(QLatin1String(chiave), QString::number(c->currentIndex()));
}

// Gives -1 when no category is chosen, which keeps that case apart from a category number of 0.
int TFormClassifica::Categoria() const { return DBL_cat->currentIndex() < 0 ? -1 : DBL_cat->currentData().toInt(); }

void TFormClassifica::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Created at the first show with a data module present. WndProc may already have created the
    // same object for live rankings, which is why inRealtime is set back here.
    if (calc_ == nullptr && DM_class) calc_ = std::make_unique<TCalcoloClassifica>(DM_class->Sessione(), *DM_class);
    if (calc_) {
        calc_->inRealtime = false;
        calc_->ImpostaProgresso = [](int p, int m) {
            if (FormMain) FormMain->ImpostaProgresso(p, m);
        };
    }
    if (FormMain) FormMain->ImpostaProgresso(0, 0);
    BUT_classifica->setEnabled(false);
    ADP_lista->setVisible(finale == 2);
    LMDPanelFill1->setText(Tx(finale == 2 ? "libere" : "batterie"));
    // The category list is refilled further down, so the runs are loaded with -1, the value
    // Categoria gives for no choice.
    if (finale == 2) CaricaProve(-1);
    // Starts from columns 0 to 4 visible; CBX_classificaChange at the end hides column 4 again
    // unless the method needs it.
    for (int c = 0; c < 8; ++c) STG_class->setColumnHidden(c, c >= 5);
    const int larg[5] = {48, 120, 120, 100, 80};
    for (int c = 0; c < 5; ++c) STG_class->setColumnWidth(c, larg[c]);
    LarghezzaGriglia();
    PulisciGriglia();
    RiempiCategorie(DBL_cat);
    const QString set = DM_class ? DM_class->CaricaPunti() : QStringLiteral(" ");
    PAN_punteggio->setText(TestoPunteggio(Tx("msgPunti"), set));
    for (QAction *a : {ACT_stampa, ACT_finali, ACT_batterie, ACT_superpole, ACT_esporta, ACT_pubblica}) a->setEnabled(false);
    MostraCrea();
    // Resets soloManche_ before the method rules are applied, because CBX_classificaChange reads
    // it to decide whether CBX_valide is enabled.
    LAB_dopoClick(false);
    CBX_classificaChange(false);
}

void TFormClassifica::hideEvent(QHideEvent *e) {
    PulisciGriglia();
    DBL_cat->setEnabled(false);
    if (DM_class) DM_class->ChiudiTutto();
    QWidget::hideEvent(e);
}

// Brings the grid back to one blank row and disables the commands that need a ranking. Callers run
// it before a new computation, so old rows do not stand beside new choices.
void TFormClassifica::PulisciGriglia() {
    for (QAction *a : {ACT_stampa, ACT_finali, ACT_batterie, ACT_superpole, ACT_esporta, ACT_pubblica}) a->setEnabled(false);
    // Group mode is left before columnCount is read, so the blank row is made for the normal
    // columns.
    EsciGruppi();
    STG_class->clearSpans();
    STG_class->setRowCount(1);
    for (int c = 0; c < STG_class->columnCount(); ++c) STG_class->setItem(0, c, new QTableWidgetItem);
    // flag_ holds one entry per row, so it shrinks to a single 0 along with the grid.
    flag_.assign(1, 0);
    trascinaGruppi_ = modoGruppi_ = false;
    STG_class->viewport()->update();
}

void TFormClassifica::LAB_dopoClick(bool utente) {
    // A click toggles the mode; the call from showEvent passes false and returns to the default.
    soloManche_ = utente ? !soloManche_ : false;
    LAB_dopo->setText(Tx(soloManche_ ? "classSolo" : "classDopo"));
    LAB_dopo->setToolTip(Tx(soloManche_ ? "calcoSolo" : "calcoFino"));
    // An index of -1 in CBX_valide means the method does not use that choice, so the list stays
    // disabled even when soloManche_ is off.
    const bool valideSi = !soloManche_ && CBX_valide->currentIndex() >= 0;
    CBX_valide->setEnabled(valideSi);
    LAB_valide->setEnabled(valideSi);
    if (utente) {
        CaricaProve(Categoria());
        PulisciGriglia();
        MostraClassifica(false);
    }
}

// Applies the rules of the chosen method to the other lists, the headings and the points text.
// With utente false it neither saves the method nor computes, so it can be called while building,
// showing or changing language.
void TFormClassifica::CBX_classificaChange(bool utente) {
    const int t = CBX_classifica->currentIndex();
    CBX_classifica->setToolTip(CBX_classifica->currentText());
    PulisciGriglia();
    STG_class->setColumnHidden(4, true);
    if (utente) ScriviIndice("classTipo", CBX_classifica);
    const bool giriC = t == 8 || t == 9;
    CBX_giriCons->setEnabled(giriC);
    LAB_giriCons->setEnabled(giriC);
    // An index of -1 marks a choice the method does not use. Going from method 8 to 0 clears the
    // list, and going back selects the first entry, not the earlier one; the saved setting is not
    // touched here.
    if (!giriC)
        CBX_giriCons->setCurrentIndex(-1);
    else if (CBX_giriCons->currentIndex() < 0)
        CBX_giriCons->setCurrentIndex(0);
    const bool valideSi = !(t == 3 || t == 5 || t == 6 || t == 8);
    if (!valideSi)
        CBX_valide->setCurrentIndex(-1);
    else if (CBX_valide->currentIndex() < 0)
        CBX_valide->setCurrentIndex(0);
    CBX_valide->setEnabled(valideSi && !soloManche_);
    LAB_valide->setEnabled(valideSi && !soloManche_);
    // The entry for all runs is allowed for methods 3, 6 and 8. Going from method 6 to 0 with
    // index 9 selected therefore moves to index 8, nine runs.
    if (!(t == 3 || t == 6 || t == 8) && CBX_nProve->currentIndex() == 9) CBX_nProve->setCurrentIndex(8);
    ACT_penalty->setEnabled(t == 0 || t == 1);
    // qMax covers the first call from Riempi, when no method is selected and t is -1, which would
    // read before the start of the array.
    const char *testa = kPerMetodo[qMax(0, t)] == 2 ? "manche" : (t == 3 || t == 8) ? "tempo" : "totale";
    auto *h = new QTableWidgetItem(t == 6 ? Tx("mancheCol") : Tx(testa));
    STG_class->setHorizontalHeaderItem(3, h);
    if (t == 6) {
        STG_class->setColumnHidden(4, false);
        STG_class->setHorizontalHeaderItem(4, new QTableWidgetItem(Tx("tempo")));
    }
    PAN_punteggio->setVisible(t == 0 || t == 5 || t == 9 || t == 10 || t == 11);
    // Comes after the columns have been shown or hidden, since the minimum width is the sum of the
    // visible ones.
    LarghezzaGriglia();
    if (utente) MostraClassifica(false);
}

void TFormClassifica::CBX_nProveChange() {
    CaricaProve(Categoria());
    PulisciGriglia();
    const int t = CBX_classifica->currentIndex();
    if (CBX_nProve->currentIndex() == 9 && !(t == 3 || t == 6 || t == 8)) CBX_nProve->setCurrentIndex(8);
    if (t == 2) {
        // For method 2 the number of valid runs follows from the number of runs. Index 4 means
        // five runs, the table gives 3, and index 2 is selected; nine runs give 6, the last entry.
        static const int valide[9] = {1, 1, 2, 2, 3, 3, 4, 5, 6};
        const int n = qBound(0, CBX_nProve->currentIndex(), 8);
        CBX_valide->setCurrentIndex(valide[n] - 1);
        ScriviIndice("classNValide", CBX_valide);
    }
    // Saved after the correction above, so index 9 is not stored for a method that does not allow
    // it.
    ScriviIndice("classNProve", CBX_nProve);
    MostraClassifica(false);
}

void TFormClassifica::DBL_catCloseUp() {
    CaricaProve(Categoria());
    PulisciGriglia();
    MostraClassifica(false);
}

// Returns true for the right click on the category and for the group keys, which end here; for the
// other mouse events it handles it returns false, so Qt goes on with its normal processing.
bool TFormClassifica::eventFilter(QObject *o, QEvent *e) {
    // The filter is installed on DBL_cat before the table and the command panel are created, and
    // the tests below use the table.
    if (!STG_class || !PAN_comandi) return QWidget::eventFilter(o, e);  // still being built
    if (o == DBL_cat && e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::RightButton) {
        // setCurrentIndex does not emit activated, so the grid has to be emptied by hand.
        DBL_cat->setCurrentIndex(-1);
        PulisciGriglia();
        return true;
    }
    if (o == STG_class->horizontalHeader()->viewport() && e->type() == QEvent::MouseButtonPress) {
        // A press on the heading starts a drag only when finale is 2. The flags are zeroed just on
        // entering group mode; a later press in the same mode keeps the groups already set.
        trascinaGruppi_ = finale == 2;
        if (trascinaGruppi_ && !modoGruppi_) {
            std::fill(flag_.begin(), flag_.end(), 0);
            modoGruppi_ = true;
            ApplicaGruppi();
        }
        return false;
    }
    if ((o == STG_class->horizontalHeader()->viewport() || o == STG_class->viewport()) && e->type() == QEvent::MouseMove &&
        trascinaGruppi_) {
        // While the button is held the events keep going to the heading where it was pressed, so
        // the position is converted through global coordinates into those of the table body. Past
        // the last row rowAt gives -1 and nothing is extended.
        const QPoint p = STG_class->viewport()->mapFromGlobal(static_cast<QMouseEvent *>(e)->globalPosition().toPoint());
        const int r = STG_class->rowAt(p.y());
        // Rows are passed on counted from 1: the top row, index 0, goes as 1.
        if (r >= 0) TrascinaA(r + 1);
        return false;
    }
    // Ends the drag for a release on any filtered widget. A drag begun on the heading is also
    // released there, so it does not reach the row click below.
    if (e->type() == QEvent::MouseButtonRelease) trascinaGruppi_ = false;
    if (o == STG_class->viewport() && e->type() == QEvent::MouseButtonRelease && modoGruppi_) {
        const int r = STG_class->rowAt(static_cast<QMouseEvent *>(e)->position().toPoint().y());
        if (r >= 0) ClickRiga(r + 1);
        return false;
    }
    if (o == STG_class && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // These keys are consumed, so Ctrl with an arrow does not also move the selection in the
        // table.
        if (k->key() == Qt::Key_Escape || ((k->modifiers() & Qt::ControlModifier) && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down))) {
            TastoGruppi(k->key(), (k->modifiers() & Qt::ControlModifier) != 0);
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

intptr_t TFormClassifica::WndProc(const WinMessage &m) {
    if (m.msg != WM_CLASSIFICA_RT || !DM_class) return 0;
    // The pointer form of any_cast gives null for another type instead of throwing, so a message
    // with unexpected data is ignored.
    const auto *gara = std::any_cast<TDatiMainBatt>(&m.data);
    if (!gara) return 0;
    // A live message can arrive before the page has been shown for the first time, when showEvent
    // has not yet created the calculator.
    if (!calc_) calc_ = std::make_unique<TCalcoloClassifica>(DM_class->Sessione(), *DM_class);
    SceltaRealtime sc;
    sc.tipo = qMax(0, CBX_classifica->currentIndex());
    // Turns an index into a count: index 2 becomes 3, and the -1 of an unused list becomes 0. The
    // same holds for giriCons.
    sc.valide = CBX_valide->currentIndex() + 1;
    sc.giriCons = CBX_giriCons->currentIndex() + 1;
    sc.tutte = CBX_nProve->currentIndex() == 9;
    UsciteRealtime u;
    u.invia = [](const QStringList &righe) {
        // The callback is tested at each send, so live rankings are still computed when nobody has
        // registered to receive the lines.
        if (AgganciClassifica().InviaClassifica) AgganciClassifica().InviaClassifica(righe);
    };
    u.stampa = [](const TDatiMainBatt &g) { InviaA(Destinatario::Stampe, WM_STAMPA, 0, 3, g); };
    ClassificaRealtime(*calc_, *DM_class, DM_class->Sessione(), *gara, sc, u);
    soloManche_ = false;
    return 0;
}

}  // namespace corvane::manager
