/*
 * Holds the prepared queries for rankings and moves a computed ranking from the working tables
 * punti and puntiProva into the stored ones, classif and classProva. A stored ranking is
 * identified by a ChiaveClassifica, and finding, deleting and replacing all bind it through
 * ParametriChiave, so they agree on which rows belong to it. SalvaClassifica deletes the old
 * ranking, copies the new one in, and reopens Q_classif on the result. CaricaPunti stands apart
 * and loads the points awarded per place into two vectors. The queries share one session, and
 * their parameters are rebound on each use.
 */
#include "manager/rankings/DM_class.h"

#include "manager/core/db/DataB.h"
#include "platform/Dialogs.h"
#include "platform/db/Schema.h"

namespace corvane::manager {

// Set by the constructor to the newest instance and reset to null when that instance is destroyed.
TDM_class *DM_class = nullptr;

namespace {

// A Pgiricons of -1 switches the giricons test off, so rows with any value match. The columns
// carry no table prefix because the text is used both in a plain DELETE and in a subquery on
// classif.
const char *const kCondChiave =
    "categ = :Pcateg AND tipo = :Ptipo AND finale = :Pfinale AND prove = :Pprove AND valide = :Pvalide "
    "AND (giricons = :Pgiricons OR :Pgiricons = -1)";

}  // namespace

TDM_class::TDM_class(db::Session &session)
    : Q_classif(&session), Q_vuotaClassifica(&session), Q_clearPunti(&session), Q_insertABC(&session),
      Q_setPuntiProva(&session), Q_setPosiz(&session), Q_selUsedCat(&session), Q_risultati(&session), Q_selPunti(&session),
      Q_cancClass(&session), s_(session) {
    // The same key test as kCondChiave, with prefixes because of the join. Equal places fall back
    // to idx, the order in which the rows were stored.
    Q_classif.SetSql(QStringList{
        "SELECT C.*, N.nome, N.cognome FROM classif C",
        "JOIN nomi N ON N.idx = C.nomeid",
        "WHERE C.categ = :Pcateg AND C.finale = :Pfinale AND C.prove = :Pprove AND C.valide = :Pvalide "
        "AND (C.giricons = :Pgiricons OR :Pgiricons = -1) AND C.tipo = :Ptipo",
        "ORDER BY C.posiz, C.idx"});
    Q_vuotaClassifica.SetSql(QStringList{"DELETE FROM punti;", "DELETE FROM puntiABC;", "DELETE FROM puntiProva;"});
    Q_clearPunti.SetSql(QStringLiteral("DELETE FROM punti"));
    Q_insertABC.SetSql(QStringList{"INSERT INTO puntiABC", "(nomeid, punti, giri, tempo, prova, nGara)",
                                   "VALUES (:Pnomeid, :Ppunti, :Pgiri, :Ptempo, :Pprova, :PnGara)"});
    Q_setPuntiProva.SetSql(QStringList{"INSERT INTO puntiProva", "(nomeid, punti, giri, tempo, prova)",
                                       "VALUES (:Pnomeid, :Ppunti, :Pgiri, :Ptempo, :Pprova)"});
    Q_setPosiz.SetSql(QStringList{"UPDATE punti SET", "posiz = :Pposiz", "WHERE nomeid = :Pnomeid"});
    // The second SELECT yields one '-ALL-' row per category, and UNION folds them into a single
    // row numbered 0.
    Q_selUsedCat.SetSql(QStringList{"SELECT num, descriz FROM cat", "JOIN nomi ON nomi.cat = cat.num", "WHERE nomi.pres = true",
                                    "GROUP BY cat.num", "UNION", "SELECT 0, '-ALL-' FROM cat", "ORDER BY num"});
    Q_risultati.SetSql(QStringList{"SELECT punti.*, nomi.flDNS, nomi.nome, nomi.cognome FROM punti, nomi",
                                   "WHERE punti.nomeid = nomi.idx", "ORDER BY punti.posiz, punti.rowid"});
    Q_selPunti.SetSql(PuntiInUsoSql());
    // Each list entry must be one complete statement, because CancellaClassifica executes the
    // entries separately. The classProva rows go first: they are found through classif, and once
    // its rows were gone the subquery would match nothing.
    Q_cancClass.SetSql(QStringList{
        QStringLiteral("DELETE FROM classProva WHERE idClass IN (SELECT idx FROM classif WHERE %1);").arg(QLatin1String(kCondChiave)),
        QStringLiteral("DELETE FROM classif WHERE %1;").arg(QLatin1String(kCondChiave))});
    DM_class = this;
}

TDM_class::~TDM_class() {
    // A newer instance may have taken over the pointer, and that one must stay reachable.
    if (DM_class == this) DM_class = nullptr;
}

void TDM_class::ChiudiTutto() {
    for (db::Query *q : {&Q_classif, &Q_vuotaClassifica, &Q_clearPunti, &Q_insertABC, &Q_setPuntiProva, &Q_setPosiz,
                         &Q_selUsedCat, &Q_risultati, &Q_selPunti, &Q_cancClass})
        q->Close();
}

// Returns the description from the first row, or a single blank when there is none. Index 0 of
// each vector is the first row's points.
QString TDM_class::CaricaPunti() {
    QString nome = QStringLiteral(" ");
    puntiPosBatt.clear();
    puntiPosFin.clear();
    try {
        Q_selPunti.Open();
        bool fineBatt = false, fineFin = false;
        for (int n = 0; !Q_selPunti.Eof(); Q_selPunti.Next(), ++n) {
            if (n == 0) nome = Q_selPunti.FieldByName(QStringLiteral("descriz")).AsString();
            // The two columns end independently, each at its first -1, and later values in that
            // column are ignored. Rows (10, 20), (8, 15), (-1, 12) give puntiPosBatt {10, 8} and
            // puntiPosFin {20, 15, 12}.
            if (!fineBatt) {
                const int v = Q_selPunti.FieldByName(QStringLiteral("puntiBatt")).AsInteger();
                if (v == -1) {
                    fineBatt = true;
                } else {
                    puntiPosBatt.resize(static_cast<size_t>(n) + 1);
                    puntiPosBatt[static_cast<size_t>(n)] = v;
                }
            }
            if (!fineFin) {
                const int v = Q_selPunti.FieldByName(QStringLiteral("puntiFin")).AsInteger();
                if (v == -1) {
                    fineFin = true;
                } else {
                    puntiPosFin.resize(static_cast<size_t>(n) + 1);
                    puntiPosFin[static_cast<size_t>(n)] = v;
                }
            }
        }
    } catch (const std::exception &) {
        // what was read stays
    }
    Q_selPunti.Close();
    // Neither vector is ever left empty, even after a failed read, so the first element can always
    // be read.
    if (puntiPosBatt.empty()) puntiPosBatt.push_back(0);
    if (puntiPosFin.empty()) puntiPosFin.push_back(0);
    return nome;
}

void TDM_class::ParametriChiave(db::Params &p, const ChiaveClassifica &k) const {
    p.Set(QStringLiteral("Pcateg"), k.categ);
    p.Set(QStringLiteral("Pfinale"), k.finale);
    p.Set(QStringLiteral("Pprove"), k.prove);
    p.Set(QStringLiteral("Pvalide"), k.valide);
    // Takes the key form of giricons, the one compared in the conditions, rather than the plain
    // field that SalvaClassifica stores.
    p.Set(QStringLiteral("Pgiricons"), k.GiriconsChiave());
    p.Set(QStringLiteral("Ptipo"), k.tipo);
}

void TDM_class::CancellaClassifica(const ChiaveClassifica &k) {
    // The query object is reused, so values from an earlier key are cleared before the new ones
    // are bound.
    Q_cancClass.ParamsRef().Clear();
    ParametriChiave(Q_cancClass.ParamsRef(), k);
    // its statements one by one, each prepared once for the session, as one unit
    db::Transaction tr(s_);
    for (const QString &st : Q_cancClass.Lines()) s_.Execute(st, Q_cancClass.ParamsRef());
    tr.Commit();
}

// Besides answering, this leaves Q_classif open on the ranking found, ready to be read by the
// caller.
bool TDM_class::TrovaClassifica(const ChiaveClassifica &k) {
    Q_classif.Close();
    Q_classif.ParamsRef().Clear();
    ParametriChiave(Q_classif.ParamsRef(), k);
    Q_classif.Open();
    return !Q_classif.IsEmpty();
}

bool TDM_class::SalvaClassifica(const ChiaveClassifica &k) {
    try {
        db::Transaction tr(s_);
        // The old rows go inside the transaction: a failed store keeps them.
        CancellaClassifica(k);
        // Must be read before the insert below: it marks the boundary by which the second insert
        // recognises the classif rows just added.
        const qint64 ultimo = db::LastAutoInc(s_, QStringLiteral("classif"));
        db::Params p;
        p.Set(QStringLiteral("Pcateg"), k.categ);
        p.Set(QStringLiteral("Pfinale"), k.finale);
        p.Set(QStringLiteral("Pprove"), k.prove);
        p.Set(QStringLiteral("Pvalide"), k.valide);
        // The plain value is stored here, not GiriconsChiave(), so the row records the actual
        // setting.
        p.Set(QStringLiteral("Pgiricons"), k.giricons);
        p.Set(QStringLiteral("Ptipo"), k.tipo);
        // The ORDER BY makes idx follow the places, which Q_classif relies on for ties. The inner
        // join leaves out a punti row whose driver is not in nomi, and a null total is stored as
        // 0.
        s_.Execute(QStringLiteral(
                       "INSERT INTO classif (categ, finale, prove, valide, giricons, tipo, nomeid, posiz, punti, giri, tempo, flDNS, note)\n"
                       "SELECT :Pcateg, :Pfinale, :Pprove, :Pvalide, :Pgiricons, :Ptipo, punti.nomeid, punti.posiz,\n"
                       "COALESCE(punti.totale, 0), punti.giri, punti.tempo, nomi.flDNS, COALESCE(punti.notePunti, '')\n"
                       "FROM punti JOIN nomi ON nomi.idx = punti.nomeid\n"
                       "ORDER BY punti.posiz, punti.rowid"),
                   p);
        // Attaches each driver's per-run results to the new classif row through its idx. flCorr
        // becomes true when gara holds a lap or time correction for that driver and run. DISTINCT
        // keeps several corrected gara rows from duplicating a result, and the outer join keeps
        // results without corrections.
        s_.Execute(QStringLiteral(
                       "INSERT INTO classProva (idClass, prova, nomeid, punti, giri, tempo, flCorr)\n"
                       "SELECT C.idx, P.prova, P.nomeid, P.punti, P.giri, P.tempo, CR.nomeid IS NOT NULL\n"
                       "FROM classif C JOIN puntiProva P ON P.nomeid = C.nomeid\n"
                       "LEFT OUTER JOIN (SELECT DISTINCT nomeid, prova FROM gara\n"
                       "  WHERE (corrGiri <> '' OR corrTempo <> '') AND finale = :Pfinale) CR\n"
                       "  ON CR.nomeid = P.nomeid AND CR.prova = P.prova\n"
                       "WHERE C.idx > :Pultimo\n"
                       "ORDER BY C.idx, P.rowid"),
                   {{QStringLiteral("Pfinale"), k.finale}, {QStringLiteral("Pultimo"), ultimo}});
        tr.Commit();
    } catch (const std::exception &e) {
        // DbError carries its message as a QString; other exceptions offer only what().
        const auto *dbe = dynamic_cast<const db::DbError *>(&e);
        ShowError(QStringLiteral("Internal error!\n") + (dbe ? dbe->message() : QString::fromUtf8(e.what())));
        return false;
    }
    // Runs after the commit, so Q_classif shows the rows as stored, with their new idx values.
    TrovaClassifica(k);
    return true;
}

}  // namespace corvane::manager
