/*
 * Turns the typed lap and time corrections of a run into numbers, stored text and places. The
 * validators produce the text that is kept in a row's corrGiri and corrTempo; from there
 * GiriCorretti and TempoCorretto compute the corrected values each time they are asked for, so
 * nothing derived is cached in the row. RicalcolaPosizioni ranks on those values, and
 * ScriviCorrezioni runs it before storing texts, values and places together. LeggiCorrezioni
 * supplies the rows. Times are whole milliseconds throughout and are converted only at the
 * database boundary.
 */
#include "manager/rankings/Correzioni.h"

#include "platform/DateTime.h"

#include <limits>

namespace corvane::manager {

namespace {

// Reads integers separated by `sep` as sscanf("%d<sep>%d...") does: each may have a sign,
// reading stops at the first mismatch. Returns how many were read.
int LeggiInteri(const QString &t, const QList<QChar> &sep, int64_t out[4]) {
    int n = 0, i = 0;
    const int len = static_cast<int>(t.size());
    // Blanks are skipped before a number but not before a separator, so "1: 30" gives two numbers
    // and "1 :30" only one.
    while (n < 4) {
        while (i < len && t[i].isSpace()) ++i;
        int j = i;
        bool neg = false;
        if (j < len && (t[j] == QLatin1Char('+') || t[j] == QLatin1Char('-'))) neg = t[j++] == QLatin1Char('-');
        const int cifre = j;
        int64_t v = 0;
        while (j < len && t[j].isDigit()) {
            // Once v reaches the int32 maximum, further digits are consumed but no longer added.
            // This keeps v below about 2.2e10, so that even multiplied by 3600000 as hours it fits
            // in 64 bits.
            if (v < std::numeric_limits<int32_t>::max()) v = v * 10 + t[j].digitValue();
            ++j;
        }
        // No digit was found, perhaps after a lone sign or a trailing separator: "5." still
        // returns 1 with the 5 kept.
        if (j == cifre) break;
        out[n++] = neg ? -v : v;
        i = j;
        if (n < 4) {
            if (i >= len || t[i] != sep[n - 1]) break;
            ++i;
        }
    }
    return n;
}

// Drops one sign at most; callers look at the untouched text to learn which sign it was.
QString SenzaSegno(const QString &t) {
    return t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-')) ? t.mid(1) : t;
}

}  // namespace

// Negative input is shown as zero. For example 5025007 gives "1:23:45.007", and 90000000 gives
// "25:00:00.000" because the hours are not wrapped at a day.
QString TempoInTesto(int64_t ms) {
    if (ms < 0) ms = 0;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000)
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// Parts are filled from the left, so "1:30" means one hour and thirty minutes here, while
// ValidaCorrezioneTempo takes it as minutes and seconds. Its normalized text always has all four
// parts, which removes the difference before the text is stored.
int64_t TestoInTempo(const QString &testo) {
    int64_t v[4] = {0, 0, 0, 0};
    LeggiInteri(SenzaSegno(testo.trimmed()), {QLatin1Char(':'), QLatin1Char(':'), QLatin1Char('.')}, v);
    return v[0] * 3600000 + v[1] * 60000 + v[2] * 1000 + v[3];
}

// With 20 laps, "-3" gives 17, "+2" gives 22 and "18" gives 18. The result is not clamped: "-25"
// gives -5, and RicalcolaPosizioni leaves such a row without a place.
int GiriCorretti(int giri, const QString &correzione) {
    const QString t = correzione.trimmed();
    if (t.isEmpty()) return giri;
    bool ok = false;
    const int n = SenzaSegno(t).toInt(&ok);
    const int valore = ok ? n : 0;
    if (t.startsWith(QLatin1Char('+'))) return giri + valore;
    if (t.startsWith(QLatin1Char('-'))) return giri - valore;
    return valore;
}

int64_t TempoCorretto(int64_t tTotale, const QString &correzione) {
    const QString t = correzione.trimmed();
    if (t.isEmpty()) return tTotale;
    // The sign is dropped in the parse, so v is the bare amount and the tests below decide its
    // direction: 600000 with "+0:00:05.000" becomes 605000.
    const int64_t v = TestoInTempo(t);
    if (t.startsWith(QLatin1Char('+'))) return tTotale + v;
    if (t.startsWith(QLatin1Char('-'))) return tTotale - v;
    return v;
}

EsitoCorrezione ValidaCorrezioneTempo(const QString &testo, int64_t tTotale) {
    const QString t = testo.trimmed();
    if (t.isEmpty()) return {true, QString(), QString()};
    QString c = SenzaSegno(t);
    // One separator is enough for the parse, so "1:30", "1.30" and mixed forms read alike.
    c.replace(QLatin1Char(':'), QLatin1Char('.'));
    int64_t v[4] = {0, 0, 0, 0};
    const int n = LeggiInteri(c, {QLatin1Char('.'), QLatin1Char('.'), QLatin1Char('.')}, v);
    int64_t h = 0, m = 0, s = 0, ms = 0;
    // The number of parts decides the meaning of the first one. "1.30" has two, so m = 1 and s =
    // 30, giving 90000 ms and the text "0:01:30.000".
    switch (n) {
    case 1: s = v[0]; break;
    case 2: m = v[0], s = v[1]; break;
    case 3: h = v[0], m = v[1], s = v[2]; break;
    case 4: h = v[0], m = v[1], s = v[2], ms = v[3]; break;
    default: break;
    }
    // The lower bounds matter because LeggiInteri accepts a sign on every part, as in "1.-5".
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
        return {false, QString(), QStringLiteral("invalVal")};
    const int64_t tempo = ((h * 60 + m) * 60 + s) * 1000 + ms;
    const bool meno = t.startsWith(QLatin1Char('-'));
    // a subtraction goes from the timed total: a corrected time is never negative
    if (meno && tempo > tTotale) return {false, QString(), QStringLiteral("timeHigh")};
    // The sign goes back in front of the normalized text, since TempoCorretto tells relative from
    // absolute by it alone.
    const QString segno = meno ? QStringLiteral("-") : t.startsWith(QLatin1Char('+')) ? QStringLiteral("+") : QString();
    return {true, segno + TempoInTesto(tempo), QString()};
}

EsitoCorrezione ValidaCorrezioneGiri(const QString &testo) {
    const QString t = testo.trimmed();
    if (t.isEmpty()) return {true, QString(), QString()};
    const QString cifre = SenzaSegno(t);
    // The limit of 6 counts the sign too, and keeps the number well inside int for GiriCorretti. A
    // lone sign has no digits and is refused.
    bool ok = !cifre.isEmpty() && t.size() <= 6;
    for (const QChar ch : cifre) ok = ok && ch.isDigit();
    if (!ok) return {false, QString(), QStringLiteral("invalVal")};
    return {true, t, QString()};
}

std::vector<int> RicalcolaPosizioni(const std::vector<RigaCorrezione> &righe) {
    std::vector<int> posiz(righe.size(), 0);
    // Each pass gives place n to the best row still at 0. Rows of (laps, ms) (10, 300000), (12,
    // 310000), (10, 299000) get 3, 1, 2.
    for (size_t n = 1; n <= righe.size(); ++n) {
        int scelta = -1, giri = -1;
        int64_t tempo = 86400000;  // one whole day
        for (size_t i = 0; i < righe.size(); ++i) {
            if (posiz[i] != 0) continue;
            const int g = righe[i].GiriCC();
            const int64_t t = righe[i].TempoCC();
            if (g < 0) continue;  // never placed
            // Both comparisons are strict, so an equal later row does not displace the one already
            // chosen. As giri starts at -1, the first eligible row is taken whatever its time.
            if (g > giri || (g == giri && t < tempo)) {
                scelta = static_cast<int>(i);
                giri = g;
                tempo = t;
            }
        }
        // Only rows with negative laps are left, and they keep 0.
        if (scelta < 0) break;
        posiz[static_cast<size_t>(scelta)] = static_cast<int>(n);
    }
    return posiz;
}

std::vector<RigaCorrezione> LeggiCorrezioni(db::Session &s, int batteria, int prova, int finale) {
    const db::Result r = s.Execute(
        QStringLiteral("SELECT gara.pilota, gara.nomeid, nomi.cognome, nomi.nome, gara.posiz, gara.giri, gara.tTotale,\n"
                       "gara.corrGiri, gara.corrTempo FROM gara\n"
                       "LEFT OUTER JOIN nomi ON gara.nomeid = nomi.idx\n"
                       "WHERE gara.batteria = :Pbatteria AND gara.prova = :Pprova AND gara.finale = :Pfinale\n"
                       "ORDER BY gara.pilota"),
        {{QStringLiteral("Pbatteria"), batteria}, {QStringLiteral("Pprova"), prova}, {QStringLiteral("Pfinale"), finale}});
    std::vector<RigaCorrezione> out;
    for (const QVariantList &row : r.rows) {
        RigaCorrezione c;
        c.pilota = row[0].toInt();
        c.nomeid = row[1].toInt();
        c.nome = row[2].toString() + QLatin1Char(' ') + row[3].toString();
        c.posiz = row[4].toInt();
        c.giri = row[5].toInt();
        // A run without a stored time counts as 0 ms.
        c.tTotale = row[6].isNull() ? 0 : ToMs(row[6].toDouble());
        c.corrGiri = row[7].toString();
        c.corrTempo = row[8].toString();
        out.push_back(c);
    }
    return out;
}

void ScriviCorrezioni(db::Session &s, int batteria, int prova, int finale, std::vector<RigaCorrezione> &righe) {
    // Places are relative to the rows passed in, so the vector must hold the whole run, not just
    // the edited rows.
    const std::vector<int> posiz = RicalcolaPosizioni(righe);
    db::Transaction tr(s);
    for (size_t i = 0; i < righe.size(); ++i) {
        RigaCorrezione &r = righe[i];
        // The caller's rows receive the new places as well, so they match what is written.
        r.posiz = posiz[i];
        s.Execute(QStringLiteral("UPDATE gara\n"
                                 "SET corrGiri = :PcorrGiri, corrTempo = :PcorrTempo, posiz = :Pposiz, giriCC = :PgiriCC, tTotaleCC = :PtTotaleCC\n"
                                 "WHERE batteria = :Pbatteria AND prova = :Pprova AND finale = :Pfinale AND pilota = :Ppilota"),
                  {{QStringLiteral("PcorrGiri"), r.corrGiri},
                   {QStringLiteral("PcorrTempo"), r.corrTempo},
                   {QStringLiteral("Pposiz"), r.posiz},
                   {QStringLiteral("PgiriCC"), r.GiriCC()},
                   {QStringLiteral("PtTotaleCC"), FromMs(r.TempoCC())},
                   {QStringLiteral("Pbatteria"), batteria},
                   {QStringLiteral("Pprova"), prova},
                   {QStringLiteral("Pfinale"), finale},
                   {QStringLiteral("Ppilota"), r.pilota}});
    }
    tr.Commit();
}

bool ClassificaDaAggiornare(db::Session &s, int batteria, int prova, int finale) {
    // Existence is all that matters, hence LIMIT 1. Outside a final, prova 3 matches a prove of 3,
    // 5 or -3, but not 2 or -5.
    const db::Result r = s.Execute(
        QStringLiteral("SELECT 1 FROM classif C JOIN batt B ON B.num = :PnBatt AND B.finale = :Pfinale\n"
                       "WHERE C.finale = :Pfinale AND (C.categ = B.cat OR C.categ = 0)\n"
                       "AND (:Pfinale = 1 OR C.prove >= :Pprova OR C.prove = -:Pprova) LIMIT 1"),
        {{QStringLiteral("PnBatt"), batteria}, {QStringLiteral("Pfinale"), finale}, {QStringLiteral("Pprova"), prova}});
    return !r.IsEmpty();
}

}  // namespace corvane::manager
