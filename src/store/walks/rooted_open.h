// Opening the files a walk of the roots named, from their root down: the
// root as the caller gave it (a link there is the caller's choice and is
// followed), nothing below it through a symbolic link. A file or directory
// swapped for a link while a search runs then fails to open instead of
// leading out of the roots.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"

namespace prask::store {

class RootedOpener {
public:
    // `roots` as given to the walk; none stands for the working directory.
    // Each root's directory is opened once here.
    explicit RootedOpener(std::span<const std::string> roots);

    // Opens `path` (relative to the working directory, as either walk of the
    // store names files) read-only, close-on-exec and without blocking. A
    // path that is a root itself is opened as given; a path below a root
    // (the longest that names it) follows no link in any component below
    // it. A path under no root follows no link in its last component. A
    // path of PATH_MAX bytes or more is refused as the system refuses it. An
    // empty descriptor (errno set) when it cannot be opened.
    UniqueFd open(std::string_view path) const;

private:
    struct Root {
        std::string name;  // as the walk's paths begin ("" for the working directory)
        UniqueFd directory;
    };
    std::vector<Root> roots_;
};

}  // namespace prask::store
