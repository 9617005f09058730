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
