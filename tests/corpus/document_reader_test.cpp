#include "corpus/document_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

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

// The in-place read keeps readDocumentBody's verdicts: each file of the
// boundary tree, listed with its true size, gives the same body, now at its
// place; the arena stays untouched.
TEST_F(DocumentReader, InPlaceReadsGiveTheSameBodies) {
    TempDir tree;
    std::string text(kMaxDocumentSize - 1, 'a');
    std::vector<std::pair<std::string, std::string>> files = {
        {"largest", text}, {"small", "int x;\n"}, {"nul-first", std::string(1, '\0') + "x"}};
    // NUL at the probe's last byte and just past it, in a file read whole and
    // in one probed first.
    for (size_t size : {size_t{10000}, size_t{100000}}) {
        for (size_t at : {kBinaryProbeSize - 1, kBinaryProbeSize}) {
            std::string body(size, 'b');
            body[at] = '\0';
            files.emplace_back("nul-" + std::to_string(at) + "-of-" + std::to_string(size), body);
        }
    }
    for (const auto& [name, body] : files) tree.write(name, body);
    int dir = ::open(tree.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    for (const auto& [name, body] : files) {
        std::optional<std::string_view> expected = read(tree.path(), name.c_str());
        std::string place(body.size(), '-');
        uint64_t before = arena_.reservedBytes();
        PlacedBody placed = readDocumentInPlace(dir, name.c_str(), body.size(), place.data(), arena_, probe_);
        EXPECT_TRUE(placed.moved.empty()) << name;
        EXPECT_EQ(arena_.reservedBytes(), before) << name;
        if (!expected) {
            EXPECT_EQ(placed.in_place, 0u) << name;
            continue;
        }
        EXPECT_EQ(std::string_view(place).substr(0, placed.in_place), *expected) << name;
    }
    ::close(dir);
}

// A file whose size is not the listed one (it changed since, or the system
// reports none) is read as readDocumentBody reads it, into the arena; the
// place is left alone. Whatever is no regular file now is skipped.
TEST_F(DocumentReader, InPlaceReadsOfChangedFilesGoToTheArena) {
    TempDir tree;
    tree.write("grew", "0123456789");
    tree.write("shrank", "01");
    tree.write("binary-now", std::string("0\0", 2));
    tree.mkdir("dir-now");
    std::filesystem::create_symlink("grew", tree.path() / "link-now");
    ASSERT_EQ(::mkfifo((tree.path() / "fifo-now").c_str(), 0600), 0);
    int dir = ::open(tree.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    std::string place(8, '-');
    PlacedBody grew = readDocumentInPlace(dir, "grew", 4, place.data(), arena_, probe_);
    EXPECT_EQ(grew.in_place, 0u);
    EXPECT_EQ(grew.moved, "0123456789");
    PlacedBody shrank = readDocumentInPlace(dir, "shrank", 8, place.data(), arena_, probe_);
    EXPECT_EQ(shrank.moved, "01");
    EXPECT_EQ(place, "--------");
    for (const char* name : {"binary-now", "dir-now", "link-now", "fifo-now", "missing"}) {
        PlacedBody skipped = readDocumentInPlace(dir, name, 2, place.data(), arena_, probe_);
        EXPECT_EQ(skipped.in_place, 0u) << name;
        EXPECT_TRUE(skipped.moved.empty()) << name;
    }
    ::close(dir);
    // Listed with no size: a pseudo-file is read to its end.
    int proc = ::open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(proc, 0);
    PlacedBody status = readDocumentInPlace(proc, "status", 0, place.data(), arena_, probe_);
    EXPECT_EQ(status.moved.substr(0, 5), "Name:");
    ::close(proc);
}

// The buffered read gives readDocumentBody's verdict whatever size the
// listing reported: the true one (read with no size query), one the file no
// longer has, or none. What is no regular file now is skipped, and nothing
// blocks.
TEST_F(DocumentReader, BufferedReadsTrustOnlyAListedSizeThatStillHolds) {
    TempDir tree;
    std::vector<std::pair<std::string, std::string>> files = {
        {"small", "int x;\n"}, {"largest", std::string(kMaxDocumentSize - 1, 'a')},
        {"too-large", std::string(kMaxDocumentSize, 'a')}, {"nul-first", std::string(1, '\0') + "x"}};
    for (size_t size : {size_t{10000}, size_t{100000}}) {
        files.emplace_back("text-of-" + std::to_string(size), std::string(size, 'c'));
        for (size_t at : {kBinaryProbeSize - 1, kBinaryProbeSize}) {
            std::string body(size, 'b');
            body[at] = '\0';
            files.emplace_back("nul-" + std::to_string(at) + "-of-" + std::to_string(size), body);
        }
    }
    for (const auto& [name, body] : files) tree.write(name, body);
    tree.mkdir("dir-now");
    std::filesystem::create_symlink("small", tree.path() / "link-now");
    ASSERT_EQ(::mkfifo((tree.path() / "fifo-now").c_str(), 0600), 0);
    int dir = ::open(tree.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    std::pmr::string buffer;
    for (const auto& [name, body] : files) {
        const std::optional<std::string_view> expected = read(tree.path(), name.c_str());
        for (size_t listed : {body.size(), body.size() - 1, body.size() + 1, size_t{0}}) {
            std::optional<std::string_view> got = readDocumentInto(dir, name.c_str(), listed, buffer);
            EXPECT_EQ(got, expected) << name << " listed with " << listed;
        }
    }
    for (const char* name : {"dir-now", "link-now", "fifo-now", "missing"}) {
        EXPECT_FALSE(readDocumentInto(dir, name, 2, buffer)) << name;
    }
    ::close(dir);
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
