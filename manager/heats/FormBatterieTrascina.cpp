// Heats editor: drags of both trees (their own mouse handling), drops, the double-click
// insertion, the keys of the heats tree and the auto-scroll.
#include "manager/core/Cursori.h"
#include "manager/core/DataB.h"
#include "manager/heats/FormBatterie.h"
#include "manager/heats/FormGen.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QTreeWidget>

namespace corvane::manager {

// Turns a screen position into the node below it. A point outside the visible area gives null,
// which TRV_battDragOver refuses, so letting go there cancels the drag.
QTreeWidgetItem *TFormBatterie::NodoSotto(const QPoint &globale) const {
    const QPoint p = TRV_batt->viewport()->mapFromGlobal(globale);
    if (!TRV_batt->viewport()->rect().contains(p)) return nullptr;
    return TRV_batt->itemAt(p);
}

// A redraw ends the drag in progress: the mouse goes on without one until the button is released.
void TFormBatterie::FermaTrascinamento() {
    // Override cursors form a stack in Qt, so the flag makes sure that one restore answers the one
    // set.
    if (cursoreImpostato_) {
        QGuiApplication::restoreOverrideCursor();
        cursoreImpostato_ = false;
    }
    TIM_scroll->stop();
    trascina_ = Trascinamento::Nessuno;
    armato_ = false;
    // Clearing both remembered nodes matters as much as the state: a move with the button still
    // down would otherwise start a new drag of the drivers tree from a node that the redraw may
    // have destroyed.
    pilotaTrascinato_.Azzera();
    postoTrascinato_.Azzera();
}

// Checks the drivers before they are put in a place. Zero is an empty place and is skipped, so
// {12, 0} looks up only 12. The first unknown one shows the warning and ends the check.
bool TFormBatterie::PilotiNoti(std::initializer_list<int> ids) {
    DatiPilota p;
    for (int id : ids) {
        if (id != 0 && !dm_.CercaPilota(id, p)) {
            ShowMessage({Testo(QStringLiteral("pilotaNonPresente")), QString(), MsgType::Warning, MsgButtons::Ok, mrOk, this});
            return false;
        }
    }
    return true;
}

// The one test of whether a drop is allowed. It runs on each move to choose the cursor and again
// at the release, so the two agree. It changes nothing and depends on trascina_, which must still
// hold the kind of drag.
bool TFormBatterie::TRV_battDragOver(QTreeWidgetItem *bersaglio, bool ctrl) const {
    if (!bersaglio) return false;
    if (trascina_ == Trascinamento::DaNomi) {
        QTreeWidgetItem *nodoPilota = pilotaTrascinato_.Nodo();
        TDatiNomi *pil = DatiNomi(nodoPilota);
        if (!pil || Livello(nodoPilota) != 1) return false;
        // A driver may be held over the race or anything inside it, as GaraDi leads back to the
        // race in each case.
        QTreeWidgetItem *g = GaraDi(bersaglio);
        TDatiBatt *dg = DatiBatt(g);
        if (!dg) return false;
        return AccettaPilota(pil->cat, dg->cat, dg->finale, dg->nFinale, Contiene(PostiGara(g), pil->idPilota));
    }
    if (trascina_ == Trascinamento::DaBatt) {
        QTreeWidgetItem *sorgente = postoTrascinato_.Nodo();
        TDatiBatt *src = DatiBatt(sorgente);
        if (!src) return false;
        TDatiBatt *srcGara = DatiBatt(sorgente->parent());
        // The dragged place is described by the race it comes from plus its driver, because the
        // rule compares races as well as drivers.
        PostoTrascinato s{srcGara->num, srcGara->finale, srcGara->cat, src->idPilota};
        Bersaglio b;
        b.record = DatiBatt(bersaglio) != nullptr;
        const int l = Livello(bersaglio);
        b.gara = l == 2;
        b.posto = l == 3;
        // The race data are filled in only for a place. On other nodes the flags alone describe
        // the target.
        if (b.posto) {
            TDatiBatt *dg = DatiBatt(bersaglio->parent());
            b.numGara = dg->num;
            b.tipo = dg->finale;
            b.catGara = dg->cat;
            b.postiGara = PostiGara(bersaglio->parent());
        }
        return AccettaSpostamento(s, b, ctrl);
    }
    return false;
}

// Puts the dragged driver into the race. Dropped on a place he takes exactly that one and replaces
// whoever is there; dropped elsewhere in the race he takes the first empty place.
void TFormBatterie::TRV_nomiEndDrag(QTreeWidgetItem *bersaglio) {
    TIM_scroll->stop();
    QTreeWidgetItem *nodoPilota = pilotaTrascinato_.Nodo();
    TDatiNomi *pil = DatiNomi(nodoPilota);
    QTreeWidgetItem *g = GaraDi(bersaglio);
    TDatiBatt *dg = DatiBatt(g);
    if (!pil || !dg) return;
    const int id = pil->idPilota;
    try {
        if (Contiene(PostiGara(g), id)) {
            MessaggioGiaInserito();
            return;
        }
        // A driver the lookup does not know would empty the place.
        if (!PilotiNoti({id})) return;
        int spostato = 0;
        bool messo = true;
        // Errors are swallowed for each driver, because the place has already been assigned in the
        // tree and a failed reset must not prevent the race from being saved.
        auto azzera = [&](int idx) {
            try {
                if (idx > 0) dm_.ResetNumerato(idx);
            } catch (const std::exception &) {
            }
        };
        if (Livello(bersaglio) == 3) {
            // AssegnaPosto hands back the driver who was there, or 0, and he needs the reset as
            // well.
            spostato = AssegnaPosto(bersaglio, id);
            azzera(id);
            azzera(spostato);
        } else {
            // The index counts from 0: with places 1 and 2 taken it is 2, and child(2) is place 3.
            // A negative value means a full race.
            const int vuoto = PrimoPostoVuoto(PostiGara(g));
            messo = vuoto >= 0 && vuoto < g->childCount();
            if (messo) {
                AssegnaPosto(g->child(vuoto), id);
                azzera(id);
            }
        }
        SalvaBatteria(g);
        ContaBatteria(g);
        ControllaFrequenze(g);
        // A full race took no one: the driver stays listed.
        if (messo) TogliDaLista(nodoPilota, dg->finale);
        // Someone pushed out of his place has to reappear among the drivers. The redraw comes
        // after TogliDaLista, which still needs the dragged node.
        if (spostato) DisegnaPiloti();
        AvvisaGara(g);
    } catch (const std::exception &) {
        DataB->ErroreInterno(313, QStringLiteral("Failed to insert driver in heats!"));
    }
}

// Exchanges two places, or copies the driver when Ctrl is held. With driver 5 dragged onto 9 in
// another race, a plain drop leaves 5 in the target and 9 in the source; with Ctrl the source
// keeps 5 and 9 loses his place. Onto an empty place, a plain drop is simply a move.
void TFormBatterie::TRV_battEndDrag(QTreeWidgetItem *bersaglio, bool ctrl) {
    TIM_scroll->stop();
    QTreeWidgetItem *sorgente = postoTrascinato_.Nodo();
    TDatiBatt *ds = DatiBatt(sorgente);
    TDatiBatt *dt = DatiBatt(bersaglio);
    if (!ds || !dt || Livello(bersaglio) != 3 || dt->idPilota == ds->idPilota) return;
    try {
        QTreeWidgetItem *gs = sorgente->parent();
        QTreeWidgetItem *gt = bersaglio->parent();
        // Within one race an exchange only reorders the same drivers, so the check for duplicates
        // is needed just between two races. With Ctrl the source race does not change and only the
        // target is checked.
        const bool altra = gs != gt;
        // Both ids are copied because the assignments below overwrite the records they come from.
        const int idSorgente = ds->idPilota;
        const int idBersaglio = dt->idPilota;
        // A swap would leave a driver twice in a race.
        if (altra && (Contiene(PostiGara(gt), idSorgente) || (!ctrl && Contiene(PostiGara(gs), idBersaglio)))) {
            MessaggioGiaInserito();
            return;
        }
        // With Ctrl the replaced driver is not put anywhere, so 0 goes in his stead and he is not
        // looked up.
        if (!PilotiNoti({idSorgente, ctrl ? 0 : idBersaglio})) return;
        AssegnaPosto(bersaglio, idSorgente);
        if (!ctrl) AssegnaPosto(sorgente, idBersaglio);
        // The ids are read back from the places after the change, and an emptied one is skipped.
        for (int idx : {DatiBatt(bersaglio)->idPilota, DatiBatt(sorgente)->idPilota}) {
            try {
                if (idx > 0) dm_.ResetNumerato(idx);
            } catch (const std::exception &) {
            }
        }
        postoTrascinato_.Azzera();
        ContaBatteria(gt);
        ControllaFrequenze(gt);
        // When both places belong to the same race, one count, one check and one save are enough.
        if (altra) {
            ContaBatteria(gs);
            ControllaFrequenze(gs);
        }
        SalvaBatteria(gt);
        if (altra) SalvaBatteria(gs);
        AvvisaGara(gs);
        TRV_batt->viewport()->update();
    } catch (const std::exception &) {
        DataB->ErroreInterno(312, QStringLiteral("Failed to change the position of the driver!"));
    }
}

// Inserts the driver without a drag, but only when the destination is beyond doubt: exactly one
// race is open and visible, and it is itself the current node. Otherwise the double-click does
// nothing and says nothing.
void TFormBatterie::TRV_nomiDblClick() {
    try {
        QTreeWidgetItem *nodoPilota = TRV_nomi->currentItem();
        TDatiNomi *pil = DatiNomi(nodoPilota);
        if (!pil || Livello(nodoPilota) != 1) return;
        QTreeWidgetItem *aperta = nullptr;
        int aperte = 0;
        for (QTreeWidgetItemIterator it(TRV_batt); *it; ++it) {
            if (Livello(*it) != 2 || !(*it)->isExpanded()) continue;
            bool visibile = true;
            // An item stays expanded inside a closed parent, so all ancestors are checked. With
            // two open races, one of them in a closed category, only the other counts.
            for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent()) visibile = visibile && p->isExpanded();
            if (!visibile) continue;
            aperta = *it;
            ++aperte;
        }
        if (aperte != 1 || TRV_batt->currentItem() != aperta) return;
        TDatiBatt *dg = DatiBatt(aperta);
        // The driver must be of the race's category, except for a final of level 0, which takes
        // anyone.
        if (!(dg->cat == pil->cat || (dg->finale == kFinale && dg->nFinale == 0))) return;
        const Posti posti = PostiGara(aperta);
        if (Contiene(posti, pil->idPilota)) {
            MessaggioGiaInserito();
            return;
        }
        const int vuoto = PrimoPostoVuoto(posti);
        // Only an empty place is used here, so nobody is pushed out and removing this driver from
        // the list is enough, with no redraw.
        if (vuoto < 0 || vuoto >= aperta->childCount()) return;
        if (!PilotiNoti({pil->idPilota})) return;
        AssegnaPosto(aperta->child(vuoto), pil->idPilota);
        SalvaBatteria(aperta);
        ContaBatteria(aperta);
        ControllaFrequenze(aperta);
        TogliDaLista(nodoPilota, dg->finale);
    } catch (const std::exception &) {
    }
}

void TFormBatterie::TIM_scrollTimer() {
    try {
        const QPoint p = TRV_batt->viewport()->mapFromGlobal(QCursor::pos());
        const int altezza = TRV_batt->viewport()->height();
        if (!(p.x() > 0 && p.x() <= TRV_batt->viewport()->width())) return;
        // The further the pointer is beyond the edge, the faster the scroll. With a height of 400,
        // y = 440 gives 10 steps down and y = -20 gives 5 up; less than 4 pixels outside gives 0.
        // The scroll bar itself limits the value to its range.
        const int n = p.y() > altezza ? (p.y() - altezza) / 4 : p.y() < 0 ? p.y() / 4 : 0;
        QScrollBar *b = TRV_batt->verticalScrollBar();
        b->setValue(b->value() + n);
    } catch (...) {
    }
}

// Runs at each mouse move of a drag, for both trees, and keeps the scroll timer and the cursor in
// step with the position.
void TFormBatterie::TrascinaSopra(const QPoint &globale, bool ctrl) {
    const QPoint p = TRV_batt->viewport()->mapFromGlobal(globale);
    // The timer runs only while the pointer is outside the visible area. It is not started again
    // when already active, since that would restart its interval and steady movement could hold
    // back the tick.
    if (TRV_batt->viewport()->rect().contains(p))
        TIM_scroll->stop();
    else if (!TIM_scroll->isActive())
        TIM_scroll->start();
    const bool accetta = TRV_battDragOver(NodoSotto(globale), ctrl);
    // The copy cursor while Ctrl is held.
    const QCursor c = accetta ? (ctrl ? CursoreSchermo(crCopia) : QCursor(Qt::DragMoveCursor)) : QCursor(Qt::ForbiddenCursor);
    // The first move pushes a cursor and the later ones replace it; pushing each time would leave
    // cursors behind after the single restore.
    if (!cursoreImpostato_) {
        QGuiApplication::setOverrideCursor(c);
        cursoreImpostato_ = true;
    } else {
        QGuiApplication::changeOverrideCursor(c);
    }
}

// Closes a drag of either tree. The cursor and the timer are put right first, because the drop may
// open a message and must not do so with a drag cursor still set.
void TFormBatterie::FineTrascina(const QPoint &globale, bool ctrl) {
    const Trascinamento t = trascina_;
    if (cursoreImpostato_) {
        QGuiApplication::restoreOverrideCursor();
        cursoreImpostato_ = false;
    }
    TIM_scroll->stop();
    QTreeWidgetItem *bersaglio = NodoSotto(globale);
    // The test has to come before trascina_ is cleared, as it refuses everything when no drag is
    // in progress.
    const bool accetta = TRV_battDragOver(bersaglio, ctrl);
    trascina_ = Trascinamento::Nessuno;
    if (!accetta) {
        pilotaTrascinato_.Azzera();
        postoTrascinato_.Azzera();
        return;
    }
    if (t == Trascinamento::DaNomi) {
        trascina_ = t;  // the drop reads the dragged driver
        TRV_nomiEndDrag(bersaglio);
        trascina_ = Trascinamento::Nessuno;
    } else if (t == Trascinamento::DaBatt) {
        TRV_battEndDrag(bersaglio, ctrl);
    }
    // The remembered nodes are released only after the drop, which reads them.
    pilotaTrascinato_.Azzera();
    postoTrascinato_.Azzera();
}

// Returns true to keep the event from the tree and false to let it through. A plain press goes
// through, so the tree can still select.
bool TFormBatterie::MouseNomi(QEvent *e) {
    auto *m = static_cast<QMouseEvent *>(e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        ultimaPressione_.start();
        if (m->button() == Qt::LeftButton) {
            QTreeWidgetItem *n = TRV_nomi->itemAt(m->position().toPoint());
            // Pressing anywhere but on a driver stores null, which prevents a later move from
            // starting a drag with an old node.
            pilotaTrascinato_.Imposta(TRV_nomi, n && Livello(n) == 1 ? n : nullptr);
        }
        return false;
    case QEvent::MouseMove:
        // While the button is down Qt keeps sending the moves to the widget where it was pressed,
        // even over the heats tree. That is why the position is passed on in screen coordinates.
        if (trascina_ == Trascinamento::DaNomi) {
            TrascinaSopra(m->globalPosition().toPoint(), m->modifiers() & Qt::ControlModifier);
            return true;
        }
        if ((m->buttons() & Qt::LeftButton) && pilotaTrascinato_.Nodo()) {
            // The drivers tree drags as soon as the mouse moves with the left button down.
            TRV_nomi->setCurrentItem(pilotaTrascinato_.Nodo());
            trascina_ = Trascinamento::DaNomi;
            TrascinaSopra(m->globalPosition().toPoint(), m->modifiers() & Qt::ControlModifier);
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (trascina_ == Trascinamento::DaNomi) {
            FineTrascina(m->globalPosition().toPoint(), m->modifiers() & Qt::ControlModifier);
            return true;
        }
        // A click without a drag forgets the driver.
        pilotaTrascinato_.Azzera();
        return false;
    case QEvent::MouseButtonDblClick:
        // The double-click places the driver; it does not also unfold him.
        TRV_nomiDblClick();
        return true;
    default:
        return false;
    }
}

// Unlike the drivers tree, a place is only armed by the press and starts to move after a small
// distance, so that a shaky click does not exchange two drivers.
bool TFormBatterie::MouseBatt(QEvent *e) {
    auto *m = static_cast<QMouseEvent *>(e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        if (m->button() == Qt::LeftButton) {
            QTreeWidgetItem *n = TRV_batt->itemAt(m->position().toPoint());
            if (n && Livello(n) == 3) {
                postoTrascinato_.Imposta(TRV_batt, n);
                armato_ = true;
                puntoPremuto_ = m->position().toPoint();
            }
        }
        return false;
    case QEvent::MouseMove:
        if (trascina_ == Trascinamento::DaBatt) {
            TrascinaSopra(m->globalPosition().toPoint(), m->modifiers() & Qt::ControlModifier);
            return true;
        }
        if (armato_) {
            const QPoint d = m->position().toPoint() - puntoPremuto_;
            // Movement is measured from the press: 3 pixels down are enough, 5 sideways are not
            // and 6 are.
            if (std::abs(d.y()) > 2 || std::abs(d.x()) >= 6) {
                // Disarmed before the check below, so a pointer that has already left the pressed
                // row starts no drag until the next press.
                armato_ = false;
                QTreeWidgetItem *n = postoTrascinato_.Nodo();
                if (n && TRV_batt->itemAt(m->position().toPoint()) == n) {
                    trascina_ = Trascinamento::DaBatt;
                    TrascinaSopra(m->globalPosition().toPoint(), m->modifiers() & Qt::ControlModifier);
                    return true;
                }
            }
        }
        return false;
    case QEvent::MouseButtonRelease:
        armato_ = false;
        if (trascina_ == Trascinamento::DaBatt) {
            FineTrascina(m->globalPosition().toPoint(), m->modifiers() & Qt::ControlModifier);
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool TFormBatterie::eventFilter(QObject *o, QEvent *e) {
    const QEvent::Type t = e->type();
    // Qt delivers mouse events of a tree to its viewport and keys to the tree itself, so the two
    // kinds are matched against different objects.
    const bool mouse = t == QEvent::MouseButtonPress || t == QEvent::MouseMove || t == QEvent::MouseButtonRelease ||
                       t == QEvent::MouseButtonDblClick;
    if (mouse && o == TRV_nomi->viewport()) return MouseNomi(e);
    if (mouse && o == TRV_batt->viewport()) return MouseBatt(e);
    if ((o == TRV_nomi || o == TRV_batt) && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Shift+F10 opens the tree's menu at its current node.
        if (k->key() == Qt::Key_F10 && k->modifiers() == Qt::ShiftModifier) {
            auto *albero = static_cast<QTreeWidget *>(o);
            QTreeWidgetItem *n = albero->currentItem();
            // With no current node the menu opens at the top left corner of the tree.
            const QPoint p = n ? albero->visualItemRect(n).bottomLeft() : QPoint(0, 0);
            (o == TRV_nomi ? POP_nomi : POP_batt)->popup(albero->viewport()->mapToGlobal(p));
            return true;
        }
    }
    if (o == TRV_batt && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const int l = Livello(TRV_batt->currentItem());
        // Delete works without modifiers on a race or a place, the two levels the command handles;
        // elsewhere the key goes on to the tree.
        if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier && (l == 2 || l == 3)) {
            ACT_eliminaExecute();
            return true;
        }
        // True is returned so that the tree does not also use the arrow to move its own selection.
        if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && k->modifiers() == Qt::ControlModifier && l == 3) {
            ACT_spostaExecute(k->key() == Qt::Key_Up);
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

}  // namespace corvane::manager
