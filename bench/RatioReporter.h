#pragma once
// Console reporter that also keeps each benchmark's real time per iteration, so a benchmark
// program can print its ratios against the baseline measured in the same run; and the run of
// a benchmark program.
//
// Short mode (the environment variable CORVANE_BENCH_BREVE set, as CI runs them): every
// benchmark runs briefly, once, and a program whose fixture grows takes its small one; a
// benchmark that fails (SkipWithError) or a program that refuses gives exit code 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

inline bool ModoBreve() {
    const char *v = std::getenv("CORVANE_BENCH_BREVE");
    return v && *v && std::string(v) != "0";
}

// The minimum time of a benchmark that sets its own: none in short mode.
inline double MinTempo(double secondi) { return ModoBreve() ? 1e-3 : secondi; }

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const auto &r : runs) {
            if (r.error_occurred) failed.push_back(r.benchmark_name() + ": " + r.error_message);
            if (r.iterations > 0) perIter[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
            for (const auto &[k, v] : r.counters) counters[r.benchmark_name()][k] = v.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The times per iteration of `name` and of its baseline `base`; false when either did not
    // run or the baseline took no time.
    bool Pair(const std::string &name, const std::string &base, double &t, double &tBase) const {
        const auto a = perIter.find(name), b = perIter.find(base);
        if (a == perIter.end() || b == perIter.end() || b->second <= 0) return false;
        t = a->second;
        tBase = b->second;
        return true;
    }
    std::map<std::string, double> perIter;
    std::map<std::string, std::map<std::string, double>> counters;  // of each benchmark by name
    std::vector<std::string> failed;  // the benchmarks that failed, with their reason
};

// In short mode, the flags of one brief run in front of those given.
inline std::vector<char *> ArgomentiBrevi(int &argc, char **argv) {
    static std::string tempo = "--benchmark_min_time=0.001", ripetizioni = "--benchmark_repetitions=1";
    std::vector<char *> a(argv, argv + argc);
    if (ModoBreve() && argc > 0) {
        a.insert(a.begin() + 1, {tempo.data(), ripetizioni.data()});
        argc += 2;
    }
    a.push_back(nullptr);
    return a;
}

// Exit code 1, the reasons printed, when a benchmark failed.
inline int EsitoBenchmark(const RatioReporter &r) {
    for (const std::string &f : r.failed) std::fprintf(stderr, "benchmark failed: %s\n", f.c_str());
    return r.failed.empty() ? 0 : 1;
}

// The body of a benchmark program's main(): reads the benchmark flags (an unknown one gives
// exit code 1), runs the benchmarks and, when `ratios` is given, hands the reporter the times
// to print the ratios. Returns main()'s exit code: 1 when a benchmark failed.
inline int RunBenchmarks(int &argc, char **argv, const std::function<void(const RatioReporter &)> &ratios = {}) {
    std::vector<char *> a = ArgomentiBrevi(argc, argv);
    benchmark::Initialize(&argc, a.data());
    if (benchmark::ReportUnrecognizedArguments(argc, a.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (ratios) ratios(reporter);
    benchmark::Shutdown();
    return EsitoBenchmark(reporter);
}
