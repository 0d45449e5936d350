/*
 * Registers two factories that build the printing data module and the printing window on demand.
 * The window needs both DataB and DM_stampe, so its factory yields an empty Created while either
 * is absent.
 */
#include "manager/printing/StampeAvvio.h"

#include "manager/core/db/DataB.h"
#include "manager/core/Frame.h"
#include "manager/printing/DMStampe.h"
#include "manager/printing/FormStampe.h"

namespace corvane::manager {

void RegistraStampe(ModuliAvvio &moduli) {
    moduli.Imposta(QStringLiteral("TDM_stampe"), [] {
        if (!DataB) return Created{};
        return Created::Module(std::make_unique<TDM_stampe>(*DataB));
    });
    moduli.Imposta(QStringLiteral("TFormStampe"), [] {
        if (!DataB || !DM_stampe) return Created{};
        auto f = std::make_unique<TFormStampe>(*DataB, *DM_stampe);
        // The page and the receiver get the raw pointer before ownership moves into the module.
        TPagina p;
        p.form = f.get();
        p.azioniPersonalizza = f->AzioniPersonalizza();
        RegistraPagina(PAG_stampe, std::move(p));
        RegistraDestinatario(Destinatario::Stampe, f.get());
        // Tests FormStampe at call time, so a call without a window does nothing.
        ServiziFrame().CaricaStampanti = [] {
            if (FormStampe) FormStampe->CaricaStampanti();
        };
        return Created::Module(std::move(f));
    });
}

}  // namespace corvane::manager
