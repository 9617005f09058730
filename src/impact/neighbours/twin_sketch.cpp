#include "impact/neighbours/twin_sketch.h"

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

// What a candidate text can still share with the seed's sketch. A seed
// phrase can be common only where the text holds it, and only once the text
// has made it a phrase or while the parse has not yet passed its last
// occurrence; once the text's selection has been cut, only those no larger
// than its bar: the text's sketch will be 128 hashes at most that bar. The
// distance divides the common hashes by the smaller sketch's count, and the
// text's will hold at least the hashes offered so far (up to 128), so the
// distance is at least 1 - (what can be common) / min(the seed's count, those).
class Nearness {
public:
    Nearness(const SeedSketch& seed, const GramPositions& positions, double max_distance)
        : seed_(seed.sketch), max_distance_(max_distance), below_(seed_.count) {
        for (uint16_t i = 0; i < seed_.count; ++i) {
            latest_[i] = positions.latestEnd(seed, i);
            if (latest_[i] == 0) continue;
            by_latest_[present_++] = i;
        }
        std::sort(by_latest_.begin(), by_latest_.begin() + present_,
                  [&](uint16_t x, uint16_t y) { return latest_[x] < latest_[y]; });
        shared_ = present_;
    }

    // Called with every hash the text offers, before canBeNear.
    void offered(uint64_t hash) {
        if (seed_.count == 0 || hash > seed_.hashes[seed_.count - 1]) return;
        const uint64_t* const hashes = seed_.hashes.data();
        const uint64_t* const at = std::lower_bound(hashes, hashes + seed_.count, hash);
        if (*at == hash) {
            made_[at - hashes] = true;
        } else {
            ++foreign_below_[at - hashes];
            foreign_ = true;
        }
    }

    // False once the text's sketch is sure to lie farther than the limit,
    // the first `parsed` bytes of it parsed.
    bool canBeNear(const BottomSelection& selection, size_t parsed) {
        for (; passed_ < present_ && latest_[by_latest_[passed_]] <= parsed; ++passed_) {
            const uint16_t i = by_latest_[passed_];
            if (!made_[i] && i < below_) --shared_;
        }
        uint16_t below = below_;
        if (selection.settled()) {
            const uint64_t* const hashes = seed_.hashes.data();
            below = static_cast<uint16_t>(std::upper_bound(hashes, hashes + below, selection.bar()) - hashes);
        }
        // Seed hash i comes after i seed hashes and every foreign one below
        // it in the union; from the seed's count on, none is compared.
        if (foreign_) {
            foreign_ = false;
            unsigned foreign = 0;
            for (uint16_t i = 0; i < below; ++i) {
                foreign += foreign_below_[i];
                if (i + foreign >= seed_.count) {
                    below = i;
                    break;
                }
            }
        }
        for (; below_ > below; --below_) shared_ -= counts(below_ - 1, parsed);
        // The text's sketch will hold at least what it holds now.
        const size_t least = selection.settled() ? seed_.count : std::min<size_t>(seed_.count, selection.held());
        return least == 0 || withinReach(least);
    }

    // How many more hashes the text can offer before a look could find it
    // out of reach for their number alone: what can be common only shrinks,
    // and the count it is divided by grows with every hash offered until the
    // selection is cut. kPendingEnds when that count cannot bring it there.
    size_t hashesBeforeLook(const BottomSelection& selection) const {
        if (selection.settled()) return kPendingEnds;
        size_t least = selection.held() + 1;
        if (least > seed_.count) return kPendingEnds;
        // The first count past shared / (1 - limit), found as canBeNear tests it.
        const double scale = 1.0 - max_distance_;
        if (scale > 0.0) least = std::max(least, static_cast<size_t>(static_cast<double>(shared_) / scale));
        while (least > selection.held() + 1 && !withinReach(least - 1)) --least;
        while (least <= seed_.count && withinReach(least)) ++least;
        if (least > seed_.count) return kPendingEnds;
        return std::min(least - selection.held(), kPendingEnds);
    }

private:
    bool withinReach(size_t least) const {
        return 1.0 - static_cast<double>(shared_) / static_cast<double>(least) <= max_distance_;
    }

    bool counts(uint16_t i, size_t parsed) const { return latest_[i] != 0 && (made_[i] || latest_[i] > parsed); }

    const PhraseSketch& seed_;
    double max_distance_;
    std::array<size_t, PhraseSketch::kSize> latest_{};   // of each seed phrase; 0 where the text lacks it
    std::array<bool, PhraseSketch::kSize> made_{};       // the text made it a phrase
    std::array<uint16_t, PhraseSketch::kSize> by_latest_{};  // the phrases the text holds, by latest end
    // Hashes offered that the seed lacks, by the first seed hash above them.
    std::array<uint16_t, PhraseSketch::kSize> foreign_below_{};
    bool foreign_ = false;  // some came since the last look
    uint16_t present_ = 0;
    uint16_t passed_ = 0;  // of by_latest_: the parse is past their latest end
    uint16_t below_;       // seed phrases at most the text's bar
    int shared_ = 0;       // those below_ that can still be common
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

// A search mostly gives up within the first KiB of a text: its table starts
// with room for the phrases of about that much source text and grows with the
// parse, rather than being zeroed for the whole of the text up front.
constexpr uint64_t kSearchTableSlots = 1024;

PhraseTable searchTable(uint64_t length, std::pmr::memory_resource* memory) {
    return PhraseTable(std::min(2 * initialPhraseSlots(length), kSearchTableSlots), memory);
}

}  // namespace

uint64_t initialPhraseSlots(uint64_t length) {
    uint64_t wanted = std::max(kMinSlots, length / 8);
    if (wanted > (uint64_t{1} << 63)) return 0;
    uint64_t slots = std::bit_ceil(wanted);
    return slots > SIZE_MAX / sizeof(uint64_t) ? 0 : slots;
}

namespace {

// Texts longer than this many times the seed are not marked.
constexpr uint64_t kMarkedUpTo = 16;

constexpr uint32_t gramHash(uint32_t gram) { return (gram * 0x9e3779b1u) >> (32 - SeedGrams::kHashBits); }

uint32_t gramAt(std::string_view text, size_t at) {
    return byteAt(text, at) | byteAt(text, at + 1) << 8 | uint32_t{byteAt(text, at + 2)} << 16;
}

// The grams of each phrase, at most kMostPerPhrase of a phrase spread over
// it: fewer grams only weaken the bound they give.
SeedGrams seedGrams(const std::vector<std::string>& phrases) {
    SeedGrams grams;
    for (const std::string& phrase : phrases) {
        const size_t count = phrase.size() >= 3 ? phrase.size() - 2 : 0;
        const size_t step = (count + SeedGrams::kMostPerPhrase - 1) / SeedGrams::kMostPerPhrase;
        for (size_t offset = 0; offset < count; offset += step) {
            uint16_t& cell = grams.cell_of[gramHash(gramAt(phrase, offset))];
            if (cell == 0) cell = static_cast<uint16_t>(grams.cells++);
            grams.grams.push_back({cell, static_cast<uint32_t>(offset)});
        }
        grams.first_gram.push_back(static_cast<uint32_t>(grams.grams.size()));
    }
    return grams;
}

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
                                                 Nearness* near, std::vector<std::string>* phrases) {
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
            // A search looks as soon as the hashes of the run could put the text out of reach.
            const size_t look_at = near != nullptr ? near->hashesBeforeLook(selection) : kPendingEnds;
            size_t pending = 0;
            while (i < stop) {
                h = (h ^ byteAt(text, i++)) * kFnvPrime;
                if (!table.insert(h == 0 ? 1 : h)) {
                    ++known;
                    continue;
                }
                // A new phrase of known + 1 bytes ends here.
                ends[pending] = {h, i, known + 1};
                pending += known + 1 >= kMinPhraseLength;
                h = kFnvOffsetBasis;
                known = 0;
                if (pending == look_at) break;
            }
            for (size_t end = 0; end < pending; ++end) {
                const uint64_t hash = mixPhraseHash(ends[end].hash);
                selection.offer(hash);
                if (near != nullptr) near->offered(hash);
            }
            if (phrases != nullptr) ended.insert(ended.end(), ends.begin(), ends.begin() + pending);
            if (near != nullptr && !near->canBeNear(selection, i)) return std::nullopt;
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
    seed.grams = seedGrams(seed.phrases);
    seed.length = text.size();
    return seed;
}

void GramPositions::mark(const SeedGrams& grams, std::string_view text) {
    length_ = text.size();
    unread_ = length_ > kLongest;
    if (unread_) return;
    if (cells_.size() < grams.cells) cells_.resize(grams.cells);
    // Every cell value of the text before is at most base_ + its length.
    if (uint64_t{base_} + marked_ + length_ > UINT32_MAX) {
        std::fill(cells_.begin(), cells_.end(), 0);
        base_ = 0;
    } else {
        base_ += marked_;
    }
    marked_ = static_cast<uint32_t>(length_);
    const uint16_t* const cell_of = grams.cell_of.data();
    uint32_t* const cells = cells_.data();
    const uint32_t first = base_ + 1;
    size_t i = 0;
    // Six grams from each 8-byte load.
    for (; i + 8 <= length_; i += 6) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        for (unsigned k = 0; k < 6; ++k) {
            const uint32_t gram = static_cast<uint32_t>(word >> (8 * k)) & 0xffffff;
            cells[cell_of[gramHash(gram)]] = first + static_cast<uint32_t>(i + k);
        }
    }
    for (; i + 3 <= length_; ++i) cells[cell_of[gramHash(gramAt(text, i))]] = first + static_cast<uint32_t>(i);
}

void GramPositions::markUnread(std::string_view text) {
    length_ = text.size();
    unread_ = true;
}

size_t GramPositions::latestEnd(const SeedSketch& seed, size_t phrase) const {
    if (unread_) return length_;
    const SeedGrams& grams = seed.grams;
    const size_t length = seed.phrases[phrase].size();
    size_t latest = length_;
    for (uint32_t g = grams.first_gram[phrase]; g < grams.first_gram[phrase + 1]; ++g) {
        const uint32_t cell = cells_[grams.grams[g].cell];
        if (cell <= base_) return 0;
        // An occurrence whose gram lies at or before `at` ends by at - its offset + the phrase's length.
        const size_t at = cell - base_ - 1;
        latest = std::min(latest, at + length - grams.grams[g].offset);
    }
    return latest;
}

Result<std::optional<double>> distanceWithin(const SeedSketch& seed, std::string_view text, double max_distance,
                                             GramPositions& positions, std::pmr::memory_resource* memory) {
    if (seed.sketch.count < kLeastTwinHashes) return std::optional<double>();
    // Marking reads the whole text. A text many times the seed's length is
    // mostly given up on for the hashes it offers that the seed lacks,
    // within about that length, so it goes unread.
    if (text.size() / kMarkedUpTo <= seed.length) {
        positions.mark(seed.grams, text);
    } else {
        positions.markUnread(text);
    }
    Nearness near(seed, positions, max_distance);
    Result<std::optional<PhraseSketch>> sketch = parsePhrases(text, memory, &near, nullptr);
    if (!sketch) return fail(sketch.error());
    if (!*sketch || (*sketch)->count < kLeastTwinHashes) return std::optional<double>();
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
