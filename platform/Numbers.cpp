/*
 * Checked narrowing and parsing of numbers, which write `out` only on success, so a refused value
 * leaves the caller's variable as it was.
 */
#include "platform/Numbers.h"

namespace corvane {

bool FloatFrom(double v, float &out) {
    // Tested before the cast, which is undefined beyond float's range.
    if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) return false;
    out = static_cast<float>(v);
    return true;
}

bool ParseFinite(QByteArrayView text, double &out) {
    bool ok = false;
    const double v = text.toByteArray().trimmed().toDouble(&ok);  // C locale
    if (!ok || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool ParseFinite(QStringView text, double &out) {
    return ParseFinite(QByteArrayView(text.toLatin1()), out);
}

}  // namespace corvane
