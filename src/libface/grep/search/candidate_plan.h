// Where in a buffer a match may start: a plan built from what every match must
// contain (an exact literal set, a required literal, a line-start literal, the
// bytes a match can begin with), and the searches that run it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "libface/grep/search/buffer_probes.h"
#include "libface/grep/search/single_literal_plan.h"
#include "libface/grep/search_settings.h"
#include "pattern/compiled_matcher.h"
#include "pattern/forms/byte_classes.h"
#include "pattern/forms/compiled_forms.h"
#include "search/substring.h"

namespace prask::grep {

enum class CandidateKind : uint8_t { LiteralSet = 0, SingleLiteral = 1, LineStartLiteral = 2, FirstByteSet = 3 };

// Views into the matcher (and the prefilter's needle): a plan lives no longer
// than the matcher it came from.
struct CandidatePlan {
    CandidateKind kind = CandidateKind::LiteralSet;
    std::vector<std::string_view> literals;  // LiteralSet
    // SingleLiteral: the needle; LineStartLiteral: the terminator and the
    // literal every matching line starts with.
    std::string_view needle;
    const ByteSetPlan* first_bytes = nullptr;  // FirstByteSet
    BytePair pair;
    bool has_pair = false;
    bool caseless = false;  // needle is ASCII lower case, compared ignoring case
    // Built from the pattern's exact literal set (the pattern is their
    // alternation), so a hit of a prefix-free set is a match.
    bool from_exact_set = false;
};

// A span of a literal found in a buffer.
struct LiteralHit {
    uint64_t start = 0;
    uint64_t end = 0;
};

std::optional<CandidatePlan> chooseCandidatePlan(const SearchSettings& settings, const CompiledMatcher& matcher,
                                                 const ProbeConfig& prefilter, const SearchPlan& search_plan);

// The plan of one kind, when the matcher (or, for SingleLiteral, the
// prefilter) has what it needs; FirstByteSet is given whatever the spacing
// of its bytes. Lets tests force each kind where the choice would take another.
std::optional<CandidatePlan> candidatePlanOfKind(CandidateKind kind, const SearchSettings& settings,
                                                 const CompiledMatcher& matcher, const ProbeConfig& prefilter,
                                                 const SearchPlan& search_plan);

// The next offset at or after `start` where a match may begin.
Position findNextCandidate(const CandidatePlan& plan, std::string_view buffer, uint64_t start);

// The next literal of a LiteralSet plan at or after `start`: the first literal
// in list order that occurs at the leftmost hit.
std::optional<LiteralHit> findNextLiteral(const CandidatePlan& plan, std::string_view buffer, uint64_t start);

// Whether every candidate of the plan is a match: an exact set in which no
// literal is a prefix of another and none is empty (unless it is the only one).
bool isExactPlan(const CandidatePlan& plan);

// The literal hits of an exact plan in `line`, counted without overlaps. An
// empty hit counts once per offset and the count steps one byte past it, so a
// set holding only the empty literal ends; no hit reaches past the line. An
// empty hit at the end of a line without terminator does not count.
uint64_t countExactHits(const CandidatePlan& plan, std::string_view line, bool had_terminator);

}  // namespace prask::grep
