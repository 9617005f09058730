// The line entry point over megabytes of real text (the repository's own
// sources), through `prask-probe match`, against grep's line numbers, for
// ASCII patterns in both engines; and the probe's errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

using test::runProbe;
using test::runShell;

// One search written twice, for the probe and for grep; both sets of flags must ask for the same
// thing or the line numbers differ.
struct Case {
    // It is put between single quotes in a shell command, so it must not contain one.
    std::string pattern;
    std::vector<std::string> probe_flags;  // besides --pcre2
    std::string grep_flags;
};

struct CaseGroup {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::vector<Case> cases;
};

// One ctest entry per group: each searches the whole corpus once per case
// and engine.
const CaseGroup kGroups[] = {
    {"Literals",
     {
         {"Result", {}, "-P"},
         {"std::string_view", {"--fixed"}, "-F"},
         {"result", {"--fixed", "--i"}, "-F -i"},
         {"size", {"--fixed", "--ww"}, "-F -w"},
     }},
    {"ClassesAndWords",
     {
         {"(?:for|while) \\(", {}, "-P"},
         {"^#include \"[a-z]+/", {}, "-P"},
         {"[A-Z][a-z]+Scratch", {"--i"}, "-P -i"},
         {"\\bnew\\b", {}, "-P"},
         {"e[a-z]{2}r", {"--ww"}, "-P -w"},
     }},
    {"RepeatsAndAnchors",
     {
         {"\\d{4,}", {}, "-P"},
         {";$", {}, "-P"},
         {"^$", {}, "-P"},
         {"[;{]\\s*//", {}, "-P"},
         {"x*", {"--ww"}, "-P -w"},
         {"(a|b)c*d", {"--i", "--ww"}, "-P -i -w"},
     }},
};

class MatchProbeOnSources : public testing::TestWithParam<CaseGroup> {};

TEST_P(MatchProbeOnSources, LineNumbersEqualGrep) {
    test::TempDir dir;
    const std::string corpus = (dir.path() / "corpus").string();
    const std::string root = std::string(PRASK_TEST_SOURCE_DIR) + "/..";
    // The appended text has no '\n', so the corpus ends in an unterminated line, and the "Result"
    // case must report it.
    test::ProgramResult made = runShell("find '" + root + "/src' -name '*.cpp' -o -name '*.h' " +
                                        "| LC_ALL=C sort | xargs cat > '" + corpus + "'; printf 'tail Result' >> '" +
                                        corpus + "'");
    ASSERT_EQ(made.status, 0) << made.err;

    for (const Case& c : GetParam().cases) {
        // LC_ALL=C makes grep compare bytes instead of decoding UTF-8. The cut leaves the number
        // in front of the first colon, one per line, which is the form the probe prints.
        const test::ProgramResult grep = runShell("LC_ALL=C grep -n " + c.grep_flags + " -e '" + c.pattern + "' '" +
                                                  corpus + "' | cut -d: -f1");
        ASSERT_EQ(grep.status, 0) << c.pattern;
        for (bool pcre2 : {false, true}) {
            // Only the bare "-F" is skipped; "-F -i" and "-F -w" run in both engines.
            if (pcre2 && c.grep_flags == "-F") continue;  // a fixed string with case is a literal in either mode
            std::vector<std::string> args = {"match"};
            args.insert(args.end(), c.probe_flags.begin(), c.probe_flags.end());
            if (pcre2) args.push_back("--pcre2");
            args.push_back(c.pattern);
            args.push_back(corpus);
            const test::ProgramResult probe = runProbe(args);
            EXPECT_EQ(probe.status, 0) << c.pattern << " pcre2 " << pcre2 << ": " << probe.err;
            // Comparing inside EXPECT_TRUE keeps two long lists of numbers out of a failure's
            // message, which gives their sizes instead.
            EXPECT_TRUE(probe.out == grep.out) << c.pattern << " pcre2 " << pcre2 << ": " << probe.out.size()
                                               << " bytes of line numbers, grep " << grep.out.size();
        }
    }
}

// The generator yields names such as Groups/MatchProbeOnSources.LineNumbersEqualGrep/Literals in
// place of bare indices.
INSTANTIATE_TEST_SUITE_P(Groups, MatchProbeOnSources, testing::ValuesIn(kGroups),
                         [](const testing::TestParamInfo<CaseGroup>& info) { return std::string(info.param.name); });

TEST(MatchProbe, ErrorsAndLineCounting) {
    test::TempDir dir;
    const std::string file = (dir.path() / "text").string();
    // Three lines: ab, an empty one, and ab without a '\n'.
    ASSERT_EQ(runShell("printf 'ab\\n\\nab' > '" + file + "'").status, 0);
    // The unclosed group must give status 2 and one line on stderr, with nothing on stdout.
    test::ProgramResult bad = runProbe({"match", "a(", file});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "prask-probe: Unsupported\n");
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(runProbe({"match", "--pcre2", "a(", file}).err, "prask-probe: Unsupported\n");
    // Every line has a beginning, so ^ counts them all, the empty and the unterminated one
    // included.
    EXPECT_EQ(runProbe({"match", "^", file}).out, "1\n2\n3\n");
    ASSERT_EQ(runShell("printf 'ab\\n\\n' > '" + file + "'").status, 0);
    EXPECT_EQ(runProbe({"match", "^$", file}).out, "2\n");
    EXPECT_EQ(runProbe({"match", "--pcre2", "^", file}).out, "1\n2\n");
    EXPECT_EQ(runProbe({"match", "--bogus", "a", file}).status, 2);
}

}  // namespace
}  // namespace prask
