// The declared type of a name the seed's body binds, as its declaration
// writes it, and the members of a type in a masked file: what a member
// access `q.name` or `q->name` reaches when the body says what q is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "impact/languages/language_profile.h"

namespace prask {

// What the first occurrence of `name` in a masked body declares it as.
struct DeclaredType {
    std::string_view name;  // a type of the tree's own, or empty
    bool foreign = false;   // a keyword's or predeclared type, or another module's (`pkg.T`): no member here
};

// The type that the first occurrence of `name` in the masked body declares
// it with: C's and Java's `struct afs_read *req`, `Foo<T> foo`; Go's `ctx
// *traceContext`; an annotation, `source: Observable<T>`, `q: &mut Queue`; a
// value made of the type, `q := &T{`, `new(T)`, `let q = Queue::new(`, `q =
// new Queue(`. Neither a name nor foreign where that occurrence declares no
// type (a use, a call's value).
DeclaredType declaredTypeOf(std::string_view masked, std::string_view name, const LanguageProfile& language);

// The brace blocks of a masked file and which type each declares the
// members of.
class TypeBlocks {
public:
    explicit TypeBlocks(std::string_view masked);

    // Whether the statement at `line_start` stands in a block of `type`'s:
    // the innermost block around it (out of a nameless `struct {` or `union
    // {` inside) whose head names the type (`struct afs_read {`, `type T
    // struct {`, `class T extends B {`, `impl Trait for T {`) or whose
    // closing brace does (`} T;` of a typedef); or, for a method after its
    // receiver, the receiver names it (`func (r *T) name(`). A base the head
    // extends names no block of its (`interface G extends T {`).
    bool inBlockOf(size_t line_start, std::string_view type) const;

    // The record whose block holds `at`, innermost first: the type a record
    // word of its head names (`export class TestScheduler extends B {`,
    // Rust's `impl<T> Queue<T> {` and `impl Display for Queue {`), and the
    // base it extends; empty when no record's block holds `at`.
    struct Record {
        std::string_view name;
        std::string_view base;
    };
    Record recordAround(size_t at, std::span<const std::string_view> record_words) const;

    // The blocks holding `at` whose statement (from the end of the one
    // before it) holds one of `owner_words` outside angle brackets (`class
    // Output_data_reloc<...>\n  : public Base<...>\n{`, no `template<class T>`
    // alone): their '{' and '}', innermost first.
    std::vector<std::pair<size_t, size_t>> ownerBlocksAround(size_t at,
                                                             std::span<const std::string_view> owner_words) const;

private:
    std::string_view headOf(size_t open) const;
    // The whole statement before the '{' at `open`, from the end of the one before.
    std::string_view statementHeadOf(size_t open) const;

    std::string_view masked_;
    std::vector<std::pair<size_t, size_t>> blocks_;  // '{' and its '}', by the '{'
};

}  // namespace prask
