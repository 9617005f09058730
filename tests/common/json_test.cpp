/*
 * Tests the JSON writers for strings, repaired text and numbers. The byte-at-a-time string writer
 * is first held to a table of expected outputs, then serves as the oracle for the fast one on
 * placed and random special bytes. The fast writer in turn shows what the repairing writer must
 * produce for valid text. The random tests use fixed seeds, so a failing round can be repeated.
 */
#include "common/json.h"

#include <gtest/gtest.h>

#include <random>

namespace prask {
namespace {

std::string slow(std::string_view bytes) {
    std::string out;
    // A failed expectation does not stop the test; what was written is still returned and
    // compared.
    EXPECT_EQ(appendJsonString(out, bytes), Error::None);
    return out;
}

std::string fast(std::string_view bytes) {
    std::string out;
    appendJsonStringFast(out, bytes);
    return out;
}

TEST(JsonString, EscapeTable) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"\t\n\r\b\f", R"("\t\n\r\b\f")"},
        {std::string("\x01\x0b\x1f", 3), R"("\u0001\u000b\u001f")"},
        {std::string(1, '\0'), R"("\u0000")"},
        {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
        {"\x7f", "\"\x7f\""},
        {"\xff\x80 caf\xc3\xa9 \xe2\x80\x94", "\"\xff\x80 caf\xc3\xa9 \xe2\x80\x94\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slow(c.input), c.expected);
        EXPECT_EQ(fast(c.input), c.expected);
    }
}

TEST(JsonString, SpecialBytesAtEveryPositionAroundTheVectorBlocks) {
    // The lengths lie around multiples of 16, so the special byte also lands in a short tail: at
    // length 33, position 32 is alone after two runs of 16.
    for (size_t length : {15u, 16u, 17u, 31u, 32u, 33u, 48u}) {
        for (size_t at = 0; at < length; ++at) {
            // 0x1F is the highest control byte that needs an escape, just below the space.
            for (char special : {'"', '\\', '\x1f', '\n'}) {
                std::string input(length, 'a');
                input[at] = special;
                ASSERT_EQ(fast(input), slow(input)) << "length " << length << " at " << at;
            }
        }
    }
}

// The vector scan and the byte-at-a-time writer must agree on every input.
TEST(JsonString, FastWriterAgreesWithByteWriterOnRandomBuffers) {
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> length(0, 70);
    // Mostly plain text with specials sprinkled in, and fully random buffers.
    const std::string specials = "\"\\\x01\x1f\x20\x7f\x80\xff\t\n";
    // The upper bound is inclusive, hence the minus one.
    std::uniform_int_distribution<size_t> pick(0, specials.size() - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string input(static_cast<size_t>(length(rng)), 'x');
        bool randomBytes = round % 2 == 0;
        for (char& c : input) {
            // In odd rounds 40 of 256 draws, about one byte in six, become a special; the others
            // stay 'x' and leave plain runs between them.
            if (randomBytes) c = static_cast<char>(anyByte(rng));
            else if (anyByte(rng) < 40) c = specials[pick(rng)];
        }
        ASSERT_EQ(fast(input), slow(input)) << "round " << round;
    }
}

TEST(JsonString, AppendsToWhatIsThere) {
    std::string out = "{\"k\":";
    appendJsonStringFast(out, "v\"");
    EXPECT_EQ(out, R"({"k":"v\"")");
}

TEST(JsonUint, Digits) {
    // 4003 and 102400 have zeros inside and at the end that must not be lost; UINT64_MAX needs 20
    // digits, the most a value can take.
    for (auto [value, text] : {std::pair<uint64_t, std::string>{0, "0"}, {7, "7"}, {10, "10"}, {99, "99"},
                              {100, "100"}, {4003, "4003"}, {102400, "102400"},
                              {UINT64_MAX, "18446744073709551615"}}) {
        std::string out = "x";
        EXPECT_EQ(appendJsonUint(out, value), Error::None);
        EXPECT_EQ(out, "x" + text);
    }
}

TEST(JsonText, RepairsInvalidUtf8ByteByByte) {
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string long_ascii(20, 'a');
    // Each byte of a bad sequence gets its own U+FFFD, so the cut E2 82 gives two, not one. The
    // last row puts the bad byte after 20 plain ones and a quote behind it, so escaping must go on
    // after a repair.
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},
        {"plain\ttab", "\"plain\\ttab\""},
        {"a\xE2\x82" "b", "\"a" + fffd + fffd + "b\""},     // a cut three-byte sequence
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {"\xC0\x80", "\"" + fffd + fffd + "\""},          // overlong
        {"\xE0\x9F\xBF", "\"" + fffd + fffd + fffd + "\""},  // overlong three-byte form
        {"\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},  // surrogate
        {"\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},  // above U+10FFFF
        {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
        {"\xFF", "\"" + fffd + "\""},
        {long_ascii + "\x80\"", "\"" + long_ascii + fffd + "\\\"\""},
    };
    for (const auto& [text, json] : cases) {
        std::string out;
        appendJsonText(out, text);
        EXPECT_EQ(out, json);
        // No input here contains U+FFFD itself, so finding it in the output means that the text
        // was invalid.
        EXPECT_EQ(isValidUtf8(text), json.find(fffd) == std::string::npos) << json;
    }
}

TEST(JsonText, RandomBytesComeOutValidAndValidTextUnchanged) {
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 40, '\0');
        // About a quarter of the bytes can have any value; the rest are ASCII from 0x20 to 0x7F.
        for (char& c : text) c = static_cast<char>(random() % 4 == 0 ? random() : 0x20 + random() % 0x60);
        std::string out;
        appendJsonText(out, text);
        ASSERT_TRUE(isValidUtf8(out)) << out;
        if (isValidUtf8(text)) {
            std::string plain;
            appendJsonStringFast(plain, text);
            EXPECT_EQ(out, plain);
        }
    }
}

TEST(JsonFloat, NearestWholeNumber) {
    // 3.6 gives 4 and 1000000.7 gives 1000001, so cutting off the fraction would fail. No row is
    // an exact half, so the rounding of ties is not pinned.
    for (auto [value, text] : {std::pair<double, std::string>{0.0, "0"}, {3.4, "3"}, {3.6, "4"}, {1e6 + 0.7, "1000001"},
                              {123.0, "123"}}) {
        std::string out = "x";
        EXPECT_EQ(appendJsonFloat(out, value), Error::None);
        EXPECT_EQ(out, "x" + text);
    }
}

}  // namespace
}  // namespace prask
