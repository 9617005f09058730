// The bytes of the JSON Lines messages: begin, match or context, and end,
// each one JSON object without spaces, keys in a fixed order, ending in "\n".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace prask::grep {

// A text value: {"text":"..."} when the bytes are well-formed UTF-8 (an empty
// string is), else {"bytes":"..."} with their Base64 form.
void writeJsonData(std::string& out, std::string_view bytes);

// {"type":"begin","data":{"path":P}}
void writeJsonBegin(std::string& out, std::string_view path_value);

// {"type":TYPE,"data":{"path":P,"lines":L,"line_number":N,"absolute_offset":O,"submatches":[
// The submatches and the closing of the line follow.
void writeJsonLineHead(std::string& out, std::string_view type, std::string_view path_value, std::string_view text,
                       uint64_t line_number, uint64_t absolute_offset);

// {"match":X,"start":S,"end":E}, after a comma unless it is the first.
// start and end are offsets into `text`, the message's lines value.
void writeJsonSubmatch(std::string& out, std::string_view text, uint64_t start, uint64_t end, bool first);

// ]}} and the line feed.
void closeJsonLine(std::string& out);

struct JsonEndStats {
    std::optional<uint64_t> binary_offset;  // none: null
    uint64_t bytes_searched = 0;
    uint64_t bytes_printed = 0;
    uint64_t matched_lines = 0;
    uint64_t matches = 0;
};

// {"type":"end","data":{"path":P,"binary_offset":B,"stats":{...}}}: elapsed
// time is always zero, searches and searches_with_match always 1.
void writeJsonEnd(std::string& out, std::string_view path_value, const JsonEndStats& stats);

}  // namespace prask::grep
