/*
 * Turns byte offsets into line numbers and carries offsets between a CRLF buffer and its copy
 * without the CRs. The table, the count and the cursor treat a terminator as the last byte of its
 * own line, so they number the same text alike. Stripping removes no terminator, so line indexes
 * found in the copy hold for the input too, while byte offsets must pass through mapBack.
 */
#include "libface/grep/whole/whole_buffer_lines.h"

#include <algorithm>

namespace prask::grep {

uint64_t countLines(std::string_view buffer, char terminator) {
    if (buffer.empty()) return 0;
    const auto terminators = static_cast<uint64_t>(std::count(buffer.begin(), buffer.end(), terminator));
    // "a\nb" has one terminator but two lines; "a\n" has one of each.
    return terminators + (buffer.back() == terminator ? 0 : 1);
}

LineTable buildLineTable(std::string_view buffer, char terminator) {
    LineTable lines;
    lines.reserve(countLines(buffer, terminator));
    uint64_t start = 0;
    while (start < buffer.size()) {
        const size_t end = buffer.find(terminator, start);
        if (end == std::string_view::npos) {
            lines.push_back({start, buffer.size(), buffer.size()});
            break;
        }
        lines.push_back({start, end, end + 1});
        start = end + 1;
    }
    return lines;
}

uint64_t lineIndexAt(const LineTable& lines, uint64_t offset) {
    auto after = std::upper_bound(lines.begin(), lines.end(), offset,
                                  [](uint64_t at, const LineRecord& line) { return at < line.start; });
    // The line before the first one starting after the offset holds it: with starts 0, 4 and 9,
    // offset 4 gives index 1. On an empty table the subtraction would wrap around.
    return static_cast<uint64_t>(after - lines.begin()) - 1;
}

LineCursor::LineCursor(std::string_view text, char terminator) : text_(text), terminator_(terminator) {
    const size_t end = text.find(terminator);
    next_ = end == std::string_view::npos ? text.size() : end + 1;
}

uint64_t LineCursor::lineAt(uint64_t offset) {
    // The second test keeps an offset equal to the text's length on the last line. Nothing
    // rewinds, so a smaller offset than before gets the current index.
    while (offset >= next_ && next_ < text_.size()) {
        const size_t end = text_.find(terminator_, next_);
        next_ = end == std::string_view::npos ? text_.size() : end + 1;
        ++index_;
    }
    return index_;
}

MatchSpan CrStrippedText::mapBack(MatchSpan span) const {
    if (map.empty()) return span;
    auto at = [&](uint64_t offset) -> uint64_t { return offset == bytes.size() ? input.size() : map[offset]; };
    const uint64_t start = at(span.start);
    // The end goes through the last byte, which keeps a dropped CR outside the match: for
    // "a\r\nb", [0, 1) maps to [0, 1), while map[1] is already 2.
    return {start, span.start < span.end ? map[span.end - 1] + uint64_t{1} : start};
}

CrStrippedText stripCarriageReturns(const SearchSettings& settings, std::string_view buffer, CrMap map) {
    CrStrippedText result;
    result.input = buffer;
    if (!settings.crlf || buffer.find("\r\n") == std::string_view::npos) return result;
    // Offsets past 32 bits do not fit the map; such a buffer is searched as it is.
    if (map == CrMap::Made && buffer.size() >= (uint64_t{1} << 32)) return result;
    result.bytes.reserve(buffer.size());
    if (map == CrMap::Made) result.map.reserve(buffer.size());
    for (uint64_t i = 0; i < buffer.size(); ++i) {
        // Only the CR right before the LF goes, so "\r\r\n" keeps its first CR.
        if (buffer[i] == '\r' && i + 1 < buffer.size() && buffer[i + 1] == '\n') continue;
        result.bytes.push_back(buffer[i]);
        if (map == CrMap::Made) result.map.push_back(static_cast<uint32_t>(i));
    }
    result.stripped = true;
    return result;
}

}  // namespace prask::grep
