// Definition forms the dependency scan reads beside a line's rating: a typed
// constant or variable outside a function, and a key of a one-line literal
// whose value is a function.
#pragma once

#include <string_view>

#include "impact/languages/language_profile.h"

namespace prask {

// Whether the statement declares `name` after a type, as C, C++ and Java
// write a constant, a variable or a field: words of a type and its
// qualifiers before it (`inline constexpr uint64_t`, `static const int`,
// `static final Map<K, V>`, `struct foo *`), array bounds after it, then
// '=', ';' or ','; or a later declarator of such a list, or a pointer to a
// function (below). An `extern` declaration defines nothing, nor does a
// statement that a statement word (`return`, `goto`, ...) leads.
bool declaresTypedName(std::string_view statement, std::string_view name);

// Whether the statement declares `name` as a later declarator of a typed
// list: `static const float one=1.0, two=2.0, tiny = 1.0e-30;` (two, tiny).
bool declaresListedName(std::string_view statement, std::string_view name);

// Whether the statement declares `name` as a pointer to a function: a type
// before `(*name)`, its parameter list after (`static void (*plugin_func)
// (void);`), then ';', ',' or '='. A call may mean it.
bool declaresFunctionPointer(std::string_view statement, std::string_view name);

// Whether the statement declares `name` after a type (as declaresTypedName
// reads it) with no parameter list and no lambda for its value: a field or a
// variable, which a call (`std::min(a, b)`) cannot mean.
bool declaresValueOnly(std::string_view statement, std::string_view name);

// Whether the statement declares `name` as something a path reaches into: a
// type word or `mod`, `namespace` right before it (`pub mod time;`, `module Foo`,
// `enum class Error`, `struct Foo<T> {`).
bool declaresScope(std::string_view statement, std::string_view name);

// Whether the line holds `name` as a key, right after the '{' or a ',' of a
// literal that opens on the line (`const cfg = { a: 1, name: function (`),
// whose value is a function; such a key reads as one on a line of its own.
bool keysFunctionInLiteral(std::string_view line, std::string_view name);

// Whether the first whole-word occurrence of `name` in the statement is no
// binding of it: a comparison follows (`code === 301 ||`, `n != 0`, `a <= b`),
// it leads the statement as a subscript (`args[0] = x`), or, in JavaScript,
// where the language has private names, it is a private member's `#name`, another name.
bool comparesOrNamesOther(std::string_view statement, std::string_view name, const LanguageProfile& language);

// Whether the statement only names the type `name` ahead of its definition
// (`struct module;`).
bool forwardDeclares(std::string_view statement, std::string_view name);

// Whether the statement opens an inline module `name` (Rust's `mod timer {`,
// `pub(crate) mod timer {`), which a `name::` path reaches.
bool opensInlineModule(std::string_view statement, std::string_view name);

// Whether the line declares `name` as a field where a field's type follows
// its name (Go's `heapStats heapStats`, `a, b int` in a `struct {`): the
// block's head opens a record, and the line lists the name before a type.
bool declaresFieldBeforeType(std::string_view line, std::string_view name, std::string_view block_head,
                             const LanguageProfile& language);

// Whether the line, from its first byte, heads the function `name` with a
// function word of the language (`func name(`), a definition with a body or
// without one.
bool headsFunction(std::string_view line, std::string_view name, const LanguageProfile& language);

// Whether a file-scope line declares `name` through a macro that takes it
// as its last argument: `static DEFINE_SPINLOCK(callback_lock);`,
// `LIST_HEAD(list);`, `DEFINE_PER_CPU(u64, name);` (name, not u64),
// `__libc_lock_define_initialized (static, lock);`; an upper-case name is a
// constant the macro is given.
bool declaresByMacro(std::string_view line, std::string_view name);

// Whether a lower-case macro word says it defines what it is given:
// `define` is one of its parts (`__libc_lock_define_initialized`).
bool namesDefiningMacro(std::string_view word);

// Whether `name`, where the line first holds it, stands before another name
// that a '(' follows (`int __init alloc_page(int nid);`): a word of a
// function's head, its type or an attribute, and nothing the line defines.
bool leadsAnotherDeclarator(std::string_view line, std::string_view name);

}  // namespace prask
