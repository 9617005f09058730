// Bracket classes: items, ranges, POSIX items, nested classes and the set operators '&&', '--' and '~~', which
// apply left to right. Byte mode builds a 256-bit set, Unicode mode a list of code point ranges.
#include "common/bytes.h"
#include "common/utf8.h"
#include "pattern/syntax/parse_state.h"

namespace prask {
namespace {

// The operator written to the left of the operand being filled. Union has no spelling in a
// pattern: as the starting value it takes the first operand over into an empty set, and the byte
// parser also uses it to merge items into an operand.
enum class SetOperator : uint8_t { Union, Intersection, Difference, SymmetricDifference };

// Both characters must be the same, so a lone '&' or '-' is read as an ordinary item. The position
// stays where it is; the bracket loops step over the two characters themselves.
std::optional<SetOperator> operatorAt(const ParseState& state) {
    if (state.remaining() < 2 || state.peek() != state.peek(1)) return std::nullopt;
    switch (state.peek()) {
        case '&': return SetOperator::Intersection;
        case '-': return SetOperator::Difference;
        case '~': return SetOperator::SymmetricDifference;
        default: return std::nullopt;
    }
}

struct PosixItem {
    ByteSet set;
    bool negated;
};

// At '[': a POSIX item "[:name:]" or "[:^name:]"; none (position unchanged) when no ':' closes it with ']'.
Result<std::optional<PosixItem>> parsePosixBracket(ParseState& state) {
    if (state.peek(1) != ':' || state.remaining() < 2) return std::optional<PosixItem>{};
    size_t start = state.pos + 2;
    bool negated = start < state.text.size() && state.text[start] == '^';
    if (negated) ++start;
    // The first ':' after the name must be the one before ']'. In "[[:a]" there is none, so the
    // caller reads a nested class with the members ':' and 'a'.
    size_t colon = state.text.find(':', start);
    if (colon == std::string_view::npos || colon + 1 >= state.text.size() || state.text[colon + 1] != ']') {
        return std::optional<PosixItem>{};
    }
    PosixItem item{{}, negated};
    // The closing ":]" has been seen by now, so an unknown name fails the pattern instead of
    // falling back to a nested class.
    if (!lookupPosixClass(item.set, state.text.substr(start, colon - start))) return fail(Error::BadPattern);
    state.pos = colon + 2;
    return std::optional<PosixItem>{item};
}

// The finishing of a negated byte class: both cases of letters under 'i', all bits inverted, and the newline
// left out outside multi-line mode.
ByteSet negateByteSet(const ParseState& state, ByteSet set) {
    // The cases have to be joined before the inversion: inverting only 'a' for "[^a]" would leave
    // 'A' as a member.
    if (state.case_insensitive) {
        for (uint8_t c = 'a'; c <= 'z'; ++c) {
            uint8_t upper = c - 32;
            if (set.contains(c) || set.contains(upper)) {
                set.insert(c);
                set.insert(upper);
            }
        }
    }
    for (uint64_t& word : set.words) word = ~word;
    // This has to follow the inversion, which would otherwise put the newline back in.
    if (!state.multi_line) set.erase('\n');
    return set;
}

// Works on the 256 bits as four 64-bit words. The operand is left unchanged, so the caller empties
// it before the next one.
void combine(ByteSet& current, const ByteSet& operand, SetOperator op) {
    for (size_t i = 0; i < 4; ++i) {
        switch (op) {
            case SetOperator::Union: current.words[i] |= operand.words[i]; break;
            case SetOperator::Intersection: current.words[i] &= operand.words[i]; break;
            case SetOperator::Difference: current.words[i] &= ~operand.words[i]; break;
            case SetOperator::SymmetricDifference: current.words[i] ^= operand.words[i]; break;
        }
    }
}

// Unlike the byte form, this one uses the operand up: it may be complemented or moved from, and it
// is empty on return, ready for the next operand.
void combine(RangeBuilder& current, RangeBuilder& operand, SetOperator op) {
    switch (op) {
        // The appended ranges may overlap or be out of order; the later operations sort and merge
        // the list when they need to.
        case SetOperator::Union: current.insert(current.end(), operand.begin(), operand.end()); break;
        case SetOperator::Intersection: intersectRanges(current, std::move(operand)); break;
        case SetOperator::Difference:
            // Taking the operand away is the same as keeping what lies outside it.
            complementRanges(operand);
            intersectRanges(current, std::move(operand));
            break;
        case SetOperator::SymmetricDifference: {
            // Both sides are copied first because the steps below overwrite them. With a-f and
            // d-h, only_operand becomes g-h and current becomes a-c, and the two are then joined.
            RangeBuilder only_operand = operand;
            RangeBuilder not_current = current;
            complementRanges(not_current);
            intersectRanges(only_operand, std::move(not_current));
            complementRanges(operand);
            intersectRanges(current, std::move(operand));
            current.insert(current.end(), only_operand.begin(), only_operand.end());
            break;
        }
    }
    operand.clear();
}

// Nested classes recurse; they count towards the nesting cap like groups.
struct DepthGuard {
    ParseState& state;
    // The count goes up before the check and comes down in the destructor, so each return of a
    // bracket parser, failing ones included, leaves the depth as it was. An entry that is too deep
    // is undone in the same way.
    explicit DepthGuard(ParseState& s) : state(s) { ++state.depth; }
    ~DepthGuard() { --state.depth; }
    bool tooDeep() const { return state.depth > kMaxGroupDepth; }
};

// A single byte b may start a range "b-e" when '-' follows and the byte after it is not ']'.
bool rangeFollows(const ParseState& state) {
    // In "[a-]" the '-' is a plain member. The length test is needed because peek gives 0 past the
    // end, which would pass as "not a ']'".
    return state.remaining() >= 2 && state.peek() == '-' && state.peek(1) != ']';
}

// A class escape such as '\d' cannot start a range; it may stand before '-]' or before an operator ("[\w--\d]").
bool rangeFollowsClass(const ParseState& state) { return rangeFollows(state) && !operatorAt(state); }

// One byte-mode atom: a byte, or an escape's set (a single byte when it has exactly one member).
Result<ByteSet> parseByteAtom(ParseState& state) {
    if (state.peek() == '\\') {
        ++state.pos;
        return parseByteEscape(state, true);
    }
    ByteSet set;
    // Byte mode takes the pattern one byte at a time, so a UTF-8 character such as U+00E9 adds its
    // bytes 0xC3 and 0xA9 as two separate members.
    set.insert(state.peek());
    ++state.pos;
    return set;
}

// Gives the lowest member, which is the only one because the callers test count() == 1 first.
uint8_t onlyMember(const ByteSet& set) {
    for (unsigned b = 0; b < 256; ++b) {
        if (set.contains(static_cast<uint8_t>(b))) return static_cast<uint8_t>(b);
    }
    return 0;
}

// When is_set is true, value is just a filler 0 and must not be used as a member.
struct ClassAtom {
    uint32_t value = 0;
    bool is_set = false;  // a class escape whose members went straight into the operand
};

Result<ClassAtom> parseUnicodeClassAtom(ParseState& state, RangeBuilder& operand) {
    uint8_t c = state.peek();
    if (c != '\\') {
        if (c >= 0x80) {
            // A byte from 0x80 up that does not decode falls through and counts as the code point
            // of the same number, so 0xFF gives U+00FF.
            if (std::optional<DecodedChar> decoded = decodeCharAt(state.text, state.pos)) {
                state.pos += decoded->length;
                return ClassAtom{decoded->code_point, false};
            }
        }
        ++state.pos;
        return ClassAtom{c, false};
    }
    ++state.pos;
    if (state.atEnd()) return fail(Error::BadPattern);
    c = state.peek();
    ++state.pos;
    // The is_code_point mark is dropped here: in a Unicode class '\xFF' means U+00FF, while in a
    // byte class it means the byte 0xFF.
    if (c == 'N' || c == 'U' || c == 'u' || c == 'x' || isAsciiDigit(c)) {
        auto value = parseCodePointEscape(state, c, true);
        if (!value) return fail(value.error());
        return ClassAtom{value->value, false};
    }
    switch (c) {
        case 'd':
        case 's':
        case 'w':
        case 'D':
        case 'S':
        case 'W': addPerlClassUnicode(state, operand, c); return ClassAtom{0, true};
        case 'p':
        case 'P':
            if (Error error = addPropertyEscape(state, operand, c == 'P'); error != Error::None) return fail(error);
            return ClassAtom{0, true};
        case 'a': return ClassAtom{0x07, false};
        case 'f': return ClassAtom{0x0C, false};
        case 'n': return ClassAtom{0x0A, false};
        case 'r': return ClassAtom{0x0D, false};
        case 't': return ClassAtom{0x09, false};
        case 'v': return ClassAtom{0x0B, false};
        default: break;
    }
    // Letters without a meaning of their own are errors, and so is '\b' inside a class.
    // Punctuation such as '\]' or '\-' stands for itself.
    if (isAsciiAlpha(c) || c == '<' || c == '>') return fail(Error::BadPattern);
    if (c >= 0x80) {
        // The first byte was already stepped over, so decoding starts one byte back and only the
        // other length - 1 bytes are skipped.
        if (std::optional<DecodedChar> decoded = decodeCharAt(state.text, state.pos - 1)) {
            state.pos += decoded->length - 1;
            return ClassAtom{decoded->code_point, false};
        }
    }
    return ClassAtom{c, false};
}

}  // namespace

// Items gather in `operand`. An operator or the closing ']' first folds the operand into `current`
// with the pending operator, and only then does the new operator become pending. In
// "[a-z&&b-y--m]" current goes from a-z to b-y and ends as b-y without m.
Result<ByteSet> parseByteBracket(ParseState& state) {
    DepthGuard guard(state);
    if (guard.tooDeep()) return fail(Error::BadPattern);
    bool negated = !state.atEnd() && state.peek() == '^';
    if (negated) ++state.pos;
    ByteSet current, operand;
    SetOperator pending = SetOperator::Union;
    for (bool first = true;; first = false) {
        if (state.atEnd()) return fail(Error::BadPattern);
        uint8_t c = state.peek();
        // As the first item, also after '^', a ']' is a member: "[]a]" holds ']' and 'a'. After
        // any item or operator it closes the class.
        if (c == ']' && !first) {
            ++state.pos;
            combine(current, operand, pending);
            // The '^' covers the whole class after its last operator, so "[^a-z&&b]" is everything
            // but 'b', subject to the newline rule.
            return negated ? negateByteSet(state, current) : current;
        }
        if (std::optional<SetOperator> op = operatorAt(state)) {
            state.pos += 2;
            combine(current, operand, pending);
            operand = {};
            pending = *op;
            continue;
        }
        if (c == '[') {
            auto posix = parsePosixBracket(state);
            if (!posix) return fail(posix.error());
            if (*posix) {
                // A negated POSIX item follows the rules of a negated class on its own, before it
                // joins the operand.
                combine(operand, (*posix)->negated ? negateByteSet(state, (*posix)->set) : (*posix)->set,
                        SetOperator::Union);
                continue;
            }
            ++state.pos;
            auto nested = parseByteBracket(state);
            if (!nested) return fail(nested.error());
            combine(operand, *nested, SetOperator::Union);
            continue;
        }
        auto atom = parseByteAtom(state);
        if (!atom) return fail(atom.error());
        // Only an escape can give a set that is not a single byte. Followed by a range '-', as in
        // "[\d-z]", it is an error.
        if (atom->count() != 1) {
            if (rangeFollowsClass(state)) return fail(Error::BadPattern);
            combine(operand, *atom, SetOperator::Union);
            continue;
        }
        uint8_t lo = onlyMember(*atom);
        if (!rangeFollows(state)) {
            operand.insert(lo);
            continue;
        }
        ++state.pos;
        // The end is read as a plain atom, so a '[' here is the byte itself and opens no nested
        // class. rangeFollows has made sure that a byte is there.
        auto end = parseByteAtom(state);
        if (!end) return fail(end.error());
        // Rejects a class escape as the end, as in "[a-\d]", and a reversed range such as "[z-a]";
        // "[a-a]" is fine.
        if (end->count() != 1 || onlyMember(*end) < lo) return fail(Error::BadPattern);
        operand.insertRange(lo, onlyMember(*end));
    }
}

// Follows the same steps as parseByteBracket, but on range lists. The list it returns may be
// unsorted and overlapping, so its users must normalize it before they rely on order.
Result<RangeBuilder> parseUnicodeBracket(ParseState& state) {
    DepthGuard guard(state);
    if (guard.tooDeep()) return fail(Error::BadPattern);
    bool negated = !state.atEnd() && state.peek() == '^';
    if (negated) ++state.pos;
    RangeBuilder current, operand;
    SetOperator pending = SetOperator::Union;
    for (bool first = true;; first = false) {
        if (state.atEnd()) return fail(Error::BadPattern);
        uint8_t c = state.peek();
        if (c == ']' && !first) {
            ++state.pos;
            combine(current, operand, pending);
            if (!negated) return current;
            // Variants go in before the complement so that "[^k]" also leaves out 'K'; the newline
            // goes last because the complement would restore it.
            if (state.case_insensitive) addSimpleCaseFolds(current);
            complementRanges(current);
            if (!state.multi_line) removeCodePoint(current, '\n');
            return current;
        }
        if (std::optional<SetOperator> op = operatorAt(state)) {
            state.pos += 2;
            combine(current, operand, pending);
            pending = *op;
            continue;
        }
        if (c == '[') {
            auto posix = parsePosixBracket(state);
            if (!posix) return fail(posix.error());
            if (*posix) {
                RangeBuilder members;
                // The POSIX table stops at 0x7F, so the members are ASCII here too, but a negated
                // item reaches up to U+10FFFF.
                addByteSetRanges(members, (*posix)->set);
                if ((*posix)->negated) {
                    addNegatedRanges(state, operand, std::move(members));
                } else {
                    operand.insert(operand.end(), members.begin(), members.end());
                }
                continue;
            }
            ++state.pos;
            auto nested = parseUnicodeBracket(state);
            if (!nested) return fail(nested.error());
            operand.insert(operand.end(), nested->begin(), nested->end());
            continue;
        }
        auto atom = parseUnicodeClassAtom(state, operand);
        if (!atom) return fail(atom.error());
        if (atom->is_set) {
            if (rangeFollowsClass(state)) return fail(Error::BadPattern);
            continue;
        }
        if (!rangeFollows(state)) {
            operand.push_back({atom->value, atom->value});
            continue;
        }
        ++state.pos;
        // Takes the members of a class escape that stands where the range end should be, so they
        // do not land in the operand; such an end is rejected below.
        RangeBuilder end_set;
        auto end = parseUnicodeClassAtom(state, end_set);
        if (!end) return fail(end.error());
        if (end->is_set || end->value < atom->value) return fail(Error::BadPattern);
        operand.push_back({atom->value, end->value});
    }
}

}  // namespace prask
