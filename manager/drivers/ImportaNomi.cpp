/*
 * Brings drivers into `nomi`, from the text grid or from an earlier race database, and makes the
 * categories they need in `cat`. The grid import finds the columns by their kind, runs two
 * read-only rehearsals (CategorieTagliate, NomiTagliati) to ask about cut texts, and then resets,
 * updates and inserts in one transaction. The rehearsals copy the import's rules for skipping
 * rows, cutting texts and matching categories and drivers, so a change to one of these rules
 * belongs in both places. The earlier version's import reads the whole source into memory first
 * and then inserts row by row. Both match categories through Categorie, which has to be loaded
 * after the reset and inside the transaction. A database error caught on the way becomes a message
 * and a result code, after a rollback once the transaction is open.
 */
#include "manager/drivers/ImportaNomi.h"

#include "manager/core/db/DataB.h"
#include "manager/drivers/Frequenze.h"
#include "manager/drivers/Testi.h"
#include "platform/Dialogs.h"
#include "platform/TextFold.h"
#include "platform/db/LocalSession.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>

namespace corvane::manager {

namespace {

// Kinds 1..19: key of the window's table, column of `nomi`, width of the column.
struct Tipo {
    const char *chiave;
    const char *colonna;
    // Used for the kinds from kPrimoTesto on, where the import cuts the cell to it. Surname, first
    // name and category are cut by kLunghezzaNome and kLunghezzaCat instead, and 0 marks a number.
    int larghezza;
};
// The position in this table is the kind number, whatever the number in the key: "IDS_17" sits at
// 13. The enum below and the list made by Tipi depend on this order.
const Tipo kTipi[kTipiColonna] = {{"", "", 0},
                                  {"cognome", "cognome", 20},
                                  {"IDS_0", "nome", 20},
                                  {"IDS_1", "cat", 10},
                                  {"IDS_2", "freq1", 0},
                                  {"IDS_3", "freq2", 0},
                                  {"IDS_4", "freq3", 0},
                                  {"IDS_5", "transp", 0},
                                  {"IDS_6", "transp2", 0},
                                  {"IDS_7", "rank", 0},
                                  {"IDS_8", "naz", 3},
                                  {"IDS_9", "tessera", 20},
                                  {"IDS_10", "note", 60},
                                  {"IDS_17", "email", 60},
                                  {"IDS_11", "team", 40},
                                  {"IDS_12", "macchina", 20},
                                  {"IDS_13", "motore", 20},
                                  {"IDS_14", "gomme", 20},
                                  {"IDS_15", "miscela", 20},
                                  {"IDS_16", "radio", 20}};
// Indexes into kTipi. From kPrimoTesto to the end the entries are handled by one loop as plain
// text columns, so a new text kind goes after it and a numeric one needs its own code before it.
enum { kCognome = 1, kNome = 2, kCat = 3, kFreq1 = 4, kFreq2 = 5, kFreq3 = 6, kTransp = 7, kTransp2 = 8, kRank = 9, kPrimoTesto = 10 };

// Identity of a driver for the import: folded surname, folded first name and category number. The
// control character between the parts keeps "ab" + "c" apart from "a" + "bc". The same person in
// two categories is two drivers.
QString Chiave(const QString &cognome, const QString &nome, int cat) {
    return FoldKey(cognome) + QChar(0x1F) + FoldKey(nome) + QChar(0x1F) + QString::number(cat);
}

QString Attenzione(TDataB &d) { return d.Testo(QStringLiteral("attenzione")); }

constexpr int kLunghezzaCat = 10;   // cat.descriz
constexpr int kLunghezzaNome = 20;  // nomi.cognome, nomi.nome

// A name in lower case: its first character in upper case when it is longer than one.
QString Maiuscola(const QString &t) { return t.size() > 1 ? CapitalizeFirst(t.left(1)) + t.mid(1) : t; }
// A name cell as the import reads it, before it is cut to the stored length.
QString NomeIntero(const QString &cella) { return Maiuscola(cella.toLower().trimmed()); }
// Measures the text after the same lower-casing and trimming that Nome applies, so the warning and
// the real cut agree. Exactly 20 characters are not cut; 21 are.
bool Tagliato(const QString &cella) { return cella.toLower().trimmed().size() > kLunghezzaNome; }

// The description a category text of the import finds or makes: the text whole when a category
// has it, else its first characters.
QString Descrizione(const QString &testo, const QHash<QString, int> &esistenti) {
    // The whole text is tried first, so a longer description already in `cat` is still found. With
    // no such category, "Formula Uno" (11 characters) becomes "Formula Un".
    const QString t = testo.trimmed();
    return esistenti.contains(FoldKey(t)) ? t : t.left(kLunghezzaCat);
}

// Categories by folded description, and the next running number.
struct Categorie {
    // Folded description to category number. Trova adds what it creates, so it stays in step with
    // the table during an import.
    QHash<QString, int> perNome;
    int prossimoOrd = 1;
    void Carica(db::Session &s) {
        perNome.clear();
        const db::Result r = s.Execute(QStringLiteral("SELECT num, descriz, ordProg FROM cat ORDER BY num"));
        int massimo = 0;
        for (const QVariantList &v : r.rows) {
            const QString k = FoldKey(v[1].toString());
            // When two categories fold to the same description, the one with the lowest number
            // wins, because the rows come ordered by num. NomiTagliati follows the same rule.
            if (!perNome.contains(k)) perNome.insert(k, v[0].toInt());
            massimo = qMax(massimo, v[2].toInt());
        }
        // One past the highest ordProg, so new categories follow the present ones; an empty table
        // gives 1.
        prossimoOrd = massimo + 1;
    }
    // Number of the category for a text, inserting it when there is none. Carica must have run
    // first, and the callers pass text that is not blank. The insert belongs to the caller's
    // transaction, so a rollback removes the category too, and this object must then be dropped
    // with it.
    int Trova(db::Session &s, const QString &descriz) {
        const QString d = Descrizione(descriz, perNome);
        const QString k = FoldKey(d);
        if (auto it = perNome.constFind(k); it != perNome.cend()) return it.value();
        s.Execute(QStringLiteral("INSERT INTO cat (descriz, ordProg, limite) VALUES (:Pdescriz, :PordProg, 0)"),
                  {{QStringLiteral("Pdescriz"), d}, {QStringLiteral("PordProg"), prossimoOrd++}});
        // Read straight after the insert, before another statement on the session can change it.
        const int num = static_cast<int>(s.LastInsertId());
        // Later rows with the same text, or with another text cut to the same ten characters, find
        // this category instead of making a second one.
        perNome.insert(k, num);
        return num;
    }
};

}  // namespace

// The index in this list equals the kind number, which Colonne relies on when it compares the
// cells of the kinds row.
QStringList ImportaNomi::Tipi() const {
    QStringList l{QStringLiteral("-")};
    for (int k = 1; k < kTipiColonna; ++k) l << testi_.Text(QLatin1String(kTipi[k].chiave));
    return l;
}

// Compares without regard to case and lets a later column overwrite an earlier one: with the
// surname kind over columns 1 and 3, the result is 3. The search starts at kind 1, so index 0
// stays -1.
std::array<int, kTipiColonna> ImportaNomi::Colonne(const QStringList &rigaTipi) const {
    std::array<int, kTipiColonna> c;
    c.fill(-1);
    const QStringList tipi = Tipi();
    for (int col = 0; col < rigaTipi.size(); ++col)
        for (int k = 1; k < kTipiColonna; ++k)
            if (rigaTipi[col].toLower() == tipi[k].toLower()) c[k] = col;
    return c;
}

// Collects the kind names of all languages, then looks for them in row 1 under the chosen columns.
// One match is enough to return all the filled cells of those columns, so the operator sees the
// row as a whole. A driver whose cell happens to equal a kind name matches as well, which is why
// the result leads to a question and not to a skipped row.
QStringList ImportaNomi::Intestazione(const QList<QStringList> &griglia) const {
    if (griglia.size() < 2) return {};
    const std::array<int, kTipiColonna> col = Colonne(griglia[0]);
    QSet<QString> nomiTipi;
    for (int k = 1; k < kTipiColonna; ++k)
        for (int lingua = kItaliano; lingua <= kMaxLanguages; ++lingua) {
            const QString t = FoldKey(testi_.Text(QLatin1String(kTipi[k].chiave), lingua));
            if (!t.isEmpty()) nomiTipi.insert(t);
        }
    QStringList celle;
    bool titolo = false;
    QList<int> usate;
    // Two kinds with the same text share a column, so each column is taken once. The sort then
    // puts the cells in the order of the sheet, not of the kinds.
    for (int k = 1; k < kTipiColonna; ++k)
        if (col[k] >= 0 && !usate.contains(col[k])) usate << col[k];
    std::sort(usate.begin(), usate.end());
    for (int c : usate) {
        const QString cella = griglia[1].value(c).trimmed();
        if (cella.isEmpty()) continue;
        celle << cella;
        if (nomiTipi.contains(FoldKey(cella))) titolo = true;
    }
    return titolo ? celle : QStringList();
}

// Rehearses the category side of the import without writing. Rows are grouped by the description
// they end in, and a group gives lines only when at least one of its texts is cut. An empty grid
// has no category column and gives an empty list.
QStringList ImportaNomi::CategorieTagliate(const QList<QStringList> &griglia, int catDefault, bool senzaCategorie) const {
    const std::array<int, kTipiColonna> col = Colonne(griglia.value(0));
    if (col[kCat] < 0) return {};
    QHash<QString, int> esistenti;
    // With the reset of categories, only the default one will still be there when the rows are
    // read, so the others must not count as existing.
    for (const QVariantList &v : dataB_.DBDatabase1().Execute(QStringLiteral("SELECT num, descriz FROM cat")).rows)
        if (!senzaCategorie || v[0].toInt() == catDefault) esistenti.insert(FoldKey(v[1].toString()), v[0].toInt());
    struct Meta {
        QString descriz;
        QStringList testi;     // the distinct texts that end in it
        QStringList tagliati;  // those of them cut
    };
    QList<Meta> mete;
    QHash<QString, int> perMeta;
    for (int r = 1; r < griglia.size(); ++r) {
        const QStringList &riga = griglia[r];
        auto cella = [&](int k) { return col[k] >= 0 ? riga.value(col[k]) : QString(); };
        // The import skips rows without surname and first name, so their category text is never
        // used and must not raise a warning.
        if (Nome(cella(kCognome)).isEmpty() && Nome(cella(kNome)).isEmpty()) continue;
        const QString testo = cella(kCat).trimmed();
        if (testo.isEmpty()) continue;
        const QString descriz = Descrizione(testo, esistenti);
        const QString k = FoldKey(descriz);
        auto it = perMeta.constFind(k);
        if (it == perMeta.cend()) {
            it = perMeta.insert(k, static_cast<int>(mete.size()));
            mete.append(Meta{descriz, {}, {}});
        }
        Meta &m = mete[it.value()];
        // Texts that differ only by what folding ignores are the same category to the operator, so
        // they count once here and do not pass for a merge.
        if (std::any_of(m.testi.cbegin(), m.testi.cend(), [&](const QString &t) { return SameTextFolded(t, testo); })) continue;
        m.testi << testo;
        // Descrizione gives back either the trimmed text or its beginning, so a shorter result
        // means it was cut.
        if (descriz.size() < testo.size()) m.tagliati << testo;
    }
    QStringList righe;
    for (const Meta &m : mete) {
        if (m.tagliati.isEmpty()) continue;
        const bool esiste = esistenti.contains(FoldKey(m.descriz));
        for (const QString &t : m.tagliati)
            righe << Formatta(testi_.Text(esiste ? "tagliataEsistente" : "tagliataNuova"), {t, m.descriz});
        // Texts that were not cut count here too, since they end in the same category. "Formula
        // Uno" and "Formula Una" give two lines for the cuts to "Formula Un" and then this one
        // naming both.
        if (m.testi.size() >= 2) {
            QStringList tutti;
            for (const QString &t : m.testi) tutti << QLatin1Char('"') + t + QLatin1Char('"');
            righe << Formatta(testi_.Text("tagliateInsieme"), {m.descriz, tutti.join(QStringLiteral(", "))});
        }
    }
    return righe;
}

// Rehearses the matching of drivers without writing. Each row is assigned to the stored driver it
// would update or create, and a driver is reported when a cut name makes different people fall on
// it. Merges with no cut name are ordinary updates and are left out.
QStringList ImportaNomi::NomiTagliati(const QList<QStringList> &griglia, int catDefault, bool azzera, bool delCateg) const {
    const std::array<int, kTipiColonna> col = Colonne(griglia.value(0));
    db::Session &s = dataB_.DBDatabase1();
    // the categories and drivers the import will find, after its reset
    QHash<QString, int> categorie;
    for (const QVariantList &v : s.Execute(QStringLiteral("SELECT num, descriz FROM cat ORDER BY num")).rows)
        if (!(azzera && delCateg) || v[0].toInt() == catDefault) {
            const QString k = FoldKey(v[1].toString());
            if (!categorie.contains(k)) categorie.insert(k, v[0].toInt());
        }
    struct Meta {
        QString nome;       // the stored surname and first name
        QString presente;   // the driver already there, "" when none
        QStringList piloti; // the distinct drivers of the rows that end in it, as typed
        QStringList interi; // the same, read whole
        bool tagliato = false;
    };
    QList<Meta> mete;
    QHash<QString, int> perMeta;
    // Drivers already stored are possible targets unless the reset deletes them. They come ordered
    // by idx and the first of equal keys is kept, the same choice the import makes.
    if (!azzera)
        for (const QVariantList &v : s.Execute(QStringLiteral("SELECT cognome, nome, cat FROM nomi ORDER BY idx")).rows) {
            const QString k = Chiave(v[0].toString(), v[1].toString(), v[2].toInt());
            if (perMeta.contains(k)) continue;
            perMeta.insert(k, static_cast<int>(mete.size()));
            const QString n = v[0].toString() + QLatin1Char(' ') + v[1].toString();
            mete.append(Meta{n, n, {}, {}, false});
        }
    QStringList righe;
    QStringList tagliati;
    QList<int> toccate;
    for (int r = 1; r < griglia.size(); ++r) {
        const QStringList &riga = griglia[r];
        auto cella = [&](int k) { return col[k] >= 0 ? riga.value(col[k]) : QString(); };
        const QString cognome = Nome(cella(kCognome)), nome = Nome(cella(kNome));
        if (cognome.isEmpty() && nome.isEmpty()) continue;
        const QString celle[] = {cella(kCognome), cella(kNome)};
        for (const QString &c : celle)
            if (Tagliato(c) && std::none_of(tagliati.cbegin(), tagliati.cend(), [&](const QString &t) { return SameTextFolded(t, c.trimmed()); })) {
                tagliati << c.trimmed();
                righe << Formatta(testi_.Text("nomeTagliato"), {c.trimmed(), Nome(c)});
            }
        // the category as the import will find or make it: a new one by its description
        QString categoria = QString::number(catDefault > 0 ? catDefault : 0);
        if (col[kCat] >= 0) {
            const QString t = cella(kCat).trimmed();
            const QString k = FoldKey(Descrizione(t, categorie));
            // A category that does not exist yet has no number, so "+" and its folded description
            // stand for it. The sign keeps it apart from a real number, so a description "3" is
            // not taken for category 3.
            categoria = t.isEmpty() ? QStringLiteral("0")
                                    : categorie.contains(k) ? QString::number(categorie.value(k)) : QLatin1Char('+') + k;
        }
        // Same layout as Chiave, but with the category as text; for an existing category both give
        // the same string, so rows meet the stored drivers loaded above.
        const QString k = FoldKey(cognome) + QChar(0x1F) + FoldKey(nome) + QChar(0x1F) + categoria;
        auto it = perMeta.constFind(k);
        if (it == perMeta.cend()) {
            it = perMeta.insert(k, static_cast<int>(mete.size()));
            mete.append(Meta{cognome + QLatin1Char(' ') + nome, QString(), {}, {}, false});
        }
        Meta &m = mete[it.value()];
        m.tagliato = m.tagliato || Tagliato(celle[0]) || Tagliato(celle[1]);
        // Stored drivers that no row reaches stay out of the report, and the lines follow the
        // order of the rows.
        if (!toccate.contains(it.value())) toccate << it.value();
        const QString intero = NomeIntero(celle[0]) + QLatin1Char(' ') + NomeIntero(celle[1]);
        // Compares the uncut names, so the same person on several rows counts once, while two
        // people who become equal only through the cut count as two.
        if (std::any_of(m.interi.cbegin(), m.interi.cend(), [&](const QString &t) { return SameTextFolded(t, intero); })) continue;
        m.interi << intero;
        m.piloti << QLatin1Char('"') + (celle[0].trimmed() + QLatin1Char(' ') + celle[1].trimmed()).trimmed() + QLatin1Char('"');
    }
    for (int i : toccate) {
        const Meta &m = mete[i];
        if (!m.tagliato) continue;
        if (!m.presente.isEmpty()) {
            QStringList altri;  // the rows that are not the driver already there
            for (int j = 0; j < m.interi.size(); ++j)
                if (!SameTextFolded(m.interi[j], m.presente)) altri << m.piloti[j];
            if (!altri.isEmpty())
                righe << Formatta(testi_.Text("nomiInsiemePresente"), {m.presente, altri.join(QStringLiteral(", "))});
        } else if (m.piloti.size() >= 2) {
            righe << Formatta(testi_.Text("nomiInsieme"), {m.nome, m.piloti.join(QStringLiteral(", "))});
        }
    }
    return righe;
}

// Lower case, trimmed, cut to 20 characters, then the first character raised: "DE ROSSI" gives "De
// rossi" and "Massimiliano Alessandro" gives "Massimiliano alessan". Stored names and matching
// keys both come from this form.
QString ImportaNomi::Nome(const QString &cella) {
    return Maiuscola(cella.toLower().trimmed().left(kLunghezzaNome));
}

// A whole number is read as thousandths of a MHz: "27095" gives 27.095. Otherwise comma and point
// both serve as decimal separator, so "27,095" gives the same. An empty cell gives 0 (none), and
// text that is no number gives kFreqDigit.
double ImportaNomi::Frequenza(const QString &cella) {
    if (cella.isEmpty()) return 0;
    bool ok = false;
    const qlonglong intero = cella.toLongLong(&ok);
    if (ok) return ArrotondaFreq(intero / 1000.0);
    QString t = cella;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    double v = 0;
    if (!LeggiFreq(t, QLatin1Char('.'), v)) return kFreqDigit;
    return ArrotondaFreq(v);
}

// Blank text, text that is no number and values outside the range of int all give 0, which an
// update of an existing driver takes as "leave the stored value".
int ImportaNomi::Numero(const QString &cella) {
    bool ok = false;
    const int n = cella.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Has no transaction and no error handling of its own: it must run inside the caller's
// transaction, which rolls back everything when one of the statements throws.
void ImportaNomi::Azzera(db::Session &s, int catDefault, bool delCateg) {
    s.Execute(dataB_.Q_nuovaGara.Sql());
    // Q_salvaDefTempiDiff: of the durations and minimum laps only the keys ending ";0" stay
    s.Execute(QStringLiteral("DELETE FROM imposta WHERE (campo LIKE 'durata%' OR campo LIKE 'minimo%') "
                             "AND substr(campo, -2) <> ';0'"));
    if (delCateg) {
        // The default category survives because rows without a category column will be assigned to
        // its number.
        if (catDefault > 0)
            s.Execute(QStringLiteral("DELETE FROM cat\nWHERE num <> :Pnum"), {{QStringLiteral("Pnum"), catDefault}});
        else
            s.Execute(QStringLiteral("DELETE FROM cat"));
    }
    s.Execute(QStringLiteral("DELETE FROM nomi"));
    s.Execute(QStringLiteral("DELETE FROM nomiImg"));
    s.Execute(dataB_.Q_delLinkTransp.Sql());
}

// All checks and questions come before the transaction is opened, so a No leaves the database
// untouched and no transaction waits for the operator. After that the order is reset, load of
// categories and drivers, rows, commit.
RisultatoImport ImportaNomi::ImportaDaGriglia(const QList<QStringList> &griglia, int catDefault, bool azzera, bool delCateg,
                                              EsitoImport &esito, const std::function<void(int, int)> &progresso) {
    esito = EsitoImport();
    const std::array<int, kTipiColonna> col = Colonne(griglia.value(0));
    if (col[kCognome] < 0 || col[kNome] < 0 || (col[kCat] < 0 && catDefault <= 0)) {
        ShowMessage({testi_.Text("msgErrColonne"), QString(), MsgType::Error, MsgButtons::Ok, mrOk});
        return RisultatoImport::ColonneMancanti;
    }
    // the row as the grid's side header names it: counted from 1, the kinds row first
    if (const QStringList titolo = Intestazione(griglia); !titolo.isEmpty() &&
        ShowMessage({Formatta(testi_.Text("msgIntestazione"), {QString::number(2), titolo.join(QStringLiteral(" | "))}),
                     Attenzione(dataB_), MsgType::Warning, MsgButtons::YesNo, mrNo}) != mrYes)
        return RisultatoImport::IntestazioneNo;
    try {
        // Categories are deleted only as part of the reset, so delCateg alone does not count.
        if (const QStringList tagli = CategorieTagliate(griglia, catDefault, azzera && delCateg); !tagli.isEmpty() &&
            ShowMessage({Formatta(testi_.Text("msgTagliate"), {QString::number(kLunghezzaCat), tagli.join(QLatin1Char('\n'))}),
                         Attenzione(dataB_), MsgType::Warning, MsgButtons::YesNo, mrNo}) != mrYes)
            return RisultatoImport::Annullato;
    } catch (const db::DbError &e) {
        ShowMessage({testi_.Text("MSGimporta") + QLatin1Char('\n') + e.message(), QString(), MsgType::Warning, MsgButtons::Ok, mrOk});
        return RisultatoImport::ErroreImporta;
    }
    try {
        if (const QStringList tagli = NomiTagliati(griglia, catDefault, azzera, delCateg); !tagli.isEmpty() &&
            ShowMessage({Formatta(testi_.Text("msgNomiTagliati"), {QString::number(kLunghezzaNome), tagli.join(QLatin1Char('\n'))}),
                         Attenzione(dataB_), MsgType::Warning, MsgButtons::YesNo, mrNo}) != mrYes)
            return RisultatoImport::Annullato;
    } catch (const db::DbError &e) {
        ShowMessage({testi_.Text("MSGimporta") + QLatin1Char('\n') + e.message(), QString(), MsgType::Warning, MsgButtons::Ok, mrOk});
        return RisultatoImport::ErroreImporta;
    }
    if (azzera && ShowMessage({testi_.Text("msgConfZero"), Attenzione(dataB_), MsgType::Warning, MsgButtons::YesNo, mrNo}) != mrYes)
        return RisultatoImport::Annullato;
    db::Session &s = dataB_.DBDatabase1();
    db::Transaction tr(s);
    if (azzera) {
        try {
            Azzera(s, catDefault, delCateg);
        } catch (const db::DbError &) {
            // Rolled back before the message, so the transaction is not held open while the
            // operator reads it.
            tr.Rollback();
            ShowMessage({testi_.Text("msgErrZero"), QString(), MsgType::Error, MsgButtons::Ok, mrOk});
            return RisultatoImport::ErroreAzzera;
        }
    }
    try {
        Categorie cat;
        // Loaded after the reset; earlier it would still offer categories that have just been
        // deleted, and rows would get their numbers.
        cat.Carica(s);
        QHash<QString, int> piloti;
        for (const QVariantList &v : s.Execute(QStringLiteral("SELECT idx, cognome, nome, cat FROM nomi ORDER BY idx")).rows) {
            const QString k = Chiave(v[1].toString(), v[2].toString(), v[3].toInt());
            // Of stored drivers with equal keys the one with the lowest idx receives the update.
            if (!piloti.contains(k)) piloti.insert(k, v[0].toInt());
        }
        const int righe = static_cast<int>(griglia.size());
        for (int r = 1; r < righe; ++r) {
            if (progresso) progresso(r, righe);
            const QStringList &riga = griglia[r];
            auto cella = [&](int k) { return col[k] >= 0 ? riga.value(col[k]) : QString(); };
            const QString cognome = Nome(cella(kCognome));
            const QString nome = Nome(cella(kNome));
            if (cognome.isEmpty() && nome.isEmpty()) continue;
            int categoria = catDefault > 0 ? catDefault : 0;
            // The default applies only when the grid has no category column. With the column
            // present, an empty cell means no category (0) and is counted in senzaCategoria.
            if (col[kCat] >= 0) {
                const QString t = cella(kCat).trimmed();
                categoria = t.isEmpty() ? 0 : cat.Trova(s, t);
            }
            const double f1 = Frequenza(cella(kFreq1)), f2 = Frequenza(cella(kFreq2)), f3 = Frequenza(cella(kFreq3));
            const int transp = Numero(cella(kTransp)), transp2 = Numero(cella(kTransp2)), rank = Numero(cella(kRank));
            QStringList testi;
            for (int k = kPrimoTesto; k < kTipiColonna; ++k) testi << cella(k).trimmed().left(kTipi[k].larghezza);
            if (categoria == 0) ++esito.senzaCategoria;
            const QString chiave = Chiave(cognome, nome, categoria);
            db::Params p{{QStringLiteral("Pcognome"), cognome}, {QStringLiteral("Pnome"), nome}, {QStringLiteral("Pcat"), categoria},
                         {QStringLiteral("Pfreq1"), f1}, {QStringLiteral("Pfreq2"), f2}, {QStringLiteral("Pfreq3"), f3},
                         {QStringLiteral("Ptransp"), transp}, {QStringLiteral("Ptransp2"), transp2}, {QStringLiteral("Prank"), rank}};
            for (int k = kPrimoTesto; k < kTipiColonna; ++k)
                p.Set(QStringLiteral("P") + QLatin1String(kTipi[k].colonna), testi[k - kPrimoTesto]);
            if (auto it = piloti.constFind(chiave); it != piloti.cend()) {
                // An update writes only what the row supplies: zeros and empty texts leave the
                // stored values alone. `pres` is set in every case, so the SET list is never empty
                // and the statement stays valid.
                QStringList set{QStringLiteral("pres = true")};
                auto numero = [&](const char *c, const char *par, double v) {
                    if (v != 0) set << QStringLiteral("%1 = :%2").arg(QLatin1String(c), QLatin1String(par));
                };
                numero("freq", "Pfreq1", f1);
                // `freq` and `freq1` get the same value, here and in the insert below, so both
                // columns change together.
                numero("freq1", "Pfreq1", f1);
                numero("freq2", "Pfreq2", f2);
                numero("freq3", "Pfreq3", f3);
                numero("transp", "Ptransp", transp);
                numero("transp2", "Ptransp2", transp2);
                numero("rank", "Prank", rank);
                for (int k = kPrimoTesto; k < kTipiColonna; ++k)
                    if (!testi[k - kPrimoTesto].isEmpty())
                        set << QStringLiteral("%1 = :P%1").arg(QLatin1String(kTipi[k].colonna));
                p.Set(QStringLiteral("Pidx"), it.value());
                s.Execute(QStringLiteral("UPDATE nomi SET %1 WHERE idx = :Pidx").arg(set.join(QStringLiteral(", "))), p);
                ++esito.aggiornati;
            } else {
                QStringList cols{"cognome", "nome", "cat", "freq", "freq1", "freq2", "freq3", "transp", "transp2", "rank", "pres"};
                QStringList vals{":Pcognome", ":Pnome", ":Pcat", ":Pfreq1", ":Pfreq1", ":Pfreq2", ":Pfreq3", ":Ptransp", ":Ptransp2",
                                 ":Prank", "true"};
                for (int k = kPrimoTesto; k < kTipiColonna; ++k) {
                    cols << QLatin1String(kTipi[k].colonna);
                    vals << QStringLiteral(":P") + QLatin1String(kTipi[k].colonna);
                }
                s.Execute(QStringLiteral("INSERT INTO nomi (%1) VALUES (%2)").arg(cols.join(QStringLiteral(", ")), vals.join(QStringLiteral(", "))), p);
                // A later row with the same key then updates this driver. Two equal rows in one
                // sheet give one nuovi and one aggiornati, not two drivers.
                piloti.insert(chiave, static_cast<int>(s.LastInsertId()));
                ++esito.nuovi;
            }
        }
        // The maximum counts the kinds row, so three data rows report 1, 2 and 3 of 4, and this
        // call closes with 4 of 4.
        if (progresso) progresso(righe, righe);
        tr.Commit();
    } catch (const db::DbError &e) {
        tr.Rollback();
        // The counts gathered so far describe rows that the rollback has removed.
        esito = EsitoImport();
        ShowMessage({testi_.Text("MSGimporta") + QLatin1Char('\n') + e.message(), QString(), MsgType::Warning, MsgButtons::Ok, mrOk});
        return RisultatoImport::ErroreImporta;
    }
    return RisultatoImport::Fatto;
}

// Copies and reads the source, then inserts its drivers in one transaction. Unlike the grid import
// it does not look for a driver among those present: each source row becomes a new row. The number
// of imported drivers is shown at the end when it is not 0.
RisultatoImport ImportaNomi::ImportaVersionePrecedente(const QString &cartella, bool azzera, int &conta,
                                                       const std::function<void(int, int)> &progresso) {
    conta = 0;
    const QDir dir(cartella);
    const QString origine = dir.filePath(QStringLiteral("Corvane5.db"));
    if (!QFile::exists(origine)) {
        if (QFile::exists(dir.filePath(QStringLiteral("nomi.dat"))) && QFile::exists(dir.filePath(QStringLiteral("cat.dat")))) {
            ShowMessage({testi_.Text("MSGformato"), QString(), MsgType::Warning, MsgButtons::Ok, mrOk});
            return RisultatoImport::FormatoVecchio;
        }
        ShowMessage({testi_.Text("MSGnofile"), QString(), MsgType::Warning, MsgButtons::Ok, mrOk});
        return RisultatoImport::NessunDato;
    }
    if (ShowMessage({testi_.Text("proveCancellate"), Attenzione(dataB_), MsgType::Warning, MsgButtons::YesNo, mrNo}) != mrYes)
        return RisultatoImport::Annullato;
    if (azzera && ShowMessage({testi_.Text("msgConfZero"), Attenzione(dataB_), MsgType::Warning, MsgButtons::YesNo, mrNo}) != mrYes)
        return RisultatoImport::Annullato;
    // Everything is read from a private copy before anything changes.
    struct Riga {
        QString descrizCat;
        QVariantMap valori;  // by lower-case column name
    };
    QList<Riga> righe;
    QStringList colonneOrigine;
    try {
        // Declared before the session, so it is destroyed after it, and the folder with the copy
        // is deleted last.
        QTemporaryDir tmp;
        const QString copia = tmp.filePath(QStringLiteral("copia.db"));
        if (!tmp.isValid() || !QFile::copy(origine, copia)) throw db::DbError(QStringLiteral("cannot copy %1").arg(origine));
        // SQLite keeps recent commits in the "-wal" file until they are moved into the database,
        // so without it the copy could lack the latest drivers. The names must follow the copy's
        // own name to be picked up.
        for (const char *suff : {"-wal", "-shm"})
            if (QFile::exists(origine + QLatin1String(suff))) QFile::copy(origine + QLatin1String(suff), copia + QLatin1String(suff));
        db::LocalSession src(QStringLiteral("Precedente"));
        src.Open(copia);
        // The outer join keeps drivers whose category is missing, with a null description. The
        // alias starts with "$" to stay apart from the columns of N.*. Ordering by the old
        // category number makes new categories appear in that order.
        const db::Result r = src.Execute(QStringLiteral("SELECT N.*, C.descriz AS \"$catDescriz\" FROM nomi N "
                                                        "LEFT OUTER JOIN cat C ON N.cat = C.num ORDER BY N.cat, N.idx"));
        const int cd = r.ColumnIndex(QStringLiteral("$catDescriz"));
        for (int c = 0; c < r.columns.size(); ++c)
            if (c != cd) colonneOrigine << r.columns[c].toLower();
        for (const QVariantList &v : r.rows) {
            Riga riga;
            riga.descrizCat = v.value(cd).toString();
            for (int c = 0; c < r.columns.size(); ++c)
                if (c != cd && !riga.valori.contains(r.columns[c].toLower())) riga.valori.insert(r.columns[c].toLower(), v[c]);
            righe << riga;
        }
        src.Close();
    } catch (const db::DbError &e) {
        ShowMessage({testi_.Text("MSGimporta") + QLatin1Char('\n') + e.message(), QString(), MsgType::Warning, MsgButtons::Ok, mrOk});
        return RisultatoImport::ErroreImporta;
    }
    db::Session &s = dataB_.DBDatabase1();
    db::Transaction tr(s);
    // This reset deletes the drivers but no categories; those present are reused when their
    // description matches.
    if (azzera) {
        try {
            s.Execute(QStringLiteral("DELETE FROM nomi"));
            s.Execute(dataB_.Q_delLinkTransp.Sql());
        } catch (const db::DbError &) {
            tr.Rollback();
            ShowMessage({testi_.Text("msgErrZero"), QString(), MsgType::Error, MsgButtons::Ok, mrOk});
            return RisultatoImport::ErroreAzzera;
        }
    }
    try {
        if (progresso) progresso(0, 100);
        s.Execute(dataB_.Q_nuovaGara.Sql());
        QStringList comuni;  // columns of nomi the source has too, idx left out
        // LIMIT 0 gives the column names without reading rows. Keeping only the shared columns
        // lets a source with fewer or different columns be imported, and leaving out idx lets the
        // new rows be numbered here instead of clashing with present ones.
        for (const QString &c : s.Execute(QStringLiteral("SELECT * FROM nomi LIMIT 0")).columns)
            if (c.compare(QLatin1String("idx"), Qt::CaseInsensitive) != 0 && colonneOrigine.contains(c.toLower())) comuni << c;
        // These columns get values of their own below; left in the list they would appear twice in
        // the INSERT.
        for (const char *c : {"cat", "freq", "pres", "pagato", "numerato"})
            comuni.removeIf([c](const QString &x) { return x.compare(QLatin1String(c), Qt::CaseInsensitive) == 0; });
        QStringList cols, vals;
        for (int i = 0; i < comuni.size(); ++i) {
            cols << db::QuoteId(comuni[i]);
            // Parameters are numbered by position in `comuni`, so the loop that fills them must
            // walk the same list in the same order.
            vals << QStringLiteral(":P%1").arg(i);
        }
        cols << QStringLiteral("cat") << QStringLiteral("freq") << QStringLiteral("pres") << QStringLiteral("pagato")
             << QStringLiteral("numerato");
        vals << QStringLiteral(":Pcat") << QStringLiteral(":Pfreq") << QStringLiteral("false") << QStringLiteral("false")
             << QStringLiteral("0");
        const QString ins = QStringLiteral("INSERT INTO nomi (%1) VALUES (%2)").arg(cols.join(QStringLiteral(", ")), vals.join(QStringLiteral(", ")));
        Categorie cat;
        cat.Carica(s);
        for (int i = 0; i < righe.size(); ++i) {
            if (progresso) progresso(i + 1, static_cast<int>(righe.size()));
            const Riga &r = righe[i];
            db::Params p;
            for (int c = 0; c < comuni.size(); ++c) p.Set(QStringLiteral("P%1").arg(c), r.valori.value(comuni[c].toLower()));
            // a driver without an old category stays without one
            p.Set(QStringLiteral("Pcat"), r.descrizCat.trimmed().isEmpty() ? 0 : cat.Trova(s, r.descrizCat));
            // `freq` starts from the source's freq1, not from its own old value, and from 0 when
            // the source has no such column.
            p.Set(QStringLiteral("Pfreq"), r.valori.value(QStringLiteral("freq1"), 0.0));
            s.Execute(ins, p);
            ++conta;
        }
        tr.Commit();
    } catch (const db::DbError &e) {
        tr.Rollback();
        // The caller must not see a count of drivers that the rollback has taken back.
        conta = 0;
        ShowMessage({testi_.Text("MSGimporta") + QLatin1Char('\n') + e.message(), QString(), MsgType::Warning, MsgButtons::Ok, mrOk});
        return RisultatoImport::ErroreImporta;
    }
    if (conta > 0) ShowInfo(Formatta(testi_.Text("nuoviConcor"), {QString::number(conta)}));
    return RisultatoImport::Fatto;
}

}  // namespace corvane::manager
