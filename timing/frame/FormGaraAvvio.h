#pragma once
// The race window's place in the timing program's start-up: the race window itself (the
// main window), the heat choice, the splash, and the race rows and race stream server when
// no other part registers them, each wired to the race window.
#include <functional>
#include <memory>

namespace corvane::timing {

class ModuliAvvio;
class TFormGara;
struct RaceWindowPeers;

// Makes the program's race window with the links the start-up wired (a timing program's
// TFormGara when empty; the display program has its own).
using CreaFinestraGara = std::function<std::unique_ptr<TFormGara>(RaceWindowPeers peers)>;

void RegistraGara(ModuliAvvio &moduli, CreaFinestraGara crea = {});

}  // namespace corvane::timing
