/*
 * Builds small source trees, asks each for the impact report of one symbol, and compares the front
 * of the report's definition sites and its kind with what is expected. The first test runs a table
 * in which every row carries its own tree, so rows share no state and a new rule is covered by
 * adding a row. The second generates TypeScript heads of a chosen length, so that the type
 * parameter list ends either well past the statement look-ahead or just inside it. A site names
 * its file by a document value, which has to be turned back into a path by the tree that produced
 * the report.
 */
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

// The first seed is the definition a user asks for: of a name that is both
// a method and a field, the method; a type before its constructor's
// definition outside the class; a `def` or `function` before the
// assignment that aliases or declares it ahead. And the kind comes from the
// words of the definition's line, never from a word the name holds, nor
// from a type word that names a variable's type (`struct foo bar = {`).
struct Case {
    // Shown only in failure messages; it has no part in the lookup.
    std::string_view label;
    // Paths and contents of the files. Many rows list the losing file first, as object.h before
    // output.h, so taking the first file's definition would fail them.
    ImpactTree tree;
    // The bare name, without its class or module, so every definition of that name in the tree
    // competes.
    std::string_view symbol;
    std::string first_seed;  // path:line
    // One of "function", "type" or "value" in these rows. Macros and variables both count as
    // "value".
    std::string_view kind;
};

TEST(SeedOrder, FirstSeedAndKind) {
    // Rows with a single definition are there for the kind rather than the order:
    // `structCentralDir` begins with a type word and `parseDurationTests` has a struct type in its
    // value, yet both must come out as "value".
    const std::vector<Case> cases = {
        {"a method after a field of its name (gold's data_size)",
         {{"object.h",
           "class Object\n{\n  struct Location\n  {\n    off_t file_offset;\n    off_t data_size;\n  };\n};\n"},
          {"output.h",
           "class Output_data\n{\n public:\n  off_t\n  data_size() const\n  { return this->data_size_; }\n};\n"}},
         "data_size",
         "output.h:5",
         "function"},
        {"a Rust method after a field of its name",
         {{"src/io/read_buf.rs",
           "pub struct ReadBuf<'a> {\n"
           "    buf: &'a mut [u8],\n"
           "    initialized: usize,\n"
           "}\n\n"
           "impl<'a> ReadBuf<'a> {\n"
           "    pub fn initialized(&self) -> &[u8] {\n"
           "        &self.buf[..self.initialized]\n"
           "    }\n"
           "}\n"}},
         "initialized",
         "src/io/read_buf.rs:7",
         "function"},
        {"a Swift implementation before its protocol's requirement",
         {{"Sources/A/Bridge.swift", "protocol Bridge {\n    func savedCall(id: String) -> Call?\n}\n"},
          {"Sources/A/Impl.swift",
           "class Impl: Bridge {\n    func savedCall(id: String) -> Call? {\n        return nil\n    }\n}\n"}},
         "savedCall",
         "Sources/A/Impl.swift:2",
         "function"},
        {"a Swift type before the extensions of it",
         {{"ios/A/Either+Codable.swift", "extension Either: Codable {\n}\n"},
          {"ios/A/Either.swift", "public extension Either where T: Equatable {\n}\nopen class Either<T, U> {\n}\n"}},
         "Either",
         "ios/A/Either.swift:3",
         "type"},
        {"a generic Swift method before its protocol's requirement",
         {{"ios/A/AnyField.swift", "public protocol AnyField {\n  func withOptions<T>(_ body: T) -> T\n}\n"},
          {"ios/A/Field.swift",
           "public final class Field<Type: Arg>: AnyField {\n"
           "  internal func withOptions<T>(_ body: T) -> T {\n"
           "    return body\n"
           "  }\n"
           "}\n"}},
         "withOptions",
         "ios/A/Field.swift:2",
         "function"},
        {"a Kotlin override before its interface's function",
         {{"src/a/Api.kt", "interface Api {\n  fun size(): Int\n}\n"},
          {"src/a/Impl.kt", "class Impl : Api {\n  override fun size(): Int = 3\n}\n"}},
         "size",
         "src/a/Impl.kt:2",
         "function"},
        {"a class before its constructor defined outside it",
         {{"options.cc", "Pre_options::Pre_options()\n  : target_(\"\")\n{\n}\n"},
          {"options.h", "class Pre_options\n{\n public:\n  Pre_options();\n\n private:\n  int target_;\n};\n"}},
         "Pre_options",
         "options.h:1",
         "type"},
        {"a def before a module's alias of it",
         {{"email/header.py", "import email.quoprimime\n\n_max_append = email.quoprimime._max_append\n"},
          {"email/quoprimime.py", "def _max_append(L, s, maxlen, extra=''):\n    L.append(s)\n"}},
         "_max_append",
         "email/quoprimime.py:1",
         "function"},
        {"a function before the export declared ahead of it (enumToMap)",
         {{"lib/llhttp/utils.js",
           "\"use strict\";\n"
           "Object.defineProperty(exports, \"__esModule\", { value: true });\n"
           "exports.enumToMap = void 0;\n"
           "function enumToMap(obj) {\n"
           "    return obj;\n"
           "}\n"
           "exports.enumToMap = enumToMap;\n"},
          {"lib/llhttp/constants.js", "exports.METHOD_MAP = utils_1.enumToMap(METHODS);\n"}},
         "enumToMap",
         "lib/llhttp/utils.js:4",
         "function"},
        {"a value whose name holds a type word",
         {{"zipfile.py", "structCentralDir = \"<4s4B4HL2L5H2L\"\n\ndef read(fp):\n    return structCentralDir\n"}},
         "structCentralDir",
         "zipfile.py:1",
         "value"},
        {"a local whose type's name ends in `type`",
         {{"gold/gdb-index.cc",
           "off_t\nGdb_index::data_size() const\n{\n  return 0;\n}\n\n"
           "void\nGdb_index::do_write(Output_file* of)\n{\n"
           "  section_size_type data_size = gdb_index_hdr_size;\n  of->write(data_size);\n}\n"}},
         "data_size",
         "gold/gdb-index.cc:2",
         "function"},
        {"a Go variable whose value's type is a struct",
         {{"time/time_test.go",
           "package time_test\n\nvar parseDurationTests = []struct {\n\tin   string\n\twant Duration\n}{\n"
           "\t{\"0\", 0},\n}\n"}},
         "parseDurationTests",
         "time/time_test.go:3",
         "value"},
        {"a C variable of a struct type",
         {{"drivers/mfd/ab8500-core.c",
           "static struct platform_driver ab8500_core_driver = {\n\t.probe = ab8500_probe,\n};\n"}},
         "ab8500_core_driver",
         "drivers/mfd/ab8500-core.c:1",
         "value"},
        {"a Go variable whose name holds one",
         {{"go/types/classes.go", "package types\n\nvar interfaceCount = 0\n"}},
         "interfaceCount",
         "go/types/classes.go:3",
         "value"},
        {"a function with a body before a macro that renames it (glibc's _exit)",
         {{"elf/rtld.c", "#include <unistd.h>\n\n#define _exit exit_internal\n\nvoid f(void) { _exit(1); }\n"},
          {"posix/_exit.c", "void\n_exit (int status)\n{\n  while (1);\n}\n"}},
         "_exit",
         "posix/_exit.c:2",
         "function"},
        {"a macro that renames is a seed where nothing else defines the name",
         {{"sysdeps/ieee754/float128/float128_private.h",
           "#define __ieee754_acoshl __ieee754_acoshf128\n"},
          {"math/e_acosh.c", "double x = __ieee754_acoshl (y);\n"}},
         "__ieee754_acoshl",
         "sysdeps/ieee754/float128/float128_private.h:1",
         "value"},
        {"a TypeScript function's body before its overload signatures written without ';'",
         {{"src/matchers.ts",
           "export function isThunk(): (\n  action: any,\n) => action is Thunk\n"
           "export function isThunk<\n  T extends Thunk[],\n>(...thunks: T): boolean\n"
           "export function isThunk<\n  T extends Thunk[],\n>(...thunks: T | [any]) {\n  return thunks.length > 0\n}\n"}},
         "isThunk",
         "src/matchers.ts:7",
         "function"},
        {"a class's method before a type's function-typed member and a literal's key (query-core's setTimeout)",
         {{"src/timeoutManager.ts",
           "export type TimeoutProvider<TTimerId extends Id = Id> =\n  {\n"
           "    readonly setTimeout: (callback: Callback, delay: number) => TTimerId\n  }\n\n"
           "export const defaultTimeoutProvider: TimeoutProvider = {\n"
           "  setTimeout: (callback, delay) => setTimeout(callback, delay),\n}\n\n"
           "export class TimeoutManager {\n"
           "  setTimeout(callback: Callback, delay: number): Id {\n"
           "    return this.provider.setTimeout(callback, delay)\n  }\n}\n"}},
         "setTimeout",
         "src/timeoutManager.ts:11",
         "function"},
        {"an interface's method before a literal's key of its name (trpc's mutation)",
         {{"src/http/resolveResponse.ts", "const METHODS: Record<ProcedureType, string[]> = {\n  mutation: ['POST'],\n};\n"},
          {"src/procedureBuilder.ts",
           "export interface ProcedureBuilder<TContext> {\n  mutation<$Output>(\n"
           "    resolver: Resolver<TContext, $Output>,\n  ): Procedure<$Output>;\n}\n"}},
         "mutation",
         "src/procedureBuilder.ts:2",
         "function"},
        {"an interface's method before a nested type literal's member (rtk's endpoints)",
         {{"src/core/module.ts",
           "export interface ApiModules<Definitions> {\n  [coreModuleName]: {\n    endpoints: {\n"
           "      [K in keyof Definitions]: Endpoint<K>\n    }\n  }\n}\n"},
          {"src/createApi.ts",
           "export interface CreateApiOptions<Definitions> {\n  endpoints(\n"
           "    build: EndpointBuilder,\n  ): Definitions\n}\n"}},
         "endpoints",
         "src/createApi.ts:2",
         "function"},
        {"a type lent on under a new name in an export list over lines (trpc's index)",
         {{"src/index.ts",
           "export {\n  type inferClientTypes as inferTRPCClientTypes,\n"
           "  type AnyClientTypes as AnyTRPCClientTypes,\n} from './types';\n"},
          {"src/types.ts", "export type AnyClientTypes = { transformer: boolean };\n"}},
         "AnyTRPCClientTypes",
         "src/index.ts:3",
         "type"},
        {"a function's own definition before an export that lends another on under its name",
         {{"src/index.ts", "export { helper as format } from './helpers';\n"},
          {"src/format.ts", "export function format(value: string) {\n  return value.trim()\n}\n"}},
         "format",
         "src/format.ts:1",
         "function"},
        {"an ambient function's declaration is its seed",
         {{"types/index.d.ts", "export declare function isThunk(action: any): boolean\n"}},
         "isThunk",
         "types/index.d.ts:1",
         "function"},
        {"a JavaScript constant whose value reads a variable named type",
         {{"lib/rules.js", "const descriptions = type.filter((t) => t.length);\nexport { descriptions };\n"}},
         "descriptions",
         "lib/rules.js:1",
         "value"},
    };
    for (const Case& c : cases) {
        // Lasts until the end of the iteration, so each failure below names its own row.
        SCOPED_TRACE(c.label);
        const ImpactReport report = c.tree.report(c.symbol);
        // Guards front(), which is undefined on an empty vector. A failed ASSERT leaves the whole
        // test, so the rows after it don't run, while the EXPECTs below let the loop go on.
        ASSERT_FALSE(report.definition_sites.empty());
        const DefinitionSite& first = report.definition_sites.front();
        // Path and line are joined into one string such as "output.h:5", so a mismatch shows both
        // the file and the line that won.
        EXPECT_EQ(c.tree.path(first.document) + ":" + std::to_string(first.line), c.first_seed);
        // The kind belongs to the report as a whole, not to the site, so it is checked separately:
        // the right line with the wrong kind still fails.
        EXPECT_EQ(symbolKindName(report.kind), c.kind);
    }
}

// A head whose type parameters run on past the 800 bytes a statement is
// read over (tanstack form-core's `formOptions<` above 30 bounds) still
// declares its name.
TEST(SeedOrder, TypeParametersPastTheLookAhead) {
    std::string head = "export function formOptions<\n";
    // The opening line is 29 bytes, the first ten bounds are 56 bytes each and the other twenty
    // 57, so the closing `>` comes after 29 + 560 + 1140 = 1729 bytes, more than twice the
    // look-ahead.
    for (int i = 0; i < 30; ++i) head += "  TOn" + std::to_string(i) + " extends undefined | FormValidateOrFn<TFormData>,\n";
    head += ">(defaultOpts: Partial<FormOptions<TFormData>>) {\n  return defaultOpts\n}\n";
    // The second file only calls the function. It gives the name another occurrence that must not
    // become a definition site.
    const ImpactTree tree{{"src/formOptions.ts", head}, {"src/use.ts", "export const opts = formOptions({ a: 1 })\n"}};
    const ImpactReport report = tree.report("formOptions");
    // Exactly one site: zero would mean the long head was not recognised, two that the call in
    // use.ts was taken for a definition.
    ASSERT_EQ(report.definition_sites.size(), 1u);
    EXPECT_EQ(tree.path(report.definition_sites.front().document), "src/formOptions.ts");
    EXPECT_EQ(report.definition_sites.front().line, 1u);
    EXPECT_EQ(symbolKindName(report.kind), "function");
    // The list closes inside the look-ahead, its parameters or its bases past it.
    for (const std::string_view word : {"function", "class"}) {
        // The word is copied into a std::string first because a string literal and a string_view
        // can't be joined with +.
        std::string cut = "export " + std::string(word) + " FormApi<\n";
        // Ten lines of 63 bytes and two of 64 make 758. With the opening line, 25 bytes for
        // `function` and 22 for `class`, that comes to 783 and 780.
        for (int i = 0; i < 12; ++i) cut += "  in out TOn" + std::to_string(i) + " extends undefined | FormValidateOrFn<TFormData>,\n";
        // These 16 bytes bring the totals to 799 and 796. The function's `>` is therefore byte
        // 800, the last one inside the look-ahead, with its `(` just outside; for the class the
        // first 800 bytes end in `> im`, in the middle of `implements`. Changing the length of any
        // generated line moves this edge, and the test would no longer reach it.
        cut += "  TSubmitMetaX,\n";  // the list closes a few bytes before the look-ahead ends
        // The conditional is evaluated before the +=, so just one of the two endings is appended.
        // The class ending puts its bases past the edge, the function ending its parameters and
        // body.
        cut += word == "class" ? "> implements FormLikeAPI<TFormData, TSubmitMeta> {\n  x = 1\n}\n"
                               : ">(\n  options: Options<TFormData>,\n  more: More<TFormData>,\n) {\n  return options\n}\n";
        // Prints the whole generated source on failure, which also tells which of the two words
        // was being tried.
        SCOPED_TRACE(cut);
        const ImpactTree cut_tree{{"src/FormApi.ts", cut}};
        const ImpactReport cut_report = cut_tree.report("FormApi");
        // Stops before front() if nothing was found. For the `class` round it also ends the test,
        // and for `function`, which runs first, it skips the `class` round.
        ASSERT_EQ(cut_report.definition_sites.size(), 1u);
        EXPECT_EQ(cut_report.definition_sites.front().line, 1u);
        // The two heads differ in kind although both are cut at nearly the same place, so a fixed
        // answer for a head that runs past the look-ahead would fail one of the rounds.
        EXPECT_EQ(symbolKindName(cut_report.kind), word == "class" ? "type" : "function");
    }
}

}  // namespace
}  // namespace prask
