// The output sink: whole files under one lock, the between-files texts, the
// output budget cut at the line that crosses it, and a closed pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "front/stdout_layer.h"
#include "libface/grep/print/output_sink.h"
#include "libface/grep/print/path_printing.h"

namespace prask::grep {
namespace {

// Points descriptor 1 at a temporary file (or a given descriptor) while alive.
class StdoutRedirect {
public:
    // Text still buffered in stdout is flushed before descriptor 1 is replaced, so earlier test
    // output does not land in the capture. A target given by the caller is used as it is;
    // otherwise a temporary file is opened, to be read back by finish().
    explicit StdoutRedirect(int target = -1) {
        std::fflush(stdout);
        saved_ = ::dup(1);
        if (target < 0) {
            file_ = std::tmpfile();
            target = ::fileno(file_);
        }
        ::dup2(target, 1);
    }
    ~StdoutRedirect() { restore(); }
    // Puts descriptor 1 back first, then reads the temporary file. With a caller's descriptor
    // there is no file and the result is empty.
    std::string finish() {
        restore();
        std::string text;
        if (file_ == nullptr) return text;
        // Descriptor 1 shared the file's position through dup2, so the writes have left it at
        // their end.
        std::rewind(file_);
        char block[4096];
        for (size_t got; (got = std::fread(block, 1, sizeof block, file_)) > 0;) text.append(block, got);
        std::fclose(file_);
        file_ = nullptr;
        return text;
    }

private:
    // Does nothing the second time, so the destructor may follow finish(): saved_ is -1 once the
    // descriptor has been put back and closed.
    void restore() {
        if (saved_ < 0) return;
        ::dup2(saved_, 1);
        ::close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

// Sets the output budget's cap for one test and clears its counters.
class BudgetScope {
public:
    // The old cap is saved by the initializer before the body overwrites it. The tests pass 0
    // where the budget must not cut anything.
    explicit BudgetScope(uint64_t cap) : cap_(outputBudget.cap.load()) { reset(cap); }
    ~BudgetScope() { reset(cap_); }

private:
    static void reset(uint64_t cap) {
        outputBudget.cap.store(cap);
        outputBudget.written.store(0);
        outputBudget.exempt.store(0);
        outputBudget.truncated.store(0);
    }
    uint64_t cap_;
};

TEST(GrepOutputSinkTest, BetweenFilesTextsFollowTheFirstFile) {
    BudgetScope budget(0);
    std::atomic<uint8_t> stop{0};
    OutputSink sink;
    sink.stop = &stop;
    sink.blank_line_between = true;
    sink.separator_between = true;
    StdoutRedirect out;
    // The empty second file still gets the blank line but no "--". The "b\n" gets both, and the
    // FileNoSeparator output gets neither. So "a\n" is followed by "\n", then "\n--\nb\n", then
    // the c and d lines.
    writeFileOutput(sink, OutputKind::File, "a\n", 0);
    writeFileOutput(sink, OutputKind::File, "", 0);  // the blank line, no separator
    writeFileOutput(sink, OutputKind::File, "b\n", 0);
    writeFileOutput(sink, OutputKind::FileNoSeparator, "c\n", 0);
    writeFileOutput(sink, OutputKind::NoFile, "d\n", 0);
    EXPECT_EQ(out.finish(), "a\n\n\n--\nb\nc\nd\n");
    // The empty file counts, the NoFile text does not.
    EXPECT_EQ(sink.files, 4u);
    // Four outputs of 2 bytes each; the blank lines and the separator, 5 bytes more, are not
    // included.
    EXPECT_EQ(sink.bytes_printed, 8u);
    EXPECT_EQ(stop.load(), 0);
}

TEST(GrepOutputSinkTest, ExemptBytesDoNotCountAgainstTheCap) {
    BudgetScope budget(4);
    std::atomic<uint8_t> stop{0};
    OutputSink sink;
    sink.stop = &stop;
    StdoutRedirect out;
    // Of these 11 bytes 8 are exempt, so only 3 count against the cap of 4 and the next file may
    // still start. Its "c\n" brings the sum to 5, but nothing is left to cut, so truncated stays
    // 0.
    writeFileOutput(sink, OutputKind::File, "\x1b[2mab\x1b[0m\n", 8);
    writeFileOutput(sink, OutputKind::File, "c\n", 0);
    EXPECT_EQ(out.finish(), "\x1b[2mab\x1b[0m\nc\n");
    EXPECT_EQ(outputBudget.exempt.load(), 8u);
    EXPECT_EQ(outputBudget.truncated.load(), 0);
}

// The line that crosses the cap is written whole: with a cap of 10 the lines reach 6 and then 12
// bytes, and output stops there. Both truncated and stop are set only when something was left out,
// so reaching a cap of 12 exactly with the last file sets neither.
TEST(GrepOutputSinkTest, TheBudgetCutsAtTheLineThatCrossesIt) {
    struct Case {
        uint64_t cap;
        std::vector<std::string> files;
        std::string expected;
        bool truncated;
    };
    const Case cases[] = {
        // One file far over the cap stops after the line that crosses it.
        {10, {"12345\n67890\nabcde\nfghij\n"}, "12345\n67890\n", true},
        // A file that ends with the crossing line is whole; the next gets nothing.
        {10, {"12345\n67890\n", "x\n"}, "12345\n67890\n", true},
        {12, {"12345\n", "67890\n"}, "12345\n67890\n", false},
        // A last line without a terminator goes whole.
        {3, {"12345"}, "12345", false},
    };
    for (const Case& test : cases) {
        BudgetScope budget(test.cap);
        std::atomic<uint8_t> stop{0};
        OutputSink sink;
        sink.stop = &stop;
        StdoutRedirect out;
        for (const std::string& file : test.files) writeFileOutput(sink, OutputKind::File, file, 0);
        EXPECT_EQ(out.finish(), test.expected) << test.cap;
        EXPECT_EQ(outputBudget.truncated.load() != 0, test.truncated) << test.cap;
        EXPECT_EQ(stop.load() != 0, test.truncated) << test.cap;
    }
}

TEST(GrepOutputSinkTest, ASpentBudgetWritesNothingAndStopsTheWalk) {
    BudgetScope budget(5);
    outputBudget.written.store(5);
    std::atomic<uint8_t> stop{0};
    int woken = 0;
    OutputSink sink;
    sink.stop = &stop;
    sink.wake_walk = [&] { ++woken; };
    sink.blank_line_between = true;
    // Makes a blank line due before the very first output, so that the spent budget is met there
    // and not at the file's own text.
    sink.first = false;
    StdoutRedirect out;
    writeFileOutput(sink, OutputKind::File, "a\n", 0);
    writeFileOutput(sink, OutputKind::File, "b\n", 0);
    EXPECT_EQ(out.finish(), "");
    EXPECT_EQ(outputBudget.truncated.load(), 1);
    EXPECT_EQ(stop.load(), 1);
    // The second call finds the walk already stopped: it neither wakes it again nor counts its
    // file.
    EXPECT_EQ(woken, 1);
    EXPECT_EQ(sink.files, 1u);  // counted before the blank line failed
}

TEST(GrepOutputSinkTest, AClosedPipeStopsTheWalkQuietly) {
    BudgetScope budget(0);
    struct sigaction ignore{}, previous{};
    // With SIGPIPE ignored, a write to the closed pipe fails with an error; by default the signal
    // would end the test program.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    std::atomic<uint8_t> stop{0};
    OutputSink sink;
    sink.stop = &stop;
    {
        // The inner block puts descriptor 1 back before the pipe's write end is closed and SIGPIPE
        // gets its old handling again.
        StdoutRedirect out(ends[1]);
        writeFileOutput(sink, OutputKind::File, "a\n", 0);
        writeFileOutput(sink, OutputKind::File, "b\n", 0);
    }
    ::close(ends[1]);
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(stop.load(), 1);
    EXPECT_EQ(sink.bytes_printed, 0u);
    // A lost reader is not a spent budget, so the output is not marked as truncated.
    EXPECT_EQ(outputBudget.truncated.load(), 0);
}

TEST(GrepOutputSinkTest, EachFileStaysWholeUnderManyWorkers) {
    BudgetScope budget(0);
    std::atomic<uint8_t> stop{0};
    OutputSink sink;
    sink.stop = &stop;
    constexpr int kWorkers = 8;
    constexpr int kFiles = 200;
    StdoutRedirect out;
    std::vector<std::thread> workers;
    for (int worker = 0; worker < kWorkers; ++worker) {
        workers.emplace_back([&sink, worker] {
            for (int file = 0; file < kFiles; ++file) {
                std::string output;
                std::string name = std::to_string(worker) + "/" + std::to_string(file);
                // Files have 1 to 50 lines, and each line carries its file's name and its own
                // number, so that mixed output can be told apart afterwards.
                for (int line = 0; line < 1 + file % 50; ++line) output += name + ":" + std::to_string(line) + "\n";
                writeFileOutput(sink, OutputKind::File, output, 0);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    std::string text = out.finish();
    // Every file's lines appear in one run, in order.
    std::map<std::string, int> lines_seen;
    std::string current;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        std::string line = text.substr(at, end - at);
        at = end + 1;
        std::string name = line.substr(0, line.find(':'));
        int number = std::stoi(line.substr(line.find(':') + 1));
        if (name != current) {
            ASSERT_EQ(number, 0) << name;
            ASSERT_EQ(lines_seen.count(name), 0u) << name << " appears twice";
            current = name;
        }
        ASSERT_EQ(lines_seen[name]++, number) << name;
    }
    EXPECT_EQ(lines_seen.size(), static_cast<size_t>(kWorkers * kFiles));
    EXPECT_EQ(sink.files, static_cast<uint64_t>(kWorkers * kFiles));
}

TEST(GrepOutputSinkTest, OrderedOutputIsQueued) {
    std::atomic<uint8_t> stop{0};
    OutputSink sink;
    sink.stop = &stop;
    std::vector<DeferredOutput> deferred;
    // With the first argument true the output is queued with its path and exempt count, and the
    // sink is left alone, so its file count stays 0.
    emitFileOutput(true, deferred, sink, OutputKind::File, "a.c", "a.c:1:x\n", 3);
    ASSERT_EQ(deferred.size(), 1u);
    EXPECT_EQ(deferred[0].path, "a.c");
    EXPECT_EQ(deferred[0].output, "a.c:1:x\n");
    EXPECT_EQ(deferred[0].exempt, 3u);
    EXPECT_EQ(sink.files, 0u);
}

TEST(GrepPathPrintingTest, RewritesSeparators) {
    std::string storage;
    EXPECT_EQ(rewritePathSeparator(storage, "a/b/c", "\\"), "a\\b\\c");
    EXPECT_EQ(rewritePathSeparator(storage, "a/b/c", "::"), "a::b::c");
    EXPECT_EQ(rewritePathSeparator(storage, "/a/", ""), "a");
    std::string_view plain = "abc";
    // Without a '/' the very same view comes back; comparing the data pointers shows that nothing
    // was copied.
    EXPECT_EQ(rewritePathSeparator(storage, plain, "\\").data(), plain.data());
}

TEST(GrepPathPrintingTest, PrintsPathsWithTheirTerminators) {
    using namespace std::string_literals;
    BudgetScope budget(0);
    std::atomic<uint8_t> stop{0};
    OutputSink sink;
    sink.stop = &stop;
    PathOutput paths;
    paths.sink = &sink;
    paths.color = true;
    paths.path_color = "\x1b[1;35m";
    printPathTerminated(paths, "a.c", "\n");
    printPathTerminated(paths, "b.c", "\0"s);
    EXPECT_EQ(paths.buffer, "\x1b[1;35ma.c\x1b[0m\n\x1b[1;35mb.c\x1b[0m\0"s);
    // Each path carries 7 bytes of colour and 4 of reset, so two paths give 22.
    EXPECT_EQ(paths.escape_bytes, 22u);
    EXPECT_EQ(paths.printed_paths, 2u);

    PathOutput plain;
    plain.sink = &sink;
    plain.color = true;
    // An empty colour also drops the reset, so no escape bytes are written although color is on.
    plain.path_color = "";
    printPathTerminated(plain, "a.c", "\r\n");
    EXPECT_EQ(plain.buffer, "a.c\r\n");
    EXPECT_EQ(plain.escape_bytes, 0u);

    PathOutput ordered;
    ordered.sink = &sink;
    ordered.ordered_output = true;
    printPathTerminated(ordered, "a.c", "\n");
    EXPECT_EQ(ordered.buffer, "");
    ASSERT_EQ(ordered.deferred.size(), 1u);
    EXPECT_EQ(ordered.deferred[0].path, "a.c");

    // The coloured paths are still only in the buffer, so the capture can start this late: the
    // flush is what writes them.
    StdoutRedirect out;
    flushPathOutput(paths);
    EXPECT_EQ(out.finish(), "\x1b[1;35ma.c\x1b[0m\n\x1b[1;35mb.c\x1b[0m\0"s);
    EXPECT_EQ(paths.buffer, "");
}

// An empty file is listed in the without-match mode, with CR LF after it as crlf asks, and adds
// nothing in the with-match mode. With stats on it counts as searched.
TEST(GrepPathPrintingTest, EmptyFilesAreListedWithoutAMatch) {
    SearchSettings settings;
    settings.output_mode = OutputMode::FilesWithoutMatch;
    settings.crlf = true;
    settings.stats = true;
    PathOutput paths;
    reportEmptyBuffer(paths, settings, "e.c");
    EXPECT_EQ(paths.buffer, "e.c\r\n");
    EXPECT_EQ(paths.searched_files, 1u);
    settings.output_mode = OutputMode::FilesWithMatch;
    reportEmptyBuffer(paths, settings, "f.c");
    EXPECT_EQ(paths.buffer, "e.c\r\n");
}

}  // namespace
}  // namespace prask::grep
