/*
 * Checks what profileOf returns for a path: the language family and its keywords, and the
 * functions that read imports, blocks, names, package manifests and declared types from source
 * text. In most tests the path serves to choose a profile, whose function is then run on snippets
 * and compared with expected values. Some members are null in languages that lack the feature, so
 * they must be checked before a call. Where a text is fed line by line, one in_block flag carries
 * the state between calls, so the lines must come in order.
 */
#include "impact/languages/language_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "impact/languages/def_forms.h"

namespace prask {
namespace {

TEST(LanguageProfile, EndingsNameTheirFamily) {
    struct Case {
        std::string_view path;
        std::string_view family;
    };
    // The last ending decides, so `x.d.ts` goes with TypeScript. An ending without a family, such
    // as `.proto`, falls to the default profile.
    const Case cases[] = {
        {"a/b.c", "C and C++"},       {"x.cc", "C and C++"},
        {"x.hpp", "C and C++"},       {"x.mm", "Objective-C"},
        {"x.java", "Java"},           {"x.kts", "Kotlin"},
        {"x.swift", "Swift"},         {"x.zig", "Zig"},
        {"types/x.d.ts", "JavaScript and TypeScript"},
        {"x.jsx", "JavaScript and TypeScript"},
        {"x.pyx", "Python"},          {"x.rb", "Ruby"},
        {"x.php", "PHP"},             {"x.sh", "shell"},
        {"x.exs", "Elixir"},          {"x.rs", "Rust"},
        {"x.go", "Go"},               {"x.proto", "any other language"},
        {"Makefile", "any other language"},
        {"x.C", "any other language"},  // endings are compared byte for byte
        {"x.mjs", "any other language"},
    };
    for (const Case& c : cases) EXPECT_EQ(profileOf(c.path).name, c.family) << c.path;
    // Compares addresses: an unmatched path must yield the one shared default profile, not an
    // equal copy.
    EXPECT_EQ(&profileOf("none"), &defaultProfile());
}

// Keywords are a language's own: `chan` is Go's, a name elsewhere.
TEST(LanguageProfile, KeywordsOfEachLanguage) {
    EXPECT_TRUE(profileOf("a.go").keywords.contains("chan"));
    EXPECT_FALSE(profileOf("a.c").keywords.contains("chan"));
    EXPECT_TRUE(profileOf("a.c").keywords.contains("sizeof"));
    EXPECT_TRUE(profileOf("a.m").keywords.contains("sizeof"));  // Objective-C reads C's words
    EXPECT_TRUE(profileOf("a.java").keywords.contains("non-sealed"));
    EXPECT_FALSE(defaultProfile().keywords.contains("if"));  // the shared table holds the common ones
}

std::vector<std::string_view> modulesOf(std::string_view path, std::vector<std::string_view> lines) {
    std::vector<std::string_view> out;
    // One flag serves all lines of a call, so a line inside a grouped import is read differently
    // from the same line after the block.
    bool in_block = false;
    for (std::string_view line : lines) profileOf(path).add_imported_modules(line, in_block, out);
    return out;
}

TEST(LanguageProfile, NamesBoundToModules) {
    // An alias replaces the module's own name, so `a.b as d` gives `d`. `from x import y` binds a
    // member rather than a module, and `important` merely begins with the keyword.
    EXPECT_EQ(modulesOf("a.py", {"import os, a.b as d", "from x import y", "important = 1"}),
              (std::vector<std::string_view>{"os", "d"}));
    // The alias `f` wins over `flag`, `_` binds nothing, and a closing `v2` is passed over for
    // `mod`. The `)` ends the block, so the string after it names no module.
    EXPECT_EQ(modulesOf("a.go", {"import \"fmt\"", "import (", "f \"flag\"", "_ \"embed\"",
                                 "\"example.com/mod/v2\"", ")", "\"after\""}),
              (std::vector<std::string_view>{"fmt", "f", "mod"}));
    // Braces pick members out of a module, so `{ a }` binds no module name.
    EXPECT_EQ(modulesOf("a.js", {"import * as path from 'path'", "const fs = require('fs')",
                                 "const { a } = require('b')", "let x = 1"}),
              (std::vector<std::string_view>{"path", "fs"}));
    EXPECT_EQ(profileOf("a.c").add_imported_modules, nullptr);
}

TEST(LanguageProfile, GoGroupedBlocksAndTypedLiterals) {
    const LanguageProfile& go = profileOf("a.go");
    const std::string_view body = "const (\n\tA = 1\n\tB\n)\n\nfunc f() {\n\tx := 1\n}\n";
    EXPECT_EQ(go.grouped_block_word(body, body.find("\tA")), "const");
    EXPECT_EQ(go.grouped_block_word(body, body.find("\tB")), "const");
    // The group closed above f, so a line in the function's body has no block word.
    EXPECT_EQ(go.grouped_block_word(body, body.find("\tx")), "");
    EXPECT_TRUE(go.opens_typed_literal("Value: &T"));
    EXPECT_TRUE(go.opens_typed_literal("f(pkg.T"));
    // A type declaration also has a name before its brace, but it opens no literal.
    EXPECT_FALSE(go.opens_typed_literal("type T struct"));
    EXPECT_EQ(profileOf("a.rs").grouped_block_word, nullptr);
}

// Python, Ruby and Elixir share the `def` form; Ruby's names carry their marks.
TEST(LanguageProfile, DefFormsAndMarkedNames) {
    EXPECT_EQ(defMethodName("self.build(n)"), "build");
    EXPECT_EQ(defMethodName("empty?"), "empty?");
    EXPECT_EQ(defMethodName("value=(v)"), "value=");
    // An '=' belongs to the name in `value=(v)`, but not when it starts a comparison.
    EXPECT_EQ(defMethodName("value == v"), "value");
    EXPECT_EQ(skipDefVisibility("private def hidden(x)"), "def hidden(x)");
    EXPECT_EQ(skipDefVisibility("privately(x)"), "privately(x)");
    const LanguageProfile& ruby = profileOf("a.rb");
    // Index 4 is the '!' of `save!`. In the next case the '!' at index 1 is followed by '=' and so
    // is an operator, not part of the name.
    EXPECT_TRUE(ruby.continues_name("save!(x)", 4));
    EXPECT_FALSE(ruby.continues_name("a!= b", 1));
    EXPECT_EQ(profileOf("a.py").continues_name, nullptr);
}

// The member of a value's member a function is assigned to; none for a
// module's, a prototype's, a single word's or a comparison.
TEST(LanguageProfile, JavaScriptMembersAFunctionIsAssignedTo) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"inst._zod.check = (payload) => {", "_zod"},
        {"inst._zod.check ?" "?= (payload) => {", "_zod"},
        {"a.b.c.check = function (x) {", "c"},
        {"exports.util.check = function () {", ""},
        {"module.exports.check = () => {", ""},
        {"Schema.prototype.check = function () {", ""},
        {"obj.check = () => {", ""},
        {"this.check = () => {", ""},
        {"if (a.b.check == (x) => {", ""},
        {"const check = (x) => {", ""},
    };
    const LanguageProfile& language = profileOf("a.ts");
    ASSERT_NE(language.assigned_member_holder, nullptr);
    for (const auto& [head, holder] : cases) EXPECT_EQ(language.assigned_member_holder(head, "check"), holder) << head;
    EXPECT_EQ(profileOf("a.py").assigned_member_holder, nullptr);
}

// A function a body declares keeps to it while every other mention of its
// name in the body's code is a call; one the body hands on may be called
// from anywhere by that name.
TEST(LanguageProfile, JavaScriptFunctionsABodyKeeps) {
    struct Case {
        std::string_view body;
        std::string_view declaration;
        bool kept;
    };
    // A space before the parenthesis still makes a call, and `a.check` is another value's member,
    // so neither breaks the rule. Returning, passing or assigning the bare name does. The last
    // function is merely called, yet is not kept, because it is the second name its `const`
    // declares.
    const Case cases[] = {
        {"{\n  // check each key\n  const check = (x) => {\n  };\n  check(1);\n  return check (2);\n}", "const", true},
        {"{\n  function check(x) {\n  }\n  return a.check + check(1);\n}", "function", true},
        {"{\n  const check = (x) => {\n  };\n  return { check };\n}", "const", false},
        {"{\n  const check = (x) => {\n  };\n  keys.forEach(check);\n}", "const", false},
        {"{\n  let check = (x) => {\n  };\n  api.check = check;\n}", "let", false},
        {"{\n  const a = 1, check = (x) => {\n  };\n  check(a);\n}", "const", false},
    };
    const LanguageProfile& language = profileOf("a.ts");
    ASSERT_NE(language.kept_in_function, nullptr);
    for (const Case& c : cases) {
        const size_t start = c.body.find(c.declaration);
        // The head runs from the declaring word up to the first brace after it, as in `const check
        // = (x) => `. The word's first occurrence is taken, so it must not appear earlier in the
        // body.
        const std::string_view head = c.body.substr(start, c.body.find('{', start) - start);
        // Holds one class for each byte of the body. The first line comment is marked up to its
        // newline, so that the `check` in it does not count as a mention that is no call.
        std::vector<SpanClass> classes(c.body.size(), SpanClass::Code);
        const size_t comment = c.body.find("//");
        if (comment != std::string_view::npos) {
            std::fill(classes.begin() + static_cast<std::ptrdiff_t>(comment),
                      classes.begin() + static_cast<std::ptrdiff_t>(c.body.find('\n', comment)), SpanClass::Comment);
        }
        EXPECT_EQ(language.kept_in_function(head, "check", c.body, classes), c.kept) << c.body;
    }
}

}  // namespace
}  // namespace prask

namespace prask {
namespace {

std::vector<ImportBinding> bindingsOf(std::string_view path, std::vector<std::string_view> lines) {
    std::vector<ImportBinding> out;
    bool in_block = false;
    // Lines are trimmed before the call, so the indented entries of a list arrive without their
    // leading blanks.
    for (std::string_view line : lines) profileOf(path).add_import_bindings(trimBlanks(line), in_block, out);
    return out;
}

// TypeScript imports the `.js` its compiler makes of a `.ts` file: the
// module's path goes without it, a package's bare name keeps its own. A
// comment inside a list over lines names nothing, whatever braces it holds.
TEST(LanguageProfile, JavaScriptModulesWithoutTheirEnding) {
    std::vector<std::string_view> targets;
    for (const ImportBinding& binding :
         bindingsOf("a.ts", {"import { a } from './util.js';", "import {", "  b,", "} from '../core/index.mjs';",
                             "import hljs from 'highlight.js';", "import * as z from 'zod/v4/core/api.js';",
                             "export * from './schemas.js';", "const c = require('./c.cjs');", "export {",
                             "  /**", "   * @deprecated use {@link e} instead", "   */", "  d,", "  // e } f",
                             "} from './d.js';"})) {
        targets.push_back(binding.target);
    }
    // Seven statements give seven targets, since the lists here import or export a single name; a
    // name misread from a comment would add an eighth. `highlight.js` has no slash and keeps its
    // ending, while `zod/v4/core/api.js` is a path within a package and loses it.
    EXPECT_EQ(targets, (std::vector<std::string_view>{"./util", "../core/index", "highlight.js", "zod/v4/core/api",
                                                      "./schemas", "./c", "./d"}));
}

// A package's manifest: its name, and the files its `exports` (subpaths,
// nested conditions, lists), `main`, `module` and `types` lead to; a text
// that is no JSON object names no package, and one cut short keeps what
// came before the cut.
TEST(LanguageProfile, JavaScriptPackageManifests) {
    const LanguageProfile& language = profileOf("a.js");
    ASSERT_NE(language.package_entries, nullptr);
    EXPECT_EQ(language.package_file, "package.json");
    struct Case {
        std::string_view manifest;
        std::string_view name;
        std::vector<std::pair<std::string_view, std::string_view>> entries;
    };
    // Entries come in the order of the text, so `main` may stand before or after `exports`. A
    // condition such as `types` or `import` is not a subpath: its targets go under the subpath
    // around it, or under "." when there is none. Lists nested too deep give no entry but leave
    // the name intact, and a subpath cut off before its target adds nothing.
    const Case cases[] = {
        {R"({"name": "zod", "version": "4.0.0", "exports": {"./package.json": "./package.json",
              ".": {"@zod/source": "./src/index.ts", "types": "./index.d.cts"},
              "./v4/core": {"import": {"types": "./v4/core/index.d.ts", "default": ["./v4/core/index.js"]}}},
              "scripts": {"a": "b"}, "files": ["src", 1, true, null, -2.5e3]})",
         "zod",
         {{"./package.json", "./package.json"},
          {".", "./src/index.ts"},
          {".", "./index.d.cts"},
          {"./v4/core", "./v4/core/index.d.ts"},
          {"./v4/core", "./v4/core/index.js"}}},
        {R"({"main": "lib/index.js", "name": "@scope/pkg", "types": "lib/index.d.ts", "exports": "./lib/index.js"})",
         "@scope/pkg",
         {{".", "lib/index.js"}, {".", "lib/index.d.ts"}, {".", "./lib/index.js"}}},
        {R"({"exports": {"import": "./esm/index.js", "require": "./cjs/index.js"}, "name": "cond"})",
         "cond",
         {{".", "./esm/index.js"}, {".", "./cjs/index.js"}}},
        {R"({"name": "cut", "main": "a.js", "exports": {"./x": )", "cut", {{".", "a.js"}}},
        {R"(["name", "list"])", "", {}},
        {"", "", {}},
        {R"({"name": "deep", "exports": {".": [[[[[[[[[["./too-deep.js"]]]]]]]]]]}})", "deep", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        std::vector<PackageEntry> entries;
        EXPECT_EQ(language.package_entries(c.manifest, entries), c.name);
        // Entries are flattened to pairs so that they can be compared with the table in one step.
        std::vector<std::pair<std::string_view, std::string_view>> got;
        for (const PackageEntry& entry : entries) got.emplace_back(entry.subpath, entry.target);
        EXPECT_EQ(got, c.entries);
    }
}

// What typed a local, read from the line that declares it, the nearest one
// above the use.
TEST(LanguageProfile, LocalsTypedByWhatMadeThem) {
    struct Case {
        std::string_view path;
        std::string_view body;
        std::string_view name;
        std::string_view type;
    };
    // A closing "(" in the expected type marks a call: the local has whatever that function
    // returns, and `await` before it is skipped. An array such as `Config[]` gives no type,
    // because the local is not itself a Config. TypeScript and Java keep the qualifier, as in
    // `conf.Config`, while Rust drops it: `meter::Meter::new()` gives `Meter`. In Rust `new` and
    // `with_capacity` tell the type, but `parse` does not.
    const Case cases[] = {
        {"a.ts", "const c = new Config(1);\nc.f();\n", "c", "Config"},
        {"a.ts", "let c = new conf.Config<T>();\nc.f();\n", "c", "conf.Config"},
        {"a.ts", "const c: Config = load();\nc.f();\n", "c", "Config"},
        {"a.ts", "const c: Config[] = [];\nc.f();\n", "c", ""},
        {"a.ts", "const c = await conf.load(x);\nc.f();\n", "c", "conf.load("},
        {"a.ts", "const c = new Other();\nfunction g() {\n  const c = new Config();\n  c.f();\n}\n", "c", "Config"},
        {"a.ts", "const cc = new Config();\nc.f();\n", "c", ""},
        {"a.ts", "const c = x === 1;\nc.f();\n", "c", ""},
        {"a.js", "var c = makeIt();\nc.f();\n", "c", "makeIt("},
        {"a.ts", "class A {\n  #query?: Query<T>;\n  g() {\n    this.#query.f();\n  }\n}\n", "#query", "Query"},
        {"a.ts", "class A {\n  private pool!: pg.Pool;\n  g() {\n    this.pool.f();\n  }\n}\n", "pool", "pg.Pool"},
        {"a.ts", "class A {\n  readonly cache = new Cache();\n  g() {\n    this.cache.f();\n  }\n}\n", "cache",
         "Cache"},
        {"A.java", "final var c = new shop.Cart();\nc.f();\n", "c", "shop.Cart"},
        {"A.java", "var c = Cart.of();\nc.f();\n", "c", ""},
        {"a.rs", "let mut m = meter::Meter::new();\nm.f();\n", "m", "Meter"},
        {"a.rs", "let m = Meter::with_capacity(2);\nm.f();\n", "m", "Meter"},
        {"a.rs", "let m: &mut Meter = x;\nm.f();\n", "m", "Meter"},
        {"a.rs", "let m = Meter::parse(s);\nm.f();\n", "m", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The last use in the body is the one asked about, so declarations on both sides of a
        // scope can lie above it. For a field the position is that of the name after `this.`, with
        // the '#' where the name has one.
        const size_t at = c.body.rfind(std::string(c.name) + ".f(");
        ASSERT_NE(profileOf(c.path).declared_type, nullptr);
        EXPECT_EQ(profileOf(c.path).declared_type(c.body, at, c.name), c.type);
    }
}

// The result a TypeScript function's head writes, its parameters perhaps
// over lines.
TEST(LanguageProfile, TypeScriptAnnotatedResults) {
    std::vector<FunctionResult> found;
    // The `: number` inside the parameter list must not be taken for the result, which follows the
    // closing parenthesis. Type arguments are dropped, so `Promise<Config>` gives `Promise`. An
    // array result and a function without an annotation add nothing, which leaves three of the
    // five.
    profileOf("a.ts").add_function_results(
        "export function make(a: A): Config {\n}\nasync function load(\n  a: { b: number },\n): Promise<Config> {}\n"
        "function list(): Config[] {}\nfunction none() {}\nexport default function named(): pkg.Store {}\n",
        found);
    std::vector<std::pair<std::string_view, std::string_view>> got;
    for (const FunctionResult& result : found) got.emplace_back(result.function, result.type);
    EXPECT_EQ(got, (std::vector<std::pair<std::string_view, std::string_view>>{
                       {"make", "Config"}, {"load", "Promise"}, {"named", "pkg.Store"}}));
}

}  // namespace
}  // namespace prask
