// The walk of the roots the store indexes: every regular file below them, in
// walk order, under the skip list and every ignore source.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace prask::store {

// A file the walk left out: by an ignore rule, or (byRule false) for being hidden.
struct IgnoredPath {
    std::string path;
    bool byRule = false;
};

struct StoreWalk {
    std::vector<std::string> files;
    bool incomplete = false;  // some directory could not be listed
};

// The files of the roots to index, in walk order; `ignored` (optional) receives the files left out.
std::expected<StoreWalk, Error> walkStoreRoots(std::span<const std::string> roots, std::vector<IgnoredPath>* ignored);

// An absolute path inside the working directory, relative to it ("" for the directory itself); else unchanged.
std::string relativeToWorkingDir(std::string_view path);

}  // namespace prask::store
