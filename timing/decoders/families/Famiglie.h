#pragma once
// The decoder families of this build (types 1-8), joined to the decoder front's table.

namespace corvane {

// Joins every family of this build to TDecoder's table; a program that reads decoders calls
// it once before its start-up, and again at no harm.
void RegistraFamiglie();

}  // namespace corvane
