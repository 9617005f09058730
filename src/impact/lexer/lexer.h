// This room, lexer/, reads text before any rule of meaning: span classes and masking, the rules a language's
// profile bends the lexer by, the keywords all languages share, word and blank bytes, and C's directive lines.
//
// The one lexer of the impact analysis: quotes and comments shared by most
// languages, without knowing any of them. "//" opens a line comment, "/*" a
// block comment; single quotes, double quotes and backticks open strings that
// a backslash escapes inside and a line feed does not end. Unterminated
// strings and comments run to the end of the text. A file's language may
// bend these (LexerRule): what '#' opens, a line comment in most languages, a
// preprocessor directive in C and C++, a private name in JavaScript and
// TypeScript, a comment only where a word starts in shell; Rust's lifetimes,
// `'a`, are no strings; in Go's backquoted strings a backslash escapes
// nothing; JavaScript and Ruby write regular expression literals; shell has
// its own quotes and here-documents, PHP and Ruby here-documents too;
// Python's triple quotes open one string up to the same three quotes;
// JavaScript's templates hold code in `${...}`, Ruby's %-literals in
// `#{...}`, and Rust writes raw strings and attributes over lines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "impact/lexer/shell_quotes.h"

namespace prask {

enum class SpanClass : uint8_t { Code = 0, Comment = 1, String = 2 };

enum class LexerState : uint8_t {
    Code = 0,
    SingleQuoted = 1,
    DoubleQuoted = 2,
    Backtick = 3,
    LineComment = 4,
    BlockComment = 5,
    Angled = 6,  // the <...> of an #include, a string that ends at '>' or with its line
    Regex = 7,   // JavaScript's /.../ literal, a string that ends at its '/' or with its line
    HereDocument = 8,  // a shell, PHP or Ruby here-document's body, a string that ends with its delimiter's line
    PercentLiteral = 9,  // Ruby's %-literal (ruby_percent.h), a string that ends at its closing delimiter
};

// How a file's language bends the shared conventions.
enum class LexerRule : uint8_t {
    Plain,      // '#' opens a line comment
    Directive,  // C and C++: '#' first on a line opens a directive, elsewhere it is code
    Private,    // JavaScript: '#' is code (`#name` is a private member), but for a first line "#!";
                // a '/' where no operand ends opens a regular expression literal, a string; a
                // template's `${` opens code up to its matching '}', where the template resumes
    Lifetimes,  // Rust: '#' opens a line comment, but for an attribute (`#[...]`, a comment up to its
                // closing ']') and a raw string (`r#"..."#`, rust_literals.h); a quote before a name no
                // quote closes is code (`'a`, `'_`)
    Python,     // '#' opens a line comment, '/' none (`a // b` divides); `'''` and `"""` open a string that
                // only the same three quotes close
    Shell,      // the shell's quoting and here-documents (shell_quotes.h); '/' opens nothing
    Ruby,       // '#' opens a line comment but for `#{`; '/' opens no comment: where no operand ends
                // it opens a regular expression literal, as in JavaScript, that runs over lines when
                // its '/' ends its line, else it divides; a '%' a %-literal where one may start
                // (ruby_percent.h), its `#{...}` code when it interpolates; `$'` and `?'` (a global,
                // a character) open no string; `<<~EOS` a here-document (ruby_heredoc.h)
    Php,        // '#' opens a line comment; `<<<EOT` a here-document (php_heredoc.h)
    Go,         // '#' opens a line comment; a backquoted string is raw: the next backquote ends it,
                // whatever stands before (`\``)
    Hash,       // Swift: '#' is code, no comment (`#if os(iOS)`, `if #available(iOS 16, *) {`,
                // `#selector(f)`); `"""` opens a string that only `"""` closes; a string's `\(`
                // opens code up to its matching ')', where the string resumes (`"\(d["k"]) x"`)
    Dollar,     // Kotlin: '#' is code, but for a first line "#!"; a string's `${` opens code up to its
                // matching '}', where the string resumes (`"${xs.joinToString(", ")}"`); `"""` opens a
                // raw string, where a backslash escapes nothing, that only `"""` closes
};

// A literal whose code the lexer reads: a JavaScript template's or a
// Kotlin string's `${...}`, a Ruby %-literal's `#{...}` or a Swift string's
// `\(...)`. The literal's
// state and delimiters, to resume it with when the bracket that closes the
// code comes, and the brackets of that kind opened in the code so far.
struct LiteralFrame {
    LexerState resume;
    char open = 0;
    char close = 0;
    uint32_t nesting = 0;
    uint32_t braces = 0;
    char code_close = '}';  // ')' for a Swift interpolation
    bool triple = false;    // the resumed string was opened by three quotes
};

struct Lexer {
    LexerState state = LexerState::Code;
    bool escape = false;  // only in the quoted states: the next byte is taken as it is
    LexerRule rule = LexerRule::Plain;
    // Directive rule: the lexer is on a directive's line or its continuations.
    // A quote opened there ends with the line; `#include` and `#import` read
    // their <...> as a string; `#error` and `#warning` are comments.
    bool directive = false;
    bool include = false;
    bool regex_class = false;  // Regex state: inside a [...] class, where '/' ends nothing
    // Regex state, Ruby rule: the literal's '/' ended its line (`V = /` over
    // lines, written so with the x flag), so line feeds do not end it.
    bool regex_lines = false;
    bool triple = false;       // SingleQuoted or DoubleQuoted state: opened by three quotes, closed by three
    // Shell rule: a single-quoted string opened by `$'`, where a backslash
    // escapes; shell, PHP and Ruby rules: the here-document whose body starts after
    // the current line (its delimiter empty when none), then the one being read.
    bool ansi_quoted = false;
    HereDocument here_document{};
    // Shell rule: the parentheses open in a command substitution that a
    // double-quoted string holds (`"$(awk -F'"' x)"`), whose code and quotes
    // are read as outside it; the string resumes when the last one closes.
    uint32_t substitution_parens = 0;
    // PercentLiteral state: the literal's delimiters, how many of its
    // bracket delimiters are open inside it, and whether `#{` opens code.
    char literal_open = 0;
    char literal_close = 0;
    uint32_t literal_nesting = 0;
    bool literal_code = false;
    // The literals whose code is being read, innermost last: the lexer is
    // in code inside them, any depth (`${cond ? `a ${b}` : c}`).
    std::vector<LiteralFrame> frames{};
};

// Steps over the unit at `position`: one byte, or the two-byte units "//",
// "/*" and "*/", or Python's three quotes, after which `position` is left on
// the unit's last byte (the caller then moves one byte on). Returns the class of the unit's bytes; a
// string's quotes are String, a comment's openers and closers Comment, and the
// line feed that ends a line comment Code.
SpanClass stepLexer(std::string_view text, uint64_t& position, Lexer& lexer);

// Where the run of bytes from `position` ends that the lexer's state alone
// classes without changing: the first byte at or after `position` that
// stepLexer would act on, or the text's end. Every byte before it takes the
// class stepLexer gives in that state.
uint64_t plainRunEnd(std::string_view text, uint64_t position, const Lexer& lexer);

// The classes of a few positions of a text, asked in increasing order: lexes
// only as far as the last position asked, for callers that judge a handful
// of occurrences in a file rather than every byte.
class SpanCursor {
public:
    SpanCursor(std::string_view text, LexerRule rule) : text_(text), lexer_{.rule = rule} {}

    // The class of the byte at `position` (< the text's length), never less
    // than a position asked before.
    SpanClass classAt(uint64_t position);

private:
    std::string_view text_;
    Lexer lexer_;
    uint64_t next_ = 0;  // the first byte the lexer has not stepped over
    SpanClass last_ = SpanClass::Code;  // the class of the unit that ends before next_
};

// One class per byte of `body`; `classes` has the body's length.
void classifySpans(std::string_view body, std::span<SpanClass> classes, LexerRule rule = LexerRule::Plain);

// Rust: whether the quote at `position` opens a lifetime (`'a`, `'static`,
// `'_`), not a character: a name follows it and no quote closes it right
// after the name (`'a'` is a character).
bool opensLifetime(std::string_view text, uint64_t position);

// Rust: the text with the quote of every lifetime outside double-quoted
// strings made a blank, so that `impl<'a> Meter<'a> {` reads as
// `impl< a> Meter< a> {`, a head with generics.
std::string blankLifetimes(std::string_view text);

// Directive rule: whether the '#' at `position` is the first non-blank byte
// of its line, and then the word after it (blanks between allowed; empty when
// none follows). None for any other '#'.
std::optional<std::string_view> directiveWordAt(std::string_view text, uint64_t position);

}  // namespace prask
