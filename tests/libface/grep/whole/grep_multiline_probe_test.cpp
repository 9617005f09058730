// prask-probe grep -U end to end: patterns that match across line feeds,
// checked against GNU grep -z -P (where a NUL ends a record and a line feed is
// an ordinary byte), and, for patterns that cannot cross a line, the same
// bytes as the line-by-line search.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

using namespace std::string_literals;

ProgramOptions in(const TempDir& dir) { return ProgramOptions{.env = {"ZODE_MAX_OUTPUT_TOKENS=0"}, .cwd = dir.str()}; }

std::string shellQuote(const std::string& word) {
    std::string quoted = "'";
    for (char byte : word) quoted += byte == '\'' ? "'\\''"s : std::string(1, byte);
    return quoted + "'";
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += word + " ";
    return text;
}

ProgramResult probeGrep(const std::vector<std::string>& options, const std::string& pattern, const TempDir& dir,
                        const std::vector<std::string>& roots = {"."}) {
    std::vector<std::string> args{"grep"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(pattern);
    args.insert(args.end(), roots.begin(), roots.end());
    return runProbe(args, in(dir));
}

// An engine and the patterns of the differential below that it takes.
struct EngineCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> patterns;
};

void PrintTo(const EngineCase& engine, std::ostream* out) { *out << engine.name; }

class GrepMultilineRecords : public testing::TestWithParam<EngineCase> {};

// The own engine crosses lines where its pattern steps over a line feed, as
// PCRE2 does.
INSTANTIATE_TEST_SUITE_P(Engines, GrepMultilineRecords,
                         testing::Values(EngineCase{"Pcre2", {"-P"}, {"foo\\nbar", "(?s)foo.*?bar", "o\\nb", "\\nbar"}},
                                         EngineCase{"OwnEngine", {}, {"foo\\nbar", "o\\nb", "\\nbar", "o\\n(b|x)"}},
                                         // Classes that hold a line feed, none a NUL.
                                         EngineCase{"OwnEngineClasses", {}, {"foo\\sbar", "o\\s+(b|x)", "o\\s*\\n\\w"}}),
                         [](const testing::TestParamInfo<EngineCase>& info) { return std::string(info.param.name); });

TEST_P(GrepMultilineRecords, PrintsWhatGrepPrintsForRecordsHoldingLineFeeds) {
    TempDir dir;
    dir.write("r.z", "alpha foo\nbar one\0plain\0foo\nx\nbar\0foo bar\0end foo\nbar"s);
    dir.write("s.z", "nothing\0here\0"s);
    dir.write("t.z", "start\nfoo\nbar\nstop\0xfoo\nbar\0FOO\nBAR\0"s);
    const std::vector<std::string>& patterns = GetParam().patterns;
    const std::vector<std::vector<std::string>> option_sets = {
        {},           {"-n"},           {"-b"},      {"-o"},      {"-o", "-b"}, {"-v", "-n"},
        {"-l"},       {"-L"},           {"-h", "-n"}, {"-w", "-n"}, {"-i", "-n"}, {"-m", "1", "-n"},
        {"-o", "-m", "1"}, {"-n", "-A", "1"}, {"-B", "1"}, {"-C", "1", "-n"},
    };
    auto has = [](const std::vector<std::string>& options, std::string_view option) {
        return std::find(options.begin(), options.end(), option) != options.end();
    };
    for (const std::string& pattern : patterns) {
        for (const std::vector<std::string>& options : option_sets) {
            std::vector<std::string> ours_options{"-U", "-z"};
            ours_options.insert(ours_options.end(), GetParam().options.begin(), GetParam().options.end());
            ours_options.insert(ours_options.end(), options.begin(), options.end());
            // Files one at a time where context is asked for: between files
            // the sink writes grep's "--\n", inside one its own separator.
            const bool context = has(options, "-A") || has(options, "-B") || has(options, "-C");
            const std::vector<std::vector<std::string>> runs =
                context ? std::vector<std::vector<std::string>>{{"r.z"}, {"s.z"}, {"t.z"}}
                        : std::vector<std::vector<std::string>>{{"r.z", "s.z", "t.z"}};
            for (const std::vector<std::string>& files : runs) {
                ProgramResult ours = probeGrep(ours_options, pattern, dir, files);
                std::string script = "LC_ALL=C grep -z -P -H";
                for (const std::string& option : options) script += " " + shellQuote(option);
                script += " " + shellQuote(pattern) + " --";
                for (const std::string& file : files) script += " " + file;
                ProgramResult theirs = runShell(script, in(dir));
                ASSERT_EQ(ours.status, 0) << script << "\n" << ours.err;
                ASSERT_LE(theirs.status, 1) << script << "\n" << theirs.err;
                std::string expected = theirs.out;
                // Under NUL data a listed path ends in NUL here; grep ends it,
                // and its group separator, with a line feed.
                if (has(options, "-l") || has(options, "-L")) std::replace(expected.begin(), expected.end(), '\n', '\0');
                for (size_t at = 0; (at = expected.find("--\n", at)) != std::string::npos; at += 3) expected[at + 2] = '\0';
                EXPECT_EQ(ours.out, expected) << script;
                EXPECT_EQ(ours.err, "") << script;
            }
        }
    }
}

// A line-by-line text whose lines are made of a few words, so that the
// patterns below match often, on adjacent lines and several times a line.
std::string generatedText(std::mt19937& random) {
    const std::vector<std::string> words = {"foo", "fo", "ba", "bac", "abc", "x", "o o", "  ", "xbac"};
    std::string text;
    const size_t lines = 3 + random() % 10;
    for (size_t i = 0; i < lines; ++i) {
        const size_t count = random() % 4;
        for (size_t w = 0; w < count; ++w) text += (w ? " " : "") + words[random() % words.size()];
        if (i + 1 < lines || random() % 2 == 0) text += '\n';
    }
    return text;
}

class GrepPatternsInALine : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Patterns, GrepPatternsInALine,
                         testing::Values("foo", "fo+", "\\bba\\w", "[a-c]+x?", "o.o", "(ab|ba)c?", "x*"),
                         [](const testing::TestParamInfo<const char*>& info) { return "Pattern" + std::to_string(info.index); });

TEST_P(GrepPatternsInALine, PatternsThatStayInALinePrintAsTheLineSearchDoes) {
    TempDir dir;
    std::mt19937 random(42);
    for (int i = 0; i < 6; ++i) dir.write("g" + std::to_string(i) + ".txt", generatedText(random));
    dir.write("crlf.txt", "foo bac\r\nx\r\nabc\r\n");
    const std::vector<std::string> patterns = {GetParam()};
    // Not here, by design of the whole-buffer printer: -c (it counts
    // matches), --column (every line of a group shows the group's first
    // column), -m above 1 (it counts matches, not lines), and for a pattern
    // that matches empty -m and --per-match (empty matches count toward the
    // max count and print no line of their own) and -o (empty matches print
    // no part of their own; the line search prints an empty part for each).
    const std::vector<std::vector<std::string>> option_sets = {
        {"-n"},         {"-n", "-o", "-b"}, {"-v", "-n"},      {"-C", "1", "-n"}, {"-m", "1", "-n"},
        {"-o", "-m", "1"}, {"-l"},          {"-L"},            {"--count-matches"}, {"-w", "-n"},
        {"-A", "2"},     {"-B", "1", "-n"}, {"-v", "-m", "2", "-n"}, {"--crlf", "-n"},
        {"--per-match", "-b"}, {"-v", "-c"},
    };
    for (const std::string& pattern : patterns) {
        for (const std::vector<std::string>& options : option_sets) {
            const bool empty_counts = std::any_of(options.begin(), options.end(), [](const std::string& option) {
                return option == "-m" || option == "--per-match" || option == "-o";
            });
            if (pattern == "x*" && empty_counts) continue;
            std::vector<std::string> line_options{"-P"};
            line_options.insert(line_options.end(), options.begin(), options.end());
            std::vector<std::string> whole_options = line_options;
            whole_options.insert(whole_options.begin(), "-U");
            ProgramResult by_line = probeGrep(line_options, pattern, dir);
            ProgramResult whole = probeGrep(whole_options, pattern, dir);
            const std::string label = joined(options) + pattern;
            ASSERT_EQ(by_line.status, 0) << label << "\n" << by_line.err;
            EXPECT_EQ(whole.status, 0) << label << "\n" << whole.err;
            EXPECT_EQ(whole.out, by_line.out) << label;
        }
    }
}

struct WholeBufferCase {
    std::vector<std::string> args;
    std::string expected;
};

// Each case prints its bytes with status 0, the same by every strategy.
void expectWholeBufferCases(std::span<const WholeBufferCase> cases) {
    TempDir dir;
    dir.write("a.txt", "one foo\nbar two\nfoo\n");
    dir.write("b.txt", "foo foo foo\n");
    dir.write("bin.txt", "foo\nbar\0\n"s);
    dir.write("d.txt", "alpha foo\r\nbeta\r\n");
    for (const WholeBufferCase& test : cases) {
        std::vector<std::string> args{"grep"};
        args.insert(args.end(), test.args.begin(), test.args.end());
        ProgramResult result = runProbe(args, in(dir));
        EXPECT_EQ(result.status, 0) << joined(test.args) << result.err;
        EXPECT_EQ(result.out, test.expected) << joined(test.args);
        for (const char* strategy : {"--strategy=lines", "--strategy=candidates", "--strategy=literal-set",
                                     "--strategy=single-literal", "--strategy=line-start", "--strategy=first-bytes"}) {
            std::vector<std::string> forced{"grep", strategy};
            forced.insert(forced.end(), test.args.begin(), test.args.end());
            EXPECT_EQ(runProbe(forced, in(dir)).out, test.expected) << strategy << " " << joined(test.args);
        }
    }
}

// The whole-buffer search sees what lines alone do not: one case each.
TEST(GrepMultilineProbeTest, WholeBufferAnswersOfItsOwn) {
    const WholeBufferCase cases[] = {
        {{"-U", "-P", "-n", "foo\\nbar", "a.txt"}, "a.txt:1:one foo\na.txt:2:bar two\n"},
        {{"-P", "-n", "foo\\nbar", "a.txt"}, ""},
        {{"-U", "-P", "-l", "foo\\nbar", "a.txt", "b.txt"}, "a.txt\n"},
        {{"-U", "-P", "-L", "foo\\nbar", "a.txt", "b.txt"}, "b.txt\n"},
        // Counts count matches, and stop on the line the max count ends on.
        {{"-U", "-P", "-c", "foo", "b.txt"}, "b.txt:3\n"},
        {{"-U", "-P", "-c", "-m", "1", "foo", "a.txt", "b.txt"}, "a.txt:1\nb.txt:3\n"},
        // A file with a NUL early on is binary: nothing is printed.
        {{"-U", "-P", "-n", "foo\\nbar", "bin.txt"}, ""},
        {{"-U", "-P", "-n", "-a", "foo\\nbar", "bin.txt"}, "bin.txt:1:foo\nbin.txt:2:bar\0\n"s},
    };
    expectWholeBufferCases(cases);
}

// The own engine crosses lines where its program steps over a line feed,
// also when it was not built for several lines.
TEST(GrepMultilineProbeTest, OwnEngineAcrossLines) {
    const WholeBufferCase cases[] = {
        {{"-U", "-n", "foo\\nbar", "a.txt"}, "a.txt:1:one foo\na.txt:2:bar two\n"},
        // Each line of a match shows the match's own offset.
        {{"-U", "-o", "-b", "o\\nb", "a.txt"}, "a.txt:6:o\na.txt:6:b\n"},
        {{"-U", "-l", "foo\\nbar", "a.txt", "b.txt"}, "a.txt\n"},
        {{"-U", "-L", "foo\\nbar", "a.txt", "b.txt"}, "b.txt\n"},
        {{"-U", "-c", "foo\\nbar", "a.txt", "b.txt"}, "a.txt:1\n"},
        {{"-n", "foo\\nbar", "a.txt"}, ""},
        // Classes that hold a line feed step over it as PCRE2's do.
        {{"-U", "-n", "foo\\sbar", "a.txt"}, "a.txt:1:one foo\na.txt:2:bar two\n"},
        {{"-U", "-n", "-v", "two\\Wfoo", "a.txt"}, "a.txt:1:one foo\n"},
        // As in PCRE2 without multi-line mode, '^' holds at the start of the buffer only.
        {{"-U", "-n", "^\\s*bar", "a.txt"}, ""},
        {{"-U", "-l", "^\\s*bar", "a.txt"}, ""},
        {{"-U", "-L", "^\\s*bar", "a.txt"}, "a.txt\n"},
    };
    expectWholeBufferCases(cases);
}

// Under --crlf a match is found with the CR of each CR LF taken out, so a
// literal holding a line feed ends no file that holds it as CR LF.
TEST(GrepMultilineProbeTest, CrlfLiteralsHoldingALineFeed) {
    const WholeBufferCase cases[] = {
        {{"-U", "-P", "--crlf", "-n", "foo\\nbeta", "d.txt"}, "d.txt:1:alpha foo\r\nd.txt:2:beta\r\n"},
        {{"-U", "--crlf", "-n", "foo\\nbeta", "d.txt"}, "d.txt:1:alpha foo\r\nd.txt:2:beta\r\n"},
        {{"-U", "-P", "--crlf", "-c", "foo\\nbeta", "d.txt"}, "d.txt:1\r\n"},
        {{"-U", "-P", "--crlf", "-l", "foo\\nbeta", "d.txt"}, "d.txt\r\n"},
        {{"-U", "--crlf", "-l", "foo\\nbeta|zzz", "d.txt"}, "d.txt\r\n"},
        {{"-U", "-P", "--crlf", "-L", "foo\\nbeta", "d.txt", "a.txt"}, "a.txt\r\n"},
        {{"-U", "-P", "--crlf", "--stats", "-c", "foo\\nbeta", "d.txt"}, "d.txt:1\r\n"},
    };
    expectWholeBufferCases(cases);
}

}  // namespace
}  // namespace prask::test
