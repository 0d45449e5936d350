/*
 * Shows a prepared report in a modal window where the user can page, zoom, search, print, export,
 * save, load and change the paper. Commands change the shared state (report, current page, zoom,
 * match) and then call UpdatePage, which sets the controls from that state and renders the page
 * anew. While it does so a flag is raised, so that the controls' own change signals do not start
 * another round. A replaced report goes through NewReport, which drops the old match and rebuilds
 * the tree first. PreviewReport is the way in, and handlers can take the place of the window or of
 * its modal loop.
 */
#include "platform/report/ReportPreview.h"

#include "platform/Dialogs.h"
#include "platform/report/ReportExpr.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPageSize>
#include <QPainter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace corvane::report {

namespace {

// Zoom 1 stands for this density, at which an A4 page is about 794 pixels wide.
constexpr double kScreenDpi = 96;
constexpr int kPad = 12;  // px around the page
// Listed in the zoom box after the two fitting modes, so factor i is entry i + 2. ZoomChosen,
// UpdatePage and the filling of the box share this offset.
const double kZooms[] = {0.5, 0.75, 1.0, 1.5, 2.0};

// Held inside a function so that it is constructed on first use, whatever the start-up order of
// other files. It is empty until a handler is set.
std::function<void(const PreparedReport &)> &PreviewHook() {
    static std::function<void(const PreparedReport &)> h;
    return h;
}
std::function<void(PreviewWindow &)> &WindowHook() {
    static std::function<void(PreviewWindow &)> h;
    return h;
}

struct Paper {
    const char *name;
    QPageSize::PageSizeId id;
};
// A paper that matches none of these gets an entry of its own in the page setup dialog.
const Paper kPapers[] = {{"A3", QPageSize::A3}, {"A4", QPageSize::A4}, {"A5", QPageSize::A5},
                         {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal}};

QSizeF PortraitMm(QPageSize::PageSizeId id) { return QPageSize(id).size(QPageSize::Millimeter); }

}  // namespace

// The current page drawn at the window's zoom, with the find match marked.
class PreviewPage : public QWidget {
public:
    explicit PreviewPage(QWidget *parent) : QWidget(parent) {
        // The page must be able to take the focus, because showEvent hands it over when the window
        // opens.
        setFocusPolicy(Qt::StrongFocus);
        setObjectName(QStringLiteral("VIS_pagina"));
    }
    // The image comes in device pixels, the mark in logical pixels from the paper's corner.
    // Dividing by the pixel ratio gives the widget's size: 1588 pixels at ratio 2 take 794, plus
    // the border on both sides. The fixed size is what makes the scroll area show its bars.
    void Set(QImage image, QRectF mark) {
        image_ = std::move(image);
        mark_ = mark;
        const QSize s = (QSizeF(image_.size()) / image_.devicePixelRatio()).toSize();
        setFixedSize(s + QSize(2 * kPad, 2 * kPad));
        update();
    }
    // Receives the wheel's vertical delta. When it is not set, Ctrl and the wheel scroll as usual.
    std::function<void(int)> onCtrlWheel;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128));
        const QSizeF s = QSizeF(image_.size()) / image_.devicePixelRatio();
        // A shadow three pixels off the page; the image drawn next covers the rest of it.
        p.fillRect(QRectF(QPointF(kPad + 3, kPad + 3), s), QColor(80, 80, 80));
        p.drawImage(QPointF(kPad, kPad), image_);
        if (!mark_.isEmpty()) {
            p.setPen(QPen(QColor(220, 0, 0), 2));
            // Translucent, so the text found stays readable under the mark.
            p.setBrush(QColor(255, 230, 0, 90));
            p.drawRect(mark_.translated(kPad, kPad).adjusted(-2, -1, 2, 1));
        }
    }
    void wheelEvent(QWheelEvent *e) override {
        if ((e->modifiers() & Qt::ControlModifier) && onCtrlWheel) {
            onCtrlWheel(e->angleDelta().y());
            e->accept();
            return;
        }
        // The base class ignores the event, which passes it on to the scroll area.
        QWidget::wheelEvent(e);
    }

private:
    QImage image_;
    QRectF mark_;
};

// ---- window ---------------------------------------------------------------------------

QAction *PreviewWindow::Action(const char *name, const QKeySequence &key, void (PreviewWindow::*slot)(), const char *shortText) {
    auto *a = new QAction(this);
    a->setObjectName(QLatin1String(name));
    // The object name is also the key of the action's text. A short text has a key of its own and
    // appears on the tool bar, whose buttons use iconText.
    testi_.Bind(a, "text", QLatin1String(name));
    if (shortText) testi_.Bind(a, "iconText", QLatin1String(shortText));
    if (!key.isEmpty()) a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    // Attaching the action to the window itself makes its shortcut work wherever the focus is
    // inside it, independently of menus and bar.
    addAction(a);
    // Without a slot the constructor connects the action itself, mostly to a lambda that passes an
    // argument.
    if (slot) connect(a, &QAction::triggered, this, slot);
    return a;
}

// Builds actions first, then the menus and bar that hold them, then the panes, and connects
// signals once both ends exist. The report and options are taken by value, so what the window
// changes does not reach the caller's copies.
PreviewWindow::PreviewWindow(PreparedReport report, PreviewOptions options, QWidget *parent)
    : QDialog(parent), testi_(QStringLiteral("ReportPreview")), report_(std::move(report)), options_(std::move(options)) {
    testi_.AddFile(QStringLiteral(":/lang/ReportPreview.lang"));
    setObjectName(QStringLiteral("PreviewWindow"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Reads the report's name at each call, so a language change after another report was opened
    // still gives the right caption.
    auto title = [this] { setWindowTitle(testi_.Text(QStringLiteral("Caption")) + QStringLiteral(" - ") + report_.name); };
    title();
    testi_.OnRetext(this, title);

    ACT_stampa = Action("ACT_stampa", QKeySequence(Qt::CTRL | Qt::Key_P), &PreviewWindow::Print, "ACT_stampaBreve");
    ACT_pdfRapido = Action("ACT_pdfRapido", QKeySequence(Qt::CTRL | Qt::Key_E), &PreviewWindow::QuickExport, "ACT_pdfRapidoBreve");
    ACT_esportaPdf = Action("ACT_esportaPdf", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), &PreviewWindow::ExportPdfAs);
    // Format names are set directly instead of through the language table.
    ACT_esportaPdf->setIconText(QStringLiteral("PDF"));
    ACT_esportaHtml = Action("ACT_esportaHtml", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), &PreviewWindow::ExportHtmlAs);
    ACT_esportaHtml->setIconText(QStringLiteral("HTML"));
    ACT_esportaImmagini = Action("ACT_esportaImmagini", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), &PreviewWindow::ExportPicturesAs);
    ACT_esportaImmagini->setIconText(QStringLiteral("PNG"));
    ACT_salva = Action("ACT_salva", QKeySequence(Qt::CTRL | Qt::Key_S), &PreviewWindow::SaveAs, "ACT_salvaBreve");
    ACT_apri = Action("ACT_apri", QKeySequence(Qt::CTRL | Qt::Key_O), &PreviewWindow::Open, "ACT_apriBreve");
    ACT_pagina = Action("ACT_pagina", QKeySequence(Qt::CTRL | Qt::Key_U), &PreviewWindow::PageSetupCommand, "ACT_paginaBreve");
    ACT_chiudi = Action("ACT_chiudi", QKeySequence(), &QDialog::reject, "ACT_chiudiBreve");
    ACT_chiudi->setShortcut(QKeySequence(Qt::Key_Escape));
    ACT_intera = Action("ACT_intera", QKeySequence(Qt::CTRL | Qt::Key_0), nullptr);
    connect(ACT_intera, &QAction::triggered, this, [this] { SetZoomMode(ZoomMode::WholePage); });
    ACT_larghezza = Action("ACT_larghezza", QKeySequence(Qt::CTRL | Qt::Key_1), nullptr);
    connect(ACT_larghezza, &QAction::triggered, this, [this] { SetZoomMode(ZoomMode::PageWidth); });
    ACT_ingrandisci = Action("ACT_ingrandisci", QKeySequence::ZoomIn, nullptr);
    // Replaces the single shortcut set before. Ctrl and = is the plus key without Shift on many
    // keyboards.
    ACT_ingrandisci->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    // 1.25 and 0.8 are reciprocal, so one step in and one step out lead back to the same zoom,
    // unless a limit was hit.
    connect(ACT_ingrandisci, &QAction::triggered, this, [this] { ZoomStep(1.25); });
    ACT_riduci = Action("ACT_riduci", QKeySequence::ZoomOut, nullptr);
    connect(ACT_riduci, &QAction::triggered, this, [this] { ZoomStep(0.8); });
    ACT_struttura = Action("ACT_struttura", QKeySequence(Qt::CTRL | Qt::Key_L), nullptr, "ACT_strutturaBreve");
    ACT_struttura->setCheckable(true);
    // Set before the signal is connected further down; the tree starts out visible anyway.
    ACT_struttura->setChecked(true);
    ACT_prima = Action("ACT_prima", QKeySequence(Qt::Key_Home), nullptr);
    connect(ACT_prima, &QAction::triggered, this, [this] { ShowPage(0); });
    ACT_precedente = Action("ACT_precedente", QKeySequence(Qt::Key_PageUp), nullptr);
    // May ask for a page before the first or, below, past the last; ShowPage brings it back into
    // range.
    connect(ACT_precedente, &QAction::triggered, this, [this] { ShowPage(page_ - 1); });
    ACT_successiva = Action("ACT_successiva", QKeySequence(Qt::Key_PageDown), nullptr);
    connect(ACT_successiva, &QAction::triggered, this, [this] { ShowPage(page_ + 1); });
    ACT_ultima = Action("ACT_ultima", QKeySequence(Qt::Key_End), nullptr);
    connect(ACT_ultima, &QAction::triggered, this, [this] { ShowPage(report_.PageCount() - 1); });
    // This action and the two search actions are connected further down, once the boxes they use
    // exist.
    ACT_vaiPagina = Action("ACT_vaiPagina", QKeySequence(Qt::CTRL | Qt::Key_G), nullptr);
    ACT_cerca = Action("ACT_cerca", QKeySequence::Find, nullptr);
    ACT_cercaSucc = Action("ACT_cercaSucc", QKeySequence(Qt::Key_F3), nullptr, "ACT_cercaSuccBreve");
    ACT_prima->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    ACT_precedente->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
    ACT_successiva->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    ACT_ultima->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));

    // menus
    auto *menu = new QMenuBar(this);
    auto *mFile = menu->addMenu(QString());
    testi_.Bind(mFile->menuAction(), "text", QStringLiteral("mnuFile"));
    mFile->addActions({ACT_stampa, ACT_pdfRapido});
    mFile->addSeparator();
    mFile->addActions({ACT_esportaPdf, ACT_esportaHtml, ACT_esportaImmagini});
    mFile->addSeparator();
    mFile->addActions({ACT_salva, ACT_apri});
    mFile->addSeparator();
    mFile->addAction(ACT_pagina);
    mFile->addSeparator();
    mFile->addAction(ACT_chiudi);
    auto *mVista = menu->addMenu(QString());
    testi_.Bind(mVista->menuAction(), "text", QStringLiteral("mnuVista"));
    mVista->addActions({ACT_intera, ACT_larghezza, ACT_ingrandisci, ACT_riduci});
    mVista->addSeparator();
    mVista->addAction(ACT_struttura);
    auto *mVai = menu->addMenu(QString());
    testi_.Bind(mVai->menuAction(), "text", QStringLiteral("mnuVai"));
    mVai->addActions({ACT_prima, ACT_precedente, ACT_successiva, ACT_ultima, ACT_vaiPagina});
    auto *mCerca = menu->addMenu(QString());
    testi_.Bind(mCerca->menuAction(), "text", QStringLiteral("mnuCerca"));
    mCerca->addActions({ACT_cerca, ACT_cercaSucc});

    // tool bar
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("BAR_anteprima"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addActions({ACT_stampa, ACT_pdfRapido, ACT_esportaPdf, ACT_esportaHtml, ACT_esportaImmagini});
    bar->addSeparator();
    // The bar shows text only, so the four paging actions get buttons of their own with icons.
    auto iconButton = [bar](QAction *a) {
        auto *b = new QToolButton(bar);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setAutoRaise(true);
        bar->addWidget(b);
    };
    iconButton(ACT_prima);
    iconButton(ACT_precedente);
    SPN_pagina = new QSpinBox(bar);
    SPN_pagina->setObjectName(QStringLiteral("SPN_pagina"));
    // Reports a typed number only when it is complete; otherwise typing 12 would first jump to
    // page 1.
    SPN_pagina->setKeyboardTracking(false);
    bar->addWidget(SPN_pagina);
    LBL_pagine = new QLabel(bar);
    LBL_pagine->setObjectName(QStringLiteral("LBL_pagine"));
    LBL_pagine->setContentsMargins(4, 0, 4, 0);
    bar->addWidget(LBL_pagine);
    iconButton(ACT_successiva);
    iconButton(ACT_ultima);
    bar->addSeparator();
    CMB_zoom = new QComboBox(bar);
    CMB_zoom->setObjectName(QStringLiteral("CMB_zoom"));
    CMB_zoom->setEditable(false);
    bar->addWidget(CMB_zoom);
    bar->addSeparator();
    EDI_cerca = new QLineEdit(bar);
    EDI_cerca->setObjectName(QStringLiteral("EDI_cerca"));
    EDI_cerca->setClearButtonEnabled(true);
    EDI_cerca->setMinimumWidth(110);
    testi_.Bind(EDI_cerca, "placeholderText", QStringLiteral("cercaSegnaposto"));
    bar->addWidget(EDI_cerca);
    bar->addAction(ACT_cercaSucc);
    bar->addSeparator();
    bar->addAction(ACT_struttura);
    bar->addAction(ACT_chiudi);

    // Runs again on a language change, so it keeps the chosen entry. Clearing and refilling emit
    // index changes, which the flag mutes. On the first run nothing is chosen yet and entry 1,
    // page width, is taken.
    auto zoomItems = [this] {
        const int cur = CMB_zoom->currentIndex();
        updating_ = true;
        CMB_zoom->clear();
        CMB_zoom->addItem(testi_.Text(QStringLiteral("zoomIntera")));
        CMB_zoom->addItem(testi_.Text(QStringLiteral("zoomLarghezza")));
        for (double z : kZooms) CMB_zoom->addItem(QStringLiteral("%1%").arg(qRound(z * 100)));
        CMB_zoom->setCurrentIndex(cur < 0 ? 1 : cur);
        updating_ = false;
    };
    zoomItems();
    testi_.OnRetext(CMB_zoom, zoomItems);

    TRV_struttura = new QTreeWidget(this);
    TRV_struttura->setObjectName(QStringLiteral("TRV_struttura"));
    TRV_struttura->setHeaderHidden(true);
    TRV_struttura->setColumnCount(1);
    SCR_pagina = new QScrollArea(this);
    SCR_pagina->setObjectName(QStringLiteral("SCR_pagina"));
    SCR_pagina->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SCR_pagina->setBackgroundRole(QPalette::Dark);
    VIS_pagina = vista_ = new PreviewPage(SCR_pagina);
    SCR_pagina->setWidget(VIS_pagina);
    // Only the direction of the wheel counts; a longer turn within one event is still one step.
    vista_->onCtrlWheel = [this](int delta) { ZoomStep(delta > 0 ? 1.25 : 0.8); };
    auto *split = new QSplitter(this);
    split->addWidget(TRV_struttura);
    split->addWidget(SCR_pagina);
    // Extra width goes to the page, while the tree keeps its size.
    split->setStretchFactor(1, 1);
    split->setSizes({170, 800});
    LBL_stato = new QLabel(this);
    LBL_stato->setObjectName(QStringLiteral("LBL_stato"));

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 4);
    lay->setSpacing(2);
    lay->setMenuBar(menu);
    lay->addWidget(bar);
    lay->addWidget(split, 1);
    auto *st = new QHBoxLayout;
    st->setContentsMargins(6, 0, 6, 0);
    st->addWidget(LBL_stato, 1);
    lay->addLayout(st);

    connect(ACT_struttura, &QAction::toggled, TRV_struttura, &QWidget::setVisible);
    connect(ACT_vaiPagina, &QAction::triggered, this, [this] {
        SPN_pagina->setFocus();
        SPN_pagina->selectAll();
    });
    connect(ACT_cerca, &QAction::triggered, this, [this] {
        EDI_cerca->setFocus();
        EDI_cerca->selectAll();
    });
    // Shares its handler with Enter in the search box, so repeating either one moves on to the
    // next match.
    connect(ACT_cercaSucc, &QAction::triggered, this, [this] { Find(EDI_cerca->text()); });
    connect(EDI_cerca, &QLineEdit::returnPressed, this, [this] { Find(EDI_cerca->text()); });
    // UpdatePage writes this box too; without the check it would call itself through ShowPage. The
    // box counts from 1, the pages from 0.
    connect(SPN_pagina, &QSpinBox::valueChanged, this, [this](int v) {
        if (!updating_) ShowPage(v - 1);
    });
    connect(CMB_zoom, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!updating_) ZoomChosen(i);
    });
    // Click and activation are both connected so that mouse and keyboard work. If both arrive for
    // one action, the second jump ends at the same place.
    connect(TRV_struttura, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *it) { OutlineChosen(it); });
    connect(TRV_struttura, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *it) { OutlineChosen(it); });
    // Tree labels and the page count are composed from translated texts, so they are built anew
    // after a language change.
    testi_.OnRetext(this, [this] {
        FillOutline();
        UpdatePage();
    });

    SetStatus(options_.note);
    // the page keys move through the pages also while the page box has the focus
    SPN_pagina->installEventFilter(this);
    SPN_pagina->setWrapping(false);

    // as large as the screen allows, never beyond it
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Nine tenths of the free area, with an upper limit: on 1920 x 1040 the window becomes 1400 x
    // 936.
    const QSize room = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    resize(std::min(1400, room.width() * 9 / 10), std::min(1000, room.height() * 9 / 10));
    // Comes last, because it fills the tree, the boxes and the page created above.
    NewReport();
}

PreviewWindow::~PreviewWindow() = default;

QString PreviewWindow::Status() const { return LBL_stato->text(); }
void PreviewWindow::SetStatus(const QString &text) { LBL_stato->setText(text); }

// The match is an index into the old report's items and means nothing in the new one. The page
// number is kept where it still exists: on page 8, a report that shrinks to 5 pages shows the
// fifth.
void PreviewWindow::NewReport() {
    matchPage_ = matchItem_ = -1;
    page_ = std::clamp(page_, 0, std::max(0, report_.PageCount() - 1));
    FillOutline();
    UpdatePage();
}

// Builds one branch with the page numbers, then the report's own outline as further top-level
// items. Both store the page under UserRole, but just outline entries store a height under
// UserRole + 1. UpdatePage recognises the page branch by the absence of that height.
void PreviewWindow::FillOutline() {
    TRV_struttura->clear();
    auto *pages = new QTreeWidgetItem(TRV_struttura, {testi_.Text(QStringLiteral("pagine"))});
    pages->setData(0, Qt::UserRole, 0);
    for (int i = 0; i < report_.PageCount(); ++i) {
        auto *it = new QTreeWidgetItem(pages, {testi_.Text(QStringLiteral("pagina")).arg(i + 1)});
        it->setData(0, Qt::UserRole, i);
    }
    pages->setExpanded(true);
    std::vector<QTreeWidgetItem *> stack;  // last item of each level
    for (const OutlineEntry &e : report_.outline) {
        // A level that skips a step hangs under the deepest open item: after level 1, an entry of
        // level 3 becomes its child. Levels below 1 count as 1.
        const size_t depth = std::min(static_cast<size_t>(std::max(1, e.level) - 1), stack.size());
        QTreeWidgetItem *it = depth == 0 ? new QTreeWidgetItem(TRV_struttura, {e.text}) : new QTreeWidgetItem(stack[depth - 1], {e.text});
        it->setData(0, Qt::UserRole, e.page);
        it->setData(0, Qt::UserRole + 1, e.y);
        // Closes the groups at this depth and below, so later entries cannot attach to a finished
        // one.
        stack.resize(depth);
        stack.push_back(it);
    }
}

// The page is changed first, because ShowPage scrolls a new page to the top and would undo the
// jump. Entries of the page branch carry no height and stop there.
void PreviewWindow::OutlineChosen(QTreeWidgetItem *item) {
    if (!item) return;
    ShowPage(item->data(0, Qt::UserRole).toInt());
    const QVariant y = item->data(0, Qt::UserRole + 1);
    if (y.isValid()) {
        // Converts millimetres to pixels: 127 mm at zoom 1 is 480, plus 12 for the border, so 492.
        // The scroll bar limits the value to its range.
        const double px = y.toDouble() / 25.4 * kScreenDpi * zoom_ + kPad;
        SCR_pagina->verticalScrollBar()->setValue(static_cast<int>(px));
    }
}

// Accepts any number and clamps it, so callers may add or subtract without checking. Without pages
// it does nothing.
void PreviewWindow::ShowPage(int index) {
    if (report_.PageCount() == 0) return;
    index = std::clamp(index, 0, report_.PageCount() - 1);
    if (index != page_) {
        page_ = index;
        // Just a real change of page goes back to the top; asking for the current page keeps the
        // scroll position.
        SCR_pagina->verticalScrollBar()->setValue(0);
    }
    UpdatePage();
}

// Derives the factor for the two fitting modes from the space in view and leaves a fixed factor
// alone. The page size is taken in pixels at zoom 1.
void PreviewWindow::UpdateZoom() {
    const QSize vp = SCR_pagina->viewport()->size();
    const double pw = report_.paper.width() / 25.4 * kScreenDpi, ph = report_.paper.height() / 25.4 * kScreenDpi;
    // room for the vertical scroll bar that a page taller than the view brings
    const int bar = SCR_pagina->verticalScrollBar()->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // A visible scroll bar has already narrowed the viewport, so it is deducted just while hidden.
    // With 900 pixels in view and a hidden bar of 16, A4 gets (900 - 24 - 16) / 793.7, about 1.08.
    // The floor of 0.1 keeps the factor positive in a tiny window.
    if (mode_ == ZoomMode::PageWidth) zoom_ = std::max(0.1, (vp.width() - 2 * kPad - bar) / pw);
    else if (mode_ == ZoomMode::WholePage) zoom_ = std::max(0.1, std::min((vp.width() - 2 * kPad) / pw, (vp.height() - 2 * kPad) / ph));
}

// Brings the whole window in line with the current state and may be called at any time after
// construction of the widgets. It renders the page anew on each call, so changes that belong
// together are made before calling it.
void PreviewWindow::UpdatePage() {
    updating_ = true;
    const int n = report_.PageCount();
    // An empty report shows 0 in a box limited to 0.
    SPN_pagina->setRange(n ? 1 : 0, n);
    SPN_pagina->setValue(n ? page_ + 1 : 0);
    LBL_pagine->setText(testi_.Text(QStringLiteral("diPagine")).arg(n));
    CMB_zoom->setCurrentIndex(mode_ == ZoomMode::WholePage ? 0 : mode_ == ZoomMode::PageWidth ? 1 : -1);
    if (mode_ == ZoomMode::Factor) {
        // Steps multiply the factor, so it is compared with a small tolerance. 1.5 selects entry
        // 5; a factor that is not in the list, such as 1.25, leaves the box blank.
        int idx = -1;
        for (int i = 0; i < int(std::size(kZooms)); ++i)
            if (std::abs(kZooms[i] - zoom_) < 1e-6) idx = i + 2;
        CMB_zoom->setCurrentIndex(idx);
    }
    updating_ = false;
    ACT_prima->setEnabled(page_ > 0);
    ACT_precedente->setEnabled(page_ > 0);
    ACT_successiva->setEnabled(page_ + 1 < n);
    ACT_ultima->setEnabled(page_ + 1 < n);
    // Must precede the rendering, which uses the factor it sets.
    UpdateZoom();
    const double dpr = devicePixelRatioF();
    // Rendered at the screen's real density: zoom 1 on a display with ratio 2 gives 192 dpi, and
    // setting the ratio below halves the shown size again, so text stays sharp.
    QImage img = n ? report_.PageImage(page_, kScreenDpi * zoom_ * dpr) : QImage();
    img.setDevicePixelRatio(dpr);
    QRectF mark;
    // The mark is scaled without the pixel ratio, because the widget paints in logical pixels. On
    // other pages it stays empty.
    if (matchPage_ == page_) {
        const double s = kScreenDpi * zoom_ / 25.4;
        const QRectF r = MatchRect();
        mark = QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s);
    }
    vista_->Set(img, mark);
    // Scrolls just as far as needed to bring the middle of the match into view with some room
    // around it.
    if (!mark.isEmpty()) SCR_pagina->ensureVisible(int(mark.center().x()) + kPad, int(mark.center().y()) + kPad, 50, 80);
    for (int i = 0; i < TRV_struttura->topLevelItemCount(); ++i) {
        QTreeWidgetItem *pages = TRV_struttura->topLevelItem(i);
        // Outline entries have a height and are passed over; the first item without one is the
        // page branch.
        if (pages->data(0, Qt::UserRole + 1).isValid()) continue;
        if (QTreeWidgetItem *it = pages->child(page_)) {
            // The highlight follows the page with the tree's signals held back. After a click on
            // an outline entry it therefore moves to the number of that page.
            const QSignalBlocker b(TRV_struttura);
            TRV_struttura->setCurrentItem(it);
        }
        break;
    }
}

// Keeps Page Up and Page Down from stepping the number box by its own larger step. Accepting the
// ShortcutOverride makes the key arrive as a key press instead of firing the window's shortcut,
// and the page turns just on the press, so one key stroke moves one page.
bool PreviewWindow::eventFilter(QObject *o, QEvent *e) {
    if (o == SPN_pagina && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride)) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            if (e->type() == QEvent::KeyPress) ShowPage(page_ + (key == Qt::Key_PageDown ? 1 : -1));
            e->accept();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void PreviewWindow::resizeEvent(QResizeEvent *e) {
    QDialog::resizeEvent(e);
    // A fixed factor does not depend on the window's size, so the page need not be rendered again.
    if (mode_ != ZoomMode::Factor) UpdatePage();
}

void PreviewWindow::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // The viewport gets its final size when the window is shown, so a fitted zoom worked out
    // earlier may be wrong.
    UpdatePage();
    // With the focus on the page, Home and End move through the report instead of moving a cursor
    // in one of the boxes.
    VIS_pagina->setFocus();
}

// Leaves the fitting modes, so later resizing no longer changes the zoom. The factor is held
// between 0.1 and 8.
void PreviewWindow::SetZoom(double factor) {
    mode_ = ZoomMode::Factor;
    zoom_ = std::clamp(factor, 0.1, 8.0);
    UpdatePage();
}

void PreviewWindow::SetZoomMode(ZoomMode mode) {
    mode_ = mode;
    UpdatePage();
}

void PreviewWindow::ZoomStep(double factor) { SetZoom(zoom_ * factor); }

// Entries 0 and 1 are the fitting modes, the others index kZooms after subtracting 2. An index of
// -1, no entry chosen, does nothing.
void PreviewWindow::ZoomChosen(int index) {
    if (index == 0) SetZoomMode(ZoomMode::WholePage);
    else if (index == 1) SetZoomMode(ZoomMode::PageWidth);
    else if (index >= 2 && index - 2 < int(std::size(kZooms))) SetZoom(kZooms[index - 2]);
}

// Returns an empty rectangle when there is no match, which the callers take as nothing to mark.
QRectF PreviewWindow::MatchRect() const {
    if (matchPage_ < 0 || matchPage_ >= report_.PageCount()) return QRectF();
    const auto &items = report_.pages[size_t(matchPage_)].items;
    if (matchItem_ < 0 || matchItem_ >= int(items.size())) return QRectF();
    return items[size_t(matchItem_)].rect;
}

// Finds the next text item containing the words, ignoring case, and wraps around at the end. A new
// search text starts at the current page. The same text goes on behind the last match, even if the
// user has paged elsewhere since.
bool PreviewWindow::Find(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    if (t.compare(findText_, Qt::CaseInsensitive) != 0) {
        findText_ = t;
        matchPage_ = page_;
        matchItem_ = -1;
    }
    const int n = report_.PageCount();
    // Without a previous match, as after a failed search or a new report, the search begins at the
    // top of the current page.
    int pg = matchPage_ < 0 ? page_ : matchPage_;
    int from = matchPage_ < 0 ? 0 : matchItem_ + 1;
    const QString total = QString::number(n);
    // One round more than there are pages, so the starting page is visited twice: first behind the
    // last match, then from its top. From page 2 of three the order is 2, 3, 1, 2. A sole match is
    // thus found again.
    for (int step = 0; step <= n; ++step) {
        const auto &items = report_.pages[size_t(pg)].items;
        for (int i = from; i < int(items.size()); ++i) {
            if (items[size_t(i)].kind != PageItem::Text) continue;
            QString s = items[size_t(i)].text;
            // Searches the text as printed, with the real page count in place of the marker.
            s.replace(TotalPagesMarker(), total);
            if (s.contains(t, Qt::CaseInsensitive)) {
                matchPage_ = pg;
                matchItem_ = i;
                page_ = pg;
                UpdatePage();
                SetStatus(testi_.Text(QStringLiteral("trovato")).arg(t).arg(pg + 1));
                return true;
            }
        }
        pg = (pg + 1) % n;
        from = 0;
    }
    // Forgets the position but keeps the search text, so trying again starts from the current
    // page.
    matchPage_ = matchItem_ = -1;
    UpdatePage();
    SetStatus(testi_.Text(QStringLiteral("nonTrovato")).arg(t));
    QApplication::beep();
    return false;
}

// ---- commands -------------------------------------------------------------------------

void PreviewWindow::Print() {
    try {
        PrintReport(report_, options_.job);
        // An empty printer name stands for the default printer, whose name is then shown in the
        // status line.
        QString where = options_.job.printer.isEmpty() ? DefaultPrinterName() : options_.job.printer;
        SetStatus(testi_.Text(QStringLiteral("stampato")).arg(where));
    } catch (const ReportError &e) {
        ShowError(e.message());
    }
}

// Asks for a path at most until one is chosen; later calls write to the same file without a
// question.
void PreviewWindow::QuickExport() {
    // no name of its own (empty, or only an extension): asked once, then kept
    if (QFileInfo(options_.quickPdf).completeBaseName().isEmpty()) {
        const QString f = AskFile(QStringLiteral("filtroPdf"), QStringLiteral(".pdf"), true);
        if (f.isEmpty()) {
            SetStatus(testi_.Text(QStringLiteral("nessunPdf")));
            return;
        }
        // Kept before the export runs, so a failed attempt can be repeated without choosing again.
        options_.quickPdf = f;
    }
    try {
        ExportPdf(report_, options_.quickPdf, options_.pdfInfo);
        SetStatus(testi_.Text(QStringLiteral("scritto")).arg(QDir::toNativeSeparators(options_.quickPdf)));
    } catch (const ReportError &e) {
        ShowError(e.message());
    }
}

// Returns an empty text when the user cancels, which callers take as a silent end. For saving, it
// proposes the report's name in the starting folder; for opening, just the folder.
QString PreviewWindow::AskFile(const QString &filterKey, const QString &suffix, bool save) {
    FileRequest r;
    r.kind = save ? FileChoice::Save : FileChoice::Open;
    r.filter = testi_.Text(filterKey);
    r.parent = this;
    // The folder used last in this window comes first, then that of the quick export file, then
    // the one given in the options.
    QString dir = lastDir_;
    if (dir.isEmpty() && !QFileInfo(options_.quickPdf).completeBaseName().isEmpty()) dir = QFileInfo(options_.quickPdf).absolutePath();
    if (dir.isEmpty()) dir = options_.folder;
    QString base = report_.name.trimmed();
    // Replaces characters that Windows does not allow in file names: "Orders 3/4" is proposed as
    // "Orders 3_4.pdf".
    base.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    if (base.isEmpty()) base = QStringLiteral("report");
    r.directory = save ? QDir(dir).filePath(base + suffix) : dir;
    QString f = ChooseFile(r);
    if (f.isEmpty()) return f;
    // Added just when there is no extension at all: "list" becomes "list.pdf", while "list.v2"
    // stays as typed.
    if (save && QFileInfo(f).suffix().isEmpty()) f += suffix;
    lastDir_ = QFileInfo(f).absolutePath();
    return f;
}

// Asks each time and leaves the quick export's path untouched.
void PreviewWindow::ExportPdfAs() {
    const QString f = AskFile(QStringLiteral("filtroPdf"), QStringLiteral(".pdf"), true);
    if (f.isEmpty()) return;
    try {
        ExportPdf(report_, f, options_.pdfInfo);
        SetStatus(testi_.Text(QStringLiteral("scritto")).arg(QDir::toNativeSeparators(f)));
    } catch (const ReportError &e) {
        ShowError(e.message());
    }
}

void PreviewWindow::ExportHtmlAs() {
    const QString f = AskFile(QStringLiteral("filtroHtml"), QStringLiteral(".html"), true);
    if (f.isEmpty()) return;
    try {
        ExportHtml(report_, f);
        SetStatus(testi_.Text(QStringLiteral("scritto")).arg(QDir::toNativeSeparators(f)));
    } catch (const ReportError &e) {
        ShowError(e.message());
    }
}

void PreviewWindow::ExportPicturesAs() {
    const QString f = AskFile(QStringLiteral("filtroPng"), QStringLiteral(".png"), true);
    if (f.isEmpty()) return;
    try {
        const QStringList files = ExportPictures(report_, f);
        // An export can yield several files; the status line names the first and adds dots for the
        // rest.
        SetStatus(testi_.Text(QStringLiteral("scritto")).arg(files.isEmpty() ? QString() : QDir::toNativeSeparators(files.first()) +
                                                                                     (files.size() > 1 ? QStringLiteral(" ...") : QString())));
    } catch (const ReportError &e) {
        ShowError(e.message());
    }
}

// Stores the prepared pages themselves, which Open can load again without the data behind them.
void PreviewWindow::SaveAs() {
    const QString f = AskFile(QStringLiteral("filtroRapporto"), QStringLiteral(".crp"), true);
    if (f.isEmpty()) return;
    try {
        SavePrepared(report_, f);
        SetStatus(testi_.Text(QStringLiteral("scritto")).arg(QDir::toNativeSeparators(f)));
    } catch (const ReportError &e) {
        ShowError(e.message());
    }
}

void PreviewWindow::Open() {
    const QString f = AskFile(QStringLiteral("filtroRapporto"), QStringLiteral(".crp"), false);
    if (f.isEmpty()) return;
    try {
        // When loading throws, the assignment does not take place and the window keeps showing the
        // old report.
        report_ = LoadPrepared(f);
    } catch (const ReportError &e) {
        ShowError(e.message());
        return;
    }
    // the pages no longer come from the data: a page setup moves them
    options_.prepare = nullptr;
    // NewReport would otherwise keep the page number of the report shown before.
    page_ = 0;
    setWindowTitle(testi_.Text(QStringLiteral("Caption")) + QStringLiteral(" - ") + report_.name);
    NewReport();
    SetStatus(QDir::toNativeSeparators(f));
}

// Prepares the report anew for the paper when a callback is available, so the text is laid out
// again; otherwise the finished items are just moved by the change in margins.
void PreviewWindow::ApplyPageSetup(const PageSetup &setup) {
    try {
        if (options_.prepare) {
            // Built in a local first, so an error leaves the shown report as it was. The name is
            // carried over to keep the caption and proposed file names.
            PreparedReport r = options_.prepare(setup);
            r.name = report_.name;
            report_ = std::move(r);
        } else {
            report_.Shift(setup);
        }
    } catch (const ReportError &e) {
        ShowError(e.message());
        return;
    }
    NewReport();
}

void PreviewWindow::PageSetupCommand() {
    report::PageSetupDialog d(report_.Setup(), testi_, this);
    // Cancelling leaves the report alone; accepting applies the setup even if nothing was changed.
    if (d.exec() == QDialog::Accepted) ApplyPageSetup(d.Setup());
}

// ---- page setup dialog ----------------------------------------------------------------

PageSetupDialog::PageSetupDialog(const PageSetup &setup, LangTable &t, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PageSetupDialog"));
    setWindowTitle(t.Text(QStringLiteral("impostaTitolo")));
    CMB_carta = new QComboBox(this);
    CMB_carta->setObjectName(QStringLiteral("CMB_carta"));
    // The list holds upright sizes, so a landscape paper is turned before comparing.
    QSizeF portrait = setup.paper;
    if (portrait.width() > portrait.height()) portrait.transpose();
    int chosen = -1;
    for (const Paper &p : kPapers) {
        const QSizeF s = PortraitMm(p.id);
        // Half a millimetre of tolerance accepts rounded sizes: 216 x 279 is taken as Letter,
        // 215.9 x 279.4. The count before adding is the index the entry is about to get.
        if (std::abs(s.width() - portrait.width()) < 0.5 && std::abs(s.height() - portrait.height()) < 0.5) chosen = CMB_carta->count();
        CMB_carta->addItem(QLatin1String(p.name), s);
    }
    // An unlisted paper gets an entry with its own size, so confirming the dialog unchanged does
    // not swap it for another.
    if (chosen < 0) {
        custom_ = portrait;
        chosen = CMB_carta->count();
        CMB_carta->addItem(t.Text(QStringLiteral("cartaLibera")).arg(portrait.width()).arg(portrait.height()), portrait);
    }
    CMB_carta->setCurrentIndex(chosen);
    RAD_verticale = new QRadioButton(t.Text(QStringLiteral("verticale")), this);
    RAD_orizzontale = new QRadioButton(t.Text(QStringLiteral("orizzontale")), this);
    (setup.landscape ? RAD_orizzontale : RAD_verticale)->setChecked(true);
    // Margins are in millimetres with one decimal; the box rounds finer values and limits them to
    // 0 to 100.
    auto spin = [this](double v, const char *name) {
        auto *s = new QDoubleSpinBox(this);
        s->setObjectName(QLatin1String(name));
        s->setRange(0, 100);
        s->setDecimals(1);
        s->setSingleStep(1);
        s->setValue(v);
        return s;
    };
    SPN_sx = spin(setup.margins.left(), "SPN_sx");
    SPN_su = spin(setup.margins.top(), "SPN_su");
    SPN_dx = spin(setup.margins.right(), "SPN_dx");
    SPN_giu = spin(setup.margins.bottom(), "SPN_giu");
    auto *form = new QFormLayout;
    form->addRow(t.Text(QStringLiteral("carta")), CMB_carta);
    auto *orient = new QHBoxLayout;
    orient->addWidget(RAD_verticale);
    orient->addWidget(RAD_orizzontale);
    orient->addStretch();
    form->addRow(QString(), orient);
    form->addRow(t.Text(QStringLiteral("margineSx")), SPN_sx);
    form->addRow(t.Text(QStringLiteral("margineSu")), SPN_su);
    form->addRow(t.Text(QStringLiteral("margineDx")), SPN_dx);
    form->addRow(t.Text(QStringLiteral("margineGiu")), SPN_giu);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    FollowStandardButtonText(buttons->button(QDialogButtonBox::Ok), mrOk);
    FollowStandardButtonText(buttons->button(QDialogButtonBox::Cancel), mrCancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(buttons);
}

// Reverses what the constructor did: the upright size is turned for landscape, so A4 comes back as
// 297 x 210. The margins stay with the sides named in the dialog and do not turn with the paper.
PageSetup PageSetupDialog::Setup() const {
    PageSetup s;
    QSizeF p = CMB_carta->currentData().toSizeF();
    const bool land = RAD_orizzontale->isChecked();
    if (land) p.transpose();
    s.paper = p;
    s.landscape = land;
    s.margins = QMarginsF(SPN_sx->value(), SPN_su->value(), SPN_dx->value(), SPN_giu->value());
    return s;
}

// ---- entry points ---------------------------------------------------------------------

void SetPreviewHandler(std::function<void(const PreparedReport &)> handler) { PreviewHook() = std::move(handler); }
// The handler stays in force for later previews until another is set; an empty function removes
// it.
void SetPreviewWindowHandler(std::function<void(PreviewWindow &)> handler) { WindowHook() = std::move(handler); }

// A report handler comes first and no window is built. A window handler gets a finished window
// that is not shown here and ceases to exist on return, so it must not keep the reference. With
// neither, the call blocks until the user closes the preview.
void PreviewReport(const PreparedReport &report, QWidget *parent, const PreviewOptions &options) {
    if (PreviewHook()) {
        PreviewHook()(report);
        return;
    }
    PreviewWindow w(report, options, parent);
    if (WindowHook()) {
        WindowHook()(w);
        return;
    }
    w.exec();
}

}  // namespace corvane::report
