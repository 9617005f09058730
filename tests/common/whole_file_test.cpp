/*
 * Checks reading a whole file, both into a new string and into a buffer the caller keeps, against
 * real files, a FIFO and a file under /proc. Each test builds its inputs in its own temporary
 * directory. The second test uses the first function's result as the expected content, so it
 * relies on the first test for correctness.
 */
#include "common/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace prask {
namespace {

TEST(ReadWholeFile, LimitKindAndErrors) {
    test::TempDir tmp;
    std::string under = tmp.write("under", std::string(99, 'x')).string();
    std::string at = tmp.write("at", std::string(100, 'x')).string();
    std::string empty = tmp.write("empty", "").string();
    std::string fifo = (tmp.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Both kinds of source must agree on the limit and on these errors; the FIFO stays outside the
    // loop because only Tree is tried on it.
    for (FileSource source : {FileSource::Tree, FileSource::Named}) {
        EXPECT_EQ(readWholeFile(under.c_str(), 100, source).value(), std::string(99, 'x'));
        // The limit is exclusive: with 100, a file of 99 bytes is read and one of exactly 100 is
        // refused.
        EXPECT_EQ(readWholeFile(at.c_str(), 100, source).error(), Error::StreamTooLong);
        EXPECT_EQ(readWholeFile(empty.c_str(), 100, source).value(), "");
        EXPECT_EQ(readWholeFile((tmp.str() + "/none").c_str(), 100, source).error(), Error::FileNotFound);
        EXPECT_EQ(readWholeFile(tmp.str().c_str(), 100, source).error(), Error::IsDir);
        EXPECT_EQ(readWholeFile((under + "/x").c_str(), 100, source).error(), Error::NotDir);
    }
    // A FIFO found in a tree is refused without waiting for a writer.
    EXPECT_EQ(readWholeFile(fifo.c_str(), 100, FileSource::Tree).error(), Error::Unsupported);
    // Pseudo-files report no size and are read to their end.
    EXPECT_FALSE(readWholeFile("/proc/self/status", 1 << 20, FileSource::Tree).value().empty());
}

TEST(ReadWholeFile, IntoAReusedBuffer) {
    test::TempDir tmp;
    const std::string big(70000, 'b');
    // The order matters: 70000 bytes, then 6, 0 and 70001, so the buffer must drop its old tail
    // and later grow past its first size.
    const std::string paths[] = {tmp.write("big", big).string(), tmp.write("small", "small\n").string(),
                                 tmp.write("empty", "").string(), tmp.write("again", big + "!").string()};
    std::string buffer = "left over";
    for (const std::string& path : paths) {
        ASSERT_EQ(readWholeFileInto(buffer, AT_FDCWD, path.c_str(), 1 << 20, FileSource::Tree), Error::None) << path;
        EXPECT_EQ(buffer, readWholeFile(path.c_str(), 1 << 20, FileSource::Tree).value()) << path;
    }
    EXPECT_EQ(readWholeFileInto(buffer, AT_FDCWD, paths[0].c_str(), 100, FileSource::Tree), Error::StreamTooLong);
    // Pseudo-files grow the buffer as they are read.
    buffer.clear();
    ASSERT_EQ(readWholeFileInto(buffer, AT_FDCWD, "/proc/self/status", 1 << 20, FileSource::Tree), Error::None);
    EXPECT_TRUE(buffer.starts_with("Name:")) << buffer.substr(0, 40);
}

}  // namespace
}  // namespace prask
