#pragma once
// Date-time values as days since 30/12/1899 with the time of day as the fraction.
// Race times are differences of such values and may exceed 24 hours.
#include <QDateTime>
#include <QString>
#include <cstdint>

using TDateTime = double;

namespace corvane {

constexpr double kMsPerDay = 86400000.0;

struct TimeParts {
    int64_t hours = 0;  // whole hours, may exceed 23
    int minutes = 0;
    int seconds = 0;
    int ms = 0;
};

// Splits a non-negative duration, rounding to the nearest millisecond.
TimeParts DecodeTime(TDateTime value);
// Day count (whole part) and time of day of a value, rounded to the ms.
void DecodeDayTime(TDateTime value, int64_t &days, int &hour, int &minute, int &second, int &ms);
TDateTime EncodeTime(int64_t hours, int minutes, int seconds, int ms);
int64_t ToMs(TDateTime value);          // rounded to the nearest ms
TDateTime FromMs(int64_t ms);

// Local wall-clock conversion.
TDateTime Now();
TDateTime FromQDateTime(const QDateTime &dt);
QDateTime ToQDateTime(TDateTime value);

// "dd/mm/yyyy" and "hh:mm:ss", the formats every database module sets.
QString FormatDate(TDateTime value);
QString FormatTime(TDateTime value);
QString FormatDateTime(TDateTime value);  // "dd/mm/yyyy hh:mm:ss"
// Parse the same formats; false when the text is not a valid date or time.
bool ParseDate(const QString &text, TDateTime &out);
bool ParseTime(const QString &text, TDateTime &out);

}  // namespace corvane
