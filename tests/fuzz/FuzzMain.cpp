// Stand-alone driver of a fuzz target, for the builds without libFuzzer: runs the entry over
// the files given, then over the target's base inputs and a fixed stream of inputs mutated from them
// (the same stream on every run and machine).
//   fuzz_<kind> [--mutazioni N] [--salva DIR] [--semi DIR] [FILE | DIR]...
// FILE, DIR: each file (each file of a folder, in name order) read once.
// --mutazioni N: the base inputs and N mutated inputs (default 1000 when no file is given, else 0).
// --salva DIR: each mutated input is written to DIR before it is read and removed after, so
//   the one a crash stops at is left there.
// --semi DIR: writes the base inputs into DIR (a first corpus for libFuzzer) and stops.
#include "tests/fuzz/Fuzz.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// splitmix64: a fixed sequence from a fixed start value.
class Casuale {
public:
    explicit Casuale(quint64 seme) : s_(seme) {}
    quint64 Prossimo() {
        quint64 z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [0, n), n > 0.
    qsizetype Fino(qsizetype n) { return static_cast<qsizetype>(Prossimo() % static_cast<quint64>(n)); }

private:
    quint64 s_;
};

// One change of `d`: a flipped bit, a byte or a length-like value overwritten, a cut, bytes
// inserted (random, or a copy of a piece of the input) or a piece removed.
void Muta(QByteArray &d, Casuale &r) {
    const int tipo = d.isEmpty() ? 4 : static_cast<int>(r.Fino(8));
    switch (tipo) {
    case 0: {
        const qsizetype i = r.Fino(d.size());
        d[i] = static_cast<char>(d[i] ^ (1 << r.Fino(8)));
        break;
    }
    case 1: d[r.Fino(d.size())] = static_cast<char>(r.Fino(256)); break;
    case 2: {  // 1, 2 or 4 little-endian bytes of a value that sizes and counts get wrong
        static const quint32 valori[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u,
                                         0xFFFFFFFAu, 0xFFFFFFFEu, 0xFFFFFFFFu};
        const quint32 v = valori[r.Fino(std::size(valori))];
        const int larghezza = 1 << r.Fino(3);
        const qsizetype i = r.Fino(d.size());
        for (int k = 0; k < larghezza && i + k < d.size(); ++k) d[i + k] = static_cast<char>(v >> (8 * k));
        break;
    }
    case 3: d.truncate(r.Fino(d.size())); break;
    case 4: {
        QByteArray ins;
        const qsizetype n = 1 + r.Fino(16);
        for (qsizetype k = 0; k < n; ++k) ins += static_cast<char>(r.Fino(256));
        d.insert(r.Fino(d.size() + 1), ins);
        break;
    }
    case 5: {
        const qsizetype da = r.Fino(d.size());
        const QByteArray pezzo = d.mid(da, 1 + r.Fino(64));
        d.insert(r.Fino(d.size() + 1), pezzo);
        break;
    }
    case 6: {
        const qsizetype da = r.Fino(d.size());
        d.remove(da, 1 + r.Fino(16));
        break;
    }
    default: {  // a run of bytes the same
        const qsizetype da = r.Fino(d.size());
        const char c = r.Fino(2) ? '\0' : '\xFF';
        for (qsizetype k = da; k < d.size() && k < da + 1 + r.Fino(8); ++k) d[k] = c;
        break;
    }
    }
}

void Leggi(const QByteArray &d) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(d.constData()), static_cast<size_t>(d.size())); }

int Uso(const char *programma) {
    std::fprintf(stderr, "usage: %s [--mutazioni N] [--salva DIR] [--semi DIR] [FILE | DIR]...\n", programma);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    long mutazioni = -1;
    QString salva;
    QStringList percorsi;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if ((a == "--mutazioni" || a == "--salva" || a == "--semi") && i + 1 >= argc) return Uso(argv[0]);
        if (a == "--mutazioni") {
            bool ok = false;
            mutazioni = QByteArray(argv[++i]).toLong(&ok);
            if (!ok || mutazioni < 0) return Uso(argv[0]);
        } else if (a == "--salva") {
            salva = QString::fromLocal8Bit(argv[++i]);
            if (!QDir().mkpath(salva)) {
                std::fprintf(stderr, "cannot make %s\n", argv[i]);
                return 1;
            }
        } else if (a == "--semi") {
            const int n = corvane::fuzz::ScriviSemi(QString::fromLocal8Bit(argv[++i]));
            if (n < 0) {
                std::fprintf(stderr, "cannot write the base inputs into %s\n", argv[i]);
                return 1;
            }
            std::fprintf(stderr, "%d base inputs written into %s\n", n, argv[i]);
            return 0;
        } else if (a.startsWith('-')) {
            return Uso(argv[0]);
        } else {
            percorsi << QString::fromLocal8Bit(a);
        }
    }
    if (mutazioni < 0) mutazioni = percorsi.isEmpty() ? 1000 : 0;

    long file = 0;
    for (const QString &p : percorsi) {
        QStringList nomi;
        if (QFileInfo(p).isDir()) {
            QDirIterator it(p, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) nomi << it.next();
            nomi.sort();
        } else {
            nomi << p;
        }
        for (const QString &n : nomi) {
            QFile f(n);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(n));
                return 1;
            }
            Leggi(f.readAll());
            ++file;
        }
    }

    const QList<QByteArray> semi = corvane::fuzz::Semi();
    if (mutazioni > 0) {
        for (const QByteArray &s : semi) Leggi(s);
        Casuale r(0xC0A7A9E5EEDull);
        for (long i = 0; i < mutazioni; ++i) {
            // mostly a base input changed a little, at times changed much more
            QByteArray d = semi[r.Fino(semi.size())];
            const qsizetype passi = r.Fino(8) == 0 ? 1 + r.Fino(32) : 1 + r.Fino(4);
            for (qsizetype k = 0; k < passi; ++k) Muta(d, r);
            QString nome;
            if (!salva.isEmpty()) {
                nome = QDir(salva).filePath(QStringLiteral("mutazione-%1").arg(i));
                QFile f(nome);
                if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(d) != d.size()) {
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(nome));
                    return 1;
                }
            }
            Leggi(d);
            if (!nome.isEmpty()) QFile::remove(nome);
        }
    }
    std::fprintf(stderr, "%s: %ld files, %lld base inputs, %ld mutated inputs read\n", argv[0], file,
                 static_cast<long long>(mutazioni > 0 ? semi.size() : 0), mutazioni);
    return 0;
}
