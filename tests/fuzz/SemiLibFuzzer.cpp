// In the libFuzzer build: the first corpus folder named on the command line, when it is empty
// or missing, gets the target's base inputs before libFuzzer reads it.
#include "tests/fuzz/Fuzz.h"

#include <QFileInfo>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    for (int i = 1; i < *argc; ++i) {
        const char *a = (*argv)[i];
        if (a[0] == '-') continue;  // a libFuzzer flag
        const QString cartella = QString::fromLocal8Bit(a);
        const QFileInfo info(cartella);
        if (info.exists() && (!info.isDir() || !QDir(cartella).isEmpty())) break;  // an input file, or a corpus already
        const int n = corvane::fuzz::ScriviSemi(cartella);
        std::fprintf(stderr, "%d base inputs written into %s\n", n, a);
        break;
    }
    return 0;
}
