// Lines of a buffer searched whole: the line table that maps match offsets to
// lines, a forward cursor that does the same without a table, and the copy of
// a CRLF buffer with the CR of every CR LF pair taken out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libface/grep/search_settings.h"
#include "search/match_span.h"

namespace prask::grep {

// One line: [start, end) without its terminator; next is end + 1, or the
// buffer length for a last line without one.
struct LineRecord {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t next = 0;
};

using LineTable = std::vector<LineRecord>;

// The lines of `buffer` cut at `terminator`. An empty buffer has none; a
// final terminator starts no empty last line. Sized from a count of the
// terminators, so it is allocated once.
LineTable buildLineTable(std::string_view buffer, char terminator);

// The index of the line holding `offset` (the last line for the buffer's
// length); the table must not be empty.
uint64_t lineIndexAt(const LineTable& lines, uint64_t offset);

// The same answer for offsets asked in ascending order, found by scanning
// ahead, so a count needs no table: memory stays constant however many lines.
class LineCursor {
public:
    LineCursor(std::string_view text, char terminator);
    uint64_t lineAt(uint64_t offset);
    // Start of the line after the one last asked for (the text's length for
    // the last line).
    uint64_t next() const { return next_; }

private:
    std::string_view text_;
    char terminator_;
    uint64_t index_ = 0;
    uint64_t next_ = 0;
};

// The number of lines buildLineTable would make.
uint64_t countLines(std::string_view buffer, char terminator);

// The searched text: the buffer itself, or under crlf a copy without the CR of
// each CR LF pair, with map[i] the input offset of the copy's byte i. The map
// is 4 bytes a byte, so it is made only where spans must be mapped back to
// the input and the buffer is shorter than 2^32 bytes.
struct CrStrippedText {
    std::string_view input;
    std::string bytes;  // the copy, when one was made
    std::vector<uint32_t> map;  // empty: offsets are the input's
    bool stripped = false;

    std::string_view text() const { return stripped ? std::string_view(bytes) : input; }

    // The input offsets of a span of text.
    MatchSpan mapBack(MatchSpan span) const;
};

enum class CrMap : uint8_t { None, Made };

CrStrippedText stripCarriageReturns(const SearchSettings& settings, std::string_view buffer, CrMap map);

}  // namespace prask::grep
