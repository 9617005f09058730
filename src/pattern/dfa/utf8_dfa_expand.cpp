/*
 * Turns a DFA over code-point classes into one over bytes. The ranges of the classes that matter
 * become UTF-8 byte sequences, which are folded into a trie with shared states. The product of
 * trie position and code-point state is then explored breadth first from the start, and the result
 * is minimized, its equal byte columns are merged, and it is handed to finishDenseDfa. Class sets
 * must be computed between trie and product, because they give the product its keys. The stages
 * before minimizing charge one work budget and give up when it is spent.
 */
#include "pattern/dfa/utf8_dfa_expand.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>

#include "pattern/dfa/dense_dfa_finish.h"
#include "pattern/dfa/dfa_minimize.h"
#include "pattern/utf8/utf8_sequences.h"

namespace prask {
namespace {

// A transition target with this bit is a leaf: a complete code point of class (target & 0xFFFF).
constexpr uint32_t kLeaf = 0x80000000;
// Marks a byte without a trie transition and a product key without a state. The leaf bit is set in
// it too, so a target must be compared with kNone before it is tested for kLeaf.
constexpr uint32_t kNone = 0xFFFFFFFF;

struct SequenceItem {
    uint16_t cls;
    Utf8Sequence sequence;
};

// The range lo to hi is inclusive, and the target is a trie state or a leaf.
struct TrieTransition {
    uint32_t target;
    uint8_t lo;
    uint8_t hi;
};

// A slice of the shared transition list: `count` entries from `first` on.
struct TrieState {
    uint32_t first;
    uint32_t count;
};

// Builds the trie bottom up: a state is interned after its children, so a child's id is lower than
// its parent's. Later passes rely on that order.
struct TrieBuilder {
    std::vector<SequenceItem> items;
    std::vector<TrieTransition> transitions;
    std::vector<TrieState> states;
    std::unordered_map<std::string, uint32_t> index;  // a transition list's bytes -> state
    uint64_t work = 0;

    // Equal lists get the same state, so common tails are stored once. The key takes 6 bytes per
    // transition, the target's 4 and the two bounds. At the state cap a known list is still found,
    // and only a new one fails.
    Result<uint32_t> intern(const std::vector<TrieTransition>& list) {
        std::string key;
        key.reserve(list.size() * 6);
        for (const TrieTransition& t : list) {
            key.append(reinterpret_cast<const char*>(&t.target), 4);
            key.push_back(static_cast<char>(t.lo));
            key.push_back(static_cast<char>(t.hi));
        }
        if (auto it = index.find(key); it != index.end()) return it->second;
        if (states.size() == kMaxExpansionStates) return fail(Error::TooLarge);
        auto id = static_cast<uint32_t>(states.size());
        states.push_back({static_cast<uint32_t>(transitions.size()), static_cast<uint32_t>(list.size())});
        transitions.insert(transitions.end(), list.begin(), list.end());
        index.emplace(std::move(key), id);
        return id;
    }

    // The trie of the items' byte positions from `depth` on. Recursion is at most four deep.
    Result<uint32_t> build(const std::vector<uint32_t>& picked, size_t depth) {
        // Cuts the byte axis at each range's start and one past its end, so that a piece lies
        // wholly inside or outside a given range and testing its first byte is enough. Ranges
        // 41-5A and 50-60 (hex) give the cuts 41, 50, 5B and 61, thus the pieces 41-4F, 50-5A and
        // 5B-60. The bounds are 16 bits wide because one past 0xFF is 256.
        std::vector<uint16_t> bounds;
        bounds.reserve(picked.size() * 2);
        for (uint32_t i : picked) {
            const Utf8Sequence& s = items[i].sequence;
            bounds.push_back(s.lo(depth));
            bounds.push_back(static_cast<uint16_t>(s.hi(depth) + 1));
        }
        std::ranges::sort(bounds);
        bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
        std::vector<TrieTransition> list;
        std::vector<uint32_t> gathered;
        for (size_t k = 0; k + 1 < bounds.size(); ++k) {
            uint16_t a = bounds[k];
            uint16_t b = bounds[k + 1];
            gathered.clear();
            size_t ending = 0;
            for (uint32_t i : picked) {
                const Utf8Sequence& s = items[i].sequence;
                ++work;
                if (s.lo(depth) <= a && a <= s.hi(depth)) {
                    gathered.push_back(i);
                    if (s.length == depth + 1) ++ending;
                }
            }
            if (gathered.empty()) continue;
            uint32_t target;
            // When all sequences covering the piece end here they must belong to one class, since
            // a code point cannot be in two.
            if (ending == gathered.size()) {
                uint16_t cls = items[gathered[0]].cls;
                for (uint32_t i : gathered) {
                    if (items[i].cls != cls) return fail(Error::Malformed);
                }
                target = kLeaf | cls;
            } else if (ending != 0 || depth == 3) {
                // A byte cannot both end one code point and continue another, and no sequence goes
                // on past its fourth byte.
                return fail(Error::Malformed);
            } else {
                auto child = build(gathered, depth + 1);
                if (!child) return child;
                target = *child;
            }
            // Joins neighbouring pieces with the same target: 80-8F and 90-BF (hex) that both lead
            // to one leaf become 80-BF. Without this, equal subtrees could have different lists
            // and would not be shared.
            if (!list.empty() && list.back().target == target && list.back().hi + 1 == a) {
                list.back().hi = static_cast<uint8_t>(b - 1);
            } else {
                list.push_back({target, static_cast<uint8_t>(a), static_cast<uint8_t>(b - 1)});
            }
        }
        return intern(list);
    }
};

// Per trie state: which code-point states behave alike on every class that can still complete a code point there.
struct ClassSets {
    std::vector<uint32_t> set_of;                // per trie state
    // The lowest state with the same successors as this one, in both tables, on the classes of the
    // set.
    std::vector<std::vector<uint32_t>> rep;      // per set, per code-point state
    // The dense number of that representative within the set, from 0 to reps_in_set - 1.
    std::vector<std::vector<uint32_t>> slot;     // per set, per code-point state
    std::vector<uint32_t> reps_in_set;
    // Where the trie state's keys begin; a product key is this plus the slot.
    std::vector<uint64_t> base;                  // per trie state
};

struct ProductState {
    uint32_t s;  // representative code-point state
    uint32_t t;  // trie state
};

// Hands out product states on first demand and keeps their rows and accepting flags in step with
// the ids. It holds references to the DFA and the class sets, which must outlive it.
class ProductBuilder {
public:
    ProductBuilder(const CodepointDfa& dfa, const ClassSets& sets, uint32_t root, uint16_t classes)
        : dfa_(dfa), sets_(sets), root_(root), classes_(classes) {}

    // Must be sized to the number of product keys and filled with kNone before the first add.
    std::vector<uint32_t> ids;  // per product key
    std::vector<ProductState> states;
    // One row of byte classes per state, filled when the state is explored. A state that is only
    // ever a T2 target keeps its kNone entries.
    std::vector<uint32_t> T1;
    std::vector<uint32_t> T2;
    std::vector<uint8_t> accepting;

    // The id of (t, s) and whether this call made it.
    Result<std::pair<uint32_t, bool>> add(uint32_t t, uint32_t s) {
        // When failing leads to the empty state, that state has nothing left to tell apart within
        // a code point, so all its trie positions become the one at the root.
        if (s == dfa_.fail1 && s == dfa_.empty) t = root_;
        uint32_t set = sets_.set_of[t];
        uint64_t key = sets_.base[t] + sets_.slot[set][s];
        if (ids[key] != kNone) return std::pair{ids[key], false};
        if (states.size() == kMaxExpansionStates) return fail(Error::TooLarge);
        auto id = static_cast<uint32_t>(states.size());
        ids[key] = id;
        // The representative can stand in for s because both agree on each class that can still
        // complete from t. At the root it is s itself, so the accepting flag below is the right
        // one.
        uint32_t rep = sets_.rep[set][s];
        states.push_back({rep, t});
        // A state in the middle of a code point never accepts.
        accepting.push_back(t == root_ ? dfa_.accepting[rep] : 0);
        T1.resize(T1.size() + classes_, kNone);
        T2.resize(T2.size() + classes_, kNone);
        return std::pair{id, true};
    }

private:
    const CodepointDfa& dfa_;
    const ClassSets& sets_;
    uint32_t root_;
    uint16_t classes_;
};

// A class that fails from every state in both tables acts just like bytes the trie does not know,
// so its sequences can be left out.
bool columnDead(const CodepointDfa& dfa, uint16_t c) {
    for (uint32_t s = 0; s < dfa.state_count; ++s) {
        size_t at = size_t{s} * dfa.stride + c;
        if (dfa.T1[at] != dfa.fail1 || dfa.T2[at] != dfa.fail2) return false;
    }
    return true;
}

// Splits byte classes by each transition's range, in order of first appearance; the representative is the
// highest byte of a class.
ByteClassMap byteClassesOf(const std::vector<TrieTransition>& transitions) {
    ByteClassMap map;
    map.count = 1;
    for (const TrieTransition& t : transitions) {
        if (map.count == 256) break;
        // Class and inside bit together give at most 255 * 2 + 1 = 511.
        std::array<int, 512> renumber;
        renumber.fill(-1);
        uint16_t next = 0;
        for (unsigned b = 0; b < 256; ++b) {
            // Splits each class into the bytes outside and inside the range. From one class, the
            // range 61-7A (hex) leaves 00-60 and 7B-FF together as class 0 and makes 61-7A class
            // 1.
            int pair = map.class_of[b] * 2 + (b >= t.lo && b <= t.hi);
            if (renumber[pair] < 0) renumber[pair] = next++;
            map.class_of[b] = static_cast<uint8_t>(renumber[pair]);
        }
        map.count = next;
    }
    for (unsigned b = 0; b < 256; ++b) map.representative[map.class_of[b]] = static_cast<uint8_t>(b);
    return map;
}

// Merges byte classes whose columns are equal in both tables.
void mergeByteColumns(ByteClassMap& map, std::vector<uint32_t>& T1, std::vector<uint32_t>& T2, uint32_t states) {
    uint16_t count = map.count;
    auto equal = [&](uint16_t a, uint16_t b) {
        for (uint32_t s = 0; s < states; ++s) {
            size_t row = size_t{s} * count;
            if (T1[row + a] != T1[row + b] || T2[row + a] != T2[row + b]) return false;
        }
        return true;
    };
    // The column hashes only rule out unequal pairs cheaply; a merge still needs the full
    // comparison.
    std::vector<uint64_t> hash(count, 0);
    for (uint16_t k = 0; k < count; ++k) {
        uint64_t h = 0;
        for (uint32_t s = 0; s < states; ++s) {
            size_t row = size_t{s} * count;
            h = (h ^ T1[row + k]) * 0x9E3779B97F4A7C15ULL;
            h = (h ^ T2[row + k]) * 0x9E3779B97F4A7C15ULL;
        }
        hash[k] = h;
    }
    std::vector<uint16_t> new_of(count);
    std::vector<uint16_t> survivors;  // old class of each new class
    for (uint16_t k = 0; k < count; ++k) {
        auto same = std::ranges::find_if(survivors, [&](uint16_t e) { return hash[e] == hash[k] && equal(e, k); });
        if (same != survivors.end()) {
            new_of[k] = static_cast<uint16_t>(same - survivors.begin());
        } else {
            new_of[k] = static_cast<uint16_t>(survivors.size());
            survivors.push_back(k);
        }
    }
    if (survivors.size() == count) return;
    auto width = static_cast<uint16_t>(survivors.size());
    // Copies the surviving columns into a narrower table. It reads with the old width, so
    // map.count may change only after both tables are rewritten.
    auto rewrite = [&](std::vector<uint32_t>& table) {
        std::vector<uint32_t> out(size_t{states} * width);
        for (uint32_t s = 0; s < states; ++s) {
            for (uint16_t n = 0; n < width; ++n) out[size_t{s} * width + n] = table[size_t{s} * count + survivors[n]];
        }
        table = std::move(out);
    };
    rewrite(T1);
    rewrite(T2);
    map.count = width;
    // Bytes go upwards, so the last write again leaves the highest byte of each merged class as
    // its representative.
    for (unsigned b = 0; b < 256; ++b) {
        map.class_of[b] = static_cast<uint8_t>(new_of[map.class_of[b]]);
        map.representative[map.class_of[b]] = static_cast<uint8_t>(b);
    }
}

}  // namespace

Result<DenseDfa> expandUtf8Dfa(const CodepointDfa& dfa, const ClassPartition& partition, bool dead_ends_search,
                               DfaBuildStats& stats) {
    // Adds to whatever stats.work already holds, so the stages share one limit.
    auto spend = [&](uint64_t amount) {
        stats.work += amount;
        return stats.work <= kDfaBuildWorkBudget;
    };
    // Sequences of every class that can influence a search.
    TrieBuilder trie;
    {
        std::vector<std::vector<uint64_t>> ranges_of(partition.count);
        for (size_t i = 0; i < partition.ranges.size(); ++i) ranges_of[partition.classes[i]].push_back(partition.ranges[i]);
        for (uint16_t c = 0; c < partition.count; ++c) {
            if (dfa.state_count == 0 || columnDead(dfa, c)) {
                ++stats.skipped_classes;
                continue;
            }
            std::vector<std::pair<uint32_t, uint32_t>> merged;
            for (uint64_t r : ranges_of[c]) {
                // A range packs its first code point in the low 32 bits and its last in the high
                // 32, 21 bits of each being used.
                uint32_t first = static_cast<uint32_t>(r) & 0x1FFFFF;
                uint32_t last = static_cast<uint32_t>(r >> 32) & 0x1FFFFF;
                // Joins ranges of one class that touch, such as 41-4F and 50-5A (hex), which gives
                // fewer sequences. It finds them only if the partition lists its ranges in
                // ascending order.
                if (!merged.empty() && merged.back().second + 1 == first) {
                    merged.back().second = last;
                } else {
                    merged.emplace_back(first, last);
                }
            }
            for (auto [first, last] : merged) {
                Utf8Sequences sequences;
                pushUtf8Range(sequences, first, last);
                while (auto sequence = nextUtf8Sequence(sequences)) trie.items.push_back({c, *sequence});
            }
        }
        if (!spend(size_t{dfa.state_count} * partition.count + trie.items.size())) return fail(Error::TooLarge);
    }
    std::vector<uint32_t> all(trie.items.size());
    for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
    auto root_or = all.empty() ? trie.intern({}) : trie.build(all, 0);
    if (!root_or) return fail(root_or.error());
    uint32_t root = *root_or;
    auto trie_count = static_cast<uint32_t>(trie.states.size());
    if (!spend(trie.work)) return fail(Error::TooLarge);
    // Spreads the transitions into 256 entries per trie state, so that a step is one lookup; bytes
    // in no range stay kNone.
    std::vector<uint32_t> trie_next(size_t{trie_count} * 256, kNone);
    for (uint32_t t = 0; t < trie_count; ++t) {
        for (uint32_t i = 0; i < trie.states[t].count; ++i) {
            const TrieTransition& tr = trie.transitions[trie.states[t].first + i];
            for (unsigned b = tr.lo; b <= tr.hi; ++b) trie_next[size_t{t} * 256 + b] = tr.target;
        }
    }
    stats.trie_states = trie_count;
    stats.codepoint_states = dfa.state_count;
    stats.codepoint_classes = partition.count;

    // Split by the transitions of all trie states, not just the root's, so bytes of one class step
    // alike everywhere in the trie and a representative can speak for them.
    ByteClassMap bytes = byteClassesOf(trie.transitions);

    // The classes that can complete a code point from each trie state; children come before parents.
    size_t words = (size_t{partition.count} + 63) / 64;
    if (!spend(size_t{trie_count} * words)) return fail(Error::TooLarge);
    std::vector<std::vector<uint64_t>> completes(trie_count, std::vector<uint64_t>(words, 0));
    for (uint32_t t = 0; t < trie_count; ++t) {
        for (uint32_t i = 0; i < trie.states[t].count; ++i) {
            uint32_t target = trie.transitions[trie.states[t].first + i].target;
            if (target & kLeaf) {
                uint32_t c = target & 0xFFFF;
                // Class 70, for example, is bit 6 of word 1.
                completes[t][c / 64] |= uint64_t{1} << (c % 64);
            } else {
                for (size_t w = 0; w < words; ++w) completes[t][w] |= completes[target][w];
            }
        }
    }

    // Code-point states that agree on every class of a set are one product key.
    ClassSets sets;
    // Set 0 is the root's and merges nothing, because acceptance and all classes count there.
    // Elsewhere a state matters only through the classes that can still complete: a code point cut
    // short continues from fail1, whatever the state was.
    sets.set_of.assign(trie_count, 0);
    sets.base.assign(trie_count, 0);
    {
        std::vector<uint32_t> identity(dfa.state_count);
        for (uint32_t s = 0; s < dfa.state_count; ++s) identity[s] = s;
        sets.rep.push_back(identity);
        sets.slot.push_back(identity);
        sets.reps_in_set.push_back(dfa.state_count);
        std::unordered_map<std::string, uint32_t> set_index;
        uint64_t keys = 0;
        for (uint32_t t = 0; t < trie_count; ++t) {
            if (t != root) {
                std::string set_key(reinterpret_cast<const char*>(completes[t].data()), words * 8);
                auto [it, fresh] = set_index.emplace(std::move(set_key), static_cast<uint32_t>(sets.rep.size()));
                sets.set_of[t] = it->second;
                if (fresh) {
                    std::vector<uint16_t> members;
                    for (uint32_t c = 0; c < partition.count; ++c) {
                        if ((completes[t][c / 64] >> (c % 64)) & 1) members.push_back(static_cast<uint16_t>(c));
                    }
                    if (!spend(size_t{dfa.state_count} * (members.size() + 1))) return fail(Error::TooLarge);
                    std::unordered_map<std::string, uint32_t> signatures;
                    std::vector<uint32_t> rep(dfa.state_count);
                    std::vector<uint32_t> slot(dfa.state_count);
                    uint32_t reps = 0;
                    for (uint32_t s = 0; s < dfa.state_count; ++s) {
                        std::string signature;
                        signature.reserve(members.size() * 8);
                        for (uint16_t c : members) {
                            size_t at = size_t{s} * dfa.stride + c;
                            signature.append(reinterpret_cast<const char*>(&dfa.T1[at]), 4);
                            signature.append(reinterpret_cast<const char*>(&dfa.T2[at]), 4);
                        }
                        // The first state with a signature represents the later ones. Signatures
                        // A, B, A, C for states 0 to 3 give rep 0, 1, 0, 3 and slot 0, 1, 0, 2.
                        auto [sig, new_sig] = signatures.emplace(std::move(signature), s);
                        rep[s] = sig->second;
                        slot[s] = new_sig ? reps++ : slot[sig->second];
                    }
                    sets.rep.push_back(std::move(rep));
                    sets.slot.push_back(std::move(slot));
                    sets.reps_in_set.push_back(reps);
                }
            }
            // Running sums keep the key ranges apart: trie states with 2, 3 and 5 representatives
            // get the bases 0, 2 and 5, and there are 10 keys.
            sets.base[t] = keys;
            keys += sets.reps_in_set[sets.set_of[t]];
        }
        stats.product_keys = keys;
        stats.class_sets = static_cast<uint32_t>(sets.rep.size());
    }

    bool empty_collapses = dfa.fail1 == dfa.empty && dfa.empty != kUnknownState && dfa.state_count > 0;
    // A second upper bound, which ignores the class sets but counts the collapsed empty state
    // once: 10 trie states and 5 code-point states give 10 * 4 + 1 = 41 instead of 50.
    stats.product_bound = empty_collapses ? uint64_t{trie_count} * (dfa.state_count - 1) + 1
                                          : uint64_t{trie_count} * dfa.state_count;
    // Past the cap on both counts the product is given up unexplored; at the cap it may still fit.
    if (stats.product_bound > kMaxExpansionStates && stats.product_keys > kMaxExpansionStates) {
        return fail(Error::TooLarge);
    }
    if (dfa.state_count == 0) return fail(Error::Malformed);
    if (!spend(stats.product_keys)) return fail(Error::TooLarge);

    ProductBuilder product(dfa, sets, root, bytes.count);
    product.ids.assign(stats.product_keys, kNone);
    std::deque<uint32_t> work;
    // A state first made as a T2 target is explored once a T1 step reaches it.
    std::vector<uint8_t> queued;
    // Asks `queued` rather than whether add made the state, because addFinal may have made it
    // earlier without queueing it.
    auto addQueued = [&](uint32_t t, uint32_t s) -> Result<uint32_t> {
        auto made = product.add(t, s);
        if (!made) return fail(made.error());
        queued.resize(product.states.size(), 0);
        if (!queued[made->first]) {
            queued[made->first] = 1;
            work.push_back(made->first);
        }
        return made->first;
    };
    auto addFinal = [&](uint32_t t, uint32_t s) -> Result<uint32_t> {
        auto made = product.add(t, s);
        if (!made) return fail(made.error());
        return made->first;
    };
    // Successors (T1 side, T2 side) as (trie state, code-point state) pairs of a byte in state (s, t).
    struct Pair {
        uint32_t t;
        uint32_t s;
    };
    // A completed code point steps in both tables. Inside one, the T1 side keeps the code-point
    // state and moves down the trie, while the T2 side fails, since the input would end within the
    // code point. If E2 (hex) is followed by 41, which cannot continue it, 41 is looked up from
    // the root and taken from fail1.
    auto successors = [&](uint32_t s, uint32_t t, uint8_t r) -> std::pair<Pair, Pair> {
        uint32_t x = trie_next[size_t{t} * 256 + r];
        if (x != kNone && (x & kLeaf)) {
            size_t at = size_t{s} * dfa.stride + (x & 0xFFFF);
            return {{root, dfa.T1[at]}, {root, dfa.T2[at]}};
        }
        if (x != kNone) return {{x, s}, {root, dfa.fail2}};
        if (t == root) return {{root, dfa.fail1}, {root, dfa.fail2}};
        // The code point was cut short: it fails, and the byte starts anew.
        uint32_t y = trie_next[size_t{root} * 256 + r];
        if (y != kNone && (y & kLeaf)) {
            size_t at = size_t{dfa.fail1} * dfa.stride + (y & 0xFFFF);
            return {{root, dfa.T1[at]}, {root, dfa.T2[at]}};
        }
        if (y != kNone) return {{y, dfa.fail1}, {root, dfa.fail2}};
        return {{root, dfa.fail1}, {root, dfa.fail2}};
    };

    auto start = addQueued(root, dfa.start);
    if (!start) return fail(start.error());
    if (dfa.start != dfa.empty) {
        // States of invalid bytes first, so that they keep low ids.
        bool root_rejects = false;
        for (uint16_t k = 0; k < bytes.count; ++k) {
            uint8_t r = bytes.representative[k];
            root_rejects |= trie_next[size_t{root} * 256 + r] == kNone;
            bool rejected = false;
            uint32_t by = 0;
            for (uint32_t t = 0; t < trie_count && !rejected; ++t) {
                // One trie state that rejects the byte is enough: the successors of a cut-short
                // code point depend only on the byte and fail1, not on which position or state was
                // left.
                if (t != root && trie_next[size_t{t} * 256 + r] == kNone) rejected = true, by = t;
            }
            if (!rejected) continue;
            auto [one, two] = successors(dfa.fail1, by, r);
            auto a = addQueued(one.t, one.s);
            if (!a) return fail(a.error());
            auto b = addFinal(two.t, two.s);
            if (!b) return fail(b.error());
        }
        if (root_rejects) {
            auto a = addQueued(root, dfa.fail1);
            if (!a) return fail(a.error());
            auto b = addFinal(root, dfa.fail2);
            if (!b) return fail(b.error());
        }
    }
    while (!work.empty()) {
        uint32_t id = work.front();
        work.pop_front();
        if (!spend(bytes.count)) return fail(Error::TooLarge);
        for (uint16_t k = 0; k < bytes.count; ++k) {
            // Taken by value, because the adds below can grow `states` and would leave a reference
            // dangling.
            ProductState state = product.states[id];
            auto [one, two] = successors(state.s, state.t, bytes.representative[k]);
            auto a = addQueued(one.t, one.s);
            if (!a) return fail(a.error());
            auto b = addFinal(two.t, two.s);
            if (!b) return fail(b.error());
            // Indexed only after both adds, which may reallocate the tables.
            size_t at = size_t{id} * bytes.count + k;
            product.T1[at] = *a;
            product.T2[at] = *b;
        }
    }
    uint32_t dead = kUnknownState;
    if (dfa.fail1 == dfa.empty && dfa.empty != kUnknownState) {
        // Set 0 numbers each state as itself, so this is the key of the empty state at the root,
        // where add puts all its positions.
        uint64_t key = sets.base[root] + sets.slot[0][dfa.empty];
        dead = product.ids[key];
    }
    auto count = static_cast<uint32_t>(product.states.size());
    stats.product_states = count;

    std::vector<uint32_t> map;
    std::array<std::vector<uint32_t>*, 2> tables{&product.T1, &product.T2};
    auto minimized = minimizeDfa(count, bytes.count, tables, product.accepting, map);
    if (!minimized) return fail(minimized.error());
    uint32_t start_id = *start;
    // Ids taken before minimizing must go through the map once states have been merged; otherwise
    // they are still right.
    if (*minimized != count) {
        start_id = map[start_id];
        if (dead != kUnknownState) dead = map[dead];
        count = *minimized;
    }
    // Runs after minimizing, because two columns that differed only in merged states are equal
    // now.
    mergeByteColumns(bytes, product.T1, product.T2, count);

    DfaTables finished;
    finished.T1 = std::move(product.T1);
    finished.T2 = std::move(product.T2);
    finished.accepting = std::move(product.accepting);
    finished.state_count = count;
    DenseDfaParts parts;
    parts.state_count = count;
    parts.start = start_id;
    // Both starts are the same state.
    parts.word_start = start_id;
    parts.dead = dead;
    parts.matches_empty = dfa.matches_empty;
    parts.dead_ends_search = dead_ends_search;
    return finishDenseDfa(bytes, std::move(finished), parts);
}

}  // namespace prask
