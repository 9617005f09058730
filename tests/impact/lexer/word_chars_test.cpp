/*
 * Checks two questions about UTF-8 text: how many bytes the identifier character at the start
 * takes, with 0 for none or for malformed bytes, and whether a word character ends right before an
 * offset.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "impact/lexer/word_chars.h"

namespace prask {
namespace {

TEST(WordChars, CharactersAtTheStart) {
    struct Case {
        std::string_view text;
        uint8_t length;
    };
    const Case cases[] = {
        {"", 0},          {"a", 1},         {"_", 1},          {"7", 1},            {"-", 0},
        {"\x7f", 0},      {"é", 2},         {"€", 0},          {"中", 3},           {"𝑥", 4},
        {"\xc3", 0},      {"\xff", 0},      {"\xa9", 0},       {"\xc0\x80", 0},     {"\xed\xa0\x80", 0},
        {"\xf4\x90\x80\x80", 0},  // above U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(identifierCharLength(c.text), c.length) << c.text;
}

TEST(WordChars, CharactersBeforeAPosition) {
    // By byte offset: 'a' is 0, 'é' 1 to 2, '€' 3 to 5, the stray byte 6 and 'x' 7. Position 3 is
    // thus just after 'é'.
    std::string_view text = "aé€\xa9x";
    EXPECT_FALSE(isWordCharBefore(text, 0));
    EXPECT_TRUE(isWordCharBefore(text, 1));
    EXPECT_FALSE(isWordCharBefore(text, 2));  // inside é
    EXPECT_TRUE(isWordCharBefore(text, 3));
    EXPECT_FALSE(isWordCharBefore(text, 6));  // € is no word character
    EXPECT_FALSE(isWordCharBefore(text, 7));  // a stray continuation byte
}

}  // namespace
}  // namespace prask
