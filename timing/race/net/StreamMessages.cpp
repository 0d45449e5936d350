/*
 * Turns the race record into the tagged texts of the stream and finds or reads such blocks again.
 * The builders append to one byte array through small item helpers, so that number format, blanks
 * and quotes stay the same in every block that uses them. Driver items are opened by DriverOpen
 * and closed by the builder. TestoRisultatoRete and LeggiRisultatoRete are the two ends of one
 * format and must change together; the other blocks built from the race record have their readers
 * in StreamReaders.
 */
#include "timing/race/net/StreamMessages.h"

#include "platform/Ansi.h"
#include "manager/core/db/Helper.h"
#include "platform/Numbers.h"

#include <charconv>
#include <cmath>

namespace corvane {

void AppendFixed(QByteArray &out, double value, int decimals) {
    // The largest double has 309 digits before the point, so with a sign, the point and the 10
    // decimals used at most here the text still fits.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // to_chars ignores the locale. Should it fail, a "0" is written so that the item still has a
    // value to parse.
    if (r.ec == std::errc())
        out.append(buf, r.ptr - buf);
    else
        out.append('0');
}

namespace {

void Num(QByteArray &t, long long v) { t += QByteArray::number(v); }
void Flag(QByteArray &t, bool v) { t += v ? '1' : '0'; }

void ItemInt(QByteArray &t, const char *name, long long v) {
    t += '<';
    t += name;
    t += "= ";
    Num(t, v);
    t += '>';
}

void ItemTime(QByteArray &t, const char *name, double v) {
    t += '<';
    t += name;
    t += "= ";
    AppendFixed(t, v, 10);
    t += '>';
}

void ItemText(QByteArray &t, const char *name, const QString &v) {
    t += '<';
    t += name;
    t += "= \"";
    t += ToAnsi(v);
    t += "\">";
}

// Slots count from 0 in the record and from 1 in the text: slot 2 opens "<driver3= ". The item is
// left open, and the caller must append its values and the closing ">".
void DriverOpen(QByteArray &t, int slot) {
    t += "<driver";
    Num(t, slot + 1);
    t += "= ";
}

// ";"-separated letter values of "<NUOVO_GIRO>"
struct Letters {
    // A reference to the caller's text: the values land directly behind the opening that
    // DriverOpen wrote. One Letters object serves one item, because `first` is never set back.
    QByteArray &t;
    bool first = true;
    // Called before each value, so the separator stands between values and not at the ends, as in
    // "N0;P1;G12".
    void Sep() {
        if (!first) t += ';';
        first = false;
    }
    void I(char l, long long v) { Sep(); t += l; Num(t, v); }
    void F(char l, double v, int dec) { Sep(); t += l; AppendFixed(t, v, dec); }
};

}  // namespace

QByteArray TestoStatoGara(const s_gara &g, TDateTime resta, TDateTime trascorso) {
    QByteArray t;
    t.reserve(200);
    t += "<STATO_GARA>";
    ItemTime(t, "trascorso", trascorso);
    ItemTime(t, "resta", resta);
    ItemInt(t, "laps", g.laps);
    ItemInt(t, "inTest", g.inTest);
    ItemInt(t, "inCorso", g.inCorso);
    ItemInt(t, "fineGara", g.fineGara);
    t += "<pausa= ";
    Flag(t, g.pausa);
    t += ',';
    Num(t, g.pausaInizio);
    t += ',';
    Num(t, g.pausaTotale);
    t += ',';
    Num(t, g.tempoCorrente);
    t += '>';
    t += "<END_STATO_GARA>";
    return t;
}

QByteArray TestoNuovoGiro(const s_gara &g) {
    QByteArray t;
    t.reserve(4800);
    t += "<NUOVO_GIRO>";
    ItemInt(t, "fastPilota", g.fastPilota);
    ItemTime(t, "tPrimo", g.tPrimo);
    for (int i = 0; i < kSlotPiloti; ++i) {
        const s_piloti &p = g.piloti[i];
        DriverOpen(t, i);
        Letters l{t};
        l.I('N', p.arrivato);
        l.I('P', p.posiz);
        // The correction is already added in: 12 laps with a correction of -1 go out as G11, and
        // the A flag below tells the follower that a correction exists. LeggiNuovoGiro then clears
        // its own correction so that it is not counted twice. The sum is widened first, so it
        // cannot overflow an int.
        l.I('G', static_cast<long long>(p.giri) + p.corrGiri);
        l.I('B', p.nMeglio);
        l.I('X', p.cambioLeader);
        l.I('C', p.giroCorto);
        l.F('T', p.tTotale, 10);
        l.F('M', p.tMeglio, 10);
        l.F('L', p.tUltimoGiro, 10);
        l.F('S', p.tPartenza, 10);
        l.F('D', p.distLeader, 10);
        l.F('R', p.distPrec, 10);
        l.I('A', p.corrGiri != 0);
        l.I('h', p.hits);
        l.I('s', p.strength);
        l.F('t', p.trTemp, 6);
        l.F('v', p.trVolt, 6);
        l.F('b', p.tGiriCons, 10);
        l.F('E', p.tPrevisto, 10);
        l.I('e', p.giriPrevisti);
        l.I('p', p.posizPrevista);
        t += '>';
    }
    t += "<END_NUOVO_GIRO>";
    return t;
}

QByteArray TestoNuovaGara(const s_gara &g, const s_impo &impo) {
    QByteArray t;
    t.reserve(2000);
    t += "<NUOVA_GARA>";
    ItemTime(t, "tempoGara", g.tempoGara);
    ItemInt(t, "giriGara", g.giriGara);
    ItemTime(t, "tempoMinimo", g.tempoMinimo);
    ItemTime(t, "tempoFlyingS", impo.tempoFlyingS);
    ItemText(t, "descGara", g.descGara);
    ItemInt(t, "batteria", g.batteria);
    ItemInt(t, "manche", g.manche);
    ItemInt(t, "finale", g.finale);
    ItemInt(t, "tipoStart", g.tipoStart);
    ItemInt(t, "nGiriCons", impo.nGiriCons);
    ItemInt(t, "tipoOrdina", g.tipoOrdina);
    for (int i = 0; i < kSlotPiloti; ++i) {
        const s_piloti &p = g.piloti[i];
        DriverOpen(t, i);
        // Values are separated by "," here, not by ";" as in "<NUOVO_GIRO>". Names are quoted
        // because they may hold a comma, and ValoriPilota relies on those quotes when it splits
        // the item.
        t += 'N';
        Num(t, p.nomeid);
        t += ",D\"";
        t += ToAnsi(p.nome);
        t += "\",S";
        Num(t, p.ordPartenza);
        t += ",F";
        AppendFixed(t, p.freq, 3);
        t += ",Z\"";
        t += ToAnsi(p.naz);
        t += "\">";
    }
    t += "<END_NUOVA_GARA>";
    return t;
}

QByteArray TestoDurataGara(const s_gara &g) {
    QByteArray t = "<DATI_DURATA_GARA>";
    ItemTime(t, "tempoGara", g.tempoGara);
    ItemInt(t, "giriGara", g.giriGara);
    ItemTime(t, "tempoMinimo", g.tempoMinimo);
    ItemInt(t, "tipoStart", g.tipoStart);
    t += "<END_DATI_DURATA_GARA>";
    return t;
}

QByteArray TestoTransponder(const s_gara &g) {
    QByteArray t = "<DATI_TRANSPONDER>";
    for (int i = 0; i < kSlotPiloti; ++i) {
        const s_piloti &p = g.piloti[i];
        for (int k = 0; k < kTranspPilota; ++k) {
            // Zero marks an empty place and sends nothing. A driver with two transponders gets two
            // items with the same driver number, told apart by I.
            if (p.transp[k] == 0) continue;
            DriverOpen(t, i);
            t += 'N';
            Num(t, p.nomeid);
            t += ",I";
            Num(t, k + 1);
            t += ",T";
            Num(t, p.transp[k]);
            t += '>';
        }
    }
    t += "<END_DATI_TRANSPONDER>";
    return t;
}

QByteArray TestoCountDown(int secondi, bool autoStart, bool inCorso) {
    QByteArray t = "<COUNT_DOWN>";
    ItemInt(t, "tempo", secondi);
    ItemInt(t, "autoStart", autoStart);
    ItemInt(t, "inCorso", inCorso);
    t += "<END_COUNT_DOWN>";
    return t;
}

QByteArray TestoClassifica(const QByteArray &classifica) {
    return QByteArray("<CLASSIFICA_REALTIME>") + classifica + "<END_CLASSIFICA_REALTIME>";
}

QByteArray TestoBackup(const QString &nomeFile, const QByteArray &dati) {
    QByteArray t;
    t.reserve(dati.size() * 2 + 100);
    t += "<DB_BACKUP>";
    // The name goes before the data because SalvaBackupRete looks for it only in front of
    // "<dati=".
    ItemText(t, "nomeFile", nomeFile);
    t += "<dati= ";
    AppendQuotato(t, dati);
    t += '>';
    t += "<END_DB_BACKUP>";
    return t;
}

QByteArray TestoRisultatoRete(const s_gara &g) {
    QByteArray t = "<NET_RACE_RESULT>";
    ItemInt(t, "batteria", g.batteria);
    ItemInt(t, "manche", g.manche);
    ItemInt(t, "finale", g.finale);
    // Every slot is sent, unused ones too, so the text has a fixed number of driver items.
    for (int i = 0; i < kSlotPiloti; ++i) {
        const s_piloti &p = g.piloti[i];
        DriverOpen(t, i);
        t += 'N';
        Num(t, p.nomeid);
        t += ",G";
        // The corrected lap count travels as one number; the reader puts it in `giri` and leaves
        // `corrGiri` as it was.
        Num(t, static_cast<long long>(p.giri) + p.corrGiri);
        t += ",T";
        AppendFixed(t, p.tTotale, 10);
        t += '>';
    }
    t += "<END_NET_RACE_RESULT>";
    return t;
}

QByteArray RispostaLogin(int codice, const QString &testo) {
    // Unlike the items of ItemInt, this one has no blank after "=".
    QByteArray t = "<RO=";
    Num(t, codice);
    t += ",\"";
    t += ToAnsi(testo);
    t += "\">";
    return t;
}

QByteArray MsgErroreLoop2(const QString &indirizzo) {
    // The answer item is nested in the error block, and BloccoLogin can wrap the whole once more
    // for the client.
    return QByteArray("<MSG_ERROR>") + RispostaLogin(102, QStringLiteral("LOOP2 ALREADY IN: ") + indirizzo) +
           "<END_MSG_ERROR>";
}

QByteArray BloccoLogin(const QByteArray &risposta) {
    return QByteArray("<CLIENT_LOGIN>") + risposta + "<END_CLIENT_LOGIN>";
}

namespace {
template <typename S>
bool Trova(const S &linea, const S &apri, const S &chiudi, S *interno) {
    if (!linea.contains(apri)) return false;
    const qsizetype fine = linea.indexOf(chiudi);
    if (fine < 0) return false;
    // In "<COUNT_DOWN><tempo= 5><END_COUNT_DOWN>" the opening tag is 12 long and the closing tag
    // starts at 22, so the inner text is the 10 characters from 12. The length test prevents a
    // negative count, which mid would take as "to the end".
    if (interno) *interno = fine > apri.size() ? linea.mid(apri.size(), fine - apri.size()) : S();
    return true;
}
}  // namespace

bool TrovaBlocco(const QByteArray &linea, const char *nome, QByteArray *interno) {
    const QByteArray n(nome);
    return Trova(linea, "<" + n + ">", "<END_" + n + ">", interno);
}

bool TrovaBlocco(const QString &linea, const char *nome, QString *interno) {
    const QString n = QString::fromLatin1(nome);
    return Trova(linea, QLatin1Char('<') + n + QLatin1Char('>'), QStringLiteral("<END_") + n + QLatin1Char('>'),
                 interno);
}

bool LeggiRisultatoRete(const QByteArray &interno, s_gara &r) {
    QByteArray testo = interno;
    QString nome;
    QStringList valori;
    // Writes the target only after a successful conversion, so a bad value leaves the old number
    // in place.
    auto intero = [](const QString &s, int32_t &out) {
        bool ok = false;
        const int v = s.trimmed().toInt(&ok);
        if (ok) out = v;
        return ok;
    };
    // EstraiTag takes each item off `testo`, hence the working copy. The loop ends when it finds
    // no further item, and any rest is not examined.
    while (EstraiTag(testo, nome, valori)) {
        if (nome == QLatin1String("batteria")) {
            // value(0) gives an empty string when the item has no values; that is no number
            // either, so the reading stops.
            if (!intero(valori.value(0), r.batteria)) return false;
        } else if (nome == QLatin1String("manche")) {
            if (!intero(valori.value(0), r.manche)) return false;
        } else if (nome == QLatin1String("finale")) {
            if (!intero(valori.value(0), r.finale)) return false;
        } else if (nome.startsWith(QLatin1String("driver"))) {
            int32_t k = 0;
            if (!intero(nome.mid(6), k)) return false;
            // A driver number outside the table is skipped without an error; this check must come
            // before the array is indexed.
            if (k < 1 || k > kSlotPiloti) continue;
            s_piloti &p = r.piloti[k - 1];
            for (const QString &v : valori) {
                // An empty value has no letter, and v[0] below would read past its end.
                if (v.isEmpty()) continue;
                const QString n = v.mid(1);
                switch (v[0].unicode()) {
                case 'N':
                    if (!intero(n, p.nomeid)) return false;
                    break;
                case 'G':
                    if (!intero(n, p.giri)) return false;
                    break;
                case 'T': {
                    const double t = TestoInFloat(n);
                    // Tested before storing, so a value that is no valid time never reaches the
                    // record.
                    if (!IsTimeValue(t)) return false;
                    p.tTotale = t;
                    break;
                }
                // Unknown letters are passed over, so an added value does not make the text
                // unreadable.
                default:
                    break;
                }
            }
        }
    }
    return true;
}

}  // namespace corvane
