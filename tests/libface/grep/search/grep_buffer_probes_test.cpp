// Buffer probes: what they prove must agree with a plain scan.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/processor_count.h"
#include "libface/grep/search/buffer_probes.h"
#include "pattern/matcher_builder.h"
#include "search/search_scratch.h"

namespace prask::grep {
namespace {

// Checks the probes that decide from raw bytes whether a buffer holds a match, before or instead
// of a line-by-line search. The literal probes are compared with fixed answers or with a plain
// find over the same bytes, which serves as the oracle. The matcher-based probes run through a
// fixture that owns the matcher, settings and scratch which each probe setup points to. A probe
// may miss a match it cannot prove, but the tests expect no hit where the selection settings make
// one inconclusive.
bool plainContains(std::string_view buffer, const std::vector<std::string_view>& literals) {
    for (std::string_view literal : literals)
        if (buffer.find(literal) != std::string_view::npos) return true;
    return false;
}

TEST(GrepBufferProbesTest, LiteralSets) {
    struct Case {
        std::string buffer;
        std::vector<std::string_view> literals;
        bool expected;
    };
    const Case cases[] = {
        {"abc", {}, false},
        {"abc", {""}, true},
        {"", {"x", ""}, true},
        {"abc", {"x", "c"}, true},  // a 1-byte literal
        {"abc", {"x", "y"}, false},
        {"hello world", {"wor", "zzz", "hel"}, true},
        {"hello world", {"worlds", "hello!"}, false},
        {std::string(200, 'a') + "needle", {"needle", "pin", "thread"}, true},
    };
    for (const Case& test : cases) EXPECT_EQ(containsAnyLiteral(test.buffer, test.literals), test.expected) << test.buffer;
}

// 20 MiB of filler with literals placed around the part and window seams.
TEST(GrepBufferProbesTest, ParallelProbeAgreesWithAPlainScan) {
    constexpr size_t kSize = 20 * 1024 * 1024;
    std::string buffer(kSize, 'a');
    std::mt19937 random(7);
    for (char& byte : buffer) byte = static_cast<char>('a' + random() % 20);
    const std::vector<std::string_view> literals{"NEEDLE", "PIN"};
    // This estimates where the parallel probe cuts the buffer, so that literals can be planted
    // across those cuts.
    const uint64_t parts = std::min<uint64_t>(kSize / kParallelProbeBytes + 1, processorCount());
    const size_t part_size = kSize / parts;
    // The places include both buffer ends and literals split by a seam. At part_size - 3, for
    // instance, "NEE" lies before the cut and "DLE" after it, so a part that looked only at its
    // own bytes would miss it.
    std::vector<size_t> places{0, kSize - 6, kSize - 3, part_size - 3, part_size - 1, kProbeWindowBytes - 2,
                               part_size + kProbeWindowBytes - 4, 7 * kProbeWindowBytes - 1};
    // The filler holds only 'a' to 't', so neither upper-case literal can turn up by chance.
    EXPECT_FALSE(probeLiteralsParallel(buffer, literals, false, std::nullopt));
    for (size_t place : places) {
        std::string copy = buffer;
        // Near the end the literal is cut to what fits, which keeps the size unchanged. At kSize -
        // 3 only "NEE" is written, so the expected answer there is false.
        copy.replace(place, 6, std::string("NEEDLE").substr(0, std::min<size_t>(6, kSize - place)));
        bool expected = plainContains(copy, literals);
        EXPECT_EQ(probeLiteralsParallel(copy, literals, false, std::nullopt), expected) << place;
        const std::vector<std::string_view> one{"NEEDLE"};
        EXPECT_EQ(probeLiteralsParallel(copy, one, false, BytePair{0, 5, false}), plainContains(copy, one)) << place;
        // Caseless: the first literal, lower case.
        const std::vector<std::string_view> lower{"needle"};
        // The oracle keeps the upper-case spelling because that is what was planted.
        EXPECT_EQ(probeLiteralsParallel(copy, lower, true, std::nullopt), plainContains(copy, one)) << place;
    }
}

struct ProbeFixture {
    CompiledMatcher matcher;
    SearchSettings settings;
    ProbeScratch scratch;
    explicit ProbeFixture(std::string_view pattern, bool fixed = false) {
        Result<CompiledMatcher> built = buildMatcher(MatcherOptions{.pattern = pattern, .fixed_strings = fixed});
        EXPECT_TRUE(built.has_value());
        // EXPECT_TRUE does not end the constructor, so a failed build must not be dereferenced
        // here.
        if (built) matcher = std::move(*built);
    }
    // The setup is built anew on each call and points to the fixture's members, so settings
    // changed after construction take effect.
    ProbeResult probe(std::string_view chunk) {
        ProbeSetup setup;
        setup.settings = &settings;
        setup.matcher = &matcher;
        return probeHasMatch(setup, scratch, chunk);
    }
};

TEST(GrepBufferProbesTest, FirstChunkProbe) {
    struct Case {
        const char* pattern;
        std::string chunk;
        // The expected count runs through the last '\n', even when a match comes earlier:
        // "a\nfoo\nbar" gives 6, leaving the unfinished "bar" out.
        uint64_t scanned;
        bool found;
        bool fixed = false;
    };
    const Case cases[] = {
        {"a.b", "x\na.b\n", 6, true, true},
        {"a.b", "x\naxb\n", 6, false, true},
        {"foo", "a foo b", 0, false},           // no complete line
        {"foo", "a\nb foo", 2, false},          // the match lies past the last '\n'
        {"foo", "a\nfoo\nbar", 6, true},
        {"foo", "\xEF\xBB\xBF" "foo\n", 7, true},  // the mark is counted as scanned
        {"b.r", "foo\nbar\n", 8, true},
    };
    for (const Case& test : cases) {
        ProbeFixture fixture(test.pattern, test.fixed);
        ProbeResult result = fixture.probe(test.chunk);
        EXPECT_EQ(result.scanned, test.scanned) << test.chunk;
        EXPECT_EQ(result.found, test.found) << test.chunk;
    }
}

// Under these settings a line holding a match does not prove that the file
// is listed: the probe proves nothing.
TEST(GrepBufferProbesTest, FirstChunkProbeStandsBackForOtherSelections) {
    const std::function<void(SearchSettings&)> settings[] = {
        [](SearchSettings& s) { s.invert_match = true; },
        [](SearchSettings& s) { s.word = true; },
        [](SearchSettings& s) { s.crlf = true; },
        [](SearchSettings& s) { s.null_data = true; },
    };
    for (const auto& set : settings) {
        // A new fixture for each setter keeps one setting from carrying over into the next round.
        ProbeFixture fixture("foo");
        set(fixture.settings);
        ProbeResult result = fixture.probe("foo\nfoo\n");
        EXPECT_FALSE(result.found);
    }
}

TEST(GrepBufferProbesTest, ExactLiteralProbe) {
    ProbeFixture fixture("foo|bar");
    const std::vector<std::string> literals{"foo", "bar"};
    ProbeSetup setup;
    setup.settings = &fixture.settings;
    setup.matcher = &fixture.matcher;
    setup.required_literals = literals;
    setup.probe_exact = true;
    EXPECT_TRUE(probeHasMatch(setup, fixture.scratch, "x\nabar\n").found);
    // The line feed and the space leave neither literal whole, so no exact hit exists.
    EXPECT_FALSE(probeHasMatch(setup, fixture.scratch, "x\nba r\n").found);
    setup.probe.needle = "qux";
    setup.probe.caseless = true;
    setup.probe.present = true;
    // This chunk matches neither foo nor bar, so the hit can come only from the needle, compared
    // without regard to case.
    EXPECT_TRUE(probeHasMatch(setup, fixture.scratch, "x\naQUx\n").found);
}

TEST(GrepBufferProbesTest, WholeBuffer) {
    ProbeFixture fixture("o+b");
    Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), fixture.matcher);
    ASSERT_TRUE(scratch.has_value());
    EXPECT_FALSE(isMatchWholeBuffer(fixture.matcher, *scratch, ""));
    // The last line has no line feed and still counts, unlike in the first-chunk probe.
    EXPECT_TRUE(isMatchWholeBuffer(fixture.matcher, *scratch, "x\nfoob"));
    // The 'o' and the 'b' stand on different lines, and a match may not span the line feed.
    EXPECT_FALSE(isMatchWholeBuffer(fixture.matcher, *scratch, "x\nfo\nb"));
}

}  // namespace
}  // namespace prask::grep
