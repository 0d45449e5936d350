#pragma once
// Start-up registration of the printing part: TDM_stampe and the printing window (page 3, the
// print request receiver, the printers loaded at the main window's first show).
#include "manager/core/Avvio.h"

namespace corvane::manager {

void RegistraStampe(ModuliAvvio &moduli);

}  // namespace corvane::manager
