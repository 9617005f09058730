// git itself is the oracle for the meaning of .gitignore files: on generated
// trees that hold only git's ignore sources, the files the ignore engine keeps
// are exactly what `git ls-files -co --exclude-standard` lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "corpus/ignore_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

using test::ScopedCwd;
using test::TempDir;

constexpr const char* kGit = "/usr/bin/git";

const std::vector<std::string_view> kDirNames = {"a", "b", "src", "lib", "build"};
const std::vector<std::string_view> kFileNames = {"a",   "b",       "c.txt", "d.log", "e.c",
                                                  "f.c", "keep.log", "x.txt", "lib",   "build"};
const std::vector<std::string_view> kRuleLines = {
    "*.log",    "!keep.log",  "build/",     "/a",     "src/*.c",    "**/b",     "a/**",       "c.*",
    "[ab]",     "?.txt",      "b/",         "/src/",  "**/src/*.log", "!src/",  "a/**/c.txt", "*",
    "!*/",      "!*.c",       "lib",        "/lib/",  "!b",         "*.txt",    "!x.txt",     "src",
    "a/b",      "build",      "!build/",    "**/lib/**", "e.c",     "[!a]*.c",  "d.*",        "!/a",
    "a/b/",     "# comment",  "",           "!d.log", "src/**",     "*/e.c",    "/*.c",       "!lib/",
};

class GitOracle : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(kGit, X_OK) != 0) GTEST_SKIP() << "git is not installed";
    }
    std::mt19937 rng{424242};

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
    template <typename T>
    const T& pick(const std::vector<T>& from) {
        return from[below(from.size())];
    }
    std::string ruleText(size_t maxLines) {
        std::string text;
        for (size_t n = 1 + below(maxLines); n > 0; --n) text += std::string(pick(kRuleLines)) + "\n";
        return text;
    }
};

std::vector<std::string> splitNul(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t nul = text.find('\0'); nul != std::string::npos; nul = text.find('\0', start)) {
        items.push_back(text.substr(start, nul - start));
        start = nul + 1;
    }
    std::sort(items.begin(), items.end());
    return items;
}

TEST_F(GitOracle, KeptFilesEqualGitsUntrackedFiles) {
    // One repository for every round: only the work tree and the excludes
    // files change between rounds, and git needs no index to list them.
    TempDir tmp;
    std::string home = tmp.mkdir("home").string();
    std::string xdg = tmp.mkdir("xdg").string();
    std::filesystem::path tree = tmp.mkdir("tree");
    std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + xdg, "GIT_CONFIG_NOSYSTEM=1"};
    test::ProgramResult init = test::runProgram(kGit, {"init", "-q", "--template="}, {.env = env, .cwd = tree.string()});
    ASSERT_EQ(init.status, 0) << init.err;
    test::ScopedEnv homeEnv("HOME", home), xdgEnv("XDG_CONFIG_HOME", xdg);

    size_t kept = 0, dropped = 0;
    for (int round = 0; round < 100; ++round) {
        for (const auto& entry : std::filesystem::directory_iterator(tree)) {
            if (entry.path().filename() != ".git") std::filesystem::remove_all(entry.path());
        }
        std::filesystem::remove_all(tree / ".git/info");
        std::filesystem::remove_all(tmp.path() / "xdg/git");

        // Directories up to three levels deep, files in each, .gitignore files in some.
        std::vector<std::string> dirs = {""};
        for (size_t n = 2 + below(6); n > 0; --n) {
            std::string parent = pick(dirs);
            if (std::count(parent.begin(), parent.end(), '/') >= 2) continue;
            std::string dir = test::childPath(parent, std::string(pick(kDirNames)));
            if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
        }
        for (const std::string& dir : dirs) tmp.mkdir("tree/" + dir);
        for (const std::string& dir : dirs) {
            for (size_t n = 1 + below(4); n > 0; --n) {
                std::string file = test::childPath(dir, std::string(pick(kFileNames)));
                if (!std::filesystem::is_directory(tree / file)) tmp.write("tree/" + file, "x\n");
            }
            if (dir.empty() || below(100) < 50) tmp.write("tree/" + test::childPath(dir, ".gitignore"), ruleText(5));
        }
        if (below(100) < 30) tmp.write("tree/.git/info/exclude", ruleText(3));
        if (below(100) < 30) tmp.write("xdg/git/ignore", ruleText(3));

        test::ProgramResult listed = test::runProgram(kGit, {"ls-files", "-co", "--exclude-standard", "-z"},
                                                      {.env = env, .cwd = tree.string()});
        ASSERT_EQ(listed.status, 0) << listed.err;
        std::vector<std::string> expected = splitNul(listed.out);

        ScopedCwd in(tree);
        IoLayer io;
        std::vector<std::string_view> roots = {"."};
        Result<IgnoreSet> set = buildIgnoreSet(io, IgnoreOptions{.show_hidden = true}, roots);
        ASSERT_TRUE(set.has_value());
        auto describe = [&] {
            std::string text;
            for (const std::string& dir : dirs) {
                std::ifstream in(tree / test::childPath(dir, ".gitignore"), std::ios::binary);
                if (!in) continue;
                std::ostringstream rules;
                rules << in.rdbuf();
                text += "--- " + test::childPath(dir, ".gitignore") + "\n" + rules.str();
            }
            return text;
        };
        ASSERT_EQ(test::walkWithChain(*set), expected) << "round " << round << "\n" << describe();
        ASSERT_EQ(test::walkWithSet(*set), expected) << "round " << round << "\n" << describe();

        size_t files = 0;
        for (auto it = std::filesystem::recursive_directory_iterator(tree); it != decltype(it)(); ++it) {
            if (it->path().filename() == ".git") {
                it.disable_recursion_pending();
            } else {
                files += it->is_regular_file();
            }
        }
        kept += expected.size();
        dropped += files - expected.size();
    }
    // The generated rules do decide: both outcomes are common.
    EXPECT_GT(kept, 300u);
    EXPECT_GT(dropped, 300u);
}

}  // namespace
}  // namespace prask
