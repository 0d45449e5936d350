/*
 * Builds a working printing window on a database of its own for each test and offers helpers that
 * fill in drivers, results and rankings directly with SQL. SetUp() prepares folders and settings,
 * starts the database module and then creates the printing data module and the window on top of
 * it; TearDown() undoes this in reverse. Tests call the filling helpers first, print through
 * `form`, usually with the options from Pdf(), and read back the file or the stored places.
 * Preview and dialog handlers, environment and settings are shared by the process, so both ends
 * reset handlers.
 */
#pragma once
// The management program's database module, the printing data module and the printing
// window on a fresh race database, with a meeting filled in directly.
#include "manager/printing/DMStampe.h"
#include "manager/printing/FormStampe.h"
#include "manager/printing/Modale.h"
#include "platform/Registry.h"
#include "platform/report/ReportOutput.h"
#include "tests/manager/core/DbFixture.h"
#include "tests/support/pdftools.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace corvane::test {

// Texts of a prepared report, page by page, in drawing order.
inline QStringList PageTexts(const report::PreparedReport &r) {
    // The pages are joined into one flat list, so page breaks cannot be told from the result;
    // items other than texts are left out.
    QStringList out;
    for (const auto &p : r.pages)
        for (const auto &it : p.items)
            if (it.kind == report::PageItem::Text) out << it.text;
    return out;
}

// Writes (replaces) a text file.
inline void WriteText(const QString &path, const QString &text) {
    QFile f(path);
    // A failed ASSERT leaves just this function, and the caller goes on. It also requires the
    // function to return void. The file is flushed and closed when `f` goes out of scope.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

class PrintFixture : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        // documents below a private home
        home = dataHome + QStringLiteral("/home");
        QDir().mkpath(home);
        // Set before Start() and before the window is created, so that a path they take from HOME
        // lies inside the test's own folder.
        qputenv("HOME", home.toLocal8Bit());
        const RegKey k = RegKey::Sub(QStringLiteral("Manager"));
        // Settings saved by an earlier test, such as the last PDF name, would otherwise change how
        // this one prints.
        for (const QString &n : k.ValueNames()) k.DeleteValue(n);
        ASSERT_TRUE(Start());
        // The window is given a reference to this module, so the module is created first and
        // released last.
        dm = std::make_unique<manager::TDM_stampe>(*dataB);
        form = std::make_unique<manager::TFormStampe>(*dataB, *dm);
        out = dataHome + QStringLiteral("/out");
        QDir().mkpath(out);
        report::SetPreviewHandler(nullptr);
        manager::SetGestoreModale(nullptr);
    }
    void TearDown() override {
        form.reset();
        dm.reset();
        // Handlers set by a test may hold a pointer to the fixture or to its locals; they must be
        // gone before those are destroyed.
        report::SetPreviewHandler(nullptr);
        manager::SetGestoreModale(nullptr);
        answerDialogsFromLog();
        // The map from printers to files that Printer() writes is emptied here, so no later test
        // prints into this one's files.
        const RegKey map = RegKey::Sub(QStringLiteral("Manager/StampantiFile"));
        for (const QString &n : map.ValueNames()) map.DeleteValue(n);
        DbFixture::TearDown();
    }

    // Callers append a file name directly, so the path is expected to end with a separator.
    QString Docs() const { return dataB->percorsoDocumenti(); }

    void Exec(const QString &sql, const db::Params &p = {}) { S().Execute(sql, p); }

    // A printer of the meeting, mapped to a PDF file; `progAuto` 0 = not automatic.
    QString Printer(const QString &nome, int copie, int progAuto, bool inUso = true) {
        // The system name is "sys_" plus the shown name, and the same key must stand in the
        // settings and in the table. Printer "A" becomes "sys_A" and prints to A.pdf in the output
        // folder, whose path is returned.
        const QString file = out + QLatin1Char('/') + nome + QStringLiteral(".pdf");
        RegKey::Sub(QStringLiteral("Manager/StampantiFile")).WriteString(QStringLiteral("sys_") + nome, file);
        Exec(QStringLiteral("INSERT INTO stampanti (stampante, nome, inUso, copieAuto, progAuto) VALUES (:s, :n, :u, :c, :p)"),
             {{"s", QStringLiteral("sys_") + nome}, {"n", nome}, {"u", inUso}, {"c", copie}, {"p", progAuto}});
        return file;
    }

    void Driver(int idx, const QString &cognome, const QString &nome, int cat = 1) {
        Exec(QStringLiteral("INSERT INTO nomi (idx, cognome, nome, cat, pres, naz) VALUES (:i, :c, :n, :k, 1, 'ITA')"),
             {{"i", idx}, {"c", cognome}, {"n", nome}, {"k", cat}});
    }

    // A result row of slot `pilota` and its laps (seconds).
    void Result(const char *tabGara, const char *tabGiri, int batteria, int prova, int finale, int pilota, int nomeid,
                const QList<double> &giri, int typStart = 0) {
        // Total and best lap are derived from the list: {31, 31, 29.5, 31} gives a total of 122.5
        // s and a best lap of 29.5 s, number 3. The strict comparison keeps the first of two equal
        // laps. An empty list stores a row of zeros without laps.
        double tot = 0, best = 0;
        int nBest = 0;
        for (int i = 0; i < giri.size(); ++i) {
            tot += giri[i];
            if (best == 0 || giri[i] < best) {
                best = giri[i];
                nBest = i + 1;
            }
            // Times are stored as fractions of a day, hence 86400. Laps count from 1, and
            // idxPilota receives the driver's id, not his slot.
            Exec(QStringLiteral("INSERT INTO %1 (batteria, prova, finale, nGiro, idxPilota, tempo, tipo) VALUES (:b, :p, :f, :g, :i, :t, 0)")
                     .arg(QLatin1String(tabGiri)),
                 {{"b", batteria}, {"p", prova}, {"f", finale}, {"g", i + 1}, {"i", nomeid}, {"t", giri[i] / 86400.0}});
        }
        // The place is stored as 0, so a test can tell whether a print has calculated and written
        // it.
        Exec(QStringLiteral("INSERT INTO %1 (batteria, prova, finale, pilota, nomeid, giri, giriCC, posiz, tTotale, tTotaleCC, tMeglio, nMeglio, typStart) "
                            "VALUES (:b, :p, :f, :s, :n, :g, :g, 0, :t, :t, :m, :nm, :ts)")
                 .arg(QLatin1String(tabGara)),
             {{"b", batteria}, {"p", prova}, {"f", finale}, {"s", pilota}, {"n", nomeid}, {"g", giri.size()},
              {"t", tot / 86400.0}, {"m", best / 86400.0}, {"nm", nBest}, {"ts", typStart}});
    }

    // Category 1 "Buggy", heat 1 "Batteria 1", run 2: slot 0 Rossi (3 laps of 30 s), slot 1
    // Bianchi (4 laps of 31 s, best lap 3 of 29.5 s), slot 2 Verdi (2 laps), slot 4 Neri (4 laps
    // of 30.4 s).
    void Meeting() {
        Exec(QStringLiteral("INSERT INTO cat (num, descriz, ordProg) VALUES (1, 'Buggy', 1)"));
        Exec(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale) VALUES (1, 'Batteria 1', 0, 1, 0)"));
        Driver(11, QStringLiteral("Rossi"), QStringLiteral("Mario"));
        Driver(12, QStringLiteral("Bianchi"), QStringLiteral("Luca"));
        Driver(13, QStringLiteral("Verdi"), QStringLiteral("Anna"));
        Driver(14, QStringLiteral("Neri"), QStringLiteral("Paolo"));
        Result("gara", "giri", 1, 2, 0, 0, 11, {30, 30, 30});
        Result("gara", "giri", 1, 2, 0, 1, 12, {31, 31, 29.5, 31});
        Result("gara", "giri", 1, 2, 0, 2, 13, {40, 41});
        // Slot 3 stays free, so slots and places cannot be confused. By laps and time Neri (121.6
        // s) is ahead of Bianchi (122.5 s), then come Rossi with three laps and Verdi with two.
        Result("gara", "giri", 1, 2, 0, 4, 14, {30.4, 30.4, 30.4, 30.4});
    }

    // Category 1 "Buggy" ranked by method 2 over three runs: 45 drivers "Pilota01" to "Pilota45",
    // each with his three per-run rows; the printing window holds the ranking's key. Three
    // pages and more.
    void LongRanking() {
        Exec(QStringLiteral("INSERT INTO cat (num, descriz, ordProg) VALUES (1, 'Buggy', 1)"));
        for (int i = 1; i <= 45; ++i) {
            Driver(100 + i, QStringLiteral("Pilota%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Nome"));
            Exec(QStringLiteral("INSERT INTO classif (categ, finale, prove, valide, giricons, tipo, nomeid, posiz, punti, giri, tempo, flDNS, note) "
                                "VALUES (1, 0, 3, 2, 0, 2, :n, :pos, :pt, 12, :tm, 0, '')"),
                 {{"n", 100 + i}, {"pos", i}, {"pt", 200 - i}, {"tm", (300.0 + i) / 86400}});
            // Must be read before the per-run rows are inserted, because each of those inserts
            // changes the last id.
            const int idx = static_cast<int>(S().LastInsertId());
            for (int prova = 1; prova <= 3; ++prova)
                Exec(QStringLiteral("INSERT INTO classProva (idClass, nomeid, prova, punti, giri, tempo, flCorr) VALUES (:i, :n, :p, 30, 12, :t, 0)"),
                     {{"i", idx}, {"n", 100 + i}, {"p", prova}, {"t", (100.0 + prova) / 86400}});
        }
        // These values have to equal the columns stored above (categ 1, finale 0, prove 3, valide
        // 2, giricons 0, tipo 2), since the window finds the ranking by them.
        form->classCategoria = QStringLiteral("Buggy");
        form->classIdCateg = 1;
        form->classFinale = 0;
        form->classProve = 3;
        form->classSoloProva = false;
        form->classValide = 2;
        form->classGiriCons = 0;
        form->classTipoBatt = 2;
    }

    QString Text(const QString &pdf) { return pdfText(pdf); }

    // Places of a run, slot -> posiz.
    QMap<int, int> Places(const char *tab, int batteria, int prova, int finale) {
        // A slot without a row is absent from the map; reading it with [] gives 0, the same as a
        // place not yet calculated.
        QMap<int, int> m;
        const db::Result r = S().Execute(QStringLiteral("SELECT pilota, posiz FROM %1 WHERE batteria = :b AND prova = :p AND finale = :f")
                                             .arg(QLatin1String(tab)),
                                         {{"b", batteria}, {"p", prova}, {"f", finale}});
        for (const auto &row : r.rows) m[row.value(0).toInt()] = row.value(1).toInt();
        return m;
    }

    // The other options keep their defaults. The name is taken relative to the output folder.
    manager::TFormStampe::TPrintOptions Pdf(const QString &name) {
        manager::TFormStampe::TPrintOptions o;
        o.pdf = true;
        o.filePDF = out + QLatin1Char('/') + name;
        return o;
    }

    QString home;
    QString out;
    std::unique_ptr<manager::TDM_stampe> dm;
    std::unique_ptr<manager::TFormStampe> form;
};

}  // namespace corvane::test
