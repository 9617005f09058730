/*
 * Turns a syntax tree into a byte DFA in five passes, each working on what the one before left.
 * The tree becomes an NFA whose consuming states name interned range sets. Those sets cut the code
 * point space into classes, and a subset construction over the classes fills one table for code
 * points with more input behind them and one for the last. The result is minimised and handed to
 * the UTF-8 expansion. The passes share one DfaBuildStats, whose work count also bounds the
 * determinization; passing a cap is a decline inside a successful result.
 */
#include "pattern/dfa/codepoint_dfa_build.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <deque>
#include <string>
#include <unordered_map>

#include "pattern/dfa/dfa_minimize.h"
#include "pattern/dfa/utf8_dfa_expand.h"
#include "pattern/syntax/class_ranges.h"

namespace prask {
namespace {

enum class CpKind : uint8_t { ClassStep, Split, AssertStart, AssertEnd, Match };

// The kind decides what the fields hold: a is the state that follows, and b is the second branch
// of a Split or the range set number of a ClassStep. Match reads neither, so a default CpState can
// serve as state 0.
struct CpState {
    uint32_t a = 0;
    uint32_t b = 0;
    CpKind kind = CpKind::Match;
};

// Why the NFA could not be made; the two last become declines of their own kind.
enum class CompileStop : uint8_t { None, Unsupported, Oversized };

struct RangeSetTable {
    std::vector<std::vector<CodePointRange>> sets;
    std::unordered_map<std::string, uint16_t> index;

    // The key is the raw bytes of the ranges, so two lists share a number only when they hold the
    // same ranges in the same order. A full table still finds known lists. The cap keeps set
    // numbers within the bitset that partitionCodePoints sweeps with.
    std::optional<uint16_t> intern(std::span<const CodePointRange> ranges) {
        std::string key(reinterpret_cast<const char*>(ranges.data()), ranges.size_bytes());
        if (auto it = index.find(key); it != index.end()) return it->second;
        if (sets.size() == kMaxRangeSets) return std::nullopt;
        auto id = static_cast<uint16_t>(sets.size());
        sets.emplace_back(ranges.begin(), ranges.end());
        index.emplace(std::move(key), id);
        return id;
    }
};

struct NfaCompiler {
    std::vector<CpState> states{CpState{}};  // state 0 matches
    RangeSetTable table;
    CompileStop stop = CompileStop::None;

    uint32_t add(CpState state) {
        states.push_back(state);
        return static_cast<uint32_t>(states.size() - 1);
    }

    // Makes the one state of a childless node. Each refusal sets stop before returning nullopt,
    // because buildCodepointDfa picks the decline reason from it.
    std::optional<uint32_t> leaf(const SyntaxNode* node, uint32_t next) {
        switch (node->kind) {
        case SyntaxKind::ByteClass: {
            // Bytes 0x80 and up are no code points here.
            if ((node->bytes.words[2] | node->bytes.words[3]) != 0) {
                stop = CompileStop::Unsupported;
                return std::nullopt;
            }
            RangeBuilder ranges;
            addByteSetRanges(ranges, node->bytes);
            return step(ranges, next);
        }
        case SyntaxKind::CodePointClass:
            return step(node->ranges, next);
        case SyntaxKind::LineStart:
            return add({next, 0, CpKind::AssertStart});
        case SyntaxKind::LineEnd:
            return add({next, 0, CpKind::AssertEnd});
        default:  // text anchors, word looks
            stop = CompileStop::Unsupported;
            return std::nullopt;
        }
    }

    std::optional<uint32_t> step(std::span<const CodePointRange> ranges, uint32_t next) {
        auto set = table.intern(ranges);
        if (!set) {
            stop = CompileStop::Oversized;
            return std::nullopt;
        }
        return add({next, *set, CpKind::ClassStep});
    }

    // The entry state of `node` followed by `next`. Iterative: concatenations are as deep as the pattern is long.
    std::optional<uint32_t> compile(const SyntaxNode* root, uint32_t root_next) {
        struct Frame {
            const SyntaxNode* node;
            uint32_t next;
            uint8_t stage;
            uint32_t held;  // the left entry of an alternation, the placeholder of a loop
        };
        std::vector<Frame> stack{{root, root_next, 0, 0}};
        // Carries the entry state of the subtree finished last up to its parent. The NFA grows
        // back to front, since a node must know what follows it: for ab with root_next 0, b
        // becomes state 1, then a becomes state 2 leading to 1, and 2 is returned.
        uint32_t ret = 0;
        while (!stack.empty()) {
            // This reference points into the stack, which push_back may move, so stage and held
            // are written before a child is pushed and f is not used after the push.
            Frame& f = stack.back();
            const SyntaxNode* n = f.node;
            switch (n->kind) {
            case SyntaxKind::Empty:
                ret = f.next;
                stack.pop_back();
                break;
            case SyntaxKind::Concat:
                if (f.stage == 0) {
                    f.stage = 1;
                    stack.push_back({n->right, f.next, 0, 0});
                } else if (f.stage == 1) {
                    f.stage = 2;
                    stack.push_back({n->left, ret, 0, 0});
                } else {
                    stack.pop_back();
                }
                break;
            case SyntaxKind::Alternate:
                if (f.stage == 0) {
                    f.stage = 1;
                    stack.push_back({n->left, f.next, 0, 0});
                } else if (f.stage == 1) {
                    f.stage = 2;
                    f.held = ret;
                    stack.push_back({n->right, f.next, 0, 0});
                } else {
                    ret = add({f.held, ret, CpKind::Split});
                    stack.pop_back();
                }
                break;
            case SyntaxKind::Star:
            case SyntaxKind::Plus:
                if (f.stage == 0) {
                    f.stage = 1;
                    // The body must lead back to the Split, yet the Split needs the body's entry.
                    // Adding it blank gives the body a number to continue to; the second stage
                    // fills in both branches.
                    f.held = add({0, 0, CpKind::Split});
                    stack.push_back({n->left, f.held, 0, 0});
                } else {
                    CpState& p = states[f.held];
                    // Lazy swaps the branches, but closeStack follows both, so the order does not
                    // change the DFA.
                    p = n->lazy ? CpState{f.next, ret, CpKind::Split} : CpState{ret, f.next, CpKind::Split};
                    // A Star is entered at the Split and can skip the body. A Plus keeps ret, the
                    // body's entry, and so goes through the body once before reaching the Split.
                    if (n->kind == SyntaxKind::Star) ret = f.held;
                    stack.pop_back();
                }
                break;
            case SyntaxKind::Optional:
                if (f.stage == 0) {
                    f.stage = 1;
                    stack.push_back({n->left, f.next, 0, 0});
                } else {
                    ret = add(n->lazy ? CpState{f.next, ret, CpKind::Split} : CpState{ret, f.next, CpKind::Split});
                    stack.pop_back();
                }
                break;
            case SyntaxKind::Capture:
                if (f.stage == 0) {
                    f.stage = 1;
                    stack.push_back({n->left, f.next, 0, 0});
                } else {
                    stack.pop_back();
                }
                break;
            default: {
                auto made = leaf(n, f.next);
                if (!made) return std::nullopt;
                ret = *made;
                stack.pop_back();
            }
            }
        }
        return ret;
    }
};

// Cuts U+0000..U+10FFFF where any set starts or ends; equal memberships share a class.
std::optional<ClassPartition> partitionCodePoints(const RangeSetTable& table, std::vector<uint8_t>& member) {
    constexpr uint32_t kEnd = kMaxCodePoint + 1;
    struct Event {
        uint32_t position;
        uint16_t set;
        bool starts;
    };
    std::vector<Event> events;
    for (size_t s = 0; s < table.sets.size(); ++s) {
        for (const CodePointRange& r : table.sets[s]) {
            events.push_back({r.lo, static_cast<uint16_t>(s), true});
            // The end event sits one past the inclusive last code point. Clamping first keeps it
            // at or below kEnd, where the sweep stops.
            events.push_back({std::min(r.hi, kMaxCodePoint) + 1, static_cast<uint16_t>(s), false});
        }
    }
    std::ranges::sort(events, [](const Event& x, const Event& y) {
        return x.position != y.position ? x.position < y.position : x.starts > y.starts;
    });
    ClassPartition partition;
    std::bitset<kMaxRangeSets> inside;
    std::unordered_map<std::bitset<kMaxRangeSets>, uint16_t> classes;
    std::vector<std::bitset<kMaxRangeSets>> members;
    size_t e = 0;
    uint32_t position = 0;
    // Each round emits one segment within which no membership changes. A single set a-z has events
    // at 97 and 123, giving segments 0-96, 97-122 and 123-0x10FFFF with classes 0, 1 and 0: the
    // outer two share a class because their bitsets are equal.
    while (position < kEnd) {
        // The events at a position hold from it on: apply them before cutting there.
        for (; e < events.size() && events[e].position == position; ++e) inside[events[e].set] = events[e].starts;
        uint32_t next = e < events.size() ? events[e].position : kEnd;
        auto [it, fresh] = classes.emplace(inside, static_cast<uint16_t>(classes.size()));
        if (fresh) {
            if (classes.size() > kMaxCodePointClasses) return std::nullopt;
            members.push_back(inside);
        }
        partition.ranges.push_back(partitionRange(position, next - 1));
        partition.classes.push_back(it->second);
        position = next;
    }
    partition.count = static_cast<uint16_t>(classes.size());
    // One row per set and one column per class, so a step of the subset construction is a single
    // lookup instead of a range search.
    member.assign(table.sets.size() * partition.count, 0);
    for (size_t s = 0; s < table.sets.size(); ++s) {
        for (uint16_t c = 0; c < partition.count; ++c) member[s * partition.count + c] = members[c][s];
    }
    return partition;
}

struct VectorHash {
    size_t operator()(const std::vector<uint64_t>& words) const {
        uint64_t h = 0;
        for (uint64_t w : words) h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
        // The low bits of a product depend only on the low bits of its factors, so higher bits are
        // folded down into them.
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// The subset construction over code point classes.
class SubsetBuilder {
public:
    // The NFA and the membership table are held by reference and must outlive the builder. words_
    // has to stay declared before visited_ and consuming_, whose initialisers read it.
    SubsetBuilder(const std::vector<CpState>& nfa, const std::vector<uint8_t>& member, uint16_t stride,
                  DfaBuildStats& stats)
        : nfa_(nfa), member_(member), stride_(stride), words_((nfa.size() + 63) / 64), stats_(stats),
          visited_(words_), consuming_(words_) {}

    CodepointDfa dfa;

    // Returns false when a cap or the budget was passed.
    bool run(uint32_t nfa_start, bool dead_ends_search) {
        dfa.stride = stride_;
        // An empty input is at its start and its end at once, so both assertions hold. The set
        // left in consuming_ is discarded: the next call refills it for the start state, which
        // more input may follow.
        dfa.matches_empty = close({nfa_start}, true, true);
        bool start_accepts = close({nfa_start}, true, false);
        auto start = intern(start_accepts);
        if (!start) return false;
        dfa.start = start->first;
        if (dead_ends_search) {
            std::ranges::fill(consuming_, 0);
            auto none = intern(false);
            if (!none) return false;
            dfa.fail1 = dfa.fail2 = none->first;
        } else {
            // A later match attempt begins where the start assertion no longer holds. The two
            // restart sets differ in whether the end assertion does; once join_ is set, successor
            // merges the fitting one into each state it makes, which keeps the search unanchored.
            restart1_accepts_ = close({nfa_start}, false, false);
            restart1_ = consuming_;
            auto one = intern(restart1_accepts_);
            if (!one) return false;
            restart2_accepts_ = close({nfa_start}, false, true);
            restart2_ = consuming_;
            auto two = intern(restart2_accepts_);
            if (!two) return false;
            dfa.fail1 = one->first;
            dfa.fail2 = two->first;
            join_ = true;
        }
        // Rows are needed only for states that more input can follow: the start, fail1 and what T1
        // reaches from them. A state reached through T2 alone is not queued, and its rows stay
        // zero.
        std::deque<uint32_t> work{dfa.start};
        std::vector<uint8_t> queued(dfa.state_count, 0);
        queued[dfa.start] = 1;
        if (dfa.fail1 != dfa.start) {
            work.push_back(dfa.fail1);
            queued[dfa.fail1] = 1;
        }
        while (!work.empty()) {
            uint32_t s = work.front();
            work.pop_front();
            for (uint16_t c = 0; c < stride_; ++c) {
                auto one = successor(s, c, false);
                if (!one) return false;
                auto two = successor(s, c, true);
                if (!two) return false;
                // The successor calls may have grown and moved both tables, so the rows are
                // indexed afresh and no row pointer is held across the calls.
                dfa.T1[size_t{s} * stride_ + c] = *one;
                dfa.T2[size_t{s} * stride_ + c] = *two;
                queued.resize(dfa.state_count, 0);
                if (!queued[*one]) {
                    queued[*one] = 1;
                    work.push_back(*one);
                }
            }
        }
        return true;
    }

private:
    // The closure of the given states; fills consuming_ and returns whether the match state was reached.
    bool close(std::initializer_list<uint32_t> from, bool at_start, bool at_end) {
        stack_.assign(from.begin(), from.end());
        return closeStack(at_start, at_end);
    }

    // Follows the edges that consume nothing from the states on stack_. push takes a state once,
    // which ends the walk on loops of Splits. The seeds are not marked, so one may be handled
    // twice; the result is the same, as bits and the flag are only ever set.
    bool closeStack(bool at_start, bool at_end) {
        std::ranges::fill(visited_, 0);
        std::ranges::fill(consuming_, 0);
        bool matched = false;
        auto push = [&](uint32_t q) {
            ++stats_.closure_work;
            uint64_t bit = uint64_t{1} << (q % 64);
            if (!(visited_[q / 64] & bit)) {
                visited_[q / 64] |= bit;
                stack_.push_back(q);
            }
        };
        while (!stack_.empty()) {
            uint32_t q = stack_.back();
            stack_.pop_back();
            const CpState& state = nfa_[q];
            switch (state.kind) {
            case CpKind::ClassStep:
                consuming_[q / 64] |= uint64_t{1} << (q % 64);
                break;
            case CpKind::Split:
                push(state.a);
                push(state.b);
                break;
            // A path whose assertion fails is dropped and not kept in consuming_, so it cannot
            // resume at a later position.
            case CpKind::AssertStart:
                if (at_start) push(state.a);
                break;
            case CpKind::AssertEnd:
                if (at_end) push(state.a);
                break;
            case CpKind::Match:
                matched = true;
                break;
            }
        }
        return matched;
    }

    Result<uint32_t> successor(uint32_t s, uint16_t c, bool last) {
        // This refers into keys_, which intern may move, so the set is read to its end before
        // intern runs.
        const std::vector<uint64_t>& from = keys_[s];
        stack_.clear();
        for (size_t w = 0; w < words_; ++w) {
            for (uint64_t bits = from[w]; bits; bits &= bits - 1) {
                auto q = static_cast<uint32_t>(w * 64 + std::countr_zero(bits));
                ++stats_.closure_work;
                if (member_[size_t{nfa_[q].b} * stride_ + c]) stack_.push_back(nfa_[q].a);
            }
        }
        bool accepts = closeStack(false, last);
        if (join_) {
            const std::vector<uint64_t>& restart = last ? restart2_ : restart1_;
            for (size_t w = 0; w < words_; ++w) consuming_[w] |= restart[w];
            accepts |= last ? restart2_accepts_ : restart1_accepts_;
        }
        auto made = intern(accepts);
        if (!made) return fail(Error::TooLarge);
        return made->first;
    }

    // The state of consuming_ with the flag; nullopt past the caps.
    std::optional<std::pair<uint32_t, bool>> intern(bool accepts) {
        // The match state is not a bit of consuming_, so acceptance joins the key as an extra
        // word. The same set with and without a match therefore gives two states.
        std::vector<uint64_t> key = consuming_;
        key.push_back(accepts);
        if (auto it = index_.find(key); it != index_.end()) return std::pair{it->second, false};
        // Only a new state is charged, for its two rows and its set: 10 classes and 130 NFA states
        // cost 10 * 2 + 3 = 23. closure_work is counted apart and added just for the test, as
        // buildCodepointDfa adds it to work later.
        stats_.work += stride_ * 2 + words_;
        if (dfa.state_count == kMaxExpansionStates || stats_.work + stats_.closure_work > kDfaBuildWorkBudget) {
            return std::nullopt;
        }
        uint32_t id = dfa.state_count++;
        bool none = std::ranges::all_of(consuming_, [](uint64_t w) { return w == 0; });
        if (!accepts && none && dfa.empty == kUnknownState) dfa.empty = id;
        index_.emplace(key, id);
        keys_.push_back(std::move(key));
        dfa.accepting.push_back(accepts);
        dfa.T1.resize(dfa.T1.size() + stride_, 0);
        dfa.T2.resize(dfa.T2.size() + stride_, 0);
        return std::pair{id, true};
    }

    const std::vector<CpState>& nfa_;
    const std::vector<uint8_t>& member_;
    uint16_t stride_;
    size_t words_;
    DfaBuildStats& stats_;
    std::vector<uint64_t> visited_;
    std::vector<uint64_t> consuming_;
    std::vector<uint32_t> stack_;
    std::unordered_map<std::vector<uint64_t>, uint32_t, VectorHash> index_;
    std::vector<std::vector<uint64_t>> keys_;
    bool join_ = false;
    std::vector<uint64_t> restart1_;
    std::vector<uint64_t> restart2_;
    bool restart1_accepts_ = false;
    bool restart2_accepts_ = false;
};

CodepointDfaOutcome declined(DfaDecline reason) { return CodepointDfaOutcome{std::nullopt, reason}; }

}  // namespace

Result<CodepointDfaOutcome> buildCodepointDfa(const SyntaxNode* root, bool dead_ends_search, DfaBuildStats& stats) {
    NfaCompiler compiler;
    auto nfa_start = compiler.compile(root, 0);
    if (!nfa_start) {
        return declined(compiler.stop == CompileStop::Unsupported ? DfaDecline::Unsupported : DfaDecline::Cap);
    }
    stats.range_sets = static_cast<uint32_t>(compiler.table.sets.size());
    std::vector<uint8_t> member;
    auto partition = partitionCodePoints(compiler.table, member);
    if (!partition) return declined(DfaDecline::Cap);
    stats.segments = static_cast<uint32_t>(partition->ranges.size());
    stats.codepoint_classes = partition->count;
    stats.work += partition->ranges.size() + member.size();

    SubsetBuilder subsets(compiler.states, member, partition->count, stats);
    bool determinized = subsets.run(*nfa_start, dead_ends_search);
    // Comes before the failure test so that the statistics also cover a build that gave up.
    stats.work += stats.closure_work;
    if (!determinized) return declined(DfaDecline::Cap);
    CodepointDfa& dfa = subsets.dfa;
    std::vector<uint32_t> map;
    std::array<std::vector<uint32_t>*, 2> tables{&dfa.T1, &dfa.T2};
    // Both tables go in together, since merged states must agree on inner and on last code points.
    // map takes an old state number to its new one.
    auto minimized = minimizeDfa(dfa.state_count, dfa.stride, tables, dfa.accepting, map);
    if (!minimized) return fail(Error::OutOfMemory);
    if (*minimized != dfa.state_count) {
        dfa.start = map[dfa.start];
        dfa.fail1 = map[dfa.fail1];
        dfa.fail2 = map[dfa.fail2];
        // kUnknownState is not a state number and must not index map.
        if (dfa.empty != kUnknownState) dfa.empty = map[dfa.empty];
        dfa.state_count = *minimized;
    }
    auto expanded = expandUtf8Dfa(dfa, *partition, dead_ends_search, stats);
    if (expanded) return CodepointDfaOutcome{std::move(*expanded), DfaDecline::Cap};
    // An expansion that grows too large or reports Malformed becomes a decline; any other error
    // leaves as OutOfMemory.
    if (expanded.error() == Error::TooLarge || expanded.error() == Error::Malformed) return declined(DfaDecline::Cap);
    return fail(Error::OutOfMemory);
}

}  // namespace prask
