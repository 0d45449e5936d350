// Decoding a long recorded stream of binary decoder records, against a plain scan of the same
// bytes for the end byte 0x8F measured in the same run.
#include "bench/RatioReporter.h"
#include "timing/decoders/families/RecordP3.h"
#include "timing/decoders/families/SimulatoreP3.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

using namespace corvane;

namespace {

// Builds one recorded stream on first use and shares it unchanged with the decoder and the plain
// byte scan. Each benchmark iteration decodes the whole stream, then scans it, with a clock
// reading between the two. Only the decoding time is handed to the framework; both totals feed the
// decode_over_scan ratio. The records counter shows how many frames decoded without error.
const QByteArray &Flusso() {
    static const QByteArray flusso = [] {
        QByteArray f;
        for (uint32_t i = 0; i < 100000; ++i) {
            SimulatoreP3::Passaggio p;
            p.numero = i + 1;
            p.transponder = 1000000 + (i % 40) * 7919;
            // The ull factor forces 64-bit arithmetic: at i = 99999 the product is about 1.23e11,
            // too large for uint32_t.
            p.tempo = 3600000000ull + i * 1234567ull;  // some values hold bytes that travel escaped
            p.forza = 80 + static_cast<int>(i % 100);
            p.hits = 10 + static_cast<int>(i % 50);
            f += SimulatoreP3::FramePassaggio(p);
            // Adds a status frame at i = 0, 50, 100 and so on, 2000 in all, making 102000 frames.
            // Its value alternates between 0 and 50.
            if (i % 50 == 0) f += p3::Incornicia(p3::Corpo(p3::kStato, {{1, p3::ByteLE(i % 100, 1)}}));
        }
        return f;
    }();
    return flusso;
}

int Decodifica(const QByteArray &flusso) {
    p3::Separatore s;
    int n = 0;
    s.Aggiungi(flusso.constData(), flusso.size(), [&n](const QByteArray &f) {
        p3::Record r;
        if (p3::Decodifica(f, r) == p3::Esito::Ok) ++n;
    });
    return n;
}

int Scansione(const QByteArray &flusso) {
    int n = 0;
    const char *p = flusso.constData();
    const char *fine = p + flusso.size();
    while ((p = static_cast<const char *>(std::memchr(p, 0x8F, static_cast<size_t>(fine - p)))) != nullptr) {
        ++n;
        // Steps past the match, or memchr would return the same byte forever. After a match on the
        // last byte the remaining length is 0 and the loop ends.
        ++p;
    }
    return n;
}

void BM_DecodificaFlussoP3(benchmark::State &state) {
    const QByteArray &flusso = Flusso();
    using Orologio = std::chrono::steady_clock;
    double decodifica = 0, scansione = 0;
    int record = 0;
    for (auto _ : state) {
        const auto t0 = Orologio::now();
        record = Decodifica(flusso);
        const auto t1 = Orologio::now();
        // The count is otherwise unused; this keeps the scan from being optimized away.
        benchmark::DoNotOptimize(Scansione(flusso));
        const auto t2 = Orologio::now();
        decodifica += std::chrono::duration<double>(t1 - t0).count();
        scansione += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["records"] = record;
    state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(record) * static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate);
    state.counters["decode_over_scan"] = scansione > 0 ? decodifica / scansione : 0;
    state.SetBytesProcessed(static_cast<int64_t>(flusso.size()) * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DecodificaFlussoP3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) { return RunBenchmarks(argc, argv); }
