#include "impact/lexer/lexer.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "common/bytes.h"
#include "impact/lexer/php_heredoc.h"
#include "impact/lexer/ruby_heredoc.h"
#include "impact/lexer/ruby_percent.h"
#include "impact/lexer/rust_literals.h"
#include "pattern/forms/byte_classes.h"
#include "search/skip_set.h"
#include "search/substring.h"

namespace prask {

namespace {

bool nextByteIs(std::string_view text, uint64_t position, char c) {
    return position + 1 < text.size() && text[position + 1] == c;
}

// The line feed at `position` ends a directive unless a backslash before it
// (a CR between allowed) continues the directive on the next line.
bool continuesLine(std::string_view text, uint64_t position) {
    if (position > 0 && text[position - 1] == '\r') --position;
    return position > 0 && text[position - 1] == '\\';
}

void endDirective(Lexer& lexer) {
    lexer.directive = false;
    lexer.include = false;
}

// Python: the quote at `position` and the two bytes after it are three of the same quote.
bool isTripleQuote(std::string_view text, uint64_t position) {
    return position + 2 < text.size() && text[position + 1] == text[position] && text[position + 2] == text[position];
}

// A line comment goes on past a '\' that ends its line where the language
// splices lines before it reads comments (C), or where '#' reads an attribute
// as a comment and the attribute's string goes on (Rust's `#[doc = "... \`).
bool continuesComment(LexerRule rule) { return rule == LexerRule::Directive || rule == LexerRule::Lifetimes; }

// Opens the string of `state` at the quote at `position`: under the Python
// rule three quotes open a triple-quoted string, taken as one unit, and
// three double quotes under Swift's and Kotlin's.
SpanClass openString(std::string_view text, uint64_t& position, Lexer& lexer, LexerState state) {
    lexer.state = state;
    const bool triples = lexer.rule == LexerRule::Python ||
                         ((lexer.rule == LexerRule::Hash || lexer.rule == LexerRule::Dollar) &&
                          state == LexerState::DoubleQuoted);
    lexer.triple = triples && isTripleQuote(text, position);
    if (lexer.triple) position += 2;
    return SpanClass::String;
}


// Words after which an operand starts, so that a '/' opens a literal
// (`return /x/`, Ruby's `break if /a/ =~ x`).
constexpr std::array<std::string_view, 14> kOperandWords = {"if",  "unless", "elsif", "when",   "while",
                                                            "until", "and",   "or",   "not",    "return",
                                                            "case",  "in",    "typeof", "yield"};

// JavaScript: the '/' at `position` opens a regular expression literal where
// no operand ends before it on its line: at the line's start, or after an
// operator, an opening bracket or a word such as `return` (`x = /'#/`,
// `f(/a/)`); after a name, a number or a closing bracket it divides.
bool opensRegex(std::string_view text, uint64_t position) {
    uint64_t at = position;
    while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
    if (at == 0 || text[at - 1] == '\n') return true;
    if (at < position && isWordByte(byteAt(text, at - 1))) {
        uint64_t start = at;
        while (start > 0 && isWordByte(byteAt(text, start - 1))) --start;
        const std::string_view word = text.substr(start, at - start);
        const bool member = start > 0 && text[start - 1] == '.';
        return !member && std::find(kOperandWords.begin(), kOperandWords.end(), word) != kOperandWords.end();
    }
    return std::string_view("(,=:[!&|?;{}+-*%>~^").find(text[at - 1]) != std::string_view::npos;
}

// Whether nothing but blanks follows `position` on its line.
bool endsLineAfter(std::string_view text, uint64_t position) {
    uint64_t at = position + 1;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
    return at == text.size() || text[at] == '\n';
}

// Rust: a '#' that opens an attribute or a raw string, taken whole as one
// unit, or a raw identifier's (`r#type`); none for a line comment's.
std::optional<SpanClass> stepRustHash(std::string_view text, uint64_t& position) {
    if (const std::optional<uint64_t> end = attributeEnd(text, position)) {
        position = *end;
        return SpanClass::Comment;
    }
    if (!followsRawPrefix(text, position)) return std::nullopt;
    if (const std::optional<uint64_t> end = rawStringEnd(text, position)) {
        position = *end;
        return SpanClass::String;
    }
    if (position + 1 < text.size() && (isAsciiAlpha(byteAt(text, position + 1)) || text[position + 1] == '_')) {
        return SpanClass::Code;
    }
    return std::nullopt;
}

// A '#' in code, under the lexer's rule.
SpanClass stepHash(std::string_view text, uint64_t& position, Lexer& lexer) {
    switch (lexer.rule) {
        case LexerRule::Lifetimes:
            if (std::optional<SpanClass> rust = stepRustHash(text, position)) return *rust;
            break;
        case LexerRule::Plain:
        case LexerRule::Python:
        case LexerRule::Php:
        case LexerRule::Go: break;
        case LexerRule::Shell:
            if (!opensShellComment(text, position)) return SpanClass::Code;
            break;
        case LexerRule::Ruby:
            if (nextByteIs(text, position, '{')) return SpanClass::Code;
            break;
        case LexerRule::Private:
        case LexerRule::Dollar:
            if (position == 0 && nextByteIs(text, position, '!')) break;
            return SpanClass::Code;
        case LexerRule::Hash: return SpanClass::Code;
        case LexerRule::Directive: {
            const std::optional<std::string_view> word = directiveWordAt(text, position);
            if (!word) return SpanClass::Code;
            if (*word == "error" || *word == "warning") break;
            lexer.directive = true;
            lexer.include = *word == "include" || *word == "include_next" || *word == "import";
            return SpanClass::Code;
        }
    }
    lexer.state = LexerState::LineComment;
    return SpanClass::Comment;
}

// A bracket in the code of a literal: counted, and the one that closes the
// code resumes the literal.
SpanClass stepFrameBrace(uint8_t b, Lexer& lexer) {
    LiteralFrame& frame = lexer.frames.back();
    if ((b == ')' || b == '(') != (frame.code_close == ')')) return SpanClass::Code;
    if (b == '{' || b == '(') {
        ++frame.braces;
        return SpanClass::Code;
    }
    if (frame.braces > 0) {
        --frame.braces;
        return SpanClass::Code;
    }
    lexer.state = frame.resume;
    if (frame.code_close == ')') {
        lexer.triple = frame.triple;
        lexer.frames.pop_back();
        return SpanClass::String;
    }
    lexer.triple = frame.triple;
    lexer.literal_open = frame.open;
    lexer.literal_close = frame.close;
    lexer.literal_nesting = frame.nesting;
    lexer.literal_code = true;  // only a literal that holds code was left for it
    lexer.frames.pop_back();
    return SpanClass::String;
}

// Ruby: a '%' in code, a %-literal's opener or an operator.
SpanClass stepPercent(std::string_view text, uint64_t& position, Lexer& lexer) {
    const std::optional<PercentLiteral> literal = rubyPercentLiteralAt(text, position, opensRegex(text, position));
    if (!literal) return SpanClass::Code;
    lexer.state = LexerState::PercentLiteral;
    lexer.literal_open = literal->open;
    lexer.literal_close = literal->close;
    lexer.literal_nesting = 0;
    lexer.literal_code = literal->interpolates;
    position = literal->delimiter;
    return SpanClass::String;
}

// Shell, PHP and Ruby rules: the line feed at `position` ends a line of code. A
// here-document opened on the line starts after it; when its delimiter's
// line follows at once, the feed and that line are one unit, and the body
// is empty.
SpanClass endShellLine(std::string_view text, uint64_t& position, Lexer& lexer) {
    if (lexer.here_document.delimiter.empty()) return SpanClass::Code;
    if (const std::optional<uint64_t> end = hereDocumentEndAt(text, position + 1, lexer.here_document)) {
        lexer.here_document = {};
        position = *end - 1;
        return SpanClass::String;
    }
    lexer.state = LexerState::HereDocument;
    return SpanClass::Code;
}

// Shell rule: a byte in code that the shell reads its own way; none for
// the bytes it reads as the shared rules do.
std::optional<SpanClass> stepShellCode(std::string_view text, uint64_t& position, Lexer& lexer) {
    switch (byteAt(text, position)) {
        case '\\':
            if (position + 1 < text.size()) ++position;
            return SpanClass::Code;
        case '/': return SpanClass::Code;
        case '\n': return endShellLine(text, position, lexer);
        case '(':
            if (lexer.substitution_parens > 0) ++lexer.substitution_parens;
            return SpanClass::Code;
        case ')':
            if (lexer.substitution_parens > 0 && --lexer.substitution_parens == 0) {
                lexer.state = LexerState::DoubleQuoted;
            }
            return SpanClass::Code;
        case '{':
            // A case pattern's word (`{)`, `{|x)`): the brace opens no group.
            if (nextByteIs(text, position, ')') || nextByteIs(text, position, '|')) return SpanClass::String;
            return SpanClass::Code;
        case '$':
            if (!nextByteIs(text, position, '\'')) return SpanClass::Code;
            ++position;
            lexer.state = LexerState::SingleQuoted;
            lexer.ansi_quoted = true;
            return SpanClass::String;
        case '\'':
            lexer.state = LexerState::SingleQuoted;
            lexer.ansi_quoted = false;
            return SpanClass::String;
        case '<':
            if (!nextByteIs(text, position, '<')) return SpanClass::Code;
            if (std::optional<HereDocument> document = hereDocumentAt(text, position)) lexer.here_document = *document;
            ++position;
            return SpanClass::Code;
        default: return std::nullopt;
    }
}

// Whether a backslash escapes the next byte in the lexer's quoted state:
// not in the shell's plain single quotes, nor in Go's raw strings.
bool escapesIn(const Lexer& lexer) {
    switch (lexer.rule) {
        case LexerRule::Shell: return lexer.state != LexerState::SingleQuoted || lexer.ansi_quoted;
        case LexerRule::Go: return lexer.state != LexerState::Backtick;
        case LexerRule::Dollar: return !lexer.triple;  // a raw string's backslash is a byte
        default: return true;
    }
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
    switch (state) {
        case LexerState::Code: return SpanClass::Code;
        case LexerState::LineComment:
        case LexerState::BlockComment: return SpanClass::Comment;
        default: return SpanClass::String;
    }
}

}  // namespace

bool opensLifetime(std::string_view text, uint64_t position) {
    uint64_t end = position + 1;
    while (end < text.size() && (isWordByte(byteAt(text, end)) || byteAt(text, end) >= 0x80)) ++end;
    return end > position + 1 && (end == text.size() || text[end] != '\'');
}

std::string blankLifetimes(std::string_view text) {
    std::string plain(text);
    bool quoted = false;
    for (uint64_t i = 0; i < plain.size(); ++i) {
        if (quoted && plain[i] == '\\') ++i;
        else if (plain[i] == '"') quoted = !quoted;
        else if (!quoted && plain[i] == '\'' && opensLifetime(text, i)) plain[i] = ' ';
    }
    return plain;
}

std::optional<std::string_view> directiveWordAt(std::string_view text, uint64_t position) {
    for (uint64_t i = position; i > 0 && text[i - 1] != '\n'; --i) {
        if (!isBlank(byteAt(text, i - 1))) return std::nullopt;
    }
    uint64_t start = position + 1;
    while (start < text.size() && isBlank(byteAt(text, start))) ++start;
    uint64_t end = start;
    while (end < text.size() && isWordByte(byteAt(text, end))) ++end;
    return text.substr(start, end - start);
}

SpanClass stepLexer(std::string_view text, uint64_t& position, Lexer& lexer) {
    uint8_t b = byteAt(text, position);
    switch (lexer.state) {
        case LexerState::Code:
            if (lexer.rule == LexerRule::Shell) {
                if (std::optional<SpanClass> shell = stepShellCode(text, position, lexer)) return *shell;
            }
            // Ruby's `$'` (a global) and `?'` (a character) hold a quote that opens nothing.
            if (lexer.rule == LexerRule::Ruby && (b == '$' || b == '?')) {
                const bool quoted = nextByteIs(text, position, '\'') || nextByteIs(text, position, '"') ||
                                    nextByteIs(text, position, '`');
                if (quoted && (b == '$' || position == 0 || !isWordByte(byteAt(text, position - 1)))) ++position;
                return SpanClass::Code;
            }
            switch (b) {
                case '"':
                    if (lexer.rule == LexerRule::Lifetimes && followsRawPrefix(text, position)) {
                        position = *rawStringEnd(text, position);
                        return SpanClass::String;
                    }
                    return openString(text, position, lexer, LexerState::DoubleQuoted);
                case '\'':
                    if (lexer.rule == LexerRule::Lifetimes && opensLifetime(text, position)) return SpanClass::Code;
                    return openString(text, position, lexer, LexerState::SingleQuoted);
                case '`': lexer.state = LexerState::Backtick; return SpanClass::String;
                case '#': return stepHash(text, position, lexer);
                // Stops only in a literal's code and in Ruby: no other language's run ends at them.
                case '{':
                case '}':
                case '(':
                case ')': return lexer.frames.empty() ? SpanClass::Code : stepFrameBrace(b, lexer);
                case '%': return lexer.rule == LexerRule::Ruby ? stepPercent(text, position, lexer) : SpanClass::Code;
                case '\n':
                    if (lexer.rule == LexerRule::Php || lexer.rule == LexerRule::Ruby) {
                        return endShellLine(text, position, lexer);
                    }
                    if (lexer.directive && !continuesLine(text, position)) endDirective(lexer);
                    return SpanClass::Code;
                case '<':
                    if (lexer.rule == LexerRule::Php || lexer.rule == LexerRule::Ruby) {
                        const std::optional<HereDocument> document = lexer.rule == LexerRule::Php
                                                                         ? phpHereDocumentAt(text, position)
                                                                         : rubyHereDocumentAt(text, position);
                        // One a line: a second's body is read as code.
                        if (document && lexer.here_document.delimiter.empty()) {
                            lexer.here_document = *document;
                            // The opener is one unit, its delimiter's quotes too (`<<<'N'`).
                            uint64_t end = static_cast<uint64_t>(document->delimiter.data() - text.data()) +
                                           document->delimiter.size();
                            if (end < text.size() && (text[end] == '\'' || text[end] == '"' || text[end] == '`')) {
                                ++end;
                            }
                            position = end - 1;
                        }
                        return SpanClass::Code;
                    }
                    if (lexer.include) lexer.state = LexerState::Angled;
                    return lexer.include ? SpanClass::String : SpanClass::Code;
                case '/':
                    if (lexer.rule == LexerRule::Python) return SpanClass::Code;  // `a // b` divides
                    // Ruby has no `//` or `/* */` comments: `//` is an empty regular expression.
                    if (nextByteIs(text, position, '/') && lexer.rule != LexerRule::Ruby) {
                        lexer.state = LexerState::LineComment;
                    } else if (nextByteIs(text, position, '*') && lexer.rule != LexerRule::Ruby) {
                        lexer.state = LexerState::BlockComment;
                    } else if ((lexer.rule == LexerRule::Private || lexer.rule == LexerRule::Ruby) &&
                               opensRegex(text, position)) {
                        lexer.state = LexerState::Regex;
                        lexer.regex_class = false;
                        lexer.regex_lines = lexer.rule == LexerRule::Ruby && endsLineAfter(text, position);
                        return SpanClass::String;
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
            } else if (b == '\n' && lexer.directive) {
                // A directive's quote ends with its line (`#error don't`).
                lexer.state = LexerState::Code;
                endDirective(lexer);
                return SpanClass::Code;
            } else if (b == '\\' && lexer.rule == LexerRule::Hash && lexer.state == LexerState::DoubleQuoted &&
                       nextByteIs(text, position, '(')) {
                // An interpolation's code, up to the ')' that closes this '('.
                lexer.frames.push_back({.resume = LexerState::DoubleQuoted, .code_close = ')', .triple = lexer.triple});
                lexer.state = LexerState::Code;
                ++position;
            } else if (b == '\\' && escapesIn(lexer)) {
                lexer.escape = true;
            } else if (b == '$' && lexer.rule == LexerRule::Private && lexer.state == LexerState::Backtick &&
                       nextByteIs(text, position, '{')) {
                // A template's code, up to the '}' that closes this '{'.
                lexer.frames.push_back({.resume = LexerState::Backtick});
                lexer.state = LexerState::Code;
                ++position;
            } else if (b == '$' && lexer.rule == LexerRule::Dollar && lexer.state == LexerState::DoubleQuoted &&
                       nextByteIs(text, position, '{')) {
                // A string's code, up to the '}' that closes this '{'.
                lexer.frames.push_back({.resume = LexerState::DoubleQuoted, .triple = lexer.triple});
                lexer.state = LexerState::Code;
                ++position;
            } else if (b == '$' && lexer.rule == LexerRule::Shell && lexer.state == LexerState::DoubleQuoted &&
                       lexer.substitution_parens == 0 && nextByteIs(text, position, '(')) {
                // A command substitution: code up to its closing parenthesis.
                lexer.state = LexerState::Code;
                lexer.substitution_parens = 1;
                ++position;
                return SpanClass::Code;
            } else if (b == quoteOf(lexer.state) && !lexer.triple) {
                lexer.state = LexerState::Code;
            } else if (b == quoteOf(lexer.state) && isTripleQuote(text, position)) {
                lexer.state = LexerState::Code;
                lexer.triple = false;
                position += 2;
            }
            return SpanClass::String;
        case LexerState::PercentLiteral:
            if (lexer.escape) {
                lexer.escape = false;
            } else if (b == '\\') {
                lexer.escape = true;
            } else if (b == '#' && lexer.literal_code && nextByteIs(text, position, '{')) {
                lexer.frames.push_back({LexerState::PercentLiteral, lexer.literal_open, lexer.literal_close,
                                        lexer.literal_nesting, 0});
                lexer.state = LexerState::Code;
                ++position;
            } else if (b == lexer.literal_close && lexer.literal_nesting == 0) {
                lexer.state = LexerState::Code;
            } else if (b == lexer.literal_close) {
                --lexer.literal_nesting;
            } else if (b == lexer.literal_open) {
                ++lexer.literal_nesting;
            }
            return SpanClass::String;
        case LexerState::Regex:
            if (lexer.escape) {
                lexer.escape = false;
            } else if (b == '\n' && !lexer.regex_lines) {
                lexer.state = LexerState::Code;
                return SpanClass::Code;
            } else if (b == '\\') {
                lexer.escape = true;
            } else if (b == '[') {
                lexer.regex_class = true;
            } else if (b == ']') {
                lexer.regex_class = false;
            } else if (b == '/' && !lexer.regex_class) {
                lexer.state = LexerState::Code;
            }
            return SpanClass::String;
        case LexerState::Angled:
            if (b == '\n') {
                lexer.state = LexerState::Code;
                endDirective(lexer);
                return SpanClass::Code;
            }
            if (b == '>') lexer.state = LexerState::Code;
            return SpanClass::String;
        case LexerState::HereDocument:
            if (b == '\n') {
                if (const std::optional<uint64_t> end = hereDocumentEndAt(text, position + 1, lexer.here_document)) {
                    lexer.state = LexerState::Code;
                    lexer.here_document = {};
                    position = *end - 1;
                }
            }
            return SpanClass::String;
        case LexerState::LineComment:
            if (b == '\n' && continuesComment(lexer.rule) && continuesLine(text, position)) return SpanClass::Comment;
            if (b == '\n') {
                lexer.state = LexerState::Code;
                if (lexer.rule == LexerRule::Shell || lexer.rule == LexerRule::Ruby) {
                    return endShellLine(text, position, lexer);
                }
                if (lexer.directive && !continuesLine(text, position)) endDirective(lexer);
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
    // On a directive's lines the line feed acts too, and after #include '<'.
    static const ByteSetPlan kCodeStops = planOf({'"', '\'', '`', '#', '/'});
    static const ByteSetPlan kDirectiveStops = planOf({'"', '\'', '`', '#', '/', '\n'});
    static const ByteSetPlan kIncludeStops = planOf({'"', '\'', '`', '#', '/', '\n', '<'});
    static const ByteSetPlan kSingleQuotedStops = planOf({'\'', '\\'});
    static const ByteSetPlan kDoubleQuotedStops = planOf({'"', '\\'});
    static const ByteSetPlan kBacktickStops = planOf({'`', '\\'});
    static const ByteSetPlan kDirectiveSingleStops = planOf({'\'', '\\', '\n'});
    static const ByteSetPlan kDirectiveDoubleStops = planOf({'"', '\\', '\n'});
    static const ByteSetPlan kDirectiveBacktickStops = planOf({'`', '\\', '\n'});
    static const ByteSetPlan kAngledStops = planOf({'>', '\n'});
    static const ByteSetPlan kRegexStops = planOf({'/', '\\', '[', ']', '\n'});
    static const ByteSetPlan kShellStops = planOf({'"', '\'', '`', '#', '\\', '$', '<', '{'});
    static const ByteSetPlan kRubyStops = planOf({'"', '\'', '`', '#', '/', '$', '?', '<', '%'});
    static const ByteSetPlan kRubyLineStops = planOf({'"', '\'', '`', '#', '/', '$', '?', '<', '%', '\n'});
    static const ByteSetPlan kShellLineStops = planOf({'"', '\'', '`', '#', '\\', '$', '<', '{', '\n'});
    static const ByteSetPlan kShellSubstitutionStops =
        planOf({'"', '\'', '`', '#', '\\', '$', '<', '{', '\n', '(', ')'});
    static const ByteSetPlan kShellDoubleQuotedStops = planOf({'"', '\\', '$'});
    static const ByteSetPlan kPhpStops = planOf({'"', '\'', '`', '#', '/', '<'});
    static const ByteSetPlan kPhpLineStops = planOf({'"', '\'', '`', '#', '/', '<', '\n'});
    const bool directive = lexer.directive;
    switch (lexer.state) {
        case LexerState::Code:
            if (lexer.rule == LexerRule::Shell) {
                if (lexer.substitution_parens > 0) return nextStop(text, position, kShellSubstitutionStops);
                return nextStop(text, position, lexer.here_document.delimiter.empty() ? kShellStops : kShellLineStops);
            }
            if (lexer.rule == LexerRule::Ruby) {
                if (!lexer.frames.empty()) {
                    // In the code of a literal, braces count up to the one that closes it.
                    static const ByteSetPlan kRubyCodeInLiteralStops =
                        planOf({'"', '\'', '`', '#', '/', '$', '?', '<', '%', '\n', '{', '}'});
                    return nextStop(text, position, kRubyCodeInLiteralStops);
                }
                return nextStop(text, position, lexer.here_document.delimiter.empty() ? kRubyStops : kRubyLineStops);
            }
            if (lexer.rule == LexerRule::Php) {
                return nextStop(text, position, lexer.here_document.delimiter.empty() ? kPhpStops : kPhpLineStops);
            }
            if (!lexer.frames.empty()) {
                static const ByteSetPlan kCodeInTemplateStops = planOf({'"', '\'', '`', '#', '/', '{', '}'});
                static const ByteSetPlan kCodeInInterpolationStops = planOf({'"', '\'', '`', '#', '/', '(', ')'});
                return nextStop(text, position,
                                lexer.frames.back().code_close == ')' ? kCodeInInterpolationStops : kCodeInTemplateStops);
            }
            return nextStop(text, position, lexer.include ? kIncludeStops : directive ? kDirectiveStops : kCodeStops);
        case LexerState::SingleQuoted:
            return lexer.escape ? position
                                : nextStop(text, position, directive ? kDirectiveSingleStops : kSingleQuotedStops);
        case LexerState::DoubleQuoted:
            if (lexer.rule == LexerRule::Shell && !lexer.escape) return nextStop(text, position, kShellDoubleQuotedStops);
            if (lexer.rule == LexerRule::Dollar && !lexer.escape) {
                static const ByteSetPlan kTemplateStringStops = planOf({'"', '\\', '$'});
                return nextStop(text, position, kTemplateStringStops);
            }
            return lexer.escape ? position
                                : nextStop(text, position, directive ? kDirectiveDoubleStops : kDoubleQuotedStops);
        case LexerState::Backtick:
            if (lexer.rule == LexerRule::Private && !lexer.escape) {
                static const ByteSetPlan kTemplateStops = planOf({'`', '\\', '$'});
                return nextStop(text, position, kTemplateStops);
            }
            return lexer.escape ? position
                                : nextStop(text, position, directive ? kDirectiveBacktickStops : kBacktickStops);
        case LexerState::Angled: return nextStop(text, position, kAngledStops);
        case LexerState::PercentLiteral:
            if (lexer.escape) return position;
            // Literals are short: their delimiters are looked for byte by byte.
            while (position < text.size()) {
                const char b = text[position];
                if (b == lexer.literal_close || b == lexer.literal_open || b == '\\' || (b == '#' && lexer.literal_code)) {
                    break;
                }
                ++position;
            }
            return position;
        case LexerState::Regex: return lexer.escape ? position : nextStop(text, position, kRegexStops);
        case LexerState::HereDocument: return findByte(text, position, '\n').value_or(text.size());
        case LexerState::LineComment: return findByte(text, position, '\n').value_or(text.size());
        case LexerState::BlockComment: return findByte(text, position, '*').value_or(text.size());
    }
    return position;
}

// Runs of bytes the state alone classes are filled whole; only the bytes
// that may change the state are stepped over one by one.
SpanClass SpanCursor::classAt(uint64_t position) {
    // A position below next_ lies in the unit stepped last ("//", "*/", three quotes).
    while (position >= next_) {
        const uint64_t run_end = plainRunEnd(text_, next_, lexer_);
        if (run_end > position) {
            // Inside a plain run: its bytes before `position` change no state.
            next_ = position;
            return runClass(lexer_.state);
        }
        next_ = run_end;
        last_ = stepLexer(text_, next_, lexer_);
        ++next_;
    }
    return last_;
}

void classifySpans(std::string_view body, std::span<SpanClass> classes, LexerRule rule) {
    Lexer lexer{.rule = rule};
    for (uint64_t i = 0; i < body.size(); ++i) {
        const uint64_t run_end = plainRunEnd(body, i, lexer);
        if (run_end != i) {
            std::fill(classes.begin() + static_cast<ptrdiff_t>(i), classes.begin() + static_cast<ptrdiff_t>(run_end),
                      runClass(lexer.state));
            i = run_end;
            if (i == body.size()) break;
        }
        const uint64_t first = i;
        const SpanClass span = stepLexer(body, i, lexer);
        for (uint64_t j = first; j <= i; ++j) classes[j] = span;
    }
}

}  // namespace prask
