#pragma once
// Console reporter that also keeps each benchmark's real time per iteration, so a benchmark
// program can print its ratios against the baseline measured in the same run; and the run of
// a benchmark program.
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const auto &r : runs)
            if (r.iterations > 0) perIter[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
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
};

// The body of a benchmark program's main(): reads the benchmark flags (an unknown one gives
// exit code 1), runs the benchmarks and, when `ratios` is given, reports through a
// RatioReporter and hands it the times to print the ratios. Returns main()'s exit code.
inline int RunBenchmarks(int &argc, char **argv, const std::function<void(const RatioReporter &)> &ratios = {}) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (ratios) {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        ratios(reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
