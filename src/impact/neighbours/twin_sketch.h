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

// The 3-byte sequences of the seed's sketched phrases, each hashed to a
// cell: a candidate's scan leaves in each cell the last position of any of
// its grams hashed there, so what the cells tell of a phrase is a bound.
struct SeedGrams {
    // More bits let fewer grams of a text share a cell with the seed's, but a
    // table of cells that leaves the processor's nearer caches costs a scan
    // more than the looser bounds its shared cells give.
    static constexpr unsigned kHashBits = 15;
    static constexpr size_t kMostPerPhrase = 32;  // grams kept of a longer phrase, spread over it

    struct Gram {
        uint32_t cell;
        uint32_t offset;  // in the phrase
    };

    std::vector<uint16_t> cell_of = std::vector<uint16_t>(size_t{1} << kHashBits);  // 0: no seed gram
    uint32_t cells = 1;                 // cell 0 takes the grams of no seed phrase
    std::vector<Gram> grams;            // of each phrase in turn
    std::vector<uint32_t> first_gram{0};  // phrase i's are [first_gram[i], first_gram[i + 1])
};

// The seed's side of a twin search: its sketch, the text of each phrase in
// it (phrases[i] is the phrase hashed to sketch.hashes[i]) and their grams.
struct SeedSketch {
    PhraseSketch sketch;
    std::vector<std::string> phrases;
    SeedGrams grams;
    uint64_t length = 0;  // of the seed's text
};

Result<SeedSketch> sketchSeed(std::string_view text,
                              std::pmr::memory_resource* memory = std::pmr::get_default_resource());

// Where the seed's grams last occur in a text, kept by a worker from text to
// text so that it is cleared seldom.
class GramPositions {
public:
    void mark(const SeedGrams& grams, std::string_view text);  // forgets the text marked before
    // Forgets the text marked before without reading `text`: every phrase
    // may then end anywhere in it.
    void markUnread(std::string_view text);
    // No occurrence of the seed's phrase `phrase` in the text ends past this
    // offset; 0 when the phrase does not occur.
    size_t latestEnd(const SeedSketch& seed, size_t phrase) const;

private:
    // Longer texts are left unread, as markUnread leaves them.
    static constexpr size_t kLongest = size_t{1} << 30;

    // base_ + 1 + the position of the last gram put in the cell; cells at
    // most base_ hold grams of texts marked before.
    std::vector<uint32_t> cells_;
    uint32_t base_ = 0;
    uint32_t marked_ = 0;  // the length of the text last marked
    size_t length_ = 0;
    bool unread_ = false;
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
// is not read for its grams. Two different phrases with one hash are not
// common here, and every hash offered that the seed lacks counts on its own.
// None when either sketch holds fewer than kLeastTwinHashes.
Result<std::optional<double>> distanceWithin(const SeedSketch& seed, std::string_view text, double max_distance,
                                             GramPositions& positions,
                                             std::pmr::memory_resource* memory = std::pmr::get_default_resource());

// 0.0 (same vocabulary) to 1.0; none when the two cannot be twins: one
// sketch is empty, or their hash ranges do not overlap.
std::optional<double> sketchDistance(const PhraseSketch& a, const PhraseSketch& b);

}  // namespace prask
