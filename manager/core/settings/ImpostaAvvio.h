#pragma once
// Start-up registrations of the settings dialog and its tools.
#include "manager/core/Avvio.h"

namespace corvane::manager {

void RegistraImposta(ModuliAvvio &moduli);

}  // namespace corvane::manager
