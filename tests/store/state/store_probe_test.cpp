// The file table and the store generation end to end, through
// "prask-probe store": the state-file paths and the tree verdict are decided
// once per process, so each scenario runs a process of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/wall_clock.h"
#include "store/state/path_index.h"
#include "support/run_program.h"
#include "support/shard_writer.h"
#include "support/temp_dir.h"

namespace prask::store {
namespace {

using namespace std::string_literals;
using test::ShardEntry;

// 2020-01-01 plus a fraction of a second: old, and not on a whole second.
constexpr timespec kOldTime = {1'577'836'800, 123'456'789};

// A tree with a state directory whose tree.root names it.
class Tree {
public:
    Tree() {
        dir_.mkdir(".zode");
        dir_.write(".zode/tree.root", std::filesystem::canonical(dir_.path()).string() + "\n");
    }
    const test::TempDir& dir() const { return dir_; }
    std::string path(const std::string& relative) const { return (dir_.path() / relative).string(); }

    // Writes a file and dates its modification long before any shard.
    void writeOld(const std::string& relative, const std::string& bytes) const {
        dir_.write(relative, bytes);
        const timespec times[2] = {kOldTime, kOldTime};
        ASSERT_EQ(::utimensat(AT_FDCWD, path(relative).c_str(), times, 0), 0);
    }

    // The shard, built now: after waiting out the file clock's margin, so that
    // the change times of files written before it count as earlier.
    void writeShard(const std::vector<ShardEntry>& entries) const {
        settle();
        writeShardBytes(test::shardBytes(entries, static_cast<int64_t>(readWallClock())));
    }
    void writeShardBytes(const std::string& bytes) const {
        ASSERT_TRUE(test::replaceFile(path(".zode/content.shard"), bytes));
    }

    test::ProgramResult files(const std::vector<std::string>& roots, test::ProgramOptions options = {}) const {
        std::vector<std::string> args = {"store", "files"};
        args.insert(args.end(), roots.begin(), roots.end());
        if (options.cwd.empty()) options.cwd = dir_.str();
        return test::runProbe(args, options);
    }

    static void settle() {
        std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<int64_t>(2 * fileClockMargin())));
    }

private:
    test::TempDir dir_;
};

void expectTable(const test::ProgramResult& result, const std::string& table) {
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, table);
    EXPECT_EQ(result.status, 0);
}

TEST(StoreFiles, DiskCopiesWithMarksUtf16NulsAndEmptyFilesLeftOut) {
    Tree tree;
    tree.dir().write("letter", "a");
    tree.dir().write("lf", "\n");
    tree.dir().write("empty", "");
    tree.dir().write("nul10", "0123456789\0rest\n"s);
    tree.dir().write("bom8", "\xEF\xBB\xBFhi\n");
    tree.dir().write("le16", "\xFF\xFEh\0i\0\x3D\xD8\x00\xDE\n\0"s);
    tree.dir().write("be16", "\xFE\xFF\0h\0i\xD8\x3D\xDE\x00\0\n"s);
    tree.dir().write("le16odd", "\xFF\xFE\x41\x00\x42"s);
    tree.dir().write("le16lone", "\xFF\xFE\x00\xDC"s);
    tree.dir().write("markonly", "\xFF\xFE");
    tree.dir().write("bomonly", "\xEF\xBB\xBF");
    std::string large(70'010, 'x');
    large[70'000] = '\0';
    large[100] = '\n';
    tree.dir().write("nul70000", large);
    expectTable(tree.files({"letter", "lf", "empty", "nul10", "bom8", "le16", "be16", "le16odd", "le16lone", "markonly",
                            "bomonly", "nul70000"}),
                "letter\t1\t1\t-\tdisk\n"
                "lf\t1\t1\t-\tdisk\n"
                "nul10\t16\t0\t10\tdisk\n"
                "bom8\t3\t1\t-\tdisk\n"
                "le16\t7\t1\t-\tdisk\n"
                "be16\t7\t1\t-\tdisk\n"
                "le16odd\t1\t1\t-\tdisk\n"
                "le16lone\t3\t1\t-\tdisk\n"
                "nul70000\t70010\t2\t70000\tdisk\n");
}

const std::vector<ShardEntry> kStored = {{"a.c", "int a;\n"}, {"b.txt", "bee\n"}};

void writeStoredFiles(const Tree& tree) {
    tree.writeOld("a.c", "int a;\n");
    tree.writeOld("b.txt", "bee\n");
}

TEST(StoreFiles, FreshFilesComeFromTheShard) {
    Tree tree;
    writeStoredFiles(tree);
    // Same lengths, other bytes: the table shows whose bytes it holds.
    tree.writeShard({{"a.c", "int\0a;\n"s}, {"b.txt", "bee\n"}});
    expectTable(tree.files({"a.c", "./b.txt"}), "a.c\t7\t0\t3\tshard\n./b.txt\t4\t1\t-\tshard\n");
}

TEST(StoreFiles, TheFirstOfTwoEqualStoredPathsServes) {
    Tree tree;
    writeStoredFiles(tree);
    tree.writeShard({{"b.txt", "bee\n"}, {"a.c", "in\0 a;\n"s}, {"a.c", "int\0a;\n"s}});
    expectTable(tree.files({"a.c"}), "a.c\t7\t0\t2\tshard\n");
}

// The probe's own writer, over files and a directory, gives a shard the
// store accepts.
TEST(StoreFiles, TheProbesWriterMakesAnAcceptedShard) {
    Tree tree;
    tree.writeOld("a.c", "int a;\n");
    tree.writeOld("src/b.c", "int b;\n");
    tree.writeOld("src/lib/c.c", "c\n\n");
    Tree::settle();
    test::ProgramResult written =
        test::runProbe({"store", "write-shard", ".zode/content.shard", "./a.c", "src"}, {.cwd = tree.dir().str()});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_FALSE(std::filesystem::exists(tree.path(".zode/content.shard.tmp")));
    test::ProgramResult result = tree.files({"a.c", "src"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    for (const std::string line : {"a.c\t7\t1\t-\tshard\n", "src/b.c\t7\t1\t-\tshard\n", "src/lib/c.c\t3\t2\t-\tshard\n"}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
    }
}

// Roots that are not regular files are passed over without blocking, and a
// file named twice enters the table once.
TEST(StoreFiles, FifoAndDeviceRootsAndRepeatedFiles) {
    Tree tree;
    tree.dir().write("a.c", "int a;\n");
    ASSERT_EQ(::mkfifo(tree.path("fifo").c_str(), 0600), 0);
    test::ProgramResult result = tree.files({"fifo", "/dev/zero", "a.c", "a.c"});
    EXPECT_EQ(result.out, "a.c\t7\t1\t-\tdisk\n");
    EXPECT_EQ(result.status, 0);
}

// Files read on several threads give the table read on one, byte for byte:
// the walk's order, the same files left out, the same sources.
TEST(StoreFiles, ReaderThreadsKeepTheTable) {
    Tree tree;
    std::vector<ShardEntry> stored;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "d" + std::to_string(i % 7) + "/f" + std::to_string(i);
        std::string bytes;
        switch (i % 6) {
            case 0: bytes = std::string(i, 'x') + "\n"; break;
            case 1: bytes = ""; break;
            case 2: bytes = "\xFF\xFEh\0i\0"s + std::string(i % 5, 'z'); break;
            case 3: bytes = "\xEF\xBB\xBF" + std::to_string(i) + "\n\n"; break;
            case 4: bytes = std::to_string(i) + "\0nul"s; break;
            default: bytes = std::string(70'000 + i, '\n'); break;
        }
        tree.writeOld(name, bytes);
        if (i % 2 == 0) stored.push_back({name, bytes});
    }
    tree.writeShard(stored);
    const test::ProgramResult one = tree.files({"--readers", "1", "."});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("\tshard\n"), std::string::npos);
    EXPECT_NE(one.out.find("\tdisk\n"), std::string::npos);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 250);  // the 50 empty files left out
    for (const std::string readers : {"2", "5", "16", "0"}) {
        EXPECT_EQ(tree.files({"--readers", readers, "."}).out, one.out) << readers << " readers";
    }
}

// Each damaged shard is ignored silently: every file comes from disk.
TEST(StoreFiles, ABrokenShardIsIgnored) {
    const int64_t future = static_cast<int64_t>(readWallClock()) + 3'600'000'000'000;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string valid = test::shardBytes(kStored, 1'600'000'000'000'000'000);
    const std::string nZero = test::shardBytes(std::vector<ShardEntry>{}, 1'600'000'000'000'000'000);
    std::string crafted = "FRIMSHD2";  // 81 bytes whose size sum wraps in 64 bits
    crafted.resize(81, '\0');
    crafted[16] = 1;
    crafted[20] = 2;
    for (int i = 24; i < 32; ++i) crafted[i] = '\xFF';
    for (int i = 40; i < 48; ++i) crafted[i] = '\xFF';
    crafted[48] = 'a';
    for (const Case& c : {Case{"one byte more", valid + "x"}, Case{"one byte less", valid.substr(0, valid.size() - 1)},
                          Case{"N = 0", nZero}, Case{"built in the future", test::shardBytes(kStored, future)},
                          Case{"size sum wraps", crafted}, Case{"empty", ""}}) {
        Tree tree;
        writeStoredFiles(tree);
        tree.writeShardBytes(c.bytes);
        expectTable(tree.files({"a.c", "b.txt"}), "a.c\t7\t1\t-\tdisk\nb.txt\t4\t1\t-\tdisk\n");
        SCOPED_TRACE(c.name);
    }
}

TEST(StoreFiles, AShardOfAnotherTreeOrOfNoneIsIgnored) {
    for (const std::string& treeRoot : {"/elsewhere\n"s, ""s}) {
        Tree tree;
        writeStoredFiles(tree);
        tree.writeShard(kStored);
        if (treeRoot.empty()) std::filesystem::remove(tree.path(".zode/tree.root"));
        else tree.dir().write(".zode/tree.root", treeRoot);
        expectTable(tree.files({"a.c"}), "a.c\t7\t1\t-\tdisk\n");
    }
}

TEST(StoreFiles, AFifoInTheShardsPlaceIsNotWaitedOn) {
    Tree tree;
    writeStoredFiles(tree);
    ASSERT_EQ(::mkfifo(tree.path(".zode/content.shard").c_str(), 0600), 0);
    expectTable(tree.files({"a.c"}), "a.c\t7\t1\t-\tdisk\n");
}

// A file changed just before the build carries a time that may be older than
// its change (file times come from a coarser clock): it is read from disk. So is a file whose length
// differs from its stored copy, and a stored copy that begins with a mark.
TEST(StoreFiles, ChangedFilesAndMarkedCopiesComeFromDisk) {
    Tree tree;
    tree.writeOld("b.txt", "bee\n");
    tree.writeOld("long", "four");
    tree.writeOld("marked", "\xEF\xBB\xBFmark\n");
    Tree::settle();
    tree.dir().write("a.c", "int b;\n");
    struct stat status;
    ASSERT_EQ(::stat(tree.path("a.c").c_str(), &status), 0);
    const int64_t changed = int64_t{status.st_ctim.tv_sec} * 1'000'000'000 + status.st_ctim.tv_nsec;
    // Built a microsecond after the change: strictly later, but within the margin.
    const int64_t built = std::max(changed, int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec) + 1000;
    while (static_cast<int64_t>(readWallClock()) <= built) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::vector<ShardEntry> stored = {
        {"a.c", "int a;\n"}, {"b.txt", "bee\n"}, {"long", "fourth"}, {"marked", "\xEF\xBB\xBFmark\n"}};
    tree.writeShardBytes(test::shardBytes(stored, built));
    expectTable(tree.files({"a.c", "b.txt", "long", "marked"}),
                "a.c\t7\t1\t-\tdisk\nb.txt\t4\t1\t-\tshard\nlong\t4\t1\t-\tdisk\nmarked\t5\t1\t-\tdisk\n");
}

// From a directory below the tree, paths are looked up under its name there.
TEST(StoreFiles, BelowTheTreeRootPathsAreLookedUpUnderTheSubdirectory) {
    Tree tree;
    tree.writeOld("Makefile", "ab\0de"s);
    tree.writeOld("sub/Makefile", "abcde");
    tree.writeShard({{"Makefile", "ab\0de"s}, {"sub/Makefile", "abcde"}});
    expectTable(tree.files({"Makefile"}, {.cwd = tree.path("sub")}), "Makefile\t5\t1\t-\tshard\n");
    expectTable(tree.files({"Makefile"}), "Makefile\t5\t0\t2\tshard\n");
}

TEST(StoreFiles, ZodeDirNamesTheStateDirectory) {
    Tree tree;
    writeStoredFiles(tree);
    tree.writeShard(kStored);
    std::filesystem::rename(tree.path(".zode"), tree.path("state"));
    tree.dir().mkdir(".zode");  // still marks the tree that tree.root must name
    expectTable(tree.files({"a.c"}, {.env = {"ZODE_DIR=state//"}}), "a.c\t7\t1\t-\tshard\n");
    expectTable(tree.files({"a.c"}, {.env = {"ZODE_DIR=" + tree.path("state")}}), "a.c\t7\t1\t-\tshard\n");
    expectTable(tree.files({"a.c"}, {.env = {"ZODE_DIR=///"}}), "a.c\t7\t1\t-\tdisk\n");
    // The composed path with its NUL must fit in 1024 bytes: 1,023 bytes do, 1,024 mean no file.
    const auto padded = [](size_t slashes) { return "ZODE_DIR=./" + std::string(slashes, '/') + "state"; };
    expectTable(tree.files({"a.c"}, {.env = {padded(1002)}}), "a.c\t7\t1\t-\tshard\n");
    expectTable(tree.files({"a.c"}, {.env = {padded(1003)}}), "a.c\t7\t1\t-\tdisk\n");
}

test::ProgramResult generation(const Tree& tree, std::vector<std::string> env = {}) {
    return test::runProbe({"store", "gen"}, {.env = std::move(env), .cwd = tree.dir().str()});
}

TEST(StoreGen, TrimsLineEndsAndRefusesLongTexts) {
    struct Case {
        std::optional<std::string> content;
        std::string shown;
    };
    for (const Case& c : {Case{std::nullopt, "[]\n"}, Case{"v1\r\n", "[v1]\n"}, Case{"\n\n", "[]\n"},
                          Case{"a\rb\n\r", "[a\rb]\n"}, Case{"", "[]\n"}, Case{std::string(127, 'g'), "[" + std::string(127, 'g') + "]\n"},
                          Case{std::string(128, 'g'), "[]\n"}, Case{std::string(126, 'g') + "\n\n", "[]\n"},
                          Case{std::string(126, 'g') + "\n", "[" + std::string(126, 'g') + "]\n"}}) {
        Tree tree;
        if (c.content) tree.dir().write(".zode/pair.gen", *c.content);
        test::ProgramResult result = generation(tree);
        EXPECT_EQ(result.out, c.shown) << testing::PrintToString(c.content.value_or("(none)"));
        EXPECT_EQ(result.status, 0);
    }
}

TEST(StoreGen, ZodeDirFormsAndLengths) {
    Tree tree;
    tree.dir().write(".zode/pair.gen", "upward\n");
    tree.dir().write("other/pair.gen", "other\n");
    tree.dir().write("sub/.keep", "");
    // "./", slashes and "other": with "/pair.gen" 1,023 bytes fit the buffer, 1,024 do not.
    const auto padded = [](size_t slashes) { return "ZODE_DIR=./" + std::string(slashes, '/') + "other"; };
    struct Case {
        std::vector<std::string> env;
        std::string cwd, shown;
    };
    for (const Case& c : {Case{{}, "", "[upward]\n"}, Case{{"ZODE_DIR="}, "", "[upward]\n"},
                          Case{{"ZODE_DIR=///"}, "", "[upward]\n"}, Case{{"ZODE_DIR=/"}, "sub", "[upward]\n"},
                          Case{{"ZODE_DIR=other//"}, "", "[other]\n"}, Case{{"ZODE_DIR=../other"}, "sub", "[other]\n"},
                          Case{{"ZODE_DIR=" + tree.path("other")}, "sub", "[other]\n"},
                          Case{{padded(1007)}, "", "[other]\n"}, Case{{padded(1008)}, "", "[]\n"}}) {
        test::ProgramResult result = test::runProbe({"store", "gen"}, {.env = c.env, .cwd = tree.path(c.cwd)});
        EXPECT_EQ(result.out, c.shown) << testing::PrintToString(c.env) << " in " << c.cwd;
    }
}

}  // namespace
}  // namespace prask::store
