// Twin sketches: how much phrase vocabulary two texts share, without
// compressing either. A text is parsed into LZ78 phrases; the hashes of its
// new phrases of 3 bytes or more are mixed, and the 128 smallest form its
// sketch (a bottom-k sample). Two sketches compare by the share of common
// hashes among the smallest hashes of their union.
#pragma once

#include <array>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace prask {

struct PhraseSketch {
    static constexpr uint16_t kSize = 128;

    std::array<uint64_t, kSize> hashes{};  // the first `count`, ascending and distinct; the rest 0
    uint16_t count = 0;
};

// The least first slot count of a text's phrase table: the smallest power of
// two not below max(64, length / 8); 0 when its byte size would overflow.
// sketchPhrases starts at eight times it while that table is small (texts up
// to 64 KiB), else at four times where that fits, so that source text seldom
// makes the table grow.
uint64_t initialPhraseSlots(uint64_t length);

// One pass over the text. The phrase table lives only during the call and is
// taken from `memory` (give a resource that reuses freed memory, not a
// long-lived arena: tables of large files are large). OutOfMemory when a
// table cannot be had.
Result<PhraseSketch> sketchPhrases(std::string_view text,
                                   std::pmr::memory_resource* memory = std::pmr::get_default_resource());

// Where to look for each phrase of the seed's sketch: one 3-byte sequence
// of each, the one the seed's own text holds least often, hashed to a cell.
// A text's scan stops only where a cell holds an anchor and there compares
// the phrases anchored in it, so it finds every occurrence of every phrase.
struct PhraseAnchors {
    // Few cells hold an anchor, so most bytes of a text pass after one look;
    // the more cells, the fewer sequences share one with an anchor by chance
    // and cost a compare, while the table still stays in the nearer caches.
    static constexpr unsigned kHashBits = 16;

    struct Anchor {
        uint32_t phrase;
        uint32_t offset;  // of the 3-byte sequence in the phrase
        uint64_t head;    // the phrase's first 8 bytes (fewer: the rest 0)
        uint64_t head_mask;
    };

    std::vector<uint8_t> cell_of = std::vector<uint8_t>(size_t{1} << kHashBits);  // 0: no anchor, else 1 + a bucket
    std::vector<Anchor> anchors;          // by bucket
    std::vector<uint32_t> first_anchor{0};  // bucket b's are [first_anchor[b], first_anchor[b + 1])
    uint64_t serial = 0;  // tells one seed's anchors from another's
};

// The seed's side of a twin search: its sketch, the text of each phrase in
// it (phrases[i] is the phrase hashed to sketch.hashes[i]) and their anchors.
struct SeedSketch {
    PhraseSketch sketch;
    std::vector<std::string> phrases;
    PhraseAnchors anchors;
    uint64_t length = 0;  // of the seed's text
};

// The seed's side sketched; OutOfMemory when a table or a list of it cannot
// be had (the search then has no twins).
Result<SeedSketch> sketchSeed(std::string_view text,
                              std::pmr::memory_resource* memory = std::pmr::get_default_resource());

// Where each phrase of the seed last ends in a text, kept by a worker from
// text to text.
class PhraseEnds {
public:
    // Forgets the text marked before; std::bad_alloc when its lists cannot
    // grow (then only markUnread answers rightly).
    void mark(const SeedSketch& seed, std::string_view text);
    // Forgets the text marked before without reading `text`: every phrase
    // may then end anywhere in it.
    void markUnread(std::string_view text);
    // No occurrence of the seed's phrase `phrase` in the text ends past this
    // offset; 0 when the phrase does not occur. Exact for a text marked.
    size_t latestEnd(size_t phrase) const { return unread_ ? length_ : latest_[phrase]; }

private:
    void compare(const SeedSketch& seed, std::string_view text, uint32_t cell, size_t at);

    std::array<size_t, PhraseSketch::kSize> latest_{};
    size_t length_ = 0;
    bool unread_ = false;
    // The scan goes from the end, so a phrase is done at its first match.
    // It reads the seed's cells from a copy of its own, where the cells of
    // buckets whose phrases are all done are emptied meanwhile.
    uint64_t copied_ = 0;  // the serial of the anchors copied
    std::vector<uint8_t> cell_of_;
    std::vector<uint32_t> emptied_;  // cells to refill before the next text
    std::vector<uint32_t> to_find_;  // by bucket: its phrases not yet done
    size_t left_ = 0;                // phrases not yet done
};

// Twins share text of some length: a sketch of fewer hashes (a text of a
// line or a few short ones, under about 200 bytes) has too few phrases for
// its share of common ones to say anything, and two such files would be
// kin for a `#define` or an `int x;` alone.
inline constexpr uint16_t kLeastTwinHashes = 16;

// The distance of `text` to the seed when it is at most `max_distance`, else
// none: the same as sketching the text and comparing, but the parse stops
// once the text cannot come near. A seed phrase can still be common only
// where the text holds it and the parse has not passed its last occurrence
// without making it a phrase, only at most the text's bar, and only while
// the hashes below it in the union (the seed's and those the text offered
// that the seed lacks) leave it a place; the common ones are divided by no
// fewer than the hashes offered so far. A text many times the seed's length
// is not read for its phrases. Two different phrases with one hash are not
// common here, and every hash offered that the seed lacks counts on its own.
// None when either sketch holds fewer than kLeastTwinHashes.
Result<std::optional<double>> distanceWithin(const SeedSketch& seed, std::string_view text, double max_distance,
                                             PhraseEnds& ends,
                                             std::pmr::memory_resource* memory = std::pmr::get_default_resource());

// 0.0 (same vocabulary) to 1.0; none when the two cannot be twins: one
// sketch is empty, or their hash ranges do not overlap.
std::optional<double> sketchDistance(const PhraseSketch& a, const PhraseSketch& b);

}  // namespace prask
