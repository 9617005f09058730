// The library's line scan and the search mode's printers find the matches of
// a line with one rule: both are run over generated patterns and lines and
// must give the same spans, in particular for empty matches next to other
// spans and at the end of a file's unterminated last line.
#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <utility>
#include <vector>

#include "libface/grep/print/line_spans.h"
#include "libface/query/line_scan.h"
#include "store/prepare_pattern.h"

namespace prask {
namespace {

using Spans = std::vector<std::pair<uint64_t, uint64_t>>;

Spans librarySpans(libface::LineScanner& scanner, std::string_view line, bool hasNewline) {
    Spans spans;
    const libface::LineSpans found = scanner.collectSpans(line, hasNewline);
    for (uint64_t i = 0; i < found.size(); ++i) spans.emplace_back(found[i].start, found[i].end);
    return spans;
}

Spans searchModeSpans(const CompiledMatcher& matcher, ScratchHalf* scratch, std::string_view line, bool hasNewline) {
    grep::SearchSettings settings;
    settings.word = matcher.whole_word;
    settings.unicode = matcher.unicode;
    Spans spans;
    grep::forEachMatchInLine(matcher, scratch, settings, line, !hasNewline, [&](MatchSpan span) {
        spans.emplace_back(span.start, span.end);
        return true;
    });
    return spans;
}

// Every line of up to `longest` bytes over 'a', 'b' and a space.
std::vector<std::string> generatedLines(size_t longest) {
    std::vector<std::string> lines{""};
    for (size_t from = 0; lines.back().size() < longest;) {
        const size_t to = lines.size();
        for (size_t i = from; i < to; ++i) {
            for (char c : {'a', 'b', ' '}) lines.push_back(lines[i] + c);
        }
        from = to;
    }
    return lines;
}

// Single pieces and pairs of them: empty matches (anchors, word assertions,
// starred atoms, empty alternatives taken first, lazy stars, lookarounds under
// PCRE2) beside ones that consume bytes.
std::vector<std::string> generatedPatterns() {
    const std::vector<std::string> pieces{"a",  "b", "$",    "^",    "\\b",  "\\B", "a*", "x*",
                                          "b?", "[ab]", " ", "(a|)", "(|a)", "a*?", ""};
    std::vector<std::string> patterns = pieces;
    for (const std::string& first : pieces) {
        for (const std::string& second : pieces) patterns.push_back(first + second);
    }
    return patterns;
}

struct Mode {
    bool fixed;
    bool word;
    bool pcre2;
};

// The number of generated lines on which the two disagree, each reported
// (the first few in full).
int countDifferences(const std::vector<std::string>& patterns, Mode mode) {
    // Literals are few and fast: their lines are long enough for a rejected
    // word to overlap the next occurrence.
    const std::vector<std::string> lines = generatedLines(mode.fixed ? 6 : 4);
    int differences = 0;
    for (const std::string& pattern : patterns) {
        store::QueryConfig query;
        query.pattern = pattern;
        query.fixed_strings = mode.fixed;
        query.whole_word = mode.word;
        query.use_pcre2 = mode.pcre2;
        auto matcher = store::preparePattern(query);
        EXPECT_TRUE(matcher && *matcher) << pattern;
        if (!matcher || !*matcher) continue;
        Result<libface::LineScanner> scanner = libface::LineScanner::create(**matcher, query);
        EXPECT_TRUE(scanner.has_value());
        if (!scanner) continue;
        std::optional<ScratchHalf> scratch;
        if ((*matcher)->is_regex) {
            Result<ScratchHalf> half = createSecondScratch(std::pmr::new_delete_resource(), **matcher);
            EXPECT_TRUE(half.has_value());
            if (!half) continue;
            scratch.emplace(std::move(*half));
        }
        for (const std::string& line : lines) {
            for (const bool hasNewline : {true, false}) {
                // An unterminated last line is never empty.
                if (line.empty() && !hasNewline) continue;
                const Spans library = librarySpans(*scanner, line, hasNewline);
                const Spans searchMode = searchModeSpans(**matcher, scratch ? &*scratch : nullptr, line, hasNewline);
                if (library == searchMode) continue;
                if (++differences > 5) continue;
                ADD_FAILURE() << "pattern '" << pattern << "' line '" << line << "' newline " << hasNewline
                              << ": library " << library.size() << " spans, search mode " << searchMode.size();
            }
        }
    }
    return differences;
}

class LineMatchRules : public testing::TestWithParam<Mode> {};

TEST_P(LineMatchRules, LibraryAndSearchModeFindTheSameSpans) {
    const Mode mode = GetParam();
    const std::vector<std::string> patterns =
        mode.fixed ? std::vector<std::string>{"a", "b", " ", "aa", "ab", "a a", " a", "a b a"} : generatedPatterns();
    EXPECT_EQ(countDifferences(patterns, mode), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, LineMatchRules,
                         testing::Values(Mode{false, false, false}, Mode{false, true, false}, Mode{false, false, true},
                                         Mode{false, true, true}, Mode{true, false, false}, Mode{true, true, false}),
                         [](const testing::TestParamInfo<Mode>& info) {
                             const Mode m = info.param;
                             return std::string(m.fixed ? "Fixed" : m.pcre2 ? "Pcre2" : "Regex") +
                                    (m.word ? "WholeWord" : "");
                         });

}  // namespace
}  // namespace prask
