/*
 * Builds the simulator for decoder type 3 on the given descriptor; other types yield a null
 * pointer.
 */
#include "timing/decoders/SimulatoreAMBrc.h"
#include "timing/decoders/SimulatoreSeriale.h"

namespace corvane {

std::unique_ptr<SimulatoreSeriale> CreaSimulatore(int tipo, int fd) {
    switch (tipo) {
    case 3: return std::make_unique<SimulatoreAMBrc>(fd);
    default: return nullptr;
    }
}

}  // namespace corvane
