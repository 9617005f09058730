// The one settings record of a walk: which lines a searching walk selects and
// how it prints them, and the walk's own filters (glob lists, file types and
// classes, depth limit, ignore flags). The owner fills it once, from the
// defaults below, before the workers start; nobody changes it while they run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corpus/ignore_set.h"

namespace prask::store {

// The walk's file filters. Empty lists and clear flags impose nothing.
struct WalkFilters {
    std::vector<std::string> type_globs;            // a file matching one is selected
    std::vector<std::string> type_not_globs;        // a file matching one is dropped (without include globs)
    std::vector<std::string> include_globs;         // compared byte for byte
    std::vector<std::string> include_globs_folded;  // compared ignoring ASCII letter case
    std::vector<std::string> exclude_globs;         // a match always drops the file
    bool any_type = false;                          // a file of any built-in type is selected
    bool known_types_excluded = false;              // a file of any built-in type is dropped (without include globs)
    uint8_t include_classes = 0;                    // low 3 bits: files of a set class are selected
    uint8_t exclude_classes = 0;                    // low 3 bits: files of a set class are dropped

    // Whether any list or flag is set, so that the file filter must be asked.
    bool active() const;
};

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
    WalkFilters filters;
    // Complete terminal escape sequences written before the coloured text.
    std::string_view path_color = "\x1b[1;35m";
    std::string_view line_color = "\x1b[32m";
    std::string_view column_color = "";  // empty: no escape bytes at all
    std::string_view match_color = "\x1b[1;4;91m";
    std::string_view separator_color = "\x1b[2m";
    std::optional<std::string_view> context_separator = "--";
    uint64_t max_depth = 0;  // 0: no limit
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
    // The ten flags of the ignore engine, in its order: hidden is show_hidden.
    bool hidden = false;
    bool no_ignore_sources = false;
    bool no_git_rules = false;
    bool no_dot_ignore_files = false;
    bool no_parent_files = false;
    bool no_repo_excludes = false;
    bool no_global_excludes = false;
    bool no_extra_files = false;
    bool git_rules_without_repo = false;
    bool fold_case_globs = false;
    bool include_zero = false;
    uint8_t encoding = 0;
    bool line_number = false;
    bool only_matching = false;
    bool invert_match = false;
    bool word = false;
    bool unicode = true;
    bool no_literal_plan = false;
};

// The ignore engine's options for a walk under these settings: the ten flags,
// no extra ignore files.
IgnoreOptions ignoreOptionsOf(const SearchSettings& settings);

}  // namespace prask::store
