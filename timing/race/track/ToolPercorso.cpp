/*
 * Edits the track path through a list of its points and a movable cursor picture in the joined
 * track view. The arrows move only that picture; append and insert then take the point from its
 * centre. The points live in the view's `dati`, so an insert, delete or clear changes them there,
 * refills the list with MostraLista and has the view call MostraPercorso. Choosing a row works the
 * other way and centres the cursor on that point. The play button starts and stops the view's
 * timer, and closing the window releases the view's spdPercorso button.
 */
#include "timing/race/track/ToolPercorso.h"

#include "platform/Dialogs.h"
#include "timing/race/track/Sinottico.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace corvane::timing {

namespace {
// Nudges of the eight arrows by tag.
constexpr int kSpostamenti[8][2] = {{-5, -5}, {0, -5}, {5, -5}, {-5, 0}, {5, 0}, {-5, 5}, {0, 5}, {5, 5}};
// Qt has no diagonal arrow types, so the corner buttons reuse up and down. The index is the tag,
// in the same order as kSpostamenti.
const Qt::ArrowType kFrecce[8] = {Qt::UpArrow, Qt::UpArrow, Qt::UpArrow, Qt::LeftArrow,
                                  Qt::RightArrow, Qt::DownArrow, Qt::DownArrow, Qt::DownArrow};
}  // namespace

TfToolPercorso::TfToolPercorso(TfSinottico *sinottico)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), lang_(QStringLiteral("TfToolPercorso")) {
    lang_.AddFile(QStringLiteral(":/lang/ToolPercorso.lang"));
    auto *lay = new QVBoxLayout(this);
    gruppo = new QGroupBox(this);
    auto *lg = new QVBoxLayout(gruppo);
    points = new QListWidget(gruppo);
    points->setObjectName(QStringLiteral("points"));
    points->setContextMenuPolicy(Qt::CustomContextMenu);
    lg->addWidget(points);
    istruzioni = new QLabel(gruppo);
    lg->addWidget(istruzioni);
    lay->addWidget(gruppo);

    auto *comandi = new QGridLayout;
    auto pulsante = [&](const char *nome, QStyle::StandardPixmap icona) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(nome));
        b->setIcon(style()->standardIcon(icona));
        return b;
    };
    spdInsert = pulsante("spdInsert", QStyle::SP_FileDialogNewFolder);
    spdDel = pulsante("spdDel", QStyle::SP_TrashIcon);
    spdAppend = pulsante("spdAppend", QStyle::SP_ArrowDown);
    spdPlay = pulsante("spdPlay", QStyle::SP_MediaPlay);
    // Checkable, because spdPlayClick reads the checked state to choose between start and stop.
    spdPlay->setCheckable(true);
    comandi->addWidget(spdInsert, 0, 0);
    comandi->addWidget(spdDel, 0, 1);
    comandi->addWidget(spdAppend, 0, 2);
    comandi->addWidget(spdPlay, 0, 3);
    auto *frecceLay = new QGridLayout;
    // Row and column by tag, with the centre cell 1,1 left empty. The order must match kFrecce and
    // kSpostamenti: tag 4 sits at row 1, column 2, points right and moves by 5,0.
    const int posti[8][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
    for (int t = 0; t < 8; ++t) {
        auto *b = new QToolButton(this);
        b->setArrowType(kFrecce[t]);
        b->setProperty("tag", t);
        frecce[static_cast<size_t>(t)] = b;
        frecceLay->addWidget(b, posti[t][0], posti[t][1]);
        connect(b, &QToolButton::clicked, this, [this, t] { SpeedButton2Click(t); });
    }
    // Only the four straight arrows get names; tags 0, 2, 5 and 7 are the corners.
    frecce[1]->setObjectName(QStringLiteral("spdUp"));
    frecce[3]->setObjectName(QStringLiteral("spdLeft"));
    frecce[4]->setObjectName(QStringLiteral("spdRight"));
    frecce[6]->setObjectName(QStringLiteral("spdDown"));
    lay->addLayout(comandi);
    lay->addLayout(frecceLay);

    menu = new QMenu(this);
    QAction *inserisci = menu->addAction(QString());
    QAction *elimina = menu->addAction(QString());
    QAction *svuota = menu->addAction(QString());
    connect(inserisci, &QAction::triggered, this, [this] { spdInsertClick(); });
    connect(elimina, &QAction::triggered, this, [this] { spdDelClick(); });
    connect(svuota, &QAction::triggered, this, [this] { SvuotaLista1Click(); });
    // The signal gives the position in viewport coordinates, so it is mapped from the viewport and
    // not from the list itself.
    connect(points, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { menu->popup(points->viewport()->mapToGlobal(p)); });

    lang_.Bind(this, "windowTitle", QStringLiteral("caption"));
    lang_.Bind(gruppo, "title", QStringLiteral("gruppo"));
    lang_.Bind(istruzioni, "text", QStringLiteral("istruzioni"));
    lang_.Bind(spdInsert, "toolTip", QStringLiteral("spdInsert"));
    lang_.Bind(spdDel, "toolTip", QStringLiteral("spdDel"));
    lang_.Bind(spdAppend, "toolTip", QStringLiteral("spdAppend"));
    lang_.Bind(spdPlay, "toolTip", QStringLiteral("spdPlay"));
    lang_.Bind(inserisci, "text", QStringLiteral("mnuInserisci"));
    lang_.Bind(elimina, "text", QStringLiteral("mnuElimina"));
    lang_.Bind(svuota, "text", QStringLiteral("mnuSvuota"));

    connect(spdInsert, &QToolButton::clicked, this, [this] { spdInsertClick(); });
    connect(spdDel, &QToolButton::clicked, this, [this] { spdDelClick(); });
    connect(spdAppend, &QToolButton::clicked, this, [this] { spdAppendClick(); });
    connect(spdPlay, &QToolButton::clicked, this, [this] { spdPlayClick(); });
    connect(points, &QListWidget::itemClicked, this, [this] { pointsClick(); });
    // Follows the keyboard, which itemClicked does not report; itemClicked in turn covers a click
    // on the row already current. The focus test ignores row changes made while the user is
    // elsewhere. A mouse click may fire both, which centres the cursor twice on the same point.
    connect(points, &QListWidget::currentRowChanged, this, [this](int) {
        if (points->hasFocus()) pointsClick();
    });
    if (sinottico) Collega(sinottico);
}

// Reparents with the current flags so the window stays a separate tool window owned by the view. A
// null view only breaks the link: the parent stays as it was.
void TfToolPercorso::Collega(TfSinottico *sinottico) {
    sinottico_ = sinottico;
    if (sinottico && parentWidget() != sinottico) setParent(sinottico, windowFlags());
}

// Signals are blocked while the list is refilled, otherwise clear and setCurrentRow could run
// pointsClick and move the cursor in the middle of an edit. A `riga` outside the list selects
// nothing: with 5 points the valid rows are 0 to 4. Without a view the list is left empty.
void TfToolPercorso::MostraLista(int riga) {
    const QSignalBlocker b(points);
    points->clear();
    if (!sinottico_) return;
    points->addItems(sinottico_->dati.RighePercorso());
    if (riga >= 0 && riga < points->count()) points->setCurrentRow(riga);
}

// Moves the cursor picture by 5 pixels per axis and leaves the path alone. Tag 2 takes it from
// 100,100 to 105,95.
void TfToolPercorso::SpeedButton2Click(int tag) {
    if (!sinottico_) return;
    if (tag < 0 || tag > 7) return;
    QLabel *c = sinottico_->IMG_pos1();
    c->move(c->x() + kSpostamenti[tag][0], c->y() + kSpostamenti[tag][1]);
}

// Each start runs the simulation from step 0; releasing the button stops the timer and leaves the
// step where it was.
void TfToolPercorso::spdPlayClick() {
    if (!sinottico_) return;
    if (spdPlay->isChecked()) {
        sinottico_->dati.passoSimula = 0;
        sinottico_->Timer1->start();
    } else {
        sinottico_->Timer1->stop();
    }
}

void TfToolPercorso::spdAppendClick() {
    if (sinottico_) sinottico_->AppendiPunto();
}

// Needs a selected row. When InseriscePunto refuses the point, the warning is shown and list and
// picture are not redrawn; otherwise row `i` is selected again after the refill.
void TfToolPercorso::spdInsertClick() {
    if (!sinottico_) return;
    const int i = points->currentRow();
    if (i < 0) return;
    TDatiPista &d = sinottico_->dati;
    if (!d.InseriscePunto(i, sinottico_->CentroCursore())) {
        ShowWarning(sinottico_->T(QStringLiteral("maxpunti")));
        return;
    }
    MostraLista(i);
    sinottico_->MostraPercorso();
}

// EliminaPunto returns the row to select next. A negative one leaves the list without selection
// and the cursor where it is, so `punti` is not read with it.
void TfToolPercorso::spdDelClick() {
    if (!sinottico_) return;
    const int i = points->currentRow();
    if (i < 0) return;
    TDatiPista &d = sinottico_->dati;
    const int sel = d.EliminaPunto(i);
    MostraLista(sel);
    if (sel >= 0) sinottico_->CentraCursore(d.punti[static_cast<size_t>(sel)]);
    sinottico_->MostraPercorso();
}

// The row is checked against the number of points in the data, not the list's count, since it
// indexes `punti`.
void TfToolPercorso::pointsClick() {
    if (!sinottico_) return;
    const int i = points->currentRow();
    if (i < 0 || i >= sinottico_->dati.NumeroPunti()) return;
    sinottico_->CentraCursore(sinottico_->dati.punti[static_cast<size_t>(i)]);
}

// Clears the whole path only after a yes; the refill without argument leaves no row selected.
void TfToolPercorso::SvuotaLista1Click() {
    if (!sinottico_) return;
    if (!AskYesNo(lang_.Text(QStringLiteral("delTrack")), QString(), false)) return;
    sinottico_->dati.SvuotaPercorso();
    MostraLista();
    sinottico_->MostraPercorso();
}

// Releases the view's button and runs its handler by hand, as setChecked emits no clicked signal.
// If the button is already up, the close came from there or nothing is open, and the call ends.
// `chiudendo_` stops re-entry while the handler runs.
void TfToolPercorso::FormClose() {
    if (chiudendo_ || !sinottico_ || !sinottico_->spdPercorso->isChecked()) return;
    chiudendo_ = true;
    sinottico_->spdPercorso->setChecked(false);
    sinottico_->spdPercorsoClick();
    chiudendo_ = false;
}

void TfToolPercorso::closeEvent(QCloseEvent *e) {
    QWidget::closeEvent(e);
    FormClose();
}

}  // namespace corvane::timing
