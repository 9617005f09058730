/*
 * Answers what git tracks by binary search over sorted path lists, and remembers the ignored
 * folders a walk entered. Indexes are loaded on demand and cached by repository top. One mutex
 * guards both the cache and the folder list, while an atomic flag spares folder queries the lock
 * until a first folder is noted.
 */
#include "corpus/tracked_files.h"

#include <algorithm>

#include "corpus/git_sources.h"

namespace prask {

TrackedIndex::TrackedIndex(std::vector<std::string> paths) : paths_(std::move(paths)) {
    // git keeps its index sorted by path bytes; an unmerged path comes once per stage.
    if (!std::is_sorted(paths_.begin(), paths_.end())) std::sort(paths_.begin(), paths_.end());
    paths_.erase(std::unique(paths_.begin(), paths_.end()), paths_.end());
}

bool TrackedIndex::tracks(std::string_view path) const {
    return std::binary_search(paths_.begin(), paths_.end(), path, std::less<>());
}

bool TrackedIndex::holdsBelow(std::string_view dir) const {
    if (dir.empty()) return !paths_.empty();
    std::string prefix(dir);
    prefix.push_back('/');
    // The slash keeps siblings out: for "src" the search starts at "src/", past "src-old/x", and
    // if the first path from there lacks the prefix, no path has it.
    auto at = std::lower_bound(paths_.begin(), paths_.end(), prefix);
    return at != paths_.end() && at->starts_with(prefix);
}

// The lock is held through the read, so a second thread waits and then finds the entry. A failed
// read is cached as an empty index and not retried.
const TrackedIndex& TrackedFiles::indexOf(GitFileReads& reads, std::string_view top) {
    std::lock_guard lock(mutex_);
    auto found = indexes_.find(std::string(top));
    if (found != indexes_.end()) return *found->second;
    std::optional<std::vector<std::string>> paths = readIndexPaths(reads, top);
    auto index = std::make_unique<TrackedIndex>(paths ? std::move(*paths) : std::vector<std::string>());
    return *indexes_.emplace(std::string(top), std::move(index)).first->second;
}

void TrackedFiles::noteTrackedOnlyDir(std::string_view dir) {
    std::lock_guard lock(mutex_);
    dirs_.emplace_back(dir);
    any_dirs_.store(true, std::memory_order_release);
}

bool TrackedFiles::inTrackedOnlyDir(std::string_view dir) const {
    if (!any_dirs_.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(mutex_);
    return std::any_of(dirs_.begin(), dirs_.end(), [&](const std::string& entered) {
        // An entered "out" covers "out" and "out/x" but not "output".
        return dir.starts_with(entered) && (dir.size() == entered.size() || dir[entered.size()] == '/');
    });
}

}  // namespace prask
