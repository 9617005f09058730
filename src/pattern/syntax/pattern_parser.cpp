// The grammar: alternation, sequences, atoms, groups with inline flags, comments, anchors, word assertions and
// postfix operators, with counted repetition expanded here (the repeated node is shared, never copied).
#include "pattern/syntax/pattern_parser.h"

#include "common/bytes.h"
#include "common/utf8.h"
#include "pattern/syntax/parse_state.h"
#include "pattern/syntax/syntax_passes.h"

namespace prask {
namespace {

// Children are linked, not copied, so one node may hang under several parents. The counted
// repetition relies on this.
SyntaxNode* makePair(ParseState& state, SyntaxKind kind, SyntaxNode* left, SyntaxNode* right) {
    SyntaxNode* node = state.arena.make(kind);
    node->left = left;
    node->right = right;
    return node;
}

SyntaxNode* makeRepeat(ParseState& state, SyntaxKind kind, SyntaxNode* child, bool lazy) {
    SyntaxNode* node = state.arena.make(kind);
    node->left = child;
    node->lazy = lazy;
    return node;
}

SyntaxNode* makeWordLook(ParseState& state, uint8_t mask) {
    SyntaxNode* node = state.arena.make(SyntaxKind::WordLook);
    node->word_mask = mask;
    return node;
}

// The kind given here is provisional: finishClass sets it again from the highest member.
SyntaxNode* makeClass(ParseState& state, RangeBuilder ranges) {
    SyntaxNode* node = state.arena.make(SyntaxKind::ByteClass);
    finishClass(state.arena, std::move(ranges), *node);
    return node;
}

SyntaxNode* makeByteClass(ParseState& state, const ByteSet& set) {
    SyntaxNode* node = state.arena.make(SyntaxKind::ByteClass);
    node->bytes = set;
    return node;
}

// White space and '#' comments in extended mode, "(?#...)" comments in every mode.
Error skipTrivia(ParseState& state) {
    while (!state.atEnd()) {
        uint8_t c = state.peek();
        if (state.extended && ((c >= 0x09 && c <= 0x0D) || c == ' ')) {
            ++state.pos;
        } else if (state.extended && c == '#') {
            size_t newline = state.text.find('\n', state.pos);
            // Stops at the newline, not after it; the next turn of the loop skips the newline as
            // white space.
            state.pos = newline == std::string_view::npos ? state.text.size() : newline;
        } else if (state.text.substr(state.pos, 3) == "(?#") {
            // The first ')' ends the comment, so comments do not nest.
            size_t close = state.text.find(')', state.pos + 3);
            if (close == std::string_view::npos) return Error::BadPattern;
            state.pos = close + 1;
        } else {
            break;
        }
    }
    return Error::None;
}

Result<SyntaxNode*> parseAlternation(ParseState& state);

// Digits of a count; the value stops growing once it passes the cap, so no count overflows.
uint32_t readCount(ParseState& state) {
    uint32_t value = 0;
    while (!state.atEnd() && isAsciiDigit(state.peek())) {
        // Digits past the cap are still consumed, so the position ends up at the ',' or '}' that
        // the caller expects.
        if (value <= kMaxRepeatCount) value = value * 10 + (state.peek() - '0');
        ++state.pos;
    }
    return value;
}

// At '{' after an atom: reads "{m}", "{m,}" or "{m,n}" with an optional lazy '?', and expands it.
Result<SyntaxNode*> parseCountedRepeat(ParseState& state, SyntaxNode* atom) {
    ++state.pos;
    // A count must begin with a digit, so "{,3}" is an error and is not taken as literal text.
    if (state.atEnd() || !isAsciiDigit(state.peek())) return fail(Error::BadPattern);
    uint32_t min = readCount(state);
    uint32_t max = min;
    bool bounded = true;
    if (state.peek() == ',' && !state.atEnd()) {
        ++state.pos;
        if (state.peek() == '}' && !state.atEnd()) {
            bounded = false;
        } else if (!state.atEnd() && isAsciiDigit(state.peek())) {
            max = readCount(state);
        } else {
            return fail(Error::BadPattern);
        }
    }
    if (state.atEnd() || state.peek() != '}') return fail(Error::BadPattern);
    ++state.pos;
    bool lazy = !state.atEnd() && state.peek() == '?';
    if (lazy) ++state.pos;
    // Checked before any node is built, so the loops below run at most kMaxRepeatCount times.
    if (min > kMaxRepeatCount || (bounded && (max > kMaxRepeatCount || max < min))) return fail(Error::BadPattern);

    SyntaxNode* copies = nullptr;
    // The required part is a chain of Concat nodes that all point to the same atom: a{3} is
    // Concat(Concat(a, a), a). A pass that changes the atom in place therefore changes every
    // repetition.
    for (uint32_t i = 0; i < min; ++i) copies = copies ? makePair(state, SyntaxKind::Concat, copies, atom) : atom;
    SyntaxNode* tail = nullptr;
    if (!bounded) {
        tail = makeRepeat(state, SyntaxKind::Star, atom, lazy);
    } else if (max > min) {
        // The optional part is built from the inside out, so that a further repetition is possible
        // only after the one before it. For a{1,3} the tail is Optional(Concat(a, Optional(a))),
        // and the one required copy goes in front.
        tail = makeRepeat(state, SyntaxKind::Optional, atom, lazy);
        for (uint32_t i = 1; i < max - min; ++i) {
            tail = makeRepeat(state, SyntaxKind::Optional, makePair(state, SyntaxKind::Concat, atom, tail), lazy);
        }
    }
    // Without a tail the count is exact. For "{0}" or "{0,0}" there are no copies either, and the
    // result is an Empty node.
    if (!tail) return copies ? copies : state.arena.make(SyntaxKind::Empty);
    return copies ? makePair(state, SyntaxKind::Concat, copies, tail) : tail;
}

// Operators stack up from left to right, each wrapping the result so far, so "a{2}{3}" asks for
// six.
Result<SyntaxNode*> applyPostfix(ParseState& state, SyntaxNode* atom) {
    for (;;) {
        if (Error error = skipTrivia(state); error != Error::None) return fail(error);
        if (state.atEnd()) return atom;
        uint8_t c = state.peek();
        if (c == '*' || c == '+' || c == '?') {
            ++state.pos;
            // The '?' must follow at once to make the operator lazy. In extended mode the '?' in
            // "a* ?" comes after white space and becomes an Optional around the Star.
            bool lazy = !state.atEnd() && state.peek() == '?';
            if (lazy) ++state.pos;
            SyntaxKind kind = c == '*' ? SyntaxKind::Star : c == '+' ? SyntaxKind::Plus : SyntaxKind::Optional;
            atom = makeRepeat(state, kind, atom, lazy);
        } else if (c == '{') {
            auto repeated = parseCountedRepeat(state, atom);
            if (!repeated) return repeated;
            atom = *repeated;
        } else {
            return atom;
        }
    }
}

// After "\b": a plain boundary, or one of the named forms "\b{start}", "\b{end}", "\b{start-half}",
// "\b{end-half}". "\b{2}" is a boundary followed by a count.
Result<SyntaxNode*> parseWordBoundary(ParseState& state) {
    if (state.atEnd() || state.peek() != '{') return makeWordLook(state, kWordBoundary);
    size_t end = state.pos + 1;
    while (end < state.text.size() && (isAsciiAlpha(state.text[end]) || state.text[end] == '-')) ++end;
    // No letter or '-' follows the brace, so the '{' stays unread and applyPostfix takes it as a
    // count.
    if (end == state.pos + 1) return makeWordLook(state, kWordBoundary);
    // Once a letter or '-' follows the brace it must be a complete name; "\b{start" without '}' is
    // an error.
    if (end >= state.text.size() || state.text[end] != '}') return fail(Error::BadPattern);
    std::string_view name = state.text.substr(state.pos + 1, end - state.pos - 1);
    state.pos = end + 1;
    if (name == "start") return makeWordLook(state, kWordStart);
    if (name == "end") return makeWordLook(state, kWordEnd);
    if (name == "start-half") return makeWordLook(state, kWordStartHalf);
    if (name == "end-half") return makeWordLook(state, kWordEndHalf);
    return fail(Error::BadPattern);
}

// After '\' outside a bracket class.
Result<SyntaxNode*> parseEscape(ParseState& state) {
    // The character is only peeked at, and each case steps over it itself. This matters for the
    // last step, where parseByteEscape expects to read it.
    if (state.atEnd()) return fail(Error::BadPattern);
    uint8_t c = state.peek();
    switch (c) {
        case '<': ++state.pos; return makeWordLook(state, kWordStart);
        case '>': ++state.pos; return makeWordLook(state, kWordEnd);
        case 'B': ++state.pos; return makeWordLook(state, kNotWordBoundary);
        // Outside multi-line mode '\A' gives the same node kind as '^', and '\z' the same as '$'.
        case 'A': ++state.pos; return state.arena.make(state.multi_line ? SyntaxKind::TextStart : SyntaxKind::LineStart);
        case 'Z':
        case 'z': ++state.pos; return state.arena.make(state.multi_line ? SyntaxKind::TextEnd : SyntaxKind::LineEnd);
        case 'b': ++state.pos; return parseWordBoundary(state);
        default: break;
    }
    // In byte mode these letters go on to parseByteEscape, which reads '\d' and its kind as byte
    // sets and rejects '\p'.
    if (state.unicode) {
        switch (c) {
            case 'd':
            case 's':
            case 'w':
            case 'D':
            case 'S':
            case 'W': {
                ++state.pos;
                RangeBuilder ranges;
                addPerlClassUnicode(state, ranges, c);
                return makeClass(state, std::move(ranges));
            }
            case 'p':
            case 'P': {
                ++state.pos;
                RangeBuilder ranges;
                if (Error error = addPropertyEscape(state, ranges, c == 'P'); error != Error::None) return fail(error);
                return makeClass(state, std::move(ranges));
            }
            default: break;
        }
    }
    if (c == 'N' || c == 'U' || c == 'u' || c == 'x' || isAsciiDigit(c)) {
        ++state.pos;
        // Octal is restricted here: '\0' and three-digit forms such as '\101' work, but '\1' is an
        // error, unlike inside a bracket class.
        auto value = parseCodePointEscape(state, c, false);
        if (!value) return fail(value.error());
        // In Unicode mode each value counts as a code point, so '\xFF' is U+00FF; byte mode keeps
        // it as the single byte 0xFF.
        if (state.unicode) return makeClass(state, {{value->value, value->value}});
        return buildCodePointLiteral(state, value->value, value->is_code_point);
    }
    auto set = parseByteEscape(state, false);
    if (!set) return fail(set.error());
    return makeByteClass(state, *set);
}

SyntaxNode* parseDot(ParseState& state) {
    // The newline is a member only when both flags are set; dot_all alone does not add it.
    bool newline = state.dot_all && state.multi_line;
    if (state.unicode) {
        RangeBuilder ranges{{0, kMaxCodePoint}};
        // Splits the full range in two: 0 to 9 and 0x0B to U+10FFFF.
        if (!newline) removeCodePoint(ranges, '\n');
        return makeClass(state, std::move(ranges));
    }
    ByteSet all;
    for (uint64_t& word : all.words) word = ~uint64_t{0};
    if (!newline) all.erase('\n');
    return makeByteClass(state, all);
}

// Takes a whole UTF-8 character as one atom, so in byte mode a postfix operator after U+00E9
// repeats the Concat of both bytes, not just the last byte. A byte that does not decode becomes a
// class with that one byte, in both modes.
SyntaxNode* parseLiteral(ParseState& state) {
    uint8_t c = state.peek();
    if (c >= 0x80) {
        if (std::optional<DecodedChar> decoded = decodeCharAt(state.text, state.pos)) {
            state.pos += decoded->length;
            if (state.unicode) return makeClass(state, {{decoded->code_point, decoded->code_point}});
            // Unwrapped without a check, which relies on decodeCharAt giving no surrogate and
            // nothing above U+10FFFF, the values that buildCodePointLiteral refuses.
            return *buildCodePointLiteral(state, decoded->code_point, true);
        }
    }
    ++state.pos;
    ByteSet set;
    set.insert(c);
    return makeByteClass(state, set);
}

// The body of a group up to its ')', which is consumed.
Result<SyntaxNode*> parseGroupBody(ParseState& state) {
    // parseAlternation stops in front of a ')' or at the end of the text, so the check below is
    // what tells a closed group from an open one.
    auto body = parseAlternation(state);
    if (!body) return body;
    if (state.atEnd() || state.peek() != ')') return fail(Error::BadPattern);
    ++state.pos;
    return body;
}

Result<SyntaxNode*> parseCapture(ParseState& state) {
    // The number is taken before the body is parsed, so groups count by their opening parenthesis:
    // in "((a)b)" the outer group is 1 and the inner one 2.
    uint32_t index = ++state.capture_count;
    auto body = parseGroupBody(state);
    if (!body) return body;
    SyntaxNode* node = state.arena.make(SyntaxKind::Capture);
    node->left = *body;
    node->group = index;
    return node;
}

// A group name: the bytes up to the next '>', which is consumed. Any bytes, possibly none. Names are read and
// dropped: nothing refers to a group by name.
Error skipGroupName(ParseState& state) {
    size_t close = state.text.find('>', state.pos);
    if (close == std::string_view::npos) return Error::BadPattern;
    state.pos = close + 1;
    return Error::None;
}

// After "(?" at one of '-', 'i', 's', 'u', 'x': flags, ':', the body and ')'. The flags hold inside the body.
Result<SyntaxNode*> parseFlagGroup(ParseState& state) {
    // Saved so that the flags end with the group. They are put back only on success, because an
    // error abandons the whole parse.
    const bool saved_case = state.case_insensitive, saved_dot = state.dot_all, saved_unicode = state.unicode,
               saved_extended = state.extended;
    bool negated = false;
    for (;;) {
        if (state.atEnd()) return fail(Error::BadPattern);
        uint8_t c = state.peek();
        ++state.pos;
        if (c == ':') break;
        switch (c) {
            case '-':
                // A '-' turns off the flags after it, so "s-u" sets dot_all and clears unicode. A
                // second '-' is an error.
                if (negated) return fail(Error::BadPattern);
                negated = true;
                break;
            case 'i':
                // 'i' can only be switched on. Folding runs over a finished tree, so a fold around
                // this group would reach its body in any case.
                if (negated) return fail(Error::BadPattern);
                state.case_insensitive = true;
                break;
            case 's': state.dot_all = !negated; break;
            case 'u': state.unicode = !negated; break;
            case 'x': state.extended = !negated; break;
            default: return fail(Error::BadPattern);  // also ')': flags without a scope
        }
    }
    auto body = parseGroupBody(state);
    if (!body) return body;
    // Folds only where this group switched 'i' on; otherwise the enclosing flag group or
    // parsePattern folds the body as part of its own tree. It has to run before the flags are
    // restored, because it needs the unicode flag of the body.
    if (!saved_case && state.case_insensitive) foldCaseTree(state.arena, *body, state.unicode);
    state.case_insensitive = saved_case;
    state.dot_all = saved_dot;
    state.unicode = saved_unicode;
    state.extended = saved_extended;
    return body;
}

// After '('.
Result<SyntaxNode*> parseGroup(ParseState& state) {
    if (state.atEnd() || state.peek() != '?') return parseCapture(state);
    ++state.pos;
    if (state.atEnd()) return fail(Error::BadPattern);
    uint8_t c = state.peek();
    switch (c) {
        // A group that does not capture leaves no node of its own: its body is returned directly,
        // and the nesting of the tree keeps the grouping.
        case ':': ++state.pos; return parseGroupBody(state);
        case '<':
            ++state.pos;
            if (state.peek() == '=' || state.peek() == '!') return fail(Error::BadPattern);  // no look-behind
            if (Error error = skipGroupName(state); error != Error::None) return fail(error);
            return parseCapture(state);
        case 'P':
            ++state.pos;
            if (state.atEnd() || state.peek() != '<') return fail(Error::BadPattern);
            ++state.pos;
            if (Error error = skipGroupName(state); error != Error::None) return fail(error);
            return parseCapture(state);
        case '-':
        case 'i':
        case 's':
        case 'u':
        // The position stays at the first flag, since parseFlagGroup reads all of them in one
        // loop.
        case 'x': return parseFlagGroup(state);
        default: return fail(Error::BadPattern);  // look-ahead, atomic groups and the rest
    }
}

// Expects at least one byte to be left. The caller has already skipped comments and stopped at ')'
// and '|', so "(?#" does not get here as a group.
Result<SyntaxNode*> parseAtom(ParseState& state) {
    uint8_t c = state.peek();
    switch (c) {
        case '^': ++state.pos; return state.arena.make(SyntaxKind::LineStart);
        case '$': ++state.pos; return state.arena.make(SyntaxKind::LineEnd);
        case '.': ++state.pos; return parseDot(state);
        case '[': {
            ++state.pos;
            // The unicode flag is looked up at each class, so a group such as "(?u:...)" changes
            // how the classes in its body are read.
            if (!state.unicode) {
                auto set = parseByteBracket(state);
                if (!set) return fail(set.error());
                return makeByteClass(state, *set);
            }
            auto ranges = parseUnicodeBracket(state);
            if (!ranges) return fail(ranges.error());
            return makeClass(state, std::move(*ranges));
        }
        case '(': {
            ++state.pos;
            // Shares its counter with the bracket classes, so mixed nesting meets one cap, which
            // bounds the recursion. An error ends the parse, so the count need not be restored
            // then.
            if (++state.depth > kMaxGroupDepth) return fail(Error::BadPattern);
            auto group = parseGroup(state);
            --state.depth;
            return group;
        }
        case '\\': ++state.pos; return parseEscape(state);
        case ')':
        case '*':
        case '+':
        case '?':
        // An operator with nothing before it to repeat is an error, whereas a lone ']' or '}' is
        // read as a literal.
        case '{':
        case '|': return fail(Error::BadPattern);
        default: return parseLiteral(state);
    }
}

// Joins atoms to the left, so "abc" is (ab)c, and leaves the ')' or '|' that ends it unread for
// the caller.
Result<SyntaxNode*> parseSequence(ParseState& state) {
    SyntaxNode* sequence = nullptr;
    for (;;) {
        if (Error error = skipTrivia(state); error != Error::None) return fail(error);
        if (state.atEnd() || state.peek() == ')' || state.peek() == '|') {
            // An empty sequence is valid and gives an Empty node, which makes "a|", "()" and an
            // empty pattern parse.
            return sequence ? sequence : state.arena.make(SyntaxKind::Empty);
        }
        auto atom = parseAtom(state);
        if (!atom) return atom;
        atom = applyPostfix(state, *atom);
        if (!atom) return atom;
        sequence = sequence ? makePair(state, SyntaxKind::Concat, sequence, *atom) : *atom;
    }
}

// Alternatives nest to the left: a|b|c is (a|b)|c.
Result<SyntaxNode*> parseAlternation(ParseState& state) {
    // An error in the first sequence skips the loop and is returned as it is; one in a later
    // sequence returns at once.
    auto tree = parseSequence(state);
    while (tree && !state.atEnd() && state.peek() == '|') {
        ++state.pos;
        auto next = parseSequence(state);
        if (!next) return next;
        tree = makePair(state, SyntaxKind::Alternate, *tree, *next);
    }
    return tree;
}

}  // namespace

// Parses the whole text first and then runs the passes over the finished tree: folding, then
// stripping, then the word assertions. The multi_line and multi_line_soft options have the same
// effect on parsing.
Result<SyntaxTree> parsePattern(std::string_view text, const ParseOptions& options) {
    SyntaxTree tree;
    ParseState state{.text = text,
                     .arena = tree.arena,
                     .dot_all = options.dot_all,
                     .multi_line = options.multi_line || options.multi_line_soft,
                     .case_insensitive = options.case_insensitive,
                     .unicode = options.unicode,
                     .extended = options.extended};
    auto root = parseAlternation(state);
    if (!root) return fail(root.error());
    if (!state.atEnd()) return fail(Error::BadPattern);  // a ')' without its '('
    // Runs once over the whole tree. When the option is off, the flag groups with 'i' have already
    // folded their own bodies.
    if (options.case_insensitive) foldCaseTree(tree.arena, *root, options.unicode);
    if (options.strip_cr) stripCrFromClasses(tree.arena, *root);
    tree.root = *root;
    if (options.whole_word) {
        // Wraps the complete tree, so for "a|b" the assertions enclose both alternatives and not
        // just the outer ends of the text.
        SyntaxNode* tail = makePair(state, SyntaxKind::Concat, tree.root, makeWordLook(state, kWordEndHalf));
        tree.root = makePair(state, SyntaxKind::Concat, makeWordLook(state, kWordStartHalf), tail);
    }
    return tree;
}

}  // namespace prask
