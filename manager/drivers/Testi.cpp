#include "manager/drivers/Testi.h"

#include <QFile>

static void InitDriversResource() { Q_INIT_RESOURCE(drivers); }

namespace corvane::manager {

namespace {
QString Unescape(const QString &t) {
    QString out;
    out.reserve(t.size());
    for (int i = 0; i < t.size(); ++i) {
        if (t[i] == QLatin1Char('\\') && i + 1 < t.size()) {
            const QChar c = t[++i];
            out += c == QLatin1Char('n') ? QChar('\n') : c == QLatin1Char('t') ? QChar('\t') : c;
        } else {
            out += t[i];
        }
    }
    return out;
}
}  // namespace

void CaricaTesti(LangTable &tabella, const QString &nome) {
    static const bool init = (InitDriversResource(), true);
    (void)init;
    QFile f(QStringLiteral(":/drivers/%1.lang").arg(nome));
    if (!f.open(QIODevice::ReadOnly)) return;
    const QStringList righe = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString r : righe) {
        if (r.endsWith(QLatin1Char('\r'))) r.chop(1);
        if (r.isEmpty() || r.startsWith(QLatin1Char('#')) || r.startsWith(QLatin1Char('[')) || r.startsWith(QLatin1Char('@')))
            continue;
        const QStringList c = r.split(QLatin1Char('\t'));
        if (c.size() < 2) continue;
        tabella.Add(c[0].trimmed(), Unescape(c[1]), Unescape(c.value(2)), Unescape(c.value(3)));
    }
}

QString Formatta(const QString &formato, const QStringList &valori) {
    QString out;
    int k = 0;
    for (int i = 0; i < formato.size(); ++i) {
        if (formato[i] == QLatin1Char('%') && i + 1 < formato.size()) {
            const QChar c = formato[i + 1];
            if (c == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            if (c == QLatin1Char('s') || c == QLatin1Char('d')) {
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
