// The warm planner through the probe: the index lens's tier and sieve lines
// and the candidates, per pattern and environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

// Runs the probe program over small temporary trees and compares its standard output, the
// candidate files, and its standard error, the trace lines, with exact text. Each planning case
// adds its own switches to the environment that turns the trace on. Candidate lines are sorted
// here first, so their order is not part of the expectation, while the trace is compared as it was
// printed. The last test has the probe build postings in two ways and checks that both report the
// same result.
std::string sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::ranges::sort(lines);
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

TEST(WarmPlanProbe, TierAndSieveLines) {
    TempDir dir;
    dir.write("t/a.txt", "hello world\nfoo\n");
    dir.write("t/b.txt", "Hello abc\n");
    dir.write("t/c.txt", "x A{3} y\n");
    dir.write("t/d.txt", "zz 12345678\n");
    // Kept beside "t" rather than inside it, so that the 0/0 case has a root without files and the
    // other cases still count four.
    dir.mkdir("empty");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string out;
        std::string err;
    };
    const std::string none4 = "prask: warm tier=none candidates=4/4\n";
    // The sieve's total is what the tier let through: "hel+o.world" goes from 1/4 to 1/1.
    // "[0-9]{8}" gets nothing from the tier, so the sieve starts at 4 and keeps the one file with
    // eight digits. With ZODE_NO_CREST=1 its sieve line disappears and all four files stay.
    const Case cases[] = {
        // A short fixed string: every file, and no crest to sieve with.
        {{"--fixed", "ab", "t"}, {}, "t/a.txt\nt/b.txt\nt/c.txt\nt/d.txt\n", none4},
        {{"--fixed", "hello", "t"}, {}, "t/a.txt\n", "prask: warm tier=filters candidates=1/4\n"},
        {{"absentword[0-9]", "t"},
         {},
         "",
         "prask: warm tier=cover candidates=0/4\nprask: warm sieve candidates=0/0\n"},
        {{"absentword[0-9]", "t"},
         {"ZODE_NO_COVER=1"},
         "",
         "prask: warm tier=filters candidates=0/4\nprask: warm sieve candidates=0/0\n"},
        {{"hel+o.world", "t"},
         {},
         "t/a.txt\n",
         "prask: warm tier=cover candidates=1/4\nprask: warm sieve candidates=1/1\n"},
        // Caseless: no cover; the case forms of the literal.
        {{"--i", "HELLO", "t"},
         {},
         "t/a.txt\nt/b.txt\n",
         "prask: warm tier=filters candidates=2/4\nprask: warm sieve candidates=2/2\n"},
        // Parsed as compiled (escaped), not as a repeat of three letters.
        {{"--fixed", "--i", "a{3}", "t"},
         {},
         "t/c.txt\n",
         "prask: warm tier=filters candidates=1/4\nprask: warm sieve candidates=1/1\n"},
        {{"[0-9]{8}", "t"}, {}, "t/d.txt\n", none4 + "prask: warm sieve candidates=1/4\n"},
        {{"[0-9]{8}", "t"}, {"ZODE_NO_CREST=1"}, "t/a.txt\nt/b.txt\nt/c.txt\nt/d.txt\n", none4},
        {{"--pcre2", "hel+o", "t"}, {}, "t/a.txt\n", "prask: warm tier=filters candidates=1/4\n"},
        {{"x", "empty"}, {}, "", "prask: warm tier=none candidates=0/0\nprask: warm sieve candidates=0/0\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"store", "plan"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<std::string> env = {"ZODE_TRACE=index"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        const ProgramResult result = runProbe(args, {.env = env, .cwd = dir.str()});
        // The root is the last argument of each case, so the one before it is the pattern, which
        // names the case in a failure.
        EXPECT_EQ(result.status, 0) << c.args[c.args.size() - 2];
        EXPECT_EQ(sortedLines(result.out), c.out) << c.args[c.args.size() - 2];
        EXPECT_EQ(result.err, c.err) << c.args[c.args.size() - 2];
    }
}

// Without the index lens nothing is traced.
TEST(WarmPlanProbe, SilentWithoutTheLens) {
    TempDir dir;
    dir.write("t/a.txt", "hello\n");
    const ProgramResult result = runProbe({"store", "plan", "hello", "t"}, {.cwd = dir.str()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "t/a.txt\n");
    EXPECT_EQ(result.err, "");
}

TEST(WarmPlanProbe, KilnsGiveTheSamePostings) {
    TempDir dir;
    std::string text;
    // Each file reaches 5 MiB / 8 = 655,360 bytes, so the eight together pass 5 MiB, enough input
    // for the parallel kiln to take part. The multiplier varies the digits, and with them the
    // trigrams, from line to line.
    for (int i = 0; text.size() < (5u << 20) / 8; ++i) text += "line " + std::to_string(i * 7919) + " of text\n";
    for (int f = 0; f < 8; ++f) dir.write("f" + std::to_string(f), text + std::to_string(f));
    const ProgramResult result = runProbe({"store", "postings", "."}, {.cwd = dir.str()});
    ASSERT_EQ(result.status, 0) << result.err;
    const size_t split = result.out.find('\n');
    ASSERT_NE(split, std::string::npos);
    const std::string sequential = result.out.substr(0, split);
    const std::string parallel = result.out.substr(split + 1);
    // These prefix checks must be fatal, because the offsets below are valid only after them.
    ASSERT_TRUE(sequential.starts_with("sequential ")) << result.out;
    ASSERT_TRUE(parallel.starts_with("parallel ")) << result.out;
    // Skips the 11 characters of "sequential " and the 9 of "parallel ". The second length is 10
    // less than the line because it also drops the final newline: "parallel ab\n" has 12
    // characters and leaves 2.
    EXPECT_EQ(sequential.substr(11), parallel.substr(9, parallel.size() - 10)) << result.out;
}

}  // namespace
}  // namespace prask::test
