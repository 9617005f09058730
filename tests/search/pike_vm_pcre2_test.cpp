// The NFA simulation against PCRE2 on generated patterns of the syntax both
// read alike (byte mode, ASCII words): whether a text holds a match.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pattern/pcre2_handles.h"
#include "search/pike_vm.h"
#include "support/nfa_sketch.h"

namespace prask {
namespace {

// A random pattern of literals, classes, anchors, word boundaries, groups,
// alternations and repetitions, at most `depth` groups deep.
std::string randomPattern(std::mt19937_64& rng, int depth) {
    static constexpr const char* kAtoms[] = {"a", "b", "_", " ", ".", "[ab]", "[^a]", "\\b", "\\B", "^", "$"};
    std::string pattern;
    const int items = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < items; ++k) {
        std::string item;
        if (depth > 0 && rng() % 4 == 0) {
            item = "(" + randomPattern(rng, depth - 1);
            if (rng() % 2) item += "|" + randomPattern(rng, depth - 1);
            item += ")";
        } else {
            item = kAtoms[rng() % std::size(kAtoms)];
        }
        static constexpr const char* kRepeats[] = {"", "", "", "*", "+", "?", "{1,2}", "{2}", "*?", "+?"};
        const char* repeat = kRepeats[rng() % std::size(kRepeats)];
        // PCRE2 refuses a quantifier on some assertions; keep them bare.
        if (item.size() > 1 || (item != "^" && item != "$")) item += repeat;
        pattern += item;
    }
    return pattern;
}

bool pcre2Matches(const pcre2_code* code, std::string_view text) {
    Pcre2MatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(), nullptr);
    EXPECT_TRUE(rc >= 0 || rc == PCRE2_ERROR_NOMATCH) << rc;
    return rc >= 0;
}

TEST(PikeVmPcre2, AgreesWithPcre2OnGeneratedPatterns) {
    std::mt19937_64 rng(4108);
    NfaScratch scratch;
    int compared = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::string pattern = randomPattern(rng, 2);
        const bool multi_line = round % 2;
        int error = 0;
        PCRE2_SIZE offset = 0;
        const uint32_t options = multi_line ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
        Pcre2Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                                     &offset, nullptr));
        if (!code) continue;
        const NfaProgram nfa = test::sketchNfa(pattern);
        NfaMatchProgram program;
        program.nfa = nfa.states;
        program.start_nfa = nfa.start;
        program.restart_everywhere = true;
        program.multi_line = multi_line;
        program.final_newline_ends_text = true;
        for (int k = 0; k < 8; ++k) {
            std::string text = test::randomSample(rng, "ab_ \n", 10);
            // After a final '\n' PCRE2 tries once more at the very end, where
            // '^' does not hold; a text whose last line is ended tries no
            // further line. The two differ only there.
            if (multi_line && !text.empty() && text.back() == '\n') text.pop_back();
            ++compared;
            ASSERT_EQ(matchLineNfa(program, scratch, text), pcre2Matches(code.get(), text))
                << "pattern '" << pattern << "' multi_line " << multi_line << " text '" << text << "'";
        }
    }
    EXPECT_GT(compared, 5000);
}

}  // namespace
}  // namespace prask
