/*
 * Computes the run requirements of a pattern as a small set of alternatives, built from the leaves
 * of its syntax graph up to the root. One pass counts the edges leading to each node; a second
 * visits children before parents, where setOf combines the children's sets held in a memo.
 * Character classes become single groups whose property lanes come from the Unicode tables, and
 * finalise reduces the root's set to the longest runs that still matter.
 */
#include "store/crest/query_crest.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "pattern/forms/code_point_range.h"
#include "pattern/unicode/unicode_property.h"

namespace prask::store {
namespace {

constexpr uint32_t kAsciiEnd = 0x80;

// The span points into room, so the next call with the same room overwrites it: a caller must
// finish with one node's children first.
std::span<const SyntaxNode* const> childrenOf(const SyntaxNode* node, std::array<const SyntaxNode*, 2>& room) {
    switch (node->kind) {
        case SyntaxKind::Concat:
        case SyntaxKind::Alternate: room = {node->left, node->right}; return {room.data(), 2};
        case SyntaxKind::Star:
        case SyntaxKind::Plus:
        case SyntaxKind::Optional:
        case SyntaxKind::Capture: room = {node->left, nullptr}; return {room.data(), 1};
        default: return {};
    }
}

// Property lanes of a class: all members have it: one character of the lane;
// none has it: the class ends the lane's runs; else nothing is known.
enum class Holds : uint8_t { All, None, Some };

void setUnicodeLane(CrestGroup& g, int lane, Holds holds) {
    if (holds == Holds::All) {
        g.longest_run[lane] = g.lead_run[lane] = g.tail_run[lane] = 1;
        g.all_in_lane[lane] = 1;
    } else if (holds == Holds::None) {
        g.has_breaker[lane] = 1;
    }
}

// Entry p belongs to lane kLaneDigit + p. Order and property names have to match those the file
// profile uses, or the two sides would measure different things in one lane.
struct Properties {
    std::span<const CodePointRange> lists[3];
};

const Properties& properties() {
    static const Properties p{{
        lookupUnicodeProperty("Nd").value_or(std::span<const CodePointRange>{}),
        lookupUnicodeProperty("L").value_or(std::span<const CodePointRange>{}),
        lookupUnicodeProperty("White_Space").value_or(std::span<const CodePointRange>{}),
    }};
    return p;
}

// How the property covers [lo, hi]: wholly, not at all, or in part.
Holds rangeHolds(std::span<const CodePointRange> property, uint32_t lo, uint32_t hi) {
    bool meets = false;
    for (const CodePointRange& r : property) {
        if (r.hi < lo || r.lo > hi) continue;
        // Only a single property range can prove All. A span covered by two adjoining ranges
        // together comes out as Some, which sets nothing and so only loosens the requirement.
        if (r.lo <= lo && r.hi >= hi) return Holds::All;
        meets = true;
    }
    return meets ? Holds::Some : Holds::None;
}

Holds combine(Holds a, Holds b) { return a == b ? a : Holds::Some; }

// Works on single bytes, so a class with a byte from 0x80 up, which is no whole character, leaves
// the property lanes clear. For the class of '0' to '9' the digit lane gets a run of 1, and the
// letter and white-space lanes get a breaker.
CrestGroup byteClassGroup(const ByteSet& bytes) {
    CrestGroup g = crestGroupFromClass(bytes, 1, bytes);
    if (bytes.count() == 0) return g;
    for (int b = kAsciiEnd; b < 256; ++b) {
        if (bytes.contains(static_cast<uint8_t>(b))) return g;
    }
    for (int p = 0; p < 3; ++p) {
        std::optional<Holds> holds;
        for (int b = 0; b < static_cast<int>(kAsciiEnd); ++b) {
            if (!bytes.contains(static_cast<uint8_t>(b))) continue;
            const Holds one = rangesContain(properties().lists[p], b) ? Holds::All : Holds::None;
            holds = holds ? combine(*holds, one) : one;
        }
        setUnicodeLane(g, kLaneDigit + p, *holds);
    }
    return g;
}

uint16_t utf8Width(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The width is that of the shortest member, as it serves as a lower bound; the low end of each
// range is enough, since UTF-8 length does not fall as code points rise. A range from U+0061 to
// U+00E9 gives width 1.
CrestGroup codePointClassGroup(std::span<const CodePointRange> ranges) {
    ByteSet low;
    ByteSet lead;
    uint16_t width = 4;
    bool wide = false;
    for (const CodePointRange& r : ranges) {
        width = std::min(width, utf8Width(r.lo));
        for (uint32_t c = r.lo; c <= std::min(r.hi, kAsciiEnd - 1); ++c) {
            low.insert(static_cast<uint8_t>(c));
            lead.insert(static_cast<uint8_t>(c));
        }
        wide = wide || r.hi >= kAsciiEnd;
    }
    // A member past ASCII admits all of 0x80-0xFF, not just its own bytes. As a first byte it
    // admits only 0xC0-0xFF, since 0x80-0xBF continue a character.
    if (wide) {
        low.insertRange(0x80, 0xFF);
        lead.insertRange(0xC0, 0xFF);
    }
    CrestGroup g = crestGroupFromClass(low, width, lead);
    if (ranges.empty()) return g;
    for (int p = 0; p < 3; ++p) {
        Holds holds = rangeHolds(properties().lists[p], ranges[0].lo, ranges[0].hi);
        for (const CodePointRange& r : ranges.subspan(1)) holds = combine(holds, rangeHolds(properties().lists[p], r.lo, r.hi));
        setUnicodeLane(g, kLaneDigit + p, holds);
    }
    return g;
}

// A group for a repeat that may be absent: nothing required, nothing broken.
CrestGroup mayBeAbsent(const CrestGroup& g) {
    // An absent copy holds no run and no breaker, so both are reset; a set all_in_lane flag is
    // also true of an empty match and can stay.
    CrestGroup out = neutralCrestGroup();
    out.all_in_lane = g.all_in_lane;
    return out;
}

// The children's sets must already be in memo: at() throws for a missing key, and the caller
// catches only bad_alloc.
CrestSet setOf(const SyntaxNode* node, const std::unordered_map<const SyntaxNode*, CrestSet>& memo) {
    CrestSet set;
    auto child = [&](const SyntaxNode* c) -> const CrestSet& { return memo.at(c); };
    switch (node->kind) {
        case SyntaxKind::ByteClass: crestInsert(set, byteClassGroup(node->bytes)); break;
        case SyntaxKind::CodePointClass: crestInsert(set, codePointClassGroup(node->ranges)); break;
        case SyntaxKind::Concat: {
            const CrestSet& a = child(node->left);
            const CrestSet& b = child(node->right);
            for (int i = 0; i < a.count; ++i) {
                for (int j = 0; j < b.count; ++j) crestInsert(set, crestConcat(a.groups[i], b.groups[j]));
            }
            break;
        }
        case SyntaxKind::Alternate: {
            const CrestSet& a = child(node->left);
            const CrestSet& b = child(node->right);
            for (int i = 0; i < a.count; ++i) crestInsert(set, a.groups[i]);
            for (int j = 0; j < b.count; ++j) crestInsert(set, b.groups[j]);
            break;
        }
        case SyntaxKind::Star:
        case SyntaxKind::Optional: {
            const CrestSet& a = child(node->left);
            for (int i = 0; i < a.count; ++i) crestInsert(set, mayBeAbsent(a.groups[i]));
            break;
        }
        case SyntaxKind::Plus:
        case SyntaxKind::Capture: set = child(node->left); break;
        default: crestInsert(set, neutralCrestGroup()); break;
    }
    return set;
}

// Keeps an alternative unless a kept one asks no more in any lane.
QueryCrest finalise(const CrestSet& set) {
    QueryCrest query;
    auto atMost = [](const LaneValues& a, const LaneValues& b) {
        for (int k = 0; k < kCrestLanes; ++k) {
            if (a[k] > b[k]) return false;
        }
        return true;
    };
    // A file that meets the stricter of two comparable alternatives also meets the looser, so only
    // the looser is needed. In a single lane, a kept 3 gives way to a candidate 2, and a second 2
    // is dropped as equal.
    for (int i = 0; i < set.count; ++i) {
        const LaneValues& candidate = set.groups[i].longest_run;
        bool dropped = false;
        for (int j = 0; j < query.count && !dropped; ++j) dropped = atMost(query.alternatives[j], candidate);
        if (dropped) continue;
        for (int j = 0; j < query.count;) {
            if (atMost(candidate, query.alternatives[j])) {
                // The last entry fills the gap and has not been compared yet, so j stays where it
                // is.
                query.alternatives[j] = query.alternatives[--query.count];
                query.alternatives[query.count] = {};
            } else {
                ++j;
            }
        }
        query.alternatives[query.count++] = candidate;
    }
    return query;
}

}  // namespace

Result<QueryCrest> queryCrestOf(const SyntaxNode* root) {
    try {
        // Parents per node, so a node's set is dropped once all have read it.
        std::unordered_map<const SyntaxNode*, uint32_t> parents;
        std::vector<const SyntaxNode*> stack{root};
        parents[root] = 0;
        std::array<const SyntaxNode*, 2> room;
        while (!stack.empty()) {
            const SyntaxNode* node = stack.back();
            stack.pop_back();
            for (const SyntaxNode* c : childrenOf(node, room)) {
                // Counts edges, not distinct parents, so a node that is both left and right of one
                // Concat counts 2. Its own children are visited only on the first meeting, which
                // keeps their counts to one per edge.
                if (parents[c]++ == 0) stack.push_back(c);
            }
        }
        std::unordered_map<const SyntaxNode*, CrestSet> memo;
        std::vector<std::pair<const SyntaxNode*, bool>> walk{{root, false}};
        while (!walk.empty()) {
            auto [node, expanded] = walk.back();
            walk.pop_back();
            if (memo.contains(node)) continue;
            if (!expanded) {
                walk.emplace_back(node, true);
                std::span<const SyntaxNode* const> children = childrenOf(node, room);
                for (auto it = children.rbegin(); it != children.rend(); ++it) walk.emplace_back(*it, false);
                continue;
            }
            memo.emplace(node, setOf(node, memo));
            for (const SyntaxNode* c : childrenOf(node, room)) {
                // Mirrors the counting above edge for edge. The root starts at 0 and is not
                // decremented, so its set is still there for finalise.
                if (--parents[c] == 0) memo.erase(c);
            }
        }
        return finalise(memo.at(root));
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask::store
