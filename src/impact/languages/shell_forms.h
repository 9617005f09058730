// Shell's definition forms. A function is `name () {`, `name() {`,
// `function name {` or `function name () {` (the brace may stand on the next
// line, a subshell's '(' in its place); a value is an assignment at file
// scope (`NAME=x`, `export NAME=x`, `readonly NAME=x`, `declare -a NAME=(...)`)
// and a command an alias (`alias name=...`). Every other line is a command
// line, which defines nothing whatever its arguments (`target a`,
// `complete -F f x`, `test "$x" = true`); so is an assignment inside a
// function (`local X=`, `X=`), the function's own.
#pragma once

#include <optional>
#include <string_view>

#include "impact/languages/definition_shape.h"

namespace prask {

// The rating of a shell statement (trimmed of leading blanks, no comment
// line) for `name`; `in_body` when a function's brace is open around it.
std::optional<DefinitionShape> rateShellStatement(std::string_view statement, std::string_view name, bool in_body);

// Whether the statement (trimmed of leading blanks) heads a function:
// `name ()` or `function name`, whatever follows.
bool headsShellFunction(std::string_view statement);

// Whether the word at `at` stands where a shell command starts: first on its
// line, or after `;`, `|`, `&`, `(`, a backquote, `{`, `then`, `do` or `else`.
bool startsShellCommand(std::string_view text, size_t at);

// Whether the name at [at, end) is a command's first word, a function's
// call: where a command starts, or after `if`, `elif`, `while`, `until`,
// `!` and the words that run a command (`time`, `exec`, `command`,
// `builtin`), and a word ends there (no `name=` value, no `name ()` head).
bool callsShellCommand(std::string_view text, size_t at, size_t end);

}  // namespace prask
