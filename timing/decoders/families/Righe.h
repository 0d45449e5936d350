#pragma once
// Line collector of the text decoder families: a start character restarts the line, byte 10
// ends it, and the line counts when it begins with a start character and byte 13 stands
// before the byte 10. A line that reaches the limit without its end is dropped and collecting
// starts afresh with the next byte.
#include <QByteArray>
#include <QByteArrayView>
#include <functional>

namespace corvane {

class RaccoltaRighe {
public:
    static constexpr qsizetype kMassimo = 2000;

    explicit RaccoltaRighe(QByteArray inizi, qsizetype massimo = kMassimo)
        : inizi_(std::move(inizi)), massimo_(massimo) {}

    // Feeds bytes; `riga` gets each line that counts, from its start character up to but not
    // including the byte 13.
    void Aggiungi(QByteArrayView dati, const std::function<void(const QByteArray &)> &riga);
    void Svuota() { buf_.clear(); }
    // Lines dropped because they grew too long.
    int Scartate() const { return scartate_; }

private:
    QByteArray inizi_;
    qsizetype massimo_;
    QByteArray buf_;
    int scartate_ = 0;
};

// Decimal number of seconds as milliseconds, exact from its digits ("3725.007" is 3725007;
// decimals past the third are cut); `ok` false and 0 when the text is no number.
int64_t SecondiInMs(QByteArrayView testo, bool *ok = nullptr);

}  // namespace corvane
