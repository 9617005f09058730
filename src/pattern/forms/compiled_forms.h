// The compiled forms that the pattern compiler builds and the search runtime
// reads: byte-pair plans of needles, literal sets (single needle, Teddy,
// Aho-Corasick, a plain list), class-run records and NFA states.
//
// Both sides see these records; the builder fills every field, the searchers
// only read them, and a field a form does not use is zero or empty. The names
// are the builder's. The runtime's documents call some of them otherwise:
//
//   here                               runtime's name
//   LiteralSet                         LiteralPrefilter (kinds 0-4: none, single,
//                                      teddy, aho_corasick, list)
//   LiteralSet::FewLiterals            the "list" prefilter
//   SingleNeedle::has_pair             has_plan
//   AcState {first_edge, fail,         AhoCorasickState {first_edge, fail,
//            out_len}                                    match_length}
//   AcEdge {target, next_edge, byte}   AhoCorasickEdge {target, next, byte}
//   AhoCorasick::max_len, has_empty    longest_literal, matches_empty
//   BytePair::first_is_rare            rare_first (kept beside the pair in the
//                                      builder's NeedleRecord and CompiledMatcher)
//   ClassRunRecord                     ClassRunSpec, with min_len = min_run,
//                                      max_count = max_run, byte_exact = byte_only,
//                                      no_newline = buffer_ok, nibble_mode =
//                                      uses_tables, range_count = byte_range_count,
//                                      two_byte_map = two_byte_sets
//   NfaState::next / second            the two u32 operands of a non-byte state
//   ByteSetPlan (byte_classes.h)       SkipSet {bits = set, single_byte and
//                                      is_single = single (0x100 + the byte)}
//   DenseDfa (dfa_forms.h)             DenseDfa, with next_table = T1, end_table =
//                                      T2, word_table = T3, skip_set and has_skip_set
//                                      = accelerator, start_state = start,
//                                      word_start_state = word_start, dead_state =
//                                      dead, byte_to_class = class_of, empty_matches
//                                      = matches_empty, anchored = dead_ends_search,
//                                      word_look = word_context, high_byte_gives_up
//                                      = ascii_only
//   DenseByteTables                    byte_next_table = T1, byte_end_table = T2,
//                                      byte_start_state = start, byte_match_limit =
//                                      match_limit, has_byte_tables = present
//   ShuffleTableRecord                 ShuffleDfa, with row_width = width,
//                                      line_end_aware (flags bit 0) = two_tables,
//                                      match = accept_id, empty_matches =
//                                      matches_empty, enabled = present
//   FilterSet                          ShuffleFilter, with single = (table_count
//                                      == 1), threshold_a/b = tables[0/1].
//                                      accept_threshold, start_a/b and table_a/b =
//                                      tables[0/1].start and .next, enabled =
//                                      block_mode, buffer_enabled = chunk_mode
//
// TeddySet and BytePair are the runtime's own layouts (the runtime defines how
// it probes and fingerprints), so they keep the runtime's names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "pattern/forms/byte_set.h"
#include "pattern/forms/code_point_range.h"

namespace prask {

// A list of literals, owned elsewhere (a CompiledMatcher, an engine, or the
// caller of a searcher); searchers only read it.
using LiteralList = std::span<const std::string_view>;

// The probe plan of one needle: two needle offsets whose bytes are tested at
// once for every candidate start. pos1 is probed first (the rarer byte);
// first_is_rare says that byte's frequency is below 97, which lets the search
// scan for it alone while it stays rare in the haystack.
struct BytePair {
    uint64_t pos1 = 0;
    uint64_t pos2 = 0;
    bool first_is_rare = false;
    friend constexpr bool operator==(const BytePair&, const BytePair&) = default;
};

// What pickRareBytePair chooses: the two offsets and the winning pair score.
struct PairChoice {
    uint64_t pos1 = 0;
    uint64_t pos2 = 0;
    int32_t score = 0;
};

// Teddy over 1 to 64 literals of at least 2 bytes. Literals are taken eight per
// group in list order (literal 8k + j is bit j of group k). Each group has four
// 16-entry tables indexed by a nibble: low and high nibble of a literal's first
// byte, low and high nibble of its second byte; bit j of entry v is set when
// literal j of the group has nibble value v there. A candidate offset whose
// four lookups AND to a non-zero byte in any group is verified.
//
// One more table per group (the low nibble of the third byte; a 2-byte literal
// sets its bit in every entry) narrows the candidates before they are
// verified: in text, common two-byte prefixes such as "re" or "st" would
// otherwise send one block in six to verification.
struct TeddySet {
    struct Group {
        alignas(16) std::array<std::array<uint8_t, 16>, 4> tables{};
        alignas(16) std::array<uint8_t, 16> third{};
    };
    std::array<Group, 8> groups{};
    LiteralList literals;
    uint64_t count = 0;
    uint64_t group_count = 0;  // (count - 1) / 8 + 1
};

// Aho-Corasick automaton over many literals. State 0 is the root; the edges of
// a state form a singly linked list, newest first.
inline constexpr uint32_t kNoEdge = 0xFFFFFFFF;

struct AcState {
    uint32_t first_edge = kNoEdge;
    uint32_t fail = 0;
    uint32_t out_len = 0;  // longest literal ending here, own or through fail links; 0: none
};

struct AcEdge {
    uint32_t target = 0;
    uint32_t next_edge = kNoEdge;
    uint8_t byte = 0;
};

struct SingleNeedle {
    std::string_view needle;
    BytePair pair;
    bool has_pair = false;
};

struct AhoCorasick {
    std::vector<AcState> states;
    std::vector<AcEdge> edges;
    uint64_t max_len = 0;    // greatest literal length
    bool has_empty = false;  // an empty literal: offset 0 always hits
};

// The target of `state`'s edge on `byte`, or nothing.
inline std::optional<uint32_t> acEdgeTarget(const AhoCorasick& ac, uint32_t state, uint8_t byte) {
    for (uint32_t e = ac.states[state].first_edge; e != kNoEdge; e = ac.edges[e].next_edge) {
        if (ac.edges[e].byte == byte) return ac.edges[e].target;
    }
    return std::nullopt;
}

struct FewLiterals {
    LiteralList literals;
};

// The searcher over a list of literals: a prefilter (confirm = true: a hit only
// says a match is possible) or a whole-pattern searcher (confirm = false: the
// pattern is exactly this alternation). The variant index is the kind:
// 0 none, 1 SingleNeedle, 2 Teddy, 3 AhoCorasick, 4 FewLiterals.
enum class LiteralSetKind : uint8_t { None = 0, SingleNeedle = 1, Teddy = 2, AhoCorasick = 3, FewLiterals = 4 };

struct LiteralSet {
    std::variant<std::monostate, SingleNeedle, TeddySet, AhoCorasick, FewLiterals> searcher;
    bool confirm = false;

    LiteralSetKind kind() const { return static_cast<LiteralSetKind>(searcher.index()); }
};

// A needle with its probe plan, as an engine keeps it for its required literal,
// caseless needle or line-start text.
struct NeedleRecord {
    std::string_view needle;
    BytePair pair;
    bool has_pair = false;
    bool caseless = false;  // compared without regard to ASCII case; needle is lower case
    bool present = false;
};

// The class-run scan: every match contains (exact: is) a run of at least
// min_len characters of one class.
//
// The ASCII part of the class is tested in vector form: with nibble_mode clear,
// up to four inclusive byte ranges (vectors[i] holds the first bound of range i
// in all 16 bytes, vectors[4 + i] its last bound); with nibble_mode set,
// vectors[0] and vectors[1] are nibble tables for bytes below 0x80 and from 0x80
// up: byte b is a member when entry b & 15 of its table has bit (b >> 4) & 7 set.
//
// byte_exact: bytes is the whole class and every byte is one character. When it
// is clear, characters are UTF-8 sequences: bytes holds the ASCII members, two-
// byte characters are looked up in two_byte_map (bit c for code point c from
// 0x80 to 0x7FF, which is also bit (second byte - 0x80) of word (lead - 0xC0)),
// and longer ones in code_point_ranges (empty: not known, the scan answers
// undecided where they matter).
//
// The finder returns runs greedily up to max_count characters (min_len when the
// repetition is lazy); max_count is 0xFFFFFFFF when unbounded or not exact.
inline constexpr uint32_t kUnboundedRun = 0xFFFFFFFF;

struct ClassRunRecord {
    alignas(16) std::array<std::array<uint8_t, 16>, 8> vectors{};
    uint8_t range_count = 0;
    bool nibble_mode = false;
    ByteSet bytes;
    std::vector<CodePointRange> code_point_ranges;
    std::array<uint64_t, 32> two_byte_map{};
    uint32_t min_len = 0;
    uint32_t max_count = kUnboundedRun;
    bool byte_exact = false;
    bool no_newline = false;  // '\n' is no member, so a buffer of many lines may be tested at once
    bool exact = false;       // every match is exactly one such run
    bool lazy = false;
    bool present = false;
};

// One state of an NFA program (states are numbered from 0; state 0 of an
// engine's program is the Match state).
enum class NfaKind : uint8_t {
    ByteClass = 0,        // consume one byte of `bytes`, go to next
    Split = 1,            // epsilon to next (preferred) and to second
    AssertStart = 2,      // epsilon to next where '^' holds
    AssertEnd = 3,        // epsilon to next where '$' holds
    AssertWord = 4,       // epsilon to next when bit (2 * word_before + word_after) of mask is set
    AssertTextStart = 5,  // epsilon to next at the start of the whole text
    AssertTextEnd = 6,    // epsilon to next at the end of the whole text
    Match = 7,
};

struct NfaState {
    ByteSet bytes;  // ByteClass only
    uint32_t next = 0;
    uint32_t second = 0;  // Split only
    uint8_t mask = 0;     // AssertWord only
    NfaKind kind = NfaKind::Match;
};

}  // namespace prask
