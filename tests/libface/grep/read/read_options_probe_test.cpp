// Compressed files and the preprocessor command end to end through
// prask-probe grep: exact output, failure lines and exit status, and no
// preprocessor left running after the walk.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/sorted_lines.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

using namespace std::string_literals;

ProgramResult probeGrep(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "grep");
    return runProbe(args, {.env = {"ZODE_MAX_OUTPUT_TOKENS=0"}, .cwd = dir.str()});
}

void shell(const TempDir& dir, const std::string& script) {
    ProgramResult result = runShell(script, {.cwd = dir.str()});
    ASSERT_EQ(result.status, 0) << script << "\n" << result.err;
}

void writeScript(const TempDir& dir, const std::string& name, const std::string& body) {
    std::filesystem::path path = dir.write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
}

// Every ending in some letter case, several members and frames, and files
// whose decoding fails (searched as they are).
TEST(GrepReadOptions, CompressedFilesAreSearchedAsTheirDecodedText) {
    TempDir dir;
    dir.write("src/text", "first\nneedle in the text\nlast\n");
    dir.write("src/one", "needle in member one\n");
    dir.write("src/two", "gap\nneedle in member two\n");
    shell(dir, "mkdir t && cd t && "
               "gzip -c ../src/text > data.gz && gzip -c ../src/text > data.TGZ && gzip -c ../src/text > data.Z && "
               "bzip2 -c ../src/text > data.bz2 && bzip2 -c ../src/text > data.Tbz && "
               "lz4 -q -c ../src/text > data.lz4 && brotli -c ../src/text > data.BR && "
               "xz --format=lzma -c ../src/text > data.lzma && xz -c ../src/text > data.xz && "
               "zstd -q -c ../src/text > data.zst && zstd -q -c ../src/text > data.ZSTD && "
               "gzip -c ../src/one > multi.gz && gzip -c ../src/two >> multi.gz && "
               "printf 'P*M\\030\\004\\000\\000\\000skip' > skip.zst && zstd -q -c ../src/two >> skip.zst && "
               "printf 'needle as plain text\\n' > notes.gz && printf 'needle in plain xz\\n' > plain.xz && "
               "xz -c ../src/text > damaged.xz && printf '\\001' | dd of=damaged.xz bs=1 seek=7 conv=notrunc "
               "2>/dev/null");
    ProgramResult result = probeGrep(dir, {"-n", "--decompress", "needle", "t"});
    EXPECT_EQ(result.out,
              "t/data.BR:2:needle in the text\n"
              "t/data.TGZ:2:needle in the text\n"
              "t/data.Tbz:2:needle in the text\n"
              "t/data.Z:2:needle in the text\n"
              "t/data.ZSTD:2:needle in the text\n"
              "t/data.bz2:2:needle in the text\n"
              "t/data.gz:2:needle in the text\n"
              "t/data.lz4:2:needle in the text\n"
              "t/data.lzma:2:needle in the text\n"
              "t/data.xz:2:needle in the text\n"
              "t/data.zst:2:needle in the text\n"
              "t/multi.gz:1:needle in member one\n"
              "t/multi.gz:3:needle in member two\n"
              "t/notes.gz:1:needle as plain text\n"
              "t/plain.xz:1:needle in plain xz\n"
              "t/skip.zst:2:needle in member two\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// A root named like an option reaches xz as a path: given "--files=x.lzma"
// as an argument, xz would decode the files x.lzma names instead.
TEST(GrepReadOptions, PathThatLooksLikeAnOption) {
    TempDir dir;
    dir.write("text", "needle of the file itself\n");
    dir.write("other", "needle of another file\n");
    shell(dir, "xz --format=lzma -c text > ./--files=x.lzma && xz --format=lzma -c other > other.lzma && "
               "echo other.lzma > x.lzma");
    ProgramResult result = probeGrep(dir, {"--decompress", "--", "needle", "--files=x.lzma"});
    EXPECT_EQ(result.out, "--files=x.lzma:needle of the file itself\n");
    EXPECT_EQ(result.status, 0);
}

// Files whose decoded size is a round power of two (a frame that ends just
// where the decoder's output room does) are searched as their text, in
// every in-process format; -L leaves them out.
TEST(GrepReadOptions, RoundDecodedSizesAreDecoded) {
    TempDir dir;
    shell(dir, "mkdir t && for n in 8191 8192 8193 16384 131072; do "
               "python3 -c \"import sys;sys.stdout.write('abcdefg\\n'*$n)\" > s$n && "
               "gzip -c s$n > t/x$n.gz && xz -c s$n > t/x$n.xz && zstd -q -c s$n > t/x$n.zst; done");
    std::string expected;
    for (const char* n : {"131072", "16384", "8191", "8192", "8193"})
        for (const char* ending : {".gz", ".xz", ".zst"})
            expected += "t/x" + std::string(n) + ending + ":" + n + "\n";
    ProgramResult counts = probeGrep(dir, {"-c", "--decompress", "abc", "t"});
    EXPECT_EQ(counts.out, expected);
    EXPECT_EQ(counts.status, 0) << counts.err;
    EXPECT_EQ(probeGrep(dir, {"-L", "--decompress", "abc", "t"}).out, "");
}

// Decoding stops one byte past 256 MiB: that file gets its line and the
// status is 2; the walk goes on with the others.
TEST(GrepReadOptions, DecodedSizeBound) {
    TempDir dir;
    dir.write("src", "needle\n");
    shell(dir, "mkdir t && (head -c 268435457 /dev/zero; echo needle) | zstd -q -c > t/bomb.zst && "
               "gzip -c src > t/small.gz && zstd -q -c src > t/small.zst");
    ProgramResult result = probeGrep(dir, {"--decompress", "needle", "t"});
    EXPECT_EQ(result.out, "t/small.gz:needle\nt/small.zst:needle\n");
    EXPECT_EQ(result.err, "prask: t/bomb.zst: decompressed content exceeds 268435456 bytes; file not searched\n");
    EXPECT_EQ(result.status, 2);
}

TEST(GrepReadOptions, PreprocessorReplacesTheFilesItsGlobsChoose) {
    TempDir dir;
    writeScript(dir, "upper", "printf '%s\\n' \"$1\"; tr a-z A-Z");
    dir.write("t/a.txt", "needle a\n");
    dir.write("t/b.dat", "needle b\n");
    dir.write("t/skip.txt", "needle skip\n");
    dir.write("c", "needle c\n");
    shell(dir, "gzip -c c > t/c.gz");
    ProgramResult result = probeGrep(dir, {"-i", "--decompress", "--pre", dir.str() + "/upper", "--pre-glob", "*.txt",
                                           "--pre-glob", "!skip*", "needle", "t"});
    // c.gz is searched raw: with a preprocessor configured nothing is decoded.
    EXPECT_EQ(result.out, "t/a.txt:NEEDLE A\nt/b.dat:needle b\nt/skip.txt:needle skip\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // With only an exclude glob, every other file; the program's argument is
    // the file's path.
    result = probeGrep(dir, {"--pre", dir.str() + "/upper", "--pre-glob", "!*.gz", "^t/", "t"});
    EXPECT_EQ(result.out, "t/a.txt:t/a.txt\nt/b.dat:t/b.dat\nt/skip.txt:t/skip.txt\n");
    EXPECT_EQ(result.status, 0);
}

// One line per failing file, status 2. The preprocessor branches on its
// file: it may fail, flood both pipes, stall past 64 KiB of standard error,
// or leave early. Each records its process id: none may be alive after.
TEST(GrepReadOptions, PreprocessorFailuresAndNoChildLeftRunning) {
    TempDir dir;
    writeScript(dir, "pre",
                "echo $$ >> \"$PIDS\"\n"
                "case \"$1\" in\n"
                "*boom*) printf 'boom\\n\\n' >&2; exit 1;;\n"
                "*flood*) head -c 3000000 /dev/zero & head -c 3000000 /dev/zero >&2; wait;;\n"
                "*stall*) head -c 70000 /dev/zero >&2; exec sleep 600;;\n"
                "*early*) echo needle early; exit 0;;\n"
                "*) cat;;\n"
                "esac");
    for (const char* name : {"boom", "flood", "stall", "early", "plain"}) dir.write("t/"s + name, "needle\n");
    std::string pids = dir.str() + "/pids";
    ProgramResult result = runProbe({"grep", "--pre", dir.str() + "/pre", "needle", "t"},
                                    {.env = {"ZODE_MAX_OUTPUT_TOKENS=0", "PIDS=" + pids}, .cwd = dir.str()});
    EXPECT_EQ(result.out, "t/early:needle early\nt/plain:needle\n");
    EXPECT_EQ(sortedLines(result.err), (std::vector<std::string>{
                                           "prask: t/boom: preprocessor command failed: boom",
                                           "prask: t/flood: preprocessor command failed",
                                           "prask: t/stall: preprocessor command failed",
                                       }));
    EXPECT_EQ(result.status, 2);
    std::ifstream in(pids);
    int count = 0;
    for (pid_t pid; in >> pid; ++count) {
        EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << "preprocessor " << pid << " still there";
    }
    EXPECT_EQ(count, 5);

    // A program that cannot be started.
    result = probeGrep(dir, {"--pre", dir.str() + "/missing", "needle", "t/plain"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "prask: t/plain: preprocessor command failed\n");
    EXPECT_EQ(result.status, 2);
}

}  // namespace
}  // namespace prask::test
