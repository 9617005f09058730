#include "common/utf8.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// Every sequence of up to four bytes over the bytes that matter to the rules
// (every lead, and continuation bytes at each range's edges): the step is
// whole exactly when the bytes encode a scalar value in its shortest form, and
// an ill-formed step covers the longest prefix some well-formed sequence
// starts with.
TEST(Utf8, StepAgreesWithTheCodePointRules) {
    const auto encodes = [](std::string_view bytes) {
        const auto lead = static_cast<uint8_t>(bytes[0]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xC0 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                              : lead >= 0xF0 && lead < 0xF8                 ? 4
                                                                            : 0;
        if (length == 0 || bytes.size() != length) return false;
        uint32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (size_t i = 1; i < length; ++i) {
            const auto b = static_cast<uint8_t>(bytes[i]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        return cp >= smallest[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    };
    // Whether some well-formed sequence starts with `prefix`.
    const std::vector<uint8_t> tails = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xF4, 0xFF};
    std::unordered_map<std::string, bool> known;
    std::function<bool(const std::string&)> starts = [&](const std::string& prefix) {
        if (encodes(prefix)) return true;
        if (prefix.size() == 4) return false;
        if (auto it = known.find(prefix); it != known.end()) return it->second;
        bool any = false;
        for (uint8_t b : tails) any = any || starts(prefix + static_cast<char>(b));
        known.emplace(prefix, any);
        return any;
    };
    for (int lead = 0; lead < 256; ++lead) {
        for (uint8_t b1 : tails) {
            for (uint8_t b2 : tails) {
                for (uint8_t b3 : tails) {
                    const std::string text{static_cast<char>(lead), static_cast<char>(b1), static_cast<char>(b2),
                                           static_cast<char>(b3)};
                    for (size_t size = 1; size <= 4; ++size) {
                        const std::string_view bytes = std::string_view(text).substr(0, size);
                        const Utf8Step step = stepUtf8(bytes, 0);
                        size_t whole = 0;
                        for (size_t n = 1; n <= size; ++n) {
                            if (encodes(bytes.substr(0, n))) whole = n;
                        }
                        ASSERT_EQ(step.complete, whole != 0) << lead << ' ' << +b1 << ' ' << size;
                        if (whole != 0) {
                            ASSERT_EQ(step.length, whole);
                            continue;
                        }
                        size_t fits = 1;
                        while (fits < size && starts(std::string(bytes.substr(0, fits + 1)))) ++fits;
                        ASSERT_EQ(step.length, fits) << lead << ' ' << +b1 << ' ' << +b2 << ' ' << size;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace prask
