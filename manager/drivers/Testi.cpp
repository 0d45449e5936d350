/*
 * Fills C-style placeholders from a list, scanning the format once so inserted values are not
 * expanded again.
 */
#include "manager/drivers/Testi.h"

namespace corvane::manager {

QString Formatta(const QString &formato, const QStringList &valori) {
    QString out;
    int k = 0;
    for (int i = 0; i < formato.size(); ++i) {
        if (formato[i] == QLatin1Char('%') && i + 1 < formato.size()) {
            const QChar c = formato[i + 1];
            // "%%" uses up no value: "%s 100%%" with "A" gives "A 100%".
            if (c == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            if (c == QLatin1Char('s') || c == QLatin1Char('d')) {
                // A missing value becomes an empty string.
                out += valori.value(k++);
                ++i;
                continue;
            }
        }
        out += formato[i];
    }
    return out;
}

}  // namespace corvane::manager
