// prask-probe's own usage: asked for, it lists every group and every
// subcommand the groups take, and each subcommand it names is one the group
// runs.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

TEST(ProbeHelp, ListsEveryGroupAndSubcommandAndExitsZero) {
    for (const char* ask : {"--help", "-h"}) {
        const ProgramResult r = runProbe({ask});
        EXPECT_EQ(r.status, 0) << ask;
        EXPECT_EQ(r.err, "") << ask;
        EXPECT_TRUE(r.out.starts_with("usage: prask-probe GROUP ...\n")) << r.out;
        for (const char* line : {"  front ARGS...", "  corpus roots | skipped NAME... | walk [ROOT...] | load "
                                                    "[ROOT...] | changed [ROOT...]\n",
                                 "  shelf build|patch|check ...", "  pattern parse|nfa|engine ", "  search calibrate",
                                 "  match ", "  grep ", "  decode ID FILE",
                                 "  store walk|reconcile|scope|files|gen|write-shard|postings|plan|search ..."}) {
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
        }
    }
    // Without a group, or with one it does not take, the usage goes to
    // standard error with status 2.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"nosuch"}}) {
        const ProgramResult r = runProbe(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, runProbe({"--help"}).out);
    }
}

// Each group answers "--help" after its name, or after its subcommand's, with
// its own line of the usage on standard output and status 0, never taking
// the word for a pattern or a root; the front group hands it to the front
// end, whose guide it is.
TEST(ProbeHelp, EachGroupAnswersHelpWithItsUsage) {
    const std::string usage = runProbe({"--help"}).out;
    auto lineOf = [&](const std::string& group) {
        const size_t at = usage.find("\n  " + group + " ");
        EXPECT_NE(at, std::string::npos) << group;
        const size_t start = at + 3;
        return "usage: prask-probe " + usage.substr(start, usage.find('\n', start) + 1 - start);
    };
    TempDir empty;
    const std::vector<std::vector<std::string>> asks = {
        {"corpus", "--help"},       {"corpus", "walk", "--help"}, {"corpus", "skipped", "--help"},
        {"shelf", "--help"},        {"shelf", "build", "--help"}, {"pattern", "--help"},
        {"pattern", "parse", "--help"}, {"search", "--help"},     {"search", "calibrate", "--help"},
        {"match", "--help"},        {"grep", "--help"},           {"decode", "--help"},
        {"store", "--help"},        {"store", "walk", "--help"},  {"store", "plan", "--help"},
    };
    for (const std::vector<std::string>& args : asks) {
        const ProgramResult r = runProbe(args, {.cwd = empty.str()});
        EXPECT_EQ(r.out, lineOf(args[0])) << args[1];
        EXPECT_EQ(r.err, "") << args[1];
        EXPECT_EQ(r.status, 0) << args[0] << " " << args[1];
    }
    const ProgramResult front = runProbe({"front", "--help"});
    EXPECT_NE(front.out.find("usage"), std::string::npos) << front.out;
    EXPECT_EQ(front.status, 0);
    // Elsewhere the word is the group's: a grep of the pattern "--help".
    empty.write("a.txt", "say --help\n");
    const ProgramResult pattern = runProbe({"grep", "--", "--help", "."}, {.cwd = empty.str()});
    EXPECT_EQ(pattern.out, "./a.txt:say --help\n");
    EXPECT_EQ(pattern.status, 0);
}

// Every store and corpus subcommand the usage names is run by its group:
// none answers with the group's own usage.
TEST(ProbeHelp, EverySubcommandNamedIsTaken) {
    const std::string usage = runProbe({"--help"}).out;
    std::smatch store;
    ASSERT_TRUE(std::regex_search(usage, store, std::regex("store ([a-z|-]+) "))) << usage;
    const std::string words = store[1].str() + "|";
    TempDir empty;
    size_t named = 0;
    for (size_t at = 0, bar; (bar = words.find('|', at)) != std::string::npos; at = bar + 1) {
        const std::string word = words.substr(at, bar - at);
        const ProgramResult r = runProbe({"store", word}, {.cwd = empty.str()});
        EXPECT_EQ(r.err.find("usage: prask-probe store SUBCOMMAND"), std::string::npos) << word << "\n" << r.err;
        ++named;
    }
    EXPECT_EQ(named, 9u);
    for (const char* verb : {"roots", "skipped", "walk", "load", "changed"}) {
        const ProgramResult r = runProbe({"corpus", verb}, {.cwd = empty.str()});
        EXPECT_EQ(r.err.find("unknown verb"), std::string::npos) << verb << "\n" << r.err;
    }
}

}  // namespace
}  // namespace prask::test
