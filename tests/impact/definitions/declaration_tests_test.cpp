/*
 * Table tests pin down which names are gathered from declaration text and from ordinary code, how
 * keywords are classed, and which lines count as definitions of a given name. Another test makes
 * the name set run out of memory and expects an error code. The last test builds random lines and
 * compares isDefinitionLine with a slower, plainly written scan of the same rules. That scan calls
 * the library's own rating, signature and keyword functions, so the comparison exercises the
 * scanning around the name, while the tables cover the rest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory_resource>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "impact/definitions/declaration_tests.h"
#include "impact/definitions/definition_rating.h"
#include "impact/lexer/keywords.h"

namespace prask {
namespace {

// An ordered set makes the comparison independent of the order in which names iterates. The views
// borrow their text, so the result is used only while names is alive.
std::set<std::string_view> sorted(const LocalNames& names) { return {names.begin(), names.end()}; }

TEST(DeclarationTests, DeclaredNames) {
    struct Case {
        std::string_view text;
        std::set<std::string_view> names;
    };
    // Leading modifiers are passed over and the next word is the name, so "static inline comptime
    // int n" gives "int" and not "n". Text made of modifiers alone adds nothing and is still no
    // error.
    const Case cases[] = {
        {"let mut count = 0", {"count"}},
        {"pub const", {}},
        {"x: u32", {"x"}},
        {"9lives", {"lives"}},
        {"static inline comptime int n", {"int"}},
        {"  ", {}},
        {"mutable x", {"mutable"}},  // only whole words are modifiers
    };
    for (const Case& c : cases) {
        // A fresh set for each case keeps names from one text out of the next.
        LocalNames names;
        EXPECT_EQ(addDeclaredName(names, c.text), Error::None);
        EXPECT_EQ(sorted(names), c.names) << c.text;
    }
}

TEST(DeclarationTests, Identifiers) {
    struct Case {
        std::string_view text;
        std::set<std::string_view> names;
    };
    const Case cases[] = {
        {"for item in items", {"item", "items"}},
        {"self.total", {"total"}},
        {"a_1 + b", {"a_1", "b"}},
        {"2x + _y", {"x", "_y"}},
        {"return None if not ok else implements", {"ok"}},
        {"x, x, x", {"x"}},
    };
    for (const Case& c : cases) {
        LocalNames names;
        EXPECT_EQ(addIdentifiers(names, c.text), Error::None);
        EXPECT_EQ(sorted(names), c.names) << c.text;
    }
}

// A memory resource that fails every allocation after a budget.
class FailingResource : public std::pmr::memory_resource {
public:
    explicit FailingResource(int allowed) : allowed_(allowed) {}

private:
    void* do_allocate(size_t bytes, size_t alignment) override {
        // The test reads the count before lowering it: a budget of 2 lets two calls through and
        // throws on the third, and a budget of 0 throws at once.
        if (allowed_-- <= 0) throw std::bad_alloc();
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, size_t bytes, size_t alignment) override {
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    // Only the same instance compares equal, so containers on two resources do not treat their
    // memory as interchangeable.
    bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
    int allowed_;
};

TEST(DeclarationTests, SetThatCannotGrow) {
    // Declared before names so that it outlives the set that allocates from it. With a budget of
    // 0, constructing the set must not allocate either.
    FailingResource memory(0);
    LocalNames names(&memory);
    EXPECT_EQ(addIdentifiers(names, "a b c"), Error::OutOfMemory);
    // The same set is used again, so a failed insertion must leave it fit for another call.
    EXPECT_EQ(addDeclaredName(names, "let d"), Error::OutOfMemory);
}

TEST(DeclarationTests, DefinitionLines) {
    struct Case {
        std::string_view line;
        bool definition;
    };
    const Case cases[] = {
        {"pub fn foo(x) {", true},
        {"pub fn foo(x)", false},  // rates 0
        {"foo = 3", true},
        {"foo == 3", true},  // the first '=' is at depth 0
        {"x.foo = 3", false},
        {"return foo(a)", false},
        {"static int foo;", false},
        {"[[inline]] fn foo() {", true},
        {"call(foo = 1)", false},
        {"foo", false},
        {"const foo = 1", true},
        {"def foo(a):", true},
        {"export default function foo() {", true},
        {"type foo struct {", true},
        {"(a, b) fn foo() {", true},
        {"( fn foo() {", true},  // an opening bracket that never closes is passed over alone
        {"(x fn foo() {", false},
        {"(defn foo [x]", true},
        {"([] fn foo)", true},
        {"2 fn foo() {", false},
        {"threadlocal var foo = 1", true},
        {"foo: int = 1", true},
        {"foo.bar = 1", false},
        // A signature with nothing before it: a method, or GNU style's name
        // under its return type.
        {"foo(x) {", true},
        {"foo (const char *s)\n{\n", true},
        {"foo(x);", false},
        {"afoo = 1; foo = 2", false},
        // A function's own signature after its return type and qualifiers.
        {"static int foo(int a) {", true},
        {"struct page *foo(gfp_t gfp)\n{\n", true},
        {"inline __attr(1, 2) void *foo(size_t n) {", true},
        {"int A::foo(int a) {", true},
        {"if foo(x) {", false},
        {"!ok || foo(x) {", false},
        {"x = foo(1) {", false},
        {"static int foo;", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isDefinitionLine(c.line, "foo"), c.definition) << c.line;
}

TEST(DeclarationTests, WholeWordsAndNameLists) {
    // The result is the text after the first whole-word match; the "id" that ends "valid" is
    // passed over. A match at the very end gives an empty view, which differs from nullopt for no
    // match.
    EXPECT_EQ(findWholeWord("valid id=1", "id"), "=1");
    EXPECT_EQ(findWholeWord("ids", "id"), std::nullopt);
    EXPECT_EQ(findWholeWord("id", "id"), "");
    EXPECT_EQ(findWholeWord("_id id", "id"), "");
    EXPECT_EQ(findWholeWord("x", ""), std::nullopt);
    std::vector<std::string_view> names = {"a", "b", "a"};
    EXPECT_EQ(indexOfName(names, "a"), 0u);
    EXPECT_EQ(indexOfName(names, "b"), 1u);
    EXPECT_EQ(indexOfName(names, "ab"), std::nullopt);
}

TEST(DeclarationTests, KeywordTables) {
    EXPECT_TRUE(isKeyword("fn"));
    EXPECT_TRUE(isKeyword("implements"));
    EXPECT_TRUE(isKeyword("None"));
    EXPECT_FALSE(isKeyword("none"));
    EXPECT_FALSE(isKeyword("threadlocal"));
    EXPECT_TRUE(isDeclarationKeyword("threadlocal"));
    EXPECT_TRUE(isDeclarationKeyword("defn"));
    EXPECT_FALSE(isDeclarationKeyword("int"));
    EXPECT_TRUE(isDeclarationModifier("comptime"));
    EXPECT_FALSE(isDeclarationModifier("def"));
}

// Outside closed bracketed groups only words that start with a letter or
// '_', blanks, and the marks of types: "*&:<>,~".
bool plainTypePrefix(std::string_view prefix) {
    int depth = 0;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = prefix[i];
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') {
            // A closer without an opener refuses the prefix.
            if (--depth < 0) return false;
            continue;
        }
        if (depth > 0 || c == '(' || c == '[' || c == '{') continue;
        // A digit may continue a word, as in "a1", but not start one. Digits within brackets never
        // get here, which lets "__attr(1, 2)" through.
        if (digit && (i == 0 || !isWordByte(static_cast<uint8_t>(prefix[i - 1])))) return false;
        if (!word && !digit && c != ' ' && c != '\t' && std::string_view("*&:<>,~").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return depth == 0;
}

bool plainHoldsStatementWord(std::string_view prefix) {
    for (std::string_view word : {"if", "else", "elif", "for", "while", "until", "unless", "switch", "match", "case",
                                  "when", "do", "return", "throw", "yield", "await", "defer", "go", "new"}) {
        // Searching on from the next byte finds a whole word behind a partial one: in "elif if"
        // the hit at 2 fails and the one at 5 counts.
        for (size_t at = prefix.find(word); at != prefix.npos; at = prefix.find(word, at + 1)) {
            const bool starts = at == 0 || !isWordByte(static_cast<uint8_t>(prefix[at - 1]));
            const bool ends = at + word.size() == prefix.size() || !isWordByte(static_cast<uint8_t>(prefix[at + word.size()]));
            if (starts && ends) return true;
        }
    }
    return false;
}

// The prefix test read plainly: left to right, every bracketed group scanned
// to its end, an unclosed one rescanned from each of its openers.
bool plainDefinitionLine(std::string_view line, std::string_view name) {
    if (rateDefinition(line, name) == 0) return false;
    auto word = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    size_t at = line.npos;
    // The first whole-word occurrence decides. In "afoo = 1; foo = 2" the prefix is therefore
    // "afoo = 1; ".
    for (size_t i = line.find(name); i != line.npos; i = line.find(name, i + 1)) {
        if (i > 0 && word(line[i - 1])) continue;
        if (i + name.size() < line.size() && word(line[i + name.size()])) continue;
        at = i;
        break;
    }
    if (at == line.npos) return false;
    std::string_view prefix = line.substr(0, at);
    size_t keywords = 0;
    for (size_t i = 0; i < prefix.size();) {
        char b = prefix[i];
        if (b == '(' || b == '[' || b == '{') {
            size_t depth = 0;
            size_t j = i;
            for (; j < prefix.size(); ++j) {
                if (prefix[j] == '(' || prefix[j] == '[' || prefix[j] == '{') ++depth;
                if ((prefix[j] == ')' || prefix[j] == ']' || prefix[j] == '}') && --depth == 0) break;
            }
            // In "([] fn " the '(' never closes, so the scan resumes at 1. The "[]" then closes
            // and is skipped whole, and "fn" is still counted.
            i = j < prefix.size() ? j + 1 : i + 1;
        } else if (b >= '0' && b <= '9') {
            return false;
        } else if (word(b)) {
            size_t j = i;
            while (j < prefix.size() && word(prefix[j])) ++j;
            std::string_view id = prefix.substr(i, j - i);
            // A word that is no declaration keyword settles the answer here, whatever keywords
            // came before. The line then passes only as a signature behind a return type, as "int"
            // does in "static int foo(int a) {".
            if (id.size() < 2 || id.size() > 11 || !isDeclarationKeyword(id)) {
                return rateDefinitionShape(line, name).signature && plainTypePrefix(prefix) &&
                       !plainHoldsStatementWord(prefix);
            }
            ++keywords;
            i = j;
        } else {
            ++i;
        }
    }
    if (keywords > 0) return true;
    if (rateDefinitionShape(line, name).signature) return true;
    // Without keywords or a signature, a ':' or '=' outside brackets must follow the name. A stray
    // closer leaves the depth at 0 instead of wrapping the unsigned count.
    size_t depth = 0;
    for (char c : line.substr(at + name.size())) {
        if (c == '(' || c == '[' || c == '{') ++depth;
        else if (c == ')' || c == ']' || c == '}') depth = depth > 0 ? depth - 1 : 0;
        else if (depth == 0 && (c == ':' || c == '=')) return true;
    }
    return false;
}

TEST(DeclarationTests, DefinitionLinesAgreeWithThePlainTest) {
    const std::array<std::string_view, 25> pieces = {
        "fn ", "let ", "pub ", "x ", "int ", "9", "(", ")", "[", "]", "{", "}", " ", "=", ":", ",", "foo",
        "foo", "afoo ", "static ", "_", ".", "*", "if ", "||"};
    // A fixed seed repeats the same lines on each run with the same standard library.
    std::mt19937 random(5104);
    for (int round = 0; round < 30000; ++round) {
        // Lines that rate need few words before the name, or a leading '('.
        std::string line = random() % 2 ? "(" : "";
        auto piece = [&] { return pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)]; };
        for (int i = std::uniform_int_distribution<int>(0, 6)(random); i > 0; --i) line += piece();
        // The name is always appended, yet a preceding "_" or "9" can glue to it, so lines without
        // a whole-word match also occur.
        line += "foo";
        for (int i = std::uniform_int_distribution<int>(0, 4)(random); i > 0; --i) line += piece();
        // Stops at the first disagreement; the brackets make leading and trailing blanks visible.
        ASSERT_EQ(isDefinitionLine(line, "foo"), plainDefinitionLine(line, "foo")) << "[" << line << "]";
    }
}

}  // namespace
}  // namespace prask
