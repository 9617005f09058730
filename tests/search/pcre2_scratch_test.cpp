/*
 * Checks that createPcre2Scratch carries a matcher's limits and JIT state into the objects
 * pcre2_match runs with. Tests edit the matcher first and then create a new scratch, which picks
 * up the values of that moment.
 */
#include "search/pcre2_scratch.h"

#include <gtest/gtest.h>

#include <string>

#include "pattern/matcher_builder.h"

namespace prask {
namespace {

// Returns PCRE2's own code: negative for no match or an error, otherwise one more than the highest
// group set, so 2 means that group 1 took part.
int matchWith(const CompiledMatcher& matcher, Pcre2Scratch& scratch, std::string_view subject) {
    return pcre2_match(matcher.pcre2_code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                       scratch.match_data.get(), scratch.match_context.get());
}

TEST(Pcre2Scratch, CarriesTheMatchersLimits) {
    // Catastrophic backtracking: about a million steps on 20 a's. The 'b' at
    // the end keeps PCRE2 from ruling the subject out before it starts.
    Result<CompiledMatcher> matcher = buildMatcher({.pattern = "(a+)+b", .use_pcre2 = true});
    ASSERT_TRUE(matcher.has_value());
    std::string subject = std::string(20, 'a') + "cb";

    Result<Pcre2Scratch> defaults = createPcre2Scratch(*matcher);
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(defaults->jit_stack != nullptr, matcher->jit_ready);
    EXPECT_EQ(matchWith(*matcher, *defaults, subject), PCRE2_ERROR_NOMATCH);
    EXPECT_EQ(matchWith(*matcher, *defaults, "aab"), 2);

    matcher->match_limit = 1000;
    Result<Pcre2Scratch> limited = createPcre2Scratch(*matcher);
    ASSERT_TRUE(limited.has_value());
    EXPECT_EQ(limited->limits.match_limit, 1000u);
    EXPECT_EQ(matchWith(*matcher, *limited, subject), PCRE2_ERROR_MATCHLIMIT);

    // A limit beyond 32 bits is clamped, not wrapped to a small number.
    matcher->match_limit = (uint64_t{1} << 32) + 5;
    // Wrapped to 32 bits the limit would be 5, and this subject would end in
    // PCRE2_ERROR_MATCHLIMIT.
    Result<Pcre2Scratch> huge = createPcre2Scratch(*matcher);
    EXPECT_EQ(matchWith(*matcher, *huge, subject), PCRE2_ERROR_NOMATCH);
}

TEST(Pcre2Scratch, InterpretedCodeGetsNoJitStack) {
    Result<CompiledMatcher> matcher = buildMatcher({.pattern = "x(y)z", .use_pcre2 = true});
    ASSERT_TRUE(matcher.has_value());
    // Cleared by hand so that the interpreted path is tested even where JIT works.
    matcher->jit_ready = false;
    Result<Pcre2Scratch> scratch = createPcre2Scratch(*matcher);
    ASSERT_TRUE(scratch.has_value());
    EXPECT_EQ(scratch->jit_stack, nullptr);
    EXPECT_EQ(matchWith(*matcher, *scratch, "wxyz"), 2);
}

TEST(Pcre2Scratch, HeapLimitInKiB) {
    EXPECT_EQ(pcre2HeapLimitKiB(0), 0u);
    EXPECT_EQ(pcre2HeapLimitKiB(1023), 0u);
    EXPECT_EQ(pcre2HeapLimitKiB(1 << 20), 1024u);
    // One byte short of 4294967295 KiB, so it rounds down to 4294967294; the next value reaches
    // the 32-bit maximum.
    EXPECT_EQ(pcre2HeapLimitKiB(4398046510079ull), 4294967294u);
    EXPECT_EQ(pcre2HeapLimitKiB(4398046510080ull), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace prask
