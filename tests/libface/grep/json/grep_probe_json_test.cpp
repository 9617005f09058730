// prask-probe grep --json end to end: the per-file search hands each file to
// the JSON Lines printer; goldens over a small tree, and a generated tree
// whose JSON Lines, parsed line by line, say what the grep-style lines of the
// same search say.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "libface/grep/json/grep_json_golden.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

using namespace std::string_literals;
using namespace grep::json_golden;

// Runs the probe program over small file trees and checks what its --json mode prints. One test
// compares the output with goldens, covering binary, byte-order-mark, UTF-16 and non-UTF-8 input.
// The other searches the same random tree twice, with --json and in grep style, has a Node script
// check the messages and print them as lines, and demands the same text from both. Every probe run
// starts in the test's own temporary directory, so "." and relative names mean that tree alone.
ProgramOptions in(const TempDir& dir) { return ProgramOptions{.env = {"ZODE_MAX_OUTPUT_TOKENS=0"}, .cwd = dir.str()}; }

// "foo" on line 1, two-byte lines up to offset 70000, a NUL there: past the
// first 64 KiB read, which ends on a line end at 65536.
std::string lateBinary() {
    std::string bytes = "foo\n";
    while (bytes.size() < 70000) bytes += "-\n";
    // The s suffix keeps the NUL: a plain literal would end before it and append nothing.
    return bytes + "\0foo\n"s;
}

TEST(GrepProbeJsonTest, FilesOfATreeInPathOrder) {
    TempDir dir;
    dir.write("a.txt", "foo bar\nbaz\n");
    dir.write("bin.txt", lateBinary());
    // The per-file search drops one byte-order mark, the printer the next.
    dir.write("bom.txt",
              "\xEF\xBB\xBF\xEF\xBB\xBF"
              "foo\n");
    // Here the NUL sits in the first bytes, and without -a the file yields no messages, not even
    // for the foo after it.
    dir.write("early.bin", "fo\0 foo\n"s);
    dir.write("empty.txt", "");
    dir.write("n\xfe.txt", "x\xff foo\n");
    dir.write("none.txt", "nothing\n");
    dir.write("utf16.txt",
              "\xff\xfe"
              "f\0o\0o\0\n\0"s);
    const std::string a = text("./a.txt");
    const std::string bin = text("./bin.txt");
    const std::string bom = text("./bom.txt");
    // This path and the file's line are not valid UTF-8, so both are expected as bytes, while the
    // match foo is still text.
    const std::string name = bytes("Li9u/i50eHQ=");
    const std::string utf16 = text("./utf16.txt");
    const std::string found = R"({"text":"foo"})";
    ProgramResult result = runProbe({"grep", "--json", "foo", "."}, in(dir));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The searched count is taken after marks are dropped and UTF-16 is converted, so bom.txt and
    // utf16.txt both give 4, the length of "foo\n". For bin.txt it is 65536, the first read alone,
    // because the NUL stops the search in the next one.
    EXPECT_EQ(result.out, file(a, {match(a, text(R"(foo bar\n)"), 1, 0, {{found, 0, 3}})},
                               {.searched = 12, .matched_lines = 1, .matches = 1}) +
                              file(bin, {match(bin, text(R"(foo\n)"), 1, 0, {{found, 0, 3}})},
                                   {.binary_offset = "70000", .searched = 65536, .matched_lines = 1, .matches = 1}) +
                              file(bom,
                                   {match(bom, text(R"(foo\n)"), 1, 0, {{found, 0, 3}})},
                                   {.searched = 4, .matched_lines = 1, .matches = 1}) +
                              file(name, {match(name, bytes("eP8gZm9vCg=="), 1, 0, {{found, 3, 6}})},
                                   {.searched = 7, .matched_lines = 1, .matches = 1}) +
                              file(utf16, {match(utf16, text(R"(foo\n)"), 1, 0, {{found, 0, 3}})},
                                   {.searched = 4, .matched_lines = 1, .matches = 1}));

    // -a: NUL bytes are text.
    result = runProbe({"grep", "--json", "-a", "foo", "bin.txt", "early.bin"}, in(dir));
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string early = text("early.bin");
    const std::string bin_named = text("bin.txt");
    EXPECT_EQ(result.out, file(bin_named,
                               {match(bin_named, text(R"(foo\n)"), 1, 0, {{found, 0, 3}}),
                                match(bin_named, text(R"(\u0000foo\n)"), 35000, 70000, {{found, 1, 4}})},
                               {.searched = 70005, .matched_lines = 2, .matches = 2}) +
                              file(early, {match(early, text(R"(fo\u0000 foo\n)"), 1, 0, {{found, 4, 7}})},
                                   {.searched = 8, .matched_lines = 1, .matches = 1}));
}

TEST(GrepProbeJsonTest, EveryLineParsesAndSaysWhatGrepStylePrints) {
    struct Case {
        std::vector<std::string> options;
        std::string pattern;
    };
    const Case cases[] = {
        {{}, "foo"},
        {{"-C1"}, "fo+"},
        {{"-m2"}, "o"},
        {{"-m1", "-A3"}, "o"},
        {{"--crlf", "-B2"}, "bar$"},
        {{"-v"}, "^b|x"},
        {{"-v", "-A1", "-m3"}, "foo"},
        {{"-w", "-i"}, "foo"},
        {{"-w", "--u"}, "foo"},
        {{}, "x*"},
        {{"-F", "-z", "-B1"}, "oo"},
        {{"-P", "-B3", "-m4"}, "o[^o]"},
    };
    for (char terminator : {'\n', '\0'}) {
        TempDir dir;
        // Fixed seeds give the same files on every run, so a failure can be repeated.
        std::mt19937 random(terminator == '\n' ? 1 : 2);
        for (int f = 0; f < 30; ++f)
            dir.write("d" + std::to_string(f % 3) + "/f" + std::to_string(f), randomFile(random, terminator, 40));
        for (const Case& c : cases) {
            const bool nul_data = std::find(c.options.begin(), c.options.end(), "-z") != c.options.end();
            if (nul_data != (terminator == '\0')) continue;
            std::vector<std::string> json_args{"grep", "--json"};
            // Path, line number and byte offset are asked for so that the comparison covers them
            // as well as the text.
            std::vector<std::string> grep_args{"grep", "-H", "-n", "-b"};
            for (const std::string& option : c.options) json_args.push_back(option), grep_args.push_back(option);
            json_args.insert(json_args.end(), {c.pattern, "."});
            grep_args.insert(grep_args.end(), {c.pattern, "."});
            const ProgramResult json = runProbe(json_args, in(dir));
            const ProgramResult grep = runProbe(grep_args, in(dir));
            ASSERT_EQ(json.status, 0) << json.err;
            ASSERT_EQ(grep.status, 0) << grep.err;
            ASSERT_FALSE(json.out.empty()) << c.pattern;

            const bool crlf = std::find(c.options.begin(), c.options.end(), "--crlf") != c.options.end();
            const std::string line_end = nul_data ? "\0"s : crlf ? "\r\n" : "\n";
            std::string expected;
            // Group separators end as lines do; those between files in "\n".
            std::string_view rest = grep.out;
            while (!rest.empty()) {
                // This check must come before the cut below: with -z the line end is NUL, so a
                // "--\n" between files would otherwise stay glued to the front of the next line.
                if (rest.starts_with("--\n")) {
                    rest.remove_prefix(3);
                    continue;
                }
                const size_t found = rest.find(line_end.back());
                const size_t end = found == std::string_view::npos ? rest.size() : found + 1;
                // A real line starts with its path because of -H, so it cannot be mistaken for a
                // separator.
                if (rest.substr(0, end) != "--" + line_end) expected += rest.substr(0, end);
                rest.remove_prefix(end);
            }
            const bool inverted = std::find(c.options.begin(), c.options.end(), "-v") != c.options.end();
            const std::string messages = dir.write("messages", json.out).string();
            // The line end is passed in hex because a program argument cannot hold a NUL byte.
            const ProgramResult checked = runProgram(
                "/usr/bin/env", {"node", std::string(PRASK_TEST_SOURCE_DIR) + "/libface/grep/json_lines_check.mjs",
                                 messages, hexOf(line_end), inverted ? "1" : "0", "paths"});
            // The messages lie inside the searched tree, so they must be gone before the next case
            // searches ".".
            std::filesystem::remove(messages);
            ASSERT_EQ(checked.status, 0) << c.pattern << ": " << checked.err;
            EXPECT_EQ(checked.out, expected) << c.pattern;
        }
    }
}

}  // namespace
}  // namespace prask::test
