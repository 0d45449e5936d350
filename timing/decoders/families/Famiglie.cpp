/*
 * Links decoder type numbers 1 to 8 to the classes that drive them. RegistraFamiglie hands
 * TDecoder two functions: one tells whether a type is built in, the other creates its driver. Both
 * depend on the same macros, so a family left out is reported as unavailable and also yields no
 * driver.
 */
#include "timing/decoders/families/Famiglie.h"

#include "timing/decoders/Decoder.h"
#include "timing/decoders/families/SerAMBrc.h"
#include "timing/decoders/families/SerAMBrc3.h"
#include "timing/decoders/families/SerMyWer.h"
#include "timing/decoders/families/SerSemplici.h"
#include "timing/decoders/families/SerX2.h"
#include "timing/decoders/families/SerdHXtra.h"

// A family joins the table with its include, a define below and its line in Crea.
#define CORVANE_HA_COMPNT 1
// Only the presence of the name is tested, so a value of 0 would still include the family.
#define CORVANE_HA_AMB20 1
#define CORVANE_HA_AMBRC 1
#define CORVANE_HA_AMBRC3 1
#define CORVANE_HA_TRANX 1
#define CORVANE_HA_X2 1
#define CORVANE_HA_DHXTRA 1
#define CORVANE_HA_MYWER 1

namespace corvane {

namespace {

using Forma = TDecoder::FormaDriver;

// Case labels exist just for families left out. With all eight defined, every number gives true,
// even an unknown one such as 99, for which Crea still returns nullptr.
bool Disponibile(int tipo) {
    switch (tipo) {
#ifndef CORVANE_HA_COMPNT
    case 1:
#endif
#ifndef CORVANE_HA_AMB20
    case 2:
#endif
#ifndef CORVANE_HA_AMBRC
    case 3:
#endif
#ifndef CORVANE_HA_AMBRC3
    case 4:
#endif
#ifndef CORVANE_HA_TRANX
    case 5:
#endif
#ifndef CORVANE_HA_X2
    case 6:
#endif
#ifndef CORVANE_HA_DHXTRA
    case 7:
#endif
#ifndef CORVANE_HA_MYWER
    case 8:
#endif
        return false;
    default:
        return true;
    }
}

// The caller receives a new object to own, or nullptr for an unknown type or a family left out.
TThSeriale *Crea(Forma forma, const QString &testoPorta, int numeroPorta, int tipo, int modo,
                 const QString &nomeDecoder, const QString &utente, const QString &password) {
    (void)forma; (void)testoPorta; (void)nomeDecoder; (void)utente; (void)password;
    switch (tipo) {
    case 1:
#ifdef CORVANE_HA_COMPNT
        return new TThSerCompNT(tipo, numeroPorta, modo);
#endif
        break;
    case 2:
#ifdef CORVANE_HA_AMB20
        return new TThSerAMB20(tipo, numeroPorta, modo);
#endif
        break;
    case 3:
#ifdef CORVANE_HA_AMBRC
        if (forma == Forma::Usb) return new TThSerAMBrc(FormaUsb{}, tipo, numeroPorta, modo);
        return new TThSerAMBrc(tipo, numeroPorta, modo);
#endif
        break;
    case 4:
#ifdef CORVANE_HA_AMBRC3
        // The form picks the constructor: port text for the network, empty text for a search, and
        // otherwise the serial port number.
        if (forma == Forma::Rete) return new TThSerAMBrc3(tipo, testoPorta, modo);
        if (forma == Forma::SoloRicerca) return new TThSerAMBrc3(tipo, QString(), modo);
        return new TThSerAMBrc3(tipo, numeroPorta, modo);
#endif
        break;
    case 5:
#ifdef CORVANE_HA_TRANX
        return new TThSerTranX(tipo, numeroPorta, modo);
#endif
        break;
    case 6:
#ifdef CORVANE_HA_X2
        // This family takes the port text whatever the form, and numeroPorta is not used.
        return new TThSerX2(tipo, testoPorta, modo, nomeDecoder, utente, password);
#endif
        break;
    case 7:
#ifdef CORVANE_HA_DHXTRA
        return new TThSerdHXtra(tipo, numeroPorta, modo);
#endif
        break;
    case 8:
#ifdef CORVANE_HA_MYWER
        return new TThSerMyWer(tipo, numeroPorta, modo);
#endif
        break;
    default:
        break;
    }
    return nullptr;
}

}  // namespace

void RegistraFamiglie() { TDecoder::RegistraFamiglie(&Crea, &Disponibile); }

}  // namespace corvane
