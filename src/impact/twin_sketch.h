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

// The seed's side of a twin search: its sketch and the text of each phrase
// in it (phrases[i] is the phrase hashed to sketch.hashes[i]).
struct SeedSketch {
    PhraseSketch sketch;
    std::vector<std::string> phrases;
};

Result<SeedSketch> sketchSeed(std::string_view text,
                              std::pmr::memory_resource* memory = std::pmr::get_default_resource());

// Which 3-byte sequences a text holds, as a table of slots marked with the
// text's stamp, kept by a worker from text to text so it is cleared seldom.
// A phrase occurs in the text only where every 3 bytes of it are marked.
class GramMarks {
public:
    void mark(std::string_view text);  // forgets the text marked before
    bool holds(std::string_view phrase) const;

private:
    static constexpr unsigned kLeastSlotBits = 10;
    static constexpr unsigned kSlotBits = 18;

    std::vector<uint16_t> stamps_ = std::vector<uint16_t>(size_t{1} << kSlotBits);
    uint16_t stamp_ = 0;
    unsigned bits_ = kLeastSlotBits;  // the text's slots are the first 2^bits_
};

// The distance of `text` to the seed when it is at most `max_distance`, else
// none: the same as sketching the text and comparing, but a text that cannot
// hold enough of the seed's phrases is not parsed to its end. A phrase
// counts as common only where its text occurs in `text` (two different
// phrases with one hash are not common here).
Result<std::optional<double>> distanceWithin(const SeedSketch& seed, std::string_view text, double max_distance,
                                             GramMarks& marks,
                                             std::pmr::memory_resource* memory = std::pmr::get_default_resource());

// 0.0 (same vocabulary) to 1.0; none when the two cannot be twins: one
// sketch is empty, or their hash ranges do not overlap.
std::optional<double> sketchDistance(const PhraseSketch& a, const PhraseSketch& b);

}  // namespace prask
