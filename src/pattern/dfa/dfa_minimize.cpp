/*
 * Finds which states of a DFA no input can tell apart, merges them and packs the tables down to
 * one row per merged state. The refinement first turns the transitions into predecessor lists,
 * seeds the blocks from the accepting flags and queues each (block, letter) pair. Running it
 * splits blocks until the queue is empty, and only then are the block numbers final. The blocks
 * are then renumbered by their lowest state, which lets the tables be rewritten in place.
 */
#include "pattern/dfa/dfa_minimize.h"

#include <algorithm>
#include <new>
#include <numeric>

#include "pattern/forms/dfa_forms.h"

namespace prask {
namespace {

// Hopcroft's refinement: the same coarsest partition as Moore's rounds, in
// O(letters x states x log states) instead of one round per state. A letter
// is a (table, class) pair. Unknown entries lead to an extra sink state that
// sits alone in its block, so they count as a value of their own.
class Refinement {
public:
    // A letter encodes its table and class as table x stride + class: with a stride of 5, letter 7
    // is class 2 of the second table. State n is the sink, hence total_ = n + 1.
    Refinement(uint32_t n, uint32_t stride, std::span<std::vector<uint32_t>* const> tables,
               const std::vector<uint8_t>& accepting)
        : n_(n), total_(n + 1), letters_(static_cast<uint32_t>(tables.size()) * stride) {
        buildPredecessors(stride, tables);
        elems_.resize(total_);
        loc_.resize(total_);
        block_of_.resize(total_);
        first_.reserve(total_);
        end_.reserve(total_);
        // Indexed by block and never grown by split(), so it is sized for the most blocks there
        // can be, one per state.
        marked_.assign(total_, 0);
        // Initial blocks: non-accepting, accepting, the sink.
        uint32_t at = 0;
        for (uint8_t flag : {uint8_t{0}, uint8_t{1}}) {
            uint32_t begin = at;
            for (uint32_t s = 0; s < n; ++s) {
                // The block number is the count of blocks finished so far. Its bounds are pushed
                // only if a state was placed, so a flag that no state has leaves no empty block
                // behind.
                if ((accepting[s] != 0) == (flag != 0)) place(s, at++, static_cast<uint32_t>(first_.size()));
            }
            if (at > begin) {
                first_.push_back(begin);
                end_.push_back(at);
            }
        }
        place(n, at, static_cast<uint32_t>(first_.size()));
        first_.push_back(at);
        end_.push_back(at + 1);
        in_work_.assign(static_cast<size_t>(total_) * letters_, 0);
        for (uint32_t b = 0; b < first_.size(); ++b) {
            for (uint32_t a = 0; a < letters_; ++a) push(b, a);
        }
    }

    void run() {
        std::vector<uint32_t> splitter;
        std::vector<uint32_t> touched;
        while (!work_.empty()) {
            auto [b, a] = work_.back();
            work_.pop_back();
            in_work_[static_cast<size_t>(b) * letters_ + a] = 0;
            // The members are copied because mark() reorders elems_, and that may include this
            // very block when one of its states leads back into it.
            splitter.assign(elems_.begin() + first_[b], elems_.begin() + end_[b]);
            for (uint32_t target : splitter) {
                size_t key = static_cast<size_t>(a) * total_ + target;
                for (uint32_t k = pred_start_[key]; k < pred_start_[key + 1]; ++k) mark(preds_[k], touched);
            }
            // Splitting waits until the predecessors of the whole splitter are marked: what
            // separates two states is whether they reach the block, not which member they reach.
            for (uint32_t block : touched) split(block);
            touched.clear();
        }
    }

    uint32_t blockOf(uint32_t s) const { return block_of_[s]; }

private:
    void buildPredecessors(uint32_t stride, std::span<std::vector<uint32_t>* const> tables) {
        auto target = [&](uint32_t s, uint32_t a) -> uint32_t {
            // The sink leads to itself on each letter, so the automaton is complete and each state
            // has exactly one target per letter.
            if (s == n_) return n_;
            uint32_t t = (*tables[a / stride])[static_cast<size_t>(s) * stride + a % stride];
            return t >= n_ ? n_ : t;  // unknown (or out of range): the sink
        };
        pred_start_.assign(static_cast<size_t>(letters_) * total_ + 1, 0);
        for (uint32_t a = 0; a < letters_; ++a) {
            // Counts go one slot late, so that after the running sum the predecessors for a key
            // lie from pred_start_[key] up to pred_start_[key + 1]. Counts 2, 0, 3 become starts
            // 0, 2, 2, 5.
            for (uint32_t s = 0; s < total_; ++s) ++pred_start_[static_cast<size_t>(a) * total_ + target(s, a) + 1];
        }
        std::partial_sum(pred_start_.begin(), pred_start_.end(), pred_start_.begin());
        preds_.resize(pred_start_.back());
        std::vector<uint32_t> fill(pred_start_.begin(), pred_start_.end() - 1);
        for (uint32_t a = 0; a < letters_; ++a) {
            for (uint32_t s = 0; s < total_; ++s) preds_[fill[static_cast<size_t>(a) * total_ + target(s, a)]++] = s;
        }
    }

    void place(uint32_t s, uint32_t at, uint32_t block) {
        elems_[at] = s;
        loc_[s] = at;
        block_of_[s] = block;
    }

    void push(uint32_t b, uint32_t a) {
        uint8_t& flag = in_work_[static_cast<size_t>(b) * letters_ + a];
        if (flag) return;
        flag = 1;
        work_.push_back({b, a});
    }

    // Moves s to the marked front of its block.
    void mark(uint32_t s, std::vector<uint32_t>& touched) {
        // A state has one target per letter, so it is marked at most once per round. A second mark
        // would count it twice in marked_ and shift the split point.
        uint32_t b = block_of_[s];
        uint32_t dst = first_[b] + marked_[b];
        uint32_t other = elems_[dst];
        std::swap(elems_[loc_[s]], elems_[dst]);
        loc_[other] = loc_[s];
        loc_[s] = dst;
        if (marked_[b]++ == 0) touched.push_back(b);
    }

    // The marked front becomes the new block and the rest keeps number b: with two marked states,
    // a block at [4, 10) becomes [4, 6) for nb and [6, 10) for b. If all members are marked there
    // is nothing to separate, but the count must still be reset for the next round.
    void split(uint32_t b) {
        uint32_t m = marked_[b];
        marked_[b] = 0;
        if (m == end_[b] - first_[b]) return;
        uint32_t nb = static_cast<uint32_t>(first_.size());
        first_.push_back(first_[b]);
        end_.push_back(first_[b] + m);
        first_[b] += m;
        for (uint32_t k = first_[nb]; k < end_[nb]; ++k) block_of_[elems_[k]] = nb;
        bool new_smaller = end_[nb] - first_[nb] <= end_[b] - first_[b];
        for (uint32_t a = 0; a < letters_; ++a) {
            // If b is still queued for this letter, both halves have to be processed, so nb joins
            // it. Otherwise splitting by one half gives the same result as splitting by both, and
            // taking the smaller one keeps the logarithmic bound.
            if (in_work_[static_cast<size_t>(b) * letters_ + a]) {
                push(nb, a);
            } else {
                push(new_smaller ? nb : b, a);
            }
        }
    }

    uint32_t n_;
    uint32_t total_;
    uint32_t letters_;
    std::vector<uint32_t> pred_start_;
    std::vector<uint32_t> preds_;
    std::vector<uint32_t> elems_;
    std::vector<uint32_t> loc_;
    std::vector<uint32_t> block_of_;
    std::vector<uint32_t> first_;
    std::vector<uint32_t> end_;
    std::vector<uint32_t> marked_;
    std::vector<uint8_t> in_work_;
    std::vector<std::pair<uint32_t, uint32_t>> work_;
};

uint32_t minimizeUnchecked(uint32_t n, uint32_t stride, std::span<std::vector<uint32_t>* const> tables,
                           std::vector<uint8_t>& accepting, std::vector<uint32_t>& map) {
    Refinement refinement(n, stride, tables, accepting);
    refinement.run();
    // One slot more than states, because the sink has a block too. The loop below stops at n, so
    // that block never receives a number.
    std::vector<uint32_t> number(n + 1, kUnknownState);
    std::vector<uint32_t> first_member;
    map.resize(n);
    for (uint32_t s = 0; s < n; ++s) {
        uint32_t& id = number[refinement.blockOf(s)];
        if (id == kUnknownState) {
            id = static_cast<uint32_t>(first_member.size());
            first_member.push_back(s);
        }
        map[s] = id;
    }
    uint32_t count = static_cast<uint32_t>(first_member.size());
    if (count == n) return n;
    // Block k's first member is at least k, so row k is written only after it
    // has been read.
    for (std::vector<uint32_t>* table : tables) {
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t* from = table->data() + static_cast<size_t>(first_member[k]) * stride;
            uint32_t* to = table->data() + static_cast<size_t>(k) * stride;
            for (uint32_t c = 0; c < stride; ++c) to[c] = from[c] == kUnknownState ? kUnknownState : map[from[c]];
        }
        table->resize(static_cast<size_t>(count) * stride);
    }
    for (uint32_t k = 0; k < count; ++k) accepting[k] = accepting[first_member[k]];
    accepting.resize(count);
    return count;
}

}  // namespace

Result<uint32_t> minimizeDfa(uint32_t state_count, uint32_t stride, std::span<std::vector<uint32_t>* const> tables,
                             std::vector<uint8_t>& accepting, std::vector<uint32_t>& map) {
    if (state_count == 0) {
        map.clear();
        return 0;
    }
    // All allocation happens before the first table write, since shrinking a vector does not
    // allocate. After OutOfMemory the tables and accepting flags are therefore as given, though
    // map may already have been changed.
    try {
        return minimizeUnchecked(state_count, stride, tables, accepting, map);
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask
