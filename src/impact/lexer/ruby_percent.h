// Ruby's %-literals: `%w[a b]`, `%i(x y)`, `%q{text}`, `%Q|#{x} text|`,
// `%r{a/b}`, `%x(cmd)`, `%(text)`, any delimiter that is no letter, digit,
// blank or '='. Bracket delimiters nest (`%q(a (b) c)`); any other closes at
// its next unescaped copy. In `%r`, `%Q`, `%W`, `%I`, `%x` and a bare `%(`
// a `#{...}` is code; in the others it is text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace prask {

struct PercentLiteral {
    uint64_t delimiter;  // the position of the opening delimiter
    char open;
    char close;          // the same byte as `open` but for brackets
    bool interpolates;   // `#{...}` is code inside
};

// The literal that the '%' at `position` opens: where an operand starts
// (`operand_start`, as a regular expression's '/' would open one: `x =
// %w[a b]`, `f(%r{x})`), or after a word and a blank with none after the
// '%' (`puts %w[a b]`, not `a % b`); then a letter of `qQwWiIrsx` or none,
// then the delimiter. None where the '%' divides (`a %b`, `x %= 2`).
std::optional<PercentLiteral> rubyPercentLiteralAt(std::string_view text, uint64_t position, bool operand_start);

}  // namespace prask
