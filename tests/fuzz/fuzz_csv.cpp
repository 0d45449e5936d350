// CSV: the reader of ours on any bytes.
#include "tests/fuzz/Fuzz.h"

using namespace corvane;

// Nothing is checked after the read: a finding is a crash, a hang or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n) {
    Cartella c;
    ErroreFoglio e;
    LeggiCsv(fuzz::Dati(d, n), c, e, fuzz::Limiti());
    return 0;
}

// Seeds cover three separators, quoted line breaks, doubled quotes, a byte order mark, an unclosed
// quote.
QList<QByteArray> corvane::fuzz::Semi() {
    return {
        "Cognome;Nome;Categoria\nRossi;Mario;Touring\nBianchi;\"Anna; detta \"\"Nina\"\"\";Elettriche\n",
        "Cognome,Nome,Trasponder\r\n\"Verdi\",\"Luca\",1234567\r\n\"a capo\ndentro\",,\r\n",
        "Numero\tCognome\n12\tNicol\xC3\xB2\n\t\n",
        "\xEF\xBB\xBFPilota;Auto\n\"Citt\xC3\xA0\";\"\"\n",
        "Caf\xE8;Ni\xF1o\nAndr\xE9;\x80\n",  // Windows-1252
        "\"non chiuso;x\ny",
        ";;;\n,,,\n\r\n\r",
    };
}
