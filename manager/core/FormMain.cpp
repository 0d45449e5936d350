// TFormMain: layout, creation, first show, status bar and window position.
#include "manager/core/FormMain.h"

#include "manager/core/AlberoACapo.h"
#include "manager/core/BottoneComando.h"
#include "manager/core/Cursori.h"
#include "manager/core/db/DataB.h"
#include "manager/core/FormVuoto.h"
#include "platform/Registry.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace corvane::manager {

TFormMain *FormMain = nullptr;

namespace {
// The default splitter sizes in CreaLayout contain the same 170 as a literal, so change both
// together.
constexpr int kLarghezzaExplorer = 170;
}

// ---------------------------------------------------------------- explorer bar

TSezioneExplorer::TSezioneExplorer(const QString &nome, QWidget *parent) : QFrame(parent) {
    setObjectName(nome);
    setFrameShape(QFrame::StyledPanel);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);
    titolo_ = new QToolButton(this);
    titolo_->setObjectName(nome + QStringLiteral("_titolo"));
    titolo_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    titolo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    titolo_->setAutoRaise(true);
    QFont f = titolo_->font();
    f.setBold(true);
    titolo_->setFont(f);
    connect(titolo_, &QToolButton::clicked, this, [this] { Collassa(!chiusa_); });
    v->addWidget(titolo_);
    corpo_ = new QWidget(this);
    corpoLayout_ = new QVBoxLayout(corpo_);
    corpoLayout_->setContentsMargins(4, 0, 4, 0);
    corpoLayout_->setSpacing(1);
    // This stretch must stay the last item: AggiungiAzione inserts just before it, and
    // LinkaPannello finds it by position to change its factor.
    corpoLayout_->addStretch(1);
    v->addWidget(corpo_, 1);
}

// The button goes into the command panel if BottoniComando has made one, else into the body just
// above the closing stretch. The choice is made at each call, so BottoniComando has to run before
// the first action is added; buttons made earlier stay where they are.
void TSezioneExplorer::AggiungiAzione(QAction *a) {
    QToolButton *b = nullptr;
    if (comandi_) {
        b = new TBottoneComando(a, comandi_);
        comandi_->layout()->addWidget(b);
    } else {
        b = new QToolButton(corpo_);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setAutoRaise(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setFocusPolicy(Qt::StrongFocus);
        corpoLayout_->insertWidget(corpoLayout_->count() - 1, b);
    }
    azioni_.append(a);
    bottoni_.append(b);
}

// A second call does nothing, so the panel and the buttons already in it are kept.
void TSezioneExplorer::BottoniComando() {
    if (comandi_) return;
    // Placed in the body as a page's command panel is, so that the buttons line up with theirs.
    comandi_ = new QWidget(corpo_);
    comandi_->setObjectName(objectName() + QStringLiteral("_comandi"));
    LayoutComandi(comandi_);
    corpoLayout_->insertWidget(0, comandi_);
}

// Deleting a button also takes it out of its layout. The actions are not deleted, since the
// section just refers to them and their creator owns them.
void TSezioneExplorer::ImpostaAzioni(const QList<QAction *> &azioni) {
    for (QToolButton *b : std::as_const(bottoni_)) delete b;
    bottoni_.clear();
    azioni_.clear();
    for (QAction *a : azioni) AggiungiAzione(a);
}

// The earlier panel is taken out of the layout but stays a child of the body until someone gives
// it another parent. setParent hides the widget it moves, hence the show() after it. Index 0 puts
// the panel above any buttons.
void TSezioneExplorer::LinkaPannello(QWidget *pannello) {
    if (pannello_ && pannello_ != pannello) corpoLayout_->removeWidget(pannello_);
    pannello_ = pannello;
    if (pannello) {
        pannello->setParent(corpo_);
        corpoLayout_->insertWidget(0, pannello, 1);
        pannello->show();
    }
    // A panel that grows (vertical policy Expanding) gets the whole body; others share it
    // with the closing stretch, which keeps the section's buttons at the top.
    const bool cresce = pannello && (pannello->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag);
    corpoLayout_->setStretch(corpoLayout_->count() - 1, cresce ? 0 : 1);
}

// The caption counts with its preferred width, the buttons with their minimum. A linked panel is
// not counted here; TFormMain::LarghezzaComandi hands it to the bar separately.
int TSezioneExplorer::LarghezzaComandi() const {
    int w = titolo_->sizeHint().width();
    for (const QToolButton *b : bottoni_) w = std::max(w, b->minimumSizeHint().width());
    if (comandi_) w = std::max(w, comandi_->minimumSizeHint().width());
    return w;
}

// The layout margins add 2 + 2 for the section and 4 + 4 for the body, so the result is 12 pixels
// plus the frame on both sides.
int TSezioneExplorer::Contorno() const {
    const QMargins s = layout()->contentsMargins(), c = corpoLayout_->contentsMargins();
    return 2 * frameWidth() + s.left() + s.right() + c.left() + c.right();
}

// The bar fixes the heights of the sections after the first, so hiding the body alone would leave
// an empty frame of the old height. A section whose parent is not a TExplorerBar just hides its
// body.
void TSezioneExplorer::Collassa(bool chiusa) {
    chiusa_ = chiusa;
    corpo_->setVisible(!chiusa);
    if (auto *bar = qobject_cast<TExplorerBar *>(parentWidget())) bar->EPB_comandiResize();
}

TExplorerBar::TExplorerBar(QWidget *parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(2, 2, 2, 2);
    layout_->setSpacing(4);
    layout_->addStretch(1);
}

// Sections go above the closing stretch in the order they are added. The first one added matters
// most, because AltezzaSezioni subtracts its height.
void TExplorerBar::Aggiungi(TSezioneExplorer *s) {
    layout_->insertWidget(layout_->count() - 1, s);
    sezioni_.append(s);
}

// With a bar 600 high and a first section of 200, the others get 600 - 200 - 80 = 320. A bar 250
// high would give -30, which becomes 0 because a fixed height cannot be negative.
int TExplorerBar::AltezzaSezioni() const {
    if (sezioni_.isEmpty()) return 0;
    return std::max(0, height() - sezioni_.first()->height() - 80);
}

void TExplorerBar::EPB_comandiResize() {
    const int h = AltezzaSezioni();
    // A collapsed section is its title only, so the next one follows right below it.
    for (int i = 1; i < sezioni_.size(); ++i)
        sezioni_[i]->setFixedHeight(sezioni_[i]->Collassata() ? sezioni_[i]->sizeHint().height() : h);
}

// The widest content and the widest surround are taken separately, so their sum suits each
// section. With a content of 150, a surround of 14 and bar margins of 2 + 2 the sum is 168 and the
// width stays 170; a content of 180 gives 198. Null panels are skipped.
void TExplorerBar::FissaLarghezza(const QList<QWidget *> &pannelli) {
    if (sezioni_.isEmpty()) return;
    int serve = 0, contorno = 0;
    for (const TSezioneExplorer *s : sezioni_) {
        serve = std::max(serve, s->LarghezzaComandi());
        contorno = std::max(contorno, s->Contorno());
    }
    for (QWidget *p : pannelli)
        if (p) serve = std::max(serve, p->minimumSizeHint().width());
    const QMargins m = layout_->contentsMargins();
    setFixedWidth(std::max(kLarghezzaExplorer, serve + contorno + m.left() + m.right()));
}

// The width is the current one, which FissaLarghezza sets, so the sections' own preferred widths
// do not reach the surrounding layout.
QSize TExplorerBar::sizeHint() const { return {width(), QWidget::sizeHint().height()}; }

void TExplorerBar::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    EPB_comandiResize();
}

THostForm::THostForm(QWidget *parent) : QStackedWidget(parent) {
    // Both size hints depend on the current page, so the parent has to be told to ask again when
    // it changes. Otherwise the splitter would go on using the limits of the page before.
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
}

// A page may have an explicit minimum size larger than its hint, so the larger of the two counts
// in each direction.
QSize THostForm::minimumSizeHint() const {
    const QWidget *w = currentWidget();
    return w ? w->minimumSizeHint().expandedTo(w->minimumSize()) : QSize(0, 0);
}

QSize THostForm::sizeHint() const {
    const QWidget *w = currentWidget();
    return w ? w->sizeHint() : QSize(0, 0);
}

// ---------------------------------------------------------------- status bar

TStatusBar::TStatusBar(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("StatusBar"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(1, 1, 1, 1);
    h->setSpacing(2);
    const int larghezze[5] = {100, 100, 150, 150, 50};
    for (int i = 0; i < 5; ++i) {
        auto *l = new QLabel(this);
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        l->setFixedWidth(larghezze[i]);
        pannelli[i] = l;
        // Panel 3 is a box holding two stacked widgets, the bar at index 0 and the label at index
        // 1. StileProgresso and InProgresso rely on that order. The bar is added first and so is
        // the one shown at the start.
        if (i == 3) {
            auto *box = new QWidget(this);
            box->setFixedWidth(larghezze[i]);
            auto *stack = new QStackedLayout(box);
            stack->setContentsMargins(0, 0, 0, 0);
            barra = new QProgressBar(box);
            barra->setObjectName(QStringLiteral("PRB_progresso"));
            barra->setRange(0, 100);
            // A fresh QProgressBar reports a value one below its minimum; without this line a
            // first advance by -1 in ImpostaProgresso would reach 0 instead of 1.
            barra->setValue(0);
            barra->setFormat(QStringLiteral("%p%"));
            barra->setTextVisible(false);
            stack->addWidget(barra);
            l->setParent(box);
            l->setFixedWidth(larghezze[i]);
            stack->addWidget(l);
            h->addWidget(box);
        } else {
            h->addWidget(l);
        }
    }
    h->addStretch(1);
}

// The cast is unchecked: it holds because the constructor puts the bar in a box whose layout is a
// QStackedLayout. Moving the bar elsewhere would break this and InProgresso.
void TStatusBar::StileProgresso(bool progresso) {
    auto *stack = static_cast<QStackedLayout *>(barra->parentWidget()->layout());
    stack->setCurrentIndex(progresso ? 0 : 1);
}

bool TStatusBar::InProgresso() const {
    auto *stack = static_cast<QStackedLayout *>(barra->parentWidget()->layout());
    return stack->currentIndex() == 0;
}

// Writing to panel 3 brings its label to the front in place of the bar, and the next
// ImpostaProgresso brings the bar back. Panel numbers outside 0 to 4 are ignored.
void TFormMain::ImpostaStato(int pannello, const QString &testo) {
    if (pannello < 0 || pannello > 4) return;
    if (pannello == 3) StatusBar->StileProgresso(false);
    StatusBar->pannelli[pannello]->setText(testo);
}

// For panel 3 this is the label's text, even while the bar covers it.
QString TFormMain::Stato(int pannello) const {
    if (pannello < 0 || pannello > 4) return QString();
    return StatusBar->pannelli[pannello]->text();
}

// A maximum of 0 keeps the earlier one. At value 99 of 100, -1 gives 100, and another -1 gives
// 101, which is cut back to 100.
void TFormMain::ImpostaProgresso(int posizione, int massimo) {
    QProgressBar *b = StatusBar->barra;
    StatusBar->StileProgresso(true);
    if (massimo != 0) b->setMaximum(massimo);
    int pos = posizione == -1 ? b->value() + 1 : posizione;
    b->setTextVisible(pos > 0);
    // The inner max keeps the upper bound from falling below the lower one, a case in which
    // std::clamp is undefined.
    pos = std::clamp(pos, b->minimum(), std::max(b->minimum(), b->maximum()));
    b->setValue(pos);
    // Paints at once instead of waiting for the event loop, so the bar also moves during work that
    // blocks it.
    StatusBar->repaint();
}

// ---------------------------------------------------------------- creation

TFormMain::TFormMain(QWidget *parent) : QMainWindow(parent), testi_(QStringLiteral("FormMain")) {
    setObjectName(QStringLiteral("FormMain"));
    // The texts are loaded before CreaLayout, which reads the tab captions straight away.
    testi_.AddFile(QStringLiteral(":/lang/FormMain.lang"));
    FormMain = this;
    // The order matters: CreaSezioni puts its sections into the bar that CreaLayout makes, and
    // FormCreate hides those sections and replaces the default splitter sizes.
    CreaLayout();
    CreaSezioni();
    CreaMenuOrari();
    CreaListe();
    FormCreate();
}

// The tree's signals reach a handler that writes nodiGara_, a member already destroyed by the time
// the child widgets go, hence the disconnection first.
TFormMain::~TFormMain() {
    // the tree's nodes go with the window's children, after this window's own members
    if (TRV_orari) TRV_orari->model()->disconnect(this);
    RestituisciPannello();
    if (FormMain == this) FormMain = nullptr;
}

void TFormMain::CreaLayout() {
    testi_.Bind(this, "windowTitle", QStringLiteral("Caption"));
    setWindowTitle(QStringLiteral("Corvane Manager"));
    setMinimumSize(1024, 580);
    resize(1024, 657);

    auto *centro = new QWidget(this);
    auto *h = new QHBoxLayout(centro);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);

    Split1 = new QSplitter(Qt::Horizontal, centro);
    Split1->setObjectName(QStringLiteral("SplitPanel"));
    Split1->setChildrenCollapsible(false);
    Split2 = new QSplitter(Qt::Vertical, Split1);
    Split2->setChildrenCollapsible(false);

    // A widget created with a QSplitter as parent joins it at once, so the tree, made before
    // PGC_liste, gets the upper place.
    TRV_orari = new QTreeWidget(Split2);
    TRV_orari->setObjectName(QStringLiteral("TRV_orari"));
    TRV_orari->setHeaderHidden(true);
    AlberoACapo(TRV_orari);  // a race's text whole, down to its run "r.N"
    TRV_orari->setContextMenuPolicy(Qt::CustomContextMenu);
    // A node added or taken anywhere but in the tree's building drops the races' index.
    {
        // nodiGara_ holds bare item pointers. The two "about to" signals arrive before the items
        // are deleted, so the index is emptied while its pointers still point to live nodes.
        auto invalida = [this] {
            nodiGaraValidi_ = false;
            nodiGara_.clear();
        };
        QAbstractItemModel *m = TRV_orari->model();
        connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this, invalida);
        connect(m, &QAbstractItemModel::rowsInserted, this, invalida);
        connect(m, &QAbstractItemModel::modelAboutToBeReset, this, invalida);
    }
    LMDPopupMenu1 = new QMenu(this);
    LMDPopupMenu1->setObjectName(QStringLiteral("LMDPopupMenu1"));

    PGC_liste = new QTabWidget(Split2);
    PGC_liste->setObjectName(QStringLiteral("PGC_liste"));
    PGC_liste->setTabPosition(QTabWidget::South);
    auto lista = [this](const char *nome) {
        auto *l = new QTreeWidget(PGC_liste);
        l->setObjectName(QLatin1String(nome));
        l->setRootIsDecorated(false);
        l->setSelectionBehavior(QAbstractItemView::SelectRows);
        l->setEditTriggers(QAbstractItemView::NoEditTriggers);
        l->setContextMenuPolicy(Qt::CustomContextMenu);
        return l;
    };
    ListView1 = lista("ListView1");
    ListView2 = lista("ListView2");
    PGC_liste->addTab(ListView1, QString());
    PGC_liste->addTab(ListView2, QString());
    // The property identifies the page whatever the language, while the tab's caption changes with
    // it.
    PGC_liste->widget(0)->setProperty("pagina", QStringLiteral("nomi"));
    PGC_liste->widget(1)->setProperty("pagina", QStringLiteral("gare"));
    testi_.OnRetext(this, [this] {
        PGC_liste->setTabText(0, testi_.Text(QStringLiteral("TAB_nomi")));
        PGC_liste->setTabText(1, testi_.Text(QStringLiteral("TAB_gare")));
        // the tree's roots are built in code: a built tree is built again in the new language
        if (TRV_orari->topLevelItemCount() > 0) CaricaOrari();
    });
    PGC_liste->setTabText(0, testi_.Text(QStringLiteral("TAB_nomi")));
    PGC_liste->setTabText(1, testi_.Text(QStringLiteral("TAB_gare")));
    LMDPopupMenu2 = new QMenu(this);
    LMDPopupMenu2->setObjectName(QStringLiteral("LMDPopupMenu2"));
    LMDPopupMenu3 = new QMenu(this);
    LMDPopupMenu3->setObjectName(QStringLiteral("LMDPopupMenu3"));

    LMDFormDisplay1 = new THostForm(Split1);
    LMDFormDisplay1->setObjectName(QStringLiteral("LMDFormDisplay1"));
    // An empty page gives the host something current until FormShow adds the real pages. The host
    // itself stays hidden until then.
    nessuna_ = new QWidget(LMDFormDisplay1);
    LMDFormDisplay1->addWidget(nessuna_);
    LMDFormDisplay1->hide();

    // Both widgets are already children of Split1; adding them again settles their order, left
    // column at index 0 and host at index 1. The stretch factor then gives extra width to the
    // host.
    Split1->addWidget(Split2);
    Split1->addWidget(LMDFormDisplay1);
    Split1->setStretchFactor(1, 1);
    // Defaults for the window's 1024 pixels: 250 for the left column and 1024 - 170 - 250 = 604
    // for the host. LeggiPosizione may replace them, and FormShow applies them.
    split1_ = {250, 1024 - 170 - 250};
    split2_ = {400, 200};
    h->addWidget(Split1, 1);

    EPB_comandi = new TExplorerBar(centro);
    EPB_comandi->setObjectName(QStringLiteral("EPB_comandi"));
    // One width on every page: a panel fits its commands to the column, never the other way.
    EPB_comandi->setFixedWidth(kLarghezzaExplorer);
    h->addWidget(EPB_comandi);
    setCentralWidget(centro);

    StatusBar = new TStatusBar(this);
    auto *sb = statusBar();
    sb->setSizeGripEnabled(false);
    sb->addWidget(StatusBar, 1);
}

void TFormMain::CreaSezioni() {
    // The name is both the object name and the key of the caption in the language table, so the
    // two have to be renamed together. Section1 must be created first, as the bar measures the
    // other sections against it.
    auto sezione = [this](const char *nome) {
        auto *s = new TSezioneExplorer(QLatin1String(nome), EPB_comandi);
        testi_.Bind(s->Titolo(), "text", QLatin1String(nome));
        EPB_comandi->Aggiungi(s);
        return s;
    };
    auto azione = [this](const char *nome) { return Azione(nome); };
    Section1 = sezione("Section1");
    SEC_comandi = sezione("SEC_comandi");
    SEC_utility = sezione("SEC_utility");
    SEC_personalizza = sezione("SEC_personalizza");
    SEC_tempi = sezione("SEC_tempi");
    // Called while the section is still empty, so that the actions it gets later all become
    // command buttons.
    SEC_tempi->BottoniComando();

    ITM_gara = azione("ITM_gara");
    ITM_piloti = azione("ITM_piloti");
    ITM_batterie = azione("ITM_batterie");
    ITM_classifica = azione("ITM_classifica");
    ITM_stampe = azione("ITM_stampe");
    ITM_configura = azione("ITM_configura");
    ITM_utility = azione("ITM_utility");
    Section1->AggiungiAzione(ITM_gara);
    connect(ITM_gara, &QAction::triggered, this, [this] { AttivaGara(); });
    // The menu order is not the page order: ITM_stampe opens page 3 and ITM_configura, below it,
    // page 2. Negative tags are not pages.
    const std::pair<QAction *, int> voci[] = {{ITM_piloti, 0},  {ITM_batterie, 1}, {ITM_classifica, -1},
                                              {ITM_stampe, 3},  {ITM_configura, 2}, {ITM_utility, -2}};
    for (const auto &[a, tag] : voci) {
        a->setData(tag);
        Section1->AggiungiAzione(a);
        // The tag is copied into a capture of its own, because a structured binding cannot be
        // captured directly before C++20.
        connect(a, &QAction::triggered, this, [this, tag = tag] { LMDExplorerBar1Sections0Items0Click(tag); });
    }

    ACT_correzioneTempi = azione("ACT_correzioneTempi");
    ACT_tempiPilotaGen = azione("ACT_tempiPilotaGen");
    ACT_importaNomi = azione("ACT_importaNomi");
    ACT_controlloFrequenze = azione("ACT_controlloFrequenze");
    ACT_gestioneCircuiti = azione("ACT_gestioneCircuiti");
    ACT_backup = azione("ACT_backup");
    connect(ACT_correzioneTempi, &QAction::triggered, this, [this] { ACT_correzioneTempiExecute(); });
    connect(ACT_tempiPilotaGen, &QAction::triggered, this, [this] { ACT_tempiPilotaGenExecute(); });
    connect(ACT_importaNomi, &QAction::triggered, this, [this] { ACT_importaNomiExecute(); });
    connect(ACT_controlloFrequenze, &QAction::triggered, this, [this] { ACT_controlloFrequenzeExecute(); });
    connect(ACT_gestioneCircuiti, &QAction::triggered, this, [this] { ACT_gestioneCircuitiExecute(); });
    connect(ACT_backup, &QAction::triggered, this, [this] { ACT_backupExecute(); });
    SEC_utility->ImpostaAzioni({ACT_correzioneTempi, ACT_tempiPilotaGen, ACT_importaNomi, ACT_controlloFrequenze,
                                ACT_gestioneCircuiti, ACT_backup});
    // Taken after the seven buttons are in, since the hint grows with each of them and
    // AltezzaSezioni works from this height.
    Section1->setFixedHeight(Section1->sizeHint().height());
}

// The window owns the action. As with sections, the name is also the text key.
QAction *TFormMain::Azione(const char *nome) {
    auto *a = new QAction(this);
    a->setObjectName(QLatin1String(nome));
    testi_.Bind(a, "text", QLatin1String(nome));
    return a;
}

// Ends the construction but leaves work for the first show: the busy cursor set here stays until
// FormShow removes it, and the splitter sizes read here are applied there. All sections but the
// first start hidden.
void TFormMain::FormCreate() {
    // The program's formats are fixed (manager/core/Formati.h).
    for (int i = 1; i < EPB_comandi->Sezioni().size(); ++i) EPB_comandi->Sezioni()[i]->hide();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    LeggiPosizione();
    // The database server is back: the lists are filled again.
    if (DataB) connect(DataB, &TDataB::sessioneRipristinata, this, [this] { PostMessage(this, WM_ORARI, 0, 2); });
}

// A window gets a show event each time it appears, for example after being minimized, but the
// pages must be set up once. The flag is cleared before FormShow, so a show event raised inside it
// cannot start the set-up again.
void TFormMain::showEvent(QShowEvent *e) {
    QMainWindow::showEvent(e);
    if (!primoShow_) return;
    primoShow_ = false;
    FormShow();
}

// Runs once, in a fixed order: fill the host, fix the command column's width, choose the first
// page, build the tree, and only then show the host and place the splitters.
void TFormMain::FormShow() {
    // Pages 0 to 13 in page order; a page not registered is a blank stand-in.
    for (int p = 0; p < kPagineHost; ++p) {
        // Stays null both when nothing is registered for the page and when the registration has no
        // form; either way a blank page keeps the place, so page numbers remain valid indexes.
        QWidget *f = nullptr;
        if (const TPagina *r = PaginaRegistrata(p)) f = r->form;
        if (!f) {
            auto *v = new TFormVuoto(this);
            v->setObjectName(p == PAG_vuoto ? QStringLiteral("FormVuoto") : QStringLiteral("Pagina%1").arg(p));
            sostituti_.append(v);
            f = v;
        }
        pagine_[p] = f;
        AggiungiAlHost(f);
    }
    // The corrections window is registered under -1 and is not added to the host here. It is
    // remembered now so that LarghezzaComandi can measure its command panel too.
    if (const TPagina *c = PaginaRegistrata(-1)) correzioni_ = c->form;
    LarghezzaComandi();
    // The zero timer puts the measuring off until control returns to the event loop, so the
    // handlers called in the same pass have set their new texts by then.
    testi_.OnRetext(this, [this] { QTimer::singleShot(0, this, [this] { LarghezzaComandi(); }); });
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    ImpostaStato(2, QString());
    ImpostaProgresso(0, 0);
    if (DataB && DataB->sessioneRemota) {
        const QString indirizzo = DataB->remoto.address.isEmpty() ? DataB->remoto.host : DataB->remoto.address;
        if (indirizzo != QStringLiteral("127.0.0.1")) ACT_backup->setEnabled(false);
    }
    if (ServiziFrame().Connetti)
        ServiziFrame().Connetti(this, QStringLiteral("127.0.0.1"), Ricevitore(Destinatario::Stampe));
    // The program's file name is appended directly, so the folder has to end in a slash; the
    // fallback adds its own.
    const QString dir = DataB ? DataB->dirProgramma : QCoreApplication::applicationDirPath() + QLatin1Char('/');
#if defined(Q_OS_WIN)
    LMDStarter1.comando = dir + QStringLiteral("CorvaneTime.exe");
#else
    LMDStarter1.comando = dir + QStringLiteral("CorvaneTime");
#endif
    LMDStarter1.directory = dir;
    MostraPagina(PAG_nomi);
    CaricaOrari();
    if (ServiziFrame().CaricaStampanti) ServiziFrame().CaricaStampanti();
    // A QSplitter gives a hidden child no room, so the sizes are set after the host is shown. Set
    // earlier, the share meant for the host would be lost.
    LMDFormDisplay1->show();
    Split1->setSizes(split1_);
    Split2->setSizes(split2_);
    Section1->Titolo()->setToolTip(QStringLiteral("Ver.: ") + QCoreApplication::applicationVersion());
    Section1->setToolTip(Section1->Titolo()->toolTip());
}

// The search covers direct children, and a panel linked into SEC_comandi has the section's body as
// its parent, so that panel is added by hand. Pages without a panel add a null, which
// FissaLarghezza skips.
void TFormMain::LarghezzaComandi() {
    QList<QWidget *> pannelli;
    QList<QWidget *> pagine;
    for (const QPointer<QWidget> &f : pagine_) pagine << f.data();
    pagine << correzioni_;
    for (QWidget *f : pagine)
        if (f) pannelli << f->findChild<QWidget *>(QStringLiteral("PAN_comandi"), Qt::FindDirectChildrenOnly);
    if (SEC_comandi) pannelli << SEC_comandi->Pannello();
    EPB_comandi->FissaLarghezza(pannelli);
}

// The position is stored while the window and its splitters still exist. RestituisciPannello runs
// again in the destructor, so it has to bear being called twice.
void TFormMain::closeEvent(QCloseEvent *e) {
    if (ServiziFrame().AttendiBackup) ServiziFrame().AttendiBackup();
    RestituisciPannello();
    ScriviPosizione();
    QMainWindow::closeEvent(e);
}

// ---------------------------------------------------------------- position

void TFormMain::LeggiPosizione() {
    // The window is kept as "x,y,w,h" and the splitters as "a,b;c,d". Text that does not fit is
    // ignored and the defaults stay: "100,80,1200" has three parts and is dropped whole. The
    // corner may be negative, as on a screen to the left of the main one, but width and height
    // must be above 0.
    const RegKey k = RegKey::Sub(CurrentProfile().key + QStringLiteral("/Common"));
    const QStringList g = k.ReadString(QStringLiteral("FormMain")).split(QLatin1Char(','));
    if (g.size() == 4) {
        bool ok[4];
        const int x = g[0].toInt(&ok[0]), y = g[1].toInt(&ok[1]), w = g[2].toInt(&ok[2]), hh = g[3].toInt(&ok[3]);
        if (ok[0] && ok[1] && ok[2] && ok[3] && w > 0 && hh > 0) setGeometry(x, y, w, hh);
    }
    const QStringList s = k.ReadString(QStringLiteral("SplitPanel")).split(QLatin1Char(';'));
    // One bad or negative number empties the whole list, so the caller's size check rejects it:
    // "250,604" gives two sizes, "250,x" none. Zero is accepted.
    auto dimensioni = [](const QString &t) {
        QList<int> l;
        for (const QString &v : t.split(QLatin1Char(','))) {
            bool ok = false;
            const int n = v.toInt(&ok);
            if (!ok || n < 0) return QList<int>();
            l << n;
        }
        return l;
    };
    if (s.size() == 2) {
        // Each half is judged by itself: "250,604;400" changes split1_ and leaves split2_ as it
        // was.
        const QList<int> a = dimensioni(s[0]), b = dimensioni(s[1]);
        if (a.size() == 2) split1_ = a;
        if (b.size() == 2) split2_ = b;
    }
}

void TFormMain::ScriviPosizione() {
    const RegKey k = RegKey::Sub(CurrentProfile().key + QStringLiteral("/Common"));
    // geometry() leaves out the window frame, as setGeometry does on reading, so the window does
    // not shift by the frame's size from one run to the next.
    const QRect g = geometry();
    k.WriteString(QStringLiteral("FormMain"), QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()));
    auto testo = [](const QList<int> &l) {
        QStringList t;
        for (int n : l) t << QString::number(n);
        return t.join(QLatin1Char(','));
    };
    // The separators must match those LeggiPosizione splits on. Sizes of 250 and 604, then 400 and
    // 200, are written as "250,604;400,200".
    k.WriteString(QStringLiteral("SplitPanel"), testo(Split1->sizes()) + QLatin1Char(';') + testo(Split2->sizes()));
}

}  // namespace corvane::manager
