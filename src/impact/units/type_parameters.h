// A declaration's type parameters: a name a declaration's own list binds
// (`function f<State>(`, `type Api<Enhancers extends ModuleName = CoreModule>
// =`, `impl<T> Queue<T> {`, Go's `func Keys[K comparable](`) is that
// declaration's, up to its end, and no use of a module's type of that name.
// The brackets and words of each language come from its profile.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "impact/languages/language_profile.h"
#include "impact/lexer/lexer.h"

namespace prask {

// When the name at [hit, hit + length) of a body is a parameter of a
// declaration's type parameter list, the end of that declaration: its body's
// closing brace, its ';', or where the language ends statements with lines,
// the end of its last line; else none. `classes` marks the body's bytes (one
// per byte), or is empty when every byte is code.
std::optional<size_t> typeParameterScopeEnd(std::string_view body, std::span<const SpanClass> classes, size_t hit,
                                            size_t length, const LanguageProfile& language);

// Where the type parameter list of the name at [at, at + length) of a head
// opens (`isDefinition<State>(`, `fn get<T: Ord>(`): the bracket's offset,
// when one follows the name; else none.
std::optional<size_t> typeParameterListAfter(std::string_view head, size_t at, size_t length,
                                             const LanguageProfile& language);

// The names the list opened at `open` of `text` declares (the name after
// its kind words: `typename T`, `const N`); an entry that declares no name
// (`'a`) gives none.
std::vector<std::string_view> typeParameterNames(std::string_view text, size_t open, const LanguageProfile& language);

}  // namespace prask
