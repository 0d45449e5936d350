#include "platform/fogli/Formati.h"

#include "platform/fogli/Fogli.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

namespace corvane {

ClasseFormato ClasseFormatoPredefinito(int id) {
    if ((id >= 14 && id <= 17) || id == 30 || id == 31 || id == 57 || id == 58) return ClasseFormato::Data;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47) || id == 32 || id == 33) return ClasseFormato::Ora;
    if (id == 22) return ClasseFormato::DataOra;
    return ClasseFormato::Numero;
}

ClasseFormato ClasseCodiceFormato(const QString &codice) {
    bool data = false, ora = false, mesi = false;
    // only the first section (positive numbers) tells the class
    for (qsizetype i = 0; i < codice.size(); ++i) {
        const QChar c = codice[i];
        if (c == QLatin1Char('"')) {
            const qsizetype fine = codice.indexOf(QLatin1Char('"'), i + 1);
            if (fine < 0) break;
            i = fine;
        } else if (c == QLatin1Char('[')) {
            const qsizetype fine = codice.indexOf(QLatin1Char(']'), i + 1);
            if (fine < 0) break;
            const QString dentro = codice.mid(i + 1, fine - i - 1).toLower();
            if (dentro == QLatin1String("h") || dentro == QLatin1String("hh") || dentro == QLatin1String("m") ||
                dentro == QLatin1String("mm") || dentro == QLatin1String("s") || dentro == QLatin1String("ss"))
                ora = true;  // elapsed time
            i = fine;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char(';')) {
            break;
        } else {
            switch (c.toLower().unicode()) {
            case 'y':
            case 'd': data = true; break;
            case 'h':
            case 's': ora = true; break;
            case 'm': mesi = true; break;
            default: break;
            }
        }
    }
    if (mesi && !ora) data = true;  // "mmm yy" is a month; with hours or seconds "mm" is minutes
    if (data && ora) return ClasseFormato::DataOra;
    if (data) return ClasseFormato::Data;
    if (ora) return ClasseFormato::Ora;
    return ClasseFormato::Numero;
}

QString TestoData(double seriale, bool data1904, ClasseFormato classe) {
    if (!std::isfinite(seriale) || seriale < 0 || seriale >= 2958466) return TestoNumero(seriale);
    qint64 secondi = std::llround(seriale * 86400.0);
    qint64 giorni = secondi / 86400;
    secondi %= 86400;
    QDate d;
    if (data1904) d = QDate(1904, 1, 1).addDays(giorni);
    else if (giorni >= 61) d = QDate(1899, 12, 30).addDays(giorni);
    else if (giorni == 60) d = QDate(1900, 2, 28);  // the day the 1900 system counts but that never was
    else d = QDate(1899, 12, 31).addDays(giorni);
    const QString ora = QTime(0, 0).addSecs(static_cast<int>(secondi)).toString(QStringLiteral("HH:mm:ss"));
    const QString data = d.toString(QStringLiteral("yyyy-MM-dd"));
    switch (classe) {
    case ClasseFormato::Data: return data;
    case ClasseFormato::Ora: return ora;
    case ClasseFormato::DataOra: return data + QLatin1Char(' ') + ora;
    case ClasseFormato::Numero: break;
    }
    return TestoNumero(seriale);
}

QString TestoValore(double v, bool data1904, ClasseFormato classe) {
    return classe == ClasseFormato::Numero ? TestoNumero(v) : TestoData(v, data1904, classe);
}

// A date cell's ISO text ("2024-05-01T13:45:30") as the texts of the date serials.
QString TestoDataIso(const QString &v, ClasseFormato classe) {
    QDateTime dt = QDateTime::fromString(v, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(v.left(10), Qt::ISODate);
        const QTime t = QTime::fromString(v, Qt::ISODate);
        if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
        else if (t.isValid()) return t.toString(QStringLiteral("HH:mm:ss"));
        else return v;
    }
    const QString data = dt.date().toString(QStringLiteral("yyyy-MM-dd")), ora = dt.time().toString(QStringLiteral("HH:mm:ss"));
    if (classe == ClasseFormato::Ora) return ora;
    if (classe == ClasseFormato::Data || (classe == ClasseFormato::Numero && dt.time() == QTime(0, 0))) return data;
    return data + QLatin1Char(' ') + ora;
}

QString TestoOraIso(const QString &v) {
    static const QRegularExpression re(QStringLiteral("^PT(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+(?:[.,]\\d+)?)S)?$"));
    const QRegularExpressionMatch m = re.match(v.trimmed());
    if (!m.hasMatch()) return v;
    const qint64 s = m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 +
                     std::llround(m.captured(3).replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
    if (s >= 86400) return v;
    return QTime(0, 0).addSecs(static_cast<int>(s)).toString(QStringLiteral("HH:mm:ss"));
}

QString TestoErrore(int codice) {
    switch (codice) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    case 0x2B: return QStringLiteral("#GETTING_DATA");
    default: return QStringLiteral("#N/A");
    }
}

}  // namespace corvane
