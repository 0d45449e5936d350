#pragma once
// Stored settings of the timing program's settings dialog: reading them into the run-time
// records at start-up, writing them back on OK, and the decoder choice (types, port kinds,
// the port text stored in "port1"). Widget-free, so tests drive it directly.
#include "platform/Registry.h"
#include "timing/race/RaceTypes.h"

#include <QString>
#include <QStringList>
#include <array>

namespace corvane::timing {

// Port kinds of "tipoPorta".
enum TipoPorta : int { kPortaCom = 0, kPortaUsb = 1, kPortaTcp = 2 };

// Port text that makes the decoder front open a type-3 decoder over USB.
inline QString TestoPortaUsb() { return QStringLiteral("usb"); }

// One row of the decoder table VLE_decoder: the list shows the names in this order, so the
// position in the list equals the type.
struct TipoDecoder {
    int tipo;
    const char *nome;
    bool com, usb, tcp;  // port kinds offered
};
constexpr int kTipiDecoder = 9;
const std::array<TipoDecoder, kTipiDecoder> &VLE_decoder();
// Type of the row whose name equals `nome`; 0 when none does.
int TipoDaNome(const QString &nome);

// Reads the 22 values the dialog's creation loads, in their order, with their defaults.
void LeggiImpostazioni(const RegKey &reg, s_impo &impo, type_audio &audio);

// Values that OK writes besides those of the run-time records.
struct ValoriPorta {
    QString port1;
    int tipoTransponder = 0;
    int tipoPorta = kPortaCom;
};
struct ValoriLoop2 {
    QString addrTime;  // text of EDI_ipTime
    QString DBPathL2;  // text of EDI_archivi
    bool loop2 = false;
};

// Names of the values OK writes, in the order it writes them.
const QStringList &OrdineScrittura();
// Writes every value of OrdineScrittura() (the video values are not among them).
void ScriviImpostazioni(const RegKey &reg, const s_impo &impo, const type_audio &audio, const ValoriPorta &porta,
                        const ValoriLoop2 &loop2);

// "port1" from the page's choice: the serial port number when the kind is Com and a port is
// chosen, "usb" for USB, otherwise the address field.
QString TestoPort1(int tipoPorta, int portaScelta, const QString &indirizzo);

// What the Transponder page shows when the dialog opens.
struct SceltaPorta {
    int tipoPorta = kPortaCom;
    int portaScelta = 1;     // chosen serial port
    QString indirizzo;       // EDI_tcp
    bool conIndirizzo = false;  // EDI_tcp gets `indirizzo` (TCP only)
};
// Reads "tipoPorta" and "port1"; `decoderGara` tells whether the race window has a decoder
// front (without one the chosen serial port is 1). USB and TCP leave the chosen serial port
// as the dialog had it (`portaScelta`), and only TCP sets the address field.
SceltaPorta LeggiSceltaPorta(const RegKey &reg, bool decoderGara, int portaScelta = 1);

// Address of the timing program to follow, as the race window reads it: a missing or empty
// value gives "127.0.0.1".
QString LeggiAddrTime(const RegKey &reg);

// The race window's decoder choice before its settings command shows the dialog; after OK,
// Cambiata() tells whether the decoder front must be re-created.
struct DecoderPrima {
    QString port1;
    int tipo = -1;
    static DecoderPrima Leggi(const RegKey &reg);  // "port1" text, "tipoTransponder" (default -1)
    bool Cambiata(const RegKey &reg) const;         // "tipoTransponder" (default -2) or "port1" differ
};

// The vendor library's user name and password (settings "utenteX2" and "passwordX2"; their
// defaults are "user" and "quvol"). The password is kept protected (platform/SecretStore.h): a
// value that does not open gives the default, and one stored in clear earlier is read and
// stored protected from then on.
struct CredenzialiVendor {
    static const QString kUtente, kPassword, kUtentePredefinito;
    QString utente;
    QString password;
    static CredenzialiVendor Leggi(const RegKey &reg);
};

}  // namespace corvane::timing
