// The name a report shows for an enclosing unit, read from its header
// without parsing: the macro's name after "#define", else the identifier
// after "fn ", "func " (behind a Go receiver), "function " or "def ", else
// the name a function expression is assigned to, else the identifier just
// before the first '(' that no attribute macro or annotation holds.
#pragma once

#include <span>
#include <string_view>

#include "impact/lexer/lexer.h"
#include "impact/languages/language_profile.h"

namespace prask {

// The unit's header: its first line that holds code and is no decorator
// ('@'); empty when there is none. With `classes` (one per byte of `unit`,
// classifySpans') a line holds code when a byte of it outside whitespace is
// code, and the header is cut to run from its first to its last byte that is
// neither whitespace nor comment; without them a line holds code when,
// trimmed of spaces, tabs and CRs, it is not empty and does not begin with a
// comment opener ("//", "#", "/*", "*", two backslashes). When that line
// holds no function keyword and is no directive, and the unit's first '{'
// stands on a later line, the header runs on to that line: a signature over
// several lines, or a GNU style name under its return type. A view into
// `unit`. Function keywords are those of `language`.
std::string_view unitHeaderLine(std::string_view unit, std::span<const SpanClass> classes = {},
                                const LanguageProfile& language = defaultProfile());

// The name in a trimmed header; empty when the header names nothing
// ("func(x int) {", "test \"...\" {", "if (x) {", "namespace std ...", a
// function expression that is an argument or an operand).
// `#define NAME...` and `# define NAME(...)...` name NAME; in JavaScript
// '#' starts a private name (`#run(`, `#onExit = (code) =>`), no directive.
std::string_view unitNameInHeader(std::string_view header, const LanguageProfile& language = defaultProfile());

}  // namespace prask
