#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace scores {

// Every player's best score in one game, in leaderboard order (best down, the
// earlier date first on a tie), so that a rank and the top of the board cost
// a few binary searches instead of a scan of the table.
//
// The order is kept as a list of sorted blocks of at most 2 * BlockSize
// entries: an update moves a few hundred bytes within one block, and a rank is
// a search for the block plus the sizes of the blocks before it.
class RankIndex {
public:
    struct Entry {
        std::int64_t player = 0;
        std::int32_t best = 0;
        std::int64_t at = 0; // when the best was reached, Unix ms
    };

    // Sets a player's best; a best of 0 takes the player off the board.
    void set(std::int64_t player, std::int32_t best, std::int64_t at);
    void clear();

    // 1 + the number of players whose best is higher than best.
    std::int64_t rankOf(std::int32_t best) const;
    // Players with a score in this game.
    std::int64_t players() const { return static_cast<std::int64_t>(byPlayer_.size()); }
    // The first `count` entries in leaderboard order.
    std::vector<Entry> top(std::size_t count) const;

private:
    static constexpr std::size_t BlockSize = 256;
    using Block = std::vector<Entry>;

    // The first block whose last entry is not before entry (blocks_.size() if none).
    std::size_t blockFor(const Entry& entry) const;
    void insert(const Entry& entry);
    void erase(const Entry& entry);

    std::vector<Block> blocks_;
    std::unordered_map<std::int64_t, Entry> byPlayer_;
};

} // namespace scores
