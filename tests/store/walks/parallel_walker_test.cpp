// The reconcile's parallel walker: the same file set as the store root walk
// on the trees the store and corpus walks are tested on, whatever the roots'
// spelling and the worker count; its depth limit and glob lists; the worker
// count it reads from the environment; the search action it hands files to.
#include "store/walks/parallel_walker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "corpus/ignore_set.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "system/io_layer.h"

namespace prask::store {
namespace {

namespace fs = std::filesystem;
using test::runProbe;
using test::ScopedCwd;
using test::TempDir;
using Lines = std::vector<std::string>;

Lines sortedLines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct Tree {
    TempDir dir;
    std::string root = fs::canonical(dir.path()).string();
    void write(const std::string& path, const std::string& text = "x\n") const { dir.write(path, text); }
};

// Ignore files at several levels, a nested repository, hidden entries, the
// built-in skipped names, links to files and directories, a FIFO.
void writeWalkTree(const Tree& tree) {
    tree.write(".git/HEAD", "ref: refs/heads/main\n");
    tree.write(".gitignore", "*.log\n/build.txt\ngen/\n!keep.log\n");
    tree.write("build.txt");
    tree.write("a.log");
    tree.write("keep.log");
    tree.write("top.c");
    tree.write(".env");
    tree.write(".hiddendir/h.c");
    tree.write("src/build.txt");
    tree.write("src/a.c");
    tree.write("src/gen/g.c");
    tree.write("src/gen/.gitignore", "!g.c\n");
    tree.write("src/.ignore", "*.tmp\n!.kept\n");
    tree.write("src/.kept");
    tree.write("src/t.tmp");
    tree.write("src/sub/.rgignore", "!u.tmp\n");
    tree.write("src/sub/u.tmp");
    tree.write("src/sub/v.tmp");
    tree.write("src/sub/deep/er/d.c");
    tree.write("src/node_modules/m.js");
    tree.write("src/target/t.rs");
    tree.write("src/vendored/v.c");
    tree.write("src/vendored.c");
    tree.write("third/nested/.git/HEAD", "ref: refs/heads/main\n");
    tree.write("third/nested/.gitignore", "*.c\n");
    tree.write("third/nested/n.c");
    tree.write("third/nested/n.h");
    tree.write("third/nested/x.log");
    tree.write("docs/.gitignore", "*.md\n!readme.md\n");
    tree.write("docs/readme.md");
    tree.write("docs/other.md");
    fs::create_symlink("top.c", tree.dir.path() / "link.c");
    fs::create_directory_symlink("src", tree.dir.path() / "linkdir");
    ASSERT_EQ(::mkfifo((tree.dir.path() / "src/pipe").c_str(), 0600), 0);
}

// The tree's "gen/" leaves out the root src/gen: the walks say so and read
// only what git tracks there, which is nothing.
Lines probeWalk(const std::string& cwd, Lines args, const Lines& env) {
    const bool gen = std::find(args.begin(), args.end(), "src/gen") != args.end();
    args.insert(args.begin(), {"store", "walk"});
    test::ProgramResult r = runProbe(args, {.env = env, .cwd = cwd});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, gen ? "prask: note: git's ignore rules leave out the root src/gen; only the files git tracks "
                           "there are read\n"
                         : "");
    if (gen) {
        EXPECT_EQ(r.out, "");
    }
    return sortedLines(r.out);
}

struct RootGroup {
    const char* name;
    // The tree's root is spelled "@" here: it is known only once the tree is written.
    std::vector<Lines> rootLists;
};

// One ctest entry per group: every root list runs both walks under three
// environments.
const RootGroup kRootGroups[] = {
    {"DotOrNone", {{}, {"."}, {"./"}}},
    {"Src", {{"src"}, {"src/"}, {"./src"}}},
    {"Below", {{"docs/", "third"}, {"src/sub"}, {"third/nested"}, {"src/gen"}}},
    {"Absolute", {{"@"}, {"@/src"}, {"@//src/"}}},
    // Nested and repeated roots: the first root to reach a directory names its files.
    {"Nested", {{"src", "."}, {".", "src"}, {"src/sub", "src"}}},
    {"Repeated", {{"src", "src/"}, {"./src", "@/src"}, {"linkdir", "src"}}},
};

class ParallelWalkerRoots : public testing::TestWithParam<RootGroup> {};

TEST_P(ParallelWalkerRoots, CollectsTheStoreRootWalksFiles) {
    Tree tree;
    writeWalkTree(tree);
    for (Lines roots : GetParam().rootLists) {
        for (std::string& root : roots) {
            if (root.starts_with('@')) root = tree.root + root.substr(1);
        }
        for (const Lines& env : {Lines{"ZODE_WORKERS=1"}, Lines{"ZODE_WORKERS=8"}, Lines{"ZODE_SKIP=sub,vendored"}}) {
            Lines parallel = roots;
            parallel.insert(parallel.begin(), "--reconcile");
            EXPECT_EQ(probeWalk(tree.root, parallel, env), probeWalk(tree.root, roots, env))
                << ::testing::PrintToString(roots) << " " << env[0];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, ParallelWalkerRoots, testing::ValuesIn(kRootGroups),
                         [](const testing::TestParamInfo<RootGroup>& info) { return std::string(info.param.name); });

// What both list, spelled for the root "." and for no root.
TEST(ParallelWalker, ListsTheTreesFiles) {
    Tree tree;
    writeWalkTree(tree);
    const Lines expected{"./docs/readme.md", "./keep.log",       "./src/.kept",          "./src/a.c",
                         "./src/build.txt",  "./src/sub/deep/er/d.c", "./src/sub/u.tmp", "./src/vendored.c",
                         "./src/vendored/v.c", "./third/nested/n.h", "./third/nested/x.log", "./top.c"};
    EXPECT_EQ(probeWalk(tree.root, {"--reconcile", "."}, {}), expected);
}

// The walk in this process, from the tree as working directory.
Lines walkInProcess(const Tree& tree, WalkerOptions options, Lines roots = {}) {
    ScopedCwd cwd(tree.dir.path());
    IoLayer io;
    Result<IgnoreSet> set = buildIgnoreSet(io, options.ignore, std::span<const std::string>(roots));
    EXPECT_TRUE(set.has_value());
    options.ignore_set = &*set;
    std::vector<WalkRoot> walkRoots;
    for (const std::string& root : roots) walkRoots.push_back({root, storeRootName(root, tree.root)});
    ParallelWalk walk = runParallelWalk(options, walkRoots, 3);
    EXPECT_FALSE(walk.incomplete);
    Lines files;
    for (const WalkedFile& file : walk.files) {
        files.emplace_back(file.path);
        EXPECT_TRUE(file.stamp.modified && file.stamp.changed && file.stamp.inode != 0) << file.path;
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A search action that records what it is handed, checking that the name
// opens in the directory handle and the open path from the working directory,
// both as the same file; it sets `stop` on its first file when `stop` is given.
struct RecordingSearch final : WalkSearchAction {
    std::atomic<uint8_t>* stop = nullptr;
    Lines paths;
    int finished = 0;
    void searchFile(const WalkFileAt& file) override {
        paths.emplace_back(file.path);
        struct stat byName {};
        struct stat byPath {};
        EXPECT_EQ(::fstatat(file.dirfd, file.name.data(), &byName, 0), 0) << file.name;
        EXPECT_EQ(::stat(std::string(file.open_path).c_str(), &byPath), 0) << file.open_path;
        EXPECT_EQ(byName.st_ino, byPath.st_ino) << file.open_path;
        EXPECT_TRUE(file.stamp && file.stamp->modified) << file.path;
        if (stop != nullptr) stop->store(1);
    }
    void finishWalk() override { ++finished; }
};

struct SearchWalk {
    std::vector<RecordingSearch> actions;
    bool incomplete = false;
    Lines paths() const {
        Lines all;
        for (const RecordingSearch& action : actions) all.insert(all.end(), action.paths.begin(), action.paths.end());
        std::sort(all.begin(), all.end());
        return all;
    }
};

SearchWalk searchInProcess(const Tree& tree, const Lines& roots, size_t workers, std::atomic<uint8_t>* stop) {
    ScopedCwd cwd(tree.dir.path());
    IoLayer io;
    WalkerOptions options;
    Result<IgnoreSet> set = buildIgnoreSet(io, options.ignore, std::span<const std::string>(roots));
    EXPECT_TRUE(set.has_value());
    options.ignore_set = &*set;
    SearchWalk result;
    result.actions.resize(workers);
    std::vector<WalkSearchAction*> list;
    for (RecordingSearch& action : result.actions) {
        action.stop = stop;
        list.push_back(&action);
    }
    options.search = list;
    options.stop = stop;
    std::vector<WalkRoot> walkRoots;
    for (const std::string& root : roots) walkRoots.push_back({root, storeRootName(root, tree.root)});
    ParallelWalk walk = runParallelWalk(options, walkRoots, 64);  // as many workers as actions
    EXPECT_TRUE(walk.files.empty());
    result.incomplete = walk.incomplete;
    return result;
}

TEST(ParallelWalker, SearchActionGetsEveryFileOnceWithPathsThatOpen) {
    Tree tree;
    writeWalkTree(tree);
    const Lines rootLists[] = {{"."}, {"src/"}, {"src", "src/sub"}, {tree.root + "/src", "third"}};
    for (const Lines& roots : rootLists) {
        for (size_t workers : {1, 8}) {
            SearchWalk walk = searchInProcess(tree, roots, workers, nullptr);
            EXPECT_FALSE(walk.incomplete);
            EXPECT_EQ(walk.paths(), walkInProcess(tree, {}, roots)) << ::testing::PrintToString(roots);
            for (const RecordingSearch& action : walk.actions) EXPECT_EQ(action.finished, 1);
        }
    }
}

// A stop ends the walk: no worker searches another file once it sees it,
// nor hands over what it holds.
TEST(ParallelWalker, SearchActionStopsTheWalk) {
    Tree tree;
    for (int i = 0; i < 200; ++i) tree.write("d" + std::to_string(i % 10) + "/f" + std::to_string(i));
    for (size_t workers : {1, 8}) {
        std::atomic<uint8_t> stop{0};
        SearchWalk walk = searchInProcess(tree, {"."}, workers, &stop);
        const size_t searched = walk.paths().size();
        EXPECT_GE(searched, 1u);
        EXPECT_LE(searched, workers);
        for (const RecordingSearch& action : walk.actions) EXPECT_EQ(action.finished, 0);
    }
}

TEST(ParallelWalker, DepthLimitGlobListsAndHiddenEntries) {
    Tree tree;
    tree.write("a.c");
    tree.write("README.md");
    tree.write(".hidden.rs");
    tree.write(".secret");
    tree.write("ignored.c");
    tree.write(".ignore", "ignored.c\n");
    tree.write("src/b.c");
    tree.write("src/b.h");
    tree.write("src/deep/c.c");
    tree.write("lib/v.c");
    const auto with = [](auto change) {
        WalkerOptions options;
        change(options);
        return options;
    };
    const struct {
        const char* what;
        WalkerOptions options;
        Lines roots;
        Lines files;
    } cases[] = {
        {"defaults", {}, {}, {"README.md", "a.c", "src/b.c", "src/b.h", "src/deep/c.c", "lib/v.c"}},
        {"max_depth 1", with([](WalkerOptions& o) { o.max_depth = 1; }), {}, {"README.md", "a.c"}},
        {"max_depth 2", with([](WalkerOptions& o) { o.max_depth = 2; }), {},
         {"README.md", "a.c", "src/b.c", "src/b.h", "lib/v.c"}},
        {"hidden", with([](WalkerOptions& o) { o.ignore.show_hidden = true; }), {},
         {".hidden.rs", ".ignore", ".secret", "README.md", "a.c", "src/b.c", "src/b.h", "src/deep/c.c",
          "lib/v.c"}},
        // An include glob alone decides, and brings back an ignored file.
        {"include *.c", with([](WalkerOptions& o) { o.filters.include_globs = {"*.c"}; }), {},
         {"a.c", "ignored.c", "src/b.c", "src/deep/c.c", "lib/v.c"}},
        {"include *.c, exclude lib/",
         with([](WalkerOptions& o) {
             o.filters.include_globs = {"*.c"};
             o.filters.exclude_globs = {"lib/"};
         }),
         {},
         {"a.c", "ignored.c", "src/b.c", "src/deep/c.c"}},
        // Globs see the path without the root's "./".
        {"include src/*.c below .", with([](WalkerOptions& o) { o.filters.include_globs = {"src/*.c"}; }), {"."},
         {"./src/b.c"}},
        // A type glob selects a hidden file of its type; an ignored one stays out.
        {"type *.rs", with([](WalkerOptions& o) { o.filters.type_globs = {"*.rs"}; }), {}, {".hidden.rs"}},
        {"any type", with([](WalkerOptions& o) { o.filters.any_type = true; }), {},
         {".hidden.rs", "README.md", "a.c", "src/b.c", "src/b.h", "src/deep/c.c", "lib/v.c"}},
        {"documentation class", with([](WalkerOptions& o) { o.filters.include_classes = 2; }), {}, {"README.md"}},
    };
    for (const auto& c : cases) {
        Lines files = c.files;
        std::sort(files.begin(), files.end());
        EXPECT_EQ(walkInProcess(tree, c.options, c.roots), files) << c.what;
    }
}

TEST(ParallelWalker, DefaultOptionsImposeNothing) {
    const WalkerOptions options;
    EXPECT_FALSE(options.filters.active());
    EXPECT_EQ(options.max_depth, 0u);
    EXPECT_FALSE(options.ignore.show_hidden || options.ignore.skip_all_sources || options.ignore.fold_case);
    EXPECT_TRUE(options.ignore.extra_files.empty());
}

TEST(ParallelWalker, WorkerCountFromTheEnvironment) {
    const struct {
        const char* value;
        std::optional<size_t> processors;
        size_t count;
    } cases[] = {
        {nullptr, 12, 12},   {nullptr, std::nullopt, 6}, {"3", 12, 3},      {"+3", 12, 3},   {"1_0", 12, 10},
        {"0", 12, 1},        {"", 12, 12},               {"x", 12, 12},     {"3x", 12, 12},  {"_3", 12, 12},
        {"3_", 12, 12},      {"1__0", 12, 12},           {" 3", 12, 3},     {"-3", 12, 12},  {"100000", 12, 64},
        {"99999999999999999999999", 12, 12},             {nullptr, 500, 64},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(walkWorkerCount(c.value, c.processors), c.count) << (c.value ? c.value : "(unset)");
    }
}

}  // namespace
}  // namespace prask::store
