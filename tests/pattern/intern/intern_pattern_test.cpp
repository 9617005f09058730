/*
 * Interns the syntax trees of small patterns and checks the graph, the node sharing and the facts
 * that come out. A pattern string goes through the parser to a tree, through internPattern to a
 * table of nodes addressed by id, and from there either to a printed shape or to the facts stored
 * under the root's id. The table refers to range lists owned by the tree, so a tree has to stay
 * alive as long as its result is read. The last test takes random patterns and holds the facts
 * against matches found by a separate NFA simulator.
 */
#include "pattern/intern/intern_pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "pattern/nfa/nfa_builder.h"
#include "pattern/syntax/pattern_parser.h"
#include "support/pattern_generator.h"
#include "support/reference_nfa.h"

namespace prask {
namespace {

// A one-line form of the graph under an id: a byte class of one printable byte is that byte, other classes
// list their members in brackets; cat, alt, star, plus, opt (with '?' when lazy) name the rest.
std::string shape(const InternTable& table, uint32_t id) {
    // The walk follows ids from the given node down and prints a shared node again at each place
    // it is reached. Sharing is therefore invisible in the string, and tests about it compare ids
    // instead.
    const InternNode& node = table.node(id);
    InternChildren children = table.children(id);
    auto sub = [&](uint32_t child) { return shape(table, child); };
    auto lazy = [&] { return node.flag ? std::string("?") : std::string(); };
    switch (node.kind) {
        case SyntaxKind::Empty: return "()";
        case SyntaxKind::ByteClass: {
            std::string members;
            forEachByteRun(node.bytes, [&](uint8_t lo, uint8_t hi) {
                // The counter is wider than a byte because hi can be 255: a uint8_t would wrap to
                // 0 and the loop would not end.
                for (unsigned b = lo; b <= hi; ++b) members += char(b);
                return true;
            });
            return members.size() == 1 ? members : "[" + members + "]";
        }
        case SyntaxKind::CodePointClass: {
            std::string members;
            for (const CodePointRange& range : node.ranges) {
                // Each range brings its own leading space, and the substr(1) below drops the first
                // one: " 97 233" becomes "<97 233>". The class needs at least one range, since
                // substr(1) throws on an empty string.
                members += " " + std::to_string(range.lo) + (range.hi != range.lo ? "-" + std::to_string(range.hi) : "");
            }
            return "<" + members.substr(1) + ">";
        }
        case SyntaxKind::LineStart: return "^";
        case SyntaxKind::LineEnd: return "$";
        case SyntaxKind::TextStart: return "\\A";
        case SyntaxKind::TextEnd: return "\\z";
        // The flag is printed as a number here, not as the lazy mark: \b gives w6 and \B gives w9.
        case SyntaxKind::WordLook: return "w" + std::to_string(node.flag);
        case SyntaxKind::Concat: return "cat(" + sub(children.left) + "," + sub(children.right) + ")";
        case SyntaxKind::Alternate: return "alt(" + sub(children.left) + "," + sub(children.right) + ")";
        case SyntaxKind::Star: return "star" + lazy() + "(" + sub(children.left) + ")";
        case SyntaxKind::Plus: return "plus" + lazy() + "(" + sub(children.left) + ")";
        case SyntaxKind::Optional: return "opt" + lazy() + "(" + sub(children.left) + ")";
        case SyntaxKind::Capture: return "cap" + std::to_string(node.group) + "(" + sub(children.left) + ")";
    }
    // Reached only by a kind that has no case above.
    return "?";
}

// Call this only with patterns that parse, because the tree is dereferenced after a check that
// does not stop the test. The static vector keeps each tree until the process ends. When it grows
// it relocates the earlier trees, so older results depend on the range storage keeping its address
// through that.
InternResult interned(std::string_view pattern, bool unicode = false) {
    Result<SyntaxTree> tree = parsePattern(pattern, ParseOptions{.unicode = unicode});
    EXPECT_TRUE(tree.has_value()) << pattern;
    static std::vector<SyntaxTree> keep;  // the graph points into the tree's range lists
    keep.push_back(std::move(*tree));
    return internPattern(keep.back().root);
}

std::string rootShape(std::string_view pattern, bool unicode = false) {
    InternResult result = interned(pattern, unicode);
    return shape(result.table, result.table.root);
}

TEST(InternPattern, Shapes) {
    struct Case {
        std::string_view pattern;
        bool unicode;
        std::string_view shape;
    };
    // A concatenation is halved, the smaller half on the left: three items split 1+2, four split
    // 2+2. An alternation nests to the right and drops a branch equal to its neighbour, so ab|ab
    // is one branch while ab|cd|ab keeps three. Single-character branches merge into one class,
    // but a raw byte E9 stays apart from the code point 233, which the escape \xE9 does name in
    // Unicode mode. An empty first branch is the preferred one, hence the lazy opt for "|x".
    // Nested greedy repeats collapse; a lazy one inside a greedy one does not.
    const Case cases[] = {
        {"abc", false, "cat(a,cat(b,c))"},
        {"abcd", false, "cat(cat(a,b),cat(c,d))"},
        {"aaaa", false, "cat(cat(a,a),cat(a,a))"},
        {"ab|ab", false, "cat(a,b)"},
        {"ab|cd|ab", false, "alt(cat(a,b),alt(cat(c,d),cat(a,b)))"},
        {"a|b|a", false, "[ab]"},
        {"(a)", false, "a"},
        {"(?:)x", false, "x"},
        {"x(?:)", false, "x"},
        {"x|", false, "opt(x)"},
        {"|x", false, "opt?(x)"},
        {"[ab]|c", false, "[abc]"},
        {"é|a", true, "<97 233>"},
        {"\xE9|é", true, "alt(\xE9,<233>)"},
        {"\\xE9|é", true, "<233>"},
        {"(?:a*)*", false, "star(a)"},
        {"(?:a+)+", false, "plus(a)"},
        {"(?:a?)+", false, "star(a)"},
        {"(?:a?)?", false, "opt(a)"},
        {"(?:a+)?", false, "star(a)"},
        {"(?:a*?)*", false, "star(star?(a))"},
        {"\\b\\B", false, "cat(w6,w9)"},
        {"a{0}b", false, "b"},
        {"(?:ab){2}", false, "cat(cat(a,b),cat(a,b))"},
    };
    for (const Case& c : cases) EXPECT_EQ(rootShape(c.pattern, c.unicode), c.shape) << c.pattern;
}

TEST(InternPattern, EqualSubtreesShareOneId) {
    InternResult abcabc = interned("abcabc");
    // a, b and c once each; the two halves are one node.
    int leaves = 0;
    // The count runs over the whole table, not just over what the root reaches, so a second copy
    // of a letter left behind anywhere would show up.
    for (uint32_t id = 0; id < abcabc.table.size(); ++id) leaves += abcabc.table.node(id).kind == SyntaxKind::ByteClass;
    EXPECT_EQ(leaves, 3);

    InternResult aaaa = interned("aaaa");
    InternChildren halves = aaaa.table.children(aaaa.table.root);
    // The shape is cat(cat(a,a),cat(a,a)), and both halves carry the same id.
    EXPECT_EQ(halves.left, halves.right);

    // Two separate tables give the same root id, so numbering depends on the pattern alone.
    EXPECT_EQ(interned("(a)").table.root, interned("(a)").table.root);
    InternResult capture = interned("(a)");
    EXPECT_EQ(shape(capture.table, capture.table.root), "a");
    // Before rewriting there are two nodes, the capture and its byte. Dropping the capture is the
    // single change and leaves one node reachable.
    EXPECT_EQ(capture.nodes_before_rewrite, 2u);
    EXPECT_EQ(capture.changed, 1u);
    EXPECT_EQ(capture.reachable, 1u);
}

TEST(InternPattern, CountedRepetitionStaysSmall) {
    // The parser shares the repeated node; binary powering keeps a{1000} under 20 nodes, and nesting three deep
    // neither flattens a billion leaves nor builds a billion-byte literal.
    InternResult thousand = interned("a{1000}");
    EXPECT_LT(thousand.table.size(), 20u);
    EXPECT_EQ(thousand.facts[thousand.table.root].exact, std::string(1000, 'a'));
    InternResult nested = interned("(?:(?:a{1000}){1000}){1000}");
    EXPECT_LT(nested.table.size(), 100u);
    const NodeFacts& facts = nested.facts[nested.table.root];
    EXPECT_FALSE(facts.exact.has_value());
    // The literal is cut at the cap while min_len is not: 1000 * 1000 * 1000 = 1,000,000,000,
    // which still fits in 32 unsigned bits.
    EXPECT_EQ(facts.prefix, std::string(kMaxFactLiteral, 'a'));
    EXPECT_EQ(facts.min_len, 1000000000u);
    InternResult captured = interned("((a{1000}){1000}){1000}");
    // Leaves are counted as often as they occur in the pattern, not as distinct nodes.
    EXPECT_EQ(captured.facts[captured.table.root].leaf_count, 1000000000u);
    std::string long_literal(kMaxFactLiteral + 1000, 'x');
    InternResult literal = interned(long_literal);
    EXPECT_EQ(literal.facts[literal.table.root].required.size(), kMaxFactLiteral);
    EXPECT_EQ(literal.facts[literal.table.root].min_len, kMaxFactLiteral + 1000);
}

TEST(InternPattern, Facts) {
    // Returns a copy of the facts, since the result holding them ends with the call.
    auto rootFacts = [](std::string_view pattern, bool unicode = false) {
        InternResult result = interned(pattern, unicode);
        return result.facts[result.table.root];
    };
    NodeFacts abc = rootFacts("abc");
    EXPECT_EQ(abc.exact, "abc");
    EXPECT_EQ(abc.min_len, 3u);
    EXPECT_EQ(abc.max_len, 3u);
    EXPECT_EQ(abc.leaf_count, 3u);

    NodeFacts mixed = rootFacts("ab(c|d)ef");
    EXPECT_FALSE(mixed.exact.has_value());
    EXPECT_EQ(mixed.prefix, "ab");
    EXPECT_EQ(mixed.suffix, "ef");
    // "ab" and "ef" are equally long, and the first is reported. The group is one byte wide, so
    // both lengths are 2 + 1 + 2 = 5.
    EXPECT_EQ(mixed.required, "ab");
    EXPECT_EQ(mixed.min_len, 5u);
    EXPECT_EQ(mixed.max_len, 5u);

    EXPECT_TRUE(rootFacts("^a").line_anchored);
    EXPECT_TRUE(rootFacts("^a|^b").line_anchored);
    // One branch without '^' is enough to lose the anchor, and a '^' that is not in front does not
    // count.
    EXPECT_FALSE(rootFacts("^a|b").line_anchored);
    EXPECT_FALSE(rootFacts("a^").line_anchored);

    NodeFacts star = rootFacts("a*");
    EXPECT_TRUE(star.nullable);
    EXPECT_EQ(star.max_len, kUnboundedLength);
    EXPECT_EQ(star.repeat_depth, 1);
    EXPECT_EQ(rootFacts("(?:a*b)+").repeat_depth, 2);

    NodeFacts plus = rootFacts("(?:xyz)+");
    // The body of a plus occurs at least once, so its literal is required although the repeat
    // count is open.
    EXPECT_EQ(plus.required, "xyz");
    EXPECT_EQ(plus.min_len, 3u);
    EXPECT_EQ(plus.max_len, kUnboundedLength);

    NodeFacts seam = rootFacts("(?:a|b)cd(?:e|f)(?:gh|ij)k?");
    // Only c and d are fixed and adjacent in every match: gh and ij exclude each other, and k may
    // be absent.
    EXPECT_EQ(seam.required, "cd");

    NodeFacts optional = rootFacts("x(?:abc)?y");
    // The optional abc is longer but may be missing, which leaves x and y, and the first wins. The
    // lengths are 1 + 0 + 1 = 2 and 1 + 3 + 1 = 5.
    EXPECT_EQ(optional.required, "x");
    EXPECT_EQ(optional.min_len, 2u);
    EXPECT_EQ(optional.max_len, 5u);

    ByteSet first = rootFacts("a?[bc]d").first_bytes;
    // Because a? can match nothing, the bytes of [bc] can also come first; [bc] has to consume a
    // byte, so d cannot.
    EXPECT_TRUE(first.contains('a') && first.contains('b') && first.contains('c'));
    EXPECT_FALSE(first.contains('d'));

    NodeFacts e_acute = rootFacts("é", true);
    EXPECT_EQ(e_acute.exact, "\xC3\xA9");
    EXPECT_TRUE(e_acute.has_code_point_class);
    NodeFacts letters = rootFacts("[a\\x{e9}-\\x{10000}]", true);
    EXPECT_FALSE(letters.exact.has_value());
    EXPECT_EQ(letters.min_len, 1u);
    EXPECT_EQ(letters.max_len, 4u);
    // U+00E9 is C3 A9 and U+10000 is F0 90 80 80, so the lead bytes run from C3 to F0, plus 'a'
    // itself. C2 and F1 lie just outside.
    for (unsigned b : {0x61u, 0xC3u, 0xDFu, 0xE0u, 0xEFu, 0xF0u}) EXPECT_TRUE(letters.first_bytes.contains(uint8_t(b))) << b;
    EXPECT_FALSE(letters.first_bytes.contains(0xC2));
    EXPECT_FALSE(letters.first_bytes.contains(0xF1));

    NodeFacts empty = rootFacts("");
    // An exact string that is empty differs from having no exact string.
    EXPECT_EQ(empty.exact, "");
    EXPECT_TRUE(empty.nullable);
}

// The facts hold for every match: the reference simulator's leftmost-first match of generated patterns on
// generated texts equals the exact string, starts with the prefix, and so on.
TEST(InternPattern, FactsHoldForEveryMatch) {
    test::PatternGenerator generator(1214);
    int matches = 0;
    for (int round = 0; round < 1000; ++round) {
        const std::string pattern = generator.pattern();
        Result<SyntaxTree> tree = parsePattern(pattern, ParseOptions{.case_insensitive = generator.coin()});
        ASSERT_TRUE(tree.has_value()) << pattern;
        InternResult result = internPattern(tree->root);
        const NodeFacts& facts = result.facts[result.table.root];
        // Facts and program come from the same tree, so both see the same parse, including the
        // random case option.
        Result<NfaProgram> program = compileNfa(tree->root);
        ASSERT_TRUE(program.has_value()) << pattern;
        for (int t = 0; t < 8; ++t) {
            const std::string text = generator.text() + generator.text();
            std::optional<test::ReferenceSpan> span = test::referenceFind(*program, text);
            if (!span) continue;
            ++matches;
            const std::string_view match = std::string_view(text).substr(span->start, span->end - span->start);
            SCOPED_TRACE("pattern '" + pattern + "' text '" + text + "' match '" + std::string(match) + "'");
            if (facts.exact) {
                EXPECT_EQ(match, *facts.exact);
            }
            EXPECT_TRUE(match.starts_with(facts.prefix));
            EXPECT_TRUE(match.ends_with(facts.suffix));
            // An empty required literal is found at position 0 and passes.
            EXPECT_NE(match.find(facts.required), std::string_view::npos);
            EXPECT_GE(match.size(), facts.min_len);
            EXPECT_LE(match.size(), facts.max_len);
            // An empty match has no first byte to look up; it needs nullable instead.
            EXPECT_TRUE(match.empty() ? facts.nullable : facts.first_bytes.contains(uint8_t(match[0])));
            // The simulator runs in its default context, where '^' holds only at offset 0.
            EXPECT_TRUE(!facts.line_anchored || span->start == 0);
        }
    }
    // Keeps the test from passing for lack of matches: of 8000 texts, more than 2000 must match.
    EXPECT_GT(matches, 2000);
}

}  // namespace
}  // namespace prask
