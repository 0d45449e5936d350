#pragma once
// The video window's place in the timing program: its start-up entry ("TFORM_video") and the
// race window's video hooks, which reach it once it exists.
namespace corvane::timing {

class ModuliAvvio;
struct RaceWindowPeers;

void RegistraVideo(ModuliAvvio &moduli);
void CollegaVideo(RaceWindowPeers &peers);

}  // namespace corvane::timing
