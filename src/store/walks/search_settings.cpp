/*
 * Reduces a filled settings record to two answers: whether the file filters impose anything, and
 * which options the ignore engine gets. Both functions only read their input.
 */
#include "store/walks/search_settings.h"

namespace prask::store {

// Only the low three bits of a class mask count, so a mask of 8 alone leaves the filters inactive.
bool WalkFilters::active() const {
    return !type_globs.empty() || !type_not_globs.empty() || !include_globs.empty() ||
           !include_globs_folded.empty() || !exclude_globs.empty() || any_type || known_types_excluded ||
           (include_classes & 7) != 0 || (exclude_classes & 7) != 0;
}

// Options not assigned here keep the defaults of IgnoreOptions.
IgnoreOptions ignoreOptionsOf(const SearchSettings& settings) {
    IgnoreOptions options;
    options.show_hidden = settings.hidden;
    options.skip_all_sources = settings.no_ignore_sources;
    options.skip_git_rules = settings.no_git_rules;
    options.skip_dot_ignore_files = settings.no_dot_ignore_files;
    options.skip_parent_files = settings.no_parent_files;
    options.skip_repo_excludes = settings.no_repo_excludes;
    options.skip_global_excludes = settings.no_global_excludes;
    options.skip_extra_files = settings.no_extra_files;
    options.git_rules_without_repo = settings.git_rules_without_repo;
    options.fold_case = settings.fold_case_globs;
    return options;
}

}  // namespace prask::store
