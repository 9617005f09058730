// libFuzzer target for the muster: which of a set of fixed strings occur in
// a text, by the dragnet's windows of 32 positions and of 16 and by the
// trawl, each against every pattern's own matcher.
//
// Byte 0's low bits set how many patterns (1 to 24) are cut from the bytes
// after it, each up to the next NUL byte; the rest is the text. Byte 0's
// high bit asks for whole words.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/match_entry.h"
#include "search/muster.h"
#include "fuzz_check.h"

using namespace prask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t count = 1 + (data[0] & 0x7f) % 24;
    std::vector<std::string> texts;
    while (texts.size() < count) {
        const size_t end = rest.find('\0');
        if (end == std::string_view::npos) return 0;
        if (end == 0) return 0;  // an empty pattern occurs everywhere; nothing to learn
        texts.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    const std::string_view text = rest;
    std::vector<MatcherOptions> options;
    for (const std::string& pattern : texts) {
        options.push_back({.pattern = pattern, .fixed_strings = true, .whole_word = (data[0] & 0x80) != 0});
    }
    for (const char* tier : {"dragnet", "trawl"}) {
        setenv("ZODE_MUSTER_TIER", tier, 1);
        Result<Muster> muster = buildMuster(options);
        unsetenv("ZODE_MUSTER_TIER");
        if (!muster) return 0;
        Result<MusterScratch> scratch = createMusterScratch(*muster);
        Result<MusterScratch> alone = createMusterScratch(*muster);
        check(scratch.has_value() && alone.has_value());
        const bool wide = muster->tiers.wide;
        for (const bool window_32 : {wide, false}) {
            muster->tiers.wide = window_32;
            std::vector<bool> occurs;
            findOccurringPatterns(*muster, *scratch, text, occurs);
            check(occurs.size() == texts.size());
            for (size_t i = 0; i < texts.size(); ++i) {
                check(occurs[i] == containsMatch(muster->matchers[i], text, alone->pattern_scratches[i]));
            }
        }
    }
    return 0;
}
