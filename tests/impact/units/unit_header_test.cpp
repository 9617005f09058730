/*
 * Checks how the text in front of a block, or a single line, is read without parsing the code
 * around it. The tests cover control blocks, function expressions and the place they stand in, the
 * function words of each language, values and `where` clauses in a header, and statements that end
 * on their line. Each test has its own table and shares no state with the others. The loops use
 * EXPECT, so a failing row prints its text and the remaining rows still run.
 */
#include "impact/units/unit_header.h"

#include <gtest/gtest.h>

#include <string_view>

namespace prask {
namespace {

// The control word may follow a closing brace, a label, an assignment, a `return` or an earlier
// line. What comes after it can decide too: `synchronized (this)`, `static` and `unsafe` open
// blocks, while `synchronized void f()`, `static void main(...)` and `unsafe fn f()` are function
// headers.
TEST(UnitHeader, ControlBlocksWhateverStandsBeforeTheWord) {
    struct Case {
        std::string_view header;
        // Holds the address of what profileOf or defaultProfile returns, so those profiles must
        // outlive the table.
        const LanguageProfile* language;
        bool control;
    };
    // The same word is repeated under different profiles on purpose: `select` counts for the
    // default profile but not for C, and `match (...)` counts for PHP but not for JavaScript,
    // where it can be a plain name.
    const Case cases[] = {
        {"} else if (n < -5)", &profileOf("a.c"), true},
        {"} catch (const std::exception& e)", &profileOf("a.c"), true},
        {"try", &profileOf("a.c"), true},
        {"elsewhere(x)", &profileOf("a.c"), false},  // a word counts whole
        {"int f(void)", &profileOf("a.c"), false},
        {"synchronized (this)", &profileOf("a.java"), true},
        {"synchronized void f()", &profileOf("a.java"), false},
        {"outer: for (;;)", &profileOf("a.java"), true},
        {"static", &profileOf("a.java"), true},
        {"static void main(String[] args)", &profileOf("a.java"), false},
        {"} finally", &profileOf("a.js"), true},
        {"let n = match parse(v)", &profileOf("a.rs"), true},
        {"let v = loop", &profileOf("a.rs"), true},
        {"unsafe", &profileOf("a.rs"), true},
        {"unsafe fn f()", &profileOf("a.rs"), false},
        {"async fn f()", &profileOf("a.rs"), false},
        {"select", &defaultProfile(), true},
        {"go func()", &defaultProfile(), true},
        {"defer func()", &defaultProfile(), true},
        {"x := open()\nfor", &defaultProfile(), true},  // a later line opens the block
        {"func (w *W) export()", &defaultProfile(), false},
        {"select", &profileOf("a.c"), false},  // a word of another language
        {"match (integrity, opts)", &profileOf("a.js"), false},
        {"defer (struct work *w)", &profileOf("a.c"), false},  // GNU style: the name leads its line
        {"$kind = match ($x)", &profileOf("a.php"), true},
        // A control expression returned or yielded.
        {"return switch (k)", &profileOf("a.java"), true},
        {"yield switch (k)", &profileOf("a.java"), true},
        {"return match v", &profileOf("a.rs"), true},
        {"returnSwitch(k)", &profileOf("a.java"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(opensControlBlock(c.header, *c.language), c.control) << c.header;
}

// Assigned means the function is the value of a variable, member or key; Argument means a
// parenthesis is still open before it; Operand is a function expression with neither. None covers
// declarations, named functions and headers without a function.
TEST(UnitHeader, FunctionExpressionsAndWhereTheyStand) {
    using enum ExpressionFunction;
    struct Case {
        std::string_view header;
        ExpressionFunction form;
        // Left empty unless the form is Assigned. The loop compares it in every row, so the other
        // forms must also report no name.
        std::string_view name = {};
    };
    // The name is the last plain part of the target: `Foo.prototype.bar` gives bar, a subscript is
    // dropped so `handlers[kind]` gives handlers, and a type annotation is passed over. For
    // Argument, count the parentheses: `xs.reduce((acc, x) =>` opens two and closes one, so the
    // one of reduce is still open at the arrow. An arrow followed by a result type belongs to a
    // type, as in `(value: T) => boolean`.
    const Case cases[] = {
        {"const f = (x) =>", Assigned, "f"},
        {"handle = async (e) =>", Assigned, "handle"},
        {"const f = (x: number): string =>", Assigned, "f"},
        {"const f: Handler = x =>", Assigned, "f"},
        {"Foo.prototype.bar = function (x)", Assigned, "bar"},
        {"exports.baz = function ()", Assigned, "baz"},
        {"foo: function (x)", Assigned, "foo"},
        {"'no-undef': function (node)", Assigned, "no-undef"},  // a key written as a string
        {"\"a b\": function (x)", Operand},                       // blanks name nothing
        {"webidl.converters['DOMString or sequence<DOMString>'] = function (V)", Assigned, "converters"},
        {"handlers[kind] = (e) =>", Assigned, "handlers"},
        {"auto f = [&](int y)", Assigned, "f"},
        {"auto f = [&]", Assigned, "f"},
        {"auto g = [=](int y) mutable", Assigned, "g"},
        {"x := func()", Assigned, "x"},
        {"Runnable r = () ->", Assigned, "r"},
        {"let f = |x|", Assigned, "f"},
        {"let f = move |x|", Assigned, "f"},
        {"mux.Handle(\"/\", func()", Argument},
        {"std::for_each(v.begin(), v.end(), [&](int y)", Argument},
        {"xs.reduce((acc, x) =>", Argument},
        {"new Promise((resolve) =>", Argument},
        {"list.forEach(x ->", Argument},
        {"v.iter().map(|x|", Argument},
        {"describe('x', function ()", Argument},
        {"return func()", Operand},
        {"return () =>", Operand},
        {"[]()", Operand},
        {"(function ()", Argument},
        {"function f(x)", None},
        {"var priorities = provided.map(function getPriority(type, index)", None},  // named: a unit
        {"async function* gen(x)", None},
        {"func (w *W) export()", None},
        {"func f(a int) error", None},
        {"foo(cb: (x: number) => void): void", None},  // an arrow inside parentheses is a type
        // Arrows in type parameters and result types
        {"function bind<Fn extends (...args: any[]) => any>(fn: Fn, thisArg: any): Fn", None},
        {"export function not<T>(pred: (value: T) => boolean): (value: T) => boolean", None},
        {"not(pred: (v) => boolean): (v) => boolean", None},
        {"const f: (x: number) => void = (x) =>", Assigned, "f"},
        {"[[nodiscard]] int f()", None},
        {"[HttpGet(\"x\")] public IActionResult Get()", None},
        {"int main(void)", None},
        {"static void\ngenerate_output (const char *function, bool narrow)", None},  // a parameter named function
        {"pub fn poll_accept(&self, cx: &mut Context<'_>) -> Poll<()>", None},  // a lifetime is no quote
        {"log(\"a(b\", ')')", None},
    };
    for (const Case& c : cases) {
        // No language is passed here, so the words and signs of several languages, such as `func`,
        // `function`, `|x|` and `[&]`, have to be recognised by the same call.
        const HeaderFunction function = functionOfHeader(c.header);
        EXPECT_EQ(function.form, c.form) << c.header;
        EXPECT_EQ(function.name, c.name) << c.header;
    }
}

// Each language's own function words: elsewhere the same words are names.
TEST(UnitHeader, FunctionWordsOfEachLanguage) {
    struct Case {
        std::string_view header;
        const LanguageProfile* language;
        bool word;
    };
    // `void func (void)` shows the split: under C `func` is just the function's name, under the
    // default profile it is a function word. An arrow is not tied to such a word, so `fs.map(x =>`
    // counts even under the C profile.
    const Case cases[] = {
        {"pub fn f(x: u32)", &profileOf("a.rs"), true},
        {"func plain(fn int) int", &profileOf("a.go"), true},
        {"func(fn int)", &profileOf("a.rs"), false},  // `fn` after '(' is a parameter
        {"function run(fn)", &profileOf("a.js"), true},
        {"thread_func fs[n] =", &profileOf("a.c"), false},
        {"void func (void)", &profileOf("a.c"), false},
        {"thread_func fs[n] =", &defaultProfile(), false},  // `func` must start its word
        {"void func (void)", &defaultProfile(), true},
        {"fs.map(x =>", &profileOf("a.c"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(holdsFunctionWord(c.header, *c.language), c.word) << c.header;
    // A C function named `func` or `function` is no function expression.
    EXPECT_EQ(functionOfHeader("void func(void)", profileOf("a.c")).form, ExpressionFunction::None);
    // In Go `func` is a function word, and with no assignment or open parenthesis before it the
    // form is Operand. The same text under C gives None.
    EXPECT_EQ(functionOfHeader("void func(void)", profileOf("a.go")).form, ExpressionFunction::Operand);
    EXPECT_EQ(functionOfHeader("int function (int x)", profileOf("a.c")).form, ExpressionFunction::None);
}

// Both functions run over the same headers, so a row that matters to one also checks that the
// other is not misled by it.
TEST(UnitHeader, ValuesAndBoundsBeforeParameters) {
    struct Case {
        std::string_view header;
        // True only for an `=` that gives a value ahead of the first parenthesis. The `=` in
        // `operator=`, `<=`, `==` or a template default does not count, nor does one in an earlier
        // statement closed by a semicolon, as in the `helpers` row.
        bool assigns;
        std::string_view bounded;  // the header before its `where` clause
    };
    // The cut falls right before the word `where`, so the blank or newline ahead of it stays: `fn
    // f<F>(x: F) -> u8 where ...` keeps its trailing space. A header without a clause comes back
    // unchanged, including one whose function is itself named `where`.
    const Case cases[] = {
        {"const CoverSettings settings =\n  matcher.caseless || readEnvFlag(\"X\") ? CoverSettings", true,
         "const CoverSettings settings =\n  matcher.caseless || readEnvFlag(\"X\") ? CoverSettings"},
        {"X& operator=(const X& other)", false, "X& operator=(const X& other)"},
        {"bool operator<=(const X& a) const", false, "bool operator<=(const X& a) const"},
        {"template <class T = int>\nvoid f(T x)", false, "template <class T = int>\nvoid f(T x)"},
        {"if (a == b)", false, "if (a == b)"},
        {"impl<K, F> Debug for E<K, F>\nwhere\n    F: FnMut(&K) -> bool,", false, "impl<K, F> Debug for E<K, F>\n"},
        {"fn f<F>(x: F) -> u8 where F: Fn(u8) -> u8", false, "fn f<F>(x: F) -> u8 "},
        {"void where(int x)", false, "void where(int x)"},
        {"static int helpers[] = { 1, 2 }; int a3(void)", false, "static int helpers[] = { 1, 2 }; int a3(void)"},
        {"public void F<T>(T x) where T : new()", false, "public void F<T>(T x) "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assignsBeforeParameters(c.header), c.assigns) << c.header;
        EXPECT_EQ(withoutWhereClause(c.header), c.bounded) << c.header;
    }
}

// The line is judged alone, with no view of its neighbours. A trailing comma, operator, arrow or
// open bracket leaves it incomplete.
TEST(UnitHeader, StatementsCompleteOnTheirLine) {
    struct Case {
        std::string_view line;
        bool complete;
    };
    // Balanced parentheses are not enough: `public void F(int a)` may be a header whose body
    // follows, and `@Input()` belongs to what comes next, so both are false. `} from './g'` is
    // true although its brace was opened on an earlier line, because it ends an import or export
    // spread over lines. `return Value{}` closes its brace and is complete, while `return func(x
    // int) {` leaves one open.
    const Case cases[] = {
        {"prep(n)", true},
        {"fmt.Println(x)", true},
        {"a.b(c).d(e)", true},
        {"x := open()", true},
        {"const a = foo(1)", true},
        {"count = 0", true},
        {"fn f(x: T) -> U", false},
        {"public void F(int a)", false},
        {"foo(a,", false},
        {"x =", false},
        {"const f = async (x) =>", false},
        {"x = function", false},
        {"a == b", false},
        {"@Input()", false},
        {"import { publicOne } from './b'", true},
        {"import type { A } from \"./a\"", true},
        {"import './side-effects'", true},
        {"export * from './z'", true},
        {"} from './g'", true},
        {"publicOne } from './b'", true},
        {"const from = 'x'", true},
        {"import \"fmt\"", true},
        {"import kotlin.math.max", true},
        {"'use strict'", true},
        {"import {", false},
        {"export const f = ({", false},
        {"import(\"./lazy\")", true},
        {"export default 'a' + (", false},
        {"case string:", true},
        {"case time.Duration:", true},
        {"default:", true},
        {"defaultValue(x) +", false},
        {"return StringValue(v)", true},
        {"return Value{}", true},
        {"return a &&", false},
        {"return func(x int) {", false},
        {"returned(x)", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isCompleteStatement(c.line), c.complete) << c.line;
}

}  // namespace
}  // namespace prask
