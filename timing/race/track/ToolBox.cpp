/*
 * Shows one row per box slot and turns clicks, focus and right clicks on a row into calls on the
 * joined track view, which holds the data. The slot number travels as the zero-based "tag"
 * property of the row's widgets. An edit changes the view's `dati` first, then MostraTesti refills
 * the rows and the view's MostraBox is called. Until Collega joins a view, the handlers leave the
 * data alone. Closing goes back through the view's spdBox button, so button and window stay in
 * step.
 */
#include "timing/race/track/ToolBox.h"

#include "platform/Dialogs.h"
#include "platform/PosizioneFinestra.h"
#include "platform/Registry.h"
#include "timing/race/track/Sinottico.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace corvane::timing {

TfToolBox::TfToolBox(TfSinottico *sinottico, bool memoriaPosizione)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), lang_(QStringLiteral("TfToolBox")),
      memoria_(memoriaPosizione) {
    lang_.AddFile(QStringLiteral(":/lang/ToolBox.lang"));
    auto *lay = new QVBoxLayout(this);
    gruppo = new QGroupBox(this);
    auto *g = new QGridLayout(gruppo);
    g->setVerticalSpacing(1);
    for (int i = 0; i < kBoxPista; ++i) {
        const size_t k = static_cast<size_t>(i);
        etichette[k] = new QLabel(QString::number(i + 1), gruppo);
        posizioni[k] = new QLineEdit(QStringLiteral("?,?"), gruppo);
        posizioni[k]->setReadOnly(true);
        posizioni[k]->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        pulsanti[k] = new QToolButton(gruppo);
        pulsanti[k]->setObjectName(QStringLiteral("SpeedButton%1").arg(i + 1));
        pulsanti[k]->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
        // Label, text and button share tag and filter, so a right click on any of them opens the
        // menu of that row. The tag counts from 0 while the label counts from 1: tag 4 is the row
        // shown as "5".
        for (QWidget *w : {static_cast<QWidget *>(etichette[k]), static_cast<QWidget *>(posizioni[k]),
                           static_cast<QWidget *>(pulsanti[k])}) {
            w->setProperty("tag", i);
            w->installEventFilter(this);
        }
        g->addWidget(etichette[k], i, 0);
        g->addWidget(posizioni[k], i, 1);
        g->addWidget(pulsanti[k], i, 2);
        connect(pulsanti[k], &QToolButton::clicked, this, [this, i] { SpeedButton1Click(i); });
    }
    lay->addWidget(gruppo);

    // One menu serves all the rows; its actions find their row in rigaMenu.
    popReset = new QMenu(this);
    QAction *annulla = popReset->addAction(QString());
    QAction *tutti = popReset->addAction(QString());
    connect(annulla, &QAction::triggered, this, [this] { Annulla1Click(); });
    connect(tutti, &QAction::triggered, this, [this] { AnnullaTutti1Click(); });

    lang_.Bind(this, "windowTitle", QStringLiteral("caption"));
    lang_.Bind(gruppo, "title", QStringLiteral("gruppo"));
    lang_.Bind(annulla, "text", QStringLiteral("annulla"));
    lang_.Bind(tutti, "text", QStringLiteral("annullaTutti"));
    for (QToolButton *b : pulsanti) lang_.Bind(b, "toolTip", QStringLiteral("imposta"));
    if (sinottico) Collega(sinottico);
}

// Passing windowFlags() keeps this a tool window; setParent with the parent alone would clear the
// flags and embed it in the view. As parent, the view also deletes it.
void TfToolBox::Collega(TfSinottico *sinottico) {
    sinottico_ = sinottico;
    if (sinottico && parentWidget() != sinottico) setParent(sinottico, windowFlags());
}

void TfToolBox::MostraTesti() {
    if (!sinottico_) return;
    const auto &t = sinottico_->dati.TestiBox();
    for (int i = 0; i < kBoxPista; ++i) posizioni[static_cast<size_t>(i)]->setText(t[static_cast<size_t>(i)]);
}

void TfToolBox::SpeedButton1Click(int tag) {
    if (sinottico_) sinottico_->ImpostaBox(tag);
}

// Focus on a row brings the cursor picture to its box. A slot not yet set parks the picture near
// the top left corner, at 4,4.
void TfToolBox::Edit1Enter(int tag) {
    if (!sinottico_ || tag < 0 || tag >= kBoxPista) return;
    if (sinottico_->dati.BoxImpostato(tag))
        sinottico_->CentraCursore(sinottico_->dati.box[static_cast<size_t>(tag)]);
    else
        sinottico_->IMG_pos1()->move(4, 4);
}

// The row is stored before popup, which returns at once: the chosen action runs later and reads
// rigaMenu then.
void TfToolBox::MenuRiga(int tag, const QPoint &globale) {
    rigaMenu = tag;
    popReset->popup(globale);
}

// The range check also covers -1, the value of rigaMenu before a first right click.
void TfToolBox::Annulla1Click() {
    if (!sinottico_ || rigaMenu < 0 || rigaMenu >= kBoxPista) return;
    sinottico_->dati.AnnullaBox(rigaMenu);
    MostraTesti();
    sinottico_->MostraBox();
}

void TfToolBox::AnnullaTutti1Click() {
    if (!sinottico_) return;
    if (!AskYesNo(lang_.Text(QStringLiteral("confermaAll")), QString(), false)) return;
    sinottico_->dati.AnnullaTuttiBox();
    MostraTesti();
    sinottico_->MostraBox();
}

// A right press ends here and does not reach the widget; focus events are acted on and still
// passed along. The menu needs screen coordinates, hence globalPosition.
bool TfToolBox::eventFilter(QObject *o, QEvent *e) {
    const QVariant tag = o->property("tag");
    if (tag.isValid()) {
        if (e->type() == QEvent::FocusIn && qobject_cast<QLineEdit *>(o)) Edit1Enter(tag.toInt());
        if (e->type() == QEvent::MouseButtonPress) {
            auto *m = static_cast<QMouseEvent *>(e);
            if (m->button() == Qt::RightButton) {
                MenuRiga(tag.toInt(), m->globalPosition().toPoint());
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

// setChecked does not emit clicked, so spdBoxClick is called by hand. With the button already up
// there is nothing to undo. `chiudendo_` ends a nested call, should the handler close this window
// again.
void TfToolBox::FormClose() {
    if (chiudendo_ || !sinottico_ || !sinottico_->spdBox->isChecked()) return;
    chiudendo_ = true;
    sinottico_->spdBox->setChecked(false);
    sinottico_->spdBoxClick();
    chiudendo_ = false;
}

void TfToolBox::closeEvent(QCloseEvent *e) {
    QWidget::closeEvent(e);
    FormClose();
}

// The stored position is read at the first show only; later shows keep where the user left the
// window.
void TfToolBox::showEvent(QShowEvent *e) {
    if (memoria_ && !posizioneLetta_) {
        posizioneLetta_ = true;
        LeggiPosizione(this, RegKey::Sub(CurrentProfile().key + QStringLiteral("/fToolBox")));
    }
    QWidget::showEvent(e);
}

void TfToolBox::hideEvent(QHideEvent *e) {
    if (memoria_) ScriviPosizione(this, RegKey::Sub(CurrentProfile().key + QStringLiteral("/fToolBox")));
    QWidget::hideEvent(e);
}

}  // namespace corvane::timing
