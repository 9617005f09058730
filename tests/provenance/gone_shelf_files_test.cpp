// The shelf's gone files told from the change count's listings, against the
// plain reference: lstat of every path.
#include "provenance/gone_shelf_files.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "provenance/staleness_count.h"
#include "support/temp_dir.h"
#include "system/io_layer.h"

namespace prask {
namespace {

constexpr int64_t kFuture = INT64_MAX;

// The count through the walk of `roots`, and the reference's, from the
// working directory, of shelf paths seen through `prefix`.
std::pair<uint64_t, uint64_t> goneBothWays(const std::vector<std::string>& paths,
                                           const std::vector<std::string>& roots, std::string_view prefix = "") {
    IoLayer io;
    const std::vector<std::string_view> stored(paths.begin(), paths.end());
    GoneShelfFiles gone(stored, prefix);
    EXPECT_TRUE(countChangedSinceShelf(io, roots, kFuture, &gone).has_value());
    return {gone.count(), countGoneShelfFiles(stored, prefix)};
}

// Files in every place a walk treats its own way: listed folders, an ignored
// one, a hidden one, a skipped name, outside the roots, through a link, and
// paths spelled unlike the walk's.
TEST(GoneShelfFiles, EveryPlaceAgreesWithLstat) {
    test::TempDir dir;
    dir.mkdir(".git");
    dir.write(".gitignore", "build/\n*.o\n");
    for (const char* file : {"top.c", "src/a.c", "src/lib/b.c", "src/x.o", "build/kept.c", ".hidden/h.c",
                             "other/o.c", "node_modules/m.c", "afile"}) {
        dir.write(file, "x\n");
    }
    std::filesystem::create_symlink("src", dir.path() / "lnk");
    std::filesystem::create_symlink("nowhere", dir.path() / "src/dangling.c");
    const std::string abs = dir.str();

    // Not gone: there, or beyond what lstat can look up.
    const std::vector<std::string> notGone = {
        "top.c", "src/a.c", "src/lib/b.c", "src/x.o", "build/kept.c", ".hidden/h.c", "other/o.c",
        "node_modules/m.c", "lnk/a.c", "./src/a.c", "src//a.c", "src/./lib/b.c", "src/lib", "src/dangling.c",
        abs + "/src/a.c", "src/a.c", "src/" + std::string(300, 'n'), "src/..", "lnk",
    };
    const std::vector<std::string> gone = {
        "gone.c", "src/gone.c", "src/lib/gone.c", "src/gone.o", "build/gone.c", ".hidden/gone.c", "other/gone.c",
        "node_modules/gone.c", "lnk/gone.c", "afile/x.c", "nodir/x.c", "", "src/gone.c", abs + "/src/gone.c",
        "./src/gone.c",
    };
    std::vector<std::string> paths = notGone;
    paths.insert(paths.end(), gone.begin(), gone.end());

    test::ScopedCwd cwd(dir.path());
    const std::vector<std::string> rootLists[] = {
        {"."}, {"src"}, {"src", "other"}, {"./src/", "src/lib"}, {"build"}, {abs + "/src"}, {"missing"}, {},
        {"lnk"}, {"afile"},
    };
    for (const std::vector<std::string>& roots : rootLists) {
        const auto [watched, reference] = goneBothWays(paths, roots);
        EXPECT_EQ(reference, gone.size()) << ::testing::PrintToString(roots);
        EXPECT_EQ(watched, reference) << ::testing::PrintToString(roots);
    }
    // From a folder below the project root, whose paths are seen through "../".
    test::ScopedCwd below(dir.path() / "src");
    const std::vector<std::string> belowRootLists[] = {{".."}, {"../src", "../other"}, {"."}, {"lib", "../build"}};
    for (const std::vector<std::string>& roots : belowRootLists) {
        const auto [watched, reference] = goneBothWays(paths, roots, "../");
        EXPECT_EQ(reference, gone.size()) << ::testing::PrintToString(roots);
        EXPECT_EQ(watched, reference) << ::testing::PrintToString(roots);
    }
}

// A file gone from a folder listed whole counts once per shelf entry.
TEST(GoneShelfFiles, EachShelfEntryCounts) {
    test::TempDir dir;
    dir.write("a.c", "x\n");
    test::ScopedCwd cwd(dir.path());
    const std::vector<std::string> paths = {"b.c", "a.c", "b.c", "b.c", "a.c"};
    EXPECT_EQ(goneBothWays(paths, {"."}), std::make_pair(uint64_t{3}, uint64_t{3}));
}

// Random trees with ignore rules, hidden folders and skipped names, random
// shelf paths of which some were removed, and random roots: the watched
// count equals the reference's.
TEST(GoneShelfFiles, GeneratedTreesAgreeWithLstat) {
    std::mt19937 random(113);
    const std::vector<std::string> parts = {"a", "b", ".h", "build", "node_modules", "c.c", "d.o", "e"};
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    for (int round = 0; round < 40; ++round) {
        test::TempDir dir;
        dir.mkdir(".git");
        dir.write(".gitignore", pick({"*.o\n", "build/\n", "a/e\n", "!d.o\n*.o\n", ""}));
        dir.write("a/.gitignore", pick({"c.c\n", "/b\n", ""}));
        std::vector<std::string> paths;
        for (int i = 0; i < 40; ++i) {
            std::string path;
            const int depth = 1 + static_cast<int>(random() % 4);
            for (int level = 0; level < depth; ++level) path += (level ? "/" : "") + pick(parts);
            path += "/f" + std::to_string(random() % 5) + ".c";
            paths.push_back(path);
        }
        for (const std::string& path : paths) {
            std::error_code error;  // a path through a file that another path made fails
            if (random() % 3 != 0) {
                std::filesystem::create_directories((dir.path() / path).parent_path(), error);
                if (!error) dir.write(path, "x\n");
            }
        }
        for (const std::string& path : paths) {
            if (random() % 4 == 0) std::filesystem::remove(dir.path() / path);
        }
        std::vector<std::string> roots;
        for (int i = 0, n = static_cast<int>(random() % 3); i <= n; ++i) {
            roots.push_back(pick({".", "a", "b", "a/b", "build", ".h"}));
        }
        test::ScopedCwd cwd(dir.path());
        const auto [watched, reference] = goneBothWays(paths, roots);
        EXPECT_EQ(watched, reference) << "round " << round << " roots " << ::testing::PrintToString(roots);
    }
}

// In a folder that can be listed but not searched, lstat cannot tell a file
// is gone: the listing leaves it out, yet it is not counted. Run as the
// unprivileged user 65534 when the suite runs as root, whom permissions do
// not bind; the child's exit status is the watched count.
TEST(GoneShelfFiles, UnsearchableFolderAsLstatSays) {
    test::TempDir dir;
    dir.write("open/a.c", "a");
    dir.write("listonly/b.c", "b");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir.path() / "open").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir.path() / "listonly").c_str(), 0644), 0);
    test::ScopedCwd cwd(dir.path());
    const std::vector<std::string> paths = {"open/a.c", "open/gone.c", "listonly/b.c", "listonly/gone.c"};
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(100);
        }
        IoLayer io;
        const std::vector<std::string_view> stored(paths.begin(), paths.end());
        GoneShelfFiles gone(stored, "");
        const std::vector<std::string> roots = {"."};
        if (!countChangedSinceShelf(io, roots, kFuture, &gone)) ::_exit(101);
        if (countGoneShelfFiles(stored, "") != 1) ::_exit(102);
        ::_exit(static_cast<int>(gone.count()));  // no test teardown in the child
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod((dir.path() / "listonly").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace prask
