// Corvane Time: program entry. The modules and forms are created in the order of the
// start-up (timing/frame/Startup.h); each registers its factory here.
#include "platform/Lang.h"
#include "platform/Registry.h"
#include "platform/StartSequence.h"
#include "timing/decoders/families/Famiglie.h"
#include "timing/frame/FormGaraAvvio.h"
#include "timing/frame/Startup.h"

int main(int argc, char **argv) {
    corvane::GuardedApplication app(argc, argv);
    corvane::SetCurrentProfile(corvane::ProgramProfile::Time());
    QApplication::setApplicationName(corvane::CurrentProfile().processName);
    corvane::FollowQtTranslations();  // standard buttons in the program's language

    corvane::RegistraFamiglie();  // every decoder family of this build
    corvane::timing::ModuliAvvio moduli;
    corvane::timing::RegistraDataB(moduli);  // the database module first
    corvane::timing::RegistraFrame(moduli);
    corvane::timing::RegistraGara(moduli);  // the race window, the main window, and its splash
    return corvane::timing::EseguiAvvio(moduli);
}
