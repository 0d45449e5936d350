/*
 * Looks a typed text up in a list of nations with three passes of falling strictness, so a whole
 * code beats a whole name, and both beat a prefix.
 */
#include "manager/drivers/Nazioni.h"

namespace corvane::manager {

int CercaNazione(const QList<Nazione> &nazioni, const QString &testo) {
    const QString t = testo.trimmed();
    // Every string starts with an empty one, so without this the last pass would return row 0.
    if (t.isEmpty()) return -1;
    for (int i = 0; i < nazioni.size(); ++i) {
        const Nazione &n = nazioni[i];
        if (!n.iso3.isEmpty() && n.iso3.compare(t, Qt::CaseInsensitive) == 0) return i;
    }
    for (int i = 0; i < nazioni.size(); ++i) {
        const Nazione &n = nazioni[i];
        if (n.country.compare(t, Qt::CaseInsensitive) == 0 || n.Testo().compare(t, Qt::CaseInsensitive) == 0) return i;
    }
    // Among several prefix matches, list order decides.
    for (int i = 0; i < nazioni.size(); ++i) {
        const Nazione &n = nazioni[i];
        if (n.country.startsWith(t, Qt::CaseInsensitive) || n.iso3.startsWith(t, Qt::CaseInsensitive) ||
            n.Testo().startsWith(t, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

}  // namespace corvane::manager
