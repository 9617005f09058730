#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace prask {
namespace {

TEST(Utf8, DecodesOneCharacterAtAndBeforeAPosition) {
    struct Case {
        std::string_view text;
        uint32_t code_point;  // 0 with length 0: no character
        uint8_t length;
    };
    const Case cases[] = {
        {"a", 'a', 1},          {"é", 0xE9, 2},          {"€", 0x20AC, 3},     {"𝑥", 0x1D465, 4},
        {"\x7f", 0x7F, 1},      {"\xc3", 0, 0},          {"\xa9", 0, 0},       {"\xff", 0, 0},
        {"\xc0\x80", 0, 0},     {"\xe0\x80\x80", 0, 0},  // overlong
        {"\xed\xa0\x80", 0, 0},                         // a surrogate
        {"\xf4\x90\x80\x80", 0, 0},                     // above U+10FFFF
        {"\xe2\x82", 0, 0},                             // cut off
    };
    for (const Case& c : cases) {
        const auto at = decodeCharAt(c.text, 0);
        const auto before = decodeCharBefore(c.text, c.text.size());
        ASSERT_EQ(at.has_value(), c.length != 0) << c.text;
        ASSERT_EQ(before.has_value(), c.length != 0) << c.text;
        if (!at) continue;
        EXPECT_EQ(at->code_point, c.code_point) << c.text;
        EXPECT_EQ(at->length, c.length) << c.text;
        EXPECT_EQ(before->code_point, c.code_point) << c.text;
    }
    // Before a position: only a character that ends exactly there, found
    // within three continuation bytes.
    EXPECT_FALSE(decodeCharBefore("\xe2\x82\xac", 2).has_value());
    EXPECT_FALSE(decodeCharBefore("\x80\x80\x80\x80", 4).has_value());
    EXPECT_FALSE(decodeCharBefore("a", 0).has_value());
    EXPECT_EQ(decodeCharBefore("x\xe2\x82\xac", 4)->code_point, 0x20ACu);
}

}  // namespace
}  // namespace prask
