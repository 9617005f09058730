// The cross-parse of a pasted text against the codex index, and the choice of
// the shelf file a phrase is attributed to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "provenance/codex_index.h"
#include "provenance/codex_shelf.h"

namespace prask {

// Texts are cut into phrases with 32-bit offsets.
inline constexpr uint64_t kMaxProvenanceText = UINT32_MAX;

// The smallest piece of a parallel cross-parse; below two of them a text is
// parsed on the calling thread.
inline constexpr size_t kCrossParsePieceBytes = 256;

struct ProvenancePhrase {
    uint32_t start = 0;        // offset in the text
    uint32_t length = 0;
    uint64_t occurrences = 0;  // rows of the phrase's interval: its count in the shelf text
    uint64_t first_row = 0;    // first row of that interval (0 when it occurs nowhere)

    friend bool operator==(const ProvenancePhrase&, const ProvenancePhrase&) = default;
};

// Consumes the text from its end, always taking the longest phrase that ends
// there and occurs in the shelf text; a byte that occurs nowhere is a phrase
// of its own with no occurrences. The phrases tile the text, in text order.
// The text must be shorter than 2^32 bytes. Throws std::bad_alloc.
//
// With more than one worker the text is cut into pieces of at least
// `piece_bytes` (as many as the workers have lanes, several per worker), and
// each piece is parsed from its own end, on into the piece before it by a
// little, with the pieces of one worker interleaved. A step of the parse
// depends only on where it starts, so once the parse coming from the right
// reaches a place where a piece's parse started a step, the rest of that
// piece's phrases are its own; until then it goes on one step at a time. The
// phrases are those of the one-thread parse.
std::vector<ProvenancePhrase> crossParse(const CodexIndex& index, std::string_view text, size_t workers = 1,
                                         size_t piece_bytes = kCrossParsePieceBytes);

// How many of a phrase's occurrences are located in search of one that lies
// inside a single file, before the phrase is given up.
inline constexpr uint64_t kMaxAttributionTries = 64;

// The shelf file of the phrase's first occurrence in row order that lies
// wholly inside one file (the shelf text runs the files together, so an
// occurrence may straddle two). nullopt when none of the first
// kMaxAttributionTries does. Corrupt when the index cannot locate a row.
// The index must have marks.
Result<std::optional<size_t>> attributePhrase(const CodexShelf& shelf, const ProvenancePhrase& phrase);

// attributePhrase of each phrase named by `which`, in its order, on up to
// `workers` threads that each keep several phrases' walks in flight (their
// ranks wait on memory, and the steps of one walk depend on each other).
// Throws std::bad_alloc.
std::vector<Result<std::optional<size_t>>> attributePhrases(const CodexShelf& shelf,
                                                            std::span<const ProvenancePhrase> phrases,
                                                            std::span<const size_t> which, size_t workers);

}  // namespace prask
