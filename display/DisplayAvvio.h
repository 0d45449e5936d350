#pragma once
// The display program's start-up: the timing program's 23 modules and forms in their order,
// with the display's database module, race window and null servers and race rows.
namespace corvane::timing {
class ModuliAvvio;
}

namespace corvane::display {

void RegistraDisplay(timing::ModuliAvvio &moduli);

}  // namespace corvane::display
