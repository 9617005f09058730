// Where a definition is a member: a field or method of a class, struct,
// interface or trait, which a bare name cannot reach in the languages
// whose members are reached only through `.`, `->`, `self.` or `this.`.
#pragma once

#include <string_view>

#include "impact/languages/language_profile.h"

namespace prask {

// Whether a bare name of `language` never reaches a member: its profile
// names the heads of records whose members are reached only through `.`,
// `->`, `self.` or `this.`. C++ and Java reach their own class's members
// bare, Ruby its methods (an implicit self); C has no methods, and a bare
// name never reaches a struct's field.
bool bareNamesReachNoMembers(const LanguageProfile& language);

// Whether the statement of a masked body that starts at `line_start`
// declares a member: it stands in a brace block whose head (`block_head`)
// opens a record (`struct cfg`, `class Foo extends Bar`, `impl<T> Tr for X`),
// it is a method after its receiver (Go's `func (r *T) name(`), or, where
// members are indented (Python), the nearest line
// indented less than it opens a class (or a function: a nested definition
// is that function's own, as unreachable). On a line that opens a record
// and holds its body (`type T struct { Limit int }`), `name` after the '{'.
// A method of an object literal that a variable holds (`const traps = {`
// above `get(state) {`) is the literal's member. A directive inside a
// record's body (`#define FLAG 2`) is no member.
bool declaresMember(std::string_view masked, size_t line_start, std::string_view block_head,
                    const LanguageProfile& language, std::string_view name);

}  // namespace prask
