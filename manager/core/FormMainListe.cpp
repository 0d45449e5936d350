// TFormMain: the race lists below the timetable, their menus, the utility commands, the race
// command and the refreshes of WM_ORARI.
#include "manager/core/DMMain.h"
#include "manager/core/db/DataB.h"
#include "manager/core/FormMain.h"
#include "manager/core/Helper.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>

namespace corvane::manager {

// Meant to run once, since a second call would add the menu entries and connections again. The
// column order here has to match the string lists built in CaricaPiloti and CaricaProve.
void TFormMain::CreaListe() {
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({Testo(QStringLiteral("COL_posto")), Testo(QStringLiteral("COL_pilota")),
                                Testo(QStringLiteral("COL_freq"))});
    // The last column must not stretch, so that the middle one takes the spare width: in a header
    // 300 wide, 25 and 60 are fixed and 215 go to the name.
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    ListView1->setColumnWidth(0, 25);
    ListView1->setColumnWidth(2, 60);
    ListView2->setColumnCount(2);
    ListView2->setHeaderLabels({Testo(QStringLiteral("COL_prova")), Testo(QStringLiteral("COL_data"))});

    MNU_segnali = Azione("MNU_segnali");
    MNU_tempiGiro = Azione("MNU_tempiGiro");
    ACT_tempiPilota = Azione("ACT_tempiPilota");
    LMDPopupMenu2->addAction(MNU_segnali);
    LMDPopupMenu2->addSeparator();
    LMDPopupMenu2->addAction(MNU_tempiGiro);
    LMDPopupMenu2->addSeparator();
    LMDPopupMenu2->addAction(ACT_tempiPilota);
    connect(MNU_segnali, &QAction::triggered, this, [this] { GraficoExecute(1); });
    connect(MNU_tempiGiro, &QAction::triggered, this, [this] { GraficoExecute(2); });
    connect(ACT_tempiPilota, &QAction::triggered, this, [this] { ACT_tempiPilotaExecute(); });

    MNU_stampaRis = Azione("MNU_stampaRis");
    MNU_correzione = Azione("MNU_correzione");
    MNU_elimina = Azione("MNU_elimina");
    ACT_video = Azione("ACT_video");
    // Stays off until ListView2Change or LMDPopupMenu3Popup finds the video file of the chosen run
    // on disk.
    ACT_video->setEnabled(false);
    LMDPopupMenu3->addAction(MNU_stampaRis);
    LMDPopupMenu3->addSeparator();
    LMDPopupMenu3->addActions({MNU_correzione, MNU_elimina, ACT_video});
    connect(MNU_stampaRis, &QAction::triggered, this, [this] { StampaRisultatiExecute(); });
    connect(MNU_correzione, &QAction::triggered, this, [this] { CorrezioneTempiExecute(); });
    connect(MNU_elimina, &QAction::triggered, this, [this] { EliminaExecute(); });
    connect(ACT_video, &QAction::triggered, this, [this] { ACT_videoExecute(); });
    connect(LMDPopupMenu3, &QMenu::aboutToShow, this, [this] { LMDPopupMenu3Popup(); });

    // For scroll areas such as the tree widget, Qt gives this position in viewport coordinates, so
    // it is mapped from the viewport and not from the list, which would shift the menu by the
    // header height.
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { LMDPopupMenu2->popup(ListView1->viewport()->mapToGlobal(p)); });
    connect(ListView2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { LMDPopupMenu3->popup(ListView2->viewport()->mapToGlobal(p)); });
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this] { ListView1Change(); });
    connect(ListView2, &QTreeWidget::currentItemChanged, this, [this] { ListView2Change(); });
    connect(PGC_liste, &QTabWidget::currentChanged, this, [this] { PGC_listeChange(); });
}

std::optional<TDatiMainBatt> TFormMain::RecordRiga(const QTreeWidgetItem *riga) { return RecordNodo(riga); }

// ---------------------------------------------------------------- lists

void TFormMain::CaricaPiloti(int num, int finale, int idPilota) {
    ListView1->clear();
    if (!DM_main) return;
    try {
        QTreeWidgetItem *scelta = nullptr;
        for (const TRigaPilota &r : DM_main->Piloti(num, finale)) {
            auto *riga = new QTreeWidgetItem(ListView1, QStringList{r.posto, r.pilota, r.frequenza});
            // The whole record travels with the row; RecordRiga reads it back for the menu
            // commands and the change handlers.
            riga->setData(0, RuoloRecord, QVariant::fromValue(r.rec));
            riga->setToolTip(1, r.pilota);  // the column is as wide as the left pane: long names elide
            // An idPilota of 0 means no preselection, and the first matching row wins.
            if (!scelta && idPilota != 0 && r.rec.idPilota == idPilota) scelta = riga;
        }
        // Done after the loop, when the list is complete. Making the row current triggers
        // ListView1Change, which passes the pilot on to the chart if that page is shown.
        if (scelta) ListView1->setCurrentItem(scelta);
    } catch (...) {
        ShowMessage({Testo(QStringLiteral("errTreeNomi")), QString(), MsgType::Error, MsgButtons::Ok, mrOk, this});
    }
}

void TFormMain::CaricaProve(int num, int finale) {
    ListView2->clear();
    if (!DM_main) return;
    try {
        // Filled in the order DM_main returns. If reading fails halfway, the rows already added
        // stay in the list below the error message.
        for (const TRigaProva &r : DM_main->Prove(num, finale)) {
            auto *riga = new QTreeWidgetItem(ListView2, QStringList{r.prova, r.data});
            riga->setToolTip(1, r.data);
            riga->setData(0, RuoloRecord, QVariant::fromValue(r.rec));
        }
    } catch (...) {
        ShowMessage({Testo(QStringLiteral("errTreeManches")), QString(), MsgType::Error, MsgButtons::Ok, mrOk, this});
    }
}

// Loads only the list on the open tab; PGC_listeChange fills the other one when its tab is opened.
// TRV_orariTag carries the pilot to preselect and lasts for a single change, so it goes back to 0
// even when nothing was loaded.
void TFormMain::TRV_orariChange() {
    const auto r = RecordNodo(TRV_orari->currentItem());
    // A node can remain current after its selection is cleared, as AggiornaGare does, and must not
    // load the lists then.
    if (r && TRV_orari->currentItem()->isSelected()) {
        if (PGC_liste->currentIndex() == 0)
            CaricaPiloti(r->num, r->finale, TRV_orariTag);
        else
            CaricaProve(r->num, r->finale);
    }
    TRV_orariTag = 0;
}

void TFormMain::PGC_listeChange() {
    const auto r = RecordNodo(NodoSelezionato());
    if (!r) return;
    if (PGC_liste->currentIndex() == 0)
        CaricaPiloti(r->num, r->finale);
    else
        CaricaProve(r->num, r->finale);
}

void TFormMain::ListView1Change() {
    const auto r = RecordRiga(ListView1->currentItem());
    // Reuses the kind last chosen through GraficoExecute, so moving along the list keeps the same
    // chart type.
    if (r && PaginaMostrata() == PAG_grafico) InviaA(Destinatario::Grafico, WM_GRAFICO, 0, tipoGrafico, *r);
}

void TFormMain::ListView2Change() {
    const auto r = RecordRiga(ListView2->currentItem());
    if (!r) return;
    const QString file = FileVideo(r->num, r->prova, r->finale);
    // Remembered even when the file does not exist; LMDPopupMenu3Popup tests this path again.
    if (DataB) DataB->fileVideo = file;
    const bool esiste = QFile::exists(file);
    ACT_video->setEnabled(esiste);
    // The last argument is 0 when the file exists and 1 when it does not, so the video page is
    // told in both cases.
    if (PaginaMostrata() == PAG_video) InviaA(Destinatario::Video, WM_AGGIORNA, 0, esiste ? 0 : 1);
}

// The file is tested again at each opening, because it may have appeared or gone since the row was
// selected. Without a selected row all the commands are off.
void TFormMain::LMDPopupMenu3Popup() {
    const bool riga = ListView2->currentItem() && ListView2->currentItem()->isSelected();
    MNU_stampaRis->setEnabled(riga);
    MNU_correzione->setEnabled(riga);
    MNU_elimina->setEnabled(riga);
    ACT_video->setEnabled(riga && DataB && QFile::exists(DataB->fileVideo));
}

// ---------------------------------------------------------------- list commands

void TFormMain::GraficoExecute(int tipo) {
    const auto r = RecordRiga(ListView1->currentItem());
    if (!r) return;
    InviaA(Destinatario::Grafico, WM_GRAFICO, 0, tipo, *r);
    MostraPagina(PAG_grafico);
    // Kept for ListView1Change, which sends it with the next pilot selected.
    tipoGrafico = tipo;
}

void TFormMain::ACT_tempiPilotaExecute() {
    const auto r = RecordRiga(ListView1->currentItem());
    if (r) MostraPaginaPer(PAG_tempi, *r);
}

void TFormMain::StampaRisultatiExecute() {
    if (const auto r = RecordRiga(ListView2->currentItem())) InviaA(Destinatario::Stampe, WM_STAMPA, 0, 1, *r);
}

void TFormMain::CorrezioneTempiExecute() {
    if (const auto r = RecordRiga(ListView2->currentItem())) MostraCorrezioni(*r);
}

void TFormMain::ACT_videoExecute() {
    MostraPagina(PAG_video);
    InviaA(Destinatario::Video, WM_AGGIORNA, 0, 0);
}

void TFormMain::EliminaExecute() {
    const auto r = RecordRiga(ListView2->currentItem());
    if (!r || !DM_main) return;
    const TDatiMainBatt g = *r;
    try {
        // Looked up before asking, both to name the race in the question and to stop quietly if
        // the run is no longer in the database.
        const auto trovata = DM_main->TrovaProva(g.num, g.prova, g.finale);
        if (!trovata) return;
        // The two-string arg replaces the two lowest placeholders in one pass, so a percent
        // sequence inside the category cannot catch the description; the run number takes the next
        // one.
        const QString domanda = Testo(QStringLiteral("confermaCanc")).arg(trovata->categoria, trovata->descriz).arg(g.prova);
        // Any answer other than mrYes leaves everything untouched.
        if (ShowMessage({domanda, QString(), MsgType::Warning, MsgButtons::YesNo, mrNo, this}) != mrYes) return;
        // The rows of both loops go in one transaction; the video file and the notice follow it.
        DM_main->CancellaProva(g.num, g.prova, g.finale);
    } catch (const db::DbError &e) {
        ShowError(e.message());
        return;
    }
    // Reached only after the rows are deleted: a DbError has already returned, so the video of a
    // run that is still stored is not removed.
    if (DataB) {
        DataB->CancellaVideo(g.num, g.prova, g.finale);
        DataB->AccodaWeb(QStringLiteral("batt"), g.num, g.prova, g.finale, 0, 0, 0);
    }
    CaricaProve(g.num, g.finale);
    CaricaOrari();
}

// ---------------------------------------------------------------- utility section

void TFormMain::ACT_correzioneTempiExecute() { MostraCorrezioni(TDatiMainBatt{}); }

// An empty record stands for no particular race, unlike ACT_tempiPilotaExecute, which passes that
// of the selected row.
void TFormMain::ACT_tempiPilotaGenExecute() { MostraPaginaPer(PAG_tempi, TDatiMainBatt{}); }

void TFormMain::ACT_importaNomiExecute() { MostraPagina(PAG_importaNomi); }

void TFormMain::ACT_controlloFrequenzeExecute() { MostraPagina(PAG_ricFreq); }

// With false, a page already on screen is not sent through PAG_vuoto; its prepara hook still runs.
void TFormMain::ACT_gestioneCircuitiExecute() { MostraPaginaPer(PAG_sinottico, TDatiMainBatt{}, false); }

void TFormMain::ACT_backupExecute() {
    // The utility section goes away only if the switch succeeded; when unsaved changes refuse it,
    // the user keeps the section.
    if (MostraPagina(PAG_backup)) SEC_utility->hide();
}

// ---------------------------------------------------------------- race command

void TFormMain::AttivaGara() {
    // The bare file name of the command, without its directory, is what the running processes are
    // checked for.
    const QString nome = LMDStarter1.NomeFile();
    if (ProcessoAttivo(nome)) {
        ShowMessage({Testo(QStringLiteral("garaAttiva")).arg(nome), QString(), MsgType::Information, MsgButtons::Ok, mrOk, this});
        return;
    }
    // Also false when no command is configured, so that case ends in the same message as a failed
    // start.
    if (!LMDStarter1.Esegui())
        ShowMessage({Testo(QStringLiteral("garaNonAvviata")).arg(LMDStarter1.comando), QString(), MsgType::Error,
                     MsgButtons::Ok, mrOk, this});
}

// ---------------------------------------------------------------- WM_ORARI

void TFormMain::AggiornaGare(int tipo, const TDatiMainBatt *gara) {
    try {
        // False for every node when gara is null, which makes trova() return nullptr without a
        // separate check.
        auto stessa = [gara](QTreeWidgetItem *n) {
            const auto r = RecordNodo(n);
            return gara && r && r->StessaGara(*gara);
        };
        auto trova = [&]() -> QTreeWidgetItem * {
            for (QTreeWidgetItemIterator it(TRV_orari); *it; ++it)
                if (stessa(*it)) return *it;
            return nullptr;
        };
        switch (tipo) {
        case 1:
            if (!gara) break;
            TRV_orariTag = gara->idPilota;
            if (QTreeWidgetItem *n = trova()) {
                if (n->isSelected() && TRV_orari->currentItem() == n) {
                    // Setting the current item again would raise no change for a node already
                    // current and selected, so the list is loaded directly and the tag cleared by
                    // hand.
                    CaricaPiloti(gara->num, gara->finale, gara->idPilota);
                    TRV_orariTag = 0;
                } else {
                    // Clearing the selection runs the change handler, which resets the tag.
                    TRV_orari->clearSelection();
                    TRV_orariTag = gara->idPilota;
                    // The change handler reads the tag set just above and preselects that pilot,
                    // provided the pilots tab is open.
                    TRV_orari->setCurrentItem(n);
                    if (n->parent()) n->parent()->setExpanded(true);
                }
            }
            break;
        case 2:
            ListView1->clear();
            ListView2->clear();
            CaricaOrari();
            break;
        case 3:
            // Pilots of a race that is not selected are not on display, so there is nothing to
            // reload.
            if (QTreeWidgetItem *n = NodoSelezionato(); n && stessa(n)) CaricaPiloti(gara->num, gara->finale);
            break;
        // While nodiGaraValidi_ holds, the key set answers without walking the tree; otherwise
        // trova() scans it. Both tests fail on a null gara, so it is not dereferenced.
        case 4:
            // The nodes of that race, when the tree holds any.
            if (nodiGaraValidi_ ? gara && nodiGara_.contains(ChiaveGara(gara->num, gara->finale)) : trova() != nullptr)
                AggiornaOrariGara(*gara);
            break;
        default:
            break;
        }
    } catch (...) {
    }
    // Sent for every tipo, unknown ones included, and also after an exception swallowed above:
    // listeners cannot take it as proof that the tree was refreshed.
    emit GareAggiornate(tipo);
}

}  // namespace corvane::manager
