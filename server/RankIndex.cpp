/*
 * Keeps each player's best both in a map by player and in sorted blocks, and answers ranks from
 * the blocks. A change goes through set(), which looks up the player's old entry in the map, takes
 * it out of the blocks and inserts the new one. Map and blocks must hold the same entries, because
 * an old entry is found again by its exact contents. No block is ever left empty, since the search
 * for a block reads its last entry.
 */
#include "server/RankIndex.h"

#include <algorithm>
#include <limits>

namespace scores {

namespace {

// The player breaks the last tie, so two players' entries never compare equal and a search lands
// on exactly one.
bool before(const RankIndex::Entry& a, const RankIndex::Entry& b) {
    if (a.best != b.best) {
        return a.best > b.best;
    }
    if (a.at != b.at) {
        return a.at < b.at;
    }
    return a.player < b.player;
}

} // namespace

void RankIndex::set(std::int64_t player, std::int32_t best, std::int64_t at) {
    const auto old = byPlayer_.find(player);
    if (old != byPlayer_.end()) {
        // The stored entry is used, not the new values: the old best and date say where it sits.
        erase(old->second);
    }
    if (best <= 0) {
        if (old != byPlayer_.end()) {
            byPlayer_.erase(old);
        }
        return;
    }
    const Entry entry{player, best, at};
    insert(entry);
    if (old != byPlayer_.end()) {
        old->second = entry;
    } else {
        byPlayer_.emplace(player, entry);
    }
}

void RankIndex::clear() {
    blocks_.clear();
    byPlayer_.clear();
}

std::size_t RankIndex::blockFor(const Entry& entry) const {
    // With blocks ending in bests 800 and 300, an entry of 500 gives 1, and one of 100 gives 2,
    // past the end.
    const auto it = std::lower_bound(
        blocks_.begin(), blocks_.end(), entry,
        [](const Block& block, const Entry& e) { return before(block.back(), e); });
    return static_cast<std::size_t>(it - blocks_.begin());
}

void RankIndex::insert(const Entry& entry) {
    if (blocks_.empty()) {
        blocks_.emplace_back().push_back(entry);
        return;
    }
    // After the last entry of all, the entry joins the last block.
    const std::size_t index = std::min(blockFor(entry), blocks_.size() - 1);
    Block& block = blocks_[index];
    block.insert(std::lower_bound(block.begin(), block.end(), entry, before), entry);
    // At 512 entries the block is split into two of 256, which keep their order side by side.
    if (block.size() >= 2 * BlockSize) {
        Block upper(block.begin() + BlockSize, block.end());
        block.resize(BlockSize);
        // Inserting may move the blocks, so the reference block must not be used after this.
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(upper));
    }
}

void RankIndex::erase(const Entry& entry) {
    const std::size_t index = blockFor(entry);
    Block& block = blocks_[index];
    // The entry must be present: whatever the search finds is erased without a comparison.
    block.erase(std::lower_bound(block.begin(), block.end(), entry, before));
    if (block.empty()) {
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

std::int64_t RankIndex::rankOf(std::int32_t best) const {
    // The first possible entry with this best: everything before it is higher.
    constexpr auto First = std::numeric_limits<std::int64_t>::min();
    // For bests 900, 700, 700 and 500, this sorts before both 700s, so rankOf(700) is 2 and
    // rankOf(500) is 4.
    const Entry first{First, best, First};
    const std::size_t index = blockFor(first);
    std::int64_t higher = 0;
    for (std::size_t i = 0; i < index; ++i) {
        higher += static_cast<std::int64_t>(blocks_[i].size());
    }
    if (index < blocks_.size()) {
        const Block& block = blocks_[index];
        higher += std::lower_bound(block.begin(), block.end(), first, before) - block.begin();
    }
    return higher + 1;
}

std::vector<RankIndex::Entry> RankIndex::top(std::size_t count) const {
    std::vector<Entry> entries;
    for (const Block& block : blocks_) {
        for (const Entry& entry : block) {
            // Checked before each push, so a count of 0 gives nothing and one beyond the board
            // gives all of it.
            if (entries.size() == count) {
                return entries;
            }
            entries.push_back(entry);
        }
    }
    return entries;
}

} // namespace scores
