/*
 * Fills a table of callbacks through which the race window drives the network client and applies
 * received race texts. The callbacks hold the two lookup functions, not the objects, so window and
 * client may appear or go after the table is filled; a null lookup ends in a no-op or a neutral
 * value. A reader callback finds the window, checks where needed that its own race is not running,
 * passes the text and the race record to the stream reader, and then brings the window up to date.
 */
#include "timing/race/net/Follower.h"

#include "timing/race/DataB.h"
#include "timing/race/FormGara.h"
#include "timing/race/FormStop.h"
#include "timing/race/net/NetTime.h"
#include "timing/race/net/StreamMessages.h"
#include "timing/race/net/StreamReaders.h"

#include <QtGlobal>
#include <limits>

namespace corvane::timing {

namespace {

// A plain timing program's own race or test run is not replaced by received texts.
bool GaraPropria(TFormGara &f) {
    const RaceWindowPeers &p = f.Peers();
    const s_gara &g = f.Core().Gara();
    // With loop2 and soloDisplay both false, a test run alone is enough to give true; with either
    // one set the result is false, whatever the race is doing.
    return !p.loop2 && !p.soloDisplay && (g.inCorso || g.inTest);
}

}  // namespace

void CollegaClientTime(RaceWindowPeers &p, std::function<TFormGara *()> form, std::function<TNetTime *()> client) {
    p.ConnettiTime = [client](MessageReceiver *f, const QString &indirizzo) {
        if (TNetTime *c = client()) c->Connetti(f, indirizzo);
    };
    p.DisconnettiTime = [client] {
        if (TNetTime *c = client()) c->Disconnetti();
    };
    p.InviaRisultato = [client] {
        if (TNetTime *c = client()) c->InviaRisultato();
    };
    p.IndirizzoServer = [client] {
        TNetTime *c = client();
        return c ? c->IndirizzoServer() : QString();
    };
    p.UltimoMessaggio = [client] {
        TNetTime *c = client();
        return c ? c->UltimoMessaggio() : QString();
    };
    p.ConnessoTime = [client] {
        TNetTime *c = client();
        return c && c->Connesso();
    };
    p.MasterInCorso = [form] {
        TFormGara *f = form();
        return f && f->masterInCorso;
    };

    p.LeggiNuovoGiro = [form](const QByteArray &t) -> int {
        TFormGara *f = form();
        // Returns -1 with the text unread and the race record untouched.
        if (!f || GaraPropria(*f)) return -1;
        return LeggiNuovoGiro(t, f->Core().Gara(), f->Core().TempoMs());
    };
    p.LeggiNuovaGara = [form](const QByteArray &t) {
        TFormGara *f = form();
        if (!f || GaraPropria(*f)) return;
        s_gara &g = f->Core().Gara();
        // A follower or display can get here with a race in progress. The text is then still
        // applied, but the window is not reset first.
        if (!g.inCorso) {
            f->AzzeraGara();
            if (f->FormStop()) f->FormStop()->hide();
        }
        LeggiNuovaGara(t, g, f->Core().Impo(), [f](int slot, const QString &naz) { f->CaricaBandiera(slot, naz); });
        f->AggiornaStato();
        // The labels come after the reader because they show the record as the text has left it.
        f->LAB_batteria->setText(g.descGara);
        f->LAB_prova->setText(QString::number(g.manche));
        f->LAB_orario->clear();
        f->LAB_oraDiff->clear();
    };
    p.LeggiStatoGara = [form](const QByteArray &t) {
        TFormGara *f = form();
        if (!f || GaraPropria(*f)) return;
        StatoGaraFollower s;
        s.loop2 = f->Peers().loop2;
        s.startArmato = f->IMG_start->tag == 1;
        s.startNetL2 = f->Core().Impo().startNetL2;
        // Without DataB there is no start tick to subtract, so the largest value stands for a
        // start long past.
        s.msDaAvvio = DataB ? f->Core().TempoMs() - DataB->tickAvvio : std::numeric_limits<uint32_t>::max();
        // Points at the window's own flag, the same one that MasterInCorso returns.
        s.masterInCorso = &f->masterInCorso;
        // The reader gets the window's actions as callbacks and so needs no knowledge of the
        // window class.
        s.avvia = [f] { f->IMG_startClick(); };
        s.ferma = [f] { f->IMG_stopClick(false); };
        s.fineTest = [f] { f->IMG_stopTestClick(false); };
        s.timerVis = [f] { f->TIM_vis->start(); };
        LeggiStatoGara(t, f->Core().Gara(), s);
    };
    p.LeggiDurataGara = [form](const QByteArray &t) {
        TFormGara *f = form();
        if (!f) return;
        // No GaraPropria test here or for the transponder text: both reach the record even while
        // this program's own race runs.
        LeggiDurataGara(t, f->Core().Gara());
        f->MostraParametri();
    };
    p.LeggiTransponder = [form](const QByteArray &t) {
        if (TFormGara *f = form()) LeggiTransponder(t, f->Core().Gara());
    };
    p.SalvaBackupRete = [form](const QByteArray &t) {
        TFormGara *f = form();
        if (!f || f->Core().Impo().noSalvaDB) return;
        QString errore;
        // An empty result means that the backup was not saved; the reason is in errore and goes to
        // the log only.
        if (SalvaBackupRete(t, DataB ? DataB->CartellaDocumenti() : QString(), &errore).isEmpty())
            qWarning("second loop: %s", qUtf8Printable(errore));
    };
    p.LeggiRisultatoRete = [](const QByteArray &t, s_gara &r) { return LeggiRisultatoRete(t, r); };
}

}  // namespace corvane::timing
