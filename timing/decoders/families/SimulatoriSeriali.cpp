/*
 * Turns a decoder type number into the matching simulator, built on the given `fd` and owned by
 * the caller.
 */
#include "timing/decoders/families/SimulatoreAMBrc.h"
#include "timing/decoders/families/SimulatoreMyWer.h"
#include "timing/decoders/families/SimulatoreSeriale.h"
#include "timing/decoders/families/SimulatoredHXtra.h"
#include "timing/decoders/families/SimulatoriSemplici.h"

namespace corvane {

std::unique_ptr<SimulatoreSeriale> CreaSimulatore(int tipo, int fd) {
    switch (tipo) {
    case 1: return std::make_unique<SimulatoreCompNT>(fd);
    case 2: return std::make_unique<SimulatoreAMB20>(fd);
    case 3: return std::make_unique<SimulatoreAMBrc>(fd);
    case 5: return std::make_unique<SimulatoreTranX>(fd);
    case 7: return std::make_unique<SimulatoredHXtra>(fd);
    case 8: return std::make_unique<SimulatoreMyWer>(fd);
    // A type with no case, such as 4, gives a null pointer, so the caller has to test the result.
    default: return nullptr;
    }
}

}  // namespace corvane
