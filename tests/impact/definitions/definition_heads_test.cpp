/*
 * Checks which lines of a small source tree the impact analysis reports as a symbol's definitions,
 * what kind it gives the symbol, and which lines it lists as uses. Each test builds in-memory
 * trees of path and text pairs and hands a table of cases to expectCases, which runs one report
 * per case and compares it with the expected strings. Expected places are written as path:line,
 * counted from 1 inside the fixture text, so adding or removing a newline in a fixture shifts the
 * expectations that follow it. Several tests query one shared tree for different symbols, so an
 * edit there affects more than one case.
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

// Small trees whose definitions real code writes in forms a plain head
// does not have: generic bounds with their own parentheses, lock
// annotations between `)` and `{`, a head in each branch of a conditional,
// a function that returns a function pointer, Go's functions without a body
// and its variables of any type, a constant's type in a group, a
// TypeScript annotation and a generic method. Each names its definition
// sites (path:line, in report order) and the kind.
struct Case {
    // Shown through SCOPED_TRACE when a check fails. The cases share one loop, so the label is
    // what tells a reader which row of the table broke.
    std::string_view label;
    // Held by value, so a tree shared by several rows is copied into each case and the rows stay
    // independent of one another.
    ImpactTree tree;
    std::string_view symbol;
    std::vector<std::string> sites;
    // Must match the text of symbolKindName exactly; the cases here expect "function", "type" or
    // "value".
    std::string_view kind;
    // Left out by cases that only care about the definition. An empty list means the dependents
    // are not compared, so it does not state that the symbol has no uses.
    std::vector<std::string> dependents = {};  // "path:line [tag]", when the case says them
};

std::vector<std::string> sitesOf(const ImpactReport& report, const ImpactTree& tree) {
    std::vector<std::string> sites;
    for (const DefinitionSite& site : report.definition_sites) {
        sites.push_back(tree.path(site.document) + ":" + std::to_string(site.line));
    }
    return sites;
}

// Does for the dependents what sitesOf does for the definitions, with the use name added in
// brackets, as in "src/walk.rs:2 [use]". The tag is part of the compared text, so a row at the
// right line but with another use name still fails.
std::vector<std::string> dependentsOf(const ImpactReport& report, const ImpactTree& tree) {
    std::vector<std::string> rows;
    for (const DependentRow& row : report.dependents) {
        rows.push_back(tree.path(row.document) + ":" + std::to_string(row.line) + " [" +
                       std::string(dependentUseName(row)) + "]");
    }
    return rows;
}

// Runs the cases in table order with EXPECT checks rather than ASSERT ones, so a failing case does
// not hide the results of the later ones, and one wrong field does not hide the others of the same
// case.
void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // The trace lives until the end of this loop pass, so it has to be set before the checks
        // and cannot leak into the next case.
        SCOPED_TRACE(c.label);
        const ImpactReport report = c.tree.report(c.symbol);
        EXPECT_EQ(sitesOf(report, c.tree), c.sites);
        EXPECT_EQ(symbolKindName(report.kind), c.kind);
        if (!c.dependents.empty()) {
            EXPECT_EQ(dependentsOf(report, c.tree), c.dependents);
        }
    }
}

// In Rust a bound such as `F: FnMut(&Symbol)` puts a pair of parentheses between the function's
// name and its real parameter list. The name must still be found as the one defined, whether the
// bound's list is filled, empty or followed by its own `->`.
TEST(DefinitionHeads, GenericBoundsWithParentheses) {
    expectCases({
        {"a bound's own parameter list is no later signature",
         {{"src/frame.rs",
           "pub fn resolve_frame<F: FnMut(&Symbol)>(frame: &Frame, cb: F) {\n    cb(frame.symbol());\n}\n"},
          {"src/walk.rs", "fn walk(f: &Frame) {\n    resolve_frame(f, |s| {});\n}\n"}},
         "resolve_frame",
         {"src/frame.rs:1"},
         "function",
         {"src/walk.rs:2 [use]"}},
        {"an empty one, and a return arrow inside the bound",
         {{"src/context.rs",
           "pub fn run<F: Fn()>(f: F) {\n    f();\n}\n\n"
           "pub(crate) fn exit_runtime<F: FnOnce() -> R, R>(f: F) -> R {\n    f()\n}\n"}},
         "exit_runtime",
         {"src/context.rs:5"},
         "function"},
        {"a where clause already worked",
         {{"src/each.rs", "pub fn for_each<F>(f: F)\nwhere\n    F: FnMut(&Symbol),\n{\n    f(x);\n}\n"}},
         "for_each",
         {"src/each.rs:1"},
         "function"},
        {"a return type after the arrow is a type in use",
         {{"src/runtime/task/raw.rs",
           "pub(super) struct Vtable {\n    pub(super) poll: unsafe fn(NonNull<Header>),\n}\n\n"
           "pub(super) fn vtable<T: Future, S: Schedule>() -> &'static Vtable {\n"
           "    &Vtable { poll: poll::<T, S> }\n}\n"}},
         "Vtable",
         {"src/runtime/task/raw.rs:1"},
         "type"},
        {"a C++ specialisation for a function type",
         {{"handler.cc", "template <>\nvoid handle<void(int)>(int code) {\n  run(code);\n}\n"}},
         "handle",
         {"handler.cc:2"},
         "function"},
    });
}

// Kernel C may put macros such as `__acquires(...)` after the parameter list, so the line after
// the head is neither a `{` nor more parameters. The annotation has a name and parentheses of its
// own, but the site must stay on the line that names the function.
TEST(DefinitionHeads, AnnotationsBetweenParametersAndBody) {
    expectCases({
        {"a lock annotation on a line of its own",
         {{"kernel/futex/core.c",
           "struct futex_hash_bucket *futex_q_lock(struct futex_q *q)\n"
           "\t__acquires(&hb->lock)\n"
           "{\n"
           "\treturn q->hb;\n"
           "}\n"},
          {"kernel/futex/pi.c", "int futex_lock_pi(struct futex_q *q)\n{\n\tfutex_q_lock(q);\n\treturn 0;\n}\n"}},
         "futex_q_lock",
         {"kernel/futex/core.c:1"},
         "function",
         {"kernel/futex/pi.c:3 [use]"}},
        {"two of them, one a line",
         {{"kernel/resource.c",
           "static void *r_start(struct seq_file *m, loff_t *pos)\n"
           "\t__acquires(resource_lock)\n"
           "\t__must_hold(&m->lock)\n"
           "{\n"
           "\treturn NULL;\n"
           "}\n"}},
         "r_start",
         {"kernel/resource.c:1"},
         "function"},
        {"on the head's own line it already worked",
         {{"net/core.c", "void nf_conntrack_lock(spinlock_t *lock) __acquires(lock)\n{\n\tspin_lock(lock);\n}\n"}},
         "nf_conntrack_lock",
         {"net/core.c:1"},
         "function"},
    });
}

// glibc writes one function's head in each branch of a conditional, the
// body's '{' after the `#endif`.
TEST(DefinitionHeads, HeadsInTheBranchesOfAConditional) {
    const ImpactTree dcigettext{{"intl/dcigettext.c",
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
                                 "}\n"}};
    const ImpactTree vfscanf{{"stdio-common/vfscanf-internal.c",
                              "#ifdef COMPILE_WSCANF\n"
                              "int\n"
                              "__vfwscanf_internal (FILE *s, const wchar_t *format)\n"
                              "#else\n"
                              "int\n"
                              "__vfscanf_internal (FILE *s, const char *format)\n"
                              "#endif\n"
                              "{\n"
                              "  return 0;\n"
                              "}\n"},
                             {"stdio-common/vfscanf.c", "int\n__vfscanf (FILE *s, const char *format)\n{\n"
                                                        "  return __vfscanf_internal (s, format);\n}\n"}};
    expectCases({
        {"the first branch's head", dcigettext, "gl_dcigettext", {"intl/dcigettext.c:3"}, "function"},
        {"the later branch's head", dcigettext, "DCIGETTEXT", {"intl/dcigettext.c:7"}, "function"},
        {"the later branch's head, used elsewhere",
         vfscanf,
         "__vfscanf_internal",
         {"stdio-common/vfscanf-internal.c:6"},
         "function",
         {"stdio-common/vfscanf.c:4 [use]"}},
    });
}

// In `int (*getinmod2 (void)) (void)` the name stands inside parentheses, after a `*`, and its own
// parameter list is the inner one. The outer list belongs to the returned pointer's type, so
// reading the declaration as a pointer variable, or taking the last list as the function's, would
// miss the definition.
TEST(DefinitionHeads, FunctionsReturningFunctionPointers) {
    expectCases({
        {"GNU style, the name under the return type",
         {{"elf/vismod2.c", "int\n(*getinmod2 (void)) (void)\n{\n  return protinmod;\n}\n"},
          {"elf/vismod.h", "extern int (*getinmod2 (void)) (void);\n"}},
         "getinmod2",
         {"elf/vismod2.c:2"},
         "function"},
        {"on one line, with parameters",
         {{"net/ax25/ax25_iface.c",
           "int (*ax25_protocol_function(unsigned int pid))(struct sk_buff *, ax25_cb *)\n{\n\treturn NULL;\n}\n"}},
         "ax25_protocol_function",
         {"net/ax25/ax25_iface.c:1"},
         "function"},
    });
}

// Go's declarations that go/types reports as definitions.
TEST(DefinitionHeads, GoDeclarationsOfEveryForm) {
    const ImpactTree vars{{"runtime/vars.go",
                           "package runtime\n\n"
                           "var envs []string\n"
                           "var filesMu sync.Mutex\n"
                           "var entity map[string]rune\n"
                           "var hook func(int) bool\n"
                           "var sink chan<- int\n"
                           "var count int\n"}};
    expectCases({
        {"a function whose body is in assembly",
         {{"runtime/os_linux.go",
           "package runtime\n\n"
           "func tgkill(tgid, tid, sig int)\n\n"
           "func signalM(mp *m, sig int) {\n\ttgkill(getpid(), int(mp.procid), sig)\n}\n"}},
         "tgkill",
         {"runtime/os_linux.go:3"},
         "function",
         {"runtime/os_linux.go:6 [use]"}},
        {"a slice", vars, "envs", {"runtime/vars.go:3"}, "value"},
        {"a qualified type", vars, "filesMu", {"runtime/vars.go:4"}, "value"},
        {"a map", vars, "entity", {"runtime/vars.go:5"}, "value"},
        {"a function type", vars, "hook", {"runtime/vars.go:6"}, "value"},
        {"a channel", vars, "sink", {"runtime/vars.go:7"}, "value"},
        {"a plain type already worked", vars, "count", {"runtime/vars.go:8"}, "value"},
    });
}

// Inside a Go `const (`, `var (` or `type (` group the items carry no keyword of their own. In
// `KindBad ValueKind = iota` the first word is defined and the second is only used, so mixing them
// up would give ValueKind false definitions and leave KindBad without one.
TEST(DefinitionHeads, GoGroupItemsDefineTheirNamesNotTheirTypes) {
    const ImpactTree kinds{{"metrics/value.go",
                            "package metrics\n\n"
                            "type ValueKind int\n\n"
                            "const (\n"
                            "\tKindBad ValueKind = iota\n"
                            "\tKindUint64\n"
                            ")\n\n"
                            "var (\n"
                            "\tlimit, floor ValueKind = 4, 1\n"
                            ")\n"}};
    expectCases({
        {"the type", kinds, "ValueKind", {"metrics/value.go:3"}, "type",
         {"metrics/value.go:6 [use]", "metrics/value.go:11 [use]"}},
        {"the constant typed by it", kinds, "KindBad", {"metrics/value.go:6"}, "value"},
        {"the second name of a typed list", kinds, "floor", {"metrics/value.go:11"}, "value"},
        {"a generic type of a group",
         {{"constraints/constraints_test.go",
           "package constraints\n\n"
           "type (\n"
           "\ttestSigned[T Signed]     struct{ f T }\n"
           "\ttestUnsigned[T Unsigned] struct{ f T }\n"
           ")\n\n"
           "var prolog = testSigned[int]{}\n"}},
         "testSigned",
         {"constraints/constraints_test.go:4"},
         "type"},
    });
}

// A TypeScript type can follow a name after `:`, stand in a return type or be a type parameter's
// default, often just before `=` or `{`. These cases keep such types as uses, and check that a
// class method with type parameters is still seen as a definition although no `function` keyword
// introduces it.
TEST(DefinitionHeads, TypeScriptAnnotationsAndGenericMethods) {
    expectCases({
        {"an annotated constant defines its own name, never its type's",
         {{"src/connect.ts",
           "export interface ConnectConfig<T> {\n"
           "  connector: () => T;\n"
           "}\n\n"
           "const DEFAULT_CONFIG: ConnectConfig<unknown> = {\n"
           "  connector: () => 1,\n"
           "};\n"}},
         "ConnectConfig",
         {"src/connect.ts:1"},
         "type",
         {"src/connect.ts:5 [use]"}},
        {"a member of a return type is a type in use",
         {{"src/internal/types.ts",
           "export interface CompleteNotification {\n  kind: 'C';\n}\n"},
          {"src/internal/Notification.ts",
           "export class Notification<T> {\n"
           "  static createComplete(): Notification<never> & CompleteNotification {\n"
           "    return Notification.completeNotification;\n"
           "  }\n"
           "}\n"}},
         "CompleteNotification",
         {"src/internal/types.ts:1"},
         "type",
         {"src/internal/Notification.ts:2 [use]"}},
        {"a type parameter's default is a type in use",
         {{"src/internal/types.ts", "export type ObservableInput<T> = Observable<T> | T[];\n"},
          {"src/internal/operators/timeout.ts",
           "export interface TimeoutConfig<T, O extends ObservableInput<unknown> = ObservableInput<T>, M = unknown> {\n"
           "  each?: number;\n"
           "}\n"}},
         "ObservableInput",
         {"src/internal/types.ts:1"},
         "type",
         {"src/internal/operators/timeout.ts:1 [use]"}},
        {"a generic method with a default",
         {{"src/testing/TestScheduler.ts",
           "export class TestScheduler {\n"
           "  createHotObservable<T = string>(marbles: string, values?: { [marble: string]: T }): Hot<T> {\n"
           "    return new Hot<T>(marbles);\n"
           "  }\n"
           "}\n"}},
         "createHotObservable",
         {"src/testing/TestScheduler.ts:2"},
         "function"},
        {"a generic method without one",
         {{"src/parse.ts",
           "export class Parser {\n  parse<T>(text: string): T {\n    return JSON.parse(text);\n  }\n}\n"}},
         "parse",
         {"src/parse.ts:2"},
         "function"},
    });
}

// TypeScript written over lines: a head whose type parameters or
// parameters run on is one head; the lines of an import over lines, of a
// type continued by an operator, of type parameters listed one a line, and
// a value continued below its '=', define nothing.
TEST(DefinitionHeads, TypeScriptHeadsOverLines) {
    const std::pair<std::string_view, std::string_view> types = {
        "src/types.ts",
        "export type Foo = number\n"
        "export interface LifecycleApi<R> {\n  x: R\n}\n"
        "export type Enhancers = number[]\n"
        "export type Q<T> = T\n"
        "export type Extract<T, U> = T\n"
        "export interface AutoBatchOptions {\n  type: string\n}\n"};
    expectCases({
        {"type parameters over lines",
         {types,
          {"src/g.ts",
           "export function genericMultiline<\n"
           "  T extends number,\n"
           ">(a: T) { return a }\n"}},
         "genericMultiline",
         {"src/g.ts:1"},
         "function"},
        {"a destructured parameter over lines",
         {{"src/h.ts",
           "export const handler: Builder = ({\n"
           "  api,\n"
           "}) => {\n"
           "  return api\n"
           "}\n"}},
         "handler",
         {"src/h.ts:1"},
         "function"},
        {"a generic arrow over lines",
         {{"src/h.ts",
           "export const genericArrow = <\n"
           "  T extends number,\n"
           ">(a: T) => {\n"
           "  return a\n"
           "}\n"}},
         "genericArrow",
         {"src/h.ts:1"},
         "function"},
        {"an interface's type parameters above its bases",
         {{"src/action.ts",
           "export interface WithPayload<P, T extends string = string>\n  extends Base<P, T> {\n  x: P\n}\n"}},
         "WithPayload",
         {"src/action.ts:1"},
         "type"},
        {"an interface's type parameters one a line",
         {{"src/options.ts",
           "export interface MutationExtra<\n  TagTypes extends string,\n  R,\n> extends Base<R> {\n  y: R\n}\n"}},
         "MutationExtra",
         {"src/options.ts:1"},
         "type"},
        {"an interface whose base's type argument is a string type",
         {{"src/schemas.ts", "export interface ZodFloat32 extends ZodNumberFormat<\"float32\"> {}\n"}},
         "ZodFloat32",
         {"src/schemas.ts:1"},
         "type"},
        {"an interface's second base on a line of its own",
         {types,
          {"src/cache.ts",
           "export interface Cache<\n  R,\n> extends LifecycleApi<R>,\n    Q<R> {}\n"}},
         "Q",
         {"src/types.ts:6"},
         "type",
         {"src/cache.ts:4 [use]"}},
        {"a line of an import over lines",
         {types, {"src/i.ts", "import {\n  type Foo,\n  Q,\n} from './types'\n"}},
         "Foo",
         {"src/types.ts:1"},
         "type",
         {"src/i.ts:2 [use]"}},
        {"a re-export over lines",
         {types, {"src/index.ts", "export {\n  Q,\n  Foo as Bar,\n} from './types'\n"}},
         "Q",
         {"src/types.ts:6"},
         "type",
         {"src/index.ts:2 [use]"}},
        {"an interface's bases on a line of their own",
         {types,
          {"src/cache.ts",
           "export interface Cache<\n  R,\n> extends LifecycleApi<R> {\n  y: R\n}\n"}},
         "LifecycleApi",
         {"src/types.ts:2"},
         "type",
         {"src/cache.ts:3 [use]"}},
        {"a conditional type's branch",
         {types, {"src/pick.ts", "type Pick2<T> = T extends string\n  ? Extract<T, {}>\n  : never\n"}},
         "Extract",
         {"src/types.ts:7"},
         "type",
         {"src/pick.ts:2 [use]"}},
        {"a type parameter with a default, one a line",
         {types,
          {"src/configure.ts",
           "export function configure<\n  E extends Enhancers = Enhancers,\n>(e: E) {\n  return e\n}\n"}},
         "Enhancers",
         {"src/types.ts:5"},
         "type",
         {"src/configure.ts:2 [use]"}},
        {"a union's member type over lines",
         {types, {"src/u.ts", "type U =\n  | Q<any> & {\n    a: 1\n  }\n  | Foo\n"}},
         "Q",
         {"src/types.ts:6"},
         "type",
         {"src/u.ts:2 [use]"}},
        {"a parameter with a default below an assignment",
         {types,
          {"src/batch.ts",
           "export const autoBatch =\n"
           "  (options: AutoBatchOptions = { type: 'raf' }): StoreEnhancer =>\n"
           "  (next) => next(options)\n"}},
         "AutoBatchOptions",
         {"src/types.ts:8"},
         "type",
         {"src/batch.ts:2 [use]"}},
        {"a type an operator at the line above's end continues",
         {types,
          {"src/listen.ts",
           "export type Add<\n  T extends string = 'add',\n> = Base<T> &\n  Q<\n    T,\n    number\n  >\n"}},
         "Q",
         {"src/types.ts:6"},
         "type",
         {"src/listen.ts:4 [use]"}},
    });
}

// Lists of types and bounds over lines name types in use, and a type's
// head whose list runs past the look-ahead still heads its body: Rust's
// `where` clauses, Java's sealed types with their `permits` lists, Go's
// results of a map, a generic type or a channel.
TEST(DefinitionHeads, BoundsAndPermittedTypesOverLines) {
    const ImpactTree sealed = {
        {"java/lang/classfile/ClassElement.java",
         "public sealed interface ClassElement extends ClassFileElement\n        permits AccessFlags, Superclass, ClassFileVersion,\n                Permitted00Attribute, Other00Attribute,\n                Permitted01Attribute, Other01Attribute,\n                Permitted02Attribute, Other02Attribute,\n                Permitted03Attribute, Other03Attribute,\n                Permitted04Attribute, Other04Attribute,\n                Permitted05Attribute, Other05Attribute,\n                Permitted06Attribute, Other06Attribute,\n                Permitted07Attribute, Other07Attribute,\n                Permitted08Attribute, Other08Attribute,\n                Permitted09Attribute, Other09Attribute,\n                Permitted10Attribute, Other10Attribute,\n                Permitted11Attribute, Other11Attribute,\n                Permitted12Attribute, Other12Attribute,\n                Permitted13Attribute, Other13Attribute,\n                UnknownAttribute {\n}\n"},
        {"java/lang/classfile/AttributedElement.java",
         "public sealed interface AttributedElement extends ClassFileElement\n"
         "        permits ClassModel, CodeModel,\n"
         "                FieldModel, MethodModel {\n"
         "}\n"},
        {"java/lang/classfile/ClassModel.java",
         "public sealed interface ClassModel extends AttributedElement permits ClassImpl {\n"
         "    ClassElement first();\n"
         "}\n"},
        {"java/lang/classfile/FieldModel.java", "public sealed interface FieldModel extends AttributedElement {\n}\n"}};
    expectCases({
        {"bounds of a where clause, on its line and below",
         {{"src/ziptuple.rs",
           "pub fn multizip<T, U>(t: U) -> Zip<T>\n"
           "    where Zip<T>: From<U>,\n"
           "          Zip<T>: Iterator,\n"
           "{\n"
           "    Zip::from(t)\n"
           "}\n"
           "\n"
           "fn first<T>(t: T) -> Zip<T> where Zip<T>: Default {\n"
           "    Zip::default()\n"
           "}\n"
           "\n"
           "pub struct Zip<T> {\n"
           "    t: T,\n"
           "}\n"}},
         "Zip",
         {"src/ziptuple.rs:12"},
         "type"},
        {"a trait whose bases stand on the next line",
         {{"src/tuple_impl.rs",
           "pub trait HomogeneousTuple\n    : TupleCollect\n{}\n\nimpl<T: TupleCollect> HomogeneousTuple for T {}\n"}},
         "HomogeneousTuple",
         {"src/tuple_impl.rs:1"},
         "type"},
        // The look-ahead ends in the indent of a permitted line.
        {"a sealed interface whose permitted types run past the look-ahead", sealed, "ClassElement",
         {"java/lang/classfile/ClassElement.java:1"}, "type"},
        {"a permitted type is no definition", sealed, "FieldModel", {"java/lang/classfile/FieldModel.java:1"}, "type"},
        {"a permitted type on the head's own line", sealed, "ClassModel", {"java/lang/classfile/ClassModel.java:1"},
         "type"},
        {"results of a map, a generic type and a channel",
         {{"list.go",
           "package slog\n\n"
           "type list[T any] []T\n\n"
           "func (l list[T]) append(x T) list[T] {\n\treturn l\n}\n\n"
           "func keys() map[string]list[int] {\n\treturn nil\n}\n\n"
           "func watch() <-chan list[int] {\n\treturn nil\n}\n"}},
         "list",
         {"list.go:3"},
         "type"},
    });
}


// C++'s bases over lines are types in use; a function under a linkage
// (`extern "C"`, Rust's `extern "C" fn`) is defined like any other; a
// destructor's name is its class's in use; a Java record is a type, a
// generic type before a declared name is in use, and a field assigned in a
// static initializer is seeded at its declaration first.
TEST(DefinitionHeads, BasesLinkagesAndDestructors) {
    const ImpactTree bases = {
        {"src/disk.h", "struct DiskInterface {\n  int fd;\n};\n"},
        {"src/disk_test.cc",
         "struct StatTest : public StateTest,\n"
         "                  public DiskInterface {\n"
         "  int x;\n"
         "};\n"
         "class Multi\n"
         "    : public Other,\n"
         "      DiskInterface {\n"
         "};\n"
         "class Third :\n"
         "    public DiskInterface {\n"
         "};\n"
         "enum class Color : int { Red,\n"
         "  DiskInterface,\n"
         "};\n"}};
    expectCases({
        {"bases over lines", bases, "DiskInterface", {"src/disk.h:1", "src/disk_test.cc:13"}, "type"},
        {"a C++ function with C linkage",
         {{"misc/fuzzer.cc",
           "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)\n"
           "{\n"
           "  return parse(data, size);\n"
           "}\n"}},
         "LLVMFuzzerTestOneInput",
         {"misc/fuzzer.cc:1"},
         "function"},
        {"Rust functions with C's ABI",
         {{"src/ffi.rs",
           "#[no_mangle]\n"
           "pub extern \"C\" fn rust_entry(x: i32) -> i32 {\n"
           "    x\n"
           "}\n"
           "pub unsafe extern \"C\" fn rust_two(x: i32) -> i32 {\n"
           "    rust_entry(x)\n"
           "}\n"}},
         "rust_entry",
         {"src/ffi.rs:2"},
         "function",
         {"src/ffi.rs:6 [use]"}},
        {"a Java record is a type",
         {{"src/main/java/a/Point.java", "public record Point(int x, int y) {\n    int sum() { return x + y; }\n}\n"}},
         "Point",
         {"src/main/java/a/Point.java:1"},
         "type"},
        {"a generic type before the name it declares",
         {{"src/main/java/io/IOConsumer.java",
           "public interface IOConsumer<T> {\n"
           "    IOConsumer<?> NOOP_IO_CONSUMER = t -> {/* noop */};\n"
           "    void accept(T t) throws IOException;\n"
           "}\n"},
          {"src/main/java/io/Sink.java",
           "class Sink {\n"
           "    private static final IOConsumer<Sink> CLOSER = s -> s.close();\n"
           "}\n"}},
         "IOConsumer",
         {"src/main/java/io/IOConsumer.java:1"},
         "type"},
        {"a field set in a static initializer",
         {{"src/main/java/m/MonitorData.java",
           "class MonitorData {\n"
           "    private static final CompositeType MONITOR_TYPE;\n"
           "    private static final int[] T1 = new int[256],\n"
           "        T2 = new int[256];\n"
           "    static {\n"
           "        try {\n"
           "            MONITOR_TYPE = (CompositeType) make();\n"
           "        } catch (Exception e) {\n"
           "        }\n"
           "        T2[0] = 1;\n"
           "    }\n"
           "}\n"}},
         "MONITOR_TYPE",
         {"src/main/java/m/MonitorData.java:2", "src/main/java/m/MonitorData.java:7"},
         "value"},
        {"a field's item set in a static initializer",
         {{"src/main/java/m/Tables.java",
           "class Tables {\n"
           "    private static final int[] T1 = new int[256],\n"
           "        T2 = new int[256];\n"
           "    static {\n"
           "        T2[0] = 1;\n"
           "    }\n"
           "}\n"}},
         "T2",
         {"src/main/java/m/Tables.java:3", "src/main/java/m/Tables.java:5"},
         "value"},
        {"destructors, in their class and outside it",
         {{"src/missing_deps.cc",
           "#include \"missing_deps.h\"\n"
           "MissingDelegate::~MissingDelegate() {}\n"},
          {"src/missing_deps.h", "class MissingDelegate {\n  virtual ~MissingDelegate() {}\n};\n"}},
         "MissingDelegate",
         {"src/missing_deps.h:1"},
         "type",
         {"src/missing_deps.cc:2 [use]", "src/missing_deps.h:2 [use]"}},
    });
}

}  // namespace
}  // namespace prask
