/*
 * Derives facts about a pattern's matches bottom-up over the interned graph. One pass in id order
 * computes leaves directly and builds inner nodes from the facts already stored for their
 * children. The combining functions are conservative: where a string, an anchor or a tight bound
 * cannot be shown cheaply, they keep the weaker fact, such as an empty prefix. Lengths and leaf
 * counts saturate, and literals are capped, so deeply nested repetition cannot overflow or exhaust
 * memory.
 */
#include "pattern/intern/node_facts.h"

#include <algorithm>

#include "pattern/utf8/utf8_sequences.h"

namespace prask {
namespace {

// Tests before adding, so the sum cannot wrap: with a = 0xFFFFFFFF and b = 1, a exceeds 0xFFFFFFFE
// and the result stays unbounded.
uint32_t addSaturating(uint32_t a, uint32_t b) { return a > kUnboundedLength - b ? kUnboundedLength : a + b; }

size_t utf8Length(uint32_t code_point) {
    return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

// Only for code points from 0x80 on; the caller handles ASCII itself. For example, 0xE9 >> 6 is 3,
// which gives 0xC3.
uint8_t leadByte(uint32_t code_point) {
    if (code_point < 0x800) return static_cast<uint8_t>(0xC0 | code_point >> 6);
    if (code_point < 0x10000) return static_cast<uint8_t>(0xE0 | code_point >> 12);
    return static_cast<uint8_t>(0xF0 | code_point >> 18);
}

// Cutting a first keeps the subtraction for b's share from going below zero.
std::string joinedPrefix(const std::string& a, const std::string& b) {
    std::string joined = a.substr(0, kMaxFactLiteral);
    joined.append(b, 0, kMaxFactLiteral - joined.size());
    return joined;
}

std::string joinedSuffix(const std::string& a, const std::string& b) {
    if (b.size() >= kMaxFactLiteral) return b.substr(b.size() - kMaxFactLiteral);
    size_t keep = std::min(a.size(), kMaxFactLiteral - b.size());
    return a.substr(a.size() - keep) + b;
}

// Zero-width leaves: the exact string is present but empty, which differs from having none, and
// lets concatFacts join literals across them.
NodeFacts leafFacts(bool line_anchored) {
    NodeFacts facts;
    facts.exact = std::string();
    facts.leaf_count = 1;
    facts.nullable = true;
    facts.line_anchored = line_anchored;
    return facts;
}

NodeFacts literalFacts(std::string literal) {
    NodeFacts facts;
    facts.prefix = facts.suffix = facts.required = literal;
    facts.exact = std::move(literal);
    return facts;
}

NodeFacts byteClassFacts(const ByteSet& bytes) {
    NodeFacts facts;
    if (bytes.count() == 1) {
        for (unsigned b = 0; b < 256; ++b) {
            if (bytes.contains(uint8_t(b))) facts = literalFacts(std::string(1, char(b)));
        }
    }
    // These are set after the loop because literalFacts replaces the whole struct and fills in
    // only the strings.
    facts.first_bytes = bytes;
    facts.min_len = facts.max_len = 1;
    facts.leaf_count = 1;
    return facts;
}

NodeFacts codePointClassFacts(std::span<const CodePointRange> ranges) {
    NodeFacts facts;
    if (std::optional<std::string> literal = codePointLiteral(ranges)) facts = literalFacts(std::move(*literal));
    // Starts at the longest UTF-8 length so that the ranges can only lower it.
    facts.min_len = 4;
    for (const CodePointRange& range : ranges) {
        for (uint32_t b = range.lo; b <= std::min<uint32_t>(range.hi, 127); ++b) facts.first_bytes.insert(uint8_t(b));
        if (range.hi >= 128) {
            // Lead bytes rise with the code point, so the two ends bound the range. For 0x7F to
            // 0x800, the loop above adds 0x7F and this adds 0xC2 to 0xE0.
            facts.first_bytes.insertRange(leadByte(std::max<uint32_t>(range.lo, 128)), leadByte(range.hi));
        }
        facts.min_len = std::min<uint32_t>(facts.min_len, utf8Length(range.lo));
        facts.max_len = std::max<uint32_t>(facts.max_len, utf8Length(range.hi));
    }
    facts.leaf_count = 1;
    facts.has_code_point_class = true;
    return facts;
}

NodeFacts concatFacts(const NodeFacts& l, const NodeFacts& r) {
    NodeFacts facts;
    if (l.exact && r.exact && l.exact->size() + r.exact->size() <= kMaxFactLiteral) facts.exact = *l.exact + *r.exact;
    // The prefix can reach into the right side only when the left is one fixed string: exact "ab"
    // before prefix "cd" gives "abcd". The suffix mirrors this.
    facts.prefix = l.exact ? joinedPrefix(*l.exact, r.prefix) : l.prefix;
    facts.suffix = r.exact ? joinedSuffix(l.suffix, *r.exact) : r.suffix;
    if (facts.exact) {
        facts.required = *facts.exact;
    } else {
        // The seam between the two sides; any part of it stays required, so a cut keeps its start.
        std::string seam = l.suffix + r.prefix;
        if (seam.size() > kMaxFactLiteral) seam = seam.substr(0, kMaxFactLiteral);
        const std::string* best = &l.required;
        if (r.required.size() > best->size()) best = &r.required;
        // The seam can beat both sides: suffix "foo" and prefix "bar" give "foobar". On equal
        // lengths the earlier choice stays.
        if (seam.size() > best->size()) best = &seam;
        facts.required = *best;
    }
    facts.first_bytes = l.first_bytes;
    // If the left side can match nothing, a match may start with the right side's first byte.
    if (l.nullable) {
        facts.first_bytes.unite(r.first_bytes);
    }
    facts.nullable = l.nullable && r.nullable;
    // An anchor on the right is not credited, even after an empty left side, so false means "not
    // known" rather than "unanchored".
    facts.line_anchored = l.line_anchored;
    facts.min_len = addSaturating(l.min_len, r.min_len);
    facts.max_len = addSaturating(l.max_len, r.max_len);
    facts.leaf_count = addSaturating(l.leaf_count, r.leaf_count);
    facts.repeat_depth = std::max(l.repeat_depth, r.repeat_depth);
    facts.has_code_point_class = l.has_code_point_class || r.has_code_point_class;
    return facts;
}

// Keeps no strings, even when both sides share a prefix; only facts that hold whichever branch
// matches survive, so both must be anchored for the result to be.
NodeFacts alternateFacts(const NodeFacts& l, const NodeFacts& r) {
    NodeFacts facts;
    facts.first_bytes = unionOf(l.first_bytes, r.first_bytes);
    facts.nullable = l.nullable || r.nullable;
    facts.line_anchored = l.line_anchored && r.line_anchored;
    facts.min_len = std::min(l.min_len, r.min_len);
    facts.max_len = std::max(l.max_len, r.max_len);
    facts.leaf_count = addSaturating(l.leaf_count, r.leaf_count);
    facts.repeat_depth = std::max(l.repeat_depth, r.repeat_depth);
    facts.has_code_point_class = l.has_code_point_class || r.has_code_point_class;
    return facts;
}

NodeFacts repeatFacts(SyntaxKind kind, const NodeFacts& c) {
    NodeFacts facts;
    facts.first_bytes = c.first_bytes;
    facts.leaf_count = c.leaf_count;
    facts.has_code_point_class = c.has_code_point_class;
    facts.repeat_depth = c.repeat_depth;
    if (kind != SyntaxKind::Optional) facts.repeat_depth = c.repeat_depth == 255 ? 255 : c.repeat_depth + 1;
    switch (kind) {
        case SyntaxKind::Star:
            facts.max_len = kUnboundedLength;
            facts.nullable = true;
            break;
        // At least one iteration takes place, so the child's prefix, suffix and required string
        // still hold. The exact string does not, since the count varies. Star and Optional may
        // match nothing and keep none of them.
        case SyntaxKind::Plus:
            facts.prefix = c.prefix;
            facts.suffix = c.suffix;
            facts.required = c.required;
            facts.min_len = c.min_len;
            facts.max_len = kUnboundedLength;
            facts.nullable = c.nullable;
            facts.line_anchored = c.line_anchored;
            break;
        default:  // Optional
            facts.max_len = c.max_len;
            facts.nullable = true;
    }
    return facts;
}

}  // namespace

std::optional<std::string> codePointLiteral(std::span<const CodePointRange> ranges) {
    if (ranges.size() != 1 || ranges[0].lo != ranges[0].hi) return std::nullopt;
    uint32_t cp = ranges[0].lo;
    // Surrogates and values above the Unicode limit have no valid UTF-8 encoding.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > kMaxCodePoint) return std::nullopt;
    uint8_t bytes[4];
    const size_t length = encodeUtf8(cp, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

std::vector<NodeFacts> computeNodeFacts(const InternTable& table) {
    std::vector<NodeFacts> facts;
    facts.reserve(table.size());
    // Children have smaller ids, so their facts are already in the vector. Each case must push
    // exactly one entry, or later indexes would no longer equal ids.
    for (uint32_t id = 0; id < table.size(); ++id) {
        const InternNode& node = table.node(id);
        const InternChildren children = table.children(id);
        switch (node.kind) {
            case SyntaxKind::Empty:
            case SyntaxKind::LineEnd:
            case SyntaxKind::TextEnd:
            case SyntaxKind::WordLook: facts.push_back(leafFacts(false)); break;
            case SyntaxKind::LineStart:
            case SyntaxKind::TextStart: facts.push_back(leafFacts(true)); break;
            case SyntaxKind::ByteClass: facts.push_back(byteClassFacts(node.bytes)); break;
            case SyntaxKind::CodePointClass: facts.push_back(codePointClassFacts(node.ranges)); break;
            case SyntaxKind::Concat: facts.push_back(concatFacts(facts[children.left], facts[children.right])); break;
            case SyntaxKind::Alternate:
                facts.push_back(alternateFacts(facts[children.left], facts[children.right]));
                break;
            case SyntaxKind::Star:
            case SyntaxKind::Plus:
            case SyntaxKind::Optional: facts.push_back(repeatFacts(node.kind, facts[children.left])); break;
            // A group only records a position, so the child's facts hold unchanged.
            case SyntaxKind::Capture: facts.push_back(facts[children.left]); break;
        }
    }
    return facts;
}

}  // namespace prask
