/*
 * Classes every byte of a text as code, comment or string. classifySpans drives the work:
 * plainRunEnd finds how far the current state alone decides the class, that stretch is filled at
 * once, and stepLexer then takes the byte or pair that may change the state. The Lexer passed
 * between them carries the state and a pending backslash, so a text must be read in order. A byte
 * on which stepLexer acts must also be a stop in plainRunEnd, or runs would skip it.
 */
#include "impact/lexer.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "common/bytes.h"
#include "pattern/forms/byte_classes.h"
#include "search/skip_set.h"
#include "search/substring.h"

namespace prask {

namespace {

bool nextByteIs(std::string_view text, uint64_t position, char c) {
    return position + 1 < text.size() && text[position + 1] == c;
}

constexpr uint8_t quoteOf(LexerState state) {
    switch (state) {
        case LexerState::SingleQuoted: return '\'';
        case LexerState::DoubleQuoted: return '"';
        default: return '`';
    }
}

ByteSetPlan planOf(std::initializer_list<uint8_t> bytes) {
    ByteSet set;
    for (uint8_t b : bytes) set.insert(b);
    return makeByteSetPlan(set);
}

uint64_t nextStop(std::string_view text, uint64_t position, const ByteSetPlan& stops) {
    return skipToByteSet(stops, text, position).value_or(text.size());
}

// The class of a plain run's bytes in a state.
constexpr SpanClass runClass(LexerState state) {
    // These classes must match what stepLexer returns for a byte that leaves the state unchanged,
    // since either may class it.
    switch (state) {
        case LexerState::Code: return SpanClass::Code;
        case LexerState::LineComment:
        case LexerState::BlockComment: return SpanClass::Comment;
        default: return SpanClass::String;
    }
}

}  // namespace

SpanClass stepLexer(std::string_view text, uint64_t& position, Lexer& lexer) {
    uint8_t b = byteAt(text, position);
    switch (lexer.state) {
        case LexerState::Code:
            switch (b) {
                case '"': lexer.state = LexerState::DoubleQuoted; return SpanClass::String;
                case '\'': lexer.state = LexerState::SingleQuoted; return SpanClass::String;
                case '`': lexer.state = LexerState::Backtick; return SpanClass::String;
                case '#': lexer.state = LexerState::LineComment; return SpanClass::Comment;
                case '/':
                    if (nextByteIs(text, position, '/')) {
                        lexer.state = LexerState::LineComment;
                    } else if (nextByteIs(text, position, '*')) {
                        lexer.state = LexerState::BlockComment;
                    } else {
                        return SpanClass::Code;
                    }
                    ++position;
                    return SpanClass::Comment;
                default: return SpanClass::Code;
            }
        case LexerState::SingleQuoted:
        case LexerState::DoubleQuoted:
        case LexerState::Backtick:
            // The byte after a backslash only clears the flag, so in `\\"` the second backslash is
            // spent and the quote closes the string.
            if (lexer.escape) {
                lexer.escape = false;
            } else if (b == '\\') {
                lexer.escape = true;
            } else if (b == quoteOf(lexer.state)) {
                lexer.state = LexerState::Code;
            }
            return SpanClass::String;
        case LexerState::LineComment:
            // The line feed is classed as code, not as part of the comment it ends.
            if (b == '\n') {
                lexer.state = LexerState::Code;
                return SpanClass::Code;
            }
            return SpanClass::Comment;
        case LexerState::BlockComment:
            if (b == '*' && nextByteIs(text, position, '/')) {
                lexer.state = LexerState::Code;
                ++position;
            }
            return SpanClass::Comment;
    }
    return SpanClass::Code;
}

uint64_t plainRunEnd(std::string_view text, uint64_t position, const Lexer& lexer) {
    // The bytes that code acts on: quotes, '#' and '/'; and those that a
    // quoted run acts on. Searched many bytes at a time; built at first use.
    static const ByteSetPlan kCodeStops = planOf({'"', '\'', '`', '#', '/'});
    static const ByteSetPlan kSingleQuotedStops = planOf({'\'', '\\'});
    static const ByteSetPlan kDoubleQuotedStops = planOf({'"', '\\'});
    static const ByteSetPlan kBacktickStops = planOf({'`', '\\'});
    switch (lexer.state) {
        case LexerState::Code: return nextStop(text, position, kCodeStops);
        // A pending escape gives an empty run, so that stepLexer spends it on this very byte; in
        // `\n'` a skip past the `n` would let the flag swallow the closing quote.
        case LexerState::SingleQuoted: return lexer.escape ? position : nextStop(text, position, kSingleQuotedStops);
        case LexerState::DoubleQuoted: return lexer.escape ? position : nextStop(text, position, kDoubleQuotedStops);
        case LexerState::Backtick: return lexer.escape ? position : nextStop(text, position, kBacktickStops);
        case LexerState::LineComment: return findByte(text, position, '\n').value_or(text.size());
        // A '*' with no '/' behind it ends the run too; stepLexer classes it as comment and the
        // state stays.
        case LexerState::BlockComment: return findByte(text, position, '*').value_or(text.size());
    }
    return position;
}

// Runs of bytes the state alone classes are filled whole; only the bytes
// that may change the state are stepped over one by one.
void classifySpans(std::string_view body, std::span<SpanClass> classes) {
    Lexer lexer;
    for (uint64_t i = 0; i < body.size(); ++i) {
        const uint64_t run_end = plainRunEnd(body, i, lexer);
        if (run_end != i) {
            std::fill(classes.begin() + static_cast<ptrdiff_t>(i), classes.begin() + static_cast<ptrdiff_t>(run_end),
                      runClass(lexer.state));
            i = run_end;
            // Without this stop stepLexer would read past the text's end.
            if (i == body.size()) break;
        }
        const uint64_t first = i;
        const SpanClass span = stepLexer(body, i, lexer);
        // A step may take two bytes: in `a//b` the first run covers 0, the step 1 and 2, and the
        // next run 3.
        for (uint64_t j = first; j <= i; ++j) classes[j] = span;
    }
}

}  // namespace prask
