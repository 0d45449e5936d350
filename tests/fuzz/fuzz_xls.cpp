// ".xls": the whole reader on the bytes of an OLE container (our reading of the records, and
// freexl for what it refuses, in a child process; a temporary file made by LeggiCartellaDati). Other bytes are
// not read: they go to the other readers.
#include "tests/fuzz/Fuzz.h"
#include "tests/fuzz/SemiXls.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n) {
    const QByteArray dati = fuzz::Dati(d, n);
    if (TipoDaContenuto(dati) != TipoFoglio::Xls) return 0;
    Cartella c;
    ErroreFoglio e;
    LeggiCartellaDati(dati, c, e, fuzz::Limiti());
    return 0;
}

QList<QByteArray> corvane::fuzz::Semi() { return LibriXls(false); }
