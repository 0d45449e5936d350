// Cost of the journal of the race rows on the race window's thread: a lap row written
// through the journal (durable on this computer, delivered by the writer thread) against
// the same row committed straight on a local race database; a whole passing through the
// race core with its lap rows, with either; and the time from a decoder passing to its lap
// text queued for the displays, which comes after the lap's rows are durable: in the
// journal's file, or committed straight on the local race database. The ratios are printed
// at the end of the run; the journal is meant to stay within 2x of the straight write.
#include "bench/BancoRighe.h"
#include "bench/RatioReporter.h"
#include "manager/core/db/DataB.h"
#include "platform/Clock.h"
#include "platform/db/LocalSession.h"
#include "timing/race/DMGara.h"
#include "timing/race/DataB.h"
#include "timing/race/RaceCore.h"
#include "timing/race/RaceJournal.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace corvane;

namespace {

// The race rows, straight or through a journal.
struct Banco : bench::BancoRighe {
    explicit Banco(bool giornale) : BancoRighe(giornale) {}
    // What the writer still has to deliver is not part of the window's cost; it is waited for.
    void Fine(benchmark::State &state) {
        if (righe->Giornale() && !righe->Giornale()->AttendiVuoto(120000)) state.SkipWithError("journal not delivered");
        if (!righe->UltimoErrore().isEmpty()) state.SkipWithError(righe->UltimoErrore().toStdString().c_str());
    }
};

void ScriviGiri(benchmark::State &state, bool giornale) {
    Banco b(giornale);
    int n = 0;
    for (auto _ : state) {
        ++n;
        b.righe->ScriviGiro(1, 1, 0, n, 7, 0.0003, 0, 5, 90, -1.0f, -1.0f, 0);
    }
    b.Fine(state);  // after the timed loop
}

void BM_GiroDiretto(benchmark::State &state) { ScriviGiri(state, false); }
void BM_GiroGiornale(benchmark::State &state) { ScriviGiri(state, true); }

// A running race of 20 slots (driver 100 + s, transponder 1000 + s) on the race rows of a
// bench, its n-th passing at a time that counts a lap.
struct Corsa {
    Banco b;
    s_gara gara;
    s_impo impo;
    TestClock clock{1000};
    RaceCore core{gara, impo, clock};
    int64_t n = 0;

    explicit Corsa(bool giornale) : b(giornale) {
        impo.tipoTransponder = 4;
        core.ImpostaRighe(b.righe.get());
        gara.batteria = gara.manche = 1;
        gara.tempoGara = 100.0;
        for (int s = 0; s < kSlotPiloti; ++s) {
            gara.piloti[static_cast<size_t>(s)].nomeid = 100 + s;
            gara.piloti[static_cast<size_t>(s)].transp[0] = 1000 + s;
        }
        gara.battCaricata = true;
        core.AvviaStatoGara(1);
    }
    // The next passing: its slot and time parts.
    TDatiPassaggio Prossimo() {
        const int slot = static_cast<int>(n % kSlotPiloti);
        const int64_t ms = (n / kSlotPiloti + 1) * 30000 + slot * 100;
        ++n;
        TDatiPassaggio d;
        d.modo = 1;
        d.numero = 1000 + slot;
        d.ore = static_cast<uint16_t>(ms / 3600000);
        d.minuti = static_cast<uint16_t>(ms / 60000 % 60);
        d.secondi = static_cast<uint16_t>(ms / 1000 % 60);
        d.millesimi = static_cast<uint16_t>(ms % 1000);
        d.nPassaggio = static_cast<int32_t>(n);
        return d;
    }
};

// A passing recorded by the race core with its lap row.
void Passaggi(benchmark::State &state, bool giornale) {
    Corsa c(giornale);
    for (auto _ : state) {
        const TDatiPassaggio d = c.Prossimo();
        benchmark::DoNotOptimize(
            c.core.RegistraPassaggio(d.numero - 1000, d.ore, d.minuti, d.secondi, d.millesimi, false, d.nPassaggio));
    }
    c.b.Fine(state);  // after the timed loop
}

void BM_PassaggioDiretto(benchmark::State &state) { Passaggi(state, false); }
void BM_PassaggioGiornale(benchmark::State &state) { Passaggi(state, true); }

// The lap text of a passing queued for the displays: the time it was queued.
class StreamOrario : public IRaceStream {
public:
    void InviaNuovoGiro() override { quando = std::chrono::steady_clock::now(); }
    std::chrono::steady_clock::time_point quando;
};

// A decoder passing handled by the race core, timed from its arrival to its lap text queued
// for the displays (manual time), which waits for the lap's row to be durable.
void Display(benchmark::State &state, bool giornale) {
    Corsa c(giornale);
    StreamOrario stream;
    c.core.ImpostaStream(&stream);
    for (auto _ : state) {
        const TDatiPassaggio d = c.Prossimo();
        const auto inizio = std::chrono::steady_clock::now();
        stream.quando = {};
        c.core.MsgDecoder(kDecPassaggio, &d);
        if (stream.quando == std::chrono::steady_clock::time_point{}) {
            state.SkipWithError("no lap text for the displays");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(stream.quando - inizio).count());
    }
    c.b.Fine(state);  // after the timed loop
}

void BM_DisplayDiretto(benchmark::State &state) { Display(state, false); }
void BM_DisplayGiornale(benchmark::State &state) { Display(state, true); }

}  // namespace

BENCHMARK(BM_GiroDiretto)->UseRealTime();
BENCHMARK(BM_GiroGiornale)->UseRealTime();
BENCHMARK(BM_PassaggioDiretto)->UseRealTime();
BENCHMARK(BM_PassaggioGiornale)->UseRealTime();
BENCHMARK(BM_DisplayDiretto)->UseManualTime()->Iterations(3000);
BENCHMARK(BM_DisplayGiornale)->UseManualTime()->Iterations(3000);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv, [](const RatioReporter &r) {
        double t = 0, base = 0;
        if (r.Pair("BM_GiroGiornale/real_time", "BM_GiroDiretto/real_time", t, base))
            std::printf("lap row through the journal / straight on the local database: %.2f (%.0f us / %.0f us; at most 2)\n",
                        t / base, t * 1e6, base * 1e6);
        if (r.Pair("BM_PassaggioGiornale/real_time", "BM_PassaggioDiretto/real_time", t, base))
            std::printf("passing with its lap rows, journal / straight: %.2f (%.0f us / %.0f us)\n", t / base, t * 1e6,
                        base * 1e6);
        if (r.Pair("BM_DisplayGiornale/iterations:3000/manual_time", "BM_DisplayDiretto/iterations:3000/manual_time", t, base))
            std::printf("passing to lap text queued for the displays, lap row durable first, journal / straight on "
                        "the local database: %.2f (%.1f us / %.1f us)\n",
                        t / base, t * 1e6, base * 1e6);
    });
}
