// Random regex patterns and texts for the differential tests of the regex engine: seeded, so every run sees the
// same cases. The patterns are ASCII and mean the same to PCRE2: no Unicode classes, no half boundaries, no
// inline flags, and no repeated assertion (PCRE2 refuses some).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace prask::test {

class PatternGenerator {
public:
    explicit PatternGenerator(uint32_t seed) : random_(seed) {}

    std::string pattern(int depth = 0, bool repeated = false) {
        int choice = pick(depth >= 3 ? 4 : 9);
        if (choice == 3 && repeated) choice = 0;
        switch (choice) {
            case 0:
            case 1: return std::string(1, "abcAB1_ "[pick(8)]);
            case 2: {
                static const char* const kClasses[] = {"[abc]", "[^a]", "[a-c]", ".", "\\d", "\\w", "\\s",
                                                       "\\D", "\\W", "[[:alpha:]]", "[^[:digit:]b]", "\\."};
                return kClasses[pick(12)];
            }
            case 3: {
                static const char* const kAnchors[] = {"^", "$", "\\b", "\\B"};
                return kAnchors[pick(4)];
            }
            case 4:
            case 5: return pattern(depth + 1, repeated) + pattern(depth + 1, repeated);
            case 6:
                return (pick(2) ? "(?:" : "(") + pattern(depth + 1, repeated) + "|" + pattern(depth + 1, repeated) + ")";
            default: {
                std::string atom = pattern(depth + 1, true);
                bool quantified = std::string_view("*+?}").find(atom.back()) != std::string_view::npos;
                if (atom.size() > 1 && ((atom[0] != '[' && atom[0] != '\\') || quantified)) atom = "(?:" + atom + ")";
                static const char* const kRepeats[] = {"*", "+", "?", "{2}", "{0,2}", "{1,}", "{1,3}", "{0}"};
                return atom + kRepeats[pick(8)] + (pick(4) == 0 ? "?" : "");
            }
        }
    }

    std::string text() {
        std::string out;
        for (int n = pick(10); n > 0; --n) out += "abcAB1_ .-"[pick(10)];
        return out;
    }

    bool coin() { return pick(4) == 0; }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    std::mt19937 random_;
};

}  // namespace prask::test
