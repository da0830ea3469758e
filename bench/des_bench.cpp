// SPDX-License-Identifier: GPL-3.0-or-later
// Hashes per second of TDESCrypt and of the system's crypt(3) in one run,
// under one fixed salt (the game's case) and under two salts taken in turn,
// followed by the ratio of the two for each.

#include "submit/UDESCryp.h"

#include <benchmark/benchmark.h>
#include <crypt.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The count is even, so under alternating salts each password always meets the same salt: "abc"
// (index 0) gets "Zq", "secret" (index 1) gets "a/".
const std::vector<std::string> Passwords = {"abc",         "secret", "p\xE9nguin", "Zq12345",
                                            "longer pass", "x",      "hunter2",    "trustno1"};
// Both entries are equal so that the fixed case runs the same i % 2 lookup as the alternating one.
const char* const FixedSalt[] = {"Zq", "Zq"};
const char* const AlternatingSalts[] = {"Zq", "a/"};

// One object serves the whole run, so whatever it keeps from one hash to the next counts in the
// figure.
template <const char* const (&Salts)[2]> void Ours(benchmark::State& state) {
    scoresend::TDESCrypt crypt;
    std::size_t i = 0;
    for (auto _ : state) {
        crypt.SetInput(Passwords[i % Passwords.size()]);
        crypt.SetSalt(Salts[i % 2]);
        crypt.Execute();
        benchmark::DoNotOptimize(crypt.Output().data());
        ++i;
    }
    // One hash per iteration; this yields the items_per_second counter that RateReporter reads.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

template <const char* const (&Salts)[2]> void System(benchmark::State& state) {
    // make_unique zeroes the structure, which crypt_r needs before its first call; it is then
    // reused for every hash.
    const auto data = std::make_unique<crypt_data>();
    std::size_t i = 0;
    for (auto _ : state) {
        const char* hash =
            crypt_r(Passwords[i % Passwords.size()].c_str(), Salts[i % 2], data.get());
        benchmark::DoNotOptimize(hash);
        ++i;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// main looks the rates up by these names, so a renamed benchmark loses its ratio line.
BENCHMARK(Ours<FixedSalt>)->Name("TDESCrypt/fixed_salt");
BENCHMARK(System<FixedSalt>)->Name("crypt3/fixed_salt");
BENCHMARK(Ours<AlternatingSalts>)->Name("TDESCrypt/alternating_salts");
BENCHMARK(System<AlternatingSalts>)->Name("crypt3/alternating_salts");

// Keeps each run's hashes per second for the ratios printed at the end.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto items = run.counters.find("items_per_second");
            // Aggregates such as the mean are passed over; with repetitions, the last one's rate
            // stays.
            if (items != run.counters.end() && run.run_type == Run::RT_Iteration) {
                rates[run.benchmark_name()] = items->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* salts : {"fixed_salt", "alternating_salts"}) {
        const auto ours = reporter.rates.find(std::string("TDESCrypt/") + salts);
        const auto system = reporter.rates.find(std::string("crypt3/") + salts);
        // A filter on the command line may leave out either side, and then no ratio is printed.
        // Above 1 TDESCrypt is the faster: 300 against 200 hashes/s gives 1.50x.
        if (ours != reporter.rates.end() && system != reporter.rates.end()) {
            std::printf("TDESCrypt / crypt(3), %s: %.2fx (%.0f vs %.0f hashes/s)\n", salts,
                        ours->second / system->second, ours->second, system->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
