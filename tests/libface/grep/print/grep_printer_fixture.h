// A grep-style printer over one buffer and one pattern, for the writers' tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "libface/grep/print/printer_state.h"
#include "pattern/matcher_builder.h"

namespace prask::grep {

// Gives a test one matcher, one buffer and the buffer's lines, tied together by a printer state.
// The state points at the matcher and the bytes inside this object, so a fixture must stay where
// it was constructed.
struct PrinterFixture {
    CompiledMatcher matcher;
    PrinterState state;
    std::string buffer;
    std::vector<std::string_view> lines;  // without their '\n'

    PrinterFixture(std::string_view pattern, std::string text, bool fixed = false) : buffer(std::move(text)) {
        Result<CompiledMatcher> built = buildMatcher(MatcherOptions{.pattern = pattern, .fixed_strings = fixed});
        EXPECT_TRUE(built.has_value()) << pattern;
        if (built) matcher = std::move(*built);
        state.matcher = &matcher;
        state.buffer_start = buffer.data();
        state.buffer_end = buffer.data() + buffer.size();
        std::string_view rest = buffer;
        while (!rest.empty()) {
            size_t end = rest.find('\n');
            lines.push_back(rest.substr(0, end));
            // The final '\n' adds no empty line: "ab\n" gives {"ab"}, while "a\n\n" gives {"a",
            // ""}.
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    }
};

}  // namespace prask::grep
