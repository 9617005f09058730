// Source masking: a copy of a text in which later scans see only code, at
// unchanged offsets and line numbers.
#pragma once

#include <string_view>

#include "impact/lexer/lexer.h"

namespace prask {

// Writes text.size() bytes to `out`: code bytes are copied, string and comment
// bytes (quotes, openers and closers included) become spaces, line feeds stay.
// With `markup`, attribute text and element text of tags that survived are
// blanked too; tag names, angle brackets, '/' and expressions in braces stay.
// `hash` says what a '#' opens. Returns the masked view of `out`.
std::string_view maskSource(char* out, std::string_view text, bool markup, LexerRule rule = LexerRule::Plain);

}  // namespace prask
