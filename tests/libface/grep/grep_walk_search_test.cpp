// prask-probe grep searches each file on the walker worker that accepts it.
// Its output is checked against the same files given as named roots, which
// are searched one after another once listed, and external programs are
// checked to get a path that opens from the working directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/sorted_lines.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

using namespace std::string_literals;

// A tree of about 90 files over three levels, made from a fixed seed: lines
// with and without matches, empty, binary, UTF-16 and CRLF files. Returns
// every file's path, all of which the walker accepts.
std::vector<std::string> writeGeneratedTree(const TempDir& dir) {
    uint32_t state = 12345;
    auto next = [&](uint32_t bound) {
        state = state * 1103515245 + 12345;
        return (state >> 16) % bound;
    };
    const std::vector<std::string> words = {"foo", "bar", "foobar", "baz", "Foo", "qux", "a foo b", "x"};
    std::vector<std::string> paths;
    for (int i = 0; i < 90; ++i) {
        std::string path = "t";
        for (uint32_t depth = next(4); depth > 0; --depth) path += "/d" + std::to_string(next(3));
        path += "/f" + std::to_string(i) + ".txt";
        std::string text;
        switch (next(10)) {
            case 0: break;  // empty
            case 1: text = "foo\0binary\n"s; break;
            case 2: text = "\xFF\xFE" "f\0o\0o\0\n\0"s; break;
            case 3: text = "foo one\r\ntwo\r\n"; break;
            default:
                for (uint32_t line = next(30); line > 0; --line) text += words[next(words.size())] + "\n";
        }
        dir.write(path, text);
        paths.push_back(path);
    }
    return paths;
}

ProgramOptions in(const TempDir& dir, const std::string& workers) {
    return ProgramOptions{.env = {"ZODE_MAX_OUTPUT_TOKENS=0", "ZODE_WORKERS=" + workers}, .cwd = dir.str()};
}

TEST(GrepWalkSearchTest, SearchingDuringTheWalkPrintsWhatSearchingTheListedFilesPrints) {
    TempDir dir;
    std::vector<std::string> files = writeGeneratedTree(dir);
    std::reverse(files.begin(), files.end());  // named roots are put in path order too
    const std::vector<std::vector<std::string>> modes = {
        {"-n"}, {"-l"}, {"-L"}, {"-c"}, {"--json"}, {"-C1", "--heading", "-b"}, {"-o", "-i"},
        {"--path-separator", "::", "-n"},
    };
    for (const std::string workers : {"1", "8"}) {
        for (const std::vector<std::string>& mode : modes) {
            std::vector<std::string> walked{"grep"};
            walked.insert(walked.end(), mode.begin(), mode.end());
            walked.push_back("foo");
            std::vector<std::string> named = walked;
            walked.push_back("t");
            named.insert(named.end(), files.begin(), files.end());
            ProgramResult during = runProbe(walked, in(dir, workers));
            ProgramResult after = runProbe(named, in(dir, workers));
            EXPECT_NE(during.out, "") << mode.front();
            EXPECT_EQ(during.out, after.out) << mode.front() << " workers " << workers;
            EXPECT_EQ(during.err, after.err) << mode.front();
            EXPECT_EQ(during.status, after.status) << mode.front();
        }
    }
    // Unordered: the same lines, each file's whole (checked in grep_probe_test).
    ProgramResult during = runProbe({"grep", "--unordered", "-n", "foo", "t"}, in(dir, "8"));
    ProgramResult ordered = runProbe({"grep", "-n", "foo", "t"}, in(dir, "8"));
    EXPECT_EQ(sortedLines(during.out), sortedLines(ordered.out));
    EXPECT_EQ(during.status, 0);
}

// The preprocessor prints its argument and then the file it names, read
// through that argument: from a nested working directory, with roots given
// relative (inside and outside it, with a trailing '/') and absolute (inside
// it, printed relative).
TEST(GrepWalkSearchTest, APreprocessorGetsAPathThatOpensFromTheWorkingDirectory) {
    TempDir dir;
    std::filesystem::path script = dir.write("pre", "#!/bin/sh\nprintf 'arg=%s\\n' \"$1\"\ncat \"$1\"\n");
    ::chmod(script.c_str(), 0755);
    dir.write("work/nested/sub/a.txt", "needle a\n");
    dir.write("work/nested/abs/b.txt", "needle b\n");
    dir.write("u/deep/c.txt", "needle c\n");
    const std::string nested = dir.str() + "/work/nested";
    // Several rounds on many workers: a pipe opened while a worker thread
    // was still starting once stayed open in that thread's descriptor table,
    // and the walk waited for the preprocessor's output to end for ever.
    for (const std::string workers : {"1", "8", "8", "8", "8", "8"}) {
        ProgramOptions options = in(dir, workers);
        options.cwd = nested;
        ProgramResult result =
            runProbe({"grep", "--pre", script.string(), "needle|arg", "sub", "../../u/", nested + "/abs"}, options);
        EXPECT_EQ(result.out, "../../u/deep/c.txt:arg=../../u/deep/c.txt\n"
                              "../../u/deep/c.txt:needle c\n"
                              "abs/b.txt:arg=" + nested + "/abs/b.txt\n"
                              "abs/b.txt:needle b\n"
                              "sub/a.txt:arg=sub/a.txt\n"
                              "sub/a.txt:needle a\n")
            << workers;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

}  // namespace
}  // namespace prask::test
