// The per-file search end to end through prask-probe grep: what a file's
// first chunk decides (binary, UTF-16, byte-order marks, empty files), open
// failures, encodings, inputs that are not regular files, and the sizes where
// the reads change from the first chunk to the read buffer and its growth.
#include <sys/stat.h>
#include <unistd.h>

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

namespace prask::test {
namespace {

using namespace std::string_literals;

ProgramOptions in(const TempDir& dir) {
    return ProgramOptions{.env = {"ZODE_MAX_OUTPUT_TOKENS=0"}, .cwd = dir.str()};
}

std::vector<std::string> grepArgs(const std::vector<std::string>& args) {
    std::vector<std::string> all{"grep"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// ASCII text as UTF-16 code units, either byte order.
std::string utf16(const std::string& ascii, bool little_endian) {
    std::string out;
    for (char c : ascii) out += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
}

// What the first chunk decides, in every output mode.
TEST(FileSearchTest, FirstChunkDecidesBinaryUtf16AndMarks) {
    TempDir dir;
    dir.write("text.txt", "foo one\nbar\n");
    dir.write("empty.txt", "");
    dir.write("bin.dat", "foo\0bar\n"s);
    dir.write("le.txt", "\xFF\xFE"s + utf16("a foo\nb\n", true));
    dir.write("be.txt", "\xFE\xFF"s + utf16("b\nfoo c\n", false));
    dir.write("mark.txt", "\xEF\xBB\xBF" "foo d\n");
    dir.write("one.txt", "\xFF");
    // Exactly a UTF-16 mark: empty UTF-16 text.
    dir.write("mark_only.txt", "\xFF\xFE");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"-n", "foo", "."},
         "./be.txt:2:foo c\n./le.txt:1:a foo\n./mark.txt:1:foo d\n./text.txt:1:foo one\n"},
        // The mark is dropped before offsets are counted.
        {{"-b", "-o", "foo", "mark.txt", "le.txt"}, "le.txt:2:foo\nmark.txt:0:foo\n"},
        {{"-l", "foo", "."}, "./be.txt\n./le.txt\n./mark.txt\n./text.txt\n"},
        // Binary files are passed over in every mode, empty files listed.
        {{"-L", "foo", "."}, "./empty.txt\n./mark_only.txt\n./one.txt\n"},
        {{"-c", "foo", "."}, "./be.txt:1\n./le.txt:1\n./mark.txt:1\n./text.txt:1\n"},
        // Empty text holds no line: a count of 0, printed where zero counts are asked for.
        {{"-c", "--include-zero", "foo", "empty.txt", "mark_only.txt"}, "empty.txt:0\nmark_only.txt:0\n"},
        // As text, the binary file is searched like any other.
        {{"-a", "-c", "foo", "bin.dat"}, "bin.dat:1\n"},
    };
    for (const Case& test : cases) {
        ProgramResult result = runProbe(grepArgs(test.args), in(dir));
        EXPECT_EQ(result.status, 0) << test.args.front() << result.err;
        EXPECT_EQ(result.out, test.out) << test.args.front() << " " << test.args[1];
        EXPECT_EQ(result.err, "");
    }
}

// A file that cannot be opened: one line with the path as given and the
// system's text, the others still searched, status 2.
TEST(FileSearchTest, OpenFailuresPrintOneLineAndMakeTheStatusTwo) {
    TempDir dir;
    dir.write("a.txt", "foo\n");
    ASSERT_EQ(symlink("loop", (dir.path() / "loop").c_str()), 0);
    struct Case {
        std::string path;
        std::string err;
    };
    const Case cases[] = {
        {"missing.txt", "prask: missing.txt: No such file or directory (os error 2)\n"},
        {"a.txt/x", "prask: a.txt/x: Not a directory (os error 20)\n"},
        {"loop", "prask: loop: Too many levels of symbolic links (os error 40)\n"},
        {std::string(300, 'n'), "prask: " + std::string(300, 'n') + ": File name too long (os error 36)\n"},
    };
    for (const Case& test : cases) {
        ProgramResult result = runProbe({"grep", "foo", test.path, "a.txt"}, in(dir));
        EXPECT_EQ(result.status, 2) << test.path;
        EXPECT_EQ(result.out, "a.txt:foo\n") << test.path;
        EXPECT_EQ(result.err, test.err);
    }
}

// A file its reader may not open, found by the walk: the walk goes on. Run
// as another user when the tests run as root, who may open anything.
TEST(FileSearchTest, AnUnreadableFileIsNamedAndTheWalkGoesOn) {
    TempDir dir;
    dir.write("sub/a.txt", "foo a\n");
    dir.write("sub/secret.txt", "foo secret\n");
    ASSERT_EQ(chmod((dir.path() / "sub/secret.txt").c_str(), 0), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::string command = "\"$PROBE\" grep foo sub";
    if (geteuid() == 0) command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
    ProgramResult result = runShell(command, in(dir));
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(result.out, "sub/a.txt:foo a\n");
    EXPECT_EQ(result.err, "prask: sub/secret.txt: Permission denied (os error 13)\n");
}

// A read that fails is the end of the file: /proc/self/mem cannot be read
// at offset 0, so it is searched as empty, without a word.
TEST(FileSearchTest, AFailedReadEndsTheFileQuietly) {
    TempDir dir;
    ProgramResult result = runProbe({"grep", "-L", "foo", "/proc/self/mem"}, in(dir));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "/proc/self/mem\n");
    EXPECT_EQ(result.err, "");
}

// With read options, bytes in another encoding are searched as UTF-8.
TEST(FileSearchTest, EncodingsAreSearchedAsUtf8) {
    TempDir dir;
    dir.write("latin.txt", "caf\xE9 foo\n");           // windows-1252
    dir.write("sjis.txt", "x\n\x93\xFA\x96\x7B foo\n");  // Shift_JIS
    dir.write("le.txt", utf16("le foo\n", true));       // UTF-16LE without a mark
    dir.write("be.txt", "\xFE\xFF"s + utf16("be foo\n", false));
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"--encoding", "25", "-n", "caf\xC3\xA9", "latin.txt"}, "latin.txt:1:caf\xC3\xA9 foo\n"},
        {{"--encoding", "37", "-n", "\xE6\x97\xA5\xE6\x9C\xAC", "sjis.txt"},
         "sjis.txt:2:\xE6\x97\xA5\xE6\x9C\xAC foo\n"},
        {{"--encoding", "4", "-b", "-o", "foo", "le.txt"}, "le.txt:3:foo\n"},
        // The mark decides: automatic, and UTF-16 whose default is little-endian.
        {{"--encoding", "0", "-n", "foo", "be.txt"}, "be.txt:1:be foo\n"},
        {{"--encoding", "3", "-n", "foo", "be.txt"}, "be.txt:1:be foo\n"},
        // Without the encoding the bytes are searched as they are.
        {{"-c", "caf\xC3\xA9", "latin.txt"}, ""},
        {{"-c", "foo", "le.txt"}, ""},
    };
    for (const Case& test : cases) {
        ProgramResult result = runProbe(grepArgs(test.args), in(dir));
        EXPECT_EQ(result.status, 0) << test.args.front() << result.err;
        EXPECT_EQ(result.out, test.out) << test.args.front();
    }
    EXPECT_EQ(runProbe({"grep", "--encoding", "256", "foo", "."}, in(dir)).status, 2);
}

// A FIFO opens without waiting for a writer: in the tree the walk passes it
// over; named, it reads as empty. A pipe is read to its end, not only to its
// first short read.
TEST(FileSearchTest, FifosAndPipesNeverHangAndReadWhole) {
    TempDir dir;
    dir.write("a.txt", "foo\n");
    ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0644), 0);
    ProgramResult walked = runShell("timeout 60 \"$PROBE\" grep -c foo .; echo status=$?", in(dir));
    EXPECT_EQ(walked.out, "./a.txt:1\nstatus=0\n");
    ProgramResult named = runShell("timeout 60 \"$PROBE\" grep -L foo fifo a.txt; echo status=$?", in(dir));
    EXPECT_EQ(named.out, "fifo\nstatus=0\n");
    ProgramResult piped =
        runShell("(printf 'a\\n'; sleep 0.3; printf 'foo\\n') | \"$PROBE\" grep -n foo /dev/stdin", in(dir));
    EXPECT_EQ(piped.out, "/dev/stdin:2:foo\n");
}

// Text of exactly `size` bytes: "foo" on the first and the last line, lines
// of x between.
std::string textOfSize(size_t size) {
    std::string text = "foo\n";
    while (text.size() < size - 4) {
        const size_t room = size - 4 - text.size();
        text += std::string(std::min<size_t>(room, 100) - 1, 'x') + "\n";
    }
    return text + "foo\n";
}

// Files one byte either side of the first chunk (64 KiB), the read buffer
// (4 MiB) and the buffer's first growth: every byte is searched, and -l and
// -L find a match that the first chunk does not hold.
TEST(FileSearchTest, ReadsAcrossTheChunkAndBufferBoundaries) {
    TempDir dir;
    const size_t chunk = 65536, buffer = 4 * 1024 * 1024;
    const size_t sizes[] = {chunk - 1, chunk, chunk + 1, buffer - 1, buffer, buffer + 1, buffer + chunk - 1,
                            buffer + chunk, buffer + chunk + 1};
    for (size_t size : sizes) {
        const std::string text = textOfSize(size);
        ASSERT_EQ(text.size(), size);
        const std::string name = "f" + std::to_string(size) + ".txt";
        dir.write(name, text);
        ProgramResult offsets = runProbe({"grep", "-b", "-o", "foo", name}, in(dir));
        EXPECT_EQ(offsets.out, name + ":0:foo\n" + name + ":" + std::to_string(size - 4) + ":foo\n") << size;
        const std::string last = "last" + std::to_string(size) + ".txt";
        dir.write(last, "x" + text.substr(1));
        EXPECT_EQ(runProbe({"grep", "-l", "foo", last}, in(dir)).out, last + "\n") << size;
        EXPECT_EQ(runProbe({"grep", "-L", "foo", last}, in(dir)).out, "") << size;
    }
}

// The first-chunk answer looks only at the chunk's whole lines: a line cut
// at the chunk's end that would match as cut does not list the file.
TEST(FileSearchTest, TheFirstChunkAnswersOnlyFromWholeLines) {
    TempDir dir;
    std::string text(65536 - 3, 'x');
    text[100] = '\n';
    text += "foo bar\n";
    dir.write("cut.txt", text);
    EXPECT_EQ(runProbe({"grep", "-l", "foo$", "cut.txt"}, in(dir)).out, "");
    EXPECT_EQ(runProbe({"grep", "-L", "foo$", "cut.txt"}, in(dir)).out, "cut.txt\n");
    EXPECT_EQ(runProbe({"grep", "-l", "foo bar$", "cut.txt"}, in(dir)).out, "cut.txt\n");
}

// A file cut short and grown again, over and over, while it is searched:
// the reads see fewer bytes or zeros, and the search never faults (a mapped
// file would raise SIGBUS on the pages cut away).
TEST(FileSearchTest, AFileTruncatedWhileSearchedNeverFaults) {
    TempDir dir;
    dir.write("big.txt", textOfSize(8 * 1024 * 1024));
    ProgramResult result = runShell(
        "( for i in $(seq 3000); do truncate -s 4096 big.txt; truncate -s 8388608 big.txt; done ) &\n"
        "cutter=$!\n"
        "for i in $(seq 20); do \"$PROBE\" grep -a -c foo big.txt >/dev/null || echo \"status $?\"; done\n"
        "kill $cutter 2>/dev/null; wait\n"
        "echo done\n",
        in(dir));
    EXPECT_EQ(result.out, "done\n") << result.err;
}

// With --stored, a file whose copy in the state's shard is fresh is searched
// in that copy (byte-order mark step included); a file changed since, or
// missing from the shard, is read from disk.
TEST(FileSearchTest, FreshStoredCopiesAreSearchedInsteadOfTheFiles) {
    TempDir dir;
    dir.mkdir(".zode");
    dir.write(".zode/tree.root", std::filesystem::canonical(dir.path()).string() + "\n");
    dir.write("sub/kept.txt", "foo disk\n");
    dir.write("sub/changed.txt", "foo disk\n");
    dir.write("sub/unstored.txt", "foo disk\n");
    dir.write("sub/marked.txt", "foo disk!\n");  // as long as its stored copy
    // After the file clock's margin the files' times are older than the shard.
    std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<int64_t>(2 * store::fileClockMargin())));
    const ShardEntry entries[] = {
        {"sub/kept.txt", "bar shrd\n"},
        {"sub/changed.txt", "bar shrd\n"},
        {"sub/marked.txt", "\xFF\xFE"s + utf16("bar\n", true)},
    };
    ASSERT_TRUE(replaceFile((dir.path() / ".zode/content.shard").string(),
                            shardBytes(entries, static_cast<int64_t>(readWallClock()))));
    std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<int64_t>(2 * store::fileClockMargin())));
    dir.write("sub/changed.txt", "foo DISK\n");
    ProgramResult stored = runProbe({"grep", "--stored", "-i", "-n", "foo|bar", "sub", "./sub/marked.txt"}, in(dir));
    EXPECT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(stored.out, "./sub/marked.txt:1:bar\nsub/changed.txt:1:foo DISK\nsub/kept.txt:1:bar shrd\n"
                          "sub/marked.txt:1:bar\nsub/unstored.txt:1:foo disk\n");
    ProgramResult disk = runProbe({"grep", "-c", "bar", "sub"}, in(dir));
    EXPECT_EQ(disk.out, "");
}

}  // namespace
}  // namespace prask::test
