#include "store/state/file_table.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/state/disk_read.h"
#include "store/state/shard_view.h"
#include "store/walks/rooted_open.h"
#include "support/temp_dir.h"

namespace prask::store {
namespace {

TEST(LineCount, CountsTheSearchablePrefix) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        std::optional<uint64_t> nul;
        uint32_t lines;
    };
    std::string nulAt70000(70'010, 'a');
    nulAt70000[70'000] = '\0';
    for (size_t i = 99; i < nulAt70000.size(); i += 100) nulAt70000[i] = '\n';
    std::string nulAt65536(65'536, '\n');
    nulAt65536 += "\0x"s;
    for (const Case& c : {
             Case{"", std::nullopt, 0},
             Case{"a", std::nullopt, 1},
             Case{"\n", std::nullopt, 1},
             Case{"\n\n", std::nullopt, 2},
             Case{"a\nb", std::nullopt, 2},
             Case{"a\nb\n", std::nullopt, 2},
             Case{"0123456789\0x\n"s, 10, 0},                // a NUL in the first 64 KiB: nothing searchable
             Case{"\0"s, 0, 0},
             Case{nulAt70000, 70'000, 656},  // 655 LF bytes in the first 65,536 bytes, then an unfinished line
             Case{nulAt65536, 65'536, 65'536},
         }) {
        EXPECT_EQ(findFirstNul(c.bytes), c.nul) << c.bytes.size();
        EXPECT_EQ(lineCount(c.bytes, c.nul), c.lines) << c.bytes.size();
    }
}

// Several reader threads give the table one gives: same order, same bytes.
TEST(LoadFileTable, ReaderThreadsKeepTheTable) {
    test::TempDir dir;
    std::vector<std::string> walked;
    for (int i = 0; i < 200; ++i) {
        const std::string utf16("\xFE\xFF\0a\0b", 6);
        const std::string bytes = i % 5 == 0 ? "" : i % 5 == 1 ? utf16 : std::string(i * 37, 'a' + i % 26) + "\n";
        walked.push_back(dir.write("f" + std::to_string(i), bytes).string());
    }
    walked.push_back((dir.path() / "missing").string());
    const ShardView noShard;
    const RootedOpener opener({});
    auto one = loadFileTable(walked, noShard, opener, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 160u);
    for (unsigned readers : {2u, 7u, 16u}) {
        auto many = loadFileTable(walked, noShard, opener, readers);
        ASSERT_TRUE(many);
        EXPECT_EQ(many->file_arenas.size(), readers);
        EXPECT_EQ(many->paths, one->paths) << readers;
        EXPECT_EQ(many->contents, one->contents) << readers;
        EXPECT_EQ(many->lineCounts, one->lineCounts) << readers;
        EXPECT_EQ(many->firstNul, one->firstNul) << readers;
        EXPECT_EQ(many->totalBytes, one->totalBytes);
        EXPECT_EQ(many->totalLines, one->totalLines);
    }
}

// A FIFO or a device in a walked file's place is refused at once: no wait for
// a writer, no endless read.
TEST(ReadFileBounded, ReadsRegularFilesOnly) {
    test::TempDir dir;
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string file = dir.write("file", "content").string();
    Arena arena;
    const RootedOpener opener({});
    EXPECT_FALSE(readFileBounded(opener, fifo, arena));
    EXPECT_FALSE(readFileBounded(opener, "/dev/zero", arena));
    EXPECT_FALSE(readFileBounded(opener, dir.str(), arena));
    EXPECT_FALSE(readFileBounded(opener, (dir.path() / "missing").string(), arena));
    EXPECT_EQ(readFileBounded(opener, file, arena), "content");
    EXPECT_EQ(readFileBounded(opener, dir.write("empty", "").string(), arena), "");
}

}  // namespace
}  // namespace prask::store
