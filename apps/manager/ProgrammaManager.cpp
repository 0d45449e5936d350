/*
 * Passes one start-up list by reference to the registration function of each part in turn, so the
 * order of the calls is the order of registration; the caller then runs the start-up from the
 * filled list.
 */
#include "apps/manager/ProgrammaManager.h"

#include "manager/core/Avvio.h"
#include "manager/core/FormVideo.h"
#include "manager/core/settings/ImpostaAvvio.h"
#include "manager/drivers/DriversAvvio.h"
#include "manager/heats/HeatsAvvio.h"
#include "manager/printing/StampeAvvio.h"
#include "manager/rankings/forms/ClassificheAvvio.h"

namespace corvane::manager {

void RegistraProgramma(ModuliAvvio &moduli) {
    RegistraDataB(moduli);
    RegistraFrame(moduli);
    RegistraPista(moduli);
    RegistraDrivers(moduli);
    RegistraNetTime(moduli);
    RegistraClassifiche(moduli);
    RegistraHeats(moduli);
    RegistraStampe(moduli);
    RegistraImposta(moduli);
    RegistraFormVideo(moduli);
}

}  // namespace corvane::manager
