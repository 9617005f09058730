/*
 * Passes each walked file to the worker's search and flushes that worker's output when the walk
 * ends.
 */
#include "libface/grep/walk_file_search.h"

#include <optional>
#include <string_view>

#include "libface/grep/print/path_printing.h"

namespace prask::grep {

void WalkFileSearch::searchFile(const store::WalkFileAt& file) {
    std::string_view path = file.path;
    // The path with replaced separators goes beside file.path, which is passed on unchanged.
    if (const std::optional<std::string_view>& separator = walk_->search.settings->path_separator)
        path = rewritePathSeparator(rewritten_, path, *separator);
    searchListedFile(*walk_, worker_, file.dirfd, file.name, file.path, path, file.open_path, file.stamp);
}

void WalkFileSearch::finishWalk() { flushWorkerOutput(*walk_, worker_); }

}  // namespace prask::grep
