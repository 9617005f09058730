// The rows of a cross-parsed text: each long enough phrase attributed to a
// shelf file (or cut where it crosses from one file into the next) and
// re-found in that file's current bytes. Phrases are verified
// on several threads in runs of neighbours (which mostly share a file, kept
// with its line index across the run); the rows come out in text order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "provenance/codex_shelf.h"
#include "provenance/cross_parse.h"
#include "provenance/phrase_attribution.h"

namespace prask {

struct PhraseRowsRequest {
    std::string_view text;
    bool json = false;
    uint64_t min_phrase = 0;
    uint64_t context = 0;
    // Prepended to the shelf's relative paths: the project root as seen
    // from the working directory.
    std::string_view root_prefix;
    // The locate steps of the run (kLocateStepBudget; smaller in tests).
    uint64_t locate_step_budget = kLocateStepBudget;
};

struct PhraseRows {
    std::string rows;  // every row, in text order
    uint64_t located = 0;
    uint64_t drifted = 0;
    uint64_t skipped = 0;
    // Drifted phrases, among `drifted`, whose first occurrence could not be
    // located within their share of the locate steps.
    uint64_t past_bound = 0;
    // Corrupt when the index cannot locate a row; OutOfMemory when a row or
    // a file could not be held; a descriptor shortage when a live file could
    // not be opened for want of descriptors. What the first failing phrase in text order
    // met; the rows are then incomplete.
    Error error = Error::None;
};

PhraseRows buildPhraseRows(const CodexShelf& shelf, std::span<const ProvenancePhrase> phrases,
                           const PhraseRowsRequest& request, size_t workers);

// A stored shelf path as opened from the working directory: relative ones
// below `root_prefix`, absolute and empty ones as they are.
std::string resolveShelfPath(std::string_view stored, std::string_view root_prefix);

}  // namespace prask
