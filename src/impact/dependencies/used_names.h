// What a function's own body leans on: its parameters and locals, and the
// identifiers it uses that are none of those. Reads a masked copy of the body,
// so strings and comments contribute nothing.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "impact/definitions/declaration_tests.h"
#include "impact/lexer/keywords.h"
#include "impact/languages/language_profile.h"

namespace prask {

enum class Reach : uint8_t {
    Bare = 0,      // a plain name
    Module = 1,    // qualified by a name that is no local and no receiver word
    Receiver = 2,  // qualified by a local or by self, this, cls or me
    Scope = 3,     // a member of a type written before `::` (PHP's `Preg::isMatch`)
};

struct UsedName {
    std::string_view name;       // a view into the masked body
    std::string_view qualifier;  // empty for a bare name
    Reach reach;
    bool called = false;     // its first use is a call: '(' follows
    bool calls = false;      // some use is a call (`f(x)` after `g(f)`)
    bool qualifies = false;  // a use of it heads a path: '::' follows (a module, a type)
    bool tagged = false;     // its first use follows `struct`, `union` or `enum`: a type's tag
    std::string_view type{};  // a receiver's: the type the body declares its qualifier with, or empty
    bool foreign_type = false;  // a receiver's qualifier is of a type with no members here (`w io.Writer`)
};

// Only the first names in order of appearance are kept.
inline constexpr size_t kMaxUsedNames = 256;

// Adds the parameters of the signature, and the locals of every line, to
// `locals`. The signature starts at the first line that is not blank and no
// annotation; its list is the first, or in a signature that writes types
// before names, the list after `symbol` when there is one; a list on a later
// line counts when no '{', ';' or '=' comes before it (GNU style's return
// type on a line of its own). In `language`s that write a local's type first,
// typed declarations (`int n;`, `struct foo *p = x;`) declare locals too.
Error collectLocalNames(std::string_view masked, std::string_view symbol, const LanguageProfile& language,
                        LocalNames& locals);

// Blanks the language's attribute words with their bracketed arguments
// (`__attribute__((unused))`), which name no parameter and nothing the body uses.
void blankAttributes(std::span<char> masked, const LanguageProfile& language);

// The distinct used names of the masked body in order of first appearance:
// prose runs, keyword arguments, tags, names under 3 bytes, keywords (the
// shared ones and the language's own), `symbol` and locals are left out; of
// a chain only its first member counts. Where statements end with their
// lines (shell's commands, Ruby's and Python's statements, C's directives),
// a prose run does too.
Error collectUsedNames(std::string_view masked, std::string_view symbol, const LocalNames& locals,
                       std::pmr::vector<UsedName>& out, const LanguageProfile& language = defaultProfile());

}  // namespace prask
