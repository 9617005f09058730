// Search scratches: their shape by matcher kind, the parts each half holds,
// and creation and searching under an allocator that fails every k-th
// allocation: a failure is reported or searched around, and nothing leaks.
#include "search/search_scratch.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "pattern/matcher_builder.h"
#include "search/exact_buffer.h"
#include "search/find_driver.h"
#include "support/faulty_memory.h"
#include "support/nfa_sketch.h"

namespace prask {
namespace {

using test::sketchNfa;

// Fails every k-th allocation (k counted from 1) and keeps the balance.
class EveryKthFails final : public std::pmr::memory_resource {
public:
    explicit EveryKthFails(uint64_t k) : k_(k) {}
    int64_t live_bytes = 0;
    uint64_t failures = 0;

private:
    void* do_allocate(size_t bytes, size_t alignment) override {
        if (++calls_ % k_ == 0) {
            ++failures;
            throw std::bad_alloc();
        }
        live_bytes += static_cast<int64_t>(bytes);
        return ::operator new(bytes, std::align_val_t(alignment));
    }
    void do_deallocate(void* memory, size_t bytes, size_t alignment) override {
        live_bytes -= static_cast<int64_t>(bytes);
        ::operator delete(memory, bytes, std::align_val_t(alignment));
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    uint64_t k_;
    uint64_t calls_ = 0;
};

TEST(SearchScratch, ShapeFollowsTheMatcher) {
    Result<CompiledMatcher> literal = buildMatcher({.pattern = "abc", .fixed_strings = true});
    ASSERT_TRUE(literal.has_value());
    Result<SearchScratch> empty = createScratch(std::pmr::get_default_resource(), *literal);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->tag(), 0);

    Result<CompiledMatcher> pcre2 = buildMatcher({.pattern = "a+b", .use_pcre2 = true});
    ASSERT_TRUE(pcre2.has_value());
    Result<SearchScratch> one = createScratch(std::pmr::get_default_resource(), *pcre2);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->tag(), 1);
    EXPECT_TRUE(std::holds_alternative<Pcre2Scratch>(*one->first));

    Result<CompiledMatcher> word = buildMatcher({.pattern = "a+b", .whole_word = true, .use_pcre2 = true});
    ASSERT_TRUE(word.has_value());
    Result<SearchScratch> two = createScratch(std::pmr::get_default_resource(), *word);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->tag(), 2);
    const auto& first = std::get<Pcre2Scratch>(*two->first);
    const auto& second = std::get<Pcre2Scratch>(*two->second);
    EXPECT_NE(first.match_data.get(), second.match_data.get());
    EXPECT_NE(first.match_context.get(), second.match_context.get());

    Result<CompiledMatcher> own = buildMatcher({.pattern = "a(b|c)+d", .whole_word = true});
    ASSERT_TRUE(own.has_value());
    ASSERT_TRUE(own->is_regex && !own->is_pcre2);
    Result<SearchScratch> engine = createScratch(std::pmr::get_default_resource(), *own);
    ASSERT_TRUE(engine.has_value());
    EXPECT_EQ(engine->tag(), 2);
    const auto& span_half = std::get<EngineScratch>(*engine->second);
    EXPECT_EQ(span_half.nfa.starts.size(), own->engine->nfa.states.size());
    EXPECT_EQ(span_half.bounds.has_value(), own->engine->bounds_dfa != nullptr);
    EXPECT_TRUE(std::get<EngineScratch>(*engine->first).nfa.starts.empty());
}

TEST(SearchScratch, EngineHalvesHoldTheirOwnParts) {
    const NfaProgram nfa = sketchNfa("a(b|c)+d");
    const LazyDfaProgram lazy = test::makeLazyDfaProgram(nfa, false, false);
    auto bounds = buildBoundsRecord(nfa.states, nfa.start, false).value();
    const EngineParts parts{.nfa_count = nfa.states.size(), .lazy_dfa = &lazy, .bounds_dfa = bounds.get()};

    Result<EngineScratch> first = createEngineScratch(std::pmr::get_default_resource(), parts);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->lazy_search.has_value());
    EXPECT_FALSE(first->bounds.has_value());
    EXPECT_TRUE(first->nfa.starts.empty());
    EXPECT_EQ(first->nfa.marks.size(), nfa.states.size());

    Result<EngineScratch> second = createSpanEngineScratch(std::pmr::get_default_resource(), parts);
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->lazy_search.has_value());
    ASSERT_TRUE(second->bounds.has_value());
    EXPECT_FALSE(second->bounds->forward_cache.has_value());
    EXPECT_EQ(second->nfa.starts.size(), nfa.states.size());

    // No states: nothing to allocate.
    test::FaultyMemory counted;
    Result<EngineScratch> none = createSpanEngineScratch(&counted, {});
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(counted.calls.load(), 0u);
}

TEST(SearchScratch, FailingAllocationsAreReportedOrSearchedAround) {
    const NfaProgram nfa = sketchNfa("(a|b)*a(a|b)(a|b)c|x+y");
    const LazyDfaProgram lazy = test::makeLazyDfaProgram(nfa, false, false);
    auto bounds = buildBoundsRecord(nfa.states, nfa.start, false).value();
    FindProgram program;
    program.nfa.nfa = nfa.states;
    program.nfa.start_nfa = nfa.start;
    program.bounds_dfa = bounds.get();
    const EngineParts parts{.nfa_count = nfa.states.size(), .lazy_dfa = &lazy, .bounds_dfa = bounds.get()};
    std::mt19937_64 rng(4109);
    const test::ExactBuffer text(test::randomText(rng, 600, "abcxy"));

    const auto allSpans = [&](EngineScratch& scratch) {
        std::vector<std::pair<uint64_t, uint64_t>> spans;
        for (uint64_t at = 0;;) {
            const auto span = findEngineMatchFrom(program, scratch, text.view(), at);
            if (!span) return spans;
            spans.emplace_back(span->start, span->end);
            at = span->end;
        }
    };
    EngineScratch clean = createSpanEngineScratch(std::pmr::get_default_resource(), parts).value();
    const auto expected = allSpans(clean);
    ASSERT_GT(expected.size(), 10u);

    for (uint64_t k = 1; k <= 40; ++k) {
        EveryKthFails memory(k);
        {
            Result<EngineScratch> first = createEngineScratch(&memory, parts);
            if (!first) {
                EXPECT_EQ(first.error(), Error::OutOfMemory);
            }
            Result<EngineScratch> half = createSpanEngineScratch(&memory, parts);
            if (half) {
                EXPECT_EQ(allSpans(*half), expected) << "k " << k;
            } else {
                EXPECT_EQ(half.error(), Error::OutOfMemory);
            }
        }
        EXPECT_EQ(memory.live_bytes, 0) << "k " << k;
    }
}

}  // namespace
}  // namespace prask
