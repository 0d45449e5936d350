// Insert-and-commit of one lap row (`giri`) on the race database file at synchronous FULL
// and NORMAL (WAL journal), against a plain insert into an in-memory database measured in
// the same run. The database file lives in the current folder (or CORVANE_BENCH_DIR): run
// it on the disk the race office uses.
#include "bench/RatioReporter.h"
#include "platform/db/LocalSession.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace corvane::db;

namespace {

const QString kGiri = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS giri (batteria INTEGER, prova INTEGER, finale SMALLINT, nGiro INTEGER, idxPilota INTEGER, "
    "tempo REAL, tipo SMALLINT, hits SMALLINT, strength SMALLINT, trVolt FLOAT, trTemp FLOAT, trCarId SMALLINT)");
// The named parameters must match the keys that Lap() sets; the columns with a literal 0 are the
// same in each row.
const QString kInsert = QStringLiteral(
    "INSERT INTO giri (batteria, prova, finale, nGiro, idxPilota, tempo, tipo, hits, strength, trVolt, trTemp, trCarId) "
    "VALUES (:Pbatteria, :Pprova, :Pfinale, :PnGiro, :PidxPilota, :Ptempo, 0, :Phits, :Pstrength, 0, 0, 0)");

// Only the lap number and the time depend on n: lap 1 has 0.0002501 and lap 2 has 0.0002502. The
// rows therefore stay nearly equal in size.
Params Lap(int n) {
    return {{"Pbatteria", 1}, {"Pprova", 1}, {"Pfinale", 0}, {"PnGiro", n}, {"PidxPilota", 7},
            {"Ptempo", 0.00025 + n * 1e-7}, {"Phits", 12}, {"Pstrength", 80}};
}

QString BenchFile() {
    QString dir = QString::fromLocal8Bit(qgetenv("CORVANE_BENCH_DIR"));
    if (dir.isEmpty()) dir = QDir::currentPath();
    const QString f = dir + QStringLiteral("/bench_db_commit.db");
    // SQLite's -wal and -shm companions go with the database, so a run starts from an empty table
    // even if an earlier one was interrupted.
    for (const char *sfx : {"", "-wal", "-shm"}) QFile::remove(f + QLatin1String(sfx));
    return f;
}

// The baseline has no disk, no WAL and no syncing, which leaves the cost of the statement itself.
// The session is opened and the table created before the timing.
void BM_InsertMemory(benchmark::State &state) {
    LocalSession s;
    LocalOptions o;
    o.wal = false;
    o.synchronous = Synchronous::Off;
    s.Open(QStringLiteral(":memory:"), o);
    s.Execute(kGiri);
    int n = 0;
    for (auto _ : state) s.Execute(kInsert, Lap(++n));
}

void InsertCommit(benchmark::State &state, Synchronous sync) {
    const QString file = BenchFile();
    {
        // The inner scope closes the session before the files are removed below. Windows refuses
        // to delete a file that is still open, and SQLite needs its companions until the
        // connection closes.
        LocalSession s;
        LocalOptions o;
        o.synchronous = sync;
        s.Open(file, o);
        s.Execute(kGiri);
        int n = 0;
        for (auto _ : state) {
            // Each lap has its own transaction, so each iteration pays for a full commit. In WAL
            // mode FULL syncs the journal at each commit, while NORMAL leaves the syncing to the
            // checkpoints.
            s.Begin();
            s.Execute(kInsert, Lap(++n));
            s.Commit();
        }
    }
    for (const char *sfx : {"", "-wal", "-shm"}) QFile::remove(file + QLatin1String(sfx));
}

// The two variants differ only in the synchronous setting, so the gap between them is the price of
// syncing at each commit.
void BM_InsertCommitFull(benchmark::State &state) { InsertCommit(state, Synchronous::Full); }
void BM_InsertCommitNormal(benchmark::State &state) { InsertCommit(state, Synchronous::Normal); }

BENCHMARK(BM_InsertMemory);
BENCHMARK(BM_InsertCommitFull);
BENCHMARK(BM_InsertCommitNormal);


}  // namespace

int main(int argc, char **argv) {
    return RunBenchmarks(argc, argv, [](const RatioReporter &r) {
        const std::string base = "BM_InsertMemory";
        // Each measured benchmark except the baseline gets a line. If a filter left the baseline
        // out, Pair() returns false and nothing is printed.
        for (const auto &[name, t] : r.perIter) {
            double tn, tb;
            if (name != base && r.Pair(name, base, tn, tb))
                std::printf("%s: %.3f ms per committed lap, %.1f times the in-memory insert\n", name.c_str(), tn * 1e3,
                            tn / tb);
        }
    });
}
