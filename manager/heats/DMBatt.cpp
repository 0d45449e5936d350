/*
 * Runs the SQL behind the heats editor for races, their places and the drivers in them. The
 * constructor ties the query members to one database session and gives them their text; the
 * methods then set parameters, open, copy the rows into plain structs and close, so callers hold
 * no live result. Deletions and updates go through the same prepared members. Lookups by driver id
 * use an in-memory table that ApriNomiAll must fill first, and RisolviFrequenzeGara joins both
 * sides: it reads a race, consults that table, stores the new frequencies and reloads it.
 */
#include "manager/heats/DMBatt.h"

#include "manager/core/db/DataB.h"
#include "manager/core/FormGen.h"

namespace corvane::manager {

TDM_batt *DM_batt = nullptr;

namespace {

// Q_batt and Q_lista both start from this column list and add the category text as `categoria`, so
// Riga can decode rows of either one. A column renamed or dropped here must change in Riga and
// Pilota too, which look values up by name.
const QString kColonneGara = QStringLiteral(
    "SELECT batt.num, batt.cat, batt.finale, batt.descriz, batt.nFinale, batt.codFinale, linkBatt.nPilota, "
    "linkBatt.idPilota, nomi.idx, nomi.pres, nomi.nome, nomi.cognome, nomi.freq, nomi.freq1, nomi.freq2, nomi.freq3, "
    "nomi.naz, nomi.rank");

// The drivers of the races of the filtered kind (NULL places left out).
const QString kInGare = QStringLiteral("SELECT idPilota FROM linkBatt WHERE finale = :Pfinale AND idPilota IS NOT NULL");

// NULL becomes 0, the value that stands for "none" in these structs: a race without drivers comes
// out of the outer join with NULL nPilota and idPilota and is read as place 0, driver 0.
int Intero(const QVariant &v) { return v.isNull() ? 0 : v.toInt(); }
float Freq(const QVariant &v) { return v.isNull() ? 0.0f : float(v.toDouble()); }

// Works by column name, so it serves the joined race queries as well as the `SELECT * FROM nomi`
// ones, whatever the column order. For a row with no driver the numbers end up 0 and idx 0 marks
// the absence.
DatiPilota Pilota(const db::Result &r, int i) {
    DatiPilota d;
    auto v = [&](const char *c) { return r.Value(QLatin1String(c), i); };
    d.idx = Intero(v("idx"));
    d.nome = v("nome").toString();
    d.cognome = v("cognome").toString();
    d.naz = v("naz").toString();
    d.rank = Intero(v("rank"));
    d.freq = Freq(v("freq"));
    d.freq1 = Freq(v("freq1"));
    d.freq2 = Freq(v("freq2"));
    d.freq3 = Freq(v("freq3"));
    return d;
}

}  // namespace

TDM_batt::TDM_batt(TDataB &dataB, QObject *parent) : QObject(parent), dataB_(dataB), testi_(QStringLiteral("TDM_batt")) {
    setObjectName(QStringLiteral("DM_batt"));
    CaricaTestiHeats(testi_, QStringLiteral("DMBatt"));
    db::Session *s = &dataB.DBDatabase1();
    for (db::Query *q : {&Q_batt, &Q_nomi, &Q_nomi2, &Q_nomiAll, &Q_selCat, &Q_transpEQ, &Q_mod, &Q_add, &Q_resetPiloti,
                         &Q_addPiloti, &Q_resetNumerato, &Q_lista, &Q_modFreq, &Q_delBatt, &Q_delPiloti, &Q_delAllCat,
                         &Q_selCateg})
        q->SetSession(s);

    // The outer joins keep a race that has no driver as a single row with NULL driver columns, and
    // the `nomi.idx IS NULL` half of the filter lets that row through. With inner joins an empty
    // race would vanish from the list. Linked drivers whose pres is not true are filtered out.
    Q_batt.SetSql(QStringList{kColonneGara + QStringLiteral(", cat.descriz AS categoria FROM batt"),
                              "LEFT OUTER JOIN linkBatt ON linkBatt.batteria = batt.num AND linkBatt.finale = batt.finale",
                              "LEFT OUTER JOIN cat ON cat.num = batt.cat",
                              "LEFT OUTER JOIN nomi ON nomi.idx = linkBatt.idPilota",
                              "WHERE batt.finale = :Pfinale AND (nomi.idx IS NULL OR nomi.pres = true)",
                              "ORDER BY batt.cat, batt.nFinale, batt.num, linkBatt.nPilota"});
    // Q_nomi and Q_nomi2 differ only in their sort order. The subquery must not return NULL: a
    // single NULL in a NOT IN list keeps the test from ever being true, and with Ptutti false no
    // driver would be listed.
    const QString nomi = QStringLiteral("SELECT * FROM nomi WHERE pres = true AND (idx NOT IN (%1) OR :Ptutti = true)").arg(kInGare);
    Q_nomi.SetSql(QStringList{nomi, "ORDER BY cat, cognome"});
    Q_nomi2.SetSql(QStringList{nomi, "ORDER BY cat, idx"});
    Q_nomiAll.SetSql(QStringList{"SELECT * FROM nomi", "WHERE pres = true"});
    // Two counts per category stacked in one result, told apart by `parte`: 0 counts the present
    // drivers, 1 those of them not yet in a race of the filtered kind. GROUP BY gives no row for
    // an empty group, so a category whose drivers are all placed has a row for parte 0 and none
    // for parte 1.
    Q_selCat.SetSql(QStringList{
        "SELECT cat.num, cat.descriz, COUNT(*) AS totale, 0 AS parte FROM nomi JOIN cat ON cat.num = nomi.cat",
        "WHERE nomi.pres = true GROUP BY cat.num",
        "UNION ALL",
        "SELECT cat.num, cat.descriz, COUNT(*) AS totale, 1 AS parte FROM nomi JOIN cat ON cat.num = nomi.cat",
        QStringLiteral("WHERE nomi.pres = true AND nomi.idx NOT IN (%1) GROUP BY cat.num").arg(kInGare)});
    const QString piloti = QStringLiteral(
        "FROM linkBatt JOIN nomi ON nomi.idx = linkBatt.idPilota WHERE linkBatt.batteria = :Pbatt AND linkBatt.finale = :Pfinale");
    // Gathers each driver's numbers from transp, transp2 and linkTransp into one list, leaving out
    // values not above 0, then finds category and number pairs that occur more than once. Example:
    // if driver 5 has transp 100 and driver 8 of the same category has transp2 100, the pair
    // counts 2 and both ids are returned. `IS` compares the categories so that two NULL ones match
    // as well.
    Q_transpEQ.SetSql(QStringList{
        "WITH t AS (",
        QStringLiteral("SELECT nomi.idx, nomi.cat, nomi.transp AS tr %1 AND nomi.transp > 0").arg(piloti),
        QStringLiteral("UNION ALL SELECT nomi.idx, nomi.cat, nomi.transp2 %1 AND nomi.transp2 > 0").arg(piloti),
        "UNION ALL SELECT nomi.idx, nomi.cat, linkTransp.transp FROM linkBatt JOIN nomi ON nomi.idx = linkBatt.idPilota",
        "JOIN linkTransp ON linkTransp.nomeid = nomi.idx",
        "WHERE linkBatt.batteria = :Pbatt AND linkBatt.finale = :Pfinale AND linkTransp.transp > 0)",
        "SELECT DISTINCT t.idx FROM t JOIN (SELECT cat, tr FROM t GROUP BY cat, tr HAVING COUNT(*) > 1) d",
        "ON d.cat IS t.cat AND d.tr = t.tr"});
    Q_mod.SetSql(QStringList{"UPDATE batt SET", "descriz= :Pdescriz, nFinale= :PnFinale, codFinale= :PcodFinale, cat= :Pcat",
                             "WHERE num = :Pnum AND finale = :Pfinale"});
    Q_add.SetSql(QStringList{"INSERT INTO batt", "( num, descriz, cat, finale, nFinale, codFinale )",
                             "VALUES (:Pnum, :Pdescriz, :Pcat, :Pfinale, :PnFinale, :PcodFinale)"});
    Q_resetPiloti.SetSql(QStringList{"DELETE FROM linkBatt", "WHERE batteria = :Pbatt AND finale = :Pfinale"});
    Q_addPiloti.SetSql(QStringList{"INSERT INTO linkBatt", "( batteria, finale, nPilota, idPilota )",
                                   "VALUES (:Pbatt, :Pfinale, :PnPilota, :PidPilota)"});
    Q_resetNumerato.SetSql(QStringList{"UPDATE nomi SET numerato = 0", "WHERE idx = :Pidx"});
    Q_lista.SetSql(QStringList{kColonneGara + QStringLiteral(", cat.descriz AS categoria FROM batt"),
                               "JOIN linkBatt ON linkBatt.batteria = batt.num AND linkBatt.finale = batt.finale",
                               "JOIN nomi ON nomi.idx = linkBatt.idPilota",
                               "LEFT OUTER JOIN cat ON cat.num = batt.cat",
                               "WHERE batt.num = :Pbatt AND batt.finale = :Pfinale AND nomi.pres = true",
                               "ORDER BY linkBatt.nPilota"});
    // Pn 1 and 2 pick freq1 and freq2, and other values fall to freq3. The two conditions are
    // joined by AND, so -1 for both Pidx and Pcateg rewrites the whole nomi table.
    Q_modFreq.SetSql(QStringList{"UPDATE nomi SET",
                                 "freq = CASE WHEN :Pn = 1 THEN freq1 WHEN :Pn = 2 THEN freq2 ELSE freq3 END",
                                 "WHERE (idx = :Pidx OR :Pidx = -1) AND (cat = :Pcateg OR :Pcateg = -1)"});
    const QString diGara = QStringLiteral("WHERE batteria = :Pnum AND finale = :Pfinale;");
    // The order matters: numerato is cleared first because its subquery finds the drivers through
    // linkBatt, whose rows are deleted further down. Race numbers repeat between kinds, hence the
    // test on finale in each statement.
    Q_delBatt.SetSql(QStringList{
        "UPDATE nomi SET numerato = 0",
        "WHERE idx IN (SELECT idPilota FROM linkBatt WHERE batteria = :Pnum AND finale = :Pfinale);",
        "DELETE FROM batt WHERE num = :Pnum AND finale = :Pfinale;", "DELETE FROM linkBatt " + diGara,
        "DELETE FROM orari " + diGara, "DELETE FROM gara " + diGara, "DELETE FROM gara2 " + diGara,
        "DELETE FROM giri " + diGara, "DELETE FROM giri2 " + diGara});
    Q_delPiloti.SetSql(QStringList{
        "UPDATE nomi SET numerato = 0",
        "WHERE idx IN (SELECT idPilota FROM linkBatt WHERE batteria = :Pnum AND finale = :Pfinale);",
        "DELETE FROM linkBatt", "WHERE batteria = :Pnum AND finale = :Pfinale;"});
    // Races of a kind and category (-1 every category) as a subquery.
    const QString gare = QStringLiteral("(SELECT num FROM batt WHERE finale = :Pfinale AND (cat = :Pcateg OR :Pcateg = -1))");
    // Ends with a semicolon to close a DELETE; the UPDATE below cuts it off with chopped(1), since
    // there the text sits inside a subquery.
    const QString delle = QStringLiteral("WHERE finale = :Pfinale AND batteria IN %1;").arg(gare);
    // batt goes last because the statements before it pick their races with a subquery on batt;
    // deleting it earlier would leave their rows behind. For the same reason the numerato reset
    // comes before linkBatt is emptied.
    Q_delAllCat.SetSql(QStringList{
        QStringLiteral("UPDATE nomi SET numerato = 0 WHERE idx IN (SELECT idPilota FROM linkBatt %1").arg(delle.chopped(1)) + ");",
        "DELETE FROM gara " + delle, "DELETE FROM gara2 " + delle, "DELETE FROM giri " + delle,
        "DELETE FROM giri2 " + delle, "DELETE FROM orari " + delle, "DELETE FROM linkBatt " + delle,
        "DELETE FROM batt WHERE finale = :Pfinale AND (cat = :Pcateg OR :Pcateg = -1);"});
    // The condition on nomi.pres also removes the unmatched rows of the outer join, so a category
    // without present drivers is not listed.
    Q_selCateg.SetSql(QStringList{"SELECT cat.num, cat.descriz, COUNT(nomi.cat) AS totale FROM cat",
                                  "LEFT OUTER JOIN nomi ON cat.num = nomi.cat", "WHERE nomi.pres = true",
                                  "GROUP BY cat.num ORDER BY cat.ordProg, cat.descriz"});
    DM_batt = this;
}

TDM_batt::~TDM_batt() {
    // Clears the global only while it still points here, so destroying an older instance doesn't
    // unhook a newer one that has taken its place.
    if (DM_batt == this) DM_batt = nullptr;
}

db::Session &TDM_batt::S() { return dataB_.DBDatabase1(); }

int TDM_batt::MaxNum(int finale) {
    dataB_.Q_max.SetParam("Pfinale", finale);
    dataB_.Q_max.Open();
    const QVariant v = dataB_.Q_max.Value(QStringLiteral("totale"));
    dataB_.Q_max.Close();
    // MAX over no rows is NULL and becomes 0, so callers adding 1 number the first race of a kind
    // 1.
    return Intero(v);
}

RigaBatt TDM_batt::Riga(const db::Result &r, int i) {
    RigaBatt b;
    auto v = [&](const char *c) { return r.Value(QLatin1String(c), i); };
    b.gara.num = Intero(v("num"));
    b.gara.cat = Intero(v("cat"));
    b.gara.finale = Intero(v("finale"));
    b.gara.descriz = v("descriz").toString();
    b.gara.nFinale = Intero(v("nFinale"));
    b.gara.codFinale = v("codFinale").toString();
    b.gara.categoria = v("categoria").toString();
    b.nPilota = Intero(v("nPilota"));
    b.idPilota = Intero(v("idPilota"));
    b.pilota = Pilota(r, i);
    return b;
}

std::vector<RigaBatt> TDM_batt::LeggiGare(int finale) {
    Q_batt.SetParam("Pfinale", finale);
    Q_batt.Open();
    std::vector<RigaBatt> righe;
    for (int i = 0; i < Q_batt.RecordCount(); ++i) righe.push_back(Riga(Q_batt.Data(), i));
    Q_batt.Close();
    return righe;
}

std::vector<RigaBatt> TDM_batt::LeggiGara(int num, int finale) {
    Q_lista.SetParam("Pbatt", num).SetParam("Pfinale", finale);
    Q_lista.Open();
    std::vector<RigaBatt> righe;
    for (int i = 0; i < Q_lista.RecordCount(); ++i) righe.push_back(Riga(Q_lista.Data(), i));
    Q_lista.Close();
    return righe;
}

std::vector<RigaNome> TDM_batt::LeggiNomi(int ordine, int filtro, bool tutti) {
    db::Query &q = ordine == 2 ? Q_nomi2 : Q_nomi;
    q.SetParam("Pfinale", filtro).SetParam("Ptutti", tutti);
    q.Open();
    std::vector<RigaNome> righe;
    for (int i = 0; i < q.RecordCount(); ++i) righe.push_back({Pilota(q.Data(), i), Intero(q.Data().Value("cat", i))});
    q.Close();
    return righe;
}

QHash<int, ContaCat> TDM_batt::LeggiSelCat(int filtro) {
    Q_selCat.SetParam("Pfinale", filtro);
    Q_selCat.Open();
    QHash<int, ContaCat> conte;
    const db::Result &r = Q_selCat.Data();
    for (int i = 0; i < Q_selCat.RecordCount(); ++i) {
        const int num = Intero(r.Value("num", i));
        // operator[] creates the entry with filtrati at -1, and only a row of parte 1 overwrites
        // it. The two rows of a category can therefore arrive in either order.
        ContaCat &c = conte[num];
        if (Intero(r.Value("parte", i)) == 0) {
            c.descriz = r.Value("descriz", i).toString();
            c.tutti = Intero(r.Value("totale", i));
        } else {
            c.filtrati = Intero(r.Value("totale", i));
        }
    }
    Q_selCat.Close();
    return conte;
}

QSet<int> TDM_batt::TranspEQ(int num, int finale) {
    Q_transpEQ.SetParam("Pbatt", num).SetParam("Pfinale", finale);
    Q_transpEQ.Open();
    QSet<int> ids;
    for (int i = 0; i < Q_transpEQ.RecordCount(); ++i) ids.insert(Intero(Q_transpEQ.Data().Value("idx", i)));
    Q_transpEQ.Close();
    return ids;
}

std::vector<std::pair<int, QString>> TDM_batt::LeggiSelCateg() {
    Q_selCateg.Open();
    std::vector<std::pair<int, QString>> c;
    for (int i = 0; i < Q_selCateg.RecordCount(); ++i)
        c.emplace_back(Intero(Q_selCateg.Data().Value("num", i)), Q_selCateg.Data().Value("descriz", i).toString());
    Q_selCateg.Close();
    return c;
}

QString TDM_batt::DescrizioneCategoria(int num) {
    const auto r = S().Execute(QStringLiteral("SELECT descriz FROM cat WHERE num = :Pnum"), {{"Pnum", num}});
    return r.IsEmpty() ? QString() : r.rows[0].value(0).toString();
}

void TDM_batt::ApriNomiAll() {
    Q_nomiAll.Open();
    // Emptied before refilling, so drivers no longer present since the last load drop out of the
    // lookup.
    nomiAll_.clear();
    for (int i = 0; i < Q_nomiAll.RecordCount(); ++i) {
        NomeAll n{Pilota(Q_nomiAll.Data(), i), Intero(Q_nomiAll.Data().Value("cat", i))};
        nomiAll_.insert(n.d.idx, n);
    }
    Q_nomiAll.Close();
}

bool TDM_batt::CercaPilota(int id, DatiPilota &d, int *cat) const {
    const auto it = nomiAll_.constFind(id);
    // On a miss `d` and `*cat` are left as they were, so the result must be tested before using
    // them.
    if (id <= 0 || it == nomiAll_.cend()) return false;
    d = it->d;
    if (cat) *cat = it->cat;
    return true;
}

int TDM_batt::SalvaGara(const DatiGara &gara, const Posti &posti) {
    int num = gara.num;
    {
        // The race row and its places are written as one unit; otherwise a failure after the
        // places are deleted could leave the race without its drivers.
        db::Transaction tr(S());
        Q_mod.SetParam("Pdescriz", gara.descriz)
            .SetParam("PnFinale", gara.nFinale)
            .SetParam("PcodFinale", gara.codFinale)
            .SetParam("Pcat", gara.cat)
            .SetParam("Pnum", gara.num)
            .SetParam("Pfinale", gara.finale);
        Q_mod.ExecSQL();
        // No row updated means that this number and kind are not stored yet. The number passed in
        // is then dropped for the next one of the kind: with 6 as the highest, the race is saved
        // as 7, and the places below must use `num`, not gara.num.
        if (Q_mod.RowsAffected() == 0) {
            num = MaxNum(gara.finale) + 1;
            Q_add.SetParam("Pnum", num)
                .SetParam("Pdescriz", gara.descriz)
                .SetParam("Pcat", gara.cat)
                .SetParam("Pfinale", gara.finale)
                .SetParam("PnFinale", gara.nFinale)
                .SetParam("PcodFinale", gara.codFinale);
            Q_add.ExecSQL();
        }
        Q_resetPiloti.SetParam("Pbatt", num).SetParam("Pfinale", gara.finale);
        Q_resetPiloti.ExecSQL();
        for (int p = 0; p < kPosti; ++p) {
            // An empty place gets no row at all, and the index shifts by one: posti[0] is stored
            // as place 1.
            if (posti[p] == 0) continue;
            Q_addPiloti.SetParam("Pbatt", num)
                .SetParam("Pfinale", gara.finale)
                .SetParam("PnPilota", p + 1)
                .SetParam("PidPilota", posti[p]);
            Q_addPiloti.ExecSQL();
        }
        tr.Commit();
    }
    // Queued after the transaction block has closed, so the notice goes out only for a race
    // already committed.
    dataB_.AccodaWeb(QStringLiteral("batt"), 0, 0, 0, 0, 0, 0);
    return num;
}

void TDM_batt::ResetNumerato(int idx) {
    Q_resetNumerato.SetParam("Pidx", idx);
    Q_resetNumerato.ExecSQL();
}

bool TDM_batt::HaRisultati(int num, int finale) {
    return !S().Execute(QStringLiteral("SELECT 1 FROM gara WHERE batteria = :Pnum AND finale = :Pfinale LIMIT 1"),
                        {{"Pnum", num}, {"Pfinale", finale}})
                .IsEmpty();
}

// Here 0 as well as negative values of cat means every category.
bool TDM_batt::HaRisultatiTipo(int finale, int cat) {
    return !S().Execute(QStringLiteral("SELECT 1 FROM gara JOIN batt ON batt.num = gara.batteria AND batt.finale = gara.finale "
                                       "WHERE gara.finale = :Pfinale AND (batt.cat = :Pcateg OR :Pcateg <= 0) LIMIT 1"),
                        {{"Pfinale", finale}, {"Pcateg", cat}})
                .IsEmpty();
}

void TDM_batt::EliminaGara(int num, int finale) {
    Q_delBatt.SetParam("Pnum", num).SetParam("Pfinale", finale);
    Q_delBatt.ExecSQL();
}

void TDM_batt::EliminaPiloti(int num, int finale) {
    Q_delPiloti.SetParam("Pnum", num).SetParam("Pfinale", finale);
    Q_delPiloti.ExecSQL();
}

void TDM_batt::EliminaTutte(int finale, int cat) {
    Q_delAllCat.SetParam("Pfinale", finale).SetParam("Pcateg", cat);
    Q_delAllCat.ExecSQL();
}

void TDM_batt::ModFreq(int idx, int n, int cat) {
    Q_modFreq.SetParam("Pn", n).SetParam("Pidx", idx).SetParam("Pcateg", cat);
    Q_modFreq.ExecSQL();
}

void TDM_batt::ConfermaAssenti(const QList<int> &ids, int cat) {
    db::Transaction tr(S());
    // The category is part of the condition, so an id that belongs to another category is left
    // untouched.
    for (int id : ids)
        S().Execute(QStringLiteral("UPDATE nomi SET pres = false, numerato = 0 WHERE idx = :PidNome AND cat = :Pcat"),
                    {{"PidNome", id}, {"Pcat", cat}});
    tr.Commit();
}

// Lays the race out by place, lets RisolviPassaggio choose new alternatives and stores just the
// changed ones. The frequencies come from the table filled by ApriNomiAll, not from the rows read
// here, so that table must be loaded and current; a driver missing from it enters with the default
// values of PostoFreq.
int TDM_batt::RisolviFrequenzeGara(int num, int finale) {
    std::array<PostoFreq, kPosti> posti{};
    for (const RigaBatt &r : LeggiGara(num, finale)) {
        if (r.nPilota < 1 || r.nPilota > kPosti) continue;
        PostoFreq &p = posti[r.nPilota - 1];
        // Resets the slot in case two rows carry the same place: the later one wins and keeps
        // nothing of the earlier driver.
        p = PostoFreq{};
        p.id = r.idPilota;
        DatiPilota d;
        if (CercaPilota(r.idPilota, d)) {
            p.freq = d.freq;
            p.alternative[0] = d.freq1;
            p.alternative[1] = d.freq2;
            p.alternative[2] = d.freq3;
            p.alt = AlternativaInUso(d.freq, d.freq1, d.freq2, d.freq3);
        }
    }
    std::array<bool, kPosti> cambiati{};
    const int cambi = RisolviPassaggio(posti, cambiati);
    for (int r = 0; r < kPosti; ++r)
        if (cambiati[r]) ModFreq(posti[r].id, posti[r].alt, -1);
    // The stored freq values have changed, so the lookup table is reloaded; without it the next
    // resolution would start from the old frequencies.
    if (cambi > 0) ApriNomiAll();
    return cambi;
}

}  // namespace corvane::manager
