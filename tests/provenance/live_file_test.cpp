#include "provenance/live_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace prask {
namespace {

struct Expected {
    uint64_t line;
    std::string_view context;
};

void expectCheck(const LineIndexedFile& file, std::string_view phrase, uint64_t context, Expected expected) {
    const PhraseCheck check = file.check(phrase, context);
    ASSERT_TRUE(check.verified) << phrase;
    EXPECT_EQ(check.line, expected.line) << phrase;
    EXPECT_EQ(check.file_bytes.substr(check.context_start, check.context_end - check.context_start), expected.context)
        << phrase << " -C " << context;
}

TEST(LiveFile, LinesAndContextSpans) {
    const LineIndexedFile file("one\ntwo\nthree\nfour\nfive\nsix\n");
    expectCheck(file, "three", 0, {3, "three"});
    expectCheck(file, "three", 1, {3, "two\nthree\nfour"});
    expectCheck(file, "three", 2, {3, "one\ntwo\nthree\nfour\nfive"});
    expectCheck(file, "one", 5, {1, "one\ntwo\nthree\nfour\nfive\nsix"});
    // A phrase that ends with a line feed also takes the line after it.
    expectCheck(file, "two\n", 0, {2, "two\nthree"});
    expectCheck(file, "ee\nfo", 0, {3, "three\nfour"});
    // At the end: the last line feed ends the span's last line.
    expectCheck(file, "six\n", 0, {6, "six\n"});
    expectCheck(file, "six", 3, {6, "three\nfour\nfive\nsix"});
    // The first occurrence counts.
    expectCheck(LineIndexedFile("ab\nab\n"), "ab", 0, {1, "ab"});
    // No line feed at all, and a last line without one.
    expectCheck(LineIndexedFile("xyz"), "y", 4, {1, "xyz"});
    expectCheck(LineIndexedFile("a\nbc"), "c", 0, {2, "bc"});

    EXPECT_FALSE(file.check("seven", 2).verified);
    EXPECT_FALSE(LineIndexedFile("ab").check("abc", 0).verified);
    EXPECT_EQ(file.check("seven", 2).line, 0u);
}

TEST(LiveFile, KeepsOneFileAndRefusesWhatIsNotARegularFile) {
    test::TempDir dir;
    const std::string a = dir.write("a.txt", "alpha\n").string();
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    LiveFiles live;
    PhraseCheck check = live.check(0, a, "alpha", 0);
    ASSERT_TRUE(check.verified);
    EXPECT_EQ(check.file_bytes, "alpha\n");
    // The same shelf file is not read again, even when the file changed.
    dir.write("a.txt", "beta\n");
    EXPECT_TRUE(live.check(0, a, "alpha", 0).verified);
    EXPECT_FALSE(live.check(1, fifo, "x", 0).verified);
    EXPECT_FALSE(live.check(2, (dir.path() / "missing").string(), "x", 0).verified);
    EXPECT_FALSE(live.check(3, dir.str(), "x", 0).verified);
    EXPECT_FALSE(live.check(0, a, "alpha", 0).verified);
    EXPECT_TRUE(live.check(0, a, "beta", 0).verified);
}

// Files larger than a piece are searched piece by piece; whatever the piece
// size, a check reads as the check of the whole file in memory.
TEST(LiveFile, FilesSearchedInPiecesCheckAsWholeFiles) {
    std::mt19937 random(36);
    test::TempDir dir;
    for (int round = 0; round < 40; ++round) {
        std::string bytes;
        const size_t size = 1 + random() % 300;
        // Few letters and many line feeds: phrases recur, context spans vary.
        for (size_t i = 0; i < size; ++i) bytes.push_back("ab\n\nabc"[random() % (round % 2 == 0 ? 3 : 7)]);
        const std::string path = dir.write("f" + std::to_string(round), bytes).string();
        const LineIndexedFile whole{std::pmr::string(bytes)};
        std::vector<std::string> phrases{bytes, bytes.substr(bytes.size() - 1), bytes + "a", "zz"};
        for (int i = 0; i < 12; ++i) {
            const size_t start = random() % bytes.size();
            phrases.push_back(bytes.substr(start, 1 + random() % 20));
        }
        for (size_t piece : {1, 2, 3, 7, 64, 1000}) {
            LiveFiles live(piece);
            for (const std::string& phrase : phrases) {
                for (uint64_t context : {uint64_t{0}, uint64_t{1}, uint64_t{3}, UINT64_MAX}) {
                    const PhraseCheck expected = whole.check(phrase, context);
                    const PhraseCheck got = live.check(0, path, phrase, context);
                    ASSERT_EQ(got.verified, expected.verified) << phrase << " piece " << piece;
                    EXPECT_EQ(got.line, expected.line) << phrase << " piece " << piece;
                    EXPECT_EQ(got.file_bytes.substr(got.context_start, got.context_end - got.context_start),
                              expected.file_bytes.substr(expected.context_start,
                                                         expected.context_end - expected.context_start))
                        << phrase << " piece " << piece << " -C " << context;
                }
            }
        }
    }
}

// A huge file costs a piece of memory, not its size: a phrase at the end of
// a sparse 512 MiB file is found without holding the file.
TEST(LiveFile, AHugeFileIsNotHeldWhole) {
    test::TempDir dir;
    const std::string path = (dir.path() / "huge").string();
    constexpr off_t kSize = off_t{512} << 20;
    {
        std::ofstream out(path, std::ios::binary);
        out.seekp(kSize / 2);
        out << "\nthe middle line\n";
        out.seekp(kSize);
        out << "\nbefore\nthe last line";
    }
    const auto peak = [] {
        struct rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;  // KiB
    };
    const long before = peak();
    LiveFiles live;
    PhraseCheck check = live.check(0, path, "the last line", 1);
    ASSERT_TRUE(check.verified);
    EXPECT_EQ(check.line, 5u);
    EXPECT_EQ(check.file_bytes.substr(check.context_start, check.context_end - check.context_start),
              "before\nthe last line");
    check = live.check(0, path, "the middle line", 0);
    ASSERT_TRUE(check.verified);
    EXPECT_EQ(check.line, 2u);
    EXPECT_EQ(check.file_bytes.substr(check.context_start, check.context_end - check.context_start), "the middle line");
    EXPECT_LT(peak() - before, 64 << 10);
}

}  // namespace
}  // namespace prask
