// SPDX-License-Identifier: GPL-3.0-or-later
// Sign-in and a game window's show each read a few keys; account creation and
// a best-score save each write one to three. These measure one such call
// against a scores.ini of 10 to 10000 accounts.

#include "store/Codecs.h"
#include "store/ScoreFile.h"
#include "store/StoreConstants.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A directory holding a scores.ini of n accounts, removed afterwards.
class ScoresOnDisk {
public:
    explicit ScoresOnDisk(int accounts) {
        std::string pattern = (fs::temp_directory_path() / "skarrow-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        std::ofstream out(file(), std::ios::binary);
        for (int i = 0; i < accounts; ++i) {
            const std::string user = "player" + std::to_string(i);
            out << "[" << user << "]\r\nPass=" << store::EncodePassword("abc", ".")
                << "\r\nScore1=" << store::SealScore(i, store::Score1Mask, user)
                << "\r\nScore2=" << store::SeedScore(user, store::Score2Seed) << "\r\n";
        }
    }
    ~ScoresOnDisk() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path file() const { return dir_ / "scores.ini"; }

private:
    fs::path dir_;
};

// The last account's best, the worst case for a scan from the top.
void BM_ReadString(benchmark::State& state) {
    const int accounts = static_cast<int>(state.range(0));
    ScoresOnDisk disk(accounts);
    store::ScoreFile scores(disk.file());
    const std::string user = "player" + std::to_string(accounts - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(scores.ReadString(user, "Score1", "0"));
}
BENCHMARK(BM_ReadString)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Lock, re-read, temp file, two fsyncs and the rename.
void BM_WriteString(benchmark::State& state) {
    const int accounts = static_cast<int>(state.range(0));
    ScoresOnDisk disk(accounts);
    store::ScoreFile scores(disk.file());
    const std::string user = "player" + std::to_string(accounts / 2);
    int best = 0;
    for (auto _ : state)
        scores.WriteString(user, "Score1",
                           store::SealScore(++best % 1000, store::Score1Mask, user));
}
BENCHMARK(BM_WriteString)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_UnsealScore(benchmark::State& state) {
    const std::string text = store::SealScore(123456, store::Score1Mask, "Pilot");
    for (auto _ : state)
        benchmark::DoNotOptimize(store::UnsealScore(text, store::Score1Mask, "Pilot"));
}
BENCHMARK(BM_UnsealScore);

void BM_EncodePasswordFiveBytes(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(store::EncodePassword("abcde", "."));
}
BENCHMARK(BM_EncodePasswordFiveBytes);

} // namespace

BENCHMARK_MAIN();
