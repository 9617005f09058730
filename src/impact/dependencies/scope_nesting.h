// Where a line stands among the modules and classes of a file whose owners
// are read by indentation (Ruby's `module Bundler` / `class CLI`): the names
// a bare constant is looked up through, innermost last.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace prask {

// The names of the owners around the line at `line_start` of `text`, outermost
// first: each line above, indented less than every line between, that opens
// an owner (`module Bundler`, `class CLI < Thor`), a qualified name giving
// each of its parts (`class CLI::Platform`: CLI, Platform). Blank lines and
// comments are passed over. Throws std::bad_alloc.
std::vector<std::string_view> ownerNesting(std::string_view text, size_t line_start,
                                           std::span<const std::string_view> owner_words);

// The scope a definition of `name` on `line` names it in: the owners around
// it and the parts of its own qualified name before the name (`class
// CLI::Platform` under `module Bundler`: Bundler, CLI).
std::vector<std::string_view> definitionScope(std::string_view text, size_t line_start, std::string_view line,
                                              std::string_view name, std::span<const std::string_view> owner_words);

// How far out from the seed's nesting a definition in `scope` lies: 0 where
// the scope is the whole nesting (Bundler::CLI::Platform from within
// Bundler::CLI), one more for each owner left out, and past them all where
// the nesting never reaches it (Gem::Platform).
size_t nestingDistance(std::span<const std::string_view> seed_nesting, std::span<const std::string_view> scope);

}  // namespace prask
