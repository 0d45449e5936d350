// CSV: UTF-8 when the bytes are valid UTF-8, else Windows-1252; the separator is the most
// frequent of ";", "," and tab outside quotes in the first line; doubled quotes stand for
// one, a quoted field may hold separators and line breaks.
#include "platform/Ansi.h"
#include "platform/fogli/Fogli.h"

#include <QStringDecoder>

namespace corvane {

namespace {

QString Testo(const QByteArray &dati) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString t = utf8.decode(dati);
    // The decoder converts lazily, on assignment to a QString, so its error state counts only
    // after the line above. One invalid sequence sends all the bytes to FromAnsi; the two
    // decodings never mix.
    if (utf8.hasError()) return FromAnsi(dati);
    // A leading byte order mark would join the first cell, and a quote after it would no longer
    // open a quoted field.
    if (t.startsWith(QChar(0xFEFF))) t.remove(0, 1);
    return t;
}

// A doubled quote flips the state twice and so leaves it unchanged; a line break inside quotes
// does not end the count.
QChar Separatore(const QString &t) {
    int conti[3] = {0, 0, 0};
    const QChar candidati[3] = {QLatin1Char(';'), QLatin1Char(','), QLatin1Char('\t')};
    bool virgolette = false;
    for (QChar c : t) {
        if (c == QLatin1Char('"')) virgolette = !virgolette;
        if (virgolette) continue;
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) break;
        for (int i = 0; i < 3; ++i)
            if (c == candidati[i]) ++conti[i];
    }
    int m = 0;
    // The strict comparison lets the earlier candidate win a tie: "a;b,c" counts one each and
    // gives ";", as does a line without separators.
    for (int i = 1; i < 3; ++i)
        if (conti[i] > conti[m]) m = i;
    return candidati[m];
}

}  // namespace

// One pass over the characters; `out` is assigned only at the end, so a refusal leaves it
// untouched.
bool LeggiCsv(const QByteArray &dati, Cartella &out, ErroreFoglio &errore, const LimitiFogli &limiti) {
    const QString t = Testo(dati);
    const QChar sep = Separatore(t);
    Foglio f;
    QStringList riga;
    QString cella;
    bool virgolette = false, inizioCella = true, qualcosa = false;
    auto chiudiCella = [&]() -> bool {
        if (cella.size() > limiti.caratteriCella) {
            errore.Imposta(MotivoFoglio::Limite, QStringLiteral("a cell longer than %1 characters").arg(limiti.caratteriCella));
            return false;
        }
        riga << cella;
        cella.clear();
        inizioCella = true;
        // Tested after the append: with a limit of 256 the 257th cell refuses the file, even an
        // empty one.
        if (riga.size() > limiti.colonne) {
            errore.Imposta(MotivoFoglio::Limite, QStringLiteral("more than %1 columns").arg(limiti.colonne));
            return false;
        }
        return true;
    };
    auto chiudiRiga = [&]() -> bool {
        if (!chiudiCella()) return false;
        f.righe << riga;
        riga.clear();
        qualcosa = false;
        if (f.righe.size() > limiti.righe) {
            errore.Imposta(MotivoFoglio::Limite, QStringLiteral("more than %1 rows").arg(limiti.righe));
            return false;
        }
        return true;
    };
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (virgolette) {
            if (c == QLatin1Char('"')) {
                // Looking one character ahead tells an escaped quote from the closing one: "a""b"
                // gives a"b.
                if (i + 1 < t.size() && t[i + 1] == QLatin1Char('"')) {
                    cella += c;
                    ++i;
                } else {
                    virgolette = false;
                }
            } else {
                cella += c;
            }
            // Tested at each character, so a field that never closes cannot grow to the end of the
            // input.
            if (cella.size() > limiti.caratteriCella) {
                errore.Imposta(MotivoFoglio::Limite, QStringLiteral("a cell longer than %1 characters").arg(limiti.caratteriCella));
                return false;
            }
            continue;
        }
        // Only a quote that starts a cell opens a field: 5" keeps its quote, and "a"b gives ab.
        if (c == QLatin1Char('"') && inizioCella) {
            virgolette = true;
            inizioCella = false;
            qualcosa = true;
        } else if (c == sep) {
            if (!chiudiCella()) return false;
            qualcosa = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF counts as one break; a blank line still gives a row with one empty cell.
            if (c == QLatin1Char('\r') && i + 1 < t.size() && t[i + 1] == QLatin1Char('\n')) ++i;
            if (!chiudiRiga()) return false;
        } else {
            cella += c;
            inizioCella = false;
            qualcosa = true;
            if (cella.size() > limiti.caratteriCella) {
                errore.Imposta(MotivoFoglio::Limite, QStringLiteral("a cell longer than %1 characters").arg(limiti.caratteriCella));
                return false;
            }
        }
    }
    if (virgolette) {
        errore = QStringLiteral("a quoted field is not closed");
        return false;
    }
    // Closes a last line without a break, while a final break adds no row. For a last line of just
    // "" only `qualcosa` tells that a cell was there.
    if (qualcosa || !cella.isEmpty() || !riga.isEmpty())
        if (!chiudiRiga()) return false;
    // Empty input succeeds with one unnamed sheet without rows.
    out.fogli = {f};
    return true;
}

}  // namespace corvane
