// The hash index the lazy DFAs intern their states with: open addressing with
// linear probing over a power-of-two table whose entries are a state number
// + 1 (0: empty). The keys live with their owner; `keyOf` (entry) gives the
// stored key of an entry as a span.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

namespace prask {

template <typename Word>
uint64_t hashStateKey(std::span<const Word> key) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
    for (const Word w : key) {
        h ^= w;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    return h;
}

// The slot holding the key's entry, or the empty slot where it belongs.
template <typename Word, typename KeyOf>
uint64_t findStateSlot(const std::pmr::vector<uint32_t>& index, std::span<const Word> key, KeyOf keyOf) {
    const uint64_t mask = index.size() - 1;
    for (uint64_t slot = hashStateKey(key) & mask;; slot = (slot + 1) & mask) {
        const uint32_t entry = index[slot];
        if (entry == 0) return slot;
        if (std::ranges::equal(key, keyOf(entry))) return slot;
    }
}

// Gives the index `size` slots and places every entry again. The new table is
// allocated before anything changes, so a failure leaves the index whole.
template <typename Word, typename KeyOf>
void regrowStateIndex(std::pmr::vector<uint32_t>& index, uint64_t size, KeyOf keyOf) {
    std::pmr::vector<uint32_t> old(size, 0, index.get_allocator());
    old.swap(index);
    for (const uint32_t entry : old) {
        if (entry != 0) index[findStateSlot<Word>(index, keyOf(entry), keyOf)] = entry;
    }
}

}  // namespace prask
