// Posting-list decoding on hand-made byte cases, and literal candidates over a
// small kiln-built index.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/kiln/kiln.h"
#include "store/planner/posting_list.h"

namespace prask::store {
namespace {

// Hand-built byte lists drive the decoder directly, and a small real index drives the literal
// lookup that reads such lists. This helper builds postings holding a single key, with the bytes,
// count and file count set independently so that they can contradict each other. The decoding
// tests spoil one property at a time and expect a refusal. The literal tests build postings from
// file contents, where a file's position is its id, and compare the candidates with those ids.
TrigramPostings oneList(std::vector<uint8_t> bytes, uint32_t count, uint32_t fileCount = 10) {
    TrigramPostings p;
    p.keys = {0x616263};
    p.offsets = {0};
    p.counts = {count};
    p.postingBytes.assign(bytes.begin(), bytes.end());
    p.fileCount = fileCount;
    p.pairCount = count;
    return p;
}

TEST(PostingList, DecodesValidListsAndRefusesCorruptOnes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t count;
        uint32_t fileCount;
        std::vector<uint32_t> ids;  // empty: Corrupt
    };
    // The first value is an id and each later one is the difference from the id before, so 00 01
    // 01 gives 0, 1, 2. A varint puts its low seven bits first: 85 01 is 5 + (1 << 7) = 133, which
    // is why that case needs 200 files. Ids must rise strictly and stay below the file count, so a
    // zero difference, or id 10 among 10 files, is corrupt.
    const Case cases[] = {
        {"deltas", {0x00, 0x01, 0x01}, 3, 10, {0, 1, 2}},
        {"two-byte varint", {0x85, 0x01}, 1, 200, {133}},
        {"zero difference", {0x00, 0x00}, 2, 10, {}},
        {"two-byte form ending in zero", {0x80, 0x00}, 1, 10, {}},
        {"bytes end before the count", {0x01}, 2, 10, {}},
        {"bytes go on after the count", {0x01, 0x01}, 1, 10, {}},
        {"id equal to the file count", {0x0A}, 1, 10, {}},
        {"count 0", {0x01}, 0, 10, {}},
        {"count above the file count", {0x00, 0x01}, 2, 1, {}},
        {"six-byte varint", {0x81, 0x80, 0x80, 0x80, 0x80, 0x00}, 1, 10, {}},
        {"varint past 32 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, 1, 10, {}},
        {"empty list", {}, 1, 10, {}},
    };
    for (const Case& c : cases) {
        const TrigramPostings p = oneList(c.bytes, c.count, c.fileCount);
        // Sixteen slots exceed every count in the table, so no refusal here can come from a short
        // output array.
        std::vector<uint32_t> out(16);
        auto n = decodePostingList(p, 0, out.data(), out.size());
        if (c.ids.empty()) {
            ASSERT_FALSE(n.has_value()) << c.what;
            EXPECT_EQ(n.error(), Error::Corrupt) << c.what;
        } else {
            ASSERT_TRUE(n.has_value()) << c.what;
            EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.begin() + *n), c.ids) << c.what;
        }
    }
}

TEST(PostingList, KeyIndexAndArraySizesAreChecked) {
    TrigramPostings p = oneList({0x01}, 1);
    std::vector<uint32_t> out(4);
    EXPECT_FALSE(decodePostingList(p, 1, out.data(), out.size()).has_value());
    EXPECT_FALSE(decodePostingList(p, 0, out.data(), 0).has_value());
    // Two counts now stand against one key and one offset, so even the valid index 0 has to be
    // refused.
    p.counts.push_back(1);
    EXPECT_FALSE(decodePostingList(p, 0, out.data(), out.size()).has_value());
}

TEST(PostingList, LiteralCandidates) {
    const std::vector<std::string> files = {"xabcx", "abcd", "bcde", "zzzz", "ab cd", "aaaa"};
    // The views borrow from the strings, so `files` must stay alive and unchanged while they are
    // in use.
    const std::vector<std::string_view> contents(files.begin(), files.end());
    auto postings = runKiln(contents, 0);
    ASSERT_TRUE(postings.has_value());
    struct Case {
        const char* literal;
        std::vector<uint32_t> ids;
    };
    // For "abcde", abc is in files 0 and 1, bcd in 1 and 2, and cde in 2 alone, so the
    // intersection is empty.
    const Case cases[] = {
        {"abc", {0, 1}},   // one trigram: its whole list
        {"abcd", {1}},     // two lists intersected
        {"aaaa", {5}},     // one distinct trigram
        {"abcde", {}},     // every trigram present, never in one file
        {"qqq", {}},       // an absent trigram
        {"b cd", {4}},
    };
    std::vector<uint32_t> scratch;
    for (const Case& c : cases) {
        auto ids = literalCandidates(*postings, c.literal, scratch);
        ASSERT_TRUE(ids.has_value()) << c.literal;
        EXPECT_EQ(*ids, c.ids) << c.literal;
    }
    // Two bytes hold no trigram. This has to be an error, since an empty list would claim that no
    // file can match.
    auto tooShort = literalCandidates(*postings, "ab", scratch);
    ASSERT_FALSE(tooShort.has_value());
    EXPECT_EQ(tooShort.error(), Error::NeedleTooShort);
}

// A long literal is intersected over a few lists only: never fewer files
// than hold it.
TEST(PostingList, LongLiteralKeepsEveryFileThatHoldsIt) {
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i) files.push_back("prefix " + std::to_string(i) + " abcdefghijklmnopqrstuvwxyz");
    // File 40 lacks just the final "z". The test leaves open whether it is a candidate, because
    // extra files are allowed and missing ones are not.
    files.push_back("abcdefghijklmnopqrstuvwxy");
    const std::vector<std::string_view> contents(files.begin(), files.end());
    auto postings = runKiln(contents, 0);
    ASSERT_TRUE(postings.has_value());
    std::vector<uint32_t> scratch;
    auto ids = literalCandidates(*postings, "abcdefghijklmnopqrstuvwxyz", scratch);
    ASSERT_TRUE(ids.has_value());
    for (uint32_t i = 0; i < 40; ++i) EXPECT_TRUE(std::ranges::binary_search(*ids, i)) << i;
}

}  // namespace
}  // namespace prask::store
