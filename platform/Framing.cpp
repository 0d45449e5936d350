/*
 * Cuts a byte stream into messages at each end byte, keeping an unfinished message for the next
 * call.
 */
#include "platform/Framing.h"

namespace corvane {

QList<QByteArray> Byte3Framer::Feed(const QByteArray &bytes) {
    QList<QByteArray> out;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf(kEndByte, start);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        if (!discarding_) {
            buffer_.append(bytes.constData() + start, stop - start);
            if (buffer_.size() > maxLine_) {
                // Nothing more is stored until the end byte: with a limit of 4, "ab" followed by
                // "cde" and the end byte yields no message.
                buffer_.clear();
                discarding_ = true;
                ++overflows_;
            }
        }
        if (end < 0) break;
        if (!discarding_) out.append(buffer_);
        buffer_.clear();
        discarding_ = false;
        start = end + 1;
    }
    return out;
}

}  // namespace corvane
