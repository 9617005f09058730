// The PCRE2 prefilter against PCRE2 itself on generated patterns and lines.
//
// A PCRE2 matcher asks its own-engine prefilter first and hands PCRE2 only the
// lines it passes, so "the rewrite keeps or widens what matches" must mean:
// every line PCRE2 matches with the original pattern is matched by the own
// engine reading the rewritten text, built as the matcher builder builds it.
// The same lines must hold the matcher's required literal and one of its
// literals, which the file and line screens trust the same way. PCRE2 is
// compiled here apart from the builder, with the same flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory_resource>
#include <random>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "pattern/matcher_builder.h"
#include "pattern/pcre2_handles.h"
#include "pattern/text/pattern_rewrite.h"
#include "search/engine_scratch.h"
#include "search/match_entry.h"

namespace prask {
namespace {

// One item of a generated pattern: its text and what it can match. A group
// holds alternatives of item sequences; `capture` numbers capturing groups and
// names the group a reference repeats.
struct Item {
    enum class Kind : uint8_t { Atom, Group, Reference, ZeroWidth };
    Kind kind = Kind::Atom;
    std::string text;                      // an atom, reference or zero-width item whole; a group's opening
    std::vector<std::string> samples;      // what an atom matches
    std::vector<std::vector<Item>> alternatives;
    int capture = 0;
    std::string quantifier;
    int min = 1;
    int max = 1;  // -1: unbounded
};

Item makeItem(Item::Kind kind, std::string text) {
    Item item;
    item.kind = kind;
    item.text = std::move(text);
    return item;
}

// PCRE2 patterns over a few bytes, from the forms the rewriter changes
// (references of every spelling, named, atomic and look-around groups,
// comments, anchors, possessive quantifiers, literal braces) and the ones it
// copies, with lines sampled from what the pattern reads: every quantifier
// repeats its item some number of times it allows, every reference repeats
// what its group took. Samples pass over assertions, so PCRE2 still decides
// which lines match. Digits never stand bare, so no reference runs into a
// following digit.
class Pcre2PatternMaker {
public:
    explicit Pcre2PatternMaker(uint32_t seed) : random_(seed) {}

    // A new pattern; line() samples it until the next call.
    std::string pattern() {
        groups_ = 0;
        names_.clear();
        top_ = sequence(0);
        if (pick(5) == 0) {
            Item group = makeItem(Item::Kind::Group, "(?:");
            group.alternatives.push_back(std::move(top_));
            group.alternatives.push_back(sequence(1));
            top_ = {std::move(group)};
        }
        std::string text;
        render(top_, text);
        // A top-level alternation without a group around it.
        if (text.starts_with("(?:") && top_.size() == 1 && top_[0].quantifier.empty()) {
            text = text.substr(3, text.size() - 4);
        }
        return text;
    }

    // A sample of the pattern, now and then changed or replaced by noise.
    std::string line(bool unicode) {
        static constexpr const char* kPieces[] = {"a", "b", "A", "B", "_", " ", "-", ".", "{",
                                                  "}", "<", ">", "1", "x", "ab", "}}"};
        static constexpr const char* kUnicodePieces[] = {"\xC3\xA9", "\xC3\x89", "\xE2\x84\xAA", "\xFF"};
        auto piece = [&] {
            return unicode && pick(3) == 0 ? kUnicodePieces[pick(std::size(kUnicodePieces))]
                                           : kPieces[pick(std::size(kPieces))];
        };
        std::string text;
        if (pick(4) == 0) {
            for (int i = pick(8); i > 0; --i) text += piece();
            return text;
        }
        std::vector<std::string> captures(groups_ + 1);
        sampleSequence(top_, captures, text);
        if (pick(3) == 0) text.insert(pick(text.size() + 1), piece());
        if (pick(3) == 0 && !text.empty()) {
            char& c = text[pick(text.size())];
            if (isAsciiAlpha(static_cast<uint8_t>(c))) c ^= 0x20;
        }
        return text;
    }

    int pick(size_t n) { return std::uniform_int_distribution<int>(0, static_cast<int>(n) - 1)(random_); }

private:
    std::vector<Item> sequence(int depth) {
        std::vector<Item> items;
        for (int i = 1 + pick(4); i > 0; --i) items.push_back(item(depth));
        return items;
    }

    Item item(int depth) {
        struct Atom {
            const char* text;
            std::vector<std::string> samples;
        };
        static const Atom kAtoms[] = {
            {"a", {"a"}},          {"b", {"b"}},           {"A", {"A"}},          {"_", {"_"}},
            {" ", {" "}},          {"-", {"-"}},           {"x", {"x"}},          {".", {"a", ".", " "}},
            {"\\.", {"."}},        {"\\-", {"-"}},         {"\\{", {"{"}},        {"\\}", {"}"}},
            {"\\<", {"<"}},        {"\\>", {">"}},         {"\\x61", {"a"}},      {"\\x{62}", {"b"}},
            {"[ab]", {"a", "b"}},  {"[^a]", {"b", "-"}},   {"[a-c]", {"c"}},      {"[]a]", {"]", "a"}},
            {"[\\d_]", {"1", "_"}}, {"[[:alpha:]]", {"B"}}, {"[.-]", {".", "-"}}, {"[1-2]", {"2"}},
            {"\\d", {"1"}},        {"\\w", {"a", "_"}},    {"\\s", {" "}},        {"\\W", {"-", "<"}},
            {"{", {"{"}},          {"}", {"}"}},           {"{a}", {"{a}"}},      {"{1", {"{1"}},
            {"<", {"<"}},          {">", {">"}},
        };
        static constexpr const char* kAssertions[] = {"^", "$", "\\b", "\\B", "\\A", "\\z", "\\Z", "\\G"};
        Item made;
        switch (pick(10)) {
            case 0:
                return makeItem(Item::Kind::ZeroWidth, kAssertions[pick(std::size(kAssertions))]);
            case 1:
            case 2:
                if (depth < 3) {
                    made = group(depth);
                    if (made.kind == Item::Kind::ZeroWidth) return made;
                    quantify(made);
                    return made;
                }
                break;
            case 3:
                if (groups_ > 0) {
                    made = reference();
                    quantify(made);
                    return made;
                }
                break;
            case 4:
                if (pick(4) == 0) return makeItem(Item::Kind::ZeroWidth, "(?#note)");
                break;
            default:
                break;
        }
        const Atom& atom = kAtoms[pick(std::size(kAtoms))];
        made = makeItem(Item::Kind::Atom, atom.text);
        made.samples = atom.samples;
        quantify(made);
        return made;
    }

    Item group(int depth) {
        static constexpr const char* kLookbehinds[] = {"a", "b", "[ab]", "\\d", ".", "ab", "A"};
        Item made = makeItem(Item::Kind::Group, "");
        switch (pick(10)) {
            case 0:
                made.text = "(?:";
                break;
            case 1:
                made.text = "(?>";
                break;
            case 2:
                // Look-ahead: the sample passes over it.
                made.kind = Item::Kind::ZeroWidth;
                made.text = pick(2) ? "(?=" : "(?!";
                made.alternatives.push_back(sequence(depth + 1));
                return made;
            case 3:
                return makeItem(Item::Kind::ZeroWidth, std::string(pick(2) ? "(?<=" : "(?<!") +
                                                           kLookbehinds[pick(std::size(kLookbehinds))] + ")");
            case 4: {
                // Numbered when it opens, so references inside it may name it.
                made.capture = ++groups_;
                const std::string name = "n" + std::to_string(made.capture);
                names_.push_back(name);
                static constexpr const char* kOpen[][2] = {{"(?<", ">"}, {"(?'", "'"}, {"(?P<", ">"}};
                const auto& open = kOpen[pick(3)];
                made.text = open[0] + name + open[1];
                break;
            }
            default:
                made.capture = ++groups_;
                names_.emplace_back();
                made.text = "(";
                break;
        }
        made.alternatives.push_back(sequence(depth + 1));
        if (pick(4) == 0) made.alternatives.push_back(sequence(depth + 1));
        return made;
    }

    Item reference() {
        Item made = makeItem(Item::Kind::Reference, "");
        made.capture = 1 + pick(groups_);
        const std::string number = std::to_string(made.capture);
        const std::string& name = names_[made.capture - 1];
        if (!name.empty() && pick(2) == 0) {
            static constexpr const char* kNamed[][2] = {
                {"\\k<", ">"}, {"\\k'", "'"}, {"\\k{", "}"}, {"\\g{", "}"}, {"(?P=", ")"}};
            const auto& form = kNamed[pick(std::size(kNamed))];
            made.text = form[0] + name + form[1];
            return made;
        }
        switch (pick(4)) {
            case 0:
                made.text = "\\" + number;
                break;
            case 1:
                made.text = "\\g" + number;
                break;
            case 2:
                made.text = "\\g{" + number + "}";
                break;
            default:
                // Relative: counted back from the groups opened so far.
                made.text = "\\g{-" + std::to_string(groups_ - made.capture + 1) + "}";
                break;
        }
        return made;
    }

    void quantify(Item& made) {
        struct Quantifier {
            const char* text;
            int min;
            int max;
        };
        static constexpr Quantifier kQuantifiers[] = {
            {"*", 0, -1},    {"+", 1, -1},     {"?", 0, 1},    {"{2}", 2, 2},   {"{1,2}", 1, 2},
            {"{0,}", 0, -1}, {"{2,}", 2, -1},  {"*?", 0, -1},  {"+?", 1, -1},   {"??", 0, 1},
            {"*+", 0, -1},   {"++", 1, -1},    {"?+", 0, 1},   {"{1,2}+", 1, 2}, {"{2}?", 2, 2}};
        if (pick(2) == 0) return;
        const Quantifier& q = kQuantifiers[pick(std::size(kQuantifiers))];
        made.quantifier = q.text;
        made.min = q.min;
        made.max = q.max;
    }

    void render(const std::vector<Item>& items, std::string& out) {
        for (const Item& item : items) {
            out += item.text;
            if (item.kind == Item::Kind::Group || !item.alternatives.empty()) {
                for (size_t i = 0; i < item.alternatives.size(); ++i) {
                    if (i > 0) out += '|';
                    render(item.alternatives[i], out);
                }
                out += ')';
            }
            out += item.quantifier;
        }
    }

    void sampleSequence(const std::vector<Item>& items, std::vector<std::string>& captures, std::string& out) {
        for (const Item& item : items) {
            const int most = item.max < 0 ? item.min + 3 : item.max;
            for (int count = item.min + pick(most - item.min + 1); count > 0; --count) {
                // References of groups that hold references would double the
                // sample at every turn.
                if (out.size() > 64) return;
                switch (item.kind) {
                    case Item::Kind::Atom:
                        out += item.samples[pick(item.samples.size())];
                        break;
                    case Item::Kind::Reference:
                        out += captures[item.capture];
                        break;
                    case Item::Kind::Group: {
                        std::string taken;
                        sampleSequence(item.alternatives[pick(item.alternatives.size())], captures, taken);
                        if (item.capture > 0) captures[item.capture] = taken;
                        out += taken;
                        break;
                    }
                    case Item::Kind::ZeroWidth:
                        break;
                }
            }
        }
    }

    std::mt19937 random_;
    int groups_ = 0;
    std::vector<std::string> names_;  // by group number less one; empty for unnamed groups
    std::vector<Item> top_;
};

std::string lowerAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = static_cast<char>(asciiLower(static_cast<uint8_t>(c)));
    return lowered;
}

// Whether the line holds the literal; caseless matchers compare ASCII folded.
bool holds(std::string_view line, std::string_view literal, bool caseless) {
    if (!caseless) return line.find(literal) != std::string_view::npos;
    return lowerAscii(line).find(lowerAscii(literal)) != std::string::npos;
}

std::string rewrittenText(std::string_view pattern) {
    std::optional<GroupTable> table = scanPatternGroups(pattern);
    if (!table) return "(no group table)";
    PatternRewrite rewrite{pattern, std::move(*table), {}, {}, 0};
    if (rewritePatternText(rewrite, pattern, 0) != Error::None) return "(bailed)";
    return rewrite.output;
}

Pcre2Code compilePcre2(std::string_view pattern, bool caseless, bool unicode) {
    uint32_t flags = caseless ? PCRE2_CASELESS : 0;
    if (unicode) flags |= PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    int error = 0;
    PCRE2_SIZE offset = 0;
    return Pcre2Code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error, &offset, nullptr));
}

// 1 match, 0 none, -1 past PCRE2's match limit.
int pcre2Matches(const pcre2_code* code, pcre2_match_data* data, std::string_view line) {
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0, 0, data, nullptr);
    return rc >= 0 ? 1 : rc == PCRE2_ERROR_NOMATCH ? 0 : -1;
}

// What the screens of a PCRE2 matcher get wrong about a line PCRE2 matches;
// empty when the prefilter passes it and it holds the literals.
std::string screenFault(const CompiledMatcher& matcher, EngineScratch* scratch, std::string_view line,
                        bool caseless) {
    if (scratch && !matchLine(*matcher.engine, *scratch, line)) return "the prefilter rejects it";
    if (!matcher.required_literal.empty() && !holds(line, matcher.required_literal, caseless)) {
        return "it lacks the required literal '" + matcher.required_literal + "'";
    }
    if (!matcher.literals.empty() &&
        std::ranges::none_of(matcher.literals, [&](const std::string& l) { return holds(line, l, caseless); })) {
        return "it holds none of the " + std::to_string(matcher.literals.size()) + " literals";
    }
    return {};
}

Result<EngineScratch> prefilterScratch(std::pmr::memory_resource* memory, const CompiledMatcher& matcher) {
    return createEngineScratch(memory, enginePartsOf(*matcher.engine));
}

TEST(PatternRewriteNet, PrefilterPassesEveryLinePcre2Matches) {
    Pcre2PatternMaker maker(4519);
    int patterns_with_prefilter = 0;
    int matched_lines_screened = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string pattern = maker.pattern();
        const bool caseless = round % 3 == 1;
        const bool unicode = round % 4 == 3;
        const Pcre2Code oracle = compilePcre2(pattern, caseless, unicode);
        if (!oracle) continue;
        Result<CompiledMatcher> matcher =
            buildMatcher({.pattern = pattern, .case_insensitive = caseless, .unicode = unicode, .use_pcre2 = true});
        ASSERT_TRUE(matcher.has_value()) << pattern;
        std::pmr::monotonic_buffer_resource memory;
        std::optional<EngineScratch> scratch;
        if (matcher->has_engine) {
            ++patterns_with_prefilter;
            Result<EngineScratch> made = prefilterScratch(&memory, *matcher);
            ASSERT_TRUE(made.has_value());
            scratch.emplace(std::move(*made));
        }
        Pcre2MatchData data(pcre2_match_data_create_from_pattern(oracle.get(), nullptr));
        for (int k = 0; k < 16; ++k) {
            const std::string line = maker.line(unicode);
            if (pcre2Matches(oracle.get(), data.get(), line) != 1) continue;
            if (scratch) ++matched_lines_screened;
            const std::string fault = screenFault(*matcher, scratch ? &*scratch : nullptr, line, caseless);
            ASSERT_EQ(fault, "") << "pattern '" << pattern << "' rewritten '" << rewrittenText(pattern)
                                 << "' caseless " << caseless << " unicode " << unicode << " line '" << line << "'";
        }
    }
    // The net is only as good as the prefilters it sees.
    EXPECT_GT(patterns_with_prefilter, 1000);
    EXPECT_GT(matched_lines_screened, 8000);
}

// A '}' that closes no counted repetition is a literal byte, and a '+' after
// it repeats it; after a counted repetition the '+' is possessive.
TEST(PatternRewriteNet, BracesOfTextAndOfRepetitions) {
    struct Case {
        std::string_view pattern;
        std::string_view line;
    };
    const Case cases[] = {
        {"b}+c", "ab}}c"},      {"b}{2}c", "b}}c"},   {"x{1}}+y", "x}}y"},
        {"a{2}+b", "aab"},      {"a{1,2}+b", "aab"},  {"a{2,}?b", "aaab"},
    };
    for (const Case& c : cases) {
        const Pcre2Code oracle = compilePcre2(c.pattern, false, false);
        ASSERT_TRUE(oracle) << c.pattern;
        Pcre2MatchData data(pcre2_match_data_create_from_pattern(oracle.get(), nullptr));
        ASSERT_EQ(pcre2Matches(oracle.get(), data.get(), c.line), 1) << c.pattern;
        Result<CompiledMatcher> matcher = buildMatcher({.pattern = c.pattern, .use_pcre2 = true});
        ASSERT_TRUE(matcher.has_value() && matcher->has_engine) << c.pattern;
        std::pmr::monotonic_buffer_resource memory;
        Result<EngineScratch> scratch = prefilterScratch(&memory, *matcher);
        ASSERT_TRUE(scratch.has_value());
        EXPECT_EQ(screenFault(*matcher, &*scratch, c.line, false), "")
            << c.pattern << " rewritten '" << rewrittenText(c.pattern) << "'";
    }
}

}  // namespace
}  // namespace prask
