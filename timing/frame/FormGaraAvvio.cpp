/*
 * Registers the start-up steps that create the race window, its companion windows and the network
 * modules, and wires them to each other. Many steps keep a guarded pointer to the object they make
 * and hand its ownership to the start-up. The race window's links look these pointers up at each
 * call, so a target may be created after the race window or be missing altogether. The steps read
 * DataB when they run, so the database module has to come before them.
 */
#include "timing/frame/FormGaraAvvio.h"
#include "timing/race/DecoderGara.h"
#include "timing/race/FormLogRX.h"

#include "platform/Registry.h"
#include "timing/frame/FORM_imposta.h"
#include "timing/frame/Startup.h"
#include "timing/race/DMGara.h"
#include "timing/race/DataB.h"
#include "timing/race/FormGara.h"
#include "timing/race/FormSelezione.h"
#include "timing/race/FormStop.h"
#include "timing/race/FormTransponder.h"
#include "timing/race/net/DataNet.h"
#include "timing/race/net/FindTime.h"
#include "timing/race/net/Follower.h"
#include "timing/race/net/NetFree.h"
#include "timing/race/net/NetManager.h"
#include "timing/race/net/NetTime.h"
#include "timing/race/track/PistaAvvio.h"
#include "timing/frame/FORM_videoAvvio.h"

#include <QPointer>

namespace corvane::timing {

namespace {

// These pointers do not own: the start-up holds the objects. A QPointer turns null by itself when
// its object is destroyed, so the null tests below also cover shutdown.
QPointer<TFormGara> g_gara;
QPointer<TFORM_selezione> g_selezione;
QPointer<TDataNet> g_stream;
QPointer<TNetTime> g_time;
QPointer<TNetFree> g_free;
QPointer<TNetManager> g_manager;
QPointer<TFORM_logRX> g_log;
QPointer<TForm_nTransponder> g_transp;

// The transponder check window, modal; true when a number changed during a race.
bool MostraTransponder(bool inGara, int32_t daAssegnare) {
    if (!g_transp) return false;
    g_transp->solaLettura = inGara;
    g_transp->daAssegnare = daAssegnare;
    g_transp->exec();
    return g_transp->cambiato;
}

// The race stream and the windows of the program, looked up when the race window uses them
// (the stream server is created after the race window).
RaceWindowPeers Collegamenti() {
    RaceWindowPeers p;
    // Unlike the hooks below, these two values are copied once, when the race window is made.
    // Without DataB at that moment both are false.
    p.loop2 = DataB && DataB->Loop2();
    p.soloDisplay = DataB && DataB->ProgrammaDisplay();
    p.AttivaStream = [](MessageReceiver *f) {
        if (!g_stream) return;
        g_stream->ImpostaFinestra(f);
        g_stream->Attiva(true);
    };
    p.InviaNuovoGiro = [] {
        if (g_stream) g_stream->InviaNuovoGiro();
    };
    p.InviaNuovaGara = [] {
        if (g_stream) g_stream->InviaNuovaGara();
    };
    p.InviaDurataGara = [] {
        if (g_stream) g_stream->InviaDurataGara();
    };
    p.InviaStatoGara = [](TDateTime r, TDateTime t) {
        if (g_stream) g_stream->InviaStatoGara(r, t);
    };
    p.InviaCountDown = [](int s, bool a, bool on) {
        if (g_stream) g_stream->InviaCountDown(s, a, on);
    };
    p.InviaBackup = [](int b, int m, int f) {
        if (g_stream) g_stream->InviaBackup(b, m, f);
    };
    p.InviaClassifica = [](const QString &t) {
        if (g_stream) g_stream->InviaClassifica(t);
    };
    p.ElencoClient = [] {
        QStringList righe;
        if (g_stream) g_stream->ElencoClient(righe);
        QString t;
        // Each row ends in CR LF, the last one too: rows A and B give A, CR LF, B, CR LF, and no
        // rows give an empty text.
        for (const QString &r : righe) t += r + QStringLiteral("\r\n");
        return t;
    };
    p.ClientLoop2 = [] { return g_stream && g_stream->ClientLoop2() != 0; };
    // 1 is QDialog::Accepted, so the race window gets true for an accepted dialog alone; a
    // cancelled or missing one gives false.
    p.MostraImposta = [] { return FORM_imposta && FORM_imposta->exec() == 1; };
    p.AzzeraPilotiPista = [] {
        if (fSinottico) fSinottico->AzzeraPiloti();
    };
    p.PreparaPista = [] {
        if (!fSinottico) return;
        fSinottico->live = true;
        fSinottico->Inizializza();
    };
    p.MostraPista = [] {
        if (!fSinottico) return;
        fSinottico->show();
        fSinottico->raise();
        fSinottico->activateWindow();
    };
    p.PistaCaricata = [] { return fSinottico && fSinottico->PistaCaricata(); };
    p.AggiornaPilota = [](int posizione, bool forza) {
        if (fSinottico) fSinottico->AggiornaPilota(posizione, forza);
    };
    p.PosizionaPilota = [](int slot, int msGiro, bool box) {
        if (fSinottico) fSinottico->PosizionaPilota(slot, msGiro, box);
    };
    p.MostraTransponder = [](bool inGara) { return MostraTransponder(inGara, 0); };
    p.MostraLog = [] {
        if (g_log) g_log->show();
    };
    p.ChiudiLog = [] {
        if (g_log) g_log->hide();
    };
    p.PulisciLog = [] {
        if (g_log) g_log->Pulisci();
    };
    p.SceltaBatteria = [] {
        // Without the choice window batteria is set to -1, so the previous heat does not pass for
        // a new choice.
        if (g_selezione)
            g_selezione->exec();
        else
            Gara().batteria = -1;
    };
    // Passed as functions, not pointers, since g_gara is still null while these links are being
    // built.
    CollegaClientTime(p, [] { return g_gara.data(); }, [] { return g_time.data(); });
    p.ImpostaFinestraManager = [](MessageReceiver *f) {
        if (g_manager) g_manager->ImpostaFinestra(f);
    };
    p.StampaGara = [](bool automatico, int b, int m, int f) {
        if (g_manager) g_manager->StampaGara(automatico, b, m, f);
    };
    p.ConnettiFree = [](MessageReceiver *f, const QString &a) {
        if (g_free) g_free->Connetti(f, a);
    };
    p.ConnessoFree = [] { return g_free && g_free->Connesso(); };
    p.CercaIndirizzo = [] {
        TimeTrovato t;
        return CercaTimeRete(t) ? t.ip : QString();
    };
    CollegaVideo(p);
    return p;
}

}  // namespace

// Enters the steps under their names; the objects are created when the start-up runs them.
// TDM_gara and TDataNet are entered just when the name is still free, so a replacement for either
// must be registered before this call.
void RegistraGara(ModuliAvvio &moduli, CreaFinestraGara crea) {
    moduli.ImpostaSplash([] { return std::make_unique<TfStartApp>(); });
    if (!moduli.Registrato(QStringLiteral("TDM_gara")))
        moduli.Imposta(QStringLiteral("TDM_gara"), [] {
            // With no database module the step still has to return a module, so a plain int stands
            // in for the race rows.
            if (!DataB) return Created::Module(std::make_unique<int>(0));
            return Created::Module(std::make_unique<TDM_gara>(*DataB));
        });
    moduli.Imposta(QStringLiteral("TFormGara"), [crea] {
        // crea is captured by copy, so the step can run after RegistraGara has returned. When it
        // is empty the standard TFormGara is made.
        std::unique_ptr<TFormGara> f = crea ? crea(Collegamenti()) : std::make_unique<TFormGara>(nullptr, Collegamenti());
        // DM_gara is read as it is at this moment, so the TDM_gara step has to run before this
        // one.
        f->ImpostaRighe(DM_gara);
        g_gara = f.get();
        return Created::Form(std::move(f));
    });
    RegistraVideo(moduli);
    moduli.Imposta(QStringLiteral("TFORM_selezione"), [] {
        auto s = std::make_unique<TFORM_selezione>(g_gara);
        g_selezione = s.get();
        return Created::Module(std::move(s));
    });
    // the database module searches before the discovery module exists
    CercaTimeProgramma() = [](TimeTrovato &t) { return CercaTimeRete(t); };
    moduli.Imposta(QStringLiteral("TFindTime"), [] { return Created::Module(std::make_unique<TFindTime>()); });
    moduli.Imposta(QStringLiteral("TNetManager"), [] {
        auto n = std::make_unique<TNetManager>();
        g_manager = n.get();
        return Created::Module(std::move(n));
    });
    moduli.Imposta(QStringLiteral("TNetFree"), [] {
        auto n = std::make_unique<TNetFree>();
        g_free = n.get();
        return Created::Module(std::move(n));
    });
    moduli.Imposta(QStringLiteral("TNetTime"), [] {
        auto n = std::make_unique<TNetTime>();
        g_time = n.get();
        return Created::Module(std::move(n));
    });
    const auto servizi = [] {
        ServiziPista s;
        // The session is asked for at each call. A database error becomes nullptr, the same answer
        // as having no DataB, so the caller has one case to test.
        s.sessione = []() -> db::Session * {
            try {
                return DataB ? &DataB->DBDatabase1() : nullptr;
            } catch (const db::DbError &) {
                return nullptr;
            }
        };
        s.LeggiImpo = [](const QString &campo, const QString &def) { return DataB ? DataB->LeggiImpo(campo, def) : def; };
        return s;
    };
    OpzioniPista pista;
    pista.servizi = servizi;
    // Here crea is the maker of one track step and hides the function's parameter of the same
    // name.
    for (auto &[nome, crea] : PassiPista(pista)) moduli.Imposta(nome, crea);
    moduli.Imposta(QStringLiteral("TFORM_logRX"), [] {
        auto l = std::make_unique<TFORM_logRX>(g_gara);
        l->Decoder = [] { return DecoderGara().get(); };
        l->TastoGara = [](QKeyEvent *e) {
            if (g_gara) QCoreApplication::sendEvent(g_gara, e);
        };
        // g_transp is filled by the step after this one, so it is looked up on use; without that
        // window the answer is false.
        l->SalvaTransponder = [](int slot, int32_t n1, int32_t vA, int32_t nA, bool chiedi, int32_t n2) {
            return g_transp && g_transp->SalvaTransponder(slot, n1, vA, nA, chiedi, n2);
        };
        l->AssegnaPendenti = [] {
            if (g_gara) g_gara->Core().AssegnaPendenti();
        };
        l->InviaTransponder = [] {
            if (g_stream) g_stream->InviaTransponder();
        };
        l->MostraTransponder = [](int32_t n) {
            const s_gara &g = Gara();
            // A test counts as a race here: with inTest true and inCorso false, solaLettura is
            // still set, and n goes in as the number to assign.
            MostraTransponder(g.inCorso || g.inTest, n);
        };
        // The core and g_log take the raw pointer before the move, which leaves l empty.
        if (g_gara) g_gara->Core().ImpostaLog(l.get());
        g_log = l.get();
        return Created::Module(std::move(l));
    });
    moduli.Imposta(QStringLiteral("TForm_nTransponder"), [] {
        auto t = std::make_unique<TForm_nTransponder>(g_gara);
        t->AssegnaPendenti = [] {
            if (g_gara) g_gara->Core().AssegnaPendenti();
        };
        t->InviaTransponder = [] {
            if (g_stream) g_stream->InviaTransponder();
        };
        g_transp = t.get();
        return Created::Module(std::move(t));
    });
    if (!moduli.Registrato(QStringLiteral("TDataNet")))
        moduli.Imposta(QStringLiteral("TDataNet"), [] {
            TDataNet::Opzioni o;
            // The options are read when the step runs, not at registration, so DataB must exist by
            // then for loop2 to be true.
            o.loop2 = DataB && DataB->Loop2();
            o.rispostaScoperta = CurrentProfile().hasDiscoveryAnswer;
            auto n = std::make_unique<TDataNet>(o);
            g_stream = n.get();
            return Created::Module(std::move(n));
        });
}

}  // namespace corvane::timing
