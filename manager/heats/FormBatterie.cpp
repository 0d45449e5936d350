/*
 * Draws and edits the heats page: a tree of drivers by category on the left and, on the right, a
 * tree of kind, category, race, position and frequency. The nodes carry their own records, and the
 * helpers change nodes first; SalvaBatteria then writes what the nodes say, with the order of a
 * race's children as its positions. A full redraw comes from WM_AGGIORNA, mostly posted rather
 * than called, and rebuilds both trees from TDM_batt while reopening the nodes that were open.
 * Moving the selection sets which commands are enabled.
 */
#include "manager/heats/FormBatterie.h"

#include "manager/core/BottoneComando.h"
#include "manager/core/db/DataB.h"
#include "manager/heats/FormDatiBatt.h"
#include "manager/core/FormGen.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QActionEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QHeaderView>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

namespace corvane::manager {

// The page in use, or null. It follows the page's constructor and destructor.
TFormBatterie *FormBatterie = nullptr;

namespace {

// Keeps the icon's number beside the picture, because a QIcon cannot tell which number it was made
// from. Icona reads it back, and ControllaFrequenze relies on that.
constexpr int kRuoloIcona = Qt::UserRole + 1;

// Nodes own their record.
class NodoBatt : public QTreeWidgetItem {
public:
    explicit NodoBatt(const TDatiBatt &d) : dati(d) {}
    TDatiBatt dati;
    // Filled by AggiungiBatteria for races read from the database and then used by AggiungiPosto,
    // so the race node must be complete before its positions are added.
    QSet<int> transpEQ;  // race nodes: drivers with a transponder clash
};
// An idPilota of 0 marks a category header. The frequency line below a driver is a plain item
// without a record.
class NodoNomi : public QTreeWidgetItem {
public:
    explicit NodoNomi(const TDatiNomi &d) : dati(d) {}
    TDatiNomi dati;
};

// Pictures of the editor's list, by position.
QIcon IconaLista(int i) {
    // A picture is painted at its first use and shared from then on.
    static QHash<int, QIcon> icone;
    if (!icone.contains(i)) {
        QPixmap p(16, 16);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        QColor c;
        switch (i) {
        case kIconaTransp: c = QColor(200, 0, 0); break;
        case kIconaStessa: c = QColor(230, 120, 0); break;
        case kIconaVicina: c = QColor(230, 200, 0); break;
        case kIconaInUso: c = QColor(0, 150, 0); break;
        case kIconaCategoria: c = QColor(60, 90, 180); break;
        default: c = QColor(120, 60, 140); break;
        }
        g.setBrush(c);
        g.setPen(Qt::NoPen);
        // Numbers from kIconaTipo up give a square, the lower ones a dot. The kind nodes use
        // kIconaTipo plus 0, 1 and 2.
        if (i >= kIconaTipo)
            g.drawRect(2, 2, 12, 12);
        else
            g.drawEllipse(3, 3, 10, 10);
        icone.insert(i, QIcon(p));
    }
    return icone.value(i);
}

// Node `i` and its subtree get their whole text as tooltip.
void TestoComeSuggerimento(QAbstractItemModel *m, const QModelIndex &i, bool ramo) {
    const QString testo = i.data(Qt::DisplayRole).toString();
    // setData emits dataChanged, to which ColonnaVista listens. Writing only a differing text
    // keeps the two from calling each other without end.
    if (i.data(Qt::ToolTipRole).toString() != testo) m->setData(i, testo, Qt::ToolTipRole);
    if (ramo)
        for (int k = 0; k < m->rowCount(i); ++k) TestoComeSuggerimento(m, m->index(k, 0, i), true);
}

// A tree whose one column is as wide as its view, never scrolled sideways: a node longer than
// the view ends in "…", and every node has its whole text as tooltip.
void ColonnaVista(QTreeWidget *t) {
    t->header()->setStretchLastSection(true);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setTextElideMode(Qt::ElideRight);
    // Deep trees (kind, category, race, position): a small step keeps the rows in view.
    t->setIndentation(12);
    QAbstractItemModel *m = t->model();
    // Nodes come in with their subtrees.
    QObject::connect(m, &QAbstractItemModel::rowsInserted, t, [m](const QModelIndex &padre, int da, int a) {
        for (int k = da; k <= a; ++k) TestoComeSuggerimento(m, m->index(k, 0, padre), true);
    });
    QObject::connect(m, &QAbstractItemModel::dataChanged, t, [m](const QModelIndex &da, const QModelIndex &a, const QList<int> &ruoli) {
        // An empty role list means that anything may have changed, so it is handled as a text
        // change. Changes of icon or tooltip alone are left out.
        if (!ruoli.isEmpty() && !ruoli.contains(Qt::DisplayRole)) return;
        for (int k = da.row(); k <= a.row(); ++k) TestoComeSuggerimento(m, m->index(k, 0, da.parent()), false);
    });
}

// A command button of the panel, as compact as the text allows: the caption breaks onto more
// lines when the width the panel gives it is narrower than the caption, so the column never
// widens for it.
class BottoneComando : public QToolButton {
public:
    using QToolButton::QToolButton;
    // The width asked for is at most 40 pixels, so a long caption cannot push the column wider.
    // The layout stretches the button afterwards.
    QSize sizeHint() const override { return {std::min(QToolButton::sizeHint().width(), 40), Altezza()}; }
    QSize minimumSizeHint() const override { return {1, Altezza()}; }
    // The caption laid out for a button `larghezza` pixels wide.
    void Adatta(int larghezza) {
        // Remembered for actionEvent, which has to break a new caption for the same width.
        larghezza_ = larghezza;
        if (!defaultAction()) return;
        const QString intero = defaultAction()->text();
        const QFontMetrics fm = fontMetrics();
        // Room for text: the width less the frame on both sides and 2 pixels.
        const int spazio = larghezza - 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) - 2;
        QStringList righe;
        // Words join the last line while they fit, else they open a new one. If "Move driver" fits
        // but "Move driver up" does not, "Move driver up" becomes two lines, with "up" on the
        // second. A single word wider than the room stays whole on its own line.
        for (const QString &parola : intero.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString prova = righe.isEmpty() ? parola : righe.last() + QLatin1Char(' ') + parola;
            // The first word needs no measuring. In the measured line the "&" is taken out,
            // because it marks the access key and is not drawn.
            if (righe.isEmpty()) righe << parola;
            else if (fm.horizontalAdvance(QString(prova).remove(QLatin1Char('&'))) <= spazio) righe.last() = prova;
            else righe << parola;
        }
        // A width of 0 or less means the button has not been laid out yet; it then shows the
        // caption unbroken.
        const QString testo = larghezza <= 0 || righe.isEmpty() ? intero : righe.join(QLatin1Char('\n'));
        if (testo != text()) setText(testo);
        // The height follows the number of lines in the text just set, so this must come after
        // setText. The test avoids a new layout pass when nothing changed.
        if (height() != Altezza() || minimumHeight() != Altezza()) setFixedHeight(Altezza());
    }

protected:
    void actionEvent(QActionEvent *e) override {
        // The base class puts the action's whole caption back on the button when the action
        // changes, so the line breaks must be made again after it.
        QToolButton::actionEvent(e);
        Adatta(larghezza_);
    }

private:
    int Altezza() const {
        const QFontMetrics fm = fontMetrics();
        // One line takes the font height, each further line the line spacing, plus 4 pixels. A
        // caption with two breaks is height + 2 * lineSpacing + 4 high.
        return fm.height() + static_cast<int>(text().count(QLatin1Char('\n'))) * fm.lineSpacing() + 4;
    }
    int larghezza_ = 0;
};

// A tool bar of the command panel: one button per command, reachable with Tab.
QWidget *BarraComandi(QWidget *parent, const char *nome, const QList<QAction *> &azioni) {
    auto *barra = new QWidget(parent);
    barra->setObjectName(QLatin1String(nome));
    auto *l = new QVBoxLayout(barra);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (QAction *a : azioni) {
        auto *b = new BottoneComando(barra);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setFocusPolicy(Qt::StrongFocus);
        // The panel has no width yet; AdattaComandi breaks the caption once the scroll area is
        // resized.
        b->Adatta(0);
        l->addWidget(b);
    }
    return barra;
}

// Lays the captions of the panel's buttons out for the scroll area's width: the whole width
// when they then fit its height, else the width left beside the scroll bar.
void AdattaComandi(QScrollArea *scorri) {
    QWidget *colonna = scorri->widget();
    if (!colonna || !colonna->layout()) return;
    const QList<BottoneComando *> bottoni = colonna->findChildren<BottoneComando *>();
    const int intera = scorri->width() - 2 * scorri->frameWidth();
    const int barra = scorri->verticalScrollBar()->sizeHint().width();
    // The first try uses the full width. If the column is then too high, a scroll bar will appear,
    // and the captions are broken again for the narrower width, which stays whatever height
    // results.
    for (const int w : {intera, intera - barra}) {
        for (BottoneComando *b : bottoni) b->Adatta(w);
        // Layouts cache their size hints. Without dropping those of the nested bars too, the
        // height tested below would belong to the previous captions.
        for (QLayout *l : colonna->findChildren<QLayout *>()) l->invalidate();
        colonna->layout()->invalidate();
        if (colonna->layout()->sizeHint().height() <= scorri->height() - 2 * scorri->frameWidth()) break;
    }
}

// Calls `fatto` after every resize of the watched widget.
class Ridimensiona : public QObject {
public:
    // The watched widget is the parent, so this object is deleted with it and needs no owner of
    // its own.
    Ridimensiona(QWidget *w, std::function<void()> fatto) : QObject(w), fatto_(std::move(fatto)) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Resize) fatto_();
        // The event goes on to the widget, which still has to handle its resize.
        return false;
    }

private:
    std::function<void()> fatto_;
};

}  // namespace

TFormBatterie::TFormBatterie(TDM_batt &dm, QWidget *parent)
    : QWidget(parent), dm_(dm), testi_(QStringLiteral("TFormBatterie")) {
    setObjectName(QStringLiteral("FormBatterie"));
    CaricaTestiHeats(testi_, QStringLiteral("FormBatterie"));
    testi_.Bind(this, "windowTitle", QStringLiteral("TFormBatterie"));
    TIM_scroll = new QTimer(this);
    TIM_scroll->setInterval(100);
    connect(TIM_scroll, &QTimer::timeout, this, [this] { TIM_scrollTimer(); });
    // The actions must exist before the layout, because the bars and menus built there take them.
    CreaAzioni();
    CreaLayout();
    TRV_nomi->clear();
    TRV_batt->clear();
    ultimaPressione_.invalidate();
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    // Posted, so that F5 takes the same way through WndProc as the redraw asked for by showEvent.
    connect(f5, &QShortcut::activated, this, [this] { PostMessage(this, WM_AGGIORNA, 0, 0); });
    // No node is current yet, so this disables the commands that need one.
    TRV_battChange();
    FormBatterie = this;
}

TFormBatterie::~TFormBatterie() {
    if (FormBatterie == this) FormBatterie = nullptr;
    // Override cursors form a stack in the application. One still set by this page would outlive
    // it.
    if (cursoreImpostato_) QGuiApplication::restoreOverrideCursor();
}

void TFormBatterie::CreaAzioni() {
    // The name serves as object name and as key of the text, so renaming an action also needs its
    // entry in the language table.
    auto azione = [&](QAction *&a, const char *nome, auto fn) {
        a = new QAction(this);
        a->setObjectName(QLatin1String(nome));
        testi_.Bind(a, "text", QLatin1String(nome));
        connect(a, &QAction::triggered, this, fn);
    };
    azione(ACT_modificaDati, "ACT_modificaDati", [this] { ACT_modificaDatiExecute(); });
    azione(ACT_nuova, "ACT_nuova", [this] { ACT_nuovaExecute(); });
    azione(ACT_copia, "ACT_copia", [this] { ACT_copiaExecute(); });
    azione(ACT_su, "ACT_su", [this] { ACT_spostaExecute(true); });
    azione(ACT_giu, "ACT_giu", [this] { ACT_spostaExecute(false); });
    azione(ACT_elimina, "ACT_elimina", [this] { ACT_eliminaExecute(); });
    azione(ACT_eliminaPiloti, "ACT_eliminaPiloti", [this] { ACT_eliminaPilotiExecute(); });
    azione(ACT_eliminaTutte, "ACT_eliminaTutte", [this] { ACT_eliminaTutteExecute(); });
    azione(ACT_stampa, "ACT_stampa", [this] { ACT_stampaExecute(); });
    azione(ACT_recupera, "ACT_recupera", [this] { ACT_recuperaExecute(); });
    testi_.Bind(ACT_recupera, "toolTip", QStringLiteral("ACT_recupera.hint"));
    azione(ACT_autoBatt, "ACT_autoBatt", [this] { ACT_autoExecute(false); });
    azione(ACT_autoLibere, "ACT_autoLibere", [this] { ACT_autoExecute(true); });
    azione(ACT_assenti, "ACT_assenti", [this] { ACT_assentiExecute(); });
    azione(ACT_categorie, "ACT_categorie", [this] {
        if (apriCategorie) apriCategorie();
    });
    azione(ACT_risolviFreq, "ACT_risolviFreq", [this] { ACT_risolviFreqExecute(); });
    azione(ACT_usaFreq, "ACT_usaFreq", [this] { ACT_usaFreqExecute(); });
    azione(ACT_freq1, "ACT_freq1", [this] { ACT_freq1Execute(); });
    azione(ACT_apriBatt, "ACT_apriBatt", [this] { ACT_apriExecute(false); });
    azione(ACT_apriNomi, "ACT_apriNomi", [this] { ACT_apriExecute(true); });
    azione(ACT_chiudi, "ACT_chiudi", [this] { ACT_chiudiExecute(); });
    // Shown beside the commands; the heats tree handles the keys itself.
    ACT_elimina->setShortcut(QKeySequence(Qt::Key_Delete));
    ACT_su->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    ACT_giu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    // Widget context limits a key to a focused widget that holds the action, such as TRV_batt.
    // Delete pressed in the drivers tree thus leaves the heats alone.
    for (QAction *a : {ACT_elimina, ACT_su, ACT_giu}) a->setShortcutContext(Qt::WidgetShortcut);
}

void TFormBatterie::CreaLayout() {
    // Command panel: the two tool bars, buttons that take the focus, in a column that scrolls
    // when the main window's section is shorter than the commands; it never widens the column.
    PAN_comandi = new QWidget(this);
    PAN_comandi->setObjectName(QStringLiteral("PAN_comandi"));
    PAN_comandi->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);  // the whole Comandi section
    auto *scorri = new QScrollArea(PAN_comandi);
    scorri->setFrameShape(QFrame::NoFrame);
    scorri->setWidgetResizable(true);
    // No sideways scrolling is needed, because AdattaComandi breaks the captions to the width
    // available.
    scorri->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scorri->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    auto *colonna = new QWidget(scorri);
    TLB_nomi = BarraComandi(colonna, "TLB_nomi", {ACT_autoBatt, ACT_autoLibere, ACT_assenti});
    TLB_batt = BarraComandi(colonna, "TLB_batt",
                            {ACT_modificaDati, ACT_nuova, ACT_su, ACT_giu, ACT_elimina, ACT_eliminaPiloti, ACT_eliminaTutte,
                             ACT_stampa, ACT_recupera, ACT_risolviFreq, ACT_freq1, ACT_apriBatt, ACT_apriNomi, ACT_chiudi});
    auto *linea = new QFrame(colonna);
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);
    auto *lc = new QVBoxLayout(colonna);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(2);
    lc->addWidget(TLB_nomi);
    lc->addWidget(linea);
    lc->addWidget(TLB_batt);
    lc->addStretch();
    scorri->setWidget(colonna);
    new Ridimensiona(scorri, [scorri] { AdattaComandi(scorri); });
    // The zero timer waits for the event loop, so the captions are measured after the change of
    // language has reached the actions. With scorri as context, the call is dropped if the area is
    // deleted first.
    testi_.OnRetext(scorri, [scorri] { QTimer::singleShot(0, scorri, [scorri] { AdattaComandi(scorri); }); });
    auto *lp = LayoutComandi(PAN_comandi);  // in line with the other pages' commands
    lp->addWidget(scorri);

    // Drivers side.
    auto *sinistra = new QWidget(this);
    LAB_nomi = new QLabel(sinistra);
    testi_.Bind(LAB_nomi, "text", QStringLiteral("LAB_nomi"));
    RAB_tutti = new QRadioButton(sinistra);
    RAB_noLibere = new QRadioButton(sinistra);
    RAB_noBatt = new QRadioButton(sinistra);
    for (auto [r, n] : {std::pair{RAB_tutti, "RAB_tutti"}, {RAB_noLibere, "RAB_noLibere"}, {RAB_noBatt, "RAB_noBatt"}}) {
        r->setObjectName(QLatin1String(n));
        testi_.Bind(r, "text", QLatin1String(n));
        connect(r, &QRadioButton::clicked, this, [this] { DisegnaPiloti(); });
    }
    // setChecked does not emit clicked, so this does not start a drawing while TRV_nomi is still
    // to be created.
    RAB_tutti->setChecked(true);
    TRV_nomi = new QTreeWidget(sinistra);
    TRV_nomi->setObjectName(QStringLiteral("TRV_nomi"));
    TRV_nomi->setHeaderHidden(true);
    TRV_nomi->setExpandsOnDoubleClick(false);
    TRV_nomi->setContextMenuPolicy(Qt::CustomContextMenu);
    ColonnaVista(TRV_nomi);
    LAB_nomi->setBuddy(TRV_nomi);
    auto *ls = new QVBoxLayout(sinistra);
    ls->setContentsMargins(0, 0, 0, 0);
    ls->addWidget(LAB_nomi);
    // The filters one under the other, so that the drivers side stays narrow and the heats
    // tree beside it shows its category and driver rows whole.
    auto *filtri = new QVBoxLayout;
    filtri->setSpacing(0);
    filtri->addWidget(RAB_tutti);
    filtri->addWidget(RAB_noLibere);
    filtri->addWidget(RAB_noBatt);
    ls->addLayout(filtri);
    ls->addWidget(TRV_nomi);

    // Heats side.
    auto *destra = new QWidget(this);
    LAB_batt = new QLabel(destra);
    testi_.Bind(LAB_batt, "text", QStringLiteral("LAB_batt"));
    TRV_batt = new QTreeWidget(destra);
    TRV_batt->setObjectName(QStringLiteral("TRV_batt"));
    TRV_batt->setHeaderHidden(true);
    TRV_batt->setContextMenuPolicy(Qt::CustomContextMenu);
    TRV_batt->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    ColonnaVista(TRV_batt);
    // Besides the panel's buttons, the tree itself holds these actions, which ties their shortcuts
    // to it.
    TRV_batt->addActions({ACT_elimina, ACT_su, ACT_giu});
    LAB_batt->setBuddy(TRV_batt);
    auto *ld = new QVBoxLayout(destra);
    ld->setContentsMargins(0, 0, 0, 0);
    ld->addWidget(LAB_batt);
    ld->addWidget(TRV_batt);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(sinistra);
    split->addWidget(destra);
    // The heats tree, with its positions and names, gets the larger part.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setObjectName(QStringLiteral("split"));
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(split);
    // The command panel stays out of the layout: the main window shows it in its "Comandi"
    // section while the page is shown.
    PAN_comandi->hide();

    // Menus.
    POP_nomi = new QMenu(this);
    POP_nomi->setObjectName(QStringLiteral("POP_nomi"));
    testi_.Bind(POP_nomi, "title", QStringLiteral("POP_nomi"));
    Alfa2 = POP_nomi->addAction(QString());
    Num2 = POP_nomi->addAction(QString());
    // The tag is the sort order that DisegnaPiloti passes to LeggiNomi: 1 for Alfa2, 2 for Num2.
    for (auto [a, n, tag] : {std::tuple{Alfa2, "Alfa2", 1}, {Num2, "Num2", 2}}) {
        a->setObjectName(QLatin1String(n));
        a->setCheckable(true);
        a->setData(tag);
        testi_.Bind(a, "text", QLatin1String(n));
        // The tag is copied into a capture of its own, since a structured binding could not be
        // captured directly before C++20.
        connect(a, &QAction::triggered, this, [this, tag = tag] {
            ordine = tag;
            DisegnaPiloti();
        });
    }
    POP_nomi->addSeparator();
    POP_nomi->addActions({ACT_autoBatt, ACT_autoLibere, ACT_assenti});
    // A checkable entry toggles when clicked, even if it was already the chosen one. Setting both
    // marks from ordine at each opening puts that right, and also follows the reset made by
    // showEvent.
    connect(POP_nomi, &QMenu::aboutToShow, this, [this] {
        Alfa2->setChecked(Alfa2->data().toInt() == ordine);
        Num2->setChecked(Num2->data().toInt() == ordine);
        ACT_assenti->setEnabled(ACT_autoBatt->isEnabled() && FiltroAttivo());
    });
    // Only the menu entry follows the filter; the tool bar's command works on all drivers too.
    connect(POP_nomi, &QMenu::aboutToHide, this, [this] { ACT_assenti->setEnabled(ACT_autoBatt->isEnabled()); });
    POP_batt = new QMenu(this);
    POP_batt->setObjectName(QStringLiteral("POP_batt"));
    testi_.Bind(POP_batt, "title", QStringLiteral("POP_batt"));
    POP_batt->addActions({ACT_modificaDati, ACT_nuova, ACT_copia, ACT_su, ACT_giu, ACT_elimina, ACT_eliminaPiloti,
                          ACT_eliminaTutte, ACT_stampa, ACT_recupera});
    POP_batt->addSeparator();
    POP_batt->addActions({ACT_risolviFreq, ACT_usaFreq, ACT_freq1});
    POP_batt->addSeparator();
    POP_batt->addActions({ACT_apriBatt, ACT_apriNomi, ACT_chiudi});
    connect(TRV_nomi, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { POP_nomi->popup(TRV_nomi->viewport()->mapToGlobal(p)); });
    connect(TRV_batt, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { POP_batt->popup(TRV_batt->viewport()->mapToGlobal(p)); });
    connect(TRV_batt, &QTreeWidget::currentItemChanged, this, [this] { TRV_battChange(); });
    connect(TRV_nomi, &QTreeWidget::itemSelectionChanged, this, [this] { TRV_nomiChange(); });
    // Asks whether POP_nomi is visible, so it must not run before the menu is built.
    TRV_nomiChange();

    // Mouse events reach a tree's viewport and key events the tree itself, so both are filtered.
    TRV_nomi->viewport()->installEventFilter(this);
    TRV_nomi->installEventFilter(this);
    TRV_batt->viewport()->installEventFilter(this);
    TRV_batt->installEventFilter(this);
}

// ----------------------------------------------------------------- records and helpers

int TFormBatterie::Livello(const QTreeWidgetItem *nodo) {
    // Counts the steps up to the root: null gives -1, a top-level node 0. In the heats tree 1 is a
    // category, 2 a race, 3 a position and 4 a frequency line.
    int l = -1;
    for (; nodo; nodo = nodo->parent()) ++l;
    return l;
}

// Gives null for null, for a frequency line and for nodes of the drivers tree, so callers can pass
// what they have and test the result. The pointer leads into the node and dies with it.
TDatiBatt *TFormBatterie::DatiBatt(QTreeWidgetItem *nodo) {
    auto *n = dynamic_cast<NodoBatt *>(nodo);
    return n ? &n->dati : nullptr;
}

TDatiNomi *TFormBatterie::DatiNomi(QTreeWidgetItem *nodo) {
    auto *n = dynamic_cast<NodoNomi *>(nodo);
    return n ? &n->dati : nullptr;
}

// A missing node and one that was given no icon both count as kIconaNessuna.
int TFormBatterie::Icona(const QTreeWidgetItem *nodo) {
    const QVariant v = nodo ? nodo->data(0, kRuoloIcona) : QVariant();
    return v.isValid() ? v.toInt() : kIconaNessuna;
}

// Sets the number and the picture together. Calling setIcon alone would leave Icona with the old
// number.
void TFormBatterie::ImpostaIcona(QTreeWidgetItem *nodo, int icona) {
    nodo->setData(0, kRuoloIcona, icona);
    nodo->setIcon(0, icona == kIconaNessuna ? QIcon() : IconaLista(icona));
}

// Accepts a race or one of its positions. Kinds, categories and frequency lines give null.
QTreeWidgetItem *TFormBatterie::GaraDi(QTreeWidgetItem *nodo) const {
    const int l = Livello(nodo);
    if (l == 2) return nodo;
    if (l == 3) return nodo->parent();
    return nullptr;
}

// The child at index i is position i + 1, and a position without a driver gives 0. No race gives
// all zeros.
Posti TFormBatterie::PostiGara(QTreeWidgetItem *nodoGara) const {
    Posti p{};
    if (!nodoGara) return p;
    for (int i = 0; i < nodoGara->childCount() && i < kPosti; ++i)
        if (TDatiBatt *d = DatiBatt(nodoGara->child(i))) p[i] = d->idPilota;
    return p;
}

bool TFormBatterie::FiltroAttivo() const { return !RAB_tutti->isChecked(); }

void TFormBatterie::StileNodo(QTreeWidgetItem *nodo, int livello, int finale) {
    QFont f = TRV_batt->font();
    f.setBold(true);
    f.setUnderline(livello == 0);
    nodo->setFont(0, f);
    // RGB(245, 233, 245) for finals, RGB(228, 247, 248) otherwise
    nodo->setBackground(0, finale == kFinale ? QColor(245, 233, 245) : QColor(228, 247, 248));
}

// Returns null until the tree has been drawn for the first time.
QTreeWidgetItem *TFormBatterie::NodoTipo(int finale) const {
    for (int i = 0; i < TRV_batt->topLevelItemCount(); ++i)
        if (TipoDelNodo(TRV_batt->topLevelItem(i)) == finale) return TRV_batt->topLevelItem(i);
    return nullptr;
}

int TFormBatterie::TipoDelNodo(QTreeWidgetItem *nodoTipo) const {
    // The kind nodes in their order give 2, 0, 1; any other gives 2.
    const int i = TRV_batt->indexOfTopLevelItem(nodoTipo);
    // Goes by the order in which DisegnaBatterie adds the kinds, so a change of its array tipi
    // must be made here too.
    return i == 1 ? kBatteria : i == 2 ? kFinale : kLibera;
}

QTreeWidgetItem *TFormBatterie::NodoCategoria(int finale, int cat) const {
    QTreeWidgetItem *tipo = NodoTipo(finale);
    if (!tipo) return nullptr;
    // The category nodes exist only for categories with races of that kind, so null is a normal
    // answer.
    for (int i = 0; i < tipo->childCount(); ++i)
        if (TDatiBatt *d = DatiBatt(tipo->child(i)); d && d->cat == cat) return tipo->child(i);
    return nullptr;
}

void TFormBatterie::Avvisa(int lParam, std::optional<TDatiMainBatt> gara) {
    if (!principale) return;
    // Stays empty when no race is given, so the receiver has to test it before casting.
    std::any dati;
    if (gara) dati = *gara;
    PostMessage(principale, WM_ORARI, 0, lParam, dati);
}

// Only num and finale are filled, which together name the race. A node without a record sends
// nothing.
void TFormBatterie::AvvisaGara(QTreeWidgetItem *nodoGara) {
    TDatiBatt *d = DatiBatt(nodoGara);
    if (!d) return;
    TDatiMainBatt g;
    g.num = d->num;
    g.finale = d->finale;
    Avvisa(3, g);
}

void TFormBatterie::MessaggioGiaInserito() {
    ShowMessage({Testo(QStringLiteral("giaInserito")), QString(), MsgType::Information, MsgButtons::Ok, mrOk, this});
}

// ----------------------------------------------------------------- page and messages

void TFormBatterie::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Laid out shown the first time: two fifths of the width to the drivers, three to the heats,
    // whose category nodes sit two levels deeper.
    if (auto *split = findChild<QSplitter *>(QStringLiteral("split")); split && !split->property("diviso").toBool())
        QTimer::singleShot(0, split, [split] {
            // The timer gives the layout time to set the splitter's width. The property makes the
            // division happen once, so a later move of the handle by the user is kept. If the page
            // was hidden meanwhile, the property stays unset and the next showing tries again.
            if (split->property("diviso").toBool() || !split->isVisible()) return;
            split->setProperty("diviso", true);
            const int w = split->width() - split->handleWidth();
            // The second part is a difference, so rounding loses no pixel: 1001 gives 400 and 601.
            split->setSizes({w * 2 / 5, w - w * 2 / 5});
        });
    // The sort order chosen from the menu lasts until the page is shown again.
    ordine = 1;
    TIM_scroll->stop();
    try {
        dm_.ApriNomiAll();
    } catch (const std::exception &) {
        if (DataB) DataB->ErroreInterno(301, QStringLiteral("Failed to draw drivers!"));
    }
    // The drawing itself waits for the message, so the page can appear first.
    PostMessage(this, WM_AGGIORNA, 0, 0);
}

void TFormBatterie::hideEvent(QHideEvent *e) {
    TIM_scroll->stop();
    QWidget::hideEvent(e);
}

intptr_t TFormBatterie::WndProc(const WinMessage &m) {
    if (m.msg == WM_AGGIORNA) Aggiorna();
    return 0;
}

void TFormBatterie::Aggiorna() {
    DisegnaPiloti();
    DisegnaBatterie();
}

// ----------------------------------------------------------------- drawing

namespace {

// Hourglass cursor and suspended repainting for the life of a scope, also after a failure.
class Attesa {
public:
    explicit Attesa(QWidget *w, bool cursore = true) : w_(w), cursore_(cursore) {
        if (cursore_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Holds back repainting while nodes are added one by one; the destructor turns it on
        // again. A null widget is accepted.
        if (w_) w_->setUpdatesEnabled(false);
    }
    ~Attesa() {
        if (w_) w_->setUpdatesEnabled(true);
        if (cursore_) QGuiApplication::restoreOverrideCursor();
    }

private:
    QWidget *w_;
    bool cursore_;
};

// Finds a node again after a redraw, when the old pointers are gone. A kind has num and cat -1, a
// category num -1 with its own cat, and a race its number, so the levels do not get mixed up.
struct Tripla {
    int num, finale, cat;
    bool operator==(const Tripla &o) const { return num == o.num && finale == o.finale && cat == o.cat; }
};

}  // namespace

// Rebuilds the whole heats tree, so pointers to its nodes taken before the call are invalid after
// it. Drawing also writes counts and clash icons, but does not save anything.
void TFormBatterie::DisegnaBatterie() {
    FermaTrascinamento();
    Attesa attesa(TRV_batt);
    try {
        // Drivers added or changed since the last drawing, also by another computer.
        dm_.ApriNomiAll();
        // The open nodes are noted before clear() deletes them. Positions are left out, so their
        // frequency lines come back closed.
        QList<Tripla> aperti;
        QTreeWidgetItemIterator it(TRV_batt);
        for (; *it; ++it)
            if (Livello(*it) <= 2 && (*it)->isExpanded())
                if (TDatiBatt *d = DatiBatt(*it)) aperti.append({d->num, d->finale, d->cat});
        TRV_batt->clear();
        const QStringList nomiTipo = Testo(QStringLiteral("descriz")).split(QLatin1Char('\n'));
        const int tipi[3] = {kLibera, kBatteria, kFinale};
        for (int t = 0; t < 3; ++t) {
            const int finale = tipi[t];
            TDatiBatt dt;
            dt.cat = -1;
            dt.finale = finale;
            dt.num = -1;
            auto *nodoTipo = new NodoBatt(dt);
            nodoTipo->setText(0, TestoTipo(nomiTipo.value(t)));
            TRV_batt->addTopLevelItem(nodoTipo);
            ImpostaIcona(nodoTipo, kIconaTipo + t);
            StileNodo(nodoTipo, 0, finale);
            // The rows hold one position each. The loops below rely on rows of one category, and
            // within it of one race, standing next to each other; otherwise a category or race
            // would get two nodes.
            const std::vector<RigaBatt> righe = dm_.LeggiGare(finale);
            QTreeWidgetItem *nodoCat = nullptr;
            size_t i = 0;
            while (i < righe.size()) {
                const RigaBatt &r = righe[i];
                // Looking at i - 1 is allowed because nodoCat is null exactly while i is 0.
                if (!nodoCat || r.gara.cat != righe[i - 1].gara.cat) {
                    TDatiBatt dc;
                    dc.cat = r.gara.cat;
                    dc.finale = finale;
                    dc.num = -1;
                    dc.catDescriz = r.gara.categoria;
                    nodoCat = new NodoBatt(dc);
                    nodoCat->setText(0, TestoCategoria(Testo(QStringLiteral("categoria")), r.gara.categoria));
                    nodoTipo->addChild(nodoCat);
                    ImpostaIcona(nodoCat, kIconaCategoria);
                    StileNodo(nodoCat, 1, finale);
                }
                QTreeWidgetItem *nodoGara = AggiungiBatteria(nodoCat, &r, finale);
                const int num = r.gara.num;
                int prossimo = 1;
                while (i < righe.size() && righe[i].gara.num == num) {
                    const RigaBatt &p = righe[i];
                    // Position 0 is a race without drivers. Its row is used up here, and the loop
                    // further down adds the empty positions.
                    if (p.nPilota == 0) {
                        ++i;
                        break;
                    }
                    // Fills the gap before this row. Rows for positions 2 and 4 give an empty 1,
                    // then 2, an empty 3 and 4; the positions after 4 are added empty when the
                    // race's rows end.
                    for (; prossimo < p.nPilota && prossimo <= kPosti; ++prossimo) AggiungiPosto(nodoGara, 0, prossimo, nullptr);
                    // A row that repeats a position already drawn, or lies beyond kPosti, is
                    // passed over. The index still moves on below, so the loop ends.
                    if (p.nPilota >= prossimo && p.nPilota <= kPosti) {
                        AggiungiPosto(nodoGara, p.pilota.idx, p.nPilota, &p);
                        prossimo = p.nPilota + 1;
                    }
                    ++i;
                }
                for (; prossimo <= kPosti; ++prossimo) AggiungiPosto(nodoGara, 0, prossimo, nullptr);
                ContaBatteria(nodoGara);
                // Compares the positions with each other, so it has to wait until all of them are
                // in place.
                ControllaFrequenze(nodoGara);
            }
            nodoTipo->setExpanded(false);
        }
        // Each match leaves the list, so the walk can stop as soon as nothing is left to reopen.
        for (QTreeWidgetItemIterator n(TRV_batt); *n && !aperti.isEmpty(); ++n) {
            if (Livello(*n) > 2) continue;
            TDatiBatt *d = DatiBatt(*n);
            if (!d) continue;
            const int k = int(aperti.indexOf(Tripla{d->num, d->finale, d->cat}));
            if (k >= 0) {
                (*n)->setExpanded(true);
                aperti.removeAt(k);
            }
        }
    } catch (const std::exception &) {
        DataB->ErroreInterno(300, QStringLiteral("Failed to draw heats!"));
    }
    // Clearing the tree took the current node away, so the commands are set anew, also after a
    // failure.
    TRV_battChange();
}

// Rebuilds the drivers tree from the filter and sort order in force. The cursor is restored after
// the catch, so a failure in reading does not leave the hourglass on.
void TFormBatterie::DisegnaPiloti() {
    FermaTrascinamento();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        dm_.ApriNomiAll();
        QList<QPair<int, int>> aperti;
        for (QTreeWidgetItemIterator it(TRV_nomi); *it; ++it)
            if ((*it)->isExpanded())
                if (TDatiNomi *d = DatiNomi(*it)) aperti.append({d->idPilota, d->cat});
        // With all drivers shown, kBatteria is passed as well, and the third argument tells
        // LeggiNomi that every driver is wanted.
        const int filtro = RAB_noLibere->isChecked() ? kLibera : kBatteria;
        const std::vector<RigaNome> righe = dm_.LeggiNomi(ordine, filtro, RAB_tutti->isChecked());
        const QHash<int, ContaCat> conte = dm_.LeggiSelCat(filtro);
        // No second hourglass, as one is already set. Repainting resumes when the try block is
        // left.
        Attesa attesa(TRV_nomi, false);
        TRV_nomi->clear();
        int catPrec = -1;
        QTreeWidgetItem *intestazione = nullptr;
        for (const RigaNome &r : righe) {
            // A new header starts when the category changes, so the rows must arrive grouped by
            // category.
            if (!intestazione || r.cat != catPrec) {
                catPrec = r.cat;
                QString descriz = QStringLiteral("??");
                QString conta = QStringLiteral("-");
                const auto c = conte.constFind(r.cat);
                if (c != conte.cend()) {
                    descriz = c->descriz;
                    const int n = FiltroAttivo() ? c->filtrati : c->tutti;
                    if (n >= 0) conta = QString::number(n);
                }
                intestazione = new NodoNomi({0, r.cat, descriz});
                intestazione->setText(0, TestoIntestazione(Testo(QStringLiteral("categoria")), descriz, conta));
                QFont f = intestazione->font(0);
                f.setBold(true);
                intestazione->setFont(0, f);
                TRV_nomi->addTopLevelItem(intestazione);
            }
            auto *nodo = new NodoNomi({r.pilota.idx, r.cat, QString()});
            nodo->setText(0, TestoPilota(r.pilota));
            intestazione->addChild(nodo);
            const QString freq = TestoFreqPilota(r.pilota);
            if (!freq.isEmpty()) nodo->addChild(new QTreeWidgetItem(QStringList{freq}));
        }
        // A driver may stand in several categories, so the pair of driver and category decides
        // which node is reopened.
        for (QTreeWidgetItemIterator n(TRV_nomi); *n; ++n)
            if (TDatiNomi *d = DatiNomi(*n); d && aperti.contains(QPair<int, int>(d->idPilota, d->cat))) (*n)->setExpanded(true);
    } catch (const std::exception &) {
        DataB->ErroreInterno(301, QStringLiteral("Failed to draw drivers!"));
    }
    QGuiApplication::restoreOverrideCursor();
    TRV_nomiChange();
}

// ----------------------------------------------------------------- node operations

QTreeWidgetItem *TFormBatterie::AggiungiBatteria(QTreeWidgetItem *nodoCat, const RigaBatt *riga, int finale) {
    try {
        // With a row the record comes from the database. Without one it comes from the data dialog
        // formDati, as for a race just entered.
        TDatiBatt d;
        d.finale = finale;
        d.idPilota = 0;
        if (riga) {
            d.cat = riga->gara.cat;
            d.catDescriz = riga->gara.categoria;
            d.num = riga->gara.num;
            d.descriz = riga->gara.descriz;
            d.nFinale = riga->gara.nFinale;
            d.codFinale = riga->gara.codFinale;
        } else if (formDati) {
            d.cat = formDati->categoria;
            d.catDescriz = formDati->catDescriz;
            d.descriz = formDati->descriz;
            d.num = formDati->numero;
            d.nFinale = formDati->livello;
            d.codFinale = formDati->codFinale;
            // The final's code is kept for finals with a level; in other races text left in the
            // dialog must not enter the record.
            if (finale != kFinale || d.nFinale == 0) d.codFinale.clear();
        }
        auto *nodo = new NodoBatt(d);
        nodo->setText(0, TestoGara(finale == kFinale, FormGen ? FormGen->NomeFinale(d.nFinale) : QString(), d.codFinale,
                                   d.descriz));
        nodoCat->addChild(nodo);
        ImpostaIcona(nodo, kIconaNessuna);
        if (riga) {
            // Looked up by number in the database, so it is done for races read from there and not
            // for dialog data.
            nodo->transpEQ = dm_.TranspEQ(d.num, finale);
            if (!nodo->transpEQ.isEmpty()) ImpostaIcona(nodo, kIconaTransp);
        }
        return nodo;
    } catch (const std::exception &) {
        // Reported here and then thrown on, so that the caller does not go on with a race that has
        // no node.
        DataB->ErroreInterno(303, QStringLiteral("Failed to add heats node!"));
        throw;
    }
}

void TFormBatterie::FrequenzePosto(QTreeWidgetItem *nodoPosto, const DatiPilota &d) {
    // takeChildren hands the nodes over to the caller, so they must be deleted here.
    qDeleteAll(nodoPosto->takeChildren());
    const float alt[3] = {d.freq1, d.freq2, d.freq3};
    for (int i = 0; i < 3; ++i) {
        auto *f = new QTreeWidgetItem(QStringList{TestoFreqPosto(i + 1, alt[i])});
        nodoPosto->addChild(f);
        // Marks the frequency the driver races with. A value of 0 is no frequency, so it gets no
        // mark even when freq is 0 too.
        ImpostaIcona(f, FreqUguale(alt[i], d.freq) && alt[i] > 0 ? kIconaInUso : kIconaNessuna);
    }
}

void TFormBatterie::AggiungiPosto(QTreeWidgetItem *nodoGara, int id, int posto, const RigaBatt *riga) {
    try {
        TDatiBatt *g = DatiBatt(nodoGara);
        TDatiBatt d;
        d.finale = g ? g->finale : 0;
        d.num = 0;
        DatiPilota p;
        bool trovato = false;
        // A row already holds the driver's data and saves the search. Without one the driver is
        // looked up by id, and an id that is not found gives an empty position.
        if (riga) {
            p = riga->pilota;
            trovato = p.idx > 0;
        } else {
            trovato = dm_.CercaPilota(id, p);
        }
        auto *nodo = new NodoBatt(d);
        nodoGara->addChild(nodo);
        ImpostaIcona(nodo, kIconaNessuna);
        if (!trovato || p.idx < 1) {
            nodo->setText(0, TestoPostoVuoto(posto));
            // An empty position has neither frequency lines nor a clash mark, but it still takes
            // its place among the children, which keeps index and position in step.
            return;
        }
        nodo->dati.idPilota = p.idx;
        nodo->dati.freq = p.freq;
        // The number has two digits, "03" for position 3. AssegnaPosto reads these two characters
        // back.
        nodo->setText(0, TestoPosto(QString::asprintf("%02d", posto), p));
        FrequenzePosto(nodo, p);
        if (auto *ng = dynamic_cast<NodoBatt *>(nodoGara); ng && ng->transpEQ.contains(p.idx)) ImpostaIcona(nodo, kIconaTransp);
    } catch (const std::exception &) {
        DataB->ErroreInterno(305, QStringLiteral("Failed to add drivers data!"));
        throw;
    }
}

// Puts a driver on a position, or empties it for id 0 or an unknown id. It returns the driver who
// was there before when a new one is set, and 0 when the position is emptied or the change fails.
// It works on the node alone: count, frequency check and saving are separate calls.
int TFormBatterie::AssegnaPosto(QTreeWidgetItem *nodoPosto, int id) {
    TDatiBatt *d = DatiBatt(nodoPosto);
    if (!d) return 0;
    try {
        // The position's number is taken from the text, which therefore has to begin with two
        // digits whatever driver stands there.
        const QString prefisso = nodoPosto->text(0).left(2);
        DatiPilota p;
        if (id != 0 && dm_.CercaPilota(id, p)) {
            const int prima = d->idPilota;
            nodoPosto->setText(0, TestoPosto(prefisso, p));
            d->idPilota = p.idx;
            d->freq = p.freq;
            FrequenzePosto(nodoPosto, p);
            return prima;
        }
        nodoPosto->setText(0, prefisso + QStringLiteral(" -"));
        d->idPilota = 0;
        d->freq = 0;
        qDeleteAll(nodoPosto->takeChildren());
        return 0;
    } catch (const std::exception &) {
        DataB->ErroreInterno(306, QStringLiteral("Failed to modify drivers data!"));
        return 0;
    }
}

// Refreshes a race in place: the race node stays, while its positions are deleted and built again.
// A pointer to the race remains good, one to a position does not.
void TFormBatterie::RicaricaBatteria(QTreeWidgetItem *nodoGara, const DatiGara &gara) {
    auto *ng = dynamic_cast<NodoBatt *>(nodoGara);
    if (!ng) return;
    try {
        // Noted first, because a node that loses its children may not stay open.
        const bool aperto = nodoGara->isExpanded();
        qDeleteAll(nodoGara->takeChildren());
        ng->dati.cat = gara.cat;
        ng->dati.num = gara.num;
        ng->dati.descriz = gara.descriz;
        ng->dati.nFinale = gara.nFinale;
        ng->dati.codFinale = gara.codFinale;
        ng->dati.idPilota = 0;
        const std::vector<RigaBatt> righe = dm_.LeggiGara(gara.num, gara.finale);
        for (int posto = 1; posto <= kPosti; ++posto) {
            const RigaBatt *r = nullptr;
            // If two rows name the same position, the later one is shown.
            for (const RigaBatt &x : righe)
                if (x.nPilota == posto) r = &x;
            AggiungiPosto(nodoGara, r ? r->pilota.idx : 0, posto, r);
        }
        nodoGara->setExpanded(aperto);
    } catch (const std::exception &) {
        DataB->ErroreInterno(304, QStringLiteral("Failed to modify drivers node!"));
    }
}

// Accepts the race or one of its positions. It counts the nodes, not the database, so it belongs
// after a change of positions.
void TFormBatterie::ContaBatteria(QTreeWidgetItem *nodo) {
    QTreeWidgetItem *g = GaraDi(nodo);
    if (!g) return;
    nodo = g;
    nodo->setText(0, ConConta(nodo->text(0), Occupati(PostiGara(nodo))));
}

// For the drivers tree: takes a header, or a driver and goes up to the header. The count covers
// the drivers now listed, so a filtered list gives a filtered number.
void TFormBatterie::ContaCategoria(QTreeWidgetItem *nodo) {
    const int l = Livello(nodo);
    if (l == 1) nodo = nodo->parent();
    else if (l != 0) return;
    int n = 0;
    for (int i = 0; i < nodo->childCount(); ++i)
        if (TDatiNomi *d = DatiNomi(nodo->child(i)); d && d->idPilota != 0) ++n;
    nodo->setText(0, ConConta(nodo->text(0), n));
}

void TFormBatterie::ControllaFrequenze(QTreeWidgetItem *nodo) {
    QTreeWidgetItem *g = GaraDi(nodo);
    if (!g) return;
    try {
        // A transponder clash outranks the frequency check. Going on would overwrite its icon on
        // the race and its positions.
        if (Icona(g) == kIconaTransp) return;
        // Starts at 0, so missing positions count as having no frequency.
        std::array<float, kPosti> f{};
        for (int i = 0; i < g->childCount() && i < kPosti; ++i)
            if (TDatiBatt *d = DatiBatt(g->child(i))) f[i] = d->freq;
        const auto icone = IconeFrequenze(f);
        for (int i = 0; i < g->childCount() && i < kPosti; ++i) ImpostaIcona(g->child(i), icone[i]);
        ImpostaIcona(g, IconaGara(icone));
    } catch (const std::exception &) {
        DataB->ErroreInterno(307, QStringLiteral("Failed to control frequency!"));
    }
}

// Turns a node's record into the form the database side takes. It sets the race's own fields; the
// drivers go separately through PostiGara.
DatiGara TFormBatterie::GaraDaRecord(const TDatiBatt &d) {
    DatiGara g;
    g.num = d.num;
    g.finale = d.finale;
    g.cat = d.cat;
    g.descriz = d.descriz;
    g.nFinale = d.nFinale;
    g.codFinale = d.codFinale;
    g.categoria = d.catDescriz;
    return g;
}

void TFormBatterie::SalvaBatteria(QTreeWidgetItem *nodo) {
    QTreeWidgetItem *g = GaraDi(nodo);
    TDatiBatt *d = DatiBatt(g);
    if (!d) return;
    try {
        // The number returned goes back into the record, because later saves and notices name the
        // race by it. On failure the old number stays.
        d->num = dm_.SalvaGara(GaraDaRecord(*d), PostiGara(g));
    } catch (const std::exception &) {
        DataB->ErroreInterno(302, QStringLiteral("Failed to save heats!"));
    }
}

// Takes a driver out of the filtered list once he has a race of the kind the filter looks for:
// RAB_noBatt with kBatteria, RAB_noLibere with kLibera. Finals remove nobody. The node may be
// deleted, so the caller must not use it afterwards.
void TFormBatterie::TogliDaLista(QTreeWidgetItem *nodoPilota, int finale) {
    if (RAB_tutti->isChecked() || Livello(nodoPilota) != 1) return;
    if (!((finale == kBatteria && RAB_noBatt->isChecked()) || (finale == kLibera && RAB_noLibere->isChecked()))) return;
    // Read before the delete, as the driver's node is the only way to its header here.
    QTreeWidgetItem *intestazione = nodoPilota->parent();
    delete nodoPilota;
    if (intestazione->childCount() == 0)
        delete intestazione;
    else
        ContaCategoria(intestazione);
}

// ----------------------------------------------------------------- enabling

// The drivers tree's commands work on a category header or a driver.
void TFormBatterie::TRV_nomiChange() {
    QTreeWidgetItem *n = TRV_nomi->currentItem();
    // A node can be current without being selected, for instance after its selection was cleared.
    // It then counts as none.
    const int l = n && n->isSelected() ? Livello(n) : -1;
    const bool nodo = l == 0 || l == 1;
    ACT_autoBatt->setEnabled(nodo);
    ACT_autoLibere->setEnabled(nodo);
    // While the menu is open the filter must be active too; outside it the node is enough.
    ACT_assenti->setEnabled(nodo && (!POP_nomi->isVisible() || FiltroAttivo()));
}

// Sets the commands by the depth of the current node; without one they are all disabled here. The
// pointer d may be null, as for a frequency line.
void TFormBatterie::TRV_battChange() {
    QTreeWidgetItem *n = TRV_batt->currentItem();
    const int l = n ? Livello(n) : -1;
    TDatiBatt *d = DatiBatt(n);
    const bool tipoCat = l == 0 || l == 1, gara = l == 2, posto = l == 3;
    ACT_modificaDati->setEnabled(gara);
    ACT_nuova->setEnabled(tipoCat);
    ACT_copia->setEnabled(gara || posto);
    ACT_elimina->setEnabled(gara || posto);
    ACT_eliminaPiloti->setEnabled(gara || posto);
    ACT_su->setEnabled(posto);
    ACT_giu->setEnabled(posto);
    ACT_eliminaTutte->setEnabled(tipoCat);
    // Level 4 is a frequency line, the one place where a single frequency can be pointed at.
    ACT_usaFreq->setEnabled(l == 4);
    ACT_risolviFreq->setEnabled(l == 1 || gara);
    ACT_freq1->setEnabled(l == 1 || gara);
    // Tested by the record as well as the level, because races of all three kinds stand at level
    // 2.
    ACT_recupera->setEnabled(gara && d && d->finale == kFinale);
}

// Opens kinds and categories, and with ancheGare the races too, so that the positions show.
// Positions stay as they are.
void TFormBatterie::ACT_apriExecute(bool ancheGare) {
    try {
        for (QTreeWidgetItemIterator it(TRV_batt); *it; ++it) {
            const int l = Livello(*it);
            if (l <= 1 || (ancheGare && l == 2)) (*it)->setExpanded(true);
        }
    } catch (...) {
    }
}

// Closes the positions too. The next redraw then finds nothing open and leaves the tree closed.
void TFormBatterie::ACT_chiudiExecute() { TRV_batt->collapseAll(); }

}  // namespace corvane::manager
