// The management link client's place in the management program's start-up.
#include "manager/core/Avvio.h"
#include "manager/core/Frame.h"
#include "manager/core/NetTime.h"

namespace corvane::manager {

void RegistraNetTime(ModuliAvvio &moduli) {
    moduli.Imposta(QStringLiteral("TNetTime"), [] {
        auto n = std::make_unique<TNetTime>();
        // the main window connects it at its first show
        ServiziFrame().Connetti = [](MessageReceiver *main, const QString &indirizzo, MessageReceiver *stampe) {
            if (NetTime) NetTime->Connetti(main, stampe, indirizzo);
        };
        ServiziFrame().CaricaGara = [](int num, int prova, int finale) {
            if (NetTime) NetTime->CaricaGara(num, prova, finale);
        };
        return Created::Module(std::move(n));
    });
}

}  // namespace corvane::manager
