// The JSON Lines printer over one buffer: messages byte for byte against
// goldens written from the message table, the statistics it keeps, and a
// generated run whose every line is parsed as JSON and checked against the
// grep-style printer's lines of the same search.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory_resource>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "libface/grep/json/grep_json_golden.h"
#include "libface/grep/json/json_lines.h"
#include "libface/grep/print/printer_state.h"
#include "libface/grep/search/standard_search.h"
#include "pattern/matcher_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::grep {
namespace {

using namespace std::string_literals;
using namespace json_golden;

// One matcher and its settings, with what is needed to print any number of buffers through them.
// `search` points at the `settings` and `matcher` members of the same object, so a copied or moved
// Printer would still refer to the old one. `worker` lives as long as the Printer, so its
// statistics add up over print() calls.
struct Printer {
    CompiledMatcher matcher;
    SearchSettings settings;
    StandardSearch search;
    JsonWorker worker;

    // `set` changes the search settings alone and runs after the matcher is built. An option that
    // both sides know has to be given twice, as the whole-word cases do with `whole_word` for the
    // matcher and `word` for the settings.
    explicit Printer(MatcherOptions options, const std::function<void(SearchSettings&)>& set = {}) {
        Result<CompiledMatcher> built = buildMatcher(options);
        EXPECT_TRUE(built.has_value()) << options.pattern;
        if (built) matcher = std::move(*built);
        if (set) set(settings);
        search.settings = &settings;
        search.matcher = &matcher;
    }
    // Each call searches with new scratch but the same worker. Besides returning the output, it
    // checks that `emit` is set exactly when there is output, so every test that prints covers
    // that rule too.
    std::string print(std::string_view path, std::string_view buffer) {
        Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), matcher);
        EXPECT_TRUE(scratch.has_value());
        FileOutput out = printJsonLines(search, *scratch, worker, path, buffer);
        EXPECT_EQ(out.kind, OutputKind::FileNoExempt);
        EXPECT_EQ(out.emit, !out.output.empty());
        return out.output;
    }
};

const std::string P = text("f.txt");

// Goldens are compared byte for byte, so key order and spacing count as much as values. Each case
// has its own Printer, which keeps settings and statistics from reaching the next one.
TEST(GrepJsonLinesTest, MessagesByTheTable) {
    struct Case {
        std::string name;
        MatcherOptions options;
        std::function<void(SearchSettings&)> set;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"no match writes nothing", {.pattern = "foo"}, {}, "bar\nbaz\n", ""},
        {"empty file", {.pattern = ""}, {}, "", ""},
        {"line at offset 10",
         {.pattern = "bar"},
         {},
         "first1234\nfoo bar\n",
         file(P, {match(P, text(R"(foo bar\n)"), 2, 10, {{text("bar"), 4, 7}})}, {.searched = 18, .matched_lines = 1, .matches = 1})},
        {"several matches a line, last line without terminator",
         {.pattern = "o"},
         {},
         "foo\nx\nxo",
         file(P,
              {match(P, text(R"(foo\n)"), 1, 0, {{text("o"), 1, 2}, {text("o"), 2, 3}}),
               match(P, text("xo"), 3, 6, {{text("o"), 1, 2}})},
              {.searched = 8, .matched_lines = 2, .matches = 3})},
        {"escapes",
         {.pattern = "x"},
         {},
         "a\t\"\\\x01x\x7f\n",
         file(P, {match(P, text(R"(a\t\"\\\u0001x)" "\x7f" R"(\n)"), 1, 0, {{text("x"), 5, 6}})},
              {.searched = 8, .matched_lines = 1, .matches = 1})},
        {"a line that is not UTF-8 is Base64, its valid submatch text",
         {.pattern = "b"},
         {},
         "a\xff b\n",
         file(P, {match(P, bytes("Yf8gYgo="), 1, 0, {{text("b"), 3, 4}})}, {.searched = 5, .matched_lines = 1, .matches = 1})},
        {"a submatch that cuts a character is Base64",
         {.pattern = "\xc3", .fixed_strings = true},
         {},
         "\xc3\xa9\n",
         file(P, {match(P, text("\xc3\xa9\\n"), 1, 0, {{bytes("ww=="), 0, 1}})}, {.searched = 3, .matched_lines = 1, .matches = 1})},
        {"empty matches",
         {.pattern = "x*"},
         {},
         "ab\n",
         file(P, {match(P, text(R"(ab\n)"), 1, 0, {{text(""), 0, 0}, {text(""), 1, 1}, {text(""), 2, 2}})},
              {.searched = 3, .matched_lines = 1, .matches = 3})},
        {"whole words",
         {.pattern = "foo", .whole_word = true},
         [](SearchSettings& s) { s.word = true; },
         "foobar foo\nfoobar\n",
         file(P, {match(P, text(R"(foobar foo\n)"), 1, 0, {{text("foo"), 7, 10}})}, {.searched = 18, .matched_lines = 1, .matches = 1})},
        {"context before and after, no separators",
         {.pattern = "foo"},
         [](SearchSettings& s) { s.before_context = s.after_context = 1; },
         "a\nfoo\nb\nc\nd\nfoo\n",
         file(P,
              {context(P, text(R"(a\n)"), 1, 0), match(P, text(R"(foo\n)"), 2, 2, {{text("foo"), 0, 3}}),
               context(P, text(R"(b\n)"), 3, 6), context(P, text(R"(d\n)"), 5, 10),
               match(P, text(R"(foo\n)"), 6, 12, {{text("foo"), 0, 3}})},
              {.searched = 16, .matched_lines = 2, .matches = 2})},
        {"inverted: selected lines are matches without submatches",
         {.pattern = "foo"},
         [](SearchSettings& s) { s.invert_match = true; },
         "foo\nbar\nfoo baz\nqux",
         file(P, {match(P, text(R"(bar\n)"), 2, 4), match(P, text("qux"), 4, 16)},
              {.searched = 19, .matched_lines = 2, .matches = 0})},
        {"inverted context lines list their matches",
         {.pattern = "foo"},
         [](SearchSettings& s) {
             s.invert_match = true;
             s.after_context = 1;
         },
         "foo\nbar\nfoo\n",
         file(P, {match(P, text(R"(bar\n)"), 2, 4), context(P, text(R"(foo\n)"), 3, 8, {{text("foo"), 0, 3}})},
              {.searched = 12, .matched_lines = 1, .matches = 0})},
        {"max count 1, matches on lines 2 and 5",
         {.pattern = "foo"},
         [](SearchSettings& s) { s.max_count = 1; },
         "a\nfoo\nb\nc\nfoo\n",
         file(P, {match(P, text(R"(foo\n)"), 2, 2, {{text("foo"), 0, 3}})}, {.searched = 6, .matched_lines = 1, .matches = 1})},
        {"max count 1 with two after lines, matches on lines 1, 2 and 5",
         {.pattern = "foo"},
         [](SearchSettings& s) {
             s.max_count = 1;
             s.after_context = 2;
         },
         "foo\nfoo\nb\nc\nfoo\n",
         file(P,
              {match(P, text(R"(foo\n)"), 1, 0, {{text("foo"), 0, 3}}), match(P, text(R"(foo\n)"), 2, 4, {{text("foo"), 0, 3}}),
               context(P, text(R"(b\n)"), 3, 8)},
              {.searched = 8, .matched_lines = 2, .matches = 2})},
        {"max count whose window passes the end searches everything",
         {.pattern = "foo"},
         [](SearchSettings& s) {
             // The window asks for five lines after the match, but only "b" is left. The search
             // then counts the whole buffer, 6 bytes, and not just the 4 of the matching line.
             s.max_count = 1;
             s.after_context = 5;
         },
         "foo\nb\n",
         file(P, {match(P, text(R"(foo\n)"), 1, 0, {{text("foo"), 0, 3}}), context(P, text(R"(b\n)"), 2, 4)},
              {.searched = 6, .matched_lines = 1, .matches = 1})},
        {"context windows as wide as they come do not wrap",
         {.pattern = "foo"},
         [](SearchSettings& s) {
             s.max_count = 1;
             s.before_context = s.after_context = UINT64_MAX;
         },
         "a\nfoo\nb\nfoo\n",
         file(P,
              {context(P, text(R"(a\n)"), 1, 0), match(P, text(R"(foo\n)"), 2, 2, {{text("foo"), 0, 3}}),
               context(P, text(R"(b\n)"), 3, 6), match(P, text(R"(foo\n)"), 4, 8, {{text("foo"), 0, 3}})},
              {.searched = 12, .matched_lines = 2, .matches = 2})},
        {"a NUL in the first three bytes skips the file", {.pattern = "foo"}, {}, "a\0b\nfoo\n"s, ""},
        {"text: a NUL is searched as text",
         {.pattern = "foo"},
         [](SearchSettings& s) { s.text = true; },
         "foo\0bar\n"s,
         file(P, {match(P, text(R"(foo\u0000bar\n)"), 1, 0, {{text("foo"), 0, 3}})}, {.searched = 8, .matched_lines = 1, .matches = 1})},
        {"CRLF: lines keep CR LF, matching sees the line without CR",
         {.pattern = "o$"},
         [](SearchSettings& s) { s.crlf = true; },
         "foo\r\nbar\r\n",
         file(P, {match(P, text(R"(foo\r\n)"), 1, 0, {{text("o"), 2, 3}})}, {.searched = 10, .matched_lines = 1, .matches = 1})},
        {"NUL data: NUL ends lines, no binary detection",
         {.pattern = "foo"},
         [](SearchSettings& s) { s.null_data = true; },
         "foo\0bar\0x foo"s,
         file(P,
              {match(P, text(R"(foo\u0000)"), 1, 0, {{text("foo"), 0, 3}}), match(P, text("x foo"), 3, 8, {{text("foo"), 2, 5}})},
              {.searched = 13, .matched_lines = 2, .matches = 2})},
        {"a UTF-8 byte-order mark is dropped: offsets count after it",
         {.pattern = "foo"},
         {},
         "\xEF\xBB\xBF" "foo\n",
         file(P, {match(P, text(R"(foo\n)"), 1, 0, {{text("foo"), 0, 3}})},
              {.searched = 4, .matched_lines = 1, .matches = 1})},
        {"only one mark is dropped",
         {.pattern = "foo"},
         {},
         "\xEF\xBB\xBF\xEF\xBB\xBF" "foo\n",
         file(P, {match(P, text("\xEF\xBB\xBF" R"(foo\n)"), 1, 0, {{text("foo"), 3, 6}})},
              {.searched = 7, .matched_lines = 1, .matches = 1})},
        {"under encoding 1 the mark is searched as given",
         {.pattern = "foo"},
         [](SearchSettings& s) { s.encoding = 1; },
         "\xEF\xBB\xBF" "foo\n",
         file(P, {match(P, text("\xEF\xBB\xBF" R"(foo\n)"), 1, 0, {{text("foo"), 3, 6}})},
              {.searched = 7, .matched_lines = 1, .matches = 1})},
        {"quiet writes nothing", {.pattern = "foo"}, [](SearchSettings& s) { s.quiet = true; }, "foo\n", ""},
        {"multi-line match over lines 3 and 4",
         {.pattern = "c\\nd", .use_pcre2 = true},
         [](SearchSettings& s) { s.multi_line = true; },
         "a\nb\nc\nd\ne\n",
         file(P, {match(P, text(R"(c\nd\n)"), 3, 4, {{text(R"(c\nd)"), 0, 3}})}, {.searched = 10, .matched_lines = 2, .matches = 1})},
        {"multi-line groups: touching spans, context around",
         {.pattern = "o\\n", .use_pcre2 = true},
         [](SearchSettings& s) {
             s.multi_line = true;
             s.before_context = s.after_context = 1;
         },
         "x\nfoo\nboo\ny\nz\nw\nno\n",
         file(P,
              {context(P, text(R"(x\n)"), 1, 0),
               match(P, text(R"(foo\nboo\n)"), 2, 2, {{text(R"(o\n)"), 2, 4}, {text(R"(o\n)"), 6, 8}}),
               context(P, text(R"(y\n)"), 4, 10), context(P, text(R"(w\n)"), 6, 14),
               match(P, text(R"(no\n)"), 7, 16, {{text(R"(o\n)"), 1, 3}})},
              {.searched = 19, .matched_lines = 3, .matches = 3})},
        {"multi-line context windows as wide as they come do not wrap",
         {.pattern = "b\\nc", .use_pcre2 = true},
         [](SearchSettings& s) {
             s.multi_line = true;
             s.before_context = s.after_context = UINT64_MAX;
         },
         "a\nb\nc\nd\n",
         file(P,
              {context(P, text(R"(a\n)"), 1, 0), match(P, text(R"(b\nc\n)"), 2, 2, {{text(R"(b\nc)"), 0, 3}}),
               context(P, text(R"(d\n)"), 4, 6)},
              {.searched = 8, .matched_lines = 2, .matches = 1})},
        {"multi-line inverted: lines no span touches",
         {.pattern = "b\\nc", .use_pcre2 = true},
         [](SearchSettings& s) {
             s.multi_line = true;
             s.invert_match = true;
             s.after_context = 3;
         },
         "a\nb\nc\nd",
         file(P, {match(P, text(R"(a\n)"), 1, 0), match(P, text("d"), 4, 6)}, {.searched = 7, .matched_lines = 2, .matches = 0})},
        {"multi-line max count ends the search after the group",
         {.pattern = "b\\nc", .use_pcre2 = true},
         [](SearchSettings& s) {
             s.multi_line = true;
             s.max_count = 1;
         },
         "ab\ncd\nab\ncd\n",
         file(P, {match(P, text(R"(ab\ncd\n)"), 1, 0, {{text(R"(b\nc)"), 1, 4}})}, {.searched = 6, .matched_lines = 2, .matches = 1})},
    };
    for (const Case& c : cases) {
        Printer printer(c.options, c.set);
        EXPECT_EQ(printer.print("f.txt", c.input), c.expected) << c.name;
    }
}

// One byte that is not UTF-8 turns the whole path into Base64, not just the part around it. The
// 0xFE here can never occur in UTF-8, and the begin, match and end messages must all carry the
// same encoded path.
TEST(GrepJsonLinesTest, APathThatIsNotUtf8IsBase64InEveryMessage) {
    Printer printer({.pattern = "foo"});
    const std::string path = bytes("ZC/+LnR4dA==");
    EXPECT_EQ(printer.print("d/\xfe.txt", "foo\n"),
              file(path, {match(path, text(R"(foo\n)"), 1, 0, {{text("foo"), 0, 3}})},
                   {.searched = 4, .matched_lines = 1, .matches = 1}));
}

// The same input goes through a line-by-line search and a multi-line one, which treat a late NUL
// differently. The sizes are chosen so that the NUL's offset and line number can be worked out by
// hand.
TEST(GrepJsonLinesTest, ABinaryFileIsSearchedToItsStopPoint) {
    // "foo" on line 1, then two-byte lines; the NUL lies past the first 64 KiB
    // read, which ends on a line end at 65536.
    std::string input = "foo\n";
    while (input.size() < 70000) input += "-\n";
    input += "\0foo\n"s;
    Printer printer({.pattern = "foo"});
    EXPECT_EQ(printer.print("f.txt", input),
              file(P, {match(P, text(R"(foo\n)"), 1, 0, {{text("foo"), 0, 3}})},
                   {.binary_offset = "70000", .searched = 65536, .matched_lines = 1, .matches = 1}));
    // A multi-line search treats a NUL past the first 64 KiB as text...
    Printer whole({.pattern = "foo", .use_pcre2 = true}, [](SearchSettings& s) { s.multi_line = true; });
    EXPECT_EQ(whole.print("f.txt", input), file(P,
                                                {match(P, text(R"(foo\n)"), 1, 0, {{text("foo"), 0, 3}}),
                                                 match(P, text(R"(\u0000foo\n)"), 35000, 70000, {{text("foo"), 1, 4}})},
                                                {.searched = input.size(), .matched_lines = 2, .matches = 2}));
    // ...and skips a file with one before.
    EXPECT_EQ(whole.print("f.txt", "foo\n\0"s), "");
}

// The four inputs differ in how far each gets: matches, no match, nothing to search, and skipped
// as binary. The worker's sums show which counters each of them moves.
TEST(GrepJsonLinesTest, StatisticsOfAWorker) {
    Printer printer({.pattern = "o"});
    printer.print("a", "foo\nbar\nxo\n");  // 2 lines, 3 matches
    printer.print("b", "bar\n");           // searched, no match
    printer.print("c", "");                // searched, nothing more
    printer.print("d", "o\0"s);            // NUL first: searched, skipped
    // A reference, so later print() calls show through it. The counts for the four files have to
    // be checked before "a" is printed again below.
    const JsonStats& stats = printer.worker.stats;
    EXPECT_EQ(stats.files_searched, 4u);
    EXPECT_EQ(stats.files_with_match, 1u);
    EXPECT_EQ(stats.matches, 3u);
    EXPECT_EQ(stats.matched_lines, 2u);
    // The 11 bytes of "a" and the 4 of "b"; the empty file and the one starting with a NUL add
    // none.
    EXPECT_EQ(stats.bytes_searched, 11u + 4u);
    const std::string a = printer.print("a", "foo\nbar\nxo\n");
    // The position of the end message equals the number of bytes before it, which is what one
    // print of "a" adds to `bytes_printed`. "a" has been printed twice by now and the other files
    // wrote nothing, hence the factor of two.
    const uint64_t printed = a.rfind(R"({"type":"end")");
    EXPECT_EQ(stats.bytes_printed, 2 * printed);

    // Quiet: everything counted, nothing printed.
    Printer quiet({.pattern = "o"}, [](SearchSettings& s) {
        // With a maximum of 1 the search ends after "foo\n". That line holds two matches of "o",
        // so the counts below are 2 matches, 1 line and 4 bytes.
        s.quiet = true;
        s.max_count = 1;
    });
    EXPECT_EQ(quiet.print("a", "foo\nbar\nxo\n"), "");
    EXPECT_EQ(quiet.worker.stats.files_with_match, 1u);
    EXPECT_EQ(quiet.worker.stats.matches, 2u);
    EXPECT_EQ(quiet.worker.stats.matched_lines, 1u);
    EXPECT_EQ(quiet.worker.stats.bytes_searched, 4u);
    EXPECT_EQ(quiet.worker.stats.bytes_printed, 0u);
}

// The grep-style lines of the same search, with numbers and offsets, context
// separators left out.
std::string grepStyle(Printer& printer, std::string_view path, std::string_view buffer) {
    // Settings and search are copied so that numbers and offsets can be switched on without
    // changing the printer's own output. The copied search must then be pointed at the copied
    // settings, while it goes on using the printer's matcher.
    SearchSettings settings = printer.settings;
    settings.line_number = settings.byte_offset = true;
    StandardSearch search = printer.search;
    search.settings = &settings;
    search.with_filename = false;
    Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), printer.matcher);
    EXPECT_TRUE(scratch.has_value());
    const std::string lines = printStandardLines(search, *scratch, path, buffer).output;
    // Lines are cut at the last byte of the terminator, so one of several bytes works as well.
    // With line numbers on, each printed line starts with its number, and a chunk equal to the
    // separator cannot be a line of the file.
    const std::string terminator(lineTerminator(settings));
    const std::string separator = "--" + terminator;
    std::string kept;
    for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find(terminator.back(), at);
        // A last line without a terminator runs to the end of the output, which also ends the
        // loop.
        end = end == std::string::npos ? lines.size() : end + 1;
        if (lines.compare(at, end - at, separator) != 0) kept += lines.substr(at, end - at);
        at = end;
    }
    // A file without lines gets no header, because the JSON side writes no begin message for it
    // either.
    return kept.empty() ? "" : "=== " + std::string(path) + "\n" + kept;
}

// The messages, parsed and checked by the JSON Lines checker, as grep-style
// lines under "=== PATH" headers.
std::string checkedLines(const test::TempDir& dir, const std::string& json, const SearchSettings& settings) {
    const std::string file = dir.write("messages", json).string();
    // The terminator travels as hex because a NUL, which ends lines under `null_data`, cannot be
    // part of a program argument. The last argument tells the checker whether the search was
    // inverted.
    const test::ProgramResult checked = test::runProgram(
        "/usr/bin/env", {"node", std::string(PRASK_TEST_SOURCE_DIR) + "/libface/grep/json_lines_check.mjs", file,
                         hexOf(lineTerminator(settings)), settings.invert_match ? "1" : "0"});
    EXPECT_EQ(checked.status, 0) << checked.err;
    return checked.out;
}

// Each random file is printed as JSON, printed again along other search paths that must give the
// same bytes, and searched in grep style. The checker then turns the JSON back into lines, so the
// two printers are compared on content and not on format.
TEST(GrepJsonLinesTest, EveryLineParsesAndSaysWhatGrepStylePrints) {
    struct Case {
        MatcherOptions options;
        std::function<void(SearchSettings&)> set;
    };
    const Case cases[] = {
        {{.pattern = "foo"}, {}},
        {{.pattern = "fo+"}, [](SearchSettings& s) { s.before_context = s.after_context = 1; }},
        {{.pattern = "o"}, [](SearchSettings& s) { s.max_count = 2; }},
        {{.pattern = "o"}, [](SearchSettings& s) { s.max_count = 1, s.after_context = 3; }},
        {{.pattern = "bar$"}, [](SearchSettings& s) { s.crlf = true, s.before_context = 2; }},
        {{.pattern = "^b|x"}, [](SearchSettings& s) { s.invert_match = true; }},
        {{.pattern = "foo"}, [](SearchSettings& s) { s.invert_match = true, s.after_context = 1, s.max_count = 3; }},
        // Word characters as the matcher has them: ASCII, or Unicode.
        {{.pattern = "foo", .case_insensitive = true, .whole_word = true},
         [](SearchSettings& s) { s.word = true, s.unicode = false; }},
        {{.pattern = "foo", .unicode = true, .whole_word = true}, [](SearchSettings& s) { s.word = true; }},
        {{.pattern = "x*"}, {}},
        {{.pattern = "\xc3\xa9|\xff"}, [](SearchSettings& s) { s.after_context = 2; }},
        {{.pattern = "oo", .fixed_strings = true}, [](SearchSettings& s) { s.null_data = true, s.before_context = 1; }},
        {{.pattern = "o[^o]", .use_pcre2 = true}, [](SearchSettings& s) { s.before_context = 3, s.max_count = 4; }},
    };
    // The fixed seed repeats the same sequence on each run. All cases draw from this one
    // generator, so adding or moving a case changes the files that the later ones get.
    std::mt19937 random(43);
    const test::TempDir dir;
    for (size_t c = 0; c < std::size(cases); ++c) {
        Printer printer(cases[c].options, cases[c].set);
        // Files for a `null_data` search need NUL line ends; with line feeds they would be one
        // long line.
        const char terminator = printer.settings.null_data ? '\0' : '\n';
        std::string case_json;
        std::string case_expected;
        for (int f = 0; f < 20; ++f) {
            const std::string path = "case" + std::to_string(c) + "/" + std::to_string(f);
            const std::string buffer = randomFile(random, terminator, 30);
            // The reference for this file: the other strategy and the prefilter below may change
            // how lines are found, never what is printed.
            const std::string json = printer.print(path, buffer);
            // Every line tested: no candidate lines, no first test of the buffer.
            printer.search.strategy = SearchStrategy::LineTable;
            EXPECT_EQ(printer.print(path, buffer), json) << path;
            // Put back before grepStyle(), which copies `printer.search`, and before the next
            // file, whose reference output is meant to come from Auto.
            printer.search.strategy = SearchStrategy::Auto;
            // A literal every matching line holds rules out the lines without it.
            if (cases[c].options.pattern == "foo" && !cases[c].options.case_insensitive) {
                // The needle holds only for a case-sensitive "foo". Ignoring case, a line with
                // just "Foo" would match without containing it and be wrongly ruled out.
                printer.search.prefilter = {};
                printer.search.prefilter.needle = "foo";
                printer.search.prefilter.present = true;
                EXPECT_EQ(printer.print(path, buffer), json) << path;
                printer.search.prefilter = {};
            }
            // Collected over all 20 files so that the checker process is started once a case and
            // not once a file.
            case_json += json;
            case_expected += grepStyle(printer, path, buffer);
        }
        // Two empty results would compare equal, so a case whose files never match has to fail
        // here instead of passing unnoticed.
        EXPECT_FALSE(case_json.empty()) << "case " << c;
        EXPECT_EQ(checkedLines(dir, case_json, printer.settings), case_expected) << "case " << c;
    }
}

// Patterns that stay inside lines: searched as one buffer, a run of matching
// lines is one match message, and its lines are the lines the line-by-line
// search reports, with the same context and counts.
TEST(GrepJsonLinesTest, GroupsOfAWholeBufferSearchHoldWhatLinesHold) {
    struct Case {
        std::string pattern;
        std::function<void(SearchSettings&)> set;
    };
    const Case cases[] = {
        {"fo+", {}},
        {"o[a-z]", [](SearchSettings& s) { s.before_context = s.after_context = 1; }},
        {"\\xff|x", [](SearchSettings& s) { s.before_context = 2; }},
        {"b", [](SearchSettings& s) { s.after_context = 3; }},
    };
    std::mt19937 random(44);
    const test::TempDir dir;
    for (const Case& c : cases) {
        // Both printers use PCRE2 with the same pattern and settings, which leaves `multi_line` as
        // the only difference between them.
        Printer lines({.pattern = c.pattern, .use_pcre2 = true}, c.set);
        Printer groups({.pattern = c.pattern, .use_pcre2 = true}, [&](SearchSettings& s) {
            // Calling an empty std::function throws, and the first case has none, hence the test.
            if (c.set) c.set(s);
            s.multi_line = true;
        });
        std::string by_lines;
        std::string by_groups;
        for (int f = 0; f < 20; ++f) {
            // Drawn once and given to both printers, since a second draw would make a different
            // file.
            const std::string buffer = randomFile(random, '\n', 30);
            by_lines += lines.print(std::to_string(f), buffer);
            by_groups += groups.print(std::to_string(f), buffer);
        }
        // JSON escapes line feeds inside strings, so counting them counts messages. Fewer messages
        // from the whole-buffer search show that some lines really were grouped; otherwise the
        // comparison below would prove little.
        EXPECT_LT(std::count(by_groups.begin(), by_groups.end(), '\n'),
                  std::count(by_lines.begin(), by_lines.end(), '\n'))
            << c.pattern << ": no group of several lines";
        // The raw messages differ wherever lines are grouped, so the comparison is made on the
        // lines the checker takes out of them.
        EXPECT_EQ(checkedLines(dir, by_groups, groups.settings), checkedLines(dir, by_lines, lines.settings))
            << c.pattern;
    }
}

}  // namespace
}  // namespace prask::grep
