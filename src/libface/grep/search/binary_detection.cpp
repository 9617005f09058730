/*
 * Settles how a buffer is searched: with NUL detection or without, as one text or by lines, and
 * how far ahead of a NUL. The stop point comes from replaying a streaming reader's reads over a
 * buffer already in memory, so it depends on read boundaries as well as line feeds.
 */
#include "libface/grep/search/binary_detection.h"

#include <algorithm>

namespace prask::grep {

bool detectsBinary(bool binary_detection, const SearchSettings& settings) {
    return binary_detection && !settings.null_data;
}

bool matchesAcrossLines(const CompiledMatcher& matcher) {
    if (matcher.is_pcre2) return true;
    return matcher.is_regex && matcher.engine && matcher.engine->steps_over_line_feed;
}

bool searchesWholeBuffer(const CompiledMatcher& matcher, const SearchSettings& settings) {
    return settings.multi_line && matchesAcrossLines(matcher);
}

std::optional<uint64_t> findNul(std::string_view buffer, uint64_t from) {
    if (from >= buffer.size()) return std::nullopt;
    size_t at = buffer.find('\0', from);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
}

uint64_t binaryStopPoint(std::string_view buffer, uint64_t nul) {
    const uint64_t length = buffer.size();
    uint64_t capacity = 65536;
    uint64_t pos = 0;
    uint64_t keep = 0;  // start of the incomplete line carried over
    bool first = true;
    for (;;) {
        // Reads never overfill the buffer, so pos - keep <= capacity.
        while (capacity == pos - keep) capacity *= 2;
        uint64_t n = std::min(capacity - (pos - keep), length - pos);
        if (first) n = std::min<uint64_t>(n, 3);
        first = false;
        if (n == 0) return length;
        // For "a\nbc" and a NUL at 4, the first read takes 3 bytes and sets keep to 2; the second
        // brings in the NUL, so 2 is returned.
        if (nul >= pos && nul < pos + n) return keep;
        size_t last_lf = buffer.substr(pos, n).rfind('\n');
        if (last_lf != std::string_view::npos) keep = pos + last_lf + 1;
        pos += n;
    }
}

}  // namespace prask::grep
