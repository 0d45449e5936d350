/*
 * Keeps the program's one decoder front in a function-local static and rebuilds it from the
 * registry, so whoever asks for the front sees the latest one, or an empty pointer after a
 * failure.
 */
#include "timing/race/DecoderGara.h"

#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "timing/race/ImpostaDati.h"
#include "timing/race/RaceTypes.h"

namespace corvane::timing {

std::unique_ptr<TDecoder> &DecoderGara() {
    static std::unique_ptr<TDecoder> front;
    return front;
}

bool CreaDecoderGara(MessageReceiver *finestra) {
    // make_unique runs before the assignment frees anything, so without this reset the old and the
    // new front would exist together for a moment.
    DecoderGara().reset();
    const RegKey reg = RegKey::Program();
    Impo().tipoTransponder = reg.ReadInteger(QStringLiteral("tipoTransponder"), 0);
    const QString port1 = reg.ReadString(QStringLiteral("port1"), QString());
    const int numero = StrToInt(reg.ReadString(QStringLiteral("port1"), QStringLiteral("0")), 0);
    const CredenzialiVendor c = CredenzialiVendor::Leggi(reg);
    try {
        DecoderGara() = std::make_unique<TDecoder>(finestra, port1, numero, Impo().tipoTransponder, 1, QString(),
                                                   c.utente, c.password);
        return true;
    } catch (...) {
        DecoderGara().reset();
        ShowError(QStringLiteral("DECODER ERROR!!!"));
        return false;
    }
}

}  // namespace corvane::timing
