#pragma once
// What each fuzz target gives its drivers (FuzzMain.cpp, SemiLibFuzzer.cpp): the entry that
// libFuzzer calls and the small valid inputs of its kind, made in memory; and what they share.
#include "platform/fogli/Fogli.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dati, size_t dimensione);

namespace corvane::fuzz {

// Base inputs of this target: small valid inputs its entry reads, never none.
QList<QByteArray> Semi();

// Modest limits, so that an input stays cheap; the readers check them as they do the defaults.
inline LimitiFogli Limiti() {
    LimitiFogli l;
    l.byteFile = 1024 * 1024;
    l.righe = 1000;
    l.colonne = 64;
    l.byteMembro = 1024 * 1024;
    l.caratteriCella = 1024;
    return l;
}

// The bytes as the readers take them: not copied, so that a read past their end is seen.
inline QByteArray Dati(const uint8_t *d, size_t n) {
    return QByteArray::fromRawData(reinterpret_cast<const char *>(d), static_cast<qsizetype>(n));
}

// Writes the base inputs into `cartella` as "base-01", "base-02", ...; the count written, or -1.
inline int ScriviSemi(const QString &cartella) {
    if (!QDir().mkpath(cartella)) return -1;
    const QList<QByteArray> semi = Semi();
    for (qsizetype i = 0; i < semi.size(); ++i) {
        QFile f(QDir(cartella).filePath(QStringLiteral("base-%1").arg(i + 1, 2, 10, QLatin1Char('0'))));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(semi[i]) != semi[i].size()) return -1;
    }
    return static_cast<int>(semi.size());
}

}  // namespace corvane::fuzz
