#include "provenance/live_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
    const LineIndexedFile* first = live.open(0, a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->bytes(), "alpha\n");
    // The same shelf file is not read again, even when the file changed.
    dir.write("a.txt", "beta\n");
    EXPECT_EQ(live.open(0, a), first);
    EXPECT_EQ(live.open(1, fifo), nullptr);
    EXPECT_EQ(live.open(2, (dir.path() / "missing").string()), nullptr);
    EXPECT_EQ(live.open(3, dir.str()), nullptr);
    ASSERT_NE(live.open(0, a), nullptr);
    EXPECT_EQ(live.open(0, a)->bytes(), "beta\n");
}

}  // namespace
}  // namespace prask
