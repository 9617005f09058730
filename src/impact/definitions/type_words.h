// The word right before a name, and what it makes of the name in C-like
// declarations: `struct foo` names a type in use, `class Foo` a type of its
// own, `var foo` a variable.
#pragma once

#include <string_view>

namespace prask {

// The ASCII word that ends right before `at` (blanks between passed over);
// empty when another byte, a word of other characters, or nothing stands there.
std::string_view wordBefore(std::string_view text, size_t at);

// struct, class, interface, enum, trait, type: a name right after one is a type.
bool isTypeWord(std::string_view word);
// struct, union, enum: C's tags, which name a type where it is used as well
// as where it is defined.
bool isTagWord(std::string_view word);
// class, interface, trait, type: a name right after one is the type being defined.
bool isOwnTypeWord(std::string_view word);
// struct, class, union, enum, interface, trait: the words a type's head may
// open with when its brace stands on the next line.
bool isTypeHeadWord(std::string_view word);

// Whether a block's head opens a type whose body holds fields and methods: a
// word of it is struct, class, union or interface (an enum's items and a
// trait's methods are no fields).
bool isRecordHead(std::string_view head);

// Whether a block's head names a type alias whose body is an object type:
// `export type Provider<T extends Id = Id> =`, `type Options =`.
bool isTypeAliasHead(std::string_view head);

// Whether the line gives `name` as a member's key: the name first, after
// member modifiers (`readonly`, `static`, `private`, ...), then a ':' (an
// optional member's `?:`, a definite one's `!:`): `readonly f: (x: X) => T`,
// `f: (x) => g(x),`, `mutation: ['POST'],`.
bool isKeyedMember(std::string_view line, std::string_view name);

// Whether the name at `at` of a statement stands in the base list of a type's
// head: after a type word, a ':' (no "::"), ',', `extends` or `implements`
// stands before it outside brackets (`class D : public Base`, `class A
// extends B implements C`, `struct S: Proto`). A head defines its own name only.
bool isInheritedName(std::string_view statement, size_t at);

// Whether the name at [at, at + size) is the trait of Rust's `impl Trait for
// Type {`: the block implements it for the type after `for`, which it heads.
bool isImplementedTrait(std::string_view statement, size_t at, size_t size);

}  // namespace prask
