#include "server/RankIndex.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <tuple>
#include <vector>

TEST(RankIndex, AgreesWithSortingEveryBestAfterRandomUpdates) {
    // A rank is 1 + the number of players with a higher best, and the top of the
    // board is best down, earlier date first, however the bests have moved;
    // a best of 0 takes a player off. Enough players to split and empty blocks.
    std::mt19937 random(11);
    scores::RankIndex index;
    std::map<std::int64_t, std::pair<std::int32_t, std::int64_t>> bests; // player -> best, at
    for (std::int64_t step = 0; step < 20'000; ++step) {
        const std::int64_t player = random() % 3000;
        const auto best = static_cast<std::int32_t>(step < 10'000 ? random() % 200 : random() % 3);
        index.set(player, best, step);
        bests[player] = {best, step};

        const auto probe = static_cast<std::int32_t>(random() % 202);
        std::int64_t higher = 0;
        std::int64_t players = 0;
        for (const auto& [id, entry] : bests) {
            higher += entry.first > probe ? 1 : 0;
            players += entry.first > 0 ? 1 : 0;
        }
        ASSERT_EQ(index.rankOf(probe), higher + 1) << step;
        ASSERT_EQ(index.players(), players) << step;

        if (step % 1000 == 999) {
            std::vector<std::tuple<std::int32_t, std::int64_t, std::int64_t>> sorted;
            for (const auto& [id, entry] : bests) {
                if (entry.first > 0) {
                    sorted.emplace_back(-entry.first, entry.second, id);
                }
            }
            std::sort(sorted.begin(), sorted.end());
            const auto top = index.top(50);
            ASSERT_EQ(top.size(), std::min<std::size_t>(50, sorted.size()));
            for (std::size_t i = 0; i < top.size(); ++i) {
                ASSERT_EQ(top[i].player, std::get<2>(sorted[i])) << step << " " << i;
                ASSERT_EQ(top[i].best, -std::get<0>(sorted[i]));
            }
        }
    }
}
