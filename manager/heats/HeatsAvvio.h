#pragma once
// Start-up of the heats and finals part: TDM_batt, TDM_autoBatt, TFormGen, TFormBatterie
// (page 1), TFormDatiBatt, TFormTipoFinale, TFormAutoFinali and TFormSceltaBatt.
#include "manager/core/Avvio.h"

namespace corvane::manager {

void RegistraHeats(ModuliAvvio &moduli);
// The ranking windows' calls into the heats part (superpole, finals, heats from a ranking).
void CollegaClassifiche();

}  // namespace corvane::manager
