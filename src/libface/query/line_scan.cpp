#include "libface/query/line_scan.h"

#include <algorithm>
#include <memory_resource>

#include "search/find_driver.h"
#include "search/line_matches.h"
#include "search/skip_set.h"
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
    const PatternEngine* engine = matcher.is_regex && !matcher.is_pcre2 ? matcher.engine.get() : nullptr;
    if (engine == nullptr) return scanner;
    // A line never holds a '\n': its first byte is the only line start in it.
    scanner.lineAnchored_ = engine->line_anchored;
    if (engine->first_bytes.set.count() != 0) scanner.matchStarts_ = &engine->first_bytes;
    // Where an empty match holds at every offset, or at every line start, a
    // match that is not empty needs a byte of matchStarts_ to begin; a word
    // test would still have to judge each match.
    if (matcher.whole_word) return scanner;
    scanner.emptyAtEachOffset_ = engine->assertion_free && engine->matches_empty;
    scanner.emptyAtLineStart_ = engine->empty_at_line_start;
    return scanner;
}

void LineScanner::clearSpans() {
    if (spans_.capacity() > kKeptSpanCapacity) {
        spans_ = {};
    } else {
        spans_.clear();
    }
}

bool LineScanner::collect(std::string_view line, bool hasNewline) {
    if (emptyAtEachOffset_ && collectEmptyAtEachOffset(line, hasNewline)) return true;
    if (emptyAtLineStart_ && lineAnchored_ &&
        (line.empty() || matchStarts_ == nullptr || !matchStarts_->set.contains(static_cast<uint8_t>(line[0])))) {
        // The line's one match is the empty one at its start (none taken at
        // the end of an unterminated line).
        lineSpans_ = LineSpans::emptyAtEachOffset(line.empty() && !hasNewline ? 0 : 1);
        return true;
    }
    clearSpans();
    const CompiledMatcher& matcher = *matcher_;
    ScratchHalf* scratch = scratch_ ? &*scratch_ : nullptr;
    const bool found =
        forEachAcceptedLineMatch(finder_, scratch, line,
                                 {matcher.whole_word, matcher.unicode, !hasNewline, lineAnchored_},
                                 [&](MatchSpan span) {
                                     spans_.push_back({span.start, span.end});
                                     return true;
                                 });
    lineSpans_ = LineSpans(spans_);
    return found;
}

// The line loop's spans for a pattern with an empty match at every offset:
// the matcher is asked only at the offsets where a non-empty match can
// start; elsewhere the match is the empty one. The loop's rules hold: an
// empty span is not taken where the previous span ended, nor at the end of
// an unterminated line.
bool LineScanner::collectEmptyAtEachOffset(std::string_view line, bool hasNewline) {
    const uint64_t size = line.size();
    Position next = matchStarts_ ? skipToByteSet(*matchStarts_, line, 0) : std::nullopt;
    if (!next) {
        lineSpans_ = LineSpans::emptyAtEachOffset(size + (hasNewline ? 1 : 0));
        return true;
    }
    clearSpans();
    ScratchHalf* scratch = scratch_ ? &*scratch_ : nullptr;
    FindCursor cursor;
    bool first = true;
    uint64_t previousEnd = 0;
    for (uint64_t at = 0; at <= size;) {
        if (next && *next == at) {
            const std::optional<MatchSpan> match = finder_.find(scratch, line, at, &cursor);
            // Where an empty match holds, the leftmost match starts there.
            if (!match || match->start != at) return false;
            if (match->end > at) {
                spans_.push_back({at, match->end});
                first = false;
                previousEnd = match->end;
                at = match->end;
                next = skipToByteSet(*matchStarts_, line, at);
                continue;
            }
            next = skipToByteSet(*matchStarts_, line, at + 1);
        }
        // Only empty matches up to the next offset where a longer one may start.
        const uint64_t stop = std::min(next ? *next : size + 1, hasNewline ? size + 1 : size);
        for (; at < stop; ++at) {
            if (!first && at == previousEnd) continue;
            spans_.push_back({at, at});
            first = false;
            previousEnd = at;
        }
        if (!hasNewline && at == size) break;
    }
    lineSpans_ = LineSpans(spans_);
    return true;
}

LineSpans LineScanner::collectSpans(std::string_view line, bool hasNewline) {
    collect(line, hasNewline);
    return lineSpans_;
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
        const std::optional<MatchSpan> match = finder_.find(&*scratch_, data, start);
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
    // Where every line matches there is nothing to jump over.
    const bool skipToMatches = wholeFileFind_ && !query_.invert_match && !emptyAtEachOffset_ && !emptyAtLineStart_;
    for (uint64_t start = 0; start < data.size();) {
        if (skipToMatches) {
            const std::optional<uint64_t> candidate = nextCandidate(data, start);
            if (!candidate) break;
            const uint64_t lineStart = lineStartOf(data, *candidate);
            number += countByte(data.substr(start, lineStart - start), '\n');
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
        const LineSpans spans = query_.invert_match ? LineSpans() : lineSpans_;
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
        const LineSpans spans = collectSpans(line, mark.end < data.size());
        if (!consumer.take({file.path, i + 1, line, spans, mark.kind == kContext})) {
            result.stopped = true;
            return result;
        }
    }
    return result;
}

}  // namespace prask::libface
