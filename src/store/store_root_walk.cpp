/*
 * Answers every walk with an empty file list and returns each path as given.
 */
#include "store/store_root_walk.h"

namespace prask::store {

std::expected<StoreWalk, Error> walkStoreRoots(std::span<const std::string>, std::vector<IgnoredPath>*) {
    return StoreWalk{};
}

std::string relativeToWorkingDir(std::string_view path) { return std::string(path); }

}  // namespace prask::store
