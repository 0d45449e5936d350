/*
 * Registers, under their names, the functions that build the ranking data module and windows. A
 * window that is a page is created, described in a TPagina and registered under its page number,
 * and its ownership is then handed back through Created::Module. Links to other parts go through
 * AgganciClassifica and ServiziFrame, whose entries look up the global pointers when they are
 * called, not when they are set.
 */
#include "manager/rankings/forms/ClassificheAvvio.h"

#include "manager/core/db/DataB.h"
#include "manager/core/Frame.h"
#include "manager/core/NetTime.h"
#include "manager/rankings/DM_class.h"
#include "manager/rankings/forms/Agganci.h"
#include "manager/rankings/forms/FormClassFin.h"
#include "manager/rankings/forms/FormClassifica.h"
#include "manager/rankings/forms/FormCorr.h"
#include "manager/rankings/forms/FormGrafico.h"
#include "manager/rankings/forms/FormSceltaClass.h"
#include "manager/rankings/forms/FormTempi.h"

#include <QPushButton>

namespace corvane::manager {

void RegistraClassifiche(ModuliAvvio &moduli) {
    AgganciClassifica().InviaClassifica = [](const QStringList &righe) {
        // Tested at each call, so the lines are dropped while no NetTime exists.
        if (NetTime) NetTime->InviaClassifica(righe);
    };
    moduli.Imposta(QStringLiteral("TDM_class"), [] {
        // TDM_class keeps a reference to this database session, so without DataB an empty result
        // is returned instead of a module.
        if (!DataB) return Created{};
        return Created::Module(std::make_unique<TDM_class>(DataB->DBDatabase1()));
    });
    moduli.Imposta(QStringLiteral("TFormCorr"), [] {
        auto f = std::make_unique<TFormCorr>();
        TPagina p;
        p.form = f.get();
        // The raw pointer stays good after f is moved below, since only ownership changes hands;
        // the callbacks may run only while the window exists.
        TFormCorr *corr = f.get();
        // An enabled OK button is what marks unsaved corrections.
        p.modificheNonSalvate = [corr] { return corr->BBT_ok->isEnabled(); };
        p.prepara = [corr](const TDatiMainBatt &g) {
            corr->batteria = g.num;
            corr->prova = g.prova;
            corr->finale = g.finale;
            corr->pilotaScelto = 0;
        };
        RegistraCorrezioni(std::move(p));
        return Created::Module(std::move(f));
    });
    moduli.Imposta(QStringLiteral("TFormClassFin"), [] {
        auto f = std::make_unique<TFormClassFin>();
        TPagina p;
        p.form = f.get();
        RegistraPagina(PAG_classFin, std::move(p));
        return Created::Module(std::move(f));
    });
    moduli.Imposta(QStringLiteral("TFormClassifica"), [] {
        auto f = std::make_unique<TFormClassifica>();
        TPagina p;
        p.form = f.get();
        RegistraPagina(PAG_classifica, std::move(p));
        RegistraDestinatario(Destinatario::ClassificaRT, f.get());
        // Set only when this window is created, because the correction dialog is opened on behalf
        // of FormClassifica.
        AgganciClassifica().Correggi = [](int batteria, int prova, int finale, int pilota) {
            return CorreggiModale(FormClassifica, batteria, prova, finale, pilota);
        };
        return Created::Module(std::move(f));
    });
    moduli.Imposta(QStringLiteral("TFormGrafico"), [] {
        auto f = std::make_unique<TFormGrafico>();
        TPagina p;
        p.form = f.get();
        RegistraPagina(PAG_grafico, std::move(p));
        RegistraDestinatario(Destinatario::Grafico, f.get());
        return Created::Module(std::move(f));
    });
    moduli.Imposta(QStringLiteral("TFormTempi"), [] {
        auto f = std::make_unique<TFormTempi>();
        TPagina p;
        p.form = f.get();
        p.azioniTempi = {f->ACT_trova, f->ACT_next, f->ACT_abilita};
        TFormTempi *t = f.get();
        p.prepara = [t](const TDatiMainBatt &g) { t->idNome = g.idPilota; };
        RegistraPagina(PAG_tempi, std::move(p));
        return Created::Module(std::move(f));
    });
    moduli.Imposta(QStringLiteral("TFormSceltaClass"), [] {
        auto f = std::make_unique<TFormSceltaClass>();
        f->impostaFinale = [](int finale) {
            if (FormClassifica) FormClassifica->finale = finale;
        };
        // Without the choice window the service answers -1.
        ServiziFrame().SceltaClassifica = [] { return FormSceltaClass ? FormSceltaClass->Scegli() : -1; };
        return Created::Module(std::move(f));
    });
}

}  // namespace corvane::manager
