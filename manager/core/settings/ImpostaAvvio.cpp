#include "manager/core/settings/ImpostaAvvio.h"

#include "manager/core/DataB.h"
#include "manager/core/Frame.h"
#include "manager/core/settings/FormImposta.h"

namespace corvane::manager {

void RegistraImposta(ModuliAvvio &moduli) {
    moduli.Imposta(QStringLiteral("TFormImposta"), [] {
        auto f = std::make_unique<TFormImposta>(DataB && DataB->Connesso() ? &DataB->DBDatabase1() : nullptr);
        TPagina p;
        p.form = f.get();
        QAction *ok = f->ACT_ok;
        p.modificheNonSalvate = [ok] { return ok->isEnabled(); };
        RegistraPagina(PAG_imposta, std::move(p));
        return Created::Module(std::move(f));
    });
}

}  // namespace corvane::manager
