// A stored heat ranking of 500 drivers with 9 per-run rows each printed into a PDF through
// the printing window and its shipped template, against reading the same rows and drawing the
// same lines straight with QPainter on QPdfWriter, measured in the same run. Target: at most 2.
#include "bench/RatioReporter.h"
#include "manager/core/db/DataB.h"
#include "manager/printing/DMStampe.h"
#include "manager/printing/FormStampe.h"
#include "manager/core/db/Helper.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace corvane;
using namespace corvane::manager;

namespace {

// Fills a temporary race database with one ranking, then times two ways of turning it into a PDF:
// direct queries with QPainter calls, and the printing window. Both benchmarks share one lazily
// built environment, so whichever runs first pays for the setup outside its timed loop. If the
// database could not be created, the environment has no form and both benchmarks skip with an
// error. After the runs, main prints the ratio of the two times and releases the environment while
// the application object still exists.
constexpr int kPiloti = 500;
constexpr int kProve = 9;

// Members are destroyed in reverse order: the form goes before the data module and database it was
// built on, and the temporary directory goes last.
struct Ambiente {
    QTemporaryDir dir;
    std::unique_ptr<TDataB> dataB;
    std::unique_ptr<TDM_stampe> dm;
    std::unique_ptr<TFormStampe> form;

    Ambiente() {
        // The variables are set before DataBCreate, so paths derived from them fall inside the
        // temporary directory instead of the user's folders.
        qputenv("HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("run")).toLocal8Bit());
        QDir().mkpath(dir.filePath(QStringLiteral("run")));
        dataB = std::make_unique<TDataB>();
        // An early return leaves form null, which is the sign the benchmarks test before using the
        // environment.
        if (!dataB->DataBCreate()) return;
        db::Session &s = dataB->DBDatabase1();
        s.Execute(QStringLiteral("INSERT INTO cat (num, descriz, ordProg) VALUES (1, 'Buggy', 1)"));
        // One transaction covers all 5500 inserts (500 drivers, 500 ranking rows, 4500 run rows),
        // avoiding a commit for each.
        db::Transaction tr(s);
        for (int i = 1; i <= kPiloti; ++i) {
            s.Execute(QStringLiteral("INSERT INTO nomi (idx, cognome, nome, cat, pres) VALUES (:i, :c, :n, 1, 1)"),
                      {{"i", i}, {"c", QStringLiteral("Cognome%1").arg(i)}, {"n", QStringLiteral("Nome%1").arg(i)}});
            // Times are stored as fractions of a day: driver 1 gets 3001 s / 86400, about 0.0347.
            // Position rises with i while points fall, so the order has no ties.
            s.Execute(QStringLiteral("INSERT INTO classif (categ, finale, prove, valide, giricons, tipo, nomeid, posiz, punti, giri, tempo, flDNS, note) "
                                     "VALUES (1, 0, 9, 9, 0, 2, :i, :i, :p, 120, :t, 0, '')"),
                      {{"i", i}, {"p", 5000 - i}, {"t", (3000.0 + i) / 86400}});
            // Read before the run rows are inserted, because those inserts would change the last
            // id, and every run row must point to its ranking row.
            const qint64 idClass = s.LastInsertId();
            for (int p = 1; p <= kProve; ++p)
                s.Execute(QStringLiteral("INSERT INTO classProva (idClass, nomeid, prova, punti, giri, tempo, flCorr) VALUES (:c, :i, :p, 10, 13, :t, 0)"),
                          {{"c", idClass}, {"i", i}, {"p", p}, {"t", (330.0 + p) / 86400}});
        }
        tr.Commit();
        dm = std::make_unique<TDM_stampe>(*dataB);
        form = std::make_unique<TFormStampe>(*dataB, *dm);
        // These selections match the values inserted into classif above (categ 1, prove 9, valide
        // 9, tipo 2) and the WHERE clause of the direct version. Change them together, or the two
        // benchmarks no longer print the same rows.
        form->classIdCateg = 1;
        form->classProve = kProve;
        form->classValide = kProve;
        form->classTipoBatt = 2;
        form->classCategoria = QStringLiteral("Buggy");
    }
};

// Held in a global pointer rather than a function static so that main can destroy it at a chosen
// moment.
std::unique_ptr<Ambiente> g_env;
Ambiente &Env() {
    if (!g_env) g_env = std::make_unique<Ambiente>();
    return *g_env;
}

// Baseline: the same rows read and the same lines drawn straight on the PDF writer.
void BM_DirettoQPainter(benchmark::State &state) {
    Ambiente &a = Env();
    if (!a.form) {
        state.SkipWithError("no database");
        return;
    }
    const QString file = a.dir.filePath(QStringLiteral("diretto.pdf"));
    for (auto _ : state) {
        db::Session &s = a.dataB->DBDatabase1();
        const db::Result righe = s.Execute(QStringLiteral("SELECT C.*, N.* FROM classif C JOIN nomi N ON N.idx = C.nomeid "
                                                          "WHERE C.categ = 1 AND C.finale = 0 AND C.prove = 9 AND C.valide = 9 AND C.tipo = 2 ORDER BY C.posiz"));
        QPdfWriter w(file);
        w.setResolution(1200);
        w.setPageSize(QPageSize(QPageSize::A4));
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&w);
        // Dots per millimetre, about 47.2 at 1200 dpi. The layout below is in millimetres and is
        // scaled only when drawing.
        const double mm = w.logicalDpiY() / 25.4;
        QFont f(QStringLiteral("Arial"));
        f.setPointSizeF(9);
        QFont small = f;
        small.setPointSizeF(7);
        double y = 40;
        auto riga = [&](double h, const QFont &font, const QStringList &testi, const QList<double> &xs) {
            // Breaks the page before a row that would end below 281 mm. A driver takes 5 + 9 x 3.6
            // = 37.4 mm, so six fit from 40 to 264.4 mm; the seventh gets its main row and three
            // runs before the rest moves to the next page.
            if (y + h > 281) {
                w.newPage();
                y = 40;
            }
            p.setFont(font);
            for (int i = 0; i < testi.size(); ++i) p.drawText(QRectF(xs[i] * mm, y * mm, 60 * mm, h * mm), Qt::AlignLeft, testi[i]);
            y += h;
        };
        // Column positions are looked up once per query result, not again for each of the 500
        // rows.
        auto col = [&righe](const char *n) { return righe.ColumnIndex(QLatin1String(n)); };
        const int cIdx = col("idx"), cPos = col("posiz"), cCog = col("cognome"), cNom = col("nome"), cPun = col("punti"),
                  cGiri = col("giri"), cTempo = col("tempo"), cNomeid = col("nomeid");
        for (const auto &r : righe.rows) {
            riga(5, f, {r.value(cPos).toString(), r.value(cCog).toString() + QLatin1Char(' ') + r.value(cNom).toString(),
                        r.value(cPun).toString(), r.value(cGiri).toString(), FormattaTempoMs(true, r.value(cTempo).toDouble())},
                 {10, 25, 96, 115, 130});
            // Runs one query per driver, so the baseline's time includes 500 of these reads in
            // each iteration.
            const db::Result prove = s.Execute(QStringLiteral("SELECT * FROM classProva WHERE nomeid = :n AND idClass = :c ORDER BY prova"),
                                               {{"n", r.value(cNomeid)}, {"c", r.value(cIdx)}});
            for (const auto &pr : prove.rows)
                riga(3.6, small, {QStringLiteral("Manche %1").arg(pr.value(2).toInt()), pr.value(3).toString(), pr.value(4).toString(),
                                  FormattaTempoMs(true, pr.value(5).toDouble())},
                     {35, 96, 115, 130});
        }
        // Finishes the document inside the loop, so completing the PDF counts in the measured
        // time.
        p.end();
    }
}
// The fixed count becomes part of the reported name as "/iterations:3". The lookup in main uses
// that full name, so a new count must be changed there too.
BENCHMARK(BM_DirettoQPainter)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StampaClassBatt(benchmark::State &state) {
    Ambiente &a = Env();
    if (!a.form) {
        state.SkipWithError("no database");
        return;
    }
    TFormStampe::TPrintOptions o;
    o.pdf = true;
    o.filePDF = a.dir.filePath(QStringLiteral("classifica.pdf"));
    for (auto _ : state) a.form->StampaClassBatt(o);
    // The directory is new for this run, so an existing file must come from the calls above. This
    // checks only that a file exists, not its contents.
    if (!QFile::exists(o.filePDF)) state.SkipWithError("no PDF written");
}
BENCHMARK(BM_StampaClassBatt)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
    // Must be set before QApplication is constructed, which is when Qt picks its platform plugin;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rc = RunBenchmarks(argc, argv, [](const RatioReporter &r) {
        double rep, base;
        if (r.Pair("BM_StampaClassBatt/iterations:3", "BM_DirettoQPainter/iterations:3", rep, base))
            std::printf("Ranking of %d drivers x %d runs into a PDF: %.0f ms, %.2f times drawing it straight (target: at most 2)\n",
                        kPiloti, kProve, rep * 1e3, rep / base);
    });
    g_env.reset();  // the windows go before the application
    return rc;
}
