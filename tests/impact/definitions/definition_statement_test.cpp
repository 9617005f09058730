/*
 * Checks how much text is taken as the statement that starts on a given line, and which lines
 * count as labels. `statementOf` classifies the body's spans first and then asks for the
 * statement, since a bracket in a comment must not count. A statement grows past its first line
 * for an open parameter list, or to reach the '{' that follows a signature or a type's head, and
 * it is cut at `kDefinitionLookAhead` bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "impact/definitions/definition_statement.h"
#include "impact/lexer/lexer.h"

namespace prask {
namespace {

struct Statement {
    std::string text;
    // Offset in the whole body where the last line of the statement starts: in `int f(int a)\n{\n`
    // the '{' is at 13. A statement of one line gives its own start.
    size_t last_line;
};

Statement statementOf(std::string_view body, size_t line_start = 0) {
    std::vector<SpanClass> classes(body.size());
    classifySpans(body, classes);
    std::string scratch;
    const DefinitionStatement statement = definitionStatement(body, classes, line_start, scratch);
    // The text is a view that `scratch` may back, so it is copied before `scratch` goes out of
    // scope.
    return {std::string(statement.text), statement.last_line};
}

TEST(DefinitionStatement, LinesItSpans) {
    struct Case {
        std::string_view body;
        std::string_view text;
        size_t last_line;
    };
    const Case cases[] = {
        {"a = b\nc\n", "a = b", 0},
        {"\nx", "", 0},
        {"int f(int a,\n      int b)\n{\n", "int f(int a,\n      int b)\n{\n", 26},
        {"int f(int a)\n{\n\treturn a;\n", "int f(int a)\n{\n", 13},
        {"int f(int a)\n  {  \n", "int f(int a)\n  {  \n", 13},
        {"void f() const noexcept(true) __acquires(l)\n{\n", "void f() const noexcept(true) __acquires(l)\n{\n", 44},
        {"auto f() -> std::map<int, int>\n{\n", "auto f() -> std::map<int, int>\n{\n", 31},
        {"void f() throws A, b.C\n{\n", "void f() throws A, b.C\n{\n", 23},
        {"int f(int a) /* the ( one */\n{\n", "int f(int a)                \n{\n", 29},
        {"int f(int a) // f(\n{\n", "int f(int a)      \n{\n", 19},
        {"int f(int a) {\n{\n", "int f(int a) {", 0},        // its brace is on its line
        {"x = f(a);\n{\n", "x = f(a);", 0},                // a statement, not a signature
        {"if (a) x = f(b)\n{\n", "if (a) x = f(b)", 0},    // an assignment is no signature
        {"int f(int a)\n\n{\n", "int f(int a)\n\n{\n", 14},  // a blank line may stand between
        {"int f(int a)\n\n\n\n{\n", "int f(int a)", 0},  // three may not
        {"int f(int a)\n/* { */\n", "int f(int a)", 0},    // a brace in a comment is none
        {"f(a))\n{\n", "f(a))", 0},                        // closes a list opened earlier
        {"struct foo\n{\n", "struct foo\n{\n", 11},        // a type's head
        {"class Foo : public Base\n{\n", "class Foo : public Base\n{\n", 24},
        {"typedef struct foo\n{\n", "typedef struct foo\n{\n", 19},
        {"struct foo bar[] =\n{\n", "struct foo bar[] =", 0},
        {"foo bar\n{\n", "foo bar", 0},
    };
    for (const Case& c : cases) {
        const Statement statement = statementOf(c.body);
        EXPECT_EQ(statement.text, c.text) << c.body;
        EXPECT_EQ(statement.last_line, c.last_line) << c.body;
    }
}

TEST(DefinitionStatement, StaysWithinItsLookAhead) {
    // The paren never closes, so only the look-ahead ends this statement.
    const std::string open = "f(" + std::string(1000, 'x');
    EXPECT_EQ(statementOf(open).text.size(), kDefinitionLookAhead);
    // The brace line is taken only as far as the look-ahead reaches.
    const std::string wide = "int f(int a)\n{" + std::string(1000, ' ') + "\n";
    EXPECT_EQ(statementOf(wide).text.size(), kDefinitionLookAhead);
    const std::string far = "int f(" + std::string(795, 'a') + ")\n{\n";
    EXPECT_EQ(statementOf(far).text, far.substr(0, kDefinitionLookAhead));
    // From a later line, the look-ahead counts from that line.
    const std::string body = "x\nint f(int a)\n{\n";
    EXPECT_EQ(statementOf(body, 2).text, "int f(int a)\n{\n");
    // Counted from the start of the body and not from `line_start`: 2 bytes for `x\n` and 13 for
    // the signature line.
    EXPECT_EQ(statementOf(body, 2).last_line, 15u);
}

// With its comments already blanked, the text can be returned as it stands: no classes are needed
// and `scratch` stays empty.
TEST(DefinitionStatement, MaskedTextNeedsNoClasses) {
    std::string scratch;
    const std::string_view masked = "int f(int a)          \n{\n";
    const DefinitionStatement statement = definitionStatement(masked, {}, 0, scratch);
    EXPECT_EQ(statement.text, masked);
    EXPECT_TRUE(scratch.empty());
}

// A label line holds the name, a ':' and then nothing but blanks, ';' or a CR. `about:` fails
// because the name must be a whole word, `case out:` because a word stands before it.
TEST(DefinitionStatement, LabelLines) {
    EXPECT_TRUE(isLabelLine("out:", "out"));
    EXPECT_TRUE(isLabelLine("  out :;\r", "out"));
    EXPECT_FALSE(isLabelLine("out: int", "out"));
    EXPECT_FALSE(isLabelLine("about:", "out"));
    EXPECT_FALSE(isLabelLine("case out:", "out"));
    EXPECT_FALSE(isLabelLine("out", "out"));
}

}  // namespace
}  // namespace prask
