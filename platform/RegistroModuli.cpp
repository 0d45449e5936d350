/*
 * Turns the factories set by module name into the steps of a start-up sequence, in the fixed order
 * whatever order they were set in; Esegui copies them, so set them before it runs.
 */
#include "platform/RegistroModuli.h"

namespace corvane {

bool RegistroModuli::Imposta(const QString &nome, std::function<Created()> crea) {
    if (!ordine_.contains(nome)) return false;
    crea_.insert(nome, std::move(crea));
    return true;
}

void RegistroModuli::Prepara(StartSequence &sequenza) const {
    if (splash_) sequenza.SetSplash(splash_);
    for (const QString &nome : ordine_) {
        const auto it = crea_.constFind(nome);
        if (it != crea_.constEnd()) sequenza.Add({nome, it.value()});
    }
}

int RegistroModuli::Esegui(const QString &titolo) const {
    StartSequence sequenza(titolo);
    Prepara(sequenza);
    return sequenza.Run();
}

}  // namespace corvane
