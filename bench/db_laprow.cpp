// Per-lap cost of the lap row as the race rows write it (TDM_gara::ScriviGiro: one
// committed insert into giri on the race database file), and of a whole passing through
// the race core with its lap row, each reported as a ratio against a plain insert of the
// same row into an in-memory database measured first in the same run.
#include "bench/BancoRighe.h"
#include "bench/RatioReporter.h"
#include "manager/core/db/DataB.h"
#include "platform/db/LocalSession.h"
#include "timing/race/DMGara.h"
#include "timing/race/DataB.h"
#include "timing/race/RaceCore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace corvane;

namespace {

double g_baseNs = 0;  // ns per insert of the in-memory baseline

const QString kGiri = QStringLiteral(
    "CREATE TABLE giri (batteria INTEGER, prova INTEGER, finale SMALLINT, nGiro INTEGER, idxPilota INTEGER, "
    "tempo REAL, tipo SMALLINT, hits SMALLINT, strength SMALLINT, trVolt FLOAT, trTemp FLOAT, trCarId SMALLINT)");
const QString kIns = QStringLiteral(
    "INSERT INTO giri (batteria, prova, finale, nGiro, idxPilota, tempo, tipo, hits, strength, trVolt, trTemp, trCarId) "
    "VALUES (:Pbatteria, :Pprova, :Pfinale, :PnGiro, :PidxPilota, :Ptempo, :Ptipo, :Phits, :Pstrength, :PtrVolt, "
    ":PtrTemp, :PtrCarId)");

void Rapporto(benchmark::State &state, std::chrono::nanoseconds totale) {
    const double ns = static_cast<double>(totale.count()) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["ns_per_lap"] = ns;
    if (g_baseNs > 0) state.counters["vs_memory_insert"] = ns / g_baseNs;
}

// A race database file with the management program's schema, and a timing module on it.
struct Database : bench::BancoRighe {
    explicit Database(db::Synchronous sync) : BancoRighe(false, Opzioni(sync)) {}
    static db::LocalOptions Opzioni(db::Synchronous sync) {
        db::LocalOptions o;
        o.synchronous = sync;
        return o;
    }
};

void BM_InsertMemoria(benchmark::State &state) {
    db::LocalSession s;
    db::LocalOptions o;
    o.wal = false;
    s.Open(QStringLiteral(":memory:"), o);
    s.Execute(kGiri);
    int n = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ++n;
        s.Execute(kIns, {{QStringLiteral("Pbatteria"), 1}, {QStringLiteral("Pprova"), 1}, {QStringLiteral("Pfinale"), 0},
                         {QStringLiteral("PnGiro"), n}, {QStringLiteral("PidxPilota"), 7},
                         {QStringLiteral("Ptempo"), 0.0003}, {QStringLiteral("Ptipo"), 0}, {QStringLiteral("Phits"), 5},
                         {QStringLiteral("Pstrength"), 90}, {QStringLiteral("PtrVolt"), -1.0},
                         {QStringLiteral("PtrTemp"), -1.0}, {QStringLiteral("PtrCarId"), 0}});
    }
    const auto totale = std::chrono::steady_clock::now() - t0;
    g_baseNs = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(totale).count()) /
               static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["ns_per_lap"] = g_baseNs;
}

void ScriviGiri(benchmark::State &state, db::Synchronous sync) {
    Database d(sync);
    int n = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ++n;
        d.righe->ScriviGiro(1, 1, 0, n, 7, 0.0003, 0, 5, 90, -1.0f, -1.0f, 0);
    }
    Rapporto(state, std::chrono::steady_clock::now() - t0);
    if (!d.righe->UltimoErrore().isEmpty()) state.SkipWithError(d.righe->UltimoErrore().toStdString().c_str());
}

void BM_ScriviGiroFull(benchmark::State &state) { ScriviGiri(state, db::Synchronous::Full); }
void BM_ScriviGiroNormal(benchmark::State &state) { ScriviGiri(state, db::Synchronous::Normal); }

// A passing recorded by the race core: lap, ordering and gaps of 20 slots, and its lap row.
void BM_PassaggioConRiga(benchmark::State &state) {
    Database d(db::Synchronous::Full);
    s_gara gara;
    s_impo impo;
    TestClock clock(1000);
    RaceCore core(gara, impo, clock);
    core.ImpostaRighe(d.righe.get());
    gara.batteria = gara.manche = 1;
    gara.tempoGara = 100.0;
    for (int s = 0; s < kSlotPiloti; ++s) gara.piloti[static_cast<size_t>(s)].nomeid = 100 + s;
    core.AvviaStatoGara(1);
    int64_t n = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const int slot = static_cast<int>(n % kSlotPiloti);
        const int64_t ms = (n / kSlotPiloti + 1) * 30000 + slot * 100;
        ++n;
        benchmark::DoNotOptimize(core.RegistraPassaggio(
            slot, static_cast<uint16_t>(ms / 3600000), static_cast<uint16_t>(ms / 60000 % 60),
            static_cast<uint16_t>(ms / 1000 % 60), static_cast<uint16_t>(ms % 1000), false, static_cast<int32_t>(n)));
    }
    Rapporto(state, std::chrono::steady_clock::now() - t0);
}

}  // namespace

BENCHMARK(BM_InsertMemoria);
BENCHMARK(BM_ScriviGiroFull);
BENCHMARK(BM_ScriviGiroNormal);
BENCHMARK(BM_PassaggioConRiga);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
