// Who can call a unit, read from its definition without parsing: the type
// it is a member of (a C++ `Class::name(`, a Go method's receiver, the class
// whose braces hold it, the `class` indented less above a Python or Ruby
// `def`), the words that keep it its file's (C's `static` outside a
// header) or its class's (`private`, JavaScript's `#name`), the module that
// exports it nowhere (a JavaScript module's own function), and the member of
// a value it is assigned to (`inst._zod.check = (payload) => {`).
#pragma once

#include <cstddef>
#include <string_view>

#include "impact/languages/language_profile.h"
#include "impact/report/dependent_ranking.h"

namespace prask {

// The scope of the definition of `name` at `start` of `body`, the file at
// `path`: `head` is its text up to its name or body (a unit's header, GNU
// style's return type line included; a definition's line), `block_head` the
// head of the brace block open around it (empty when none). The owner and
// the holder are views into `body`, `head` or `block_head`.
UnitScope unitScopeOf(std::string_view body, size_t start, std::string_view head, std::string_view name,
                      std::string_view block_head, std::string_view path, const LanguageProfile& language);

}  // namespace prask
