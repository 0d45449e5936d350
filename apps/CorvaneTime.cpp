// Corvane Time: program entry. The modules and forms are created in the order of the
// start-up (timing/frame/Startup.h); each registers its factory here.
#include "platform/Registry.h"
#include "platform/StartSequence.h"
#include "timing/frame/Startup.h"
#include "timing/race/DataB.h"

#include <memory>

int main(int argc, char **argv) {
    corvane::GuardedApplication app(argc, argv);
    corvane::SetCurrentProfile(corvane::ProgramProfile::Time());
    const auto &profile = corvane::CurrentProfile();
    QApplication::setApplicationName(profile.processName);

    using corvane::Created;
    using corvane::ProgramExit;
    corvane::timing::ModuliAvvio moduli;
    moduli.Imposta(QStringLiteral("TDataB"), [] {
        // A second start is refused at once.
        if (!corvane::timing::TDataB::LMDOneInstance1Custom()) throw ProgramExit{0};
        // The database module comes first: it opens the race database.
        auto dataB = std::make_unique<corvane::timing::TDataB>();
        if (!dataB->DataBCreate()) throw ProgramExit{dataB->ExitCode()};
        return Created::Module(std::move(dataB));
    });
    corvane::timing::RegistraFrame(moduli);
    return corvane::timing::EseguiAvvio(moduli);
}
