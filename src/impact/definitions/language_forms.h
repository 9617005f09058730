// Definition forms that one language or a few write in their own way, apart
// from the shared shapes of the rating: JavaScript's functions assigned to
// members and named function expressions, Go's and Rust's type forms, Java's
// methods without a body, fields and globals declared without a value; and
// the uses that look like definitions (an attribute macro before a
// function's name, a match arm, a result type, a composite literal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "impact/languages/language_profile.h"

namespace prask {

// An occurrence of a name in a statement trimmed of leading blanks.
struct NameAt {
    std::string_view statement;
    size_t at = 0;
    size_t size = 0;
    const LanguageProfile* language = &defaultProfile();

    size_t after() const { return at + size; }
};

// What an own form says of an occurrence: it defines the name as a function,
// a type or a value, or as the rest of its line says (Line).
enum class OwnForm : uint8_t { Function, Type, Value, Line };

// A form that defines the name whatever stands before it: a named function
// or class expression (`return function name (`, `.map(function name(`,
// `= class Name {`), a member assigned a function or exported
// (`X.prototype.name = function (`, `exports.name =`), `type Name ...` (Go,
// Rust, TypeScript), Rust's `struct Name(T);` and `struct Name;`, and a line
// of Go's grouped `type (`, `const (` or `var (` block (`group` is its word).
std::optional<OwnForm> ownDefinitionForm(const NameAt& name, std::string_view group);

// Whether the name stands past the leading names of a line of Go's grouped
// `const (`, `var (` or `type (` block: the items' type or value, which the
// line does not define (`KindBad ValueKind = iota` defines no ValueKind).
bool namesGroupedItemsType(const NameAt& name, std::string_view group);

// Whether the name is part of a longer one where `$` is a word byte
// (JavaScript's `fs$rename`). A private `#name` is asked for as `name`.
bool joinsLongerName(const NameAt& name);

// Whether an assignment's or key's value, the text after its '=' or ':', is
// a function: `function (`, `async ...`, `(a, b) =>`, `x =>`, `<T,>(a: T)
// =>`, `(x: T): x is U =>`; after a ':', perhaps a name's type and its '='
// first (`Handler = (x) =>`).
bool isFunctionValue(std::string_view value);

// Whether the statement opens with a word a list of types follows (`throws`,
// `extends`, `implements`, `permits`): the rest of a head begun above, whose
// names are used, not declared.
bool opensWithTypeList(std::string_view statement);

// Whether the name stands after the declared name of a `var` or `const`
// statement (`words` before it), as its type, where the type follows the
// name: Go's `var at positioner = stmt`.
bool isGoDeclaredType(const NameAt& name, uint8_t words);

// Methods without a body (Java's `native`, `abstract` and an interface's):
// the name, its parameter list, a `throws` list, ';'.
bool isBodilessMethod(const NameAt& name);

// A method named in an interface's block, where the language writes it name
// first: `HasEncodedObject(h Hash) error` under `type Storer interface {`.
// `block_head` is the head of the block the statement stands in.
bool isMethodSpec(const NameAt& name, std::string_view block_head);

// Whether the name heads a function that returns a function pointer, with
// its body: `(*name(params))(params)` followed by `{` (C's `int
// (*getinmod2(void))(void)`), the '(' and '*' before the name; not with a
// ';' after it (a declaration), nor `(*f)(int)` or `(*get(x))(y);`.
bool returnsFunctionPointer(const NameAt& name);

// Where the type comes first (C, Java): the byte that ends the declarator of
// a field or variable named after its type, past array bounds, a bit-field's width and attributes:
// ';' (`u32 d_magic;`, `transient Node<K,V>[] table;`, `int x[4]
// __aligned(8);`) or '=' (`struct kmem_cache *caches[N][M] __ro_after_init =`);
// 0 for any other statement, for an `extern` declaration and for a forward
// declaration of a type (`struct foo;`).
uint8_t declaratorEnd(const NameAt& name);

// Whether a C word is cased as a macro: `__read_mostly`, `BTF_ID_LIST`,
// `CALLBACK`. After a declarator such a word is an attribute, not a declared
// name (`u32 d_magic;`); between '(' and '*' a calling convention.
bool isMacroCasedWord(std::string_view word);

// Uses shaped like definitions: an attribute macro before a function's name
// (C's `static __printf(1, 2) void logit(`), a match arm (Rust's `Some(x)
// =>`), a result type between a signature's parameters and its body (`) *T {`).
bool isAttributeMacro(const NameAt& name);
bool isMatchArm(const NameAt& name);
bool isResultType(const NameAt& name);

// Names that a key or a predicate holds, no definition: a key where keys
// define nothing (Go's composite literal key, `SHA512: 64,`), a
// destructuring's key on a line of the pattern that `block_head` (`const`,
// `let`, `var`) opens (JavaScript's `safeRe: re,`), a type predicate
// (TypeScript's `value is Subscriber<T>`).
bool isKeyOrPredicate(const NameAt& name, std::string_view block_head);

}  // namespace prask
