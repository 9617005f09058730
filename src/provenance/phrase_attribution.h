// Which shelf file a phrase of the cross-parse comes from. The shelf text runs
// its files together, so an occurrence of a phrase may straddle the seam of
// two files (a pasted whole file, with the line feed before it, is one phrase
// that reaches back into the file before it in the shelf). A phrase is
// attributed to an occurrence that lies inside one file; when none is found,
// it is cut at the seams of its first occurrence, and each piece stands for
// itself, attributed to the file that holds it there.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "provenance/codex_shelf.h"
#include "provenance/cross_parse.h"

namespace prask {

// How many of a phrase's occurrences are located in search of one that lies
// inside a single file, before the phrase is cut at the seams of its first.
inline constexpr uint64_t kMaxAttributionTries = 64;

// The locate steps of a run, shared evenly among the phrases to attribute so
// that each phrase's fate depends on itself alone. A locate takes fewer steps
// than the distance between marked text positions, a few dozen in a sound
// shelf. This budget gives each phrase at least 128 steps even when an
// argument's largest text (128 KiB) is cut into one-byte phrases, and about
// 1,500 at the default minimum of 12 bytes. Marks that lie farther apart are
// no shelf to spend a run's time on: with one in 100,000 positions a text of
// a few thousand phrases took a minute; the budget costs about 9 s on one
// core, 2 s on eight.
inline constexpr uint64_t kLocateStepBudget = uint64_t{1} << 24;

struct Attribution {
    enum class Kind : uint8_t {
        InFile,     // an occurrence inside `file`
        Straddles,  // every occurrence tried crosses a seam; the first starts at `position`
        PastBound,  // the first occurrence was not located within the allowance
    };
    Kind kind = Kind::PastBound;
    size_t file = 0;
    uint64_t position = 0;

    friend bool operator==(const Attribution&, const Attribution&) = default;
};

// Locates the phrase's occurrences in row order, at most kMaxAttributionTries
// of them and `step_allowance` locate steps in all, until one lies inside a
// single file. The first occurrence is the one the rows of the phrase begin
// with. Corrupt when the index cannot locate a row. The index must have marks.
Result<Attribution> attributePhrase(const CodexShelf& shelf, const ProvenancePhrase& phrase, uint64_t step_allowance);

// attributePhrase of each phrase named by `which`, in its order, on up to
// `workers` threads that each keep several phrases' walks in flight (their
// ranks wait on memory, and the steps of one walk depend on each other).
// Throws std::bad_alloc.
std::vector<Result<Attribution>> attributePhrases(const CodexShelf& shelf, std::span<const ProvenancePhrase> phrases,
                                                  std::span<const size_t> which, size_t workers,
                                                  uint64_t step_allowance);

// A part of a phrase that one file holds: text[start, start + length).
struct PhrasePiece {
    uint32_t start = 0;
    uint32_t length = 0;
    size_t file = 0;

    friend bool operator==(const PhrasePiece&, const PhrasePiece&) = default;
};

// The phrase cut at the seams of its occurrence at text `position`, in text
// order; one piece when no seam falls inside. The occurrence lies inside the
// shelf text (as attributePhrase checks). Throws std::bad_alloc.
std::vector<PhrasePiece> cutAtSeams(const CodexShelf& shelf, const ProvenancePhrase& phrase, uint64_t position);

}  // namespace prask
