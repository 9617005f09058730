/*
 * Tests how a codex shelf is located, read and reported on, at two levels. Direct calls check the
 * path or error that shelfPathFor and readShelfFile give back. Runs of the probe program then
 * build, patch and check shelves in a temporary directory, comparing output, error text and exit
 * status. The failing checks end with status 2, so the message is what tells a shelf that is not
 * there from a damaged one.
 */
#include "provenance/shelf_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "provenance/provenance_verb.h"
#include "support/codex_shelf_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

using test::ProgramOptions;
using test::runProbe;
using test::TempDir;

// Turns a successful read into Error::None, so a test that expects a certain error fails plainly
// when the file is read after all.
Error readError(const std::string& path) {
    const Result<ShelfBytes> read = readShelfFile(path.c_str());
    return read ? Error::None : read.error();
}

TEST(ShelfFile, PathFollowsZodeDirElseTheStateDirectory) {
    struct Case {
        const char* zode_dir;
        std::string expected;
    };
    // Slashes alone strip down to nothing and count as unset, so "/" gives the fallback rather
    // than "/codex.shelf"; "/abs/state//" loses both trailing slashes and gets one back before the
    // file name.
    const Case cases[] = {
        {nullptr, "../.zode/codex.shelf"},
        {"", "../.zode/codex.shelf"},
        {"/", "../.zode/codex.shelf"},
        {"///", "../.zode/codex.shelf"},
        {"state", "state/codex.shelf"},
        {"/abs/state//", "/abs/state/codex.shelf"},
    };
    for (const Case& c : cases) EXPECT_EQ(shelfPathFor(c.zode_dir, "../.zode"), c.expected) << (c.zode_dir ? c.zode_dir : "unset");
}

TEST(ShelfFile, OnlyARegularFileIsRead) {
    TempDir dir;
    // The length is passed because of the embedded zero byte: 5 + 1 + 5 = 11, where a plain C
    // string would end after "shelf".
    const std::string bytes("shelf\0bytes", 11);
    const std::string regular = dir.write("codex.shelf", bytes).string();
    Result<ShelfBytes> read = readShelfFile(regular.c_str());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->view(), bytes);
    // Moved, the bytes stay where they are: views into them stay valid.
    const std::string_view before = read->view();
    // Eleven bytes fit the inline buffer of common std::string implementations, so a holder built
    // on one would change their address when moved and fail the comparison below.
    const ShelfBytes moved = std::move(*read);
    EXPECT_EQ(moved.view().data(), before.data());
    Result<ShelfBytes> empty = readShelfFile(dir.write("empty", "").c_str());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->view(), "");

    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No writer ever opens the FIFO: a blocking open would hang here.
    EXPECT_EQ(readError(fifo), Error::FileNotFound);
    EXPECT_EQ(readError(dir.str()), Error::FileNotFound);
    EXPECT_EQ(readError((dir.path() / "missing").string()), Error::FileNotFound);
}

// Shared middle of both messages: the caller appends "build it" for an absent shelf and "rebuild
// it" for a corrupt one.
constexpr std::string_view kAdvice = " \xE2\x80\x94 run `kinset index --shelf` (or `zode codex build`) to ";

TEST(ShelfFile, ProbeBuildsPatchesAndChecksShelves) {
    TempDir dir;
    dir.write("tree/a.txt", "alpha beta\n");
    dir.write("tree/sub/b.txt", "gamma\n");
    dir.write("tree/sub/empty", "");
    dir.mkdir("state");
    const ProgramOptions in_dir{.cwd = dir.str()};

    test::ProgramResult built = runProbe({"shelf", "build", "state/codex.shelf", "--build-time-ns", "-7", "--bits",
                                          "mixed", "--sample-rate", "3", "tree"},
                                         in_dir);
    ASSERT_EQ(built.status, 0) << built.err;
    // The files hold 11 and 6 bytes, so the second starts at 11; the empty one is not listed.
    // text_length is one more than their sum of 17.
    const std::string description =
        "build_time_ns -7\ntext_length 18\nnodes 11\nmarks yes\nsamples 6\nparameter 3\nfiles 2\n"
        "0 tree/a.txt\n11 tree/sub/b.txt\n";
    // The shelf path: ZODE_DIR (trailing slashes dropped), else the state directory.
    test::ProgramResult checked = runProbe({"shelf", "check"}, {.env = {"ZODE_DIR=state//"}, .cwd = dir.str()});
    EXPECT_EQ(checked.out, description);
    EXPECT_EQ(checked.err, "");
    EXPECT_EQ(checked.status, 0);

    test::ProgramResult missing = runProbe({"shelf", "check"}, {.env = {"ZODE_DIR=tree"}, .cwd = dir.str()});
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "no codex shelf at tree/codex.shelf" + std::string(kAdvice) + "build it\n");
    EXPECT_EQ(missing.status, 2);

    // n = 0, re-signed: the structural check answers, not the signet.
    ASSERT_EQ(runProbe({"shelf", "patch", "state/codex.shelf", "cdx+8", "0000000000000000"}, in_dir).status, 0);
    test::ProgramResult corrupt = runProbe({"shelf", "check", "state/codex.shelf"}, in_dir);
    EXPECT_EQ(corrupt.err, "corrupt codex shelf at state/codex.shelf" + std::string(kAdvice) + "rebuild it\n");
    EXPECT_EQ(corrupt.status, 2);
    // Puts the length back as eight little-endian bytes: 0x12 is 18, the text_length in the
    // description, which must then be printed unchanged.
    ASSERT_EQ(runProbe({"shelf", "patch", "state/codex.shelf", "cdx+8", "1200000000000000"}, in_dir).status, 0);
    EXPECT_EQ(runProbe({"shelf", "check", "state/codex.shelf"}, in_dir).out, description);

    ASSERT_EQ(::mkfifo((dir.path() / "tree/codex.shelf").c_str(), 0600), 0);
    test::ProgramResult fifo = runProbe({"shelf", "check"}, {.env = {"ZODE_DIR=tree"}, .cwd = dir.str()});
    EXPECT_EQ(fifo.err, "no codex shelf at tree/codex.shelf" + std::string(kAdvice) + "build it\n");
    EXPECT_EQ(fifo.status, 2);
}

TEST(ShelfFile, OversizedShelfIsRefusedUnread) {
    TempDir dir;
    // Sparse: the limit is tested on the listed size, nothing is read.
    const std::string huge = dir.write("huge", "").string();
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kShelfSizeLimit)), 0);
    // A size equal to the limit is already refused, so the largest readable shelf is smaller than
    // kShelfSizeLimit.
    EXPECT_EQ(readError(huge), Error::StreamTooLong);
    // The cast comes before the shift, since 2 << 30 does not fit a 32-bit int.
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(2) << 30), 0);
    test::ProgramResult r = runProbe({"shelf", "check", huge});
    EXPECT_EQ(r.err, "corrupt codex shelf at " + huge + std::string(kAdvice) + "rebuild it\n");
    EXPECT_EQ(r.status, 2);
}

// Memory that runs out while a sound shelf is read or parsed says so, as
// every run out of memory ends; it is not a missing or damaged shelf.
TEST(ShelfFile, OutOfMemoryIsNotADamagedShelf) {
    // The call ends the process, so it runs in a child whose stderr must match the pattern.
    EXPECT_EXIT(failCodexShelf(Error::OutOfMemory, ".zode/codex.shelf"), ::testing::ExitedWithCode(2),
                "^oom: allocation failed\nzode: note: scope the query \\(fewer or smaller ROOTs\\) or raise the "
                "process memory limit\n$");
}

}  // namespace
}  // namespace prask
