// Builds the nibble tables of a Teddy set; the search runtime runs them.
#pragma once

#include <optional>

#include "pattern/forms/compiled_forms.h"

namespace prask {

// Nothing for more than 64 literals, for none, or when a literal is shorter
// than 2 bytes. The set refers to `literals`, which must outlive it.
std::optional<TeddySet> buildTeddy(LiteralList literals);

}  // namespace prask
