// TypeScript's `this` parameter: a function may write the type its `this`
// stands for (`consume(this: MixedInParser, tok: TokenType) {`), as the
// methods of a class written to be mixed into another do, and the functions
// an object holds. Such a type is often an alias that joins classes
// (`type MixedInParser = Parser & Recoverable & LooksAhead`), whose value
// has the members of each.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace prask {

// The type written for `this` by the function whose body holds `at` (the
// nearest head above that writes one, its body read to its closing brace);
// empty where that function writes none.
std::string_view thisParameterType(std::string_view body, size_t at);

// The types the functions of `body` write for `this`, each once.
void addThisParameterTypes(std::string_view body, std::vector<std::string_view>& out);

// The types the alias `alias` of `body` joins (`type M = A & B<T> &\n C;`:
// A, B, C, as written without type arguments); none where `body` declares
// no such alias.
void addJoinedTypes(std::string_view body, std::string_view alias, std::vector<std::string_view>& out);

}  // namespace prask
