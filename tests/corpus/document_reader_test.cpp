#include "corpus/document_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/faulty_memory.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

using test::TempDir;

class DocumentReader : public testing::Test {
protected:
    std::optional<std::string_view> read(const std::filesystem::path& dir, const char* name) {
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        std::optional<std::string_view> body = readDocumentBody(fd, name, arena_, probe_);
        ::close(fd);
        return body;
    }

    Arena arena_;
    char probe_[kBinaryProbeSize];
};

TEST_F(DocumentReader, SizeAndBinaryBoundaries) {
    TempDir tree;
    std::string text(kMaxDocumentSize - 1, 'a');
    tree.write("largest", text);
    tree.write("too-large", text + "a");
    std::string nul8191(10000, 'b'), nul8192(10000, 'b');
    nul8191[8191] = '\0';
    nul8192[8192] = '\0';
    tree.write("nul-8191", nul8191);
    tree.write("nul-8192", nul8192);
    tree.write("nul-first", std::string(1, '\0') + "x");
    tree.write("empty", "");
    tree.write("small", "int x;\n");

    std::optional<std::string_view> largest = read(tree.path(), "largest");
    ASSERT_TRUE(largest);
    EXPECT_EQ(*largest, text);
    EXPECT_FALSE(read(tree.path(), "too-large"));
    EXPECT_FALSE(read(tree.path(), "nul-8191"));
    ASSERT_TRUE(read(tree.path(), "nul-8192"));
    EXPECT_EQ(*read(tree.path(), "nul-8192"), nul8192);
    EXPECT_FALSE(read(tree.path(), "nul-first"));
    EXPECT_FALSE(read(tree.path(), "empty"));
    EXPECT_EQ(read(tree.path(), "small"), "int x;\n");
    EXPECT_FALSE(read(tree.path(), "missing"));
}

TEST_F(DocumentReader, OnlyRegularFilesAndNothingBlocks) {
    TempDir tree;
    tree.write("target", "text\n");
    tree.mkdir("dir");
    std::filesystem::create_symlink("target", tree.path() / "link");
    ASSERT_EQ(::mkfifo((tree.path() / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(read(tree.path(), "link"));
    EXPECT_FALSE(read(tree.path(), "dir"));
    EXPECT_FALSE(read(tree.path(), "fifo"));
    EXPECT_TRUE(read(tree.path(), "target"));
}

TEST_F(DocumentReader, UnsizedPseudoFilesAreReadToTheEnd) {
    // /proc files report a size of 0 and yield text.
    std::optional<std::string_view> status = read("/proc/self", "status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->substr(0, 5), "Name:");
    // A pseudo-file with NUL bytes (the NUL-separated argument list) is binary.
    EXPECT_FALSE(read("/proc/self", "cmdline"));
}

TEST(DocumentReaderMemory, RunningOutOfArenaThrows) {
    TempDir tree;
    tree.write("f", std::string(300000, 'x'));
    test::FaultyMemory memory;
    memory.fail_from_size = 1;
    Arena arena(&memory);
    char probe[kBinaryProbeSize];
    int fd = ::open(tree.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_THROW(readDocumentBody(fd, "f", arena, probe), std::bad_alloc);
    ::close(fd);
}

}  // namespace
}  // namespace prask
