// A local's type read from the line that declares it, for the languages
// whose values a constructor or a maker types: `const x = new T(`, `let x:
// T =`, `const x = make(` (TypeScript and JavaScript), `var x = new T(`
// (Java), `let x = T::new(` (Rust); and the result a TypeScript function's
// head writes (`function make(): T`), which types what it made.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "impact/languages/language_profile.h"

namespace prask {

// The forms a language declares a local by.
struct MadeForms {
    std::span<const std::string_view> declaring_words;  // `const`, `let`, `var`
    std::span<const std::string_view> modifiers{};      // words before or after one (`final`, `mut`, `export`)
    bool annotations = false;    // `name: T =` gives the type
    bool new_word = false;       // `= new T(` makes a T
    bool scoped_makers = false;  // `= T::new(` makes a T
    bool maker_calls = false;    // `= make(`: the call, '(' included, stands for its result
    // Words before a class's field (`private`, `readonly`): `#query: Query<T>;`, `private pool?: Pool`
    // declare a field of that type; none where fields are not read.
    std::span<const std::string_view> field_modifiers{};
    bool fields = false;
};

// The type of the local or field `name` as the nearest line above `at` (or
// the one of `at`, before it; no more than `reach` bytes above) that
// declares it says: a type's name (`T`, `pkg.T`) or a maker's call
// (`make(`); empty when no line says.
std::string_view madeType(std::string_view body, size_t at, std::string_view name, const MadeForms& forms,
                          size_t reach);

// The class that the nearest class head above `at` extends (`export
// abstract class A<T extends U> extends B<T> implements C {`: B; `pkg.B`
// as written); empty where the head extends nothing.
std::string_view extendedClass(std::string_view body, size_t at);
// The class that the head of the class `name` in `body` extends; empty where none.
std::string_view classParent(std::string_view body, std::string_view name);

// The functions of a TypeScript file whose heads write their result's
// type: `function make(a: A): T {`, `export async function f(): T`.
void addAnnotatedResults(std::string_view body, std::vector<FunctionResult>& out);

}  // namespace prask
