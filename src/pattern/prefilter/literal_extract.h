// Literal strings read from syntax-tree nodes, and the walk that finds whether
// a whole pattern is an alternation of plain literals.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pattern/forms/code_point_range.h"
#include "pattern/syntax/syntax_tree.h"

namespace prask {

// Counted repetition shares subtrees, so a short pattern can stand for a huge
// string; a literal longer than a literal set may hold is no literal, and an
// alternation of literals longer than that in all is no exact alternation.
inline constexpr size_t kMaxExtractedLiteral = 1048576;

// The one string a node matches, when it is a concatenation of one-byte and
// one-code-point classes (captures looked through).
std::optional<std::string> extractLiteral(const SyntaxNode* node);

// The UTF-8 encoding of a class of exactly one code point (not a surrogate).
std::optional<std::string> extractCodePointLiteral(std::span<const CodePointRange> ranges);

// The literals of which the whole pattern is an alternation, left to right; none
// when a branch is no literal, a literal is empty or holds a NUL or a newline,
// or the walk passes 10,000 pending nodes, 5,000 literals or
// kMaxExtractedLiteral bytes.
std::optional<std::vector<std::string>> exactAlternationLiterals(const SyntaxNode* root);

}  // namespace prask
