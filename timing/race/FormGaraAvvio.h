#pragma once
// The race window's place in the timing program's start-up: the race window itself (the
// main window), the heat choice, the splash, and the race rows and race stream server when
// no other part registers them, each wired to the race window.
namespace corvane::timing {

class ModuliAvvio;

void RegistraGara(ModuliAvvio &moduli);

}  // namespace corvane::timing
