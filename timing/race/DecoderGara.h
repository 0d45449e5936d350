#pragma once
// The race window's decoder front: one program-wide TDecoder, created from the stored
// decoder choice and re-created by the settings command; the settings dialog frees it when
// it is destroyed at program end.
#include "timing/decoders/Decoder.h"

#include <memory>

namespace corvane::timing {

std::unique_ptr<TDecoder> &DecoderGara();

// Creates the front from "tipoTransponder" (default 0, also into s_impo) and "port1" for
// `finestra`, numbering mode 1, with the vendor credentials. On failure shows
// "DECODER ERROR!!!" and leaves no front.
bool CreaDecoderGara(MessageReceiver *finestra);

}  // namespace corvane::timing
