// Compiled into the test programs that play decoders: the decoder families join the front's
// table before any test runs, as in CorvaneTime.
#include "timing/decoders/families/Famiglie.h"

namespace {
const bool g_famiglie = [] {
    corvane::RegistraFamiglie();
    return true;
}();
}  // namespace
