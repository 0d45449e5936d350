/*
 * Compares, formats and parses frequencies for the lists and edit boxes. Callers pass the decimal
 * separator, and texts get three decimals. Parsing reports failure by its result and leaves the
 * output value alone, so callers must test it first.
 */
#include "manager/drivers/Frequenze.h"

#include <cmath>

namespace corvane::manager {

namespace {
constexpr double kEps = 1e-9;

QString TreDecimali(double f, QChar sep) {
    QString t = QString::number(f, 'f', 3);
    if (sep != QLatin1Char('.')) t.replace(QLatin1Char('.'), sep);
    return t;
}
}  // namespace

// A difference of exactly the tolerance counts as equal here but not as near in FreqVicine; kEps
// keeps rounding from blurring that border.
bool FreqUguali(double a, double b) { return std::fabs(a - b) <= kTolleranzaFreq + kEps; }
bool FreqVicine(double a, double b) { return std::fabs(a - b) < kTolleranzaFreq - kEps; }
bool FreqDigit(double f) { return FreqUguali(f, kFreqDigit); }

QString TestoFreqElenco(double f, QChar sep) {
    if (FreqDigit(f)) return QStringLiteral("DIGIT");
    if (f == 0) return QString();
    return TreDecimali(f, sep);
}

QString TestoFreqEditor(double f, QChar sep) {
    if (!(f > 0)) return QString();
    return TreDecimali(f, sep);
}

QString TestoFreqDaRiga(const QString &testo, QChar sep) {
    if (testo.isEmpty() || testo == QLatin1String(" ")) return QString();
    double v = 0;
    if (!LeggiFreq(testo, sep, v) || v == 0) return QString();
    return TreDecimali(v, sep);
}

// Keeps at most three decimals by moving the separator: "27145" becomes "27.145", and "27.1455"
// becomes "271.455".
QString RegolaTestoFreq(const QString &testo, QChar sep) {
    QString t = testo;
    const int p = t.indexOf(sep) + 1;  // 1-based, 0 when none
    if (t.size() - p > 3) {
        if (p > 0) t.remove(p - 1, 1);
        if (t.size() > 3) t.insert(t.size() - 3, sep);
    }
    return t;
}

QChar TastoFreq(QChar tasto, QChar sep) {
    if (tasto == QLatin1Char('.') || tasto == QLatin1Char(',')) return sep;
    return tasto;
}

bool LeggiFreq(const QString &testo, QChar sep, double &valore) {
    QString t = testo.trimmed();
    if (t.isEmpty()) return false;
    if (sep != QLatin1Char('.')) {
        // With another separator a point is refused, not read as a decimal sign.
        if (t.contains(QLatin1Char('.'))) return false;
        t.replace(sep, QLatin1Char('.'));
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    valore = v;
    return true;
}

double ArrotondaFreq(double f) { return std::round(f * 1000.0) / 1000.0; }

}  // namespace corvane::manager
