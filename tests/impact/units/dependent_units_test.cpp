#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "impact/analyze_symbol.h"
#include "support/impact_tree.h"

namespace prask {
namespace {

using test::ImpactTree;

// The unit a dependent row names, where real code wrote its function in a
// form the plain header rules miss: a shell name with '-', '.' or ':', a
// Ruby method with a `rescue`, `else` or `ensure` clause, a JavaScript arrow
// without braces, a Rust function under an attribute written over lines,
// TypeScript's overload signatures, and braces that open a type, not a
// body. One row per unit, at its first reference.
struct Case {
    std::string_view label;
    ImpactTree tree;
    std::string_view symbol;
    std::vector<std::string> rows;
};

void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.tree.taggedDependents(c.symbol), c.rows);
    }
}

TEST(DependentUnits, ShellNamesWithPunctuation) {
    expectCases({
        {"'-', '.' and ':' in a function's name",
         {{"completion/systemd-cryptenroll.sh",
           "__contains_word() {\n"
           "    local w word=$1; shift\n"
           "    for w in \"$@\"; do [[ $w = \"$word\" ]] && return; done\n"
           "}\n"
           "\n"
           "_systemd-cryptenroll() {\n"
           "    local cur=$1\n"
           "    if __contains_word \"$cur\" --help; then\n"
           "        return\n"
           "    fi\n"
           "}\n"
           "\n"
           "_mkfs.minix_module()\n"
           "{\n"
           "    __contains_word \"$1\" x\n"
           "}\n"
           "\n"
           "git:check() {\n"
           "    __contains_word \"$1\" y\n"
           "}\n"}},
         "__contains_word",
         {"completion/systemd-cryptenroll.sh:8  in _systemd-cryptenroll  [use]",
          "completion/systemd-cryptenroll.sh:15  in _mkfs.minix_module  [use]",
          "completion/systemd-cryptenroll.sh:19  in git:check  [use]"}},
    });
}

TEST(DependentUnits, RubyMethodLevelClauses) {
    expectCases({
        {"rescue, else and ensure at the method's indent belong to it",
         {{"lib/loader.rb",
           "class Loader\n"
           "  def load_all(path)\n"
           "    data = read_file(path)\n"
           "  rescue IOError => e\n"
           "    read_file(path)\n"
           "  else\n"
           "    read_file(path)\n"
           "  ensure\n"
           "    read_file(path)\n"
           "  end\n"
           "\n"
           "  def read_file(p)\n"
           "    File.read(p)\n"
           "  end\n"
           "end\n"},
          {"lib/callers.rb",
           "def caller_one\n"
           "  x = 2\n"
           "rescue\n"
           "  read_file(3)\n"
           "end\n"
           "\n"
           "def caller_two\n"
           "  y = 2\n"
           "ensure\n"
           "  read_file(4)\n"
           "end\n"
           "\n"
           "def caller_three\n"
           "  begin\n"
           "    z = 1\n"
           "  rescue\n"
           "    read_file(5)\n"
           "  end\n"
           "end\n"}},
         "read_file",
         {"lib/loader.rb:3  in load_all  [use]", "lib/callers.rb:4  in caller_one  [use]",
          "lib/callers.rb:10  in caller_two  [use]", "lib/callers.rb:17  in caller_three  [use]"}},
    });
}

TEST(DependentUnits, JavaScriptArrowsWithoutBraces) {
    expectCases({
        {"the arrow's unit runs to its expression's end",
         {{"src/price.js", "function price(x) {\n  return x.cost;\n}\n"},
          {"src/use.js",
           "const total = (items) =>\n"
           "  items\n"
           "    .filter((x) => price(x) > 0)\n"
           "    .map((x) => price(x))\n"
           "    .reduce((s, v) => s + v, 0);\n"
           "\n"
           "const single = (a) => price(a) + price(a.b);\n"
           "\n"
           "export const cheap = items => items.filter(x => price(x) < 10);\n"
           "\n"
           "price(0);\n"
           "const { make = () => price(2) } = options;\n"
           "\n"
           "function wrapped() {\n"
           "  return price(1);\n"
           "}\n"}},
         "price",
         {"src/use.js:3  in total  [use]", "src/use.js:7  in single  [use]", "src/use.js:9  in cheap  [use]",
          "src/use.js:11  [use]", "src/use.js:12  [use]", "src/use.js:15  in wrapped  [use]"}},
    });
}

// Inside a function, only a constant holds an arrow as a unit of its own
// (`const f = () => {`); one given to a member or a literal's key is the
// function's around it, as ctags's JavaScript parser and the TypeScript
// language service's call hierarchy both read it, while a `function`
// expression given to a member is its own (ctags). At file scope each is a
// unit. A parameter's object type over lines is the function's head, and an
// item of a literal above a method's head is no part of it.
TEST(DependentUnits, JavaScriptFunctionValuesInFunctions) {
    const std::pair<std::string_view, std::string_view> defined = {
        "src/call.ts", "export function callObserver(f: () => void) {\n  f()\n}\n"};
    expectCases({
        {"a member's and a key's function values inside a function, a constant's, and at file scope",
         {defined,
          {"src/a.ts",
           "export function behaviorSubject(initial: number) {\n"
           "  obs.next = (value: number) => {\n"
           "    callObserver(() => value)\n"
           "  }\n"
           "}\n"},
          {"src/b.ts",
           "export function behaviorSubject(initial: number) {\n"
           "  obs.get = () => callObserver(() => initial)\n"
           "}\n"},
          {"src/c.ts",
           "function createStreamController() {\n"
           "  const controller = {\n"
           "    close: () => {\n"
           "      callObserver(() => 0)\n"
           "    },\n"
           "  }\n"
           "  return controller\n"
           "}\n"},
          {"src/c2.js",
           "function create(context) {\n"
           "  const nodes = {}\n"
           "  nodes.VariableDeclaration = function (node) {\n"
           "    callObserver(() => node)\n"
           "  }\n"
           "}\n"},
          {"src/d.ts",
           "export function behaviorSubject(initial: number) {\n"
           "  const notify = () => {\n"
           "    callObserver(() => initial)\n"
           "  }\n"
           "}\n"},
          {"src/e.js",
           "exports.flush = function () {\n"
           "  callObserver(() => 0)\n"
           "}\n"
           "module.exports.api = {\n"
           "  close: () => {\n"
           "    callObserver(() => 1)\n"
           "  },\n"
           "}\n"}},
         "callObserver",
         {"src/a.ts:3  in behaviorSubject  [use]", "src/b.ts:2  in behaviorSubject  [use]",
          "src/c.ts:4  in createStreamController  [use]", "src/c2.js:4  in VariableDeclaration  [use]",
          "src/d.ts:3  in notify  [use]",
          "src/e.js:2  in flush  [use]", "src/e.js:6  in close  [use]"}},
        {"a parameter's object type over lines",
         {defined,
          {"src/ApiProvider.tsx",
           "export function ApiProvider(props: {\n"
           "  children: any\n"
           "  setup?: Parameters<typeof callObserver>[1] | false\n"
           "}) {\n"
           "  return props.children\n"
           "}\n"}},
         "callObserver",
         {"src/ApiProvider.tsx:3  in ApiProvider  [use]"}},
        {"a literal's item above a method's head",
         {defined,
          {"src/createSlice.ts",
           "export function createSlice(name: string) {\n"
           "  const slice = {\n"
           "    name,\n"
           "    ...callObserver(name),\n"
           "    injectInto(injectable, { reducerPath, ...config } = {}) {\n"
           "      return injectable\n"
           "    },\n"
           "  }\n"
           "  return slice\n"
           "}\n"}},
         "callObserver",
         {"src/createSlice.ts:4  in createSlice  [use]"}},
        {"a result's tuple type over lines, its items' types led by their names",
         {defined,
          {"src/mapBuilders.ts",
           "export function executeCallback<S>(\n"
           "  callback: (builder: Builder<S>) => void,\n"
           "): [\n"
           "  Reducers<S, any>,\n"
           "  Reducer<S, Action> | undefined,\n"
           "] {\n"
           "  return callObserver(callback)\n"
           "}\n"}},
         "callObserver",
         {"src/mapBuilders.ts:7  in executeCallback  [use]"}},
    });
}

// Without ';' a line that loads a module ends its statement: it is no part
// of the head of the function below it.
TEST(DependentUnits, ModuleLinesEndTheirStatement) {
    const std::pair<std::string_view, std::string_view> defined = {
        "src/b.ts", "export function publicOne(x: number) {\n  return x\n}\n"};
    expectCases({
        {"an import right above a function",
         {defined,
          {"src/a.ts",
           "import { publicOne } from './b'\n"
           "export function cee(b: number) {\n"
           "  return publicOne(b)\n"
           "}\n"}},
         "publicOne",
         {"src/a.ts:1  [use]", "src/a.ts:3  in cee  [use]"}},
        {"the last line of an import over lines",
         {defined,
          {"src/a.ts",
           "import {\n"
           "  publicOne } from './b'\n"
           "export function dee(b: number) {\n"
           "  return publicOne(b)\n"
           "}\n"}},
         "publicOne",
         {"src/a.ts:2  [use]", "src/a.ts:4  in dee  [use]"}},
        {"Kotlin's import of a name",
         {{"src/main/kotlin/b/Ones.kt", "fun publicOne(x: Int): Int {\n  return x\n}\n"},
          {"src/main/kotlin/a/Cee.kt",
           "import b.publicOne\n"
           "fun cee(b: Int): Int {\n"
           "  return publicOne(b)\n"
           "}\n"}},
         "publicOne",
         {"src/main/kotlin/a/Cee.kt:1  [use]", "src/main/kotlin/a/Cee.kt:3  in cee  [use]"}},
        {"Python's imports, over lines too, above functions",
         {{"pkg/b.py", "def publicOne(x):\n    return x\n"},
          {"pkg/a.py",
           "from pkg.b import publicOne\n"
           "def cee(b):\n"
           "    return publicOne(b)\n"
           "from pkg.b import (\n"
           "    publicOne,\n"
           ")\n"
           "def dee(b):\n"
           "    return publicOne(b)\n"
           "import pkg.b\n"
           "@wraps(cee)\n"
           "def eff(b):\n"
           "    return pkg.b.publicOne(b)\n"}},
         "publicOne",
         {"pkg/a.py:1  [use]", "pkg/a.py:3  in cee  [use]", "pkg/a.py:5  [use]", "pkg/a.py:8  in dee  [use]",
          "pkg/a.py:12  in eff  [use]"}},
        {"Ruby's requires and includes above methods",
         {{"lib/b.rb", "def public_one(x)\n  x\nend\n"},
          {"lib/a.rb",
           "require_relative 'b'\n"
           "def cee(b)\n"
           "  public_one(b)\n"
           "end\n"
           "module M\n"
           "  include Comparable\n"
           "  def dee b\n"
           "    public_one b\n"
           "  end\n"
           "  extend Forwardable\n"
           "  def self.eff\n"
           "    public_one(1)\n"
           "  end\n"
           "end\n"}},
         "public_one",
         {"lib/a.rb:3  in cee  [use]", "lib/a.rb:8  in dee  [use]", "lib/a.rb:12  in eff  [use]"}},
        {"shell's sourced files above functions",
         {{"lib/b.sh", "public_one() {\n  echo \"$1\"\n}\n"},
          {"lib/a.sh",
           ". ./b.sh\n"
           "cee() {\n"
           "  public_one \"$1\"\n"
           "}\n"
           "source ./b.sh\n"
           "function dee {\n"
           "  public_one \"$1\"\n"
           "}\n"
           "source \"$dir\"/b.sh \\\n"
           "  --quiet\n"
           "eff()\n"
           "{\n"
           "  public_one \"$1\"\n"
           "}\n"}},
         "public_one",
         {"lib/a.sh:3  in cee  [use]", "lib/a.sh:7  in dee  [use]", "lib/a.sh:13  in eff  [use]"}},
    });
}

// A Kotlin class's head with its constructor's parameters, over lines or
// not, heads a type: its methods are units of their own, its members
// definitions of the class, no locals of a function.
TEST(DependentUnits, KotlinClassesWithConstructors) {
    expectCases({
        {"a head over lines and one with a base",
         {{"src/main/kotlin/a/Log.kt",
           "class Log(\n"
           "  category: String,\n"
           "  dir: File\n"
           ") {\n"
           "  fun append(entry: String) {\n"
           "    ensureFile()\n"
           "  }\n"
           "\n"
           "  private fun ensureFile() {\n"
           "    File(dir).create()\n"
           "  }\n"
           "}\n"
           "data class Entry(val text: String) : Base(text) {\n"
           "  fun check() = ensureFile()\n"
           "  override fun toString(): String {\n"
           "    return ensureFile()\n"
           "  }\n"
           "}\n"}},
         "ensureFile",
         {"src/main/kotlin/a/Log.kt:6  in append  [use]", "src/main/kotlin/a/Log.kt:14  in check  [use]",
          "src/main/kotlin/a/Log.kt:16  in toString  [use]"}},
    });
}

// A Kotlin function whose head an '=' ends has its expression for a body,
// on the head's line or over the lines below, a lambda's braces in it; a
// name in backticks names its unit; a return type may hold type arguments; a
// string's template `${...}` is code, its quotes nested.
TEST(DependentUnits, KotlinExpressionBodiesAndQuotedNames) {
    expectCases({
        {"expression bodies and a name in backticks",
         {{"src/main/kotlin/a/Calc.kt",
           "fun oneLine(x: Int): Int = helper(x)\n"
           "\n"
           "fun overLines(a: Int) =\n"
           "    a +\n"
           "        helper(a * 2)\n"
           "\n"
           "override suspend fun <I, O> register(\n"
           "  contract: Contract<I, O>\n"
           "): Launcher<I, O> =\n"
           "  withActivity { activity ->\n"
           "    helper(1)\n"
           "  }\n"
           "\n"
           "fun after() {\n"
           "  helper(2)\n"
           "}\n"
           "\n"
           "fun `adds two`() {\n"
           "  helper(3)\n"
           "}\n"
           "\n"
           "fun helper(x: Int): Int = x + 1\n"
           "\n"
           "public inline fun <K, V, R> Map<out K, V>.mapValues(f: (V) -> R): Map<K, R> {\n"
           "    return helper(size)\n"
           "}\n"}},
         "helper",
         {"src/main/kotlin/a/Calc.kt:1  in oneLine  [use]", "src/main/kotlin/a/Calc.kt:5  in overLines  [use]",
          "src/main/kotlin/a/Calc.kt:11  in register  [use]", "src/main/kotlin/a/Calc.kt:15  in after  [use]",
          "src/main/kotlin/a/Calc.kt:19  in adds two  [use]", "src/main/kotlin/a/Calc.kt:25  in mapValues  [use]"}},
        {"a head without a body is no expression's",
         {{"src/main/kotlin/a/Api.kt",
           "interface Api {\n"
           "  fun size(): Int\n"
           "}\n"
           "val total = helper(4)\n"
           "fun helper(x: Int): Int = x\n"}},
         "helper",
         {"src/main/kotlin/a/Api.kt:4  [use]"}},
        {"a string's template holds code whose quotes end nothing",
         {{"src/main/kotlin/a/Render.kt",
           "fun render(map: Map<String, String>): String {\n"
           "  val text = \"${map[\"k\"]} {\"\n"
           "  val raw = \"\"\"C:\\\"\"\"\n"
           "  return helper(text + raw)\n"
           "}\n"
           "fun after() {\n"
           "  helper(\"${1}\")\n"
           "}\n"
           "fun helper(x: String): String = x\n"}},
         "helper",
         {"src/main/kotlin/a/Render.kt:4  in render  [use]", "src/main/kotlin/a/Render.kt:7  in after  [use]"}},
    });
}

// Swift's `deinit` heads its body; a compile condition above a head is no
// part of it; a string's interpolation holds code whose quotes do not end
// the string; an argument's label is no use of a namesake.
TEST(DependentUnits, SwiftDeinitConditionsInterpolationAndLabels) {
    expectCases({
        {"deinit, #if above a head, a quote in an interpolation",
         {{"ios/Store.swift",
           "class Store {\n"
           "  deinit {\n"
           "    flush(all: true)\n"
           "  }\n"
           "}\n"
           "#if os(iOS)\n"
           "func orientations(\n"
           "  for idiom: Idiom\n"
           ") -> Mask {\n"
           "  let text = \"\\(dict[\"k\"]) {\"\n"
           "  return flush(all: false)\n"
           "}\n"
           "#endif\n"
           "func flush(all: Bool) -> Mask {\n"
           "  return Mask()\n"
           "}\n"}},
         "flush",
         {"ios/Store.swift:3  in deinit  [use]", "ios/Store.swift:11  in orientations  [use]"}},
        {"labels",
         {{"ios/Labels.swift",
           "func label() -> Int {\n"
           "  return 1\n"
           "}\n"
           "func greet(name: String) -> String {\n"
           "  return show(label: name, count: label())\n"
           "}\n"
           "func other() {\n"
           "  show(label: 2, [label: 3])\n"
           "}\n"}},
         "label",
         {"ios/Labels.swift:5  in greet  [use]", "ios/Labels.swift:8  in other  [use]"}},
    });
}

// A Java record's head lists its components: its block holds methods, each
// a unit of its own, and the record is a type.
TEST(DependentUnits, JavaRecordsHoldMembers) {
    expectCases({
        {"methods of a record",
         {{"src/main/java/a/Point.java",
           "public record Point(int x, int y) {\n"
           "    static <T extends Comparable<? super T>> List<T> sorted(\n"
           "            Collection<? extends T> items)\n"
           "            throws IOException {\n"
           "        return helper(items);\n"
           "    }\n"
           "    interface Shape {\n"
           "        default double area() {\n"
           "            return helper(1);\n"
           "        }\n"
           "    }\n"
           "    static int helper(Object o) { return 0; }\n"
           "}\n"}},
         "helper",
         {"src/main/java/a/Point.java:5  in sorted  [use]", "src/main/java/a/Point.java:9  in area  [use]"}},
    });
}

// In Swift '#' opens no comment: the braces after `#available` and the
// lines under `#if` are code, so the function around a call stays its unit.
TEST(DependentUnits, SwiftHashesAreCode) {
    expectCases({
        {"an availability check and a conditional block",
         {{"ios/Settings.swift",
           "func toSettings(\n"
           "  for output: Output, options: Options\n"
           ") throws -> Settings {\n"
           "  if #available(iOS 16.0, *) {\n"
           "    settings.size = output.size\n"
           "  }\n"
           "#if DEBUG\n"
           "  log(settings)\n"
           "#endif\n"
           "  return flashMode(settings)\n"
           "}\n"
           "\n"
           "func flashMode(_ s: Settings) -> Mode {\n"
           "  return s.mode\n"
           "}\n"}},
         "flashMode",
         {"ios/Settings.swift:10  in toSettings  [use]"}},
    });
}

// TypeScript heads over lines are one head, and an arrow without braces
// whose expression holds an object's or a type's braces is a unit.
TEST(DependentUnits, TypeScriptHeadsOverLines) {
    const std::pair<std::string_view, std::string_view> defined = {
        "src/target.ts", "export function target(x: unknown) {\n  return x\n}\n"};
    expectCases({
        {"type parameters over lines",
         {defined,
          {"src/a.ts",
           "export function genericMultiline<\n"
           "  T extends number,\n"
           ">(a: T) {\n"
           "  return target(a)\n"
           "}\n"}},
         "target",
         {"src/a.ts:4  in genericMultiline  [use]"}},
        {"a destructured and typed parameter over lines",
         {defined,
          {"src/a.ts",
           "export function destructured({\n"
           "  a,\n"
           "}: {\n"
           "  a: number\n"
           "}) {\n"
           "  return target(a)\n"
           "}\n"}},
         "target",
         {"src/a.ts:6  in destructured  [use]"}},
        {"an annotated arrow with a destructured parameter",
         {defined,
          {"src/a.ts",
           "export const handler: Builder = ({\n"
           "  api,\n"
           "}) => {\n"
           "  return target(api)\n"
           "}\n"}},
         "target",
         {"src/a.ts:4  in handler  [use]"}},
        {"a generic arrow over lines",
         {defined,
          {"src/a.ts",
           "export const genericArrow = <\n"
           "  T extends number,\n"
           ">(a: T) => {\n"
           "  return target(a)\n"
           "}\n"}},
         "target",
         {"src/a.ts:4  in genericArrow  [use]"}},
        {"an arrow without braces whose expression holds a type's",
         {defined,
          {"src/a.ts",
           "export function createAction(type: string) {\n"
           "  return type\n"
           "}\n"
           "actionCreator.match = (action: unknown): action is PayloadAction =>\n"
           "  (action as { type?: unknown }).type === target\n"
           "\n"
           "export const isAction = (action: unknown) =>\n"
           "  target({ type: action }) !== undefined\n"}},
         "target",
         {"src/a.ts:5  in match  [use]", "src/a.ts:8  in isAction  [use]"}},
        {"a generic arrow whose expression is a named function with its braces",
         {defined,
          {"src/a.ts",
           "export const buildGetDefaultMiddleware = <S = any>(): GetDefaultMiddleware<S> =>\n"
           "  function getDefaultMiddleware(options) {\n"
           "    return target(options)\n"
           "  }\n"}},
         "target",
         {"src/a.ts:3  in getDefaultMiddleware  [use]"}},
    });
}

// Heads that C++, Java and Rust write over lines: a member's head with a
// blank line before its body, an operator's name, a call on the continued
// line of a declaration (no head), an anonymous class's method whose head
// runs over lines, and a `where` clause's bounds (no head either).
TEST(DependentUnits, HeadsOverLinesInClassesAndBounds) {
    expectCases({
        {"C++ members, operators and a declaration continued",
         {{"gold/tilegx.cc",
           "template<int size>\n"
           "class Relocate_functions\n"
           "{\n"
           " public:\n"
           "  static inline void\n"
           "  pcrela(unsigned char* view,\n"
           "         unsigned int r_type)\n"
           "\n"
           "  {\n"
           "    helper(view);\n"
           "  }\n"
           "  uint8_t operator[](size_t i) const {\n"
           "    return helper(i);\n"
           "  }\n"
           "};\n"
           "\n"
           "Facts patternFacts(const Matcher& matcher) {\n"
           "    const CoverSettings settings =\n"
           "        matcher.caseless || helper(\"NO_COVER\") ? CoverSettings{} : kCoverOn;\n"
           "    return Facts{settings};\n"
           "}\n"},
          {"gold/helper.cc", "int helper(int x) { return x; }\n"}},
         "helper",
         {"gold/tilegx.cc:10  in pcrela  [use]", "gold/tilegx.cc:13  in operator[]  [use]",
          "gold/tilegx.cc:19  in patternFacts  [use]"}},
        {"a Java anonymous class's method with its head over lines",
         {{"java/lang/Module.java",
           "class Module {\n"
           "    private ClassLoader loader(ClassLoader parent) {\n"
           "        ClassLoader cl = new ClassLoader(parent) {\n"
           "            @Override\n"
           "            protected Class<?> loadClass(String cn, boolean resolve)\n"
           "                throws ClassNotFoundException\n"
           "            {\n"
           "                return super.loadClass(cn, resolve);\n"
           "            }\n"
           "        };\n"
           "        return cl;\n"
           "    }\n"
           "}\n"},
          {"java/lang/ClassLoader.java",
           "public abstract class ClassLoader {\n"
           "    protected Class<?> loadClass(String name, boolean resolve) {\n"
           "        return null;\n"
           "    }\n"
           "}\n"}},
         "loadClass",
         {"java/lang/Module.java:5  in loadClass  [use]"}},
        {"a Rust impl's `where` clause",
         {{"src/map.rs",
           "impl<K, V, F> fmt::Debug for ExtractIf<'_, K, V, F>\n"
           "where\n"
           "    F: FnMut(&K, &mut V) -> bool,\n"
           "{\n"
           "    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {\n"
           "        f.write_str(peek(1))\n"
           "    }\n"
           "}\n"
           "\n"
           "pub fn retain<F>(&mut self, mut f: F)\n"
           "where\n"
           "    F: FnMut(&K, &mut V) -> bool,\n"
           "{\n"
           "    peek(2);\n"
           "}\n"},
          {"src/peek.rs", "pub fn peek(x: u32) -> u32 {\n    x\n}\n"}},
         "peek",
         {"src/map.rs:6  in fmt  [use]", "src/map.rs:14  in retain  [use]"}},
        {"bounds name no unit",
         {{"src/map.rs",
           "impl<K, V, F> Iterator for ExtractIf<'_, K, V, F>\n"
           "where\n"
           "    F: FnMut(&K, &mut V) -> bool,\n"
           "{\n"
           "    type Item = (K, V);\n"
           "}\n"}},
         "FnMut",
         {"src/map.rs:3  [use]"}},
        {"a C++ destructor keeps its '~'",
         {{"details/thread_pool-inl.h",
           "SPDLOG_INLINE thread_pool::thread_pool(size_t n)\n"
           "{\n"
           "    post_msg(n);\n"
           "}\n"
           "\n"
           "SPDLOG_INLINE thread_pool::~thread_pool()\n"
           "{\n"
           "    post_msg(0);\n"
           "}\n"},
          {"details/post.h", "inline void post_msg(size_t n) { (void)n; }\n"}},
         "post_msg",
         {"details/thread_pool-inl.h:3  in thread_pool  [use]", "details/thread_pool-inl.h:8  in ~thread_pool  [use]"}},
        {"a Rust match arm whose value is a match",
         {{"src/literal.rs",
           "fn suffixes(expr: &Hir, lits: &mut Literals) {\n"
           "    match *expr.kind() {\n"
           "        HirKind::Repetition(ref x) => match x.kind {\n"
           "            RepetitionKind::OneOrMore => {\n"
           "                repeat_more(&x.hir, lits);\n"
           "            }\n"
           "        },\n"
           "        _ => lits.cut(),\n"
           "    }\n"
           "}\n"
           "\n"
           "fn repeat_more(h: &Hir, lits: &mut Literals) {}\n"}},
         "repeat_more",
         {"src/literal.rs:5  in suffixes  [use]"}},
        {"a Go method whose receiver has type parameters",
         {{"stack/stack.go",
           "package stack\n"
           "\n"
           "func (s *Stack[T]) Push(v T) {\n"
           "\ts.items = grow(s.items, v)\n"
           "}\n"
           "\n"
           "func (l list[T]) append(x T) list[T] {\n"
           "\treturn grow(l, x)\n"
           "}\n"},
          {"stack/grow.go", "package stack\n\nfunc grow[T any](a []T, v T) []T { return append(a, v) }\n"}},
         "grow",
         {"stack/stack.go:4  in Push  [use]", "stack/stack.go:8  in append  [use]"}},
        {"a Go switch's cases above a composite literal head no unit",
         {{"slog/value.go",
           "package slog\n"
           "\n"
           "func AnyValue(v any) Value {\n"
           "\tswitch v := v.(type) {\n"
           "\tcase string:\n"
           "\t\treturn StringValue(v)\n"
           "\tcase time.Duration:\n"
           "\t\treturn DurationValue(v)\n"
           "\tdefault:\n"
           "\t\treturn Value{}\n"
           "\t}\n"
           "}\n"},
          {"slog/duration.go", "package slog\n\nfunc DurationValue(v time.Duration) Value {\n\treturn Value{}\n}\n"}},
         "DurationValue",
         {"slog/value.go:8  in AnyValue  [use]"}},
    });
}

// What tokio's blocking pool writes: an attribute over lines above a
// function, inside a macro's braces; and one right under another function.
// (A body that opens with `let x = if ... {` was never the fault.)
TEST(DependentUnits, RustFunctionsUnderAttributesOverLines) {
    expectCases({
        {"a cfg_attr over lines inside a macro's braces",
         {{"src/runtime/blocking/pool.rs",
           "impl Spawner {\n"
           "    pub(crate) fn spawn_blocking_inner(&self) -> u32 {\n"
           "        1\n"
           "    }\n"
           "\n"
           "    cfg_fs! {\n"
           "        #[track_caller]\n"
           "        #[cfg_attr(any(\n"
           "            all(loom, not(test)), // the function is covered by loom tests\n"
           "            test\n"
           "        ), allow(dead_code))]\n"
           "        pub(crate) fn spawn_mandatory_blocking(&self) -> u32 {\n"
           "            let (join_handle, result) = if cfg!(debug_assertions) && size_of::<F>() > 2048 {\n"
           "                self.spawn_blocking_inner()\n"
           "            } else {\n"
           "                self.spawn_blocking_inner()\n"
           "            };\n"
           "            join_handle\n"
           "        }\n"
           "    }\n"
           "}\n"},
          {"src/runtime/abi.rs",
           "pub fn build_flags(cfg: &Config) -> u32 {\n"
           "    let abi = if cfg!(windows) {\n"
           "        1\n"
           "    } else {\n"
           "        2\n"
           "    };\n"
           "    abi + spawn_blocking_inner()\n"
           "}\n"}},
         "spawn_blocking_inner",
         {"src/runtime/blocking/pool.rs:14  in spawn_mandatory_blocking  [use]",
          "src/runtime/abi.rs:7  in build_flags  [use]"}},
        {"a cfg over lines right under another function",
         {{"src/runtime/run.rs",
           "fn spawn_inner() -> u32 { 1 }\n"
           "#[cfg(any(\n"
           "    test,\n"
           "    loom\n"
           "))]\n"
           "fn run_blocking() -> u32 {\n"
           "    spawn_inner()\n"
           "}\n"}},
         "spawn_inner",
         {"src/runtime/run.rs:7  in run_blocking  [use]"}},
    });
}

// `pub(crate)` limits who sees an item; its parentheses hold no parameters,
// so a struct's or a trait's body is no function's.
TEST(DependentUnits, RustVisibilityIsNoParameterList) {
    expectCases({
        {"a struct's and a trait's bodies",
         {{"src/runtime/task/inject.rs",
           "pub(crate) struct Inject<T: 'static> {\n"
           "    len: AtomicUsize,\n"
           "}\n"
           "\n"
           "pub(crate) trait Storage {\n"
           "    fn event_info(&self, id: EventId) -> Option<&AtomicUsize>;\n"
           "}\n"
           "\n"
           "pub(super) fn count(inject: &Inject<u8>) -> usize {\n"
           "    inject.len.load(AtomicUsize::ORDER)\n"
           "}\n"},
          {"src/loom/atomic_usize.rs", "pub(crate) struct AtomicUsize {\n    inner: usize,\n}\n"}},
         "AtomicUsize",
         {"src/runtime/task/inject.rs:2  [use]", "src/runtime/task/inject.rs:6  [use]",
          "src/runtime/task/inject.rs:10  in count  [use]"}},
    });
}

// C heads that a plain header does not read: one in each branch of a
// conditional (the first branch names the unit, as ctags reads it) and
// functions that return a function pointer.
TEST(DependentUnits, CHeadsOfConditionalsAndFunctionPointers) {
    expectCases({
        {"a head in each branch of a conditional",
         {{"intl/dcigettext.c",
           "#ifdef IN_LIBGLOCALE\n"
           "char *\n"
           "gl_dcigettext (const char *domainname,\n"
           "\t       const char *localename)\n"
           "#else\n"
           "char *\n"
           "DCIGETTEXT (const char *domainname)\n"
           "#endif\n"
           "{\n"
           "  return lookup (domainname);\n"
           "}\n"},
          {"intl/lookup.c", "char *\nlookup (const char *name)\n{\n  return 0;\n}\n"}},
         "lookup",
         {"intl/dcigettext.c:10  in gl_dcigettext  [use]"}},
        {"functions returning function pointers",
         {{"elf/vismod2.c",
           "int\n(*getinmod2 (void)) (void)\n{\n  return protinmod;\n}\n\n"
           "int (*ax25_protocol_function(unsigned int pid))(struct sk_buff *, ax25_cb *)\n{\n"
           "\treturn protinmod;\n}\n"},
          {"elf/protinmod.c", "int\nprotinmod (void)\n{\n  return 1;\n}\n"}},
         "protinmod",
         {"elf/vismod2.c:4  in getinmod2  [use]", "elf/vismod2.c:9  in ax25_protocol_function  [use]"}},
    });
}

TEST(DependentUnits, TypeScriptOverloadsAndTypeLiterals) {
    expectCases({
        {"overload signatures above a function, object types in them, are part of it",
         {{"src/internal/observable/of.ts",
           "import { Observable } from '../Observable';\n"
           "export function of(value: null): Observable<null>;\n"
           "export function of(value: { [K in any]: never }): Observable<never>;\n"
           "export function of<T>(value: T): Observable<T>;\n"
           "export function of<T>(...args: T[]): Observable<T> {\n"
           "  return from(args);\n"
           "}\n"},
          {"src/internal/Observable.ts", "export class Observable<T> {\n}\n"}},
         "Observable",
         {"src/internal/observable/of.ts:1  [use]", "src/internal/observable/of.ts:2  in of  [use]"}},
        {"a method's overloads, over lines too, are part of it",
         {{"src/internal/Observable.ts",
           "export class Observable<T> {\n"
           "  pipe(): Observable<T>;\n"
           "  pipe<A>(\n"
           "    op1: OperatorFunction<T, A>\n"
           "  ): Observable<A>;\n"
           "  pipe(...operations: any[]): Observable<any> {\n"
           "    return this;\n"
           "  }\n"
           "  forEach(next: OperatorFunction<T, void>): Promise<void>;\n"
           "\n"
           "  /**\n"
           "   * Its documentation runs over more lines than a signature:\n"
           "   *\n   *\n   *\n   *\n   *\n   *\n   *\n   *\n   *\n   *\n   *\n   *\n   *\n   *\n   *\n   *\n   *\n"
           "   * @param promiseCtor a constructor function used to make the Promise\n"
           "   */\n"
           "  forEach(next: (value: T) => void, promiseCtor?: PromiseConstructorLike): Promise<void> {\n"
           "    return 1;\n"
           "  }\n"
           "}\n"},
          {"src/operators.ts", "export type OperatorFunction<T, R> = (source: T) => R;\n"}},
         "OperatorFunction",
         {"src/internal/Observable.ts:4  in pipe  [use]", "src/internal/Observable.ts:9  in forEach  [use]"}},
        {"a call above a function of its name is no overload",
         {{"src/main.ts", "main();\nfunction main() {\n  return 1;\n}\n"}},
         "main",
         {"src/main.ts:1  [use]"}},
        {"an object type inside an interface opens no unit",
         {{"src/internal/scheduler/timeoutProvider.ts",
           "type SetTimeoutFunction = (handler: () => void, timeout?: number) => number;\n"
           "\n"
           "interface TimeoutProvider {\n"
           "  setTimeout: SetTimeoutFunction;\n"
           "  delegate:\n"
           "    | {\n"
           "        setTimeout: SetTimeoutFunction;\n"
           "      }\n"
           "    | undefined;\n"
           "}\n"}},
         "SetTimeoutFunction",
         {"src/internal/scheduler/timeoutProvider.ts:4  [use]",
          "src/internal/scheduler/timeoutProvider.ts:7  [use]"}},
        {"a parameter's object type and default leave the body its function's",
         {{"src/internal/observable/dom/fetch.ts",
           "export function fromFetch<T>(\n"
           "  input: string | Request,\n"
           "  initWithSelector: RequestInit & {\n"
           "    selector?: (response: Response) => ObservableInput<T>;\n"
           "  } = {}\n"
           "): Observable<Response | T> {\n"
           "  const { selector, ...init } = initWithSelector;\n"
           "  return innerFrom(selector(input));\n"
           "}\n"},
          {"src/internal/observable/innerFrom.ts",
           "export function innerFrom<T>(input: T): T {\n  return input;\n}\n"}},
         "innerFrom",
         {"src/internal/observable/dom/fetch.ts:8  in fromFetch  [use]"}},
    });
}

// A head over many lines, as a TypeScript builder writes one: type
// parameters one a line, then a destructured parameter with its type.
TEST(DependentUnits, TypeScriptHeadOverTwentyLines) {
    expectCases({
        {"type parameters and a destructured, typed parameter",
         {{"src/buildThunks.ts",
           "export function buildThunks<\n"
           "  BaseQuery extends BaseQueryFn,\n"
           "  ReducerPath extends string,\n"
           "  Definitions extends EndpointDefinitions,\n"
           ">({\n"
           "  reducerPath,\n"
           "  baseQuery,\n"
           "  context: { endpointDefinitions },\n"
           "  serializeQueryArgs,\n"
           "  api,\n"
           "  assertTagType,\n"
           "}: {\n"
           "  baseQuery: BaseQuery\n"
           "  reducerPath: ReducerPath\n"
           "  context: ApiContext<Definitions>\n"
           "  serializeQueryArgs: InternalSerializeQueryArgs\n"
           "  api: Api<BaseQuery, Definitions, ReducerPath, any>\n"
           "  assertTagType: AssertTagTypes\n"
           "}) {\n"
           "  return target(reducerPath)\n"
           "}\n"
           "function target(p: string) { return p }\n"}},
         "target",
         {"src/buildThunks.ts:20  in buildThunks  [use]"}},
    });
}

}  // namespace
}  // namespace prask
