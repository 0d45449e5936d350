// The management program's automatic backup at the end of a run (19 tables) on a meeting of
// 300 drivers and 100 000 laps, against SQLite's online backup of the same database file,
// measured in the same run. Target: at most 5 times.
#include "bench/RatioReporter.h"
#include "manager/core/db/DataB.h"
#include "manager/core/dbtools/DatiBackup.h"
#include "platform/db/LocalSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>

using namespace corvane;
using namespace corvane::manager;

namespace {

QTemporaryDir &Cartella() {
    static QTemporaryDir dir;
    return dir;
}

// The one database file that both benchmarks back up.
QString FileDb() { return Cartella().filePath(QStringLiteral("Corvane5.db")); }

// Filled by the first call of Riunione() and released by main().
std::unique_ptr<TDataB> dataB;

// The meeting: every table, 300 drivers in 30 heats, 100 000 laps.
TDataB &Riunione() {
    // The meeting is built once; later calls return it as it stands. Both benchmarks call this
    // before their timed loop, so building it is not measured.
    if (dataB) return *dataB;
    dataB = std::make_unique<TDataB>();
    auto s = std::make_unique<db::LocalSession>();
    s->Open(FileDb());
    dataB->ImpostaSessione(std::move(s));
    dataB->dirDatabase = Cartella().path() + QLatin1Char('/');
    dataB->CreaTabelle();
    db::Session &d = dataB->DBDatabase1();
    // One transaction holds all the inserts. Without it each of the 100 000 laps would be
    // committed on its own, and the set-up would take far longer.
    db::Transaction tr(d);
    d.Execute(QStringLiteral("INSERT INTO cat (descriz, ordProg) VALUES ('Buggy', 1)"));
    for (int b = 1; b <= 30; ++b)
        d.Execute(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat) VALUES (:n, :d, 0, 1)"),
                  {{QStringLiteral("n"), b}, {QStringLiteral("d"), QStringLiteral("Batteria %1").arg(b)}});
    for (int p = 1; p <= 300; ++p) {
        d.Execute(QStringLiteral("INSERT INTO nomi (cognome, nome, cat, transp, pres) VALUES (:c, 'Mario', 1, :t, 1)"),
                  {{QStringLiteral("c"), QStringLiteral("Pilota %1").arg(p)}, {QStringLiteral("t"), 1000 + p}});
        // Ten drivers go to each heat: driver 25 gets heat 24 / 10 + 1 = 3 and number 24 % 10 + 1
        // = 5.
        d.Execute(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:b, 0, :n, :i)"),
                  {{QStringLiteral("b"), (p - 1) / 10 + 1}, {QStringLiteral("n"), (p - 1) % 10 + 1}, {QStringLiteral("i"), p}});
    }
    // The laps go round the 300 drivers: g = 650 is lap 650 / 300 + 1 = 3 of driver 51. Times are
    // fractions of a day, 30 000 ms over 86 400 000, and each row adds 1e-9 day (0.0864 ms), so
    // the last lap lasts about 38.6 s.
    for (int g = 0; g < 100000; ++g)
        d.Execute(QStringLiteral("INSERT INTO giri (batteria, prova, finale, idxPilota, nGiro, tempo) "
                                 "VALUES (:b, :r, 0, :i, :g, :t)"),
                  {{QStringLiteral("b"), g % 30 + 1},
                   {QStringLiteral("r"), g % 4 + 1},
                   {QStringLiteral("i"), g % 300 + 1},
                   {QStringLiteral("g"), g / 300 + 1},
                   {QStringLiteral("t"), 30000.0 / 86400000.0 + g * 1e-9}});
    // The rows must be committed before the online backup, which reads the file through a
    // connection of its own and would not see them otherwise.
    tr.Commit();
    return *dataB;
}

void BM_BackupOnline(benchmark::State &state) {
    Riunione();
    const QByteArray dest = Cartella().filePath(QStringLiteral("online.db")).toUtf8();
    for (auto _ : state) {
        sqlite3 *in = nullptr, *out = nullptr;
        sqlite3_open_v2(FileDb().toUtf8().constData(), &in, SQLITE_OPEN_READONLY, nullptr);
        // The previous copy is removed so that each iteration fills a new file. Opening, removing
        // and closing are all part of the measured time.
        QFile::remove(QString::fromUtf8(dest));
        sqlite3_open(dest.constData(), &out);
        sqlite3_backup *b = sqlite3_backup_init(out, "main", in, "main");
        // A step of -1 copies all the remaining pages in one call, and only SQLITE_DONE means the
        // copy is complete. The null test comes first because sqlite3_backup_init returns null on
        // failure.
        if (!b || sqlite3_backup_step(b, -1) != SQLITE_DONE) state.SkipWithError("online backup");
        // The backup is finished before its connections are closed: sqlite3_close refuses, with
        // SQLITE_BUSY, a connection that still has an unfinished backup.
        sqlite3_backup_finish(b);
        sqlite3_close(out);
        sqlite3_close(in);
    }
}
BENCHMARK(BM_BackupOnline)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BackupAutomatico(benchmark::State &state) {
    // This reference hides the namespace's pointer of the same name.
    TDataB &dataB = Riunione();
    GestioneBackup g(dataB);
    TDatiMainBatt gara;
    gara.num = 1;
    gara.prova = 2;
    // An empty result counts as a failed backup. The same heat and run are saved each time, with
    // the current time.
    for (auto _ : state)
        if (g.BackupAutomatico(gara, Now()).isEmpty()) state.SkipWithError("automatic backup");
}
// The iteration count is part of the names that main() looks up, "/iterations:5" here and on the
// baseline.
BENCHMARK(BM_BackupAutomatico)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rc = RunBenchmarks(argc, argv, [](const RatioReporter &r) {
        double aut, base;
        if (r.Pair("BM_BackupAutomatico/iterations:5", "BM_BackupOnline/iterations:5", aut, base))
            std::printf("automatic backup of 100 000 laps: %.1f ms, %.1f times SQLite's online backup (target: at most 5)\n",
                        aut * 1e3, aut / base);
    });
    // Released while the application object still exists; left to static destruction, the module
    // and its session would outlive it.
    dataB.reset();
    return rc;
}
