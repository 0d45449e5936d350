// Shared steps of the ranking methods: inputs and key, runs considered, did-not-start
// flags, readers, zero rows, totals, numbering, the work tables, storing and the
// real-time lines.
#include "manager/rankings/CalcoloClassifica.h"

#include "manager/core/DataB.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/Lang.h"
#include "platform/db/Bulk.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace corvane::manager {

namespace {

LangTable &Testi() {
    static LangTable t(QStringLiteral("CalcoloClassifica"));
    static const bool pronta = [] {
        t.Add(QStringLiteral("MSG_err"), QStringLiteral("Errore interno nella creazione della classifica!"),
              QStringLiteral("Internal error in heat building!"));
        return true;
    }();
    (void)pronta;
    return t;
}

int Int(const QVariant &v) { return v.isNull() ? 0 : static_cast<int>(v.toLongLong()); }
int64_t Ms(const QVariant &v) { return v.isNull() ? 0 : ToMs(v.toDouble()); }

template <typename T>
QVariant Opz(const std::optional<T> &v) {
    return v ? QVariant(static_cast<qlonglong>(*v)) : QVariant();
}
QVariant Tempo(int64_t ms) { return QVariant(FromMs(ms)); }
QVariant TempoOpz(const std::optional<int64_t> &ms) { return ms ? Tempo(*ms) : QVariant(); }

}  // namespace

TCalcoloClassifica::TCalcoloClassifica(db::Session &session, TDM_class &dm) : s_(session), dm_(dm) { Testi(); }

ChiaveClassifica TCalcoloClassifica::Chiave(int finale, int categ) const {
    return {categ, finale, soloManche ? -prove : prove, valide, giriCons, tipo};
}

bool TCalcoloClassifica::Calcola(int finale, int categ) {
    switch (tipo) {
    case 0:
    case 5: return CalcolaPunti(finale, categ, 1);
    case 1: return CalcolaPunti(finale, categ, 0);
    case 2:
    case 4: return CalcolaEFRA2015(finale, categ);
    case 3: return CalcolaPista(finale, categ);
    case 6: return CalcolaSingoloGiro(finale, categ);
    case 7: return CalcolaSommaTempi(finale, categ);
    case 8: return CalcolaGiriCons(finale, categ);
    case 9: return CalcolaGiriConsPunti(finale, categ);
    case 10: return CalcolaMotonautica(finale, categ, 1);
    case 11: return CalcolaMotonautica(finale, categ, 0);
    default: return false;
    }
}

void TCalcoloClassifica::MostraErrore(const QString &messaggio) {
    const QString titolo = DataB ? DataB->Testo(QStringLiteral("attenzione")) : QStringLiteral("Attenzione!");
    ShowError(Testi().Text(QStringLiteral("MSG_err")) + QLatin1Char('\n') + messaggio, titolo);
}

bool TCalcoloClassifica::Esegui(int finale, int categ, bool guardia, const Corpo &corpo) {
    const ChiaveClassifica k = Chiave(finale, categ);
    provaValida_.clear();
    categCorrente_ = categ;
    inCalcolo_ = true;
    struct Fine {
        TCalcoloClassifica *c;
        ~Fine() {
            c->provaValida_.clear();
            c->inCalcolo_ = false;
        }
    } fine{this};
    try {
        db::Transaction tr(s_);
        Lavoro w;
        corpo(finale, categ, w);
        ScriviLavoro(w);
        if (!dm_.SalvaClassifica(k)) return false;  // its box is shown; everything rolls back
        tr.Commit();
        dm_.chiaveLavoro = k;
        if (inRealtime) CreaRigheRealtime();
    } catch (const std::exception &e) {
        if (!guardia) throw;
        const auto *dbe = dynamic_cast<const db::DbError *>(&e);
        MostraErrore(dbe ? dbe->message() : QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TCalcoloClassifica::Progresso(int massimo) {
    if (ImpostaProgresso) ImpostaProgresso(0, massimo);
}

void TCalcoloClassifica::Passo() {
    if (!inRealtime && ImpostaProgresso) ImpostaProgresso(-1, 0);
}

int TCalcoloClassifica::ContaPresenti(int categ) {
    const db::Result r = s_.Execute(QStringLiteral("SELECT COUNT(*) FROM nomi WHERE pres = true AND (cat = :Pcat OR :Pcat = 0)"),
                                    {{QStringLiteral("Pcat"), categ}});
    return r.IsEmpty() ? 0 : Int(r.rows[0].value(0));
}

int TCalcoloClassifica::UltimaProva(int finale) {
    const db::Result r = s_.Execute(QStringLiteral("SELECT MAX(m) FROM (SELECT MAX(prova) AS m FROM gara WHERE finale = :Pfinale\n"
                                                   "UNION ALL SELECT MAX(prova) FROM giri WHERE finale = :Pfinale)"),
                                    {{QStringLiteral("Pfinale"), finale}});
    return r.IsEmpty() ? 0 : Int(r.rows[0].value(0));
}

bool TCalcoloClassifica::ProvaValida(int categ, int prova) {
    const bool cache = inCalcolo_ && categ == categCorrente_;
    if (cache) {
        const auto it = provaValida_.find(prova);
        if (it != provaValida_.end()) return it->second;
    }
    const db::Result r = s_.Execute(QStringLiteral("SELECT gara.flClass FROM gara\n"
                                                   "LEFT OUTER JOIN batt ON gara.batteria = batt.num AND gara.finale = batt.finale\n"
                                                   "WHERE (batt.cat = :Pcat OR :Pcat = 0) AND gara.finale = :Pfinale AND gara.prova = :Pprova\n"
                                                   "ORDER BY gara.batteria, gara.rowid LIMIT 1"),
                                    {{QStringLiteral("Pcat"), categ}, {QStringLiteral("Pfinale"), 2}, {QStringLiteral("Pprova"), prova}});
    bool v = false;
    if (!r.IsEmpty()) {
        const QVariant f = r.rows[0].value(0);
        v = !f.isNull() && (f.typeId() == QMetaType::QString ? f.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                                                                   f.toString().toLongLong() != 0
                                                             : f.toDouble() != 0.0);
    }
    if (cache) provaValida_[prova] = v;
    return v;
}

std::vector<int> TCalcoloClassifica::ProveConsiderate(int finale, int categ) {
    if (soloManche) return {prove};
    int ultima = prove;
    if (prove == 99) ultima = std::min(99, UltimaProva(finale));
    std::vector<int> r;
    for (int p = 1; p <= ultima; ++p)
        if (finale != 2 || ProvaValida(categ, p)) r.push_back(p);
    return r;
}

void TCalcoloClassifica::SegnaDNS(int finale, int categ, int prova) {
    try {
        s_.Execute(QStringLiteral("UPDATE nomi SET\nflDNS = :PflDNS\nWHERE (cat = :Pcat OR :Pcat = 0) AND (idx = :Pnomeid OR :Pnomeid = -1)"),
                   {{QStringLiteral("PflDNS"), true}, {QStringLiteral("Pcat"), categ}, {QStringLiteral("Pnomeid"), -1}});
        s_.Execute(QStringLiteral("UPDATE nomi SET flDNS = false WHERE idx IN (\n"
                                  "SELECT gara.nomeid FROM gara\n"
                                  "LEFT OUTER JOIN batt ON gara.batteria = batt.num AND gara.finale = batt.finale\n"
                                  "LEFT OUTER JOIN nomi N ON gara.nomeid = N.idx\n"
                                  "WHERE gara.nomeid > 0 AND (gara.prova = :Pprova OR :Pprova = -1) AND N.pres = true\n"
                                  "AND (gara.giri > 0 OR gara.tTotale > 0) AND gara.finale = :Pfinale AND (:Pcat = 0 OR batt.cat = :Pcat))"),
                   {{QStringLiteral("Pcat"), categ}, {QStringLiteral("Pfinale"), finale}, {QStringLiteral("Pprova"), prova}});
    } catch (const std::exception &) {
        // the flags are a hint of the grid: a failure here does not stop the ranking
    }
}

// ---------------------------------------------------------------- readers

std::vector<Risultato> TCalcoloClassifica::LeggiRisultati(int finale, int categ, int nProve) {
    const db::Result r = s_.Execute(
        QStringLiteral("SELECT gara.batteria, gara.prova, gara.giriCC, gara.tTotaleCC, gara.nomeid, linkBatt.nPilota,\n"
                       "gara.posiz, gara.durata, gara.data FROM gara\n"
                       "LEFT OUTER JOIN batt ON gara.batteria = batt.num AND gara.finale = batt.finale\n"
                       "LEFT OUTER JOIN nomi ON gara.nomeid = nomi.idx\n"
                       "JOIN linkBatt ON gara.batteria = linkBatt.batteria AND gara.finale = linkBatt.finale AND linkBatt.idPilota = gara.nomeid\n"
                       "WHERE gara.nomeid > 0 AND nomi.pres = true AND gara.finale = :Pfinale AND (:Pcat = 0 OR batt.cat = :Pcat)\n"
                       "AND (gara.prova <= :PnProve OR (:PnProve < 0 AND gara.prova = ABS(:PnProve)))"),
        {{QStringLiteral("Pfinale"), finale}, {QStringLiteral("Pcat"), categ}, {QStringLiteral("PnProve"), nProve}});
    std::vector<Risultato> out;
    out.reserve(r.rows.size());
    for (const QVariantList &row : r.rows) {
        Risultato x;
        x.batteria = Int(row[0]);
        x.prova = Int(row[1]);
        x.giriCC = Int(row[2]);
        x.tempo = Ms(row[3]);
        x.nomeid = Int(row[4]);
        x.nGara = Int(row[5]);
        x.posiz = Int(row[6]);
        const double durata = row[7].isNull() ? 0.0 : row[7].toDouble();
        x.durataGiri = durata > 0 ? static_cast<int>(std::floor(durata + 1e-9)) : 0;
        x.data = row[8].isNull() ? 0.0 : row[8].toDouble();
        out.push_back(x);
    }
    return out;
}

std::vector<std::pair<int, int>> TCalcoloClassifica::LeggiIscritti(int finale, int categ) {
    const db::Result r = s_.Execute(
        QStringLiteral("SELECT DISTINCT nomi.idx, linkBatt.nPilota FROM linkBatt\n"
                       "LEFT OUTER JOIN batt ON linkBatt.batteria = batt.num AND linkBatt.finale = batt.finale\n"
                       "INNER JOIN nomi ON linkBatt.idPilota = nomi.idx\n"
                       "WHERE nomi.pres = true AND batt.finale = :Pfinale AND (:Pcat = 0 OR batt.cat = :Pcat)\n"
                       "ORDER BY nomi.idx, linkBatt.nPilota"),
        {{QStringLiteral("Pfinale"), finale}, {QStringLiteral("Pcat"), categ}});
    std::vector<std::pair<int, int>> out;
    out.reserve(r.rows.size());
    for (const QVariantList &row : r.rows) out.emplace_back(Int(row[0]), Int(row[1]));
    return out;
}

std::vector<Giro> TCalcoloClassifica::LeggiGiri(int finale, int categ, int nProve) {
    const db::Result r = s_.Execute(
        QStringLiteral("SELECT giri.batteria, giri.prova, giri.nGiro, giri.idxPilota, giri.tempo FROM giri\n"
                       "LEFT OUTER JOIN nomi ON nomi.idx = giri.idxPilota\n"
                       "WHERE giri.tempo > 0 AND giri.finale = :Pfinale AND giri.idxPilota > 0 AND nomi.pres = true\n"
                       "AND (:Pcat = 0 OR nomi.cat = :Pcat)\n"
                       "AND (giri.prova <= :PnProve OR (:PnProve < 0 AND giri.prova = ABS(:PnProve)))"),
        {{QStringLiteral("Pfinale"), finale}, {QStringLiteral("Pcat"), categ}, {QStringLiteral("PnProve"), nProve}});
    std::vector<Giro> out;
    out.reserve(r.rows.size());
    for (const QVariantList &row : r.rows) out.push_back({Int(row[0]), Int(row[1]), Int(row[2]), Int(row[3]), Ms(row[4])});
    return out;
}

std::multimap<std::pair<int, int>, int> TCalcoloClassifica::LeggiSlot(int finale) {
    const db::Result r = s_.Execute(QStringLiteral("SELECT batteria, idPilota, nPilota FROM linkBatt WHERE finale = :Pfinale"),
                                    {{QStringLiteral("Pfinale"), finale}});
    std::multimap<std::pair<int, int>, int> out;
    for (const QVariantList &row : r.rows) out.emplace(std::make_pair(Int(row[0]), Int(row[1])), Int(row[2]));
    return out;
}

std::vector<Risultato> TCalcoloClassifica::ConZeri(std::vector<Risultato> ris, const std::vector<std::pair<int, int>> &iscritti) {
    std::set<int> con;
    for (const Risultato &x : ris) con.insert(x.nomeid);
    for (const auto &[id, slot] : iscritti) {
        if (con.count(id)) continue;
        Risultato z;
        z.nomeid = id;
        z.nGara = slot;
        ris.push_back(z);
    }
    std::sort(ris.begin(), ris.end(), [](const Risultato &a, const Risultato &b) {
        return std::make_tuple(a.nomeid, -a.giriCC, a.tempo, a.prova, a.batteria, a.nGara) <
               std::make_tuple(b.nomeid, -b.giriCC, b.tempo, b.prova, b.batteria, b.nGara);
    });
    return ris;
}

// ---------------------------------------------------------------- shared parts

std::vector<RigaPunti> TCalcoloClassifica::ScratchProva(const std::vector<Risultato> &tutti,
                                                        const std::vector<std::pair<int, int>> &iscritti, int r) {
    std::vector<Risultato> run;
    for (const Risultato &x : tutti)
        if (x.prova == r) run.push_back(x);
    run = ConZeri(std::move(run), iscritti);
    std::vector<RigaPunti> scratch;
    for (size_t i = 0; i < run.size(); ++i) {
        const Risultato &x = run[i];
        if (i > 0 && run[i - 1].nomeid == x.nomeid) continue;  // his best result of the run only
        Passo();
        if (x.batteria == 0) {
            if (r != PrimaProva()) continue;
            if (!scratch.empty() && scratch.back().nomeid == x.nomeid) continue;
        }
        RigaPunti p;
        p.nomeid = x.nomeid;
        p.giri = x.giriCC;
        p.tempo = x.tempo;
        p.nGara = x.nGara;
        scratch.push_back(p);
    }
    std::stable_sort(scratch.begin(), scratch.end(), [](const RigaPunti &a, const RigaPunti &b) {
        return std::make_tuple(-*a.giri, *a.tempo, a.nGara, a.nomeid) < std::make_tuple(-*b.giri, *b.tempo, b.nGara, b.nomeid);
    });
    return scratch;
}

std::vector<RigaPunti> TCalcoloClassifica::Totali(const std::vector<RigaABC> &ordinate) {
    std::vector<RigaPunti> out;
    for (size_t i = 0; i < ordinate.size();) {
        const RigaABC &primo = ordinate[i];
        Passo();
        int totale = primo.punti;
        int aggiunte = 1;
        size_t j = i + 1;
        for (; j < ordinate.size() && ordinate[j].nomeid == primo.nomeid; ++j) {
            if (aggiunte < valide) {
                totale += ordinate[j].punti;
                ++aggiunte;
            }
        }
        RigaPunti p;
        p.nomeid = primo.nomeid;
        p.totale = totale;
        p.nGara = primo.nGara;
        out.push_back(p);
        i = j;
    }
    return out;
}

void TCalcoloClassifica::Numera(std::vector<RigaPunti> &punti,
                                const std::function<bool(const RigaPunti &, const RigaPunti &)> &prima) {
    std::stable_sort(punti.begin(), punti.end(), [&](const RigaPunti &a, const RigaPunti &b) {
        if (prima(a, b)) return true;
        if (prima(b, a)) return false;
        return a.nomeid < b.nomeid;  // exact ties go by driver id
    });
    for (size_t i = 0; i < punti.size(); ++i) punti[i].posiz = static_cast<int>(i) + 1;
}

// ---------------------------------------------------------------- work tables

void TCalcoloClassifica::ScriviLavoro(const Lavoro &w) {
    s_.Execute(QStringLiteral("DELETE FROM punti;\nDELETE FROM puntiABC;\nDELETE FROM puntiProva;"));
    QStringList colPunti{"nomeid", "posiz", "totale", "giri", "tempo"};
    for (int i = 1; i <= 9; ++i) colPunti << QStringLiteral("scarto%1").arg(i);
    colPunti << "giriScarto1" << "tempoScarto1" << "nGara";
    std::vector<QVariantList> righe;
    righe.reserve(w.punti.size());
    for (const RigaPunti &p : w.punti) {
        QVariantList r{p.nomeid, p.posiz, Opz(p.totale), Opz(p.giri), TempoOpz(p.tempo)};
        for (const auto &sc : p.scarto) r << Opz(sc);
        r << Opz(p.giriScarto1) << TempoOpz(p.tempoScarto1) << p.nGara;
        righe.push_back(std::move(r));
    }
    db::InsertRows(s_, QStringLiteral("punti"), colPunti, righe);
    righe.clear();
    righe.reserve(w.abc.size());
    for (const RigaABC &a : w.abc) righe.push_back({a.nomeid, a.punti, a.giri, Tempo(a.tempo), a.prova, a.nGara});
    db::InsertRows(s_, QStringLiteral("puntiABC"), {"nomeid", "punti", "giri", "tempo", "prova", "nGara"}, righe);
    righe.clear();
    righe.reserve(w.prova.size());
    for (const RigaProva &p : w.prova) righe.push_back({p.nomeid, p.punti, p.giri, Tempo(p.tempo), p.prova});
    db::InsertRows(s_, QStringLiteral("puntiProva"), {"nomeid", "punti", "giri", "tempo", "prova"}, righe);
}

// ---------------------------------------------------------------- real-time lines

QString TCalcoloClassifica::TestoSicuro(const QString &s) {
    QString t = s;
    for (QChar &c : t) {
        if (c == QLatin1Char('"'))
            c = QLatin1Char('\'');
        else if (c == QLatin1Char('<'))
            c = QLatin1Char('(');
        else if (c == QLatin1Char('>'))
            c = QLatin1Char(')');
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    return t;
}

void TCalcoloClassifica::CreaRigheRealtime() {
    righeRealtime.clear();
    db::Query &q = dm_.Q_risultati;
    q.Open();
    for (int i = 1; !q.Eof(); q.Next(), ++i) {
        const QVariant tot = q.Value(QStringLiteral("totale"));
        righeRealtime << QStringLiteral("<pos=%1,%2,\"%3\",\"%4\",\"%5\">")
                             .arg(i)
                             .arg(q.FieldByName(QStringLiteral("nomeid")).AsInteger())
                             .arg(TestoSicuro(q.FieldByName(QStringLiteral("cognome")).AsString()),
                                  TestoSicuro(q.FieldByName(QStringLiteral("nome")).AsString()),
                                  tot.isNull() ? QString() : QString::number(tot.toLongLong()));
    }
    q.First();
}

}  // namespace corvane::manager
