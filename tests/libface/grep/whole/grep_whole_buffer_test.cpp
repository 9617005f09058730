// The whole-buffer printer, byte for byte: each printing form over small
// buffers whose matches cross lines, and the pieces it is built from.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "libface/grep/print/replacement.h"
#include "libface/grep/whole/whole_buffer_lines.h"
#include "libface/grep/whole/whole_buffer_printer.h"
#include "libface/grep/whole/whole_buffer_spans.h"
#include "pattern/matcher_builder.h"

namespace prask::grep {
namespace {

using namespace std::string_literals;

// Shows up in the output of the file-list forms, and before a count when a case sets with_path;
// the line forms print no path here.
constexpr std::string_view kPath = "f.txt";

// Two matches of (?s)foo.*?bar: lines 2 to 4 and lines 7 to 8.
const std::string kTwoRuns = "one\nfoo start\nmid\nend bar\nx\ny\nfoo\nbar\nz\n";

// One run of the printer. Both the bytes written and the returned number are checked, because the
// two can differ: over kTwoRuns the per-match form prints two lines and returns 5.
struct PrintCase {
    const char* name;
    const char* pattern;  // PCRE2
    // A std::string rather than a char pointer, so a case can hold NUL bytes through the s suffix.
    std::string text;
    // May be null, which leaves the defaults that printed() puts in place.
    std::function<void(PrinterState&)> set;
    std::string expected;
    // What is counted depends on the form: kTwoRuns gives 5 matching lines when whole lines are
    // printed, but 2 matches under only_matching.
    uint64_t result = 0;
};

// Builds a fresh matcher and state for each case, so no setting leaks from one case to the next. A
// pattern that fails to build is reported and yields an empty string; EXPECT is used because a
// gtest ASSERT needs a function that returns void.
std::string printed(const PrintCase& test, uint64_t& result) {
    Result<CompiledMatcher> matcher = buildMatcher(MatcherOptions{.pattern = test.pattern, .use_pcre2 = true});
    EXPECT_TRUE(matcher.has_value()) << test.pattern;
    if (!matcher) return {};
    PrinterState state;
    // The state borrows the matcher, so the local result above must stay alive until printing is
    // done.
    state.matcher = &*matcher;
    state.settings.multi_line = true;
    state.settings.line_number = true;
    // The bounds must describe the same bytes that are passed to printWholeBuffer below, so both
    // come from test.text.
    state.buffer_start = test.text.data();
    state.buffer_end = test.text.data() + test.text.size();
    // Runs last so a case can override the defaults above. The check is needed because calling an
    // empty std::function throws.
    if (test.set) test.set(state);
    result = printWholeBuffer(state, kPath, test.text);
    return state.output;
}

// Failures are non-fatal and labelled with the case name, so one bad case does not hide the ones
// after it. The first expectation must come first, since its call to printed() fills in the result
// that the second one reads.
void expectPrints(const std::vector<PrintCase>& cases) {
    for (const PrintCase& test : cases) {
        uint64_t result = 0;
        EXPECT_EQ(printed(test, result), test.expected) << test.name;
        EXPECT_EQ(result, test.result) << test.name;
    }
}

// Adapts a setter of SearchSettings to the PrinterState form that PrintCase takes. The setter is
// captured by value, so the returned closure stays valid after the argument is gone.
auto settings(std::function<void(SearchSettings&)> set) {
    return [set](PrinterState& state) { set(state.settings); };
}

// The returned number counts lines, not matches: 3 + 2 = 5 for kTwoRuns. Byte offsets are those of
// each line: "one\n" is 4 bytes and "foo start\n" is 10, hence 4, 14 and 18. A column, by
// contrast, comes from the match start and is repeated: "xx foo" gives 4 on all three lines. In
// the whole-word case the first candidate is refused because an x stands before its foo.
TEST(GrepWholeBufferTest, EveryLineOfAMatchIsAMatchingLine) {
    expectPrints({
        {"two runs", "(?s)foo.*?bar", kTwoRuns, nullptr, "2:foo start\n3:mid\n4:end bar\n7:foo\n8:bar\n", 5},
        {"every line shows the column of the match start", "foo\\nmid\\nbar", "a\nb\nxx foo\nmid\nbar yy\n",
         settings([](SearchSettings& s) { s.column = true; }), "3:4:xx foo\n4:4:mid\n5:4:bar yy\n", 3},
        {"matches on adjacent lines share the first one's column", "foo", "x\nab foo\nfoo\n",
         settings([](SearchSettings& s) { s.column = true; }), "2:4:ab foo\n3:4:foo\n", 2},
        {"byte offsets are line starts", "(?s)foo.*?bar", kTwoRuns,
         settings([](SearchSettings& s) { s.byte_offset = true; }),
         "2:4:foo start\n3:14:mid\n4:18:end bar\n7:30:foo\n8:34:bar\n", 5},
        {"a last line without terminator", "b\\nc", "a\nb\nc", nullptr, "2:b\n3:c\n", 2},
        {"whole words", "foo\\nbar", "xfoo\nbar\nfoo\nbar\n", settings([](SearchSettings& s) { s.word = true; }),
         "3:foo\n4:bar\n", 2},
        {"nothing found", "zzz", kTwoRuns, nullptr, "", 0},
        {"an empty buffer", "(?s).*", "", nullptr, "", 0},
        {"an empty buffer under passthru", "(?s).*", "",
         settings([](SearchSettings& s) {
             // The pattern can match empty text, but an empty buffer has no line to print, even
             // where unmatched lines are shown.
             s.passthru = true;
             s.output_mode = OutputMode::PassthruLines;
         }),
         "", 0},
    });
}

TEST(GrepWholeBufferTest, ContextGroupsAndPassthru) {
    // The setters below capture this by reference, which holds because expectPrints runs them
    // before this scope ends.
    auto lines = [](SearchSettings& s) { s.output_mode = OutputMode::PassthruLines; };
    expectPrints({
        {"after context, separated", "(?s)foo.*?bar", kTwoRuns,
         settings([](SearchSettings& s) { s.after_context = 1; }),
         "2:foo start\n3:mid\n4:end bar\n5-x\n--\n7:foo\n8:bar\n9-z\n", 5},
        {"windows that touch are not separated", "(?s)foo.*?bar", kTwoRuns,
         settings([](SearchSettings& s) { s.after_context = s.before_context = 1; }),
         "1-one\n2:foo start\n3:mid\n4:end bar\n5-x\n6-y\n7:foo\n8:bar\n9-z\n", 5},
        {"before context", "(?s)foo.*?bar", kTwoRuns, settings([](SearchSettings& s) { s.before_context = 1; }),
         "1-one\n2:foo start\n3:mid\n4:end bar\n--\n6-y\n7:foo\n8:bar\n", 5},
        {"before context reaching the previous group", "(?s)foo.*?bar", kTwoRuns,
         settings([](SearchSettings& s) { s.before_context = 3; }),
         "1-one\n2:foo start\n3:mid\n4:end bar\n5-x\n6-y\n7:foo\n8:bar\n", 5},
        {"a huge after context", "(?s)foo.*?bar", kTwoRuns,
         settings([](SearchSettings& s) { s.after_context = UINT64_MAX; }),
         "2:foo start\n3:mid\n4:end bar\n5-x\n6-y\n7:foo\n8:bar\n9-z\n", 5},
        {"passthru", "(?s)foo.*?bar", kTwoRuns,
         settings([&](SearchSettings& s) {
             lines(s);
             s.passthru = true;
         }),
         "1-one\n2:foo start\n3:mid\n4:end bar\n5-x\n6-y\n7:foo\n8:bar\n9-z\n", 5},
        {"passthru without a match", "zzz", "a\nb\n",
         settings([&](SearchSettings& s) {
             // Each line is printed with the context mark '-', and the result stays 0 because
             // shown lines are not matches.
             lines(s);
             s.passthru = true;
         }),
         "1-a\n2-b\n", 0},
        {"inverted passthru, max count 2", "(?s)foo.*?bar", kTwoRuns,
         settings([&](SearchSettings& s) {
             lines(s);
             s.passthru = s.invert_match = true;
             s.max_count = 2;
         }),
         "1:one\n2-foo start\n3-mid\n4-end bar\n5:x\n6-y\n7-foo\n8-bar\n9-z\n", 2},
    });
}

// Under only_matching the result counts matches, however many lines each one spans. Under
// per_match it counts matching lines, though fewer or more lines may be printed: two "o" on one
// line print it twice and return 1.
TEST(GrepWholeBufferTest, OnlyMatchingAndPerMatch) {
    expectPrints({
        {"each line's part of a match", "(?s)foo.*?bar", kTwoRuns,
         settings([](SearchSettings& s) {
             // Here the byte offset is that of the match start, not of the line: the three parts
             // of the first match all show 4, where the whole-line form shows 4, 14 and 18.
             s.only_matching = true;
             s.byte_offset = true;
         }),
         "2:4:foo start\n3:4:mid\n4:4:end bar\n7:30:foo\n8:30:bar\n", 2},
        {"single-line matches on adjacent lines keep their own columns", "b+", "ab\nabb\n",
         settings([](SearchSettings& s) {
             // Each match starts at the second byte of its own line, so both show column 2;
             // whole-line printing would give adjacent lines the first match's column.
             s.only_matching = true;
             s.column = true;
         }),
         "1:2:b\n2:2:bb\n", 2},
        {"a match starting at a terminator shows an empty part", "\\nb", "a\nb\n",
         settings([](SearchSettings& s) { s.only_matching = true; }), "1:\n2:b\n", 1},
        {"trim drops leading blanks of each part", "(?s)a.*?b", "a\n  b\n",
         settings([](SearchSettings& s) {
             s.only_matching = s.trim = true;
         }),
         "1:a\n2:b\n", 1},
        {"per match: the line each match starts on", "(?s)foo.*?bar", kTwoRuns,
         settings([](SearchSettings& s) {
             s.per_match = s.column = true;
         }),
         "2:1:foo start\n7:1:foo\n", 5},
        {"per match: several matches on one line", "o", "foo\nx\n",
         settings([](SearchSettings& s) {
             // The matching line is repeated with columns 2 and 3, while the context line appears
             // once and carries no column.
             s.per_match = s.column = true;
             s.after_context = 1;
         }),
         "1:2:foo\n1:3:foo\n2-x\n", 1},
        {"per match: the next line follows a line too long to show", "foo\\nbar", "aaaaaaaaaa foo\nbar\n",
         settings([](SearchSettings& s) {
             // The first line has 14 bytes, over the limit of 5, so a notice replaces it, still
             // with the match's column 12. The match goes on into "bar", which fits and is printed
             // with column 1.
             s.per_match = s.column = true;
             s.max_columns = 5;
         }),
         "1:12:[Omitted long line with 1 matches]\n2:1:bar\n", 2},
        {"a replacement without a capture search prints nothing", "(?s)foo.*?bar", kTwoRuns,
         settings([](SearchSettings& s) { s.replacement = "X"; }), "", 0},
    });
}

TEST(GrepWholeBufferTest, InvertedCountsAndFileLists) {
    // Like settings(), but also turns on with_path, which puts "f.txt:" before a count. The
    // file-list cases print the path without it.
    auto path = [](std::function<void(SearchSettings&)> set) {
        return [set](PrinterState& state) {
            state.with_path = true;
            set(state.settings);
        };
    };
    expectPrints({
        {"inverted lines", "(?s)foo.*?bar", kTwoRuns, settings([](SearchSettings& s) { s.invert_match = true; }),
         "1:one\n5:x\n6:y\n9:z\n", 4},
        {"inverted, max count 2", "(?s)foo.*?bar", kTwoRuns,
         settings([](SearchSettings& s) {
             s.invert_match = true;
             s.max_count = 2;
         }),
         "1:one\n5:x\n", 2},
        {"inverted with context", "(?s)foo.*?bar", kTwoRuns,
         settings([](SearchSettings& s) {
             s.invert_match = true;
             s.after_context = 1;
         }),
         "1:one\n2-foo start\n--\n5:x\n6:y\n7-foo\n--\n9:z\n", 4},
        {"counts count matches", "o", kTwoRuns, path([](SearchSettings& s) { s.output_mode = OutputMode::CountLines; }),
         "f.txt:5\n", 5},
        {"counted matches", "(?s)foo.*?bar", kTwoRuns,
         path([](SearchSettings& s) { s.output_mode = OutputMode::CountMatches; }), "f.txt:2\n", 2},
        {"a count stops at the max count's line", "a", "a a a\na\n",
         path([](SearchSettings& s) {
             // The limit is reached at the first "a", but the rest of that line is still counted,
             // giving 3; the "a" on the next line is not. Matches are counted here although the
             // mode is named CountLines: "o" occurs five times in kTwoRuns, on three lines.
             s.output_mode = OutputMode::CountLines;
             s.max_count = 1;
         }),
         "f.txt:3\n", 3},
        {"inverted count", "(?s)foo.*?bar", kTwoRuns,
         path([](SearchSettings& s) {
             s.output_mode = OutputMode::CountLines;
             s.invert_match = true;
         }),
         "f.txt:4\n", 4},
        {"inverted count, max count 3", "(?s)foo.*?bar", kTwoRuns,
         path([](SearchSettings& s) {
             s.output_mode = OutputMode::CountLines;
             s.invert_match = true;
             // An inverted count counts lines, so the limit cuts it exactly: 3 of the 4 unmatched
             // lines.
             s.max_count = 3;
         }),
         "f.txt:3\n", 3},
        {"files with a match", "(?s)foo.*?bar", kTwoRuns,
         settings([](SearchSettings& s) { s.output_mode = OutputMode::FilesWithMatch; }), "f.txt\n", 1},
        {"files with a match, word test of each span", "foo\\nbar", "xfoo\nbar\n",
         settings([](SearchSettings& s) {
             // The one candidate starts after an x, so the word test refuses it and the file is
             // not listed.
             s.output_mode = OutputMode::FilesWithMatch;
             s.word = true;
         }),
         "", 0},
        {"files without a match", "zzz", kTwoRuns,
         settings([](SearchSettings& s) { s.output_mode = OutputMode::FilesWithoutMatch; }), "f.txt\n", 0},
        {"files without a match, one found", "(?s)foo.*?bar", kTwoRuns,
         settings([](SearchSettings& s) { s.output_mode = OutputMode::FilesWithoutMatch; }), "", 1},
        // Under invert_match a file is listed by its unmatched lines.
        {"inverted files with a match: every line matched", "(?s)a.*b", "a\nb\n",
         settings([](SearchSettings& s) {
             s.output_mode = OutputMode::FilesWithMatch;
             s.invert_match = true;
         }),
         "", 0},
        {"inverted files without a match: every line matched", "(?s)a.*b", "a\nb\n",
         settings([](SearchSettings& s) {
             // The result tells whether a selected line was found, not whether a path was printed:
             // here the path is printed and the result is 0.
             s.output_mode = OutputMode::FilesWithoutMatch;
             s.invert_match = true;
         }),
         "f.txt\n", 0},
        {"inverted files with a match", "(?s)a.*b", "a\nb\nc\n",
         settings([](SearchSettings& s) {
             s.output_mode = OutputMode::FilesWithMatch;
             s.invert_match = true;
         }),
         "f.txt\n", 1},
    });
}

// A limit on matches takes effect at a line end: the line holding the last allowed match is
// finished, and a match over three lines is printed whole, returning 3.
TEST(GrepWholeBufferTest, MaxCountCrlfAndNulData) {
    expectPrints({
        {"max count 1 keeps every match of the line it ends on", "a", "a a a\na\n",
         settings([](SearchSettings& s) {
             s.max_count = 1;
             s.only_matching = true;
         }),
         "1:a\n1:a\n1:a\n", 3},
        {"max count 1 over a match of three lines", "(?s)foo.*?bar", kTwoRuns,
         settings([](SearchSettings& s) { s.max_count = 1; }), "2:foo start\n3:mid\n4:end bar\n", 3},
        {"crlf: found without the CRs, printed with them", "o\\nb", "foo\r\nbar\r\n",
         settings([](SearchSettings& s) { s.crlf = true; }), "1:foo\r\n2:bar\r\n", 2},
        {"without crlf the CR stays in the way", "o\\nb", "foo\r\nbar\r\n", nullptr, "", 0},
        {"crlf only-matching drops the CR before the terminator", "o\\nb", "foo\r\nbar\r\n",
         settings([](SearchSettings& s) {
             // The first part runs up to the line feed in the original bytes and so takes in the
             // CR. It is dropped before the CRLF terminator is written, or the line would end in
             // two CRs.
             s.crlf = s.only_matching = true;
         }),
         "1:o\r\n2:b\r\n", 1},
        {"crlf count", "o\\nb", "foo\r\nbar\r\nfoo\r\nbar",
         settings([](SearchSettings& s) {
             // The count itself ends in CRLF, even though the last line of the buffer has no
             // terminator.
             s.crlf = true;
             s.output_mode = OutputMode::CountMatches;
         }),
         "2\r\n", 2},
        {"crlf inverted", "o\\nb", "foo\r\nbar\r\nx\r\n",
         settings([](SearchSettings& s) {
             s.crlf = s.invert_match = true;
         }),
         "3:x\r\n", 1},
        {"NUL data: records hold line feeds", "foo\\nbar", "a foo\nbar b\0c\0foo\nx\nbar\0"s,
         settings([](SearchSettings& s) { s.null_data = true; }), "1:a foo\nbar b\0"s, 1},
        {"NUL data only-matching", "foo\\nbar", "a foo\nbar b\0c\0"s,
         settings([](SearchSettings& s) {
             s.null_data = s.only_matching = true;
         }),
         "1:foo\nbar\0"s, 1},
        {"NUL data inverted", "foo\\nbar", "a foo\nbar b\0c\0foo\nx\nbar\0"s,
         settings([](SearchSettings& s) {
             // The expected text is split in two literals because "\0" followed directly by 3
             // would be read as the octal escape \03.
             s.null_data = s.invert_match = true;
         }),
         "2:c\0"
         "3:foo\nx\nbar\0"s,
         2},
    });
}

// Finds "foo" as group 0, for the replacement forms.
class FooCaptures : public CaptureSearch {
public:
    // One pair, the start and end of group 0; findCaptures writes both, so the caller's span must
    // hold at least two slots.
    uint64_t slotCount() const override { return 2; }
    bool findCaptures(std::string_view line, uint64_t start, std::span<int64_t> slots) override {
        // The search begins at start, but the offsets stay relative to the whole line: "x foo"
        // gives 2 and 5. When nothing is found the slots are left untouched.
        const size_t at = line.find("foo", start);
        if (at == std::string_view::npos) return false;
        slots[0] = static_cast<int64_t>(at);
        slots[1] = static_cast<int64_t>(at + 3);
        return true;
    }
    // There are no named groups, so a template can refer to the match by number alone, as "[$0]"
    // does.
    std::optional<uint64_t> groupNumber(std::string_view) const override { return std::nullopt; }
};

// The capture search has to find the same text as the matcher's pattern, here "foo". Without
// state.capture a replacement prints nothing, as the last case of OnlyMatchingAndPerMatch shows.
TEST(GrepWholeBufferTest, ReplacementsWithACaptureSearch) {
    FooCaptures captures;
    auto replace = [&](bool only_matching) {
        // The state keeps a pointer to captures, so it is taken by reference from the enclosing
        // test, which outlives each run; the flag is copied because it is a parameter of the outer
        // lambda.
        return [&captures, only_matching](PrinterState& state) {
            state.capture = &captures;
            state.settings.replacement = "[$0]";
            state.settings.only_matching = only_matching;
        };
    };
    expectPrints({
        {"lines with their matches replaced", "foo", "x foo\nfoo y\nz\n", replace(false), "1:x [foo]\n2:[foo] y\n", 2},
        {"each match replaced on a line of its own", "foo", "x foo\nfoo y\nz\n", replace(true), "1:[foo]\n2:[foo]\n",
         2},
    });
}

TEST(GrepWholeBufferTest, LineTablesAndCarriageReturns) {
    struct TableCase {
        std::string buffer;
        // Each record is start, end without the terminator, and next, where the following line
        // starts. An unterminated last line has next equal to end: in "a\nb" the second is 2, 3,
        // 3.
        std::vector<LineRecord> lines;
    };
    const TableCase tables[] = {
        {"", {}},
        {"\n", {{0, 0, 1}}},
        {"a\nb", {{0, 1, 2}, {2, 3, 3}}},
        {"a\nb\n", {{0, 1, 2}, {2, 3, 4}}},
        {"\n\n", {{0, 0, 1}, {1, 1, 2}}},
    };
    for (const TableCase& test : tables) {
        LineTable lines = buildLineTable(test.buffer, '\n');
        // Fatal, since the loop below indexes both tables by the same i.
        ASSERT_EQ(lines.size(), test.lines.size()) << test.buffer;
        EXPECT_EQ(countLines(test.buffer, '\n'), lines.size()) << test.buffer;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].start, test.lines[i].start) << test.buffer << " " << i;
            EXPECT_EQ(lines[i].end, test.lines[i].end) << test.buffer << " " << i;
            EXPECT_EQ(lines[i].next, test.lines[i].next) << test.buffer << " " << i;
        }
    }
    const LineTable lines = buildLineTable("ab\ncd\n", '\n');
    // One cursor is asked for rising offsets and must agree with a lookup in the full table at
    // each step. Offset 6 is the buffer's end, one past the last terminator.
    LineCursor cursor("ab\ncd\n", '\n');
    for (uint64_t offset = 0; offset <= 6; ++offset)
        EXPECT_EQ(cursor.lineAt(offset), lineIndexAt(lines, offset)) << offset;

    SearchSettings crlf;
    crlf.crlf = true;
    // Just the CR directly before a line feed is removed, so "b\r\r\n" keeps one. Seven bytes
    // become five, and mapBack turns spans of the shorter text into spans of the original: b moves
    // from 2 back to 3.
    const CrStrippedText stripped = stripCarriageReturns(crlf, "a\r\nb\r\r\n", CrMap::Made);
    EXPECT_EQ(stripped.text(), "a\nb\r\n");
    EXPECT_EQ(stripped.mapBack({0, 3}), (MatchSpan{0, 4}));  // "a\nb"
    EXPECT_EQ(stripped.mapBack({2, 5}), (MatchSpan{3, 7}));  // "b\r\n"
    EXPECT_EQ(stripped.mapBack({5, 5}), (MatchSpan{7, 7}));  // the end maps to the end
    // With crlf off the text comes back unchanged, CR included.
    EXPECT_EQ(stripCarriageReturns(SearchSettings{}, "a\r\n", CrMap::Made).text(), "a\r\n");
}

TEST(GrepWholeBufferTest, EmptySpansFollowTheBufferEnd) {
    struct SpanCase {
        const char* pattern;
        std::string buffer;
        std::vector<MatchSpan> spans;
    };
    // Only empty spans are dropped for touching the one before: the last case keeps 0-2 and 2-4,
    // which adjoin but are not empty. In "baa" the match 1-3 reaches the end, so no empty span
    // follows it at 3.
    const SpanCase cases[] = {
        // No empty span at the end of a buffer that ends with its terminator.
        {"x*", "ab\n", {{0, 0}, {1, 1}, {2, 2}}},
        {"x*", "\n", {{0, 0}}},
        // An empty span touching the previous span is skipped.
        {"a*", "aab", {{0, 2}}},
        {"a*", "baa", {{0, 0}, {1, 3}}},
        {"(?s)a.", "a\na\n", {{0, 2}, {2, 4}}},
    };
    for (const SpanCase& test : cases) {
        Result<CompiledMatcher> matcher = buildMatcher(MatcherOptions{.pattern = test.pattern, .use_pcre2 = true});
        // Fatal, because the matcher is dereferenced on the next line.
        ASSERT_TRUE(matcher.has_value()) << test.pattern;
        EXPECT_EQ(collectMatchSpans(*matcher, SearchSettings{}, test.buffer), test.spans)
            << test.pattern << " " << test.buffer;
    }
}

}  // namespace
}  // namespace prask::grep
