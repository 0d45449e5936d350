#pragma once
// Checked conversions for numbers that come from outside (network texts, files, templates,
// database rows): a value is taken only when it is finite and fits the target, so a
// hostile "1e10", "inf" or "nan" is refused instead of becoming a wrapped or undefined int.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace corvane {

// Date-time values (days since 30/12/1899) from 01/01/0100 up to the end of 31/12/9999.
// Race times and durations live far inside this range; anything outside it is no time.
constexpr double kMinDateTime = -657434.0;
constexpr double kEndDateTime = 2958466.0;  // exclusive

// Truncates `v` toward zero into `out` when it is finite and the result fits T.
template <typename T>
bool IntegerFrom(double v, T &out) {
    static_assert(std::is_integral_v<T>);
    if (!std::isfinite(v)) return false;
    const double t = std::trunc(v);
    // both bounds are exact powers of two (or zero) in a double
    const double lo = static_cast<double>(std::numeric_limits<T>::min());
    const double top = std::ldexp(1.0, std::numeric_limits<T>::digits);
    if (t < lo || t >= top) return false;
    out = static_cast<T>(t);
    return true;
}

// The value saturated into T (NaN gives 0): for display values that must not fail.
template <typename T>
T IntegerClamped(double v) {
    static_assert(std::is_integral_v<T>);
    if (std::isnan(v)) return 0;
    T out{};
    if (IntegerFrom(v, out)) return out;
    return v < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

// `v` as a float when it is finite and within float's range.
bool FloatFrom(double v, float &out);

// A date-time or duration value inside [kMinDateTime, kEndDateTime).
inline bool IsTimeValue(double v) { return std::isfinite(v) && v >= kMinDateTime && v < kEndDateTime; }

// A number written with "." as decimal point (C locale, blanks around allowed). False for
// anything else, and for "inf", "nan" and values too large for a double.
bool ParseFinite(QByteArrayView text, double &out);
bool ParseFinite(QStringView text, double &out);

}  // namespace corvane
