// Heats editor: the commands on races, places and drivers, and the frequency commands.
#include "manager/core/db/DataB.h"
#include "manager/heats/FormBatterie.h"
#include "manager/heats/Avvisi.h"
#include "manager/heats/FormDatiBatt.h"
#include "manager/core/FormGen.h"
#include "platform/Dialogs.h"

#include <QGuiApplication>
#include <QTreeWidget>

namespace corvane::manager {

namespace {

// A warning with Yes and No.
bool ChiediAvviso(QWidget *w, const QString &testo) { return Chiedi(testo, MsgType::Warning, true, w); }

QString Descrizione(const QString &d) { return d.isEmpty() ? QStringLiteral("??") : d; }

}  // namespace

// Works from a type node (level 0) or a category node (level 1) of the heats tree. The dialog is
// filled first, the race is built in the tree from its answers, and only then is it saved, with
// the tree as the source of the record.
void TFormBatterie::ACT_nuovaExecute() {
    QTreeWidgetItem *sel = TRV_batt->currentItem();
    const int l = Livello(sel);
    if (!formDati || (l != 0 && l != 1)) return;
    try {
        QTreeWidgetItem *nodoTipo = l == 0 ? sel : sel->parent();
        const int finale = TipoDelNodo(nodoTipo);
        // A type node gives no category, so -1 goes to the dialog as "none chosen yet".
        const int cat = l == 1 ? DatiBatt(sel)->cat : -1;
        // The number is one above what MaxNum gives for this type: with 4 there, a new heat gets 5
        // and its proposed description ends in "n.5".
        const int numero = dm_.MaxNum(finale) + 1;
        if (finale == kFinale) {
            formDati->descriz = Testo(QStringLiteral("nuovaFinale"));
            formDati->livello = 1;
            formDati->codFinale = QStringLiteral("A");
        } else {
            formDati->descriz = QStringLiteral("%1 n.%2")
                                    .arg(Testo(finale == kBatteria ? QStringLiteral("nuovaBatteria") : QStringLiteral("nuovaLibera")))
                                    .arg(numero);
            formDati->livello = 0;
            formDati->codFinale = QStringLiteral(" ");
        }
        formDati->chiaveCat = cat;
        formDati->tipo = finale;
        formDati->numero = numero;
        // Cancelling leaves here, before a node or a record exists, and also skips the Avvisa call
        // at the end.
        if (!formDati->Esegui()) return;
        // The level has a meaning for finals only, so for heats and free practice it goes back to
        // 0 whatever the dialog left in it.
        if (finale != kFinale) formDati->livello = 0;
        QTreeWidgetItem *nodoCat = NodoCategoria(finale, formDati->categoria);
        // The category picked in the dialog may have no node in the tree yet. A blank node then
        // serves as parent just long enough to build and save the race, and the full redraw below
        // puts the race where it belongs. Without that redraw the unnamed node would stay visible.
        const bool provvisorio = nodoCat == nullptr;
        if (provvisorio) {
            nodoCat = new QTreeWidgetItem;
            sel->addChild(nodoCat);
        }
        QTreeWidgetItem *gara = AggiungiBatteria(nodoCat, nullptr, finale);
        // Places are numbered from 1, and driver 0 means an empty place, so a new race starts with
        // kPosti empty places.
        for (int p = 1; p <= kPosti; ++p) AggiungiPosto(gara, 0, p, nullptr);
        ContaBatteria(gara);
        SalvaBatteria(gara);
        if (provvisorio) DisegnaBatterie();
    } catch (const std::exception &) {
        DataB->ErroreInterno(309, QStringLiteral("Failed to insert new heats!"));
    }
    Avvisa(2);
}

// Edits the heading data of one race and leaves its places alone. The node's record fills the
// dialog, and after confirmation the answers go back into that record, from which the race is
// saved and its label rebuilt.
void TFormBatterie::ACT_modificaDatiExecute() {
    QTreeWidgetItem *gara = TRV_batt->currentItem();
    TDatiBatt *d = DatiBatt(gara);
    if (!formDati || Livello(gara) != 2 || !d) return;
    try {
        // The race is looked up again among the stored ones before the dialog opens. If its number
        // is no longer there, nothing is shown or changed.
        bool trovata = false;
        for (const RigaBatt &r : dm_.LeggiGare(d->finale)) trovata = trovata || r.gara.num == d->num;
        if (trovata) {
            formDati->descriz = d->descriz;
            formDati->livello = d->nFinale;
            formDati->codFinale = d->codFinale;
            formDati->chiaveCat = d->cat;
            formDati->tipo = d->finale;
            formDati->numero = d->num;
            if (formDati->Esegui()) {
                // Only a final keeps a level; the other types store 0, as when they are created.
                d->nFinale = d->finale == kFinale ? formDati->livello : 0;
                d->descriz = formDati->descriz;
                d->codFinale = formDati->codFinale;
                d->cat = formDati->categoria;
                SalvaBatteria(gara);
                gara->setText(0, TestoGara(d->finale == kFinale, FormGen ? FormGen->NomeFinale(d->nFinale) : QString(),
                                           d->codFinale, d->descriz));
                ContaBatteria(gara);
            }
        }
    } catch (const std::exception &) {
        DataB->ErroreInterno(311, QStringLiteral("Failed to modify heats data!"));
    }
    Avvisa(2);
}

// Deletes a whole race (level 2) or empties one place (level 3). Each case has its own questions,
// and refusing any of them leaves the data as it is.
void TFormBatterie::ACT_eliminaExecute() {
    QTreeWidgetItem *sel = TRV_batt->currentItem();
    const int l = Livello(sel);
    if (l != 2 && l != 3) return;
    {
        // The enclosing block ends the life of this object before TRV_battChange and Avvisa run.
        Clessidra c;
        try {
            if (l == 2) {
                TDatiBatt *d = DatiBatt(sel);
                // Both values are copied now because the web queue needs them after the node has
                // been deleted.
                const int num = d->num, finale = d->finale;
                bool avanti = true;
                // Up to two questions come before a race goes: one if at least one place is taken,
                // with a text that depends on the type, and one if results exist. An empty race
                // without results is deleted without asking.
                if (Occupati(PostiGara(sel)) > 0) {
                    const QString chiave = finale == kBatteria ? QStringLiteral("MSG2")
                                           : finale == kFinale ? QStringLiteral("MSG3")
                                                               : QStringLiteral("MSG5");
                    avanti = ChiediAvviso(this, QStringLiteral("[%1] \"%2\"\n%3").arg(d->catDescriz, d->descriz, Testo(chiave)));
                }
                if (avanti && dm_.HaRisultati(num, finale)) avanti = ChiediAvviso(this, Testo(QStringLiteral("cancProve")));
                if (avanti) {
                    // The stored race goes first. If that throws, the node is still in the tree
                    // and the handler below reports the error.
                    dm_.EliminaGara(num, finale);
                    // The parent is fetched while the node still exists. Deleting a tree item also
                    // detaches it from its parent, so childCount then tells whether the category
                    // has lost its last race and must go too.
                    QTreeWidgetItem *cat = sel->parent();
                    delete sel;
                    if (cat->childCount() == 0) delete cat;
                    DataB->AccodaWeb(QStringLiteral("batt"), num, 0, finale, 0, 0, 0);
                }
                DisegnaPiloti();
            } else {
                if (ChiediAvviso(this, QStringLiteral("n.%1\n%2").arg(sel->text(0), Testo(QStringLiteral("cancPilota"))))) {
                    // A failed reset is ignored on purpose here, so the place is emptied all the
                    // same. The id has to be read before AssegnaPosto puts 0 in the place.
                    try {
                        dm_.ResetNumerato(DatiBatt(sel)->idPilota);
                    } catch (const std::exception &) {
                    }
                    AssegnaPosto(sel, 0);
                    ContaBatteria(sel);
                    ControllaFrequenze(sel);
                    SalvaBatteria(sel);
                }
                DisegnaPiloti();
            }
        } catch (const std::exception &) {
            DataB->ErroreInterno(310, QStringLiteral("Failed to delete heats!"));
        }
    }
    TRV_battChange();
    Avvisa(2);
}

// Empties every place of the race that holds the selected node, keeping the race itself. The
// selection may be the race or something below it, since GaraDi finds the race.
void TFormBatterie::ACT_eliminaPilotiExecute() {
    QTreeWidgetItem *gara = GaraDi(TRV_batt->currentItem());
    TDatiBatt *d = DatiBatt(gara);
    if (!d) return;
    const int num = d->num, finale = d->finale;
    try {
        if (Chiedi(QStringLiteral("[%1] \"%2\"\n%3").arg(d->catDescriz, d->descriz, Testo(QStringLiteral("cancPiloti"))),
                   MsgType::Question, true, this)) {
            Clessidra c;
            dm_.EliminaPiloti(num, finale);
            // The expanded state is read before the children go and restored once the new empty
            // places exist.
            const bool aperto = gara->isExpanded();
            // If a place or a frequency was selected, that node is destroyed with the others, so
            // the selection moves to the race.
            const bool selPosto = TRV_batt->currentItem() != gara;
            // takeChildren detaches the items without freeing them, which is why they are deleted
            // explicitly.
            qDeleteAll(gara->takeChildren());
            for (int p = 1; p <= kPosti; ++p) AggiungiPosto(gara, 0, p, nullptr);
            gara->setExpanded(aperto);
            if (selPosto) TRV_batt->setCurrentItem(gara);
            ContaBatteria(gara);
            ImpostaIcona(gara, kIconaNessuna);
            ControllaFrequenze(gara);
        }
        DisegnaPiloti();
    } catch (const std::exception &) {
        DataB->ErroreInterno(316, QStringLiteral("Failed to delete all drivers in the heats!"));
    }
    DataB->AccodaWeb(QStringLiteral("batt"), num, 0, finale, 0, 0, 0);
    Avvisa(2);
}

// Deletes all races of a type from its top node, or only those of one category from a category
// node. In the first case cat is -1 and the question names no category.
void TFormBatterie::ACT_eliminaTutteExecute() {
    QTreeWidgetItem *sel = TRV_batt->currentItem();
    const int l = Livello(sel);
    if (l != 0 && l != 1) return;
    TDatiBatt *d = DatiBatt(sel);
    const int finale = l == 0 ? TipoDelNodo(sel) : d->finale;
    const int cat = l == 1 ? d->cat : -1;
    const QString chiave = finale == kFinale ? QStringLiteral("cancFin")
                           : finale == kLibera ? QStringLiteral("cancLibere")
                                               : QStringLiteral("cancBatt");
    const QString domanda = (l == 1 ? QStringLiteral("[%1]\n").arg(Descrizione(d->catDescriz)) : QString()) + Testo(chiave);
    if (!ChiediAvviso(this, domanda)) return;
    try {
        // If the check for results fails, the command stops here, so races are not deleted without
        // knowing whether results hang on them.
        if (dm_.HaRisultatiTipo(finale, cat) && !ChiediAvviso(this, Testo(QStringLiteral("cancProve")))) return;
    } catch (const std::exception &) {
        DataB->ErroreInterno(314, QStringLiteral("Failed to delete all heats!"));
        Avvisa(2);
        return;
    }
    {
        Clessidra c;
        try {
            dm_.EliminaTutte(finale, cat);
            DisegnaBatterie();
            DisegnaPiloti();
            // Zero for both number and type marks a change that is not tied to one race, unlike
            // the entry queued when a single race is deleted.
            DataB->AccodaWeb(QStringLiteral("batt"), 0, 0, 0, 0, 0, 0);
        } catch (const std::exception &) {
            DataB->ErroreInterno(314, QStringLiteral("Failed to delete all heats!"));
        }
    }
    Avvisa(2);
}

// Shifts the drivers of the whole race by one step, not just the selected one. The selected place
// only tells which race to work on.
void TFormBatterie::ACT_spostaExecute(bool su) {
    QTreeWidgetItem *posto = TRV_batt->currentItem();
    if (Livello(posto) != 3) return;
    QTreeWidgetItem *gara = posto->parent();
    try {
        // A question is asked when the place at the end towards which the drivers move is taken:
        // index 0 going up, index kPosti - 1 going down. Both early returns come before painting
        // is switched off, so they have nothing to restore.
        const Posti prima = PostiGara(gara);
        if (su && prima[0] != 0 && !ChiediAvviso(this, Testo(QStringLiteral("pilotaPosizUno")))) return;
        if (!su && prima[kPosti - 1] != 0 && !ChiediAvviso(this, Testo(QStringLiteral("pilotaUltimaPos")))) return;
        TRV_batt->setUpdatesEnabled(false);
        // The reset covers each driver of the race, since all of them may change place; zeros are
        // empty places.
        for (int id : prima)
            if (id > 0) dm_.ResetNumerato(id);
        const Posti dopo = Sposta(prima, su);
        // The current item is one of the places about to be deleted, so the selection moves to the
        // race first. After the next line posto must not be used again.
        TRV_batt->setCurrentItem(gara);
        qDeleteAll(gara->takeChildren());
        // The array counts from 0 and the places from 1, so dopo[0] fills place 1.
        for (int p = 0; p < kPosti; ++p) AggiungiPosto(gara, dopo[p], p + 1, nullptr);
        ContaBatteria(gara);
        ControllaFrequenze(gara);
        SalvaBatteria(gara);
        AvvisaGara(gara);
        gara->setExpanded(true);
        // Ending on a place, rather than on the race, lets the command be repeated at once with
        // the keys, because both this method and the key handler require level 3.
        TRV_batt->setCurrentItem(gara->child(0));
        TRV_batt->setUpdatesEnabled(true);
        DisegnaPiloti();
    } catch (const std::exception &) {
        // The exception may come while painting is off, and without this the tree would stay
        // frozen.
        TRV_batt->setUpdatesEnabled(true);
        DataB->ErroreInterno(320, QStringLiteral("Failed to shift drivers!"));
    }
}

// Duplicates a race with its drivers as a new final of level 0, whatever the type of the original.
// Level 0 matters elsewhere: such a final takes drivers of other categories on a double-click.
void TFormBatterie::ACT_copiaExecute() {
    QTreeWidgetItem *gara = GaraDi(TRV_batt->currentItem());
    TDatiBatt *d = DatiBatt(gara);
    if (!d || !formDati) return;
    try {
        // The drivers are read before the dialog and before any tree change, so the copy reflects
        // the race as it was when the command started.
        const Posti posti = PostiGara(gara);
        formDati->descriz = QStringLiteral("Pract. %1").arg(d->descriz);
        formDati->livello = 0;
        formDati->codFinale = QStringLiteral(" ");
        formDati->chiaveCat = d->cat;
        formDati->tipo = kFinale;
        formDati->numero = dm_.MaxNum(kFinale) + 1;
        if (!formDati->Esegui()) return;
        QTreeWidgetItem *nodoCat = NodoCategoria(kFinale, formDati->categoria);
        const bool provvisorio = nodoCat == nullptr;
        if (provvisorio) {
            // As for a new race, a missing category gets a blank parent that lasts until the
            // redraw below.
            nodoCat = new QTreeWidgetItem;
            TRV_batt->topLevelItem(0)->addChild(nodoCat);
        }
        QTreeWidgetItem *copia = AggiungiBatteria(nodoCat, nullptr, kFinale);
        for (int p = 0; p < kPosti; ++p) AggiungiPosto(copia, posti[p], p + 1, nullptr);
        ContaBatteria(copia);
        SalvaBatteria(copia);
        if (provvisorio) DisegnaBatterie();
    } catch (const std::exception &) {
        DataB->ErroreInterno(321, QStringLiteral("Failed to copy heat!"));
    }
}

// Sends the print request for the selected node to the receiver supplied by the stampe callback;
// with no callback or no receiver nothing happens.
void TFormBatterie::ACT_stampaExecute() {
    QTreeWidgetItem *sel = TRV_batt->currentItem();
    if (!sel || !stampe) return;
    MessageReceiver *r = stampe();
    if (!r) return;
    // A place stands for its race.
    const int l = Livello(sel);
    // A frequency is first taken to its place and then to the race, while type and category nodes
    // are sent with their own record.
    QTreeWidgetItem *nodo = l >= 3 ? GaraDi(l == 4 ? sel->parent() : sel) : sel;
    TDatiBatt *d = DatiBatt(nodo);
    if (!d) return;
    TDatiMainBatt g;
    g.num = d->num;
    g.prova = 0;
    g.finale = d->finale;
    g.cat = d->cat;
    SendMessage(r, WM_STAMPA, 0, 2, g);
}

// Applies to a whole category of the drivers tree, whether its heading or one of its drivers is
// selected.
void TFormBatterie::ACT_assentiExecute() {
    QTreeWidgetItem *sel = TRV_nomi->currentItem();
    const int l = Livello(sel);
    if (l != 0 && l != 1) return;
    QTreeWidgetItem *intestazione = l == 0 ? sel : sel->parent();
    TDatiNomi *h = DatiNomi(intestazione);
    try {
        // The ids come from the drivers listed under the heading at this moment, which means that
        // what the user sees in the list is what gets confirmed.
        QList<int> ids;
        for (int i = 0; i < intestazione->childCount(); ++i)
            if (TDatiNomi *d = DatiNomi(intestazione->child(i)); d && d->idPilota > 0) ids << d->idPilota;
        if (Chiedi(Testo(QStringLiteral("confermaPiloti")).replace(QStringLiteral("%s"), h->catDescriz), MsgType::Question,
                   true, this)) {
            dm_.ConfermaAssenti(ids, h->cat);
            DisegnaPiloti();
        }
    } catch (const std::exception &) {
        DataB->ErroreInterno(317, QStringLiteral("Failed to set drivers absent!"));
    }
    Avvisa(2);
}

void TFormBatterie::ACT_recuperaExecute() {
    QTreeWidgetItem *gara = TRV_batt->currentItem();
    TDatiBatt *d = DatiBatt(gara);
    if (Livello(gara) != 2 || !d || d->finale != kFinale) return;
    // The number is passed on before the redraw, which can replace the nodes and their records.
    if (completaFinale) completaFinale(d->num);
    DisegnaBatterie();
}

void TFormBatterie::ACT_autoExecute(bool libere) {
    QTreeWidgetItem *sel = TRV_nomi->currentItem();
    const int l = Livello(sel);
    if (l == 0 || l == 1) {
        TDatiNomi *h = DatiNomi(l == 0 ? sel : sel->parent());
        const auto &crea = libere ? creaLibere : creaBatterie;
        // The chosen callback does the work and answers whether it made anything. Only then are
        // both trees redrawn and the web queue told; an unset callback counts as nothing done.
        if (h && crea && crea(h->cat, s_impo.nPilotiGara, h->catDescriz)) {
            DisegnaPiloti();
            DisegnaBatterie();
            DataB->AccodaWeb(QStringLiteral("batt"), 0, 0, 0, 0, 0, 0);
        }
    }
    Avvisa(2);
}

// ----------------------------------------------------------------- frequencies

int TFormBatterie::RisolviFrequenze(QTreeWidgetItem *nodoGara, int num, int finale) {
    try {
        // Returns the number of changed frequencies, and 0 also after an error, so a caller can
        // only tell "something changed" from "nothing to redraw".
        const int cambi = dm_.RisolviFrequenzeGara(num, finale);
        if (cambi > 0) {
            TRV_batt->setUpdatesEnabled(false);
            // An error while refreshing the node is kept inside, so painting is switched on again
            // and the user still gets the message: the changes are already stored by then.
            try {
                if (TDatiBatt *d = DatiBatt(nodoGara)) {
                    RicaricaBatteria(nodoGara, GaraDaRecord(*d));
                    ControllaFrequenze(nodoGara);
                }
            } catch (const std::exception &) {
            }
            TRV_batt->setUpdatesEnabled(true);
            ShowMessage({QString::number(cambi) + Testo(QStringLiteral("freqModif")), QString(), MsgType::Information,
                         MsgButtons::Ok, mrOk, this});
        }
        return cambi;
    } catch (const std::exception &) {
        DataB->ErroreInterno(308, QStringLiteral("Failed to solving frequency!"));
        return 0;
    }
}

void TFormBatterie::ACT_risolviFreqExecute() {
    QTreeWidgetItem *sel = TRV_batt->currentItem();
    const int l = Livello(sel);
    if (l == 2) {
        TDatiBatt *d = DatiBatt(sel);
        RisolviFrequenze(sel, d->num, d->finale);
    } else if (l == 1) {
        Clessidra c;
        bool cambiate = false;
        // The call stands to the left of || so that it runs for each race. With the flag first,
        // the loop would skip the remaining races as soon as one had changed. Each race with
        // changes shows its own message.
        for (int i = 0; i < sel->childCount(); ++i)
            if (TDatiBatt *d = DatiBatt(sel->child(i))) cambiate = RisolviFrequenze(sel->child(i), d->num, d->finale) > 0 || cambiate;
        if (cambiate) DisegnaBatterie();
    }
}

void TFormBatterie::ACT_usaFreqExecute() {
    QTreeWidgetItem *freq = TRV_batt->currentItem();
    if (Livello(freq) != 4) return;
    try {
        QTreeWidgetItem *posto = freq->parent();
        const int id = DatiBatt(posto)->idPilota;
        // Frequencies are numbered from 1 in the order of the nodes, so the third child gives 3.
        // The names are then reopened and the same driver is assigned again, which brings the
        // place in line with the new choice.
        dm_.ModFreq(id, posto->indexOfChild(freq) + 1, -1);
        dm_.ApriNomiAll();
        AssegnaPosto(posto, id);
        ControllaFrequenze(posto);
    } catch (const std::exception &) {
    }
}

void TFormBatterie::ACT_freq1Execute() {
    QTreeWidgetItem *sel = TRV_batt->currentItem();
    TDatiBatt *d = DatiBatt(sel);
    if (!d) return;
    // Any node with a record will do, since only its category counts. With -1 the question speaks
    // of all categories, and the same value goes to ModFreq.
    const int cat = d->cat;
    const QString domanda = cat == -1 ? Testo(QStringLiteral("setFreq1All"))
                                      : QStringLiteral("[%1]\n%2").arg(Descrizione(d->catDescriz), Testo(QStringLiteral("setFreq1")));
    if (!ChiediAvviso(this, domanda)) return;
    try {
        dm_.ModFreq(-1, 1, cat);
        dm_.ApriNomiAll();
        DisegnaBatterie();
    } catch (const std::exception &) {
        DataB->ErroreInterno(315, QStringLiteral("Failed to restore default frequency!"));
    }
}

}  // namespace corvane::manager
