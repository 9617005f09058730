// The codex index: an FM-index over the shelf text. Its Burrows-Wheeler
// transform sits in a wavelet tree shaped by a canonical prefix code (each
// node holds one code bit of every row that passes through it, the root the
// most significant), over plain and RRR bitvectors, with sampled rows for
// locating text positions. Built once by loadCodexIndex and read-only after.
//
// Costs: rankSymbol is one rank per code bit of the symbol; extendLeft is two
// rankSymbol; stepLF is one bit test and one rank per level; locateRow is at
// most one stepLF per row between samples.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "provenance/bitvector.h"
#include "provenance/canonical_codes.h"
#include "provenance/signet.h"

namespace prask {

struct WaveletNode {
    Bitvector bits;
    // A node index, or -1 - s for the leaf of symbol s.
    int32_t child0 = 0;
    int32_t child1 = 0;
};

constexpr int32_t leafOfSymbol(unsigned symbol) { return -1 - static_cast<int32_t>(symbol); }

struct CodexIndex {
    CodexIndex() = default;
    CodexIndex(CodexIndex&&) noexcept = default;
    // A memberwise assignment would release the old directory memory before
    // the old directories in it: the old index goes whole, first.
    CodexIndex& operator=(CodexIndex&& other) noexcept {
        if (this != &other) {
            std::destroy_at(this);
            std::construct_at(this, std::move(other));
        }
        return *this;
    }
    ~CodexIndex() = default;

    // One block for the directories of every bitvector below; declared first,
    // so that it outlives them.
    std::unique_ptr<std::pmr::monotonic_buffer_resource> directory_memory;
    std::vector<WaveletNode> nodes;  // node 0 is the root
    std::array<uint8_t, kCodexSymbols> code_lengths{};
    std::array<uint64_t, kCodexSymbols> codes{};
    uint64_t text_length = 0;  // n: rows of the transform, the end marker included
    std::array<uint64_t, kCodexSymbols> symbol_starts{};
    std::optional<Bitvector> marks;  // 1 for each row whose text position is sampled
    UnalignedArray<uint32_t> samples;  // text position of each marked row, in row order
    uint32_t parameter = 0;          // kept from the file, not interpreted
};

// A half-open interval of rows; [0, n) belongs to the empty pattern.
struct RowInterval {
    uint64_t lo = 0;
    uint64_t hi = 0;
    bool empty() const { return lo >= hi; }
    uint64_t size() const { return empty() ? 0 : hi - lo; }
};

// Reads a CDX1 section (body and signet), checks every bound, and validates
// what the queries below rely on: the wavelet tree mirrors the code (each
// code's path stays on nodes until its last bit and ends at its own leaf, no
// node is shared or revisited), each node holds exactly as many bits as rows
// reach it, the symbol starts agree with the symbol counts, and no marked row
// lacks its sample. Corrupt on any violation; a failed allocation is
// OutOfMemory.
// The index reads its bitvectors and samples in place: `section` must outlive it.
// With `pending`, an index whose structure holds is returned while its signet
// is still being checked, the check handed to `pending`; a failed parse still
// waits for it, so that a differing signet is what it reports.
Result<CodexIndex> loadCodexIndex(std::string_view section, SignetPolicy policy = SignetPolicy::Verify,
                                  PendingSignets* pending = nullptr);

inline RowInterval fullInterval(const CodexIndex& index) { return {0, index.text_length}; }

// Occurrences of symbol s among rows 0 to i - 1 (i <= n); 0 for an absent symbol.
uint64_t rankSymbol(const CodexIndex& index, unsigned symbol, uint64_t i);

// The rows whose suffix begins with the symbol: extendLeft of all rows.
RowInterval symbolRows(const CodexIndex& index, unsigned symbol);

// The interval of `byte` followed by the pattern of `interval`, or an empty one.
RowInterval extendLeft(const CodexIndex& index, RowInterval interval, uint8_t byte);

// extendLeft one wavelet level at a time, for callers that interleave the
// rank reads of several walks (each read waits on memory): while `node` is
// set, the ranks of lo and hi in its bits go to stepLeftWalk; then `rows` is
// the result. All rows extend to the symbol's own rows without a rank.
struct LeftWalk {
    const WaveletNode* node = nullptr;
    uint64_t lo = 0;
    uint64_t hi = 0;
    unsigned symbol = 0;
    unsigned bits_left = 0;  // code bits of the symbol still to follow
    RowInterval rows;
};

inline LeftWalk startLeftWalk(const CodexIndex& index, RowInterval interval, uint8_t byte) {
    LeftWalk walk;
    walk.symbol = byte + 1u;
    walk.bits_left = index.code_lengths[walk.symbol];
    if (walk.bits_left == 0 || interval.empty()) return walk;
    if (interval.lo == 0 && interval.hi == index.text_length) {
        // The loaded starts agree with the symbol's count.
        const RowInterval rows = symbolRows(index, walk.symbol);
        if (!rows.empty()) walk.rows = rows;
        return walk;
    }
    walk.node = &index.nodes[0];
    walk.lo = interval.lo;
    walk.hi = interval.hi;
    return walk;
}

// Once the ends meet the result is empty.
inline void stepLeftWalk(const CodexIndex& index, LeftWalk& walk, RankPair ones) {
    const bool bit = (index.codes[walk.symbol] >> --walk.bits_left) & 1;
    walk.lo = bit ? ones.lo : walk.lo - ones.lo;
    walk.hi = bit ? ones.hi : walk.hi - ones.hi;
    if (walk.lo >= walk.hi) {
        walk.node = nullptr;
        return;
    }
    if (walk.bits_left == 0) {
        walk.node = nullptr;
        const uint64_t start = index.symbol_starts[walk.symbol];
        walk.rows = {start + walk.lo, start + walk.hi};
        return;
    }
    const int32_t child = bit ? walk.node->child1 : walk.node->child0;
    walk.node = &index.nodes[static_cast<uint32_t>(child)];
}

// The row of the suffix that starts one text position earlier (row < n).
uint64_t stepLF(const CodexIndex& index, uint64_t row);

// The text position where the row's suffix starts. The walk to a marked row
// is bounded by n steps: a longer one can only go round a cycle without a
// mark, which a sound index cannot hold, so it is Corrupt, as is a position
// past the text. An index without marks locates nothing (Corrupt as well; the
// caller checks `marks` first).
Result<uint64_t> locateRow(const CodexIndex& index, uint64_t row);

// locateRow taking at most `allowance` steps, which it lessens by the steps
// taken: nullopt when they run out before a marked row is met.
Result<std::optional<uint64_t>> locateRowWithin(const CodexIndex& index, uint64_t row, uint64_t& allowance);

// The rows of the suffixes that begin with `pattern` (backward search); empty
// when it does not occur.
RowInterval rowsOf(const CodexIndex& index, std::string_view pattern);

}  // namespace prask
