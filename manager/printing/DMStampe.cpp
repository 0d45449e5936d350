/*
 * Ranks the 20 slot records of a run and holds the SQL texts the prints use. The constructor gives
 * the queries one shared session, then sets texts that depend on whether the database has a
 * country table. CalcolaPosizioni picks an ordering, which fills the places in the shared records,
 * and writes them back through the update query of the loop. The consecutive-lap ordering takes
 * its times from the open lap query, by way of an index built at the first lookup. The records
 * must therefore be filled and the lap query open beforehand, and InvalidaGiri has to follow a
 * change of the laps.
 */
#include "manager/printing/DMStampe.h"

#include "manager/core/db/DataB.h"

#include <QBuffer>

namespace corvane::manager {

TDM_stampe *DM_stampe = nullptr;

namespace {

// Times are fractions of a day. This is the limit the first candidate must beat in the two
// orderings by time alone, so a time of a day or more is placed after the qualified ones.
constexpr double kUnGiorno = 1.0;
// Stands in for a lap that is missing from a window. Three missing laps make 6 hours, 0.25 of a
// day: slower than a real window, yet under kUnGiorno, so the driver still gets a ranked place.
constexpr double kDueOre = 2.0 / 24.0;

// Hands out places 1, 2, ... to the best qualified record not yet placed (strictly
// better wins, so the lower slot keeps a tie), then numbers the others in slot order.
template <typename Qualifica, typename Migliore>
void Assegna(TPosizioni &dati, Qualifica qualifica, Migliore migliore) {
    // Zero marks a record as not yet placed for both loops below; a place left from an earlier run
    // would keep its record out of the ranking.
    for (auto &d : dati) d.posiz = 0;
    int pos = 0;
    for (;;) {
        int best = -1;
        for (int i = 0; i < 20; ++i) {
            if (dati[i].posiz != 0 || !qualifica(dati[i])) continue;
            // With no candidate yet the comparison gets a null pointer and must supply its own
            // starting limit.
            if (migliore(dati[i], best < 0 ? nullptr : &dati[best])) best = i;
        }
        if (best < 0) break;
        dati[best].posiz = ++pos;
    }
    // Numbering goes on from the last ranked place, so the places are 1 to 20 without gaps or
    // repeats: with 3 ranked records the other 17 get 4 to 20, empty slots included.
    for (auto &d : dati)
        if (d.posiz == 0) d.posiz = ++pos;
}

// Without the country table the flag24 column is still selected, as NULL, so the field list stays
// the same for the templates. The outer joins keep a result whose driver or heat row is missing.
QStringList Risultati(const char *tabella, bool conBandiere) {
    return {QStringLiteral("SELECT A.*, N.*, B.nfinale, %1 FROM %2 A").arg(conBandiere ? QStringLiteral("Y.flag24") : QStringLiteral("NULL AS flag24"), QLatin1String(tabella)),
            QStringLiteral("LEFT OUTER JOIN nomi N ON A.nomeid = N.idx"),
            QStringLiteral("LEFT OUTER JOIN batt B ON A.batteria = B.num AND A.finale = B.finale"),
            conBandiere ? QStringLiteral("LEFT OUTER JOIN country Y ON N.naz = Y.iso3") : QString(),
            QStringLiteral("WHERE A.nomeid <> 0"),
            QStringLiteral("AND A.batteria = :Pbatt AND A.prova = :Pprova AND A.finale = :Pfinale"),
            QStringLiteral("ORDER BY A.posiz")};
}

// The slot in pilota counts from 0 and nPilota from 1, so slot 0 prints as driver 1. The lap and
// result tables must belong to the same loop.
QStringList Giri(const char *giri, const char *gara) {
    const QString g = QLatin1String(giri), r = QLatin1String(gara);
    return {QStringLiteral("SELECT %1.*, %2.pilota+1 AS nPilota, %2.nMeglio FROM %1").arg(g, r),
            QStringLiteral("LEFT OUTER JOIN %2 ON %2.batteria = %1.batteria AND %2.prova = %1.prova AND %2.finale = %1.finale AND %1.idxPilota = %2.nomeid").arg(g, r),
            QStringLiteral("WHERE %1.batteria = :Pbatteria AND %1.prova = :Pprova AND %1.finale = :Pfinale").arg(g),
            QStringLiteral("ORDER BY nGiro, idxPilota")};
}

QStringList Aggiorna(const char *tabella) {
    return {QStringLiteral("UPDATE %1 SET").arg(QLatin1String(tabella)), QStringLiteral("tGiriCons = :Ptempo,"),
            QStringLiteral("posiz = :Pposiz"), QStringLiteral("WHERE nomeid = :Pnomeid"),
            QStringLiteral("AND batteria = :Pbatt AND prova = :Pprova AND finale = :Pfinale")};
}

// A failed lookup counts as a missing table, so the module falls back to texts without flags
// instead of failing to start.
bool TabellaEsiste(db::Session &s, const QString &nome) {
    try {
        return !s.Execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = :Pn COLLATE NOCASE"),
                          {{QStringLiteral("Pn"), nome}})
                    .IsEmpty();
    } catch (const db::DbError &) {
        return false;
    }
}

}  // namespace

// More laps win, and the time decides between equal laps: 13 laps in 0.0080 beat 12 in 0.0070, and
// 12 in 0.0069 beat 12 in 0.0070. The starting lap count of -1 lets the first qualified record
// through whatever its time.
void OrdinaGiriTempo(TPosizioni &dati) {
    Assegna(
        dati, [](const TDatiPosizione &d) { return d.nomeid != 0 && d.tTotaleCC != 0 && d.giriCC > 0; },
        [](const TDatiPosizione &d, const TDatiPosizione *best) {
            const int giri = best ? best->giriCC : -1;
            const double t = best ? best->tTotaleCC : kUnGiorno;
            return d.giriCC > giri || (d.giriCC == giri && d.tTotaleCC < t);
        });
}

void OrdinaMigliorGiro(TPosizioni &dati) {
    Assegna(
        dati, [](const TDatiPosizione &d) { return d.nomeid != 0 && d.tMeglio != 0 && d.giriCC > 0; },
        [](const TDatiPosizione &d, const TDatiPosizione *best) { return d.tMeglio < (best ? best->tMeglio : kUnGiorno); });
}

// Slides a window of n laps over each record and keeps the fastest sum. With 10 laps, n = 3 and
// primoGiro = 1 the windows start at laps 1 to 8. With 2 laps the last start would be 0, so just
// the forced first window is summed, its third lap counted as two hours.
void OrdinaGiriCons(TPosizioni &dati, int n, int primoGiro, const CercaGiro &giro) {
    for (auto &d : dati) {
        d.posiz = 0;
        d.primoGiroCons = 0;
        d.tGiriCons = 0;
    }
    for (auto &d : dati) {
        bool prima = true;
        for (int j = primoGiro; prima || j <= d.giriCC - n + 1; ++j) {
            double somma = 0;
            for (int k = j; k < j + n; ++k) {
                TDateTime t = 0;
                somma += giro(k, d.nomeid, t) ? t : kDueOre;
            }
            // The strict comparison keeps the earliest of equally fast windows.
            if (prima || somma < d.tGiriCons) {
                d.primoGiroCons = j;
                d.tGiriCons = somma;
            }
            prima = false;
        }
    }
    Assegna(
        dati, [](const TDatiPosizione &d) { return d.nomeid != 0 && d.tGiriCons != 0 && d.giriCC > 0; },
        [](const TDatiPosizione &d, const TDatiPosizione *best) { return d.tGiriCons < (best ? best->tGiriCons : kUnGiorno); });
}

// The reference to dataB is kept, so it must outlive this object. Its session must already be
// usable, because the table check and the picture inserts run here.
TDM_stampe::TDM_stampe(TDataB &dataB) : dataB_(dataB) {
    DM_stampe = this;
    db::Session *s = &dataB.DBDatabase1();
    // Q_freq, Q_transpEQ, Q_orariTT and Q_piloti get a session here but no text, so their text has
    // to be set before they are opened.
    for (db::Query *q : {&Q_freq, &Q_transpEQ, &Q_orariTT, &Q_lotteria, &Q_piloti, &Q_battStampa, &Q_pb1, &Q_orari, &Q_transp, &Q_catRisultati, &Q_catGare, &Q_catPresenti, &Q_gare, &Q_prove, &Q_prove2, &Q_class, &Q_classProva, &Q_gara, &Q_gara2, &Q_giri, &Q_giri2, &Q_batt, &Q_updPosiz, &Q_updPosiz2, &Q_autoPrinter,
                         &Q_printerUso, &Q_printerAdd, &Q_modPrinter, &Q_ordPrinter, &Q_addPrinter})
        q->SetSession(s);
    const bool bandiere = TabellaEsiste(*s, QStringLiteral("country"));
    Q_gara.SetSql(Risultati("gara", bandiere));
    Q_gara2.SetSql(Risultati("gara2", bandiere));
    Q_giri.SetSql(Giri("giri", "gara"));
    Q_giri2.SetSql(Giri("giri2", "gara2"));
    Q_batt.SetSql(QStringList{QStringLiteral("SELECT batt.*, cat.descriz AS categ FROM batt"),
                              QStringLiteral("LEFT OUTER JOIN cat ON batt.cat = cat.num"),
                              QStringLiteral("WHERE batt.num = :batteria AND batt.finale = :finale")});
    Q_class.SetSql(QStringList{
        QStringLiteral("SELECT C.*, N.*, %1 FROM classif C").arg(bandiere ? QStringLiteral("Y.flag24") : QStringLiteral("NULL AS flag24")),
        QStringLiteral("JOIN nomi N ON N.idx = C.nomeid"),
        bandiere ? QStringLiteral("LEFT OUTER JOIN country Y ON N.naz = Y.iso3") : QString(),
        QStringLiteral("WHERE C.categ = :Pcateg AND C.finale = :Pfinale AND C.prove = :Pprove AND C.valide = :Pvalide"),
        QStringLiteral("AND (C.giricons = :Pgiricons OR :Pgiricons = -1) AND C.tipo = :Ptipo"),
        QStringLiteral("ORDER BY C.posiz")});
    Q_classProva.SetSql(QStringList{QStringLiteral("SELECT * FROM classProva"), QStringLiteral("WHERE nomeid = :Pnomeid AND idClass = :PidClass"),
                                    QStringLiteral("ORDER BY prova")});
    Q_catRisultati.SetSql(QStringList{QStringLiteral("SELECT DISTINCT cat.descriz, cat.num FROM gara"),
                                      QStringLiteral("LEFT OUTER JOIN batt ON gara.batteria = batt.num AND gara.finale = batt.finale"),
                                      QStringLiteral("LEFT OUTER JOIN cat ON batt.cat = cat.num"), QStringLiteral("ORDER BY cat.ordProg, cat.num")});
    Q_catGare.SetSql(QStringList{QStringLiteral("SELECT DISTINCT cat.descriz, cat.num FROM batt"),
                                 QStringLiteral("LEFT OUTER JOIN cat ON batt.cat = cat.num"), QStringLiteral("WHERE batt.finale = :Pfinale"),
                                 QStringLiteral("ORDER BY cat.ordProg, cat.num")});
    Q_catPresenti.SetSql(QStringList{QStringLiteral("SELECT DISTINCT cat.descriz, cat.num FROM nomi"),
                                     QStringLiteral("LEFT OUTER JOIN cat ON nomi.cat = cat.num"), QStringLiteral("WHERE nomi.pres = true"),
                                     QStringLiteral("ORDER BY cat.ordProg, cat.num")});
    // NULL in Pcat means every category here, while Q_prove, Q_prove2 and Q_lotteria use -1 for
    // that.
    Q_gare.SetSql(QStringList{QStringLiteral("SELECT * FROM batt"), QStringLiteral("WHERE finale = :Pfinale AND (cat = :Pcat OR :Pcat IS NULL)"),
                              QStringLiteral("ORDER BY ordine, num")});
    auto prove = [](const char *tab) {
        // Grouping leaves one row per run. SQLite takes the ungrouped columns from some row of the
        // group, so the driver's own columns mean nothing here.
        return QStringList{QStringLiteral("SELECT *, cat.descriz AS categ FROM %1 G, batt B").arg(QLatin1String(tab)),
                           QStringLiteral("LEFT OUTER JOIN cat ON B.cat = cat.num"),
                           QStringLiteral("WHERE G.batteria = B.num AND G.finale = B.finale AND (B.cat = :Pcat OR :Pcat = -1)"),
                           QStringLiteral("GROUP BY G.batteria, G.prova, G.finale"),
                           QStringLiteral("ORDER BY G.finale, B.cat, G.batteria, G.prova ASC")};
    };
    Q_prove.SetSql(prove("gara"));
    Q_prove2.SetSql(prove("gara2"));
    // Pbatteria = -1 selects by category; otherwise the drivers linked to that heat are taken
    // whatever their category. Both ways list present drivers only.
    Q_lotteria.SetSql(QStringList{QStringLiteral("SELECT *, cat.descriz AS desccat FROM nomi"), QStringLiteral("LEFT OUTER JOIN cat ON nomi.cat = cat.num"),
                                  QStringLiteral("WHERE pres = true AND (((nomi.cat = :Pcat OR :Pcat = -1) AND :Pbatteria = -1) OR nomi.idx IN"),
                                  QStringLiteral("( SELECT idPilota FROM linkbatt WHERE batteria = :Pbatteria AND finale = :Pfinale) )"),
                                  QStringLiteral("ORDER BY nomi.cat")});
    // Heats follow their earliest time in orari. SQLite sorts NULL first, so heats without a time
    // come before the timed ones.
    Q_battStampa.SetSql(QStringList{QStringLiteral("SELECT B.*, C.descriz AS categ, MIN(orario) AS minimo FROM batt B"),
                                    QStringLiteral("LEFT OUTER JOIN cat C ON B.cat = C.num"),
                                    QStringLiteral("LEFT OUTER JOIN orari ON orari.batteria = B.num AND orari.finale = B.finale"),
                                    QStringLiteral("WHERE (B.num = :Pbatteria OR :Pbatteria <= 0) AND B.finale = :Pfinale"),
                                    QStringLiteral("AND (B.cat = :Pcat OR :Pcat <= 0)"), QStringLiteral("GROUP BY B.num, B.cat"),
                                    QStringLiteral("ORDER BY minimo, B.ordine, B.num ASC")});
    Q_pb1.SetSql(QStringList{QStringLiteral("SELECT * FROM Memory.pb1"), QStringLiteral("ORDER BY nPilota")});
    Q_orari.SetSql(QStringList{QStringLiteral("SELECT * FROM orari"), QStringLiteral("WHERE batteria = :batteria AND finale = :finale"),
                               QStringLiteral("ORDER BY orario")});
    Q_transp.SetSql(QStringList{QStringLiteral("SELECT * FROM linkTransp"), QStringLiteral("WHERE nomeid = :Pidx")});
    Q_updPosiz.SetSql(Aggiorna("gara"));
    Q_updPosiz2.SetSql(Aggiorna("gara2"));

    Q_autoPrinter.SetSql(QStringList{QStringLiteral("SELECT * FROM stampanti"), QStringLiteral("WHERE inUso = TRUE AND progAuto > 0"),
                                     QStringLiteral("ORDER BY progAuto")});
    Q_printerUso.SetSql(QStringList{QStringLiteral("SELECT * FROM stampanti"), QStringLiteral("WHERE inUso = TRUE"),
                                    QStringLiteral("ORDER BY progAuto")});
    Q_printerAdd.SetSql(QStringList{QStringLiteral("SELECT * FROM stampanti"), QStringLiteral("WHERE inUso = TRUE")});
    // A value of -1 leaves its column as it is: PcopieAuto = 2 with PprogAuto = -1 changes the
    // copies and keeps the order.
    Q_modPrinter.SetSql(QStringList{QStringLiteral("UPDATE stampanti SET"),
                                    QStringLiteral("copieAuto = CASE WHEN :PcopieAuto = -1 THEN copieAuto ELSE :PcopieAuto END,"),
                                    QStringLiteral("progAuto = CASE WHEN :PprogAuto = -1 THEN progAuto ELSE :PprogAuto END"),
                                    QStringLiteral("WHERE nome = :Pnome")});
    Q_ordPrinter.SetSql(QStringLiteral("UPDATE stampanti SET progAuto= :Pidx WHERE nome= :Pnome"));
    // Appends the printer to the automatic order: after a highest progAuto of 3 it gets 4, and
    // COALESCE makes the first one 1.
    Q_addPrinter.SetSql(QStringList{QStringLiteral("UPDATE stampanti SET"), QStringLiteral("copieAuto = :PcopieAuto,"),
                                    QStringLiteral("progAuto = (SELECT COALESCE(MAX(progAuto), 0) FROM stampanti) + 1"),
                                    QStringLiteral("WHERE nome = :Pnome")});

    // rank pictures, one row per picture of the list
    for (int i = 0; i < dataB.IML_rank.size(); ++i) {
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        dataB.IML_rank[i].save(&buf, "PNG");
        s->Execute(QStringLiteral("INSERT INTO rankImg (num, img) VALUES (:Pnum, :Pimg)"),
                   {{QStringLiteral("Pnum"), i}, {QStringLiteral("Pimg"), png}});
    }
}

db::Session &TDM_stampe::Sessione() const { return dataB_.DBDatabase1(); }

// Returns false, with tempo and riga untouched, when the lap query is closed or has no such lap.
// The index holds row numbers of the loaded data and lasts until InvalidaGiri; after a reload
// without that call they would point at the wrong rows.
bool TDM_stampe::CercaGiroQuery(bool secondoLoop, int nGiro, int idxPilota, TDateTime &tempo, int *riga) {
    const int l = secondoLoop ? 1 : 0;
    db::Query &q = secondoLoop ? Q_giri2 : Q_giri;
    if (!q.Active()) return false;
    if (!indiceFatto_[l]) {
        indice_[l].clear();
        const int cg = q.FieldIndex(QStringLiteral("nGiro")), cp = q.FieldIndex(QStringLiteral("idxPilota"));
        const auto &rows = q.Data().rows;
        // Going backwards lets the first row win when a lap appears twice, since a later insert
        // replaces the earlier one.
        for (int r = static_cast<int>(rows.size()) - 1; r >= 0; --r) {
            // Lap in the upper 32 bits, driver in the lower: lap 3 of driver 7 gives 12884901895.
            // The mask stops the sign of a negative driver from spilling into the lap, and the
            // lookup below must build its key the same way.
            const qint64 key = (rows[r].value(cg).toLongLong() << 32) ^ (rows[r].value(cp).toLongLong() & 0xffffffffLL);
            indice_[l].insert(key, r);
        }
        indiceFatto_[l] = true;
    }
    const qint64 key = (static_cast<qint64>(nGiro) << 32) ^ (static_cast<qint64>(idxPilota) & 0xffffffffLL);
    const auto it = indice_[l].constFind(key);
    if (it == indice_[l].constEnd()) return false;
    tempo = q.Data().rows[*it].value(q.FieldIndex(QStringLiteral("tempo"))).toDouble();
    if (riga) *riga = *it;
    return true;
}

void TDM_stampe::OrdinaGiriCons(int n, int primoGiro) {
    // The lookup follows loopCorrente_, which CalcolaPosizioni sets; a direct call uses the loop
    // of the last calculation, or the first loop before one.
    corvane::manager::OrdinaGiriCons(dati, n, primoGiro, [this](int g, int p, TDateTime &t) {
        return CercaGiroQuery(loopCorrente_, g, p, t);
    });
}

void TDM_stampe::CalcolaPosizioni(int n, int primoGiro, bool secondoLoop, int batteria, int prova, int finale) {
    loopCorrente_ = secondoLoop;
    db::Query &upd = secondoLoop ? Q_updPosiz2 : Q_updPosiz;
    // A window length other than zero takes precedence over ordinaBL. The other two orderings
    // leave tGiriCons alone, and the value found in the record is what gets written.
    if (n != 0) OrdinaGiriCons(n, primoGiro);
    else if (s_impo.ordinaBL) OrdinaMigliorGiro();
    else OrdinaGiriTempo();
    db::Transaction tr(Sessione());
    // Empty slots are written too. Their nomeid of 0 can match only rows without a driver, which
    // the result queries leave out.
    for (const TDatiPosizione &d : dati) {
        upd.SetParam(QStringLiteral("Pbatt"), batteria)
            .SetParam(QStringLiteral("Pprova"), prova)
            .SetParam(QStringLiteral("Pfinale"), finale)
            .SetParam(QStringLiteral("Pnomeid"), d.nomeid)
            .SetParam(QStringLiteral("Ptempo"), d.tGiriCons)
            .SetParam(QStringLiteral("Pposiz"), d.posiz);
        upd.ExecSQL();
    }
    tr.Commit();
}

}  // namespace corvane::manager
