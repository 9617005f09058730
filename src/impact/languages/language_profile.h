// This room, languages/, holds what each language means to the analysis, one
// profile per language (c_family.cpp, go.cpp, rust.cpp, java.cpp,
// javascript.cpp, python.cpp, ruby.cpp, php.cpp, shell.cpp, elixir.cpp, and
// default.cpp for the languages read by the shared forms alone), and one
// table that maps a path's ending to its profile (language_table.cpp). The
// layers above (the definitions, the units, the dependency search, the second
// hop) know no language: they read the words, forms and reach a file's
// profile lists, as a ctags parser's tables or a tree-sitter query keeps one
// language. A fact holds in a language when its profile sets it; the
// defaults are those of a brace language read by the shared forms.
//
// The profile of a file, with its words and forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "impact/languages/definition_shape.h"
#include "impact/languages/word_list.h"
#include "impact/lexer/lexer.h"

namespace prask {

// A control word that opens a block, and what may follow it: anything (`if`,
// `else if`, `catch (e)`), an opening parenthesis (`synchronized (this)`,
// beside `synchronized void f()`), or nothing (`unsafe {`, beside `unsafe fn`).
enum class Follow : uint8_t { Anything, Parenthesis, Nothing };
struct ControlWord {
    std::string_view word;
    Follow follow;
};

// The control words of the brace languages without a table of their own
// (Go, C#, Kotlin, Swift, ...), beside the shared ones (`if`, `for`, ...):
// `finally`, `match`, `defer`, `select`, ... (default.cpp).
extern const ControlWord kBraceControlWords[13];

// The words that name a function in a language's headers: Rust's `fn`, Go's
// `func`, JavaScript's `function`, Python's and Ruby's `def`. Elsewhere the
// same words are names (a Go parameter `fn`, a C function `func`).
struct FunctionWords {
    bool fn = true;
    bool func = true;
    bool function = true;
    bool def = true;
};

// A form by which a line inside a body binds names of its own.
enum class BinderForm : uint8_t {
    Arrow,           // the parameters before `word` (`(a, b) =>`, `x ->`); `typed`: a name after its type
    NestedFunction,  // a function the line opens, `word` heading it (`function (a) {`, `func(x int) {`)
    Lambda,          // `lambda a, b:`: the names before the ':'
    MacroDefinition, // `#define NAME(a, b)`: the macro and its parameters
    Template,        // `template <typename T>`: the template's parameters
    CaptureLambda,   // C++'s `[&](const Entry& e) {`
};
struct Binder {
    BinderForm form;
    std::string_view word{};
    bool typed = false;
};

// Whether a line (from its first byte that is no blank) starts with `def `,
// `class ` or `async def `.
bool headsDefOrClass(std::string_view line);

// How a name with its parameters and no type or keyword before it defines a
// unit, when it is no call: a method with its brace on the line
// (`name(x) {`), a function with a body at the line's start or qualified
// (C's `Class::name(args)` with '{' below), or any head with a body (shell's
// `name ()` with its '{' on the next line).
enum class UntypedHead : uint8_t { BraceOnLine, BodyAtLineStart, Body };

// A name an import line binds to a module: Go's `sys "syscall"` binds `sys`
// to syscall, Python's `import a.b as x` binds `x` to a.b, JavaScript's
// `import { f } from './a'` binds `f` to ./a. Views into the line.
struct ImportBinding {
    std::string_view name;    // empty: the line loads a file and binds no name (`require 'x'`)
    std::string_view target;  // as written, without its quotes
    char separator = '/';     // what parts its folders: '.' in Python's and Java's, '\\' in PHP's
};

// A function no type owns and the named type of its first result, views
// into its file (Go's `func NewConfig() *Config`: NewConfig, Config); or a
// method and its first result (`func (db *DB) Begin() (*Tx, error)`), or a
// variable of the file and its type (`var table = policyTable{`; `NewT(`
// where a call made it), or a struct's field and its type (`\tPrivateKey
// *packet.PrivateKey`).
struct FunctionResult {
    enum class Of : uint8_t { Function, Method, Variable, Field };
    std::string_view function;
    std::string_view type;  // empty: a result of no named type (`func f() map[string]int`), or none
    // Not empty: no function, but a struct that embeds `type` and so has its
    // methods (Go's `type Storage struct {\n\tObjectStorage`).
    std::string_view embedder{};
    Of of = Of::Function;
};

// What a package's manifest says a path below the package's own name
// leads to (`package.json`'s `"exports": {"./core": "./src/core/index.ts"}`):
// `subpath` as written (".", "./core", "./locales/*"), `target` relative
// to the manifest's folder. Views into the manifest.
struct PackageEntry {
    std::string_view subpath;
    std::string_view target;
};

// How a file calls a unit: its name before '(' (`name (args)`); as a
// command's first word (shell: `name args`); or, beside '(', with its
// arguments after a space or on a value without them (Ruby: `name 2`,
// `job.done?`).
enum class CallForm : uint8_t { Brackets, Command, BracketsOrWords };

// Whether a file that only may reach a method (its class never named, its
// file never imported) stays a caller: always; only while no file is known
// to reach the method; never, where callers import or qualify what they call.
enum class MayMethodCallers : uint8_t { Kept, DroppedWhereKnown, Dropped };

// The type parameters a declaration binds for itself alone, names of its own
// inside it that no type of the module's is (`function f<State>(`, `type
// Api<Id extends EntityId> =`, Go's `func Keys[K comparable]`).
struct TypeParameterForm {
    char opener = 0;  // the bracket that opens a list; 0 where the language has none
    // Words before the declared name whose list the bracket opens (`function`,
    // `fn`, `type`), and words right before the bracket (`impl<T>`, `template <`,
    // Java's `static <T> T first(`).
    WordList declaring_words{};
    WordList listing_words{};
    WordList kind_words{};   // words before a parameter's name (`typename T`, `const N`)
    WordList bound_words{};  // after a name, they declare it wherever its list opens (`T extends X`)
    std::string_view bound_marks{};  // bytes that do so (`T = X` in TypeScript, `T: Clone` in Rust)
    // A list first in its statement heads a generic method (Java's `<T> T first(List<T> xs)`).
    bool opens_statement = false;
    // A list after a non-name, its closer right before '(', heads a generic
    // function or its type (TypeScript's `= <T,>(a: T) =>`, `: <S>(s: S) => S`).
    bool heads_anonymous_functions = false;
    // A name's constraint follows it, a word (Go's `[K comparable, V any]`), and
    // a list holds one, or it is an array's length (`type Buf [Size]byte`).
    bool constraints_follow_names = false;
    // Words before a receiver in parentheses whose type's list binds its names
    // for the method that follows (Go's `func (s *Stack[T]) Push(v T) {`).
    WordList receiver_words{};
};

struct LanguageProfile {
    std::string_view name;  // the language family, as a person says it

    // Reading text: the lexer's rule (what '#', '/', quotes and here-documents
    // open), and the marks of names the shared word tests do not know.
    LexerRule lexer_rule = LexerRule::Plain;
    bool preprocessor = false;        // '#' first on a line opens a directive (`#define`, `#include`, `#if`)
    bool lifetimes = false;           // `'a` is a lifetime, no character (`impl<'a> Meter<'a> {`)
    bool private_names = false;       // `#name` is a private member, no directive or comment
    bool dollar_word_byte = false;    // '$' joins a name (`fs$rename` is one name)
    bool dollar_names_apart = false;  // `$count` names a variable other than `count`
    bool escaped_brackets = false;    // `\(`, `\[` and `\{` are literal bytes, no brackets
    // Whether the name that ends at `end` goes on with a mark of its own (a
    // closing '?' or '!': `empty?`, `save!`), a name apart.
    bool (*continues_name)(std::string_view text, size_t end) = nullptr;

    // Words: keywords beyond the shared table, the words that open control
    // blocks and name functions, and the words that lead a statement that
    // defines none of its names (`assert`, `raise`, Rust's `let`).
    WordList keywords{};
    std::span<const ControlWord> control_words = kBraceControlWords;
    FunctionWords function_words{};
    std::span<const std::string_view> non_defining_leads{};

    // Definitions: the forms a statement defines a name by.
    bool assignment_defines = false;  // `x = 1` defines x, in a function too
    bool type_before_name = false;    // `T name;` declares name, so a name before one word is a type in use
    bool typedefs = false;            // `typedef T NAME;`, `} NAME;` after a typedef's body, `using NAME = T;`
    bool attribute_macros = false;    // macro-cased attributes: `__printf(1, 2) void f(`, `int x __aligned(8);`
    bool bit_fields = false;          // `unsigned int flag : 1;` is a field
    bool typed_declarators = false;   // a declarator after its type defines, `= value` or not, its type perhaps
                                      // on the line above outside a function (`static int\nname = 1;`)
    bool array_types = false;         // `String[] names`: the brackets follow the type
    bool bodiless_methods = false;    // `abstract void f(int a);`, an interface's method, Rust's `fn free(p: *mut u8);`
                                      // in a trait or an `extern` block: a declaration
    bool bodiless_functions = false;  // a function's head at a line's start defines it with no body (Go's
                                      // `func typedmemmove(t *T)`, its body in assembly)
    bool method_specs = false;        // a line `Name(params) results` in an `interface {` block declares a
                                      // method (Go's `HasEncodedObject(h Hash) error`)
    bool match_arms = false;          // `Some(x) =>` is a pattern, no definition
    bool tuple_structs = false;       // `struct Name(T);`, `struct Name;` define Name
    bool type_word_defines = false;   // `type Name ...` defines Name (`type T struct`, `type Pair<T> =`)
    bool expression_definitions = false;  // definitions written as expressions: `X.prototype.f = function (`,
                                          // `exports.f =`, `let x` without a value, `= class Name {`
    bool function_values = false;     // a name or key given a function value is a function (`f: (x) =>`)
    bool literal_methods = true;      // in a body, an object literal's method defines (`get(k) {`, `f: function (`)
    bool block_scoped_declarations = false;  // `const`, `let` and `class` in a block (`if (x) {`) bind for that
                                             // block alone, no definition for another file
    TypeParameterForm type_parameters{};
    bool type_parameter_heads = false;  // `name<T extends (a: any) => any>(`: type parameters after a name
    // A '<' right after a declared name opens its type parameters, whose own
    // parentheses are no later signature (Rust's `fn f<F: FnMut(&T)>(x: F) {`,
    // C++'s `void handle<void(int)>(int code) {`).
    bool generic_names = false;
    // A type after a parameter list's `):` or `) ->` is a return type: a name
    // in it is a type in use (TypeScript's `f(): A & B {`, Rust's `fn f() -> &'static T {`).
    bool return_annotations = false;
    // `T (*name(params))(params) {` defines name, a function that returns a
    // function pointer (C's `int (*getinmod2(void))(void)`).
    bool function_pointer_returns = false;
    bool type_predicates = false;     // `value is T` and a destructuring's keys name nothing defined
    // A method may be optional: `name?(x): T` and `name?: (x: X) => T`
    // declare name as `name(x): T` and `name: (x: X) => T` do (TypeScript's).
    bool optional_methods = false;
    // A member given by its key, `name: T` in a type's body, declares it, a
    // method without a body where T is a function's type (`readonly f: (x:
    // X) => T`); `key: value` in a value's literal (`{ f: (x) => g(x) }`) is
    // that one value's member. Either ranks after a function, a method or a
    // type that defines the name.
    bool keyed_members = false;
    bool composite_literals = false;  // a line opening with `T{` or a literal's `T{` is a value, no definition
    bool type_after_name = false;     // `var name T`: the word after a declared name is its type
    bool keys_define_nothing = false; // `key: value` is a literal's key or a label, never a definition
    bool inline_modules = false;      // `mod name {` opens a module, what `name::f` reaches
    bool receiver_defs = false;       // `def self.name`: a method defined after its receiver
    // A line of a grouped declaration block (`type (`, `const (`, `var (`):
    // the block's word; empty elsewhere.
    std::string_view (*grouped_block_word)(std::string_view body, size_t line_start) = nullptr;
    // The head of a literal of a type that a key or an argument holds
    // (`Value: &T{`, `f(T{`): its items are values.
    bool (*opens_typed_literal)(std::string_view block_head) = nullptr;
    // A statement form of the language's own that the shared forms would
    // misread: its rating, or none to let the shared forms rate it.
    std::optional<DefinitionShape> (*own_statement)(std::string_view statement, std::string_view name,
                                                    bool in_body) = nullptr;
    // A line that binds a name to another module (`const X = require('x')`) starts a call of these.
    std::span<const std::string_view> module_calls{};
    // `export { A as B } from './a'` (its list over lines too) lends A on
    // under the name B: a definition of B, ranked as an import's alias.
    bool aliased_exports = false;
    // `NAME = a.b.NAME` binds another module's attribute of the same name: an
    // alias, after the definition it names (Python's `_max_append =
    // email.quoprimime._max_append`, Ruby's `Error = Net::Error`).
    bool attribute_aliases = false;

    // Units: how a brace block's header is read.
    bool statements_end_without_semicolon = true;  // a call or assignment ends its statement at its line's end
    // A line that ends with ',' outside the lists a head closes ends an item
    // of the literal or class above a method's head (`...spread(x),` above
    // `inject(a) {`): no part of the head.
    bool commas_end_items = false;
    bool headers_end_with_lines = false;  // a header is the brace's line, or the line above a lone brace
    // Words that head a type whose header's parentheses are its constructor's
    // parameters, no function's (Kotlin's `class Log(val path: String) :
    // Base(path) {`, `object Cache : Base() {`): the block holds members.
    std::span<const std::string_view> constructor_heads{};
    // Where every function's head holds one of these words (Kotlin's `fun`,
    // Swift's `func` and `init`), a header without one is a call with a
    // trailing closure (`queue.sync(flags: .barrier) {`), no function's head.
    std::span<const std::string_view> head_words{};
    // A head with one of `head_words` and no body after its parameters
    // declares the function (a Swift protocol's `func f(x: Int) -> Int`, a
    // Kotlin interface's `fun f(): Int`): its site comes after the bodies'.
    bool bodiless_heads_declare = false;
    // Words that lead a block adding members to a type defined elsewhere
    // (Swift's `extension Either: Equatable {`): its site comes after the type's.
    std::span<const std::string_view> extension_words{};
    bool block_macros = false;        // a call-shaped header inside a function is a macro used as a block
    bool passed_literal_callbacks = false;  // a function of an object literal passed on is the unit around it
    bool angle_type_literals = false;  // a '{' inside a '<' its header leaves open is a type literal, no body
                                       // (TypeScript's overload `): Observable<{ [K in keyof T]: T[K] }>;`),
                                       // and so is one after a parameter's ':' (`function f(props: {`), whose
                                       // lines are the head's
    // A closure's parameters may stand between bars (Rust's `|x| {`, `move
    // |x|`); off where a '|' is only an operator (TypeScript's union `| {`).
    bool bar_closures = true;
    // A lambda may open with its captures (C++'s `[&](int y) {`); off where a
    // '[' only opens an index, an array or a key (TypeScript's `[k: string]`).
    bool capture_lambdas = true;
    // Overload signatures of a function, ended by ';', stand right above its
    // body and belong to its unit (TypeScript's `function of(v: null): T;`).
    bool overload_signatures = false;
    // An arrow function assigned without braces (`const f = (x) => x + 1;`)
    // is a unit that runs to its expression's end.
    bool braceless_arrows = false;
    // The word of a function whose head an '=' may end, its expression the
    // body (Kotlin's `fun area() = w * h`, over lines too): a unit from its
    // head to its expression's end.
    std::string_view expression_body_word{};
    // Words that head a function's body alone, with no parameters (Swift's
    // `deinit {`): the unit the word names.
    std::span<const std::string_view> bodied_words{};
    // A name may be quoted in backticks (Kotlin's ``fun `adds two`() {``,
    // Swift's ``func `default`()``): the text between them names the unit.
    bool backtick_names = false;
    // A function value given a name inside a function is a unit of that
    // name (JavaScript's `const f = () => {`); off where the language's tools
    // name only declared functions, so it stays the enclosing one's (Go's
    // `f := func(x int) {`). At file scope it is a unit either way.
    bool held_function_values = true;
    // Where set, only a name this word declares holds an arrow function so
    // (JavaScript's `const f = () => {`); one given to a member, a key or a
    // variable (`obs.next = (v) => {`, `close: () => {`) is a unit only where
    // no unit holds it, at file scope or in a class's body, as ctags reads
    // it; a `function` expression is a unit wherever it stands
    // (`nodes.Program = function (node) {`).
    std::string_view function_holding_word{};
    // A word whose parentheses scope an item's visibility, no parameters
    // (Rust's `pub(crate) struct Inject {`).
    std::string_view scoped_visibility{};
    // Words that, first on a line at a `def`'s own indent, go on with its
    // block (Ruby's method-level `rescue`, `else` and `ensure`).
    std::span<const std::string_view> def_clause_words{};
    // Bytes beside a word's that a function's name may hold in its header
    // (shell's `_systemd-cryptenroll ()`, `_mkfs.minix_module ()`, `git:check ()`).
    std::string_view name_punctuation{};
    // The word that opens a clause of bounds, whose names are types in use
    // and whose lines define nothing (Rust's `where F: FnMut(&K) -> bool,`).
    std::string_view bound_clause_word{};
    // `Pool::~Pool() {` is a destructor: its unit's name keeps the '~'.
    bool destructors = false;
    // `*mut T`, `*const T` and `&mut T` are types: the name after them is a
    // type in use (Rust's `const UNINIT: *mut c_void = 1 as *mut c_void;`).
    bool pointer_type_words = false;
    // A member function may be named by a string or a computed key
    // (JavaScript's `"starred-block"(node) {`, `[Symbol.iterator]() {`):
    // the string's text, or the key with its brackets, names its unit.
    bool quoted_member_names = false;

    // The dependency search: the names a body binds and uses.
    bool assignment_declares_local = true;  // `x = 1` in a body makes a local
    bool prose_ends_with_line = false;      // statements (or directives) end with their line
    bool heads_close_brackets = false;      // a definition's head closes every bracket left open above it
    bool brackets_continue = true;          // a line inside a bracket opened above continues a statement
    char parameter_sigil = 0;               // a parameter is named by this mark (`?int $count`)
    std::span<const Binder> binders{};
    std::span<const std::string_view> declaring_commands{};  // `local a b`: a command naming variables
    // A command's first word, kept where a prose run starts (`by_ref -n x cur`).
    bool (*starts_command)(std::string_view text, size_t at) = nullptr;
    // Whether a line (from its first byte that is no blank) heads a definition: `def `, `class `, a
    // shell function's `name ()`.
    bool (*heads_definition)(std::string_view line) = headsDefOrClass;
    // Blanks the words of a masked body that name nothing (shell's options and case patterns).
    void (*blank_literal_words)(std::span<char> masked) = nullptr;
    // Whether the shared keyword table holds keywords here; where it does not,
    // the language's own alone are, and Go's `throw`, `match` and `union` are names.
    bool shared_keywords = true;
    // Every list of a function's head before its body binds names: a method's
    // receiver, the parameters and the named results (Go's `func (c *C) f(p
    // *P) (n int, err error) {`).
    bool head_lists_bind = false;
    // A list whose items are one word each lists types and binds no name
    // (Go's results `(Reader, error)`, a callback's type `func(int) bool`).
    bool bare_type_lists = false;
    // A head's parameters may stand without brackets: `def name a, b` binds
    // the rest of its line (Ruby).
    bool bracketless_parameters = false;
    // `as` binds the name after it (Python's `with f() as x`, `except E as x`,
    // PHP's `foreach ($xs as $x)`); elsewhere it names a type (TypeScript's
    // `x as T`, Rust's `n as u32`).
    bool as_binds = false;
    // Attribute words, whose bracketed arguments follow them and name
    // nothing the body uses, nor is the word a parameter's name (C's
    // `int x __attribute__((unused))`).
    std::span<const std::string_view> attribute_words{};
    // An identifier before ':' right after the '{' or a ',' of a literal
    // names a member of the literal's type, no variable (Go's `&Link{Text:
    // s}`, JavaScript's `{ timeout: 0 }`); but a map's, a slice's or an
    // array's keys are values (`map[string]int{k: 1}`).
    bool keys_name_members = false;
    // A word right before ':' inside a call's parentheses labels an
    // argument, and a parameter's first word its label before its own name
    // (Swift's `f(label: x)`, `func f(for name: T)`): no name in use.
    bool argument_labels = false;
    // An enum's entries and members are reached through its type alone
    // (Kotlin's `Type.String`, Swift's `.red`): another file's enum block
    // defines nothing a bare name reaches.
    bool qualified_enum_entries = false;

    // Reach: which definitions a name reaches.
    // Endings that are one language with each other beside a file's own (C's
    // `.c` and `.h`; C++'s sources and headers): a seed looks in every group
    // that holds its ending.
    std::span<const std::span<const std::string_view>> ending_groups{};
    std::span<const std::string_view> record_heads{};  // a block under these holds members a bare name cannot reach
    bool indented_members = false;    // a member is a definition indented under a `class` (or a function)
    bool receiver_methods = false;    // `func (r *T) name(` is a method
    bool tagged_names = false;        // `struct foo` reaches only the type foo
    // The folder that `#include <x>` searches (`include`: include/linux/kernel.h); where no such folder holds
    // x, any folder that holds a file x (glibc's sysdeps/.../not-cancel.h).
    std::string_view include_folder{};
    // Folders that hold copies of the tree's own headers for programs built
    // apart (the kernel's `tools/`, `scripts/`, `samples/`, `arch/*/boot/`,
    // a '*' any one folder): unless the seed lies in one, no definition there
    // is searched, and no include names their files.
    std::span<const std::string_view> copy_folders{};
    // Folders that each hold one platform's build (the kernel's `arch/*`,
    // glibc's `sysdeps/%`, a '%' one of `platform_names`): a definition
    // inside one is not what a body outside every folder of that platform
    // reaches, while a definition it reaches exists.
    std::span<const std::string_view> platform_folders{};
    std::span<const std::string_view> platform_names{};
    // Platforms whose builds take another's folders too ("x86_64 x86": a
    // body under x86_64/ reaches x86/).
    std::span<const std::string_view> platform_kin{};
    // Macros whose last argument names a member of a type, no name of the
    // body's or the tree's (`list_for_each_entry(pos, head, list)`,
    // `container_of(p, struct dev, node)`); an entry ending in '*' stands for
    // every macro that begins so.
    std::span<const std::string_view> member_argument_macros{};
    // Macros whose first argument is pasted into another name (glibc's
    // `SYSCALL_CANCEL (msgsnd, ...)` calls through `__NR_msgsnd`): no name
    // of the body's or the tree's.
    std::span<const std::string_view> pasted_argument_macros{};
    // Where a family reads some seeds by C's rules and others by C++'s: whether
    // this seed reads by C's (a bare name reaches no member; a member is a
    // field); C++'s reach their own class's members bare.
    bool (*seed_reads_as_c)(std::string_view seed_path, std::string_view seed_text) = nullptr;
    // The names a file binds to modules (`import x`, Go's packages, `const x = require(...)`).
    void (*add_imported_modules)(std::string_view line, bool& in_block, std::vector<std::string_view>& out) = nullptr;
    // The module of a destructuring `require` that binds `name` (`const { a } = require('x')`).
    std::optional<std::string_view> (*destructured_require)(std::string_view body, std::string_view name) = nullptr;
    // Names the language predeclares (Go's `len` and `error`, Python's
    // builtins, JavaScript's globals, Rust's prelude): a definition of one
    // reaches a use only in the seed's own file (its package, where that is
    // its folder) or in a file the seed's import lines name.
    WordList predeclared{};
    // The file that roots a module, naming the import path of the folders
    // below it (Go's `go.mod`: `module example.com/shop`), and that path.
    std::string_view module_file{};
    std::string_view (*module_path)(std::string_view module_body) = nullptr;
    // Built output beside its sources: a file of the first ending is built
    // when the folder holds a file of its stem and the second ending, and
    // the tree the module's source, of the second ending without its `.d`,
    // its name and folders but the outermost alike (JavaScript's
    // `core/util.js` beside `core/util.d.ts`, both compiled from
    // `src/core/util.ts`; `lib/Option.js` from `src/Option.ts`); it counts as
    // generated.
    std::span<const std::pair<std::string_view, std::string_view>> built_beside{};
    // A file of a first ending of built_beside with this appended beside it
    // is built output too, source or none (JavaScript's `lexer.js.map`).
    std::string_view built_map_suffix{};
    // The file that names a package its own files may import themselves by
    // (JavaScript's `package.json`: `"name": "zod"` lets `src/` import
    // `zod/v4/core`), and its reading: the package's name (empty: none),
    // with the paths below it the file maps to its files.
    std::string_view package_file{};
    std::string_view (*package_entries)(std::string_view manifest, std::vector<PackageEntry>& out) = nullptr;
    // A bare name's scope is its package, the files of its folder (Go): a
    // namesake in another folder is another package's.
    bool package_is_folder = false;
    // `Type::name(` calls the member `name` of Type (PHP's static calls);
    // elsewhere a scope of the tree's own is read as a bare name's (C++'s
    // `Parser::parse`, Rust's `module::f`).
    bool scoped_member_calls = false;

    // The second hop: how a unit's definition is told from a call of it.
    UntypedHead untyped_head = UntypedHead::BraceOnLine;
    bool heads_without_prototypes = false;  // a head with a keyword always defines (Ruby's `def`: no prototype)
    bool typed_method_declarations = false;  // `name(a): T;` declares a method without a body
    CallForm call_form = CallForm::Brackets;
    // Beside `Brackets`: whether the name at [at, end) of a body's code, no
    // '(' after it, is a call (shell's command word, Ruby's `name 2`).
    bool (*calls_without_brackets)(std::string_view body, size_t at, size_t end) = nullptr;

    // A mention in a string names nothing the code runs (Go calls nothing by
    // its name in a text): the unit around it uses no definition of the name.
    bool strings_name_no_code = false;

    // The second hop's reach: which files can call a unit, or use what the
    // seed's definitions define. Its own file always can; the rest are known
    // to, may, or cannot.
    // A word that keeps a unit at file scope its file's own (C's `static`):
    // only the files that include that file, or that it includes, reach it;
    // in a header (`header_endings`) it is every includer's, as any unit.
    std::string_view file_local_word{};
    std::span<const std::string_view> header_endings{};
    std::span<const std::string_view> private_words{};   // a member its own file alone calls (`private`)
    std::span<const std::string_view> receiver_words{};  // what a class calls its own members through (`this`)
    std::span<const std::string_view> parent_words{};    // what it calls its parent's through (`super`, `parent`)
    // The words that head a type whose units are its methods (`class`,
    // `struct`, `impl`), by the brace block around the unit, or where
    // `indented_owners`, by the line indented less above it (`class`, `module`).
    std::span<const std::string_view> owner_heads{};
    bool indented_owners = false;
    // A bare name is looked up through the owners around its use, innermost
    // first (Ruby's constants: `Platform` in `module Bundler; class CLI` is
    // Bundler::CLI::Platform before Bundler::Platform, never Gem::Platform).
    bool lexical_nesting = false;
    bool folder_packages = false;     // a folder's files are one package, known to each other (Java)
    // Another package's unit is called as `pkg.Name`, pkg the name the
    // caller's import binds the unit's folder to: a bare name is the
    // caller's own package's, `other.Name` another import's, and a name that
    // starts lower-case never leaves its folder (Go).
    bool qualified_packages = false;
    bool free_functions_bare = false;  // a function no type owns is never called on a value (`x.f(`, `p->f(`)
    bool bare_names_bound = false;     // another file's function is called bare only where an import binds it
    bool methods_bare = true;          // a class calls its methods bare; else only on a value or a receiver
    MayMethodCallers may_method_callers = MayMethodCallers::Kept;
    // The named type the function around `at` declares `name` with (Go's
    // `func (z nat) f(x *big.Int)`: nat, big.Int; `t := new(T)`); empty when
    // it says none. A method called on it is that type's.
    // A value a call made is typed by that call, its '(' included (Go's `c
    // := NewConfig()`: `NewConfig(`): the first result of the function it
    // calls, which these list from the function's file.
    std::string_view (*declared_type)(std::string_view body, size_t at, std::string_view name) = nullptr;
    void (*add_function_results)(std::string_view body, std::vector<FunctionResult>& out) = nullptr;
    // The class a call through a parent word at `at` reaches (`super.f(` in
    // `class A extends B {`: B), as the head of the class above it writes
    // it; empty where no head says.
    std::string_view (*parent_type)(std::string_view body, size_t at) = nullptr;
    // The class that the class `name`, declared in `body`, extends; empty where none says.
    std::string_view (*class_parent)(std::string_view body, std::string_view name) = nullptr;
    // The platforms a file is built for, one bit each (Go's `_windows.go`,
    // `//go:build unix`); files whose platforms never meet never call each other.
    uint64_t (*build_platforms)(std::string_view path, std::string_view body) = nullptr;
    // The names a line (trimmed) binds to modules; `in_block` carries a block
    // of import lines (`import (`, `import {`) over lines.
    void (*add_import_bindings)(std::string_view line, bool& in_block, std::vector<ImportBinding>& out) = nullptr;
    // The type the function around `at` writes for its receiver word
    // (TypeScript's `f(this: Mixed, x) {`): a call through the receiver
    // there reaches that type's methods, not its class's alone; empty where
    // it writes none. The types a file's functions write so, each once; and
    // the types an alias of a file joins (`type Mixed = A & B`), whose value
    // has the methods of each.
    std::string_view (*receiver_type)(std::string_view body, size_t at) = nullptr;
    void (*add_receiver_types)(std::string_view body, std::vector<std::string_view>& out) = nullptr;
    void (*add_joined_types)(std::string_view body, std::string_view alias, std::vector<std::string_view>& out) =
        nullptr;
    // Whether the unit `name` at the top level of `body`, headed by `head`,
    // is its module's own, which no other file names (JavaScript's function
    // of an ES module that exports it nowhere).
    bool (*module_keeps)(std::string_view body, std::string_view head, std::string_view name) = nullptr;
    // The member of a value's member that a unit's head assigns the unit to
    // (JavaScript's `inst._zod.check = (payload) => {`: `_zod`), empty where
    // none: a call on a chain ending there is known to reach the unit, one
    // on another member's chain or on what a call made cannot.
    std::string_view (*assigned_member_holder)(std::string_view head, std::string_view name) = nullptr;
    // Whether a unit's head declares it for the function around it alone
    // (`const check = () => {` in a body, given with its braces and the
    // class of each byte), which never passes it on: no other file reaches it.
    bool (*kept_in_function)(std::string_view head, std::string_view name, std::string_view function_body,
                             std::span<const SpanClass> classes) = nullptr;
};

// The profile the table lists for a path's ending; none for a file the
// analysis reads as no source (a Markdown file, a Makefile).
const LanguageProfile* listedProfileOf(std::string_view path);

// The profile of a file by its path's ending; the default profile when no
// language owns it.
const LanguageProfile& profileOf(std::string_view path);

// The profile of the languages no table row names.
const LanguageProfile& defaultProfile();

}  // namespace prask
