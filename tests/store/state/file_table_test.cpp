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

// Several reader threads give the table one gives: same order, same bytes,
// and each file's NUL, lines and crest as its bytes alone give them.
TEST(LoadFileTable, ReaderThreadsKeepTheTable) {
    test::TempDir dir;
    std::vector<std::string> walked;
    for (int i = 0; i < 200; ++i) {
        const std::string utf16("\xFE\xFF\0a\0b", 6);
        const std::string bytes = i % 5 == 0 ? "" : i % 5 == 1 ? utf16 : std::string(i * 37, 'a' + i % 26) + "\n";
        walked.push_back(dir.write("f" + std::to_string(i), bytes).string());
    }
    // Larger than a first arena chunk, with a NUL past the first 64 KiB: its
    // lines end at 196,608, with 2,427 LF bytes and an unfinished line.
    std::string large(3 << 20, 'b');
    for (size_t i = 80; i < large.size(); i += 81) large[i] = '\n';
    large[200'000] = '\0';
    walked.push_back(dir.write("large", large).string());
    walked.push_back((dir.path() / "missing").string());
    const ShardView noShard;
    const RootedOpener opener({});
    auto one = loadFileTable(walked, noShard, opener, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 161u);
    for (size_t i = 0; i < one->size(); ++i) {
        EXPECT_EQ(one->firstNul[i], findFirstNul(one->contents[i])) << i;
        EXPECT_EQ(one->lineCounts[i], i + 1 < one->size() ? 1u : 2'428u) << i;
        EXPECT_EQ(one->crests[i].lanes, profileCrest(one->contents[i]).lanes) << i;
    }
    EXPECT_EQ(one->contents.back(), large);
    for (unsigned readers : {2u, 7u, 16u}) {
        auto many = loadFileTable(walked, noShard, opener, readers);
        ASSERT_TRUE(many);
        EXPECT_EQ(many->file_arenas.size(), readers);
        EXPECT_EQ(many->paths, one->paths) << readers;
        EXPECT_EQ(many->contents, one->contents) << readers;
        EXPECT_EQ(many->lineCounts, one->lineCounts) << readers;
        EXPECT_EQ(many->firstNul, one->firstNul) << readers;
        ASSERT_EQ(many->crests.size(), one->crests.size()) << readers;
        for (size_t i = 0; i < one->size(); ++i) EXPECT_EQ(many->crests[i].lanes, one->crests[i].lanes) << i;
        EXPECT_EQ(many->totalBytes, one->totalBytes);
        EXPECT_EQ(many->totalLines, one->totalLines);
    }
}

// A reader's arena holds about its share of the text, whatever the share:
// small chunks that double, not a huge page for a few kilobytes.
TEST(LoadFileTable, ReaderArenasHoldAboutTheirText) {
    struct Case {
        const char* what;
        int files;
        size_t size;
        unsigned readers;
    };
    const Case cases[] = {{"tiny files", 500, 100, 8}, {"a few megabytes", 200, 10'000, 2}};
    for (const Case& c : cases) {
        test::TempDir dir;
        std::vector<std::string> walked;
        for (int i = 0; i < c.files; ++i) {
            walked.push_back(dir.write("f" + std::to_string(i), std::string(c.size, 'a' + i % 26)).string());
        }
        auto table = loadFileTable(walked, ShardView{}, RootedOpener({}), c.readers);
        ASSERT_TRUE(table);
        uint64_t reserved = 0, held = table->totalBytes;
        for (const auto& arena : table->file_arenas) reserved += arena->reservedBytes();
        for (std::string_view path : table->paths) held += path.size();
        EXPECT_LE(reserved, 4 * held + c.readers * (64 << 10)) << c.what;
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
