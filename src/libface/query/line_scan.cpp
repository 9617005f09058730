#include "libface/query/line_scan.h"

#include <algorithm>
#include <memory_resource>

#include "search/find_driver.h"
#include "search/line_matches.h"
#include "search/substring.h"

namespace prask::libface {
namespace {

constexpr uint8_t kNotReported = 0;
constexpr uint8_t kContext = 1;
constexpr uint8_t kMatching = 2;
// The span list keeps its room from line to line up to this many spans; a
// line with more (an empty match at every position of a long line) leaves
// no list of its size behind once the next line starts.
constexpr size_t kKeptSpanCapacity = 4096;

}  // namespace

Result<LineScanner> LineScanner::create(const CompiledMatcher& matcher, const store::QueryConfig& query) {
    LineScanner scanner(matcher, query);
    if (matcher.is_regex) {
        Result<ScratchHalf> half = createSecondScratch(std::pmr::new_delete_resource(), matcher);
        if (!half) return fail(Error::OutOfMemory);
        scanner.scratch_.emplace(std::move(*half));
    }
    scanner.wholeFileFind_ =
        !matcher.is_regex || (!matcher.is_pcre2 && matcher.engine && matcher.engine->matches_stay_in_lines);
    return scanner;
}

bool LineScanner::collect(std::string_view line, bool hasNewline) {
    if (spans_.capacity() > kKeptSpanCapacity) {
        spans_ = {};
    } else {
        spans_.clear();
    }
    const CompiledMatcher& matcher = *matcher_;
    ScratchHalf* scratch = scratch_ ? &*scratch_ : nullptr;
    return forEachAcceptedLineMatch(matcher, scratch, line, {matcher.whole_word, matcher.unicode, !hasNewline},
                                    [&](MatchSpan span) {
                                        spans_.push_back({span.start, span.end});
                                        return true;
                                    });
}

std::span<const ByteSpan> LineScanner::collectSpans(std::string_view line, bool hasNewline) {
    collect(line, hasNewline);
    return spans_;
}

bool LineScanner::isMatching(std::string_view line, bool hasNewline) {
    return collect(line, hasNewline) != query_.invert_match;
}

FileScanResult LineScanner::scanFile(const SearchFile& file, LineConsumer& consumer) {
    if (query_.contextBefore == 0 && query_.contextAfter == 0) return scanPlain(file, consumer);
    return scanWithContext(file, consumer);
}

std::optional<uint64_t> LineScanner::nextCandidate(std::string_view data, uint64_t start) {
    const CompiledMatcher& matcher = *matcher_;
    if (matcher.is_regex) {
        const std::optional<MatchSpan> match = findMatchFrom(matcher, &*scratch_, data, start);
        return match ? std::optional<uint64_t>(match->start) : std::nullopt;
    }
    if (matcher.needle.empty()) return std::nullopt;
    return matcher.has_pair ? findSubstringWithPair(data, start, matcher.needle, matcher.pair)
                            : findSubstring(data, start, matcher.needle);
}

FileScanResult LineScanner::scanPlain(const SearchFile& file, LineConsumer& consumer) {
    const std::string_view data = file.data;
    FileScanResult result;
    uint64_t count = 0;
    uint64_t number = 0;
    // Lines before the next match anywhere in the rest of the file hold none:
    // the scan jumps to the line of that match, counting the lines passed.
    const bool skipToMatches = wholeFileFind_ && !query_.invert_match;
    for (uint64_t start = 0; start < data.size();) {
        if (skipToMatches) {
            const std::optional<uint64_t> candidate = nextCandidate(data, start);
            if (!candidate) break;
            const uint64_t lineStart = lineStartOf(data, *candidate);
            number += static_cast<uint64_t>(std::count(data.begin() + start, data.begin() + lineStart, '\n'));
            start = lineStart;
            if (start >= data.size()) break;
        }
        const uint64_t end = lineEndOf(data, start);
        const std::string_view line = data.substr(start, end - start);
        const bool hasNewline = end < data.size();
        ++number;
        start = end + 1;
        if (!isMatching(line, hasNewline)) continue;
        result.reported = true;
        const std::span<const ByteSpan> spans = query_.invert_match ? std::span<const ByteSpan>() : spans_;
        if (!consumer.take({file.path, number, line, spans, false})) {
            result.stopped = true;
            return result;
        }
        if (query_.line_limit_set && ++count == query_.lineLimit) break;
    }
    return result;
}

FileScanResult LineScanner::scanWithContext(const SearchFile& file, LineConsumer& consumer) {
    const std::string_view data = file.data;
    const uint64_t before = query_.contextBefore;
    const uint64_t after = query_.contextAfter;
    // One list per scanner, refilled for each file: its memory follows the
    // longest file, not every line scanned.
    marks_.clear();
    for (uint64_t start = 0; start < data.size();) {
        const uint64_t end = lineEndOf(data, start);
        marks_.push_back({start, end, kNotReported});
        start = end + 1;
    }
    const uint64_t n = marks_.size();
    uint64_t count = 0;
    bool stopped = false;
    uint64_t last = 0;
    // One past the highest line marked so far: every after-window starts
    // there at the earliest, so no line is visited twice for its marks.
    uint64_t markedEnd = 0;
    for (uint64_t j = 0; j < n; ++j) {
        const LineMark& mark = marks_[j];
        if (!isMatching(data.substr(mark.start, mark.end - mark.start), mark.end < data.size())) continue;
        if (stopped) {
            // Matching lines within the last window after the limit still come
            // out; the difference cannot wrap, unlike last + after.
            if (after == 0 || j - last > after) break;
            marks_[j].kind = kMatching;
            ++count;
            markedEnd = std::max(markedEnd, j + 1);
            continue;
        }
        marks_[j].kind = kMatching;
        ++count;
        if (query_.line_limit_set && count == query_.lineLimit) {
            stopped = true;
            last = j;
        }
        // Marked lines before j form one run up to the nearest marked one: the
        // walk back stops there.
        for (uint64_t k = 1; k <= std::min(before, j) && marks_[j - k].kind == kNotReported; ++k) {
            marks_[j - k].kind = kContext;
        }
        const uint64_t windowEnd = j + std::min(after, n - 1 - j) + 1;
        for (uint64_t i = std::max(j + 1, markedEnd); i < windowEnd; ++i) {
            if (marks_[i].kind == kNotReported) marks_[i].kind = kContext;
        }
        markedEnd = std::max(markedEnd, windowEnd);
    }
    FileScanResult result;
    result.reported = count > 0;
    if (count == 0) return result;
    for (uint64_t i = 0; i < n; ++i) {
        const LineMark mark = marks_[i];
        if (mark.kind == kNotReported) continue;
        const std::string_view line = data.substr(mark.start, mark.end - mark.start);
        const std::span<const ByteSpan> spans = collectSpans(line, mark.end < data.size());
        if (!consumer.take({file.path, i + 1, line, spans, mark.kind == kContext})) {
            result.stopped = true;
            return result;
        }
    }
    return result;
}

}  // namespace prask::libface
