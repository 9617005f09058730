#include "store/kiln/kiln_piece.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <utility>

#include "store/kiln/leb128.h"
#include "store/kiln/trigram_key.h"

namespace prask::store {
namespace {

constexpr uint64_t kPairBudget = 100'663'296;  // 96 MiB
constexpr uint64_t kPairCapFloor = 32'768;
constexpr uint64_t kPairCapCeiling = 2'097'152;
// Distinct keys of one file: never more than all 2^24 keys, so the key buffer
// stays at 64 MiB however large the file.
constexpr uint64_t kKeySpace = uint64_t{1} << 24;

// Sized for the longest file and the pair cap, which the ceiling bounds, so
// run counts and offsets fit in u32; the bitset last, as it tells that the
// worker is ready. Pages are touched only as the buffers fill.
void prepare(KilnWorker& worker) {
    if (!worker.seen.empty()) return;
    worker.pairs.resize(std::clamp<uint64_t>(worker.pairCap, 1, kPairCapCeiling));
    worker.scratch.resize(worker.pairs.size());
    // collectKeys writes one slot past the keys found so far: room for every
    // window, or for every key and one more.
    const uint64_t windows = worker.longestFile >= 3 ? worker.longestFile - 2 : 0;
    worker.keys.resize(std::max<uint64_t>(std::min(windows, kKeySpace + 1), 1));
    worker.marks.reserve(kKeyBuckets);
    worker.seen.assign(kKeySpace / 64, 0);
}

// A file's distinct keys as pairs with the file, or alone for a file whose
// pairs may not all fit in the run.
inline void setSlot(KilnPair& slot, uint32_t key, uint32_t file) { slot = {key, file}; }
inline void setSlot(uint32_t& slot, uint32_t key, uint32_t) { slot = key; }
inline uint32_t keyOf(const KilnPair& slot) { return slot.key; }
inline uint32_t keyOf(uint32_t slot) { return slot; }

// Writes a file's distinct keys to `out` in first-occurrence order and
// returns their count. Branch-free: every key is written at the end and the
// end moves on only for a new one, as a first occurrence is not predictable;
// so `out` takes a slot past the keys found so far. The bitset is all clear
// before and after.
template <typename Slot>
size_t collectKeys(std::string_view text, uint32_t file, uint64_t* seen, Slot* out) {
    if (text.size() < 3) return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // The first window's first two bytes, rolled on into each window's key.
    uint32_t key = uint32_t{bytes[0]} << 8 | bytes[1];
    size_t count = 0;
    for (size_t p = 2; p < text.size(); ++p) {
        key = nextTrigramKey(key, bytes[p]);
        const uint64_t word = seen[key >> 6];
        const uint64_t bit = uint64_t{1} << (key & 63);
        setSlot(out[count], key, file);
        count += (word & bit) == 0;
        seen[key >> 6] = word | bit;
    }
    for (size_t i = 0; i < count; ++i) seen[keyOf(out[i]) >> 6] = 0;
    return count;
}

// Encodes pairs sorted by key as a run in the worker's store, in room for the
// worst case (every pair a key of its own: three varints); its marks go right
// after.
KilnRun encodeRun(KilnWorker& worker, const KilnPair* pairs, size_t count, uint32_t baseFile) {
    uint8_t* const begin = worker.store.room(count * 3 * kLeb128Max, 1);
    uint8_t* out = begin;
    worker.marks.clear();
    uint32_t previousKey = 0;
    for (size_t i = 0; i < count;) {
        const uint32_t key = pairs[i].key;
        size_t end = i + 1;
        while (end < count && pairs[end].key == key) ++end;
        const uint32_t bucket = key >> kKeyBucketShift;
        if (worker.marks.empty() || worker.marks.back().bucket != bucket) {
            worker.marks.push_back({bucket, static_cast<uint32_t>(out - begin), previousKey});
        }
        out = writeLeb128(out, key - previousKey);
        out = writeLeb128(out, static_cast<uint32_t>(end - i));
        out = writeLeb128(out, pairs[i].file - baseFile);
        if (end - i > 1) {
            uint32_t tail = 0;
            for (size_t j = i + 1; j < end; ++j) tail += leb128Length(pairs[j].file - pairs[j - 1].file);
            out = writeLeb128(out, pairs[end - 1].file - pairs[i].file);
            out = writeLeb128(out, tail);
            for (size_t j = i + 1; j < end; ++j) out = writeLeb128(out, pairs[j].file - pairs[j - 1].file);
        }
        previousKey = key;
        i = end;
    }
    worker.store.keep(static_cast<size_t>(out - begin));
    const size_t markBytes = worker.marks.size() * sizeof(RunMark);
    auto* marks = reinterpret_cast<RunMark*>(worker.store.room(markBytes, alignof(RunMark)));
    std::uninitialized_copy(worker.marks.begin(), worker.marks.end(), marks);
    worker.store.keep(markBytes);
    return {.bytes = {begin, out}, .marks = {marks, worker.marks.size()}, .baseFile = baseFile};
}

// Stable least-significant-digit radix sort on the key's two 12-bit halves,
// the bucket last, with `other` as the second buffer: two scatters after one
// pass that counts both digits. Returns the buffer that holds the sorted pairs.
KilnPair* sortPairs(KilnPair* pairs, KilnPair* other, size_t count) {
    constexpr uint32_t kDigits = uint32_t{1} << kKeyBucketShift;
    std::array<std::array<uint32_t, kDigits>, 2> starts{};
    for (size_t i = 0; i < count; ++i) {
        ++starts[0][pairs[i].key & (kDigits - 1)];
        ++starts[1][pairs[i].key >> kKeyBucketShift];
    }
    for (int digit = 0; digit < 2; ++digit) {
        std::array<uint32_t, kDigits>& next = starts[digit];
        uint32_t sum = 0;
        for (uint32_t& start : next) sum += std::exchange(start, sum);
        const int shift = digit * kKeyBucketShift;
        for (size_t i = 0; i < count; ++i) other[next[(pairs[i].key >> shift) & (kDigits - 1)]++] = pairs[i];
        std::swap(pairs, other);
    }
    return pairs;
}

void flushRun(KilnWorker& worker, KilnPiece& piece, size_t count, uint32_t baseFile) {
    const KilnPair* sorted = sortPairs(worker.pairs.data(), worker.scratch.data(), count);
    piece.runs.push_back(encodeRun(worker, sorted, count, baseFile));
    piece.pairTotal += count;
}

void buildPiece(KilnWorker& worker, KilnPiece& piece, std::span<const std::string_view> contents) {
    prepare(worker);
    const size_t capacity = worker.pairs.size();
    size_t used = 0;
    uint32_t baseFile = piece.firstFile;
    for (uint32_t file = piece.firstFile; file < piece.endFile; ++file) {
        const std::string_view text = contents[file];
        // Most files' pairs go straight to the buffer, with room for a pair
        // per window; the keys of one that may not fit are split between runs.
        if (text.size() < 3 || text.size() - 2 <= capacity - used) {
            used += collectKeys(text, file, worker.seen.data(), worker.pairs.data() + used);
            continue;
        }
        const size_t count = collectKeys(text, file, worker.seen.data(), worker.keys.data());
        for (size_t i = 0; i < count;) {
            if (used == capacity) {
                flushRun(worker, piece, used, baseFile);
                used = 0;
                baseFile = file;
            }
            const size_t take = std::min(count - i, capacity - used);
            for (size_t j = 0; j < take; ++j) worker.pairs[used + j] = KilnPair{worker.keys[i + j], file};
            used += take;
            i += take;
        }
    }
    if (used > 0) flushRun(worker, piece, used, baseFile);
}

}  // namespace

uint64_t kilnPairCap(uint64_t workers) {
    const uint64_t share = kPairBudget / std::max<uint64_t>(workers, 1);
    return std::min(std::max(share / 16, kPairCapFloor), kPairCapCeiling);
}

void kilnBuildPiece(KilnWorker& worker, KilnPiece& piece, std::span<const std::string_view> contents) {
    try {
        buildPiece(worker, piece, contents);
    } catch (const std::bad_alloc&) {
        piece.runs.clear();
        piece.runs.shrink_to_fit();
        piece.failed = true;
    }
}

}  // namespace prask::store
