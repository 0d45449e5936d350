// Corvane NET: program entry. The timing program's start-up with the display's modules
// (display/DisplayAvvio.h); the program profile decides the rest.
#include "display/DisplayAvvio.h"
#include "platform/Lang.h"
#include "platform/Registry.h"
#include "platform/StartSequence.h"
#include "timing/frame/Startup.h"

int main(int argc, char **argv) {
    corvane::GuardedApplication app(argc, argv);
    corvane::SetCurrentProfile(corvane::ProgramProfile::Net());
    QApplication::setApplicationName(corvane::CurrentProfile().processName);
    corvane::FollowQtTranslations();  // standard buttons in the program's language

    corvane::timing::ModuliAvvio moduli;
    corvane::display::RegistraDisplay(moduli);
    return corvane::timing::EseguiAvvio(moduli);
}
