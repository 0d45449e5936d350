/*
 * Reads and edits the races, their schedules and their stored runs through prepared queries on one
 * database session. Prepara sets the query texts and ImpostaSessione attaches them to the session,
 * so both come before other work. The tree of races is built whole by NodiOrari or for one race by
 * NodiGara; FirmaOrari and GareCambiate tell which races have changed runs in between. The series
 * methods choose races in running order, and InserisciSerie gives them times. A race is identified
 * by num and finale together, and a run by prova as well.
 */
#include "manager/core/DMMain.h"

#include "manager/core/Formati.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace corvane::manager {

TDM_main *DM_main = nullptr;

namespace {

// Key of a race or of a run.
qint64 Chiave(int num, int finale, int prova = 0) {
    // finale fills the bits from 48 up, num those from 20 and prova the low 20, so keys stay
    // distinct while prova is below 1048576 and num below 268435456, neither negative. Race 3 of
    // finale 1, run 2, gives 2^48 + 3 * 2^20 + 2; prova 0 stands for the race itself.
    return (static_cast<qint64>(finale) << 48) ^ (static_cast<qint64>(num) << 20) ^ prova;
}

// A NULL column reads as 0 here and as an empty text in Testo, which is what the left joins give
// for a race or category that does not exist.
int Intero(const db::Query &q, const char *campo) { return q.Value(QLatin1String(campo)).toInt(); }
QString Testo(const db::Query &q, const char *campo) { return q.Value(QLatin1String(campo)).toString(); }

// The races (num, finale, cat) of the rows of a query of `batt`.
QList<TDatiMainBatt> Gare(db::Query &q) {
    QList<TDatiMainBatt> gare;
    // The caller sets the parameters first. orario and prova are not filled in, since a row of
    // `batt` has neither.
    q.Open();
    for (; !q.Eof(); q.Next()) {
        TDatiMainBatt r;
        r.num = Intero(q, "num");
        r.finale = Intero(q, "finale");
        r.cat = Intero(q, "cat");
        gare.append(r);
    }
    q.Close();
    return gare;
}

// The texts of a race's node: by kind, without a schedule, and of a scheduled run.
QString TestoGara(const QString &descriz, int prova) { return QStringLiteral("%1:  %2").arg(descriz).arg(prova); }
QString TestoSenzaOrario(const QString &categoria, const QString &descriz) {
    return QStringLiteral("[%1] %2").arg(categoria, descriz);
}
// A run already stored loses its time from the text; one still to be run starts with it. Both end
// with the run number.
QString TestoTurno(const QString &categoria, const QString &descriz, TDateTime orario, int prova, bool corsa) {
    return corsa ? QStringLiteral("[%1] %2:  r.%3").arg(categoria, descriz).arg(prova)
                 : QStringLiteral("[%1] [%2]  %3:  r.%4").arg(OraMinuti(orario), categoria, descriz).arg(prova);
}

}  // namespace

TDM_main::TDM_main(db::Session *session) : session_(session) {
    DM_main = this;
    // The texts are set before the session is attached, and nothing is executed here.
    Prepara();
    ImpostaSessione(session);
}

TDM_main::~TDM_main() {
    // The global pointer follows the newest instance, so an older one that is destroyed later must
    // not clear it.
    if (DM_main == this) DM_main = nullptr;
}

void TDM_main::ImpostaSessione(db::Session *session) {
    session_ = session;
    // A query added to the class must be added to this list too, or it keeps its former session
    // after a change. Q_listOrdine is here although Prepara gives it no text: SerieDaOrdine sets
    // that at each call.
    for (db::Query *q : {&Q_batt, &Q_maxGara, &Q_selGare, &Q_selCat, &Q_orari, &Q_noOrario, &Q_addOrario, &Q_delOrario,
                         &Q_delOrarioGiorno, &Q_delCatOrario, &Q_listBatt, &Q_modOrario, &Q_findNum, &Q_setOrdine,
                         &Q_zeroOrdine, &Q_listOrdine, &Q_lista, &Q_findGara, &Q_trovaGara, &Q_delProva, &Q_delProvaL2, &Q_battGara,
                         &Q_proveGara, &Q_orariGara})
        q->SetSession(session);
}

void TDM_main::Prepara() {
    // NodiOrari opens a category node whenever finale or cat changes, so the rows must arrive
    // grouped in this order; otherwise one category would appear several times.
    Q_batt.SetSql(QStringList{"SELECT batt.*, cat.descriz AS categoria FROM batt",
                              "LEFT OUTER JOIN cat ON cat.num = batt.cat",
                              "ORDER BY batt.finale, batt.cat, batt.num"});
    Q_maxGara.SetSql(QStringList{"SELECT finale, batteria, MAX(prova) AS totale FROM gara", "GROUP BY batteria, finale"});
    // A run is stored when it has rows of any slot (places may be empty).
    Q_selGare.SetSql(QStringList{"SELECT DISTINCT finale, batteria, prova FROM gara",
                                 "ORDER BY finale, batteria, prova"});
    Q_selCat.SetSql(QStringLiteral("SELECT * FROM cat"));
    // One race's part of Q_batt, Q_selGare and Q_orari.
    Q_battGara.SetSql(QStringList{"SELECT batt.*, cat.descriz AS categoria FROM batt",
                                  "LEFT OUTER JOIN cat ON cat.num = batt.cat",
                                  "WHERE batt.num = :Pnum AND batt.finale = :Pfinale"});
    Q_proveGara.SetSql(QStringList{"SELECT DISTINCT prova FROM gara", "WHERE batteria = :Pbatteria AND finale = :Pfinale"});
    Q_orariGara.SetSql(QStringList{"SELECT orario FROM orari", "WHERE batteria = :Pbatteria AND finale = :Pfinale",
                                   "ORDER BY orario, rowid"});
    // It starts from `orari`, so a time whose race is missing from `batt` still gives a row, with
    // NULL texts. rowid settles equal times, which keeps the run numbers stable from one reading
    // to the next.
    Q_orari.SetSql(QStringList{"SELECT orari.batteria, orari.finale, orari.orario, batt.num, batt.descriz, batt.cat,",
                               "cat.descriz AS categoria FROM orari",
                               "LEFT OUTER JOIN batt ON orari.batteria = batt.num AND orari.finale = batt.finale",
                               "LEFT OUTER JOIN cat ON cat.num = batt.cat", "ORDER BY orari.orario, orari.rowid"});
    // Three statements run in order, and the last one gives the rows. EXCEPT compares the pair
    // num, finale, so a race with even one time is left out. The scratch table needs a schema
    // named Memory on the session and is rebuilt at each opening.
    Q_noOrario.SetSql(QStringList{
        "DROP TABLE IF EXISTS Memory.result;",
        "CREATE TABLE Memory.result AS SELECT num, finale FROM batt EXCEPT SELECT batteria, finale FROM orari;",
        "SELECT R.num, R.finale, batt.descriz, batt.cat, cat.descriz AS categoria FROM Memory.result R",
        "LEFT OUTER JOIN batt ON R.num = batt.num AND R.finale = batt.finale",
        "LEFT OUTER JOIN cat ON cat.num = batt.cat", "ORDER BY R.finale, batt.cat, R.num"});
    Q_addOrario.SetSql(QStringList{"INSERT INTO orari (batteria, finale, orario)", "VALUES( :Pbatteria, :Pfinale, :Porario )"});
    // Pbatteria -1 empties the whole table whatever the other parameters are; CancellaTuttiOrari
    // relies on it. Otherwise orario is compared for equality, so it must be the value as read,
    // not one rebuilt from a displayed time.
    Q_delOrario.SetSql(QStringList{"DELETE FROM orari",
                                   "WHERE (batteria = :Pbatteria AND finale = :Pfinale AND orario = :Porario) OR :Pbatteria = -1"});
    // The cast drops the time of day: 45000.75 and 45000.25 both become 45000, so a moment of the
    // day selects all of that day.
    Q_delOrarioGiorno.SetSql(QStringList{"DELETE FROM orari",
                                         "WHERE CAST(orario AS INTEGER) = CAST(:Pdata AS INTEGER)"});
    // finale is tested twice because num alone does not identify a race: the same number under
    // another finale must keep its times.
    Q_delCatOrario.SetSql(QStringList{"DELETE FROM orari", "WHERE batteria IN",
                                      "(SELECT num FROM batt WHERE finale = :Pfinale AND cat = :Pcat)",
                                      "AND finale = :Pfinale"});
    Q_listBatt.SetSql(QStringList{"SELECT * FROM batt", "WHERE finale = :Pfinale AND cat = :Pcat", "ORDER BY num"});
    // `orario` is in days: the move in milliseconds becomes a fraction of a day.
    Q_modOrario.SetSql(QStringList{"UPDATE orari SET", "orario = orario + CAST( :Pmsec AS INTEGER) / 86400000.0",
                                   "WHERE batteria = :Pbatteria AND finale = :Pfinale AND orario = :Porario"});
    Q_findNum.SetSql(QStringList{"SELECT * FROM batt", "WHERE num = :Pnum AND finale = :Pfinale AND cat = :Pcat"});
    Q_setOrdine.SetSql(QStringList{"UPDATE batt SET", "ordine = :Pordine", "WHERE num = :Pnum AND finale = :Pfinale"});
    Q_zeroOrdine.SetSql(QStringList{"UPDATE batt SET", "ordine= 0"});
    // The condition on pres leaves only drivers marked present, and Piloti depends on the order by
    // nPilota.
    Q_lista.SetSql(QStringList{"SELECT num, batt.finale, nPilota, idPilota, idx, pres, nome, cognome, freq FROM batt",
                               "LEFT OUTER JOIN linkBatt ON linkBatt.batteria = batt.num AND linkBatt.finale = batt.finale",
                               "LEFT OUTER JOIN nomi ON idx = idPilota",
                               "WHERE num = :Pbatt AND batt.finale = :Pfinale AND pres = true", "ORDER BY nPilota"});
    Q_findGara.SetSql(QStringList{"SELECT prova, MIN(data) AS data FROM gara", "WHERE batteria= :Pidx AND finale = :Pfinale",
                                  "GROUP BY prova", "ORDER BY prova"});
    // Each driver has a row in `gara`, but the race's texts are the same on all of them, so one
    // row is enough.
    Q_trovaGara.SetSql(QStringList{"SELECT G.*, B.descriz AS descriz, B.cat AS cat, C.descriz AS categoria FROM gara G",
                                   "LEFT OUTER JOIN batt B ON (G.batteria = B.num AND G.finale = B.finale)",
                                   "LEFT OUTER JOIN cat C ON C.num = B.cat",
                                   "WHERE G.finale = :Pfinale AND G.batteria = :Pbatteria AND G.prova = :Pprova",
                                   "ORDER BY G.pilota LIMIT 1"});
    // The three deletes share the same parameter names, so one set of values serves the whole
    // script.
    auto cancella = [](const char *gara, const char *giri, const char *decoder) {
        QStringList l;
        for (const char *t : {gara, giri, decoder})
            l << QStringLiteral("DELETE FROM %1 WHERE finale = :Pfinale AND batteria = :Pbatteria AND prova = :Pprova;")
                     .arg(QLatin1String(t));
        return l;
    };
    Q_delProva.SetSql(cancella("gara", "giri", "decoder"));
    Q_delProvaL2.SetSql(cancella("gara2", "giri2", "decoder2"));
}

int TDM_main::MaxProva(int num, int finale) {
    const db::Result r = session_->Execute(QStringLiteral("SELECT MAX(prova) FROM gara WHERE batteria = :Pbatteria AND finale = :Pfinale"),
                                           {{"Pbatteria", num}, {"Pfinale", finale}});
    // MAX over no rows still returns one row holding NULL, which reads as 0. So 0 means that no
    // run is stored, and callers add 1 to get the next run.
    return r.rows.empty() ? 0 : r.rows[0].value(0).toInt();
}

// The tree comes back as a flat list in which genitore is the index of the parent, -1 for a root.
// A parent is appended before its children, so the list can be turned into a tree in one pass.
QList<TNodoOrario> TDM_main::NodiOrari(bool pianificato, const TTestiOrari &testi) {
    QList<TNodoOrario> nodi;
    QHash<qint64, int> maxProva;
    Q_maxGara.Open();
    for (; !Q_maxGara.Eof(); Q_maxGara.Next())
        maxProva.insert(Chiave(Intero(Q_maxGara, "batteria"), Intero(Q_maxGara, "finale")), Intero(Q_maxGara, "totale"));
    Q_maxGara.Close();
    QSet<qint64> corse;
    Q_selGare.Open();
    for (; !Q_selGare.Eof(); Q_selGare.Next())
        corse.insert(Chiave(Intero(Q_selGare, "batteria"), Intero(Q_selGare, "finale"), Intero(Q_selGare, "prova")));
    Q_selGare.Close();
    auto gara = [&](const db::Query &q) {
        TDatiMainBatt r;
        r.num = Intero(q, "num");
        r.finale = Intero(q, "finale");
        r.cat = Intero(q, "cat");
        // The run to be held next: with runs 1 and 2 stored it is 3, with none it is 1.
        r.prova = maxProva.value(Chiave(r.num, r.finale), 0) + 1;
        return r;
    };
    // It returns an index and not a pointer, because a later append may move the nodes in memory.
    auto aggiungi = [&](const QString &testo, int genitore) {
        TNodoOrario n;
        n.testo = testo;
        n.genitore = genitore;
        nodi.append(n);
        return static_cast<int>(nodi.size() - 1);
    };

    if (!pianificato) {
        const int libere = aggiungi(testi.libere, -1);
        const int batterie = aggiungi(testi.batterie, -1);
        const int finali = aggiungi(testi.finali, -1);
        Q_batt.Open();
        bool primo = true;
        int cat = 0, finale = 0, nodoCat = -1;
        for (; !Q_batt.Eof(); Q_batt.Next()) {
            const TDatiMainBatt r = gara(Q_batt);
            // primo forces a category node for the first row, whose cat and finale may both be 0
            // like the starting values.
            if (primo || r.cat != cat || r.finale != finale) {
                primo = false;
                cat = r.cat;
                finale = r.finale;
                // finale 2 goes under libere, 1 under finali, and other values under batterie.
                const int radice = finale == 2 ? libere : finale == 1 ? finali : batterie;
                nodoCat = aggiungi(Testo(Q_batt, "categoria"), radice);
                // A category's record carries finale and cat but no race number; SerieDaCategoria
                // needs just those two to list its races.
                nodi[nodoCat].haRecord = true;
                nodi[nodoCat].rec.finale = finale;
                nodi[nodoCat].rec.cat = cat;
            }
            const int n = aggiungi(TestoGara(Testo(Q_batt, "descriz"), r.prova), nodoCat);
            nodi[n].haRecord = true;
            nodi[n].rec = r;
        }
        Q_batt.Close();
        return nodi;
    }

    Q_noOrario.Open();
    // The root for races without a time is added only when there is one to put under it.
    if (!Q_noOrario.IsEmpty()) {
        const int radice = aggiungi(testi.noOrario, -1);
        for (; !Q_noOrario.Eof(); Q_noOrario.Next()) {
            const TDatiMainBatt r = gara(Q_noOrario);
            const int n = aggiungi(TestoSenzaOrario(Testo(Q_noOrario, "categoria"), Testo(Q_noOrario, "descriz")), radice);
            nodi[n].haRecord = true;
            nodi[n].rec = r;
            nodi[n].senzaOrario = true;
            // Image 1 marks a race with at least one stored run: its next run is then 2 or higher.
            nodi[n].statoImmagine = r.prova > 1 ? 1 : 0;
        }
    }
    Q_noOrario.Close();

    Q_orari.Open();
    // Times are not tied to runs in the table: the first time of a race is its run 1, the second
    // its run 2. With times at 9:00, 11:00 and 15:00 and only run 1 stored, just the 9:00 node is
    // marked as run. Deleting the 9:00 time makes 11:00 run 1.
    QHash<qint64, int> slotPerGara;
    bool haGiorno = false;
    qint64 giorno = 0;
    int nodoGiorno = -1;
    for (; !Q_orari.Eof(); Q_orari.Next()) {
        const TDateTime orario = Q_orari.Value(QStringLiteral("orario")).toDouble();
        // The whole part of orario is the day and the fraction is the time. As rows are in time
        // order, a new day node is needed only when this number changes.
        const qint64 g = static_cast<qint64>(std::floor(orario));
        if (!haGiorno || g != giorno) {
            haGiorno = true;
            giorno = g;
            nodoGiorno = aggiungi(DataLunga(orario), -1);
            nodi[nodoGiorno].haRecord = true;
            // The day node keeps its first slot's full time; CancellaOrariGiorno can take it as it
            // is, since it looks only at the whole part.
            nodi[nodoGiorno].rec.orario = orario;
        }
        TDatiMainBatt r;
        // The number is taken from `orari` and not from the joined `batt` columns, which are NULL
        // when the race no longer exists.
        r.num = Intero(Q_orari, "batteria");
        r.finale = Intero(Q_orari, "finale");
        r.cat = Intero(Q_orari, "cat");
        r.orario = orario;
        r.prova = ++slotPerGara[Chiave(r.num, r.finale)];
        r.corsa = corse.contains(Chiave(r.num, r.finale, r.prova)) ? 1 : 0;
        const int n =
            aggiungi(TestoTurno(Testo(Q_orari, "categoria"), Testo(Q_orari, "descriz"), orario, r.prova, r.corsa), nodoGiorno);
        nodi[n].haRecord = true;
        nodi[n].rec = r;
        nodi[n].statoImmagine = r.corsa;
    }
    Q_orari.Close();
    return nodi;
}

// Gives the nodes NodiOrari would give for this one race, without roots, days or parents. Texts,
// run numbers and images must follow the same rules in both, or a partly refreshed tree would
// differ from a rebuilt one.
QList<TNodoOrario> TDM_main::NodiGara(bool pianificato, int num, int finale) {
    QList<TNodoOrario> nodi;
    Q_battGara.SetParam("Pnum", num).SetParam("Pfinale", finale);
    Q_battGara.Open();
    const bool inBatt = !Q_battGara.IsEmpty();
    TDatiMainBatt base;
    base.num = num;
    base.finale = finale;
    base.cat = inBatt ? Intero(Q_battGara, "cat") : 0;
    const QString descriz = inBatt ? Testo(Q_battGara, "descriz") : QString();
    const QString categoria = inBatt ? Testo(Q_battGara, "categoria") : QString();
    Q_battGara.Close();
    auto nodo = [&](const QString &testo, const TDatiMainBatt &r) {
        TNodoOrario n;
        n.testo = testo;
        n.haRecord = true;
        n.rec = r;
        nodi.append(n);
        // The pointer holds only until the next append, so callers finish with it before they call
        // nodo again.
        return &nodi.last();
    };

    if (!pianificato) {
        if (!inBatt) return nodi;
        TDatiMainBatt r = base;
        r.prova = MaxProva(num, finale) + 1;
        nodo(TestoGara(descriz, r.prova), r);
        return nodi;
    }

    Q_orariGara.SetParam("Pbatteria", num).SetParam("Pfinale", finale);
    Q_orariGara.Open();
    QList<TDateTime> orari;
    for (; !Q_orariGara.Eof(); Q_orariGara.Next()) orari << Q_orariGara.Value(QStringLiteral("orario")).toDouble();
    Q_orariGara.Close();
    // Without times, a race found in `batt` gives one unscheduled node and an unknown one gives
    // none. With times it gets its nodes even if `batt` lacks it, as in Q_orari.
    if (orari.isEmpty()) {
        if (!inBatt) return nodi;
        TDatiMainBatt r = base;
        r.prova = MaxProva(num, finale) + 1;
        TNodoOrario *n = nodo(TestoSenzaOrario(categoria, descriz), r);
        n->senzaOrario = true;
        n->statoImmagine = r.prova > 1 ? 1 : 0;
        return nodi;
    }
    QSet<int> corse;
    Q_proveGara.SetParam("Pbatteria", num).SetParam("Pfinale", finale);
    Q_proveGara.Open();
    for (; !Q_proveGara.Eof(); Q_proveGara.Next()) corse.insert(Intero(Q_proveGara, "prova"));
    Q_proveGara.Close();
    for (int i = 0; i < orari.size(); ++i) {
        TDatiMainBatt r = base;
        r.orario = orari[i];
        // The times are read in the order of Q_orari, so position plus one is the same run number
        // that NodiOrari counts.
        r.prova = i + 1;
        r.corsa = corse.contains(r.prova) ? 1 : 0;
        TNodoOrario *n = nodo(TestoTurno(categoria, descriz, r.orario, r.prova, r.corsa), r);
        n->statoImmagine = r.corsa;
    }
    return nodi;
}

// Every value the tree's building reads: the stored runs of each race ("batteria,finale=prova,
// prova,...;" per race), then, each after a line break, the races with their categories, the
// categories' names and the schedules with the row order of equal times. Values are quoted
// (texts escaped, reals in full), so different rows never read the same, whatever the order in
// which SQLite strings them together.
QString TDM_main::FirmaOrari() {
    const db::Result r = session_->Execute(QStringList{
        "SELECT (SELECT group_concat(quote(batteria) || ',' || quote(finale) || '=' || prove, ';') FROM",
        "  (SELECT batteria, finale, group_concat(quote(prova)) AS prove FROM",
        "    (SELECT batteria, finale, prova FROM gara GROUP BY batteria, finale, prova) GROUP BY batteria, finale)),",
        "(SELECT group_concat(quote(finale) || ',' || quote(cat) || ',' || quote(num) || ',' || quote(descriz), ';') FROM",
        "  (SELECT finale, cat, num, descriz FROM batt ORDER BY finale, cat, num, descriz)),",
        "(SELECT group_concat(quote(num) || ',' || quote(descriz), ';') FROM (SELECT num, descriz FROM cat ORDER BY num, descriz)),",
        "(SELECT group_concat(quote(orario) || ',' || rowid || ',' || quote(batteria) || ',' || quote(finale), ';') FROM",
        "  (SELECT rowid, orario, batteria, finale FROM orari ORDER BY orario, rowid))"}
                                               .join(QLatin1Char('\n')));
    // A part from an empty table is NULL and becomes an empty text, but its line break stays.
    // GareCambiate needs the first break to separate the runs from the rest.
    QStringList parti;
    if (!r.rows.empty())
        for (const QVariant &v : r.rows[0]) parti << v.toString();
    return parti.join(QLatin1Char('\n'));
}

// Returns the races (num, finale) whose stored runs differ between two signatures, an empty list
// if none do, and nullopt when single races are not enough. "3,0=1;4,0=1" against "3,0=1,2;4,0=1"
// gives only (3, 0).
std::optional<QList<std::pair<int, int>>> TDM_main::GareCambiate(const QString &prima, const QString &dopo) {
    const qsizetype a = prima.indexOf(QLatin1Char('\n')), b = dopo.indexOf(QLatin1Char('\n'));
    // Everything after the first line break must be equal: a change in races, categories or
    // schedules can move or rename other nodes, so it calls for a full rebuild. An empty signature
    // has no break and ends here too.
    if (a < 0 || b < 0 || QStringView(prima).mid(a) != QStringView(dopo).mid(b)) return std::nullopt;
    auto perGara = [](QStringView prove) {
        // Keys and values are views into the two signatures, not copies, so they are valid only as
        // long as those strings are.
        QHash<QStringView, QStringView> m;
        for (QStringView g : prove.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const qsizetype uguale = g.indexOf(QLatin1Char('='));
            m.insert(g.left(uguale), g.mid(uguale + 1));
        }
        return m;
    };
    const auto p = perGara(QStringView(prima).left(a)), d = perGara(QStringView(dopo).left(b));
    QList<std::pair<int, int>> cambiate;
    auto cambiata = [&cambiate](QStringView chiave) {
        const qsizetype virgola = chiave.indexOf(QLatin1Char(','));
        bool ok1 = false, ok2 = false;
        const int num = chiave.left(virgola).toInt(&ok1), finale = chiave.mid(virgola + 1).toInt(&ok2);
        cambiate << std::pair{num, finale};
        // A key that is not two whole numbers, such as one with NULL, names no race to refresh,
        // and the caller gives up with nullopt.
        return virgola > 0 && ok1 && ok2;
    };
    // A race missing from the new signature yields an empty value, which differs from its old
    // runs, so removed races are caught here. The second loop adds those that are only in the new
    // one.
    for (auto it = p.cbegin(); it != p.cend(); ++it)
        if (d.value(it.key()) != it.value() && !cambiata(it.key())) return std::nullopt;
    for (auto it = d.cbegin(); it != d.cend(); ++it)
        if (!p.contains(it.key()) && !cambiata(it.key())) return std::nullopt;
    return cambiate;
}

// ---------------------------------------------------------------- schedules

void TDM_main::AggiungiOrario(int num, int finale, TDateTime orario) {
    Q_addOrario.SetParam("Pbatteria", num).SetParam("Pfinale", finale).SetParam("Porario", orario);
    Q_addOrario.ExecSQL();
}

bool TDM_main::CancellaOrario(int num, int finale, TDateTime orario) {
    Q_delOrario.SetParam("Pbatteria", num).SetParam("Pfinale", finale).SetParam("Porario", orario);
    Q_delOrario.ExecSQL();
    // False means that no row had exactly this race and time, for example because the time had
    // been moved meanwhile.
    return Q_delOrario.RowsAffected() > 0;
}

void TDM_main::CancellaOrariGiorno(TDateTime giorno) {
    Q_delOrarioGiorno.SetParam("Pdata", giorno);
    Q_delOrarioGiorno.ExecSQL();
}

void TDM_main::CancellaOrariCategoria(int cat, int finale) {
    Q_delCatOrario.SetParam("Pcat", cat).SetParam("Pfinale", finale);
    Q_delCatOrario.ExecSQL();
}

void TDM_main::CancellaTuttiOrari() {
    Q_delOrario.SetParam("Pbatteria", -1).SetParam("Pfinale", 0).SetParam("Porario", 0.0);
    Q_delOrario.ExecSQL();
}

void TDM_main::SpostaOrario(int num, int finale, TDateTime orario, int msec) {
    // msec may be negative to move the time back; 900000 is 15 minutes, or about 0.0104 of a day.
    // The old time no longer finds the row afterwards, so further calls need the new one.
    Q_modOrario.SetParam("Pmsec", msec).SetParam("Pbatteria", num).SetParam("Pfinale", finale).SetParam("Porario", orario);
    Q_modOrario.ExecSQL();
}

// ---------------------------------------------------------------- series

int TDM_main::OrdineDaDescrizione(const QString &descriz) {
    static const QRegularExpression cifre(QStringLiteral("(\\d+)\\D*$"));
    const QRegularExpressionMatch m = cifre.match(descriz);
    // The last group of digits counts, and only if something stands before it: "Serie 2 B" gives
    // 2, while "12" alone, "Finale A", a zero and a number too large for int all give 9999.
    if (!m.hasMatch() || m.capturedStart(1) < 1) return 9999;
    bool ok = false;
    const int v = m.captured(1).toInt(&ok);
    return ok && v > 0 ? v : 9999;
}

QList<TDatiMainBatt> TDM_main::SerieDaSelezione(const QList<TDatiMainBatt> &selezionati) { return selezionati; }

void TDM_main::ImpostaOrdini(const QList<TDatiMainBatt> &selezionati) {
    // Clearing all the orders first leaves only the races chosen now above 0, and SerieDaOrdine
    // takes only those.
    Q_zeroOrdine.ExecSQL();
    for (const TDatiMainBatt &r : selezionati) {
        // Nodes of days and categories carry no race number and are passed over.
        if (r.num <= 0) continue;
        Q_findNum.SetParam("Pnum", r.num).SetParam("Pfinale", r.finale).SetParam("Pcat", r.cat);
        Q_findNum.Open();
        if (!Q_findNum.IsEmpty()) {
            Q_setOrdine.SetParam("Pordine", OrdineDaDescrizione(Testo(Q_findNum, "descriz")))
                .SetParam("Pnum", r.num)
                .SetParam("Pfinale", r.finale);
            Q_setOrdine.ExecSQL();
        }
        Q_findNum.Close();
    }
}

// From S upwards, then the lower ones; for a negative S from -S downwards, then the higher ones
// from the highest down (9999, a description without a number, counts as a high number).
QList<TDatiMainBatt> TDM_main::SerieDaOrdine(int primaBatt, int finale) {
    // Adding or subtracting 100000 puts the wrapped part last. With orders 1 to 4, S = 3 sorts 3,
    // 4, 100001, 100002, so races 3, 4, 1, 2; S = -3 sorts 3, 2, 1, -99996, so 3, 2, 1, 4. Orders
    // must stay below 100000 for this to hold.
    if (primaBatt >= 0)
        Q_listOrdine.SetSql(QStringList{
            "SELECT *, CASE WHEN ordine < :Pprima THEN ordine+100000 ELSE ordine END AS nOrd FROM batt",
            "WHERE finale = :Pfinale AND ordine > 0 ORDER BY nOrd, num"});
    else
        Q_listOrdine.SetSql(QStringList{
            "SELECT *, CASE WHEN ordine > :Pprima THEN ordine-100000 ELSE ordine END AS nOrd FROM batt",
            "WHERE finale = :Pfinale AND ordine > 0 ORDER BY nOrd DESC, num"});
    Q_listOrdine.SetParam("Pprima", primaBatt >= 0 ? primaBatt : -primaBatt).SetParam("Pfinale", finale);
    return Gare(Q_listOrdine);
}

QList<TDatiMainBatt> TDM_main::SerieDaCategoria(const TDatiMainBatt &nodo) {
    Q_listBatt.SetParam("Pfinale", nodo.finale).SetParam("Pcat", nodo.cat);
    const QList<TDatiMainBatt> tutte = Gare(Q_listBatt);
    qsizetype inizio = 0;
    for (qsizetype i = 0; i < tutte.size(); ++i)
        if (tutte[i].num == nodo.num) {
            inizio = i;
            break;
        }
    QList<TDatiMainBatt> gare;
    // The category's list is turned to begin at the given race: from 3 in 1, 2, 3, 4 comes 3, 4,
    // 1, 2. A race not found leaves the list as it is, and an empty list never reaches the modulo.
    for (qsizetype k = 0; k < tutte.size(); ++k) gare.append(tutte[(inizio + k) % tutte.size()]);
    return gare;
}

int TDM_main::InserisciSerie(const QList<TDatiMainBatt> &gare, TDateTime inizio, int minuti, int turni) {
    const int n = static_cast<int>(gare.size());
    int saltati = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < turni; ++j) {
            // All races run once before the next round starts. With 3 races every 10 minutes, the
            // second race starts at 10 minutes in the first round and at 10 * (1 + 3) = 40 in the
            // second. The product is made in 64 bits so that large inputs do not overflow before
            // the check.
            const qint64 offset = static_cast<qint64>(minuti) * (i + static_cast<qint64>(n) * j);
            // The limit is a full day from inizio, not midnight, so a series begun in the evening
            // may run into the next date.
            if (offset < 0 || offset >= 24 * 60) {
                ++saltati;
                continue;
            }
            try {
                AggiungiOrario(gare[i].num, gare[i].finale, inizio + static_cast<double>(offset) / (24.0 * 60.0));
            } catch (const db::DbError &) {
                // A time the database refuses is counted with those out of range, and the rest are
                // still inserted.
                ++saltati;
            }
        }
    return saltati;
}

QString TDM_main::DescrizioneCategoria(int cat) {
    const db::Result r = session_->Execute(QStringLiteral("SELECT descriz FROM cat WHERE num = :Pcat"), {{"Pcat", cat}});
    return r.rows.empty() ? QStringLiteral("?") : r.rows[0].value(0).toString();
}

// ---------------------------------------------------------------- race lists

QString TDM_main::TestoFrequenza(double freq) {
    // The comparison has a tolerance because a stored real may not be exactly 99.999. A frequency
    // of 0, which is also what NULL reads as, shows as an empty text.
    if (std::fabs(freq - 99.999) < 0.001) return QStringLiteral("DIGIT");
    if (freq == 0) return QString();
    // six significant digits, shown with three decimals
    const double arrotondato = QString::number(freq, 'g', 6).toDouble();
    return QString::number(arrotondato, 'f', 3);
}

QList<TRigaPilota> TDM_main::Piloti(int num, int finale) {
    QList<TRigaPilota> righe;
    Q_lista.SetParam("Pbatt", num).SetParam("Pfinale", finale);
    Q_lista.Open();
    // The result has 20 rows even for an empty race. Seats and query rows advance together, and a
    // row is consumed only when its nPilota equals the seat: drivers at 1 and 3 leave seat 2
    // blank. This needs distinct seat numbers from 1 to 20 in ascending order.
    for (int posto = 1; posto <= 20; ++posto) {
        TRigaPilota r;
        r.posto = QStringLiteral("%1").arg(posto, 2);
        r.rec.num = num;
        r.rec.finale = finale;
        if (!Q_lista.Eof() && Intero(Q_lista, "nPilota") == posto) {
            r.pilota = QStringLiteral("%1) %2 %3").arg(Intero(Q_lista, "idx")).arg(Testo(Q_lista, "cognome"), Testo(Q_lista, "nome"));
            r.frequenza = TestoFrequenza(Q_lista.Value(QStringLiteral("freq")).toDouble());
            r.rec.idPilota = Intero(Q_lista, "idPilota");
            Q_lista.Next();
        }
        righe.append(r);
    }
    Q_lista.Close();
    return righe;
}

QList<TRigaProva> TDM_main::Prove(int num, int finale) {
    QList<TRigaProva> righe;
    Q_findGara.SetParam("Pidx", num).SetParam("Pfinale", finale);
    Q_findGara.Open();
    for (; !Q_findGara.Eof(); Q_findGara.Next()) {
        TRigaProva r;
        r.rec.num = num;
        r.rec.finale = finale;
        r.rec.prova = Intero(Q_findGara, "prova");
        r.prova = QString::number(r.rec.prova);
        // The date is the earliest one among the rows of the run.
        r.data = FormatoC(Q_findGara.Value(QStringLiteral("data")).toDouble());
        righe.append(r);
    }
    Q_findGara.Close();
    return righe;
}

std::optional<TDM_main::ProvaTrovata> TDM_main::TrovaProva(int num, int prova, int finale) {
    Q_trovaGara.SetParam("Pfinale", finale).SetParam("Pbatteria", num).SetParam("Pprova", prova);
    Q_trovaGara.Open();
    std::optional<ProvaTrovata> t;
    // Having a value means the run has rows in `gara`; the texts are empty and cat is 0 if its
    // race is no longer in `batt`. Note the argument order here and in CancellaProva: prova comes
    // before finale.
    if (!Q_trovaGara.IsEmpty()) t = ProvaTrovata{Testo(Q_trovaGara, "categoria"), Testo(Q_trovaGara, "descriz"), Intero(Q_trovaGara, "cat")};
    Q_trovaGara.Close();
    return t;
}

void TDM_main::CancellaProva(int num, int prova, int finale) {
    // Both sets of tables are cleared in one transaction, so that a run is not removed from one
    // and left in the other. Other runs keep their numbers: after deleting 2 of 1, 2, 3 the next
    // run is still 4.
    db::Transaction tr(*session_);
    for (db::Query *q : {&Q_delProva, &Q_delProvaL2}) {
        q->SetParam("Pfinale", finale).SetParam("Pbatteria", num).SetParam("Pprova", prova);
        q->ExecSQL();
    }
    tr.Commit();
}

}  // namespace corvane::manager
