// The state of one parse, shared by the grammar (pattern_parser.cpp) and the readers of escapes and bracket
// classes (pattern_escapes.cpp, bracket_class.cpp). Internal to the parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "pattern/forms/byte_set.h"
#include "pattern/syntax/class_ranges.h"
#include "pattern/syntax/syntax_tree.h"

namespace prask {

struct ParseState {
    std::string_view text;
    size_t pos = 0;
    SyntaxArena& arena;
    uint32_t capture_count = 0;
    size_t depth = 0;  // open groups and bracket classes, up to kMaxGroupDepth
    bool dot_all = false;
    bool multi_line = false;
    bool case_insensitive = false;
    bool unicode = false;
    bool extended = false;

    bool atEnd() const { return pos >= text.size(); }
    uint8_t peek(size_t ahead = 0) const {
        return pos + ahead < text.size() ? static_cast<uint8_t>(text[pos + ahead]) : 0;
    }
    size_t remaining() const { return text.size() - pos; }
};

// The value of a code point escape; is_code_point is false for the forms that denote a byte ('\xHH', octal).
struct EscapeValue {
    uint32_t value = 0;
    bool is_code_point = true;
};

// After '\' and the letter or first digit `letter` ('x', 'u', 'U', 'N' or a digit).
Result<EscapeValue> parseCodePointEscape(ParseState& state, uint8_t letter, bool octal_ok);

// A byte value, or a code point as the concatenation of its UTF-8 bytes (outside Unicode mode).
Result<SyntaxNode*> buildCodePointLiteral(ParseState& state, uint32_t value, bool is_code_point);

// After '\': the bytes the escape stands for in byte mode.
Result<ByteSet> parseByteEscape(ParseState& state, bool octal_ok);

// Adds '\d' '\s' '\w' (or their negations, for capital letters) of Unicode mode.
void addPerlClassUnicode(const ParseState& state, RangeBuilder& ranges, uint8_t letter);

// After '\p' or '\P'.
Error addPropertyEscape(ParseState& state, RangeBuilder& ranges, bool negate);

// Adds the complement of `set`: case variants first under 'i', and without the newline outside multi-line mode.
void addNegatedRanges(const ParseState& state, RangeBuilder& ranges, RangeBuilder set);

// A bracket class, the position just after its '['.
Result<ByteSet> parseByteBracket(ParseState& state);
Result<RangeBuilder> parseUnicodeBracket(ParseState& state);

// ORs the bytes of the POSIX class `name` ("alpha", "word", ...; exact case) into `set`; false for no such class.
bool lookupPosixClass(ByteSet& set, std::string_view name);

}  // namespace prask
