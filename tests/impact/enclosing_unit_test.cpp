/*
 * Checks the search for the function around a position in a body by setting EnclosingUnits beside
 * a slow reference search written here. In the hand-written tests, unitAround builds both forms
 * over one body, expects them to agree and returns the text of the range, which is then compared
 * with a literal. The generated test asks both forms about random bodies, so it needs no expected
 * ranges. The reference keeps a view of the body and the offsets of its lines, so the body's text
 * must outlive it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "impact/enclosing_unit.h"
#include "impact/lexer.h"

namespace prask {
namespace {

// The unit search read plainly: walk up from the line for a `def`, else lex
// from the start of the body to the line's end and try each open brace. It
// re-reads the body for every query; the fast form must agree with it.
class PlainUnits {
public:
    // Records the offset of the first byte of every line: "a\nb\n" gives 0, 2, 4. A body that ends
    // in a newline so has a last, empty line starting at its size, and an empty body still has one
    // line.
    explicit PlainUnits(std::string_view body) : body_(body) {
        starts_.push_back(0);
        for (size_t i = 0; i < body.size(); ++i) {
            if (body[i] == '\n') starts_.push_back(i + 1);
        }
    }

    std::optional<UnitRange> find(uint64_t p) const {
        // The first start past p belongs to the next line, so one less is the line holding p. With
        // starts 0, 2, 4 and p = 3, the bound is index 2 and h is 1. The subtraction cannot wrap,
        // because the first start is 0.
        size_t h = std::upper_bound(starts_.begin(), starts_.end(), p) - starts_.begin() - 1;
        if (std::optional<UnitRange> block = defBlock(h, p)) return block;
        return braceBlock(h, p);
    }

private:
    static bool ws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    // A line's end takes in its newline, so it equals the next line's start and ranges built from
    // it are half-open.
    size_t end(size_t l) const { return l + 1 < starts_.size() ? starts_[l + 1] : body_.size(); }
    std::string_view text(size_t l) const {
        // The newline is dropped but a '\r' before it stays; blank and trimmed count it as white
        // space.
        std::string_view t = body_.substr(starts_[l], end(l) - starts_[l]);
        return t.ends_with('\n') ? t.substr(0, t.size() - 1) : t;
    }
    bool blank(size_t l) const { return std::ranges::all_of(text(l), ws); }
    // A tab counts as one column, the same as a space.
    size_t indent(size_t l) const {
        std::string_view t = text(l);
        size_t i = 0;
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
        return i;
    }
    std::string_view trimmed(size_t l) const {
        std::string_view t = text(l);
        while (!t.empty() && ws(t.front())) t.remove_prefix(1);
        while (!t.empty() && ws(t.back())) t.remove_suffix(1);
        return t;
    }

    std::optional<UnitRange> defBlock(size_t h, uint64_t p) const {
        for (size_t l = h + 1; l-- > 0;) {
            if (blank(l)) continue;
            std::string_view t = trimmed(l);
            if (!(t.starts_with("def ") || t.starts_with("async def ")) || indent(l) > indent(h)) continue;
            size_t last = l;
            // The block runs to the last non-blank line indented deeper than the `def`. Blank
            // lines neither end it nor move its end, so those trailing after the block stay
            // outside.
            for (size_t m = l + 1; m < starts_.size(); ++m) {
                if (blank(m)) continue;
                if (indent(m) <= indent(l)) break;
                last = m;
            }
            // A block that ends at or before p does not hold it, but a `def` further up still may,
            // so the walk goes on.
            if (end(last) <= p) continue;
            // Decorators join the unit when they sit directly above at the same indentation; a
            // blank line between stops the climb.
            size_t first = l;
            while (first > 0 && trimmed(first - 1).starts_with('@') && indent(first - 1) == indent(l)) --first;
            return UnitRange{starts_[first], end(last)};
        }
        return std::nullopt;
    }

    // The position goes unnamed because the answer depends on the line alone: any two positions in
    // one line get the same brace block.
    std::optional<UnitRange> braceBlock(size_t h, uint64_t) const {
        std::vector<uint64_t> stack;
        Lexer lexer;
        // Lexing runs to the end of the line rather than to p, so a brace closed later on the line
        // is already off the stack and one opened there is on it.
        for (uint64_t i = 0; i < end(h); ++i) {
            // The index is kept before stepLexer takes it, so the brace tests look at the byte the
            // step began on even if the step moves i.
            uint64_t first = i;
            bool code = stepLexer(body_, i, lexer) == SpanClass::Code;
            if (code && body_[first] == '{') stack.push_back(first);
            if (code && body_[first] == '}' && !stack.empty()) stack.pop_back();
        }
        // Goes from the innermost open brace outwards; a brace whose header is no function's is
        // passed over for the one around it.
        for (size_t k = stack.size(); k-- > 0;) {
            uint64_t brace = stack[k];
            size_t top = std::upper_bound(starts_.begin(), starts_.end(), brace) - starts_.begin() - 1;
            // Climbs at most 16 lines to gather a header written over several, stopping below a
            // blank line, a comment or the end of a statement or block. For "int\nmain(void)\n{"
            // it climbs two lines, to `int`. The line reached also becomes the start of the unit.
            for (int added = 0; added < 16 && top > 0; ++added) {
                std::string_view above = trimmed(top - 1);
                if (above.empty() || above.starts_with("//") || above.starts_with('#') || above.starts_with('*') ||
                    above.starts_with("/*") || above.starts_with("\\\\") || above.ends_with(';') ||
                    above.ends_with('}') || above.ends_with('{')) {
                    break;
                }
                --top;
            }
            std::string_view header = body_.substr(starts_[top], brace - starts_[top]);
            while (!header.empty() && ws(header.front())) header.remove_prefix(1);
            while (!header.empty() && ws(header.back())) header.remove_suffix(1);
            if (header.empty()) continue;
            bool control = false;
            for (std::string_view c : {"if ", "if(", "for ", "for(", "while ", "while(", "switch ", "switch(",
                                       "match ", "catch ", "else", "do ", "defer "}) {
                control = control || header.starts_with(c);
            }
            if (control) continue;
            // These forms skip the parenthesis test below. An arrow function needs that: in `const
            // g = (x) =>` the '=' after the last ')' would rule it out.
            bool function = header.find(" fn ") != header.npos || header.starts_with("fn ") ||
                            header.find("func ") != header.npos || header.find("function ") != header.npos ||
                            header.find("=>") != header.npos;
            if (!function) {
                size_t open = header.find('(');
                size_t close = open == header.npos ? header.npos : header.find(')', open);
                if (close == header.npos) continue;
                // What follows the last ')' tells a definition from an expression: `f(a) =` leaves
                // " =" and is refused, while `main(void)` leaves nothing and passes.
                if (header.substr(header.rfind(')') + 1).find_first_of(",;=") != header.npos) continue;
            }
            // A fresh lexer can start here because the brace was already found to be code. The
            // scan opens on that brace, so depth is 1 before any closing brace lowers it, and the
            // match is the one that brings it back to 0.
            Lexer forward;
            uint64_t depth = 0;
            std::optional<uint64_t> closing;
            for (uint64_t i = brace; i < body_.size() && !closing; ++i) {
                uint64_t first = i;
                bool code = stepLexer(body_, i, forward) == SpanClass::Code;
                if (code && body_[first] == '{') ++depth;
                if (code && body_[first] == '}' && --depth == 0) closing = first;
            }
            if (!closing) continue;
            size_t close_line = std::upper_bound(starts_.begin(), starts_.end(), *closing) - starts_.begin() - 1;
            // The unit is made of whole lines, so text after the closing brace on its line is
            // included.
            return UnitRange{starts_[top], end(close_line)};
        }
        return std::nullopt;
    }

    std::string_view body_;
    std::vector<uint64_t> starts_;
};

// The text of the unit around the line that holds `marker`, or "none".
std::string unitAround(std::string_view body, std::string_view marker) {
    // The first match of the marker decides the line, so a marker must not occur earlier in the
    // body than the line meant. The question is put at that line's start, whatever the marker's
    // column.
    Result<EnclosingUnits> units = EnclosingUnits::build(body);
    EXPECT_TRUE(units.has_value());
    size_t at = body.find(marker);
    EXPECT_NE(at, body.npos) << marker;
    size_t line_start = body.rfind('\n', at);
    line_start = line_start == body.npos ? 0 : line_start + 1;
    std::optional<UnitRange> range = units->find(line_start);
    EXPECT_EQ(range, PlainUnits(body).find(line_start)) << marker;
    if (!range) return "none";
    return std::string(body.substr(range->start, range->end - range->start));
}

TEST(EnclosingUnit, PythonBlocksByIndentation) {
    std::string_view body =
        "import os\n"
        "\n"
        "@cache\n"
        "@trace(1)\n"
        "def f(a):\n"
        "    x = a  # inside\n"
        "    if x:\n"
        "        return x\n"
        "\n"
        "\n"
        "y = f(2)  # module level\n"
        "class C:\n"
        "    async def m(self):\n"
        "        self.go()  # method\n"
        "    z = 1  # class body\n";
    std::string f = "@cache\n@trace(1)\ndef f(a):\n    x = a  # inside\n    if x:\n        return x\n";
    EXPECT_EQ(unitAround(body, "# inside"), f);
    EXPECT_EQ(unitAround(body, "return x"), f);
    EXPECT_EQ(unitAround(body, "def f"), f);
    // The block of f ends after `return x`, so the walk up from this line meets its `def` but
    // finds the range already closed.
    EXPECT_EQ(unitAround(body, "# module level"), "none");
    EXPECT_EQ(unitAround(body, "# method"), "    async def m(self):\n        self.go()  # method\n");
    // This line is indented like `async def m`, so that `def` passes the indentation test, but its
    // block ends exactly where this line starts. The class is no `def`, which leaves nothing.
    EXPECT_EQ(unitAround(body, "# class body"), "none");
}

TEST(EnclosingUnit, BraceBlocksWithFunctionHeaders) {
    std::string_view body =
        "fn f(a) {\n"
        "    if (a) {\n"
        "        g(a); // in if\n"
        "    }\n"
        "    let s = \"}\"; // after if\n"
        "}\n"
        "h(); // after f\n"
        "f(a) = {\n"
        "    b // assignment block\n"
        "}\n"
        "const g = (x) => {\n"
        "    x // arrow\n"
        "}\n"
        "int\n"
        "main(void)\n"
        "{\n"
        "    return 0; // c style\n"
        "}\n"
        "func (r *T) Go() {\n"
        "    // todo {\n"
        "    r.x() // go method\n"
        "}\n"
        "int one(void) { return two(); } // one line\n";
    std::string f = "fn f(a) {\n    if (a) {\n        g(a); // in if\n    }\n    let s = \"}\"; // after if\n}\n";
    // The innermost open brace is the `if`'s, a control header, so the search moves out to f.
    EXPECT_EQ(unitAround(body, "// in if"), f);
    // The brace inside the string is not code; counted, it would close f one line early.
    EXPECT_EQ(unitAround(body, "// after if"), f);
    EXPECT_EQ(unitAround(body, "// after f"), "none");
    EXPECT_EQ(unitAround(body, "// assignment block"), "none");
    EXPECT_EQ(unitAround(body, "// arrow"), "const g = (x) => {\n    x // arrow\n}\n");
    EXPECT_EQ(unitAround(body, "// c style"), "int\nmain(void)\n{\n    return 0; // c style\n}\n");
    // The brace in the comment must not be pushed or counted, or the method's own closing brace
    // would no longer match.
    EXPECT_EQ(unitAround(body, "// go method"), "func (r *T) Go() {\n    // todo {\n    r.x() // go method\n}\n");
    // Its braces close within the line, so a function on one line is no unit.
    EXPECT_EQ(unitAround(body, "// one line"), "none");
}

TEST(EnclosingUnit, UnclosedAndEmptyBodies) {
    // The brace is still open at the marker, but no closing brace gives the unit an end.
    EXPECT_EQ(unitAround("fn f() {\n  x // open\n", "// open"), "none");
    Result<EnclosingUnits> empty = EnclosingUnits::build("");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->find(0), std::nullopt);
    EXPECT_EQ(unitAround("def f():\n    pass\n", "pass"), "def f():\n    pass\n");
}

// Generated bodies from lines that exercise both passes; every line start and
// a few positions inside lines are asked of both forms.
TEST(EnclosingUnit, AgreesWithThePlainSearchOnGeneratedBodies) {
    // Quotes, comment openers and stray braces carry lexer state or imbalance across lines, and
    // `x, y) {` ends a header begun higher up.
    const std::array<std::string_view, 34> pieces = {
        "def f(x):", "async def g():", "@decorator", "pass", "return x", "x = 1", "", "   ", "\t",
        "fn f(a) {", "if (x) {", "} else {", "}", "{", "}}", "function k() {", "const g = (x) => {",
        "f(a) = {", "int main()", "void h(int a);", "// note {", "# hash {", "/* block {", "*/", "'str {'",
        "\"s } \\\" {\"", "`tick {`", "match x {", "for (;;) {", "x, y) {", "\\\\ tex {", "class A:", "return;",
        "a => {"};
    // The seed fixes the engine's numbers, but the standard leaves the distributions' algorithm
    // open, so a failing round is sure to recur only with the same standard library.
    std::mt19937 random(20261214);
    size_t asked = 0;
    size_t found = 0;
    for (int round = 0; round < 300; ++round) {
        std::string body;
        int lines = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < lines; ++i) {
            body.append(std::uniform_int_distribution<int>(0, 3)(random) * 2, ' ');
            body += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
            // The last line goes without an ending about half the time, and about one ending in
            // eight is "\r\n".
            if (i + 1 < lines || random() % 2) body += random() % 8 == 0 ? "\r\n" : "\n";
        }
        Result<EnclosingUnits> units = EnclosingUnits::build(body);
        ASSERT_TRUE(units.has_value());
        PlainUnits plain(body);
        // Runs up to the size itself, so the position just past the last byte is asked too.
        for (uint64_t p = 0; p <= body.size(); ++p) {
            if (p != 0 && body[p - 1] != '\n' && random() % 5 != 0) continue;
            std::optional<UnitRange> unit = units->find(p);
            ASSERT_EQ(unit, plain.find(p)) << "round " << round << " position " << p << "\n" << body;
            ++asked;
            found += unit.has_value();
        }
    }
    // Both answers are common: the generator is not degenerate.
    EXPECT_GT(found, asked / 10);
    EXPECT_LT(found, asked * 4 / 5);
}

}  // namespace
}  // namespace prask
