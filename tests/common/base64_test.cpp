/*
 * Checks the Base64 appender against fixed pairs, then by decoding the encoding of all byte values
 * with a small decoder written in the test.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

namespace prask {
namespace {

using namespace std::string_literals;

TEST(Base64, PublishedVectorsAndEveryByte) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\x00"s, "//4A"},
        {"\xfb\xef\xbe"s, "++++"},
    };
    for (const Case& c : cases) {
        // The leading x catches a call that overwrites the string instead of appending to it.
        std::string out = "x";
        appendBase64(out, c.input);
        EXPECT_EQ(out, "x" + c.expected) << c.input;
    }
    // All 256 byte values: decoding by hand gives them back.
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string encoded;
    appendBase64(encoded, all);
    // 256 bytes are 85 groups of three and one byte over, so 86 groups of four characters: 344.
    ASSERT_EQ(encoded.size(), 344u);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string decoded;
    uint32_t bits = 0;
    int held = 0;
    for (char c : encoded) {
        if (c == '=') break;
        bits = bits << 6 | static_cast<uint32_t>(alphabet.find(c));
        held += 6;
        // The held bits go 6, 12 to 4, 10 to 2, 8 to 0, so four characters give three bytes.
        if (held >= 8) {
            held -= 8;
            decoded += static_cast<char>(bits >> held & 0xFF);
        }
    }
    EXPECT_EQ(decoded, all);
}

}  // namespace
}  // namespace prask
