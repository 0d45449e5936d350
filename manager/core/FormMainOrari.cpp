// TFormMain: the timetable tree, its menu and its commands.
#include "manager/core/DMMain.h"
#include "manager/core/db/DataB.h"
#include "manager/core/FormMain.h"
#include "manager/core/FormOrario.h"
#include "manager/core/Formati.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTreeWidget>
#include <cmath>

namespace corvane::manager {

namespace {

// The key is built anew at each call, so reading and writing the setting follow the profile
// current at that moment.
RegKey Chiave() { return RegKey::Sub(CurrentProfile().key + QStringLiteral("/Common")); }

// State images: 0 without and 1 with stored results.
QIcon ImmagineStato(int stato) {
    // Built at the first call and then shared by the nodes: a QPixmap needs the running
    // application, so these images can't be made during static initialisation.
    static const QIcon immagini[2] = {
        [] {
            QPixmap pm(12, 12);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setPen(QColor(90, 90, 90));
            p.drawRect(1, 1, 9, 9);
            return QIcon(pm);
        }(),
        [] {
            QPixmap pm(12, 12);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(0, 140, 0), 2));
            p.drawLine(2, 6, 5, 9);
            p.drawLine(5, 9, 10, 2);
            return QIcon(pm);
        }()};
    return immagini[stato ? 1 : 0];
}

// Absolute index of a node: its position in the tree from the top, counting every node.
void Elenca(QTreeWidgetItem *n, QList<QTreeWidgetItem *> &l) {
    // The parent goes in before its children, which gives the order seen in a fully open tree: a
    // root A with children B and C, then a root D, gives A 0, B 1, C 2, D 3.
    l.append(n);
    for (int i = 0; i < n->childCount(); ++i) Elenca(n->child(i), l);
}

// CaricaOrari calls this before and after a rebuild and uses the index in the list to find the
// selected place again, so both calls must walk the tree in the same order.
QList<QTreeWidgetItem *> TuttiNodi(const QTreeWidget *t) {
    QList<QTreeWidgetItem *> l;
    for (int i = 0; i < t->topLevelItemCount(); ++i) Elenca(t->topLevelItem(i), l);
    return l;
}

}  // namespace

void TFormMain::CreaMenuOrari() {
    OrariCarica = Azione("OrariCarica");
    MNU_caricaSep = new QAction(this);
    MNU_caricaSep->setSeparator(true);
    MNU_pianificato = Azione("MNU_pianificato");
    MNU_pianificato->setCheckable(true);
    // The stored choice is restored before toggled is connected below; the other way round, this
    // line would write the setting back and load the tree while the menu is still being built.
    MNU_pianificato->setChecked(Chiave().ReadBool(QStringLiteral("Pianificato"), false));
    OrariAdd = Azione("OrariAdd");
    OrariAddSerie = Azione("OrariAddSerie");
    OrariSposta = Azione("OrariSposta");
    OrariDel = Azione("OrariDel");
    OrariDelCateg = Azione("OrariDelCateg");
    OrariDelTutti = Azione("OrariDelTutti");
    OrariStampa = Azione("OrariStampa");
    LMDPopupMenu1->addActions({OrariCarica, MNU_caricaSep, MNU_pianificato, OrariAdd, OrariAddSerie, OrariSposta, OrariDel,
                               OrariDelCateg, OrariDelTutti});
    LMDPopupMenu1->addSeparator();
    LMDPopupMenu1->addAction(OrariStampa);
    // Both start hidden. LMDPopupMenu1Popup changes whether OrariCarica is enabled but leaves its
    // visibility alone.
    OrariCarica->setVisible(false);
    MNU_caricaSep->setVisible(false);
    connect(OrariCarica, &QAction::triggered, this, [this] { OrariCaricaExecute(); });
    // The new state is stored first and then passed on directly, so the tree is rebuilt in the
    // view just chosen.
    connect(MNU_pianificato, &QAction::toggled, this, [this](bool on) {
        Chiave().WriteBool(QStringLiteral("Pianificato"), on);
        CaricaOrari(on);
    });
    connect(OrariAdd, &QAction::triggered, this, [this] { OrariAddExecute(); });
    connect(OrariAddSerie, &QAction::triggered, this, [this] { OrariAddSerieExecute(); });
    connect(OrariSposta, &QAction::triggered, this, [this] { OrariSpostaExecute(); });
    connect(OrariDel, &QAction::triggered, this, [this] { OrariDelExecute(); });
    connect(OrariDelCateg, &QAction::triggered, this, [this] { OrariDelCategExecute(); });
    connect(OrariDelTutti, &QAction::triggered, this, [this] { OrariDelTuttiExecute(); });
    connect(OrariStampa, &QAction::triggered, this, [this] { OrariStampaExecute(); });
    // What can be done depends on the selection and the view, so the enabled states are worked out
    // again at each opening of the menu.
    connect(LMDPopupMenu1, &QMenu::aboutToShow, this, [this] { LMDPopupMenu1Popup(); });
    connect(TRV_orari, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { LMDPopupMenu1->popup(TRV_orari->viewport()->mapToGlobal(p)); });
    // F5 rebuilds the tree.
    ACT_aggiornaOrari = new QAction(TRV_orari);
    ACT_aggiornaOrari->setShortcut(Qt::Key_F5);
    // With this context F5 works while the tree itself has the focus. CaricaOrari ends by giving
    // the focus back to the tree, so the key can be pressed again.
    ACT_aggiornaOrari->setShortcutContext(Qt::WidgetShortcut);
    TRV_orari->addAction(ACT_aggiornaOrari);
    connect(ACT_aggiornaOrari, &QAction::triggered, this, [this] { CaricaOrari(); });
    // The selection is trimmed and its order brought up to date first, because TRV_orariChange may
    // then ask for the selected nodes. While ricarica_ is set the tree is being emptied and the
    // lists of the race are left alone.
    connect(TRV_orari, &QTreeWidget::itemSelectionChanged, this, [this] {
        LimitaSelezione();
        if (!ricarica_) TRV_orariChange();
    });
}

// Gives a copy of the record stored on the node, so the result outlives a rebuild of the tree. The
// result is empty for a null node and for a node that was given no record.
std::optional<TDatiMainBatt> TFormMain::RecordNodo(const QTreeWidgetItem *n) {
    if (!n) return std::nullopt;
    const QVariant v = n->data(0, RuoloRecord);
    if (!v.canConvert<TDatiMainBatt>()) return std::nullopt;
    return v.value<TDatiMainBatt>();
}

// Counts the ancestors: 0 for a root, 1 for its children. A null node gives 0 as well, so callers
// that must tell the two apart test the pointer themselves.
int TFormMain::Livello(const QTreeWidgetItem *n) {
    int l = 0;
    for (const QTreeWidgetItem *p = n ? n->parent() : nullptr; p; p = p->parent()) ++l;
    return l;
}

// The first node in order of selection, which need not be the current item of the tree; null when
// nothing is selected.
QTreeWidgetItem *TFormMain::NodoSelezionato() const {
    const QList<QTreeWidgetItem *> s = NodiSelezionati();
    return s.isEmpty() ? nullptr : s.first();
}

// Filters the remembered order by the present selection. The list holds plain pointers to items,
// so it must be emptied before the items are deleted, as CaricaOrari does.
QList<QTreeWidgetItem *> TFormMain::NodiSelezionati() const {
    QList<QTreeWidgetItem *> l;
    for (QTreeWidgetItem *n : ordineSelezione_)
        if (n->isSelected()) l.append(n);
    return l;
}

// Multiple selection holds siblings only; the order of selection is kept.
void TFormMain::LimitaSelezione() {
    const QList<QTreeWidgetItem *> sel = TRV_orari->selectedItems();
    QTreeWidgetItem *corrente = TRV_orari->currentItem();
    // The current item decides which parent counts. When it is itself unselected, as after a Ctrl
    // click that removes it, there is no such reference and nothing is trimmed.
    if (sel.size() > 1 && corrente && corrente->isSelected()) {
        // Without the blocker each setSelected(false) would emit itemSelectionChanged and enter
        // this method again in the middle of the loop.
        const QSignalBlocker b(TRV_orari);
        for (QTreeWidgetItem *n : sel)
            if (n->parent() != corrente->parent()) n->setSelected(false);
    }
    // Nodes still selected keep their places and new ones go to the end: from A, B, C, dropping A
    // and adding D gives B, C, D. The selection is asked for again below because the loop above
    // may have shortened it.
    QList<QTreeWidgetItem *> ordine;
    for (QTreeWidgetItem *n : std::as_const(ordineSelezione_))
        if (n->isSelected()) ordine.append(n);
    for (QTreeWidgetItem *n : TRV_orari->selectedItems())
        if (!ordine.contains(n)) ordine.append(n);
    ordineSelezione_ = ordine;
}

void TFormMain::CaricaOrari() { CaricaOrari(MNU_pianificato->isChecked()); }

TTestiOrari TFormMain::TestiOrari() const {
    TTestiOrari testi;
    testi.libere = Testo(QStringLiteral("msgLibere"));
    testi.batterie = Testo(QStringLiteral("msgBatt"));
    testi.finali = Testo(QStringLiteral("msgFinali"));
    testi.noOrario = Testo(QStringLiteral("noOrario"));
    return testi;
}

// Creates one item per entry of nodi, in the same order. Returns, for each race, the items that
// show it, so that AggiornaOrariGara can reach them without searching the tree.
QHash<qint64, QList<QTreeWidgetItem *>> TFormMain::RiempiOrari(QTreeWidget *albero, const QList<TNodoOrario> &nodi,
                                                                bool pianificato) {
    QList<QTreeWidgetItem *> creati;
    QHash<qint64, QList<QTreeWidgetItem *>> perGara;
    for (const TNodoOrario &n : nodi) {
        // genitore is an index into nodi and so into creati too: an entry with genitore 2 hangs
        // under the item made for entry 2. A parent must therefore come before its children in the
        // list; a negative value makes a root.
        auto *item = n.genitore < 0 ? new QTreeWidgetItem(albero) : new QTreeWidgetItem(creati[n.genitore]);
        item->setText(0, n.testo);
        item->setToolTip(0, n.testo);  // the tree is as wide as the left pane: long lines elide
        if (n.haRecord) item->setData(0, RuoloRecord, QVariant::fromValue(n.rec));
        // Roots, categories and days keep state 0.
        item->setData(0, RuoloStato, n.statoImmagine);
        item->setIcon(0, ImmagineStato(n.statoImmagine));
        item->setData(0, RuoloSenzaOrario, n.senzaOrario);
        creati.append(item);
        // A race can have several items under one key. They are kept in the order of nodi, and
        // AggiornaNodi later pairs them with freshly read entries by position.
        if (n.haRecord && n.rec.num > 0) perGara[ChiaveGara(n.rec.num, n.rec.finale)].append(item);
    }
    if (pianificato) ColoraRighe(albero);
    return perGara;
}

// Rebuilds the whole tree from the database and puts the selection back by position. The other
// ways of refreshing fall back on this one.
void TFormMain::CaricaOrari(bool pianificato) {
    const QList<QTreeWidgetItem *> prima = TuttiNodi(TRV_orari);
    // Must be taken before the tree is emptied, as it compares item pointers. With no selection
    // the search is for a null pointer and gives -1, and nothing is selected afterwards.
    const int indice = prima.indexOf(NodoSelezionato());
    TRV_orari->setSelectionMode(pianificato ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // Emptying the tree changes the selection, and the flag keeps that from reaching
    // TRV_orariChange. The order list goes first because clear() deletes the items it points to.
    ricarica_ = true;
    ordineSelezione_.clear();
    TRV_orari->clear();
    ricarica_ = false;
    if (!DM_main || !DM_main->Sessione()) return;
    QList<TNodoOrario> nodi;
    QString firma;
    try {
        // taken first: a change made meanwhile makes the next refresh read it again
        firma = DM_main->FirmaOrari();
        nodi = DM_main->NodiOrari(pianificato, TestiOrari());
    } catch (const db::DbError &e) {
        // An empty signature marks the index of races as not valid, so the next AggiornaOrariGara
        // builds the whole tree again instead of comparing with a reading that failed.
        firma.clear();
        ShowError(e.message());
    }
    auto perGara = RiempiOrari(TRV_orari, nodi, pianificato);
    // (each node added above dropped the index)
    nodiGara_ = std::move(perGara);
    nodiGaraValidi_ = !firma.isEmpty();
    firmaOrari_ = firma;
    const QList<QTreeWidgetItem *> dopo = TuttiNodi(TRV_orari);
    // The place is restored by number, not by race: if a node was added above, the selection lands
    // on the neighbour. If the old index was 7 and 6 nodes are left, nothing is selected.
    // ricarica_ is off by now, so the new selection fills the lists.
    if (indice >= 0 && indice < dopo.size()) {
        TRV_orari->setCurrentItem(dopo[indice]);
        TRV_orari->scrollToItem(dopo[indice]);
    }
    TRV_orari->setFocus();
}

// Refreshes the nodes of one race, and of others whose stored runs changed meanwhile, without
// rebuilding the tree, so selection and scroll position stay. Whenever it can't be sure that the
// tree still has the right shape it hands over to CaricaOrari.
void TFormMain::AggiornaOrariGara(const TDatiMainBatt &gara) {
    if (!nodiGaraValidi_ || gara.num <= 0 || !nodiGara_.contains(ChiaveGara(gara.num, gara.finale)) || !DM_main ||
        !DM_main->Sessione())
        return CaricaOrari();
    QString firma;
    // Everything is read from the database into this list before any item is touched, so a failed
    // read can't leave the tree half updated.
    QList<std::pair<QList<QTreeWidgetItem *>, QList<TNodoOrario>>> gare;
    try {
        firma = DM_main->FirmaOrari();
        const auto cambiate = TDM_main::GareCambiate(firmaOrari_, firma);
        // races, categories or schedules changed since the tree was read: all of it again
        if (!cambiate) return CaricaOrari();
        // The race asked for is read even when the signatures show no change in it, and the others
        // are added once. Asked for (12, 0) with changes in (12, 0) and (15, 0), the list is (12,
        // 0), (15, 0).
        QList<std::pair<int, int>> daLeggere{{gara.num, gara.finale}};
        for (const auto &g : *cambiate)
            if (!daLeggere.contains(g)) daLeggere << g;
        for (const auto &[num, finale] : daLeggere) {
            // stored runs of a race the tree does not show change nothing in it
            const auto it = nodiGara_.constFind(ChiaveGara(num, finale));
            if (it != nodiGara_.constEnd())
                gare.append({it.value(), DM_main->NodiGara(MNU_pianificato->isChecked(), num, finale)});
        }
    } catch (const db::DbError &) {
        return CaricaOrari();
    }
    // If a later race doesn't match, earlier ones have already been updated; that does no harm, as
    // the full reload replaces all items.
    for (const auto &[items, nodi] : gare)
        if (!AggiornaNodi(items, nodi)) return CaricaOrari();
    // Stored only after the nodes have been updated; set earlier, it would make the changes count
    // as already shown. On the ways out above, CaricaOrari stores its own signature.
    firmaOrari_ = firma;
    // The lists of the race selected are read again, as after a building of the tree: its
    // drivers or runs as they are now, whichever race's run ended; the tree has the focus.
    if (QTreeWidgetItem *corrente = TRV_orari->currentItem(); corrente && corrente->isSelected()) TRV_orariChange();
    TRV_orari->setFocus();
}

// Updates items in place, pairing them with the new entries by position. All the checks come
// before the first change, so a false result means that no item was altered.
bool TFormMain::AggiornaNodi(const QList<QTreeWidgetItem *> &items, const QList<TNodoOrario> &nodi) {
    if (items.size() != nodi.size()) return false;
    // senzaOrario also decides the row colour, which is set when the tree is built and not here,
    // so a node that changes in this respect needs the full rebuild.
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->data(0, RuoloSenzaOrario).toBool() != nodi[i].senzaOrario) return false;
    for (int i = 0; i < items.size(); ++i) {
        QTreeWidgetItem *item = items[i];
        const TNodoOrario &n = nodi[i];
        if (item->text(0) != n.testo) {
            item->setText(0, n.testo);
            item->setToolTip(0, n.testo);
        }
        // Replaced even when the text is the same: the menu commands act on this record, not on
        // what the row shows.
        item->setData(0, RuoloRecord, QVariant::fromValue(n.rec));
        if (item->data(0, RuoloStato).toInt() != n.statoImmagine) {
            item->setData(0, RuoloStato, n.statoImmagine);
            item->setIcon(0, ImmagineStato(n.statoImmagine));
        }
    }
    return true;
}

// Planned view: below the root level, the second, fourth ... node of its siblings gets its row
// coloured (a race without schedule in its own colour).
void TFormMain::ColoraRighe(QTreeWidget *albero) {
    // Roots have no parent and are skipped. indexOfChild counts from 0, so the children with index
    // 1, 3, 5 are the ones coloured.
    for (QTreeWidgetItem *n : TuttiNodi(albero)) {
        QTreeWidgetItem *p = n->parent();
        if (!p || p->indexOfChild(n) % 2 == 0) continue;
        const bool senza = n->data(0, RuoloSenzaOrario).toBool();
        n->setBackground(0, senza ? QColor(245, 233, 245) : QColor(228, 247, 248));
    }
}

void TFormMain::LMDPopupMenu1Popup() {
    QTreeWidgetItem *n = NodoSelezionato();
    // The same level means different things in the two views: in the planned one the entries below
    // the roots can be used, in the other one those from the second level down.
    const bool pianificato = MNU_pianificato->isChecked();
    const auto r = RecordNodo(n);
    const int l = Livello(n);
    // True for a node of the planned view whose record carries a start. Deleting accepts a root as
    // well, while moving and deleting by category also ask for a level above 0.
    const bool conOrario = n && pianificato && r && r->orario != 0;
    const bool livello = n && (pianificato ? l >= 1 : l >= 2);
    OrariStampa->setEnabled(n && l > 0);
    OrariDel->setEnabled(conOrario);
    OrariSposta->setEnabled(conOrario && l > 0);
    OrariDelCateg->setEnabled(conOrario && l > 0);
    OrariAdd->setEnabled(livello && NodiSelezionati().size() == 1);
    OrariAddSerie->setEnabled(livello && r && r->finale != 1);
    OrariCarica->setEnabled(livello);
}

// ---------------------------------------------------------------- commands

void TFormMain::OrariAddExecute() {
    const auto r = RecordNodo(NodoSelezionato());
    if (!r || r->num <= 0 || !FormOrario || !DM_main) return;
    const TDatiMainBatt gara = *r;
    // Times are counted in days, so ten minutes are 10 / 1440 of a day: a race at 18:00 is
    // proposed again at 18:10. For a race without a start, 0 lets the dialog propose one from the
    // present time.
    FormOrario->orario = gara.orario != 0 ? gara.orario + 10.0 / (24 * 60) : 0;
    FormOrario->modoSposta = false;
    FormOrario->modoSerie = false;
    if (FormOrario->exec() != QDialog::Accepted) return;
    try {
        DM_main->AggiungiOrario(gara.num, gara.finale, FormOrario->orario);
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
    // Done after an error too, so that the tree shows what the database really holds.
    CaricaOrari();
}

// Adds a whole series of schedules. The selection picks one of three ways to collect the races,
// the dialog then gives start, minutes and turns, and InserisciSerie stores the result.
void TFormMain::OrariAddSerieExecute() {
    if (!FormOrario || !DM_main) return;
    QList<TDatiMainBatt> sel;
    // NodiSelezionati keeps the order in which the nodes were picked, so sel has it too, and
    // first() and last() below mean first and last picked. Nodes without a race number are left
    // out.
    for (QTreeWidgetItem *n : NodiSelezionati())
        if (const auto r = RecordNodo(n); r && r->num > 0) sel.append(*r);
    if (sel.isEmpty()) return;
    try {
        // Several nodes with finale 1 on the first picked: the series is the selection itself.
        // Several nodes otherwise: their order is handed to ImpostaOrdini and the series is built
        // from it. One node: the series covers its category.
        enum { Selezione, Ordine, Categoria } caso;
        TDatiMainBatt riferimento;
        if (sel.size() > 1 && sel.first().finale == 1) {
            caso = Selezione;
            riferimento = sel.first();
        } else if (sel.size() > 1) {
            caso = Ordine;
            riferimento = sel.last();
            DM_main->ImpostaOrdini(sel);
        } else {
            caso = Categoria;
            riferimento = sel.first();
            if (riferimento.finale == 1 || DM_main->DescrizioneCategoria(riferimento.cat) == QStringLiteral("?")) return;
        }
        if (DataB) DataB->ImpostaDurata(0, QString(), riferimento.cat, riferimento.finale);
        int64_t giorni = 0;
        int h = 0, m = 0, s = 0, ms = 0;
        DecodeDayTime(tempoDurata, giorni, h, m, s, ms);
        // Proposes the duration in whole minutes plus 4, dropping the seconds: 0:08:30 gives 12,
        // and 1:05:00 gives 69. The user can change it in the dialog.
        FormOrario->minuti = static_cast<int>(giorni * 24 + h) * 60 + m + 4;
        FormOrario->orario = 0;
        FormOrario->turni = 1;
        FormOrario->modoSposta = false;
        FormOrario->modoSerie = true;
        if (FormOrario->exec() != QDialog::Accepted) return;
        QList<TDatiMainBatt> gare;
        if (caso == Selezione) {
            gare = DM_main->SerieDaSelezione(sel);
        } else if (caso == Ordine) {
            QString testo;
            if (!InputQuery(Testo(QStringLiteral("numerBatt")), Testo(QStringLiteral("primaBatt")), testo, this)) return;
            bool ok = false;
            // Text that isn't a number counts as 0: " 12 " gives 12, "abc" gives 0. Cancelling the
            // question has already left the method, before any schedule is inserted.
            int prima = testo.trimmed().toInt(&ok);
            if (!ok) prima = 0;
            gare = DM_main->SerieDaOrdine(prima, riferimento.finale);
        } else {
            gare = DM_main->SerieDaCategoria(riferimento);
        }
        const int saltati = DM_main->InserisciSerie(gare, FormOrario->orario, FormOrario->minuti, FormOrario->turni);
        if (saltati > 0)
            ShowMessage({Testo(QStringLiteral("serieSaltati")).arg(saltati), QString(), MsgType::Warning, MsgButtons::Ok, mrOk, this});
    } catch (...) {
        if (DataB) DataB->ErroreInterno(10, QString());
    }
    CaricaOrari();
}

void TFormMain::OrariSpostaExecute() {
    const auto r = RecordNodo(NodoSelezionato());
    if (!r || r->num <= 0 || !FormOrario || !DM_main) return;
    FormOrario->minuti = 10;
    FormOrario->modoSposta = true;
    FormOrario->modoSerie = false;
    if (FormOrario->exec() != QDialog::Accepted) return;
    try {
        // All the selected slots are moved in one transaction. An exception from any of them skips
        // the Commit, so a failure halfway isn't stored as a partial move.
        db::Transaction tr(*DM_main->Sessione());
        // The dialog works in minutes and SpostaOrario gets milliseconds: 10 becomes 600000, and
        // -15, an earlier start, becomes -900000. The dialog's limit of 720 either way keeps the
        // product well inside an int.
        for (QTreeWidgetItem *n : NodiSelezionati())
            if (const auto g = RecordNodo(n))
                DM_main->SpostaOrario(g->num, g->finale, g->orario, FormOrario->minuti * 60000);
        tr.Commit();
    } catch (...) {
        if (DataB) DataB->ErroreInterno(11, QString());
    }
    CaricaOrari();
}

// On a root node this deletes the schedules of a whole day, on a lower node the selected slots. A
// record without a start has nothing to delete.
void TFormMain::OrariDelExecute() {
    QTreeWidgetItem *n = NodoSelezionato();
    const auto r = RecordNodo(n);
    if (!r || r->orario == 0 || !DM_main) return;
    // No is the preset answer, so the deletion needs an explicit yes.
    auto chiedi = [this](const QString &testo) {
        return ShowMessage({testo, QString(), MsgType::Question, MsgButtons::YesNo, mrNo, this}) == mrYes;
    };
    try {
        if (Livello(n) > 0) {
            if (r->num <= 0) return;
            // Nothing is deleted when any selected slot has been run.
            for (QTreeWidgetItem *s : NodiSelezionati()) {
                // With MaxProva at 3, a selected slot with prova 2 or 3 stops the command and one
                // with prova 4 doesn't. The whole selection is checked before the question is
                // asked.
                const auto g = RecordNodo(s);
                if (g && g->num > 0 && g->orario != 0 && DM_main->MaxProva(g->num, g->finale) >= g->prova) {
                    ShowMessage({Testo(QStringLiteral("imposCanc1")), QString(), MsgType::Warning, MsgButtons::Ok, mrOk, this});
                    return;
                }
            }
            if (!chiedi(Testo(QStringLiteral("cancellaOrario")))) return;
            // One answer covers the whole selection. A slot that can't be deleted gets its own
            // message and the loop goes on with the next.
            for (QTreeWidgetItem *s : NodiSelezionati())
                if (const auto g = RecordNodo(s); g && !DM_main->CancellaOrario(g->num, g->finale, g->orario))
                    ShowMessage({Testo(QStringLiteral("imposCanc2")), QString(), MsgType::Warning, MsgButtons::Ok, mrOk, this});
        } else {
            if (!chiedi(QStringLiteral("%1\n%2?").arg(Testo(QStringLiteral("cancData")), DataLunga(r->orario)))) return;
            DM_main->CancellaOrariGiorno(r->orario);
        }
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
    CaricaOrari();
}

void TFormMain::OrariDelCategExecute() {
    const auto r = RecordNodo(NodoSelezionato());
    if (!r || r->num <= 0 || !DM_main) return;
    const TDatiMainBatt g = *r;
    try {
        // The question has its own wording for finale 0, for finale 1 and for any other value; the
        // same finale then limits what is deleted in the category.
        const QString chiave = g.finale == 0 ? QStringLiteral("cancHOrario")
                               : g.finale == 1 ? QStringLiteral("cancFOrario")
                                               : QStringLiteral("cancLOrario");
        const QString testo = QStringLiteral("%1\n%2?").arg(Testo(chiave), DM_main->DescrizioneCategoria(g.cat));
        if (ShowMessage({testo, QString(), MsgType::Question, MsgButtons::YesNo, mrNo, this}) != mrYes) return;
        DM_main->CancellaOrariCategoria(g.cat, g.finale);
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
    CaricaOrari();
}

void TFormMain::OrariDelTuttiExecute() {
    if (!DM_main) return;
    if (ShowMessage({Testo(QStringLiteral("cancella3Orario")), QString(), MsgType::Question, MsgButtons::YesNo, mrNo, this}) != mrYes)
        return;
    try {
        DM_main->CancellaTuttiOrari();
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
    CaricaOrari();
}

void TFormMain::OrariStampaExecute() {
    // The record of the first selected node travels with the message; without one nothing is sent.
    if (const auto r = RecordNodo(NodoSelezionato()))
        InviaA(Destinatario::Stampe, WM_STAMPA, 0, 2, *r);
}

void TFormMain::OrariCaricaExecute() {
    const auto r = RecordNodo(NodoSelezionato());
    // CaricaGara may be unset, so it is tested before the call.
    if (r && ServiziFrame().CaricaGara) ServiziFrame().CaricaGara(r->num, r->prova, r->finale);
}

}  // namespace corvane::manager
