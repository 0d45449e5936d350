/*
 * Passes the race kind to the ranking window, if there is one.
 */
#include "tests/apps/GaraClassifica.h"

#include "manager/rankings/forms/FormClassifica.h"

namespace corvane::test {

void GaraClassifica(int finale) {
    if (manager::FormClassifica) manager::FormClassifica->finale = finale;
}

}  // namespace corvane::test
