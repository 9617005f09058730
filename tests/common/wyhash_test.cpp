#include "common/wyhash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace prask {
namespace {

// The published test vectors of the final version: each input's hash with the
// seed given beside it. Their lengths cover every branch (0, 1-3, 4-16, 17-48,
// over 48 bytes).
TEST(Wyhash, MatchesThePublishedVectors) {
    struct Case {
        uint64_t seed;
        uint64_t hash;
        std::string_view input;
    };
    for (const Case& c : {
             Case{0, 0x409638ee2bde459, ""},
             Case{1, 0xa8412d091b5fe0a9, "a"},
             Case{2, 0x32dd92e4b2915153, "abc"},
             Case{3, 0x8619124089a3a16b, "message digest"},
             Case{4, 0x7a43afb61d7f5f40, "abcdefghijklmnopqrstuvwxyz"},
             Case{5, 0xff42329b90e50d58, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"},
             Case{6, 0xc39cab13b115aad3,
                  "12345678901234567890123456789012345678901234567890123456789012345678901234567890"},
         }) {
        EXPECT_EQ(wyhash(c.input, c.seed), c.hash) << '"' << c.input << '"';
    }
}

// Every length up to 100 reads only its own bytes: the same text inside a
// larger buffer hashes alike, and one changed byte changes the hash.
TEST(Wyhash, HashesEveryLengthByItsOwnBytes) {
    std::string text;
    std::set<uint64_t> seen;
    for (size_t length = 0; length <= 100; ++length) {
        std::string padded = text + "padding";
        EXPECT_EQ(wyhash(text, 0), wyhash(std::string_view(padded).substr(0, length), 0)) << length;
        seen.insert(wyhash(text, 0));
        if (!text.empty()) {
            std::string changed = text;
            changed[length / 2] ^= 1;
            EXPECT_NE(wyhash(changed, 0), wyhash(text, 0)) << length;
        }
        text.push_back(static_cast<char>('a' + length % 26));
    }
    EXPECT_EQ(seen.size(), 101u);
}

}  // namespace
}  // namespace prask
