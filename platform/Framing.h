#pragma once
// Byte-3 framing of every TCP text: each message ends with the single byte 3.
#include <QByteArray>
#include <QList>

namespace corvane {

constexpr char kEndByte = 3;

class Byte3Framer {
public:
    // A message longer than `maxLine` bytes is dropped whole (up to its end byte).
    explicit Byte3Framer(qsizetype maxLine = 4 * 1024 * 1024) : maxLine_(maxLine) {}

    // Adds received bytes; returns the complete messages, without their end byte.
    QList<QByteArray> Feed(const QByteArray &bytes);
    void Clear() { buffer_.clear(); discarding_ = false; }
    qsizetype Pending() const { return buffer_.size(); }
    // Messages dropped for exceeding the limit.
    int Overflows() const { return overflows_; }

    static QByteArray Frame(const QByteArray &message) { return message + kEndByte; }

private:
    qsizetype maxLine_;
    QByteArray buffer_;
    bool discarding_ = false;
    int overflows_ = 0;
};

}  // namespace corvane
