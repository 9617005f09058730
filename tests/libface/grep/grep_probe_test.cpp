// prask-probe grep end to end: the printers over a walked tree, checked
// against GNU grep over the walker's own file list.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

using namespace std::string_literals;

// A tree of plain text files: no byte-order marks, NUL bytes or non-ASCII
// words, where the two programs part ways by choice (tested below).
void writeTextTree(const TempDir& dir) {
    dir.write("a.txt", "alpha foo\nbeta\nfoo gamma foo\n\ndelta\n  foo_bar and foo-bar\nfoobar\n");
    dir.write("b.txt", "nothing here\n");
    dir.write("empty.txt", "");
    dir.write("sub/c.c", "int foo(void) {\n\treturn FOO + a.b + axb;\n}\n// foo\n");
    dir.write("sub/deep/d.md", "no final newline foo");
    dir.write("sub/deep/e.txt", "1\n2\nfoo 3\n4\n5\n6\n7\nfoo 8\n9\nfoo 10\n");
    dir.write("crlf.txt", "foo one\r\ntwo\r\nthree foo\r\n");
}

ProgramOptions in(const TempDir& dir) {
    return ProgramOptions{.env = {"ZODE_MAX_OUTPUT_TOKENS=0"}, .cwd = dir.str()};
}

std::string shellQuote(const std::string& word) {
    std::string quoted = "'";
    for (char byte : word) quoted += byte == '\'' ? "'\\''"s : std::string(1, byte);
    return quoted + "'";
}

// Lines of `text` without those ending in ":0" (grep -c prints files without
// a match; the probe, like the count mode it runs, leaves them out).
std::string withoutZeroCounts(const std::string& text) {
    std::string kept;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at + 1);
        if (!line.ends_with(":0\n")) kept += line;
        at = end + 1;
    }
    return kept;
}

// Every way of searching a file prints the same bytes: forced line table,
// candidate lines without the fast path, each kind of candidate plan forced
// (where the pattern has one), no single-literal plan, one worker or eight.
void expectSameBytesByEveryStrategy(const std::vector<std::string>& args, const ProgramResult& expected,
                                    const ProgramOptions& options) {
    const std::vector<std::string> strategies = {"--strategy=lines",       "--strategy=candidates",
                                                 "--strategy=literal-set", "--strategy=single-literal",
                                                 "--strategy=line-start",  "--strategy=first-bytes"};
    for (const std::string& strategy : strategies) {
        std::vector<std::string> forced{args.front(), strategy};
        forced.insert(forced.end(), args.begin() + 1, args.end());
        ProgramResult result = runProbe(forced, options);
        EXPECT_EQ(result.out, expected.out) << strategy << " " << args[args.size() - 2];
        EXPECT_EQ(result.status, expected.status) << strategy;
    }
    for (const std::string& variable : {"ZODE_NO_PLAN=1"s, "ZODE_WORKERS=1"s, "ZODE_WORKERS=8"s}) {
        ProgramOptions with = options;
        with.env.push_back(variable);
        EXPECT_EQ(runProbe(args, with).out, expected.out) << variable << " " << args[args.size() - 2];
    }
}

// A probe run: its arguments (between "grep" and any fixed ones a test adds)
// and the exact bytes it prints.
struct Golden {
    std::vector<std::string> args;
    std::string expected;
};

// Each case prints its bytes with status 0, and the same by every strategy.
void expectGoldens(const TempDir& dir, std::span<const Golden> cases, const std::vector<std::string>& before = {},
                   const std::vector<std::string>& after = {}) {
    for (const Golden& test : cases) {
        std::vector<std::string> args{"grep"};
        args.insert(args.end(), before.begin(), before.end());
        args.insert(args.end(), test.args.begin(), test.args.end());
        args.insert(args.end(), after.begin(), after.end());
        std::string label;
        for (const std::string& arg : test.args) label += arg + " ";
        ProgramResult ours = runProbe(args, in(dir));
        EXPECT_EQ(ours.status, 0) << label << ours.err;
        EXPECT_EQ(ours.out, test.expected) << label;
        expectSameBytesByEveryStrategy(args, ours, in(dir));
    }
}

// A group of option sets that the differential below runs over the tree.
struct OptionGroup {
    std::string name;
    std::vector<std::vector<std::string>> option_sets;
};

// Every option set costs a dozen probe runs: a ctest entry takes a slice of
// at most this many sets of one group, named after the group and its place.
constexpr size_t kSetsPerEntry = 4;

std::vector<OptionGroup> slicesOf(const std::vector<OptionGroup>& groups) {
    std::vector<OptionGroup> slices;
    for (const OptionGroup& group : groups) {
        const auto& sets = group.option_sets;
        for (size_t from = 0; from < sets.size(); from += kSetsPerEntry) {
            const size_t to = std::min(sets.size(), from + kSetsPerEntry);
            slices.push_back({group.name + std::to_string(from / kSetsPerEntry + 1),
                              {sets.begin() + static_cast<ptrdiff_t>(from), sets.begin() + static_cast<ptrdiff_t>(to)}});
        }
    }
    return slices;
}

void PrintTo(const OptionGroup& group, std::ostream* out) { *out << group.name; }

class GrepDifferential : public testing::TestWithParam<OptionGroup> {};

TEST_P(GrepDifferential, PrintsWhatGrepPrintsOverTheWalkedFiles) {
    TempDir dir;
    writeTextTree(dir);
    // The walker's own list: every file is one without this match.
    ProgramResult listed = runProbe({"grep", "-L", "never-in-any-file", "."}, in(dir));
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::string files;
    for (size_t at = 0; at < listed.out.size();) {
        size_t end = listed.out.find('\n', at);
        files += " " + shellQuote(listed.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_NE(files.find("sub/deep/d.md"), std::string::npos) << listed.out;
    for (const std::vector<std::string>& options : GetParam().option_sets) {
        std::vector<std::string> args{"grep"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(".");
        ProgramResult ours = runProbe(args, in(dir));
        expectSameBytesByEveryStrategy(args, ours, in(dir));
        // The probe's patterns are extended regular expressions.
        bool plain = std::find(options.begin(), options.end(), "-F") == options.end() &&
                     std::find(options.begin(), options.end(), "-P") == options.end();
        std::string script = plain ? "LC_ALL=C grep -E -H" : "LC_ALL=C grep -H";
        for (const std::string& option : options) script += " " + shellQuote(option);
        script += " --" + files;
        ProgramResult theirs = runShell(script, in(dir));
        std::string label = script;
        ASSERT_EQ(ours.status, 0) << label << "\n" << ours.err;
        ASSERT_LE(theirs.status, 1) << label << "\n" << theirs.err;
        const bool counts = std::find(options.begin(), options.end(), "-c") != options.end();
        std::string expected = counts
                                   ? withoutZeroCounts(theirs.out)
                                   : theirs.out;
        EXPECT_EQ(ours.out, expected) << label;
        EXPECT_EQ(ours.err, "") << label;
    }
}

const std::vector<OptionGroup> kOptionGroups{
        OptionGroup{"Lines",
                    {
                        {"foo"},
                        {"-n", "foo"},
                        {"-v", "-n", "foo"},
                        {"-i", "-n", "FOO"},
                        {"-w", "-n", "foo"},
                        {"-F", "-n", "a.b"},
                        {"-n", "a.b"},
                        {"-b", "foo"},
                        {"-h", "-n", "foo"},
                        {"-Z", "-n", "foo"},
                        {"-m", "1", "-n", "foo"},
                    }},
        OptionGroup{"LinesByPattern",
                    {
                        {"-n", "-P", "fo{2}\\b"},
                        {"-n", "b[a-z]+"},
                        {"-n", "^$"},
                        {"-n", "three foo\r$"},
                        {"-n", "-i", "-F", "FOO"},
                        {"-n", "-F", "foo"},
                        {"-n", "^foo"},
                        {"-n", "-m", "2", "foo|gamma"},
                        {"-z", "-n", "-v", "gamma"},
                    }},
        OptionGroup{"OnlyMatching",
                    {
                        {"-n", "-o", "fo+"},
                        {"-o", "-b", "o"},
                        {"-o", "-m", "1", "foo"},
                        {"-n", "-o", "^fo+"},
                        {"-b", "-o", "[a-z]+_[0-9a-z]+"},
                        {"-o", "-i", "-w", "FOO"},
                        {"-z", "-o", "-b", "fo+"},
                    }},
        OptionGroup{"Counts",
                    {
                        {"-c", "foo"},
                        {"-m", "2", "-c", "foo"},
                        {"-c", "-v", "foo"},
                        {"-c", "-w", "foo"},
                        {"-c", "^foo"},
                        {"-c", "-v", "^$"},
                        {"-m", "1", "-c", "-v", "foo"},
                        {"-c", "-F", "-w", "foo"},
                        // Count lines are no context groups: no "--" between files.
                        {"-c", "-A", "2", "foo"},
                        {"-c", "-C", "1", "-v", "foo"},
                    }},
        OptionGroup{"Paths",
                    {
                        {"-l", "foo"},
                        {"-L", "foo"},
                        {"-Z", "-l", "foo"},
                        {"-l", "-v", "foo"},
                        {"-L", "-v", "foo"},
                        {"-l", "-w", "foo"},
                        {"-l", "-F", "foo"},  // a literal matcher's whole-file test
                        {"-L", "-F", "foo"},
                        {"-L", "-w", "foo"},
                        // Nor are path lines.
                        {"-l", "-B", "1", "foo"},
                        {"-L", "-C", "2", "gamma"},
                    }},
        OptionGroup{"Context",
                    {
                        {"-n", "-A", "1", "foo"},
                        {"-n", "-B", "2", "foo"},
                        {"-n", "-C", "1", "foo"},
                        {"-n", "-B", "1", "-A", "2", "^[0-9]$"},
                        {"-n", "-C", "1", "-w", "foo"},
                    }},
        // Each kind of candidate plan is the chosen one for some of these.
        OptionGroup{"CandidatePlans",
                    {
                        {"-n", "-i", "foo"},
                        {"-c", "-i", "FOO|bar"},
                        {"-l", "-i", "FOO|bar"},
                        {"-L", "-i", "gamma|DELTA"},
                        {"-n", "[xf][a-z_]*[0-9q]"},
                        {"-n", "-w", "[a-z]+_[a-z]+"},
                    }},
        // An empty pattern selects every line without testing one.
        OptionGroup{"EmptyPattern",
                    {
                        {"-n", ""},
                        {"-b", "-n", ""},
                        {"-h", "-b", ""},
                        {"-Z", "-n", ""},
                        {"-m", "3", "-n", ""},
                        {"-n", "-C", "1", ""},
                        {"-F", "-n", ""},
                        {"-i", "-F", "-n", ""},
                        {"-z", "-n", ""},
                    }},
};

INSTANTIATE_TEST_SUITE_P(OptionGroups, GrepDifferential, testing::ValuesIn(slicesOf(kOptionGroups)),
                         [](const testing::TestParamInfo<OptionGroup>& info) { return info.param.name; });

// Where the search mode chooses otherwise than grep, one case each.
TEST(GrepProbeTest, ChosenDifferencesFromGrep) {
    TempDir dir;
    dir.write("bom.txt", "\xEF\xBB\xBF" "foo first\nfoo\n");
    dir.write("e.txt", "foo 1\n2\nfoo 3\n4\n5\n6\n7\nfoo 8\n");
    dir.write("u.txt", "\xC3\xA9" "foo caf\xC3\xA9 foo\n");
    struct Case {
        std::vector<std::string> args;
        std::string expected;
        bool grep_has_options = true;  // grep takes the same options and prints otherwise
    };
    const Case cases[] = {
        // A byte-order mark is dropped, so offsets count from the text after it.
        {{"-b", "-o", "foo", "bom.txt"}, "bom.txt:0:foo\nbom.txt:10:foo\n"},
        // Files without a match print no count line unless asked to.
        {{"-c", "zzz", "e.txt", "u.txt"}, ""},
        {{"-c", "--include-zero", "zzz", "e.txt"}, "e.txt:0\n", false},
        // -m's after-context window goes on past a selected line in it and
        // shows it as a match; grep ends the context there.
        {{"-m", "1", "-A", "2", "-n", "foo", "e.txt"}, "e.txt:1:foo 1\ne.txt-2-2\ne.txt:3:foo 3\n"},
        // A count under -m counts the selected lines of the after-context
        // window too; grep stops counting at the m-th line.
        {{"-c", "-m", "1", "-A", "2", "foo", "e.txt"}, "e.txt:2\n"},
        // With no context asked for, groups are not separated.
        {{"-C", "0", "-n", "foo", "e.txt"}, "e.txt:1:foo 1\ne.txt:3:foo 3\ne.txt:8:foo 8\n"},
        // Under NUL-terminated data, count lines and paths end in NUL too.
        {{"-z", "-c", "foo", "e.txt"}, "e.txt:1\0"s},
        {{"-z", "-l", "foo", "e.txt"}, "e.txt\0"s},
        // Word characters are Unicode: "\u00e9foo" holds no word foo, "caf\u00e9 foo" does.
        {{"-o", "-b", "-w", "--u", "foo", "u.txt"}, "u.txt:12:foo\n", false},
    };
    for (const Case& test : cases) {
        std::vector<std::string> args{"grep"};
        args.insert(args.end(), test.args.begin(), test.args.end());
        ProgramResult ours = runProbe(args, in(dir));
        std::string label;
        for (const std::string& arg : test.args) label += arg + " ";
        EXPECT_EQ(ours.status, 0) << label << ours.err;
        EXPECT_EQ(ours.out, test.expected) << label;
        if (!test.grep_has_options) continue;
        std::string script = "LC_ALL=C grep -E -H";
        for (const std::string& arg : test.args) script += " " + shellQuote(arg);
        EXPECT_NE(runShell(script, in(dir)).out, ours.out) << script;
    }
    // Under the C locale grep takes the bytes of \u00e9 for non-word bytes.
    EXPECT_EQ(runShell("LC_ALL=C grep -H -o -b -w foo u.txt", in(dir)).out, "u.txt:2:foo\nu.txt:12:foo\n");
}

TEST(GrepProbeTest, OptionsWithoutAGrepCounterpart) {
    TempDir dir;
    dir.write("a.txt", "  foo bar foo\nnone\n");
    dir.write("b/c.txt", "long line with foo in it\n");
    dir.write("b/d.txt", "nothing\n");
    const std::string M = "\x1b[1;4;91m", R = "\x1b[0m";
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {{"--heading", "-n", "foo", "."}, "./a.txt\n1:  foo bar foo\n\n./b/c.txt\n1:long line with foo in it\n"},
        {{"--per-match", "--column", "-n", "foo", "a.txt"}, "a.txt:1:3:  foo bar foo\na.txt:1:11:  foo bar foo\n"},
        {{"--trim", "foo", "a.txt"}, "a.txt:foo bar foo\n"},
        {{"--max-columns", "10", "-h", "foo", "."}, "[Omitted long matching line]\n[Omitted long matching line]\n"},
        {{"--max-columns", "10", "--max-columns-preview", "-h", "foo", "b"}, "long line  [... omitted end of long line]\n"},
        {{"--color", "-h", "foo", "b"}, "long line with " + M + "foo" + R + " in it\n"},
        {{"--count-matches", "foo", "."}, "./a.txt:2\n./b/c.txt:1\n"},
        // Without a matcher that finds capture groups a template changes nothing.
        {{"--replace", "X", "-h", "foo", "b"}, "long line with foo in it\n"},
    };
    for (const Case& test : cases) {
        std::vector<std::string> args{"grep"};
        args.insert(args.end(), test.args.begin(), test.args.end());
        ProgramResult ours = runProbe(args, in(dir));
        std::string label;
        for (const std::string& arg : test.args) label += arg + " ";
        EXPECT_EQ(ours.status, 0) << label << ours.err;
        EXPECT_EQ(ours.out, test.expected) << label;
    }
    ProgramResult bad = runProbe({"grep", "--no-such-option", "foo", "."}, in(dir));
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "usage: prask-probe grep [OPTIONS] PATTERN ROOT...\n");
}

// A binary file is searched as far as a reader of 64 KiB blocks (after a
// first read of 3 bytes) got before the block that holds the first NUL.
TEST(GrepProbeTest, BinaryFilesStopBeforeTheReadThatFoundTheirFirstNul) {
    TempDir dir;
    dir.write("small.dat", "foo one\nfoo two\nx\0y foo\nfoo after\n"s);
    std::string big = "foo one\nfoo two\n";
    while (big.size() < 70000) big += "filler line\n";
    const size_t nul = big.size() + 1;
    big += "x\0y foo\nfoo after\n"s;
    dir.write("sub/big.dat", big);
    ProgramResult plain = runProbe({"grep", "-n", "foo", "."}, in(dir));
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "./sub/big.dat:1:foo one\n./sub/big.dat:2:foo two\n"
                         "./sub/big.dat: WARNING: stopped searching binary file after match (found \"\\0\" byte around offset " +
                             std::to_string(nul) + ")\n");
    // Counts count the lines -n prints, and no warning follows them; a file
    // whose search stopped before any line counts none. Files without a
    // match print nothing for a binary file.
    EXPECT_EQ(runProbe({"grep", "-c", "foo", "."}, in(dir)).out, "./sub/big.dat:2\n");
    EXPECT_EQ(runProbe({"grep", "--count-matches", "foo", "."}, in(dir)).out, "./sub/big.dat:2\n");
    EXPECT_EQ(runProbe({"grep", "-c", "o", "."}, in(dir)).out, "./sub/big.dat:2\n");
    EXPECT_EQ(runProbe({"grep", "-l", "foo", "."}, in(dir)).out, "./sub/big.dat\n");
    EXPECT_EQ(runProbe({"grep", "-L", "zzz", "."}, in(dir)).out, "");
    ProgramResult text = runProbe({"grep", "-a", "-c", "foo", "small.dat"}, in(dir));
    EXPECT_EQ(text.out, "small.dat:4\n");
}

// Files with NUL bytes where grep has a counterpart: counts pass binary files
// over as grep -I does, -a searches them as text, and under -z a NUL ends a
// line, so no file is binary.
class GrepBinaryFiles : public testing::TestWithParam<OptionGroup> {};

TEST_P(GrepBinaryFiles, AsGrepSeesThem) {
    TempDir dir;
    dir.write("t.txt", "foo one\ntwo\n");
    dir.write("bin.dat", "foo one\nfoo\0two foo\nfoo\n"s);
    dir.write("rec.z", "foo a\0b\0foo c\0"s);
    const std::string files = " bin.dat rec.z t.txt";  // the probe prints in path order
    for (const std::vector<std::string>& options : GetParam().option_sets) {
        std::vector<std::string> args{"grep"};
        args.insert(args.end(), options.begin(), options.end());
        for (const char* file : {"t.txt", "bin.dat", "rec.z"}) args.emplace_back(file);
        ProgramResult ours = runProbe(args, in(dir));
        expectSameBytesByEveryStrategy(args, ours, in(dir));
        std::string script = "LC_ALL=C grep -E -H -I";
        for (const std::string& option : options) script += " " + shellQuote(option);
        ProgramResult theirs = runShell(script + " --" + files, in(dir));
        ASSERT_EQ(ours.status, 0) << script << "\n" << ours.err;
        const bool counts = options.front() == "-c" || options[1] == "-c";
        EXPECT_EQ(ours.out, counts ? withoutZeroCounts(theirs.out) : theirs.out) << script;
    }
}

INSTANTIATE_TEST_SUITE_P(OptionGroups, GrepBinaryFiles,
                         testing::ValuesIn(slicesOf({
                             {"Text", {{"-c", "foo"}, {"-a", "-n", "foo"}, {"-a", "-c", "foo"}, {"-a", "-o", "-b", "fo+"}}},
                             {"NulData", {{"-z", "-n", "foo"}, {"-z", "-o", "-b", "fo+"}, {"-z", "-v", "foo"}}},
                             {"EmptyPattern", {{"-a", "-n", ""}, {"-z", "-b", ""}}},
                         })),
                         [](const testing::TestParamInfo<OptionGroup>& info) { return info.param.name; });

// Only-matching output with context, and inverted: lines holding matches
// show only those, every other printed line prints whole. grep prints no
// context line with -o, and nothing at all with -v -o.
TEST(GrepProbeTest, OnlyMatchingLinesAmongWholeOnes) {
    TempDir dir;
    dir.write("e.txt", "1\n2\nfoo 3\n4\n5\n6\n7\nfoo 8\n9\nfoo 10\n");
    dir.write("v.txt", "a\nfoo x foo\nb\n");
    const Golden cases[] = {
        {{"-o", "-n", "-C", "1", "foo", "e.txt"}, "2-2\n3:foo\n4-4\n--\n7-7\n8:foo\n9-9\n10:foo\n"},
        {{"-o", "-b", "-A", "1", "foo", "v.txt"}, "2:foo\n8:foo\n12-b\n"},
        {{"-v", "-o", "-n", "foo", "e.txt"}, "1:1\n2:2\n4:4\n5:5\n6:6\n7:7\n9:9\n"},
        // Inverted, the context lines are the ones holding matches.
        {{"-v", "-o", "-n", "-C", "1", "foo", "v.txt"}, "1:a\n2-foo\n2-foo\n3:b\n"},
    };
    expectGoldens(dir, cases, {"-h"});
    for (const Golden& test : cases) {
        std::string script = "LC_ALL=C grep -E -h";
        for (const std::string& arg : test.args) script += " " + shellQuote(arg);
        EXPECT_NE(runShell(script, in(dir)).out, test.expected) << script;
    }
}

// One rule for empty matches in every form that shows or counts matches: an
// accepted empty span prints as an empty part under -o and as an empty
// coloured part under --color, as --count-matches counts it. grep shows no
// empty match (-o -b prints 1:x alone) and counts none.
TEST(GrepProbeTest, EmptyMatchesPrintAsTheyCount) {
    TempDir dir;
    dir.write("x.txt", "axb\nq\n");
    dir.write("y.txt", "axb\nq");  // no empty match at the end of the buffer's last line
    const std::string M = "\x1b[1;4;91m", R = "\x1b[0m";
    const Golden cases[] = {
        {{"-o", "-b", "x*", "x.txt"}, "0:\n1:x\n3:\n4:\n5:\n"},
        {{"--count-matches", "x*", "x.txt"}, "5\n"},
        {{"--color", "x*", "x.txt"}, M + R + "a" + M + "x" + R + "b" + M + R + "\n" + M + R + "q" + M + R + "\n"},
        {{"-o", "-b", "x*", "y.txt"}, "0:\n1:x\n3:\n4:\n"},
        {{"--count-matches", "x*", "y.txt"}, "4\n"},
        {{"--color", "x*", "y.txt"}, M + R + "a" + M + "x" + R + "b" + M + R + "\n" + M + R + "q\n"},
        // A line holding only empty matches prints them too.
        {{"-o", "-n", "z*", "y.txt"}, "1:\n1:\n1:\n1:\n2:\n"},
    };
    expectGoldens(dir, cases, {"-h"});
    EXPECT_EQ(runShell("LC_ALL=C grep -h -o -b 'x*' x.txt", in(dir)).out, "1:x\n");
}

// Ordered output follows the walked paths, '/' before every other byte,
// whatever --path-separator prints in its place.
TEST(GrepProbeTest, OrderedOutputInPathOrder) {
    TempDir dir;
    dir.write("a/b.txt", "foo\n");
    dir.write("a-b/c.txt", "foo\n");
    dir.write("a.txt", "foo\n");
    dir.write("a0/d.txt", "foo\n");
    const Golden cases[] = {
        {{"foo", "."}, "./a/b.txt:foo\n./a-b/c.txt:foo\n./a.txt:foo\n./a0/d.txt:foo\n"},
        {{"-l", "foo", "."}, "./a/b.txt\n./a-b/c.txt\n./a.txt\n./a0/d.txt\n"},
        {{"-c", "--path-separator", "_", "foo", "."}, "._a_b.txt:1\n._a-b_c.txt:1\n._a.txt:1\n._a0_d.txt:1\n"},
        {{"-L", "--path-separator", "~", "zzz", "."}, ".~a~b.txt\n.~a-b~c.txt\n.~a.txt\n.~a0~d.txt\n"},
    };
    expectGoldens(dir, cases);
}

// big.dat: matches on lines 1 and 2, a NUL past the first 64 KiB, and
// "y foo\nbar" after it. Returns the binary warning its search ends with.
std::string writeLateNulFile(TempDir& dir) {
    std::string big = "foo one\nbar two\n";
    while (big.size() < 70000) big += "filler line\n";
    const size_t nul = big.size() + 1;
    big += "x\0y foo\nbar\n"s;
    dir.write("big.dat", big);
    return "WARNING: stopped searching binary file after match (found \"\\0\" byte around offset " +
           std::to_string(nul) + ")\n";
}

// A NUL past the first chunk: a matcher that may match across lines searches
// the text before the stop point whole (the own engine when its pattern
// steps over a line feed, PCRE2 always), then the warning follows.
TEST(GrepProbeTest, BinaryTextBeforeTheStopPointSearchedWholeByMatchersAcrossLines) {
    TempDir dir;
    const std::string warning = writeLateNulFile(dir);
    const Golden cases[] = {
        {{"-n", "foo one\\nbar", "big.dat"}, "1:foo one\n2:bar two\n" + warning},
        {{"-P", "-n", "foo one\\nbar", "big.dat"}, "1:foo one\n2:bar two\n" + warning},
        {{"-P", "-n", "one\\sbar", "big.dat"}, "1:foo one\n2:bar two\n" + warning},
        {{"-P", "-n", "-o", "foo|two", "big.dat"}, "1:foo\n2:two\n" + warning},
        {{"-P", "-l", "one\\sbar", "big.dat"}, "big.dat\n"},
        {{"-n", "-o", "foo|two", "big.dat"}, "1:foo\n2:two\n" + warning},
        {{"-n", "zzz|x\\ny", "big.dat"}, ""},
    };
    expectGoldens(dir, cases, {"-h"});
}

// The own engine's classes that take a line feed cross lines there too; a
// binary file's count covers the text before the stop point, one for a match
// across lines as under -U, where the NUL past the first 64 KiB leaves the
// buffer text, searched whole.
TEST(GrepProbeTest, BinaryTextBeforeTheStopPointByOwnEngineClassesAcrossLines) {
    TempDir dir;
    const std::string warning = writeLateNulFile(dir);
    const Golden cases[] = {
        {{"-n", "one\\sbar", "big.dat"}, "1:foo one\n2:bar two\n" + warning},
        {{"-n", "-o", "one\\Wbar", "big.dat"}, "1:one\n2:bar\n" + warning},
        {{"-l", "one\\sbar", "big.dat"}, "big.dat\n"},
        {{"-c", "one\\sbar", "big.dat"}, "1\n"},
        {{"-U", "-c", "foo\\nbar", "big.dat"}, "1\n"},
        {{"-U", "-P", "-c", "foo\\nbar", "big.dat"}, "1\n"},
    };
    expectGoldens(dir, cases, {"-h"});
}

// Context groups and the max-count window, each by every strategy.
TEST(GrepProbeTest, ContextGroupsAndTheMaxCountWindow) {
    TempDir dir;
    dir.write("m.txt", "foo1\nfoo2\nx3\nfoo4\nx5\nx6\n");
    dir.write("g.txt", "x1\nfoo2\nx3\nx4\nfoo5\nx6\nx7\nx8\nfoo9\nx10\n");
    const Golden cases[] = {
        // The window after the second match shows line 4 as a match.
        {{"-n", "-m", "2", "-A", "3", "foo", "m.txt"}, "m.txt:1:foo1\nm.txt:2:foo2\nm.txt-3-x3\nm.txt:4:foo4\nm.txt-5-x5\n"},
        // [1..3] and [4..6] touch: no separator; [4..6] and [8..10] do not.
        {{"-n", "-C", "1", "foo", "g.txt"},
         "g.txt-1-x1\ng.txt:2:foo2\ng.txt-3-x3\ng.txt-4-x4\ng.txt:5:foo5\ng.txt-6-x6\n--\n"
         "g.txt-8-x8\ng.txt:9:foo9\ng.txt-10-x10\n"},
        // A heading alone is never printed.
        {{"--heading", "-n", "zzz", "m.txt", "g.txt"}, ""},
        {{"-v", "-c", "foo", "m.txt"}, "m.txt:3\n"},
        // A window reaching past the largest count does not wrap.
        {{"-n", "-A", "18446744073709551615", "foo2", "m.txt"},
         "m.txt:2:foo2\nm.txt-3-x3\nm.txt-4-foo4\nm.txt-5-x5\nm.txt-6-x6\n"},
        {{"--count-matches", "-m", "1", "o", "m.txt"}, "m.txt:2\n"},
    };
    expectGoldens(dir, cases);
}

// Every line prints, selected ones as matches up to max_count, the rest as
// context; a file without a match prints whole too.
TEST(GrepProbeTest, PassthruPrintsEveryLine) {
    TempDir dir;
    dir.write("p.txt", "foo1\nx2\nfoo3 foo\nx4");
    dir.write("q.txt", "none\n");
    const Golden cases[] = {
        {{"--passthru", "-n", "foo", "p.txt"}, "p.txt:1:foo1\np.txt-2-x2\np.txt:3:foo3 foo\np.txt-4-x4\n"},
        {{"--passthru", "-n", "-m", "1", "foo", "p.txt"}, "p.txt:1:foo1\np.txt-2-x2\np.txt-3-foo3 foo\np.txt-4-x4\n"},
        {{"--passthru", "-v", "-n", "foo", "p.txt"}, "p.txt-1-foo1\np.txt:2:x2\np.txt-3-foo3 foo\np.txt:4:x4\n"},
        {{"--passthru", "-o", "-n", "foo", "p.txt"}, "p.txt:1:foo\np.txt-2-x2\np.txt:3:foo\np.txt:3:foo\np.txt-4-x4\n"},
        {{"--passthru", "-h", "foo", "q.txt"}, "none\n"},
        {{"--passthru", "-c", "foo", "p.txt"}, "p.txt:2\n"},  // no lines to pass through in a count
    };
    expectGoldens(dir, cases);
}

// The run's statistics: matches, matched lines, files searched and the bytes
// a streaming search would have read, the same by every strategy.
TEST(GrepProbeTest, StatisticsCountWhatTheSearchRead) {
    TempDir dir;
    dir.write("a.txt", "foo foo\nx\nfoo\nx\nfoo\n");  // 20 bytes
    dir.write("b.txt", "none\n");                      // no needle: ended by the probe, still searched
    dir.write("c.dat", "foo\nab\0cd foo\n"s);           // binary: searched up to its stop point, 0
    struct Case {
        std::vector<std::string> args;
        std::string stats;
    };
    const Case cases[] = {
        {{"foo"}, "matches=4 matched_lines=3 searches=3 bytes_searched=25"},
        {{"-c", "foo"}, "matches=4 matched_lines=3 searches=3 bytes_searched=25"},
        // max_count ends the search at the end of the last counted line.
        {{"-m", "1", "foo"}, "matches=2 matched_lines=1 searches=3 bytes_searched=13"},
        {{"-m", "1", "-A", "1", "foo"}, "matches=2 matched_lines=1 searches=3 bytes_searched=13"},
        {{"-m", "1", "-A", "2", "foo"}, "matches=3 matched_lines=2 searches=3 bytes_searched=19"},
        // Under invert_match each selected line counts one match.
        {{"-v", "foo"}, "matches=3 matched_lines=3 searches=3 bytes_searched=25"},
    };
    for (const Case& test : cases) {
        std::vector<std::string> args{"grep", "--stats"};
        args.insert(args.end(), test.args.begin(), test.args.end());
        args.push_back(".");
        ProgramResult ours = runProbe(args, in(dir));
        EXPECT_EQ(ours.status, 0);
        EXPECT_EQ(ours.err, "stats: " + test.stats + "\n") << test.args.front();
        for (const std::string strategy : {"--strategy=lines", "--strategy=candidates", "--strategy=literal-set"}) {
            std::vector<std::string> forced{"grep", strategy};
            forced.insert(forced.end(), args.begin() + 1, args.end());
            ProgramResult again = runProbe(forced, in(dir));
            EXPECT_EQ(again.out, ours.out) << strategy;
            EXPECT_EQ(again.err, ours.err) << strategy;
        }
    }
}

// Matches that cross lines: every line a match covers counts once.
TEST(GrepProbeTest, StatisticsOfMatchesAcrossLines) {
    TempDir dir;
    dir.write("m.txt", "a\nb\nx\na\nb a\nb\n");  // 14 bytes
    struct Case {
        std::vector<std::string> args;
        std::string stats;
    };
    const Case cases[] = {
        {{"-U", "-P", "a\\nb"}, "matches=3 matched_lines=5 searches=1 bytes_searched=14"},
        {{"-U", "-P", "-c", "b\\s+x"}, "matches=1 matched_lines=2 searches=1 bytes_searched=14"},
        {{"-U", "-P", "-m", "1", "a\\nb"}, "matches=1 matched_lines=2 searches=1 bytes_searched=14"},
    };
    for (const Case& test : cases) {
        std::vector<std::string> args{"grep", "--stats"};
        args.insert(args.end(), test.args.begin(), test.args.end());
        args.push_back("m.txt");
        ProgramResult ours = runProbe(args, in(dir));
        EXPECT_EQ(ours.status, 0);
        EXPECT_EQ(ours.err, "stats: " + test.stats + "\n") << test.args.back();
    }
}

// A file that lacks what every match holds is ended at once: files without a
// match list it (a binary one is passed over), and nothing else changes.
void writeProvenTree(const TempDir& dir) {
    dir.write("a.txt", "alpha\nbeta\n");
    dir.write("b.dat", "al\0pha\n"s);
    dir.write("c.txt", "gamma needle\n");
    dir.write("d.txt", "x\nneedle");  // its only match is on an unterminated last line
}

TEST(GrepProbeTest, FilesProvenWithoutAMatchAreListed) {
    TempDir dir;
    writeProvenTree(dir);
    const Golden cases[] = {
        {{"-L", "needle"}, "./a.txt\n"},
        {{"-L", "-Z", "need(le|ful)"}, "./a.txt"s + '\0'},
        {{"-L", "-v", "needle"}, "./c.txt\n"},
        {{"-l", "-i", "NEEDLE"}, "./c.txt\n./d.txt\n"},
    };
    expectGoldens(dir, cases, {}, {"."});
}

TEST(GrepProbeTest, FilesProvenWithoutAMatchCountAndPrintAsBefore) {
    TempDir dir;
    writeProvenTree(dir);
    const Golden cases[] = {
        {{"-c", "--include-zero", "needle"}, "./a.txt:0\n./c.txt:1\n./d.txt:1\n"},
        {{"-v", "-h", "needle"}, "alpha\nbeta\nx\n"},
    };
    expectGoldens(dir, cases, {}, {"."});
}

// An empty file holds no line: its count is 0, and prints where zero counts
// are asked for, as GNU grep prints "empty.txt:0".
TEST(GrepProbeTest, EmptyFileCountsZero) {
    TempDir dir;
    dir.write("a.txt", "needle\n");
    dir.write("empty.txt", "");
    const Golden cases[] = {
        {{"-c", "--include-zero", "needle"}, "./a.txt:1\n./empty.txt:0\n"},
        {{"-c", "needle"}, "./a.txt:1\n"},
        {{"-c", "--include-zero", "-h", "needle"}, "1\n0\n"},
    };
    expectGoldens(dir, cases, {}, {"."});
}

// A file of more lines than one table batch holds, with matches and the
// max-count window across the seam between two batches.
std::string writeLongFile(const TempDir& dir) {
    std::string text;
    for (int line = 1; line <= 70000; ++line)
        text += line == 65535 || line == 65536 || line == 65537 || line == 65540 ? "foo\n" : "x\n";
    dir.write("long.txt", text);
    return "long.txt";
}

TEST(GrepProbeTest, CountsAcrossLineBatches) {
    TempDir dir;
    const std::string file = writeLongFile(dir);
    const Golden cases[] = {
        {{"-c", "foo"}, "4\n"},
        {{"-c", "-v", "foo"}, "69996\n"},
        {{"-c", "-m", "1", "-A", "3", "foo"}, "3\n"},
    };
    expectGoldens(dir, cases, {"-h"}, {file});
}

TEST(GrepProbeTest, MatchCountsAndLimitsAcrossLineBatches) {
    TempDir dir;
    const std::string file = writeLongFile(dir);
    const Golden cases[] = {
        {{"--count-matches", "-m", "2", "-A", "3", "o"}, "6\n"},
        {{"-c", "-m", "69996", "-v", "foo"}, "69996\n"},
        {{"-L", "foo"}, ""},
    };
    expectGoldens(dir, cases, {"-h"}, {file});
}

// Statistics counted batch by batch equal those of one table.
TEST(GrepProbeTest, StatisticsAcrossLineBatches) {
    TempDir dir;
    const std::string file = writeLongFile(dir);
    const std::vector<std::string> stats_cases[][2] = {
        {{"-c", "-m", "1", "-A", "3", "foo"}, {"matches=3 matched_lines=3 searches=1 bytes_searched=131080"}},
        {{"-c", "-v", "foo"}, {"matches=69996 matched_lines=69996 searches=1 bytes_searched=140008"}},
        {{"-l", "foo"}, {"matches=4 matched_lines=4 searches=1 bytes_searched=140008"}},
    };
    for (const auto& [options, expected] : stats_cases) {
        for (const std::string strategy : {"--strategy=candidates", "--strategy=lines"}) {
            std::vector<std::string> args{"grep", strategy, "--stats"};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back(file);
            EXPECT_EQ(runProbe(args, in(dir)).err, "stats: " + expected.front() + "\n")
                << strategy << " " << options[1];
        }
    }
}

TEST(GrepProbeTest, OutputBudgetCutsAtTheLineThatCrossesIt) {
    TempDir dir;
    std::string big;
    for (int i = 0; i < 400; ++i) big += "foo line " + std::to_string(i) + "\n";
    dir.write("big.txt", big);
    dir.write("small.txt", "foo small\n");
    // 25 tokens: 100 visible bytes.
    ProgramResult cut = runProbe({"grep", "foo", "."}, ProgramOptions{.env = {"ZODE_MAX_OUTPUT_TOKENS=25"}, .cwd = dir.str()});
    EXPECT_EQ(cut.status, 0);
    std::string expected;
    for (int i = 0; expected.size() < 100; ++i) expected += "./big.txt:foo line " + std::to_string(i) + "\n";
    EXPECT_EQ(cut.out, expected);
    EXPECT_NE(cut.err, "");  // the truncation note
}

TEST(GrepProbeTest, AClosedPipeEndsTheWalkQuietly) {
    TempDir dir;
    for (int file = 0; file < 50; ++file) {
        std::string text;
        for (int i = 0; i < 2000; ++i) text += "foo " + std::to_string(i) + "\n";
        dir.write("f" + std::to_string(file) + ".txt", text);
    }
    // The reader goes away after 10 bytes: the probe stops without a word, status 0.
    ProgramResult result =
        runShell("( \"$PROBE\" grep --unordered foo .; echo \"status=$?\" >&2 ) | head -c 10 >/dev/null", in(dir));
    EXPECT_EQ(result.err, "status=0\n");
}

TEST(GrepProbeTest, UnorderedOutputKeepsEachFileWhole) {
    TempDir dir;
    for (int file = 0; file < 40; ++file) {
        std::string text;
        for (int i = 0; i < 300; ++i) text += "foo " + std::to_string(i) + "\n";
        dir.write("d" + std::to_string(file % 4) + "/f" + std::to_string(file) + ".txt", text);
    }
    ProgramResult result = runProbe({"grep", "--unordered", "-n", "foo", "."},
                                    ProgramOptions{.env = {"ZODE_MAX_OUTPUT_TOKENS=0", "ZODE_WORKERS=8"}, .cwd = dir.str()});
    ASSERT_EQ(result.status, 0);
    // Each file's 300 lines in one run, numbered 1 to 300.
    std::string current;
    int expected_number = 0;
    int files = 0;
    size_t at = 0;
    while (at < result.out.size()) {
        size_t end = result.out.find('\n', at);
        std::string line = result.out.substr(at, end - at);
        at = end + 1;
        std::string path = line.substr(0, line.find(':'));
        int number = std::stoi(line.substr(path.size() + 1));
        if (path != current) {
            ASSERT_EQ(expected_number, current.empty() ? 0 : 301) << current;
            current = path;
            expected_number = 1;
            ++files;
        }
        ASSERT_EQ(number, expected_number++) << path;
    }
    EXPECT_EQ(files, 40);
}

}  // namespace
}  // namespace prask::test
