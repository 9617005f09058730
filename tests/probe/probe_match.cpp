// "match [--fixed] [--i] [--u] [--ww] [--pcre2] PATTERN FILE": builds the
// matcher the flags ask for (the own engine unless --pcre2, with no fallback)
// and prints the 1-based numbers of FILE's matching lines, one a line, as the
// line entry point selects them. Lines are counted as grep counts them: a
// last line without a '\n' is a line, nothing after a final '\n' is one.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory_resource>
#include <string>
#include <string_view>

#include "common/error.h"
#include "pattern/matcher_builder.h"
#include "probe/probe.h"
#include "search/match_entry.h"
#include "search/search_scratch.h"
#include "support/line_select.h"

namespace prask::probe {

namespace {

int usage() {
    std::fputs("usage: prask-probe match [--fixed] [--i] [--u] [--ww] [--pcre2] PATTERN FILE\n", stderr);
    return 2;
}

}  // namespace

int runMatch(int argc, char** argv, char** /*envp*/) {
    MatcherOptions options;
    int arg = 1;
    for (; arg < argc && std::string_view(argv[arg]).starts_with("--"); ++arg) {
        const std::string_view flag = argv[arg];
        if (flag == "--fixed") options.fixed_strings = true;
        else if (flag == "--i") options.case_insensitive = true;
        else if (flag == "--u") options.unicode = true;
        else if (flag == "--ww") options.whole_word = true;
        else if (flag == "--pcre2") options.use_pcre2 = true;
        else return usage();
    }
    if (argc - arg != 2) return usage();
    options.pattern = argv[arg];

    std::ifstream file(argv[arg + 1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
        std::fprintf(stderr, "prask-probe: cannot read %s\n", argv[arg + 1]);
        return 2;
    }
    Result<CompiledMatcher> matcher = buildMatcher(options);
    if (!matcher) {
        std::fprintf(stderr, "prask-probe: %.*s\n", static_cast<int>(errorName(matcher.error()).size()),
                     errorName(matcher.error()).data());
        return 2;
    }
    Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), *matcher);
    if (!scratch) {
        std::fprintf(stderr, "prask-probe: %.*s\n", static_cast<int>(errorName(scratch.error()).size()),
                     errorName(scratch.error()).data());
        return 2;
    }
    // The line feeds before a selected line are counted from the last one.
    const char* counted = text.data();
    unsigned long long number = 1;
    forEachMatchingLine(*matcher, *scratch, text, [&](std::string_view line) {
        number += static_cast<unsigned long long>(std::count(counted, line.data(), '\n'));
        counted = line.data();
        std::printf("%llu\n", number);
    });
    return 0;
}

}  // namespace prask::probe
