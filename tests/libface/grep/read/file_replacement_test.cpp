// What the read options make of a file's bytes: the decoder chosen by the
// name's ending, the preprocessor command and its failure lines, and no child
// process left behind.
#include "libface/grep/read/file_replacement.h"

#include <sys/stat.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_files.h"
#include "libface/grep/read/compressed_endings.h"
#include "libface/grep/read/preprocessor.h"
#include "live_children.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "system/run_state.h"

namespace prask::grep {
namespace {

using namespace std::string_literals;

using test::readFile;
using test::shell;

// Runs files through the byte replacement and checks three results: Replaced with new bytes, Own
// with none, so that the file's own bytes are searched, and Ended with a diagnostic line. The two
// option builders select decoding by ending or a preprocessor command. The fixture makes a
// temporary directory the working directory, so relative paths work for child programs too, and it
// redirects the process-wide diagnostics channel into a vector that the tests compare. Errors also
// show in an atomic byte, which the options hold by pointer.
ReadOptions decoding(std::atomic<uint8_t>* had_error = nullptr) {
    ReadOptions options;
    options.had_error = had_error;
    options.search_compressed = true;
    return options;
}

// With both glob lists left empty the program gets the file whatever its name; the first case of
// the glob test relies on this.
ReadOptions preprocessing(std::string program, std::atomic<uint8_t>* had_error = nullptr,
                          std::vector<std::string> include = {}, std::vector<std::string> exclude = {}) {
    ReadOptions options;
    options.preprocessor = std::move(program);
    options.preprocessor_include = std::move(include);
    options.preprocessor_exclude = std::move(exclude);
    options.had_error = had_error;
    options.search_compressed = true;  // never reached while a preprocessor is set
    return options;
}

// Diagnostics lines are collected; no child may outlive a test.
class FileReplacementTest : public testing::Test {
protected:
    void SetUp() override {
        // The channel is global to the process, so the old value is kept for TearDown to put back.
        saved_ = runState.diagnostics;
        runState.diagnostics = {&lines_, DiagnosticsMode::List};
    }
    void TearDown() override {
        // This must happen before the fixture is destroyed, or the global channel would keep a
        // pointer to the dead lines_.
        runState.diagnostics = saved_;
        EXPECT_EQ(test::childrenOfThisProcess(), std::vector<pid_t>{});
    }

    // Passes one relative path as both command path and display path. Tests that need the two to
    // differ, or whose file cannot be read beforehand, call replaceFileBytes themselves.
    ReplacedBytes replaceFile(const ReadOptions& options, const std::string& path) {
        return replaceFileBytes(options, readFile(dir_.path() / path), path, path);
    }

    test::TempDir dir_;
    // Declared after dir_ because its initializer uses that directory's path; members are built in
    // declaration order and destroyed in reverse.
    test::ScopedCwd cwd_{dir_.path()};
    std::vector<std::string> lines_;
    // GoogleTest builds a new fixture object for each test, so the byte starts at 0 every time; a
    // test sees changes only if it passes the address in its options.
    std::atomic<uint8_t> had_error_{0};

private:
    DiagnosticsChannel saved_;
};

TEST(CompressedEndings, EndingsChooseDecodersWithoutRegardToCase) {
    struct Case {
        const char* path;
        Decompressor decompressor;
    };
    // The last ending decides, so "a.gz.txt" gets no decoder. The dot is required, yet nothing
    // need precede it: ".gz" is Gzip and "gz" is None. Near misses such as "a.bz" and "a.lz" must
    // not be taken for ".bz2" or ".lz4". As case is ignored, ".Z" and ".z" are the same ending.
    for (const Case& c : {
             Case{"a.gz", Decompressor::Gzip},     Case{"data.TGZ", Decompressor::Gzip},
             Case{"x.TaZ", Decompressor::Gzip},    Case{"d/a.zz", Decompressor::Zlib},
             Case{"a.zst", Decompressor::Zstd},    Case{"a.TZST", Decompressor::Zstd},
             Case{"a.Zstd", Decompressor::Zstd},   Case{"a.xz", Decompressor::Xz},
             Case{"a.txz", Decompressor::Xz},      Case{"a.lzma", Decompressor::Lzma},
             Case{"a.TLZ", Decompressor::Lzma},    Case{"a.bz2", Decompressor::Bzip2},
             Case{"a.tbz2", Decompressor::Bzip2},  Case{"a.TBZ", Decompressor::Bzip2},
             Case{"a.lz4", Decompressor::Lz4},     Case{"a.Br", Decompressor::Brotli},
             Case{"data.Z", Decompressor::Compress}, Case{"a.z", Decompressor::Compress},
             Case{".gz", Decompressor::Gzip},      Case{"gz", Decompressor::None},
             Case{"z", Decompressor::None},        Case{"a.tar", Decompressor::None},
             Case{"a.gz.txt", Decompressor::None}, Case{"a.bz", Decompressor::None},
             Case{"a.lz", Decompressor::None},     Case{"", Decompressor::None},
         }) {
        EXPECT_EQ(decompressorForPath(c.path), c.decompressor) << c.path;
    }
}

// Every ending in several letter cases, from files the formats' programs
// wrote; ".zz" from zlib itself (no program writes it).
TEST_F(FileReplacementTest, EveryEndingIsSearchedAsItsDecodedText) {
    std::string text = "first line\nneedle in the middle\n";
    for (int i = 0; i < 200; ++i) text += "filler " + std::to_string(i) + "\n";
    dir_.write("text", text);
    // data.Z and data.z are written by gzip, so the decoder behind that ending has to accept gzip
    // data as well.
    shell(dir_, "for n in data.gz data.TGZ data.taz data.Gz; do gzip -c text > $n; done && "
                "for n in data.zst data.TZST data.zstd; do zstd -q -c text > $n; done && "
                "for n in data.xz data.TXZ; do xz -c text > $n; done && "
                "for n in data.lzma data.TLZ; do xz --format=lzma -c text > $n; done && "
                "for n in data.bz2 data.TBZ2 data.tbz; do bzip2 -c text > $n; done && "
                "lz4 -q -c text > data.LZ4 && brotli -c text > data.br && "
                "gzip -c text > data.Z && gzip -c text > data.z");
    // compress2 takes the buffer's capacity in size and leaves the real compressed length there,
    // so the worst-case bound comes first.
    uLongf size = compressBound(text.size());
    std::string zz(size, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(zz.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                        text.size(), 6),
              Z_OK);
    // Without this cut the file would end in the unused zero bytes of the worst-case buffer.
    zz.resize(size);
    dir_.write("data.zz", zz);
    ReadOptions options = decoding();
    for (const char* name : {"data.gz", "data.TGZ", "data.taz", "data.Gz", "data.zst", "data.TZST", "data.zstd",
                             "data.xz", "data.TXZ", "data.lzma", "data.TLZ", "data.bz2", "data.TBZ2", "data.tbz",
                             "data.LZ4", "data.br", "data.Z", "data.z", "data.zz"}) {
        ReplacedBytes replaced = replaceFile(options, name);
        EXPECT_EQ(replaced.kind, Replacement::Replaced) << name;
        EXPECT_EQ(replaced.bytes, text) << name;
    }
    // Without the read option nothing is decoded.
    EXPECT_EQ(replaceFile(ReadOptions{}, "data.gz").kind, Replacement::Own);
    EXPECT_EQ(lines_, std::vector<std::string>{});
}

// A failed decoding searches the raw bytes and says nothing.
TEST_F(FileReplacementTest, FailedDecodingLeavesTheOwnBytesSilently) {
    dir_.write("notes.gz", "plain text notes\n");
    dir_.write("plain.bz2", "not bzip2\n");
    dir_.write("plain.xz", "not xz\n");
    dir_.write("text", "some text\n");
    // Offset 7 is the second flag byte of the xz header. Changing it leaves the header's CRC-32
    // stale, so the file keeps its magic but has a damaged header. conv=notrunc keeps the bytes
    // after it; without it dd would cut the file to 8 bytes.
    shell(dir_, "xz -c text > damaged.xz && printf '\\001' | dd of=damaged.xz bs=1 seek=7 conv=notrunc 2>/dev/null");
    ReadOptions options = decoding(&had_error_);
    // The file "text" is the odd one out: its name has no compressed ending, so it reaches the
    // same result without a decoder being chosen.
    for (const char* name : {"notes.gz", "plain.bz2", "plain.xz", "damaged.xz", "text"}) {
        ReplacedBytes replaced = replaceFile(options, name);
        EXPECT_EQ(replaced.kind, Replacement::Own) << name;
        EXPECT_EQ(replaced.bytes, "") << name;
    }
    EXPECT_EQ(lines_, std::vector<std::string>{});
    // The byte was offered through the options and must stay 0: a file that does not decode is not
    // an error of the run.
    EXPECT_EQ(had_error_.load(), 0);
}

// A missing decoder program behaves like a failing one.
TEST_F(FileReplacementTest, MissingDecoderProgramLeavesTheOwnBytes) {
    dir_.write("text", "some text\n");
    shell(dir_, "bzip2 -c text > t.bz2");
    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the variable.
    std::string path = getenv("PATH");
    // The temporary directory holds no bzip2, so the lookup fails. This has to come after the
    // shell call above, which needs the real PATH to pack the file.
    setenv("PATH", dir_.str().c_str(), 1);
    ReplacedBytes replaced = replaceFile(decoding(), "t.bz2");
    // Restored before the check, so that later tests in this process find their programs again
    // whatever the result.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(replaced.kind, Replacement::Own);
}

// "xz -d -c --files=x.lzma" would decode whatever x.lzma names; the path
// must reach the program as a path.
TEST_F(FileReplacementTest, PathBeginningWithDashIsNotAnOption) {
    dir_.write("text", "the real content\n");
    dir_.write("other", "other content\n");
    // x.lzma is a list naming other.lzma. Were the path read as an option, the result would be
    // "other content\n", so the two texts tell the readings apart.
    shell(dir_, "xz --format=lzma -c text > ./--files=x.lzma && xz --format=lzma -c other > other.lzma && "
                "printf 'other.lzma\\n' > x.lzma");
    ReplacedBytes replaced = replaceFile(decoding(), "--files=x.lzma");
    EXPECT_EQ(replaced.kind, Replacement::Replaced);
    EXPECT_EQ(replaced.bytes, "the real content\n");
}

// One byte past the bound ends the file with its line; the next file is
// decoded as usual.
TEST_F(FileReplacementTest, DecodedSizeBoundEndsTheFileWithALine) {
    dir_.write("small", "small\n");
    // The bound is 268435456 bytes, 256 MiB. The zstd file decodes to one byte more and the gzip
    // file to exactly the bound, which is still accepted. Zeros keep both packed files small.
    shell(dir_, "head -c 268435457 /dev/zero | zstd -q -c > bomb.zst && "
                "head -c 268435456 /dev/zero | gzip -c > full.gz && zstd -q -c small > small.zst");
    ReadOptions options = decoding(&had_error_);
    ReplacedBytes bomb = replaceFile(options, "bomb.zst");
    EXPECT_EQ(bomb.kind, Replacement::Ended);
    EXPECT_EQ(bomb.bytes, "");
    EXPECT_EQ(lines_, std::vector<std::string>{
                          "prask: bomb.zst: decompressed content exceeds 268435456 bytes; file not searched\n"});
    EXPECT_EQ(had_error_.load(), 1);
    ReplacedBytes full = replaceFile(options, "full.gz");
    EXPECT_EQ(full.kind, Replacement::Replaced);
    EXPECT_EQ(full.bytes.size(), size_t{268435456});
    EXPECT_EQ(replaceFile(options, "small.zst").bytes, "small\n");
    // Still the one line from bomb.zst: neither the full-size file nor the small one added
    // another.
    EXPECT_EQ(lines_.size(), 1u);
}

// Preprocessor scripts: each writes a marker of its argument, so the tests
// see which path the program got.
void writeScript(const test::TempDir& dir, const std::string& name, const std::string& body) {
    // The execute bit is set separately after writing, since a script without it cannot be
    // executed; the later case that names a.txt as the program depends on that difference.
    std::filesystem::path path = dir.write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
}

TEST_F(FileReplacementTest, PreprocessorOutputReplacesTheBytes) {
    // The argument line is printed directly and the input goes through tr, so the result shows the
    // path in its original case and the contents in capitals. That proves both ways the program is
    // fed.
    writeScript(dir_, "upper", "printf 'arg=%s\\n' \"$1\"; tr a-z A-Z");
    writeScript(dir_, "early", "printf 'left early\\n'");  // never reads its input
    dir_.write("a.txt", "some text\n");
    dir_.write("big.txt", std::string(3 << 20, 'x'));
    ReadOptions options = preprocessing(dir_.str() + "/upper", &had_error_);
    ReplacedBytes replaced = replaceFile(options, "a.txt");
    EXPECT_EQ(replaced.kind, Replacement::Replaced);
    EXPECT_EQ(replaced.bytes, "arg=a.txt\nSOME TEXT\n");
    // 3 MiB is far more than a pipe holds, so the output has to be read while the program is still
    // running.
    ReplacedBytes large = replaceFile(options, "big.txt");
    EXPECT_EQ(large.bytes, "arg=big.txt\n" + std::string(3 << 20, 'X'));
    options.preprocessor = dir_.str() + "/early";
    // Leaving input unread is no failure: what the program printed before exiting with status 0
    // still replaces the bytes.
    EXPECT_EQ(replaceFile(options, "big.txt").bytes, "left early\n");
    EXPECT_EQ(lines_, std::vector<std::string>{});
    EXPECT_EQ(had_error_.load(), 0);
}

// A FIFO in a file's place, with no writer: the open must not wait for one.
TEST_F(FileReplacementTest, PreprocessorInputThatIsAFifoDoesNotBlock) {
    writeScript(dir_, "cat", "cat");
    ASSERT_EQ(::mkfifo((dir_.path() / "fifo").c_str(), 0644), 0);
    // Opened without waiting, a FIFO that has no writer reads as end of file, so cat prints
    // nothing. Empty output from a successful program is still Replaced, not Own.
    ReplacedBytes replaced = replaceFileBytes(preprocessing(dir_.str() + "/cat"), "", "fifo", "fifo");
    EXPECT_EQ(replaced.kind, Replacement::Replaced);
    EXPECT_EQ(replaced.bytes, "");
}

TEST_F(FileReplacementTest, PreprocessorFailuresPrintOneLine) {
    struct Case {
        const char* name;
        const char* body;
        std::string line;
    };
    // Trailing newlines of standard error are trimmed before the line gets its own: "boom\n\n"
    // ends as "boom\n", while the newline inside "one\ntwo" stays. Output made of newlines alone
    // keeps the ": " with nothing after it, unlike the silent case, which has no colon at the end.
    // Death by a signal is reported like a non-zero exit.
    for (const Case& c : {
             Case{"boom", "printf 'boom\\n\\n' >&2; exit 1", "prask: a.txt: preprocessor command failed: boom\n"},
             Case{"feeds", "printf '\\n\\n' >&2; exit 2", "prask: a.txt: preprocessor command failed: \n"},
             Case{"silent", "exit 1", "prask: a.txt: preprocessor command failed\n"},
             Case{"killed", "echo dying >&2; kill -9 $$", "prask: a.txt: preprocessor command failed: dying\n"},
             Case{"twolines", "printf 'one\\ntwo\\n' >&2; exit 1",
                  "prask: a.txt: preprocessor command failed: one\ntwo\n"},
             // Past 64 KiB of standard error the short line, even with status 0.
             Case{"noisy", "head -c 70000 /dev/zero | tr '\\0' e >&2; exit 0",
                  "prask: a.txt: preprocessor command failed\n"},
             // Megabytes to both pipes: read together, no deadlock, the same short line.
             Case{"flood", "head -c 4000000 /dev/zero & head -c 4000000 /dev/zero >&2; wait",
                  "prask: a.txt: preprocessor command failed\n"},
             // Output past the decoded-size bound is not held.
             Case{"huge", "head -c 268435457 /dev/zero",
                  "prask: a.txt: preprocessor command failed: output exceeds 268435456 bytes\n"},
             // Stopped at the limit while it would sleep on: killed, reaped.
             Case{"stuck", "head -c 70000 /dev/zero >&2; exec sleep 600",
                  "prask: a.txt: preprocessor command failed\n"},
         }) {
        writeScript(dir_, c.name, c.body);
        dir_.write("a.txt", "some text\n");
        lines_.clear();
        // Lines and byte are shared by the whole loop; without a reset, a case that failed to set
        // the byte would pass on the 1 left by the case before.
        had_error_ = 0;
        ReplacedBytes replaced = replaceFile(preprocessing(dir_.str() + "/" + c.name, &had_error_),
                                             "a.txt");
        EXPECT_EQ(replaced.kind, Replacement::Ended) << c.name;
        EXPECT_EQ(lines_, std::vector<std::string>{c.line}) << c.name;
        EXPECT_EQ(had_error_.load(), 1) << c.name;
        // Checked here as well as in TearDown, so that a leftover child is tied to the script that
        // caused it.
        EXPECT_EQ(test::childrenOfThisProcess(), std::vector<pid_t>{}) << c.name;
    }
}

TEST_F(FileReplacementTest, PreprocessorThatCannotRunOrOpenTheFile) {
    writeScript(dir_, "cat", "cat");
    dir_.write("a.txt", "text\n");
    struct Case {
        std::string program;
        const char* path;
    };
    // The first two programs do not exist, one given as a path and one as a bare name to look up.
    // In the last case the program is fine and its input is missing. The line is the same short
    // one for all four, with no cause named.
    for (const Case& c : {Case{dir_.str() + "/no-such-program", "a.txt"}, Case{"prask-no-such-program", "a.txt"},
                          Case{dir_.str() + "/a.txt", "a.txt"},  // not executable
                          Case{dir_.str() + "/cat", "missing.txt"}}) {
        lines_.clear();
        // Called directly with empty bytes, because replaceFile would first have to read
        // missing.txt.
        ReplacedBytes replaced = replaceFileBytes(preprocessing(c.program, &had_error_), "",
                                                  c.path, c.path);
        EXPECT_EQ(replaced.kind, Replacement::Ended) << c.program;
        EXPECT_EQ(lines_, std::vector<std::string>{"prask: "s + c.path + ": preprocessor command failed\n"})
            << c.program;
    }
    // No had-error byte to set: the line alone.
    lines_.clear();
    // The detail's own newline is trimmed here too, so the line ends in one '\n' and not two.
    reportPreprocessorFailure(nullptr, "p", "detail\n");
    EXPECT_EQ(lines_, std::vector<std::string>{"prask: p: preprocessor command failed: detail\n"});
}

// The globs look at the display path; exclusion wins; a configured
// preprocessor turns decoding off even for files it leaves alone. The
// failure line names the command path.
TEST_F(FileReplacementTest, PreprocessorGlobsChooseByDisplayPath) {
    writeScript(dir_, "mark", "printf 'pre:%s\\n' \"$1\"");
    dir_.write("text", "text\n");
    // sub/a.gz is real gzip data that would decode if decoding ran. An Own result for it therefore
    // shows that the preprocessor setting turned decoding off.
    shell(dir_, "mkdir -p sub && gzip -c text > sub/a.gz && cp text sub/b.txt");
    std::string mark = dir_.str() + "/mark";
    struct Case {
        std::vector<std::string> include;
        std::vector<std::string> exclude;
        const char* command_path;
        const char* display_path;
        Replacement kind;
    };
    // "sub/" as an exclusion covers the files below that directory and beats the matching "*.gz"
    // inclusion. In the last two cases the names differ: "shown.txt" satisfies "*.txt" and escapes
    // "*.gz", although the file on disk is sub/a.gz.
    for (const Case& c : {
             Case{{}, {}, "sub/a.gz", "sub/a.gz", Replacement::Replaced},
             Case{{"*.txt"}, {}, "sub/b.txt", "sub/b.txt", Replacement::Replaced},
             Case{{"*.txt"}, {}, "sub/a.gz", "sub/a.gz", Replacement::Own},
             Case{{}, {"*.gz"}, "sub/a.gz", "sub/a.gz", Replacement::Own},
             Case{{"*.gz"}, {"sub/"}, "sub/a.gz", "sub/a.gz", Replacement::Own},
             Case{{"sub/*.gz"}, {}, "sub/a.gz", "sub/a.gz", Replacement::Replaced},
             Case{{"*.txt"}, {}, "sub/a.gz", "shown.txt", Replacement::Replaced},
             Case{{}, {"*.gz"}, "sub/a.gz", "shown.txt", Replacement::Replaced},
         }) {
        ReadOptions options = preprocessing(mark, nullptr, c.include, c.exclude);
        ReplacedBytes replaced =
            replaceFileBytes(options, readFile(dir_.path() / c.command_path), c.command_path, c.display_path);
        EXPECT_EQ(replaced.kind, c.kind) << c.command_path << " as " << c.display_path;
        // The script echoes its argument, so the bytes reveal that the program was given the
        // command path even where the display path made the choice. Own comes with empty bytes.
        EXPECT_EQ(replaced.bytes, c.kind == Replacement::Replaced ? "pre:"s + c.command_path + "\n" : "")
            << c.command_path;
    }
    lines_.clear();
    // No program called "none" exists, so this run must fail; the differing paths then show which
    // of the two the line prints.
    replaceFileBytes(preprocessing(dir_.str() + "/none"), "", "sub/b.txt", "shown.txt");
    EXPECT_EQ(lines_, std::vector<std::string>{"prask: sub/b.txt: preprocessor command failed\n"});
}

}  // namespace
}  // namespace prask::grep
