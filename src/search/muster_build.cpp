/*
 * Turns a list of pattern options into a muster, and makes the scratch its searches need. Each
 * pattern gets its own matcher first; only then are probe literals picked from the finished
 * matchers, split by length and laid out as the nibble tables or the automaton that the scan
 * reads. The literals are views into the matchers' strings, so the matchers must stay in place for
 * as long as the tiers are used. The combined matcher and the tiers only save work: when either is
 * left out its flag stays false, and more matchers are asked instead.
 */
#include "search/muster.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "pattern/matcher_builder.h"
#include "pattern/text/pattern_rewrite.h"

namespace prask {

namespace {

// Upper bound on the automaton's states; a set above it goes to the dragnet, however many literals
// it has.
constexpr uint64_t kTrawlCapacity = 32768;
// 17 long literals still take the dragnet; 18 are the first to ask for the trawl.
constexpr size_t kDragnetMostLiterals = 17;

// An empty list means the scan cannot rule the pattern out, so it becomes a candidate for every
// text.
struct ProbeLiterals {
    std::vector<std::string_view> literals;
    bool exact = false;
};

ProbeLiterals probeLiteralsOf(const CompiledMatcher& m, const MatcherOptions& o) {
    const auto views = [](const std::vector<std::string>& strings) {
        return std::vector<std::string_view>(strings.begin(), strings.end());
    };
    // Finding a literal says nothing about word boundaries, so a whole-word pattern must still be
    // asked of its matcher.
    const bool plain = !m.whole_word && !o.use_pcre2;
    // The scan compares exact bytes, so a case-insensitive pattern can be probed only through its
    // spelled-out case variants; without any it ends up preset.
    if (m.case_insensitive) {
        if (!m.is_regex || m.is_pcre2) return {};
        return {views(m.case_variants), false};
    }
    if (!m.is_regex) {
        if (m.needle.empty()) return {};
        return {{m.needle}, plain};
    }
    const PatternEngine* engine = m.is_pcre2 ? nullptr : m.engine.get();
    if (engine && !m.whole_word && !engine->exact_literals.empty()) return {views(engine->exact_literals), plain};
    const std::string& required = engine ? engine->required_literal : m.required_literal;
    const std::vector<std::string>& alternatives = engine ? engine->literals : m.literals;
    // Three bytes fill the whole dragnet fingerprint, so such a required literal goes before the
    // alternatives, and a shorter one comes after them. With required "ab" and alternatives "abc"
    // and "abd", the two alternatives are returned.
    if (required.size() >= 3) return {{required}, false};
    if (!alternatives.empty()) return {views(alternatives), false};
    if (!required.empty()) return {{required}, false};
    return {};
}

// Patterns that agree on case and Unicode, none of them PCRE2-mode: wrapping
// a PCRE2 pattern in a group may change its meaning (group numbers, comments
// of extended mode), and a screen must never say no wrongly.
void buildCombined(Muster& muster, const std::vector<MatcherOptions>& options) {
    // Needs at least one option; buildMuster calls this with two or more. One matcher carries a
    // single case and Unicode setting, so a disagreement leaves the muster without a screen.
    const MatcherOptions& first = options[0];
    for (size_t i = 0; i < options.size(); ++i) {
        const MatcherOptions& o = options[i];
        if (o.case_insensitive != first.case_insensitive || o.unicode != first.unicode) return;
        if (muster.matchers[i].is_pcre2) return;
    }
    std::string text;
    for (size_t i = 0; i < options.size(); ++i) {
        if (i > 0) text += '|';
        // The group keeps each pattern a unit of its own: `x|y` and `z+` become `(?:x|y)|(?:z+)`.
        // Fixed strings are escaped so that their metacharacters stay literal.
        text += "(?:";
        if (options[i].fixed_strings) {
            Result<std::string> escaped = escapeRegexLiteral(options[i].pattern);
            if (!escaped) return;
            text += *escaped;
        } else {
            text += options[i].pattern;
        }
        text += ')';
    }
    muster.alternation = std::move(text);
    // whole_word is not passed on, so the screen may say yes where a whole-word pattern does not
    // match; its no still holds for every pattern.
    Result<CompiledMatcher> combined = buildMatcher(
        {.pattern = muster.alternation, .case_insensitive = first.case_insensitive, .unicode = first.unicode});
    if (!combined) {
        muster.alternation.clear();
        return;
    }
    muster.combined = std::move(*combined);
    muster.has_combined = true;
}

// ZODE_MUSTER_TIER is for tests only: it forces a tier on sets of any size.
bool trawlWanted(size_t long_count) {
    // A forced trawl still gives way to the dragnet when its literals exceed kTrawlCapacity.
    const char* tier = std::getenv("ZODE_MUSTER_TIER");
    const std::string_view choice = tier ? tier : "";
    if (choice == "trawl") return true;
    if (choice == "dragnet") return false;
    return long_count > kDragnetMostLiterals;
}

// False when the literals are too long for the table.
bool buildTrawl(MusterTiers& tiers, const std::vector<uint32_t>& long_list) {
    // One state for the root plus one per literal byte, as if no prefixes were shared: "abc" and
    // "abd" reserve 7 rows but use 5. The check comes before any write to the tiers, so the
    // dragnet can be built after a refusal.
    uint64_t capacity = 1;
    for (uint32_t k : long_list) capacity += tiers.literals[k].size();
    if (capacity > kTrawlCapacity) return false;

    uint32_t classes = 1;
    tiers.byte_class.fill(0);
    for (uint32_t k : long_list) {
        for (const char c : tiers.literals[k]) {
            uint8_t& cls = tiers.byte_class[static_cast<uint8_t>(c)];
            if (cls == 0) cls = static_cast<uint8_t>(classes++);
        }
        tiers.max_literal_len = std::max<uint64_t>(tiers.max_literal_len, tiers.literals[k].size());
    }
    tiers.class_count = classes;
    tiers.transitions.assign(capacity * classes, kNoIndex);
    tiers.first_output.assign(capacity, kNoIndex);
    tiers.output_link.assign(capacity, kNoIndex);
    tiers.has_output.assign(capacity, 0);
    tiers.next_output.assign(tiers.literals.size(), kNoIndex);
    auto next = [&](uint32_t state, uint32_t cls) -> uint32_t& { return tiers.transitions[state * classes + cls]; };

    uint32_t states = 1;
    for (uint32_t k : long_list) {
        uint32_t s = 0;
        for (const char c : tiers.literals[k]) {
            uint32_t& t = next(s, tiers.byte_class[static_cast<uint8_t>(c)]);
            if (t == kNoIndex) t = states++;
            s = t;
        }
        // Literals ending in the same state form a list with the newest at its head, so equal
        // literals of different patterns are all reported.
        tiers.next_output[k] = tiers.first_output[s];
        tiers.first_output[s] = k;
        tiers.has_output[s] = 1;
    }

    // Breadth-first order matters: a failure state is shallower than its state, so its row and
    // output link are already final when they are read.
    std::vector<uint32_t> failure(states, 0);
    std::vector<uint32_t> queue;
    queue.reserve(states);
    for (uint32_t c = 0; c < classes; ++c) {
        uint32_t& t = next(0, c);
        if (t == kNoIndex) {
            t = 0;
        } else {
            failure[t] = 0;
            queue.push_back(t);
        }
    }
    for (size_t head = 0; head < queue.size(); ++head) {
        const uint32_t s = queue[head];
        const uint32_t f = failure[s];
        // has_output[s] is also set when only a shorter suffix ends here, so the scan needs a
        // single test per byte. A linked state may therefore have an empty list of its own, and
        // the walk just moves on.
        tiers.output_link[s] = tiers.has_output[f] ? f : tiers.output_link[f];
        if (tiers.output_link[s] != kNoIndex) tiers.has_output[s] = 1;
        for (uint32_t c = 0; c < classes; ++c) {
            uint32_t& t = next(s, c);
            if (t == kNoIndex) {
                // Missing edges are filled from the failure state, so the scan never follows
                // failures itself. For "ab" and "bc", the state after "ab" fails to the one after
                // "b", so its edge on 'c' leads straight to the end of "bc".
                t = next(f, c);
            } else {
                failure[t] = next(f, c);
                queue.push_back(t);
            }
        }
    }
    tiers.state_count = states;
    tiers.has_trawl = true;
    return true;
}

void buildDragnet(MusterTiers& tiers, const std::vector<uint32_t>& long_list) {
    // A total order: the first (up to) three bytes, a shorter prefix first,
    // then the input order. Bucket order does not change results.
    tiers.dragnet_order = long_list;
    const auto key = [&](uint32_t k) { return tiers.literals[k].substr(0, 3); };
    std::sort(tiers.dragnet_order.begin(), tiers.dragnet_order.end(), [&](uint32_t a, uint32_t b) {
        const int order = key(a).compare(key(b));
        return order != 0 ? order < 0 : a < b;
    });
    const uint64_t n = long_list.size();
    // One bank per 8 literals, at most 4: 8 literals give 1 bank, 9 give 2, 25 or more give 4. The
    // list must not be empty, or n - 1 would wrap.
    tiers.bank_count = std::min<uint64_t>((n - 1) / 8, 3) + 1;
    const uint64_t buckets = 8 * tiers.bank_count;
    tiers.bucket_starts.fill(static_cast<uint32_t>(n));
    // Spreads the sorted literals evenly. With 10 literals and 16 buckets the starts run 0, 0, 1,
    // 1, 2, so some buckets are empty; they set no bits and are never hit.
    for (uint64_t k = 0; k <= buckets; ++k) tiers.bucket_starts[k] = static_cast<uint32_t>(k * n / buckets);
    for (auto& bank : tiers.nibble_tables) {
        for (auto& table : bank) table.fill(0);
    }
    for (uint64_t k = 0; k < buckets; ++k) {
        const uint8_t bit = static_cast<uint8_t>(1u << (k % 8));
        auto& tables = tiers.nibble_tables[k / 8];
        for (uint32_t at = tiers.bucket_starts[k]; at < tiers.bucket_starts[k + 1]; ++at) {
            const std::string_view literal = tiers.literals[tiers.dragnet_order[at]];
            for (size_t j = 0; j < 3; ++j) {
                if (j < literal.size()) {
                    const uint8_t b = static_cast<uint8_t>(literal[j]);
                    tables[2 * j][b & 15] |= bit;
                    tables[2 * j + 1][b >> 4] |= bit;
                } else {
                    // A two-byte literal accepts any third byte, so its bucket's bit goes into all
                    // 16 entries of both tables.
                    for (auto& entry : tables[2 * j]) entry |= bit;
                    for (auto& entry : tables[2 * j + 1]) entry |= bit;
                }
            }
        }
    }
    tiers.has_dragnet = true;
    tiers.wide = __builtin_cpu_supports("avx2");
}

// False when there is nothing to scan for.
bool buildTiers(MusterTiers& tiers, const std::vector<CompiledMatcher>& matchers,
                const std::vector<MatcherOptions>& options) {
    const uint64_t n = matchers.size();
    const uint64_t words = (n + 63) / 64;
    tiers.pattern_count = n;
    tiers.preset.assign(words, 0);
    tiers.exact.assign(words, 0);
    std::vector<uint32_t> long_list;
    for (uint64_t i = 0; i < n; ++i) {
        ProbeLiterals probe = probeLiteralsOf(matchers[i], options[i]);
        if (probe.literals.empty()) {
            // Not counted in wanted_count, since no scan could ever mark it.
            tiers.preset[i / 64] |= uint64_t{1} << (i % 64);
            continue;
        }
        ++tiers.wanted_count;
        if (probe.exact) tiers.exact[i / 64] |= uint64_t{1} << (i % 64);
        for (std::string_view literal : probe.literals) {
            const auto index = static_cast<uint32_t>(tiers.literals.size());
            tiers.literals.push_back(literal);
            tiers.literal_pattern.push_back(static_cast<uint32_t>(i));
            (literal.size() >= 2 ? long_list : tiers.short_literals).push_back(index);
        }
    }
    if (tiers.wanted_count == 0) return false;
    if (long_list.empty()) return true;
    // buildTrawl may refuse; the dragnet takes sets of any size.
    if (!trawlWanted(long_list.size()) || !buildTrawl(tiers, long_list)) buildDragnet(tiers, long_list);
    return true;
}

}  // namespace

Result<Muster> buildMuster(const std::vector<MatcherOptions>& options) {
    try {
        Muster muster;
        muster.matchers.reserve(options.size());
        for (const MatcherOptions& o : options) {
            Result<CompiledMatcher> matcher = buildMatcher(o);
            if (!matcher) return fail(matcher.error());
            muster.matchers.push_back(std::move(*matcher));
        }
        // With fewer than two patterns there is nothing to screen; the single matcher is asked
        // directly.
        if (options.size() < 2) return muster;
        muster.all_plain =
            std::none_of(options.begin(), options.end(), [](const MatcherOptions& o) { return o.whole_word || o.use_pcre2; });
        buildCombined(muster, options);
        // Runs after the last matcher is added, because the tiers keep views into them. Returning
        // the muster moves the vector's buffer without moving its elements, so the views stay
        // valid.
        try {
            muster.has_tiers = buildTiers(muster.tiers, muster.matchers, options);
        } catch (const std::bad_alloc&) {
            muster.tiers = MusterTiers{};  // the muster works without tiers
        }
        // Drops the partly filled bitsets when no pattern has a probe literal.
        if (!muster.has_tiers) muster.tiers = MusterTiers{};
        return muster;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

// Scratch i belongs to matcher i, so the result fits only the muster it was made from. Searches
// write to it, so two running at once need one each.
Result<MusterScratch> createMusterScratch(const Muster& muster) {
    try {
        MusterScratch scratch;
        scratch.pattern_scratches.reserve(muster.matchers.size());
        for (const CompiledMatcher& matcher : muster.matchers) {
            Result<SearchScratch> one = createScratch(std::pmr::new_delete_resource(), matcher);
            if (!one) return fail(one.error());
            scratch.pattern_scratches.push_back(std::move(*one));
        }
        scratch.candidates.assign((muster.matchers.size() + 63) / 64, 0);
        if (muster.has_combined) {
            Result<SearchScratch> combined = createScratch(std::pmr::new_delete_resource(), muster.combined);
            if (!combined) return fail(combined.error());
            scratch.combined_scratch = std::move(*combined);
        }
        return scratch;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask
