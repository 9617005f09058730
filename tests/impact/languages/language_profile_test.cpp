#include "impact/languages/language_profile.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "impact/languages/def_forms.h"

namespace prask {
namespace {

TEST(LanguageProfile, EndingsNameTheirFamily) {
    struct Case {
        std::string_view path;
        std::string_view family;
    };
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
    bool in_block = false;
    for (std::string_view line : lines) profileOf(path).add_imported_modules(line, in_block, out);
    return out;
}

TEST(LanguageProfile, NamesBoundToModules) {
    EXPECT_EQ(modulesOf("a.py", {"import os, a.b as d", "from x import y", "important = 1"}),
              (std::vector<std::string_view>{"os", "d"}));
    EXPECT_EQ(modulesOf("a.go", {"import \"fmt\"", "import (", "f \"flag\"", "_ \"embed\"",
                                 "\"example.com/mod/v2\"", ")", "\"after\""}),
              (std::vector<std::string_view>{"fmt", "f", "mod"}));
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
    EXPECT_EQ(go.grouped_block_word(body, body.find("\tx")), "");
    EXPECT_TRUE(go.opens_typed_literal("Value: &T"));
    EXPECT_TRUE(go.opens_typed_literal("f(pkg.T"));
    EXPECT_FALSE(go.opens_typed_literal("type T struct"));
    EXPECT_EQ(profileOf("a.rs").grouped_block_word, nullptr);
}

// Python, Ruby and Elixir share the `def` form; Ruby's names carry their marks.
TEST(LanguageProfile, DefFormsAndMarkedNames) {
    EXPECT_EQ(defMethodName("self.build(n)"), "build");
    EXPECT_EQ(defMethodName("empty?"), "empty?");
    EXPECT_EQ(defMethodName("value=(v)"), "value=");
    EXPECT_EQ(defMethodName("value == v"), "value");
    EXPECT_EQ(skipDefVisibility("private def hidden(x)"), "def hidden(x)");
    EXPECT_EQ(skipDefVisibility("privately(x)"), "privately(x)");
    const LanguageProfile& ruby = profileOf("a.rb");
    EXPECT_TRUE(ruby.continues_name("save!(x)", 4));
    EXPECT_FALSE(ruby.continues_name("a!= b", 1));
    EXPECT_EQ(profileOf("a.py").continues_name, nullptr);
}

}  // namespace
}  // namespace prask
