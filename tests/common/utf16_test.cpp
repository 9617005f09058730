#include "common/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace prask {
namespace {

TEST(TranscodeUtf16, DecodesPairsAndReplacesUnpairedSurrogates) {
    struct Case {
        std::string_view little;  // the units in little-endian order
        std::string_view utf8;
    };
    using namespace std::string_view_literals;
    for (const Case& c : {
             Case{""sv, ""sv},
             Case{"A"sv, ""sv},                                     // one byte: no unit
             Case{"A\0B"sv, "A"sv},                                 // the odd last byte is ignored
             Case{"A\0\xE9\0"sv, "A\xC3\xA9"sv},                   // two-byte form
             Case{"\xAC\x20"sv, "\xE2\x82\xAC"sv},                  // U+20AC, three bytes
             Case{"\x3D\xD8\x00\xDE"sv, "\xF0\x9F\x98\x80"sv},      // U+1F600 from a pair
             Case{"\xFF\xDB\xFF\xDF"sv, "\xF4\x8F\xBF\xBF"sv},      // U+10FFFF, the largest pair
             Case{"\x3D\xD8"sv, "\xEF\xBF\xBD"sv},                  // high surrogate at the end
             Case{"\x3D\xD8\x41\x00"sv, "\xEF\xBF\xBD" "A"sv},      // high surrogate, then a plain unit
             Case{"\x3D\xD8\x3D\xD8\x00\xDE"sv, "\xEF\xBF\xBD\xF0\x9F\x98\x80"sv},  // second high pairs
             Case{"\x00\xDC"sv, "\xEF\xBF\xBD"sv},                  // lone low surrogate
             Case{"\x3D\xD8\x00"sv, "\xEF\xBF\xBD"sv},              // high surrogate, then an odd byte
             Case{"\0\0"sv, "\0"sv},
         }) {
        std::string big(c.little);
        for (size_t i = 0; i + 1 < big.size(); i += 2) std::swap(big[i], big[i + 1]);
        EXPECT_EQ(transcodeUtf16(c.little, true), c.utf8) << testing::PrintToString(c.little);
        EXPECT_EQ(transcodeUtf16(big, false), c.utf8) << testing::PrintToString(big);
    }
}

TEST(AppendCodePointUtf8, ReplacesSurrogatesAndValuesPastTheLast) {
    struct Case {
        uint32_t codePoint;
        std::string_view utf8;
    };
    for (const Case& c : {Case{0x7F, "\x7F"}, Case{0x80, "\xC2\x80"}, Case{0x7FF, "\xDF\xBF"}, Case{0x800, "\xE0\xA0\x80"},
                          Case{0xD7FF, "\xED\x9F\xBF"}, Case{0xD800, "\xEF\xBF\xBD"}, Case{0xDFFF, "\xEF\xBF\xBD"},
                          Case{0xE000, "\xEE\x80\x80"}, Case{0x10000, "\xF0\x90\x80\x80"},
                          Case{0x10FFFF, "\xF4\x8F\xBF\xBF"}, Case{0x110000, "\xEF\xBF\xBD"}}) {
        std::string out = "x";
        appendCodePointUtf8(out, c.codePoint);
        EXPECT_EQ(out, "x" + std::string(c.utf8)) << std::hex << c.codePoint;
    }
}

}  // namespace
}  // namespace prask
