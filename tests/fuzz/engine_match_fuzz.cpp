// libFuzzer target for the own engine from pattern text to answers: the engine
// build (automata, strategy choice, bitstream lowering) and both ways of asking
// it, the line cascades and the find driver. The first byte chooses the
// options, the pattern runs up to the first NUL byte and the rest is the text.
// Besides crashes and sanitizer reports it checks that a line holds a match by
// the cascade exactly when the find driver finds one in it, and that the
// library's line scan, with its shortcuts for patterns whose matches are
// empty at every offset or line start, gives the spans of the plain line loop.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <string_view>

#include <vector>

#include "libface/query/line_scan.h"
#include "pattern/matcher_builder.h"
#include "search/find_driver.h"
#include "search/line_matches.h"
#include "search/match_entry.h"
#include "search/search_scratch.h"

namespace {

using namespace prask;

void require(bool condition) {
    if (!condition) std::abort();
}

using SpanList = std::vector<std::pair<uint64_t, uint64_t>>;

SpanList scannerSpans(libface::LineScanner& scanner, std::string_view line, bool hasNewline) {
    const libface::LineSpans spans = scanner.collectSpans(line, hasNewline);
    SpanList list;
    for (uint64_t i = 0; i < spans.size(); ++i) list.emplace_back(spans[i].start, spans[i].end);
    return list;
}

SpanList loopSpans(const CompiledMatcher& matcher, ScratchHalf& scratch, std::string_view line, bool hasNewline) {
    SpanList list;
    forEachAcceptedLineMatch(matcher, &scratch, line, {matcher.whole_word, matcher.unicode, !hasNewline},
                             [&](MatchSpan span) {
                                 list.emplace_back(span.start, span.end);
                                 return true;
                             });
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t nul = rest.find('\0');
    const std::string_view pattern = rest.substr(0, nul);
    const std::string_view text = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    const MatcherOptions options{.pattern = pattern,
                                 .case_insensitive = (flags & 1) != 0,
                                 .unicode = (flags & 2) != 0,
                                 .whole_word = (flags & 4) != 0,
                                 .force_bit_program = (flags & 8) != 0};
    Result<CompiledMatcher> matcher = buildMatcher(options);
    if (!matcher) return 0;
    Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), *matcher);
    Result<ScratchHalf> spans = createSecondScratch(std::pmr::new_delete_resource(), *matcher);
    require(scratch.has_value() && spans.has_value());
    const bool contains = containsMatch(*matcher, text, *scratch);
    Result<libface::LineScanner> scanner = libface::LineScanner::create(*matcher, store::QueryConfig{});
    require(scanner.has_value());

    bool any_line = false;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(from, end - from);
        const bool by_cascade = isMatch(*matcher, *scratch, line);
        if (!options.whole_word) require(by_cascade == findMatchFrom(*matcher, &*spans, line, 0).has_value());
        any_line = any_line || by_cascade;
        for (const bool hasNewline : {true, false}) {
            if (line.empty() && !hasNewline) continue;  // an unterminated line is never empty
            require(scannerSpans(*scanner, line, hasNewline) == loopSpans(*matcher, *spans, line, hasNewline));
        }
        from = end + 1;
    }
    if (!options.whole_word) require(contains == any_line);
    return 0;
}
