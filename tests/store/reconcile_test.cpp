// Reconcile through the probe's "store reconcile" face: between commands
// the tree is edited, and every reconcile must leave the index serving
// exactly what grep -rn finds on disk at that moment; an unchanged tree is
// not read again; a changed generation reopens the store; an unreadable
// directory leaves the index as it was. Then the re-read of single files.
#include "store/reconcile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "store/state/file_reread.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "system/io_layer.h"

namespace prask::store {
namespace {

namespace fs = std::filesystem;
using test::ProgramOptions;
using test::ProgramResult;
using test::runProbe;
using test::runProgram;
using test::TempDir;
using Lines = std::vector<std::string>;

Lines splitLines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Tree {
    TempDir dir;
    std::string root = fs::canonical(dir.path()).string();
    void write(const std::string& path, const std::string& text) const { dir.write(path, text); }
};

// The blocks of one scripted probe run: what each "reconcile" said, and for
// each check the index's lines beside grep's, both sorted.
struct Step {
    std::string reconcile;  // "complete walked N reread R removed D"
    Lines diagnostics;
    Lines index;
    Lines grep;
};

constexpr const char* kPattern = "needle";

// One probe run over `roots`: every step runs its shell command, reconciles,
// then prints the index's lines holding the pattern and grep -rn's lines over
// the roots (or "." without one).
std::vector<Step> runSteps(const Tree& tree, const Lines& roots, const Lines& commands, const Lines& env = {},
                           const std::string& grepRoots = ".") {
    std::string script;
    for (const std::string& command : commands) {
        if (!command.empty()) script += "sh " + command + "\n";
        script += "reconcile\nsh echo @index\ngrep " + std::string(kPattern) + "\nsh echo @grep; grep -rn " +
                  kPattern + " " + grepRoots + "; echo @end\n";
    }
    Lines args{"store", "reconcile"};
    args.insert(args.end(), roots.begin(), roots.end());
    ProgramResult r = runProbe(args, {.env = env, .cwd = tree.root, .input = script});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Step> steps;
    Lines* into = nullptr;
    for (const std::string& line : splitLines(r.out)) {
        if (line.starts_with("complete") || line.starts_with("incomplete")) {
            steps.push_back({line, {}, {}, {}});
            into = nullptr;
        } else if (line.starts_with("diag: ")) {
            steps.back().diagnostics.push_back(line.substr(6));
        } else if (line == "@index") {
            into = &steps.back().index;
        } else if (line == "@grep") {
            into = &steps.back().grep;
        } else if (line == "@end") {
            into = nullptr;
        } else if (into != nullptr) {
            into->push_back(line);
        } else {
            ADD_FAILURE() << "unexpected line: " << line;
        }
    }
    for (Step& step : steps) {
        std::sort(step.index.begin(), step.index.end());
        std::sort(step.grep.begin(), step.grep.end());
    }
    EXPECT_EQ(steps.size(), commands.size());
    return steps;
}

// Files stamped this long ago are settled: a reconcile reads them again only
// when something about them changed.
void letTimesSettle() { ::usleep(static_cast<useconds_t>(kClockMargin / 1000 * 3)); }

void writeEditTree(const Tree& tree) {
    tree.write("src/a.c", "int needle;\nint other;\n");
    tree.write("src/b.c", "needle b\n");
    tree.write("docs/n.txt", "a needle in docs\n");
    tree.write("d1/f.c", "needle one\n");
    tree.write("d2/f.c", "needle two\n");
    tree.write("keep/k.c", "needle kept\n");
    // The two files a directory swap exchanges: the same size and times.
    ASSERT_EQ(std::system(("touch -d '2020-01-01 00:00:00' " + tree.root + "/d1/f.c " + tree.root + "/d2/f.c").c_str()),
              0);
    letTimesSettle();
}

TEST(Reconcile, EverySearchSeesTheTreeAsGrepDoes) {
    Tree tree;
    writeEditTree(tree);
    const Lines commands{
        "",
        "printf 'int needle;\\nint needle2;\\n' > src/a.c",  // edited
        "printf 'needle x\\n' > src/b.c",                    // edited at the same size
        "printf 'needle new\\n' > src/new.c",                // created
        "rm docs/n.txt",                                      // deleted
        "mv src/new.c src/renamed.c",                         // renamed
        ": > src/b.c",                                        // emptied
        "mv d1 tmp && mv d2 d1 && mv tmp d2",                 // two directories swapped: old times, same sizes
        "printf 'needle back\\n' > docs/n.txt",               // deleted, then created again
        "rm -r d2",
        "",
    };
    for (const Lines& roots : {Lines{"."}, Lines{}}) {
        Tree fresh;
        writeEditTree(fresh);
        const std::vector<Step> steps = runSteps(fresh, roots, commands, {}, roots.empty() ? "." : ".");
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_TRUE(steps[i].reconcile.starts_with("complete")) << i << ": " << steps[i].reconcile;
            Lines grep = steps[i].grep;
            // grep names files below "." with "./"; without a root the index does not.
            if (roots.empty()) {
                for (std::string& line : grep) line = line.substr(2);
            }
            EXPECT_EQ(steps[i].index, grep) << "step " << i << ": " << commands[i];
        }
    }
    // The swapped files show their new contents although their times are old.
    const std::vector<Step> swap = runSteps(tree, {"."}, {"", "mv d1 tmp && mv d2 d1 && mv tmp d2"});
    ASSERT_EQ(swap.size(), 2u);
    EXPECT_NE(std::find(swap[1].index.begin(), swap[1].index.end(), "./d1/f.c:1:needle two"), swap[1].index.end());
}

TEST(Reconcile, AnUnchangedTreeIsNotReadAgain) {
    Tree tree;
    tree.write("src/a.c", "needle\n");
    tree.write("src/lib/b.c", "b\n");
    tree.write("top.c", "top\n");
    tree.write("empty.c", "");
    tree.write("mark.c", "\xFF\xFE");
    letTimesSettle();
    const std::regex trace(R"(reconcileFull: walk [0-9]+\.[0-9] ms \(([0-9]+) files\) \xC2\xB7 reread [0-9]+\.[0-9] ms)");
    const struct {
        Lines roots;
        size_t files;
    } cases[] = {{{}, 5}, {{"."}, 5}, {{"./src"}, 2}, {{tree.root}, 5}, {{tree.root + "/src"}, 2}, {{"src", "."}, 5}};
    for (const auto& c : cases) {
        const std::vector<Step> steps = runSteps(tree, c.roots, {"", "", ""}, {"ZODE_TRACE=reconcile"});
        ASSERT_EQ(steps.size(), 3u);
        // The empty file and the lone byte-order mark are read once, at the
        // first reconcile (the store left them out), and never again.
        const std::string walked = " walked " + std::to_string(c.files);
        const size_t unserved = c.files == 5 ? 2 : 0;
        EXPECT_EQ(steps[0].reconcile, "complete" + walked + " reread " + std::to_string(unserved) + " removed 0")
            << ::testing::PrintToString(c.roots);
        for (size_t i = 1; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].reconcile, "complete" + walked + " reread 0 removed 0") << ::testing::PrintToString(c.roots);
        }
        for (const Step& step : steps) {
            ASSERT_EQ(step.diagnostics.size(), 1u);
            std::smatch match;
            ASSERT_TRUE(std::regex_match(step.diagnostics[0], match, trace)) << step.diagnostics[0];
            EXPECT_EQ(match[1], std::to_string(c.files));
        }
    }
}

TEST(Reconcile, AChangedGenerationReopensTheStore) {
    Tree tree;
    tree.write(".zode/pair.gen", "g1\n");
    tree.write("a.c", "needle\n");
    letTimesSettle();
    // Each edit settles before the reconcile, so only a file new to the
    // index is read: c.c is new to the old state, but read by the store the
    // new generation opened.
    const std::vector<Step> steps =
        runSteps(tree, {}, {"printf 'needle b\\n' > b.c && sleep 0.2", "printf 'needle c\\n' > c.c && sleep 0.2",
                            "printf 'needle d\\n' > d.c && echo g2 > .zode/pair.gen && sleep 0.2"});
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].reconcile, "complete walked 2 reread 1 removed 0");
    EXPECT_EQ(steps[1].reconcile, "complete walked 3 reread 1 removed 0");
    EXPECT_EQ(steps[2].reconcile, "complete walked 4 reread 0 removed 0");
    EXPECT_EQ(steps[2].index, (Lines{"a.c:1:needle", "b.c:1:needle b", "c.c:1:needle c", "d.c:1:needle d"}));
}

TEST(Reconcile, RecordsOfPathsThatAreGoneAreDropped) {
    Tree tree;
    tree.write("a.c", "needle\n");
    letTimesSettle();
    // A file that came and went leaves nothing behind; a served file that
    // went is hidden, and read again when it comes back.
    const std::vector<Step> steps =
        runSteps(tree, {}, {"printf 'needle\\n' > b.c", "rm b.c", "rm a.c", "printf 'needle again\\n' > a.c"});
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].reconcile, "complete walked 2 reread 1 removed 0");
    EXPECT_EQ(steps[1].reconcile, "complete walked 1 reread 0 removed 1");
    EXPECT_EQ(steps[2].reconcile, "complete walked 0 reread 0 removed 1");
    EXPECT_EQ(steps[3].reconcile, "complete walked 1 reread 1 removed 0");
    EXPECT_EQ(steps[3].index, Lines{"a.c:1:needle again"});
}

TEST(Reconcile, SpecialFilesAndLongPathsNeitherHangNorRefuse) {
    Tree tree;
    tree.write("a.c", "needle\n");
    tree.write("z.c", "needle z\n");
    // A directory path past the system's path limit is walked (its file
    // cannot be opened by that path, so it is not served, as the store did
    // not serve it); a file swapped for a FIFO or a link to an endless
    // device is hidden.
    int dir = ::open(tree.root.c_str(), O_RDONLY | O_DIRECTORY);
    const std::string name(200, 'd');
    for (int level = 0; level < 24; ++level) {
        ASSERT_EQ(::mkdirat(dir, name.c_str(), 0755), 0);
        const int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(dir);
        dir = next;
    }
    const int file = ::openat(dir, "f.c", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(file, "needle\n", 7), 7);
    ::close(file);
    ::close(dir);
    letTimesSettle();
    const std::vector<Step> steps = runSteps(tree, {}, {"", "rm a.c && mkfifo a.c", "rm z.c && ln -s /dev/zero z.c"});
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].reconcile, "complete walked 3 reread 1 removed 0");
    EXPECT_EQ(steps[0].index, (Lines{"a.c:1:needle", "z.c:1:needle z"}));
    EXPECT_EQ(steps[1].reconcile, "complete walked 2 reread 0 removed 1");
    EXPECT_EQ(steps[1].index, Lines{"z.c:1:needle z"});
    EXPECT_EQ(steps[2].reconcile, "complete walked 1 reread 0 removed 1");
    EXPECT_EQ(steps[2].index, Lines{});
}

TEST(Reconcile, AnUnreadableDirectoryLeavesTheIndexAsItWas) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    Tree tree;
    tree.write("a.c", "needle a\n");
    tree.write("locked/b.c", "needle b\n");
    fs::permissions(tree.dir.path(), fs::perms(0777));
    ASSERT_EQ(::chown((tree.dir.path() / "locked").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((tree.dir.path() / "locked/b.c").c_str(), 65534, 65534), 0);
    letTimesSettle();
    const std::string script =
        "sh chmod 000 locked && rm a.c\nreconcile\nfiles\nsh chmod 755 locked\nreconcile\nfiles\n";
    ProgramResult r = runProgram("/usr/bin/setpriv",
                                 {"--reuid=65534", "--regid=65534", "--clear-groups", PRASK_PROBE, "store",
                                  "reconcile", "."},
                                 {.cwd = tree.root, .input = script});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "incomplete walked 0 reread 0 removed 0\n"
              "diag: prask: ./locked: Permission denied (os error 13)\n"
              "./a.c\t9\n./locked/b.c\t9\n"
              "complete walked 1 reread 0 removed 1\n"
              "./locked/b.c\t9\n");
}

TEST(Reconcile, TraceLineAndDeadline) {
    EXPECT_EQ(reconcileTraceLine(12.34, 4021, 0.42), "reconcileFull: walk 12.3 ms (4021 files) \xC2\xB7 reread 0.4 ms\n");
    EXPECT_EQ(reconcileTraceLine(0, 0, 1234.56), "reconcileFull: walk 0.0 ms (0 files) \xC2\xB7 reread 1234.6 ms\n");

    // A budget that is over before the first file is looked at: nothing is
    // read or hidden, and the reference time stays for the next call.
    TempDir dir;
    dir.write("a.c", "needle\n");
    test::ScopedCwd cwd(dir.path());
    auto opened = openStore({});
    ASSERT_TRUE(opened.has_value());
    EngineState& state = **opened;
    dir.write("b.c", "new\n");
    ::unlink("a.c");
    const WallNanos reference = state.reference_time;
    state.query_budget = 1;
    auto outcome = reconcileIndex(state);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->complete);
    EXPECT_TRUE(outcome->timed_out);
    EXPECT_EQ(outcome->reread, 0u);
    EXPECT_EQ(outcome->removed, 0u);
    EXPECT_TRUE(state.file_records.empty());
    EXPECT_EQ(state.reference_time, reference);
    state.query_budget = 0;
    outcome = reconcileIndex(state);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->complete);
    EXPECT_EQ(outcome->reread, 1u);
    EXPECT_EQ(outcome->removed, 1u);
    EXPECT_GT(state.reference_time, reference);
}

// The deadline is read on the clock of the state's I/O layer (the handle's),
// not on one of the reconcile's own: a stopped clock never reaches a budget of
// 1 ns, and one that leaps a thousand seconds a reading passes any budget.
TEST(Reconcile, ReadsTheClockOfTheStatesIoLayer) {
    struct SteppedClock : IoLayer {
        explicit SteppedClock(int64_t step) : step(step) {}
        int64_t monotonicNs() override { return now += step; }
        int64_t now = 0;
        int64_t step;
    };
    TempDir dir;
    dir.write("a.c", "needle\n");
    test::ScopedCwd cwd(dir.path());
    auto opened = openStore({});
    ASSERT_TRUE(opened.has_value());
    EngineState& state = **opened;
    dir.write("b.c", "new\n");

    SteppedClock leaping(1'000'000'000'000);
    state.io = &leaping;
    state.query_budget = 1'000'000'000;
    auto outcome = reconcileIndex(state);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->timed_out);
    EXPECT_GT(leaping.now, 0);

    SteppedClock stopped(0);
    state.io = &stopped;
    state.query_budget = 1;
    outcome = reconcileIndex(state);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->timed_out);
    EXPECT_TRUE(outcome->complete);
    EXPECT_GE(outcome->reread, 1u);  // b.c; a.c too while its times are within the margin
}

std::string reread(const fs::path& path) {
    const FileRecord record = rereadFile(RootedOpener({}), path.string(), {});
    return record.removed ? (record.removal == Removal::Empty ? "<empty>" : "<unreadable>") : record.content;
}

TEST(Reconcile, RereadHandlesMarksAndRefusesSpecialFiles) {
    TempDir dir;
    const struct {
        std::string bytes;
        std::string searched;
    } cases[] = {
        {"plain", "plain"},
        {"", "<empty>"},
        {"x", "x"},
        {"\xFF\xFE", "<empty>"},
        {"\xEF\xBB\xBF", "<empty>"},
        {"\xEF\xBB\xBFx", "x"},
        {std::string("\xFE\xFF\x00\x41", 4), "A"},
        {std::string("\xFF\xFE\x41\x00", 4), "A"},
        {"\xEF\xBB", "\xEF\xBB"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reread(dir.write("f", c.bytes)), c.searched) << ::testing::PrintToString(c.bytes);
    }
    const FileRecord withNul = rereadFile(RootedOpener({}), dir.write("nul", std::string("ab\0c", 4)).string(), {});
    EXPECT_EQ(withNul.firstNul, std::optional<uint64_t>(2));
    // Neither blocks on a FIFO nor reads an endless device.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(reread(dir.path() / "fifo"), "<unreadable>");
    fs::create_symlink("/dev/zero", dir.path() / "zero");
    EXPECT_EQ(reread(dir.path() / "zero"), "<unreadable>");
    EXPECT_EQ(reread(dir.path() / "missing"), "<unreadable>");
}

}  // namespace
}  // namespace prask::store
