// Muster sets: what a caller learns from the muster (the candidates, their
// exact bits, then each candidate's own matcher; or the combined screen)
// equals asking every pattern's matcher on its own, for sets of 1, 2, 17, 18
// and 70 patterns under every tier setting, with patterns left out or none;
// and the layers a set gets.
#include "search/muster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "search/match_entry.h"

namespace prask {
namespace {

// What a caller of the muster learns: pattern i occurs.
std::vector<bool> viaMuster(const Muster& muster, MusterScratch& scratch, std::string_view text,
                            std::span<const uint64_t> skipped = {}) {
    // Callers index the result by pattern number, so the call below has to size it to the whole
    // set, patterns left out included.
    std::vector<bool> occurs;
    findOccurringPatterns(muster, scratch, text, occurs, skipped);
    return occurs;
}

// Patterns of every kind: literals long and short, caseless, whole word,
// PCRE2, alternations, and patterns with no literal to probe.
std::vector<MatcherOptions> patternSet(size_t n, std::mt19937& random, std::vector<std::string>& texts) {
    static const char* const kWords[] = {"alpha", "be", "gamma", "d", "epsilon", "zeta", "et", "theta",
                                         "iota", "kappa", "la", "mu", "nu_x", "xi", "omicron", "pi"};
    std::vector<MatcherOptions> options;
    texts.clear();
    for (size_t i = 0; i < n; ++i) {
        // About a third of the words carry their index; the rest can repeat within a set, so
        // several patterns may have to report the same hit.
        const std::string word = std::string(kWords[random() % 16]) + (random() % 3 == 0 ? std::to_string(i) : "");
        MatcherOptions o;
        // Cases 0, 1, 2, 4, 5 and 6 hold the word as a literal, in some form. Case 3 keeps just
        // its first letter after a class, and the default turns its letters into a class, so "be"
        // becomes [be]{3} and matches "ebb".
        switch (random() % 8) {
            case 0: texts.push_back(word); o.fixed_strings = true; break;
            case 1: texts.push_back(word + "|q" + word); break;
            case 2: texts.push_back(word + "[0-9]+"); break;
            case 3: texts.push_back("[a-z]" + word.substr(0, 1)); break;
            case 4: texts.push_back(word); o.case_insensitive = true; break;
            case 5: texts.push_back(word); o.whole_word = true; o.fixed_strings = random() % 2 == 0; break;
            case 6: texts.push_back("(" + word + ")\\d*x"); o.use_pcre2 = true; break;
            default: texts.push_back("[" + word + "]{3}"); break;
        }
        options.push_back(o);
    }
    // A second pass, run once texts has stopped growing: push_back can move the strings, which
    // would break anything still pointing into them.
    for (size_t i = 0; i < n; ++i) options[i].pattern = texts[i];
    return options;
}

// Joins random pieces until the text has at least size bytes. The longest piece has 8, so it can
// run up to 7 over; size 0 gives an empty text. Some pieces are near misses, such as "omi" for
// omicron, or need a caseless match, such as "GAMMA".
std::string textOf(std::mt19937& random, size_t size) {
    static const char* const kPieces[] = {"alpha", "be", "GAMMA", "d", "epsilon7", " ", "et", "qtheta", "iota_",
                                          "kappa", "\n", "mu", "nu_x", "xi12x", "omi", "pi", "3", "x", ".", "la la"};
    std::string text;
    while (text.size() < size) text += kPieces[random() % 20];
    return text;
}

TEST(Muster, AgreesWithEveryMatcherAskedAlone) {
    std::mt19937 random(4112);
    // A null entry leaves the variable unset, so the set picks its own tier. The capitalised
    // "Trawl" has to give right answers too, whichever tier it leads to.
    const char* const tiers[] = {nullptr, "trawl", "dragnet", "Trawl"};
    for (const char* tier : tiers) {
        if (tier) setenv("ZODE_MUSTER_TIER", tier, 1);
        // 17 and 18 lie on either side of the switch from dragnet to trawl, and 70 patterns need a
        // second 64-bit word.
        for (size_t n : {1, 2, 17, 18, 70}) {
            for (int round = 0; round < 6; ++round) {
                std::vector<std::string> texts;
                const std::vector<MatcherOptions> options = patternSet(n, random, texts);
                Result<Muster> muster = buildMuster(options);
                ASSERT_TRUE(muster.has_value());
                Result<MusterScratch> scratch = createMusterScratch(*muster);
                ASSERT_TRUE(scratch.has_value());
                // The reference matchers get a scratch of their own, so nothing the muster leaves
                // in its scratch can affect the expected answers.
                Result<MusterScratch> alone = createMusterScratch(*muster);
                ASSERT_TRUE(alone.has_value());
                // The dragnet's windows of 32 positions, and of 16 alone.
                const bool wide = muster->tiers.wide;
                // These are minimum lengths, since textOf may run a few bytes over.
                for (size_t size : {0, 5, 17, 18, 33, 34, 40, 700, 3000}) {
                    const std::string text = textOf(random, size);
                    // Patterns left out: none, or some (all, now and then, or past the set's end).
                    const uint64_t some[] = {random() % 4 == 0 ? ~uint64_t{0} : uint64_t{random()} << 32 | random(),
                                             uint64_t{random()} << 32 | random()};
                    // wide was read before this loop because the body overwrites the field. Where
                    // it was false to begin with, both passes use the narrow windows.
                    for (const bool window_32 : {wide, false}) {
                        muster->tiers.wide = window_32;
                        // An empty span leaves no pattern out. The other one always covers 128
                        // bits, so it also sets bits beyond the last pattern, which must do no
                        // harm.
                        const std::span<const uint64_t> none, some_of(some);
                        for (const std::span<const uint64_t> skipped : {none, some_of}) {
                            const std::vector<bool> got = viaMuster(*muster, *scratch, text, skipped);
                            for (size_t i = 0; i < n; ++i) {
                                // Pattern 69 is bit 5 of word 1.
                                const bool left_out = !skipped.empty() && ((skipped[i / 64] >> (i % 64)) & 1);
                                // A pattern left out must be reported as not occurring even when
                                // the text holds it.
                                EXPECT_EQ(got[i], !left_out && containsMatch(muster->matchers[i], text,
                                                                             alone->pattern_scratches[i]))
                                    << "tier " << (tier ? tier : "-") << " wide " << window_32 << " n " << n
                                    << " pattern " << i << " skipped " << !skipped.empty() << " '" << texts[i]
                                    << "' text '" << text << "'";
                            }
                        }
                    }
                    // Leaves just the loop over sizes. The failure stays recorded, so each later
                    // round stops after its first size, which keeps the output short.
                    if (::testing::Test::HasFailure()) break;
                }
            }
        }
        // Cleared before the next tier and the next test, as buildMuster takes its tier from the
        // environment.
        unsetenv("ZODE_MUSTER_TIER");
    }
}

TEST(Muster, TierChoiceAndLayers) {
    std::vector<std::string> words;
    for (int i = 0; i < 18; ++i) words.push_back("word" + std::to_string(100 + i));
    auto optionsOf = [&](size_t n) {
        std::vector<MatcherOptions> options;
        for (size_t i = 0; i < n; ++i) options.push_back({.pattern = words[i], .fixed_strings = true});
        return options;
    };
    Result<Muster> one = buildMuster(optionsOf(1));
    ASSERT_TRUE(one.has_value());
    // A single pattern gets neither layer; its own matcher is enough.
    EXPECT_FALSE(one->has_combined || one->has_tiers);

    Result<Muster> seventeen = buildMuster(optionsOf(17));
    ASSERT_TRUE(seventeen.has_value());
    EXPECT_TRUE(seventeen->tiers.has_dragnet && !seventeen->tiers.has_trawl);
    EXPECT_EQ(seventeen->tiers.bank_count, 3u);
    EXPECT_TRUE(seventeen->has_combined && seventeen->all_plain);

    Result<Muster> eighteen = buildMuster(optionsOf(18));
    ASSERT_TRUE(eighteen.has_value());
    EXPECT_TRUE(eighteen->tiers.has_trawl && !eighteen->tiers.has_dragnet);

    // Set around these two builds alone. Two patterns are far fewer than the 18 that bring in the
    // trawl unasked, so has_trawl below shows that the variable decided.
    setenv("ZODE_MUSTER_TIER", "trawl", 1);
    Result<Muster> forced = buildMuster(optionsOf(2));
    // With "zz" this is too much for the trawl, so the build falls back to the dragnet, although
    // the trawl was asked for, and does not fail.
    const std::string longest(32767, 'y');
    Result<Muster> too_long =
        buildMuster({{.pattern = longest, .fixed_strings = true}, {.pattern = "zz", .fixed_strings = true}});
    // Unset before the assertions, since a failing ASSERT returns at once and would leave the
    // variable set for later tests.
    unsetenv("ZODE_MUSTER_TIER");
    ASSERT_TRUE(forced.has_value() && too_long.has_value());
    EXPECT_TRUE(forced->tiers.has_trawl);
    EXPECT_TRUE(too_long->tiers.has_dragnet);  // 32,769 bytes of literals with the root

    // PCRE2-mode patterns give no combined matcher; neither do mixed cases.
    Result<Muster> pcre2 = buildMuster({{.pattern = "a(b)\\1", .use_pcre2 = true}, {.pattern = "cd"}});
    Result<Muster> mixed = buildMuster({{.pattern = "ab"}, {.pattern = "cd", .case_insensitive = true}});
    ASSERT_TRUE(pcre2.has_value() && mixed.has_value());
    // One PCRE2 pattern is enough to clear both flags for the whole set.
    EXPECT_FALSE(pcre2->has_combined || pcre2->all_plain);
    EXPECT_FALSE(mixed->has_combined);
    EXPECT_TRUE(mixed->has_tiers);

    // No probe literals at all: no tiers, the combined screen decides.
    Result<Muster> bare = buildMuster({{.pattern = "[a-c][x-z]"}, {.pattern = "\\d\\d"}});
    ASSERT_TRUE(bare.has_value());
    EXPECT_FALSE(bare->has_tiers);
    EXPECT_TRUE(bare->has_combined);

    // One bad pattern makes the whole build fail, even though the other is fine.
    EXPECT_EQ(buildMuster({{.pattern = "ok"}, {.pattern = "a("}}).error(), Error::Unsupported);
}

TEST(Muster, FindsLiteralsAtEveryPlace) {
    // 70 patterns: bit 64 is bit 0 of word 1. A literal across a trawl lane
    // boundary, past the last dragnet window, and of one byte.
    for (const char* tier : {"trawl", "dragnet"}) {
        setenv("ZODE_MUSTER_TIER", tier, 1);
        std::vector<std::string> texts;
        // Each literal has seven bytes, "lit1000" to "lit1069", which the replace and the size - 7
        // below rely on.
        for (int i = 0; i < 70; ++i) texts.push_back("lit" + std::to_string(1000 + i));
        texts[69] = "#";
        std::vector<MatcherOptions> options;
        for (const std::string& t : texts) options.push_back({.pattern = t, .fixed_strings = true});
        Result<Muster> muster = buildMuster(options);
        ASSERT_TRUE(muster.has_value());
        // Two words hold 70 patterns. The vector is never cleared between calls, so each call has
        // to overwrite old bits.
        std::vector<uint64_t> bits(2);
        // At 995 the literal replaces the last five bytes and lengthens the text to 1002, so it
        // ends exactly at the end.
        for (uint64_t at : {0ul, 1ul, 2ul, 31ul, 32ul, 33ul, 499ul, 500ul, 501ul, 960ul, 961ul, 962ul, 995ul}) {
            std::string text(1000, '.');
            text.replace(at, 7, texts[64]);
            ASSERT_TRUE(musterWhichOccur(muster->tiers, text, bits.data(), 2));
            EXPECT_EQ(bits[0], 0u) << tier << " at " << at;
            EXPECT_EQ(bits[1], 1u) << tier << " at " << at;
            // The one-byte pattern goes to the first byte, or to the last when the literal
            // occupies the start.
            text[at == 0 ? 999 : 0] = '#';
            ASSERT_TRUE(musterWhichOccur(muster->tiers, text, bits.data(), 2));
            // Pattern 64 is bit 0 and pattern 69 is bit 5, so the word is 1 | 32 = 33.
            EXPECT_EQ(bits[1], 1u | (uint64_t{1} << 5)) << tier << " at " << at;
        }
        // The literal ends each text; at size 7 it is the whole text.
        for (uint64_t size : {7ul, 17ul, 18ul, 20ul, 33ul}) {
            std::string text(size - 7, '.');
            text += texts[3];
            musterWhichOccur(muster->tiers, text, bits.data(), 2);
            // Pattern 3 alone gives 1 << 3 = 8.
            EXPECT_EQ(bits[0], 8u) << tier << " size " << size;
        }
        unsetenv("ZODE_MUSTER_TIER");
    }
}

}  // namespace
}  // namespace prask
