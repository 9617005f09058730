#include "impact/lexer.h"

#include "common/bytes.h"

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
            if (lexer.escape) {
                lexer.escape = false;
            } else if (b == '\\') {
                lexer.escape = true;
            } else if (b == quoteOf(lexer.state)) {
                lexer.state = LexerState::Code;
            }
            return SpanClass::String;
        case LexerState::LineComment:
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

void classifySpans(std::string_view body, std::span<SpanClass> classes) {
    Lexer lexer;
    for (uint64_t i = 0; i < body.size(); ++i) {
        uint64_t first = i;
        SpanClass span = stepLexer(body, i, lexer);
        for (uint64_t j = first; j <= i; ++j) classes[j] = span;
    }
}

}  // namespace prask
