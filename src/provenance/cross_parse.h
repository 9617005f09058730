// The cross-parse of a pasted text against the codex index: the text cut into
// maximal phrases that occur verbatim in the shelf text.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "provenance/codex_index.h"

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

}  // namespace prask
