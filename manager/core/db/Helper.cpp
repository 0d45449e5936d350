/*
 * Formats race times, reads numbers through the user's locale, takes tagged messages apart item by
 * item and splits server addresses. The byte overload of EstraiTag does the parsing and the text
 * overloads only convert around it, so a rule changed there holds for all three. A successful call
 * eats the front of its text, so a caller repeats it on the same variable. AppendQuotato and
 * DecodificaQuotato are inverses that the Timing branch relies on.
 */
#include "manager/core/db/Helper.h"

#include "platform/Ansi.h"

#include <QLocale>
#include <cmath>

namespace corvane {

namespace {

// The cast matters where char is signed: accented Windows-1252 bytes lie above 127, would turn
// negative and be trimmed as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

QByteArray Trim(const QByteArray &b) {
    qsizetype s = 0;
    qsizetype e = b.size();
    while (s < e && IsBlank(b[s])) ++s;
    while (e > s && IsBlank(b[e - 1])) --e;
    return b.mid(s, e - s);
}

QString TwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

QString FormattaTempo(bool forzaMinuti, bool centesimi, TDateTime tempo) {
    double v = std::fabs(tempo);
    // far beyond any race; keeps the millisecond arithmetic in range
    if (!std::isfinite(v) || v > 1.0e7) v = 0.0;
    int64_t d = 0;
    int h = 0, m = 0, s = 0, ms = 0;
    // One day, 2 h, 3 min and 4.567 s give 26:03:04.567, or 26:03:04.56 with centesimi. Cutting
    // instead of rounding keeps 999 ms from carrying into the seconds.
    DecodeDayTime(v, d, h, m, s, ms);
    QString out;
    if (h != 0 || d != 0) {
        out = QString::number(d * 24 + h) + QLatin1Char(':') + TwoDigits(m) + QLatin1Char(':') + TwoDigits(s);
    } else if (m != 0 || forzaMinuti) {
        out = QString::number(m) + QLatin1Char(':') + TwoDigits(s);
    } else {
        out = TwoDigits(s);
    }
    if (centesimi)
        out += QLatin1Char('.') + TwoDigits(ms / 10);
    else
        out += QStringLiteral(".%1").arg(ms, 3, 10, QLatin1Char('0'));
    return out;
}

QString FormattaTempoMs(bool forzaMinuti, TDateTime tempo) { return FormattaTempo(forzaMinuti, false, tempo); }

double TestoInFloat(const QString &testo) {
    QLocale loc;
    // Without this option a locale that groups with a comma would read 1,234 as 1234; here such
    // text is rejected and gives 0.
    loc.setNumberOptions(QLocale::RejectGroupSeparator);
    QString t = testo;
    t.replace(QLatin1Char('.'), loc.decimalPoint());
    bool ok = false;
    const double v = loc.toDouble(t, &ok);
    // "inf" and "nan" are no race numbers
    return ok && std::isfinite(v) ? v : 0.0;
}

// Both work on raw pointers: a backup of many megabytes passes through them.
void AppendQuotato(QByteArray &out, const QByteArray &bytes) {
    const qsizetype inizio = out.size();
    // Room for the worst case, every byte escaped plus two quotes, so the loop can write without
    // checks; truncate then cuts to the length used.
    out.resize(inizio + bytes.size() * 2 + 2);
    char *o = out.data() + inizio;
    *o++ = '"';
    for (const char c : bytes) {
        switch (c) {
        case 3:
            *o++ = kEscapeByte;
            *o++ = char(4);
            break;
        case kEscapeByte:
        case '<':
        case '>':
        case '"':
        case '\'':
            *o++ = kEscapeByte;
            *o++ = c;
            break;
        // A plain 4 needs no escape: the bytes 27 4 are written as 27 27 4 and read back as the
        // same two bytes, not as 3.
        default:
            *o++ = c;
        }
    }
    *o++ = '"';
    out.truncate(o - out.constData());
}

QByteArray ValoreQuotato(const QByteArray &bytes) {
    QByteArray out;
    AppendQuotato(out, bytes);
    return out;
}

QByteArray DecodificaQuotato(const QByteArray &inner) {
    const qsizetype n = inner.size();
    QByteArray out(n, Qt::Uninitialized);
    const char *in = inner.constData();
    char *o = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = in[i];
        if (c == kEscapeByte && i + 1 < n) {
            // 27 4 is byte 3; before any other byte the escape is dropped and the byte kept
            const char next = in[++i];
            *o++ = next == 4 ? char(3) : next;
        } else {
            *o++ = c;  // also a final 27
        }
    }
    out.truncate(o - out.constData());
    return out;
}

bool EstraiTag(QByteArray &testo, QByteArray &nome, QList<QByteArray> &valori, TagSyntax syntax) {
    const bool timing = syntax == TagSyntax::Timing;
    // Manager clears ahead of the empty check; Timing leaves the caller's earlier values in place
    // when the text is empty.
    if (!timing) valori.clear();
    if (testo.isEmpty()) return false;
    valori.clear();

    const qsizetype a = testo.indexOf('<');
    qsizetype end = -1;
    if (timing) {
        // a ">" behind the escape byte, or as the first byte, does not end the item
        const char *t = testo.constData();
        for (qsizetype i = testo.indexOf('>', 1); i > 0; i = testo.indexOf('>', i + 1)) {
            if (t[i - 1] != kEscapeByte) {
                end = i;
                break;
            }
        }
    } else {
        end = testo.indexOf('>');
    }
    if (end < 0 || a < 0) return false;

    // A stray ">" ahead of the first "<" gives an empty item: x><a=1> loses x> and returns false,
    // and the next call finds a.
    const QByteArray inner = end > a ? testo.mid(a + 1, end - a - 1) : QByteArray();
    testo.remove(0, end + 1);

    const qsizetype eq = inner.indexOf('=');
    if (eq < 0) {
        nome.clear();
        return false;
    }
    nome = Trim(inner.left(eq));
    QByteArray rest = Trim(inner.mid(eq + 1));

    // Tested before any splitting so that separators inside survive; it also makes "a","b" the
    // single value a","b in Timing. A lone quote matches both ends, hence the size check.
    if (timing && !rest.isEmpty() && rest.front() == '"' && rest.back() == '"') {
        valori.append(rest.size() >= 2 ? DecodificaQuotato(rest.mid(1, rest.size() - 2)) : QByteArray());
        return true;
    }

    while (!rest.isEmpty()) {
        qsizetype sep = rest.indexOf(',');
        // Decided anew for each value: 1;2,3 gives 1;2 and 3, while 1,2;3 gives three values
        // because no comma is left after the first.
        if (sep < 0 && timing) sep = rest.indexOf(';');
        const qsizetype q2 = rest.front() == '"' ? rest.indexOf('"', 1) : -1;
        if (q2 > 0) {
            valori.append(rest.mid(1, q2 - 1));
            if (sep < 0) {
                rest.clear();
            } else {
                // The separator found above may lie inside the quotes, so the search restarts
                // behind the closing one: in Manager "a,b",7 yields a,b and then 7.
                rest = Trim(rest.mid(q2 + 1));
                const qsizetype comma = rest.indexOf(',');
                if (comma >= 0) rest.remove(0, comma + 1);
            }
        } else if (sep >= 0) {
            valori.append(Trim(rest.left(sep)));
            rest = Trim(rest.mid(sep + 1));
        } else {
            valori.append(Trim(rest));
            rest.clear();
        }
    }
    // For <a=> Timing returns true with an empty list, so its callers must check the size before
    // taking a value.
    if (!timing && valori.isEmpty()) valori.append(QByteArray());
    return true;
}

bool EstraiTag(QByteArray &testo, QString &nome, QStringList &valori, TagSyntax syntax) {
    QByteArray n;
    QList<QByteArray> v;
    if (syntax == TagSyntax::Manager) valori.clear();
    // Returning here keeps name and values as they were for an empty text in Timing; the copying
    // below would wipe them.
    if (testo.isEmpty()) return false;
    const bool ok = EstraiTag(testo, n, v, syntax);
    nome = FromAnsi(n);
    valori.clear();
    for (const QByteArray &b : v) valori.append(FromAnsi(b));
    return ok;
}

bool EstraiTag(QString &testo, QString &nome, QStringList &valori, TagSyntax syntax) {
    QByteArray bytes = ToAnsi(testo);
    const bool ok = EstraiTag(bytes, nome, valori, syntax);
    testo = FromAnsi(bytes);
    return ok;
}

void DividiIndirizzo(const QString &indirizzo, QString &host, QString &ip, int &porta) {
    host.clear();
    ip.clear();
    QString addr = indirizzo;
    const qsizetype colon = addr.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool ok = false;
        const int p = addr.mid(colon + 1).toInt(&ok);
        // The port is written only when a colon is present, so a caller can preset a default in
        // porta.
        porta = ok ? p : 0;
        addr.truncate(colon);
    }
    int count = 0;
    bool spoiled = false;
    qsizetype start = 0;
    for (qsizetype dot = addr.indexOf(QLatin1Char('.')); dot >= 0; dot = addr.indexOf(QLatin1Char('.'), start)) {
        bool ok = false;
        const int part = addr.mid(start, dot - start).toInt(&ok);
        if (!ok || part == -1)
            spoiled = true;  // -1 reads as no number
        else
            ++count;
        start = dot + 1;
    }
    if (!spoiled && count == 3)
        ip = addr;
    else
        host = addr;
}

}  // namespace corvane
