// libFuzzer target: the codex shelf parser and the queries over whatever it
// accepts. Signets are skipped so that mutated inputs reach the structural
// checks; everything after them runs as in a real read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "provenance/codex_shelf.h"
#include "provenance/cross_parse.h"
#include "provenance/phrase_attribution.h"

using namespace prask;

// Locate steps of one attribution: walks of n steps each could make a run slow.
constexpr uint64_t kSteps = 4096;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Result<CodexShelf> shelf = parseCodexShelf(bytes, SignetPolicy::Skip);
    {
        // With its signets handed on unchecked, the same bytes never parse
        // where the structure alone is refused; what parses is held or not.
        PendingSignets pending;
        const Result<CodexShelf> pended = parseCodexShelf(ShelfBytes(bytes), SignetPolicy::Verify, &pending);
        if (pended && !shelf) __builtin_trap();
        if (pended) pending.hold();
    }
    if (!shelf) return 0;
    const CodexIndex& index = shelf->index;

    // Backward search over the input's last bytes, then locate the first row
    // and attribute the phrase found, one at a time and in lanes, with the
    // cut of a phrase across a seam.
    RowInterval interval = fullInterval(index);
    uint32_t matched = 0;
    for (size_t k = std::min<size_t>(size, 24); k > 0; --k, ++matched) {
        const RowInterval next = extendLeft(index, interval, data[size - k]);
        if (next.empty()) break;
        interval = next;
    }
    if (matched > 0 && index.marks) {
        if (const Result<uint64_t> position = locateRow(index, interval.lo)) fileOfPosition(*shelf, *position);
        const ProvenancePhrase phrase{0, matched, interval.size(), interval.lo};
        const Result<Attribution> attribution = attributePhrase(*shelf, phrase, kSteps);
        if (attribution && attribution->kind == Attribution::Kind::Straddles) {
            cutAtSeams(*shelf, phrase, attribution->position);
        }
        const size_t which = 0;
        attributePhrases(*shelf, std::span(&phrase, 1), std::span(&which, 1), 1, kSteps);
    }
    // Every symbol's rank at both ends, and the first rows' LF steps and
    // locations. A walk is bounded by n steps, so few rows keep a run short.
    for (unsigned symbol = 0; symbol < kCodexSymbols; ++symbol) {
        rankSymbol(index, symbol, 0);
        rankSymbol(index, symbol, index.text_length);
    }
    for (uint64_t row = 0; row < std::min<uint64_t>(index.text_length, 8); ++row) {
        stepLF(index, row);
        if (index.marks) {
            if (const Result<uint64_t> position = locateRow(index, row)) fileOfPosition(*shelf, *position);
        }
    }
    return 0;
}
