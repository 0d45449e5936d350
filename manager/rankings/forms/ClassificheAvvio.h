#pragma once
// Start-up registration of the rankings part of the management program.
#include "manager/core/Avvio.h"

namespace corvane::manager {

// TDM_class, TFormClassifica (page 4, WM_CLASSIFICA_RT), TFormClassFin (page 5),
// TFormGrafico (page 8, WM_GRAFICO), TFormTempi (page 12), TFormSceltaClass (the ranking choice service) and TFormCorr (the
// corrections window).
void RegistraClassifiche(ModuliAvvio &moduli);

}  // namespace corvane::manager
