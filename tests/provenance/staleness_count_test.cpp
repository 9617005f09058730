#include "provenance/staleness_count.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "support/descriptor_limit.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "system/io_layer.h"

namespace prask {
namespace {

constexpr int64_t kFuture = INT64_MAX;

std::vector<std::string> changedSorted(std::vector<std::string> roots, int64_t build_time_ns) {
    IoLayer io;
    Result<std::vector<std::string>> changed = countChangedSinceShelf(io, roots, build_time_ns);
    EXPECT_TRUE(changed.has_value());
    if (!changed) return {"(error)"};
    std::sort(changed->begin(), changed->end());
    return *changed;
}

void setModified(const std::filesystem::path& path, int64_t ns) {
    const timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000}, {ns / 1'000'000'000, ns % 1'000'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(StalenessCount, RootSpellings) {
    const std::pair<std::string_view, std::string> cases[] = {
        {"", "."},         {".", "."},     {"./", "."},           {"././src", "src"}, {"src/", "src"},
        {"src//lib/", "src/lib"}, {"./src/./lib", "src/lib"}, {"/", "/"}, {"//usr/./lib/", "/usr/lib"},
        {"../", ".."},     {"./../x", "../x"},
    };
    for (const auto& [root, spelled] : cases) EXPECT_EQ(normalizeRootSpelling(root), spelled) << root;
}

// The files the corpus walk would read, whatever the roots' spelling, each once.
TEST(StalenessCount, CountsWhatTheWalkReadsOnce) {
    test::TempDir dir;
    dir.write("top.c", "t");
    dir.write("src/a.c", "a");
    dir.write("src/lib/b.c", "b");
    dir.write("src/lib/b.o", "o");
    dir.write("src/.hidden.c", "h");
    dir.write("src/.ignore", "*.o\n");
    dir.write("src/node_modules/m.js", "m");
    dir.write(".zode/codex.shelf", "s");
    test::ScopedCwd cwd(dir.path());

    const std::vector<std::string> all = {"src/a.c", "src/lib/b.c", "top.c"};
    const std::vector<std::string> src = {"src/a.c", "src/lib/b.c"};
    EXPECT_EQ(changedSorted({"."}, 0), all);
    EXPECT_EQ(changedSorted({"./"}, 0), all);
    EXPECT_EQ(changedSorted({"./src"}, 0), src);
    EXPECT_EQ(changedSorted({"src/"}, 0), src);
    EXPECT_EQ(changedSorted({"src", "src/lib"}, 0), src);
    EXPECT_EQ(changedSorted({"./src/lib//", "src", "."}, 0), all);
    EXPECT_EQ(changedSorted({"missing", "top.c"}, 0), std::vector<std::string>{});
    EXPECT_EQ(changedSorted({}, 0), std::vector<std::string>{});
    EXPECT_EQ(changedSorted({"."}, kFuture), std::vector<std::string>{});
    // A root given as a directory of its own is walked even where an outer
    // root's rules pass over it, as a walk of that root alone would.
    EXPECT_EQ(changedSorted({"src/lib"}, 0), std::vector<std::string>{"src/lib/b.c"});

    // Paths spelled from an absolute root.
    const std::string absolute = std::filesystem::current_path().string() + "/src/lib/";
    EXPECT_EQ(changedSorted({absolute}, 0), std::vector<std::string>{absolute + "b.c"});
}

TEST(StalenessCount, ModificationTimeAtTheBuildTimeCounts) {
    test::TempDir dir;
    // Far enough ahead that the status-change time (now) is earlier.
    const int64_t build = (static_cast<int64_t>(::time(nullptr)) + 3600) * 1'000'000'000 + 500;
    setModified(dir.write("equal.c", "e"), build);
    setModified(dir.write("before.c", "b"), build - 1);
    setModified(dir.write("after.c", "a"), build + 1);
    test::ScopedCwd cwd(dir.path());
    EXPECT_EQ(changedSorted({"."}, build), (std::vector<std::string>{"after.c", "equal.c"}));
}

// Enough directories that the split sets units aside for worker threads.
TEST(StalenessCount, ManyDirectoriesOnWorkers) {
    test::TempDir dir;
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 6; ++j) {
            const std::string path = "d" + std::to_string(i) + "/e" + std::to_string(j) + "/f.c";
            dir.write(path, "x");
            expected.push_back(path);
        }
        dir.write("d" + std::to_string(i) + "/e0/skip.o", "o");
    }
    dir.write(".ignore", "*.o\n");
    std::sort(expected.begin(), expected.end());
    test::ScopedCwd cwd(dir.path());
    EXPECT_EQ(changedSorted({"."}, 0), expected);
    EXPECT_EQ(changedSorted({".", "d1", "./d2/e3"}, 0), expected);
}

// The count run in a child as the unprivileged user 65534 when the suite runs
// as root (as it does here and in CI), whom permissions do not bind. The
// child writes the sorted paths, one a line, to a pipe.
std::string changedAsNobody(const std::vector<std::string>& roots, int64_t build_time_ns) {
    int fds[2];
    if (::pipe(fds) != 0) return "(pipe failed)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(3);
        }
        IoLayer io;
        Result<std::vector<std::string>> changed = countChangedSinceShelf(io, roots, build_time_ns);
        if (!changed) ::_exit(4);
        std::sort(changed->begin(), changed->end());
        std::string out;
        for (const std::string& path : *changed) out += path + "\n";
        for (size_t at = 0; at < out.size();) {
            const ssize_t wrote = ::write(fds[1], out.data() + at, out.size() - at);
            if (wrote <= 0) ::_exit(5);
            at += static_cast<size_t>(wrote);
        }
        ::_exit(0);  // no test teardown in the child
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(got));
    ::close(fds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return "(fork failed)";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(child status " + std::to_string(status) + ")";
    return out;
}

TEST(StalenessCount, UnreadableDirectoryCounts) {
    test::TempDir dir;
    dir.write("open/a.c", "a");
    dir.write("closed/b.c", "b");
    dir.write("unlisted/c.c", "c");
    // The unprivileged child must reach the tree.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir.path() / "closed").c_str(), 0), 0);
    ASSERT_EQ(::chmod((dir.path() / "unlisted").c_str(), 0311), 0);  // searchable, not listable
    test::ScopedCwd cwd(dir.path());
    EXPECT_EQ(changedAsNobody({"."}, kFuture), "closed\nunlisted\n");
    // A root that is there but cannot be read counts too.
    EXPECT_EQ(changedAsNobody({"closed", "open"}, kFuture), "closed\n");
    ASSERT_EQ(::chmod((dir.path() / "closed").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir.path() / "unlisted").c_str(), 0755), 0);
}

// Pending directories are kept by name, not by path: a chain thousands of
// levels deep is counted whole (splitting and walking both go through it).
TEST(StalenessCount, ThousandsOfLevels) {
    constexpr int kLevels = 4000;
    test::TempDir dir;
    std::vector<std::string> expected;
    int at = ::open(dir.str().c_str(), O_RDONLY | O_DIRECTORY);
    std::string path;
    for (int level = 0; level < kLevels; ++level) {
        ASSERT_EQ(::mkdirat(at, "d", 0755), 0);
        int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY);
        ::close(at);
        at = next;
        path += path.empty() ? "d" : "/d";
        if (level % 400 == 399) {
            const std::string name = "f" + std::to_string(level) + ".c";
            int file = ::openat(at, name.c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(file, 0);
            ::close(file);
            expected.push_back(path + "/" + name);
        }
    }
    std::sort(expected.begin(), expected.end());
    {
        test::ScopedCwd cwd(dir.path());
        EXPECT_EQ(changedSorted({"."}, 0), expected);
    }
    // Removed bottom up, by "..": the paths are too long for a removal by path.
    for (int level = kLevels; level > 0; --level) {
        if (level % 400 == 0) ::unlinkat(at, ("f" + std::to_string(level - 1) + ".c").c_str(), 0);
        int up = ::openat(at, "..", O_RDONLY | O_DIRECTORY);
        ::close(at);
        at = up;
        ::unlinkat(at, "d", AT_REMOVEDIR);
    }
    ::close(at);
}

// Running out of file descriptors is no unreadable directory: under any
// limit on open files the count is whole (the probe's list of every file,
// for a shelf built at the epoch) or ends with the error, never the count of
// part of the tree. The tree is wide enough for the count's workers to run.
TEST(StalenessCount, ShortOfDescriptorsCountsWholeOrFails) {
    test::TempDir dir;
    dir.mkdir(".git");
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 12; ++j) {
            const std::string at = "d" + std::to_string(i) + "/e" + std::to_string(j) + "/";
            dir.write(at + "f/x.c", "x");
            dir.write(at + "y.c", "y");
            dir.write(at + "drop.o", "o");
        }
        dir.write("d" + std::to_string(i) + "/.gitignore", "*.o\n");
    }
    const test::ProgramResult full = test::runProbe({"corpus", "changed", "."}, {.cwd = dir.str()});
    ASSERT_EQ(full.status, 0) << full.err;
    ASSERT_EQ(std::count(full.out.begin(), full.out.end(), '\n'), 12 * 12 * 2) << full.out;  // no .o, nothing hidden

    int whole = 0, ended = 0;
    for (int round = 0; round < 3; ++round) {
        for (int spare : {2, 3, 4, 5, 6, 7, 9, 13, 21}) {
            const test::ProgramResult r =
                test::runWithSpareDescriptors(spare, "\"$PROBE\" corpus changed .", {.cwd = dir.str()});
            if (test::shortBeforeOrBesideTheProgram(r)) continue;
            if (r.status == 0) {
                EXPECT_EQ(r.out, full.out) << "spare " << spare;
                ++whole;
            } else {
                EXPECT_TRUE(test::endedShortOfDescriptors(r)) << "spare " << spare << ": " << r.status << "\n" << r.err;
                ++ended;
            }
        }
    }
    EXPECT_GT(whole, 0);
    EXPECT_GT(ended, 0);
}

// The probe's sorted output lines for `corpus VERB ROOT...`, each cut at its
// first tab and without a leading "./" (the change count spells roots
// normalised).
std::vector<std::string> probeFiles(const test::TempDir& dir, const char* verb, const std::vector<std::string>& roots) {
    std::vector<std::string> args{"corpus", verb};
    args.insert(args.end(), roots.begin(), roots.end());
    const test::ProgramResult r = test::runProbe(args, {.env = {"HOME=" + dir.str()}, .cwd = dir.str()});
    EXPECT_EQ(r.status, 0) << verb << "\n" << r.err;
    std::vector<std::string> files;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        line = line.substr(0, line.find('\t'));
        files.push_back(line.starts_with("./") ? line.substr(2) : line);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// At build time 0 every file counts, so the count lists what the corpus
// walks list: the same entry rule (skipped names, every ignore source,
// hidden names) whether the split or a worker met the entry.
TEST(StalenessCount, AtBuildTimeZeroCountsTheCorpusWalksFiles) {
    test::TempDir dir;
    dir.mkdir(".git");
    dir.write(".gitignore", "*.log\n!keep.log\nout/\n/anchored.c\n!.env\n");
    dir.write(".ignore", "*.skipme\n");
    for (const char* file : {"a.c", "keep.log", "drop.log", "anchored.c", "a.tmp", ".env", ".hidden.c", "out/o.c",
                             ".hid/h.c", "node_modules/m.js", "lib/dist", "lib/build/b.c", "sub/anchored.c",
                             "sub/a.tmp", "sub/special.tmp", "sub/deep/d.log", "sub/deep/e.log", "nested/n.log",
                             "nested/x.skipme", "nested/inner/i.log"}) {
        dir.write(file, "x\n");
    }
    dir.write("sub/.ignore", "*.tmp\n");
    dir.write("sub/.rgignore", "!special.tmp\n");
    dir.write("sub/deep/.gitignore", "!d.log\n");
    dir.mkdir("nested/.git");
    // Enough directories that the count hands most of the tree to workers.
    for (int i = 0; i < 150; ++i) dir.write("fill/f" + std::to_string(i) + "/f.c", "x\n");
    std::filesystem::create_symlink("a.c", dir.path() / "link.c");

    std::vector<std::string> kept{".env",  "a.c",     "a.tmp", "keep.log", "lib/dist", "nested/inner/i.log",
                                  "nested/n.log", "sub/anchored.c", "sub/deep/d.log", "sub/special.tmp"};
    for (int i = 0; i < 150; ++i) kept.push_back("fill/f" + std::to_string(i) + "/f.c");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(probeFiles(dir, "walk", {"."}), kept);

    const std::vector<std::string> rootLists[] = {{"."}, {"sub"}, {"./sub/"}, {"nested"}, {"lib", "sub/deep"}, {"fill"}};
    for (const std::vector<std::string>& roots : rootLists) {
        const std::vector<std::string> walked = probeFiles(dir, "walk", roots);
        EXPECT_EQ(probeFiles(dir, "changed", roots), walked) << ::testing::PrintToString(roots);
        EXPECT_EQ(probeFiles(dir, "load", roots), walked) << ::testing::PrintToString(roots);
    }
}

}  // namespace
}  // namespace prask
