// Handling of one decoder passing in the race core (slot lookup, lap recording, ordering and
// gaps of 20 slots, no database), against a plain copy of the 20 slots measured in the same run.
#include "bench/RatioReporter.h"
#include "platform/Clock.h"
#include "timing/race/RaceCore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace corvane;

namespace {

// Feeds synthetic decoder passings to the race core and compares the mean cost of one with that of
// copying all the slots. The race state advances with each passing, so it is reloaded after 2000
// of them (100 laps for 20 slots) to keep the lap data bounded. The copy cost is measured first,
// inside the same benchmark, and the ratio is published as a counter.
constexpr int kGiriPerGara = 100;  // laps per slot before the race is loaded again

// The core is built from gara, impo and clock, so these are declared before it.
struct Banco {
    s_gara gara;
    s_impo impo;
    TestClock clock{1000};
    RaceCore core{gara, impo, clock};
    int64_t ms = 0;
    int passaggi = 0;

    Banco() {
        impo.tipoTransponder = 4;
        impo.sndLap = 1;
        Carica();
    }

    void Carica() {
        core.AzzeraDatiGara();
        for (int s = 0; s < kSlotPiloti; ++s) {
            s_piloti &p = gara.piloti[s];
            p.nomeid = 100 + s;
            p.nome = QStringLiteral("Pilota %1").arg(s);
            // the number sits in the last entry, so the lookup walks every entry before it
            p.transp[kTranspPilota - 1] = 1000 + s;
        }
        // Times are in days: ten days here against at most 2000 x 1.5 s = 50 minutes of passings,
        // and a 6 s minimum against laps of 30 s.
        gara.tempoGara = 10.0;
        gara.tempoMinimo = 6.0 / 86400.0;
        core.AvviaStatoGara(0);
        ms = 0;
        passaggi = 0;
    }

    void Passa() {
        ms += 1500;  // every slot laps in 30 s
        TDatiPassaggio d;
        d.modo = 1;
        // Slots pass in turn: passing 0 is slot 0 at 1500 ms, and passing 20 is slot 0 again at
        // 31500 ms.
        d.numero = 1000 + passaggi % kSlotPiloti;
        d.ore = static_cast<uint16_t>(ms / 3600000);
        d.minuti = static_cast<uint16_t>(ms / 60000 % 60);
        d.secondi = static_cast<uint16_t>(ms / 1000 % 60);
        d.millesimi = static_cast<uint16_t>(ms % 1000);
        d.hits = 10;
        d.forza = 90;
        core.MsgDecoder(kDecPassaggio, &d);
        ++passaggi;
    }
};

double NsPerCopia() {
    auto banco = std::make_unique<Banco>();
    auto copia = std::make_unique<std::array<s_piloti, kSlotPiloti>>();
    constexpr int n = 20000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        *copia = banco->gara.piloti;
        benchmark::DoNotOptimize(copia->data());
        // Makes the compiler treat the copied memory as observed, so no copy can be dropped.
        benchmark::ClobberMemory();
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
}

// Reports the copy as a benchmark of its own; the ratio uses NsPerCopia instead.
void BM_CopiaSlot(benchmark::State &state) {
    auto banco = std::make_unique<Banco>();
    auto copia = std::make_unique<std::array<s_piloti, kSlotPiloti>>();
    for (auto _ : state) {
        *copia = banco->gara.piloti;
        benchmark::DoNotOptimize(copia->data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopiaSlot);

void BM_Passaggio(benchmark::State &state) {
    const double base = NsPerCopia();
    auto banco = std::make_unique<Banco>();
    double nsPassaggi = 0;
    int64_t conta = 0;
    for (auto _ : state) {
        if (banco->passaggi >= kGiriPerGara * kSlotPiloti) {
            state.PauseTiming();
            banco->Carica();
            state.ResumeTiming();
        }
        // Separate clock readings keep the reload out of the ratio as well as out of the
        // framework's time.
        const auto t0 = std::chrono::steady_clock::now();
        banco->Passa();
        const auto t1 = std::chrono::steady_clock::now();
        nsPassaggi += std::chrono::duration<double, std::nano>(t1 - t0).count();
        ++conta;
        benchmark::DoNotOptimize(banco->gara.piloti[0].posiz);
    }
    if (conta > 0 && base > 0) {
        state.counters["ns_copia_20_slot"] = base;
        state.counters["rapporto_su_copia"] = (nsPassaggi / conta) / base;
    }
}
BENCHMARK(BM_Passaggio);

}  // namespace

int main(int argc, char **argv) { return RunBenchmarks(argc, argv); }
