/*
 * Turns cover clauses or the matcher's own literals into lists of file ids through lookups in the
 * trigram postings. Both tiers build on the same union step; the cover tier intersects one union
 * per clause, while the filters tier stops at a single union. An empty list means that no file can
 * match, whereas nullopt means the tier gave up, so the two must stay distinct: the planner falls
 * through only on nullopt.
 */
#include "store/planner/warm_tiers.h"

#include <algorithm>
#include <limits>
#include <new>
#include <span>
#include <string>

#include "store/kiln/trigram_key.h"
#include "store/planner/posting_list.h"

namespace prask::store {
namespace {

constexpr uint64_t kCostBoundFactor = 64;
constexpr uint64_t kSetSizeFactor = 4096;
constexpr size_t kMinLiteral = 3;

uint64_t saturatingMul(uint64_t a, uint64_t b) {
    // Dividing first detects the overflow before it happens; the test of b keeps zero out of the
    // division.
    return b != 0 && a > std::numeric_limits<uint64_t>::max() / b ? std::numeric_limits<uint64_t>::max() : a * b;
}

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t clauseCost(const TrigramPostings& postings, const CoverClause& clause) {
    uint64_t cost = 0;
    for (std::string_view piece : clause) {
        if (piece.size() < kMinLiteral) continue;
        const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
        // A piece of 5 bytes has windows at 0, 1 and 2, so three counts are added. A trigram
        // missing from the keys adds nothing, which lets a clause of absent trigrams sort to the
        // front.
        for (size_t i = 0; i + 2 < piece.size(); ++i) {
            auto it = std::ranges::lower_bound(postings.keys, trigramKey(bytes + i));
            if (it != postings.keys.end() && *it == trigramKey(bytes + i)) {
                // counts runs parallel to keys, and the binary search relies on keys being sorted.
                cost = saturatingAdd(cost, postings.counts[it - postings.keys.begin()]);
            }
        }
    }
    return cost;
}

// Every file holding any of the literals; nothing when one cannot be looked up.
template <typename Literals>
std::optional<std::vector<uint32_t>> unionOfLiterals(const TrigramPostings& postings, const Literals& literals,
                                                     std::vector<uint32_t>& scratch) {
    std::vector<uint32_t> ids;
    for (std::string_view literal : literals) {
        Result<std::vector<uint32_t>> one = literalCandidates(postings, literal, scratch);
        // Skipping a failed literal would lose the files that hold only that one, so the whole
        // union is given up.
        if (!one) return std::nullopt;
        ids.insert(ids.end(), one->begin(), one->end());
    }
    // A file holding two of the literals is listed twice: {2, 7} and {1, 7} become {1, 2, 7}.
    // unique drops only neighbours, and intersectWith needs ascending input.
    std::ranges::sort(ids);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    ids.shrink_to_fit();
    return ids;
}

void intersectWith(std::vector<uint32_t>& set, const std::vector<uint32_t>& other) {
    std::vector<uint32_t> kept;
    std::ranges::set_intersection(set, other, std::back_inserter(kept));
    set = std::move(kept);
}

// The literals of the "filters" tier; nothing when the matcher offers none.
std::optional<std::vector<std::string_view>> filterLiterals(const CompiledMatcher& matcher) {
    if (!matcher.is_regex) {
        if (matcher.needle.size() >= kMinLiteral) return std::vector<std::string_view>{matcher.needle};
        return std::nullopt;
    }
    if (matcher.case_insensitive) {
        // Any one of the variants may be the text that matched, so all of them go into the union.
        if (matcher.is_pcre2 || matcher.case_variants.empty()) return std::nullopt;
        return std::vector<std::string_view>(matcher.case_variants.begin(), matcher.case_variants.end());
    }
    const std::string* required = nullptr;
    const std::vector<std::string>* alternatives = nullptr;
    if (matcher.is_pcre2) {
        required = &matcher.required_literal;
        alternatives = &matcher.literals;
    } else if (matcher.engine) {
        required = &matcher.engine->required_literal;
        alternatives = &matcher.engine->literals;
    } else {
        return std::nullopt;
    }
    // One required literal of sufficient length is preferred to the alternatives, since it takes a
    // single lookup.
    if (required->size() >= kMinLiteral) return std::vector<std::string_view>{*required};
    if (!alternatives->empty()) return std::vector<std::string_view>(alternatives->begin(), alternatives->end());
    // A short required literal: the lookup refuses it and the tier gives up.
    if (!required->empty()) return std::vector<std::string_view>{*required};
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<uint32_t>> coverTier(const TrigramPostings& postings,
                                               const std::vector<CoverClause>& clauses) {
    try {
        std::vector<uint32_t> scratch;
        if (clauses.size() == 1 && clauses[0].size() == 1) {
            Result<std::vector<uint32_t>> ids = literalCandidates(postings, clauses[0][0], scratch);
            return ids ? std::optional(std::move(*ids)) : std::nullopt;
        }
        std::vector<std::pair<uint64_t, const CoverClause*>> order;
        for (const CoverClause& clause : clauses) order.emplace_back(clauseCost(postings, clause), &clause);
        // The stable sort keeps clauses of equal cost in the order they were found.
        std::ranges::stable_sort(order, {}, &std::pair<uint64_t, const CoverClause*>::first);
        // front() needs at least one clause; the planner calls this tier only when there are some.
        const uint64_t bound = saturatingMul(kCostBoundFactor, order.front().first);
        std::optional<std::vector<uint32_t>> set;
        for (const auto& [cost, clause] : order) {
            // Stopping early is sound because a further clause could only remove candidates. With
            // a first cost of 10 the bound is 640, so a clause costing 700 ends the loop even if
            // the set holds 2 files and would allow 8192. The first clause is always looked up, as
            // set has no value yet.
            if (set && (set->empty() || cost > bound || cost > saturatingMul(kSetSizeFactor, set->size()))) break;
            std::optional<std::vector<uint32_t>> ids = unionOfLiterals(postings, *clause, scratch);
            if (!ids) return std::nullopt;
            if (!set) {
                set = std::move(ids);
            } else {
                intersectWith(*set, *ids);
            }
        }
        return set;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::vector<uint32_t>> filtersTier(const TrigramPostings& postings, const CompiledMatcher& matcher) {
    try {
        std::optional<std::vector<std::string_view>> literals = filterLiterals(matcher);
        if (!literals) return std::nullopt;
        std::vector<uint32_t> scratch;
        return unionOfLiterals(postings, *literals, scratch);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace prask::store
