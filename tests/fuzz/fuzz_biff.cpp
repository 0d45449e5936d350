// Our reading of ".xls" records (Biff.h), in this process: on the OLE container and on a bare
// workbook stream.
#include "platform/fogli/Biff.h"
#include "tests/fuzz/Fuzz.h"
#include "tests/fuzz/SemiXls.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n) {
    const QByteArray dati = fuzz::Dati(d, n);
    const LimitiFogli lim = fuzz::Limiti();
    {
        biff::Cartella c;
        ErroreFoglio e;
        biff::Leggi(dati, c, e, lim);
    }
    {
        biff::Cartella c;
        ErroreFoglio e;
        biff::LeggiFlusso(dati, c, e, lim);
    }
    return 0;
}

QList<QByteArray> corvane::fuzz::Semi() { return LibriXls(true); }
