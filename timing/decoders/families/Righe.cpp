/*
 * Collects text lines from a byte stream that may arrive in pieces of any size, and converts
 * decimal seconds to milliseconds without floating point. The unfinished line stays in the buffer
 * between calls of Aggiungi.
 */
#include "timing/decoders/families/Righe.h"

namespace corvane {

void RaccoltaRighe::Aggiungi(QByteArrayView dati, const std::function<void(const QByteArray &)> &riga) {
    for (const char c : dati) {
        if (inizi_.contains(c)) {
            // A line cut short by a new start character is lost without counting in `scartate_`.
            buf_ = QByteArray(1, c);
            continue;
        }
        buf_.append(c);
        if (c == '\n') {
            const qsizetype n = buf_.size();
            const bool vale = n >= 3 && inizi_.contains(buf_[0]) && buf_[n - 2] == '\r';
            const QByteArray r = vale ? buf_.left(n - 2) : QByteArray();
            // The line is copied and the buffer emptied before the callback runs, so the callback
            // finds the collector ready for a new line.
            buf_.clear();
            if (vale) riga(r);
            continue;
        }
        if (buf_.size() >= massimo_) {
            buf_.clear();
            ++scartate_;
        }
    }
}

int64_t SecondiInMs(QByteArrayView testo, bool *ok) {
    if (ok) *ok = false;
    QByteArrayView t = testo.trimmed();
    bool negativo = false;
    if (!t.isEmpty() && (t[0] == '-' || t[0] == '+')) {
        negativo = t[0] == '-';
        t = t.sliced(1);
    }
    const qsizetype punto = t.indexOf('.');
    const QByteArrayView interi = punto < 0 ? t : t.first(punto);
    const QByteArrayView decimali = punto < 0 ? QByteArrayView() : t.sliced(punto + 1);
    // "5." and ".5" are accepted, while an empty text, a lone sign or a lone "." is refused.
    if (interi.isEmpty() && decimali.isEmpty()) return 0;
    int64_t v = 0;
    for (const char c : interi) {
        if (c < '0' || c > '9' || v > INT64_MAX / 10000) return 0;
        v = v * 10 + (c - '0');
    }
    int64_t frazione = 0;
    int cifre = 0;
    for (const char c : decimali) {
        if (c < '0' || c > '9') return 0;
        if (cifre < 3) {
            frazione = frazione * 10 + (c - '0');
            ++cifre;
        }
    }
    // Pads to three digits: "1.5" reads 5, becomes 500 and gives 1500 ms.
    while (cifre < 3) {
        frazione *= 10;
        ++cifre;
    }
    if (ok) *ok = true;
    const int64_t ms = v * 1000 + frazione;
    return negativo ? -ms : ms;
}

}  // namespace corvane
