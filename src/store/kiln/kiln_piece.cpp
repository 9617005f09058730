#include "store/kiln/kiln_piece.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "store/kiln/leb128.h"
#include "store/kiln/trigram_key.h"

namespace prask::store {
namespace {

constexpr uint64_t kPairBudget = 100'663'296;  // 96 MiB
constexpr uint64_t kPairCapFloor = 32'768;
constexpr uint64_t kPairCapCeiling = 2'097'152;
// Distinct keys of one file: never more than all 2^24 keys, so the per-file
// scratch stays at 64 MiB however large the file.
constexpr uint64_t kKeySpace = uint64_t{1} << 24;

struct Pair {
    uint32_t key;
    uint32_t file;
};

// A file's distinct keys, in first-occurrence order. The bitset is all clear
// before and after.
void collectKeys(std::string_view text, std::vector<uint64_t>& seen, std::vector<uint32_t>& keys) {
    keys.clear();
    if (text.size() < 3) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t windows = text.size() - 2;
    for (size_t p = 0; p < windows; ++p) {
        const uint32_t key = trigramKey(bytes + p);
        uint64_t& word = seen[key >> 6];
        const uint64_t bit = uint64_t{1} << (key & 63);
        if ((word & bit) == 0) {
            word |= bit;
            keys.push_back(key);
        }
    }
    for (uint32_t key : keys) seen[key >> 6] = 0;
}

// Stable least-significant-digit radix sort on the 24-bit key; a pass whose
// pairs all share one digit is skipped. Leaves the sorted pairs in `pairs`.
void sortPairs(std::vector<Pair>& pairs, std::vector<Pair>& scratch, size_t count) {
    for (int shift = 0; shift < 24; shift += 8) {
        std::array<size_t, 256> starts{};
        for (size_t i = 0; i < count; ++i) ++starts[(pairs[i].key >> shift) & 0xFF];
        if (std::ranges::find(starts, count) != starts.end()) continue;
        size_t sum = 0;
        for (size_t& start : starts) sum += std::exchange(start, sum);
        for (size_t i = 0; i < count; ++i) scratch[starts[(pairs[i].key >> shift) & 0xFF]++] = pairs[i];
        pairs.swap(scratch);
    }
}

KilnRun encodeRun(const std::vector<Pair>& pairs, size_t count, uint32_t baseFile) {
    uint64_t length = 0;
    uint32_t previousKey = 0;
    for (size_t i = 0; i < count;) {
        size_t end = i;
        uint32_t previousFile = baseFile;
        while (end < count && pairs[end].key == pairs[i].key) {
            length += leb128Length(pairs[end].file - previousFile);
            previousFile = pairs[end].file;
            ++end;
        }
        length += leb128Length(pairs[i].key - previousKey) + leb128Length(static_cast<uint32_t>(end - i));
        previousKey = pairs[i].key;
        i = end;
    }
    KilnRun run;
    run.baseFile = baseFile;
    run.pairCount = static_cast<uint32_t>(count);
    run.bytes.reserve(length);
    previousKey = 0;
    for (size_t i = 0; i < count;) {
        size_t end = i;
        while (end < count && pairs[end].key == pairs[i].key) ++end;
        const uint32_t bucket = pairs[i].key >> kKeyBucketShift;
        if (run.marks.empty() || run.marks.back().bucket != bucket) {
            run.marks.push_back({bucket, static_cast<uint32_t>(run.bytes.size()), previousKey});
        }
        appendLeb128(run.bytes, pairs[i].key - previousKey);
        appendLeb128(run.bytes, static_cast<uint32_t>(end - i));
        uint32_t previousFile = baseFile;
        for (size_t j = i; j < end; ++j) {
            appendLeb128(run.bytes, pairs[j].file - previousFile);
            previousFile = pairs[j].file;
        }
        previousKey = pairs[i].key;
        i = end;
    }
    return run;
}

void flushRun(KilnPiece& piece, std::vector<Pair>& pairs, std::vector<Pair>& scratch, size_t count,
              uint32_t baseFile) {
    sortPairs(pairs, scratch, count);
    for (size_t i = 0; i < count; ++i) ++piece.bucketPairs[pairs[i].key >> kKeyBucketShift];
    piece.runs.push_back(encodeRun(pairs, count, baseFile));
    piece.pairTotal += count;
}

void buildPiece(KilnPiece& piece, std::span<const std::string_view> contents) {
    size_t longest = 1;
    uint64_t windows = 0;  // a bound on the range's pairs: small trees take small buffers
    for (uint32_t i = piece.firstFile; i < piece.endFile; ++i) {
        longest = std::max(longest, contents[i].size());
        windows += contents[i].size() >= 3 ? contents[i].size() - 2 : 0;
    }
    const uint64_t capacity = std::max<uint64_t>(1, std::min(piece.pairCap, windows));
    std::vector<Pair> pairs(capacity);
    std::vector<Pair> scratch(capacity);
    std::vector<uint32_t> keys;
    keys.reserve(std::min<uint64_t>(longest, kKeySpace));
    std::vector<uint64_t> seen(kKeySpace / 64);
    piece.bucketPairs.assign(kKeyBuckets, 0);
    size_t used = 0;
    uint32_t baseFile = piece.firstFile;
    for (uint32_t file = piece.firstFile; file < piece.endFile; ++file) {
        collectKeys(contents[file], seen, keys);
        for (uint32_t key : keys) {
            if (used == pairs.size()) {
                flushRun(piece, pairs, scratch, used, baseFile);
                used = 0;
                baseFile = file;
            }
            pairs[used++] = Pair{key, file};
        }
    }
    if (used > 0) flushRun(piece, pairs, scratch, used, baseFile);
}

}  // namespace

uint64_t kilnPairCap(uint64_t workers) {
    const uint64_t share = kPairBudget / std::max<uint64_t>(workers, 1);
    return std::min(std::max(share / 16, kPairCapFloor), kPairCapCeiling);
}

void kilnBuildPiece(KilnPiece& piece, std::span<const std::string_view> contents) {
    try {
        buildPiece(piece, contents);
    } catch (const std::bad_alloc&) {
        piece.runs.clear();
        piece.runs.shrink_to_fit();
        piece.failed = true;
    }
}

}  // namespace prask::store
