#include "display/FormGaraNET.h"

#include "platform/Registry.h"
#include "timing/race/ImpostaDati.h"
#include "timing/race/RaceTexts.h"

#include <QApplication>
#include <QEvent>

namespace corvane::display {

using namespace corvane::timing;

namespace {

const QString kVerde = QStringLiteral("#008000");
const QString kGiallo = QStringLiteral("#FFFF00");
const QString kLime = QStringLiteral("#00FF00");

// The display's own texts of the race window's table (the column title by link).
void CaricaTesti() {
    static const bool caricati = [] {
        QString errore;
        if (!TestiGara().AddFile(QStringLiteral(":/lang/FormGaraNET.lang"), &errore)) qWarning("%s", qUtf8Printable(errore));
        return true;
    }();
    (void)caricati;
}

}  // namespace

RaceWindowPeers TFormGaraNET::SoloDisplay(RaceWindowPeers p) {
    p.soloDisplay = true;
    p.loop2 = false;
    // nothing is sent on the race stream, to the management program or to a first program
    p.AttivaStream = nullptr;
    p.InviaNuovoGiro = p.InviaNuovaGara = p.InviaDurataGara = nullptr;
    p.InviaStatoGara = nullptr;
    p.InviaCountDown = nullptr;
    p.InviaBackup = nullptr;
    p.InviaClassifica = nullptr;
    p.ImpostaFinestraManager = nullptr;
    p.StampaGara = nullptr;
    p.InviaRisultato = nullptr;
    // no track loaded into the track view, no video recorded, no heat chosen here
    p.PreparaPista = nullptr;
    p.PistaCaricata = nullptr;
    p.AvviaVideo = p.FermaVideo = nullptr;
    p.PreparaVideo = nullptr;
    p.SceltaBatteria = nullptr;
    return p;
}

TFormGaraNET::TFormGaraNET(RaceWindowPeers peers, QWidget *parent) : TFormGara(parent, SoloDisplay(std::move(peers))) {
    CaricaTesti();
    AbLED1->show();
    Led(QString());
    for (QAction *a : {ACT_recuperoGiri, ACT_batteria, ACT_verifica, ACT_correzioni, ACT_stampa, ACT_log})
        a->setVisible(false);
    ACT_ripetiGara->setEnabled(false);  // no race is run here to repeat
    PFL_timDown->hide();
    // never shown: the disarmed start, the timing kind; the stream server's icons are not used
    for (QWidget *w : {static_cast<QWidget *>(IMG_startOff), static_cast<QWidget *>(IMG_auto),
                       static_cast<QWidget *>(IMG_rete), static_cast<QWidget *>(IMG_reteOff),
                       static_cast<QWidget *>(LAB_rete)})
        w->hide();
    // no lap corrections from the driver's pop-up
    for (Riga &r : righe) r.l[1]->setContextMenuPolicy(Qt::NoContextMenu);
}

intptr_t TFormGaraNET::WndProc(const WinMessage &m) {
    // No decoder: typed passings are not taken (the display records no laps), and no dump
    // request waits for a debug event.
    if (m.msg == WM_DECODER && (m.wParam == kDecPassaggio || m.wParam == kDecDebug)) return 0;
    if (m.msg == WM_TESTO_RETE && m.lParam == 2) fineMostrata_ = false;  // a new race
    return TFormGara::WndProc(m);
}

void TFormGaraNET::FormShow() {
    TFormGara::FormShow();
    // the race parameters are not offered for changes here
    for (QLabel *l : {LAB_durata, LAB_minimo, LAB_partenza}) l->setCursor(Qt::ArrowCursor);
    IMG_startOff->hide();
    // the free-practice feed, then the race stream, at the followed timing program
    const RegKey reg = RegKey::Program();
    if (Peers().ConnettiFree) Peers().ConnettiFree(this, LeggiAddrTime(reg));
    if (Peers().ConnettiTime) Peers().ConnettiTime(this, LeggiAddrTime(reg));
}

bool TFormGaraNET::ConnessoTime() { return Peers().ConnessoTime && Peers().ConnessoTime(); }
bool TFormGaraNET::ConnessoFree() { return Peers().ConnessoFree && Peers().ConnessoFree(); }

QString TFormGaraNET::ColoreLed() const { return AbLED1->property("colore").toString(); }

void TFormGaraNET::Led(const QString &colore) {
    AbLED1->setProperty("colore", colore);
    AbLED1->setProperty("acceso", !colore.isEmpty());
    AbLED1->setStyleSheet(QStringLiteral("background:%1; border-radius:6px;")
                              .arg(colore.isEmpty() ? QStringLiteral("#404040") : colore));
}

void TFormGaraNET::HintLed() {
    ImpostaHintTesto(AbLED1, QStringLiteral("IP CorvaneTime: ") +
                                 (Peers().IndirizzoServer ? Peers().IndirizzoServer() : QString()));
}

void TFormGaraNET::MsgRete(const WinMessage &m) {
    if (m.msg != WM_RETE_CLIENT) {
        TFormGara::MsgRete(m);
        return;
    }
    try {
        const bool tempo = ConnessoTime(), libero = ConnessoFree();
        if (m.wParam == 1) {
            if (tempo) {
                LAB_tit[4]->setText(TG(QStringLiteral("IDS_3")));
            } else {
                // the free-practice feed: its laps rotate over the slots from the first one
                AzzeraGara();
                slotLibero = 0;
                for (QLabel *l : {LAB_minimo, LAB_durata, LAB_prova, LAB_batteria, LAB_orario, LAB_oraDiff}) l->clear();
                if (libero) LAB_tit[4]->setText(TG(QStringLiteral("IDS_2")));
            }
            Led(libero ? kVerde : kGiallo);
            HintLed();
        } else if (m.wParam == 2) {
            if (!tempo && !libero) Led(QString());
            LAB_tit[4]->setText(TG(libero ? QStringLiteral("IDS_2") : QStringLiteral("IDS_3")));
            HintLed();
            if (!tempo && !libero) {
                TIM_vis->stop();
                AzzeraGara();
            }
        } else if (m.wParam == 3) {
            if (m.lParam == 0) Led(kLime);
            const QString ultimo = Peers().UltimoMessaggio ? Peers().UltimoMessaggio() : QString();
            ImpostaHintTesto(AbLED1, HintTesto(AbLED1) + QLatin1Char('\n') + ultimo);
        }
    } catch (...) {
    }
}

void TFormGaraNET::AzzeraGara() {
    TFormGara::AzzeraGara();
    IMG_startOff->hide();
    fineMostrata_ = false;
}

void TFormGaraNET::FineGara() {
    // Only the screen's end steps: the race counts as ended when the timing program's race
    // state says so. They run after every lap update, so they are shown once per race.
    ElencaFermi();
    if (!Control().GaraFinita()) {
        fineMostrata_ = false;
        return;
    }
    if (Core().Gara().fineGara || fineMostrata_) return;
    fineMostrata_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        MostraFine();
    } catch (...) {
    }
    QApplication::restoreOverrideCursor();
}

void TFormGaraNET::IMG_stopTestClick(bool operatore) {
    TFormGara::IMG_stopTestClick(operatore);
    // no start is armed here: the display never starts a race
    IMG_start->hide();
    IMG_start->tag = 0;
}

void TFormGaraNET::PFL_timDownDblClick(bool) { TIM_downTimer(); }

void TFormGaraNET::TIM_downTimer() {
    // no countdown here: the timer stops and the display is cleared
    TIM_down->stop();
    PFL_timDown->Imposta(PFL_timDown->massimo, 0, PFL_timDown->da, PFL_timDown->a, QString(), PFL_timDown->testoColore);
}

void TFormGaraNET::ACT_impostaExecute() {
    if (Peers().MostraImposta) Peers().MostraImposta();
    // no decoder is re-created and no link reconnected
    if (Core().Impo().tipoTransponder == 0 && Peers().ChiudiLog) Peers().ChiudiLog();
    AggiornaStato();
}

}  // namespace corvane::display
