// Every ranking method on a mid-size meeting (ties, discards, penalties, corrections,
// missing runs, practice runs not enabled, a driver in two heats, absent drivers) leaves
// exactly the rows recorded here in punti, puntiABC, puntiProva, the stored ranking and
// the did-not-start flags. Each case is compared by a digest of its rows; with
// CORVANE_RANK_DUMP set to a folder the rows of each case are written there as text, and
// the digests of this build are printed in the form of the table below.
#include "tests/manager/rankings/RankFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <algorithm>

#include <cstdio>

using namespace corvane;
using namespace corvane::test;

namespace {

// Digests of the rows of every case, in case order.
const char *const kAttese[] = {
#include "tests/manager/rankings/MetodiRighe.inc"
};

// One set of ranking parameters. Nome spells out every field, so {8, 0, 1, 5, 3, 3, false} becomes
// t8_f0_c1_p5_v3_g3, with _solo added when the flag is set. The name labels dump files and failure
// messages.
struct Caso {
    int tipo, finale, categ, prove, valide, giriCons;
    bool solo;
    QString Nome() const {
        return QStringLiteral("t%1_f%2_c%3_p%4_v%5_g%6%7")
            .arg(tipo)
            .arg(finale)
            .arg(categ)
            .arg(prove)
            .arg(valide)
            .arg(giriCons)
            .arg(solo ? QStringLiteral("_solo") : QString());
    }
};

// Deterministic numbers, the same on every library.
class Numeri {
public:
    // Returns a number from 0 to n - 1, and n must be positive. Every call advances the shared
    // state, so adding, dropping or reordering a single call changes all the data generated after
    // it, and with it the recorded digests.
    int Fino(int n) {
        // The unsigned product wraps modulo 2^64, which is well defined in C++. The result uses
        // the upper 31 bits because the low bits of such a generator repeat after short periods.
        stato_ = stato_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((stato_ >> 33) % static_cast<uint64_t>(n));
    }

private:
    uint64_t stato_ = 46;
};

// Builds the meeting once in SetUp, then Esegui runs one computation at a time on it and turns
// what the tables hold into text. The progress fields are written by the hook on calc and reset by
// Esegui before each computation.
class RigheMetodi : public RankFixture {
protected:
    // The order matters: the base fixture comes first, and both categories must exist before
    // Riempi enters drivers in them.
    void SetUp() override {
        RankFixture::SetUp();
        catA = Cat("A");
        catB = Cat("B");
        Riempi();
        SetPoints({25, 20, 16, 13, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
        calc->ImpostaProgresso = [this](int pos, int max) {
            // the main window's bar: a new maximum when not 0, -1 one step more, clamped
            if (max != 0) barraMax = max;
            // The inner max keeps the upper bound from falling below 0, because std::clamp is
            // undefined when its bounds are reversed.
            barra = std::clamp(pos == -1 ? barra + 1 : pos, 0, std::max(0, barraMax));
            // Position 0 records the announced maximum and -1 counts a step. Any other position
            // moves the bar but leaves both figures alone, so a final jump to full is not counted
            // as steps.
            if (pos == 0)
                progressoMax = max;
            else if (pos == -1)
                ++passi;
        };
    }

    // Writes one result row with the raw and the corrected laps and time side by side. The
    // finishing position is also stored as pilota, so that column does not hold the grid slot
    // here.
    void Risultato(int batteria, int prova, int finale, int nomeid, int giri, int64_t ms, int giriCC, int64_t msCC, int posiz,
                   double durata, const QString &corrGiri, const QString &corrTempo, bool flClass, double data) {
        S().Execute("INSERT INTO gara (batteria, prova, finale, pilota, nomeid, giri, tTotale, giriCC, tTotaleCC, posiz, durata, "
                    "corrGiri, corrTempo, flClass, data) VALUES (:Pb, :Pp, :Pf, :Ppil, :Pn, :Pg, :Pt, :Pgc, :Ptc, :Ppos, :Pdur, "
                    ":Pcg, :Pct, :Pfl, :Pdata)",
                    {{"Pb", batteria}, {"Pp", prova}, {"Pf", finale}, {"Ppil", posiz}, {"Pn", nomeid}, {"Pg", giri},
                     {"Pt", FromMs(ms)}, {"Pgc", giriCC}, {"Ptc", FromMs(msCC)}, {"Ppos", posiz}, {"Pdur", durata},
                     {"Pcg", corrGiri}, {"Pct", corrTempo}, {"Pfl", flClass}, {"Pdata", data}});
    }

    // One race of a heat: results (some missing, some tied, some corrected) and laps.
    void Gara(int batteria, int prova, int finale, const std::vector<int> &piloti, double durata, bool flClass) {
        struct R {
            int id, giri, giriCC;
            int64_t ms, msCC;
            QString cg, ct;
            std::vector<int64_t> giro;
        };
        std::vector<R> rr;
        for (const int id : piloti) {
            // About one driver in eight is skipped. The skip uses up one number only, so the
            // drivers after him draw from a different point in the sequence than if he had run.
            if (n.Fino(8) == 0) continue;  // did not run
            R r{id, 0, 0, 0, 0, QString(), QString(), {}};
            // Of the twenty values, 0 gives a start without laps, 1 a tie with the previous
            // driver, 2 a lap correction and 3 a time correction. The other sixteen leave a plain
            // result.
            const int tipoGara = n.Fino(20);
            if (tipoGara == 0) {
                rr.push_back(r);  // started, no lap
                continue;
            }
            r.giri = 6 + n.Fino(4);
            for (int g = 0; g < r.giri; ++g) {
                const int k = n.Fino(12);
                // The time is drawn even when k replaces it below, so each lap uses exactly two
                // numbers. Drawn laps lie between 28000 and 36999 ms.
                int64_t t = 28000 + n.Fino(9000);
                if (k == 0) t = 30000;  // equal laps across drivers and runs
                // The check on g keeps back() from being called on an empty list at the first lap.
                if (k == 1 && g > 0) t = r.giro.back();
                if (k == 2) t = 0;  // a lap without time
                r.giro.push_back(t);
                r.ms += t;
            }
            // Only the totals are copied. The driver keeps his own lap list, so his lap rows need
            // not add up to his result. If the previous driver started without a lap, this one
            // also gets 0 laps and 0 ms.
            if (tipoGara == 1 && !rr.empty()) {  // the same laps and time as the previous driver
                r.giri = rr.back().giri;
                r.ms = rr.back().ms;
            }
            // Comes after the tie, so copied totals reach the corrected fields too. The previous
            // driver's own correction is not copied: if he has +5, the two tie on raw time but not
            // on corrected time.
            r.giriCC = r.giri;
            r.msCC = r.ms;
            if (tipoGara == 2) {
                r.giriCC = r.giri - 1;
                r.cg = QStringLiteral("-1");
            } else if (tipoGara == 3) {
                r.msCC = r.ms + 5000;
                r.ct = QStringLiteral("+5");
            }
            rr.push_back(r);
        }
        std::vector<size_t> ord(rr.size());
        for (size_t i = 0; i < ord.size(); ++i) ord[i] = i;
        // Sorts indices by corrected laps, most first, then by corrected time. Negating the laps
        // does this in one comparison: (-9, 290000) comes before (-8, 250000). The stable sort
        // leaves equal results in entry order, so positions are the same on every library, and
        // ties still get consecutive positions.
        std::stable_sort(ord.begin(), ord.end(), [&](size_t a, size_t b) {
            return std::make_pair(-rr[a].giriCC, rr[a].msCC) < std::make_pair(-rr[b].giriCC, rr[b].msCC);
        });
        for (size_t p = 0; p < ord.size(); ++p) {
            const R &r = rr[ord[p]];
            // The stamp runs on through all races because data is a field. Normally it grows by 1
            // before use; one time in ten the current value is used again.
            const double quando = n.Fino(10) == 0 ? data : ++data;  // some results share a time stamp
            Risultato(batteria, prova, finale, r.id, r.giri, r.ms, r.giriCC, r.msCC, static_cast<int>(p) + 1, durata, r.cg, r.ct,
                      flClass, quando);
            Laps(batteria, prova, finale, r.id, r.giro);
        }
    }

    void Riempi() {
        db::Transaction tr(S());
        // The false flag falls on A5, A18 and A31 here and on B3 below. All four are still put in
        // heats and may get results.
        for (int i = 0; i < 40; ++i) a.push_back(Driver(QStringLiteral("A%1").arg(i), catA, i % 13 != 5));
        for (int i = 0; i < 14; ++i) b.push_back(Driver(QStringLiteral("B%1").arg(i), catB, i != 3));
        // heats: four of A (a driver in two of them, two entered who never run), two of B,
        // one of A's drivers in a heat without its heat row
        std::vector<std::vector<int>> hA(4);
        // Dealing 38 drivers in turn gives heats of 10, 10, 9 and 9. The additions below bring the
        // second and the fourth to 11.
        for (int i = 0; i < 38; ++i) hA[static_cast<size_t>(i % 4)].push_back(a[static_cast<size_t>(i)]);
        hA[1].push_back(a[0]);
        // These two must stay last in the list, because the race loop leaves them out by cutting
        // off its last two entries.
        hA[3].push_back(a[38]);
        hA[3].push_back(a[39]);
        for (int h = 0; h < 4; ++h) Heat(h + 1, 0, catA, hA[static_cast<size_t>(h)]);
        const std::vector<int> hB1(b.begin(), b.begin() + 7), hB2(b.begin() + 7, b.end());
        Heat(5, 0, catB, hB1);
        Heat(6, 0, catB, hB2);
        // This driver already belongs to heat 3, so his results come from two heats as well.
        S().Execute("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (9, 0, 1, :Pi)", {{"Pi", a[2]}});
        for (int p = 1; p <= 5; ++p) {
            for (int h = 0; h < 4; ++h) {
                // A copy, since the cut for the fourth heat must not shorten the list used for the
                // next run.
                std::vector<int> chi = hA[static_cast<size_t>(h)];
                if (h == 3) chi.resize(chi.size() - 2);  // the two who never run
                Gara(h + 1, p, 0, chi, h == 2 ? 8.0 : 0.0035, true);
            }
            // Category B has no fifth run, so the cases that ask for five runs find one missing
            // for its drivers.
            if (p <= 4) {
                Gara(5, p, 0, hB1, 0.0035, true);
                Gara(6, p, 0, hB2, p == 2 ? 7.0 : 0.0035, true);
            }
            Gara(9, p, 0, {a[2]}, 0.0035, true);
        }
        // practice: two heats of A, run 3 not enabled, a run 5 only for some
        const std::vector<int> pA1(a.begin(), a.begin() + 12), pA2(a.begin() + 12, a.begin() + 24);
        Heat(1, 2, catA, pA1);
        Heat(2, 2, catA, pA2);
        Heat(3, 2, catB, hB1);
        for (int p = 1; p <= 5; ++p) {
            Gara(1, p, 2, pA1, 0.0035, p != 3);
            if (p != 5) Gara(2, p, 2, pA2, 0.0035, p != 3);
            if (p <= 2) Gara(3, p, 2, hB1, 0.0035, p != 2);
        }
        // laps of an entered driver who has no result row
        Laps(4, 1, 0, a[38], {31000, 29000, 30500});
        tr.Commit();
    }

    // The prefix keeps types apart: integer 2 gives i2, a double 0.5 gives d0.5, text gets t and
    // null is N. A column that changes from 0 to null, or from integer to double, therefore
    // changes the digest. Seventeen digits are enough to tell any two doubles apart.
    static QString Valore(const QVariant &v) {
        if (!v.isValid() || v.isNull()) return QStringLiteral("N");
        switch (v.typeId()) {
        case QMetaType::LongLong: return QStringLiteral("i") + QString::number(v.toLongLong());
        case QMetaType::Double: return QStringLiteral("d") + QString::number(v.toDouble(), 'g', 17);
        default: return QStringLiteral("t") + v.toString();
        }
    }
    // Writes a title with the column names, then one line per row. In column sostituisci the id is
    // replaced by its ordinal from mappa, so the text does not depend on which ids the database
    // gave out; an id not in the map shows as #-1.
    void Tabella(QString &out, const QString &titolo, const db::Result &r, int sostituisci = -1,
                 const std::map<qlonglong, int> &mappa = {}) {
        out += titolo + QLatin1Char(' ') + r.columns.join(QLatin1Char(',')) + QLatin1Char('\n');
        for (const QVariantList &row : r.rows) {
            QStringList celle;
            for (int c = 0; c < row.size(); ++c)
                celle << (c == sostituisci ? QStringLiteral("#%1").arg(mappa.count(row[c].toLongLong())
                                                                           ? mappa.at(row[c].toLongLong())
                                                                           : -1)
                                           : Valore(row[c]));
            out += celle.join(QLatin1Char('|')) + QLatin1Char('\n');
        }
    }

    // The rows a computation leaves, as text.
    QString Esegui(const Caso &c) {
        progressoMax = -1;
        passi = 0;
        barra = 0;
        // Starting at 0 of 100 means a computation that never touches the bar fails the check
        // below.
        barraMax = 100;
        messages().clear();
        bool ok = false;
        QString errore;
        // An exception becomes part of the text, so a case that throws still gets a digest and the
        // following cases still run.
        try {
            ok = Run(c.tipo, c.finale, c.categ, c.prove, c.valide, c.giriCons, c.solo);
        } catch (const std::exception &e) {
            errore = QString::fromUtf8(e.what());
        }
        // the bar is full when the computation is over, whatever its estimate of the steps
        EXPECT_EQ(barra, barraMax) << c.Nome().toStdString() << " " << barra << "/" << barraMax;
        // The outcome, the number of message boxes and the progress figures are hashed too. A
        // change in the number of steps alters the digest even when all rows stay the same.
        QString out = QStringLiteral("ok=%1 error=%2 boxes=%3 progress=%4/%5\n")
                          .arg(ok)
                          .arg(errore)
                          .arg(messages().shown.size())
                          .arg(progressoMax)
                          .arg(passi);
        // Sorting by rowid keeps the order in which rows were written, so that order is part of
        // what is recorded.
        Tabella(out, "punti", S().Execute("SELECT * FROM punti ORDER BY rowid"));
        Tabella(out, "puntiABC", S().Execute("SELECT * FROM puntiABC ORDER BY rowid"));
        Tabella(out, "puntiProva", S().Execute("SELECT * FROM puntiProva ORDER BY rowid"));
        const manager::ChiaveClassifica k = calc->Chiave(c.finale, c.categ);
        const db::Params p{{"Pcateg", k.categ}, {"Pfinale", k.finale}, {"Pprove", k.prove},
                           {"Pvalide", k.valide}, {"Pgiricons", k.GiriconsChiave()}, {"Ptipo", k.tipo}};
        // A giricons of -1 in the key matches any stored value, because the second half of the
        // condition is then true for every row.
        const QString cond = "categ = :Pcateg AND tipo = :Ptipo AND finale = :Pfinale AND prove = :Pprove AND valide = :Pvalide "
                             "AND (giricons = :Pgiricons OR :Pgiricons = -1)";
        const db::Result cl = S().Execute("SELECT * FROM classif WHERE " + cond + " ORDER BY idx", p);
        std::map<qlonglong, int> ordinale;
        // Numbers the stored rows from 0 in idx order. Both tables below replace column 0, so the
        // ranking id has to stay the first column of classif and of classProva.
        for (const QVariantList &row : cl.rows) ordinale.emplace(row[0].toLongLong(), static_cast<int>(ordinale.size()));
        Tabella(out, "classif", cl, 0, ordinale);
        Tabella(out, "classProva",
                S().Execute("SELECT * FROM classProva WHERE idClass IN (SELECT idx FROM classif WHERE " + cond + ") ORDER BY rowid", p),
                0, ordinale);
        Tabella(out, "nomi", S().Execute("SELECT idx, flDNS FROM nomi ORDER BY idx"));
        return out;
    }

    // Gives 12 methods x 2 finale x 2 categories x 4 settings = 192 cases. Their order fixes which
    // recorded digest belongs to which case, so a case inserted in the middle shifts all that
    // follow. Only methods 8 and 9 get a giriCons above 0.
    static std::vector<Caso> Casi(int catA) {
        std::vector<Caso> v;
        for (int tipo = 0; tipo <= 11; ++tipo)
            for (const int finale : {0, 2})
                for (const int categ : {catA, 0}) {
                    const bool giri = tipo == 8 || tipo == 9;
                    v.push_back({tipo, finale, categ, 5, 3, giri ? 3 : 0, false});
                    v.push_back({tipo, finale, categ, 3, 0, giri ? 2 : 0, false});
                    v.push_back({tipo, finale, categ, 99, 2, giri ? 4 : 0, false});
                    v.push_back({tipo, finale, categ, 2, 1, giri ? 1 : 0, true});
                }
        return v;
    }

    Numeri n;
    double data = 46000;
    int catA = 0, catB = 0;
    std::vector<int> a, b;
    int progressoMax = -1, passi = 0;
    int barra = 0, barraMax = 100;
};

TEST_F(RigheMetodi, EveryMethodLeavesTheRecordedRows) {
    std::vector<Caso> casi = Casi(catA);
    QStringList digest;
    const QString cartella = qEnvironmentVariable("CORVANE_RANK_DUMP");
    if (!cartella.isEmpty()) QDir().mkpath(cartella);
    auto caso = [&](const Caso &c, const QString &nome) {
        const QString righe = Esegui(c);
        // Twenty hex digits, the first 80 bits of the hash, are kept. The digest is added before
        // the file is named, so dump files count from 001.
        digest << QString::fromLatin1(QCryptographicHash::hash(righe.toUtf8(), QCryptographicHash::Sha256).toHex().left(20));
        if (!cartella.isEmpty()) {
            QFile f(cartella + QLatin1Char('/') + QStringLiteral("%1_%2.txt").arg(digest.size(), 3, 10, QLatin1Char('0')).arg(nome));
            if (f.open(QIODevice::WriteOnly)) f.write(righe.toUtf8());
        }
    };
    for (const Caso &c : casi) caso(c, c.Nome());
    // a correction after the first computations: each method sees it at once
    S().Execute("UPDATE gara SET giriCC = giriCC - 2, tTotaleCC = tTotaleCC + 0.0001, corrGiri = '-2' "
                "WHERE finale = 0 AND prova = 1 AND nomeid = :Pn",
                {{"Pn", a[1]}});
    S().Execute("UPDATE gara SET giriCC = giriCC + 3, corrGiri = '+3' WHERE finale = 2 AND prova = 2 AND nomeid = :Pn", {{"Pn", a[13]}});
    // Removes a lap row and leaves gara alone, which reaches the methods that read single laps.
    S().Execute("DELETE FROM giri WHERE finale = 0 AND prova = 2 AND idxPilota = :Pn AND nGiro = 2", {{"Pn", a[6]}});
    for (int tipo = 0; tipo <= 11; ++tipo)
        for (const int finale : {0, 2}) {
            // The same parameters as the first setting of each method for this category, so every
            // one of these 24 rankings has already been computed once before the corrections.
            const Caso c{tipo, finale, catA, 5, 3, tipo == 8 || tipo == 9 ? 3 : 0, false};
            caso(c, c.Nome() + QStringLiteral("_corretto"));
        }

    // Printed before the assertions, since a differing count ends the test and a new table could
    // then not be taken from its output.
    if (!cartella.isEmpty()) {
        for (const QString &d : digest) std::printf("    \"%s\",\n", d.toLatin1().constData());
    }
    const size_t attese = sizeof(kAttese) / sizeof(kAttese[0]);
    // Must stop the test here, because the loop below indexes both lists up to the same count.
    ASSERT_EQ(static_cast<size_t>(digest.size()), attese) << "cases and recorded digests differ in number";
    for (size_t i = 0; i < attese; ++i) {
        const QString nome = i < casi.size() ? casi[i].Nome() : QStringLiteral("corrected %1").arg(i - casi.size());
        EXPECT_EQ(digest[static_cast<qsizetype>(i)].toStdString(), kAttese[i]) << "case " << i << " " << nome.toStdString();
    }
}

}  // namespace
