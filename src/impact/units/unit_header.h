// What a brace block's header says of the block, read from its text alone:
// a control block, a named function, a function written as an expression
// (an arrow, a `function` or `func` literal, a lambda, a closure) and where
// it stands, or a statement of its own that a header above a brace does not
// take in. The words of each language come from its profile.
#pragma once

#include <cstdint>
#include <string_view>

#include "impact/languages/language_profile.h"

namespace prask {

// Whether a header, or any line of it, opens a control block of `language`:
// its first word is a control word (`if`, `else`, `catch`, `synchronized`,
// `loop`, `select`, ...) once a closing `}` and a label (`outer:`) before it
// are passed over, or the value of an assignment starts with one
// (`let n = match parse(v)`).
bool opensControlBlock(std::string_view header, const LanguageProfile& language);

// Whether a statement is a function's head with no body, where the language
// writes overload signatures above the body (`export function f(a: A): B`
// with no '{' after it, an ambient `declare function`): words only before
// the function word, and no brace at its end; or where a head without a
// body declares (a Swift protocol's `func f() -> T`), a head word before its
// parameters and no '{' nor '=' after them.
bool isBodilessSignature(std::string_view statement, const LanguageProfile& language);

// Whether a statement extends a type defined elsewhere: one of the
// language's extension words leads it, after modifiers (`public extension
// Either where T: Equatable {`).
bool extendsType(std::string_view statement, const LanguageProfile& language);

// Whether a header names a function by its words alone: a function word of
// `language` (`fn`, `func`, `function`) or an arrow `=>`.
bool holdsFunctionWord(std::string_view header, const LanguageProfile& language);

// A function written as an expression in a header, and what it stands in.
enum class ExpressionFunction : uint8_t {
    None,      // the header holds none: a named function, a call, a declaration
    Argument,  // inside an open '(' or '[': an argument, part of the unit around it
    Operand,   // returned, called, or after an operator: part of the unit around it
    Assigned,  // the value of a name, a key or a member: a unit of that name
};

struct HeaderFunction {
    ExpressionFunction form = ExpressionFunction::None;
    std::string_view name;  // the assigned name, a view into the header
};

// The function expression that a header (trimmed, up to its unit's '{')
// ends in: `const f = (x) =>`, `Foo.prototype.bar = function (x)`,
// `auto f = [&](int y)`, `x := func()`, `exports.baz = function`,
// `Runnable r = () ->`, `let f = |x|`. A header with a '(' or '[' still open
// where it ends makes an argument of whatever it opens. `function` and
// `func` count only where `language` has them.
HeaderFunction functionOfHeader(std::string_view header, const LanguageProfile& language = defaultProfile());

// Whether the name a header assigns its function to (`name`, a view into
// the header) holds it as a unit of its own wherever it stands: always,
// unless the language's profile names the one word that declares such a
// name (`const f = () => {`), and another form assigns an arrow to it
// (`obs.next = (v) => {`, `close: () => {`; `nodes.Program = function
// (node) {` holds its function).
bool holdsAssignedFunction(std::string_view header, std::string_view name, const LanguageProfile& language);

// Whether the header's brace opens inside a parameter list that the header
// leaves open: a parameter's object type (`f(init: RequestInit & {`), no
// body. A function that an open argument list holds (`xs.map(function (x)
// {`, `f(a, (x) => {`) opens its own body.
bool bracesParameterType(std::string_view header, const LanguageProfile& language);

// The header before its `where` clause (Rust's `impl<F> T for U<F>` /
// `where` / `F: FnMut(&K) -> bool,`; C#'s `where T : new()`), whose
// parentheses are bounds, no parameters; the header itself without one. A
// `where(` is a name.
std::string_view withoutWhereClause(std::string_view header);

// Whether a header's last statement (after its last ';') assigns a value
// before the header's first '(' outside brackets:
// a declaration's value whose later braces are a literal's (`const T s =` /
// `a || f("x") ? T{} : kOn;`), no function's head. An operator's name
// (`operator=(`, `operator<=(`) assigns nothing, nor does a default inside
// brackets (`template <class T = int>`).
bool assignsBeforeParameters(std::string_view header);

// The header past a visibility's scope that leads it (Rust's `pub(crate)`,
// `pub(in crate::a)`), whose parentheses hold no parameters; the header
// itself when none leads it.
std::string_view withoutVisibilityScope(std::string_view header, const LanguageProfile& language);

// The bodied word (Swift's `deinit`) that a header (before its '{') ends
// with, after modifiers and annotations only (`@objc deinit`); empty when it
// ends with none.
std::string_view bodiedWordOf(std::string_view header, const LanguageProfile& language);

// Whether the code of one line (trimmed, comments left out) is a statement
// complete in itself in a language that ends statements without ';': a call
// (`prep(n)`, `fmt.Println(x)`) or an assignment (`x := open()`) whose
// brackets all close, or a line that loads a module (`import { a } from
// './b'`, `} from './g'`, `import "fmt"`) or is a directive string (`'use
// strict'`), a switch's label (`case string:`) or a `return` whose value
// ends on its line. Such a line starts no header of the line below.
bool isCompleteStatement(std::string_view line);

}  // namespace prask
