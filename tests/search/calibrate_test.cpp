#include <gtest/gtest.h>

#include <string>

#include "search/substring.h"
#include "support/run_program.h"

namespace prask {
namespace {

TEST(CalibrateBytePair, ShortNeedlesAndSmallHaystacksKeepThePlan) {
    std::string haystack(5 * 1048576, 'e');
    BytePair plan{1, 0, true};
    // Two bytes: nothing to choose from; five bytes need 5 MiB, this is one byte less.
    EXPECT_EQ(calibrateBytePair(haystack, "ee", plan), plan);
    haystack.pop_back();
    BytePair five{4, 0, true};
    EXPECT_EQ(calibrateBytePair(haystack, "eeeee", five), five);
}

TEST(CalibrateBytePair, NeedleLongerThanTheSampleKeepsThePlan) {
    // Large enough a haystack to calibrate for, but the needle does not fit a
    // sample window: nothing is read past the end.
    std::string haystack(17 * 1048576, 'e');
    std::string needle(haystack.size() - 100, 'e');
    BytePair plan{7, 3, false};
    EXPECT_EQ(calibrateBytePair(haystack, needle, plan), plan);
}

TEST(CalibrateBytePair, SwitchFollowsTheEnvironmentRule) {
    // The default plan of "jqab" probes j and q, which fill the probe's haystack.
    const std::string calibrated = "plan 0 3 0\nfound 4194304\n";
    const std::string unchanged = "plan 0 1 1\nfound 4194304\n";
    struct Case {
        std::vector<std::string> env;
        const std::string& want;
    };
    const Case cases[] = {
        {{}, calibrated},
        {{"ZODE_NO_CALIBRATE=1"}, unchanged},
        {{"ZODE_NO_CALIBRATE=yes"}, unchanged},
        {{"ZODE_NO_CALIBRATE=0"}, calibrated},
        {{"ZODE_NO_CALIBRATE=No"}, calibrated},
        {{"ZODE_NO_CALIBRATE=FALSE"}, calibrated},
        {{"ZODE_NO_CALIBRATE="}, calibrated},
    };
    for (const Case& c : cases) {
        test::ProgramResult result = test::runProbe({"search", "calibrate"}, {.env = c.env});
        EXPECT_EQ(result.out, c.want) << (c.env.empty() ? "unset" : c.env[0]);
        EXPECT_EQ(result.status, 0);
    }
}

}  // namespace
}  // namespace prask
