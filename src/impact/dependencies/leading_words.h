// Words that, leading a statement, make it define none of its names, by
// language (its profile's): Python's `assert`, `raise`, `del`, `global` and
// the other statement words (`assert len(opt) > 2 and opt[:2] == '--'`
// defines no `len`), Rust's `let`.
#pragma once

#include <string_view>

#include "impact/languages/language_profile.h"

namespace prask {

// Whether the statement's first word is one of its language's words that lead no definition.
bool leadsNoDefinition(std::string_view statement, const LanguageProfile& language);

}  // namespace prask
