/*
 * Builds JSON Lines messages by appending fragments to a string the caller owns. A match or
 * context message is complete only after writeJsonLineHead, its submatches in turn and
 * closeJsonLine, and nothing here checks that order. path_value is copied in verbatim, so it must
 * already be a JSON value such as writeJsonData makes; one rendering can then serve all messages
 * of a file.
 */
#include "libface/grep/json/json_messages.h"

#include <charconv>

#include "common/base64.h"
#include "common/json.h"

namespace prask::grep {

namespace {

void appendNumber(std::string& out, uint64_t value) {
    // The largest uint64_t, 18446744073709551615, has 20 digits, so to_chars cannot run out of
    // room and error needs no check.
    char digits[20];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, static_cast<size_t>(end - digits));
}

// Leaves the data object and the outer object open; the caller adds its own keys and the closing
// braces.
void writeJsonHead(std::string& out, std::string_view type, std::string_view path_value) {
    out += R"({"type":")";
    out += type;
    out += R"(","data":{"path":)";
    out += path_value;
}

}  // namespace

void writeJsonData(std::string& out, std::string_view bytes) {
    if (isValidUtf8(bytes)) {
        out += R"({"text":)";
        appendJsonStringFast(out, bytes);
        out += '}';
    } else {
        out += R"({"bytes":")";
        appendBase64(out, bytes);
        out += R"("})";
    }
}

void writeJsonBegin(std::string& out, std::string_view path_value) {
    writeJsonHead(out, "begin", path_value);
    out += "}}\n";
}

void writeJsonLineHead(std::string& out, std::string_view type, std::string_view path_value, std::string_view text,
                       uint64_t line_number, uint64_t absolute_offset) {
    writeJsonHead(out, type, path_value);
    out += R"(,"lines":)";
    writeJsonData(out, text);
    out += R"(,"line_number":)";
    appendNumber(out, line_number);
    out += R"(,"absolute_offset":)";
    appendNumber(out, absolute_offset);
    out += R"(,"submatches":[)";
}

void writeJsonSubmatch(std::string& out, std::string_view text, uint64_t start, uint64_t end, bool first) {
    if (!first) out += ',';
    out += R"({"match":)";
    // The match picks text or bytes apart from its line: a match on only the first byte of a
    // two-byte character is written as bytes even when the line is text.
    writeJsonData(out, text.substr(start, end - start));
    out += R"(,"start":)";
    appendNumber(out, start);
    out += R"(,"end":)";
    appendNumber(out, end);
    out += '}';
}

void closeJsonLine(std::string& out) { out += "]}}\n"; }

void writeJsonEnd(std::string& out, std::string_view path_value, const JsonEndStats& stats) {
    writeJsonHead(out, "end", path_value);
    out += R"(,"binary_offset":)";
    if (stats.binary_offset)
        appendNumber(out, *stats.binary_offset);
    else
        out += "null";
    out +=
        R"(,"stats":{"elapsed":{"secs":0,"nanos":0,"human":"0.000000s"},"searches":1,"searches_with_match":1,"bytes_searched":)";
    appendNumber(out, stats.bytes_searched);
    out += R"(,"bytes_printed":)";
    appendNumber(out, stats.bytes_printed);
    out += R"(,"matched_lines":)";
    appendNumber(out, stats.matched_lines);
    out += R"(,"matches":)";
    appendNumber(out, stats.matches);
    // Closes stats, data and the outer object.
    out += "}}}\n";
}

}  // namespace prask::grep
