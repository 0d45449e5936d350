/*
 * Holds the queries on drivers and the operations built on them, all on one database session. The
 * constructor sets only SQL texts and table names; Collega then hands the session to each dataset
 * listed by Tutte, and until then Sessione throws. Lookups such as DatiPilota and LimitiCategorie
 * open a query, copy its rows into plain values and close it, while Q_nomi stays open as the
 * source that Trova searches. CaricaBandiere must run before IndiceBandiera can give a useful
 * answer.
 */
#include "manager/drivers/DM_nomi.h"

#include "manager/core/db/DataB.h"
#include "platform/Dialogs.h"
#include "platform/TextFold.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace corvane::manager {

TDM_nomi *DM_nomi = nullptr;

namespace {

// Turns the six columns serie1 to serie6 into six SELECTs of one column, to be joined with UNION,
// which also removes duplicates. Empty positions, NULL or 0, are left out.
QStringList SerieSelect() {
    QStringList l;
    for (int s = 1; s <= 6; ++s)
        l << QStringLiteral("SELECT serie%1 AS serie FROM impostaTranspGen WHERE serie%1 IS NOT NULL AND serie%1 <> 0").arg(s);
    return l;
}

}  // namespace

QString LimiteCategoria::Testo() const { return QStringLiteral("%1 (%2").arg(descriz).arg(totale); }

TDM_nomi::TDM_nomi(QObject *parent) : QObject(parent), testi(QStringLiteral("DM_nomi")) {
    // The most recently built instance becomes the global one; the destructor clears the pointer
    // only if it still refers to itself.
    DM_nomi = this;
    testi.Add("IDS_1", "Concorrente inserito in batteria!!\nContinuare?", "Driver inserted in heat!!\nContinue?");

    Q_totNomi.SetSql(QStringList{"SELECT COUNT(*) AS totale FROM nomi", "WHERE pres = true"});
    // Names are compared in C++ (FoldKey): SQLite's UPPER folds only A to Z.
    Q_verNomi.SetSql(QStringList{"SELECT idx, cognome, nome FROM nomi", "WHERE (cat = :Pcat OR cat <= 0)"});
    Q_setPres.SetSql(QStringList{"UPDATE nomi ", "SET pres = :Ppres"});
    // The driver's own row is excluded by idx, so saving an unchanged race number does not clash
    // with itself.
    Q_verNumGara.SetSql(QStringList{"SELECT idx, nome, cognome FROM nomi", "WHERE numGara = :PnumGara AND numGara > 0",
                                    "AND idx <> :Pidx AND cat = :Pcat", "ORDER BY idx"});
    // A heat is matched by num and finale together. The WHERE on linkBatt drops heats without this
    // driver, so despite the outer join only the driver's own places come back.
    Q_datiPilota.SetSql(QStringList{"SELECT batt.*, linkBatt.nPilota, linkBatt.idPilota FROM batt",
                                    "LEFT OUTER JOIN linkBatt",
                                    "ON (batt.num = linkBatt.batteria AND batt.finale = linkBatt.finale)",
                                    "WHERE linkBatt.idPilota = :PidNome",
                                    "ORDER BY batt.finale ASC, batt.nFinale DESC, batt.num ASC"});
    // Surname prefixes are matched in C++ (Trova).
    Q_trova.SetSql(QStringList{"SELECT idx, cognome FROM nomi ", "ORDER BY idx"});
    Q_resAllVincoli.SetSql(QStringList{"UPDATE nomi ", "SET unisci = 0, dividi = 0"});
    // Lists the numbers no driver holds, plus :Pnumero, so that a number already assigned can
    // still be offered to its holder. The IS NOT NULL is essential: NOT IN against a list
    // containing NULL is never true, and one driver without transp2 would empty the list.
    Q_loadT2.SetSql(QStringList{"SELECT * FROM transpRic",
                                "WHERE (numero = :Pnumero OR numero NOT IN (SELECT transp2 FROM nomi WHERE transp2 IS NOT NULL))",
                                "AND numero > 0", "ORDER BY idx"});
    // Grouping gives one row for each numero even if several drivers share it; idNome is then the
    // lowest idx, or NULL when nobody has it.
    Q_loadT2All.SetSql(QStringList{"SELECT transpRic.*, MIN(nomi.idx) AS idNome FROM transpRic",
                                   "LEFT OUTER JOIN nomi ON numero = transp2", "WHERE numero > 0", "GROUP BY numero",
                                   "ORDER BY MIN(transpRic.idx)"});
    // Column names cannot be bound as SQL parameters, so they are put into the text; they come
    // only from this fixed list.
    struct Elenco {
        db::Query *q;
        const char *col;
    } elenchi[] = {{&Q_findTeam, "team"},       {&Q_findMacchine, "macchina"}, {&Q_findMotori, "motore"},
                   {&Q_findGomme, "gomme"},     {&Q_findMiscele, "miscela"},   {&Q_findRadio, "radio"}};
    for (const Elenco &e : elenchi)
        e.q->SetSql(QStringList{QStringLiteral("SELECT DISTINCT %1 FROM nomi").arg(QLatin1String(e.col)),
                                QStringLiteral("WHERE %1 <> ''").arg(QLatin1String(e.col)),
                                QStringLiteral("ORDER BY %1").arg(QLatin1String(e.col))});
    ApriNomi();  // sets the text of Q_nomi; opened only with a session
    Q_nomi.Close();
    Q_modAfter.SetSql(QStringList{"UPDATE nomi SET", "cognome = :Pcognome,", "nome = :Pnome", "WHERE idx = :Pidx"});
    Q_nomiNoT2.SetSql(QStringList{"SELECT * FROM nomi", "WHERE pres = true", "AND (transp IS NULL OR transp = 0)",
                                  "AND (transp2 IS NULL OR transp2 = 0)", "ORDER BY idx"});
    // Numbers present in any of the six series but not given to a driver as transp2, with the same
    // NULL guard as Q_loadT2.
    Q_findT2Liberi.SetSql(QStringList{"SELECT serie FROM (", SerieSelect().join(QStringLiteral("\nUNION\n")), ")",
                                      "WHERE serie NOT IN (SELECT transp2 FROM nomi WHERE transp2 IS NOT NULL)",
                                      "ORDER BY serie"});
    Q_modT2.SetSql(QStringList{"UPDATE nomi SET", "transp2 = :Ptransp2", "WHERE idx = :Pidx"});
    // The extra condition leaves a row that already has the value untouched, so RowsAffected tells
    // ImpostaPresenza whether anything changed. NULL needs its own test because NULL <> :Ppres is
    // not true.
    QPres.SetSql(QStringList{"UPDATE nomi", "SET pres = :Ppres", "WHERE idx= :Pidx AND (pres IS NULL OR pres <> :Ppres)"});
    // Removes the driver together with the heat places, extra transponders and image that refer to
    // it. Another table keyed by the driver's idx would need its own DELETE here.
    Q_delNome.SetSql(QStringList{"DELETE FROM nomi", "WHERE idx = :pIdx;", "DELETE FROM linkBatt", "WHERE idPilota = :pIdx;",
                                 "DELETE FROM linkTransp", "WHERE nomeid = :pIdx;", "DELETE FROM nomiImg",
                                 "WHERE idNome = :pIdx;"});
    Q_resetVincoli.SetSql(QStringList{"UPDATE nomi ", "SET unisci = 0, dividi = 0", "WHERE idx = :Pidx"});
    // A value of 0 or less keeps the stored one, so either column can be set without touching the
    // other; setting them back to 0 is left to Q_resetVincoli.
    Q_modUniDiv.SetSql(QStringList{"UPDATE nomi", "SET dividi = CASE WHEN :Pdividi > 0 THEN :Pdividi ELSE dividi END,",
                                   "unisci = CASE WHEN :Punisci > 0 THEN :Punisci ELSE unisci END", "WHERE idx= :Pidx"});
    Q_maxVincoli.SetSql(QStringList{"SELECT MAX(unisci) AS totUnisci, MAX(dividi) AS totDividi FROM nomi"});
    Q_categoria.SetSql(QStringList{"SELECT * FROM cat", "ORDER BY ordProg"});
    Q_addTransp.SetSql(QStringList{"INSERT INTO linkTransp", "( nomeid, transp )", "VALUES", "( :Pnomeid, :Ptransp)"});
    Q_resetTransp.SetSql(QStringList{"DELETE FROM linkTransp", "WHERE nomeid = :Pnomeid"});
    Q_copyNomi.SetSql(QStringList{"SELECT nomi.*, cat.descriz AS catDescriz, cat.ordProg AS catOrdProg FROM nomi",
                                  "LEFT OUTER JOIN cat ON (nomi.cat = cat.num)", "ORDER BY idx"});
    Q_copyTransp.SetSql(QStringList{"SELECT * FROM linkTransp"});
    Q_copyImg.SetSql(QStringList{"SELECT * FROM nomiImg"});
    Q_transp.SetSql(QStringList{"SELECT * FROM linkTransp", "WHERE nomeid = :Pidx", "ORDER BY rowid"});
    // UNION merges equal counts and the largest comes first, so a first row of 0 means that all
    // three counts are zero. Counts of 0, 12 and 0 give the rows 12 and 0.
    Q_ceckRiord.SetSql(QStringList{"SELECT Count(*) AS t1 FROM gara", "UNION ", "SELECT Count(*) AS t1 FROM batt ", "UNION ",
                                   "SELECT Count(*) AS t1 from nomi WHERE pagato = true OR numerato > 0",
                                   "ORDER BY t1 DESC"});
    Q_allT2.SetSql(QStringList{"SELECT * FROM transpRic", "WHERE numero > 0", "GROUP BY numero"});
    Q_delLink.SetSql(QStringList{"DELETE FROM linkBatt", "WHERE idPilota = :PidNome"});
    // The inner join leaves out drivers whose cat has no row in table cat, and a category without
    // present drivers yields no row at all.
    Q_limitCateg.SetSql(QStringList{"SELECT COUNT(*) AS totale, nomi.cat AS cat, C.descriz AS descriz, C.limite AS limite",
                                    "FROM nomi", "JOIN cat C ON C.num = nomi.cat", "WHERE pres = true",
                                    "GROUP BY nomi.cat", "ORDER BY MIN(C.ordProg), nomi.cat"});
    // Can run only while Memory.tr1 exists, which ControlloPilota creates and fills just before
    // opening it. Grouping by nomi.idx gives one row per driver, so if several entered numbers
    // belong to the same driver, terr shows just one of them.
    Q_verTransp.SetSql(QStringList{
        "SELECT nomi.idx, nomi.nome, nomi.cognome, nomi.cat, nomi.transp, nomi.transp2, M.transp AS terr, cat.descriz",
        "FROM nomi", "LEFT OUTER JOIN cat ON nomi.cat = cat.num ", "LEFT OUTER JOIN linkTransp ON nomi.idx = linkTransp.nomeid ",
        "JOIN Memory.tr1 M ON M.transp = nomi.transp OR M.transp = nomi.transp2 OR M.transp = linkTransp.transp",
        "WHERE nomi.idx <> :Pidx AND M.transp > 0", "GROUP BY nomi.idx", "ORDER BY nomi.idx"});
    Q_countryFlag.SetSql(QStringList{"SELECT * FROM country", "ORDER BY id"});
    TAB_nomi.SetTableName(QStringLiteral("nomi"));
    TAB_linkTransp.SetTableName(QStringLiteral("linkTransp"));
}

TDM_nomi::~TDM_nomi() {
    if (DM_nomi == this) DM_nomi = nullptr;
}

// Collega reaches the datasets only through this list, so a new query member must be added here or
// it never gets a session.
QList<db::DataSet *> TDM_nomi::Tutte() {
    return {&Q_totNomi,     &Q_verNomi,      &Q_setPres,   &Q_verNumGara, &Q_datiPilota,   &Q_trova,       &Q_resAllVincoli,
            &Q_loadT2,      &Q_loadT2All,    &Q_findTeam,  &Q_findMacchine, &Q_findMotori, &Q_findGomme,   &Q_findMiscele,
            &Q_findRadio,   &Q_nomi,         &Q_riordina,  &Q_modAfter,   &Q_nomiNoT2,     &Q_findT2Liberi, &Q_modT2,
            &QPres,         &Q_delNome,      &Q_resetVincoli, &Q_modUniDiv, &Q_maxVincoli, &Q_categoria,   &Q_addTransp,
            &Q_resetTransp, &Q_copyTransp,   &Q_copyNomi,  &Q_copyImg,    &Q_transp,       &Q_ceckRiord,   &Q_allT2,
            &Q_delLink,     &Q_limitCateg,   &Q_verTransp, &Q_gen,        &Q_countryFlag,  &TAB_nomi,      &TAB_linkTransp};
}

void TDM_nomi::Collega(db::Session *session) {
    session_ = session;
    for (db::DataSet *d : Tutte()) {
        // Closed before the switch, so that no dataset keeps a result from the previous session.
        d->Close();
        d->SetSession(session);
    }
}

db::Session &TDM_nomi::Sessione() const {
    if (!session_) throw db::DbError(QStringLiteral("Database 'Corvane' is not connected"));
    return *session_;
}

// Also the gate for sorting: ApriNomi puts a column name into ORDER BY only if it is found here,
// and then uses this spelling, not the caller's text.
const QStringList &TDM_nomi::ColonneOrdinabili() {
    static const QStringList c{"idx",   "numGara", "rank",  "pres",      "cognome",   "nome",  "freq1",    "freq2",
                               "freq3", "descriz", "transp", "transp2",  "naz",       "tessera", "note",   "team",
                               "macchina", "motore", "gomme", "miscela", "radio",     "indirizzo", "cap",  "citta",
                               "prov",  "telefono1", "telefono2", "email", "pagato", "unisci", "dividi"};
    return c;
}

// Takes a column name with an optional DESC: "Cognome desc" becomes "nomi.cognome DESC, nomi.idx".
// An empty or unknown name, like idx itself, gives plain nomi.idx.
void TDM_nomi::ApriNomi(const QString &ordine) {
    QString col = ordine.trimmed();
    bool desc = false;
    if (col.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
        desc = true;
        col = col.left(col.size() - 5).trimmed();
    }
    QString order = QStringLiteral("nomi.idx");
    for (const QString &c : ColonneOrdinabili())
        if (c.compare(col, Qt::CaseInsensitive) == 0 && c != QLatin1String("idx")) {
            // The description belongs to the joined table cat, so it is the one column not
            // prefixed with nomi.
            const QString q = c == QLatin1String("descriz") ? QStringLiteral("cat.descriz") : QStringLiteral("nomi.") + c;
            // The closing idx fixes the order of drivers with equal values, so reopening the list
            // does not shuffle them.
            order = q + (desc ? QStringLiteral(" DESC") : QString()) + QStringLiteral(", nomi.idx");
        }
    Q_nomi.SetSql(QStringList{
        "SELECT nomi.*, cat.descriz AS descriz,",
        "CASE WHEN COALESCE(nomi.rank, 0) = 0 THEN ' ' ELSE CAST(nomi.rank AS TEXT) END AS rankC FROM nomi",
        "LEFT OUTER JOIN cat ON nomi.cat = cat.num", QStringLiteral("ORDER BY ") + order});
    if (session_) Q_nomi.Open();
}

int TDM_nomi::TotalePresenti() {
    Q_totNomi.Open();
    const int n = Q_totNomi.FieldByName(QStringLiteral("totale")).AsInteger();
    Q_totNomi.Close();
    return n;
}

// Searches the rows already loaded in Q_nomi without moving its current row, so the idx values
// come back in the order the list is sorted in. A closed list is first opened in the default
// order.
QList<int> TDM_nomi::Trova(const QString &prefisso) {
    QList<int> trovati;
    if (!Q_nomi.Active()) ApriNomi();
    const int ci = Q_nomi.FieldIndex(QStringLiteral("idx"));
    const int cc = Q_nomi.FieldIndex(QStringLiteral("cognome"));
    for (const QVariantList &r : Q_nomi.Data().rows)
        if (StartsWithFolded(r.value(cc).toString(), prefisso)) trovati << r.value(ci).toInt();
    return trovati;
}

// Returns the idx of each driver with the same folded surname and name in this category or without
// one. No row is excluded, so a stored driver would find itself; Controlla therefore asks only for
// new drivers.
QList<int> TDM_nomi::VerNomi(const QString &cognome, const QString &nome, int cat) {
    Q_verNomi.SetParam("Pcat", cat);
    Q_verNomi.Open();
    QList<int> uguali;
    const QString kc = FoldKey(cognome), kn = FoldKey(nome);
    for (const QVariantList &r : Q_verNomi.Data().rows) {
        // Positions 0, 1 and 2 follow the SELECT of Q_verNomi: idx, cognome, nome. Changing that
        // column order means changing it here too.
        const QVariant c = r.value(1), n = r.value(2);
        // A stored NULL can match only when the searched name folds to nothing.
        const bool okC = FoldKey(c.toString()) == kc && !(c.isNull() && !kc.isEmpty());
        const bool okN = FoldKey(n.toString()) == kn && !(n.isNull() && !kn.isEmpty());
        if (okC && okN) uguali << r.value(0).toInt();
    }
    Q_verNomi.Close();
    return uguali;
}

QList<PostoBatteria> TDM_nomi::DatiPilota(int idx) {
    Q_datiPilota.SetParam("PidNome", idx);
    Q_datiPilota.Open();
    QList<PostoBatteria> l;
    for (Q_datiPilota.First(); !Q_datiPilota.Eof(); Q_datiPilota.Next())
        l << PostoBatteria{Q_datiPilota.FieldByName("num").AsInteger(), Q_datiPilota.FieldByName("finale").AsInteger(),
                           Q_datiPilota.FieldByName("nFinale").AsInteger(), Q_datiPilota.FieldByName("descriz").AsString(),
                           Q_datiPilota.FieldByName("nPilota").AsInteger()};
    Q_datiPilota.Close();
    return l;
}

// Returns false only when the user declines the question; cambiato separately tells whether the
// stored flag really changed, so setting an already present driver present gives true with
// cambiato false.
bool TDM_nomi::ImpostaPresenza(int idx, bool presente, bool &cambiato) {
    cambiato = false;
    // Fetched first, so that a missing connection throws before the user is asked anything.
    db::Session &s = Sessione();
    // QPresBeforeExecute
    const bool togliPosti = !presente && !DatiPilota(idx).isEmpty();
    if (togliPosti &&
        ShowMessage({testi.Text("IDS_1"), DataB ? DataB->Testo("attenzione") : QString(), MsgType::Warning,
                     MsgButtons::YesNo, mrNo}) != mrYes)
        return false;
    // Opened only after the answer, so no transaction is held while the dialog waits. Giving up
    // the heat places and clearing the flag succeed or fail together.
    db::Transaction tr(s);
    if (togliPosti) {
        Q_delLink.SetParam("PidNome", idx);
        Q_delLink.ExecSQL();
    }
    QPres.SetParam("Ppres", presente).SetParam("Pidx", idx);
    QPres.ExecSQL();
    cambiato = QPres.RowsAffected() > 0;
    tr.Commit();
    return true;
}

// One statement for all drivers: unlike ImpostaPresenza it asks nothing and leaves the places in
// linkBatt as they are.
void TDM_nomi::PresenzaTutti(bool presente) {
    Q_setPres.SetParam("Ppres", presente);
    Q_setPres.ExecSQL();
}

void TDM_nomi::CancellaPilota(int idx) {
    Q_delNome.SetParam("pIdx", idx);
    Q_delNome.ExecSQL();  // one text of four statements: one unit
}

QList<LimiteCategoria> TDM_nomi::LimitiCategorie() {
    Q_limitCateg.Open();
    QList<LimiteCategoria> l;
    for (Q_limitCateg.First(); !Q_limitCateg.Eof(); Q_limitCateg.Next())
        l << LimiteCategoria{Q_limitCateg.FieldByName("cat").AsInteger(), Q_limitCateg.FieldByName("descriz").AsString(),
                             Q_limitCateg.FieldByName("totale").AsInteger(), Q_limitCateg.FieldByName("limite").AsInteger()};
    Q_limitCateg.Close();
    return l;
}

QString TDM_nomi::HintLimite(const LimiteCategoria &l) const {
    // A limit of 0 means no limit, and the hint is then just the count.
    if (l.limite != 0) {
        const LangTable *t = Lang().Table(QStringLiteral("FormNomi"));
        const QString f = t ? t->Text(QStringLiteral("limiti")) : QStringLiteral("%d su %d");
        // The first %d is replaced by position so that the second is still there for the limit: 12
        // present with a limit of 20 turns "%d su %d" into "12 su 20".
        return QString(f).replace(f.indexOf(QLatin1String("%d")), 2, QString::number(l.totale))
            .replace(QLatin1String("%d"), QString::number(l.limite));
    }
    return QString::number(l.totale);
}

QString TDM_nomi::HintTransp(int idx) {
    Q_transp.SetParam("Pidx", idx);
    Q_transp.Open();
    QString h;
    if (!Q_transp.IsEmpty()) {
        h = QStringLiteral(" +Transponders: ");
        for (int r = 0; r < Q_transp.RecordCount(); ++r) {
            Q_transp.MoveTo(r);
            // The nomi row itself holds two transponders, transp and transp2, so the extra ones
            // are numbered from 3: r = 0 shows "3-".
            h += QStringLiteral("\n %1- %2 ").arg(r + 3).arg(Q_transp.FieldByName("transp").AsInteger());
        }
    }
    Q_transp.Close();
    return h;
}

QString TDM_nomi::HintTransp2(int transp2) { return transp2 >= 1 ? QString::number(transp2) : QString(); }

QString TDM_nomi::HintBatterie(int idx) {
    QStringList righe;
    for (const PostoBatteria &p : DatiPilota(idx)) righe << QStringLiteral("%1 - n.%2  ").arg(p.descriz).arg(p.nPilota);
    return righe.isEmpty() ? QStringLiteral(" - ") : righe.join(QLatin1Char('\n'));
}

// Takes a snapshot of which drivers have extra transponders and of the description of each numero.
// It does not follow later changes to linkTransp or transpRic, so it has to be called again after
// them.
void TDM_nomi::CaricaAusiliari() {
    conAltri_.clear();
    descrT2_.clear();
    db::Session &s = Sessione();
    for (const QVariantList &r : s.Execute(QStringLiteral("SELECT DISTINCT nomeid FROM linkTransp")).rows)
        conAltri_.insert(r.value(0).toInt());
    Q_allT2.Open();
    for (Q_allT2.First(); !Q_allT2.Eof(); Q_allT2.Next())
        descrT2_.insert(Q_allT2.FieldByName("numero").AsInteger(), Q_allT2.FieldByName("descriz").AsString());
}

// Keeps three things in step: the row number in Q_countryFlag, the position in immagini and the
// value stored in bandiere_ for a country code.
bool TDM_nomi::CaricaBandiere(QList<QImage> &immagini) {
    immagini.clear();
    bandiere_.clear();
    try {
        Q_countryFlag.Open();
        for (int r = 0; r < Q_countryFlag.RecordCount(); ++r) {
            Q_countryFlag.MoveTo(r);
            QImage img;
            if (img.loadFromData(Q_countryFlag.FieldByName("flag24").AsBytes(), "PNG"))
                img = img.scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
            else
                img = QImage();
            // Appended even when the picture could not be read; skipping it would shift the later
            // flags against their row numbers.
            immagini << img;
            const QString k = FoldKey(Q_countryFlag.FieldByName("iso3").AsString());
            // If a code appears twice, the first row by id keeps it.
            if (!bandiere_.contains(k)) bandiere_.insert(k, r);
        }
        Q_countryFlag.First();
        return true;
    } catch (const db::DbError &e) {
        // The plain error message appears only if SegnalaSessionePersa did not take charge of the
        // error, or when there is no DataB to ask.
        if (!DataB || !DataB->SegnalaSessionePersa(e)) ShowError(e.message());
        return false;
    }
}

// An unknown or empty code falls back to 0, the first country by id, so the result alone does not
// show whether the code was found.
int TDM_nomi::IndiceBandiera(const QString &naz) const { return bandiere_.value(FoldKey(naz), 0); }

int TDM_nomi::AggiornaBandiere(const QString &cartella) {
    db::Session &s = Sessione();
    int mancanti = 0;
    static const QRegularExpression kIso(QStringLiteral("^[A-Za-z]{2}$"));
    // Read in full before the transaction starts, so the updates below do not run against an open
    // cursor.
    const db::Result r = s.Execute(QStringLiteral("SELECT iso, iso3 FROM country ORDER BY id"));
    db::Transaction tr(s);
    for (const QVariantList &row : r.rows) {
        const QString iso = row.value(0).toString().trimmed();
        // the code names a file: only two letters, so it cannot lead out of the folder
        QFile f(QDir(cartella).filePath(iso + QStringLiteral(".png")));
        // Tries the code as stored and then in lower case, "IT.png" before "it.png", which matters
        // on file systems that distinguish case.
        if (kIso.match(iso).hasMatch() && !f.exists()) f.setFileName(QDir(cartella).filePath(iso.toLower() + QStringLiteral(".png")));
        // The pattern is tested again ahead of open, so a malformed code never opens a file. It
        // counts as missing, like an absent picture, and the flag already stored stays.
        if (!kIso.match(iso).hasMatch() || !f.open(QIODevice::ReadOnly)) {
            ++mancanti;
            continue;
        }
        s.Execute(QStringLiteral("UPDATE country SET flag24 = :Pflag WHERE iso3 = :Piso3"),
                  {{QStringLiteral("Pflag"), f.readAll()}, {QStringLiteral("Piso3"), row.value(1)}});
    }
    // A single commit covers all countries: a database error on the way leaves the earlier flags
    // in place, and the count is shown only once the new ones are stored.
    tr.Commit();
    ShowInfo(QStringLiteral("Non trovati: %1").arg(mancanti));
    return mancanti;
}

}  // namespace corvane::manager
