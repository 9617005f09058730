#include "libface/grep/encoding/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::grep {
namespace {

using test::runProbe;
using test::TempDir;
using namespace std::string_view_literals;

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string transcode(uint8_t id, std::string_view bytes) {
    return std::string(transcodeToUtf8(encodingIdFromByte(id), bytes).bytes());
}

std::string toHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

struct Case {
    uint8_t id;
    std::string_view input;
    std::string_view expected;
};

TEST(Encoding, DecodesTheCasesItsRulesSingleOut) {
    const Case cases[] = {
        {4, "\xFF\xFE\x41\x00"sv, "A"},
        {3, "\x41\x00"sv, "A"},                             // no mark: little-endian
        {3, "\xFE\xFF\x00\x41"sv, "A"},                     // the mark picks big-endian
        {5, "\xFE\xFF\x00\x41"sv, "A"},                     // the mark dropped once
        {5, "\xFE\xFF\xFE\xFF\x00\x41"sv, "\xEF\xBB\xBF" "A"},  // a second mark is a character
        {2, "\x61\xE2\x82\x41", "a\xEF\xBF\xBD" "A"},
        {2, "\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {2, "\xE0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {2, "\xEF\xBB\xBFok", "ok"},
        {2, "\xF0\x9F\x98", "\xEF\xBF\xBD"},              // cut off by the end: one maximal subpart
        {0, "\xEF\xBB\xBF\x80\xFF", "\x80\xFF"},          // the rest is not validated
        {0, "\xFF\xFE\x3D\xD8\x00\xDE"sv, "\xF0\x9F\x98\x80"},
        {0, "\xFE\xFF\xD8\x3D\xDE\x00"sv, "\xF0\x9F\x98\x80"},
        {0, "\x80\xFE\xFF", "\x80\xFE\xFF"},
        {1, "\xFF\xFE\x41\x00"sv, "\xFF\xFE\x41\x00"sv},
        {23, "\x81", "\xC2\x81"},                         // windows-1250 keeps the C1 control
        {8, "\xA5", kFffd},                               // ISO-8859-3 has nothing at 0xA5
        {18, "\xA1\xA4\xAA", "\xC4\x84\xE2\x82\xAC\xC8\x98"},  // ISO-8859-16: U+0104 U+20AC U+0218
        {36, "plain ascii", "plain ascii"},
        {36, "\x1B$B\x30\x21\x1B(B!", "\xE4\xBA\x9C!"},  // JIS X 0208 0x3021 is U+4E9C
        {36, "a\x1B", "a\xEF\xBF\xBD"},                   // an escape cut off by the end
        {33, "\x81\x30\x81\x30", "\xC2\x80"},             // four bytes through the ranges: U+0080
        {33, "\x84\x31\xA4\x39", "\xEF\xBF\xBF"},         // the last BMP pointer: U+FFFF
        {33, "\x81\x35\xF4\x37", "\xEE\x9F\x87"},         // pointer 7457 is U+E7C7
        {33, "\x81\x30\x81\x41", "\xEF\xBF\xBD" "0\xE4\xB8\x84"},  // the cut sequence's bytes read again
        {34, "\x88\x62\x88\x64", "\xC3\x8A\xCC\x84\xC3\x8A\xCC\x8C"},  // pointers 1133 and 1135: two code points each
        {37, "\xA1\xDF", "\xEF\xBD\xA1\xEF\xBE\x9F"},     // half-width katakana
        {37, "\xF0\x40", "\xEE\x80\x80"},                 // pointer 8836 is U+E000
        {37, "\x81 ", "\xEF\xBF\xBD "},                // the ASCII byte after a bad pair is read again
        {38, "\xB0\xA1", "\xEA\xB0\x80"},                 // U+AC00
        {35, "\x8E\xA1", "\xEF\xBD\xA1"},
        {39, "anything", kFffd},
        {39, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toHex(transcode(c.id, c.input)), toHex(c.expected)) << "id " << int(c.id) << " on " << toHex(c.input);
    }
}

TEST(Encoding, IdsWithoutAnEncodingDecodeAsAutomatic) {
    const std::string_view marked = "\xFF\xFE\x41\x00"sv;
    const std::string_view plain = "\x80\x41";
    for (unsigned id = 40; id < 256; ++id) {
        // Only the low 6 bits count: 64 is 0 again, 66 is UTF-8.
        const unsigned lowBits = id & 0x3F;
        if (lowBits < 40) continue;
        EXPECT_EQ(transcode(uint8_t(id), marked), "A") << id;
        EXPECT_EQ(transcode(uint8_t(id), plain), plain) << id;
    }
    EXPECT_EQ(transcode(66, "\x80"), kFffd);
    // An id cast straight into the enumeration is read the same way.
    EXPECT_EQ(transcodeToUtf8(EncodingId{45}, marked).bytes(), "A");
}

// Whether to free a result is never worked out from where its bytes lie: a
// borrowed result points into the input (or static storage) and owns nothing.
TEST(Encoding, BorrowsWhatNeedsNoCopyAndOwnsEveryCopy) {
    const std::string ascii(100, 'a');
    const std::string utf8 = "caf\xC3\xA9 \xF0\x9F\x98\x80 " + ascii;
    for (const uint8_t id : {0, 1, 2, 6, 23, 33, 34, 35, 36, 37, 38}) {
        const Utf8Text text = transcodeToUtf8(encodingIdFromByte(id), ascii);
        EXPECT_FALSE(text.isOwned()) << int(id);
        EXPECT_EQ(text.bytes().data(), ascii.data()) << int(id);
    }
    const std::string withMark = "\xEF\xBB\xBF" + utf8;
    const Utf8Text wellFormed = transcodeToUtf8(EncodingId::kUtf8, withMark);
    EXPECT_FALSE(wellFormed.isOwned());
    EXPECT_EQ(wellFormed.bytes().data(), withMark.data() + 3);
    EXPECT_EQ(wellFormed.bytes(), utf8);

    const Utf8Text automatic = transcodeToUtf8(EncodingId::kAutomatic, withMark);
    EXPECT_FALSE(automatic.isOwned());
    EXPECT_EQ(automatic.bytes().data(), withMark.data() + 3);

    const std::string bad = utf8 + "\xFF";
    const Utf8Text repaired = transcodeToUtf8(EncodingId::kUtf8, bad);
    EXPECT_TRUE(repaired.isOwned());
    EXPECT_EQ(repaired.bytes(), utf8 + std::string(kFffd));

    const Utf8Text replaced = transcodeToUtf8(EncodingId::kReplacement, ascii);
    EXPECT_FALSE(replaced.isOwned());
    EXPECT_EQ(replaced.bytes(), kFffd);

    EXPECT_TRUE(transcodeToUtf8(EncodingId::kUtf16Le, "A\0"sv).isOwned());
}


// WHATWG labels of ids 2 to 32 for Node's TextDecoder; empty where Node has
// no decoder that follows the standard.
constexpr std::string_view kLabels[] = {
    "utf-8", "utf-16le", "utf-16le", "utf-16be", "ibm866", "iso-8859-2", "iso-8859-3", "iso-8859-4", "iso-8859-5",
    "iso-8859-6", "iso-8859-7", "iso-8859-8", "iso-8859-10", "iso-8859-13", "iso-8859-14", "iso-8859-15",
    // Node has no ISO-8859-16: its cases are among the standard's vectors below.
    "", "koi8-r", "koi8-u", "macintosh", "windows-874", "windows-1250", "windows-1251", "windows-1252",
    "windows-1253", "windows-1254", "windows-1255", "windows-1256", "windows-1257", "windows-1258", "x-mac-cyrillic"};

// Bytes where the ICU tables behind Node's TextDecoder differ from the
// standard's index of the same encoding (windows-1252 Node decodes as
// ISO-8859-1). A case holding one of them is not asked of Node.
std::string_view nodeDiffersAt(uint8_t id) {
    switch (id) {
    case 6: return "\x1A\x1C\x7F";
    case 20: return "\xAE\xBE";
    case 22: return "\xDB\xDC\xDD\xDE\xFC\xFD\xFE\xFF";
    case 25: return "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A"
                    "\x9B\x9C\x9E\x9F";
    case 26: return "\xAA";
    case 28: return "\xCA";
    default: return "";
    }
}

// Bytes that start, continue or break the sequences of UTF-8 and UTF-16,
// drawn often so that random strings hold many well-formed and cut-off
// sequences.
std::string_view interestingBytes(uint8_t id) {
    switch (id) {
    case 2: return "\xC2\xDF\xE0\xED\xEF\xF0\xF4\xF5\x80\x8F\x90\x9F\xA0\xBF\xC0";
    case 3: case 4: case 5: return "\xD8\xDB\xDC\xDF\x00\xFF\xFE\x3D\x41"sv;
    default: return "";
    }
}

std::string randomBytes(std::mt19937& random, uint8_t id, size_t maxLength) {
    const std::string_view interesting = interestingBytes(id);
    std::string bytes(std::uniform_int_distribution<size_t>(0, maxLength)(random), '\0');
    for (char& byte : bytes) {
        const unsigned roll = random() % 10;
        if (roll < 4 && !interesting.empty()) byte = interesting[random() % interesting.size()];
        else if (roll < 6) byte = static_cast<char>(0x20 + random() % 0x5F);
        else byte = static_cast<char>(random() % 256);
    }
    return bytes;
}

// What TextDecoder is asked for a case: the label and the bytes.
std::pair<std::string_view, std::string_view> oracleQuestion(uint8_t id, std::string_view bytes) {
    std::string_view label = kLabels[id - 2];
    if (id >= 3 && id <= 5) {
        // The transcoder ignores an odd last byte, where the standard emits U+FFFD.
        if (bytes.size() % 2 != 0) bytes.remove_suffix(1);
        // For id 3 a big-endian mark picks big-endian order.
        if (id == 3 && bytes.starts_with("\xFE\xFF")) label = "utf-16be";
    }
    return {label, bytes};
}

// Ids 33 to 38 are not asked of Node: its CJK decoders are ICU's (Big5
// without HKSCS, EUC-KR without the extended Hangul, other error recovery),
// not the standard's. The standard's vectors below check them.
TEST(Encoding, DecodesRandomBytesAsTextDecoderDoes) {
    std::mt19937 random(20261215);
    std::vector<std::pair<uint8_t, std::string>> cases;
    for (uint8_t id = 2; id <= 32; ++id) {
        if (kLabels[id - 2].empty()) continue;
        for (int i = 0; i < 400; ++i) {
            std::string bytes = randomBytes(random, id, 24);
            if (bytes.find_first_of(nodeDiffersAt(id)) == std::string::npos) cases.emplace_back(id, std::move(bytes));
        }
        for (int i = 0; i < 4; ++i) cases.emplace_back(id, randomBytes(random, id, 3000));
    }
    std::string questions;
    for (const auto& [id, bytes] : cases) {
        const auto [label, asked] = oracleQuestion(id, bytes);
        questions += std::string(label) + " " + toHex(asked) + "\n";
    }
    const TempDir dir;
    const auto file = dir.write("cases", questions);
    const test::ProgramResult answer = test::runProgram(
        "/usr/bin/env", {"node", std::string(PRASK_TEST_SOURCE_DIR) + "/libface/grep/text_decoder_oracle.mjs", file.string()});
    ASSERT_EQ(answer.status, 0) << answer.err;
    std::istringstream lines(answer.out);
    for (const auto& [id, bytes] : cases) {
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected));
        // The long cases of the encodings Node differs on hold such bytes: only their prefix before the first.
        const size_t differs = bytes.find_first_of(nodeDiffersAt(id));
        if (differs != std::string::npos) {
            EXPECT_TRUE(expected.starts_with(toHex(transcode(id, std::string_view(bytes).substr(0, differs)))))
                << "id " << int(id) << " on " << toHex(bytes);
            continue;
        }
        EXPECT_EQ(toHex(transcode(id, bytes)), expected) << "id " << int(id) << " on " << toHex(bytes);
    }
}

std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

// The decoders that wrote the vectors follow an older text of the standard
// in three error recoveries, and keep ISO-2022-JP's output state when an
// escape sequence switches the character set (the standard switches both
// states, so a broken escape later falls back to the new set, not to ASCII).
// A vector that may meet one of those is left out:
// - gb18030: four bytes shaped as a sequence whose pointer has no code point
//   are one error now; the older text decoded the last three again.
// - EUC-JP: after a lead byte only an ASCII byte is decoded again now; the
//   older text decoded any byte outside 0xA1 to 0xFE again.
// - EUC-KR: an ASCII trail byte without a code point is decoded again now;
//   the older text did so only for bytes below 0x41.
bool olderTextDiffers(unsigned id, std::string_view bytes) {
    const auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const auto digit = [](uint8_t b) { return b >= 0x30 && b <= 0x39; };
    if (id == 36) {
        // A switch away from ASCII, then any later escape.
        for (const std::string_view to : {"\x1B(J", "\x1B(I", "\x1B$@", "\x1B$B"}) {
            const size_t switched = bytes.find(to);
            if (switched != std::string_view::npos && bytes.find('\x1B', switched + 3) != std::string_view::npos) return true;
        }
    }
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        const uint8_t lead = at(i);
        const uint8_t next = at(i + 1);
        if (id == 33 && i + 3 < bytes.size() && lead >= 0x81 && digit(next) && at(i + 2) >= 0x81 && digit(at(i + 3))) {
            const uint32_t pointer = (((lead - 0x81) * 10 + next - 0x30) * 126 + at(i + 2) - 0x81) * 10 + at(i + 3) - 0x30;
            if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return true;
        }
        if (id == 35 && lead >= 0x8E && next >= 0x80 && (next < 0xA1 || next == 0xFF)) return true;
        if (id == 38 && lead >= 0x81 && next >= 0x41 && next < 0x80) return true;
    }
    return false;
}

// Random byte strings and what the standard's own decoders make of them
// (written by gen-decoder-vectors.mjs), for the encodings Node does not decode
// by the standard.
TEST(Encoding, DecodesTheStandardsVectors) {
    std::istringstream lines(test::readTestFile("libface/grep/decoder_vectors.txt"));
    std::string line;
    int count = 0;
    int compared = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        unsigned id = 0;
        std::string input;
        std::string output;
        fields >> id >> input >> output;
        ++count;
        const std::string bytes = fromHex(input);
        if (olderTextDiffers(id, bytes)) continue;
        // ISO-2022-JP input with no byte >= 0x80 and no escape passes
        // unchanged, where the decoder makes U+FFFD of the shift bytes
        // 0x0E and 0x0F.
        if (id == 36 && std::ranges::all_of(bytes, [](char c) { return c != '\x1B' && static_cast<uint8_t>(c) < 0x80; })) {
            output = toHex(bytes);
        }
        ++compared;
        EXPECT_EQ(toHex(transcode(uint8_t(id), bytes)), output) << "id " << id << " on " << input;
    }
    EXPECT_EQ(count, 7 * 302);
    EXPECT_GT(compared, count * 3 / 4);
}

// The probe's face onto the transcoder, as the walker's end-to-end tests use it.
TEST(Encoding, ProbeDecodesAFileByItsId) {
    const TempDir dir;
    const auto sjis = dir.write("sjis.txt", "\x83\x65\x83\x58\x83\x67 ok\n");
    const test::ProgramResult decoded = runProbe({"decode", "37", sjis.string()});
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.out, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 ok\n");  // テスト

    const auto utf16 = dir.write("utf16.txt", std::string("\xFF\xFEh\0i\0", 6));
    const test::ProgramResult automatic = runProbe({"decode", "45", utf16.string()});
    EXPECT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_EQ(automatic.out, "hi");

    for (const std::string_view id : {"256", "x", ""}) {
        const test::ProgramResult bad = runProbe({"decode", std::string(id), sjis.string()});
        EXPECT_EQ(bad.status, 2) << id;
        EXPECT_EQ(bad.err, "usage: prask-probe decode ID FILE\n") << id;
    }
}

}  // namespace
}  // namespace prask::grep
