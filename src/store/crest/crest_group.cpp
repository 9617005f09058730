/*
 * Computes, for each crest lane, lower bounds on the runs that a pattern piece guarantees, and
 * tests a query's requirements against a file's record. Groups start from a byte class or the
 * neutral group, are joined in sequence by crestConcat and weakened to a common bound by
 * crestMerge. A CrestSet holds alternatives, and crestInsert keeps it within its cap by dropping
 * redundant groups and merging the closest two. Every step may weaken a bound but must not
 * overstate it, since a file is rejected when it meets no alternative.
 */
#include "store/crest/crest_group.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace prask::store {
namespace {

constexpr int kCharLaneStart = 30;

// Sticks at 65535; a wrapped sum would turn a long run into a short one.
uint16_t addSat(uint16_t a, uint16_t b) { return static_cast<uint16_t>(std::min<uint32_t>(uint32_t{a} + b, 0xFFFF)); }

// The length a group adds to a run passing through it, in the lane's own unit.
uint16_t laneLength(const CrestGroup& g, int lane) { return lane < kCharLaneStart ? g.minBytes : g.minChars; }

// Calls f(a_counter, b_counter) over all 338 counters of two groups.
template <typename F>
void eachCounter(const CrestGroup& a, const CrestGroup& b, F&& f) {
    auto rows = [&](const LaneValues& x, const LaneValues& y) {
        for (int k = 0; k < kCrestLanes; ++k) f(x[k], y[k]);
    };
    rows(a.longest_run, b.longest_run);
    for (int r = 0; r < kInnerRows; ++r) rows(a.inner_runs[r], b.inner_runs[r]);
    rows(a.lead_run, b.lead_run);
    rows(a.tail_run, b.tail_run);
    f(a.minBytes, b.minBytes);
    f(a.minChars, b.minChars);
}

template <typename F>
void eachFlag(const CrestGroup& a, const CrestGroup& b, F&& f) {
    for (int k = 0; k < kCrestLanes; ++k) f(a.all_in_lane[k], b.all_in_lane[k]);
    for (int k = 0; k < kCrestLanes; ++k) f(a.has_breaker[k], b.has_breaker[k]);
}

// Lanes that hold every member get the run, lanes that hold none get a breaker, and mixed lanes
// promise neither. For the set 'a' and '1', lane 5 gets the run, lane 2 a breaker, and lanes 0 and
// 3 stay untouched. The set must not be empty, or the untouched mask of ones would credit every
// lane.
void classLanes(CrestGroup& g, const ByteSet& set, int first, int end, uint16_t run, bool continuationNeutral) {
    uint64_t all = ~uint64_t{0};
    uint64_t any = 0;
    for (int b = 0; b < 256; ++b) {
        if (!set.contains(static_cast<uint8_t>(b))) continue;
        all &= kCrestClassTable[b];
        any |= kCrestClassTable[b];
        // A continuation byte neither counts in the character lanes nor ends their runs.
        if (continuationNeutral && b >= 0x80 && b <= 0xBF) any |= ((uint64_t{1} << 15) - 1) << 30;
    }
    for (int k = first; k < end; ++k) {
        if ((all >> k) & 1) {
            g.longest_run[k] = g.lead_run[k] = g.tail_run[k] = run;
            g.all_in_lane[k] = 1;
        } else if (((any >> k) & 1) == 0) {
            g.has_breaker[k] = 1;
        }
    }
}

// The four largest of two descending rows and an optional extra value.
std::array<uint16_t, kInnerRows> topFour(const CrestGroup& a, const CrestGroup& b, int lane, bool withJunction,
                                         uint16_t junction) {
    std::array<uint16_t, 2 * kInnerRows + 1> all{};
    for (int r = 0; r < kInnerRows; ++r) {
        all[r] = a.inner_runs[r][lane];
        all[kInnerRows + r] = b.inner_runs[r][lane];
    }
    all[2 * kInnerRows] = withJunction ? junction : 0;
    std::partial_sort(all.begin(), all.begin() + kInnerRows, all.end(), std::greater<>());
    return {all[0], all[1], all[2], all[3]};
}

}  // namespace

CrestGroup neutralCrestGroup() {
    CrestGroup g;
    // With length 0 and this flag set, runs of the neighbours pass through in crestConcat; without
    // it an empty piece would cut their lead and tail runs.
    g.all_in_lane.fill(1);
    return g;
}

// One character adds width to a byte lane but 1 to a character lane, hence the two sets and two
// calls. With width 2 and a lowSet wholly in 0x80-0xFF, lanes 15-29 get runs of 2 and lanes 0-14
// get breakers. Lanes 45-47 are not filled here.
CrestGroup crestGroupFromClass(const ByteSet& lowSet, uint16_t width, const ByteSet& leadSet) {
    CrestGroup g;
    g.minBytes = width;
    g.minChars = 1;
    if (!lowSet.empty()) classLanes(g, lowSet, 0, 30, width, false);
    if (!leadSet.empty()) classLanes(g, leadSet, 30, kCrestByteLanes, 1, true);
    return g;
}

CrestGroup crestConcat(const CrestGroup& a, const CrestGroup& b) {
    CrestGroup g;
    for (int k = 0; k < kCrestLanes; ++k) {
        const uint16_t junction = addSat(a.tail_run[k], b.lead_run[k]);
        g.longest_run[k] = std::max({a.longest_run[k], b.longest_run[k], junction});
        // The lead run reaches into b only if all of a lies in the lane; the tail run mirrors
        // this.
        g.lead_run[k] = a.all_in_lane[k] ? addSat(laneLength(a, k), b.lead_run[k]) : a.lead_run[k];
        g.tail_run[k] = b.all_in_lane[k] ? addSat(a.tail_run[k], laneLength(b, k)) : b.tail_run[k];
        // The junction counts as an inner run only when a breaker exists on both sides to enclose
        // it. In the digit lane, "x12" followed by "34y" has tail 2 and lead 2, giving an inner
        // run of 4.
        const auto inner = topFour(a, b, k, a.has_breaker[k] && b.has_breaker[k], junction);
        for (int r = 0; r < kInnerRows; ++r) g.inner_runs[r][k] = inner[r];
        g.all_in_lane[k] = a.all_in_lane[k] & b.all_in_lane[k];
        g.has_breaker[k] = a.has_breaker[k] | b.has_breaker[k];
    }
    g.minBytes = addSat(a.minBytes, b.minBytes);
    g.minChars = addSat(a.minChars, b.minChars);
    return g;
}

// Keeps only what both groups guarantee, so the result holds whichever of the two applies.
CrestGroup crestMerge(const CrestGroup& a, const CrestGroup& b) {
    CrestGroup g;
    for (int k = 0; k < kCrestLanes; ++k) {
        g.longest_run[k] = std::min(a.longest_run[k], b.longest_run[k]);
        for (int r = 0; r < kInnerRows; ++r) g.inner_runs[r][k] = std::min(a.inner_runs[r][k], b.inner_runs[r][k]);
        g.lead_run[k] = std::min(a.lead_run[k], b.lead_run[k]);
        g.tail_run[k] = std::min(a.tail_run[k], b.tail_run[k]);
        g.all_in_lane[k] = a.all_in_lane[k] & b.all_in_lane[k];
        g.has_breaker[k] = a.has_breaker[k] & b.has_breaker[k];
    }
    g.minBytes = std::min(a.minBytes, b.minBytes);
    g.minChars = std::min(a.minChars, b.minChars);
    return g;
}

uint64_t crestMergeCost(const CrestGroup& a, const CrestGroup& b) {
    uint64_t cost = 0;
    // The difference is exactly what taking the minimum loses from the larger counter.
    eachCounter(a, b, [&](uint16_t x, uint16_t y) { cost += x > y ? x - y : y - x; });
    eachFlag(a, b, [&](uint8_t x, uint8_t y) { cost += x != y ? 1 : 0; });
    return cost;
}

// True when a asks for no more than b in any counter or flag, so whatever satisfies b also
// satisfies a.
bool crestSubsumes(const CrestGroup& a, const CrestGroup& b) {
    bool weaker = true;
    eachCounter(a, b, [&](uint16_t x, uint16_t y) { weaker = weaker && x <= y; });
    eachFlag(a, b, [&](uint8_t x, uint8_t y) { weaker = weaker && (x == 0 || y != 0); });
    return weaker;
}

void crestInsert(CrestSet& set, const CrestGroup& group) {
    for (int i = 0; i < set.count;) {
        // Returning after earlier removals is fine: subsumption is transitive, so this group also
        // covers those that were removed.
        if (crestSubsumes(set.groups[i], group)) return;
        if (crestSubsumes(group, set.groups[i])) {
            --set.count;
            // The last group fills the gap, and i stays put so that the moved group is tested too.
            if (i != set.count) set.groups[i] = set.groups[set.count];
            continue;
        }
        ++i;
    }
    if (set.count < kCrestSetCap) {
        set.groups[set.count++] = group;
        return;
    }
    std::array<CrestGroup, kCrestSetCap + 1> nine;
    std::copy_n(set.groups.begin(), kCrestSetCap, nine.begin());
    nine[kCrestSetCap] = group;
    int bestP = 0;
    int bestQ = 1;
    uint64_t bestCost = UINT64_MAX;
    for (int p = 0; p < kCrestSetCap; ++p) {
        for (int q = p + 1; q <= kCrestSetCap; ++q) {
            const uint64_t cost = crestMergeCost(nine[p], nine[q]);
            if (cost < bestCost) {
                bestCost = cost;
                bestP = p;
                bestQ = q;
            }
        }
    }
    nine[bestP] = crestMerge(nine[bestP], nine[bestQ]);
    // The last entry takes the freed slot. If it was itself merged, it simply falls outside the
    // first kCrestSetCap entries.
    if (bestQ < kCrestSetCap) nine[bestQ] = nine[kCrestSetCap];
    set.count = 0;
    // The merged group may now subsume others, so all are inserted afresh. The recursion ends
    // there, as the set holds fewer than kCrestSetCap groups before each of these calls.
    for (int i = 0; i < kCrestSetCap; ++i) crestInsert(set, nine[i]);
}

bool crestRejectsFile(const QueryCrest& query, const CrestRecord& record) {
    // Without alternatives nothing is known about the query, so no file may be rejected.
    if (query.count == 0) return false;
    for (int a = 0; a < query.count; ++a) {
        bool met = true;
        for (int k = 0; k < kCrestLanes && met; ++k) met = query.alternatives[a][k] <= record.lanes[k];
        if (met) return false;
    }
    return true;
}

bool crestIsSelective(const QueryCrest& query) {
    if (query.count == 0) return false;
    for (int a = 0; a < query.count; ++a) {
        // An alternative of zeros is met by every record, so a query with one could never reject a
        // file.
        if (std::ranges::all_of(query.alternatives[a], [](uint16_t v) { return v == 0; })) return false;
    }
    return true;
}

}  // namespace prask::store
