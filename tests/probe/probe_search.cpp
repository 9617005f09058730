// "search calibrate": runs the calibrated substring search once in a fresh
// process, so that tests can see how ZODE_NO_CALIBRATE (read once per process)
// steers it. The haystack is 4 MiB of "jq" pairs with the needle "jqab" at the
// end: the default plan probes the rare bytes j and q, which are everywhere
// here, and calibration should move to a pair that never co-occurs.
#include <cstdio>
#include <string>
#include <string_view>

#include "probe/probe.h"
#include "pattern/prefilter/byte_pair_plan.h"
#include "search/substring.h"

namespace prask::probe {

int runSearch(int argc, char** argv, char** /*envp*/) {
    if (argc != 2 || std::string_view(argv[1]) != "calibrate") {
        std::fputs("usage: prask-probe search calibrate\n", stderr);
        return 2;
    }
    std::string_view needle = "jqab";
    std::string haystack;
    haystack.reserve(4 * 1048576 + needle.size());
    while (haystack.size() < 4 * 1048576) haystack += "jq";
    haystack += needle;
    BytePair plan = calibrateBytePair(haystack, needle, defaultBytePair(needle));
    Position found = findSubstringWithPair(haystack, 0, needle, plan);
    std::printf("plan %llu %llu %d\nfound %lld\n", static_cast<unsigned long long>(plan.pos1),
                static_cast<unsigned long long>(plan.pos2), plan.first_is_rare ? 1 : 0,
                found ? static_cast<long long>(*found) : -1LL);
    return 0;
}

}  // namespace prask::probe
