#include "front/path_line.h"

#include <gtest/gtest.h>

#include "front/hyperlink_fixture.h"
#include "front/hyperlink_setup.h"
#include "system/run_state.h"

namespace prask {
namespace {

std::string osc(std::string_view url, std::string_view text) {
    return "\x1b]8;;" + std::string(url) + "\x1b\\" + std::string(text) + "\x1b]8;;\x1b\\";
}

TEST(PathLine, LinkedByScope) {
    test::FakeIo io;
    io.real_path = "/w";
    EXPECT_EQ(formatPathLine("src/a.c", 12), "src/a.c:12");

    const std::pair<std::string, std::string> cases[] = {
        {"path", osc("x:/w/src/a.c@12", "src/a.c") + ":12"},
        {"prefix", osc("x:/w/src/a.c@12", "src/a.c:12")},
        {"row", osc("x:/w/src/a.c@12", "src/a.c:12")},
    };
    for (const auto& [scope, expected] : cases) {
        configureHyperlinks(io, test::envOf({{"ZODE_HYPERLINK", "always,x:{path}@{line}"},
                                             {"ZODE_HYPERLINK_SCOPE", scope}}), 0);
        ASSERT_EQ(runState.link_config.enabled, 1);
        EXPECT_EQ(formatPathLine("src/a.c", 12), expected) << scope;
    }
    configureHyperlinks(io, EnvMap{}, 2);
    EXPECT_EQ(formatPathLine("a\tb", 1), "a\tb:1");
}

}  // namespace
}  // namespace prask
