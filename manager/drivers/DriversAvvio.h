#pragma once
// Start-up registration of the drivers part: TDM_nomi, the drivers list (page 0), the search
// by frequency (page 6), the import (page 9) and the driver editor.
#include "manager/core/Avvio.h"

namespace corvane::manager {

void RegistraDrivers(ModuliAvvio &moduli);

}  // namespace corvane::manager
