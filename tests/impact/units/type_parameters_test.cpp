/*
 * Checks how a type parameter's name is tied to the declaration that lists it. A table of short
 * bodies in several languages goes through scopeEndLine, which classifies the body, finds the name
 * and turns the offset given by typeParameterScopeEnd into a line number. A second test reads the
 * names out of a parameter list directly. The last one builds a small tree of two files and checks
 * that the dependency rows leave out names bound in this way.
 */
#include "impact/units/type_parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "impact/analyze_symbol.h"
#include "impact/languages/language_profile.h"
#include "impact/lexer/lexer.h"
#include "support/impact_tree.h"

namespace prask {
namespace {

using test::ImpactTree;

// A name's first whole-word occurrence in a body of the path's language:
// the line a declaration that binds it as a type parameter ends on, 0 for
// none (a use of a type of that name).
struct ScopeCase {
    std::string_view label;
    // Serves only to pick the language profile; the text under test is the body, so the path need
    // not exist.
    std::string_view path;
    std::string_view body;
    std::string_view name;
    int end_line;
};

// Gives the 1-based line the scope ends on, 0 when the name is a use, and -1 when the body doesn't
// hold the name as a whole word. No row expects -1, so a mistyped name fails instead of passing
// for a use.
int scopeEndLine(const ScopeCase& c) {
    const LanguageProfile& language = profileOf(c.path);
    // One class per byte of the body, so offsets into the body index both. It has to be filled
    // before typeParameterScopeEnd reads it.
    std::vector<SpanClass> classes(c.body.size());
    classifySpans(c.body, classes, language.lexer_rule);
    size_t at = 0;
    // The increment steps past a rejected match; without it, find would return the same offset
    // forever. In "func Keys[K comparable" the K at offset 5 is refused because 'e' follows, and
    // the search goes on to the K at offset 10.
    for (;; ++at) {
        at = c.body.find(c.name, at);
        if (at == std::string_view::npos) return -1;
        // The cast matters because isalnum is undefined for a negative char, which a non-ASCII
        // byte can be.
        const bool before = at > 0 && (std::isalnum(static_cast<unsigned char>(c.body[at - 1])) || c.body[at - 1] == '_');
        const size_t after = at + c.name.size();
        // The end-of-body test comes first so that the byte at `after` is read only when it
        // exists.
        if (!before && (after == c.body.size() || !(std::isalnum(static_cast<unsigned char>(c.body[after])) ||
                                                     c.body[after] == '_'))) {
            break;
        }
    }
    const std::optional<size_t> end = typeParameterScopeEnd(c.body, classes, at, c.name.size(), language);
    if (!end) return 0;
    // The end is one past the scope, so newlines are counted before its last byte, and a scope
    // that takes in its closing newline still reports the line that newline ends. For the Java
    // class Box, two newlines stand before the closing brace, which gives 1 + 2 = 3.
    return 1 + static_cast<int>(std::count(c.body.begin(), c.body.begin() + static_cast<std::ptrdiff_t>(*end - 1), '\n'));
}

TEST(TypeParameters, ScopeOfTheDeclarationThatListsThem) {
    // Many bodies go on after the declaration, often with another use of the name, so a scope that
    // ran on too far would report a larger line. Rows that expect 0 put the name where it looks
    // similar but binds nothing: type arguments, a JSX tag, an array length, an associated type.
    const std::vector<ScopeCase> cases = {
        {"a type alias over lines, ended by the line its type ends on", "src/api.ts",
         "export type Api<\n  Base,\n  Enhancers extends ModuleName = CoreModule,\n> = Union<\n"
         "  Mods<Base>[Enhancers]\n> & {\n  f(): Enhancers\n}\n\nexport const x: Enhancers = 1\n",
         "Enhancers", 8},
        {"a function's, to its body's end", "src/slice.ts",
         "function isDef<State>(\n  r: any,\n): r is Def<State, any> {\n  return r\n}\nconst s: State = 1\n",
         "State", 5},
        {"a generic arrow's", "src/wrap.ts", "const wrap = <T,>(a: T) => {\n  return a\n}\nlet t: T\n", "T", 3},
        {"an overload signature's, its line alone", "src/f.ts",
         "export function f<T>(a: T): T\nexport function f<T>(a: T, b: number): T\nexport function f(a: any) {\n}\n",
         "T", 1},
        {"a method signature's in an interface", "src/api.ts",
         "interface Api {\n  inject<Defs extends Base>(d: Defs): Api\n  other(): Defs\n}\n", "Defs", 2},
        {"a return type's braces are no body", "src/g.ts",
         "function g<T>(a: T): { v: T } {\n  return { v: a }\n}\nlet t: T\n", "T", 3},
        {"a type argument is a use", "src/e.ts", "const t: Tuple<Enhancers> = x\n", "Enhancers", 0},
        {"a call's type argument is a use", "src/e.ts", "const s = split<State>(x)\n", "State", 0},
        {"a JSX element names no type parameter", "src/app.tsx", "const v = <Provider store={s}>x</Provider>\n",
         "Provider", 0},
        {"a bound's own type arguments are uses", "src/c.ts", "function c<E extends Tuple<Enhancers>>(e: E) {}\n",
         "Enhancers", 0},
        {"Java: a generic method's", "src/Max.java",
         "public static <T extends Comparable<T>> T max(List<T> xs) {\n  return xs.get(0);\n}\nT other;\n", "T", 3},
        {"Java: a class's", "src/Box.java", "class Box<T> {\n  T value;\n}\n", "T", 3},
        {"Java: an interface method's without modifiers", "src/Coll.java",
         "interface Coll {\n  <T> T[] toArray(T[] a);\n  int size();\n}\n", "T", 2},
        {"Java: a declared type is a use", "src/Use.java", "List<T> xs = new ArrayList<>();\n", "T", 0},
        {"Rust: an impl's", "src/queue.rs", "impl<T: Ord> Queue<T> {\n    fn push(&mut self, v: T) {}\n}\n", "T", 3},
        {"Rust: a function's, after a lifetime", "src/get.rs",
         "pub fn get<'a, K>(map: &'a Map<K>) -> &'a K\nwhere\n    K: Ord,\n{\n    map.first()\n}\n", "K", 6},
        {"Rust: an associated type's binding is a use", "src/it.rs", "fn take(it: impl Iterator<Item = T>) {}\n",
         "Item", 0},
        {"Go: a function's", "src/keys.go", "func Keys[K comparable, V any](m map[K]V) []K {\n\treturn nil\n}\n", "K",
         3},
        {"Go: a type's", "src/list.go", "type List[T any] []T\n\nvar x T\n", "T", 1},
        {"Go: an array's length is no type parameter", "src/buf.go", "type Buf [Size]byte\n", "Size", 0},
        {"Go: a method's receiver binds its type's parameters for the method", "src/stack.go",
         "func (s *Stack[T]) Push(v T) {\n\ts.items = append(s.items, v)\n}\n\nvar x T\n", "T", 3},
        {"Go: a receiver of two parameters, a value receiver", "src/pair.go",
         "func (p Pair[K, V]) Swap() Pair[V, K] {\n\treturn Pair[V, K]{}\n}\n", "V", 3},
        {"Go: a receiver without a name", "src/list.go", "func (List[T]) Len() int { return 0 }\nvar y T\n", "T", 1},
        {"Go: a parameter's type argument is a use", "src/use.go", "func Use(s *Stack[T]) {\n}\n", "T", 0},
        {"C++: a template's", "src/max.h", "template <typename T>\nT max(T a, T b) {\n  return a;\n}\nT x;\n", "T", 4},
        {"C++: a type argument is a use", "src/v.cpp", "std::vector<T> v;\n", "T", 0},
    };
    for (const ScopeCase& c : cases) {
        // The trace lasts for one turn of the loop, so a failure carries the label of its own row.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(scopeEndLine(c), c.end_line);
    }
}

// The second argument is the offset of the bracket that opens the list, and the names come back in
// list order.
TEST(TypeParameters, NamesOfAList) {
    // The lifetime 'a is left out, as are the bound Ord and the type usize; of `const N: usize`
    // only N counts.
    const std::string_view head = "fn get<'a, K: Ord, const N: usize>(x: &'a K)";
    EXPECT_EQ(typeParameterNames(head, head.find('<'), profileOf("a.rs")),
              (std::vector<std::string_view>{"K", "N"}));
    // Nested brackets must be matched: X and Y belong to a bound and a default, and in `Tuple<Y>>`
    // the first '>' closes Tuple while the second closes the list.
    const std::string_view ts = "isDef<State, E extends Tuple<X> = Tuple<Y>>(";
    EXPECT_EQ(typeParameterNames(ts, ts.find('<'), profileOf("a.ts")), (std::vector<std::string_view>{"State", "E"}));
}

// A type parameter that shares a module type's name makes no row of that type:
// neither a dependent of it nor a dependency of its declaration.
TEST(TypeParameters, NoRowsOfTheModuleTypeOfTheirName) {
    ImpactTree tree;
    tree.add("src/types.ts",
             "export type State = { value: number }\n"
             "export type Enhancers = ReadonlyArray<number>\n");
    tree.add("src/slice.ts",
             "import type { State } from './types'\n"
             "\n"
             "function isDef<State>(\n"
             "  r: any,\n"
             "): r is Def<State> {\n"
             "  return r.ok\n"
             "}\n"
             "\n"
             "export type Api<\n"
             "  Enhancers extends string = 'core',\n"
             "> = Record<Enhancers, State>\n"
             "\n"
             "export function useState(s: State) {\n"
             "  return isDef(s)\n"
             "}\n");
    EXPECT_EQ(tree.taggedDependents("Enhancers"), std::vector<std::string>{});
    EXPECT_EQ(tree.taggedDependents("State"),
              (std::vector<std::string>{"src/slice.ts:1  [use]", "src/slice.ts:11  [use]",
                                        "src/slice.ts:13  in useState  [use]"}));
    // The file imports a State, yet the one in isDef's signature is its own parameter, so no
    // dependency on src/types.ts may appear.
    EXPECT_EQ(tree.analyze("isDef").dependencies, std::vector<std::string>{});
}

}  // namespace
}  // namespace prask
