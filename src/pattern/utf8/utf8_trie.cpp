/*
 * Turns a list of code point ranges into a byte trie. The ranges are cut into UTF-8 sequences,
 * which are sorted together, and a recursive builder groups them by byte range, one position per
 * level. Children are made before their parents, and two maps hand back an existing node instead
 * of adding an equal one, so shared tails are stored once.
 */
#include "pattern/utf8/utf8_trie.h"

#include <algorithm>
#include <unordered_map>

#include "pattern/utf8/utf8_sequences.h"

namespace prask {
namespace {

// Position by position over the shorter length, lo first, then hi; on an equal common part the shorter first.
bool sequenceLess(const Utf8Sequence& a, const Utf8Sequence& b) {
    size_t common = std::min(a.length, b.length);
    for (size_t i = 0; i < common; ++i) {
        if (a.lo(i) != b.lo(i)) return a.lo(i) < b.lo(i);
        if (a.hi(i) != b.hi(i)) return a.hi(i) < b.hi(i);
    }
    return a.length < b.length;
}

class TrieBuilder {
public:
    explicit TrieBuilder(std::vector<Utf8TrieNode>& nodes) : nodes_(nodes) {}

    // The items agree on their byte ranges before `depth`. Depth never exceeds 4.
    uint32_t build(std::span<const Utf8Sequence> items, size_t depth) {
        uint32_t running = kNoTrieNode;
        for (size_t i = 0; i < items.size();) {
            uint8_t lo = items[i].lo(depth), hi = items[i].hi(depth);
            size_t j = i;
            while (j < items.size() && items[j].lo(depth) == lo && items[j].hi(depth) == hi) ++j;
            // The first item's length speaks for its whole run, since in UTF-8 the lead byte fixes
            // the length. Equal sequences land in one run and so collapse here.
            uint32_t child = items[i].length > depth + 1 ? build(items.subspan(i, j - i), depth + 1) : kNoTrieNode;
            uint32_t node = rangeNode(child, lo, hi);
            // Folds to the left: runs a, b, c become split(split(a, b), c), which keeps the lower
            // ranges under `first`.
            running = running == kNoTrieNode ? node : splitNode(running, node);
            i = j;
        }
        return running;
    }

private:
    uint32_t rangeNode(uint32_t child, uint8_t lo, uint8_t hi) {
        // Child, hi and lo occupy separate bits (0 to 31, 32 to 39, 40 to 47), so different nodes
        // cannot share a key.
        uint64_t key = child | uint64_t{hi} << 32 | uint64_t{lo} << 40;
        auto [it, inserted] = ranges_.try_emplace(key, static_cast<uint32_t>(nodes_.size()));
        if (inserted) nodes_.push_back({.is_split = false, .lo = lo, .hi = hi, .child = child});
        return it->second;
    }

    uint32_t splitNode(uint32_t first, uint32_t second) {
        uint64_t key = second | uint64_t{first} << 32;
        auto [it, inserted] = splits_.try_emplace(key, static_cast<uint32_t>(nodes_.size()));
        if (inserted) nodes_.push_back({.is_split = true, .first = first, .second = second});
        return it->second;
    }

    std::vector<Utf8TrieNode>& nodes_;
    std::unordered_map<uint64_t, uint32_t> ranges_;
    std::unordered_map<uint64_t, uint32_t> splits_;
};

}  // namespace

Utf8Trie buildUtf8Trie(std::span<const CodePointRange> ranges) {
    std::vector<Utf8Sequence> sequences;
    for (const CodePointRange& range : ranges) {
        Utf8Sequences iterator;
        pushUtf8Range(iterator, range.lo, range.hi);
        while (std::optional<Utf8Sequence> sequence = nextUtf8Sequence(iterator)) sequences.push_back(*sequence);
    }
    Utf8Trie trie;
    // For no items build would return kNoTrieNode, which as a target means that the class has
    // already matched.
    if (sequences.empty()) {
        trie.nodes.push_back({.is_split = false, .lo = 1, .hi = 0});
        trie.root = 0;
        return trie;
    }
    // build finds runs among neighbours only, so equal byte ranges must lie side by side.
    std::stable_sort(sequences.begin(), sequences.end(), sequenceLess);
    trie.root = TrieBuilder(trie.nodes).build(sequences, 0);
    trie.nodes.shrink_to_fit();
    return trie;
}

}  // namespace prask
