// TFormGara: race screen displays and race control (start, stop, test, pause, countdown,
// timers, keyboard).
#include "timing/race/DataB.h"
#include "timing/race/FormGara.h"
#include "timing/race/FormStop.h"
#include "timing/race/RaceTexts.h"

#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "manager/core/db/Helper.h"

#include <QApplication>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QRandomGenerator>
#include <QTextDocumentFragment>

namespace corvane::timing {

namespace {

// Text and colour of a label, touched only when they change (the display runs every 100 ms).
void Imposta(QLabel *l, const QString &testo, const QColor &c) {
    if (l->text() != testo) l->setText(testo);
    // An invalid colour, as from a default QColor(), means "leave the colour alone", so callers
    // that change just the text pass that.
    if (c.isValid() && l->palette().color(QPalette::WindowText) != c) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, c);
        l->setPalette(pal);
    }
}

void Hint(QWidget *w, const QString &h) {
    if (w->toolTip() != h) w->setToolTip(h);
}

// isHidden() reports the widget's own hidden flag, whereas isVisible() would also be false while a
// parent is hidden. The flag equals v exactly when the widget is not yet in the wanted state, so
// setVisible runs only on a change.
void Visibile(QWidget *w, bool v) {
    if (w->isHidden() == v) w->setVisible(v);
}

}  // namespace

// ---------------------------------------------------------------- displays

void TFormGara::MostraTrascorso(TDateTime t) {
    const s_gara &g = core_.Gara();
    // Sets the text colour and mirrors it in the "colore" property, which the test for yellow
    // below reads back instead of comparing palettes.
    auto colora = [](QLabel *l, const QColor &c) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, c);
        l->setPalette(pal);
        l->setProperty("colore", c);
    };
    // A pause shows on the remaining-time label, which turns aqua with its own hint. On the first
    // call after the pause "colore" still holds aqua, so yellow and the normal hint come back once
    // and later calls skip the work. A label not yet coloured has no valid "colore" and gets
    // yellow the same way.
    if (g.pausa) {
        colora(LAB_resta, colori::acqua);
        Hint(LAB_resta, TG(QStringLiteral("IDS_31")));
    } else if (LAB_resta->property("colore").value<QColor>() != colori::giallo) {
        colora(LAB_resta, colori::giallo);
        Hint(LAB_resta, TG(QStringLiteral("IDS_30")));
    }
    Imposta(LAB_trascorso, TestoTrascorso(t), QColor());
}

void TFormGara::MostraResta(int giri, int fatti, TDateTime resta) {
    Imposta(LAB_resta, TestoResta(giri, fatti, resta, core_.Gara().inCorso), QColor());
}

// One clock refresh of a running race, called from TIM_visTimer. The remaining time is computed
// once and feeds the label, the race stream, the announcements and the light, so they agree within
// a tick.
void TFormGara::AggiornaTempi() {
    s_gara &g = core_.Gara();
    const TDateTime pausa = core_.TempoPausa();
    MostraTrascorso(g.trascorso);
    const TDateTime resta = TempoResta(g, pausa, peers_.soloDisplay);
    MostraResta(g.giriGara, g.laps, resta);
    // The stream gets a state only when the elapsed time has moved since the last one sent.
    // IMG_startClick sets ultimoTrascorso back to 0 for each new race.
    if (g.trascorso != ultimoTrascorso) {
        if (peers_.InviaStatoGara) peers_.InviaStatoGara(resta, g.trascorso);
        ultimoTrascorso = g.trascorso;
    }
    // With giriGara at 0 the race has no lap count and runs on time, so the remaining time is
    // announced; a race over a number of laps skips this.
    if (g.giriGara == 0) control_.Annuncia(resta);
    PRB_gara->Imposta(PRB_gara->massimo, ValoreProgresso(g, pausa), colori::lime, colori::verde, QString(),
                      colori::bianco);
    // The vertical bar copies range and position from PRB_gara, so it has to come after that bar's
    // update.
    AbVBar1->Imposta(PRB_gara->massimo, PRB_gara->posizione);
    const int luce = LuceCorsa(g, pausa, resta);
    // 0 from LuceCorsa means no change here. Passing it on to Semaforo would turn the light off
    // instead.
    if (luce != 0) Semaforo(luce);
}

// Lights are 1 green, 2 yellow and 3 red; any other value, such as 7, becomes 0, which is dark.
// luce_ starts at -1, which matches none of them, so the first call paints even when it asks for
// dark.
void TFormGara::Semaforo(int luce) {
    if (luce < 1 || luce > 3) luce = 0;
    if (luce == luce_) return;
    luce_ = luce;
    static const char *const stili[4] = {"background:#303030; border:2px solid #101010; border-radius:14px;",
                                         "background:#00FF00; border:2px solid #005000; border-radius:14px;",
                                         "background:#FFFF00; border:2px solid #505000; border-radius:14px;",
                                         "background:#FF0000; border:2px solid #500000; border-radius:14px;"};
    for (QLabel *l : IMG_semaforo) {
        l->setStyleSheet(QString::fromLatin1(stili[luce]));
        l->setProperty("luce", luce);
    }
}

void TFormGara::MostraParametri() {
    const s_gara &g = core_.Gara();
    const Parametri p = CalcolaParametri(g, core_.Impo());
    Imposta(LAB_minimo, p.minimo, QColor());
    Imposta(LAB_durata, p.durata, p.durataColore);
    // At least 1, so the bar's range is not zero. Just the field is written here; AggiornaTempi
    // reads it back as the maximum on its next update.
    PRB_gara->massimo = std::max(1, p.progressoMax);
    // Shows the whole race length as still to run, with no laps done. During a race the next
    // AggiornaTempi replaces it with the real remainder.
    MostraResta(g.giriGara, 0, g.tempoGara);
    Imposta(LAB_partenza, p.partenza, QColor());
    LAB_partenza->setToolTip(p.partenzaHint);
    Imposta(LAB_tit[6], p.titoloBest, p.titoloBestColore);
}

// Switches between three states: race, test and idle. If both flags are set the race wins, since
// the test's stop button also requires inCorso to be false.
void TFormGara::AbilitaComandi(bool inCorso, bool test) {
    const s_impo &imp = core_.Impo();
    if (inCorso || test) {
        for (QAction *a : {ACT_batteria, ACT_imposta, ACT_stampa, ACT_correzioni, ACT_verifica, ACT_recuperoGiri})
            a->setEnabled(false);
        IMG_start->hide();
        IMG_startOff->hide();
        IMG_stop->setVisible(inCorso);
        PRB_gara->setVisible(inCorso);
        IMG_stopTest->setVisible(test && !inCorso);
        return;
    }
    ACT_recuperoGiri->setEnabled(imp.tipoTransponder == 4);
    ACT_verifica->setEnabled(imp.tipoTransponder != 0);  // a test needs a decoder
    ACT_batteria->setEnabled(true);
    ACT_imposta->setEnabled(true);
    ACT_log->setEnabled(imp.tipoTransponder != 0);
    IMG_stop->hide();
    IMG_stopTest->hide();
    IMG_start->hide();
    // Tag 1 on IMG_start means armed: TIM_statoTimer shows the picture and the countdown may start
    // the race. Going idle disarms it, so a caller that wants the start available must set the tag
    // after this call, as IMG_stopTestClick does.
    IMG_start->tag = 0;
    PRB_gara->hide();
}

// Shows a message, or with an empty text takes one away. The tag tells whose message is on the
// label, so that one source does not clear the warning of another.
void TFormGara::MostraErrore(const QString &testo, const QString &hint, int tag) {
    if (!testo.isEmpty()) {
        LAB_errore->setText(QStringLiteral("<FONT color=\"#FF0000\"><B>ERROR!</B></FONT><BR><FONT color=\"#FFFF00\">") +
                            testo + QStringLiteral("</FONT>"));
        LAB_errore->setToolTip(hint);
        LAB_errore->setProperty("tag", tag);
        // "ERROR!" and the warning each on one line; the lines after the warning wrap
        QFont grassetto = LAB_errore->font();
        grassetto.setBold(true);
        // The first line is measured as plain text, because markup in it would otherwise count
        // towards the width.
        const QString avviso = QTextDocumentFragment::fromHtml(testo.section(QStringLiteral("<BR>"), 0, 0)).toPlainText();
        const int larga = std::max(QFontMetrics(grassetto).horizontalAdvance(QStringLiteral("ERROR!")),
                                   LAB_errore->fontMetrics().horizontalAdvance(avviso)) +
                          2 * LAB_errore->margin() + 4;
        // wide enough that the lines stay within the height of the clocks, so that the header
        // takes no room from the rows
        const int alto = LAB_trascorso->sizeHint().height() + LAB_resta->sizeHint().height();
        const int massima = std::max(larga, 320);
        LAB_errore->setMinimumWidth(0);  // the label measures within its own limits
        LAB_errore->setMaximumWidth(QWIDGETSIZE_MAX);
        // Widens in steps of 8 until the text fits the height of the two clocks or the limit is
        // reached. With larga 315 the limit is 320: if 315 is too narrow, w becomes 323 and the
        // minimum width is cut back to 320. With larga 350 the limit is also 350 and the loop does
        // not run.
        int w = larga;
        while (w < massima && LAB_errore->heightForWidth(w) > alto) w += 8;
        LAB_errore->setMinimumWidth(std::min(w, massima));
        LAB_errore->setMaximumWidth(massima);
        LAB_errore->show();
        return;
    }
    // Tag 0 clears whatever is shown; any other tag clears just the message that was set with it.
    if (tag == 0 || LAB_errore->property("tag").toInt() == tag) {
        LAB_errore->hide();
        LAB_errore->clear();
        LAB_errore->setProperty("tag", 0);
    }
}

void TFormGara::AggiornaStato() {
    const s_impo &imp = core_.Impo();
    MostraParametri();
    IMG_auto->setText(imp.tipoTransponder != 0 ? QStringLiteral("TRANSP") : QStringLiteral("MAN"));
    IMG_auto->setProperty("transponder", imp.tipoTransponder != 0);
    IMG_audio->setVisible(imp.suoni);
    ACT_log->setEnabled(imp.tipoTransponder != 0);
    // During a race or test AbilitaComandi has switched this command off, so a settings refresh
    // must not turn it back on.
    if (!core_.Gara().inCorso && !core_.Gara().inTest) ACT_verifica->setEnabled(imp.tipoTransponder != 0);
    ACT_video->setEnabled(imp.video);
    IMG_start->setToolTip(TG(imp.countdownStart ? QStringLiteral("IDS_32") : QStringLiteral("IDS_32A")));
    // The display program has no decoder of its own, so it is spared the warning about a missing
    // or inactive one.
    if (!peers_.soloDisplay && (!Decoder() || !Decoder()->Attivo())) {
        MessageRequest r;
        r.text = TG(QStringLiteral("errSer"));
        r.caption = TG(QStringLiteral("attenzione"));
        r.type = MsgType::Warning;
        r.parent = this;
        ShowMessage(r);
    }
    BUT_void->setFocus();
}

void TFormGara::MostraTitolo() {
    setWindowTitle(CurrentProfile().title + (peers_.loop2 ? QStringLiteral(" - Loop2") : QString()));
}

void TFormGara::MostraBandiera(int slot, int riga) {
    if (!core_.Impo().flagNaz) return;
    s_piloti &p = core_.Gara().piloti[slot];
    Riga &r = righe[riga];
    // The row's picture is replaced only if it is dark, belongs to another slot or is missing. The
    // check for a null pixmap matters for slot 0: on a row without a "slot" property toInt() also
    // gives 0 and would look like a match.
    if (r.ImgNaz->property("scura").toBool() || r.ImgNaz->property("slot").toInt() != slot || r.ImgNaz->pixmap().isNull()) {
        r.ImgNaz->setPixmap(QPixmap::fromImage(p.bandiera));
        r.ImgNaz->setProperty("scura", false);
        r.ImgNaz->setProperty("slot", slot);
    }
    p.bandieraScura = false;
}

void TFormGara::CancellaBandiera(int riga) {
    QImage b(24, 24, QImage::Format_ARGB32);
    b.fill(Qt::transparent);  // black drawn transparent
    righe[riga].ImgNaz->setPixmap(QPixmap::fromImage(b));
    righe[riga].ImgNaz->setProperty("scura", false);
    // -1 matches no slot, so the next MostraBandiera on this row sets its picture again.
    righe[riga].ImgNaz->setProperty("slot", -1);
}

void TFormGara::ScurisciBandiera(int slot, int riga) {
    if (!core_.Impo().flagNaz) return;
    s_piloti &p = core_.Gara().piloti[slot];
    if (p.bandieraScura && righe[riga].ImgNaz->property("scura").toBool()) return;
    righe[riga].ImgNaz->setPixmap(QPixmap::fromImage(Scurisci(p.bandiera)));
    // This mark makes MostraBandiera put the bright picture back when the driver is no longer
    // shown dark.
    righe[riga].ImgNaz->setProperty("scura", true);
    righe[riga].ImgNaz->setProperty("slot", slot);
    p.bandieraScura = true;
}

// Draws the table row of one driver from what CalcolaPosizione returns. Slots are fixed per driver
// while rows follow the order shown, so the row is looked up on every call. Slots outside the
// table are ignored.
void TFormGara::MostraPosizione(int slot, bool header, bool libere) {
    if (slot < 0 || slot >= kSlotPiloti) return;
    const s_gara &g = core_.Gara();
    const TitoliColonne t =
        CalcolaTitoli(g, core_.Impo(), modi.ordineNumeri, header, LAB_tit[0]->text(), LAB_tit[1]->text());
    if (t.cambia) {
        Imposta(LAB_tit[0], t.tit1, colori::nero);
        Imposta(LAB_tit[1], t.tit2, colori::nero);
    }
    // The label gets its own text back, so just the colour of the position column's title changes.
    if (!header) Imposta(modi.ordineNumeri ? LAB_tit[1] : LAB_tit[0], (modi.ordineNumeri ? LAB_tit[1] : LAB_tit[0])->text(), t.colPos);
    const int riga = RigaDiSlot(g, slot, modi.ordineNumeri);
    Riga &r = righe[riga];
    const VistaPosizione v =
        CalcolaPosizione(g, core_.Impo(), slot, header, libere, modi, core_.TempoMs(), TG(QStringLiteral("IDS_115")));
    // The controls carry the slot they now show, because the row index alone does not identify the
    // driver once the order changes.
    for (QLabel *l : r.l) l->setProperty("slot", slot);
    r.ImgAlarm->setProperty("slot", slot);
    // MostraGiro reads this property to see whether the row has already been drawn as slow.
    r.shape->setProperty("lento", v.lentoScaduto);
    Imposta(r.l[0], v.numero, v.cNumero);
    // An unused slot blanks its row, number included, and returns before the lap and time cells
    // are computed into it. The track view is still told about the row.
    if (v.vuota) {
        for (QLabel *l : r.l) {
            Imposta(l, QString(), QColor());
            Hint(l, QString());
        }
        CancellaBandiera(riga);
        Visibile(r.ImgAlarm, false);
        if (peers_.AggiornaPilota) peers_.AggiornaPilota(riga, false);
        return;
    }
    Imposta(r.l[1], v.nome, v.cNome);
    Hint(r.l[1], v.nomeHint);
    Hint(r.l[4], v.giroHint);
    Imposta(r.l[7], v.naz, v.cNaz);
    // With just the heading wanted, name, nation and flag are drawn and the lap and time cells
    // keep what they had.
    if (v.soloTestata) {
        MostraBandiera(slot, riga);
        if (peers_.AggiornaPilota) peers_.AggiornaPilota(riga, false);
        return;
    }
    Imposta(r.l[2], v.giri, v.cGiri);
    // Without a change the total is not written, so the cell keeps its last value.
    if (v.totaleCambia) Imposta(r.l[3], v.totale, v.cTotale);
    // One row at a time holds the red best lap. If it was on row 3 and row 0 now takes it, row 3
    // goes back to lime and bestRossoRiga_ becomes 0. -1 means no row has it yet, as after a
    // start.
    if (v.bestRosso && bestRossoRiga_ != riga && bestRossoRiga_ >= 0) {
        QPalette pal = righe[bestRossoRiga_].l[5]->palette();
        pal.setColor(QPalette::WindowText, colori::lime);
        righe[bestRossoRiga_].l[5]->setPalette(pal);
    }
    if (v.bestRosso) bestRossoRiga_ = riga;
    Imposta(r.l[5], v.best, v.cBest);
    Imposta(r.l[4], v.giro, v.cGiro);
    Imposta(r.l[6], v.distacco, v.cDistacco);
    if (v.bandiera == StatoBandiera::Scura)
        ScurisciBandiera(slot, riga);
    else
        MostraBandiera(slot, riga);
    Visibile(r.ImgAlarm, v.allarme);
    if (peers_.AggiornaPilota) peers_.AggiornaPilota(riga, false);
}

void TFormGara::MostraPosizioni(bool header) {
    for (int i = 0; i < kSlotPiloti; ++i) MostraPosizione(i, header, false);
}

// Draws the moving part of a driver's row: info bar, countdown digit, best-lap star and signal
// gauges. TIM_visTimer calls it for each slot through MostraGiri, while the slower cells are left
// to MostraPosizione.
void TFormGara::MostraGiro(int slot) {
    if (slot < 0 || slot >= kSlotPiloti) return;
    s_gara &g = core_.Gara();
    const VistaGiro v = CalcolaGiro(g, core_.Impo(), slot, core_.TempoMs(), modi.modoSegnale, peers_.soloDisplay);
    const int riga = RigaDiSlot(g, slot, modi.ordineNumeri);
    Riga &r = righe[riga];
    if (v.vuota) {
        // Keeps range and colours but sets the position to 0, which matters beyond the looks:
        // TIM_visTimer goes on running as long as some bar is not at zero.
        r.fill->Imposta(r.fill->massimo, 0, r.fill->da, r.fill->a, QString(), r.fill->testoColore);
        Visibile(r.g1, false);
        Visibile(r.g2, false);
        Visibile(r.imgBest, false);
        Visibile(r.conto, false);
        return;
    }
    r.fill->tag = v.stato;
    r.fill->Imposta(v.massimo, v.posizione, v.barDa, v.barA, v.testo, v.testoColore);
    // slow for 30 s: the whole row greys as the position row draws it
    if (v.grigio && !r.shape->property("lento").toBool()) MostraPosizione(slot, false, false);
    Visibile(r.conto, v.contoVisibile);
    if (v.contoVisibile) Imposta(r.conto, v.conto, QColor());
    // Icon 2 is the filled star, which one driver holds at a time. When it passes from slot 4 to
    // slot 9, the star of slot 4 is hidden on the row where that driver now stands, and
    // fastPilotaPrec then takes over the current fastPilota.
    if (v.iconaBest == 2) {
        if (g.fastPilotaPrec >= 0 && g.fastPilotaPrec != slot && g.fastPilotaPrec < kSlotPiloti)
            Visibile(righe[RigaDiSlot(g, g.fastPilotaPrec, modi.ordineNumeri)].imgBest, false);
        g.fastPilotaPrec = g.fastPilota;
    }
    if (v.iconaBest != 0) {
        const QString s = v.iconaBest == 2 ? QStringLiteral("\u2605") : QStringLiteral("\u2606");
        Imposta(r.imgBest, s, v.iconaBest == 2 ? colori::fucsia : colori::lime);
    }
    Visibile(r.imgBest, v.iconaBest != 0);
    Visibile(r.g1, v.gauge);
    Visibile(r.g2, v.gauge);
    if (v.gauge) {
        r.g1->Imposta(v.g1Valore, v.g1Colore, v.g1Testo, v.g1Pieno);
        r.g2->Imposta(v.g2Valore, v.g2Colore, v.g2Testo, v.g1Pieno);
        Hint(r.g1, v.g1Hint);
        Hint(r.g2, v.g2Hint);
    }
    // A driver who has finished is no longer moved on the track view.
    if (peers_.PosizionaPilota && !g.piloti[slot].arrivato) peers_.PosizionaPilota(slot, v.msGiro, false);
}

void TFormGara::MostraGiri() {
    for (int i = 0; i < kSlotPiloti; ++i) MostraGiro(i);
}

// The test's counterpart of MostraGiri: drivers stand in start order and the bars show decoder
// passings instead of laps in a race.
void TFormGara::MostraTest() {
    const s_gara &g = core_.Gara();
    MostraTrascorso(g.trascorso);
    const uint32_t adesso = core_.TempoMs();
    // Start order counts from 1 and rows from 0, so ordPartenza 3 gives row 2. A value outside 1
    // to 20 falls back to the slot's own index.
    auto rigaTest = [&](int i) {
        const int o = g.piloti[i].ordPartenza;
        return o >= 1 && o <= kSlotPiloti ? o - 1 : i;
    };
    // Rows taken by drivers are collected first, because an empty slot can map to the same row. If
    // the driver in slot 7 starts first he is on row 0, and an empty slot 0 without a start order
    // also maps to row 0; without this pass one would wipe the other's bar.
    std::array<bool, kSlotPiloti> occupata{};
    for (int i = 0; i < kSlotPiloti; ++i)
        if (g.piloti[i].Usato()) occupata[rigaTest(i)] = true;
    for (int i = 0; i < kSlotPiloti; ++i) {
        const int riga = rigaTest(i);
        Riga &r = righe[riga];
        const VistaTest v = CalcolaTest(g, core_.Impo(), i, adesso, modi.modoSegnale, peers_.soloDisplay);
        if (v.vuota) {
            // an empty slot shows an empty bar, unless a driver's row is there
            if (!occupata[riga]) r.fill->Imposta(5000, 0, colori::lime, colori::verde, QString(), colori::bianco);
            continue;
        }
        Imposta(r.l[1], r.l[1]->text(), v.cNome);
        // An empty text leaves the cell as it is, so the last count stays visible.
        if (!v.giri.isEmpty()) Imposta(r.l[2], v.giri, QColor());
        r.fill->Imposta(5000, v.posizione, colori::lime, colori::verde, v.testo, colori::bianco);
        Visibile(r.g1, v.segnale.gauge);
        Visibile(r.g2, v.segnale.gauge);
        if (v.segnale.gauge) {
            r.g1->Imposta(v.segnale.g1Valore, v.segnale.g1Colore, v.segnale.g1Testo, v.segnale.g1Pieno);
            r.g2->Imposta(v.segnale.g2Valore, v.segnale.g2Colore, v.segnale.g2Testo, v.segnale.g1Pieno);
            Hint(r.g1, v.segnale.g1Hint);
            Hint(r.g2, v.segnale.g2Hint);
        }
    }
}

void TFormGara::ControllaLenti() {
    // The sound is handed over as a callback, so ControlloLenti decides when a slow driver is
    // signalled without knowing this window.
    lenti_.Controlla(core_.Gara(), core_.TempoPausa(), [this](int tipo) { SuonaInterno(tipo); });
}

// ---------------------------------------------------------------- race control

void TFormGara::IMG_startClick() {
    s_gara &g = core_.Gara();
    const s_impo &imp = core_.Impo();
    // While the start sequence is playing, a click does not start the race early. The automatic
    // start still gets through, because TIM_playDownTimer stops TIM_playDown before TIM_autoStart
    // can fire.
    if (TIM_playDown->isActive() && imp.countdownStart) return;
    TIM_playDown->stop();
    IMG_start->setCursor(Qt::PointingHandCursor);
    APB_countdown->hide();
    IMG_start->tag = 0;
    // The decoder starts first because its start time becomes that of the race state; without a
    // decoder the value is 0.
    const int64_t tStart = Decoder() ? Decoder()->AvviaGara() : 0;
    core_.AvviaStatoGara(tStart);
    // What the last race left behind is dropped here: the slow-driver checks, the row with the red
    // best lap and the last elapsed time sent.
    lenti_.Azzera();
    bestRossoRiga_ = -1;
    ultimoTrascorso = 0;
    suoni_.SuonaStart();
    Semaforo(1);
    AbilitaComandi(true, false);
    if (peers_.InviaStatoGara) peers_.InviaStatoGara(TempoResta(g, 0, peers_.soloDisplay), 0);
    MostraPosizioni(false);
    // TIM_visTimer re-arms itself from then on, so this one start keeps the display going for the
    // whole race.
    TIM_vis->start();
    TIM_down->stop();
    PFL_timDown->Imposta(PFL_timDown->massimo, 0, colori::marrone, colori::marrone, PFL_timDown->testo,
                         PFL_timDown->testoColore);
    // Zero also keeps TIM_statoTimer from writing the difference again, so the label cleared next
    // stays empty.
    g.orarioPrevisto = 0;
    LAB_oraDiff->clear();
    ACT_ripetiGara->setEnabled(false);
    if (peers_.AvviaVideo) peers_.AvviaVideo();
}

// With operatore true the stop must be confirmed and No is the default answer; a call from the
// program passes false and stops at once.
void TFormGara::IMG_stopClick(bool operatore) {
    if (operatore) {
        MessageRequest r;
        r.caption = TG(QStringLiteral("attenzione"));
        r.text = TG(QStringLiteral("confchiudi"));
        r.type = MsgType::Warning;
        r.buttons = MsgButtons::YesNo;
        r.defaultButton = mrNo;
        r.parent = this;
        if (ShowMessage(r) != mrYes) return;
    }
    TIM_callStarting->stop();
    // The race is marked as over first, so FermaTutti and FineGara both run with inCorso already
    // false.
    core_.Gara().inCorso = false;
    control_.FermaTutti();
    FineGara();
}

void TFormGara::ACT_verificaExecute() {
    if (core_.Impo().tipoTransponder == 0) return;
    MostraResta(0, 0, 0);
    // MostraTest writes a lap cell only when it has a text for it, so old counts would otherwise
    // stay on the rows of drivers not yet detected.
    for (Riga &r : righe) r.l[2]->clear();
    if (Decoder()) Decoder()->AvviaGara();
    AbilitaComandi(false, true);
    IMG_stopTest->show();
    // TIM_visTimer chooses the test display by this flag and, outside a race, re-arms because of
    // it. It is set before control returns to the event loop and the first tick can come.
    core_.Gara().inTest = true;
    TIM_vis->start();
    if (peers_.InviaStatoGara) peers_.InviaStatoGara(0, 0);
}

void TFormGara::IMG_stopTestClick(bool operatore) {
    s_gara &g = core_.Gara();
    // The display timer stops before the data is wiped, and with inTest false it is not re-armed
    // for the test.
    TIM_vis->stop();
    g.inTest = false;
    if (Decoder()) Decoder()->FermaGara();
    MostraTrascorso(0);
    for (int i = 0; i < kSlotPiloti; ++i) {
        s_piloti &p = g.piloti[i];
        // Passings, laps and transponder readings of the test are wiped so that they do not carry
        // over into the race.
        p.tickPassaggio = 0;
        p.giri = 0;
        p.hits = p.strength = 0;
        p.trVolt = p.trTemp = 0;
        p.trCarId = 0;
        p.bitStato = false;
        // Same mapping as in MostraTest, so the rows cleaned are the ones the test drew on.
        const int riga = p.ordPartenza >= 1 && p.ordPartenza <= kSlotPiloti ? p.ordPartenza - 1 : i;
        Riga &r = righe[riga];
        if (p.Usato()) r.l[2]->setText(QStringLiteral("-"));
        Imposta(r.l[1], r.l[1]->text(), colori::bianco);
        r.fill->Imposta(r.fill->massimo, 0, colori::lime, colori::verde, QString(), colori::bianco);
        r.g1->hide();
        r.g2->hide();
    }
    if (peers_.PulisciLog) peers_.PulisciLog();
    MostraParametri();
    AbilitaComandi(false, false);
    IMG_stopTest->hide();
    IMG_startOff->hide();
    ACT_verifica->setEnabled(core_.Impo().tipoTransponder != 0);
    IMG_start->show();
    // Arms the start. It has to follow AbilitaComandi, which hides the picture and sets the tag to
    // 0.
    IMG_start->tag = 1;
    if (peers_.InviaStatoGara) peers_.InviaStatoGara(0, 0);
    // When the countdown ends the test it passes false, and no message comes up.
    if (operatore) ShowInfo(TG(QStringLiteral("stoptest")));
}

void TFormGara::BTN_pausaClick(bool premuto) {
    if (premuto) {
        bool ok = control_.PausaPossibile();
        // With motonautica set, the pause begins without a question; otherwise it must be
        // confirmed, with No as default.
        if (ok && !core_.Impo().motonautica) {
            MessageRequest r;
            r.text = TG(QStringLiteral("IDS_4"));
            r.type = MsgType::Warning;
            r.buttons = MsgButtons::YesNo;
            r.defaultButton = mrNo;
            r.parent = this;
            ok = ShowMessage(r) == mrYes;
        }
        if (ok)
            control_.IniziaPausa();
        else
            BTN_pausa->setChecked(false);
        return;
    }
    control_.FinePausa();
}

void TFormGara::CountDownRete() {
    // Whether the countdown is running is read from the timer itself, so callers start or stop
    // TIM_down before calling this.
    if (peers_.InviaCountDown) peers_.InviaCountDown(control_.secondiAlVia, core_.Impo().autoStart, TIM_down->isActive());
}

// Restarts the countdown from the full preset, whatever was left of it. A running race blocks it.
void TFormGara::PFL_timDownDblClick(bool ctrl) {
    s_gara &g = core_.Gara();
    const s_impo &imp = core_.Impo();
    if (g.inCorso) return;
    control_.secondiAlVia = control_.secondiPreset;
    PFL_timDown->Imposta(control_.secondiPreset, control_.secondiPreset, colori::nero, QColor(90, 90, 90),
                         TestoConto(control_.secondiAlVia), colori::bianco);
    TIM_down->start();
    CountDownRete();
    // The decoder test can run alongside the countdown; TIM_downTimer ends it when TickDown asks
    // for that.
    if (imp.autoTestTimer && ACT_verifica->isEnabled() && !g.inTest) ACT_verificaExecute();
    // Event 3 is the track-open sound. It needs a loaded heat, and Ctrl leaves it out.
    if (g.battCaricata && !ctrl) SuonaEvento(3);
}

// Pauses or resumes the countdown. secondiAlVia is not touched, so it goes on from the second
// where it stopped; at zero or below there is nothing to resume.
void TFormGara::PFL_timDownClick() {
    if (core_.Gara().inCorso || control_.secondiAlVia <= 0) return;
    if (TIM_down->isActive()) {
        TIM_down->stop();
        PFL_timDown->Imposta(control_.secondiPreset, 0, colori::marrone, colori::marrone, PFL_timDown->testo, colori::bianco);
    } else {
        TIM_down->start();
        PFL_timDown->Imposta(control_.secondiPreset, control_.secondiAlVia, colori::nero, QColor(90, 90, 90),
                             PFL_timDown->testo, colori::bianco);
    }
    CountDownRete();
}

void TFormGara::PFL_timDownMouseUp() {
    QString t = QString::number(control_.secondiPreset);
    if (!InputQuery(QStringLiteral("Timer"), TG(QStringLiteral("timer")), t, this)) return;
    bool num = false;
    const int v = t.trimmed().toInt(&num);
    // Spaces around the number are accepted, but text that is not a whole number, such as "abc",
    // gives 180. The new preset is stored for later sessions and does not alter a countdown under
    // way, which keeps its secondiAlVia until the next double click.
    control_.secondiPreset = num ? v : 180;
    PFL_timDown->massimo = std::max(1, control_.secondiPreset);
    PFL_timDown->update();
    RegKey::Program().WriteInteger(QStringLiteral("timStart"), control_.secondiPreset);
}

void TFormGara::TIM_downTimer() {
    // Read before the step is carried out, because ending the test further down sets the tag to 1.
    const bool armato = IMG_start->tag == 1;
    const PassoConto p = control_.TickDown(armato);
    PFL_timDown->Imposta(PFL_timDown->massimo, p.vista.valore, PFL_timDown->da, PFL_timDown->a, p.vista.testo,
                         p.vista.testoColore);
    if (p.fermaTimer) TIM_down->stop();
    // If one step asks for both, the test ends before the race starts. The other way round, the
    // end of the test would wipe the laps and passing times of the new race.
    if (p.fineTest && core_.Gara().inTest) IMG_stopTestClick(false);
    if (p.avviaGara) IMG_startClick();
    CountDownRete();
}

void TFormGara::IMG_startRightClick() {
    // A second right click during the sequence calls it off.
    if (TIM_playDown->isActive()) {
        TIM_playDown->stop();
        IMG_start->setCursor(Qt::PointingHandCursor);
        APB_countdown->hide();
        return;
    }
    // Green announces a real start, which needs both the setting and an armed start; otherwise the
    // bar is yellow.
    const bool verde = core_.Impo().countdownStart && IMG_start->tag == 1;
    APB_countdown->Imposta(10000, 10000, verde ? colori::lime : colori::giallo, verde ? colori::verde : colori::oliva,
                           QString(), colori::nero);
    APB_countdown->show();
    TIM_countdown->start();
    AvviaPlayDown();
}

void TFormGara::AvviaPlayDown() {
    // Marks the next tick as the first of the sequence. TIM_playDownTimer is then called directly,
    // so the sequence begins at once instead of after one interval.
    tagPlayDown = 1;
    TIM_playDown->start();
    TIM_playDownTimer();
}

void TFormGara::TIM_countdownTimer() {
    // The bar loses one timer interval per tick, so its 10000 units run down as milliseconds. With
    // an interval of 100 it falls to 200 in 98 ticks and the 99th hides it and stops the timer.
    const int passo = TIM_countdown->interval();
    if (!APB_countdown->isHidden() && APB_countdown->posizione > 2 * passo) {
        APB_countdown->Imposta(APB_countdown->massimo, APB_countdown->posizione - passo, APB_countdown->da,
                               APB_countdown->a, QString(), APB_countdown->testoColore);
        return;
    }
    APB_countdown->hide();
    TIM_countdown->stop();
}

void TFormGara::TIM_playDownTimer() {
    const bool primo = tagPlayDown == 1;
    tagPlayDown = 0;
    // A positive result is the delay in milliseconds before the automatic start, a negative one
    // just ends the sequence and 0 lets it go on. The random source yields 0 to 10.
    const int r = control_.TickPlayDown(primo, IMG_start->tag == 1,
                                        [] { return static_cast<int>(QRandomGenerator::global()->bounded(11)); });
    if (r > 0) {
        TIM_autoStart->setInterval(r);
        TIM_autoStart->start();
    }
    if (r != 0) TIM_playDown->stop();
    // Evaluated after the possible stop above, so the wait cursor goes away with the sequence.
    IMG_start->setCursor(TIM_playDown->isActive() && core_.Impo().countdownStart ? Qt::WaitCursor : Qt::PointingHandCursor);
}

void TFormGara::TIM_autoStartTimer() {
    // Stopped first so that it fires once per sequence.
    TIM_autoStart->stop();
    IMG_startClick();
}

void TFormGara::TIM_callStartingTimer() {
    // tagCallStarting is 1 for the first call, 0 while the calls go on and -1 once they have
    // ended.
    const bool primo = tagCallStarting == 1;
    tagCallStarting = 0;
    if (!control_.TickCallStarting(primo)) {
        TIM_callStarting->stop();
        tagCallStarting = -1;
    }
}

void TFormGara::TIM_suoniTimer() { control_.TickSuoni(); }

void TFormGara::TIM_backupTimer() {
    TIM_backup->stop();
    const s_gara &g = core_.Gara();
    if (peers_.InviaBackup) peers_.InviaBackup(g.batteria, g.manche, g.finale);
}

void TFormGara::TIM_visTimer() {
    // The timer is stopped during the redraw and started again at the end, so the interval counts
    // from a finished redraw.
    TIM_vis->stop();
    s_gara &g = core_.Gara();
    const s_impo &imp = core_.Impo();
    // An exception while drawing is swallowed so that the re-arming below is still reached;
    // otherwise one failed redraw would freeze the display.
    try {
        if (g.inTest) {
            MostraTest();
        } else {
            // Once the race is over the clocks keep their final values, while the rows go on being
            // drawn.
            if (!g.fineGara) {
                AggiornaTempi();
                ControllaLenti();
            }
            MostraGiri();
        }
        const uint32_t adesso = core_.TempoMs();
        if (g.tickBlocco != 0 && TickDiff(adesso, static_cast<uint32_t>(g.tickBlocco)) < static_cast<uint32_t>(imp.hideDecoder) * 1000u) {
            // The seconds left of the decoder block are rounded up: with hideDecoder 5 and 1200 ms
            // gone, 3800 ms remain and (3800 + 999) / 1000 shows 4.
            const uint32_t resto = static_cast<uint32_t>(imp.hideDecoder) * 1000u - TickDiff(adesso, static_cast<uint32_t>(g.tickBlocco));
            Imposta(LAB_bloccoDecoder, QStringLiteral("%1 sec.").arg((resto + 999) / 1000), QColor());
        } else if (!LAB_bloccoDecoder->text().isEmpty()) {
            LAB_bloccoDecoder->clear();
        }
    } catch (...) {
    }
    // After the end the timer keeps running until every bar is back at zero, so none stays half
    // full.
    bool valore = false;
    for (const Riga &r : righe)
        if (r.fill->posizione != 0) valore = true;
    if (((g.inCorso || g.inTest) && !g.fineGara) || valore) TIM_vis->start();
}

void TFormGara::TIM_statoTimer() {
    if (Decoder()) {
        // The start picture shows only while the program is in front and the start is armed. As
        // FormKeyDown tests whether it is hidden, this also decides whether Space can start a
        // race. The offscreen platform counts as in front.
        const bool attiva = QGuiApplication::applicationState() == Qt::ApplicationActive ||
                            QGuiApplication::platformName() == QLatin1String("offscreen");
        IMG_start->setVisible(attiva && IMG_start->tag == 1);
    }
    const s_gara &g = core_.Gara();
    const VistaOraDiff d = CalcolaOraDiff(g.orarioPrevisto, Now());
    if (g.orarioPrevisto != 0) Imposta(LAB_oraDiff, d.testo, d.colore);
}

bool TFormGara::FormKeyDown(int key, Qt::KeyboardModifiers mods) {
    s_gara &g = core_.Gara();
    if (g.inCorso) {
        const bool mod = mods & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
        if (const auto slot = RaceControl::SlotDaTasto(key, mod)) {
            // A digit for an empty slot records nothing but still counts as consumed.
            if (*slot >= 0 && *slot < kSlotPiloti && g.piloti[*slot].Usato()) {
                const TDatiPassaggio d = control_.PassaggioTastiera(*slot, core_.TempoMs());
                // A keyboard passing travels as the same WM_DECODER message type as a decoder
                // event, so it enters through WndProc instead of changing the race here.
                SendMessage(this, WM_DECODER, kDecPassaggio, 0, d);
            }
            return true;
        }
    }
    // Comes after the digit keys and requires the start picture to be showing, which
    // AbilitaComandi hides during a race or test.
    if (key == Qt::Key_Space && !IMG_start->isHidden() && !g.inTest) {
        BUT_void->setFocus();
        IMG_startClick();
        return true;
    }
    if (key == Qt::Key_Escape && !IMG_stopTest->isHidden()) {
        IMG_stopTestClick(true);
        return true;
    }
    return false;
}

void TFormGara::AudioDialog(int scelta) {
    if (scelta == 0) SuonaEvento(3);
    if (scelta == 1) SuonaEvento(4);
    if (scelta == 2) ChiamaOrdine();
}

}  // namespace corvane::timing
