// The one settings record of the search mode: which lines a search selects
// and how they print. The owner fills it once, from the defaults below,
// before the workers start; nobody changes it while they run. What the walk
// itself reads (filters, depth, ignore options) is the walker's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace prask::grep {

// Output modes of a searching walk. Two print lines: PassthruLines every line
// of a file (the chosen mode under passthru), LinesWithHeadings the selected
// ones, under one heading per file when `heading` is set.
enum class OutputMode : uint8_t {
    PassthruLines = 0,
    FilesWithMatch = 1,
    FilesWithoutMatch = 2,
    CountLines = 3,
    CountMatches = 4,
    JsonLines = 5,
    LinesWithHeadings = 6,
};

struct SearchSettings {
    uint64_t max_columns = 0;  // 0: no limit
    uint64_t after_context = 0;
    uint64_t max_count = 0;  // 0: no limit
    // Complete terminal escape sequences written before the coloured text.
    std::string_view path_color = "\x1b[1;35m";
    std::string_view line_color = "\x1b[32m";
    std::string_view column_color = "";  // empty: no escape bytes at all
    std::string_view match_color = "\x1b[1;4;91m";
    std::string_view separator_color = "\x1b[2m";
    std::optional<std::string_view> context_separator = "--";
    std::optional<std::string_view> replacement;
    uint64_t before_context = 0;
    std::optional<std::string_view> path_separator;  // replaces every '/' of a printed path
    std::string_view context_field_separator = "-";
    std::string_view match_field_separator = ":";
    bool multi_line = false;
    OutputMode output_mode = OutputMode::LinesWithHeadings;
    bool max_columns_preview = false;
    bool passthru = false;
    bool text = false;
    bool column = false;
    bool byte_offset = false;
    bool per_match = false;
    bool heading = false;
    bool trim = false;
    bool null = false;
    bool quiet = false;
    bool stats = false;
    bool stop_after_run = false;
    bool crlf = false;
    bool null_data = false;
    bool include_zero = false;
    uint8_t encoding = 0;
    bool line_number = false;
    bool only_matching = false;
    bool invert_match = false;
    bool word = false;
    bool unicode = true;
    bool no_literal_plan = false;
};

}  // namespace prask::grep
