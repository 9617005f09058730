// Enumerators as definitions: each item of an enum's body (`NAME,`,
// `NAME = value,`, the last `NAME`, Java's and Rust's `NAME(args)`) defines
// NAME, on a line of a body whose head is an enum's or inside an enum's
// braces on the statement's own line (`enum { A, B };`).
#pragma once

#include <cstddef>
#include <string_view>

namespace prask {

// Whether `head` (a brace block's header, without its '{') opens an enum's
// body: the word `enum` outside parentheses with no '(', ')' or '=' after it
// (`pub(crate) enum Kind` is one; `static enum e f(void)` and
// `void f(enum e x)` are none).
bool isEnumHead(std::string_view head);

// Whether the name at [at, at + size) of `statement` (trimmed of leading
// blanks, comments blank) is an enumerator. `block_head` is the header of the
// innermost brace block open at the statement's start.
bool isEnumerator(std::string_view statement, size_t at, size_t size, std::string_view block_head);

}  // namespace prask
