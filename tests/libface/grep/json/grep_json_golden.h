// Expected JSON Lines output built from the message table: each message's
// keys in order, without spaces, ending in a line feed.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace prask::grep::json_golden {

// A text value from a JSON string body the test writes escaped.
inline std::string text(std::string_view escaped) { return R"({"text":")" + std::string(escaped) + R"("})"; }
// The argument goes in as given, so the caller passes Base64 that is already encoded:
// bytes("ww==") stands for the single byte 0xC3.
inline std::string bytes(std::string_view base64) { return R"({"bytes":")" + std::string(base64) + R"("})"; }

// `value` is a whole JSON object made by text() or bytes(). `start` and `end` are byte offsets
// from the start of the message's lines, not of the file, with `end` exclusive: "bar" in "foo
// bar\n" is 4 to 7.
struct Sub {
    std::string value;
    uint64_t start, end;
};

// `path` and `lines` are ready JSON objects and go in without quoting or escaping. With no `subs`
// the array is still written, as [].
inline std::string lineMessage(std::string_view type, std::string_view path, std::string_view lines, uint64_t number,
                               uint64_t offset, const std::vector<Sub>& subs = {}) {
    std::string out = R"({"type":")" + std::string(type) + R"(","data":{"path":)" + std::string(path) + R"(,"lines":)" +
                      std::string(lines) + R"(,"line_number":)" + std::to_string(number) + R"(,"absolute_offset":)" +
                      std::to_string(offset) + R"(,"submatches":[)";
    for (size_t i = 0; i < subs.size(); ++i) {
        if (i != 0) out += ",";
        out += R"({"match":)" + subs[i].value + R"(,"start":)" + std::to_string(subs[i].start) + R"(,"end":)" +
               std::to_string(subs[i].end) + "}";
    }
    return out + "]}}\n";
}
inline std::string match(std::string_view path, std::string_view lines, uint64_t number, uint64_t offset,
                         const std::vector<Sub>& subs = {}) {
    return lineMessage("match", path, lines, number, offset, subs);
}
inline std::string context(std::string_view path, std::string_view lines, uint64_t number, uint64_t offset,
                           const std::vector<Sub>& subs = {}) {
    return lineMessage("context", path, lines, number, offset, subs);
}

// `binary_offset` is a string because it is pasted in as a bare JSON value, either null or digits
// such as 70000.
struct EndFields {
    std::string binary_offset = "null";
    uint64_t searched = 0;
    uint64_t matched_lines = 0;
    uint64_t matches = 0;
};

// A whole file's output: begin, the messages, end; bytes_printed counts the
// begin and line messages.
inline std::string file(std::string_view path, const std::vector<std::string>& messages, const EndFields& end) {
    std::string out = R"({"type":"begin","data":{"path":)" + std::string(path) + "}}\n";
    for (const std::string& message : messages) out += message;
    const size_t printed = out.size();
    // Both search counts are fixed at 1, so this fits a file that printed something; a file
    // without output is expected as an empty string instead.
    return out + R"({"type":"end","data":{"path":)" + std::string(path) + R"(,"binary_offset":)" + end.binary_offset +
           R"(,"stats":{"elapsed":{"secs":0,"nanos":0,"human":"0.000000s"},"searches":1,"searches_with_match":1,"bytes_searched":)" +
           std::to_string(end.searched) + R"(,"bytes_printed":)" + std::to_string(printed) + R"(,"matched_lines":)" +
           std::to_string(end.matched_lines) + R"(,"matches":)" + std::to_string(end.matches) + "}}}\n";
}

// Random files of up to `max_lines` short lines, some with non-UTF-8 bytes,
// CRs, empty lines and no final terminator.
inline std::string randomFile(std::mt19937& random, char terminator, int max_lines) {
    // The index drawn below runs from 0 to 11 and must change with the number of entries. "\xff"
    // cannot occur in UTF-8, so lines holding it need Base64.
    static const char* const kPieces[] = {"foo", "bar",      "fo",   "o",  "Foo", " ",
                                          "x",   "\xc3\xa9", "\xff", "\r", "oo",  "b"};
    std::string out;
    const int lines = std::uniform_int_distribution<int>(0, max_lines)(random);
    for (int i = 0; i < lines; ++i) {
        const int pieces = std::uniform_int_distribution<int>(0, 5)(random);
        for (int k = 0; k < pieces; ++k) out += kPieces[std::uniform_int_distribution<size_t>(0, 11)(random)];
        // Only the last line draws the extra number; about one time in three the remainder is 0
        // and the terminator is left out.
        if (i + 1 < lines || random() % 3 != 0) out += terminator;
    }
    return out;
}

inline std::string hexOf(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    // The loop variable is unsigned, so a byte from 0x80 up still shifts to an index of 0 to 15; a
    // line feed gives "0a".
    for (unsigned char b : bytes) hex += {kDigits[b >> 4], kDigits[b & 15]};
    return hex;
}

}  // namespace prask::grep::json_golden
