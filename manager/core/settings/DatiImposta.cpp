/*
 * Loads and saves the contents of the settings dialog and converts between typed text, grid cells
 * and stored values. CaricaTempi, CaricaStampanti and the points loaders turn database rows into
 * lists for the grids; Salva and SalvaPunti write such lists back, each in one transaction, by
 * deleting the old rows and inserting the current ones. CelleTempi holds the conversions in both
 * directions, from database to cell and from cell to database. Collega must have given a session
 * before the database methods run, as S throws without one.
 */
#include "manager/core/settings/DatiImposta.h"

#include "manager/core/db/Impostazioni.h"

namespace corvane::manager {

// A DbError carries its own message, which is used as it is; any other exception has only the
// bytes of what(), which are read as UTF-8.
QString TestoErrore(const std::exception &e) {
    if (const auto *d = dynamic_cast<const db::DbError *>(&e)) return d->message();
    return QString::fromUtf8(e.what());
}

// ---------------------------------------------------------------- value conversions

TDateTime TempoGaraDa(int ore, int minuti) {
    // A TDateTime counts days, so whole days go in the integer part: 26 hours 30 minutes become 1
    // plus the time 02:30.
    return static_cast<double>(ore / 24) + EncodeTime(ore % 24, minuti, 0, 0);
}

void OreMinutiGara(TDateTime tempo, int &ore, int &minuti) {
    int64_t giorni = 0;
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeDayTime(tempo, giorni, h, m, s, ms);
    ore = static_cast<int>(giorni * 24 + h);
    minuti = m;
}

QString TestoTempoGara(TDateTime tempo) {
    int64_t giorni = 0;
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeDayTime(tempo, giorni, h, m, s, ms);
    const TDateTime giorno = static_cast<double>(giorni);
    // A whole number of days is written as a date alone: 24 hours give only the date of day 1,
    // while 26:30 gives that date, a space and the time.
    if (h == 0 && m == 0 && s == 0 && ms == 0) return FormatDate(giorno);
    return FormatDate(giorno) + QLatin1Char(' ') + FormatTime(giorno + EncodeTime(h, m, s, ms));
}

// The seconds are not split into minutes here, unlike in TempoFlyingDa, so the range is 0 to 59;
// SecondiMinimo caps its result to match.
TDateTime TempoMinimoDa(int secondi) { return EncodeTime(0, 0, secondi, 0); }

int SecondiMinimo(TDateTime tempo) {
    const TimeParts p = DecodeTime(tempo);
    const int64_t s = p.hours * 3600 + p.minutes * 60 + p.seconds;
    return static_cast<int>(std::min<int64_t>(s, 59));
}

// 90 becomes 1 minute 30. No hour is formed, so values must stay below 3600, and SecondiFlying
// ignores the hours of what it reads.
TDateTime TempoFlyingDa(int secondi) { return EncodeTime(0, secondi / 60, secondi % 60, 0); }

int SecondiFlying(TDateTime tempo) {
    const TimeParts p = DecodeTime(tempo);
    return p.minutes * 60 + p.seconds;
}

// ---------------------------------------------------------------- durations grid cells

namespace {

// Marks a lap count in a cell: "10 laps" is a number of laps, while "01:30" is a time.
// ValoreDurata and GiriInCella strip it before parsing, and the leading space belongs to it.
const QString kGiri = QStringLiteral(" laps");

// Stricter than toInt: a sign, a space or an empty text fails. With the limit of 4 characters in
// Parti, the conversions there can neither overflow nor give a negative number.
bool SoloCifre(const QString &t) {
    if (t.isEmpty()) return false;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// Two or three numbers separated by ':' or '.'; false when the text is none.
bool Parti(const QString &testo, int &a, int &b, int &c) {
    QString t = testo.trimmed();
    t.replace(QLatin1Char('.'), QLatin1Char(':'));
    const QStringList p = t.split(QLatin1Char(':'));
    if (p.size() < 2 || p.size() > 3) return false;
    for (const QString &x : p)
        if (!SoloCifre(x) || x.size() > 4) return false;
    a = p[0].toInt();
    b = p[1].toInt();
    c = p.size() == 3 ? p[2].toInt() : 0;
    return true;
}

// Minutes and seconds (0 hours); false when unreadable or not a valid time.
bool MinSec(const QString &testo, int &m, int &s) {
    int c = 0;
    // Parti also takes three numbers and fills a missing third with 0, so the separators are
    // counted to refuse "1:02:03" and "1:02:00" alike.
    if (!Parti(testo, m, s, c) || testo.count(QLatin1Char(':')) + testo.count(QLatin1Char('.')) != 1) return false;
    return m <= 59 && s <= 59;
}

// Hours and minutes of a time of day (seconds dropped).
bool OreMin(const QString &testo, int &h, int &m) {
    int s = 0;
    if (!Parti(testo, h, m, s)) return false;
    return h <= 23 && m <= 59 && s <= 59;
}

// A non-zero integer ("10"), as the grid takes lap counts and bare seconds.
bool InteroNonZero(const QString &testo, int &n) {
    bool ok = false;
    // Negative numbers pass, and callers that mind must test the sign. "0" fails here and goes on
    // to the time parsing, where it fails for want of a separator.
    n = testo.trimmed().toInt(&ok);
    return ok && n != 0;
}

QString MostraMinSec(int m, int s) { return QStringLiteral("%1.%2").arg(m).arg(s, 2, 10, QLatin1Char('0')); }
QString MostraOreMin(int h, int m) {
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

}  // namespace

namespace CelleTempi {

// A bare number means seconds: "45" becomes "0.45", but "75" is answered with "?" and not turned
// into 1.15. Times are normalised, so "1:5" becomes "1.05", and "0:00" gives "?". An empty cell
// stays empty.
QString MinimoDigitato(const QString &testo) {
    const QString t = testo.trimmed();
    if (t.isEmpty()) return QString();
    int n = 0, m = 0, s = 0;
    if (InteroNonZero(t, n)) {
        if (n < 0 || n >= 60) return QStringLiteral("?");
        return MostraMinSec(0, n);
    }
    if (!MinSec(t, m, s) || (m == 0 && s == 0)) return QStringLiteral("?");
    return MostraMinSec(m, s);
}

// A bare number is a lap count here, not minutes: "10" becomes "10 laps" and "1:30" becomes
// "01:30". Zero, as "0" or "0:00", gives "?".
QString DurataDigitata(const QString &testo) {
    const QString t = testo.trimmed();
    if (t.isEmpty()) return QString();
    int n = 0, h = 0, m = 0;
    if (InteroNonZero(t, n)) return QStringLiteral("%1").arg(n) + kGiri;
    if (!OreMin(t, h, m) || (h == 0 && m == 0)) return QStringLiteral("?");
    return MostraOreMin(h, m);
}

// Stored values that cannot be read or are zero show as an empty cell; the "?" is kept for typed
// text.
QString MinimoDaValore(const QString &valore) {
    int m = 0, s = 0;
    if (!MinSec(valore, m, s) || (m == 0 && s == 0)) return QString();
    return MostraMinSec(m, s);
}

QString DurataDaValore(const QString &valore) {
    if (valore.isEmpty()) return QString();
    int n = 0, h = 0, m = 0;
    if (InteroNonZero(valore, n)) return QStringLiteral("%1").arg(n) + kGiri;
    if (!OreMin(valore, h, m) || (h == 0 && m == 0)) return QString();
    return MostraOreMin(h, m);
}

// Cell to database: "1.05" is stored as "1:05". A "?" or an empty cell gives an empty string, and
// Salva then writes no row for it.
QString ValoreMinimo(const QString &cella) {
    int m = 0, s = 0;
    if (!MinSec(cella, m, s) || (m == 0 && s == 0)) return QString();
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

// "10 laps" is stored as "10", "01:30" as it stands. Counts below 1 are not taken as laps and end
// as an empty string, as does "?".
QString ValoreDurata(const QString &cella) {
    QString t = cella;
    t.remove(kGiri);
    bool ok = false;
    const int n = t.trimmed().toInt(&ok);
    if (ok && n >= 1) return QString::number(n);
    int h = 0, m = 0;
    if (!OreMin(t, h, m) || (h == 0 && m == 0)) return QString();
    return MostraOreMin(h, m);
}

bool GiriInCella(const QString &cella) {
    QString t = cella;
    t.remove(kGiri);
    int n = 0;
    return InteroNonZero(t, n);
}

}  // namespace CelleTempi

// ---------------------------------------------------------------- module

DatiImposta::DatiImposta(db::Session *session) {
    Q_loadPrinter.SetSql(QStringLiteral("SELECT * FROM stampanti"));
    Q_resetUso.SetSql(QStringList{"UPDATE stampanti SET", "inUso = false", "WHERE stampante = :Pstampante"});
    Q_savePrinter.SetSql(QStringList{"INSERT INTO stampanti (stampante, nome, inUso, copieAuto, progAuto)",
                                     "VALUES ( :Pstampante, :Pnome, :PinUso, :PcopieAuto, :PprogAuto);"});
    Q_tipiPunti.SetSql(QStringList{"SELECT * FROM impostaPuntiT", "ORDER BY idx"});
    Q_selPunti.SetSql(QStringList{"SELECT * FROM impostaPunti", "WHERE idPunti = :Pid", "ORDER BY idx ASC"});
    Q_delPunti.SetSql(QStringList{"DELETE FROM impostaPunti", "WHERE idPunti = :Pid"});
    Q_insPunti.SetSql(QStringList{"INSERT INTO impostaPunti", "(idx, idPunti, puntiBatt, puntiFin)",
                                  "VALUES( :Pidx, :PidPunti, :PpuntiBatt, :PpuntiFin)"});
    // One statement writes the flag of every row, true for the given idx and false for the rest,
    // so choosing one set releases the former one.
    Q_setInUso.SetSql(QStringList{"UPDATE impostaPuntiT SET", "inUso = CASE WHEN idx = :Pid THEN true ELSE false END"});
    Q_modTipiPunti.SetSql(QStringList{"UPDATE impostaPuntiT SET", "descriz = :Pdescriz", "WHERE idx = :Pid"});
    Q_delTipiPunti.SetSql(QStringList{"DELETE FROM impostaPuntiT", "WHERE idx = :Pid;", "DELETE FROM impostaPunti",
                                      "WHERE idPunti = :Pid;"});
    T_tipiPunti.SetTableName(QStringLiteral("impostaPuntiT"));
    Collega(session);
}

// Every dataset of the class must be in this list, otherwise a change of session leaves it on the
// old one.
void DatiImposta::Collega(db::Session *session) {
    session_ = session;
    for (db::DataSet *d : std::initializer_list<db::DataSet *>{&Q_loadPrinter, &Q_resetUso, &Q_savePrinter, &Q_tipiPunti,
                                                              &Q_selPunti, &Q_delPunti, &Q_insPunti, &Q_setInUso,
                                                              &Q_modTipiPunti, &Q_delTipiPunti, &T_tipiPunti})
        d->SetSession(session);
}

db::Session &DatiImposta::S() {
    if (!session_) throw db::DbError(QStringLiteral("Database 'Corvane' is not connected"));
    return *session_;
}

QStringList DatiImposta::PartiTipi(const QStringList &lstTempiDiff) {
    QStringList parti;
    for (const QString &item : lstTempiDiff) {
        const int p = item.indexOf(QLatin1Char(';'));
        // The text from the first ';' on, with the ';' kept: "A;B" gives ";B". An item without one
        // gives an empty string, so the indices stay those of lstTempiDiff.
        parti << (p < 0 ? QString() : item.mid(p));
    }
    return parti;
}

QList<RigaTempi> DatiImposta::CaricaTempi(const QStringList &parti, const QString &nomeDefault) {
    QList<RigaTempi> righe;
    RigaTempi def;
    def.nome = nomeDefault;
    righe << def;
    const db::Result cat = S().Execute(QStringLiteral("SELECT descriz, num FROM cat ORDER BY ordProg"));
    for (const QVariantList &r : cat.rows) {
        RigaTempi riga;
        riga.nome = r.value(0).toString();
        riga.cat = r.value(1).toInt();
        righe << riga;
    }
    for (RigaTempi &r : righe)
        for (int k = 0; k < parti.size(); ++k) r.durate << QString();
    // Stored rows whose category is not in the list get nullptr and are skipped.
    auto riga = [&](int c) -> RigaTempi * {
        for (RigaTempi &r : righe)
            if (r.cat == c) return &r;
        return nullptr;
    };
    const db::Result min =
        S().Execute(QStringLiteral("SELECT campo, valore FROM imposta WHERE campo LIKE 'minimo%' ORDER BY rowid"));
    for (const QVariantList &r : min.rows) {
        const QString campo = r.value(0).toString();
        const QString valore = r.value(1).toString();
        const int p = campo.indexOf(QLatin1Char(';'));
        const int c = TestoIntero(p < 0 ? QString() : campo.mid(p + 1), 0);
        if (RigaTempi *rt = riga(c)) rt->minimo = valore.isEmpty() ? QString() : CelleTempi::MinimoDaValore(valore);
    }
    const db::Result dur =
        S().Execute(QStringLiteral("SELECT campo, valore FROM imposta WHERE campo LIKE 'durata%' ORDER BY rowid"));
    const QString prefisso = QStringLiteral("durata;");
    for (const QVariantList &r : dur.rows) {
        QString campo = r.value(0).toString();
        const QString valore = r.value(1).toString();
        // Take the part ";B" and the key "durata;B;3": the prefix goes, "B;3" is cut at the last
        // ';' into part "B" and category 3, and "B" matches ";B" without its first character. The
        // last ';' is used because the part may contain others.
        if (campo.startsWith(prefisso, Qt::CaseInsensitive)) campo = campo.mid(prefisso.size());
        const int p = campo.lastIndexOf(QLatin1Char(';'));
        if (p < 1 || p >= campo.size() - 1) continue;
        bool ok = false;
        const int c = campo.mid(p + 1).toInt(&ok);
        if (!ok) continue;
        const QString parte = campo.left(p);
        int k = -1;
        for (int i = 0; i < parti.size(); ++i)
            if (parti[i].mid(1) == parte) {
                k = i;
                break;
            }
        RigaTempi *rt = riga(c);
        if (k < 0 || !rt) continue;
        rt->durate[k] = CelleTempi::DurataDaValore(valore);
    }
    return righe;
}

// The installed printers come first, then, if the table has others, a separator row and those
// others. separatore is 0 without such rows, otherwise the index of the first row after the
// separator: with 2 installed printers it is 3.
QList<RigaStampante> DatiImposta::CaricaStampanti(const QStringList &installate, const QString &testoNonTrovate,
                                                  int &separatore) {
    Q_loadPrinter.Close();
    Q_loadPrinter.Open();
    QList<RigaStampante> righe;
    for (const QString &n : installate) {
        RigaStampante r;
        r.stampante = n;
        righe << r;
    }
    // Stored rows, matched without regard to case.
    for (RigaStampante &r : righe) {
        for (Q_loadPrinter.First(); !Q_loadPrinter.Eof(); Q_loadPrinter.Next()) {
            if (Q_loadPrinter.FieldByName(QStringLiteral("stampante")).AsString().compare(r.stampante, Qt::CaseInsensitive) != 0)
                continue;
            r.nome = Q_loadPrinter.FieldByName(QStringLiteral("nome")).AsString();
            r.inUso = Q_loadPrinter.FieldByName(QStringLiteral("inUso")).AsBoolean();
            break;
        }
    }
    const int installati = static_cast<int>(righe.size());
    separatore = 0;
    QStringList fuoriUso;
    for (Q_loadPrinter.First(); !Q_loadPrinter.Eof(); Q_loadPrinter.Next()) {
        const QString nome = Q_loadPrinter.FieldByName(QStringLiteral("stampante")).AsString();
        bool presente = false;
        for (int i = 0; i < installati; ++i)
            if (righe[i].stampante.compare(nome, Qt::CaseInsensitive) == 0) presente = true;
        if (presente) continue;
        if (separatore == 0) {
            RigaStampante sep;
            sep.separatore = true;
            sep.stampante = testoNonTrovate;
            sep.nome = testoNonTrovate;
            righe << sep;
            separatore = static_cast<int>(righe.size());
        }
        RigaStampante r;
        r.stampante = nome;
        r.nome = Q_loadPrinter.FieldByName(QStringLiteral("nome")).AsString();
        r.inUso = Q_loadPrinter.FieldByName(QStringLiteral("inUso")).AsBoolean();
        r.nonTrovata = true;
        righe << r;
        fuoriUso << nome;
    }
    Q_loadPrinter.Close();
    // The flags are cleared after the dataset is closed, so the table does not change while it is
    // read. The rows returned keep inUso as it was loaded.
    for (const QString &n : fuoriUso) {
        Q_resetUso.SetParam(QStringLiteral("Pstampante"), n);
        Q_resetUso.ExecSQL();
    }
    return righe;
}

void DatiImposta::Scrivi(const QString &campo, const QString &valore) { ScriviImpoOErrore(S(), campo, valore); }

void DatiImposta::Salva(const TImpo &v, int lingua, const QList<RigaTempi> &tempi, const QStringList &parti,
                        const QList<RigaStampante> &stampanti) {
    auto b = [](bool x) { return x ? QStringLiteral("1") : QStringLiteral("0"); };
    auto n = [](int x) { return QString::number(x); };
    // Everything below is in one transaction: an exception before Commit leaves the former
    // settings, including the rows deleted here.
    db::Transaction tr(S());
    // Every key, in the order of the dialog.
    Scrivi(QStringLiteral("tempoGara"), TestoTempoGara(v.tempoGara));
    Scrivi(QStringLiteral("giriGara"), n(v.giriGara));
    Scrivi(QStringLiteral("tempoMinimo"), OraInTesto(v.tempoMinimo));
    Scrivi(QStringLiteral("tempoFlyingS"), OraInTesto(v.tempoFlyingS));
    Scrivi(QStringLiteral("start"), n(v.start));
    Scrivi(QStringLiteral("titolo"), v.titolo);
    Scrivi(QStringLiteral("titolo2"), v.titolo2);
    Scrivi(QStringLiteral("primoMeglio"), b(v.primoMeglio));
    Scrivi(QStringLiteral("lingua"), n(lingua));
    Scrivi(QStringLiteral("startOrder"), n(v.startOrder));
    Scrivi(QStringLiteral("tempiDiff"), b(v.tempiDiff));
    Scrivi(QStringLiteral("classRealt"), b(v.classRealt));
    Scrivi(QStringLiteral("motonautica"), b(v.motonautica));
    Scrivi(QStringLiteral("noPrimoGiro"), b(v.noPrimoGiro));
    Scrivi(QStringLiteral("ordinaBL"), b(v.ordinaBL));
    Scrivi(QStringLiteral("ordinaGiriC"), n(v.ordinaGiriC));
    Scrivi(QStringLiteral("hideDecoder"), n(v.hideDecoder));
    Scrivi(QStringLiteral("xcFinaleDiretta"), n(v.xcFinaleDiretta));
    Scrivi(QStringLiteral("xcSuperpole"), n(v.xcSuperpole));
    Scrivi(QStringLiteral("xcDaSuperpole"), n(v.xcDaSuperpole));
    Scrivi(QStringLiteral("nPilotiGara"), n(v.nPilotiGara));
    // Minimum and duration rows: all removed, the non-empty cells written again.
    S().Execute(QStringLiteral("DELETE FROM imposta WHERE (campo LIKE 'durata%');"));
    S().Execute(QStringLiteral("DELETE FROM imposta WHERE (campo LIKE 'minimo%');"));
    for (const RigaTempi &r : tempi) {
        const QString m = CelleTempi::ValoreMinimo(r.minimo);
        if (!m.isEmpty()) Scrivi(ChiaveMinimo(r.cat), m);
        for (int k = 0; k < parti.size() && k < r.durate.size(); ++k) {
            const QString d = CelleTempi::ValoreDurata(r.durate[k]);
            // parti[k] brings its own ';', so ";B" and category 3 make "durata;B;3", the form that
            // CaricaTempi takes apart.
            if (!d.isEmpty()) Scrivi(QStringLiteral("durata%1;%2").arg(parti[k]).arg(r.cat), d);
        }
    }
    // Printers: the table rewritten, keeping each printer's automatic-print values.
    Q_loadPrinter.Close();
    Q_loadPrinter.Open();
    // Copied out before the DELETE, because the automatic-print values come from here and not from
    // the rows passed in.
    const db::Result prima = Q_loadPrinter.Data();
    Q_loadPrinter.Close();
    const int cSt = prima.ColumnIndex(QStringLiteral("stampante"));
    const int cCopie = prima.ColumnIndex(QStringLiteral("copieAuto"));
    const int cProg = prima.ColumnIndex(QStringLiteral("progAuto"));
    S().Execute(QStringLiteral("DELETE FROM stampanti"));
    for (const RigaStampante &r : stampanti) {
        // A printer whose nome was emptied is not written again, which removes it from the table.
        if (r.separatore || r.nome.isEmpty()) continue;
        int copie = 0, prog = 0;
        for (const QVariantList &row : prima.rows)
            if (row.value(cSt).toString() == r.stampante) {
                copie = row.value(cCopie).toInt();
                prog = row.value(cProg).toInt();
                break;
            }
        Q_savePrinter.SetParam(QStringLiteral("Pstampante"), r.stampante)
            .SetParam(QStringLiteral("Pnome"), r.nome)
            .SetParam(QStringLiteral("PinUso"), r.inUso)
            .SetParam(QStringLiteral("PcopieAuto"), copie)
            .SetParam(QStringLiteral("PprogAuto"), prog);
        Q_savePrinter.ExecSQL();
    }
    tr.Commit();
}

// ---------------------------------------------------------------- points sets

QList<TipoPunti> DatiImposta::CaricaTipiPunti() {
    QList<TipoPunti> tipi;
    Q_tipiPunti.Close();
    Q_tipiPunti.Open();
    for (; !Q_tipiPunti.Eof(); Q_tipiPunti.Next())
        tipi << TipoPunti{Q_tipiPunti.FieldByName(QStringLiteral("idx")).AsInteger(),
                          Q_tipiPunti.FieldByName(QStringLiteral("descriz")).AsString(),
                          Q_tipiPunti.FieldByName(QStringLiteral("inUso")).AsBoolean()};
    Q_tipiPunti.Close();
    return tipi;
}

QList<RigaPunti> DatiImposta::CaricaPunti(int id) {
    QList<RigaPunti> righe;
    Q_selPunti.Close();
    Q_selPunti.SetParam(QStringLiteral("Pid"), id);
    Q_selPunti.Open();
    for (; !Q_selPunti.Eof(); Q_selPunti.Next()) {
        const db::Field b = Q_selPunti.FieldByName(QStringLiteral("puntiBatt"));
        const db::Field f = Q_selPunti.FieldByName(QStringLiteral("puntiFin"));
        // NULL is read as -1, the value SalvaPunti uses for no points, so a real 0 stays distinct.
        righe << RigaPunti{b.IsNull() ? -1 : b.AsInteger(), f.IsNull() ? -1 : f.AsInteger()};
    }
    Q_selPunti.Close();
    return righe;
}

void DatiImposta::SalvaPunti(int id, const QList<QPair<QString, QString>> &righe) {
    auto valore = [](const QString &t) { return TestoIntero(t, -1); };
    db::Transaction tr(S());
    // The set is deleted and written again in one transaction, so a failed insert leaves the old
    // points in place.
    Q_delPunti.SetParam(QStringLiteral("Pid"), id);
    Q_delPunti.ExecSQL();
    for (int r = 0; r < righe.size(); ++r) {
        const int batt = valore(righe[r].first);
        const int fin = valore(righe[r].second);
        // Only rows with neither value are dropped; with one value present the other is stored as
        // -1. Pidx is the position in the list plus one, so with the second row blank the first
        // and third get idx 1 and 3.
        if (batt == -1 && fin == -1) continue;
        Q_insPunti.SetParam(QStringLiteral("Pidx"), r + 1)
            .SetParam(QStringLiteral("PidPunti"), id)
            .SetParam(QStringLiteral("PpuntiBatt"), batt)
            .SetParam(QStringLiteral("PpuntiFin"), fin);
        Q_insPunti.ExecSQL();
    }
    tr.Commit();
}

void DatiImposta::SetInUso(int id) {
    Q_setInUso.SetParam(QStringLiteral("Pid"), id);
    Q_setInUso.ExecSQL();
}

void DatiImposta::RinominaTipoPunti(int id, const QString &descriz) {
    Q_modTipiPunti.SetParam(QStringLiteral("Pdescriz"), descriz.left(40)).SetParam(QStringLiteral("Pid"), id);
    Q_modTipiPunti.ExecSQL();
}

int DatiImposta::NuovoTipoPunti() {
    // A filter that matches no row opens the table empty: it is opened only to append.
    T_tipiPunti.SetFilter(QStringLiteral("0 = 1"));
    T_tipiPunti.Open();
    T_tipiPunti.Append();
    T_tipiPunti.FieldByName(QStringLiteral("descriz")).SetValue(QStringLiteral("??"));
    T_tipiPunti.Post();
    // Read straight after Post, before another insert on the session can change it.
    const int id = static_cast<int>(S().LastInsertId());
    T_tipiPunti.Close();
    return id;
}

void DatiImposta::EliminaTipoPunti(int id) {
    // The single value serves :Pid in both statements, so the set goes together with its points.
    Q_delTipiPunti.SetParam(QStringLiteral("Pid"), id);
    Q_delTipiPunti.ExecSQL();  // both statements as one unit
}

}  // namespace corvane::manager
