/*
 * Reads the inner text of the server's blocks into the race record and the settings, and stores a
 * received backup on disk. The readers work on a copy from which EstraiTag takes one item at a
 * time, pick the field by item name and, for drivers, by the letter before each value. The
 * conversion helpers write their target only on success. A bad value normally ends the reading,
 * but fields stored before it keep their new values, so a false result does not mean an untouched
 * record. LeggiStatoGara alone also triggers actions, through the callbacks of its follower.
 */
#include "timing/race/net/StreamReaders.h"

#include "platform/Ansi.h"
#include "manager/core/db/Helper.h"
#include "platform/Numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

namespace corvane {

namespace {

// Whole numbers and decimals as the server writes them ("." whatever the locale).
bool Intero(const QString &s, int32_t &out) {
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    if (ok) out = v;
    return ok;
}

// Every real of these texts is a time or duration in days: "inf", "nan" and values beyond
// the date range are refused.
bool Reale(const QString &s, double &out) {
    double v = 0;
    if (!ParseFinite(s, v) || !IsTimeValue(v)) return false;
    out = v;
    return true;
}

template <typename T>
bool InteroIn(const QString &s, T &out) {
    // Read through an int32_t so that fields of other integer types share one conversion; the
    // target is left alone when the text is no number.
    int32_t v = 0;
    if (!Intero(s, v)) return false;
    out = static_cast<T>(v);
    return true;
}

bool Flag(const QString &s, bool &out) {
    int32_t v = 0;
    if (!Intero(s, v)) return false;
    // Any number other than 0 counts as true, so "2" sets the flag as "1" does.
    out = v != 0;
    return true;
}

// Frequencies, transponder temperature and voltage: shown as whole numbers too, so they
// must fit an int.
bool Float(const QString &s, float &out) {
    double v = 0;
    int asInt = 0;
    // `asInt` is thrown away; the conversion only proves that the value fits an int.
    if (!ParseFinite(s, v) || !IntegerFrom(v, asInt)) return false;
    return FloatFrom(v, out);
}

// Slot of an item "driverK" (0..19); -1 for a K outside 1..20, -2 when K is no number.
int SlotDriver(const QString &nome) {
    // Skips the six letters of "driver": "driver7" gives slot 6, "driver21" gives -1 and "driverX"
    // gives -2. Callers skip the item on -1 and stop reading on -2.
    int32_t k = 0;
    if (!Intero(nome.mid(6), k)) return -2;
    return k >= 1 && k <= kSlotPiloti ? k - 1 : -1;
}

bool IsDriver(const QString &nome) { return nome.startsWith(QLatin1String("driver")); }

// The raw value list of the next item of `testo`, as EstraiTag will take it.
QByteArray ValoriGrezzi(const QByteArray &testo) {
    const qsizetype a = testo.indexOf('<');
    if (a < 0) return {};
    qsizetype fine = -1;
    // Starts at 1 so that the byte before is always there to look at. A ">" behind the escape byte
    // belongs to a text and does not end the item.
    for (qsizetype i = 1; i < testo.size(); ++i) {
        if (testo[i] == '>' && testo[i - 1] != kEscapeByte) {
            fine = i;
            break;
        }
    }
    // Covers both a missing end and a ">" that stands before the opening "<".
    if (fine <= a) return {};
    const QByteArray item = testo.mid(a + 1, fine - a - 1);
    const qsizetype eq = item.indexOf('=');
    return eq < 0 ? QByteArray() : item.mid(eq + 1).trimmed();
}

// Values of a "<NUOVA_GARA>" driver item split at ",": a letter and a quoted text ("D" and
// "Z") runs up to the quote that ends it, so a name holding a comma stays one value.
QStringList ValoriPilota(const QByteArray &grezzi) {
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = grezzi.size();
    while (i < n) {
        while (i < n && grezzi[i] == ' ') ++i;
        if (i >= n) break;
        qsizetype fine = -1;
        if (i + 1 < n && grezzi[i + 1] == '"') {
            // the closing quote is the one followed by "," or by the end
            for (qsizetype q = grezzi.indexOf('"', i + 2); q >= 0; q = grezzi.indexOf('"', q + 1)) {
                qsizetype d = q + 1;
                while (d < n && grezzi[d] == ' ') ++d;
                // A quote inside a name does not end it: in D"Al "Bo" Verdi" the quotes around Bo
                // are followed by a letter, or by a blank and a letter, so the value runs to the
                // last quote.
                if (d >= n || grezzi[d] == ',') {
                    fine = q + 1;
                    break;
                }
            }
        }
        // Reached by plain values, and by quoted ones whose closing quote was not found; both run
        // to the next comma or to the end.
        if (fine < 0) {
            fine = grezzi.indexOf(',', i);
            if (fine < 0) fine = n;
        }
        out.append(FromAnsi(grezzi.mid(i, fine - i).trimmed()));
        i = fine;
        while (i < n && grezzi[i] == ' ') ++i;
        // Stepping over the comma keeps the loop moving even for an empty value: "N5,,S1" yields
        // an empty string between N5 and S1, which the caller skips.
        if (i < n && grezzi[i] == ',') ++i;
    }
    return out;
}

// The text of a value written as a letter and a quoted text: D"Rossi Mario" -> Rossi Mario.
QString Quotato(const QString &v) {
    // Drops the letter, then a quote at either end if there is one, so an unquoted value passes
    // too.
    QString t = v.mid(1);
    if (t.startsWith(QLatin1Char('"'))) t.remove(0, 1);
    if (t.endsWith(QLatin1Char('"'))) t.chop(1);
    return t;
}

}  // namespace

QString NomeBreveRete(const QString &nome) {
    const qsizetype blank = nome.indexOf(QLatin1Char(' '));
    if (blank < 0) return nome.left(10);
    // The part up to the blank, the blank and one more letter: "Rossi Mario" has its blank at 5,
    // so 7 characters are kept and the result is "Rossi M.". A name without a blank is cut to 10
    // characters.
    return nome.left(blank + 2) + QLatin1Char('.');
}

bool LeggiNuovaGara(const QByteArray &interno, s_gara &g, s_impo &impo,
                    const std::function<void(int, const QString &)> &bandiera) {
    // Cleared before anything is read, so it is 0 even when the block turns out to be bad.
    g.tPrimo = 0;
    QByteArray testo = interno;
    QString nome;
    QStringList valori;
    for (;;) {
        // Must come before EstraiTag, which removes the item from `testo`. The driver values are
        // split again from these raw bytes, because a name may hold a comma.
        const QByteArray grezzi = ValoriGrezzi(testo);
        // The only way to a true result: no further item, and nothing but blanks left over.
        // Remaining text that forms no item makes the block fail.
        if (!EstraiTag(testo, nome, valori)) return testo.trimmed().isEmpty();
        const QString v0 = valori.value(0);
        bool ok = true;
        if (nome == QLatin1String("tempoGara")) ok = Reale(v0, g.tempoGara);
        else if (nome == QLatin1String("giriGara")) ok = Intero(v0, g.giriGara);
        else if (nome == QLatin1String("tempoMinimo")) ok = Reale(v0, g.tempoMinimo);
        else if (nome == QLatin1String("tempoFlyingS")) ok = Reale(v0, impo.tempoFlyingS);
        else if (nome == QLatin1String("descGara")) g.descGara = v0;
        else if (nome == QLatin1String("manche")) ok = Intero(v0, g.manche);
        else if (nome == QLatin1String("finale")) ok = Intero(v0, g.finale);
        else if (nome == QLatin1String("batteria")) ok = Intero(v0, g.batteria);
        else if (nome == QLatin1String("tipoStart")) ok = InteroIn(v0, g.tipoStart);
        else if (nome == QLatin1String("nGiriCons")) ok = Intero(v0, impo.nGiriCons);
        else if (nome == QLatin1String("tipoOrdina")) ok = Intero(v0, g.tipoOrdina);
        else if (IsDriver(nome)) {
            const int slot = SlotDriver(nome);
            if (slot == -2) return false;
            if (slot < 0) continue;
            s_piloti &p = g.piloti[slot];
            for (const QString &v : ValoriPilota(grezzi)) {
                if (v.isEmpty()) continue;
                const QString resto = v.mid(1);
                switch (v[0].unicode()) {
                case 'N': ok = Intero(resto, p.nomeid); break;
                case 'D':
                    p.nome = Quotato(v);
                    p.nomeBreve = NomeBreveRete(p.nome);
                    break;
                case 'Z':
                    p.naz = Quotato(v);
                    // The callback is optional and gets the slot from 0, once for each Z value
                    // read.
                    if (bandiera) bandiera(slot, p.naz);
                    break;
                case 'S':
                    ok = Intero(resto, p.ordPartenza);
                    // Until the first standings arrive, the drivers are placed in their starting
                    // order.
                    if (ok) p.posiz = p.ordPartenza;
                    break;
                case 'F': ok = Float(resto, p.freq); break;
                default: break;
                }
                if (!ok) return false;
            }
        }
        if (!ok) return false;
    }
}

int LeggiNuovoGiro(const QByteArray &interno, s_gara &g, uint32_t tick) {
    QByteArray testo = interno;
    QString nome;
    QStringList valori;
    // -1 means no driver item was read, -2 that there were standings but no valid "idp", and 0 to
    // 19 is the slot "idp" named. A bad value ends the reading, yet the result reached so far is
    // still returned.
    int risultato = -1;
    while (EstraiTag(testo, nome, valori)) {
        const QString v0 = valori.value(0);
        bool ok = true;
        if (nome == QLatin1String("tPrimo")) {
            ok = Reale(v0, g.tPrimo);
        } else if (nome == QLatin1String("fastPilota")) {
            ok = Intero(v0, g.fastPilota);
        } else if (nome == QLatin1String("idp")) {
            int32_t k = 0;
            ok = Intero(v0, k);
            // Replaces a -2 set by earlier driver items; the test below keeps later driver items
            // from undoing it. A number outside the table is ignored.
            if (ok && k >= 0 && k < kSlotPiloti) risultato = k;
        } else if (IsDriver(nome)) {
            const int slot = SlotDriver(nome);
            if (slot == -2) break;
            if (slot < 0) continue;
            if (risultato == -1) risultato = -2;
            s_piloti &p = g.piloti[slot];
            for (const QString &v : valori) {
                if (v.isEmpty()) continue;
                const QString r = v.mid(1);
                switch (v[0].unicode()) {
                case 'N': ok = Flag(r, p.arrivato); break;
                case 'P': ok = Intero(r, p.posiz); break;
                case 'B': ok = Intero(r, p.nMeglio); break;
                case 'G': {
                    int32_t giri = 0;
                    ok = Intero(r, giri);
                    // Every message carries all slots, so only a changed lap count marks a
                    // passage. The comparison must come before `giri` is overwritten. With 11
                    // stored, G11 leaves the tick alone and G12 stamps it.
                    if (ok && giri != p.giri) {
                        p.tickPassaggio = tick;
                        p.segnoProve = false;
                    }
                    if (ok) p.giri = giri;
                    break;
                }
                case 'X': ok = Flag(r, p.cambioLeader); break;
                case 'C': ok = Flag(r, p.giroCorto); break;
                case 'T': ok = Reale(r, p.tTotale); break;
                case 'M': ok = Reale(r, p.tMeglio); break;
                case 'L': ok = Reale(r, p.tUltimoGiro); break;
                case 'S': ok = Reale(r, p.tPartenza); break;
                case 'D': ok = Reale(r, p.distLeader); break;
                case 'R': ok = Reale(r, p.distPrec); break;
                case 'A':
                    // the laps already hold the master's correction
                    ok = Flag(r, p.giriCorretti);
                    // With G11 received and an old correction of -1 kept, a sum of the two would
                    // show 10 laps.
                    if (ok) p.corrGiri = 0;
                    break;
                case 'h': ok = InteroIn(r, p.hits); break;
                case 's': ok = InteroIn(r, p.strength); break;
                case 't': ok = Float(r, p.trTemp); break;
                case 'v': ok = Float(r, p.trVolt); break;
                case 'b': ok = Reale(r, p.tGiriCons); break;
                case 'E': ok = Reale(r, p.tPrevisto); break;
                case 'e': ok = Intero(r, p.giriPrevisti); break;
                case 'p': ok = Intero(r, p.posizPrevista); break;
                default: break;
                }
                // Leaves the loop over the values only; the same test after the item ends the
                // outer loop.
                if (!ok) break;
            }
        }
        if (!ok) break;
    }
    return risultato;
}

bool LeggiDurataGara(const QByteArray &interno, s_gara &g) {
    QByteArray testo = interno;
    QString nome;
    QStringList valori;
    while (EstraiTag(testo, nome, valori)) {
        const QString v0 = valori.value(0);
        bool ok = true;
        // In this chain the result of "tipoStart" is not taken into `ok`: an unreadable start type
        // keeps the old one and does not refuse the block.
        if (nome == QLatin1String("tempoGara")) ok = Reale(v0, g.tempoGara);
        else if (nome == QLatin1String("giriGara")) ok = Intero(v0, g.giriGara);
        else if (nome == QLatin1String("tempoMinimo")) ok = Reale(v0, g.tempoMinimo);
        else if (nome == QLatin1String("tipoStart")) InteroIn(v0, g.tipoStart);  // only a whole number
        if (!ok) return false;
    }
    // Text that is left over and forms no item gives false, although the values read before it are
    // already in the record.
    return testo.trimmed().isEmpty();
}

bool LeggiTransponder(const QByteArray &interno, s_gara &g) {
    QByteArray testo = interno;
    QString nome;
    QStringList valori;
    while (EstraiTag(testo, nome, valori)) {
        if (!IsDriver(nome)) continue;
        const int slot = SlotDriver(nome);
        if (slot == -2) return false;
        if (slot < 0) continue;
        s_piloti &p = g.piloti[slot];
        // Set anew for each item, so a match from one item cannot let the code of the next one
        // through.
        bool stesso = false;
        int32_t posto = 0;
        for (const QString &v : valori) {
            if (v.isEmpty()) continue;
            int32_t n = 0;
            // Converted before the letter is looked at, so a value of an unknown letter must be a
            // number too.
            if (!Intero(v.mid(1), n)) return false;
            switch (v[0].unicode()) {
            case 'N': stesso = n == p.nomeid; break;
            case 'I': posto = n; break;
            case 'T':
                // Stored only if the driver id read before matches the one in this slot, so codes
                // for another driver are dropped. "<driver3= N45,I2,T7001>" sets the second place
                // of slot 2 only while that slot holds driver 45.
                if (stesso && posto >= 1 && posto <= kTranspPilota) p.transp[posto - 1] = n;
                break;
            default: break;
            }
        }
    }
    return testo.trimmed().isEmpty();
}

bool LeggiStatoGara(const QByteArray &interno, s_gara &g, const StatoGaraFollower &f) {
    QByteArray testo = interno;
    QString nome;
    QStringList valori;
    // Kept before the items overwrite it, so that the end of a test can be recognised after the
    // loop.
    const bool testPrima = g.inTest;
    bool ok = true;
    while (ok && EstraiTag(testo, nome, valori)) {
        const QString v0 = valori.value(0);
        // A second-loop program runs its own race: it takes only the running flag and the pause
        // from the master, and all other items are skipped.
        if (f.loop2) {
            if (nome == QLatin1String("inCorso")) {
                int32_t v = 0;
                ok = Intero(v0, v);
                if (!ok) break;
                // The master's state from the previous message; without a place to keep it, the
                // master counts as not running.
                const bool master = f.masterInCorso && *f.masterInCorso;
                // Starts on the master's change from stopped to running, not on each message that
                // says it runs. The own race must be stopped, armed and enabled for the network
                // start, and the waiting time must have passed.
                if (f.startArmato && f.startNetL2 && !g.inCorso && v != 0 && !master &&
                    f.msDaAvvio > kAttesaAvvioLoop2 && f.avvia)
                    f.avvia();
                // Stopping needs no change: any message with 0 stops an own race that is running.
                // It cannot follow a start in the same item, since the start needs a value other
                // than 0.
                if (g.inCorso && v == 0 && f.ferma) f.ferma();
                // Updated last, because the start test above compares with the previous state; set
                // earlier, it would hide the change.
                if (f.masterInCorso) *f.masterInCorso = v != 0;
            } else if (nome == QLatin1String("pausa") && valori.size() > 2) {
                bool p = false;
                int32_t totale = 0;
                ok = Flag(v0, p) && Intero(valori.value(2), totale);
                if (!ok) break;
                // The start of the pause is taken from this program's own time, and only when the
                // pause begins; repeated messages during a pause leave it alone.
                if (!g.pausa && p) g.pausaInizio = g.tempoCorrente;
                // Must run before `g.pausa` takes the new value, as the end of the pause is seen
                // by comparing the two.
                if (g.pausa && !p)
                    for (s_piloti &s : g.piloti) s.fermoPausa = false;
                g.pausa = p;
                g.pausaTotale = totale;
            }
            continue;
        }
        if (nome == QLatin1String("trascorso")) ok = Reale(v0, g.trascorso);
        else if (nome == QLatin1String("laps")) ok = Intero(v0, g.laps);
        else if (nome == QLatin1String("inTest")) ok = Flag(v0, g.inTest);
        else if (nome == QLatin1String("inCorso")) ok = Flag(v0, g.inCorso);
        else if (nome == QLatin1String("fineGara")) ok = Flag(v0, g.fineGara);
        else if (nome == QLatin1String("pausa") && valori.size() > 3) {
            bool p = false;
            int32_t inizio = 0, totale = 0, corrente = 0;
            ok = Flag(v0, p) && Intero(valori.value(1), inizio) && Intero(valori.value(2), totale) &&
                 Intero(valori.value(3), corrente);
            // All four values are converted before any is stored, so a bad one leaves the old
            // pause data complete.
            if (ok) {
                g.pausa = p;
                g.pausaInizio = inizio;
                g.pausaTotale = totale;
                g.tempoCorrente = corrente;
            }
        }
    }
    // Also reached when a bad value cut the reading short; the callbacks then act on the flags as
    // they stand.
    if (!f.loop2) {
        if ((g.inCorso || g.inTest) && f.timerVis) f.timerVis();
        if (testPrima && !g.inTest && f.fineTest) f.fineTest();
    }
    return ok;
}

bool NomeBackupValido(const QString &nome) {
    // Needs at least one letter or digit between B and ".bkp": "B12.bkp" matches, "B.bkp" does
    // not. Slashes and further dots do not match, so an accepted name cannot point to another
    // folder. The same test chooses which files count as old backups.
    static const QRegularExpression re(QStringLiteral("^B[A-Za-z0-9]+\\.bkp$"));
    return re.match(nome).hasMatch();
}

QString SalvaBackupRete(const QByteArray &interno, const QString &cartella, QString *errore) {
    // Fills the optional reason and returns the empty string that means failure, so each check can
    // leave in one statement.
    auto fallisce = [errore](const QString &perche) {
        if (errore) *errore = perche;
        return QString();
    };
    // The dati item holds the whole file: it is decoded where it stands, the items before
    // it are read as usual.
    const qsizetype posDati = interno.indexOf("<dati=");
    // Without a data item everything is read, so a bad name is still reported before the lack of
    // data.
    QByteArray testo = posDati >= 0 ? interno.left(posDati) : interno;
    QByteArray nome;
    QList<QByteArray> valori;
    QString nomeFile;
    while (EstraiTag(testo, nome, valori))
        if (nome == "nomeFile") nomeFile = FromAnsi(valori.value(0));
    QByteArray dati;
    bool conDati = false;
    if (posDati >= 0) {
        const char *t = interno.constData();
        qsizetype fine = -1;
        // A ">" in the file's bytes is preceded by the escape byte, so the first one without it
        // ends the item. indexOf returns -1 when there is none, which ends the loop with `fine`
        // still -1.
        for (qsizetype i = interno.indexOf('>', posDati); i > 0; i = interno.indexOf('>', i + 1)) {
            if (t[i - 1] != kEscapeByte) {
                fine = i;
                break;
            }
        }
        // 6 is the length of "<dati=". Blanks on both sides are trimmed by moving the two
        // positions, without copying the data.
        qsizetype a = posDati + 6, z = fine;
        while (a < z && t[a] == ' ') ++a;
        while (z > a && t[z - 1] == ' ') --z;
        // The length of 2 keeps a lone quote from serving as both opening and closing one. Two
        // quotes with nothing between them are accepted and give an empty file.
        if (fine > 0 && z - a >= 2 && t[a] == '"' && t[z - 1] == '"') {
            // fromRawData wraps the bytes without copying them; they still belong to `interno`,
            // which outlives this call.
            dati = DecodificaQuotato(QByteArray::fromRawData(t + a + 1, z - a - 2));
            conDati = true;
        }
    }
    // The name, the data and the folder are checked in this order before anything on disk is
    // touched.
    if (!NomeBackupValido(nomeFile)) return fallisce(QStringLiteral("backup name refused: ") + nomeFile);
    if (!conDati) return fallisce(QStringLiteral("backup without data"));
    if (cartella.isEmpty()) return fallisce(QStringLiteral("no documents directory"));
    QDir dir(cartella);
    if (!dir.exists() && !QDir().mkpath(cartella)) return fallisce(QStringLiteral("cannot create ") + cartella);
    const QString percorso = dir.filePath(nomeFile);
    {
        QSaveFile file(percorso);  // a temporary file renamed over the old one on commit
        // A short write counts as a failure. Returning without a commit drops the temporary file
        // and leaves an earlier backup of the same name as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(dati) != dati.size() || !file.commit())
            return fallisce(QStringLiteral("cannot write ") + percorso + QStringLiteral(": ") + file.errorString());
    }
    // the newest five stay
    QFileInfoList elenco = dir.entryInfoList({QStringLiteral("B*.bkp")}, QDir::Files);
    // The wildcard also finds names such as "B_1.bkp"; they are taken out here, so they neither
    // count towards the limit nor get deleted.
    elenco.erase(std::remove_if(elenco.begin(), elenco.end(),
                                [](const QFileInfo &i) { return !NomeBackupValido(i.fileName()); }),
                 elenco.end());
    if (elenco.size() > kBackupTenuti) {
        // Oldest first; the name decides between equal times, so that the order is fixed.
        std::sort(elenco.begin(), elenco.end(), [](const QFileInfo &a, const QFileInfo &b) {
            const QDateTime ta = a.lastModified(), tb = b.lastModified();
            return ta != tb ? ta < tb : a.fileName() < b.fileName();
        });
        // With 7 files and 5 to keep, the entries 0 and 1 are removed.
        for (qsizetype i = 0; i < elenco.size() - kBackupTenuti; ++i) {
            // The file just written stays even if file times from a changed clock make it look
            // old; one file more than the limit then remains.
            if (elenco[i].fileName() == nomeFile) continue;
            QFile::remove(elenco[i].absoluteFilePath());
        }
    }
    return percorso;
}

}  // namespace corvane
