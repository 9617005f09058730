#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "impact/files/generated_header.h"
#include "impact/lexer/lexer.h"

namespace prask {
namespace {

// One letter per byte: c code, m comment, s string.
std::string spans(std::string_view body, LexerRule rule = LexerRule::Plain) {
    std::vector<SpanClass> classes(body.size());
    classifySpans(body, classes, rule);
    std::string letters;
    for (SpanClass span : classes) letters += "cms"[static_cast<int>(span)];
    return letters;
}

TEST(SpanClasses, EveryByteOfTheLexersLanguage) {
    struct Case {
        std::string_view body;
        std::string_view classes;
    };
    const Case cases[] = {
        {"", ""},
        {"x = y + 1;", "cccccccccc"},
        // A string holding "//", then a real comment.
        {R"(x = "a // b" // c)", "ccccssssssssc" "mmmm"},
        {"x = 'a' `b`", "ccccssscsss"},
        // An escaped quote does not end the string.
        {R"("a\"b" c)", "sssssscc"},
        // A trailing backslash escapes the closing quote: the string runs on.
        {R"("a\" b)", "ssssss"},
        {"'a\\'\nb'c", "sssss" "ssc"},
        // A quote of another kind inside a string is a string byte.
        {R"("it's" x)", "sssssscc"},
        // The line feed that ends a line comment is code; both bytes of "*/" are comment.
        {"a // b\nc", "ccmmmmcc"},
        {"# x\ny", "mmmcc"},
        {"a /* b */ c", "ccmmmmmmmcc"},
        {"/* never closed\nx", "mmmmmmmmmmmmmmmmm"},
        // '#' opens a comment in every file; so does "//" inside a URL written in code.
        {"u = http://x", "ccccccccc" "mmm"},
        // A lone '/' is code, also as the last byte.
        {"a / b /", "ccccccc"},
        {"/*/ x", "mmmmm"},
        {"\"line\nfeed\" x", "ssssssssssscc"},
    };
    for (const Case& c : cases) EXPECT_EQ(spans(c.body), c.classes) << c.body;
}

// What a language bends: '#' in C, C++ and JavaScript, Rust's lifetimes.
TEST(SpanClasses, EachLanguagesRule) {
    struct Case {
        LexerRule rule;
        std::string_view body;
        std::string_view classes;
    };
    using enum LexerRule;
    const Case cases[] = {
        // A directive is code; `#x` and `a##b` in a macro's body are code too.
        {Directive, "#define S(x) #x a##b\n", "cccccccccccccccccccc" "c"},
        {Directive, "  # if X\n", "ccccccccc"},
        // #include's <...> is a string; a quote on a directive ends with its line.
        {Directive, "#include <a.h>\nx", "ccccccccc" "sssss" "c" "c"},
        {Directive, "#define Q 'x\ny'z", "cccccccccc" "ss" "c" "c" "ss"},
        // A continued directive carries its rule over the line break.
        {Directive, "#define Q \\\n'x\ny", "cccccccccc" "cc" "ss" "c" "c"},
        // #error and #warning are comments, quotes and all.
        {Directive, "#error don't\nx", "mmmmmmmmmmmm" "c" "c"},
        // A '#' after code on its line is no directive; '<' outside #include is code.
        {Directive, "a #b <c>", "cccccccc"},
        {Directive, "// c\n#x", "mmmm" "c" "cc"},
        // JavaScript: private names are code, a first line "#!" a comment.
        {Private, "#!node\nthis.#x", "mmmmmm" "c" "ccccccc"},
        // Rust: a lifetime is code, a character a string.
        {Lifetimes, "f<'a>(x: &'static str, c: 'b')", "cccccccccccccccccccccccccc" "sss" "c"},
        {Lifetimes, "'\\n' '_ #x", "ssss" "c" "cc" "c" "mm"},
        // Python: three quotes open one string that a lone quote inside does not end.
        {Python, "'''it's\n'''\nx", "sssssss" "s" "sss" "c" "c"},
        {Python, "r\"\"\"a\"b\"\"\" x", "c" "sssssssss" "cc"},
        {Python, "'' x # y", "ss" "cc" "c" "mmm"},
        {Python, "(a // b) /* c", "ccccccccccccc"},
        {Plain, "'''it's\n'''", "ssssss" "c" "c" "sss"},
        // A '\' that ends a line continues its line comment in C and in Rust's
        // attributes, read as comments (`#[doc = "a \`), but no other comment.
        {Lifetimes, "#[doc = \"a \\\nb\"]\nx", "mmmmmmmmmmmm" "m" "mmm" "c" "c"},
        {Directive, "// a \\\nb\nc", "mmmmmm" "m" "m" "c" "c"},
        {Private, "// a \\\nb", "mmmmmm" "c" "c"},
        // Shell: '#' opens a comment where a word starts; '/' opens nothing.
        {Shell, "echo $# ${#x} a#b #c", "cccccccccccccccccc" "mm"},
        {Shell, "a//b /*c", "cccccccc"},
        // A single quote holds no escape, $'...' does; a backslash escapes in code.
        {Shell, "x='a\\'b", "cc" "ssss" "c"},
        {Shell, "$'a\\'b'c", "sssssss" "c"},
        {Shell, "\\'x", "cc" "c"},
        // A here-document's body is a string up to its delimiter's line.
        {Shell, "cat <<EOF\nx 'y\nEOF\nz", "ccccccccc" "c" "ssss" "ssss" "c" "c"},
        {Shell, "cat <<-'E'\n\tx\n\tE\nz", "ccccccc" "sss" "c" "ss" "sss" "c" "c"},
        // A shift opens no here-document.
        {Shell, "$((1 << 2))\n'x'", "ccccccccccc" "c" "sss"},
        // A command substitution in a double-quoted string is code with quotes of its own.
        {Shell, "\"$(a -F'\"' \"b\")\" 'c'", "s" "cccccc" "sss" "c" "sss" "c" "s" "c" "sss"},
        {Shell, "\"a$((1))\"", "ss" "cccccc" "s"},
        // A case pattern's brace (`{)`, `{|x)`) is a word; a group's and a parameter's are code.
        {Shell, "{) a;; {|x) b", "s" "cccccc" "s" "ccccc"},
        {Shell, "{ ${x}; }", "ccccccccc"},
        // PHP: a here-document's body is a string up to its delimiter, blanks before it and code after
        // it allowed; one whose delimiter does not end its line is none.
        {Php, "<<<EOT\na'b\n  EOT;\n'x'", "cccccc" "c" "sss" "ssssss" "c" "c" "sss"},
        {Php, "<<<'N'\n<a>\nN\n", "ccccccc" "sss" "ss" "c"},
        {Php, "a <<<EOT x\n'y'", "cccccccccc" "c" "sss"},
        // Ruby: a regular expression literal is a string; `#{` is code; `$'` opens no string.
        {Ruby, "x = /'#/ # c", "cccc" "ssss" "c" "mmm"},
        {Ruby, "#{b} $' ?' x", "cccccccccccc"},
        // A '/' after `if` or `return` opens a literal; after a name it divides.
        {Ruby, "break if /`a'$/ =~ x", "ccccccccc" "ssssss" "ccccc"},
        {Private, "a / b; return /'/", "cccccccccccccc" "sss"},
        // A Ruby here-document's body is a string; `list << Item` opens none.
        {Ruby, "x(<<~EOS, 1)\n it's\n  EOS\n'b'", "cccccccccccc" "c" "sssss" "ssssss" "c" "sss"},
        {Ruby, "list << Item\n'b'", "cccccccccccc" "c" "sss"},
        // A Ruby regular expression whose '/' ends its line runs over lines; another ends with its line.
        {Ruby, "V = /\n\"a/x\n'b'", "cccc" "s" "s" "sss" "c" "c" "sss"},
        {Ruby, "f({/r}, x)\n'b'", "ccc" "sssssss" "c" "sss"},
        // Ruby has no `//` or `/*` comments; a '%' opens a literal where an operand starts, with
        // code in `#{}` where it interpolates, and divides after an operand.
        {Ruby, "x = //; y /* z", "cccc" "ss" "cccccccc"},
        {Ruby, "%Q{a #{b} c} %w(#{d})", "sss" "ss" "ss" "c" "s" "sss" "c" "ssssssss"},
        {Ruby, "n = a % 2 %b", "cccccccccccc"},
        // JavaScript: a template's `${` opens code up to its matching '}', templates nested in it.
        {Private, "`a ${b + `c`} d`", "s" "ss" "ss" "cccc" "sss" "s" "ss" "s"},
        {Private, "`${{a: 1}.a}`", "s" "ss" "cccccccc" "s" "s"},
        // Rust: a raw string ends at a quote and as many '#' as opened it, escaping nothing; a raw
        // identifier is a name; an attribute is a comment up to its closing ']', over lines too,
        // and one left open a line comment.
        {Lifetimes, "r#\"a\"b\"# x", "c" "sssssss" "cc"},
        {Lifetimes, "br\"\\\" x", "cc" "sss" "cc"},
        {Lifetimes, "r#type #x", "cccccc" "c" "mm"},
        {Lifetimes, "#[a(\"]\", // ]\n b)] fn", "mmmmmmmmmmmmm" "m" "mmmm" "ccc"},
        {Lifetimes, "#[a\nb", "mmm" "c" "c"},
        // Go: a raw string ends at the next backquote, a backslash in it escapes nothing.
        {Go, "s := `\\`\nf()", "ccccc" "sss" "c" "ccc"},
        {Go, "s := \"\\\"\"", "ccccc" "ssss"},
        // Swift: '#' is code, a directive's or an availability check's.
        {Hash, "if #available(iOS 16, *) { // x", "ccccccccccccccccccccccccccc" "mmmm"},
        {Hash, "#if DEBUG\n", "cccccccccc"},
        // A string's `\(` opens code up to its matching ')', strings and parentheses nested in it;
        // `"""` opens a string that only `"""` closes.
        {Hash, "\"\\(d[\"k\"]) x\" y", "s" "ss" "cc" "sss" "c" "s" "sss" "cc"},
        {Hash, "\"\\(f((a), \"\\(b)\"))\"", "s" "ss" "ccccccc" "s" "ss" "c" "s" "s" "c" "s" "s"},
        {Hash, "\"\\\\(a)\" b", "s" "ss" "sss" "s" "cc"},
        {Hash, "\"\"\"\n\"k\": \\(v)\n\"\"\" x", "sss" "s" "sssss" "ss" "c" "s" "s" "sss" "cc"},
        // Kotlin: a string's `${` opens code up to its matching '}', strings and braces nested in it;
        // `$name` is the string's; a raw string's backslash escapes nothing.
        {Dollar, "\"${xs.f(\", \")}\" y", "s" "ss" "ccccc" "ssss" "c" "s" "s" "cc"},
        {Dollar, "\"${m { \"${it}\" }}\" z", "s" "ss" "cccc" "s" "ss" "cc" "s" "s" "cc" "s" "s" "cc"},
        {Dollar, "\"$a \\${b}\" c", "s" "sss" "sssss" "s" "cc"},
        {Dollar, "\"\"\"a\\\"\"\" x", "sss" "ss" "sss" "cc"},
        {Dollar, "\"\"\"\n${f(\"k\")}\"\"\" x", "sss" "s" "ss" "cc" "sss" "c" "s" "sss" "cc"},
    };
    for (const Case& c : cases) EXPECT_EQ(spans(c.body, c.rule), c.classes) << c.body;
}

// classifySpans takes plain runs whole, and SpanCursor lexes only as far as
// asked; stepping every byte must agree with both.
TEST(SpanClasses, RunsAgreeWithStepsOverEveryByte) {
    std::mt19937 random(5102);
    const std::string_view alphabet = "ab \n\\\"'`#/*{}<>[]=()$?-%r!w";
    for (int round = 0; round < 400; ++round) {
        std::string body;
        const size_t length = std::uniform_int_distribution<size_t>(0, 300)(random);
        // Mostly plain letters, so runs of every state get long; every other
        // body has runs longer than the 16 and 64 bytes searched at a time.
        const unsigned one_in = round % 2 == 0 ? 3 : 90;
        for (size_t i = 0; i < length; ++i) {
            body += random() % one_in == 0 ? alphabet[random() % alphabet.size()] : static_cast<char>('a' + random() % 3);
        }
        // Every rule: runs of the directive states, lifetimes, triple quotes, here-documents,
        // templates' and %-literals' code, raw strings and attributes too.
        const LexerRule rule = static_cast<LexerRule>(round % (static_cast<int>(LexerRule::Dollar) + 1));
        std::vector<SpanClass> stepped(body.size());
        Lexer lexer{.rule = rule};
        for (uint64_t i = 0; i < body.size(); ++i) {
            const uint64_t first = i;
            const SpanClass span = stepLexer(body, i, lexer);
            for (uint64_t j = first; j <= i; ++j) stepped[j] = span;
        }
        std::vector<SpanClass> classes(body.size());
        classifySpans(body, classes, rule);
        ASSERT_EQ(classes, stepped) << body;
        // The cursor asked at a few increasing positions, some twice, some
        // inside a two-byte unit, lexes only that far and agrees.
        SpanCursor cursor(body, rule);
        for (uint64_t at = 0; at < body.size(); at += random() % 7) {
            ASSERT_EQ(cursor.classAt(at), stepped[at]) << body << " at " << at;
        }
    }
}

TEST(SpanClasses, StepLexerReportsTwoByteUnits) {
    std::string_view text = "a//b";
    Lexer lexer;
    uint64_t position = 1;
    EXPECT_EQ(stepLexer(text, position, lexer), SpanClass::Comment);
    EXPECT_EQ(position, 2u);
    EXPECT_EQ(lexer.state, LexerState::LineComment);
}

TEST(GeneratedHeader, MarkerLines) {
    struct Case {
        std::string_view body;
        bool generated;
    };
    const Case cases[] = {
        {"// Code Generated by tool\npackage x\n", true},
        {"// This file is Generated. DO NOT EDIT.\n", true},
        {"generatedBy x\n", false},
        {"generatedBy x, do not edit\n", true},
        {"<!-- @generated -->\n", true},
        // After "/*" the rest begins with '*': only the two-word rule can find it.
        {"/** @generated */\n", false},
        {"/** @generated, do not edit */\n", true},
        {"  \t# AUTOGENERATED FILE\r\n", true},
        {"-- auto-generated by sqlc\n", true},
        {"#!/bin/sh\n# machine generated\n", true},
        {"x = 1  // code generated by hand\n", false},
        {"", false},
        {"package x\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hasGeneratedHeader(c.body), c.generated) << c.body;
}

std::string linesThenMarker(size_t lines_before, std::string_view filler, size_t code_line) {
    std::string body;
    for (size_t line = 1; line <= lines_before; ++line) {
        body += line == code_line ? "int x;\n" : std::string(filler) + "\n";
    }
    return body + "// @generated\n";
}

TEST(GeneratedHeader, LineWindows) {
    // Line 30 counts after blank and comment lines only, when it fits in 2048 bytes.
    EXPECT_TRUE(hasGeneratedHeader(linesThenMarker(29, "", 0)));
    EXPECT_TRUE(hasGeneratedHeader(linesThenMarker(29, "// licence text", 0)));
    EXPECT_TRUE(hasGeneratedHeader(linesThenMarker(29, " * licence", 0)));
    // Line 9 after a line of code does not count; line 8 after one does.
    EXPECT_FALSE(hasGeneratedHeader(linesThenMarker(8, "", 3)));
    EXPECT_TRUE(hasGeneratedHeader(linesThenMarker(7, "", 3)));
    // The window ends at 2048 bytes: the marker must lie wholly inside it.
    std::string prefix(2047 - 13, ' ');
    std::string fits = "//" + prefix.substr(2) + "\n// @generated";
    ASSERT_EQ(fits.size(), 2048u);
    EXPECT_TRUE(hasGeneratedHeader(fits));
    std::string cut = "//" + prefix.substr(1) + "\n// @generated";
    EXPECT_FALSE(hasGeneratedHeader(cut));
    EXPECT_FALSE(hasGeneratedHeader(cut.substr(0, 2048) + "d, DO NOT EDIT"));  // nothing after the window is read
}

}  // namespace
}  // namespace prask
