// prask-probe grep over pipes and devices under a memory limit: a count that
// fits is GNU grep's, and input that does not fit ends the run with the
// out-of-memory lines and status 2, never status 0 with nothing printed.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"

namespace prask::test {
namespace {

constexpr std::string_view kOutOfMemory =
    "oom: allocation failed\n"
    "zode: note: scope the query (fewer or smaller ROOTs) or raise the process memory limit\n";

// What bounds the probe's memory: the address space where it can be limited;
// under AddressSanitizer, whose shadow takes terabytes of it, the size of
// one allocation instead (a refused one returns null as a full heap does).
// Its note on the refusal ("==PID==WARNING: ...") is left out of stderr.
std::string limited() {
#if defined(__SANITIZE_ADDRESS__)
    return "ASAN_OPTIONS=\"$ASAN_OPTIONS:max_allocation_size_mb=64:allocator_may_return_null=1\" $PROBE";
#else
    return "prlimit --as=536870912 $PROBE";
#endif
}

std::string withoutSanitizerNotes(const std::string& err) {
    std::string kept;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        end = end == std::string::npos ? err.size() : end + 1;
        if (err.compare(start, 2, "==") != 0) kept.append(err, start, end - start);
        start = end;
    }
    return kept;
}

TEST(GrepMemoryBound, InputsPastTheLimitEndWithTheOutOfMemoryLines) {
    struct Case {
        std::string input;  // a shell pipeline feeding the probe, or empty
        std::string args;
    };
    const Case cases[] = {
        {"yes |", "grep -c y /dev/stdin"},
        {"", "grep -a -c y /dev/zero"},
        {"yes | tr -d '\\n' |", "grep -c y /dev/stdin"},
    };
    for (const Case& c : cases) {
        const ProgramResult result = runShell(c.input + " " + limited() + " " + c.args);
        EXPECT_EQ(result.status, 2) << c.input << c.args;
        EXPECT_EQ(result.out, "") << c.input << c.args;
        EXPECT_EQ(withoutSanitizerNotes(result.err), kOutOfMemory) << c.input << c.args;
    }
}

// A pipe past the read buffer and one past the limit's reach: GNU grep's
// count, or (only where the limit is met) the out-of-memory end.
TEST(GrepMemoryBound, PipesCountAsGrepCountsThem) {
    for (const char* size : {"9M", "300M"}) {
        const std::string input = std::string("yes | head -c ") + size + " |";
        const ProgramResult grep = runShell(input + " grep -c y");
        const ProgramResult ours = runShell(input + " " + limited() + " grep -h -c y /dev/stdin");
        ASSERT_EQ(grep.status, 0);
        if (ours.status == 2 && std::string_view(size) != "9M") {
            EXPECT_EQ(ours.out, "");
            EXPECT_EQ(withoutSanitizerNotes(ours.err), kOutOfMemory);
        } else {
            EXPECT_EQ(ours.status, 0) << size << ": " << ours.err;
            EXPECT_EQ(ours.out, grep.out) << size;
        }
    }
}

}  // namespace
}  // namespace prask::test
