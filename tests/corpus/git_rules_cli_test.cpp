// git's ignore rules as the verb meets them in a real repository, from the
// folders below its top: a parent's rules with their own base, trailing
// spaces, a root that the rules leave out, and the repository's own excludes
// file. Every file of the fixtures uses probe_sym, so the files a run read
// are the paths of its rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "prask.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

using test::ProgramResult;
using test::TempDir;

constexpr const char* kGit = "/usr/bin/git";
constexpr const char* kUse = "int use = probe_sym;\n";

class GitRulesCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(kGit, X_OK) != 0) GTEST_SKIP() << "git is not installed";
        tmp.mkdir("top");
        ASSERT_EQ(git({"init", "-q", "--template="}).status, 0);
    }

    ProgramResult git(const std::vector<std::string>& args) const {
        return test::runProgram(kGit, args, {.env = env(), .cwd = top()});
    }
    std::vector<std::string> env() const {
        return {"HOME=" + (tmp.path() / "home").string(), "XDG_CONFIG_HOME=" + (tmp.path() / "xdg").string(),
                "GIT_CONFIG_NOSYSTEM=1"};
    }
    std::string top() const { return (tmp.path() / "top").string(); }

    // prask probe_sym ROOT run in `folder` (below the top).
    ProgramResult prask(const std::string& folder, const std::string& root) const {
        return test::runPrask({"probe_sym", root}, {.env = env(), .cwd = top() + "/" + folder});
    }

    // The paths of the report's rows: the files the run read.
    static std::vector<std::string> filesRead(const ProgramResult& r) {
        std::vector<std::string> paths;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("  ") && line.find(':') != std::string::npos) {
                paths.push_back(line.substr(2, line.find(':') - 2));
            }
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    TempDir tmp;
};

TEST_F(GitRulesCli, ParentRulesKeepTheirBaseAndLoseTrailingSpaces) {
    tmp.write("top/.gitignore", "*/e.c\nt.c   \n/sub/deep/*.h\n");
    for (const char* name : {"sub/e.c", "sub/f.c", "sub/t.c", "sub/deep/e.c", "sub/deep/g.h", "sub/deep/k.c"}) {
        tmp.write("top/" + std::string(name), kUse);
    }
    ProgramResult inSub = prask("sub", ".");
    EXPECT_EQ(filesRead(inSub), (std::vector<std::string>{"deep/e.c", "deep/k.c", "f.c"})) << inSub.out;
    EXPECT_EQ(inSub.status, 0);
    ProgramResult inDeep = prask("sub/deep", ".");
    EXPECT_EQ(filesRead(inDeep), (std::vector<std::string>{"e.c", "k.c"})) << inDeep.out;
    ProgramResult fromTop = prask(".", "sub");
    EXPECT_EQ(filesRead(fromTop), (std::vector<std::string>{"sub/deep/e.c", "sub/deep/k.c", "sub/f.c"}));
}

// The folder's own rules never decide about it, but a parent's do: "inner/"
// in n/.gitignore leaves n/inner out, and git then lists only what it tracks
// there, run in the folder or over it.
TEST_F(GitRulesCli, RootTheRulesLeaveOutHoldsOnlyWhatGitTracks) {
    tmp.write("top/n/.gitignore", "inner/\n");
    tmp.write("top/n/inner/.gitignore", "*.c\n");
    tmp.write("top/n/inner/tracked.c", kUse);
    tmp.write("top/n/inner/deep/tracked.c", kUse);
    tmp.write("top/n/inner/untracked.c", kUse);
    tmp.write("top/n/kept.c", kUse);
    ASSERT_EQ(git({"add", "-f", "n/inner/tracked.c", "n/inner/deep/tracked.c"}).status, 0);
    const std::string note = "prask: note: git's ignore rules leave out the root ";
    const std::string read = "; only the files git tracks there are read\n";

    ProgramResult inside = prask("n/inner", ".");
    EXPECT_EQ(filesRead(inside), (std::vector<std::string>{"deep/tracked.c", "tracked.c"})) << inside.out;
    EXPECT_TRUE(inside.err.starts_with(note + "." + read)) << inside.err;
    EXPECT_EQ(inside.status, 0);
    ProgramResult over = prask(".", "n/inner");
    EXPECT_EQ(filesRead(over), (std::vector<std::string>{"n/inner/deep/tracked.c", "n/inner/tracked.c"}));
    EXPECT_TRUE(over.err.starts_with(note + "n/inner" + read)) << over.err;
    ProgramResult deeper = prask("n/inner/deep", ".");
    EXPECT_EQ(filesRead(deeper), (std::vector<std::string>{"tracked.c"}));
    // The parent itself is no ignored root: its walk enters the folder for
    // the files git tracks there alone, as git lists them from the parent.
    ProgramResult parent = prask("n", ".");
    EXPECT_EQ(filesRead(parent), (std::vector<std::string>{"inner/deep/tracked.c", "inner/tracked.c", "kept.c"}));
    EXPECT_EQ(parent.err.find("note"), std::string::npos) << parent.err;

    // The library reads the same files.
    const std::string was = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir((top() + "/n/inner").c_str()), 0);
    ::setenv("ZODE_DIR", (tmp.path() / "state").c_str(), 1);
    const char* roots[] = {"."};
    EngineHandle* handle = nullptr;
    ASSERT_EQ(abiOpen(roots, 1, &handle), PRASK_OK);
    std::string hits;
    SearchOptions options{sizeof options, 0, 0, 0, 0};
    auto collect = [](void* user, const Hit* hit) {
        static_cast<std::string*>(user)->append(reinterpret_cast<const char*>(hit->path), hit->path_len) += '\n';
        return 0;
    };
    EXPECT_EQ(abiSearch(handle, "probe_sym", 9, &options, collect, &hits), PRASK_FOUND);
    abiClose(handle);
    ::unsetenv("ZODE_DIR");
    ASSERT_EQ(::chdir(was.c_str()), 0);
    EXPECT_EQ(hits, "./deep/tracked.c\n./tracked.c\n");
}

// core.excludesFile of the repository's config holds before the user's; a
// relative one is taken from the top, from whichever folder the run starts.
TEST_F(GitRulesCli, RepositoryExcludesFileComesBeforeTheGlobalOne) {
    tmp.write("home/.gitconfig", "[core]\n\texcludesFile = ~/global-ignore\n");
    tmp.write("home/global-ignore", "*.g\n");
    tmp.write("top/repo-ignore", "*.r\n/sub/anchored.c\n");
    ASSERT_EQ(git({"config", "core.excludesFile", "repo-ignore"}).status, 0);
    for (const char* name : {"sub/a.g", "sub/b.r", "sub/anchored.c", "sub/kept.c"}) tmp.write("top/" + std::string(name), kUse);
    ProgramResult inSub = prask("sub", ".");
    EXPECT_EQ(filesRead(inSub), (std::vector<std::string>{"a.g", "kept.c"})) << inSub.out << inSub.err;
    ProgramResult fromTop = prask(".", "sub");
    EXPECT_EQ(filesRead(fromTop), (std::vector<std::string>{"sub/a.g", "sub/kept.c"}));
}

// git lists a tracked file whatever the rules say, and enters an ignored
// folder for the files it tracks there; a repository's core.excludesFile
// speaks of its own files from its top, also for a run that starts outside
// it, and not of a nested repository's, which reads its own config.
TEST_F(GitRulesCli, TrackedFilesAndEachRepositorysOwnExcludesFile) {
    tmp.write("top/.gitignore", "t.c\ngen/\n");
    tmp.write("outer-ignore", "*/x.c\nnest.c\n");
    tmp.write("inner-ignore", "own.c\n");
    for (const char* name : {"t.c", "u.c", "gen/b.c", "gen/u.c", "gen/deep/d.c", "c/x.c", "c/y.c", "inner/nest.c",
                             "inner/own.c", "inner/s/x.c"}) {
        tmp.write("top/" + std::string(name), kUse);
    }
    ASSERT_EQ(git({"config", "core.excludesFile", (tmp.path() / "outer-ignore").string()}).status, 0);
    ASSERT_EQ(git({"add", "-f", "t.c", "gen/b.c", "gen/deep/d.c"}).status, 0);
    ASSERT_EQ(test::runProgram(kGit, {"init", "-q", "--template="}, {.env = env(), .cwd = top() + "/inner"}).status, 0);
    ASSERT_EQ(test::runProgram(kGit, {"config", "core.excludesFile", (tmp.path() / "inner-ignore").string()},
                               {.env = env(), .cwd = top() + "/inner"})
                  .status,
              0);
    const std::vector<std::string> expected = {"c/y.c",   "gen/b.c",     "gen/deep/d.c", "inner/nest.c",
                                               "inner/s/x.c", "t.c", "u.c"};
    ProgramResult atTop = prask(".", ".");
    EXPECT_EQ(filesRead(atTop), expected) << atTop.out << atTop.err;
    ProgramResult outside = test::runPrask({"probe_sym", "top"}, {.env = env(), .cwd = tmp.path().string()});
    std::vector<std::string> prefixed;
    for (const std::string& path : expected) prefixed.push_back("top/" + path);
    EXPECT_EQ(filesRead(outside), prefixed) << outside.out << outside.err;
    ProgramResult inGen = prask("gen", ".");
    EXPECT_EQ(filesRead(inGen), (std::vector<std::string>{"b.c", "deep/d.c"})) << inGen.out << inGen.err;
}

}  // namespace
}  // namespace prask
