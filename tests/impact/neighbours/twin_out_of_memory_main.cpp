// The twin search where the heap refuses one allocation, each in turn: the
// seed's sketch fails as OutOfMemory or comes out whole, and a candidate's
// distance is the one found with memory to spare or an OutOfMemory; nothing
// throws, and a scanner that lost an allocation answers the next text rightly.
#include <cstdio>
#include <optional>
#include <string>

#include "impact/neighbours/twin_sketch.h"
#include "support/failing_new.h"

namespace {

std::string helpers(int first, int count) {
    std::string text;
    for (int n = first; n < first + count; ++n) {
        const std::string id = std::to_string(n * 7919 % 100003);
        text += "static int helper_" + id + "(const struct node *node) {\n";
        text += "    return node->value * " + std::to_string(n % 13 + 2) + " + depth_" + id + ";\n}\n\n";
    }
    return text;
}

}  // namespace

int main() {
    using namespace prask;
    const std::string seed_text = helpers(0, 40);
    const std::string candidate = helpers(0, 30) + helpers(500, 10);
    PhraseEnds spare;
    const Result<SeedSketch> seed = sketchSeed(seed_text);
    if (!seed) return std::fprintf(stderr, "no seed with memory to spare\n"), 1;
    const Result<std::optional<double>> expected = distanceWithin(*seed, candidate, 0.55, spare);
    if (!expected || !*expected) return std::fprintf(stderr, "the candidate is no twin\n"), 1;

    for (int64_t left = 0;; ++left) {
        test::injected = false;
        test::allocationsLeft = left;
        const Result<SeedSketch> refused = sketchSeed(seed_text);
        test::allocationsLeft = -1;
        if (!test::injected) break;
        if (refused ? refused->sketch.hashes != seed->sketch.hashes : refused.error() != Error::OutOfMemory) {
            return std::fprintf(stderr, "seed sketch wrong with allocation %lld refused\n", (long long)left), 1;
        }
    }
    for (int64_t left = 0;; ++left) {
        PhraseEnds ends;
        test::injected = false;
        test::allocationsLeft = left;
        const Result<std::optional<double>> near = distanceWithin(*seed, candidate, 0.55, ends);
        test::allocationsLeft = -1;
        const bool refused = test::injected;
        if (near ? *near != *expected : near.error() != Error::OutOfMemory) {
            return std::fprintf(stderr, "distance wrong with allocation %lld refused\n", (long long)left), 1;
        }
        const Result<std::optional<double>> again = distanceWithin(*seed, candidate, 0.55, ends);
        if (!again || *again != *expected) {
            return std::fprintf(stderr, "distance wrong after allocation %lld was refused\n", (long long)left), 1;
        }
        if (!refused) break;
    }
    return 0;
}
