/*
 * Derives from a pattern's syntax tree a list of clauses that a match must satisfy together: of
 * each clause's strings, at least one occurs in the matched text. CoverPlanner::plan walks the
 * required parts of the tree, and setsOf supplies the strings a node can match, start with or end
 * with, remembered per node. planConcat gathers neighbouring sets into runs, which flush turns
 * into clauses through toClause. A missing clause only weakens the plan, so at a limit the code
 * drops a set or clause or, through GiveUp, the whole list.
 */
#include "store/planner/trigram_cover.h"

#include <algorithm>
#include <array>
#include <span>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "pattern/utf8/utf8_sequences.h"

namespace prask::store {
namespace {

// Past any of these the cover is given up: no clauses is always sound.
constexpr uint64_t kStepBudget = uint64_t{1} << 20;  // node visits
// One budget for two things: keep charges the characters of new strings, keepSet the views in a
// set.
constexpr uint64_t kByteBudget = uint64_t{16} << 20;  // bytes of literal strings
constexpr int kDepthLimit = 512;                      // nested groups and alternations
constexpr uint32_t kMaxCodePoint = 0x10FFFF;

// Thrown by step, keep, keepSet and plan, and caught in planTrigramCover, so it does not reach
// callers.
struct GiveUp {};

using LiteralSet = std::vector<std::string_view>;

// A literal set of a node: exactly its matches; or one string every match
// starts (ends) with. Null: none.
struct NodeSets {
    // Null means that nothing is known, which differs from a set holding just the empty string:
    // that one says the node matches zero bytes.
    const LiteralSet* exact = nullptr;
    const LiteralSet* prefix = nullptr;
    const LiteralSet* suffix = nullptr;
};

constexpr std::array<char, 256> makeByteChars() {
    std::array<char, 256> chars{};
    for (int b = 0; b < 256; ++b) chars[b] = static_cast<char>(b);
    return chars;
}
// Static storage, so the one-byte views into it stay valid in a plan that outlives the planner.
constexpr std::array<char, 256> kByteChars = makeByteChars();

bool isEmptyStringSet(const LiteralSet& set) { return set.size() == 1 && set[0].empty(); }

// An empty set would give SIZE_MAX and pass any minimum length; the sets built here hold at least
// one string.
size_t shortest(const LiteralSet& set) {
    size_t least = SIZE_MAX;
    for (std::string_view s : set) least = std::min(least, s.size());
    return least;
}

class CoverPlanner {
public:
    CoverPlanner(const CoverSettings& settings, CoverPlan& plan) : s_(settings), plan_(plan) {}

    // Adds to `out` clauses that hold for any match of `node`. Star and Optional add none, because
    // their operand may be absent from the match.
    void plan(const SyntaxNode* node, std::vector<CoverClause>& out, int depth) {
        if (depth > kDepthLimit) throw GiveUp{};
        // Required operands pass their clauses up; no recursion for them.
        while (node->kind == SyntaxKind::Plus || node->kind == SyntaxKind::Capture) {
            step();
            node = node->left;
        }
        step();
        if (out.size() >= s_.clauseLimit) return;
        if (node->kind == SyntaxKind::Alternate) {
            planAlternate(node, out, depth);
        } else if (node->kind == SyntaxKind::Concat) {
            planConcat(node, out, depth);
        }
    }

private:
    void step() {
        if (++steps_ > kStepBudget) throw GiveUp{};
    }

    // The view points into the string stored in the plan, so clauses can outlive the planner,
    // provided the stored string stays in place and unchanged.
    std::string_view keep(std::string text) {
        bytes_ += text.size();
        if (bytes_ > kByteBudget) throw GiveUp{};
        return plan_.strings.emplace_back(std::move(text));
    }

    const LiteralSet* keepSet(LiteralSet set) {
        bytes_ += set.size() * sizeof(std::string_view);
        if (bytes_ > kByteBudget) throw GiveUp{};
        // Adding at the end of a deque leaves earlier elements where they are, so the pointers in
        // memo_ stay valid.
        return &sets_.emplace_back(std::move(set));
    }

    // Every a followed by every b, or none past setLimit strings. With `cut`,
    // strings are cut to the piece cap (and repeats dropped); without it a
    // string past the cap makes the set none.
    std::optional<LiteralSet> cross(const LiteralSet& a, const LiteralSet& b, bool cut) {
        // Sizes multiply: {"ab", "cd"} by {"x", "y"} gives abx, aby, cdx and cdy. Testing first
        // avoids building a product that is then refused.
        if (a.size() * b.size() > s_.setLimit) return std::nullopt;
        LiteralSet out;
        out.reserve(a.size() * b.size());
        std::unordered_set<std::string_view> seen;
        for (std::string_view x : a) {
            for (std::string_view y : b) {
                std::string_view joined;
                if (x.empty() || y.empty()) {
                    joined = x.empty() ? y : x;
                } else if (x.size() >= kCoverPieceCap && cut) {
                    joined = x;
                } else {
                    std::string text;
                    text.reserve(x.size() + y.size());
                    text.append(x).append(y);
                    if (text.size() > kCoverPieceCap) {
                        // A shortened string is no longer an exact match: joining the next operand
                        // to it would make text that the match need not contain.
                        if (!cut) return std::nullopt;
                        text.resize(kCoverPieceCap);
                    }
                    joined = keep(std::move(text));
                }
                if (joined.size() > kCoverPieceCap) {
                    if (!cut) return std::nullopt;
                    joined = joined.substr(0, kCoverPieceCap);
                }
                // Cutting creates repeats: an x at the cap gives x again for each y.
                if (cut && !seen.insert(joined).second) continue;
                out.push_back(joined);
            }
        }
        return out;
    }

    const LiteralSet* crossKept(const LiteralSet* a, const LiteralSet* b) {
        if (a == nullptr || b == nullptr) return nullptr;
        std::optional<LiteralSet> set = cross(*a, *b, false);
        return set ? keepSet(std::move(*set)) : nullptr;
    }

    const LiteralSet* unite(const LiteralSet* a, const LiteralSet* b) {
        // A side without a set could match, start or end with anything, so the union has none
        // either.
        if (a == nullptr || b == nullptr || a->size() + b->size() > s_.setLimit) return nullptr;
        LiteralSet set(*a);
        set.insert(set.end(), b->begin(), b->end());
        return keepSet(std::move(set));
    }

    const LiteralSet* byteClassSet(const ByteSet& bytes) {
        const auto members = static_cast<uint64_t>(bytes.count());
        if (members < 1 || members > s_.classLimit) return nullptr;
        LiteralSet set;
        for (int b = 0; b < 256; ++b) {
            if (bytes.contains(static_cast<uint8_t>(b))) set.emplace_back(&kByteChars[b], 1);
        }
        return keepSet(std::move(set));
    }

    const LiteralSet* codePointClassSet(std::span<const CodePointRange> ranges) {
        uint64_t members = 0;
        for (const CodePointRange& range : ranges) {
            // A reversed range would wrap the subtraction below.
            if (range.hi > kMaxCodePoint || range.lo > range.hi) return nullptr;
            members += range.hi - range.lo + 1;
        }
        // Counted before expansion, so a class covering nearly all code points is refused without
        // building its strings.
        if (members < 1 || members > s_.classLimit) return nullptr;
        LiteralSet set;
        for (const CodePointRange& range : ranges) {
            for (uint32_t c = range.lo; c <= range.hi; ++c) {
                uint8_t units[4];
                const size_t length = encodeUtf8(c, units);
                set.push_back(keep(std::string(reinterpret_cast<const char*>(units), length)));
            }
        }
        return keepSet(std::move(set));
    }

    // Reads the children's sets from memo_, where at() throws if one is absent; setsOf therefore
    // finishes children before their parent.
    const LiteralSet* exactOf(const SyntaxNode* node) {
        auto sets = [&](const SyntaxNode* child) { return memo_.at(child); };
        switch (node->kind) {
            case SyntaxKind::Empty:
            case SyntaxKind::LineStart:
            case SyntaxKind::LineEnd:
            case SyntaxKind::TextStart:
            case SyntaxKind::TextEnd:
            // These match zero bytes, so the literals on both sides of them still join. The
            // condition itself is dropped, which only widens what the plan lets through.
            case SyntaxKind::WordLook: return &emptyString_;
            case SyntaxKind::ByteClass: return byteClassSet(node->bytes);
            case SyntaxKind::CodePointClass: return codePointClassSet(node->ranges);
            case SyntaxKind::Concat: return crossKept(sets(node->left).exact, sets(node->right).exact);
            case SyntaxKind::Alternate: return unite(sets(node->left).exact, sets(node->right).exact);
            case SyntaxKind::Optional: {
                const LiteralSet* operand = sets(node->left).exact;
                // The added empty string needs a slot: setLimit strings in the operand would make
                // setLimit + 1.
                if (operand == nullptr || operand->size() >= s_.setLimit) return nullptr;
                LiteralSet set{std::string_view{}};
                set.insert(set.end(), operand->begin(), operand->end());
                return keepSet(std::move(set));
            }
            case SyntaxKind::Capture: return sets(node->left).exact;
            // Star and Plus end here: their repeat count is open, so no finite set lists their
            // matches.
            default: return nullptr;
        }
    }

    // Serves both ends; `suffix` swaps which operand is near. For "ab" followed by a Star, the
    // near side is exactly "ab" and the far side has no prefix, so the prefix is "ab".
    const LiteralSet* prefixOf(const SyntaxNode* node, const LiteralSet* exact, bool suffix) {
        if (exact != nullptr) return exact;
        auto side = [&](const SyntaxNode* child) { return suffix ? memo_.at(child).suffix : memo_.at(child).prefix; };
        switch (node->kind) {
            case SyntaxKind::Concat: {
                const SyntaxNode* near = suffix ? node->right : node->left;
                const SyntaxNode* far = suffix ? node->left : node->right;
                const LiteralSet* whole = memo_.at(near).exact;
                // With the near operand not known exactly, what follows its prefix is unknown, so
                // the far operand cannot be joined on.
                if (whole == nullptr) return side(near);
                const LiteralSet* rest = side(far);
                if (rest == nullptr) return whole;
                // The strings stay in text order: for a suffix the far operand is the left one.
                return suffix ? crossKept(rest, whole) : crossKept(whole, rest);
            }
            case SyntaxKind::Alternate: return unite(side(node->left), side(node->right));
            case SyntaxKind::Plus:
            case SyntaxKind::Capture: return side(node->left);
            // A Star, or an Optional without an exact set, may match nothing and so promises no
            // first or last string.
            default: return nullptr;
        }
    }

public:
    // The node's sets, computed bottom up for every node below it not yet known.
    const NodeSets& setsOf(const SyntaxNode* root) {
        if (auto it = memo_.find(root); it != memo_.end()) return it->second;
        std::vector<std::pair<const SyntaxNode*, bool>> stack{{root, false}};
        while (!stack.empty()) {
            auto [node, expanded] = stack.back();
            stack.pop_back();
            if (memo_.contains(node)) continue;
            step();
            if (!expanded) {
                // Goes back under its children, so it is popped again once their sets are in
                // memo_. The explicit stack keeps deep trees off the call stack.
                stack.emplace_back(node, true);
                const bool pair = node->kind == SyntaxKind::Concat || node->kind == SyntaxKind::Alternate;
                // Relies on the enum order: the kinds from Star to Capture must be those with one
                // operand, in `left`.
                const bool single = node->kind >= SyntaxKind::Star && node->kind <= SyntaxKind::Capture;
                if (pair) stack.emplace_back(node->right, false);
                if (pair || single) stack.emplace_back(node->left, false);
                continue;
            }
            NodeSets sets;
            sets.exact = exactOf(node);
            sets.prefix = prefixOf(node, sets.exact, false);
            sets.suffix = prefixOf(node, sets.exact, true);
            // An unordered_map keeps references to its elements valid as it grows, so the one
            // planConcat holds survives later insertions.
            memo_.emplace(node, sets);
        }
        return memo_.at(root);
    }

private:
    void addClause(std::vector<CoverClause>& out, CoverClause clause) {
        if (std::ranges::find(out, clause) == out.end()) out.push_back(std::move(clause));
    }

    // Uses (A1 and A2) or B = (A1 or B) and (A2 or B): with {foo} and {bar} on the left and {baz}
    // on the right, the clauses are {foo, baz} and {bar, baz}.
    void planAlternate(const SyntaxNode* node, std::vector<CoverClause>& out, int depth) {
        std::vector<CoverClause> first;
        std::vector<CoverClause> second;
        plan(node->left, first, depth + 1);
        // A branch without clauses can match text holding none of the other branch's strings, so
        // the alternation demands nothing. An empty `second` ends the same way through the loops.
        if (first.empty()) return;
        plan(node->right, second, depth + 1);
        for (const CoverClause& a : first) {
            for (const CoverClause& b : second) {
                if (out.size() >= s_.clauseLimit) return;
                if (a.size() + b.size() > s_.setLimit) continue;
                CoverClause clause(a);
                clause.insert(clause.end(), b.begin(), b.end());
                addClause(out, std::move(clause));
            }
        }
    }

    static std::vector<const SyntaxNode*> flattenConcat(const SyntaxNode* node) {
        std::vector<const SyntaxNode*> operands;
        std::vector<const SyntaxNode*> stack{node};
        while (!stack.empty()) {
            const SyntaxNode* top = stack.back();
            stack.pop_back();
            if (top->kind == SyntaxKind::Concat) {
                // Right goes first so that left is popped first, which gives the operands in text
                // order.
                stack.push_back(top->right);
                stack.push_back(top->left);
            } else {
                operands.push_back(top);
            }
        }
        return operands;
    }

    // For abc(de)+fg with minLiteral 3 and sufficient limits, the run a, b, c takes the prefix
    // "de" and is flushed as "abcde". It restarts with the suffix "de", takes f and g, and gives
    // "defg". What lies between the two copies of "de" is unknown, so no run crosses it.
    void planConcat(const SyntaxNode* node, std::vector<CoverClause>& out, int depth) {
        std::vector<const LiteralSet*> run;
        for (const SyntaxNode* operand : flattenConcat(node)) {
            step();
            const NodeSets& sets = setsOf(operand);
            if (sets.exact != nullptr) {
                if (!isEmptyStringSet(*sets.exact)) run.push_back(sets.exact);
                continue;
            }
            if (sets.prefix != nullptr) run.push_back(sets.prefix);
            flush(run, out);
            run.clear();
            if (sets.suffix != nullptr) run.push_back(sets.suffix);
            plan(operand, out, depth + 1);
        }
        flush(run, out);
    }

    // When the whole run makes no clause, tries the shortest window from each start. With
    // minLiteral 3 and setLimit 16, the run a, b, c, digit, digit would need 100 strings; its
    // windows give "abc" and the ten strings "bc0" to "bc9", while c, digit, digit is again too
    // large.
    void flush(std::span<const LiteralSet* const> run, std::vector<CoverClause>& out) {
        if (run.empty() || toClause(run, out)) return;
        for (size_t start = 0; start < run.size() && out.size() < s_.clauseLimit; ++start) {
            step();
            size_t end = start;
            uint64_t length = 0;
            while (end < run.size() && length < s_.minLiteral) length += shortest(*run[end++]);
            // Later starts have even fewer bytes left.
            if (length < s_.minLiteral) return;
            toClause(run.subspan(start, end - start), out);
        }
    }

    // The run's product as one clause; true when it was added or was there.
    bool toClause(std::span<const LiteralSet* const> run, std::vector<CoverClause>& out) {
        if (run.empty() || out.size() >= s_.clauseLimit) return false;
        LiteralSet product{std::string_view{}};
        for (const LiteralSet* set : run) {
            step();
            // Every string is at the cap: later sets would only be cut off.
            if (shortest(product) >= kCoverPieceCap) break;
            std::optional<LiteralSet> next = cross(product, *set, true);
            if (!next) return false;
            product = std::move(*next);
        }
        // One short alternative spoils the clause: literalCandidates refuses literals under 3
        // bytes, and leaving that string out would lose matches.
        if (shortest(product) < s_.minLiteral) return false;
        addClause(out, std::move(product));
        return true;
    }

    const CoverSettings& s_;
    CoverPlan& plan_;
    std::deque<LiteralSet> sets_;
    std::unordered_map<const SyntaxNode*, NodeSets> memo_;
    const LiteralSet emptyString_{std::string_view{}};
    uint64_t steps_ = 0;
    uint64_t bytes_ = 0;
};

}  // namespace

Result<CoverPlan> planTrigramCover(const SyntaxNode* root, const CoverSettings& settings) {
    try {
        CoverPlan plan;
        // An empty plan is a success that narrows nothing.
        if (settings.enabled == 0 || root == nullptr) return plan;
        try {
            CoverPlanner planner(settings, plan);
            planner.plan(root, plan.clauses, 0);
        } catch (const GiveUp&) {
            // Giving up is no error either: the caller gets a plan without clauses, whereas
            // running out of memory is reported as a failure.
            plan.clauses.clear();
        }
        return plan;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask::store
