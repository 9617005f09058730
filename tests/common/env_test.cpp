/*
 * Pins how text from the environment becomes a flag or an unsigned integer. Tables feed the
 * parsers directly; the readers are then run on real variables, which are process-wide state and
 * are unset again at the end.
 */
#include "common/env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace prask {
namespace {

TEST(EnvFlag, TruthinessRule) {
    struct Case {
        const char* value;
        bool on;
    };
    // The whole string decides and nothing is trimmed: "no" is off, but "No " with its trailing
    // space is on, as are "00" and "off".
    for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"no", false},
                          Case{"NO", false}, Case{"False", false}, Case{"fAlSe", false}, Case{"1", true},
                          Case{"00", true}, Case{"off", true}, Case{"disabled", true}, Case{"No ", true},
                          Case{" 0", true}, Case{"yes", true}}) {
        EXPECT_EQ(parseEnvFlag(c.value), c.on) << (c.value ? c.value : "(unset)");
    }
}

TEST(EnvFlag, ReadsTheEnvironmentOnEveryCall) {
    ::setenv("PRASK_TEST_FLAG", "", 1);
    EXPECT_FALSE(readEnvFlag("PRASK_TEST_FLAG"));
    ::setenv("PRASK_TEST_FLAG", "on", 1);
    // The same name must give the new value, so a result kept from the first read would fail here.
    EXPECT_TRUE(readEnvFlag("PRASK_TEST_FLAG"));
    ::unsetenv("PRASK_TEST_FLAG");
    EXPECT_FALSE(readEnvFlag("PRASK_TEST_FLAG"));
}

TEST(EnvInt, NumberSyntax) {
    struct Case {
        const char* value;
        std::optional<uint64_t> expected;
    };
    // Spaces and tabs around the number are accepted, a newline is not. An underscore must stand
    // between two digits, and a minus sign is accepted only before zero. 18446744073709551616 is
    // one above UINT64_MAX and must give no value rather than wrap to 0.
    for (const Case& c : {
             Case{"  1_000 ", 1000},
             Case{"\t42\t", 42},
             Case{"-0", 0},
             Case{"-000", 0},
             Case{"+7", 7},
             Case{"0", 0},
             Case{"18446744073709551615", UINT64_MAX},
             Case{"18_446_744_073_709_551_615", UINT64_MAX},
             Case{"18446744073709551616", std::nullopt},
             Case{"99999999999999999999", std::nullopt},
             Case{"1e3", std::nullopt},
             Case{"0x10", std::nullopt},
             Case{"_1", std::nullopt},
             Case{"1_", std::nullopt},
             Case{"+_1", std::nullopt},
             Case{"1__0", std::nullopt},
             Case{"-1", std::nullopt},
             Case{"", std::nullopt},
             Case{"  ", std::nullopt},
             Case{"+", std::nullopt},
             Case{"1 2", std::nullopt},
             Case{"\n1", std::nullopt},
         }) {
        EXPECT_EQ(parseEnvInt(c.value), c.expected) << '"' << c.value << '"';
    }
    ::unsetenv("PRASK_TEST_INT");
    // An unset variable gives the same empty result as malformed text.
    EXPECT_EQ(readEnvInt("PRASK_TEST_INT"), std::nullopt);
    ::setenv("PRASK_TEST_INT", " 12 ", 1);
    EXPECT_EQ(readEnvInt("PRASK_TEST_INT"), 12u);
    ::unsetenv("PRASK_TEST_INT");
}

}  // namespace
}  // namespace prask
