// The read strategy over inputs that are not regular files.
#include "libface/grep/read/read_strategy.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace prask::grep {
namespace {

void writeAll(int fd, const std::string& bytes) { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

// A pipe whose reader is interrupted by a signal (installed without
// SA_RESTART) before each piece arrives: the reads are retried, and the
// pieces after the first short read are read too.
TEST(ReadStrategyTest, InterruptedAndShortReadsOfAPipeReadItWhole) {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pthread_t reader = pthread_self();
    std::thread writer([&] {
        for (const std::string piece : {"foo\n", "bar\n"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pthread_kill(reader, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            writeAll(fds[1], piece);
        }
        ::close(fds[1]);
    });
    const OpenedFile file{UniqueFd(fds[0]), false, 0};
    ReadBuffer buffer;
    const FirstChunk chunk = readFirstChunk(file, buffer);
    writer.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(chunk.bytes, "foo\nbar\n");
    EXPECT_FALSE(chunk.full);
    EXPECT_EQ(readWholeFile(file, chunk, buffer), chunk.bytes);
}

// A pipe longer than the read buffer: the buffer grows and keeps every byte.
TEST(ReadStrategyTest, APipeLongerThanTheBufferIsReadWhole) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string text;
    for (size_t i = 0; text.size() < kScratchBytes + 3 * kFirstChunkBytes + 5; ++i) text += std::to_string(i) + "\n";
    std::thread writer([&] {
        writeAll(fds[1], text);
        ::close(fds[1]);
    });
    const OpenedFile file{UniqueFd(fds[0]), false, 0};
    ReadBuffer buffer;
    const FirstChunk chunk = readFirstChunk(file, buffer);
    ASSERT_TRUE(chunk.full);
    const std::string_view whole = readWholeFile(file, chunk, buffer);
    writer.join();
    EXPECT_TRUE(whole == text);
    EXPECT_GT(buffer.capacity(), kScratchBytes);
}

// A buffer grown for one file keeps its bytes; past kKeptReadBytes it is
// given back once the file is done, below that it stays for the next file.
TEST(ReadStrategyTest, AGrownBufferKeepsItsBytesAndGivesBackOnlyTheExcess) {
    struct Case {
        size_t grown;
        size_t kept;
    };
    const Case cases[] = {{kScratchBytes, kScratchBytes},
                          {kKeptReadBytes, kKeptReadBytes},
                          {kKeptReadBytes + 1, kScratchBytes}};
    for (const Case& test : cases) {
        ReadBuffer buffer;
        buffer.data()[0] = 'a';
        buffer.data()[kScratchBytes - 1] = 'z';
        ASSERT_TRUE(buffer.grow(test.grown));
        EXPECT_EQ(buffer.capacity(), test.grown);
        EXPECT_EQ(buffer.data()[0], 'a');
        EXPECT_EQ(buffer.data()[kScratchBytes - 1], 'z');
        buffer.giveBackExcess();
        EXPECT_EQ(buffer.capacity(), test.kept) << test.grown;
    }
}

// An entry of a walked directory that is a symbolic link (swapped in since
// the listing) is refused; a path the caller named relative to the working
// directory is opened through its link.
TEST(ReadStrategyTest, AWalkedNameThatIsALinkIsNotFollowed) {
    test::TempDir dir;
    dir.write("secret", "secret\n");
    dir.mkdir("root");
    std::filesystem::create_symlink("../secret", dir.path() / "root/link");
    const UniqueFd root(::open((dir.path() / "root").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root);
    const Result<OpenedFile> walked = openSearchedFile(root.get(), "link");
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error(), Error::SymLinkLoop);
    EXPECT_TRUE(openSearchedFile(AT_FDCWD, (dir.path() / "root/link").c_str()));
}

}  // namespace
}  // namespace prask::grep
