#include "impact/twin_sketch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "common/bytes.h"

namespace prask {

namespace {

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr uint64_t kGoldenRatio = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kFirstMultiplier = 0xbf58476d1ce4e5b9ull;
constexpr uint64_t kSecondMultiplier = 0x94d049bb133111ebull;
constexpr uint64_t kMinSlots = 64;
constexpr uint64_t kMinPhraseLength = 3;

// The SplitMix64 output function: spreads FNV hashes over the whole range, so
// the smallest of them are a fair sample.
constexpr uint64_t mixPhraseHash(uint64_t h) {
    uint64_t z = h + kGoldenRatio;
    z = (z ^ (z >> 30)) * kFirstMultiplier;
    z = (z ^ (z >> 27)) * kSecondMultiplier;
    return z ^ (z >> 31);
}

// Ended phrases of 3 bytes or more gathered before they are mixed and
// offered, so the parse loop itself stays small.
constexpr size_t kPendingEnds = 256;

// The first table of a text: four times the smallest one. Texts of source
// code end a phrase every few bytes, so a table of length / 8 slots would
// grow twice, each time rehashing every key; this one mostly never grows.
// Tables that stay within kRoomyTableBytes get eight times: at a lower load
// fewer probes run on past a slot, and each such step is a branch the
// processor mostly guesses wrong; larger tables would only spill from the
// cache.
constexpr uint64_t kRoomyTableBytes = 512 * 1024;

uint64_t firstTableSlots(uint64_t length) {
    const uint64_t least = initialPhraseSlots(length);
    if (least != 0 && least <= kRoomyTableBytes / sizeof(uint64_t) / 8) return least * 8;
    return least != 0 && least <= SIZE_MAX / sizeof(uint64_t) / 4 ? least * 4 : least;
}

// Open addressing with linear probing; 0 marks an empty slot. Kept at most
// half full: nearly every byte of a file probes here, and at higher loads
// linear probing's runs cost more than the memory saved.
class PhraseTable {
public:
    PhraseTable(uint64_t slots, std::pmr::memory_resource* memory) : slots_(slots, 0, memory) {}

    // How many keys fit before the table must grow.
    uint64_t room() const { return slots_.size() / 2 - used_; }

    // Inserts the key unless present; returns whether it was new. Needs room.
    bool insert(uint64_t key) {
        uint64_t* const slots = slots_.data();
        const uint64_t mask = slots_.size() - 1;
        for (uint64_t slot = key & mask;; slot = (slot + 1) & mask) {
            if (slots[slot] == key) return false;
            if (slots[slot] == 0) {
                slots[slot] = key;
                ++used_;
                return true;
            }
        }
    }

    void grow() {
        if (slots_.size() > SIZE_MAX / 16) throw std::bad_alloc();
        std::pmr::vector<uint64_t> bigger(slots_.size() * 2, 0, slots_.get_allocator());
        uint64_t mask = bigger.size() - 1;
        for (uint64_t key : slots_) {
            if (key == 0) continue;
            uint64_t slot = key & mask;
            while (bigger[slot] != 0) slot = (slot + 1) & mask;
            bigger[slot] = key;
        }
        slots_.swap(bigger);
    }

private:
    std::pmr::vector<uint64_t> slots_;
    uint64_t used_ = 0;
};

// The 128 smallest hashes offered. They gather in a buffer of twice that;
// a full buffer is cut back to its 128 smallest, whose largest then bars
// every hash not below it. A small text's hashes are nearly all kept, and a
// heap step for each would cost more than its parse.
class BottomSelection {
public:
    void offer(uint64_t hash) {
        if (cut_ && hash >= bar_) return;
        held_[count_++] = hash;
        if (count_ == held_.size()) cut();
    }

    // Every later sketch value is at most this once `settled()`.
    bool settled() const { return cut_; }
    size_t held() const { return count_; }
    uint64_t bar() const { return bar_; }
    uint64_t cuts() const { return cuts_; }

    PhraseSketch sketch() {
        if (count_ > PhraseSketch::kSize) cut();
        PhraseSketch sketch;
        std::copy_n(held_.begin(), count_, sketch.hashes.begin());
        std::sort(sketch.hashes.begin(), sketch.hashes.begin() + count_);
        sketch.count = static_cast<uint16_t>(count_);
        return sketch;
    }

private:
    void cut() {
        const auto last = held_.begin() + PhraseSketch::kSize - 1;
        std::nth_element(held_.begin(), last, held_.begin() + count_);
        bar_ = *last;
        cut_ = true;
        ++cuts_;
        count_ = PhraseSketch::kSize;
    }

    std::array<uint64_t, 2 * PhraseSketch::kSize> held_;
    size_t count_ = 0;
    uint64_t bar_ = 0;
    bool cut_ = false;
    uint64_t cuts_ = 0;
};

// What a candidate text can still share with the seed's sketch. Only the
// seed's phrases that occur in the text as text can be common, and once the
// text's selection has been cut, only those no larger than its bar: the text's
// sketch will be 128 hashes at most that bar. With 128 hashes offered the
// sketch will have 128 hashes, so its distance to the seed is at least
// 1 - (what can be common) / (the seed's count).
class Nearness {
public:
    Nearness(const SeedSketch& seed, const GramMarks& marks, double max_distance)
        : seed_(seed.sketch), max_distance_(max_distance) {
        for (uint16_t i = 0; i < seed_.count; ++i) present_before_[i + 1] = present_before_[i] + marks.holds(seed.phrases[i]);
    }

    // False once the text's sketch is sure to lie farther than the limit.
    bool canBeNear(const BottomSelection& selection) const {
        if (!selection.settled() && selection.held() < PhraseSketch::kSize) return true;
        const uint64_t* const hashes = seed_.hashes.data();
        const size_t below = selection.settled()
                                 ? std::upper_bound(hashes, hashes + seed_.count, selection.bar()) - hashes
                                 : seed_.count;
        const double shared = present_before_[below];
        return 1.0 - shared / static_cast<double>(seed_.count) <= max_distance_;
    }

private:
    const PhraseSketch& seed_;
    double max_distance_;
    std::array<uint16_t, PhraseSketch::kSize + 1> present_before_{};
};

// Values two ascending blocks of 8 share.
unsigned sharedInBlocks(const uint64_t* a, const uint64_t* b) {
    unsigned shared = 0;
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 8; ++y) shared += a[x] == b[y];
    }
    return shared;
}

// The larger first table only saves rehashing: where it cannot be had, the
// smallest one still sketches the text.
PhraseTable firstTable(uint64_t length, std::pmr::memory_resource* memory) {
    try {
        return PhraseTable(firstTableSlots(length), memory);
    } catch (const std::bad_alloc&) {
        return PhraseTable(initialPhraseSlots(length), memory);
    }
}

// A search mostly gives up within the first few KiB of a text: its table
// starts no larger than the roomy tables of small texts and grows with the
// parse, rather than being zeroed for the whole of a large text up front.
constexpr uint64_t kSearchTableSlots = kRoomyTableBytes / sizeof(uint64_t);

PhraseTable searchTable(uint64_t length, std::pmr::memory_resource* memory) {
    try {
        return PhraseTable(std::min(firstTableSlots(length), kSearchTableSlots), memory);
    } catch (const std::bad_alloc&) {
        return PhraseTable(initialPhraseSlots(length), memory);
    }
}

}  // namespace

uint64_t initialPhraseSlots(uint64_t length) {
    uint64_t wanted = std::max(kMinSlots, length / 8);
    if (wanted > (uint64_t{1} << 63)) return 0;
    uint64_t slots = std::bit_ceil(wanted);
    return slots > SIZE_MAX / sizeof(uint64_t) ? 0 : slots;
}

namespace {

// An ended phrase of 3 bytes or more: its hash, where it ends and its length.
struct PhraseEnd {
    uint64_t hash;
    size_t end;
    uint64_t length;
};

// The parse behind every entry. With `near`, the parse stops (returning none)
// once the text's sketch is sure to lie farther than the limit from the seed.
// With `phrases`, each phrase of the sketch is kept as text, in hash order.
Result<std::optional<PhraseSketch>> parsePhrases(std::string_view text, std::pmr::memory_resource* memory,
                                                 const Nearness* near, std::vector<std::string>* phrases) {
    if (initialPhraseSlots(text.size()) == 0) return fail(Error::OutOfMemory);
    try {
        PhraseTable table = near != nullptr ? searchTable(text.size(), memory) : firstTable(text.size(), memory);
        BottomSelection selection;
        std::vector<PhraseEnd> ended;  // the seed's phrases, to find their text afterwards
        std::array<PhraseEnd, kPendingEnds> ends;
        uint64_t h = kFnvOffsetBasis;
        uint64_t known = 0;  // bytes of the current phrase already in the table
        for (size_t i = 0; i < text.size();) {
            if (table.room() == 0) table.grow();
            // A run of bytes that needs neither growth nor room in `ends`.
            const size_t stop = i + std::min<uint64_t>({text.size() - i, table.room(), kPendingEnds});
            size_t pending = 0;
            for (; i < stop; ++i) {
                h = (h ^ byteAt(text, i)) * kFnvPrime;
                if (!table.insert(h == 0 ? 1 : h)) {
                    ++known;
                    continue;
                }
                // A new phrase of known + 1 bytes ends here.
                ends[pending] = {h, i + 1, known + 1};
                pending += known + 1 >= kMinPhraseLength;
                h = kFnvOffsetBasis;
                known = 0;
            }
            for (size_t end = 0; end < pending; ++end) selection.offer(mixPhraseHash(ends[end].hash));
            if (phrases != nullptr) ended.insert(ended.end(), ends.begin(), ends.begin() + pending);
            if (near != nullptr && !near->canBeNear(selection)) return std::nullopt;
        }
        PhraseSketch sketch = selection.sketch();
        if (phrases != nullptr) phrases->assign(sketch.count, std::string());
        for (const PhraseEnd& end : ended) {
            const uint64_t* const first = sketch.hashes.data();
            const uint64_t* const last = first + sketch.count;
            const uint64_t* const at = std::lower_bound(first, last, mixPhraseHash(end.hash));
            if (at == last || *at != mixPhraseHash(end.hash)) continue;
            (*phrases)[at - first] = std::string(text.substr(end.end - end.length, end.length));
        }
        return sketch;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace

Result<PhraseSketch> sketchPhrases(std::string_view text, std::pmr::memory_resource* memory) {
    Result<std::optional<PhraseSketch>> sketch = parsePhrases(text, memory, nullptr, nullptr);
    if (!sketch) return fail(sketch.error());
    return **sketch;
}

Result<SeedSketch> sketchSeed(std::string_view text, std::pmr::memory_resource* memory) {
    SeedSketch seed;
    Result<std::optional<PhraseSketch>> sketch = parsePhrases(text, memory, nullptr, &seed.phrases);
    if (!sketch) return fail(sketch.error());
    seed.sketch = **sketch;
    return seed;
}

namespace {

constexpr size_t gramSlot(uint32_t gram, unsigned bits) { return (gram * 0x9e3779b1u) >> (32 - bits); }

uint32_t gramAt(std::string_view text, size_t at) {
    return byteAt(text, at) | byteAt(text, at + 1) << 8 | uint32_t{byteAt(text, at + 2)} << 16;
}

}  // namespace

void GramMarks::mark(std::string_view text) {
    if (++stamp_ == 0) {
        std::fill(stamps_.begin(), stamps_.end(), 0);
        stamp_ = 1;
    }
    // About four slots a byte: fewer of the text's grams share a slot with a
    // phrase's, so that more texts are seen early to be far, while a short
    // text's marks still stay in the first-level cache.
    bits_ = std::clamp<unsigned>(std::bit_width(text.size()) + 2, kLeastSlotBits, kSlotBits);
    uint16_t* const stamps = stamps_.data();
    const uint16_t stamp = stamp_;
    const unsigned bits = bits_;
    size_t i = 0;
    // Six grams from each 8-byte load.
    for (; i + 8 <= text.size(); i += 6) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        for (unsigned k = 0; k < 6; ++k) stamps[gramSlot(static_cast<uint32_t>(word >> (8 * k)) & 0xffffff, bits)] = stamp;
    }
    for (; i + 3 <= text.size(); ++i) stamps[gramSlot(gramAt(text, i), bits)] = stamp;
}

bool GramMarks::holds(std::string_view phrase) const {
    for (size_t i = 0; i + 3 <= phrase.size(); ++i) {
        if (stamps_[gramSlot(gramAt(phrase, i), bits_)] != stamp_) return false;
    }
    return true;
}

Result<std::optional<double>> distanceWithin(const SeedSketch& seed, std::string_view text, double max_distance,
                                             GramMarks& marks, std::pmr::memory_resource* memory) {
    // An empty seed is near only texts with empty sketches, which the parse must finish to know.
    std::optional<Nearness> near;
    if (seed.sketch.count != 0) {
        marks.mark(text);
        near.emplace(seed, marks, max_distance);
    }
    Result<std::optional<PhraseSketch>> sketch = parsePhrases(text, memory, near ? &*near : nullptr, nullptr);
    if (!sketch) return fail(sketch.error());
    if (!*sketch) return std::optional<double>();
    const std::optional<double> distance = sketchDistance(seed.sketch, **sketch);
    if (!distance || *distance > max_distance) return std::optional<double>();
    return distance;
}

std::optional<double> sketchDistance(const PhraseSketch& a, const PhraseSketch& b) {
    const uint64_t p = a.count;
    const uint64_t q = b.count;
    if (p == 0 && q == 0) return 0.0;
    if (p == 0 || q == 0) return std::nullopt;
    if (a.hashes[p - 1] < b.hashes[0] || b.hashes[q - 1] < a.hashes[0]) return std::nullopt;
    const uint64_t k = std::min(p, q);
    uint64_t i = 0, j = 0, common = 0;
    if (p >= 8 && q >= 8) {
        while (i + j - common + 16 < k && i + 8 <= p && j + 8 <= q) {
            common += sharedInBlocks(&a.hashes[i], &b.hashes[j]);
            uint64_t last_a = a.hashes[i + 7];
            uint64_t last_b = b.hashes[j + 7];
            if (last_a <= last_b) i += 8;
            if (last_a >= last_b) j += 8;
        }
    }
    for (uint64_t steps = i + j - common; i < p && j < q && steps < k; ++steps) {
        if (a.hashes[i] == b.hashes[j]) {
            ++common;
            ++i;
            ++j;
        } else if (a.hashes[i] < b.hashes[j]) {
            ++i;
        } else {
            ++j;
        }
    }
    return 1.0 - static_cast<double>(common) / static_cast<double>(k);
}

}  // namespace prask
