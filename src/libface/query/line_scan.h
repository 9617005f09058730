// The line scan of one selected file: its lines split at '\n', each matched
// for its spans, reported in order as matching lines or, around them, as
// context lines. One scanner per search or per parallel part; it reuses its
// span and line lists from line to line and from file to file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pattern/compiled_matcher.h"
#include "search/find_driver.h"
#include "search/search_scratch.h"
#include "libface/query/search_file.h"
#include "store/query_config.h"

namespace prask::libface {

// A match inside one line: byte offsets from the line's first byte, end
// exclusive.
struct ByteSpan {
    uint64_t start = 0;
    uint64_t end = 0;
};

// The spans of one line: a list, or an empty span at each of the line's
// first `count` offsets (0, 1, ...). The second form is what a pattern gives
// whose only match at every offset of the line is empty (the empty pattern,
// `x*` on a line without x): told by its count, it costs nothing per offset
// until a consumer turns it into spans.
class LineSpans {
public:
    LineSpans() = default;
    LineSpans(std::span<const ByteSpan> list) : list_(list.data()), count_(list.size()) {}
    static LineSpans emptyAtEachOffset(uint64_t count) {
        LineSpans spans;
        spans.count_ = count;
        spans.each_offset_ = true;
        return spans;
    }

    uint64_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    bool eachOffset() const { return each_offset_; }
    ByteSpan operator[](uint64_t i) const { return each_offset_ ? ByteSpan{i, i} : list_[i]; }
    // The list form's spans; empty for the other form.
    std::span<const ByteSpan> list() const {
        return each_offset_ ? std::span<const ByteSpan>() : std::span(list_, count_);
    }

private:
    const ByteSpan* list_ = nullptr;
    uint64_t count_ = 0;
    bool each_offset_ = false;
};

struct ReportedLine {
    std::string_view path;
    uint64_t number = 0;  // 1-based
    std::string_view line;  // without its '\n'
    LineSpans spans;  // ascending
    bool is_context = false;
};

// Takes each reported line; false stops the search.
class LineConsumer {
public:
    virtual bool take(const ReportedLine& line) = 0;

protected:
    ~LineConsumer() = default;
};

struct FileScanResult {
    bool reported = false;  // the file had a line to report
    bool stopped = false;   // the consumer said stop
};

// Running out of memory throws std::bad_alloc.
class LineScanner {
public:
    // Error: OutOfMemory (the span-finding scratch of a regex matcher).
    static Result<LineScanner> create(const CompiledMatcher& matcher, const store::QueryConfig& query);

    FileScanResult scanFile(const SearchFile& file, LineConsumer& consumer);

    // The spans of one line; `hasNewline`: a '\n' follows it in its file.
    LineSpans collectSpans(std::string_view line, bool hasNewline);

private:
    // One line of the file in the context collector; end excludes the '\n'.
    struct LineMark {
        uint64_t start;
        uint64_t end;
        uint8_t kind;  // kNotReported, kContext, kMatching
    };

    LineScanner(const CompiledMatcher& matcher, const store::QueryConfig& query)
        : matcher_(&matcher), finder_(matcher), query_(query) {}

    // Sets the line's spans to its accepted matches; true when the line
    // holds a match, also one that shows no span.
    bool collect(std::string_view line, bool hasNewline);
    // The same for a pattern with an empty match at every offset; false
    // when the matcher disagrees, and the line loop must decide.
    bool collectEmptyAtEachOffset(std::string_view line, bool hasNewline);
    void clearSpans();
    bool isMatching(std::string_view line, bool hasNewline);
    // Where the next match in the rest of the file starts, when the matcher
    // can say so for the whole file at once.
    std::optional<uint64_t> nextCandidate(std::string_view data, uint64_t start);
    FileScanResult scanPlain(const SearchFile& file, LineConsumer& consumer);
    FileScanResult scanWithContext(const SearchFile& file, LineConsumer& consumer);

    const CompiledMatcher* matcher_;
    MatchFinder finder_;
    store::QueryConfig query_;
    std::optional<ScratchHalf> scratch_;  // regex matchers only
    // A search over the whole file finds the first line with a match: the
    // matcher is a literal, or its matches never cross a '\n'.
    bool wholeFileFind_ = false;
    bool lineAnchored_ = false;  // every match starts at a line start
    // Patterns that match the empty string at every offset (without
    // assertions), or at every line start: every line matches, and where a
    // line holds none of `matchStarts_`, the bytes a match can begin with,
    // the match at such an offset is empty.
    bool emptyAtEachOffset_ = false;
    bool emptyAtLineStart_ = false;
    const ByteSetPlan* matchStarts_ = nullptr;
    std::vector<ByteSpan> spans_;
    LineSpans lineSpans_;
    std::vector<LineMark> marks_;
};

}  // namespace prask::libface
