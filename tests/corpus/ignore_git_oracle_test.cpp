// git itself is the oracle for the meaning of .gitignore files: on generated
// trees that hold only git's ignore sources, the files the ignore engine keeps
// are exactly what `git ls-files -co --exclude-standard` lists, from the top
// and from every sub-folder root: run in the sub-folder over ".", and run at
// the top over the sub-folder, by the verb's loads and by the library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory_resource>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "corpus/corpus.h"
#include "corpus/ignore_fixture.h"
#include "corpus/skip_list.h"
#include "prask.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "system/io_layer.h"

namespace prask {
namespace {

using test::ScopedCwd;
using test::ScopedEnv;
using test::TempDir;

// Checked by SetUp and run by git() under this exact path, so a git installed elsewhere is not
// picked up through PATH.
constexpr const char* kGit = "/usr/bin/git";

// "a", "b", "lib" and "build" are file names below as well, so a rule like "build/" can meet a
// folder in one place and a plain file in another, where it must not apply.
const std::vector<std::string_view> kDirNames = {"a", "b", "src", "lib", "build"};
const std::vector<std::string_view> kFileNames = {"a",   "b",       "c.txt", "d.log", "e.c",
                                                  "f.c", "keep.log", "x.txt", "lib",   "build"};
// Trailing spaces are part of the lines: git drops them.
const std::vector<std::string_view> kRuleLines = {
    "*.log",    "!keep.log",  "build/",     "/a",     "src/*.c",    "**/b",     "a/**",       "c.*",
    "[ab]",     "?.txt",      "b/",         "/src/",  "**/src/*.log", "!src/",  "a/**/c.txt", "*",
    "!*/",      "!*.c",       "lib",        "/lib/",  "!b",         "*.txt",    "!x.txt",     "src",
    "a/b",      "build",      "!build/",    "**/lib/**", "e.c",     "[!a]*.c",  "d.*",        "!/a",
    "a/b/",     "# comment",  "",           "!d.log", "src/**",     "*/e.c",    "/*.c",       "!lib/",
    "e.c   ",   "!x.txt ",    "*/*/f.c",    "a/*/",   "/*/lib/",    "b/*.c  ",  "**/a/*.log", "?/e.c",
};

// Each item has to end in a NUL, as `-z` prints them; text after the last NUL is dropped. "b\0a\0"
// gives {"a", "b"}: the result is sorted so that it can be compared directly with the sorted
// walks.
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

// Holds one repository in `tree` with its own HOME and XDG_CONFIG_HOME. A test calls makeRound to
// refill the work tree and the rules, asks git for its list, runs the engine on the same files,
// and puts describe() into the failure message so that a failing round can be rebuilt by hand.
class GitOracle : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(kGit, X_OK) != 0) GTEST_SKIP() << "git is not installed";
        // The empty template keeps git from copying a default info/exclude, so that file is there
        // only in rounds that write one.
        test::ProgramResult init = git({"init", "-q", "--template="}, tree.string());
        ASSERT_EQ(init.status, 0) << init.err;
    }

    // Uniform over 0 to n - 1. n must be at least 1: for 0 the upper bound wraps to the largest
    // size_t, and pick() would index outside an empty list.
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
    template <typename T>
    const T& pick(const std::vector<T>& from) {
        return from[below(from.size())];
    }
    // Gives 1 to maxLines lines, drawn with repetition. Their order matters because the last rule
    // that applies to a path decides.
    std::string ruleText(size_t maxLines) {
        std::string text;
        for (size_t n = 1 + below(maxLines); n > 0; --n) text += std::string(pick(kRuleLines)) + "\n";
        return text;
    }

    test::ProgramResult git(const std::vector<std::string>& args, const std::string& cwd) const {
        return test::runProgram(kGit, args, {.env = env, .cwd = cwd});
    }

    // A fresh round: folders up to three levels deep, files in each,
    // .gitignore files in some, sometimes info/exclude and the global
    // excludes. Returns the folders ("" the top).
    std::vector<std::string> makeRound() {
        // The repository itself survives the round; only the work tree beside it is emptied.
        for (const auto& entry : std::filesystem::directory_iterator(tree)) {
            if (entry.path().filename() != ".git") std::filesystem::remove_all(entry.path());
        }
        // Both of these files are written in only some rounds, so an old one left behind would add
        // rules to a round that did not draw them.
        std::filesystem::remove_all(tree / ".git/info");
        std::filesystem::remove_all(tmp.path() / "xdg/git");
        std::vector<std::string> dirs = {""};
        // Two to seven tries, not two to seven folders: a draw that lands too deep or repeats a
        // folder adds nothing.
        for (size_t n = 2 + below(6); n > 0; --n) {
            // A copy, not a reference, because the push_back below can move the strings that
            // pick() refers to.
            std::string parent = pick(dirs);
            // Two slashes mean the parent is already at the third level, as "a/b/src" is, and a
            // child would be at the fourth.
            if (std::count(parent.begin(), parent.end(), '/') >= 2) continue;
            std::string dir = test::childPath(parent, std::string(pick(kDirNames)));
            if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
        }
        // All folders are made before the first file, so the is_directory test below sees each of
        // them. With a folder "a/lib", drawing the file name "lib" in "a" is skipped instead of
        // clashing with it.
        for (const std::string& dir : dirs) tmp.mkdir("tree/" + dir);
        for (const std::string& dir : dirs) {
            for (size_t n = 1 + below(4); n > 0; --n) {
                std::string file = test::childPath(dir, std::string(pick(kFileNames)));
                if (!std::filesystem::is_directory(tree / file)) tmp.write("tree/" + file, "x\n");
            }
            // The top has rules in every round; each other folder has them about half the time, so
            // rules are often inherited from a parent.
            if (dir.empty() || below(100) < 50) tmp.write("tree/" + test::childPath(dir, ".gitignore"), ruleText(5));
        }
        if (below(100) < 30) tmp.write("tree/.git/info/exclude", ruleText(3));
        if (below(100) < 30) tmp.write("xdg/git/ignore", ruleText(3));
        return dirs;
    }

    // Puts together the text of every rule source of the round for a failure message. A file that
    // does not open was not drawn in this round and is left out.
    std::string describe(const std::vector<std::string>& dirs) const {
        std::string text;
        for (const char* file : {".git/info/exclude", "../xdg/git/ignore"}) {
            std::ifstream in(tree / file, std::ios::binary);
            if (in) text += std::string("--- ") + file + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
        }
        for (const std::string& dir : dirs) {
            std::ifstream in(tree / test::childPath(dir, ".gitignore"), std::ios::binary);
            if (!in) continue;
            std::ostringstream rules;
            rules << in.rdbuf();
            text += "--- " + test::childPath(dir, ".gitignore") + "\n" + rules.str();
        }
        return text;
    }

    // The seed is fixed, and GoogleTest builds a new fixture object for each test, so a test draws
    // the same trees on every run whatever other tests ran before it.
    std::mt19937 rng{424242};
    // The order of these members matters: the paths, the environment list and the two ScopedEnv
    // objects below are built from tmp. Destruction runs the other way, so the environment is put
    // back before tmp ends.
    TempDir tmp;
    std::string home = tmp.mkdir("home").string();
    std::string xdg = tmp.mkdir("xdg").string();
    std::filesystem::path tree = tmp.mkdir("tree");
    // For the git child process, while the ScopedEnv members set the same two folders for the
    // engine in this process; both sides must see the same global excludes. GIT_CONFIG_NOSYSTEM
    // keeps the machine's system-wide git settings out of the answer.
    std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + xdg, "GIT_CONFIG_NOSYSTEM=1"};
    ScopedEnv homeEnv{"HOME", home}, xdgEnv{"XDG_CONFIG_HOME", xdg};
};

TEST_F(GitOracle, KeptFilesEqualGitsUntrackedFiles) {
    // One repository for every round: only the work tree and the excludes
    // files change between rounds, and git needs no index to list them.
    size_t kept = 0, dropped = 0;
    for (int round = 0; round < 100; ++round) {
        const std::vector<std::string> dirs = makeRound();
        test::ProgramResult listed = git({"ls-files", "-co", "--exclude-standard", "-z"}, tree.string());
        ASSERT_EQ(listed.status, 0) << listed.err;
        std::vector<std::string> expected = splitNul(listed.out);

        // The walks use relative paths and start at ".", so the process must stand where git did
        // its listing.
        ScopedCwd in(tree);
        IoLayer io;
        std::vector<std::string_view> roots = {"."};
        // git has no rule about hidden names and lists the .gitignore files themselves when no
        // rule drops them, so the engine must not hide dot names here.
        Result<IgnoreSet> set = buildIgnoreSet(io, IgnoreOptions{.show_hidden = true}, roots);
        ASSERT_TRUE(set.has_value());
        // This walk has to come first. It only reads the set, while walkWithSet loads directories
        // into it, and walkWithChain builds no matcher for a directory that the set already names
        // as loaded.
        ASSERT_EQ(test::walkWithChain(*set), expected) << "round " << round << "\n" << describe(dirs);
        ASSERT_EQ(test::walkWithSet(*set), expected) << "round " << round << "\n" << describe(dirs);

        size_t files = 0;
        for (auto it = std::filesystem::recursive_directory_iterator(tree); it != decltype(it)(); ++it) {
            if (it->path().filename() == ".git") {
                // The files inside .git are not part of the work tree and would be counted as
                // dropped.
                it.disable_recursion_pending();
            } else {
                files += it->is_regular_file();
            }
        }
        kept += expected.size();
        // Nothing is in the index, so git lists only files that exist in the tree, and the
        // subtraction cannot go below zero.
        dropped += files - expected.size();
    }
    // The generated rules do decide: both outcomes are common.
    EXPECT_GT(kept, 300u);
    // Without these two bounds the test could pass on trees where the rules drop nothing or
    // everything.
    EXPECT_GT(dropped, 300u);
}

// git's list as prask reads it: no name that begins with '.' below the root,
// no folder of a built-in skipped name below it.
std::vector<std::string> readableByPrask(const std::vector<std::string>& listed, std::string_view root) {
    std::vector<std::string> kept;
    for (const std::string& path : listed) {
        std::string_view below = path;
        // Every listed path must begin with root and a slash. With root "src", "src/lib/e.c"
        // becomes "lib/e.c", so the names of the root itself are not judged: a root that is asked
        // for by name is read whatever it is called.
        if (!root.empty()) below.remove_prefix(root.size() + 1);
        bool read = true;
        for (size_t start = 0; start <= below.size();) {
            const size_t slash = below.find('/', start);
            // For the last name slash is npos, and substr cuts the overlong count to what is left.
            const std::string_view name = below.substr(start, slash - start);
            // The dot test covers folders and the file name alike, but the skip list is asked only
            // about names followed by a slash. A plain file that shares its name with a skipped
            // folder stays in the list.
            read = read && !name.starts_with('.') && (slash == std::string_view::npos || !isDefaultSkipDir(name));
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
        if (read) kept.push_back(path);
    }
    return kept;
}

// The files the verb's loads read from `roots`: parallel, or on this thread.
std::vector<std::string> loadedFiles(std::span<const std::string_view> roots, bool parallel) {
    IoLayer io;
    std::optional<Corpus> corpus;
    if (parallel) {
        corpus = loadCorpusParallel(io, roots, std::pmr::new_delete_resource(), true);
    } else if (Result<Corpus> loaded = loadCorpusSequential(io, roots, std::pmr::new_delete_resource())) {
        corpus = std::move(*loaded);
    }
    // A path that git never lists here, so a failed load shows up as a mismatch even when the
    // expected list is empty.
    if (!corpus) return {"(the load failed)"};
    // Copied into strings of their own, since the corpus ends with this function.
    std::vector<std::string> paths(corpus->paths.begin(), corpus->paths.end());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Hit callback for abiSearch; `user` must point to a vector of strings. The path is taken by its
// length, and a leading "./" is removed because git's lists do not have one.
int collectPath(void* user, const Hit* hit) {
    std::string path(reinterpret_cast<const char*>(hit->path), hit->path_len);
    if (path.starts_with("./")) path.erase(0, 2);
    static_cast<std::vector<std::string>*>(user)->push_back(path);
    return 0;
}

// The files a library handle over `root` searches: every one holds a line.
std::vector<std::string> librarysFiles(std::string_view root, const std::filesystem::path& state) {
    // Emptied before each call, so that nothing kept from an earlier round or root can answer for
    // the present tree.
    std::filesystem::remove_all(state);
    ScopedEnv stateEnv("ZODE_DIR", state.string());
    // abiOpen takes C strings, and a string_view need not end in a NUL. The copy provides one and
    // outlives the handle.
    const std::string spelled(root);
    const char* roots[] = {spelled.c_str()};
    EngineHandle* handle = nullptr;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so cannot be
    // used in a function that returns one.
    EXPECT_EQ(abiOpen(roots, 1, &handle), PRASK_OK);
    std::vector<std::string> paths;
    SearchOptions options{sizeof options, 0, 0, 0, 0};
    // Each generated file other than the rule files holds the single line "x", so a file that is
    // searched gives its path once, and a file read twice would show as a duplicate in the
    // comparison.
    EXPECT_GE(abiSearch(handle, "x", 1, &options, collectPath, &paths), 0);
    abiClose(handle);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// From every sub-folder root, both ways: the run in the folder over "." and
// the run at the top over the folder. A parent's rules apply with their own
// base, and a root they leave out holds only what git tracks there: nothing,
// in these trees of untracked files.
TEST_F(GitOracle, EveryWalkEqualsGitFromEverySubFolderRoot) {
    size_t compared = 0, kept = 0;
    const std::filesystem::path state = tmp.path() / "state";
    for (int round = 0; round < 40; ++round) {
        const std::vector<std::string> dirs = makeRound();
        for (const std::string& dir : dirs) {
            // The top was compared in the test above; here only real sub-folders serve as roots.
            if (dir.empty()) continue;
            const std::filesystem::path folder = tree / dir;
            test::ProgramResult inFolder = git({"ls-files", "-co", "--exclude-standard", "-z"}, folder.string());
            // Limited to the folder by the pathspec. These paths keep the folder in front, such as
            // "a/b/c.txt" for the root "a", while the listing made in the folder gives "b/c.txt".
            test::ProgramResult atTop = git({"ls-files", "-co", "--exclude-standard", "-z", "--", dir}, tree.string());
            ASSERT_EQ(inFolder.status, 0) << inFolder.err;
            ASSERT_EQ(atTop.status, 0) << atTop.err;
            const std::vector<std::string> fromFolder = readableByPrask(splitNul(inFolder.out), {});
            // dir is passed as the root so that its own names are left out of the check for hidden
            // and skipped names.
            const std::vector<std::string> fromTop = readableByPrask(splitNul(atTop.out), dir);
            const std::string where = "round " + std::to_string(round) + " root " + dir + "\n" + describe(dirs);
            {
                ScopedCwd in(folder);
                const std::vector<std::string_view> roots = {"."};
                ASSERT_EQ(loadedFiles(roots, true), fromFolder) << where;
                ASSERT_EQ(loadedFiles(roots, false), fromFolder) << where;
                // The library runs in a third of the rounds from inside the folder (0, 3, 6 and so
                // on) and in another third from the top (1, 4, 7 and so on).
                if (round % 3 == 0) {
                    ASSERT_EQ(librarysFiles(".", state), fromFolder) << where;
                }
            }
            {
                ScopedCwd in(tree);
                const std::vector<std::string_view> roots = {dir};
                ASSERT_EQ(loadedFiles(roots, true), fromTop) << where;
                ASSERT_EQ(loadedFiles(roots, false), fromTop) << where;
                if (round % 3 == 1) {
                    ASSERT_EQ(librarysFiles(dir, state), fromTop) << where;
                }
            }
            ++compared;
            kept += fromFolder.size();
        }
    }
    // Over 40 rounds this asks for more than two and a half sub-folder roots a round on average.
    EXPECT_GT(compared, 100u);
    EXPECT_GT(kept, 100u);
}

// Rule lines of the corners: git's named classes, escapes, classes that do
// not close, and anchored or wildcard paths that the excludes files hold.
const std::vector<std::string_view> kCornerLines = {
    "[[:alpha:]]1",  "[[:digit:]]",   "[![:alpha:]]*.c", "[[:upper:]]*",  "[[:lower:]][[:digit:]]", "[[:punct:]].c",
    "[[:alnum:]].txt", "[[:xdigit:]]1", "[^[:lower:]]",  "[[:space:]]*", "\\a.c",                "[a\\-c].c",
    "\\*.c",         "d\\.log",       "\\!keep.log",    "\\#x",          "b\\/",                  "[[:foo:]]1",
    "[a",            "x[[:alpha:]",   "**/[[:alpha:]]1/", "*/x1",        "*/e.c",                 "[]-a].c",
    "\\e\\.\\c",     "[[:alpha:]-c].c", "!*/x1",        "*/*",           "!a.c",                  "x1/",
};
const std::vector<std::string_view> kNestDirNames = {"a", "b", "src", "x1", "A", "c"};
// Chosen to meet the corner lines: "-.c" for "[a\-c].c", "#x" for "\#x", "!keep.log" for
// "\!keep.log", "1" for "[[:digit:]]", and "B" for "[[:upper:]]*".
const std::vector<std::string_view> kNestFileNames = {"a.c", "b.c", "c.c", "-.c", "e.c", "x1", "a1", "B",
                                                      "1",   "A.txt", "d.log", "keep.log", "#x", "!keep.log", "x"};

// Builds whole repositories under nest/outer, sometimes with a second one inside, and adds tracked
// files and a core.excludesFile to the rule sources. It takes the random draws, the environment
// and git() from GitOracle. makeRepositories sets `inner`, which describe() and later steps read,
// so it has to run first in a round.
class GitRepositories : public GitOracle {
protected:
    std::string cornerText(size_t maxLines) {
        // One text in four begins with a UTF-8 byte order mark, which must not become part of the
        // first rule.
        std::string text = below(100) < 25 ? "\xEF\xBB\xBF" : "";
        for (size_t n = 1 + below(maxLines); n > 0; --n) {
            text += std::string(below(100) < 45 ? pick(kCornerLines) : pick(kRuleLines)) + "\n";
        }
        return text;
    }

    // A failed ASSERT leaves only this helper, and the caller carries on. The test therefore looks
    // at HasFailure at the end of each round.
    void run(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
        test::ProgramResult result = git(args, cwd.string());
        ASSERT_EQ(result.status, 0) << result.err;
    }

    // A fresh repository under nest/outer: folders, files, ignore files, a
    // nested repository sometimes, excludes files and tracked files. Returns
    // the folders ("" the top).
    std::vector<std::string> makeRepositories() {
        // Unlike makeRound, this deletes the repositories too, so no index or config setting
        // passes from one round to the next.
        std::filesystem::remove_all(nest);
        std::filesystem::remove_all(tmp.path() / "xdg/git");
        std::filesystem::create_directories(outer);
        std::vector<std::string> dirs = {""};
        for (size_t n = 2 + below(6); n > 0; --n) {
            std::string parent = pick(dirs);
            if (std::count(parent.begin(), parent.end(), '/') >= 2) continue;
            std::string dir = test::childPath(parent, std::string(pick(kNestDirNames)));
            if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
        }
        std::vector<std::string> files;
        for (const std::string& dir : dirs) std::filesystem::create_directories(outer / dir);
        for (const std::string& dir : dirs) {
            for (size_t n = 1 + below(4); n > 0; --n) {
                std::string file = test::childPath(dir, std::string(pick(kNestFileNames)));
                if (std::filesystem::is_directory(outer / file)) continue;
                write(outer / file, "x\n");
                // A name can be drawn twice in a folder; it is listed once, so that it gets one
                // chance of being tracked.
                if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
            }
            if (dir.empty() || below(100) < 60) write(outer / dir / ".gitignore", cornerText(5));
        }
        run({"init", "-q", "--template="}, outer);
        inner.clear();
        if (dirs.size() > 1 && below(100) < 60) {
            // Index 0 is the top, which can't be nested in itself. With four folders the draw
            // gives 1 + 0..2, one of the other three.
            inner = dirs[1 + below(dirs.size() - 1)];
            run({"init", "-q", "--template="}, outer / inner);
        }
        // The excludes files lie in nest, beside outer, so they are outside both work trees and
        // never appear in a listing.
        std::vector<std::pair<std::filesystem::path, std::string>> repositories = {{outer, "outer.excl"}};
        if (!inner.empty()) repositories.emplace_back(outer / inner, "inner.excl");
        for (const auto& [top, excludesName] : repositories) {
            if (below(100) < 50) {
                const std::string excludes = (nest / excludesName).string();
                write(excludes, cornerText(4));
                run({"config", "core.excludesFile", excludes}, top);
            }
            if (below(100) < 30) {
                // The empty template left no info folder, and write() does not create one.
                std::filesystem::create_directories(top / ".git/info");
                write(top / ".git/info/exclude", cornerText(3));
            }
        }
        // git reads this file only for a repository without a core.excludesFile, so a round that
        // has both checks that the setting takes its place.
        if (below(100) < 30) tmp.write("xdg/git/ignore", cornerText(3));
        // Tracked files, some of which the rules leave out.
        std::vector<std::string> outerAdds = {"add", "-f", "--"}, innerAdds = {"add", "-f", "--"};
        // Here -f adds files that the rules leave out, and the "--" keeps a file named "-.c" from
        // being read as an option.
        for (const std::string& file : files) {
            if (below(100) >= 35) continue;
            // The slash matters: with inner "a", the file "a.c" belongs to outer, while "a/b/e.c"
            // goes to the inner index as "b/e.c".
            const bool inInner = !inner.empty() && file.starts_with(inner + "/");
            if (inInner) {
                innerAdds.push_back(file.substr(inner.size() + 1));
            } else {
                outerAdds.push_back(file);
            }
        }
        // Three entries are the fixed arguments, so a larger size means that at least one file was
        // drawn.
        if (outerAdds.size() > 3) run(outerAdds, outer);
        if (innerAdds.size() > 3) run(innerAdds, outer / inner);
        return dirs;
    }

    // What git lists from `dir`: its files, and those of each nested
    // repository it shows as a folder, listed from that repository.
    std::vector<std::string> gitFiles(const std::filesystem::path& dir) {
        test::ProgramResult listed = git({"ls-files", "-co", "--exclude-standard", "-z"}, dir.string());
        EXPECT_EQ(listed.status, 0) << listed.err;
        std::vector<std::string> files;
        for (const std::string& entry : splitNul(listed.out)) {
            // git does not look into a nested repository; it shows the whole of it as one entry
            // such as "a/".
            if (!entry.ends_with('/')) {
                files.push_back(entry);
                continue;
            }
            // entry already ends in a slash, so the two parts join without another. The recursive
            // call lists under the nested repository's own rules and index.
            for (const std::string& below : gitFiles(dir / entry)) files.push_back(entry + below);
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    // Hides the base version, which reports on `tree`. It also names the nested repository and the
    // tracked files, since a tracked file is listed even if a rule matches it.
    std::string describe(const std::vector<std::string>& dirs) const {
        std::string text = "nested: " + (inner.empty() ? std::string("none") : inner) + "\n";
        auto add = [&](const std::filesystem::path& file, const std::string& name) {
            std::ifstream in(file, std::ios::binary);
            if (in) text += "--- " + name + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
        };
        add(nest / "outer.excl", "outer core.excludesFile");
        add(nest / "inner.excl", "inner core.excludesFile");
        add(outer / ".git/info/exclude", ".git/info/exclude");
        if (!inner.empty()) add(outer / inner / ".git/info/exclude", inner + "/.git/info/exclude");
        add(tmp.path() / "xdg/git/ignore", "xdg/git/ignore");
        for (const std::string& dir : dirs) add(outer / dir / ".gitignore", test::childPath(dir, ".gitignore"));
        test::ProgramResult tracked = git({"ls-files", "-c"}, outer.string());
        text += "--- tracked\n" + tracked.out;
        if (!inner.empty()) text += "--- tracked in " + inner + "\n" + git({"ls-files", "-c"}, (outer / inner).string()).out;
        return text;
    }

    // Replaces an existing file. The parent folder must already exist, because ofstream does not
    // create it and the failure would go unnoticed.
    static void write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    std::filesystem::path nest = tmp.path() / "nest";
    std::filesystem::path outer = nest / "outer";
    std::string inner;  // the nested repository's folder, "" for none
};

// One prefix in front of every path leaves a sorted list sorted, so the result needs no new sort.
std::vector<std::string> prefixed(const std::string& prefix, std::vector<std::string> paths) {
    for (std::string& path : paths) path = prefix + "/" + path;
    return paths;
}

// Every load, from the top, from each sub-folder (in it, and from the top over
// it) and from outside the repository over its top and over its sub-folders,
// reads what git lists.
TEST_F(GitRepositories, NestedRepositoriesExcludesAndTrackedFilesEqualGit) {
    // PRASK_GIT_NET_SEED and PRASK_GIT_NET_ROUNDS run the net wider by hand.
    if (const char* seed = std::getenv("PRASK_GIT_NET_SEED")) rng.seed(std::stoul(seed));
    const char* roundsText = std::getenv("PRASK_GIT_NET_ROUNDS");
    const int rounds = roundsText != nullptr ? std::stoi(roundsText) : 25;
    size_t compared = 0, kept = 0, trackedIgnored = 0;
    const std::filesystem::path state = tmp.path() / "state";
    for (int round = 0; round < rounds; ++round) {
        const std::vector<std::string> dirs = makeRepositories();
        const std::string where = "round " + std::to_string(round) + "\n" + describe(dirs);
        test::ProgramResult ignoredTracked = git({"ls-files", "-ci", "--exclude-standard"}, outer.string());
        // Adds one for a round with any tracked file that the rules match, not one for each file.
        trackedIgnored += !ignoredTracked.out.empty();
        // Uses EXPECT, so one mismatch does not hide the other loads of the same round; the check
        // at the end of the round then stops the test.
        auto check = [&](const std::filesystem::path& cwd, std::string_view root, const std::vector<std::string>& expected,
                         bool library) {
            ScopedCwd in(cwd);
            const std::vector<std::string_view> roots = {root};
            const std::string at = "from " + cwd.string() + " over " + std::string(root) + ", " + where;
            EXPECT_EQ(loadedFiles(roots, true), expected) << at;
            EXPECT_EQ(loadedFiles(roots, false), expected) << at;
            if (library) {
                EXPECT_EQ(librarysFiles(root, state), expected) << at;
            }
            ++compared;
            kept += expected.size();
        };
        const std::vector<std::string> fromTop = readableByPrask(gitFiles(outer), {});
        check(outer, ".", fromTop, round % 4 == 0);
        // The prefix is added after readableByPrask has filtered the list, so the names that lead
        // to the root are not judged.
        check(nest, "outer", prefixed("outer", fromTop), round % 4 == 1);
        for (const std::string& dir : dirs) {
            if (dir.empty() || below(100) >= 50) continue;
            // git takes the innermost repository around the folder, so a folder inside the nested
            // one is listed by that repository's rules. The runs from above must give the same
            // files, which is why this list is reused with prefixes.
            const std::vector<std::string> inFolder = readableByPrask(gitFiles(outer / dir), {});
            check(outer / dir, ".", inFolder, false);
            check(outer, dir, prefixed(dir, inFolder), false);
            check(nest, "outer/" + dir, prefixed("outer/" + dir, inFolder), false);
        }
        if (HasFailure()) return;
    }
    // A round makes two checks at the top and three for each folder drawn, so an average above
    // four shows that sub-folders take part.
    EXPECT_GT(compared, 4u * static_cast<size_t>(rounds));
    EXPECT_GT(kept, 5u * static_cast<size_t>(rounds));
    EXPECT_GT(trackedIgnored, static_cast<size_t>(rounds) / 5);  // tracked files the rules leave out are common
}

}  // namespace
}  // namespace prask
