// The statement a definition on a line may span, as the definition rating
// reads it: comments are not code, a parameter list may run over several
// lines, and a function's brace may stand on the line after its signature.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "impact/lexer/lexer.h"

namespace prask {

inline constexpr size_t kDefinitionLookAhead = 800;

struct DefinitionStatement {
    std::string_view text;  // a slice of the body, or of the caller's scratch when comments were blanked
    size_t last_line = 0;   // where the statement's last line starts in the body
};

// The line that starts at `line_start` alone, or, while its parentheses stay
// open (or type parameters it opens at its end, `function f<`), the
// following lines too, never more than 800 bytes from its start.
// When that reads as the head of a body and the next line's first non-blank
// byte is '{', the statement takes that line as well. A head is a signature
// ending at paren depth 0 with its parameter list (qualifiers such as
// `const`, `noexcept(true)` or `__acquires(x)` after it aside, and lines of
// annotation macros alone: `__acquires(&hb->lock)`), or a type's head
// (`struct foo`, `class Foo : public Base`); neither holds an operator, ';'
// or quote outside its parentheses, a linkage after `extern` (`extern "C"`)
// aside. A head in a branch of a conditional
// reaches the '{' after its `#endif`, the later branches' lines (which hold
// no ';' nor brace) read as blanks.
// With the body's span classes, comment bytes read as blanks (line feeds
// kept) and their parentheses do not count; without them every byte is code.
DefinitionStatement definitionStatement(std::string_view body, std::span<const SpanClass> classes, size_t line_start,
                                        std::string& scratch);

// Whether the line at `line_start` lies inside a '(' or '[' that an earlier
// line opened and no brace opened since (a parameter or an argument on a line
// of its own), or inside a C++ `template <` list an earlier line opened (a
// template parameter) or type parameters a '<' opened at a line's end after
// a name (`function f<`, a TypeScript `E extends X = X,` below it), judged
// from the 800 bytes before it; `classes` as above.
bool insideOpenList(std::string_view body, std::span<const SpanClass> classes, size_t line_start);

// Whether the line is only `name:`, blanks, CRs and ';' aside: a label when a
// function holds it, a key or a block's head elsewhere.
bool isLabelLine(std::string_view line, std::string_view name);

// `text` with the bytes that `classes` (one per byte of it) marks as comment
// blanked to spaces, line feeds kept: `text` itself when it holds none, else
// a copy in `scratch`.
std::string_view blankComments(std::string_view text, std::span<const SpanClass> classes, std::string& scratch);

}  // namespace prask
