/*
 * Runs the page that lists the drivers: a sortable grid, a panel of commands beside it, a context
 * menu, and a small table of category limits below. CreaLayout builds it all once, and FormShow
 * opens the tables each time the page appears. Commands act on the grid's current row, change the
 * data through dm_ and then call Aggiorna, which runs the query again in the order held in
 * ordine_, reloads the model and puts the cursor back on a driver. Aggiorna also rewrites the
 * status bar counts, which sets statoScritto_, the flag that lets later data or language changes
 * refresh the page. Changes to drivers and categories are also queued for the web through DataB,
 * which may be null.
 */
#include "manager/drivers/FormNomi.h"

#include "manager/core/BottoneComando.h"
#include "manager/core/db/DataB.h"
#include "manager/core/DatiMainBatt.h"
#include "manager/drivers/DM_nomi.h"
#include "manager/drivers/FormCategorie.h"
#include "manager/drivers/FormImpoNomi.h"
#include "manager/drivers/Testi.h"
#include "platform/Dialogs.h"
#include "platform/Titoli.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace corvane::manager {

TFormNomi *FormNomi = nullptr;

namespace {

// AggiornaLimiti stores the limit and the current total under these two roles, and DelegatoLimiti
// reads them back when painting.
constexpr int kRuoloLimite = Qt::UserRole;
constexpr int kRuoloTotale = Qt::UserRole + 1;

// Rows of the limits grid with a limit: a yellow bar from 0 to the limit, black text.
class DelegatoLimiti : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override {
        const int limite = i.data(kRuoloLimite).toInt();
        // Zero means no limit, and is also what a cell without data gives. Such cells get the
        // default painting, which keeps the division below from dividing by zero.
        if (limite == 0) {
            QStyledItemDelegate::paint(p, o, i);
            return;
        }
        // A total above the limit is cut to it so that the bar stays inside the cell: 25 drivers
        // against a limit of 20 paint a full bar, not one a quarter too wide.
        const int totale = std::clamp(i.data(kRuoloTotale).toInt(), 0, limite);
        const QRect r = o.rect.adjusted(1, 1, -1, -1);
        p->fillRect(r, Qt::white);
        // Multiplying before dividing keeps the integer result useful: 5 of 20 in a cell 200
        // pixels wide gives 200 * 5 / 20 = 50, while 5 / 20 first would give 0.
        p->fillRect(QRect(r.left(), r.top(), r.width() * totale / limite, r.height()), QColor(0xFF, 0xFF, 0x00));
        p->setPen(Qt::black);
        p->drawText(r, Qt::AlignCenter, i.data(Qt::DisplayRole).toString());
    }
};

// Title of the warning boxes, in fixed Italian when there is no DataB to translate it.
QString Attenzione() { return DataB ? DataB->Testo(QStringLiteral("attenzione")) : QStringLiteral("Attenzione!"); }

// Tooltip text as HTML. Escaping comes before the line breaks are put in, otherwise the <br> tags
// would be escaped too and show as text.
QString RichHint(const QString &testo) {
    return QStringLiteral("<p style='white-space:pre'>") + testo.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

}  // namespace

// The order matters: the language file is loaded before CreaLayout binds texts to it, and the
// stored column layout is restored after CreaLayout, when the header has its columns. The editor
// may be null here; the add and edit commands look it up when first used.
TFormNomi::TFormNomi(TDM_nomi &dm, TFormImpoNomi *editor, QWidget *parent)
    : QWidget(parent), testi(QStringLiteral("FormNomi")), dm_(dm), editor_(editor) {
    FormNomi = this;
    setObjectName(QStringLiteral("FormNomi"));
    testi.AddFile(QStringLiteral(":/lang/FormNomi.lang"));
    CreaLayout();
    // column layout kept under the program's key
    if (DataB) {
        // The header state is binary, so it is kept as Base64 text. With nothing stored, the
        // layout set by ColonneIniziali stays.
        const QByteArray stato = QByteArray::fromBase64(DataB->REG_all().ReadString(QStringLiteral("GridNomi"), QString()).toLatin1());
        if (!stato.isEmpty()) Grid->horizontalHeader()->restoreState(stato);
    }
}

TFormNomi::~TFormNomi() {
    // Has to run while the grid still exists, since the layout is read from its header.
    if (DataB) DataB->REG_all().WriteString(QStringLiteral("GridNomi"), QString::fromLatin1(Grid->horizontalHeader()->saveState().toBase64()));
    // the grid reads the translation table, a member that goes before the children
    Grid->viewport()->removeEventFilter(this);
    Grid->removeEventFilter(this);
    // Grid is already null while the delete runs, so an event that still reaches eventFilter
    // returns at its first test instead of using a half-destroyed grid. The model goes after the
    // view that shows it.
    delete std::exchange(Grid, nullptr);
    delete modello;
    // Another instance may have registered itself since, and its pointer must not be cleared.
    if (FormNomi == this) FormNomi = nullptr;
}

// Builds the widgets in an order that later steps rely on: the model before the grid that shows
// it, and setModel before anything that uses the header's sections or the selection model. The
// order of the azione calls is the order of the buttons.
void TFormNomi::CreaLayout() {
    PAN_comandi = new QWidget(this);
    PAN_comandi->setObjectName(QStringLiteral("PAN_comandi"));
    auto *pan = LayoutComandi(PAN_comandi);
    // Makes one command: an action with a translated text, an optional shortcut and a button in
    // the panel. fn is a pointer to a member function, called on this page.
    auto azione = [&](const char *chiave, auto fn, QKeySequence tasto = {}) {
        auto *a = new QAction(this);
        testi.Bind(a, "text", QLatin1String(chiave));
        if (!tasto.isEmpty()) {
            a->setShortcut(tasto);
            // The shortcut works while the focus is on this page or one of its children, so other
            // pages can use the same keys. It depends on the addAction call below, which ties the
            // action to this widget.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        connect(a, &QAction::triggered, this, [this, fn] {
            // The focus leaves the grid before the command runs, so a command that wants it there
            // has to give it back, as ACT_trovaExecute does.
            PAN_comandi->setFocus();
            (this->*fn)();
        });
        addAction(a);
        pan->addWidget(new TBottoneComando(a, PAN_comandi));
        return a;
    };
    ACT_aggiungi = azione("ACT_aggiungi", &TFormNomi::ACT_aggiungiExecute);
    ACT_modifica = azione("ACT_modifica", &TFormNomi::ACT_modificaExecute);
    ACT_elimina = azione("ACT_elimina", &TFormNomi::ACT_eliminaExecute);
    ACT_trova = azione("ACT_trova", &TFormNomi::ACT_trovaExecute, QKeySequence(Qt::CTRL | Qt::Key_F));
    ACT_successivo = azione("ACT_successivo", &TFormNomi::ACT_successivoExecute, QKeySequence(Qt::Key_F3));
    ACT_assenti = new QAction(this);
    ACT_presenti = new QAction(this);
    for (auto [a, k, p] : {std::tuple{ACT_assenti, "ACT_assenti", false}, std::tuple{ACT_presenti, "ACT_presenti", true}}) {
        testi.Bind(a, "text", QLatin1String(k));
        // A plain copy, because before C++20 a lambda cannot capture a structured binding.
        const bool pres = p;
        connect(a, &QAction::triggered, this, [this, pres] {
            PAN_comandi->setFocus();
            ACT_presentiExecute(pres);
        });
        pan->addWidget(new TBottoneComando(a, PAN_comandi));
    }
    ACT_riordina = azione("ACT_riordina", &TFormNomi::ACT_riordinaExecute);
    testi.Bind(ACT_riordina, "toolTip", QStringLiteral("ACT_riordinaHint"));
    // a right click on the button changes the case of the names
    if (auto *b = PAN_comandi->findChildren<QToolButton *>().last()) {
        // eventFilter recognises the button by this name. The button is found as the last one in
        // the panel, so this block has to stay right after the creation of ACT_riordina and before
        // the next command is added.
        b->setObjectName(QStringLiteral("BBT_riordina"));
        b->installEventFilter(this);
    }
    ACT_categorie = azione("ACT_categorie", &TFormNomi::ACT_categorieExecute);
    ACT_assegna = azione("ACT_assegna", &TFormNomi::ACT_assegnaExecute);
    pan->addStretch();

    modello = new ModelloNomi(dm_, testi, this);
    // The lambda reads Grid when it is called, not here, so it can be set before the grid is
    // created but must not be called until then.
    modello->rigaCorrente = [this] { return Grid->currentIndex().row(); };
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(modello);
    // Texts on one line, each column at least as wide as the longest text loaded.
    Grid->setWordWrap(false);
    // Runs after each reload and lets columns grow but not shrink: one 120 pixels wide stays at
    // 120 if its contents need 90 and goes to 150 if they need 150. A width the user has enlarged
    // therefore survives a reload.
    connect(modello, &QAbstractItemModel::modelReset, Grid, [this] {
        for (int c = 0; c < modello->columnCount(); ++c) {
            if (Grid->isColumnHidden(c)) continue;
            const int prima = Grid->columnWidth(c);
            Grid->resizeColumnToContents(c);
            if (Grid->columnWidth(c) < prima) Grid->setColumnWidth(c, prima);
        }
    });
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid, the arrows move between drivers: Tab reaches the commands.
    Grid->setTabKeyNavigation(false);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid->verticalHeader()->setDefaultSectionSize(20);
    Grid->horizontalHeader()->setSectionsMovable(true);
    ColonneIniziali();
    Grid->horizontalHeader()->setSectionsClickable(true);
    Grid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    Grid->setIconSize(QSize(24, 18));
    // Tooltip events for the cells go to the viewport and key presses to the grid itself, so
    // eventFilter has to watch both.
    Grid->viewport()->installEventFilter(this);
    Grid->viewport()->setMouseTracking(true);
    Grid->installEventFilter(this);
    testi.OnRetext(this, [this] {
        modello->headerDataChanged(Qt::Horizontal, 0, modello->columnCount() - 1);
        // the status bar's counts in the new language (the list may have been closed meanwhile)
        if (statoScritto_) {
            // With the list open, rewriting the two counts is enough. With it closed they could
            // not be trusted, so Aggiorna opens it again and writes them at its end.
            if (dm_.Q_nomi.Active())
                DataSource1DataChange();
            else
                Aggiorna();
        }
    });
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { GridTitleClick(c); });
    // column chooser: a right click on the titles
    connect(Grid->horizontalHeader(), &QHeaderView::customContextMenuRequested, this, [this](const QPoint &p) {
        QMenu m;
        for (int c = 0; c < modello->columnCount(); ++c) {
            QAction *a = m.addAction(modello->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
            a->setCheckable(true);
            a->setChecked(!Grid->isColumnHidden(c));
            connect(a, &QAction::toggled, this, [this, c](bool on) { Grid->setColumnHidden(c, !on); });
        }
        m.exec(Grid->horizontalHeader()->mapToGlobal(p));
    });
    connect(Grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { AbilitaComandi(); });
    connect(Grid, &QTableView::doubleClicked, this, [this] { ACT_modificaExecute(); });
    // ACT_successivo walks through the rows that the search selected, and a click replaces that
    // selection.
    connect(Grid, &QTableView::clicked, this, [this] { ACT_successivo->setEnabled(false); });

    LMDPopupMenu1 = new QMenu(this);
    LMDPopupMenu1->setTitle(testi.Text("menuVincoli"));
    auto voce = [&](const char *chiave, std::function<void()> fn) {
        QAction *a = LMDPopupMenu1->addAction(QString());
        testi.Bind(a, "text", QLatin1String(chiave));
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    Dividida1 = voce("Dividida1", [this] { Unisci1Click(1); });
    Uniscicon1 = voce("Uniscicon1", [this] { Unisci1Click(0); });
    Annullavincolipilota1 = voce("Annullavincolipilota1", [this] { dasolo1Click(); });
    Annullatuttiivincoli1 = voce("Annullatuttiivincoli1", [this] { TuttiSoli1Click(); });
    LMDPopupMenu1->addSeparator();
    Presente1 = voce("Presente1", [this] { Presente1Click(true); });
    Assente1 = voce("Assente1", [this] { Presente1Click(false); });
    VediBatteria1 = voce("VediBatteria1", [this] { VediBatteria1Click(); });
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The entries are enabled or disabled just before the menu opens, because they depend on the
    // current row and the selection at that moment.
    connect(Grid, &QTableView::customContextMenuRequested, this, [this](const QPoint &p) {
        LMDPopupMenu1BeforePopup();
        LMDPopupMenu1->exec(Grid->viewport()->mapToGlobal(p));
    });

    STG_categ = new QTableWidget(0, 1, this);
    STG_categ->setObjectName(QStringLiteral("STG_categ"));
    STG_categ->horizontalHeader()->hide();
    STG_categ->verticalHeader()->hide();
    STG_categ->horizontalHeader()->setStretchLastSection(true);
    STG_categ->setEditTriggers(QAbstractItemView::NoEditTriggers);
    STG_categ->setTabKeyNavigation(false);
    STG_categ->setItemDelegate(new DelegatoLimiti(STG_categ));
    // Four categories in view below the grid, which keeps the page's whole width.
    STG_categ->verticalHeader()->setDefaultSectionSize(20);
    // Four rows of 20 pixels plus the frame above and below: with a frame of 1 pixel, 82 in all.
    // Further categories are reached by scrolling.
    STG_categ->setMaximumHeight(4 * STG_categ->verticalHeader()->defaultSectionSize() + 2 * STG_categ->frameWidth());
    auto *labCat = new QLabel(this);
    testi.Bind(labCat, "text", QStringLiteral("categoriePresenti"));
    auto *sinistra = new QVBoxLayout;
    sinistra->addWidget(Grid, 1);
    sinistra->addWidget(labCat);
    sinistra->addWidget(STG_categ);
    auto *destra = new QVBoxLayout;
    destra->addWidget(PAN_comandi);
    destra->addStretch();
    auto *h = new QHBoxLayout(this);
    h->addLayout(sinistra, 1);
    h->addLayout(destra);
    AbilitaComandi();
}

void TFormNomi::ColonneIniziali() {
    // What a race office reads first: after the narrow id, race number, surname, name and
    // category, then the marks (rank, present) and the rest in their order. A stored layout
    // replaces this.
    QHeaderView *h = Grid->horizontalHeader();
    // Gives the logical column of a field, its position in Campi(), which does not change when
    // columns are moved on screen.
    const auto colonna = [](const char *campo) { return static_cast<int>(ModelloNomi::Campi().indexOf(QLatin1String(campo))); };
    int posto = 1;
    // moveSection works on visual positions, and each move shifts other columns, so the position
    // is looked up again every time. Counting from 1 leaves the first column alone and puts the
    // four fields in places 1 to 4.
    for (const char *campo : {"numGara", "cognome", "nome", "descriz"}) h->moveSection(h->visualIndex(colonna(campo)), posto++);
    // The marks as narrow as their titles (the titles widen them in either language).
    h->resizeSection(colonna("idx"), Grid->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
    for (const char *campo : {"numGara", "rankC", "pres", "pagato"}) h->resizeSection(colonna(campo), Grid->iconSize().width() + 8);
    AdattaTitoli(h);
}

void TFormNomi::Stato(int pannello, const QString &t) {
    if (stato) stato(pannello, t);
}

void TFormNomi::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. They do not reload the list, and hideEvent skips them in the same way.
    if (!e->spontaneous()) FormShow();
}

void TFormNomi::hideEvent(QHideEvent *e) {
    if (!e->spontaneous()) FormHide();
    QWidget::hideEvent(e);
}

void TFormNomi::FormShow() {
    ACT_successivo->setEnabled(false);
    // A database error here skips the remaining opens but does not stop the page from showing.
    // Aggiorna then tries the driver list itself and reports its own errors.
    try {
        if (!dm_.TAB_nomi.Active()) dm_.TAB_nomi.Open();
        dm_.TAB_linkTransp.Open();
        if (!dm_.Q_countryFlag.Active()) dm_.Q_countryFlag.Open();
        dm_.Q_categoria.Open();
    } catch (const db::DbError &) {
    }
    Aggiorna();
    AggiornaLimiti();
}

void TFormNomi::FormHide() {}

// Returns 0 when there is no current row, so callers take 0 or less to mean that no driver is
// chosen.
int TFormNomi::IdxCorrente() const {
    const QModelIndex i = Grid->currentIndex();
    return i.isValid() ? modello->Idx(i.row()) : 0;
}

QList<int> TFormNomi::Selezionati() const {
    QList<int> righe;
    for (const QModelIndex &i : Grid->selectionModel()->selectedRows()) righe << i.row();
    // The selection model promises no order, so the rows are sorted to give the ids from top to
    // bottom as shown. ACT_successivoExecute relies on this.
    std::sort(righe.begin(), righe.end());
    QList<int> idx;
    for (int r : righe) idx << modello->Idx(r);
    return idx;
}

void TFormNomi::VaiA(int idx) {
    const int r = modello->RigaDi(idx);
    // Keeps the current column. Without a current cell the column is -1, which qMax turns into 0.
    // An id that is not in the list leaves the cursor where it is.
    if (r >= 0) Grid->setCurrentIndex(modello->index(r, qMax(0, Grid->currentIndex().column())));
}

// Reloads the list and puts the cursor on the driver idx, or on the one that was current if idx is
// negative. Both the id and the row are read first, because the reload replaces the rows they come
// from.
void TFormNomi::Aggiorna(int idx) {
    const int corrente = idx >= 0 ? idx : IdxCorrente();
    const int riga = Grid->currentIndex().row();
    try {
        dm_.ApriNomi(ordine_);
        dm_.CaricaAusiliari();
    } catch (const db::DbError &e) {
        // After an error the query is closed before the model reloads, and the error is handed to
        // DataB, which deals with a lost session.
        dm_.Q_nomi.Close();
        if (DataB) DataB->SegnalaSessionePersa(e);
    }
    modello->Ricarica();
    if (modello->rowCount() > 0) {
        int r = modello->RigaDi(corrente);
        // The driver is no longer in the list, so the cursor stays at the same height within the
        // rows left: with 8 rows and the last one (7) deleted, 7 remain and qBound(0, 7, 6) gives
        // 6. A row of -1 becomes 0.
        if (r < 0) r = qBound(0, riga, modello->rowCount() - 1);
        Grid->setCurrentIndex(modello->index(r, 0));
    }
    DataSource1DataChange();
    AbilitaComandi();
}

// Writes the total from the rows in the model and the number present from the database. If that
// second query fails, its panel keeps the old text.
void TFormNomi::DataSource1DataChange() {
    statoScritto_ = true;
    Stato(1, testi.Text("totalepiloti") + QString::number(modello->rowCount()));
    try {
        Stato(0, testi.Text("pilotipresenti") + QString::number(dm_.TotalePresenti()));
    } catch (const db::DbError &) {
    }
}

void TFormNomi::DatiCambiati() {
    // Until the counts have been written once the list has not been loaded, and FormShow will load
    // it when the page opens.
    if (!statoScritto_) return;
    Aggiorna();
    AggiornaLimiti();
}

void TFormNomi::AggiornaLimiti() {
    QList<LimiteCategoria> l;
    try {
        l = dm_.LimitiCategorie();
    } catch (const db::DbError &) {
    }
    STG_categ->clearContents();
    // At least one row is kept, so the table shows an empty line when there are no limits or they
    // could not be read.
    STG_categ->setRowCount(qMax(1, static_cast<int>(l.size())));
    for (int r = 0; r < l.size(); ++r) {
        auto *it = new QTableWidgetItem(l[r].Testo());
        it->setData(kRuoloLimite, l[r].limite);
        it->setData(kRuoloTotale, l[r].totale);
        it->setToolTip(dm_.HintLimite(l[r]));
        STG_categ->setItem(r, 0, it);
    }
}

QString TFormNomi::STG_categGridHint(int riga) const {
    const QTableWidgetItem *it = STG_categ->item(riga, 0);
    return it ? it->toolTip() : QString();
}

QString TFormNomi::GridCellHint(int riga, const QString &campo) {
    // Hints are given for the current row alone, so resting the mouse on other rows runs no query.
    // The field then picks the hint: one each for transp and transp2, and the driver's heats for
    // the other columns.
    if (riga < 0 || riga != Grid->currentIndex().row()) return QString();
    const int idx = modello->Idx(riga);
    try {
        if (campo == QLatin1String("transp")) return dm_.HintTransp(idx);
        if (campo == QLatin1String("transp2")) return TDM_nomi::HintTransp2(modello->Valore(riga, campo).toInt());
        return dm_.HintBatterie(idx);
    } catch (const db::DbError &) {
        return QString();
    }
}

void TFormNomi::AbilitaComandi() {
    // These commands work on one driver, the current one, so they are switched off as soon as two
    // or more rows are selected.
    const bool uno = Grid->selectionModel()->selectedRows().size() < 2;
    ACT_aggiungi->setEnabled(uno);
    ACT_modifica->setEnabled(uno);
    ACT_elimina->setEnabled(uno);
}

void TFormNomi::ACT_aggiungiExecute() {
    if (!editor_) editor_ = FormImpoNomi;  // created after the list at start-up
    if (!editor_) return;
    // modo is 3 here and 2 in ACT_modificaExecute. That method sets idPilota before opening the
    // dialog, while here the id is read back afterwards, to find the driver's row and queue it for
    // the web.
    editor_->modo = 3;
    editor_->exec();
    Aggiorna(editor_->idPilota);
    if (DataB) DataB->AccodaWeb(QStringLiteral("nomi"), 0, 0, 0, editor_->idPilota, 0, 0);
    AggiornaLimiti();
}

void TFormNomi::ACT_modificaExecute() {
    if (!editor_) editor_ = FormImpoNomi;
    if (!editor_ || IdxCorrente() <= 0) return;
    editor_->idPilota = IdxCorrente();
    editor_->modo = 2;
    editor_->exec();
    Aggiorna(editor_->idPilota);
    if (DataB) DataB->AccodaWeb(QStringLiteral("nomi"), 0, 0, 0, editor_->idPilota, 0, 0);
    AggiornaLimiti();
}

void TFormNomi::ACT_eliminaExecute() {
    const int idx = IdxCorrente();
    const int riga = Grid->currentIndex().row();
    if (idx <= 0) return;
    // The names for the question are taken from the row as loaded, before anything is deleted.
    const QString cognome = modello->Valore(riga, QStringLiteral("cognome")).toString();
    const QString nome = modello->Valore(riga, QStringLiteral("nome")).toString();
    try {
        // A driver already placed in heats gets a warning with a different text instead of the
        // plain question. In both cases No is the default answer.
        const bool inGara = !dm_.DatiPilota(idx).isEmpty();
        const MsgResult r =
            inGara ? ShowMessage({Formatta(testi.Text("concInserGara"), {cognome, nome}), Attenzione(), MsgType::Warning,
                                  MsgButtons::YesNo, mrNo})
                   : ShowMessage({QStringLiteral("%1 %2\n%3").arg(cognome, nome, testi.Text("msg8")), QString(),
                                  MsgType::Question, MsgButtons::YesNo, mrNo});
        if (r != mrYes) return;
        dm_.CancellaPilota(idx);
        if (DataB) DataB->AccodaWeb(QStringLiteral("nomi"), 0, 0, 0, idx, 0, 0);
    } catch (...) {
        if (DataB) DataB->ErroreInterno(501, QStringLiteral("Failed to delete data!"));
    }
    // Moves to the driver one row above, whose id is read before the reload: deleting row 5
    // selects the driver of row 4. For the first row -1 is passed, and Aggiorna falls back on the
    // row number.
    Aggiorna(riga > 0 ? modello->Idx(riga - 1) : -1);
    AggiornaLimiti();
}

void TFormNomi::ACT_trovaExecute() {
    QString testo = testoCerca;
    if (!InputQuery(testi.Text("msg9"), testi.Text("msg10"), testo, this)) return;
    testoCerca = testo.toLower();
    QList<int> trovati;
    try {
        trovati = dm_.Trova(testo);
    } catch (const db::DbError &) {
    }
    if (trovati.isEmpty()) {
        ShowInfo(testi.Text("endsearch"));
        return;
    }
    // Repainting is held back while the rows are selected one by one, so the grid changes once.
    Grid->setUpdatesEnabled(false);
    QItemSelectionModel *sel = Grid->selectionModel();
    sel->clearSelection();
    for (int idx : trovati) {
        // A driver found by the search but not shown in the grid has row -1 and is skipped.
        const int r = modello->RigaDi(idx);
        if (r >= 0) sel->select(modello->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    ACT_successivo->setEnabled(trovati.size() > 1);
    Grid->setUpdatesEnabled(true);
    const int primo = modello->RigaDi(trovati.first());
    // NoUpdate moves the cursor without touching the selection. The selected rows are the result
    // of the search, and ACT_successivoExecute needs them intact.
    sel->setCurrentIndex(modello->index(primo, 0), QItemSelectionModel::NoUpdate);
    // Position 0 counts as visited, so the next step goes to position 1.
    indiceTrovato = 1;
    Grid->setFocus();
    AbilitaComandi();
}

void TFormNomi::ACT_successivoExecute() {
    const QList<int> sel = Selezionati();
    // With three rows found, the steps go to positions 1 and 2. The third finds indiceTrovato
    // equal to 3, so it reports the end and disables the command.
    if (!sel.isEmpty() && indiceTrovato < sel.size()) {
        Grid->selectionModel()->setCurrentIndex(modello->index(modello->RigaDi(sel[indiceTrovato]), 0),
                                                QItemSelectionModel::NoUpdate);
        ++indiceTrovato;
    } else {
        ACT_successivo->setEnabled(false);
        ShowInfo(testi.Text("endsearch"));
    }
}

void TFormNomi::ACT_presentiExecute(bool presenti) {
    if (ShowMessage({testi.Text(presenti ? "msg6" : "msg7"), QString(), MsgType::Question, MsgButtons::YesNo, mrNo}) != mrYes)
        return;
    try {
        dm_.PresenzaTutti(presenti);
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
    // The reload also follows an error, so the grid shows what the database really holds.
    Aggiorna();
    AggiornaLimiti();
}

void TFormNomi::ACT_categorieExecute() {
    if (!DataB) return;
    TFormCategorie f(&dm_.Sessione(), this);
    f.exec();
    try {
        // The categories may have changed in the dialog, so their query is opened again before the
        // list is reloaded.
        dm_.Q_categoria.Open();
    } catch (const db::DbError &) {
    }
    DataB->AccodaWeb(QStringLiteral("cat"), 0, 0, 0, 0, 0, 0);
    Aggiorna();
}

// Marks the current driver present or absent. cambiato tells whether the stored value really
// changed: without a change nothing is queued for the web and no balloon appears. The space key
// asks for the balloon, the menu entries do not.
void TFormNomi::Presente1Click(bool presente, bool balloon) {
    const int idx = IdxCorrente();
    const int riga = Grid->currentIndex().row();
    if (idx <= 0) return;
    bool cambiato = false;
    Grid->setUpdatesEnabled(false);
    try {
        if (dm_.ImpostaPresenza(idx, presente, cambiato) && cambiato && DataB)
            DataB->AccodaWeb(QStringLiteral("nomi"), 0, 0, 0, idx, 0, 0);
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
    Grid->setUpdatesEnabled(true);
    if (balloon && cambiato && presente) {
        const QString testo = QStringLiteral("<IMG src=\"idx:4\">  %1<BR><BR><P align=\"left\"><B>%2 %3</B></P>")
                                  .arg(testi.Text("presente").toHtmlEscaped(),
                                       modello->Valore(riga, QStringLiteral("cognome")).toString().toHtmlEscaped(),
                                       modello->Valore(riga, QStringLiteral("nome")).toString().toHtmlEscaped());
        // The stored text keeps the image tag, while the tooltip, which stays for 4 seconds, is
        // shown without it. Text and position are worked out before Aggiorna, since riga refers to
        // the rows now loaded.
        ultimoBalloon = testo;
        const QRect r = Grid->visualRect(modello->index(riga, 0));
        QToolTip::showText(Grid->viewport()->mapToGlobal(QPoint(30, r.bottom())),
                           QString(testo).replace(QStringLiteral("<IMG src=\"idx:4\">"), QString()), Grid->viewport(), {}, 4000);
    }
    Aggiorna(idx);
    AggiornaLimiti();
}

void TFormNomi::VediBatteria1Click() {
    const int idx = IdxCorrente();
    TDatiMainBatt b;
    try {
        const QList<PostoBatteria> posti = dm_.DatiPilota(idx);
        // The driver's first heat is used. Without one, or after a database error, num and finale
        // keep their initial values and the message still carries the driver's id.
        if (!posti.isEmpty()) {
            b.num = posti.first().num;
            b.finale = posti.first().finale;
        }
    } catch (const db::DbError &) {
    }
    b.idPilota = idx;
    if (principale) PostMessage(principale, WM_ORARI, 0, 1, b);
}

void TFormNomi::LMDPopupMenu1BeforePopup() {
    const QModelIndex i = Grid->currentIndex();
    const bool presente = i.isValid() && modello->Valore(i.row(), QStringLiteral("pres")).toBool();
    const QModelIndexList sel = Grid->selectionModel()->selectedRows();
    // The two grouping entries need at least two selected rows, all of the same category, and a
    // current driver who is present. Two drivers of category 3 enable them; one of category 3 and
    // one of category 4 do not. Presence is tested on the current row, not on every selected one.
    bool stessaCat = true;
    for (const QModelIndex &s : sel)
        if (modello->Valore(s.row(), QStringLiteral("cat")) != modello->Valore(sel.first().row(), QStringLiteral("cat")))
            stessaCat = false;
    const bool gruppo = presente && sel.size() >= 2 && stessaCat;
    Uniscicon1->setEnabled(gruppo);
    Dividida1->setEnabled(gruppo);
    VediBatteria1->setEnabled(presente && sel.size() <= 1);
}

// Sets the order by column and reloads. A first click on cognome gives "cognome", a second
// "cognome DESC", and a third no longer matches the bare name and so returns to "cognome". The idx
// column clears the order, and rankC sorts on the field rank.
void TFormNomi::GridTitleClick(int colonna) {
    const QString campo = ModelloNomi::Campi().value(colonna);
    const QString c = campo == QLatin1String("rankC") ? QStringLiteral("rank") : campo;
    if (c.toLower() == QLatin1String("idx"))
        ordine_.clear();
    else if (ordine_ == c)
        ordine_ = c + QStringLiteral(" DESC");
    else
        ordine_ = c;
    Aggiorna();
}

bool TFormNomi::eventFilter(QObject *o, QEvent *e) {
    // The destructor sets Grid to null before deleting it, so there is nothing left to filter.
    if (!Grid) return false;
    if (o == Grid && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Space) {
            // Returning true keeps the key from the grid, which would otherwise use the space bar
            // for its own selection.
            Presente1Click(true, true);
            return true;
        }
        if (k->key() == Qt::Key_F5) {
            Aggiorna();
            return true;
        }
    }
    if (o == Grid->viewport()) {
        if (e->type() == QEvent::ToolTip) {
            auto *h = static_cast<QHelpEvent *>(e);
            const QModelIndex i = Grid->indexAt(h->pos());
            // Rows are counted from 1 here, with 0 meaning that the mouse is not over a row.
            rigaMouse = i.isValid() ? i.row() + 1 : 0;
            const QString t = i.isValid() ? GridCellHint(i.row(), ModelloNomi::Campi()[i.column()]) : QString();
            if (t.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(h->globalPos(), RichHint(t), Grid->viewport(), Grid->visualRect(i), 8000);
            // The event is consumed even without a hint, so the view does not show a tooltip of
            // its own.
            return true;
        }
    }
    if (o->objectName() == QLatin1String("BBT_riordina") && e->type() == QEvent::MouseButtonRelease) {
        auto *m = static_cast<QMouseEvent *>(e);
        // A left release passes through to the button, which runs the normal command. The right
        // one is handled here, together with the modifier keys held down.
        if (m->button() == Qt::RightButton) {
            BBT_riordinaMouseUp(m->modifiers());
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

}  // namespace corvane::manager
