/*
 * Turns date-times and numbers into the program's fixed texts. The time functions split the value
 * with DecodeDayTime and pad the fields themselves, while DataLunga takes its words from a locale
 * chosen by the active language, Italian unless that is English.
 */
#include "manager/core/Formati.h"

#include "platform/Lang.h"

#include <QLocale>
#include <cmath>

namespace corvane::manager {

QString DataBreve(TDateTime v) { return FormatDate(v); }

QString OraLunga(TDateTime v) {
    int64_t giorni = 0;
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeDayTime(v, giorni, h, m, s, ms);
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

QString OraMinuti(TDateTime v) {
    int64_t giorni = 0;
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeDayTime(v, giorni, h, m, s, ms);
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

QString DataLunga(TDateTime v) {
    const QLocale loc(Lang().Active() == kEnglish ? QLocale::English : QLocale::Italian);
    return loc.toString(ToQDateTime(v).date(), QLocale::LongFormat);
}

QString FormatoC(TDateTime v) {
    int64_t giorni = 0;
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeDayTime(v, giorni, h, m, s, ms);
    // Milliseconds count too: one millisecond past midnight still prints the time, as 0:00:00.
    if (h == 0 && m == 0 && s == 0 && ms == 0) return DataBreve(v);
    return DataBreve(v) + QLatin1Char(' ') + OraLunga(v);
}

QString Numero(double v, int decimali, bool migliaia) {
    QString t = QString::number(v, 'f', decimali);
    if (!migliaia) return t;
    // The sign is set aside first, otherwise -123 would become -'123.
    const bool neg = t.startsWith(QLatin1Char('-'));
    if (neg) t.remove(0, 1);
    qsizetype punto = t.indexOf(QLatin1Char('.'));
    if (punto < 0) punto = t.size();
    // Working from the right keeps the remaining positions valid: in 1234567.5 the point is at 7,
    // so marks go in at 4 and then 1, giving 1'234'567.5.
    for (qsizetype i = punto - 3; i > 0; i -= 3) t.insert(i, kSeparatoreMigliaia);
    return neg ? QLatin1Char('-') + t : t;
}

}  // namespace corvane::manager
