// Escapes: code points ('\x', '\u', '\U', octal, '\N{NAME}'), byte escapes of byte mode, the POSIX byte classes,
// and the Unicode class escapes ('\d' '\s' '\w', '\p{...}').
#include <array>

#include "common/bytes.h"
#include "pattern/syntax/parse_state.h"
#include "pattern/text/source_readers.h"
#include "pattern/unicode/char_name.h"
#include "pattern/unicode/unicode_property.h"
#include "pattern/utf8/utf8_sequences.h"

namespace prask {
namespace {

struct ByteRange {
    uint8_t lo;
    uint8_t hi;
};

// Only the first `count` ranges are valid. The others are zero-filled, and reading them would add
// the byte 0x00.
struct PosixClass {
    std::string_view name;
    std::array<ByteRange, 4> ranges;
    size_t count;
};

// Bounds are inclusive and ASCII only. The order of the ranges does not matter, because they are
// ORed into a set. The entries "digit", "space" and "word" also serve '\d', '\s' and '\w' in byte
// mode.
constexpr PosixClass kPosixClasses[] = {
    {"word", {{{0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}, {0x5F, 0x5F}}}, 4},
    {"alnum", {{{0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}}}, 3},
    {"alpha", {{{0x41, 0x5A}, {0x61, 0x7A}}}, 2},
    {"ascii", {{{0x00, 0x7F}}}, 1},
    {"blank", {{{0x09, 0x09}, {0x20, 0x20}}}, 2},
    {"cntrl", {{{0x00, 0x1F}, {0x7F, 0x7F}}}, 2},
    {"digit", {{{0x30, 0x39}}}, 1},
    {"graph", {{{0x21, 0x7E}}}, 1},
    {"lower", {{{0x61, 0x7A}}}, 1},
    {"print", {{{0x20, 0x7E}}}, 1},
    {"punct", {{{0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60}, {0x7B, 0x7E}}}, 4},
    {"space", {{{0x09, 0x0D}, {0x20, 0x20}}}, 2},
    {"upper", {{{0x41, 0x5A}}}, 1},
    {"xdigit", {{{0x30, 0x39}, {0x41, 0x46}, {0x61, 0x66}}}, 3},
};

std::optional<uint8_t> controlByte(uint8_t letter) {
    switch (letter) {
        case 'a': return 0x07;
        case 'f': return 0x0C;
        case 'n': return 0x0A;
        case 'r': return 0x0D;
        case 't': return 0x09;
        case 'v': return 0x0B;
        default: return std::nullopt;
    }
}

constexpr bool isOctalDigit(uint8_t b) { return b >= '0' && b <= '7'; }

// Expects a byte that passed isHexDigit; whatever is not a digit or a-f is taken as A-F. For
// example, 'C' gives 67 - 65 + 10 = 12.
uint32_t hexValue(uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    return b - 'A' + 10;
}

// '{' hex digits '}' (the position at the '{').
Result<uint32_t> parseBracedHex(ParseState& state) {
    ++state.pos;
    uint32_t value = 0;
    size_t digits = 0;
    // The number of digits is not limited, only the value, so leading zeros are accepted:
    // "{000000041}" is 0x41. The largest value that gets through is 0x10FFF * 16 + 15 = 0x10FFFF.
    while (!state.atEnd() && isHexDigit(state.peek())) {
        // One more digit after a value above 0x10FFF passes U+10FFFF; stopping here also keeps the value small.
        if (value > 0x10FFF) return fail(Error::BadPattern);
        value = value * 16 + hexValue(state.peek());
        ++state.pos;
        ++digits;
    }
    // At least one digit is required, so "{}" fails, as does a brace that is never closed.
    if (digits == 0 || state.peek() != '}' || state.atEnd()) return fail(Error::BadPattern);
    ++state.pos;
    return value;
}

// Needs exactly `count` digits and moves the position only after all of them have been read. Eight
// digits just fill 32 bits; the limit to real code points is checked in parseCodePointEscape.
Result<uint32_t> parseFixedHex(ParseState& state, size_t count) {
    if (state.remaining() < count) return fail(Error::BadPattern);
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = state.peek(i);
        if (!isHexDigit(b)) return fail(Error::BadPattern);
        value = value * 16 + hexValue(b);
    }
    state.pos += count;
    return value;
}

// Takes the text between '{' and the next '}' as the name. An empty or overlong name is rejected
// before the lookup, and a name that the lookup does not find fails the pattern.
Result<uint32_t> parseCharName(ParseState& state) {
    if (state.atEnd() || state.peek() != '{') return fail(Error::BadPattern);
    size_t close = state.text.find('}', state.pos + 1);
    if (close == std::string_view::npos) return fail(Error::BadPattern);
    std::string_view name = state.text.substr(state.pos + 1, close - state.pos - 1);
    if (name.empty() || name.size() > kMaxCharNameLength) return fail(Error::BadPattern);
    std::optional<uint32_t> code_point = lookupCharName(name);
    if (!code_point) return fail(Error::BadPattern);
    state.pos = close + 1;
    return *code_point;
}

// The digit `first` is already consumed. Three octal digits are tried before shorter forms, so
// '\101' is read as 1, 8, 65. The result denotes a byte, not a code point.
Result<EscapeValue> parseOctal(ParseState& state, uint8_t first, bool octal_ok) {
    if (first == '8' || first == '9') return fail(Error::BadPattern);
    uint32_t value = first - '0';
    if (state.remaining() >= 2 && isOctalDigit(state.peek()) && isOctalDigit(state.peek(1))) {
        uint32_t two = value * 8 + (state.peek() - '0');
        // Three digits must fit into a byte: 31 * 8 + 7 = 255 is the highest, and '\400' fails
        // here with 32.
        if (two > 31) return fail(Error::BadPattern);
        value = two * 8 + (state.peek(1) - '0');
        state.pos += 2;
        return EscapeValue{value, false};
    }
    if (first != '0' && !octal_ok) return fail(Error::BadPattern);  // no back-references
    // Takes at most one more digit. Inside a class '\12' is 10, while '\18' is the byte 1 and
    // leaves the '8' as the next item.
    if (!state.atEnd() && isOctalDigit(state.peek())) {
        value = value * 8 + (state.peek() - '0');
        ++state.pos;
    }
    return EscapeValue{value, false};
}

}  // namespace

bool lookupPosixClass(ByteSet& set, std::string_view name) {
    for (const PosixClass& posix : kPosixClasses) {
        if (posix.name != name) continue;
        for (size_t i = 0; i < posix.count; ++i) set.insertRange(posix.ranges[i].lo, posix.ranges[i].hi);
        return true;
    }
    return false;
}

// Each form reads its own digits or name, and then one shared check covers them all. '\x41' gives
// a byte and '\x{41}' a code point; the difference matters from 0x80 up, where a code point takes
// several UTF-8 bytes.
Result<EscapeValue> parseCodePointEscape(ParseState& state, uint8_t letter, bool octal_ok) {
    EscapeValue result;
    switch (letter) {
        case 'x':
            if (state.peek() == '{' && !state.atEnd()) {
                auto value = parseBracedHex(state);
                if (!value) return fail(value.error());
                result = {*value, true};
            } else {
                auto value = parseFixedHex(state, 2);
                if (!value) return fail(value.error());
                result = {*value, false};
            }
            break;
        case 'u':
        case 'U': {
            auto value = (state.peek() == '{' && !state.atEnd()) ? parseBracedHex(state)
                                                                 : parseFixedHex(state, letter == 'u' ? 4 : 8);
            if (!value) return fail(value.error());
            result = {*value, true};
            break;
        }
        case 'N': {
            auto value = parseCharName(state);
            if (!value) return fail(value.error());
            result = {*value, true};
            break;
        }
        default: {
            auto value = parseOctal(state, letter, octal_ok);
            if (!value) return fail(value.error());
            result = *value;
        }
    }
    // Surrogates are no characters of their own and cannot be encoded as UTF-8, so they fail along
    // with values above the maximum.
    if (result.value > kMaxCodePoint || (result.value >= 0xD800 && result.value <= 0xDFFF)) {
        return fail(Error::BadPattern);
    }
    return result;
}

Result<SyntaxNode*> buildCodePointLiteral(ParseState& state, uint32_t value, bool is_code_point) {
    auto byteNode = [&](uint32_t b) {
        SyntaxNode* node = state.arena.make(SyntaxKind::ByteClass);
        node->bytes.insert(static_cast<uint8_t>(b));
        return node;
    };
    // Below 128 the UTF-8 form is the same single byte. A value that is not a code point comes
    // from two hex digits or octal and is at most 255, so the cast loses nothing.
    if (value < 128 || !is_code_point) return byteNode(value);
    if (value > kMaxCodePoint || (value >= 0xD800 && value <= 0xDFFF)) return fail(Error::BadPattern);
    uint8_t bytes[4];
    const size_t length = encodeUtf8(value, bytes);
    // The chain nests to the left. U+00E9 becomes a Concat of the bytes 0xC3 and 0xA9, and a third
    // byte would wrap that pair in another Concat.
    SyntaxNode* chain = byteNode(bytes[0]);
    for (size_t i = 1; i < length; ++i) {
        SyntaxNode* concat = state.arena.make(SyntaxKind::Concat);
        concat->left = chain;
        concat->right = byteNode(bytes[i]);
        chain = concat;
    }
    return chain;
}

Result<ByteSet> parseByteEscape(ParseState& state, bool octal_ok) {
    if (state.atEnd()) return fail(Error::BadPattern);
    uint8_t c = state.peek();
    ++state.pos;
    ByteSet set;
    switch (c) {
        case 'd':
        case 's':
        case 'w':
        case 'D':
        case 'S':
        case 'W': {
            // Setting bit 0x20 turns an ASCII capital into its small letter, 'D' 0x44 into 'd'
            // 0x64, so each pair shares one lookup.
            uint8_t lower = c | 0x20;
            lookupPosixClass(set, lower == 'd' ? "digit" : lower == 's' ? "space" : "word");
            // A capital letter means the complement over all 256 byte values, so '\D' also holds
            // 0x80 to 0xFF.
            if (c != lower) {
                for (uint64_t& word : set.words) word = ~word;
            }
            return set;
        }
        default: break;
    }
    if (std::optional<uint8_t> control = controlByte(c)) {
        set.insert(*control);
        return set;
    }
    if (c == 'N' || c == 'U' || c == 'u' || c == 'x' || isAsciiDigit(c)) {
        auto value = parseCodePointEscape(state, c, octal_ok);
        if (!value) return fail(value.error());
        if (value->value >= 128 && value->is_code_point) return fail(Error::BadPattern);
        set.insert(static_cast<uint8_t>(value->value));
        return set;
    }
    // A letter that reaches this point has no meaning in byte mode, '\p' included. Other bytes,
    // such as '.' or '[', stand for themselves.
    if (isAsciiAlpha(c) || c == '<' || c == '>') return fail(Error::BadPattern);
    set.insert(c);
    return set;
}

void addNegatedRanges(const ParseState& state, RangeBuilder& ranges, RangeBuilder set) {
    // Variants must be added before the complement. Otherwise the negation of 'k' under 'i' would
    // still hold 'K'.
    if (state.case_insensitive) addSimpleCaseFolds(set);
    complementRanges(set);
    if (!state.multi_line) removeCodePoint(set, '\n');
    ranges.insert(ranges.end(), set.begin(), set.end());
}

void addPerlClassUnicode(const ParseState& state, RangeBuilder& ranges, uint8_t letter) {
    std::span<const CodePointRange> members = unicodePerlClass(letter | 0x20);
    // Bit 0x20 is set in small letters, so this separates '\d' from '\D'. Only the negated form
    // depends on the flags for case and newline.
    if (letter & 0x20) {
        ranges.insert(ranges.end(), members.begin(), members.end());
    } else {
        addNegatedRanges(state, ranges, RangeBuilder(members.begin(), members.end()));
    }
}

// Accepts one letter without braces, as in '\pL', or anything up to the next '}'. The text between
// braces goes to the lookup as it stands, which decides whether it is a property.
Error addPropertyEscape(ParseState& state, RangeBuilder& ranges, bool negate) {
    if (state.atEnd()) return Error::BadPattern;
    std::string_view name;
    if (state.peek() == '{') {
        size_t close = state.text.find('}', state.pos + 1);
        if (close == std::string_view::npos) return Error::BadPattern;
        name = state.text.substr(state.pos + 1, close - state.pos - 1);
        state.pos = close + 1;
    } else {
        if (!isAsciiAlpha(state.peek())) return Error::BadPattern;
        name = state.text.substr(state.pos, 1);
        ++state.pos;
    }
    std::optional<std::span<const CodePointRange>> members = lookupUnicodeProperty(name);
    if (!members) return Error::BadPattern;
    if (negate) {
        addNegatedRanges(state, ranges, RangeBuilder(members->begin(), members->end()));
    } else {
        ranges.insert(ranges.end(), members->begin(), members->end());
    }
    return Error::None;
}

}  // namespace prask
