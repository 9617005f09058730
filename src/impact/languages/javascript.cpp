// JavaScript and TypeScript (`.js .jsx .ts .tsx`): `function` names
// functions, arrows and function values make them of names and keys, and
// many definitions are expressions (`X.prototype.f = function (`, `exports.f
// =`, `let x`, `= class Name {`); `#name` is a private member, '$' a name's
// byte, a '/' where no operand ends opens a regular expression. TypeScript
// adds `type Name`, type parameters after a name and type predicates
// (`value is T`). `require` and `import` bind modules; a class's and an
// interface's members are out of a bare name's reach.
#include "impact/languages/profiles.h"

#include "impact/languages/javascript_exports.h"
#include "impact/languages/javascript_forms.h"
#include "impact/languages/javascript_modules.h"
#include "impact/languages/javascript_packages.h"
#include "impact/languages/javascript_receivers.h"
#include "impact/languages/made_types.h"

namespace prask {

namespace {

constexpr std::string_view kJavaScriptKeywords[] = {
    "as", "do", "if", "in", "is", "of", "any", "for", "let", "new", "try", "var", "case", "else", "enum", "null",
    "this", "true", "type", "void", "with", "async", "await", "break", "catch", "class", "const", "false", "infer",
    "keyof", "never", "super", "throw", "while", "yield", "bigint", "delete", "export", "import", "module", "number",
    "public", "return", "static", "string", "switch", "symbol", "typeof", "boolean", "declare", "default", "extends",
    "finally", "private", "unknown", "abstract", "continue", "debugger", "function", "readonly", "interface",
    "namespace", "protected", "undefined", "implements", "instanceof"
};
static_assert(sortedByLengthAndBytes(kJavaScriptKeywords));

// The standard globals (`Set`, `Promise`, `JSON`), Node's and a browser's
// (`process`, `Buffer`, `window`), and TypeScript's library types
// (`Partial`, `ReturnType`, `PromiseLike`).
constexpr std::string_view kJavaScriptPredeclared[] = {
    "Map", "NaN", "Set", "URL", "Date", "Intl", "JSON", "Math", "Omit", "Pick", "eval", "self", "Array", "Error",
    "Event", "Proxy", "fetch", "isNaN", "BigInt", "Buffer", "Number", "Object", "Record", "RegExp", "String",
    "Symbol", "escape", "module", "window", "Atomics", "Awaited", "Boolean", "Exclude", "Extract", "NoInfer",
    "Partial", "Promise", "Reflect", "WeakMap", "WeakRef", "WeakSet", "console", "exports", "process", "require",
    "DataView", "Function", "Infinity", "Iterable", "Iterator", "Readonly", "Required", "ThisType", "URIError",
    "document", "isFinite", "location", "parseInt", "unescape", "ArrayLike", "EvalError", "Generator", "Int8Array",
    "Lowercase", "TypeError", "Uppercase", "__dirname", "decodeURI", "encodeURI", "navigator", "undefined",
    "Capitalize", "Int16Array", "Int32Array", "Parameters", "RangeError", "ReturnType", "Uint8Array", "__filename",
    "globalThis", "parseFloat", "setTimeout", "AbortSignal", "ArrayBuffer", "EventTarget", "NonNullable",
    "PromiseLike", "PropertyKey", "ReadonlyMap", "ReadonlySet", "SyntaxError", "TextDecoder", "TextEncoder",
    "Uint16Array", "Uint32Array", "performance", "setInterval", "Float32Array", "Float64Array", "InstanceType",
    "Uncapitalize", "clearTimeout", "setImmediate", "AsyncIterable", "AsyncIterator", "BigInt64Array",
    "ReadonlyArray", "clearInterval", "AggregateError", "AsyncGenerator", "BigUint64Array", "ReferenceError",
    "clearImmediate", "queueMicrotask", "AbortController", "URLSearchParams", "structuredClone", "IterableIterator",
    "OmitThisParameter", "SharedArrayBuffer", "ThisParameterType", "Uint8ClampedArray", "PropertyDescriptor",
    "decodeURIComponent", "encodeURIComponent", "FinalizationRegistry", "TemplateStringsArray",
    "AsyncIterableIterator", "ConstructorParameters"
};
static_assert(sortedByLengthAndBytes(kJavaScriptPredeclared));

constexpr ControlWord kJavaScriptControlWords[] = {{"finally", Follow::Nothing}, {"with", Follow::Parenthesis}};

constexpr Binder kJavaScriptBinders[] = {{BinderForm::Arrow, "=>"}, {BinderForm::NestedFunction, "function"}};

constexpr std::string_view kJavaScriptRecordHeads[] = {"class", "interface"};

constexpr std::string_view kJavaScriptPrivateWords[] = {"private"};

constexpr std::string_view kJavaScriptReceivers[] = {"this"};

constexpr std::string_view kJavaScriptParents[] = {"super"};

// One language to the second hop and the dependency scan: a TypeScript
// file calls what a JavaScript file defines, and the other way round.
constexpr std::string_view kJavaScriptEndings[] = {".js", ".jsx", ".ts", ".tsx"};
constexpr std::span<const std::string_view> kJavaScriptEndingGroups[] = {kJavaScriptEndings};

// The calls whose value is a module, after the '=' of `const X = require('x')`.
constexpr std::string_view kModuleCalls[] = {"require(", "import(", "await import("};

// TypeScript's type parameters: `function f<State>(`, `type Api<E extends M = C> =`, `<T,>(a: T) =>`.
constexpr std::string_view kTypeDeclaringWords[] = {"type", "class", "function", "interface"};
static_assert(sortedByLengthAndBytes(kTypeDeclaringWords));
constexpr std::string_view kTypeKindWords[] = {"in", "out", "const"};
static_assert(sortedByLengthAndBytes(kTypeKindWords));
constexpr std::string_view kTypeBoundWords[] = {"extends"};

// What a compiler builds beside the declaration file it writes.
constexpr std::pair<std::string_view, std::string_view> kJavaScriptBuiltBeside[] = {
    {".js", ".d.ts"}, {".mjs", ".d.mts"}, {".cjs", ".d.cts"}};

// `const x = new T(`, `let x: T =`, `const x = make(`: what typed the local.
constexpr std::string_view kJavaScriptDeclaringWords[] = {"const", "let", "var"};
constexpr std::string_view kJavaScriptDeclarationModifiers[] = {"export"};
constexpr std::string_view kJavaScriptFieldModifiers[] = {"private", "protected", "public", "readonly",
                                                           "static",  "declare",   "override"};
constexpr MadeForms kJavaScriptMadeForms{.declaring_words = kJavaScriptDeclaringWords,
                                         .modifiers = kJavaScriptDeclarationModifiers,
                                         .annotations = true,
                                         .new_word = true,
                                         .maker_calls = true,
                                         .field_modifiers = kJavaScriptFieldModifiers,
                                         .fields = true};
// A local's line stands a few screens above its use at most; a private
// field's (`#query: Query`) anywhere above, at its class's top.
std::string_view javaScriptMadeType(std::string_view body, size_t at, std::string_view name) {
    constexpr size_t kLocalReach = 4096;
    return madeType(body, at, name, kJavaScriptMadeForms, name.starts_with('#') ? at : kLocalReach);
}

}  // namespace

constexpr LanguageProfile kJavaScriptProfile{
    .name = "JavaScript and TypeScript",
    .lexer_rule = LexerRule::Private,
    .private_names = true,
    .dollar_word_byte = true,
    .dollar_names_apart = true,
    .keywords = {kJavaScriptKeywords},
    .control_words = kJavaScriptControlWords,
    .function_words = {.fn = false, .func = false, .function = true, .def = false},
    .type_word_defines = true,
    .expression_definitions = true,
    .function_values = true,
    .block_scoped_declarations = true,
    .type_parameters = {.opener = '<',
                        .declaring_words = {kTypeDeclaringWords},
                        .kind_words = {kTypeKindWords},
                        .bound_words = {kTypeBoundWords},
                        .bound_marks = "=",
                        .heads_anonymous_functions = true},
    .type_parameter_heads = true,
    .return_annotations = true,
    .type_predicates = true,
    .optional_methods = true,
    .keyed_members = true,
    .own_statement = rateJavaScriptStatement,
    .module_calls = kModuleCalls,
    .aliased_exports = true,
    .commas_end_items = true,
    .passed_literal_callbacks = true,
    .angle_type_literals = true,
    .bar_closures = false,
    .capture_lambdas = false,
    .overload_signatures = true,
    .braceless_arrows = true,
    .function_holding_word = "const",
    .quoted_member_names = true,
    .assignment_declares_local = false,
    .binders = kJavaScriptBinders,
    .keys_name_members = true,
    .ending_groups = kJavaScriptEndingGroups,
    .record_heads = kJavaScriptRecordHeads,
    .add_imported_modules = addRequiredModules,
    .destructured_require = destructuredRequire,
    .predeclared = {kJavaScriptPredeclared},
    .built_beside = kJavaScriptBuiltBeside,
    .built_map_suffix = ".map",
    .package_file = "package.json",
    .package_entries = packageEntries,
    .typed_method_declarations = true,
    .private_words = kJavaScriptPrivateWords,
    .receiver_words = kJavaScriptReceivers,
    .parent_words = kJavaScriptParents,
    .owner_heads = kJavaScriptRecordHeads,
    .bare_names_bound = true,
    .methods_bare = false,
    .may_method_callers = MayMethodCallers::Dropped,
    .declared_type = javaScriptMadeType,
    .add_function_results = addAnnotatedResults,
    .parent_type = extendedClass,
    .class_parent = classParent,
    .add_import_bindings = addModuleBindings,
    .receiver_type = thisParameterType,
    .add_receiver_types = addThisParameterTypes,
    .add_joined_types = addJoinedTypes,
    .module_keeps = keptByModule,
    .assigned_member_holder = assignedMemberHolder,
    .kept_in_function = keptInFunction,
};

}  // namespace prask
