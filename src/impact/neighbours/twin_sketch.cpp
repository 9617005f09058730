#include "impact/neighbours/twin_sketch.h"

#include <algorithm>
#include <array>
#include <atomic>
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
// text's will hold at least the hashes offered so far (up to 128) and
// kLeastTwinHashes (or be no twin), so the distance is at least
// 1 - (what can be common) / min(the seed's count, the more of those two).
class Nearness {
public:
    Nearness(const SeedSketch& seed, const PhraseEnds& ends, double max_distance)
        : seed_(seed.sketch), max_distance_(max_distance), below_(seed_.count) {
        for (uint16_t i = 0; i < seed_.count; ++i) {
            latest_[i] = ends.latestEnd(i);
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
        return withinReach(least(selection.held(), selection.settled()));
    }

    // How many more hashes the text can offer before a look could find it
    // out of reach for their number alone: what can be common only shrinks,
    // and the count it is divided by grows with every hash offered until the
    // selection is cut. kPendingEnds when that count cannot bring it there.
    size_t hashesBeforeLook(const BottomSelection& selection) const {
        if (selection.settled()) return kPendingEnds;
        const size_t next = least(selection.held() + 1, false);
        size_t count = next;
        if (count > seed_.count) return kPendingEnds;
        // The first count past shared / (1 - limit), found as canBeNear tests it.
        const double scale = 1.0 - max_distance_;
        if (scale > 0.0) count = std::max(count, static_cast<size_t>(static_cast<double>(shared_) / scale));
        while (count > next && !withinReach(count - 1)) --count;
        while (count <= seed_.count && withinReach(count)) ++count;
        if (count > seed_.count) return kPendingEnds;
        return std::min(count - selection.held(), kPendingEnds);
    }

private:
    // The fewest hashes the text's sketch can be compared by, `held` of them
    // offered so far: at least those (up to the seed's count), all of the
    // seed's once the selection is cut, and kLeastTwinHashes in any case,
    // since a sketch of fewer is no twin.
    size_t least(size_t held, bool settled) const {
        if (settled) return seed_.count;
        return std::min<size_t>(seed_.count, std::max<size_t>(held, kLeastTwinHashes));
    }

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

constexpr uint32_t gramHash(uint32_t gram) { return (gram * 0x9e3779b1u) >> (32 - PhraseAnchors::kHashBits); }

uint32_t gramAt(std::string_view text, size_t at) {
    return byteAt(text, at) | byteAt(text, at + 1) << 8 | uint32_t{byteAt(text, at + 2)} << 16;
}

// Each phrase anchored at its 3-byte sequence that the seed's own text holds
// least often: a tree's other files mostly share its language, so the
// rarer the anchor there, the fewer places a scan compares the phrase.
PhraseAnchors phraseAnchors(std::string_view seed_text, const std::vector<std::string>& phrases) {
    // A count for each of 16,384 slots: a rough rank is all the choice needs,
    // and a small tree's run should not pay for a larger table.
    constexpr unsigned kCountBits = 14;
    auto slot = [](uint32_t gram) { return (gram * 0x9e3779b1u) >> (32 - kCountBits); };
    std::vector<uint32_t> seen(size_t{1} << kCountBits);  // sequences sharing a slot add up
    for (size_t at = 0; at + 3 <= seed_text.size(); ++at) ++seen[slot(gramAt(seed_text, at))];
    std::vector<std::pair<uint32_t, PhraseAnchors::Anchor>> chosen;  // cell, anchor
    for (uint32_t phrase = 0; phrase < phrases.size(); ++phrase) {
        const std::string& text = phrases[phrase];
        uint32_t best = 0;
        uint64_t best_seen = UINT64_MAX;
        for (uint32_t offset = 0; offset + 3 <= text.size(); ++offset) {
            const uint32_t count = seen[slot(gramAt(text, offset))];
            if (count < best_seen) {
                best_seen = count;
                best = offset;
            }
        }
        if (best_seen == UINT64_MAX) continue;
        const size_t head_size = std::min<size_t>(text.size(), 8);
        uint64_t head = 0;
        std::memcpy(&head, text.data(), head_size);
        const uint64_t head_mask = head_size == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * head_size)) - 1;
        chosen.push_back({gramHash(gramAt(text, best)), {phrase, best, head, head_mask}});
    }
    std::sort(chosen.begin(), chosen.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    PhraseAnchors anchors;
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (i == 0 || chosen[i].first != chosen[i - 1].first) {
            if (i != 0) anchors.first_anchor.push_back(static_cast<uint32_t>(i));
            anchors.cell_of[chosen[i].first] = static_cast<uint8_t>(anchors.first_anchor.size());
        }
        anchors.anchors.push_back(chosen[i].second);
    }
    anchors.first_anchor.push_back(static_cast<uint32_t>(chosen.size()));
    static std::atomic<uint64_t> serials{0};
    anchors.serial = ++serials;
    return anchors;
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
        BottomSelection selection;
        if (near != nullptr && !near->canBeNear(selection, 0)) return std::nullopt;
        PhraseTable table = near != nullptr ? searchTable(text.size(), memory) : firstTable(text.size(), memory);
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
    try {
        SeedSketch seed;
        Result<std::optional<PhraseSketch>> sketch = parsePhrases(text, memory, nullptr, &seed.phrases);
        if (!sketch) return fail(sketch.error());
        seed.sketch = **sketch;
        seed.anchors = phraseAnchors(text, seed.phrases);
        seed.length = text.size();
        return seed;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

void PhraseEnds::mark(const SeedSketch& seed, std::string_view text) {
    length_ = text.size();
    unread_ = false;
    latest_.fill(0);
    const PhraseAnchors& anchors = seed.anchors;
    if (copied_ != anchors.serial) {
        cell_of_ = anchors.cell_of;
        emptied_.clear();
        copied_ = anchors.serial;
    }
    for (const uint32_t cell : emptied_) cell_of_[cell] = anchors.cell_of[cell];
    emptied_.clear();
    const size_t buckets = anchors.first_anchor.size() - 1;
    to_find_.resize(buckets + 1);
    for (size_t bucket = 1; bucket <= buckets; ++bucket) {
        to_find_[bucket] = anchors.first_anchor[bucket] - anchors.first_anchor[bucket - 1];
    }
    left_ = anchors.anchors.size();
    const uint8_t* const cell_of = cell_of_.data();
    auto look = [&](uint32_t gram, size_t at) {
        const uint32_t cell = gramHash(gram);
        if (cell_of[cell] != 0) [[unlikely]] compare(seed, text, cell, at);
    };
    // Positions [0, next) are left, taken from the end; six 3-byte
    // sequences from each 8-byte load.
    size_t next = length_ >= 3 ? length_ - 2 : 0;
    while (next >= 6 && left_ != 0) {
        const size_t at = next - 6;
        uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        look(static_cast<uint32_t>(word >> 40) & 0xffffff, at + 5);
        look(static_cast<uint32_t>(word >> 32) & 0xffffff, at + 4);
        look(static_cast<uint32_t>(word >> 24) & 0xffffff, at + 3);
        look(static_cast<uint32_t>(word >> 16) & 0xffffff, at + 2);
        look(static_cast<uint32_t>(word >> 8) & 0xffffff, at + 1);
        look(static_cast<uint32_t>(word) & 0xffffff, at);
        next = at;
    }
    while (next > 0 && left_ != 0) {
        --next;
        look(gramAt(text, next), next);
    }
}

// The phrases anchored in `cell`'s bucket, not yet done, that occur with
// their anchor at `at`.
void PhraseEnds::compare(const SeedSketch& seed, std::string_view text, uint32_t cell, size_t at) {
    const PhraseAnchors& anchors = seed.anchors;
    const uint8_t bucket = cell_of_[cell];
    for (uint32_t a = anchors.first_anchor[bucket - 1]; a < anchors.first_anchor[bucket]; ++a) {
        const PhraseAnchors::Anchor anchor = anchors.anchors[a];
        if (latest_[anchor.phrase] != 0) continue;
        const std::string& phrase = seed.phrases[anchor.phrase];
        if (at < anchor.offset || at - anchor.offset + phrase.size() > text.size()) continue;
        const size_t start = at - anchor.offset;
        if (start + 8 <= text.size()) {
            uint64_t head;
            std::memcpy(&head, text.data() + start, sizeof head);
            if ((head & anchor.head_mask) != anchor.head) continue;
            if (phrase.size() > 8 && std::memcmp(text.data() + start + 8, phrase.data() + 8, phrase.size() - 8) != 0) {
                continue;
            }
        } else if (std::memcmp(text.data() + start, phrase.data(), phrase.size()) != 0) {
            continue;
        }
        latest_[anchor.phrase] = start + phrase.size();
        --left_;
        if (--to_find_[bucket] == 0) {
            emptied_.push_back(cell);  // first: a cell is emptied only once its refill is noted
            cell_of_[cell] = 0;
        }
    }
}

void PhraseEnds::markUnread(std::string_view text) {
    length_ = text.size();
    unread_ = true;
}

Result<std::optional<double>> distanceWithin(const SeedSketch& seed, std::string_view text, double max_distance,
                                             PhraseEnds& ends, std::pmr::memory_resource* memory) {
    if (seed.sketch.count < kLeastTwinHashes) return std::optional<double>();
    // Marking reads the whole text. A text many times the seed's length is
    // mostly given up on for the hashes it offers that the seed lacks,
    // within about that length, so it goes unread.
    if (text.size() / kMarkedUpTo > seed.length) {
        ends.markUnread(text);
    } else {
        // Where the marks cannot be had, the parse alone tells the distance.
        try {
            ends.mark(seed, text);
        } catch (const std::bad_alloc&) {
            ends.markUnread(text);
        }
    }
    Nearness near(seed, ends, max_distance);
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
