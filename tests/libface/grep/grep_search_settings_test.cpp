// The search mode's settings record: the defaults every owner starts from.
#include "libface/grep/search_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace prask::grep {
namespace {

TEST(SearchSettings, Defaults) {
    const SearchSettings settings;
    EXPECT_EQ(settings.output_mode, OutputMode::LinesWithHeadings);
    EXPECT_EQ(settings.match_field_separator, ":");
    EXPECT_EQ(settings.context_field_separator, "-");
    EXPECT_EQ(settings.context_separator, std::optional<std::string_view>("--"));
    EXPECT_EQ(settings.path_color, "\x1b[1;35m");
    EXPECT_EQ(settings.column_color, "");
    EXPECT_TRUE(settings.unicode);
}

}  // namespace
}  // namespace prask::grep
