// Random patterns and lines for the regex engine's differential tests
// (seeded, so every failure reproduces). The plain flavour makes ASCII
// patterns whose meaning PCRE2 shares: no Unicode classes, no half
// boundaries, no inline flags and no repeated assertion (PCRE2 refuses some).
// The literal flavour adds words, alternations of words and class runs, so
// that literal prefilters and class-run scans get built; the Unicode flavour
// adds non-ASCII characters, Unicode classes and case-fold traps (the Kelvin
// sign, the long s) to patterns and lines, and stray bytes to lines.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace prask::test {

enum class PatternFlavour : uint8_t { Plain, Literal, Unicode };

class PatternGenerator {
public:
    explicit PatternGenerator(uint32_t seed, PatternFlavour flavour = PatternFlavour::Plain)
        : random_(seed), flavour_(flavour) {}

    std::string pattern(int depth = 0, bool repeated = false);

    // One line: no '\n'.
    std::string text();

    // True one time in four.
    bool coin() { return pick(4) == 0; }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

private:
    std::string atom();
    std::string classAtom();

    std::mt19937 random_;
    PatternFlavour flavour_;
};

}  // namespace prask::test
