#include "provenance/cross_parse.h"

#include <algorithm>
#include <new>

#include "provenance/parallel_tasks.h"

namespace prask {

namespace {

// One step: the longest phrase that ends at `end` (> 0) and occurs in the
// shelf text, or the byte before `end` alone when it occurs nowhere.
ProvenancePhrase longestPhraseEndingAt(const CodexIndex& index, std::string_view text, uint64_t end) {
    RowInterval interval = fullInterval(index);
    uint64_t k = end;
    while (k > 0) {
        const RowInterval next = extendLeft(index, interval, static_cast<uint8_t>(text[k - 1]));
        if (next.empty()) break;
        interval = next;
        --k;
    }
    if (k == end) return {static_cast<uint32_t>(end - 1), 1, 0, 0};
    return {static_cast<uint32_t>(k), static_cast<uint32_t>(end - k), interval.size(), interval.lo};
}

uint64_t endOf(const ProvenancePhrase& phrase) { return uint64_t{phrase.start} + phrase.length; }

// The steps from `end` leftwards until the parse has passed `stop`, right to left.
std::vector<ProvenancePhrase> parseLeftwards(const CodexIndex& index, std::string_view text, uint64_t end,
                                             uint64_t stop) {
    std::vector<ProvenancePhrase> steps;
    while (end > stop) {
        steps.push_back(longestPhraseEndingAt(index, text, end));
        end = steps.back().start;
    }
    return steps;
}

}  // namespace

std::vector<ProvenancePhrase> crossParse(const CodexIndex& index, std::string_view text, size_t workers,
                                         size_t piece_bytes) {
    const uint64_t length = text.size();
    piece_bytes = std::max<size_t>(piece_bytes, 1);
    const uint64_t pieces = workers > 1 ? length / piece_bytes : 0;
    if (pieces < 2) {
        std::vector<ProvenancePhrase> phrases = parseLeftwards(index, text, length, 0);
        std::reverse(phrases.begin(), phrases.end());
        return phrases;
    }

    // Piece j spans [bounds[j], bounds[j + 1]); its parse starts at its end.
    std::vector<uint64_t> bounds(pieces + 1);
    for (uint64_t j = 0; j <= pieces; ++j) bounds[j] = length * j / pieces;
    std::vector<std::vector<ProvenancePhrase>> speculated(pieces);
    std::vector<uint8_t> failed(pieces, 0);  // one byte each: written by several threads
    runParallelTasks(pieces, workers, [&](size_t j) {
        try {
            speculated[j] = parseLeftwards(index, text, bounds[j + 1], bounds[j]);
        } catch (const std::bad_alloc&) {
            failed[j] = 1;
        }
    });
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) throw std::bad_alloc();

    // From the right: where the parse starts a step that a piece's parse also
    // started, take that piece's remaining steps; elsewhere take one step.
    std::vector<ProvenancePhrase> phrases;
    uint64_t end = length;
    uint64_t j = pieces - 1;
    while (end > 0) {
        while (j > 0 && end <= bounds[j]) --j;
        const std::vector<ProvenancePhrase>& steps = speculated[j];
        // The steps run right to left, so their ends fall.
        const auto at = std::lower_bound(steps.begin(), steps.end(), end,
                                         [](const ProvenancePhrase& step, uint64_t e) { return endOf(step) > e; });
        if (at != steps.end() && endOf(*at) == end) {
            phrases.insert(phrases.end(), at, steps.end());
            end = steps.back().start;
        } else {
            phrases.push_back(longestPhraseEndingAt(index, text, end));
            end = phrases.back().start;
        }
    }
    std::reverse(phrases.begin(), phrases.end());
    return phrases;
}

Result<std::optional<size_t>> attributePhrase(const CodexShelf& shelf, const ProvenancePhrase& phrase) {
    const uint64_t text_bytes = shelf.index.text_length - 1;
    const uint64_t tries = std::min(phrase.occurrences, kMaxAttributionTries);
    for (uint64_t i = 0; i < tries; ++i) {
        const Result<uint64_t> position = locateRow(shelf.index, phrase.first_row + i);
        if (!position) return fail(position.error());
        const size_t file = fileOfPosition(shelf, *position);
        const uint64_t file_end = file + 1 < shelf.file_starts.size() ? shelf.file_starts[file + 1] : text_bytes;
        if (*position + phrase.length <= file_end) return std::optional<size_t>(file);
    }
    return std::optional<size_t>();
}

}  // namespace prask
