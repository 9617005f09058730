// Lexical tests on lines of source text: declared names, identifiers, whole
// words and definition lines. An identifier is a run of ASCII letters, digits
// and '_' that does not start with a digit; everything is byte for byte.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>

#include "common/error.h"
#include "impact/definitions/definition_rating.h"

namespace prask {

// The seed's parameters and locals. Names are views into the scanned text,
// which must outlive the set.
using LocalNames = std::pmr::unordered_set<std::string_view>;

// Inserts the first identifier that is no declaration modifier ("let mut
// count" gives count); OutOfMemory when the set cannot grow.
Error addDeclaredName(LocalNames& names, std::string_view text);

// Inserts every identifier that is no keyword, in order; the first failed
// insertion ends the scan with OutOfMemory.
Error addIdentifiers(LocalNames& names, std::string_view text);

// The index of the first entry equal to `name`.
std::optional<size_t> indexOfName(std::span<const std::string_view> names, std::string_view name);

// Whether the line (or statement) declares `name`: it rates as a definition
// in `context`, and its form alone defines (a macro, a typedef, an
// enumerator), or before the name's first whole-word occurrence stand only declaration
// keywords and bracketed groups (at least one keyword), or, with nothing
// before it, a ':' or '=' follows outside brackets; or the definition heads a
// function signature and no statement word (if, return, ...) stands before
// the name.
bool isDefinitionLine(std::string_view line, std::string_view name, const RatingContext& context = {});

// Whether isDefinitionLine could hold for a name that these bytes precede
// on its line: they pass its test of what stands before the name.
bool mayPrecedeDefinition(std::string_view prefix);

// The text after the first occurrence of `word` with no identifier byte
// directly before or after it.
std::optional<std::string_view> findWholeWord(std::string_view text, std::string_view word);

}  // namespace prask
