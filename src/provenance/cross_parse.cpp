#include "provenance/cross_parse.h"

#include <algorithm>

namespace prask {

std::vector<ProvenancePhrase> crossParse(const CodexIndex& index, std::string_view text) {
    std::vector<ProvenancePhrase> phrases;
    uint64_t end = text.size();
    while (end > 0) {
        RowInterval interval = fullInterval(index);
        uint64_t k = end;
        while (k > 0) {
            const RowInterval next = extendLeft(index, interval, static_cast<uint8_t>(text[k - 1]));
            if (next.empty()) break;
            interval = next;
            --k;
        }
        if (k == end) {
            phrases.push_back({static_cast<uint32_t>(end - 1), 1, 0, 0});
            end -= 1;
        } else {
            phrases.push_back(
                {static_cast<uint32_t>(k), static_cast<uint32_t>(end - k), interval.size(), interval.lo});
            end = k;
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
