// Unicode 16.0 properties by name: general categories, scripts and binary properties as code point range lists,
// for '\p{...}' of the regex parser and for the index planners' property tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pattern/forms/code_point_range.h"

namespace prask {

// The range list of the property a name stands for, or none when nothing matches. The list is sorted, merged and
// shared read-only data; callers copy what they keep. Allocates nothing, keeps no state: any thread may call it.
//
// Accepted: a general category (L, Lu, ...), a script by its long name (Greek, Old_Italic; no four-letter codes),
// a binary property (White_Space, ...), their aliases (WSpace, Lowercase_Letter, digit, ...), and "Any" (every
// scalar value). Blanks and tabs around the name are trimmed; "gc=", "general_category=", "sc=" and "script="
// may stand in front (the key does not restrict the search: "sc=Lu" finds the category). Names match loosely:
// ' ', '-' and '_' are ignored and ASCII letters compare without case.
std::optional<std::span<const CodePointRange>> lookupUnicodeProperty(std::string_view name);

// The Unicode lists of the Perl classes: 'd' (Nd), 's' (White_Space) and 'w' (the word table); empty for any
// other letter.
std::span<const CodePointRange> unicodePerlClass(uint8_t letter);

}  // namespace prask
