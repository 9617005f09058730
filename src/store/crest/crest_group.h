// The query side of the crest: what every match of a stretch of a pattern
// must hold, per lane, as lower bounds. Sums and maxima where strings are
// joined, minima and AND where alternatives are combined, so a file holding a
// match always meets the requirement of the alternative it matches.
#pragma once

#include <array>
#include <cstdint>

#include "pattern/forms/byte_set.h"
#include "store/crest/crest_classes.h"
#include "store/crest/crest_record.h"

namespace prask::store {

using LaneValues = std::array<uint16_t, kCrestLanes>;
using LaneFlags = std::array<uint8_t, kCrestLanes>;

inline constexpr int kInnerRows = 4;
inline constexpr int kCrestSetCap = 8;

// One alternative. Lanes 0-29 count bytes, 30-47 characters.
struct CrestGroup {
    LaneValues longest_run{};  // the lane's requirement: a run every match holds
    // The four longest runs strictly inside every match, largest first.
    std::array<LaneValues, kInnerRows> inner_runs{};
    LaneValues lead_run{};  // the run every match starts with
    LaneValues tail_run{};  // the run every match ends with
    uint16_t minBytes = 0;
    uint16_t minChars = 0;
    LaneFlags all_in_lane{};   // every unit of every match is in the lane
    LaneFlags has_breaker{};  // every match holds a unit that ends a run of the lane
};

// What an empty match or an assertion contributes.
CrestGroup neutralCrestGroup();

// One character position: lowSet decides lanes 0-29, leadSet lanes 30-44,
// width is its length in bytes. Lanes 45-47 are left clear.
CrestGroup crestGroupFromClass(const ByteSet& lowSet, uint16_t width, const ByteSet& leadSet);

CrestGroup crestConcat(const CrestGroup& first, const CrestGroup& second);
CrestGroup crestMerge(const CrestGroup& a, const CrestGroup& b);
uint64_t crestMergeCost(const CrestGroup& a, const CrestGroup& b);
// a is weaker than or equal to b in every field.
bool crestSubsumes(const CrestGroup& a, const CrestGroup& b);

// At most eight alternatives, none subsuming another.
struct CrestSet {
    std::array<CrestGroup, kCrestSetCap> groups;
    uint8_t count = 0;
};

// Adds an alternative; a ninth merges the cheapest pair.
void crestInsert(CrestSet& set, const CrestGroup& group);

// The finalised query side: each alternative's longest_run.
struct QueryCrest {
    std::array<LaneValues, kCrestSetCap> alternatives{};
    uint8_t count = 0;
};

// True when the file meets no alternative, so it cannot hold a match. A
// crest without alternatives keeps every file.
bool crestRejectsFile(const QueryCrest& query, const CrestRecord& record);

// False without alternatives or when one of them requires nothing.
bool crestIsSelective(const QueryCrest& query);

}  // namespace prask::store
