// TypeScript's type parameters after a defined name: `<T>`, `<F extends
// (...a: any[]) => any>`, `<K extends keyof T = keyof T>`. Their parentheses,
// arrows and `extends` clauses are no later signature, call or assignment:
// what follows the closing '>' decides, as it would follow the bare name
// (`type Pair<T> = [T, T];`, `function bind<F ...>(fn: F): F {`).
#pragma once

#include <optional>
#include <string_view>

#include "impact/definitions/definition_rating.h"

namespace prask {

// The rating of a name followed by type parameters, from `rest` (the text
// from the '<'), with `words` words before the name: 3 for a signature
// after them, or an assignment after one word or more (a type alias);
// none when no such list closes, or another form follows it.
std::optional<DefinitionRating> rateTypeParameterHead(std::string_view rest, uint8_t words);

}  // namespace prask
