// Statistics of a buffer searched line by line, binary stop points and the
// report of a buffer proved to hold no match.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "libface/grep/print/output_sink.h"
#include "libface/grep/search/binary_detection.h"
#include "libface/grep/search/line_slices.h"
#include "libface/grep/search/line_stats.h"
#include "libface/grep/search/no_match_report.h"
#include "pattern/matcher_builder.h"

namespace prask::grep {
namespace {

using namespace std::string_literals;

CompiledMatcher build(std::string_view pattern) {
    MatcherOptions options;
    options.pattern = pattern;
    Result<CompiledMatcher> matcher = buildMatcher(options);
    EXPECT_TRUE(matcher.has_value()) << pattern;
    return std::move(*matcher);
}

LineStats statsOf(std::string_view pattern, const SearchSettings& settings, std::string_view buffer,
                  const ProbeConfig& prefilter = {}) {
    CompiledMatcher matcher = build(pattern);
    std::vector<std::string_view> lines;
    splitLineSlices(buffer, '\n', lines);
    return collectLineMatchStats(matcher, settings, buffer, lines, prefilter);
}

TEST(GrepLineStatsTest, CountsAndSearchedEnd) {
    struct Case {
        std::string_view buffer;
        uint64_t max_count;
        uint64_t after_context;
        bool invert;
        OutputMode mode;
        LineStats expected;
    };
    // "o" matches; lines:   0 "foo" 1 "x" 2 "boo o" 3 "y" 4 "o"
    const std::string_view text = "foo\nx\nboo o\ny\no\n";
    const Case cases[] = {
        {text, 0, 0, false, OutputMode::LinesWithHeadings, {6, 3, 16}},
        // Stops at the first matched line, its terminator included.
        {text, 1, 0, false, OutputMode::LinesWithHeadings, {2, 1, 4}},
        // The two lines after it are counted too; the last matched one ends the search.
        {text, 1, 2, false, OutputMode::LinesWithHeadings, {5, 2, 12}},
        // The window reaches the last line: it still ends the scan there.
        {text, 2, 2, false, OutputMode::LinesWithHeadings, {6, 3, 16}},
        {"foo\nx\nfoo", 1, 5, false, OutputMode::LinesWithHeadings, {4, 2, 9}},
        // A huge window does not wrap.
        {text, 1, UINT64_MAX, false, OutputMode::LinesWithHeadings, {6, 3, 16}},
        // Each non-matching line counts as one match in the default mode only.
        {text, 0, 0, true, OutputMode::LinesWithHeadings, {2, 2, 16}},
        {text, 0, 0, true, OutputMode::PassthruLines, {0, 2, 16}},
        {text, 0, 0, true, OutputMode::CountMatches, {2, 2, 16}},
        {"", 0, 0, false, OutputMode::LinesWithHeadings, {0, 0, 0}},
    };
    for (const Case& test : cases) {
        SearchSettings settings;
        settings.max_count = test.max_count;
        settings.after_context = test.after_context;
        settings.invert_match = test.invert;
        settings.output_mode = test.mode;
        LineStats stats = statsOf("o", settings, test.buffer);
        EXPECT_EQ(stats.matches, test.expected.matches) << test.max_count << " " << test.after_context;
        EXPECT_EQ(stats.matched_lines, test.expected.matched_lines) << test.max_count << " " << test.after_context;
        EXPECT_EQ(stats.searched_end, test.expected.searched_end) << test.max_count << " " << test.after_context;
    }
}

TEST(GrepLineStatsTest, AbsentPrefilterNeedleCountsNothing) {
    ProbeConfig prefilter;
    prefilter.present = true;
    prefilter.needle = "zz";
    LineStats stats = statsOf("o", SearchSettings{}, "foo\n", prefilter);
    EXPECT_EQ(stats.matches, 0u);
    EXPECT_EQ(stats.searched_end, 4u);
    prefilter.needle = "fo";
    EXPECT_EQ(statsOf("o", SearchSettings{}, "foo\n", prefilter).matches, 2u);
}

TEST(GrepBinaryDetectionTest, StopPointIsTheLastLineBeforeTheReadThatSawTheNul) {
    std::string lines;
    while (lines.size() < 200000) lines += "123456789\n";
    struct Case {
        std::string buffer;
        uint64_t nul;
        uint64_t expected;
    };
    const Case cases[] = {
        {"a\n\0b"s, 2, 0},               // inside the first 3-byte read
        {"foo one\nfoo two\nx\0y\n"s, 17, 0},  // the second read holds the whole small file
        {lines, 100000, 65530},           // the last LF of the first 64 KiB ends at 65530
        {lines, 65535, 0},
        {std::string(200000, 'a'), 150000, 0},  // one line grows the reader past 128 KiB
    };
    for (const Case& test : cases) EXPECT_EQ(binaryStopPoint(test.buffer, test.nul), test.expected) << test.nul;
}

struct ReportFixture {
    std::atomic<uint8_t> stop{0};
    OutputSink sink;
    PathOutput paths;
    SearchCounters counters;
    SearchSettings settings;
    CompiledMatcher matcher = build("x");

    ReportFixture() {
        sink.stop = &stop;
        paths.sink = &sink;
    }
    void report(std::string_view buffer) {
        reportNoMatch({&settings, &matcher, &paths, &counters, true}, "p.txt", buffer);
    }
};

TEST(GrepNoMatchReportTest, FilesWithoutMatchPassesOverBinaryFiles) {
    ReportFixture fixture;
    fixture.settings.output_mode = OutputMode::FilesWithoutMatch;
    fixture.report(std::string("0123456789\0", 11));
    EXPECT_EQ(fixture.paths.buffer, "");
    EXPECT_EQ(fixture.sink.files_passed_over, 1u);
    fixture.report("text");
    EXPECT_EQ(fixture.paths.buffer, "p.txt\n");
    // Under NUL-separated data every line ends in a NUL: no file is binary.
    fixture.settings.null_data = true;
    fixture.report(std::string("a\0", 2));
    EXPECT_EQ(fixture.paths.buffer, std::string("p.txt\np.txt\0", 12));
    EXPECT_EQ(fixture.sink.files_passed_over, 1u);
}

TEST(GrepNoMatchReportTest, OtherModesCountTheSearchWithStatsOn) {
    ReportFixture fixture;
    fixture.report("abc");
    EXPECT_EQ(fixture.counters.searches, 0u);
    fixture.settings.stats = true;
    fixture.report("abc");
    std::string lines;
    while (lines.size() < 100000) lines += "123456789\n";
    lines += '\0';
    fixture.report(lines);
    EXPECT_EQ(fixture.counters.searches, 2u);
    EXPECT_EQ(fixture.counters.bytes_searched, 3u + 65530u);
    EXPECT_EQ(fixture.paths.buffer, "");
}

}  // namespace
}  // namespace prask::grep
