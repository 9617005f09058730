// The grep-style line writers, byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "front/hyperlink_format.h"
#include "front/stdout_layer.h"
#include "grep_printer_fixture.h"
#include "libface/grep/print/line_spans.h"
#include "libface/grep/print/line_writers.h"

namespace prask::grep {
namespace {

using namespace std::string_literals;

// Calls the grep-style writers directly and compares the bytes they append to the printer state's
// output. A large table drives the first test: each case gets a new fixture, adjusts its state,
// hands one line to a writer and compares the result. The later tests look at byte offsets, span
// finding, escape byte counts, hyperlinks and the output budget. The prefix is written before the
// body, since a link that the prefix opens may be closed only by the body.
constexpr std::string_view kPath = "src/a.c";

// Colour sequences of the default settings.
const std::string P = "\x1b[1;35m", L = "\x1b[32m", M = "\x1b[1;4;91m", S = "\x1b[2m", R = "\x1b[0m";

// One row of the table: set, which may be empty, adjusts a fresh printer state, write makes the
// calls under test, and expected is all the output they must leave. The pattern matters where a
// writer looks for spans, as for colours or only-matching output.
struct WriterCase {
    const char* name;
    const char* pattern;
    std::string text;  // the buffer; the case prints its first line
    std::function<void(PrinterState&)> set;
    std::function<void(PrinterState&, const PrintedLine&)> write;
    std::string expected;
};

// Writes a whole line, prefix and then body. Column and byte offset are passed as 0, so a case can
// switch the column setting on, to have spans found, without a column appearing in the output.
void prefixAndBody(PrinterState& state, const PrintedLine& line) {
    writeLinePrefix(state, kPath, line.number, 0, 0, line.is_match);
    writeLineBody(state, line.text, line.is_match, {}, line.had_terminator, 0);
}

// In the max columns rows the terminator counts towards the limit: ten digits and a newline come
// to 11 and are over a limit of 10, while the same digits at the end of the buffer, without a
// newline, just fit. A last line without a terminator is still printed with one.
TEST(GrepLineWritersTest, WritesLinesAsTheSettingsAsk) {
    auto withPathAndNumber = [](PrinterState& state) {
        state.with_path = true;
        state.settings.line_number = true;
    };
    auto color = [](PrinterState& state) { state.color = true; };
    const WriterCase cases[] = {
        {"path and number", "foo", "a foo b\n", withPathAndNumber, prefixAndBody, "src/a.c:1:a foo b\n"},
        {"context separators", "foo", "a foo b\n", withPathAndNumber,
         [](PrinterState& state, const PrintedLine& line) {
             // A false is_match turns both ':' into '-'. The 7 is the caller's: the prefix prints
             // the number it is given, not the 1 held by the line.
             writeLinePrefix(state, kPath, 7, 0, 0, false);
             writeLineBody(state, line.text, false, {}, true, 0);
         },
         "src/a.c-7-a foo b\n"},
        {"column and byte offset", "foo", "a foo b\n",
         [](PrinterState& state) {
             // The fields come out as line number, column and byte offset, each followed by ':'.
             // The path is passed too but stays out, because with_path is not set.
             state.settings.line_number = true;
             state.settings.column = true;
             state.settings.byte_offset = true;
         },
         [](PrinterState& state, const PrintedLine&) { writeLinePrefix(state, kPath, 3, 5, 100, true); },
         "3:5:100:"},
        {"column 0 is left out", "foo", "x\n", [](PrinterState& state) { state.settings.column = true; },
         [](PrinterState& state, const PrintedLine&) { writeLinePrefix(state, kPath, 3, 0, 0, true); }, ""},
        {"null after the path", "foo", "a foo b\n",
         [&](PrinterState& state) {
             withPathAndNumber(state);
             state.settings.null = true;
         },
         prefixAndBody, "src/a.c\0"s "1:a foo b\n"},
        {"colours", "foo", "a foo b\n",
         [&](PrinterState& state) {
             withPathAndNumber(state);
             color(state);
         },
         prefixAndBody, P + "src/a.c" + R + S + ":" + R + L + "1" + R + S + ":" + R + "a " + M + "foo" + R + " b\n"},
        {"empty column colour", "foo", "a foo b\n",
         [&](PrinterState& state) {
             // Even with colour on, neither the column nor the ':' after it gets an escape
             // sequence here, so the output is the bare "3:".
             color(state);
             state.settings.column = true;
         },
         [](PrinterState& state, const PrintedLine&) {
             writeLinePrefix(state, kPath, 1, 3, 0, true);
             EXPECT_EQ(state.escape_bytes, 0u);
         },
         "3:"},
        {"context line not coloured", "foo", "a foo b\n", color,
         [](PrinterState& state, const PrintedLine& line) { writeLineBody(state, line.text, false, {}, true, 0); },
         "a foo b\n"},
        {"trim", "foo", " \t foo\n", [](PrinterState& state) { state.settings.trim = true; }, prefixAndBody,
         "foo\n"},
        {"crlf input keeps CR LF", "foo", "foo\r\n", {}, prefixAndBody, "foo\r\n"},
        {"crlf coloured body", "foo", "foo\r\n",
         [&](PrinterState& state) {
             color(state);
             state.settings.crlf = true;
         },
         prefixAndBody, M + "foo" + R + "\r\n"},
        {"null data", "foo", "foo\n", [](PrinterState& state) { state.settings.null_data = true; }, prefixAndBody,
         "foo\0"s},
        {"last line without terminator", "foo", "foo", {}, prefixAndBody, "foo\n"},
        {"max columns: terminated line of exactly the limit", "0", "0123456789\n",
         [](PrinterState& state) { state.settings.max_columns = 10; }, prefixAndBody,
         "[Omitted long matching line]\n"},
        {"max columns: context form", "0", "0123456789\n",
         [](PrinterState& state) { state.settings.max_columns = 10; },
         [](PrinterState& state, const PrintedLine& line) { writeLineBody(state, line.text, false, {}, true, 0); },
         "[Omitted long context line]\n"},
        {"max columns: last line without terminator fits", "0", "0123456789",
         [](PrinterState& state) { state.settings.max_columns = 10; }, prefixAndBody, "0123456789\n"},
        {"long line with one match in colour", "5", "0123456789\n",
         [&](PrinterState& state) {
             // The line is over the limit of 5. With colour on the writer also looks for spans, so
             // the notice can give their count, 1 here.
             color(state);
             state.settings.max_columns = 5;
         },
         prefixAndBody, "[Omitted long line with 1 matches]\n"},
        {"long line, only-matching", "5", "0123456789\n",
         [&](PrinterState& state) {
             // Colour and limit are as in the case before, but with only_matching the notice
             // carries no count.
             color(state);
             state.settings.max_columns = 5;
             state.settings.only_matching = true;
         },
         prefixAndBody, "[Omitted long matching line]\n"},
        {"preview without spans", "5", "0123456789\n",
         [](PrinterState& state) {
             // The first 4 bytes are kept. Neither colour nor column is on, so the notice speaks
             // of the line's end and gives no match count, although the 5 lies beyond the cut.
             state.settings.max_columns = 4;
             state.settings.max_columns_preview = true;
         },
         prefixAndBody, "0123 [... omitted end of long line]\n"},
        {"preview stops before a split character", "a", "ab\xE2\x82\xAC" "cd\n",
         [](PrinterState& state) {
             // The three-byte character takes offsets 2 to 4, so a cut at 4 would split it; the
             // preview goes back to 2 and shows "ab". The literal is in two parts because the c
             // and d after \xAC would be read as more hex digits.
             state.settings.max_columns = 4;
             state.settings.max_columns_preview = true;
         },
         prefixAndBody, "ab [... omitted end of long line]\n"},
        {"preview of continuation bytes only", "\\x80", "\x80\x80\x80\x80\x80\n",
         [](PrinterState& state) {
             // No byte here starts a character, so going back from 2 ends at 0 and the preview is
             // empty. The notice follows with its leading space.
             state.settings.max_columns = 2;
             state.settings.max_columns_preview = true;
         },
         prefixAndBody, " [... omitted end of long line]\n"},
        {"coloured preview counts the matches beyond", "foo", "foo bar foo baz foo\n",
         [&](PrinterState& state) {
             // Matches start at 0, 8 and 16. The first 6 bytes hold only the first one, which
             // leaves 2 for the notice.
             color(state);
             state.settings.max_columns = 6;
             state.settings.max_columns_preview = true;
         },
         prefixAndBody, M + "foo" + R + " ba [... 2 more matches]\n"},
        {"preview, one match beyond", "baz", "foo bar baz\n",
         [](PrinterState& state) {
             state.settings.max_columns = 6;
             state.settings.max_columns_preview = true;
             // The column setting has the spans found without colour: baz at 8 lies beyond the cut
             // at 6 and is counted. A single match gives the singular "match".
             state.settings.column = true;
         },
         prefixAndBody, "foo ba [... 1 more match]\n"},
        {"only-matching", "b+", "abbcb\n",
         [](PrinterState& state) {
             // The matches start at offsets 1 and 4 of the line and columns count from 1, hence 2
             // and 5.
             state.settings.line_number = true;
             state.settings.column = true;
         },
         [](PrinterState& state, const PrintedLine& line) { EXPECT_EQ(writeOnlyMatching(state, kPath, line), 2u); },
         "1:2:bb\n1:5:b\n"},
        {"only-matching prints an empty part per accepted empty match", "x*", "abc\n",
         [](PrinterState& state) { state.settings.byte_offset = true; },
         [](PrinterState& state, const PrintedLine& line) { EXPECT_EQ(writeOnlyMatching(state, kPath, line), 4u); },
         "0:\n1:\n2:\n3:\n"},
        {"only-matching, over-long match", "b+", "abbbbc\n",
         [](PrinterState& state) {
             // The match "bbbb" is 4 bytes long, one over the limit, so the notice is printed in
             // its place.
             state.settings.max_columns = 3;
             state.settings.only_matching = true;
         },
         [](PrinterState& state, const PrintedLine& line) { writeOnlyMatching(state, kPath, line); },
         "[Omitted long matching line]\n"},
        {"per-match lines", "o", "foo\n",
         [](PrinterState& state) {
             // The line is printed whole once per match and only the column changes: o at offsets
             // 1 and 2 gives columns 2 and 3.
             state.settings.line_number = true;
             state.settings.column = true;
         },
         [](PrinterState& state, const PrintedLine& line) { EXPECT_EQ(writePerMatchLines(state, kPath, line), 2u); },
         "1:2:foo\n1:3:foo\n"},
        {"count 0 is left out", "x", "a\n", withPathAndNumber,
         [](PrinterState& state, const PrintedLine&) { writeCountLine(state, kPath, 0); }, ""},
        {"count 0 with include_zero", "x", "a\n",
         [&](PrinterState& state) {
             withPathAndNumber(state);
             state.settings.include_zero = true;
         },
         [](PrinterState& state, const PrintedLine&) { writeCountLine(state, kPath, 0); }, "src/a.c:0\n"},
        {"count with settings' separators ignored", "x", "a\n",
         [](PrinterState& state) {
             state.with_path = true;
             state.settings.match_field_separator = "=";
         },
         [](PrinterState& state, const PrintedLine&) { writeCountLine(state, kPath, 12); }, "src/a.c:12\n"},
        {"context separator", "x", "a\n", {},
         [](PrinterState& state, const PrintedLine&) { writeContextSeparator(state); }, "--\n"},
        {"context separator, crlf", "x", "a\n", [](PrinterState& state) { state.settings.crlf = true; },
         [](PrinterState& state, const PrintedLine&) { writeContextSeparator(state); }, "--\r\n"},
        {"no context separator", "x", "a\n", [](PrinterState& state) { state.settings.context_separator.reset(); },
         [](PrinterState& state, const PrintedLine&) { writeContextSeparator(state); }, ""},
        {"binary warning", "x", "a\n", {},
         [](PrinterState& state, const PrintedLine&) { writeBinaryWarning(state, kPath, true, 17); },
         "src/a.c: WARNING: stopped searching binary file after match (found \"\\0\" byte around offset 17)\n"},
        {"binary warning, null data, no name", "x", "a\n", [](PrinterState& state) { state.settings.null_data = true; },
         [](PrinterState& state, const PrintedLine&) { writeBinaryWarning(state, kPath, false, 0); },
         "WARNING: stopped searching binary file after match (found \"\\0\" byte around offset 0)\0"s},
        {"path line with null and crlf", "x", "a\n",
         [](PrinterState& state) {
             // With null on, a NUL alone ends the path, and the crlf setting adds nothing after
             // it.
             state.settings.null = true;
             state.settings.crlf = true;
         },
         [](PrinterState& state, const PrintedLine&) { printPathLine(state, kPath); }, "src/a.c\0"s},
    };
    for (const WriterCase& test : cases) {
        // A new fixture per case keeps the settings and output of one case from reaching the next.
        // It is built before set runs, from pattern and text alone.
        PrinterFixture fixture(test.pattern, test.text);
        if (test.set) test.set(fixture.state);
        // Looking for any newline is enough to tell whether the line was terminated, because every
        // case holds a single line.
        PrintedLine line{fixture.lines.at(0), 1, true, test.text.find('\n') != std::string::npos};
        test.write(fixture.state, line);
        EXPECT_EQ(fixture.state.output, test.expected) << test.name;
    }
}

TEST(GrepLineWritersTest, ByteOffsetsCountFromTheBufferStart) {
    PrinterFixture fixture("c", "ab\nxc\n");
    fixture.state.settings.byte_offset = true;
    PrintedLine line{fixture.lines.at(1), 2, true, true};
    writeOnlyMatching(fixture.state, kPath, line);
    writeLinePrefix(fixture.state, kPath, 2, 0, 3, true);
    writeLineBody(fixture.state, line.text, true, {}, true, 0);
    EXPECT_EQ(fixture.state.output, "4:c\n3:xc\n");
}

// An empty match is accepted just before a newline but not at the end of the buffer. So "ab" gives
// 0, 1 and 2, while "cd", which no newline follows, gives only 0 and 1.
TEST(GrepLineWritersTest, EmptyMatchesStopShortOfTheBufferEnd) {
    PrinterFixture fixture("", "ab\ncd");
    auto starts = [&](std::string_view line) {
        std::vector<uint64_t> found;
        for (MatchSpan span : collectLineSpans(fixture.state, line)) found.push_back(span.start);
        return found;
    };
    EXPECT_EQ(starts(fixture.lines.at(0)), (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_EQ(starts(fixture.lines.at(1)), (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(countLineSpans(fixture.state, fixture.lines.at(0)), 3u);
}

// A letter or '_' next to a match rules it out, so foobar, xfoo and foo_ are passed over, and the
// search must go on behind them to find the words at 7 and 21.
TEST(GrepLineWritersTest, WholeWordsOnly) {
    PrinterFixture fixture("foo", "foobar foo xfoo foo_ foo\n");
    fixture.state.settings.word = true;
    std::vector<uint64_t> found;
    for (MatchSpan span : collectLineSpans(fixture.state, fixture.lines.at(0))) found.push_back(span.start);
    EXPECT_EQ(found, (std::vector<uint64_t>{7, 21}));
}

// Subtracting escape_bytes must leave just the visible length; a sequence written without being
// counted would make the left side larger.
TEST(GrepLineWritersTest, ColourAndLinkBytesAreCountedAsEscapes) {
    PrinterFixture fixture("foo", "a foo b\n");
    fixture.state.color = true;
    fixture.state.with_path = true;
    writeLinePrefix(fixture.state, kPath, 1, 0, 0, true);
    writeLineBody(fixture.state, fixture.lines.at(0), true, {}, true, 0);
    EXPECT_EQ(fixture.state.output.size() - fixture.state.escape_bytes, std::string("src/a.c:a foo b\n").size());
}

// Hyperlinks around the prefix, the path or the whole row.
struct LinkCase {
    LinkScope scope;
    bool with_path;
    uint64_t link_line;  // a link around the path alone names line 1
    std::string_view path;
    // The expected output, given the opener of the path's link.
    std::function<std::string(const std::string& opener)> expected;
};

TEST(GrepLineWritersTest, LinksCoverTheirScope) {
    auto format = parseLinkFormat("file://{path}:{line}");
    ASSERT_TRUE(format.has_value());
    const std::string closer(kLinkCloser);
    // Prefix covers the path and number up to the separator, Path the path alone, and Row the text
    // as well but not the line end.
    const LinkCase cases[] = {
        {LinkScope::Prefix, true, 4, kPath, [&](const std::string& open) { return open + "src/a.c:4" + closer + ":x\n"; }},
        {LinkScope::Path, true, 1, kPath,
         [&](const std::string& open) { return open + "src/a.c" + closer + ":4:x\n"; }},
        {LinkScope::Row, true, 4, kPath, [&](const std::string& open) { return open + "src/a.c:4:x" + closer + "\n"; }},
        // A path with a control byte gets no link where it is shown ...
        {LinkScope::Path, true, 1, "a\x01.c", [](const std::string&) { return std::string("a\x01.c:4:x\n"); }},
        {LinkScope::Prefix, true, 4, "a\x01.c", [](const std::string&) { return std::string("a\x01.c:4:x\n"); }},
        // ... but the numbers still link when the path is not shown.
        {LinkScope::Prefix, false, 4, "a\x01.c", [&](const std::string& open) { return open + "4" + closer + ":x\n"; }},
    };
    for (const LinkCase& test : cases) {
        // The printer state keeps a pointer to this, so it is declared before the fixture and
        // outlives it.
        LinkConfig config;
        config.pieces = format->pieces;
        config.cwd = "/w";
        config.scope = test.scope;
        config.enabled = 1;
        PrinterFixture fixture("x", "x\n");
        fixture.state.links = &config;
        fixture.state.with_path = test.with_path;
        fixture.state.settings.line_number = true;
        std::string path(test.path);
        // For the Row scope this call opens the link and the body closes it, so the two cannot be
        // swapped.
        writeLinePrefix(fixture.state, path, 4, 0, 0, true);
        writeLineBody(fixture.state, fixture.lines.at(0), true, {}, true, 0);
        // The opener is built with the library's own functions, so the comparison checks where a
        // link starts and ends, not how its target is spelled.
        std::string opener;
        PreparedLink link = prepareFileLink(config, path, false);
        appendLinkOpening(opener, link, test.link_line, 1);
        EXPECT_EQ(fixture.state.output, test.expected(opener)) << static_cast<int>(test.scope) << " " << path;
        EXPECT_FALSE(fixture.state.link_open);
        // With an empty opener and the closers erased, only the text a reader sees is left.
        std::string visible = test.expected("");
        for (size_t at; (at = visible.find(closer)) != std::string::npos;) visible.erase(at, closer.size());
        EXPECT_EQ(fixture.state.output.size() - fixture.state.escape_bytes, visible.size());
    }
}

TEST(GrepLineWritersTest, OnlyMatchingStopsAtTheOutputBudget) {
    // The budget is global, so its cap is kept and put back at the end; otherwise the small cap
    // would still apply to later tests.
    uint64_t cap = outputBudget.cap.load();
    outputBudget.cap.store(10);
    outputBudget.written.store(0);
    outputBudget.exempt.store(0);
    outputBudget.truncated.store(0);
    PrinterFixture fixture("ab", "ab ab ab ab ab ab\n");
    // Each line "ab\n" is 3 visible bytes: the checks before lines 1 to 4 pass.
    EXPECT_EQ(writeOnlyMatching(fixture.state, kPath, {fixture.lines.at(0), 1, true, true}), 4u);
    EXPECT_EQ(outputBudget.truncated.load(), 1);
    outputBudget.cap.store(cap);
    outputBudget.truncated.store(0);
}

}  // namespace
}  // namespace prask::grep
