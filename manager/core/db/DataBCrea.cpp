// Creation of the race database tables at every start of the management program.
//
// Column types keep the words of the schema where SQLite reads them the same way
// (CHAR(n), SMALLINT, LARGEINT, FLOAT, BOOLEAN, BLOB); AUTOINC columns are
// INTEGER PRIMARY KEY AUTOINCREMENT, TIME and TIMESTAMP columns are REAL (days since
// 30/12/1899) and GRAPHIC is BLOB. Index names carry their table's name in front
// ("nomi_indice1"): SQLite keeps one name space for the indexes of a database.
#include "manager/core/db/DataB.h"

#include "manager/core/db/Country.h"

#include "platform/Dialogs.h"
#include "platform/db/Schema.h"

namespace corvane::manager {

using db::TableStamp;

// The same five names, in the same order, stand in the local list of CreaTabelleLavoro, which does
// not read this one. A work table added or renamed in one has to be changed in the other.
const char *const kTabelleLavoro[5] = {"punti", "puntiABC", "puntiProva", "puntiTime", "rankImg"};

namespace {

// Version given to the tables made through crea in CreaTabelle, transpRic excepted.
// AggiornaTabelle compares stamps with 5.2, 5.3 and 5.5, so a table stamped 5.5 is not older than
// any of these and those steps pass it by.
const TableStamp kStamp{5, 5};

// Commas are part of the pieces, not added here: each column carries its own and the last one
// before ")" has none. A column appended at the end needs a comma on the line before it.
QString Unisci(const QStringList &righe) { return righe.join(QLatin1Char('\n')); }

// The statement of a table of a pair with only its first line replaced.
QStringList Gemella(QStringList righe, const QString &primaRiga) {
    righe[0] = primaRiga;
    return righe;
}

const QStringList kNomi{
    "CREATE TABLE IF NOT EXISTS nomi (",
    "idx INTEGER PRIMARY KEY AUTOINCREMENT,",
    "nome CHAR(20),",
    "cognome CHAR(20),",
    "indirizzo CHAR(50),",
    "cap CHAR(5),",
    "citta CHAR(30),",
    "prov CHAR(2),",
    "naz CHAR(3),",
    "freq FLOAT DEFAULT 0,",
    "freq1 FLOAT DEFAULT 0,",
    "freq2 FLOAT DEFAULT 0,",
    "freq3 FLOAT DEFAULT 0,",
    "cat INTEGER,",
    "pres BOOLEAN DEFAULT false,",
    "unisci INTEGER DEFAULT 0,",
    "dividi INTEGER DEFAULT 0,",
    "punti INTEGER,",
    "posiz INTEGER,",
    "tag INTEGER,",
    "note CHAR(60),",
    "transp INTEGER,",
    "transp2 INTEGER,",
    "numGara INT,",
    "rank INT,",
    "telefono1 CHAR(20),",
    "telefono2 CHAR(20),",
    "email CHAR(60),",
    "team CHAR(40),",
    "tessera CHAR(20),",
    "macchina CHAR(20),",
    "motore CHAR(20),",
    "gomme CHAR(20),",
    "miscela CHAR(20),",
    "radio CHAR(20),",
    "pagato BOOLEAN DEFAULT false,",
    "numerato SMALLINT DEFAULT 0,",
    "flDNS BOOLEAN",
    ")"};

// One picture at most per driver, since a second row with the same idNome is refused. The upgrade
// holds its own copy of this statement in DataBAggiorna.cpp; the two have to stay alike.
const QStringList kNomiImg{"CREATE TABLE IF NOT EXISTS nomiImg (", "idNome INTEGER,", "immagine BLOB,",
                           "PRIMARY KEY (idNome)", ")"};

const QStringList kLinkTransp{"CREATE TABLE IF NOT EXISTS linkTransp (", "nomeid INT,", "transp INTEGER", ")"};

// The five columns from typStart on are those the upgrade adds to an existing gara or gara2. IF
// NOT EXISTS leaves an existing table untouched, so a new column written only here would be
// missing from databases already in use; it needs an AddColumn there too.
const QStringList kGara{"CREATE TABLE IF NOT EXISTS gara (",
                        "batteria INTEGER,",
                        "prova INTEGER,",
                        "finale SMALLINT,",
                        "pilota INTEGER,",
                        "nomeid INTEGER,",
                        "giri INTEGER,",
                        "posiz INTEGER,",
                        "tTotale REAL,",
                        "giriCC INTEGER,",
                        "tTotaleCC REAL,",
                        "tMeglio REAL,",
                        "nMeglio INTEGER,",
                        "punti INTEGER,",
                        "corrTempo CHAR(16),",
                        "corrGiri CHAR(6),",
                        "data REAL,",
                        "typStart SMALLINT,",
                        "tGiriCons REAL,",
                        "flClass BOOLEAN DEFAULT true,",
                        "durata REAL,",
                        "tkpausa INTEGER",
                        ")"};

// Keeps firstPass and tStartPass once per run. The upgrade drops the columns of these names from
// gara and gara2.
const QStringList kDecoder{"CREATE TABLE IF NOT EXISTS decoder (",
                           "batteria INTEGER,",
                           "prova INTEGER,",
                           "finale SMALLINT,",
                           "data REAL,",
                           "firstPass INTEGER,",
                           "tStartPass LARGEINT,",
                           "PRIMARY KEY (batteria, prova, finale)",
                           ")"};

// Nothing here or in the indexes below is unique, so two rows for the same run, driver and lap are
// both accepted. Code that writes laps has to avoid duplicates itself.
const QStringList kGiri{"CREATE TABLE IF NOT EXISTS giri (",
                        "batteria INTEGER,",
                        "prova INTEGER,",
                        "finale SMALLINT,",
                        "nGiro INTEGER,",
                        "idxPilota INTEGER,",
                        "tempo REAL,",
                        "tipo SMALLINT,",
                        "hits SMALLINT,",
                        "strength SMALLINT,",
                        "trVolt FLOAT,",
                        "trTemp FLOAT,",
                        "trCarId SMALLINT",
                        ")"};

// A number is unique only together with finale: (3, 0) and (3, 1) are two different rows, so a
// lookup by num alone can find more than one.
const QStringList kBatt{"CREATE TABLE IF NOT EXISTS batt (",
                        "num INTEGER,",
                        "descriz CHAR(40),",
                        "finale SMALLINT,",
                        "cat INTEGER,",
                        "nFinale INTEGER,",
                        "inUso BOOLEAN,",
                        "codFinale CHAR(1),",
                        "ordine INTEGER,",
                        "PRIMARY KEY (num, finale)",
                        ")"};

// The table itself accepts duplicates; the unique index linkBatt_contollo1, made in Indici, is
// what refuses a second row for the same batteria, finale and nPilota.
const QStringList kLinkBatt{"CREATE TABLE IF NOT EXISTS linkBatt (", "batteria INTEGER,", "finale SMALLINT,",
                            "nPilota INTEGER,", "idPilota INTEGER", ")"};

// An older table gets ordProg and limite from the upgrade, which also numbers the existing rows 1,
// 2, 3 and so on in ordProg.
const QStringList kCat{"CREATE TABLE IF NOT EXISTS cat (", "num INTEGER PRIMARY KEY AUTOINCREMENT,", "descriz CHAR(10),",
                       "ordProg SMALLINT,", "limite INT", ")"};

// idx is not a key: it starts again in each set, and idPunti names the set by its
// impostaPuntiT.idx. A read of the points therefore has to select the set as well as the row.
const QStringList kImpostaPunti{"CREATE TABLE IF NOT EXISTS impostaPunti (", "idx INTEGER,", "idPunti INTEGER,",
                                "puntiBatt INTEGER,", "puntiFin INTEGER", ")"};

// The schema does not stop several sets from having inUso true. PuntiDefault and the upgrade clear
// the flag on the others when they add a set, and UnSetInUso reduces several to one.
const QStringList kImpostaPuntiT{"CREATE TABLE IF NOT EXISTS impostaPuntiT (", "idx INTEGER PRIMARY KEY AUTOINCREMENT,",
                                 "descriz CHAR(40),", "inUso BOOLEAN DEFAULT false", ")"};

const QStringList kImpostaTranspGen{"CREATE TABLE IF NOT EXISTS impostaTranspGen (",
                                    "idx INTEGER,",
                                    "serie1 INTEGER,",
                                    "serie2 INTEGER,",
                                    "serie3 INTEGER,",
                                    "serie4 INTEGER,",
                                    "serie5 INTEGER,",
                                    "serie6 INTEGER",
                                    ")"};

const QStringList kImposta{"CREATE TABLE IF NOT EXISTS imposta (", "campo CHAR(20),", "valore VARCHAR(250),", "tag INTEGER",
                           ")"};

const QStringList kOrari{"CREATE TABLE IF NOT EXISTS orari (", "batteria INTEGER,", "finale SMALLINT,", "orario REAL", ")"};

const QStringList kStampanti{"CREATE TABLE IF NOT EXISTS stampanti (", "stampante VARCHAR(250),", "nome VARCHAR(40),",
                             "inUso BOOLEAN,", "copieAuto SMALLINT,", "progAuto SMALLINT", ")"};

const QStringList kPiste{"CREATE TABLE IF NOT EXISTS piste (",
                         "idx INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,",
                         "Nome CHARACTER(60),",
                         "BMP BLOB,",
                         "FormLeft INTEGER,",
                         "FormTop INTEGER,",
                         "FormWidth INTEGER,",
                         "FormHeight INTEGER,",
                         "ScaleX INTEGER,",
                         "ScaleY INTEGER,",
                         "ScaleXBox INTEGER,",
                         "ScaleYBox INTEGER",
                         ")"};

// pisteBox is made from this same definition, so a change to these columns changes both tables.
const QStringList kPisteXY{"CREATE TABLE IF NOT EXISTS pisteXY (", "idx INTEGER NOT NULL,", "inc INTEGER NOT NULL,",
                           "posX INTEGER,", "posY INTEGER,", "PRIMARY KEY (idx, inc)", ")"};

const QStringList kToWeb{"CREATE TABLE IF NOT EXISTS toWeb (",
                         "tabella VARCHAR(250),",
                         "batteria INTEGER,",
                         "prova INTEGER,",
                         "finale INTEGER,",
                         "tipo INTEGER,",
                         "orario REAL,",
                         "id INTEGER,",
                         "categ INTEGER",
                         ")"};

const QStringList kClassif{"CREATE TABLE IF NOT EXISTS classif (",
                           "idx INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,",
                           "categ SMALLINT,",
                           "finale SMALLINT,",
                           "prove SMALLINT,",
                           "valide SMALLINT,",
                           "giricons SMALLINT,",
                           "tipo SMALLINT,",
                           "nomeid INTEGER,",
                           "posiz INTEGER,",
                           "punti INTEGER,",
                           "giri INTEGER,",
                           "tempo REAL,",
                           "flDNS BOOLEAN,",
                           "note CHAR(200)",
                           ")"};

const QStringList kClassProva{"CREATE TABLE IF NOT EXISTS classProva (",
                              "idClass INTEGER,",
                              "nomeid INTEGER,",
                              "prova INTEGER,",
                              "punti INTEGER,",
                              "giri INTEGER,",
                              "tempo REAL,",
                              "flCorr BOOLEAN",
                              ")"};

const QStringList kTranspRic{"CREATE TABLE IF NOT EXISTS transpRic (", "idx INTEGER PRIMARY KEY AUTOINCREMENT,",
                             "numero INTEGER,", "descriz CHAR(20)", ")"};

QStringList RighePunti() {
    QStringList r{"CREATE TABLE IF NOT EXISTS \"punti\" (", "nomeid INTEGER,", "posiz INTEGER,", "totale INTEGER,",
                  "giri INTEGER,", "tempo REAL,"};
    // Adds nine columns, "scarto1 INTEGER," to "scarto9 INTEGER,", between tempo and giriScarto1.
    for (int i = 1; i <= 9; ++i) r << QStringLiteral("scarto%1 INTEGER,").arg(i);
    r << "giriScarto1 INTEGER," << "tempoScarto1 REAL," << "notePunti CHAR(200)," << "nGara INTEGER" << ")";
    return r;
}

const QStringList kPuntiABC{"CREATE TABLE IF NOT EXISTS puntiABC (", "nomeid INTEGER,", "punti INTEGER,", "giri INTEGER,",
                            "tempo REAL,", "prova INTEGER,", "posiz INTEGER,", "nGara INTEGER", ")"};

// Without IF NOT EXISTS this fails when the table is already there, so it relies on
// CreaTabelleLavoro dropping the table just before.
const QStringList kPuntiProva{"CREATE TABLE puntiProva (", "nomeid INTEGER,", "punti INTEGER,", "giri INTEGER,",
                              "tempo REAL,", "prova INTEGER", ")"};

const QStringList kPuntiTime{"CREATE TABLE IF NOT EXISTS puntiTime (", "nomeid INTEGER,", "punti INTEGER,", "giri INTEGER,",
                             "tempo REAL,", "prova INTEGER", ")"};

const QStringList kRankImg{"CREATE TABLE IF NOT EXISTS rankImg (", "num INTEGER,", "img BLOB", ")"};

// Index statements of step 26, in order; each entry runs as one statement.
QStringList IndiciTriplo(const QString &t) {
    // arg replaces every %1 at once: for "gara2" the first line becomes gara2_indice1 ON gara2
    // (batteria). The table name in front keeps the index names of the four tables apart.
    return {QStringLiteral("CREATE INDEX IF NOT EXISTS %1_indice1 ON %1 (batteria);\n"
                           "CREATE INDEX IF NOT EXISTS %1_indice2 ON %1 (prova);\n"
                           "CREATE INDEX IF NOT EXISTS %1_indice3 ON %1 (finale);")
                .arg(t)};
}

// Order matters, as CreaTabelle stops at the first entry that fails and the ones after it are not
// made in that start.
QStringList Indici() {
    QStringList l;
    l << QStringLiteral("CREATE INDEX IF NOT EXISTS nomi_indice1 ON nomi (cat);\n"
                        "CREATE INDEX IF NOT EXISTS nomi_indice2 ON nomi (transp, transp2);\n"
                        "CREATE INDEX IF NOT EXISTS nomi_indice3 ON nomi (tag);");
    l << IndiciTriplo(QStringLiteral("gara")) << IndiciTriplo(QStringLiteral("gara2"));
    l << IndiciTriplo(QStringLiteral("giri")) << IndiciTriplo(QStringLiteral("giri2"));
    l << QStringLiteral("CREATE INDEX IF NOT EXISTS imposta_indice1 ON imposta (campo)");
    l << QStringLiteral("CREATE INDEX IF NOT EXISTS orari_indice1 ON orari (batteria, finale)");
    // Creating the unique index fails if the table already holds duplicates. It stands in the last
    // entry, so by then the entries before it have run. SQLite ignores case in column names, so
    // npilota is the nPilota of the table.
    l << QStringLiteral("CREATE INDEX IF NOT EXISTS linkBatt_indice1 ON linkBatt (idPilota);\n"
                        "CREATE UNIQUE INDEX IF NOT EXISTS linkBatt_contollo1 ON linkBatt (batteria, finale, npilota);");
    return l;
}

// Indexes that lead to the rows of one run or race (heat or final number, race kind, run;
// for laps then driver and lap, the key of a lap row) and to the rows of one driver, for
// the result and lap tables of both loops. A run's result rows come in the order they were
// stored (rowid) from their index.
QStringList IndiciCorsa() {
    // Column order decides what an index can serve. With batteria, finale and prova given,
    // giri_corsa leads straight to one run with its laps already sorted by driver and lap; with
    // only idxPilota given it cannot, which is what giri_pilota is for.
    QStringList l;
    for (const char *t : {"giri", "giri2"})
        l << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_corsa ON %1 (batteria, finale, prova, idxPilota, nGiro);\n"
                            "CREATE INDEX IF NOT EXISTS %1_pilota ON %1 (idxPilota, finale, batteria, prova, nGiro);")
                 .arg(QLatin1String(t));
    for (const char *t : {"gara", "gara2"})
        l << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_corsa ON %1 (batteria, finale, prova);\n"
                            "CREATE INDEX IF NOT EXISTS %1_pilota ON %1 (nomeid);")
                 .arg(QLatin1String(t));
    return l;
}

}  // namespace


// Must run before AggiornaDatabase, which writes to impostaPuntiT without checking that it exists.
// A failure in a step outside the try blocks goes to the caller and the later steps do not run; no
// transaction is opened around the whole, so tables made before it can remain. Failed indexes are
// passed over, because they affect speed and, for linkBatt, the check on duplicates, but not the
// stored rows.
void TDataB::CreaTabelle() {
    db::Session &s = DBDatabase1();
    // With stamp false the table gets no version, so nothing can later be decided on its age.
    auto crea = [&](const QString &nome, const QStringList &righe, bool stamp = true) {
        db::CreateTable(s, nome, Unisci(righe), stamp ? std::optional<TableStamp>(kStamp) : std::nullopt);
    };
    crea("nomi", kNomi);                                                           // 1
    crea("nomiImg", kNomiImg);                                                     // 2
    crea("linkTransp", kLinkTransp);                                               // 3
    crea("gara", kGara);                                                           // 4
    crea("gara2", Gemella(kGara, "CREATE TABLE IF NOT EXISTS gara2 ("));
    crea("decoder", kDecoder);                                                     // 5
    crea("decoder2", Gemella(kDecoder, "CREATE TABLE IF NOT EXISTS decoder2 ("));
    crea("giri", kGiri);                                                           // 6
    crea("giri2", Gemella(kGiri, "CREATE TABLE IF NOT EXISTS giri2 ("));
    crea("batt", kBatt);                                                           // 7
    crea("linkBatt", kLinkBatt);                                                   // 8
    crea("cat", kCat);                                                             // 9
    // In an older database cat exists without ordProg, so this index cannot be made yet. The error
    // is ignored, and the upgrade creates the same index once it has added the column.
    try {                                                                          // 10
        s.Execute(QStringLiteral("CREATE INDEX IF NOT EXISTS cat_ind1 ON cat (ordProg)"));
    } catch (const db::DbError &) {
    }
    crea("impostaPunti", kImpostaPunti);                                           // 11
    crea("impostaPuntiT", kImpostaPuntiT);                                         // 12
    // 13, the default points set, runs after the upgrade (it needs impostaPunti.idPunti).
    crea("impostaTranspGen", kImpostaTranspGen);                                   // 14
    crea("imposta", kImposta);                                                     // 15
    crea("orari", kOrari);                                                         // 16
    crea("stampanti", kStampanti);                                                 // 17
    crea("piste", kPiste);                                                         // 18
    crea("pisteXY", kPisteXY);                                                     // 19
    crea("pisteBox", Gemella(kPisteXY, "CREATE TABLE IF NOT EXISTS pisteBox ("));  // 20
    crea("toWeb", kToWeb);                                                         // 21
    crea("classif", kClassif);                                                     // 22
    crea("classProva", kClassProva);                                               // 23
    CreaCountry(s);  // nations with their flags, when the database has none
    CreaTabelleLavoro();                                                           // 24
    // A failure here is shown but does not stop the start: the indexes below are still made.
    try {                                                                          // 25
        crea("transpRic", kTranspRic, false);
    } catch (const db::DbError &) {
        ShowError(QStringLiteral("Error creating temporary table!!"));
    }
    // 26: the first failure ends the block.
    try {
        for (const QString &ix : Indici()) s.Execute(ix);
    } catch (const db::DbError &) {
    }
    CreaIndiciCorsa();
}

// Kept apart from the block of step 26, so a failure there does not cost these indexes. IF NOT
// EXISTS makes repeated calls harmless. The first failure ends the loop without a message; none of
// these indexes is unique, so without them reads are slower but find the same rows.
void TDataB::CreaIndiciCorsa() {
    db::Session &s = DBDatabase1();
    try {
        for (const QString &ix : IndiciCorsa()) s.Execute(ix);
    } catch (const db::DbError &) {
    }
}

// Throws away the content of the five score tables and makes them again empty. As CreaTabelle
// calls it at every start, nothing that must last may be kept in them, and a changed definition
// takes effect without an upgrade step.
void TDataB::CreaTabelleLavoro() {
    db::Session &s = DBDatabase1();
    struct Lavoro {
        const char *nome;
        QStringList righe;
        // Null when the table has no index of its own.
        const char *indice;
    };
    const Lavoro tabelle[] = {{"punti", RighePunti(), "CREATE INDEX IF NOT EXISTS punti_indice1 ON punti (nomeid, giri)"},
                              {"puntiABC", kPuntiABC, nullptr},
                              {"puntiProva", kPuntiProva, nullptr},
                              {"puntiTime", kPuntiTime, nullptr},
                              {"rankImg", kRankImg, nullptr}};
    try {
        for (const auto &t : tabelle) {
            // One transaction per table. If puntiProva fails, punti and puntiABC are already new,
            // puntiProva stays as it was, and puntiTime and rankImg are not reached.
            db::Transaction tr(s);
            // Dropping a table drops its indexes too, so the index of punti has to be created
            // again after the table.
            db::DropTableIfExists(s, QLatin1String(t.nome));
            s.Execute(Unisci(t.righe));
            if (t.indice) s.Execute(QLatin1String(t.indice));
            tr.Commit();
        }
    } catch (const db::DbError &e) {
        // The error ends here and is not passed on, so CreaTabelle continues with its next step.
        ShowError(QStringLiteral("Error creating score table!!\n") + e.message());
    }
}

// Default points set: only when impostaPunti has no row at all.
void TDataB::PuntiDefault() {
    db::Session &s = DBDatabase1();
    // A single row of any set is enough to stop here, even if the set in use has none. The idPunti
    // column written below must exist, which in an older database is true only after the upgrade.
    if (!s.Execute(QStringLiteral("SELECT 1 FROM impostaPunti LIMIT 1")).IsEmpty()) return;
    // No points at all: the set "Default" is added with its rows beside any sets there, so that
    // the rankings have points to award. It is the one set in use: the others leave use with it.
    db::Transaction tr(s);
    s.Execute(QStringLiteral("INSERT INTO impostaPuntiT (descriz, inUso) VALUES (:Pdescriz, true)"),
              {{QStringLiteral("Pdescriz"), QStringLiteral("Default")}});
    // Read right after the insert, while the newest idx is still that of the new set. It links the
    // 199 rows to the set and spares the set from the update that follows.
    const qint64 ultimo = db::LastAutoInc(s, QStringLiteral("impostaPuntiT"));
    s.Execute(QStringLiteral("UPDATE impostaPuntiT SET inUso = false WHERE idx <> :Pid"), {{QStringLiteral("Pid"), ultimo}});
    int fin = 400;
    for (int p = 1; p <= 199; ++p) {
        // First place gets 200, second 198, third 197, and so on down to 1 for place 199; the
        // first has a lead of two points, the others of one. Place 200 would come to 0.
        const int batt = p == 1 ? 200 : 200 - p;
        s.Execute(QStringLiteral("INSERT INTO impostaPunti (idx, idPunti, puntiBatt, puntiFin) VALUES (:Pidx, :PidPunti, :Pbatt, :Pfin)"),
                  {{QStringLiteral("Pidx"), p}, {QStringLiteral("PidPunti"), ultimo}, {QStringLiteral("Pbatt"), batt},
                   {QStringLiteral("Pfin"), fin}});
        // calo is taken off after row p is stored, so it is the gap between p and p + 1. Places 1
        // to 7 get 400, 370, 340, 310, 280, 250, 220; place 10 gets 160, place 16 gets 100, place
        // 20 gets 84. From there it falls by 2 to reach 2 at place 61, and qMax holds places 62 to
        // 199 at 1.
        const int calo = p <= 6 ? 30 : p <= 9 ? 20 : p <= 15 ? 10 : p <= 19 ? 4 : 2;
        fin = qMax(1, fin - calo);
    }
    // The set and all its rows are saved together. A set saved with only part of its rows would
    // make the check at the top return at the next start, and the rest would never be added.
    tr.Commit();
}

}  // namespace corvane::manager
