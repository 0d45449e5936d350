/*
 * Lets the user edit a report template as a drawn page, a property form and a field list, with a
 * second tab showing the same TemplateDocument as XML text. Form fields, commands and arrow keys
 * edit nodes inside Change, which compares the XML before and after and stores the old text for
 * undo; a mouse drag spans BeginChange and EndChange instead. Refresh then lays out the canvas
 * again and refills the form. The selection and the canvas boxes are raw pointers into the
 * document, so replacing the document must be followed by Select(nullptr) and Refresh.
 */
#include "platform/report/ReportDesigner.h"

#include "platform/Dialogs.h"
#include "platform/report/Report.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTimer>
#include <QScreen>
#include <QGuiApplication>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace corvane::report {

namespace {

// The private drag format joins FieldTree, which writes it, to DesignCanvas, which accepts it.
// Both ends must use this same string.
const char kFieldMime[] = "application/x-corvane-field";
// At zoom 1 a millimetre takes 96 / 25.4, about 3.78, pixels.
constexpr double kScreenDpi = 96;

// The order here is the order of the band menu. Each string is the kind passed to AddBand and also
// the ending of its banda_ text key.
const char *const kBandKinds[] = {"pageheader", "title", "band", "data", "subdata", "header", "group", "footer", "summary", "pagefooter"};

// The data list: fields and variables carry the expression they print.
class FieldTree : public QTreeWidget {
public:
    explicit FieldTree(QWidget *parent) : QTreeWidget(parent) {
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragOnly);
    }

    // Receives an item that carries an expression. It may be left unset; the double click then
    // gets the tree's normal handling.
    std::function<void(QTreeWidgetItem *)> onChosen;

protected:
    // A drag-enabled view takes the second press of a double click for a drag: the double
    // click on a field is handled here.
    void mouseDoubleClickEvent(QMouseEvent *e) override {
        QTreeWidgetItem *it = itemAt(e->position().toPoint());
        // Headings have no expression under UserRole, so a double click on them falls through to
        // the base class and still folds or unfolds the branch.
        if (it && !it->data(0, Qt::UserRole).toString().isEmpty() && onChosen) {
            onChosen(it);
            e->accept();
            return;
        }
        QTreeWidget::mouseDoubleClickEvent(e);
    }
    QStringList mimeTypes() const override { return {QLatin1String(kFieldMime)}; }
    // Describes the first item alone. A null result, given for a heading or an empty list, means
    // that the view starts no drag; otherwise the caller takes over the new object.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override {
        if (items.isEmpty()) return nullptr;
        const QString expr = items.first()->data(0, Qt::UserRole).toString();
        if (expr.isEmpty()) return nullptr;
        auto *m = new QMimeData;
        m->setData(QLatin1String(kFieldMime), expr.toUtf8());
        // Plain text goes along with the private format, so an ordinary text target receives the
        // bracketed form that InsertField also writes.
        m->setText(QLatin1Char('[') + expr + QLatin1Char(']'));
        return m;
    }
};

// Turns a size in points into canvas pixels and back into points for this device, so that text
// grows with the zoom. With a point of 25.4 / 72 mm, 10 pt at zoom 1 is about 13.3 pixels, which
// is 10 pt again on a 96 dpi device. The lower limits keep the size positive, as setPointSizeF
// requires.
QFont CanvasFont(const FontDef &f, double scale, const QPaintDevice *dev) {
    QFont font(f.family);
    const double px = std::max(1.0, f.size * kMmPerPoint * scale);
    font.setPointSizeF(std::max(1.0, px * 72.0 / dev->logicalDpiY()));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    return font;
}

// The default counts when the attribute is absent. An attribute that is present but empty or
// unknown reads as false, even where the default is true.
bool Flag(const XmlNode *n, const char *a, bool def) {
    if (!n->HasAttr(QLatin1String(a))) return def;
    const QString s = n->Attr(QLatin1String(a)).trimmed().toLower();
    return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("yes");
}

// Empty and unparsable colours both give the default. Callers may pass an invalid QColor as the
// default to learn that no colour is set, as the canvas does for fills.
QColor Colour(const XmlNode *n, const char *a, const QColor &def) {
    const QString s = n->Attr(QLatin1String(a)).trimmed();
    if (s.isEmpty()) return def;
    const QColor c(s);
    return c.isValid() ? c : def;
}

// Keeps stored positions to tenths of a millimetre: 12.34 becomes 12.3.
double Round1(double v) { return std::round(v * 10) / 10; }
// Mouse moves go by half millimetres.
double Snap(double v) { return std::round(v * 2) / 2; }

}  // namespace

// ---- designer -------------------------------------------------------------------------

QAction *ReportDesigner::Action(const char *name, const QKeySequence &key) {
    // The name serves twice, as object name and as the key of the translated text. The action is
    // also added to the dialog itself, so that its shortcut works apart from the menu and toolbar
    // that show it.
    auto *a = new QAction(this);
    a->setObjectName(QLatin1String(name));
    testi_.Bind(a, "text", QLatin1String(name));
    if (!key.isEmpty()) a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    return a;
}

// The widgets and their connections come first and the template is read afterwards, because
// BuildFields, Select and Refresh near the end need both the controls and doc_.
ReportDesigner::ReportDesigner(const QString &path, std::function<void(const QString &, const QString &)> preview,
                               DesignerData data, QWidget *parent)
    : QDialog(parent), testi_(QStringLiteral("ReportDesigner")), path_(path), preview_(std::move(preview)) {
    testi_.AddFile(QStringLiteral(":/lang/ReportDesigner.lang"));
    setObjectName(QStringLiteral("ReportDesigner"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    ACT_nuovo = Action("ACT_nuovo", QKeySequence(Qt::CTRL | Qt::Key_N));
    ACT_salva = Action("ACT_salva", QKeySequence(Qt::CTRL | Qt::Key_S));
    ACT_anteprima = Action("ACT_anteprima", QKeySequence(Qt::CTRL | Qt::Key_P));
    ACT_chiudi = Action("ACT_chiudi", QKeySequence(Qt::Key_Escape));
    ACT_annulla = Action("ACT_annulla", QKeySequence(Qt::CTRL | Qt::Key_Z));
    ACT_ripeti = Action("ACT_ripeti", QKeySequence(Qt::CTRL | Qt::Key_Y));
    // setShortcuts replaces the list set by Action, so Ctrl+Y has to be named again beside
    // Ctrl+Shift+Z.
    ACT_ripeti->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    ACT_elimina = Action("ACT_elimina", QKeySequence(Qt::Key_Delete));
    ACT_testo = Action("ACT_testo", QKeySequence(Qt::CTRL | Qt::Key_T));
    ACT_campo = Action("ACT_campo", QKeySequence(Qt::CTRL | Qt::Key_D));
    ACT_linea = Action("ACT_linea", QKeySequence(Qt::CTRL | Qt::Key_L));
    ACT_rettangolo = Action("ACT_rettangolo", QKeySequence(Qt::CTRL | Qt::Key_R));
    ACT_immagine = Action("ACT_immagine", QKeySequence(Qt::CTRL | Qt::Key_I));
    ACT_zoomPiu = Action("ACT_zoomPiu", QKeySequence::ZoomIn);
    // Ctrl with the equals key is added because on many keyboards plus shares that key and would
    // otherwise need Shift.
    ACT_zoomPiu->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    ACT_zoomMeno = Action("ACT_zoomMeno", QKeySequence::ZoomOut);
    connect(ACT_nuovo, &QAction::triggered, this, &ReportDesigner::NewTemplate);
    connect(ACT_salva, &QAction::triggered, this, [this] { Salva(); });
    connect(ACT_anteprima, &QAction::triggered, this, &ReportDesigner::Anteprima);
    connect(ACT_chiudi, &QAction::triggered, this, &ReportDesigner::Esc);
    connect(ACT_annulla, &QAction::triggered, this, &ReportDesigner::Undo);
    connect(ACT_ripeti, &QAction::triggered, this, &ReportDesigner::Redo);
    connect(ACT_elimina, &QAction::triggered, this, &ReportDesigner::DeleteSelected);
    connect(ACT_testo, &QAction::triggered, this, [this] { AddObject(QStringLiteral("text")); });
    connect(ACT_linea, &QAction::triggered, this, [this] { AddObject(QStringLiteral("line")); });
    connect(ACT_rettangolo, &QAction::triggered, this, [this] { AddObject(QStringLiteral("rect")); });
    connect(ACT_immagine, &QAction::triggered, this, [this] { AddObject(QStringLiteral("picture")); });
    connect(ACT_campo, &QAction::triggered, this, [this] {
        // The command works on the current row of the field list. With no row, or with a heading,
        // it says so in the status line instead of inserting anything.
        QTreeWidgetItem *it = TRV_campi->currentItem();
        if (!it || it->data(0, Qt::UserRole).toString().isEmpty()) SetStatus(testi_.Text(QStringLiteral("nessunCampo")));
        else FieldChosen(it);
    });
    // 1.25 and 0.8 are reciprocal, so zooming in and then out returns to the same scale, as long
    // as SetZoom did not clamp the value between.
    connect(ACT_zoomPiu, &QAction::triggered, this, [this] { canvas_->SetZoom(canvas_->Zoom() * 1.25); });
    connect(ACT_zoomMeno, &QAction::triggered, this, [this] { canvas_->SetZoom(canvas_->Zoom() * 0.8); });

    auto *menu = new QMenuBar(this);
    auto *mFile = menu->addMenu(QString());
    testi_.Bind(mFile->menuAction(), "text", QStringLiteral("mnuFile"));
    mFile->addActions({ACT_nuovo, ACT_salva, ACT_anteprima});
    mFile->addSeparator();
    mFile->addAction(ACT_chiudi);
    auto *mEdit = menu->addMenu(QString());
    testi_.Bind(mEdit->menuAction(), "text", QStringLiteral("mnuModifica"));
    mEdit->addActions({ACT_annulla, ACT_ripeti});
    mEdit->addSeparator();
    mEdit->addAction(ACT_elimina);
    mEdit->addSeparator();
    mEdit->addActions({ACT_zoomPiu, ACT_zoomMeno});
    auto *mIns = menu->addMenu(QString());
    testi_.Bind(mIns->menuAction(), "text", QStringLiteral("mnuInserisci"));
    mIns->addActions({ACT_testo, ACT_campo, ACT_linea, ACT_rettangolo, ACT_immagine});
    MNU_bande = menu->addMenu(QString());
    MNU_bande->setObjectName(QStringLiteral("MNU_bande"));
    testi_.Bind(MNU_bande->menuAction(), "text", QStringLiteral("mnuBande"));
    // The band menu is refilled at each opening, because its entries depend on the selection, the
    // bands present and the known datasets. The menu bar and the toolbar button share this one
    // menu.
    connect(MNU_bande, &QMenu::aboutToShow, this, &ReportDesigner::FillBandMenu);

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addActions({ACT_salva, ACT_anteprima});
    bar->addSeparator();
    bar->addActions({ACT_annulla, ACT_ripeti, ACT_elimina});
    bar->addSeparator();
    bar->addActions({ACT_testo, ACT_campo, ACT_linea, ACT_rettangolo, ACT_immagine});
    bar->addSeparator();
    auto *bandButton = new QToolButton(bar);
    bandButton->setMenu(MNU_bande);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    // the menu bar's entry has the accelerator
    auto bandText = [this, bandButton] {
        bandButton->setText(testi_.Text(QStringLiteral("mnuBande")).remove(QLatin1Char('&')));
        // room for the text beside the menu arrow, whatever the style rounds
        bandButton->setMinimumWidth(0);
        bandButton->setMinimumWidth(bandButton->sizeHint().width() + 4);
    };
    bandText();
    testi_.OnRetext(bandButton, bandText);
    bar->addWidget(bandButton);
    bar->addSeparator();
    bar->addActions({ACT_zoomPiu, ACT_zoomMeno});

    auto *campi = new FieldTree(this);
    campi->onChosen = [this](QTreeWidgetItem *it) { FieldChosen(it); };
    TRV_campi = campi;
    TRV_campi->setObjectName(QStringLiteral("TRV_campi"));
    TRV_campi->setColumnCount(1);
    testi_.OnRetext(TRV_campi, [this] { TRV_campi->setHeaderLabels({testi_.Text(QStringLiteral("campi"))}); });
    TRV_campi->setHeaderLabels({testi_.Text(QStringLiteral("campi"))});
    connect(TRV_campi, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *it) {
        // Activation while a mouse button is down is ignored, since FieldTree handles the double
        // click itself and the field would otherwise be inserted twice. The Enter key comes
        // through here.
        if (QApplication::mouseButtons() == Qt::NoButton) FieldChosen(it);
    });

    canvas_ = new DesignCanvas(this);
    SCR_pagina = new QScrollArea(this);
    SCR_pagina->setObjectName(QStringLiteral("SCR_pagina"));
    SCR_pagina->setWidget(canvas_);
    // The canvas sets its own size in Relayout; the scroll area must not stretch it to the
    // viewport.
    SCR_pagina->setWidgetResizable(false);
    SCR_pagina->setBackgroundRole(QPalette::Dark);

    auto *props = new QScrollArea(this);
    props->setWidgetResizable(true);
    PAN_proprieta = new QWidget(props);
    PAN_proprieta->setObjectName(QStringLiteral("PAN_proprieta"));
    form_ = new QFormLayout(PAN_proprieta);
    form_->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    props->setWidget(PAN_proprieta);
    props->setMinimumWidth(230);

    auto *split = new QSplitter(this);
    split->addWidget(TRV_campi);
    split->addWidget(SCR_pagina);
    split->addWidget(props);
    // Extra width goes to the page in the middle, while the field list and the form keep theirs.
    split->setStretchFactor(1, 1);
    split->setSizes({180, 560, 260});

    EDI_testo = new QPlainTextEdit(this);
    EDI_testo->setObjectName(QStringLiteral("EDI_testo"));
    EDI_testo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    EDI_testo->setLineWrapMode(QPlainTextEdit::NoWrap);
    TAB_viste = new QTabWidget(this);
    TAB_viste->setObjectName(QStringLiteral("TAB_viste"));
    TAB_viste->addTab(split, QString());
    TAB_viste->addTab(EDI_testo, QString());
    auto tabs = [this] {
        TAB_viste->setTabText(0, testi_.Text(QStringLiteral("tabDisegno")));
        TAB_viste->setTabText(1, testi_.Text(QStringLiteral("tabXml")));
    };
    tabs();
    testi_.OnRetext(TAB_viste, tabs);
    connect(TAB_viste, &QTabWidget::currentChanged, this, [this](int i) {
        // The signal arrives after the tab has changed. Going to the XML view takes a fresh text
        // from the document; going back must first turn the typed text into a document, and a
        // failure puts the user back on the XML tab.
        if (building_) return;
        if (i == 1) {
            // xmlShown_ is the text as last put into the editor. Comparing against it tells
            // whether the user has typed anything.
            xmlShown_ = doc_->ToXml();
            EDI_testo->setPlainText(xmlShown_);
        } else if (!LeaveXml()) {
            // Without the flag, switching back would run this handler with index 1 and overwrite
            // the faulty text with the document's XML before the user could mend it.
            building_ = true;
            TAB_viste->setCurrentIndex(1);
            building_ = false;
        }
    });

    LBL_stato = new QLabel(this);
    LBL_stato->setObjectName(QStringLiteral("LBL_stato"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 4);
    lay->setSpacing(2);
    lay->setMenuBar(menu);
    lay->addWidget(bar);
    lay->addWidget(TAB_viste, 1);
    auto *st = new QHBoxLayout;
    st->setContentsMargins(6, 0, 6, 0);
    st->addWidget(LBL_stato, 1);
    lay->addLayout(st);

    // the template
    QString text;
    QFile f(path);
    // A missing file starts from the built-in new template. Its saved text is empty, so the
    // designer counts as modified from the start and asks before closing.
    const bool exists = f.exists();
    if (exists && f.open(QIODevice::ReadOnly)) text = QString::fromUtf8(f.readAll());
    try {
        doc_ = std::make_unique<TemplateDocument>(exists ? text : TemplateDocument::NewTemplate());
        // The baseline is the document written out again, not the file's bytes, so a file that
        // merely has other spacing or attribute layout does not count as changed.
        saved_ = exists ? doc_->ToXml() : QString();
    } catch (const ReportError &e) {
        // a file that is no template opens in the text view to be mended, saying what is wrong
        openError_ = testi_.Text(QStringLiteral("xmlErrato")).arg(e.message());
        // doc_ has to hold a valid document even now, because the canvas, the form and Refresh use
        // it without a null check. The faulty text lives in the editor alone.
        doc_ = std::make_unique<TemplateDocument>(TemplateDocument::NewTemplate());
        saved_ = text;
        // Keeps the tab handler from filling the editor with the placeholder document's XML.
        building_ = true;
        TAB_viste->setCurrentIndex(1);
        EDI_testo->setPlainText(text);
        // An empty baseline makes the loaded text count as typed by the user, so Text returns it
        // and LeaveXml tries to parse it.
        xmlShown_.clear();
        building_ = false;
    }
    // Has to follow the loading, since it also searches the template's XML for dataset names.
    BuildFields(data);
    auto title = [this] {
        setWindowTitle(testi_.Text(QStringLiteral("Caption")) + QStringLiteral(" - ") + path_ + (Modificato() ? QStringLiteral(" *") : QString()));
    };
    // The form's labels are looked up while it is built, so a change of language needs a rebuild;
    // the band captions are looked up during painting, so a repaint is enough for them.
    testi_.OnRetext(this, [this, title] {
        title();
        BuildProperties();
        canvas_->update();
    });
    title();
    // as large as the screen allows, never beyond it
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    // With 1920 by 1040 available the dialog gets 1200 by 800; with 1024 by 768 it gets 972 by
    // 691.
    resize(std::min(1200, room.width() * 19 / 20), std::min(800, room.height() * 9 / 10));
    Select(nullptr);
    Refresh();
    if (!openError_.isEmpty()) SetStatus(openError_);
}

ReportDesigner::~ReportDesigner() = default;

void ReportDesigner::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    if (!openError_.isEmpty()) {
        // The message waits for the event loop, so the dialog is on screen before a modal box
        // opens over it. The text is captured by copy because openError_ is cleared on the next
        // line, which also keeps a later show from repeating it.
        QTimer::singleShot(0, this, [this, error = openError_] { ShowError(error); });
        openError_.clear();
    }
    // The viewport has its real width at the first show, not in the constructor. The flag leaves a
    // zoom chosen by the user alone when the dialog is shown again.
    if (!zoomSet_) {
        // the page as wide as the view, at most at its size
        zoomSet_ = true;
        // The 32 pixels are the 16 on either side of the page in Relayout. For a 210 mm page this
        // gives about 826, so a viewport 560 pixels wide leads to a zoom of 556 / 826, about 0.67.
        const double pageAt1 = doc_->Setup().paper.width() * kScreenDpi / 25.4 + 32;
        canvas_->SetZoom(std::clamp((SCR_pagina->viewport()->width() - 4) / pageAt1, 0.5, 1.0));
    }
}

QStringList ReportDesigner::DataSetNames() const { return datasets_; }

void ReportDesigner::BuildFields(const DesignerData &data) {
    // Fills the list with one branch for each dataset, then the variables and the system values.
    // Leaves carry the expression to insert under UserRole and headings carry none, which is how
    // the other methods tell them apart.
    TRV_campi->clear();
    datasets_.clear();
    // datasets of the print, and those the template already reads
    std::vector<DesignerData::DataSetInfo> sets = data.datasets;
    // Matches a name, a dot and a quoted field: Orders."Total" yields the dataset Orders and the
    // field Total.
    static const QRegularExpression field(QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)\\.\"([^\"]+)\""));
    for (auto it = field.globalMatch(doc_->ToXml()); it.hasNext();) {
        const auto m = it.next();
        // Names are compared without regard to case, so orders."total" in the template adds
        // nothing beside the caller's Orders and Total, whose spelling is kept.
        auto s = std::find_if(sets.begin(), sets.end(), [&](const auto &d) { return d.name.compare(m.captured(1), Qt::CaseInsensitive) == 0; });
        if (s == sets.end()) {
            sets.push_back({m.captured(1), {}});
            // push_back may move the vector's storage, so the iterator has to be taken again.
            s = sets.end() - 1;
        }
        if (!s->fields.contains(m.captured(2), Qt::CaseInsensitive)) s->fields << m.captured(2);
    }
    for (const auto &d : sets) {
        auto *top = new QTreeWidgetItem(TRV_campi, {d.name});
        // A heading has no expression, so it must not start a drag.
        top->setFlags(top->flags() & ~Qt::ItemIsDragEnabled);
        // The same names feed the band menu and the dataset choice in the form.
        datasets_ << d.name;
        for (const QString &fn : d.fields) {
            auto *it = new QTreeWidgetItem(top, {fn});
            it->setData(0, Qt::UserRole, d.name + QStringLiteral(".\"") + fn + QLatin1Char('"'));
        }
    }
    auto *vars = new QTreeWidgetItem(TRV_campi, {testi_.Text(QStringLiteral("variabili"))});
    vars->setFlags(vars->flags() & ~Qt::ItemIsDragEnabled);
    for (const QString &v : data.variables) {
        auto *it = new QTreeWidgetItem(vars, {v});
        it->setData(0, Qt::UserRole, v);
    }
    auto *sys = new QTreeWidgetItem(TRV_campi, {testi_.Text(QStringLiteral("sistema"))});
    sys->setFlags(sys->flags() & ~Qt::ItemIsDragEnabled);
    for (const char *v : {"Page", "TotalPages", "Line"}) {
        auto *it = new QTreeWidgetItem(sys, {QLatin1String(v)});
        it->setData(0, Qt::UserRole, QLatin1String(v));
    }
    TRV_campi->expandAll();
}

void ReportDesigner::FieldChosen(QTreeWidgetItem *item) {
    // Double click, Enter and the insert command all end here. Headings have no expression and are
    // ignored.
    if (!item) return;
    const QString expr = item->data(0, Qt::UserRole).toString();
    if (!expr.isEmpty()) InsertField(expr);
}

void ReportDesigner::SetStatus(const QString &t) { LBL_stato->setText(t); }

QString ReportDesigner::Caption(const XmlNode *b) const {
    // The caption text comes from a key built on the element name. Its %1, where present, takes a
    // group's condition or, for other bands, the dataset of the data band that DataOf finds; the
    // height in millimetres is added at the end.
    const QString k = QStringLiteral("cap_") + b->name;
    QString arg;
    if (b->name == QLatin1String("group")) arg = b->Attr(QStringLiteral("condition"));
    else if (const XmlNode *d = TemplateDocument::DataOf(const_cast<XmlNode *>(b))) arg = d->Attr(QStringLiteral("dataset"));
    QString t = testi_.Text(k);
    // QString::arg warns when there is no place marker, so a text without %1 is left as it is.
    if (t.contains(QLatin1String("%1"))) t = t.arg(arg);
    return t + QStringLiteral("  (%1 mm)").arg(FormatMm(b->Num(QStringLiteral("height"))));
}

// Compares whole texts instead of keeping a flag, so undoing back to the saved state also clears
// the star in the title.
bool ReportDesigner::Modificato() const { return Text() != saved_; }

QString ReportDesigner::Text() const {
    // Text typed in the XML view wins over the document and may not even parse; whoever uses the
    // result has to check it, as Salva and Anteprima do.
    if (TAB_viste->currentIndex() == 1 && EDI_testo->toPlainText() != xmlShown_) return EDI_testo->toPlainText();
    return doc_->ToXml();
}

void ReportDesigner::SetText(const QString &text) {
    try {
        // The new text is parsed before anything else is touched. If it throws, the document and
        // both undo lists are still as they were.
        auto doc = std::make_unique<TemplateDocument>(text);
        undo_.push_back(doc_->ToXml());
        redo_.clear();
        doc_ = std::move(doc);
        // The old nodes went with the old document, so the selection must be gone before anything
        // reads it.
        selected_ = nullptr;
        if (TAB_viste->currentIndex() == 1) {
            xmlShown_ = doc_->ToXml();
            EDI_testo->setPlainText(xmlShown_);
        }
        Select(nullptr);
        Refresh();
    } catch (const ReportError &) {
        // Text that does not parse is put in the XML view for mending. The flag keeps the tab
        // handler from replacing it.
        building_ = true;
        TAB_viste->setCurrentIndex(1);
        building_ = false;
        // The baseline is the document's XML and not the faulty text, so the faulty text counts as
        // edited and is parsed again when the user leaves the tab.
        xmlShown_ = doc_->ToXml();
        EDI_testo->setPlainText(text);
    }
}

bool ReportDesigner::LeaveXml() {
    const QString t = EDI_testo->toPlainText();
    // Untouched text leaves the document, the selection's nodes and the undo list alone.
    if (t == xmlShown_) return true;
    try {
        // The undo entry is made after the parse has succeeded, so a failed attempt adds no step.
        // Returning false tells the tab handler to stay on the XML view.
        auto doc = std::make_unique<TemplateDocument>(t);
        undo_.push_back(doc_->ToXml());
        redo_.clear();
        doc_ = std::move(doc);
        Select(nullptr);
        Refresh();
        return true;
    } catch (const ReportError &e) {
        ShowError(testi_.Text(QStringLiteral("xmlErrato")).arg(e.message()));
        return false;
    }
}

bool ReportDesigner::Salva() {
    const QString t = Text();
    // An empty answer means that the template passed. Text that fails is not written, so the file
    // on disk keeps its last saved content.
    const QString err = Report::Check(t, path_);
    if (!err.isEmpty()) {
        ShowError(err);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed or short
    // write leaves the old template whole.
    QSaveFile f(path_);
    const QByteArray data = t.toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        ShowError(path_ + QStringLiteral(": ") + f.errorString());
        return false;
    }
    // Text typed in the XML view becomes the document once the file is written. The baseline moves
    // with it, and the selection is dropped because it pointed into the old document.
    if (TAB_viste->currentIndex() == 1 && t != xmlShown_) {
        doc_ = std::make_unique<TemplateDocument>(t);
        xmlShown_ = t;
        Select(nullptr);
    }
    // Has to be set before Refresh, which compares against it for the star in the title.
    saved_ = t;
    SetStatus(testi_.Text(QStringLiteral("salvato")).arg(QFileInfo(path_).fileName()));
    Refresh();
    return true;
}

void ReportDesigner::Anteprima() {
    // The preview uses the current text, saved or not, after the same check as saving. The path
    // goes along with it, but nothing is written here.
    const QString t = Text();
    const QString err = Report::Check(t, path_);
    if (!err.isEmpty()) {
        ShowError(err);
        return;
    }
    try {
        // The callback may be empty. A ReportError from it is shown to the user; other exceptions
        // pass on to the caller.
        if (preview_) preview_(t, path_);
    } catch (const ReportError &e) {
        ShowError(e.message());
    }
}

void ReportDesigner::keyPressEvent(QKeyEvent *e) {
    // a field that leaves Esc to its window: the same as the close command
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        Esc();
        return;
    }
    QDialog::keyPressEvent(e);
}

void ReportDesigner::Esc() {
    // Works in two steps: in a form field Esc drops the edit and returns to the canvas, and
    // anywhere else it closes the dialog.
    QWidget *f = focusWidget();
    if (f && PAN_proprieta->isAncestorOf(f)) {
        // the field's edit is dropped: the field leaves without applying, then shows the value again
        {
            // Moving the focus makes a field emit editingFinished, which would apply the edit. The
            // children are blocked as well, because the font box is connected through its inner
            // line edit.
            std::vector<std::unique_ptr<QSignalBlocker>> fermi;
            fermi.push_back(std::make_unique<QSignalBlocker>(f));
            for (QObject *c : f->findChildren<QObject *>()) fermi.push_back(std::make_unique<QSignalBlocker>(c));
            canvas_->setFocus();
        }
        // Has to come after the block above: it deletes the field, and the blockers still refer to
        // that field until they go out of scope.
        BuildProperties();
        return;
    }
    reject();
}

void ReportDesigner::reject() {
    // Esc and the window's close button both lead to this question, as QDialog turns a close into
    // a reject.
    if (Modificato()) {
        // Enter keeps the designer open: nothing is written or lost by a key pressed in haste
        const MsgResult r = ShowMessage({testi_.Text(QStringLiteral("salvareModifiche")), QString(), MsgType::Question,
                                         MsgButtons::YesNoCancel, mrCancel, this});
        // Closing the message without an answer counts as Cancel. Answering No falls through and
        // drops the changes.
        if (r == mrCancel || r == mrNone) return;
        // If saving fails the designer stays open, so the edits are not lost.
        if (r == mrYes && !Salva()) return;
    }
    QDialog::reject();
}

// ---- changes and undo -----------------------------------------------------------------

void ReportDesigner::Change(const std::function<void()> &change) {
    // Runs the given edit at once and records one undo step if the XML differs afterwards. An edit
    // without effect leaves the redo list intact. Callers must not replace doc_ in the edit, nor
    // count on the selection being updated.
    const QString before = doc_->ToXml();
    change();
    if (doc_->ToXml() != before) {
        undo_.push_back(before);
        redo_.clear();
    }
    Refresh();
}

// Mouse edits change the nodes directly at every move. The text kept here at the press lets
// EndChange turn the whole drag into a single undo step.
void ReportDesigner::BeginChange() { pending_ = doc_->ToXml(); }

void ReportDesigner::EndChange() {
    // An empty pending_ means that no drag was begun. A plain click leaves the XML the same and so
    // adds no step.
    if (!pending_.isEmpty() && doc_->ToXml() != pending_) {
        undo_.push_back(pending_);
        redo_.clear();
    }
    pending_.clear();
    Refresh();
}

void ReportDesigner::Undo() {
    if (undo_.empty()) return;
    // An undo entry is the whole template as XML. The current text goes to the redo list first,
    // then the entry is parsed into new nodes, which is why the selection cannot be kept.
    redo_.push_back(doc_->ToXml());
    doc_ = std::make_unique<TemplateDocument>(undo_.back());
    undo_.pop_back();
    Select(nullptr);
    Refresh();
}

void ReportDesigner::Redo() {
    if (redo_.empty()) return;
    // The mirror of Undo: the current text goes back on the undo list before the later one is
    // parsed.
    undo_.push_back(doc_->ToXml());
    doc_ = std::make_unique<TemplateDocument>(redo_.back());
    redo_.pop_back();
    Select(nullptr);
    Refresh();
}

void ReportDesigner::Refresh() {
    // The canvas boxes hold node pointers and must be renewed after an edit or a new document. The
    // update calls merely schedule painting, so no paint runs between the edit and this layout.
    canvas_->Relayout();
    canvas_->update();
    // Refills the existing fields instead of building new ones, so the field being edited keeps
    // its focus.
    RefreshProperties();
    ACT_annulla->setEnabled(!undo_.empty());
    ACT_ripeti->setEnabled(!redo_.empty());
    ACT_elimina->setEnabled(selected_ != nullptr);
    setWindowTitle(testi_.Text(QStringLiteral("Caption")) + QStringLiteral(" - ") + path_ + (Modificato() ? QStringLiteral(" *") : QString()));
}

// The node must belong to the current document; null stands for the page. The form is built anew
// because its fields depend on the kind of node.
void ReportDesigner::Select(XmlNode *node) {
    selected_ = node;
    BuildProperties();
    ACT_elimina->setEnabled(selected_ != nullptr);
    canvas_->update();
}

void ReportDesigner::DeleteSelected() {
    if (!selected_) return;
    XmlNode *n = selected_;
    // Cleared before the removal because Change ends in Refresh, whose form refreshers would
    // otherwise read the removed node. With no selection they skip their work until Select builds
    // the page's form.
    selected_ = nullptr;
    Change([&] { doc_->Remove(n); });
    Select(nullptr);
}

void ReportDesigner::NewTemplate() {
    // Goes through SetText, so Undo brings the previous template back. The file stays as it is
    // until the user saves.
    SetText(TemplateDocument::NewTemplate());
}

namespace {
// Where a new object goes in a band: after its last object, or at the start when the row is full.
double NextX(const XmlNode *band, double width, double contentWidth) {
    // Leaves a gap of 1 mm. With a content width of 190 and the last object ending at 42.3, a 40
    // mm object goes to 43.3; with the last one ending at 160 it would reach 201, so it starts at
    // 0.
    double x = 0;
    for (XmlNode *o : band->Elements())
        if (TemplateDocument::IsObject(o)) x = std::max(x, TemplateDocument::ObjectRect(o).right());
    if (x > 0) x += 1;
    return x + width > contentWidth ? 0 : Round1(x);
}
}  // namespace

XmlNode *ReportDesigner::AddObject(const QString &kind) {
    // The target is the selected band, the band around the selected object, or else the first band
    // of the template.
    XmlNode *band = selected_;
    if (band && !TemplateDocument::IsBand(band)) band = band->parent;
    if (!TemplateDocument::IsBand(band)) {
        const auto bands = doc_->Bands();
        band = bands.empty() ? nullptr : bands.front().node;
    }
    if (!band) band = doc_->AddBand(QStringLiteral("band"), nullptr);
    const PageSetup s = doc_->Setup();
    // The printable width in millimetres: a 210 mm page with margins of 10 gives 190.
    const double cw = s.paper.width() - s.margins.left() - s.margins.right();
    // Follows the band between 1 and 5 mm: a band of 12 gives 5, one of 3 gives 3, and one without
    // height still gives 1.
    const double h = std::clamp(band->Num(QStringLiteral("height")), 1.0, 5.0);
    QRectF r;
    QString content;
    if (kind == QLatin1String("text")) {
        r = QRectF(NextX(band, 40, cw), 0, 40, h);
        content = testi_.Text(QStringLiteral("nuovoTesto"));
    } else if (kind == QLatin1String("line")) {
        // A level line across the middle of h: with h at 5 it lies at 2.5. Its height of 0 is
        // intended.
        r = QRectF(NextX(band, 50, cw), h / 2, 50, 0);
    } else {
        // h does not exceed 5, so a rectangle or picture starts at 20 by 5 mm even in a lower
        // band.
        r = QRectF(NextX(band, 20, cw), 0, 20, std::max(h, 5.0));
    }
    XmlNode *made = nullptr;
    // Change runs the edit before it returns, so made is set when it is selected below. Selecting
    // afterwards means that the new object is already in the layout.
    Change([&] { made = doc_->AddObject(band, kind, r, content); });
    Select(made);
    return made;
}

XmlNode *ReportDesigner::InsertField(const QString &expression, XmlNode *band, QPointF posMm) {
    // Picks the band in steps: the one given, the data band of the expression's dataset, the band
    // of the selection, and last the first band. Without any band nothing is inserted and the
    // result is null.
    if (!band) {
        // Orders."Total" has its dot at 6, so the dataset is Orders. A variable such as Page has
        // no such mark and goes on to the selection.
        const int dot = expression.indexOf(QStringLiteral(".\""));
        if (dot > 0) {
            const QString ds = expression.left(dot);
            for (const auto &b : doc_->Bands())
                if (b.node->name == QLatin1String("data") && b.node->Attr(QStringLiteral("dataset")).compare(ds, Qt::CaseInsensitive) == 0) {
                    band = b.node;
                    break;
                }
        }
    }
    if (!band) {
        band = selected_;
        if (band && !TemplateDocument::IsBand(band)) band = band->parent;
    }
    if (!TemplateDocument::IsBand(band)) {
        const auto bands = doc_->Bands();
        if (bands.empty()) return nullptr;
        band = bands.front().node;
    }
    const PageSetup s = doc_->Setup();
    const double cw = s.paper.width() - s.margins.left() - s.margins.right();
    const double h = std::clamp(band->Num(QStringLiteral("height")), 1.0, 5.0);
    // A negative x means that no place was given, and the field goes after the band's last object.
    // A given place is rounded to tenths of a millimetre.
    const QPointF at = posMm.x() < 0 ? QPointF(NextX(band, 30, cw), 0) : QPointF(Round1(posMm.x()), Round1(posMm.y()));
    XmlNode *made = nullptr;
    Change([&] { made = doc_->AddObject(band, QStringLiteral("text"), QRectF(at, QSizeF(30, h)), QLatin1Char('[') + expression + QLatin1Char(']')); });
    Select(made);
    return made;
}

XmlNode *ReportDesigner::AddBand(const QString &kind, const QString &dataset) {
    XmlNode *made = nullptr;
    QString condition;
    // A new group takes its condition from the current row of the field list if that field belongs
    // to the dataset around the selection. With a band on Orders and Orders."Customer" current,
    // the condition is that expression; otherwise it stays empty.
    if (kind == QLatin1String("group")) {
        if (XmlNode *d = TemplateDocument::DataOf(selected_)) {
            const QString ds = d->Attr(QStringLiteral("dataset"));
            QTreeWidgetItem *cur = TRV_campi->currentItem();
            const QString expr = cur ? cur->data(0, Qt::UserRole).toString() : QString();
            if (expr.startsWith(ds + QStringLiteral(".\""), Qt::CaseInsensitive)) condition = expr;
        }
    }
    Change([&] { made = doc_->AddBand(kind, selected_, dataset, condition); });
    // Null means that the document made no band. The status line says so and the selection stays.
    if (!made) {
        SetStatus(testi_.Text(QStringLiteral("nessunaBanda")));
        return nullptr;
    }
    Select(made);
    return made;
}

void ReportDesigner::FillBandMenu() {
    MNU_bande->clear();
    // Tells whether the selection lies within a data band, which the subdata, header, group and
    // footer entries need.
    const bool inData = TemplateDocument::DataOf(selected_) != nullptr;
    const auto els = doc_->Root()->Elements();
    // Looks at the direct children of the root alone, by element name.
    auto has = [&](const char *n) { return std::any_of(els.begin(), els.end(), [&](XmlNode *e) { return e->name == QLatin1String(n); }); };
    for (const char *k : kBandKinds) {
        const QString kind = QLatin1String(k);
        const QString text = testi_.Text(QStringLiteral("banda_") + kind);
        if (kind == QLatin1String("data") || kind == QLatin1String("subdata")) {
            QMenu *sub = MNU_bande->addMenu(text);
            // A data band can be added anywhere; a subdata band needs a data band around the
            // selection.
            sub->setEnabled(kind == QLatin1String("data") || inData);
            for (const QString &ds : datasets_) {
                QAction *a = sub->addAction(ds);
                // kind and ds are captured by copy, because the action is triggered long after the
                // loop has ended.
                connect(a, &QAction::triggered, this, [this, kind, ds] { AddBand(kind, ds); });
            }
            continue;
        }
        QAction *a = MNU_bande->addAction(text);
        a->setObjectName(QStringLiteral("ACT_banda_") + kind);
        if (kind == QLatin1String("header") || kind == QLatin1String("group") || kind == QLatin1String("footer")) a->setEnabled(inData);
        // The menu offers a page header, and below it a page footer, while the template has none
        // yet.
        if (kind == QLatin1String("pageheader")) a->setEnabled(!has("pageheader"));
        if (kind == QLatin1String("pagefooter")) a->setEnabled(!has("pagefooter"));
        connect(a, &QAction::triggered, this, [this, kind] { AddBand(kind); });
    }
}

// ---- property panel -------------------------------------------------------------------

void ReportDesigner::BuildProperties() {
    // The refreshers capture pointers to the form's widgets, so they have to go before the rows,
    // and the widgets in them, are deleted.
    refreshers_.clear();
    while (form_->rowCount() > 0) form_->removeRow(0);
    const bool page = selected_ == nullptr;
    const QString kind = page ? QStringLiteral("page") : selected_->name;
    // Finds the node at the moment of use instead of keeping a pointer, so a handler does not act
    // on a node of a replaced document. It may return null, and its callers check for that.
    auto target = [this, page]() -> XmlNode * { return page ? doc_->Page() : selected_; };
    auto label = [this](const char *key) { return testi_.Text(QLatin1String(key)); };

    auto *head = new QLabel(page ? testi_.Text(QStringLiteral("pagina"))
                                 : TemplateDocument::IsBand(selected_) ? Caption(selected_) : testi_.Text(QStringLiteral("ACT_") + (kind == QLatin1String("text") ? QStringLiteral("testo") : kind == QLatin1String("line") ? QStringLiteral("linea") : kind == QLatin1String("rect") ? QStringLiteral("rettangolo") : QStringLiteral("immagine"))).remove(QLatin1Char('&')),
                            PAN_proprieta);
    QFont hf = head->font();
    hf.setBold(true);
    head->setFont(hf);
    head->setWordWrap(true);
    form_->addRow(head);

    // The helpers below follow one pattern: make the widget, connect its edit to Change, and add a
    // refresher that shows the node's value. The inner lambdas capture by copy because they
    // outlive this method.
    auto lineEdit = [&](const char *key, const QString &attr, const QString &def = QString()) {
        auto *e = new QLineEdit(PAN_proprieta);
        e->setObjectName(QStringLiteral("PRP_") + attr);
        connect(e, &QLineEdit::editingFinished, this, [this, e, attr, target] {
            if (building_) return;
            XmlNode *t = target();
            // editingFinished also comes when the focus merely leaves the field; equal text is
            // dropped here so that no needless change runs.
            if (!t || t->Attr(attr) == e->text()) return;
            Change([&] { t->SetAttr(attr, e->text()); });
        });
        refreshers_.push_back([e, attr, target, def] {
            const QSignalBlocker b(e);
            if (XmlNode *t = target()) e->setText(t->Attr(attr, def));
        });
        form_->addRow(label(key), e);
    };
    auto number = [&](const char *key, const QString &attr, double def, double lo, double hi) {
        auto *s = new QDoubleSpinBox(PAN_proprieta);
        s->setObjectName(QStringLiteral("PRP_") + attr);
        s->setRange(lo, hi);
        s->setDecimals(2);
        s->setSingleStep(0.5);
        // Without keyboard tracking a typed number arrives once, when complete, instead of at
        // every digit, so it makes one undo step.
        s->setKeyboardTracking(false);
        s->setAccelerated(true);
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, s, attr, target](double v) {
            if (building_) return;
            XmlNode *t = target();
            // Compares the formatted text, so a difference lost in the rounding of FormatMm does
            // not count as a change.
            if (!t || t->Attr(attr) == FormatMm(v)) return;
            Change([&] { t->SetNum(attr, v); });
            Q_UNUSED(s);
        });
        refreshers_.push_back([s, attr, target, def] {
            // A stored value outside the range is shown clamped, but with the signals blocked the
            // template keeps its own number.
            const QSignalBlocker b(s);
            if (XmlNode *t = target()) s->setValue(t->Num(attr, def));
        });
        form_->addRow(label(key), s);
    };
    auto flag = [&](const char *key, const QString &attr, bool def) {
        auto *c = new QCheckBox(label(key), PAN_proprieta);
        c->setObjectName(QStringLiteral("PRP_") + attr);
        connect(c, &QCheckBox::toggled, this, [this, attr, target, def](bool on) {
            if (building_) return;
            XmlNode *t = target();
            if (!t) return;
            // A box set back to its default while the attribute is absent passes an empty value
            // rather than an explicit one. Otherwise the state is written out: with bold inherited
            // from the page, unticking stores 0 and ticking again stores 1.
            Change([&] { t->SetAttr(attr, on == def && !t->HasAttr(attr) ? QString() : on ? QStringLiteral("1") : QStringLiteral("0")); });
        });
        refreshers_.push_back([c, attr, target, def] {
            const QSignalBlocker b(c);
            if (XmlNode *t = target()) c->setChecked(Flag(t, attr.toLatin1().constData(), def));
        });
        form_->addRow(c);
    };
    // Each pair holds the stored value first and the shown text second.
    auto choice = [&](const char *key, const QString &attr, const QList<std::pair<QString, QString>> &values, const QString &def) {
        auto *c = new QComboBox(PAN_proprieta);
        c->setObjectName(QStringLiteral("PRP_") + attr);
        for (const auto &v : values) c->addItem(v.second, v.first);
        // activated comes from the user's choice and not from setCurrentIndex, so refreshing the
        // box does not lead here.
        connect(c, &QComboBox::activated, this, [this, c, attr, target](int i) {
            if (building_) return;
            XmlNode *t = target();
            const QString v = c->itemData(i).toString();
            if (!t || t->Attr(attr) == v) return;
            Change([&] { t->SetAttr(attr, v); });
        });
        refreshers_.push_back([c, attr, target, def] {
            const QSignalBlocker b(c);
            if (XmlNode *t = target()) {
                // The stored value is compared trimmed and without regard to case. An unknown one
                // shows the first entry, while the template keeps what it had until the user picks
                // something.
                const int i = c->findData(t->Attr(attr, def).trimmed().toLower(), Qt::UserRole, Qt::MatchFixedString);
                c->setCurrentIndex(std::max(0, i));
            }
        });
        form_->addRow(label(key), c);
    };
    auto colour = [&](const char *key, const QString &attr) {
        auto *row = new QWidget(PAN_proprieta);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *e = new QLineEdit(row);
        e->setObjectName(QStringLiteral("PRP_") + attr);
        auto *b = new QToolButton(row);
        b->setText(QStringLiteral("..."));
        h->addWidget(e, 1);
        h->addWidget(b);
        auto apply = [this, attr, target](const QString &v) {
            XmlNode *t = target();
            if (!t || t->Attr(attr) == v) return;
            // An empty text is let through, since it clears the colour. Text that is no colour is
            // ignored and the node keeps its old one.
            if (!v.isEmpty() && !QColor(v.trimmed()).isValid()) return;
            Change([&] { t->SetAttr(attr, v.trimmed()); });
        };
        connect(e, &QLineEdit::editingFinished, this, [this, e, apply] {
            if (!building_) apply(e->text());
        });
        connect(b, &QToolButton::clicked, this, [this, e, apply] {
            // The dialog opens on the colour now in the field, or on black if that is none.
            // Cancelling returns an invalid colour, which changes nothing.
            const QColor c = QColorDialog::getColor(QColor(e->text()).isValid() ? QColor(e->text()) : QColor(Qt::black), this);
            if (c.isValid()) apply(c.name());
        });
        refreshers_.push_back([e, attr, target] {
            const QSignalBlocker bl(e);
            if (XmlNode *t = target()) e->setText(t->Attr(attr));
        });
        form_->addRow(label(key), row);
    };
    // The text lies between the element's tags and not in an attribute, so this field cannot use
    // lineEdit.
    auto content = [&] {
        auto *e = new QLineEdit(PAN_proprieta);
        e->setObjectName(QStringLiteral("PRP_content"));
        connect(e, &QLineEdit::editingFinished, this, [this, e, target] {
            if (building_) return;
            XmlNode *t = target();
            if (!t || t->InnerText() == e->text()) return;
            Change([&] { t->SetInnerText(e->text()); });
        });
        refreshers_.push_back([e, target] {
            const QSignalBlocker b(e);
            if (XmlNode *t = target()) e->setText(t->InnerText());
        });
        form_->addRow(label("p_content"), e);
    };
    auto font = [&] {
        auto *c = new QComboBox(PAN_proprieta);
        c->setObjectName(QStringLiteral("PRP_font"));
        c->setEditable(true);
        // A family typed by hand is applied without being added to the list.
        c->setInsertPolicy(QComboBox::NoInsert);
        QStringList fams = QFontDatabase::families();
        if (!fams.contains(QStringLiteral("Arial"))) fams.prepend(QStringLiteral("Arial"));
        c->addItems(fams);
        auto apply = [this, c, target] {
            if (building_) return;
            XmlNode *t = target();
            const QString v = c->currentText().trimmed();
            if (!t || t->Attr(QStringLiteral("font")) == v) return;
            Change([&] { t->SetAttr(QStringLiteral("font"), v); });
        };
        // Picking from the list and typing both end in apply. If both signals come for one edit,
        // the second finds the value already stored and stops.
        connect(c, &QComboBox::activated, this, apply);
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, apply);
        refreshers_.push_back([this, c, target] {
            const QSignalBlocker b(c);
            // Without a font of its own the object shows the page's family, which is what the
            // canvas draws it with.
            if (XmlNode *t = target()) c->setEditText(t->Attr(QStringLiteral("font"), doc_->PageFont().family));
        });
        form_->addRow(label("p_font"), c);
    };
    auto frame = [&] {
        auto *row = new QWidget(PAN_proprieta);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        const char *letters[] = {"l", "t", "r", "b"};
        QList<QCheckBox *> boxes;
        for (const char *l : letters) {
            auto *c = new QCheckBox(testi_.Text(QStringLiteral("fr_") + QLatin1String(l)), row);
            c->setObjectName(QStringLiteral("PRP_frame_") + QLatin1String(l));
            h->addWidget(c);
            boxes << c;
        }
        h->addStretch();
        for (QCheckBox *c : boxes) {
            // Any box rewrites the whole attribute from all four: left and bottom give lb, all
            // four give 1, and none gives an empty value.
            connect(c, &QCheckBox::toggled, this, [this, boxes, target] {
                if (building_) return;
                XmlNode *t = target();
                if (!t) return;
                QString v;
                const char *ls = "ltrb";
                for (int i = 0; i < 4; ++i)
                    if (boxes[i]->isChecked()) v += QLatin1Char(ls[i]);
                if (v == QLatin1String("ltrb")) v = QStringLiteral("1");
                Change([&] { t->SetAttr(QStringLiteral("frame"), v); });
            });
        }
        refreshers_.push_back([boxes, target] {
            XmlNode *t = target();
            if (!t) return;
            const QString f = t->Attr(QStringLiteral("frame")).trimmed().toLower();
            // Has to be known before the letters are looked for: the word all contains an l and
            // would otherwise tick just the left box.
            const bool all = f == QLatin1String("1") || f == QLatin1String("all");
            const char *ls = "ltrb";
            for (int i = 0; i < 4; ++i) {
                const QSignalBlocker b(boxes[i]);
                boxes[i]->setChecked(all || (f != QLatin1String("0") && f.contains(QLatin1Char(ls[i]))));
            }
        });
        form_->addRow(label("p_frame"), row);
    };

    const QList<std::pair<QString, QString>> halign = {{QStringLiteral("left"), label("sinistra")},
                                                       {QStringLiteral("center"), label("centro")},
                                                       {QStringLiteral("right"), label("destra")}};
    const QList<std::pair<QString, QString>> valign = {{QStringLiteral("top"), label("alto")},
                                                       {QStringLiteral("center"), label("centro")},
                                                       {QStringLiteral("bottom"), label("basso")}};
    // The page's font supplies the defaults of a text object, so a missing attribute shows the
    // value that the object inherits.
    const FontDef pf = doc_->PageFont();
    if (page) {
        choice("p_paper", QStringLiteral("paper"),
               {{QStringLiteral("a4"), QStringLiteral("A4")}, {QStringLiteral("a3"), QStringLiteral("A3")}, {QStringLiteral("a5"), QStringLiteral("A5")},
                {QStringLiteral("letter"), QStringLiteral("Letter")}, {QStringLiteral("legal"), QStringLiteral("Legal")}},
               QStringLiteral("a4"));
        choice("p_orientation", QStringLiteral("orientation"),
               {{QStringLiteral("portrait"), label("verticale")}, {QStringLiteral("landscape"), label("orizzontale")}}, QStringLiteral("portrait"));
        lineEdit("p_margins", QStringLiteral("margins"), QStringLiteral("10"));
        font();
        number("p_size", QStringLiteral("size"), 10, 1, 200);
        flag("p_bold", QStringLiteral("bold"), false);
        flag("p_italic", QStringLiteral("italic"), false);
    } else if (TemplateDocument::IsBand(selected_)) {
        number("p_height", QStringLiteral("height"), 0, 0, 2000);
        if (kind == QLatin1String("data")) {
            choice("p_dataset", QStringLiteral("dataset"), [&] {
                QList<std::pair<QString, QString>> v;
                // The stored value is in lower case, so choosing a dataset writes it that way.
                // InsertField finds the band all the same because it compares names without regard
                // to case.
                for (const QString &d : datasets_) v.append({d.toLower(), d});
                return v;
            }(), QString());
            lineEdit("p_filter", QStringLiteral("filter"));
        }
        if (kind == QLatin1String("group")) lineEdit("p_condition", QStringLiteral("condition"));
        lineEdit("p_visible", QStringLiteral("visible"));
        flag("p_newpage", QStringLiteral("newpage"), false);
        if (kind == QLatin1String("data")) flag("p_keeptogether", QStringLiteral("keeptogether"), false);
        if (kind == QLatin1String("header") || kind == QLatin1String("group")) flag("p_reprint", QStringLiteral("reprint"), false);
    } else if (kind == QLatin1String("text")) {
        content();
        number("p_x", QStringLiteral("x"), 0, -1000, 5000);
        number("p_y", QStringLiteral("y"), 0, -1000, 5000);
        number("p_w", QStringLiteral("w"), 0, 0, 5000);
        number("p_h", QStringLiteral("h"), 0, 0, 5000);
        font();
        number("p_size", QStringLiteral("size"), pf.size, 1, 200);
        flag("p_bold", QStringLiteral("bold"), pf.bold);
        flag("p_italic", QStringLiteral("italic"), pf.italic);
        flag("p_underline", QStringLiteral("underline"), pf.underline);
        choice("p_align", QStringLiteral("align"), halign, QStringLiteral("left"));
        choice("p_valign", QStringLiteral("valign"), valign, QStringLiteral("top"));
        colour("p_color", QStringLiteral("color"));
        colour("p_fill", QStringLiteral("fill"));
        frame();
        number("p_linewidth", QStringLiteral("linewidth"), 0.2, 0, 20);
        flag("p_wrap", QStringLiteral("wrap"), false);
        lineEdit("p_visible", QStringLiteral("visible"));
    } else if (kind == QLatin1String("line")) {
        number("p_x1", QStringLiteral("x1"), 0, -1000, 5000);
        number("p_y1", QStringLiteral("y1"), 0, -1000, 5000);
        number("p_x2", QStringLiteral("x2"), 0, -1000, 5000);
        number("p_y2", QStringLiteral("y2"), 0, -1000, 5000);
        colour("p_color", QStringLiteral("color"));
        number("p_linewidth", QStringLiteral("linewidth"), 0.2, 0, 20);
        lineEdit("p_visible", QStringLiteral("visible"));
    } else {
        if (kind == QLatin1String("picture")) lineEdit("p_source", QStringLiteral("source"));
        number("p_x", QStringLiteral("x"), 0, -1000, 5000);
        number("p_y", QStringLiteral("y"), 0, -1000, 5000);
        number("p_w", QStringLiteral("w"), 0, 0, 5000);
        number("p_h", QStringLiteral("h"), 0, 0, 5000);
        // A rectangle's outline comes from its colour and line width, so it has no frame boxes; a
        // picture has them.
        if (kind == QLatin1String("rect")) {
            colour("p_color", QStringLiteral("color"));
            colour("p_fill", QStringLiteral("fill"));
        } else {
            frame();
        }
        number("p_linewidth", QStringLiteral("linewidth"), 0.2, 0, 20);
        lineEdit("p_visible", QStringLiteral("visible"));
    }
    // The helpers create empty fields; the values come in here, once all the rows exist.
    RefreshProperties();
}

void ReportDesigner::RefreshProperties() {
    // The edit handlers check this flag and return, so showing a value is not taken for an edit
    // and adds no undo step.
    building_ = true;
    for (const auto &r : refreshers_) r();
    building_ = false;
}

// ---- canvas ---------------------------------------------------------------------------

DesignCanvas::DesignCanvas(ReportDesigner *owner) : QWidget(owner), owner_(owner) {
    setObjectName(QStringLiteral("VIS_disegno"));
    // The canvas needs the focus to receive the arrow keys.
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Moves have to arrive without a pressed button too, because the cursor shape shows what a
    // press would do.
    setMouseTracking(true);
}

double DesignCanvas::Scale() const { return zoom_ * kScreenDpi / 25.4; }

void DesignCanvas::SetZoom(double zoom) {
    zoom_ = std::clamp(zoom, 0.25, 6.0);
    Relayout();
    update();
}

void DesignCanvas::Relayout() {
    // Stacks the bands downwards from the top margin, each as a caption strip followed by its
    // body, and sets page_ and the widget's size to match. It must run after any change of zoom,
    // page setup, band heights or document, since painting and hit tests rely on boxes_.
    TemplateDocument &doc = owner_->Document();
    const PageSetup s = doc.Setup();
    const double sc = Scale();
    const double x0 = 16, y0 = 16;
    const double pageW = s.paper.width() * sc;
    double y = y0 + s.margins.top() * sc;
    boxes_.clear();
    for (const auto &b : doc.Bands()) {
        const QRectF cap(x0, y, pageW, kCaption);
        y += kCaption;
        const double h = std::max(0.0, b.node->Num(QStringLiteral("height"))) * sc;
        // The caption spans the whole page while the body keeps within the margins. A band without
        // height still gets 3 pixels, so its edge can be seen and dragged.
        const QRectF body(x0 + s.margins.left() * sc, y, (s.paper.width() - s.margins.left() - s.margins.right()) * sc, std::max(h, 3.0));
        y += body.height();
        boxes_.push_back({b.node, b.level, cap, body});
    }
    // If the bands need more room than the paper has, the drawn page grows with them.
    const double bottom = std::max(y + s.margins.bottom() * sc, y0 + s.paper.height() * sc);
    page_ = QRectF(x0, y0, pageW, bottom - y0);
    resize(int(page_.right() + 16), int(page_.bottom() + 16));
}

// Returns a null rectangle for a node that is not in the layout, which ObjectRect checks for.
QRectF DesignCanvas::BandRect(const XmlNode *band) const {
    for (const BandBox &b : boxes_)
        if (b.node == band) return b.body;
    return QRectF();
}

QRectF DesignCanvas::ObjectRect(const XmlNode *o) const {
    // An object's millimetres count from the top left of its band's body, so an x of 10 lies about
    // 38 pixels inside it at zoom 1.
    const QRectF body = BandRect(o->parent);
    if (body.isNull()) return QRectF();
    const double sc = Scale();
    const QRectF r = TemplateDocument::ObjectRect(o);
    return QRectF(body.x() + r.x() * sc, body.y() + r.y() * sc, r.width() * sc, r.height() * sc);
}

XmlNode *DesignCanvas::ObjectAt(QPointF p) const {
    // Goes backwards because later bands and objects are painted over earlier ones: the object on
    // top is the one hit.
    for (auto b = boxes_.rbegin(); b != boxes_.rend(); ++b) {
        const auto els = b->node->Elements();
        for (auto it = els.rbegin(); it != els.rend(); ++it) {
            if (!TemplateDocument::IsObject(*it)) continue;
            // The 3 pixels around the object let a line without height be caught by the mouse.
            if (ObjectRect(*it).adjusted(-3, -3, 3, 3).contains(p)) return *it;
        }
    }
    return nullptr;
}

XmlNode *DesignCanvas::BandAt(QPointF p) const {
    // The body is widened to the caption's width, so a point in the side margins still belongs to
    // the band beside it.
    for (const BandBox &b : boxes_)
        if (b.caption.contains(p) || QRectF(b.caption.left(), b.body.top(), b.caption.width(), b.body.height()).contains(p)) return b.node;
    return nullptr;
}

// Draws the page and then each band in layout order with its objects on top. The selected object's
// mark comes last, outside the band clips, so nothing covers it.
void DesignCanvas::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(150, 150, 150));
    p.fillRect(page_.translated(3, 3), QColor(90, 90, 90));
    p.fillRect(page_, Qt::white);
    TemplateDocument &doc = owner_->Document();
    const double sc = Scale();
    const FontDef pf = doc.PageFont();
    QFont capFont = font();
    capFont.setPointSizeF(std::max(6.0, capFont.pointSizeF() - 1));
    for (const BandBox &b : boxes_) {
        const bool sel = owner_->Selected() == b.node;
        QColor cc = b.node->name == QLatin1String("data") ? QColor(205, 225, 250)
                    : (b.node->name == QLatin1String("pageheader") || b.node->name == QLatin1String("pagefooter")) ? QColor(230, 230, 230)
                                                                                                                  : QColor(250, 240, 205);
        if (sel) cc = cc.darker(125);
        p.fillRect(b.caption, cc);
        p.setPen(QColor(90, 90, 90));
        p.setFont(capFont);
        p.drawText(b.caption.adjusted(6 + 14 * b.level, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, owner_->Caption(b.node));
        QPen dotted(QColor(170, 170, 170));
        dotted.setStyle(Qt::DotLine);
        p.setPen(dotted);
        p.setBrush(Qt::NoBrush);
        p.drawRect(b.body);
        if (sel) {
            p.setPen(QPen(QColor(0, 90, 200), 1.5));
            p.drawRect(b.body.adjusted(0, 0, -1, -1));
        }
        p.save();
        // Objects may hang up to 400 pixels below their band but not beyond the page. Later bands
        // are painted over what hangs out.
        p.setClipRect(QRectF(page_.left(), b.body.top(), page_.width(), b.body.height() + 400).intersected(page_));
        for (XmlNode *o : b.node->Elements()) {
            if (!TemplateDocument::IsObject(o)) continue;
            const QRectF r = ObjectRect(o);
            const QColor col = Colour(o, "color", Qt::black);
            const QColor fill = Colour(o, "fill", QColor());
            // At least one pixel, so thin lines stay visible: 0.2 mm at zoom 1 would be about
            // 0.76.
            const double lw = std::max(1.0, o->Num(QStringLiteral("linewidth"), 0.2) * sc);
            if (o->name == QLatin1String("line")) {
                p.setPen(QPen(col, lw));
                const QPointF a(o->Num(QStringLiteral("x1")), o->Num(QStringLiteral("y1"))), c(o->Num(QStringLiteral("x2")), o->Num(QStringLiteral("y2")));
                p.drawLine(b.body.topLeft() + a * sc, b.body.topLeft() + c * sc);
                continue;
            }
            if (o->name == QLatin1String("rect")) {
                // A line width of 0 means no outline here, although lw itself does not go below 1.
                p.setPen(o->Num(QStringLiteral("linewidth"), 0.2) > 0 ? QPen(col, lw) : QPen(Qt::NoPen));
                p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
                p.drawRect(r);
                // The brush is put back so that the outlines drawn later with drawRect are not
                // filled.
                p.setBrush(Qt::NoBrush);
                continue;
            }
            if (fill.isValid()) p.fillRect(r, fill);
            if (o->name == QLatin1String("picture")) {
                // A picture is shown as a tinted box with its source text; the image itself is not
                // loaded.
                p.fillRect(r, QColor(235, 240, 250));
                p.setPen(QColor(110, 110, 150));
                p.setFont(capFont);
                p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, o->Attr(QStringLiteral("source")));
            } else {
                // Starts from the page's font and replaces what the object sets itself.
                FontDef f = pf;
                if (!o->Attr(QStringLiteral("font")).trimmed().isEmpty()) f.family = o->Attr(QStringLiteral("font")).trimmed();
                f.size = o->Num(QStringLiteral("size"), pf.size);
                f.bold = Flag(o, "bold", pf.bold);
                f.italic = Flag(o, "italic", pf.italic);
                f.underline = Flag(o, "underline", pf.underline);
                p.setFont(CanvasFont(f, sc, this));
                p.setPen(col);
                int al = 0;
                const QString h = o->Attr(QStringLiteral("align")).trimmed().toLower(), v = o->Attr(QStringLiteral("valign")).trimmed().toLower();
                // Missing and unknown alignments read as left, and on the next line as top.
                al |= h == QLatin1String("center") ? Qt::AlignHCenter : h == QLatin1String("right") ? Qt::AlignRight : Qt::AlignLeft;
                al |= v == QLatin1String("center") ? Qt::AlignVCenter : v == QLatin1String("bottom") ? Qt::AlignBottom : Qt::AlignTop;
                if (Flag(o, "wrap", false)) al |= Qt::TextWordWrap;
                p.save();
                // Cuts the text at its box within the band's clip; the extra pixel takes in the
                // right and bottom edges.
                p.setClipRect(r.adjusted(0, 0, 1, 1), Qt::IntersectClip);
                const QRectF inner = r.adjusted(kTextGap * sc, 0, -kTextGap * sc, 0);
                // a text longer than its box shows its start
                if (!(al & Qt::TextWordWrap) && p.fontMetrics().horizontalAdvance(o->InnerText()) > inner.width())
                    al = (al & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
                p.drawText(inner, al, o->InnerText());
                p.restore();
            }
            const QString fr = o->Attr(QStringLiteral("frame")).trimmed().toLower();
            // The frame is drawn after the content and so lies on top of it. An object without one
            // gets a faint dotted outline, so that its box can be seen while designing.
            if (!fr.isEmpty() && fr != QLatin1String("0")) {
                p.setPen(QPen(col, lw));
                const bool all = fr == QLatin1String("1") || fr == QLatin1String("all");
                if (all || fr.contains(QLatin1Char('l'))) p.drawLine(r.topLeft(), r.bottomLeft());
                if (all || fr.contains(QLatin1Char('t'))) p.drawLine(r.topLeft(), r.topRight());
                if (all || fr.contains(QLatin1Char('r'))) p.drawLine(r.topRight(), r.bottomRight());
                if (all || fr.contains(QLatin1Char('b'))) p.drawLine(r.bottomLeft(), r.bottomRight());
            } else {
                QPen faint(QColor(200, 200, 215));
                faint.setStyle(Qt::DotLine);
                p.setPen(faint);
                p.drawRect(r);
            }
        }
        p.restore();
    }
    if (XmlNode *s = owner_->Selected(); s && TemplateDocument::IsObject(s)) {
        const QRectF r = ObjectRect(s).adjusted(-1, -1, 1, 1);
        QPen pen(QColor(0, 90, 200), 1);
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.fillRect(QRectF(r.bottomRight() - QPointF(4, 4), QSizeF(8, 8)), QColor(0, 90, 200));
    }
}

void DesignCanvas::mousePressEvent(QMouseEvent *e) {
    // Comes first on purpose: a form field that loses the focus applies its pending edit, and that
    // must reach the old selection before a new one takes its place.
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton) return;
    const QPointF p = e->position();
    start_ = p;
    moved_ = false;
    drag_ = Drag::None;
    if (XmlNode *o = ObjectAt(p)) {
        // A press on the object already selected does not rebuild the form.
        if (owner_->Selected() != o) owner_->Select(o);
        const QRectF r = ObjectRect(o);
        // A square of 10 pixels around the bottom right corner resizes; the rest of the object
        // moves it. mouseMoveEvent tests the same square for the cursor, so the two must agree.
        const QRectF handle(r.bottomRight() - QPointF(5, 5), QSizeF(10, 10));
        drag_ = handle.contains(p) ? Drag::Resize : Drag::Move;
        // The rectangle at the press is kept in millimetres, and every move is reckoned from it,
        // so rounding does not add up during a drag.
        startRect_ = TemplateDocument::ObjectRect(o);
        owner_->BeginChange();
        return;
    }
    XmlNode *b = BandAt(p);
    // below the bottom edge of a band lies the caption of the next: the edge wins
    for (const BandBox &bb : boxes_) {
        // Within 3 pixels of a bottom edge the press drags the height of the band above, over the
        // full width of the caption strip.
        if (std::abs(p.y() - bb.body.bottom()) <= 3 && bb.caption.left() <= p.x() && p.x() <= bb.caption.right()) {
            b = bb.node;
            drag_ = Drag::BandHeight;
            startHeight_ = b->Num(QStringLiteral("height"));
            owner_->BeginChange();
            break;
        }
    }
    // Outside every band b is null, which selects the page.
    owner_->Select(b);
}

void DesignCanvas::mouseMoveEvent(QMouseEvent *e) {
    const QPointF p = e->position();
    if (!(e->buttons() & Qt::LeftButton) || drag_ == Drag::None) {
        Qt::CursorShape c = Qt::ArrowCursor;
        if (XmlNode *o = ObjectAt(p)) {
            const QRectF r = ObjectRect(o);
            c = QRectF(r.bottomRight() - QPointF(5, 5), QSizeF(10, 10)).contains(p) ? Qt::SizeFDiagCursor : Qt::SizeAllCursor;
        } else {
            for (const BandBox &bb : boxes_)
                if (std::abs(p.y() - bb.body.bottom()) <= 3) c = Qt::SizeVerCursor;
        }
        setCursor(c);
        return;
    }
    const double sc = Scale();
    // The distance from the press, in steps of half a millimetre: 17 pixels at zoom 1 are about
    // 4.498 mm and snap to 4.5.
    const double dx = Snap((p.x() - start_.x()) / sc), dy = Snap((p.y() - start_.y()) / sc);
    XmlNode *s = owner_->Selected();
    if (!s) return;
    if (drag_ == Drag::Move) {
        TemplateDocument::SetObjectRect(s, startRect_.translated(dx, dy));
    } else if (drag_ == Drag::Resize) {
        QRectF r = startRect_;
        // A line may shrink to nothing in one direction, as a level or upright line does; other
        // objects keep at least 0.5 mm.
        const double minSize = s->name == QLatin1String("line") ? 0 : 0.5;
        r.setWidth(std::max(minSize, Round1(r.width() + dx)));
        r.setHeight(std::max(minSize, Round1(r.height() + dy)));
        TemplateDocument::SetObjectRect(s, r);
    } else if (drag_ == Drag::BandHeight) {
        s->SetNum(QStringLiteral("height"), std::max(0.0, Round1(startHeight_ + dy)));
        // A new height shifts all the bands below. Moving an object needs no layout, since
        // ObjectRect is worked out at painting.
        Relayout();
    }
    moved_ = true;
    // Updates just the form's values while dragging; the undo step and the title follow at the
    // release, in EndChange.
    owner_->RefreshProperties();
    update();
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton || drag_ == Drag::None) return;
    // Ends the drag begun by the press. EndChange compares with the text kept then, so a click
    // without movement leaves no undo step.
    drag_ = Drag::None;
    owner_->EndChange();
}

void DesignCanvas::mouseDoubleClickEvent(QMouseEvent *e) {
    XmlNode *o = ObjectAt(e->position());
    if (!o || o->name != QLatin1String("text")) return;
    // The content field exists in the form while a text object is selected, which the first press
    // of the double click has seen to.
    if (auto *ed = owner_->PAN_proprieta->findChild<QLineEdit *>(QStringLiteral("PRP_content"))) {
        ed->setFocus(Qt::OtherFocusReason);
        ed->selectAll();
    }
}

void DesignCanvas::keyPressEvent(QKeyEvent *e) {
    XmlNode *s = owner_->Selected();
    const int k = e->key();
    // Other keys, and arrows without a selection, go to the base class, so they can still reach
    // the dialog.
    if (!s || (k != Qt::Key_Left && k != Qt::Key_Right && k != Qt::Key_Up && k != Qt::Key_Down)) {
        QWidget::keyPressEvent(e);
        return;
    }
    // Arrows move by 0.5 mm, or by 0.1 with Ctrl; adding Shift changes the size instead.
    const double step = (e->modifiers() & Qt::ControlModifier) ? 0.1 : 0.5;
    const double dx = k == Qt::Key_Left ? -step : k == Qt::Key_Right ? step : 0;
    const double dy = k == Qt::Key_Up ? -step : k == Qt::Key_Down ? step : 0;
    const bool resize = e->modifiers() & Qt::ShiftModifier;
    // Each key press goes through Change and is an undo step of its own.
    owner_->Change([&] {
        if (TemplateDocument::IsBand(s)) {
            // A band has nothing but its height to change: Down takes 3 mm to 3.5 and Up back to
            // 3, not below 0. Left and Right leave it alone and add no undo step.
            if (dy != 0) s->SetNum(QStringLiteral("height"), std::max(0.0, Round1(s->Num(QStringLiteral("height")) + dy)));
            return;
        }
        QRectF r = TemplateDocument::ObjectRect(s);
        if (resize) {
            // The same smallest sizes as when resizing with the mouse.
            const double minSize = s->name == QLatin1String("line") ? 0 : 0.5;
            r.setWidth(std::max(minSize, Round1(r.width() + dx)));
            r.setHeight(std::max(minSize, Round1(r.height() + dy)));
        } else {
            r.translate(dx, dy);
            r = QRectF(Round1(r.x()), Round1(r.y()), r.width(), r.height());
        }
        TemplateDocument::SetObjectRect(s, r);
    });
    e->accept();
}

void DesignCanvas::dragEnterEvent(QDragEnterEvent *e) {
    // Entering is accepted for the format alone; dragMoveEvent then decides at each position
    // whether there is a band to drop on.
    if (e->mimeData()->hasFormat(QLatin1String(kFieldMime))) e->acceptProposedAction();
}

void DesignCanvas::dragMoveEvent(QDragMoveEvent *e) {
    if (e->mimeData()->hasFormat(QLatin1String(kFieldMime)) && BandAt(e->position())) e->acceptProposedAction();
    else e->ignore();
}

void DesignCanvas::dropEvent(QDropEvent *e) {
    XmlNode *band = BandAt(e->position());
    if (!band || !e->mimeData()->hasFormat(QLatin1String(kFieldMime))) return;
    const QRectF body = BandRect(band);
    const double sc = Scale();
    // Turns the pixel position into millimetres within the band's body. A drop on the caption
    // strip lies above the body and is taken as its top edge.
    const QPointF mm((e->position().x() - body.x()) / sc, std::max(0.0, (e->position().y() - body.y()) / sc));
    // A drop in the left margin would give a negative x, which InsertField reads as no place
    // given, so it is raised to 0.
    owner_->InsertField(QString::fromUtf8(e->mimeData()->data(QLatin1String(kFieldMime))), band, QPointF(std::max(0.0, mm.x()), mm.y()));
    e->acceptProposedAction();
}

}  // namespace corvane::report
