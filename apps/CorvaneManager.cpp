// Corvane Manager: program entry. The modules and forms are created in the order of the
// start-up (manager/core/Avvio.h); each part registers its factory there.
#include "manager/core/Avvio.h"
#include "platform/Lang.h"
#include "platform/Registry.h"
#include "platform/StartSequence.h"

int main(int argc, char **argv) {
    corvane::GuardedApplication app(argc, argv);
    corvane::SetCurrentProfile(corvane::ProgramProfile::Manager());
    QApplication::setApplicationName(corvane::CurrentProfile().processName);
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    corvane::FollowQtTranslations();  // standard buttons in the program's language

    corvane::manager::ModuliAvvio moduli;
    corvane::manager::RegistraProgramma(moduli);
    return corvane::manager::EseguiAvvio(moduli);
}
