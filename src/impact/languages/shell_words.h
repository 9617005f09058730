// Shell words that hold names of nothing: options and other hyphenated words
// (`--root`, `-F`, `git check-ref-format`, `systemctl list-units`) and case
// patterns (`dump | create | merge)`). A shell variable is read as `$name`,
// so a name inside such a word is no use of the variable or function of that
// name; `${words[cword-1]}` keeps its `cword`, a '-' before a digit being
// arithmetic, and `$prefix-x` its `prefix`.
#pragma once

#include <span>

namespace prask {

// Blanks the hyphenated words and case patterns of a masked shell body in
// place, line feeds and offsets kept.
void blankShellLiteralWords(std::span<char> masked);

}  // namespace prask
