/*
 * Decides frequency clashes, places and drops for the heats editor, and builds its node texts. The
 * functions work on their arguments alone and share no state, so they can be called in any order.
 * Place arrays have kPosti entries counted from 0, with 0 as the empty driver or frequency. The
 * clash icons and the resolution pass rest on the same frequency comparisons, so changing a
 * tolerance affects both.
 */
#include "manager/heats/RegoleBatterie.h"

#include <cmath>

namespace corvane::manager {

bool FreqUguale(float a, float b) { return std::fabs(a - b) < 0.001f; }
bool FreqVicina(float a, float b) { return std::fabs(a - b) < 0.006f; }
bool FreqDigit(float f) { return FreqUguale(f, 99.999f); }
bool FreqReale(float f) { return f > 0 && !FreqDigit(f); }

std::array<int, kPosti> IconeFrequenze(const std::array<float, kPosti> &f) {
    std::array<int, kPosti> icone;
    for (int i = 0; i < kPosti; ++i) {
        int icona = kIconaNessuna;
        // A same frequency outranks a near one: after a near match the search goes on, after a
        // same match it stops. With 40.665, 40.670 and 40.665 the first and third places get 1 and
        // the second gets 2.
        for (int j = 0; j < kPosti && icona != kIconaStessa; ++j) {
            if (j == i || f[i] == 0) continue;
            if (FreqUguale(f[i], f[j]) && !FreqDigit(f[i]))
                icona = kIconaStessa;
            else if (icona == kIconaNessuna && FreqVicina(f[i], f[j]) && !FreqDigit(f[i]))
                icona = kIconaVicina;
        }
        icone[i] = icona;
    }
    return icone;
}

int IconaGara(const std::array<int, kPosti> &icone) {
    // A near clash also gives kIconaStessa, so the race node does not tell the two kinds apart.
    for (int i : icone)
        if (i != kIconaNessuna) return kIconaStessa;
    return kIconaNessuna;
}

int AlternativaInUso(float freq, float f1, float f2, float f3) {
    const float a[3] = {f1, f2, f3};
    int alt = 0;
    // There is no break, so the last match wins: when f1 and f3 both equal freq the result is 3.
    for (int i = 0; i < 3; ++i)
        if (FreqUguale(a[i], freq)) alt = i + 1;
    return alt;
}

int RisolviPassaggio(std::array<PostoFreq, kPosti> &posti, std::array<bool, kPosti> &cambiati) {
    cambiati.fill(false);
    auto vicinaAdAltri = [&](int r, float f) {
        for (int o = 0; o < kPosti; ++o)
            if (o != r && FreqVicina(f, posti[o].freq)) return true;
        return false;
    };
    int cambi = 0;
    // Going from the last place down makes the later places give way first. If places 1 and 2 both
    // have 40.665 and place 2 also has 40.695, place 2 moves, and place 1 no longer clashes when
    // its turn comes.
    for (int r = kPosti - 1; r >= 0; --r) {
        PostoFreq &p = posti[r];
        if (p.freq == 0 || FreqDigit(p.freq)) continue;
        if (!vicinaAdAltri(r, p.freq)) continue;
        for (int s = 0; s < 3; ++s) {
            const float v = p.alternative[s];
            if (v == 0) continue;
            // DIGIT is taken without a test against the others. The present frequency cannot be
            // picked again, since it has just been found to clash.
            if (FreqDigit(v) || !vicinaAdAltri(r, v)) {
                p.alt = s + 1;
                // p refers into posti, so the places still to come are compared with the new
                // value. A place without a usable alternative stays as it is and is not counted,
                // so a return of 0 does not mean that no clash is left.
                p.freq = v;
                cambiati[r] = true;
                ++cambi;
                break;
            }
        }
    }
    return cambi;
}

int PrimoPostoVuoto(const Posti &p) {
    for (int i = 0; i < kPosti; ++i)
        if (p[i] == 0) return i;
    return -1;
}

bool Contiene(const Posti &p, int id) {
    // Without this test an id of 0 would match the first empty place.
    if (id <= 0) return false;
    for (int v : p)
        if (v == id) return true;
    return false;
}

int Occupati(const Posti &p) {
    int n = 0;
    for (int v : p)
        if (v != 0) ++n;
    return n;
}

Posti Sposta(const Posti &p, bool su) {
    Posti r{};
    for (int i = 0; i < kPosti; ++i) {
        // The driver pushed over the edge is dropped: moving 7, 8, 9 up gives 8, 9 and loses 7,
        // and moving down loses the driver of place 20.
        const int da = su ? i + 1 : i - 1;
        r[i] = da >= 0 && da < kPosti ? p[da] : 0;
    }
    return r;
}

QString TestoTipo(const QString &nome) {
    // "%20s %-20s" of a single blank and the name
    return QString(20, QLatin1Char(' ')) + QLatin1Char(' ') + nome.leftJustified(20);
}

QString TestoCategoria(const QString &etichetta, const QString &descriz) {
    return QStringLiteral("________") + etichetta + QLatin1Char(' ') + (descriz.isEmpty() ? QStringLiteral("??") : descriz);
}

QString TestoGara(bool finale, const QString &livello, const QString &lettera, const QString &descriz) {
    // The three-argument form of arg replaces the markers in one go, so a "%1" typed in a
    // description stays as text. The "(-)" at the end is the slot that ConConta fills.
    if (finale) return QStringLiteral("[%1 %2] %3 (-)").arg(livello, lettera, descriz);
    return descriz + QStringLiteral(" (-)");
}

QString TestoPostoVuoto(int posto) { return QString::asprintf("%02d -", posto); }

QString TestoPosto(const QString &prefisso, const DatiPilota &d) {
    // With prefix "03", idx 12, naz "ITA" and rank 5 the text starts "03 [  12] [ITA]" and ends
    // "R:5"; an empty naz leaves out its brackets.
    const QString naz = d.naz.isEmpty() ? QString() : QStringLiteral(" [") + d.naz + QLatin1Char(']');
    return prefisso + QString::asprintf(" [%4d]", d.idx) + naz + QLatin1Char(' ') + d.cognome + QLatin1Char(' ') + d.nome +
           QStringLiteral("  R:%1").arg(d.rank);
}

QString TestoFreqPosto(int i, float f) {
    if (FreqDigit(f)) return QStringLiteral("%1) DIGIT").arg(i);
    if (f > 0) return QString::asprintf("%d) %6.3f", i, double(f));
    return QStringLiteral("%1) ").arg(i);
}

QString TestoIntestazione(const QString &etichetta, const QString &descriz, const QString &conta) {
    return QStringLiteral("%1 \"%2\" (%3)").arg(etichetta, descriz.isEmpty() ? QStringLiteral("??") : descriz, conta);
}

QString TestoPilota(const DatiPilota &d) {
    QString f;
    if (FreqDigit(d.freq))
        f = QStringLiteral("DIGIT");
    else if (d.freq > 0)
        f = QString::asprintf("%6.3f", double(d.freq));
    return QString::asprintf("[%4d] ", d.idx) + d.cognome + QLatin1Char(' ') + d.nome + QLatin1Char(' ') + f;
}

QString TestoFreqPilota(const DatiPilota &d) {
    QString t;
    const float a[3] = {d.freq1, d.freq2, d.freq3};
    for (int i = 0; i < 3; ++i) {
        if (FreqDigit(a[i]))
            t += QStringLiteral(" %1) DIGIT  ").arg(i + 1);
        else if (a[i] > 0)
            t += QString::asprintf("%c%d) %6.3f  ", FreqUguale(a[i], d.freq) ? '(' : ' ', i + 1, double(a[i]));
    }
    return t;
}

QString ConConta(const QString &testo, int conta) {
    if (!testo.contains(QLatin1Char('(')) || !testo.endsWith(QLatin1Char(')'))) return testo;
    // The last bracket is the one replaced, so "Gara (A) (-)" with 8 becomes "Gara (A) (8)".
    return testo.left(testo.lastIndexOf(QLatin1Char('('))).trimmed() + QStringLiteral(" (%1)").arg(conta);
}

bool AccettaPilota(int catPilota, int catGara, int tipoGara, int livelloGara, bool giaInGara) {
    if (giaInGara) return false;
    // A race of kind 1 at level 0 takes drivers of other categories too; elsewhere a driver of
    // category 3 is refused by a race of category 5.
    return catGara == catPilota || (tipoGara == 1 && livelloGara == 0);
}

bool AccettaSpostamento(const PostoTrascinato &s, const Bersaglio &b, bool ctrl) {
    if (!b.record || b.gara || !b.posto) return false;
    // The race number is compared together with the kind, so the same number under another kind is
    // a different race.
    const bool stessa = b.numGara == s.gara && b.tipo == s.tipo;
    if (!stessa) {
        for (int v : b.postiGara)
            if (v == s.id) return false;
    } else if (ctrl) {
        return false;
    }
    // Even between different races a place stays within its kind and category.
    return b.tipo == s.tipo && b.catGara == s.cat;
}

}  // namespace corvane::manager
