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

struct ReportedLine {
    std::string_view path;
    uint64_t number = 0;  // 1-based
    std::string_view line;  // without its '\n'
    std::span<const ByteSpan> spans;  // ascending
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
    std::span<const ByteSpan> collectSpans(std::string_view line, bool hasNewline);

private:
    // One line of the file in the context collector; end excludes the '\n'.
    struct LineMark {
        uint64_t start;
        uint64_t end;
        uint8_t kind;  // kNotReported, kContext, kMatching
    };

    LineScanner(const CompiledMatcher& matcher, const store::QueryConfig& query) : matcher_(&matcher), query_(query) {}

    // Fills the span list with the line's accepted matches; true when the
    // line holds a match, also one that shows no span.
    bool collect(std::string_view line, bool hasNewline);
    bool isMatching(std::string_view line, bool hasNewline);
    // Where the next match in the rest of the file starts, when the matcher
    // can say so for the whole file at once.
    std::optional<uint64_t> nextCandidate(std::string_view data, uint64_t start);
    FileScanResult scanPlain(const SearchFile& file, LineConsumer& consumer);
    FileScanResult scanWithContext(const SearchFile& file, LineConsumer& consumer);

    const CompiledMatcher* matcher_;
    store::QueryConfig query_;
    std::optional<ScratchHalf> scratch_;  // regex matchers only
    // A search over the whole file finds the first line with a match: the
    // matcher is a literal, or its matches never cross a '\n'.
    bool wholeFileFind_ = false;
    std::vector<ByteSpan> spans_;
    std::vector<LineMark> marks_;
};

}  // namespace prask::libface
