/*
 * Reads and writes the meeting's settings as text and converts that text to and from switches,
 * integers and times. Reading and writing find their row with the same query, so both agree on
 * which row counts when a key occurs twice. The throwing variants do the work; the quiet ones wrap
 * them and turn a database error into an empty text or false.
 */
#include "manager/core/db/Impostazioni.h"

namespace corvane {

namespace {
// Callers take the columns by position: 0 is the rowid to update, 1 the value.
const QString kFirstRow = QStringLiteral(
    "SELECT rowid, valore FROM imposta WHERE campo = :Pcampo COLLATE NOCASE ORDER BY rowid LIMIT 1");
}

QString LeggiImpoOErrore(db::Session &session, const QString &campo, const QString &def) {
    const db::Result r = session.Execute(kFirstRow, {{QStringLiteral("Pcampo"), campo}});
    if (r.IsEmpty()) return def;
    const QVariant v = r.rows[0].value(1);
    // A stored NULL gives an empty text, not def, which stands only for a key without a row.
    return v.isNull() ? QString() : v.toString();
}

QString LeggiImpo(db::Session &session, const QString &campo, const QString &def) {
    try {
        return LeggiImpoOErrore(session, campo, def);
    } catch (const db::DbError &) {
        // A failed read does not give def either; passed to ImpoAttivo, this empty text counts as
        // on.
        return QString();
    }
}

bool ScriviImpo(db::Session &session, const QString &campo, const QString &valore) {
    try {
        ScriviImpoOErrore(session, campo, valore);
        return true;
    } catch (const db::DbError &) {
        return false;
    }
}

void ScriviImpoOErrore(db::Session &session, const QString &campo, const QString &valore) {
    // Lookup and write share one transaction, so the choice between INSERT and UPDATE rests on the
    // state that is then changed.
    db::Transaction tr(session);
    const db::Result r = session.Execute(kFirstRow, {{QStringLiteral("Pcampo"), campo}});
    if (r.IsEmpty())
        session.Execute(QStringLiteral("INSERT INTO imposta (campo, valore) VALUES (:Pcampo, :Pvalore)"),
                        {{QStringLiteral("Pcampo"), campo}, {QStringLiteral("Pvalore"), valore}});
    else
        session.Execute(QStringLiteral("UPDATE imposta SET valore = :Pvalore WHERE rowid = :Prowid"),
                        {{QStringLiteral("Pvalore"), valore}, {QStringLiteral("Prowid"), r.rows[0].value(0)}});
    tr.Commit();
}

bool TestoVero(const QString &testo) {
    const QString t = testo.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // So "0.0" is false and "-2" is true, while words other than "true" are false.
    return ok && v != 0.0;
}

int TestoIntero(const QString &testo, int def) {
    bool ok = false;
    const int v = testo.trimmed().toInt(&ok);
    return ok ? v : def;
}

bool TestoInDataOra(const QString &testo, TDateTime &valore) {
    const QString t = testo.trimmed();
    const int blank = t.indexOf(QLatin1Char(' '));
    TDateTime d = 0, h = 0;
    if (blank < 0) {
        // A text without a blank is tried as a time first, then as a date. The output is assigned
        // only after a successful parse, so a failure leaves the caller's value alone.
        if (ParseTime(t, h)) {
            valore = h;
            return true;
        }
        if (ParseDate(t, d)) {
            valore = d;
            return true;
        }
        return false;
    }
    if (!ParseDate(t.left(blank), d) || !ParseTime(t.mid(blank + 1), h)) return false;
    valore = d + h;
    return true;
}

QString DataOraInTesto(TDateTime valore) { return FormatDateTime(valore); }

QString OraInTesto(TDateTime valore) { return FormatTime(valore); }

QString ChiaveDurata(int finale, int nFinale, const QString &lettera, int cat) {
    // For 1, 2, "A" and 3 the key is durata;1;2;A;3. Stored rows are found by this exact layout,
    // apart from letter case.
    return QStringLiteral("durata;%1;%2;%3;%4").arg(finale).arg(nFinale).arg(lettera).arg(cat);
}

QString ChiaveMinimo(int cat) { return QStringLiteral("minimo;%1").arg(cat); }

}  // namespace corvane
