// libFuzzer target for the muster: which of a set of fixed strings occur in
// a text, by the dragnet's windows of 32 positions and of 16 and by the
// trawl, each against every pattern's own matcher; and again with some
// patterns left out, which must then be reported absent.
//
// Byte 0's low bits set how many patterns (1 to 24) are cut from the bytes
// after it, each up to the next NUL byte; the rest is the text. Byte 0's
// high bit asks for whole words. The text's last byte, repeated, is the set
// of patterns left out.
#include <cstdint>
#include <span>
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
        const uint64_t last = text.empty() ? 0 : static_cast<uint8_t>(text.back());
        const uint64_t left_out[] = {last * 0x0101010101010101};
        const std::span<const uint64_t> none, some(left_out);
        for (const bool window_32 : {wide, false}) {
            muster->tiers.wide = window_32;
            for (const std::span<const uint64_t> skipped : {none, some}) {
                std::vector<bool> occurs;
                findOccurringPatterns(*muster, *scratch, text, occurs, skipped);
                check(occurs.size() == texts.size());
                for (size_t i = 0; i < texts.size(); ++i) {
                    const bool skips = !skipped.empty() && ((skipped[0] >> i) & 1);
                    const bool alone_finds = containsMatch(muster->matchers[i], text, alone->pattern_scratches[i]);
                    check(occurs[i] == (!skips && alone_finds));
                }
            }
        }
    }
    return 0;
}
