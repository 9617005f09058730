#include "corpus/git_file_reads.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "system/io_layer.h"

namespace prask {
namespace {

using test::ScopedCwd;
using test::TempDir;

// Every root of a run looks up through the same files: the first answer
// stands for the run, under a relative or an absolute spelling alike.
TEST(GitFileReads, AFileIsReadOnceUnderEitherSpelling) {
    TempDir tmp;
    ScopedCwd cwd(tmp.path());
    const std::string real = std::filesystem::canonical(tmp.path()).string();
    tmp.write("r/.gitignore", "first\n");
    tmp.mkdir("r/.git");
    IoLayer io;
    GitFileReads reads(&io);
    EXPECT_EQ(reads.text("r/.gitignore", 4096), "first\n");
    EXPECT_TRUE(reads.opensAsDirectory(real + "/r/.git"));
    tmp.write("r/.gitignore", "second\n");
    std::filesystem::remove(tmp.path() / "r/.git");
    EXPECT_EQ(reads.text(real + "/r/.gitignore", 4096), "first\n");
    EXPECT_EQ(reads.text("./r/.gitignore", 4096), "first\n");
    EXPECT_TRUE(reads.opensAsDirectory("r/.git"));
    // An absent file is remembered as absent; without a layer to find the
    // working directory, an absolute spelling is a file of its own.
    EXPECT_EQ(reads.text("r/none", 4096), std::nullopt);
    tmp.write("r/none", "late\n");
    EXPECT_EQ(reads.text("r/none", 4096), std::nullopt);
    GitFileReads plain;
    EXPECT_EQ(plain.text("r/.gitignore", 4096), "second\n");
    tmp.write("r/.gitignore", "third\n");
    EXPECT_EQ(plain.text(real + "/r/.gitignore", 4096), "third\n");
}

}  // namespace
}  // namespace prask
