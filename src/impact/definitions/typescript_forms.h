// Type parameters after a defined name: TypeScript's `<T>`, `<F extends
// (...a: any[]) => any>`, `<K extends keyof T = keyof T>`, Rust's `<F:
// FnOnce() -> R, R>`, C++'s `<void(int)>`. Their parentheses, arrows and
// `extends` clauses are no later signature, call or assignment: what follows
// the closing '>' decides, as it would follow the bare name (`type Pair<T> =
// [T, T];`, `function bind<F ...>(fn: F): F {`).
#pragma once

#include <optional>
#include <string_view>

#include "impact/definitions/definition_rating.h"

namespace prask {

// After the '>' that closes the '<' at the text's start: the '>' of an
// arrow ("=>", "->") closes nothing, and brackets inside are passed over;
// none when the list does not close before a ';' or a closer it did not open.
std::optional<size_t> typeParametersEnd(std::string_view text);

// The rating of a name followed by type parameters, from `rest` (the text
// from the '<'), with `words` words before the name: 3 for a signature
// after them (a function's: `signature` set), or an assignment after one
// word or more (a type alias); none when no such list closes, or another
// form follows it. After `interface` or `class` (`word`, the word before the
// name), the list may end the statement or stand before the type's bases or
// body (`interface A<P, T extends string = string>` above `extends B<P, T> {`).
std::optional<DefinitionShape> rateTypeParameterHead(std::string_view rest, uint8_t words, std::string_view word);

// Whether only declaring words and modifiers stand in `prefix`, the text
// before a name (`export default class`, `public static async`, `function*`,
// none at all): the name is the one a head declares, not a type named in
// an annotation or an argument.
bool onlyDeclaringWords(std::string_view prefix);

}  // namespace prask
