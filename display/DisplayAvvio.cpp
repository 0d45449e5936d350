/*
 * Assembles the display's start-up by registering factories under module names. The shared timing
 * registrations take the display's database module and race window as factories, and three further
 * names get the null classes.
 */
#include "display/DisplayAvvio.h"

#include "display/DataBNET.h"
#include "display/FormGaraNET.h"
#include "display/ModuliNulli.h"
#include "timing/frame/Startup.h"
#include "timing/frame/FormGaraAvvio.h"

namespace corvane::display {

void RegistraDisplay(timing::ModuliAvvio &moduli) {
    timing::RegistraDataB(moduli, [] { return std::make_unique<TDataBNET>(); });
    timing::RegistraFrame(moduli);
    // The peers arrive by value and are moved into the window, which strips the sending links
    // itself.
    timing::RegistraGara(moduli, [](timing::RaceWindowPeers peers) {
        return std::make_unique<TFormGaraNET>(std::move(peers));
    });
    // The key keeps the timing program's class name while the object built is the null class.
    moduli.Imposta(QStringLiteral("TNetManager"), [] { return Created::Module(std::make_unique<TNetManagerNET>()); });
    moduli.Imposta(QStringLiteral("TDM_gara"), [] { return Created::Module(std::make_unique<TDM_garaNET>()); });
    moduli.Imposta(QStringLiteral("TDataNet"), [] { return Created::Module(std::make_unique<TDataNetNET>()); });
}

}  // namespace corvane::display
