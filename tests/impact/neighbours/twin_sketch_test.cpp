#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "impact/neighbours/twin_sketch.h"
#include "support/faulty_memory.h"

namespace prask {
namespace {

// LZ78 read plainly: the phrases seen are kept as strings; a phrase grows
// while it is known and ends at its first new byte.
PhraseSketch plainSketch(std::string_view text) {
    std::set<std::string> phrases;
    std::set<uint64_t> mixed;
    std::string phrase;
    for (char c : text) {
        phrase += c;
        if (!phrases.insert(phrase).second) continue;
        if (phrase.size() >= 3) {
            uint64_t h = 0xcbf29ce484222325ull;
            for (char x : phrase) h = (h ^ static_cast<uint8_t>(x)) * 0x100000001b3ull;
            uint64_t z = h + 0x9e3779b97f4a7c15ull;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            mixed.insert(z ^ (z >> 31));
        }
        phrase.clear();
    }
    PhraseSketch sketch;
    for (uint64_t hash : mixed) {
        if (sketch.count == PhraseSketch::kSize) break;
        sketch.hashes[sketch.count++] = hash;
    }
    return sketch;
}

// The classic bottom-k estimate: the share of common values among the k
// smallest values of the union, k the smaller sketch's size.
double classicDistance(const PhraseSketch& a, const PhraseSketch& b) {
    std::set<uint64_t> in_a(a.hashes.begin(), a.hashes.begin() + a.count);
    std::set<uint64_t> in_b(b.hashes.begin(), b.hashes.begin() + b.count);
    std::set<uint64_t> all = in_a;
    all.insert(in_b.begin(), in_b.end());
    size_t k = std::min(a.count, b.count);
    size_t common = 0;
    auto it = all.begin();
    for (size_t n = 0; n < k; ++n, ++it) common += in_a.count(*it) && in_b.count(*it);
    return 1.0 - static_cast<double>(common) / static_cast<double>(k);
}

PhraseSketch sketchOf(std::string_view text) {
    Result<PhraseSketch> sketch = sketchPhrases(text);
    EXPECT_TRUE(sketch.has_value());
    return sketch.value_or(PhraseSketch{});
}

TEST(TwinSketch, PhrasesOfThreeBytesOrMore) {
    EXPECT_EQ(sketchOf("").count, 0);
    EXPECT_EQ(sketchOf("ab").count, 0);
    // Phrases a, aa, then an open aaa: nothing yet; the 6th byte ends aaa.
    EXPECT_EQ(sketchOf("aaaaa").count, 0);
    EXPECT_EQ(sketchOf("aaaaaa").count, 1);
    PhraseSketch many = sketchOf(std::string(100000, 'x') + "the quick brown fox jumps over the lazy dog");
    EXPECT_GT(many.count, 0);
    for (uint16_t i = 1; i < many.count; ++i) EXPECT_LT(many.hashes[i - 1], many.hashes[i]);
    for (uint16_t i = many.count; i < PhraseSketch::kSize; ++i) EXPECT_EQ(many.hashes[i], 0u);
}

TEST(TwinSketch, SlotsOfTheFirstTable) {
    EXPECT_EQ(initialPhraseSlots(0), 64u);
    EXPECT_EQ(initialPhraseSlots(519), 64u);
    EXPECT_EQ(initialPhraseSlots(520), 128u);
    EXPECT_EQ(initialPhraseSlots(1024), 128u);
    EXPECT_EQ(initialPhraseSlots(1032), 256u);
    EXPECT_EQ(initialPhraseSlots(UINT64_MAX), 0u);
}

TEST(TwinSketch, MatchesThePlainParseThroughTableGrowth) {
    std::mt19937 random(5108);
    for (int round = 0; round < 40; ++round) {
        std::string text;
        size_t length = std::uniform_int_distribution<size_t>(0, 20000)(random);
        int alphabet = std::uniform_int_distribution<int>(1, 40)(random);
        for (size_t i = 0; i < length; ++i) text += static_cast<char>('!' + random() % alphabet);
        PhraseSketch fast = sketchOf(text);
        PhraseSketch plain = plainSketch(text);
        ASSERT_EQ(fast.count, plain.count) << round;
        ASSERT_EQ(fast.hashes, plain.hashes) << round;
    }
}

// Texts whose tables grow more than once, whose phrases run long, and whose
// count of sketched phrases sits at the edges of the 128 kept.
TEST(TwinSketch, MatchesThePlainParseOnLargeAndRepetitiveTexts) {
    std::mt19937 random(5109);
    std::vector<std::string> texts;
    std::string noise;
    for (int i = 0; i < 150000; ++i) noise += static_cast<char>(random() % 256);
    texts.push_back(noise);
    std::string block;
    for (int i = 0; i < 1000; ++i) block += static_cast<char>('a' + random() % 26);
    std::string repeated;
    for (int i = 0; i < 100; ++i) repeated += block;
    texts.push_back(repeated);
    texts.push_back(repeated + noise.substr(0, 5000) + repeated);
    // Short texts over two letters end only a few phrases of 3 bytes or more:
    // fewer than 128, about 128, and a few times more.
    for (size_t length : {200, 400, 600, 700, 800, 1500, 4000}) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + random() % 2);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        PhraseSketch fast = sketchOf(text);
        PhraseSketch plain = plainSketch(text);
        ASSERT_EQ(fast.count, plain.count) << text.size();
        ASSERT_EQ(fast.hashes, plain.hashes) << text.size();
    }
}

TEST(TwinSketch, Distances) {
    PhraseSketch empty;
    PhraseSketch text = sketchOf("int main(void) { return helper(1) + helper(2); }\n");
    ASSERT_GT(text.count, 0);
    EXPECT_EQ(sketchDistance(empty, empty), 0.0);
    EXPECT_EQ(sketchDistance(empty, text), std::nullopt);
    EXPECT_EQ(sketchDistance(text, empty), std::nullopt);
    EXPECT_EQ(sketchDistance(text, sketchOf("int main(void) { return helper(1) + helper(2); }\n")), 0.0);

    // Hash ranges that do not overlap: no distance, however large k is.
    PhraseSketch low, high;
    for (uint16_t i = 0; i < PhraseSketch::kSize; ++i) {
        low.hashes[i] = 1000 + i;
        high.hashes[i] = 5000 + i;
    }
    low.count = high.count = PhraseSketch::kSize;
    EXPECT_EQ(sketchDistance(low, high), std::nullopt);
    high.hashes[0] = 1000 + 127;  // one shared value, the largest of low
    EXPECT_EQ(sketchDistance(low, high), 1.0 - 1.0 / 128);
}

// A source file of helper functions with generated names and bodies.
std::string helpers(int first, int count) {
    std::string text;
    for (int n = first; n < first + count; ++n) {
        std::string id = std::to_string(n * 7919 % 100003);
        text += "static int helper_" + id + "(const struct node *node, int depth_" + id + ") {\n";
        text += "    if (node == NULL || depth_" + id + " > " + std::to_string(n % 17 + 3) + ") return " + id + ";\n";
        text += "    int total = node->value * " + std::to_string(n % 13 + 2) + " + depth_" + id + ";\n";
        text += "    for (int i = 0; i < node->count; ++i) total += helper_" + id + "(node->child[i], depth_" + id +
                " + 1);\n";
        text += "    return total ^ 0x" + std::to_string(n * 31 % 997) + ";\n}\n\n";
    }
    return text;
}

TEST(TwinSketch, FilesSharingHelpersAreTwins) {
    std::string shared = helpers(0, 30);
    std::string one = shared + helpers(100, 1);
    std::string other = shared + helpers(200, 1);
    PhraseSketch a = sketchOf(one);
    PhraseSketch b = sketchOf(other);
    ASSERT_EQ(a.hashes, plainSketch(one).hashes);
    ASSERT_EQ(b.hashes, plainSketch(other).hashes);
    std::optional<double> distance = sketchDistance(a, b);
    ASSERT_TRUE(distance.has_value());
    EXPECT_EQ(*distance, classicDistance(a, b));
    EXPECT_GT(*distance, 0.0);
    EXPECT_LE(*distance, 0.55);
    // A file of other text is no twin.
    std::string prose;
    std::mt19937 random(31);
    const char* words[] = {"river", "stone", "amber", "lantern", "quiet", "harbour", "meadow", "copper", "violet"};
    while (prose.size() < one.size()) prose += std::string(words[random() % 9]) + (random() % 7 ? " " : ".\n");
    std::optional<double> unrelated = sketchDistance(a, sketchOf(prose));
    EXPECT_TRUE(!unrelated || *unrelated > 0.55);
}

// The seed keeps the text of each phrase in its sketch.
TEST(TwinSketch, SeedKeepsThePhrasesOfItsSketch) {
    const std::string text = helpers(0, 40);
    Result<SeedSketch> seed = sketchSeed(text);
    ASSERT_TRUE(seed.has_value());
    EXPECT_EQ(seed->sketch.hashes, sketchOf(text).hashes);
    ASSERT_EQ(seed->phrases.size(), seed->sketch.count);
    for (uint16_t i = 0; i < seed->sketch.count; ++i) {
        const std::string& phrase = seed->phrases[i];
        ASSERT_GE(phrase.size(), 3u);
        EXPECT_NE(text.find(phrase), std::string::npos);
        uint64_t h = 0xcbf29ce484222325ull;
        for (char c : phrase) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
        uint64_t z = h + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        EXPECT_EQ(z ^ (z >> 31), seed->sketch.hashes[i]) << phrase;
    }
}

// Where a seed phrase last ends in a text is exact: found from the end at
// the phrase's anchor, whatever other phrases share its anchor's cell, and 0
// where the text lacks it. Texts of both seeds go through one scanner in
// turn; a text far longer than the seed is not read, and every phrase may
// then end anywhere in it.
TEST(TwinSketch, LatestEndIsTheLastOccurrence) {
    std::mt19937 random(4471);
    PhraseEnds ends;
    size_t asked = 0, absent = 0;
    for (int round = 0; round < 60; ++round) {
        Result<SeedSketch> seed = sketchSeed(helpers(round % 2 * 300, 30));
        ASSERT_TRUE(seed.has_value());
        // Two texts a seed: what the first finds must not hide a phrase from the second.
        for (int turn = 0; turn < 2; ++turn) {
            std::string text = helpers(static_cast<int>(random() % 40), 1 + static_cast<int>(random() % 30));
            // Phrases cut short or run on at the text's ends.
            if (round % 3 == 1) text = text.substr(random() % 9, text.size() - random() % 9 - 9);
            ends.mark(*seed, text);
            for (size_t i = 0; i < seed->phrases.size(); ++i) {
                const std::string& phrase = seed->phrases[i];
                const size_t last = text.rfind(phrase);
                const size_t truth = last == std::string::npos ? 0 : last + phrase.size();
                ASSERT_EQ(ends.latestEnd(i), truth) << "round " << round << " phrase " << phrase;
                ++asked;
                absent += truth == 0;
            }
            if (turn == 1) ends.markUnread(text);
            for (size_t i = 0; turn == 1 && i < seed->phrases.size(); ++i) ASSERT_EQ(ends.latestEnd(i), text.size());
        }
    }
    EXPECT_GT(absent, asked / 10);
    EXPECT_LT(absent, asked * 9 / 10);
}

// Giving up on a text early changes no answer: over seeds and candidates
// that share anything from all to nothing, from a few bytes to twenty times
// the seed, the distance is the one of sketching both whole whenever
// that is within the limit and both sketches are large enough, else none. One scanner serves every text.
TEST(TwinSketch, DistanceWithinAgreesWithWholeSketches) {
    std::mt19937 random(5108);
    PhraseEnds ends;
    int near = 0, far = 0;
    for (int round = 0; round < 400; ++round) {
        const int seed_helpers = 1 + static_cast<int>(random() % 60);
        const std::string seed_text = helpers(0, seed_helpers);
        Result<SeedSketch> seed = sketchSeed(seed_text);
        ASSERT_TRUE(seed.has_value());
        // A share of the seed's helpers, then helpers of its own, in either order.
        const int shared = static_cast<int>(random() % (seed_helpers + 1));
        const int own = static_cast<int>(random() % (4 * seed_helpers + 2));
        const std::string mine = helpers(1000 + round * 500, own);
        const std::string ours = helpers(0, shared);
        std::string candidate = random() % 2 ? ours + mine : mine + ours;
        if (round % 10 == 0) candidate = candidate.substr(0, random() % 40);
        // Texts of fewer than 128 phrases: their own count bounds the distance.
        if (round % 4 == 1) candidate = candidate.substr(0, 200 + random() % 1200);
        // Texts far longer than the seed, which go unmarked.
        if (round % 8 == 3) candidate += helpers(5000 + round * 100, 20 * seed_helpers);
        // The seed's own text with bytes changed here and there: distances
        // spread around the limits, where a search looks at every run.
        if (round % 8 == 5) {
            candidate = seed_text;
            const size_t every = 2 + random() % 40;
            for (size_t at = random() % every; at < candidate.size(); at += 1 + random() % every) {
                candidate[at] = static_cast<char>('a' + random() % 26);
            }
        }
        const PhraseSketch candidate_sketch = sketchOf(candidate);
        const std::optional<double> whole = sketchDistance(seed->sketch, candidate_sketch);
        // Sketches too small to share text of some length are no twins.
        const bool sized =
            seed->sketch.count >= kLeastTwinHashes && candidate_sketch.count >= kLeastTwinHashes;
        // A limit at the distance itself leaves no slack to any bound.
        for (double limit : {0.0, 0.3, 0.55, 0.9, 1.0, whole.value_or(0.5)}) {
            const std::optional<double> expected = sized && whole && *whole <= limit ? whole : std::nullopt;
            Result<std::optional<double>> distance = distanceWithin(*seed, candidate, limit, ends);
            ASSERT_TRUE(distance.has_value());
            ASSERT_EQ(*distance, expected) << "round " << round << " limit " << limit;
            (expected ? near : far) += limit == 0.55;
        }
    }
    EXPECT_GT(near, 10);
    EXPECT_GT(far, 10);
}

// The block phase counts the values shared by blocks of 8 and keeps 16 values
// of slack before k, so the values it counted ahead are walked before the
// count reaches k: the result is exactly the classic estimate.
TEST(TwinSketch, BlockComparisonAgreesWithTheClassicEstimate) {
    std::mt19937_64 random(5108);
    for (int round = 0; round < 3000; ++round) {
        // Two samples of one universe: small universes share many values.
        uint64_t universe = std::uniform_int_distribution<uint64_t>(8, 600)(random);
        auto draw = [&] {
            std::set<uint64_t> values;
            size_t size = std::uniform_int_distribution<size_t>(1, PhraseSketch::kSize)(random);
            while (values.size() < std::min<uint64_t>(size, universe)) values.insert(random() % universe + 1);
            PhraseSketch sketch;
            for (uint64_t v : values) sketch.hashes[sketch.count++] = v * 1000003;
            return sketch;
        };
        PhraseSketch a = draw();
        PhraseSketch b = draw();
        std::optional<double> distance = sketchDistance(a, b);
        if (a.hashes[a.count - 1] < b.hashes[0] || b.hashes[b.count - 1] < a.hashes[0]) {
            ASSERT_EQ(distance, std::nullopt);
            continue;
        }
        ASSERT_TRUE(distance.has_value());
        ASSERT_EQ(*distance, classicDistance(a, b)) << "round " << round;
    }
}

// A text whose larger first table cannot be had is sketched from the
// smallest one; one whose smallest table cannot be had fails.
TEST(TwinSketch, SmallestFirstTableWhenALargerOneIsRefused) {
    std::mt19937 random(19);
    // A block repeated: long phrases, so the smallest table never grows.
    std::string block;
    for (int i = 0; i < 200; ++i) block += static_cast<char>('a' + random() % 26);
    std::string text;
    while (text.size() < 128 * 1024) text += block;
    const size_t least_bytes = initialPhraseSlots(text.size()) * sizeof(uint64_t);
    test::FaultyMemory roomy, tight, none;
    tight.fail_from_size = least_bytes + 1;
    none.fail_from_size = least_bytes;
    Result<PhraseSketch> expected = sketchPhrases(text, &roomy);
    Result<PhraseSketch> sketched = sketchPhrases(text, &tight);
    ASSERT_TRUE(expected.has_value() && sketched.has_value());
    EXPECT_EQ(sketched->hashes, expected->hashes);
    EXPECT_EQ(sketchPhrases(text, &none).error(), Error::OutOfMemory);
}

}  // namespace
}  // namespace prask
