#pragma once
// The management program's start-up list: the frame's own modules, then each part's
// registration, on the registry of manager/core/Avvio.h.
namespace corvane::manager {

class ModuliAvvio;

// Every part of the program, in the order their registrations are made.
void RegistraProgramma(ModuliAvvio &moduli);

}  // namespace corvane::manager
