/*
 * Converts between day-fraction values, whole milliseconds, clock parts, QDateTime and text.
 * Splitting and formatting go through ToMs first, so rounding happens once, on the total, and a
 * second or minute never shows as 60. Going back, milliseconds are divided by the length of a day.
 */
#include "platform/DateTime.h"

#include "platform/Numbers.h"

#include <QTimeZone>
#include <cmath>

namespace corvane {

namespace {
const QDate kEpoch(1899, 12, 30);
}

// Values outside the date range are held at its ends (NaN counts as 0), so every split and
// sum below stays inside int64_t.
int64_t ToMs(TDateTime value) {
    if (std::isnan(value)) return 0;
    // The upper limit is one millisecond before kEndDateTime, so the largest result still falls
    // within the last day.
    constexpr double lo = kMinDateTime * kMsPerDay, hi = kEndDateTime * kMsPerDay - 1;
    const double ms = std::round(value * kMsPerDay);
    return static_cast<int64_t>(ms < lo ? lo : (ms > hi ? hi : ms));
}

TDateTime FromMs(int64_t ms) { return static_cast<double>(ms) / kMsPerDay; }

TimeParts DecodeTime(TDateTime value) {
    // The sign is dropped, and hours are not reduced to days: a value of 1.0625 gives 25 hours and
    // 30 minutes.
    int64_t total = ToMs(std::fabs(value));
    TimeParts p;
    p.ms = static_cast<int>(total % 1000);
    total /= 1000;
    p.seconds = static_cast<int>(total % 60);
    total /= 60;
    p.minutes = static_cast<int>(total % 60);
    p.hours = total / 60;
    return p;
}

void DecodeDayTime(TDateTime value, int64_t &days, int &hour, int &minute, int &second, int &ms) {
    int64_t total = ToMs(value);
    const int64_t perDay = 86400000;
    // Rounds the day down, also below zero, so the time of day is never negative. For -0.25 the
    // total is -21600000 ms, the day -1 and the rest 64800000 ms: 18:00 on 29/12/1899.
    days = total >= 0 ? total / perDay : -((-total + perDay - 1) / perDay);
    int64_t rest = total - days * perDay;
    ms = static_cast<int>(rest % 1000);
    rest /= 1000;
    second = static_cast<int>(rest % 60);
    rest /= 60;
    minute = static_cast<int>(rest % 60);
    hour = static_cast<int>(rest / 60);
}

// Parts are not limited to their usual ranges: 0 hours and 90 minutes give the same value as 1
// hour and 30 minutes.
TDateTime EncodeTime(int64_t hours, int minutes, int seconds, int ms) {
    // summed in double: exact for every time of the date range, defined beyond it
    const double total = static_cast<double>(hours) * 3600000.0 + static_cast<double>(minutes) * 60000.0 +
                         static_cast<double>(seconds) * 1000.0 + static_cast<double>(ms);
    return total / kMsPerDay;
}

TDateTime FromQDateTime(const QDateTime &dt) {
    // Date and time are both taken from the local wall clock, so the fraction is the hour shown,
    // also on days when the clocks change.
    const QDateTime local = dt.toLocalTime();
    const int64_t days = kEpoch.daysTo(local.date());
    const int64_t msOfDay = local.time().msecsSinceStartOfDay();
    return static_cast<double>(days) + static_cast<double>(msOfDay) / kMsPerDay;
}

QDateTime ToQDateTime(TDateTime value) {
    int64_t days;
    int h, m, s, ms;
    DecodeDayTime(value, days, h, m, s, ms);
    return QDateTime(kEpoch.addDays(days), QTime(h, m, s, ms));
}

TDateTime Now() { return FromQDateTime(QDateTime::currentDateTime()); }

QString FormatDate(TDateTime value) { return ToQDateTime(value).date().toString(QStringLiteral("dd/MM/yyyy")); }

QString FormatTime(TDateTime value) { return ToQDateTime(value).time().toString(QStringLiteral("hh:mm:ss")); }

QString FormatDateTime(TDateTime value) { return FormatDate(value) + QLatin1Char(' ') + FormatTime(value); }

bool ParseDate(const QString &text, TDateTime &out) {
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("dd/MM/yyyy"));
    // On failure out keeps its previous value.
    if (!d.isValid()) return false;
    out = static_cast<double>(kEpoch.daysTo(d));
    return true;
}

bool ParseTime(const QString &text, TDateTime &out) {
    QTime t = QTime::fromString(text.trimmed(), QStringLiteral("hh:mm:ss"));
    // Seconds may be left out: "08:30" fails the first format, passes the second and gives about
    // 0.354167.
    if (!t.isValid()) t = QTime::fromString(text.trimmed(), QStringLiteral("hh:mm"));
    if (!t.isValid()) return false;
    out = static_cast<double>(t.msecsSinceStartOfDay()) / kMsPerDay;
    return true;
}

}  // namespace corvane
