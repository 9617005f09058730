#include "store/walks/rooted_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "corpus/dir_reader.h"
#include "store/walks/parallel_walker.h"
#include "store/walks/store_root_walk.h"

namespace prask::store {
namespace {

constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Whether `path` is `name` or lies below it.
bool names(std::string_view name, std::string_view path) {
    if (name.empty()) return !path.starts_with('/');
    if (!path.starts_with(name)) return false;
    return path.size() == name.size() || name.back() == '/' || path[name.size()] == '/';
}

// One openat2 of the whole relative path with no link in any component and
// nothing above `base`: the file in one call. Nothing when the kernel or a
// sandbox refuses the call, or renames elsewhere keep racing it.
std::optional<UniqueFd> openWholeBelow(int base, const std::string& below) {
    struct open_how how = {};
    how.flags = kFileFlags | O_NOFOLLOW;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int again = 0; again < 8;) {
        const long fd = ::syscall(SYS_openat2, base, below.c_str(), &how, sizeof how);
        if (fd >= 0) return UniqueFd(static_cast<int>(fd));
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
            ++again;
            continue;
        }
        if (errno == ENOSYS || errno == EPERM) break;
        return UniqueFd();
    }
    return std::nullopt;
}

// Opens `below` (relative) under the directory `base`: its directories
// without a link in any component, then the file itself without following
// a link.
UniqueFd openBelow(int base, std::string_view below) {
    const size_t slash = below.rfind('/');
    const std::string file(slash == std::string_view::npos ? below : below.substr(slash + 1));
    if (file.empty()) {
        errno = EISDIR;
        return UniqueFd();
    }
    if (std::optional<UniqueFd> whole = openWholeBelow(base, std::string(below))) return std::move(*whole);
    UniqueFd directory;
    int at = base;
    if (slash != std::string_view::npos) {
        Result<int> opened = openDirectoryBelow(base, below.substr(0, slash));
        if (!opened) {
            errno = ENOENT;
            return UniqueFd();
        }
        directory = UniqueFd(*opened);
        at = directory.get();
    }
    for (;;) {
        const int fd = ::openat(at, file.c_str(), kFileFlags | O_NOFOLLOW);
        if (fd >= 0 || errno != EINTR) return UniqueFd(fd);
    }
}

}  // namespace

RootedOpener::RootedOpener(std::span<const std::string> roots) {
    std::string cwd;
    if (std::unique_ptr<char, decltype(&::free)> real(::realpath(".", nullptr), &::free); real) cwd = real.get();
    const auto add = [this](std::string name) {
        for (const Root& root : roots_)
            if (root.name == name) return;
        const char* open = name.empty() ? "." : name.c_str();
        // A root that is a file, or cannot be opened now, keeps no descriptor.
        roots_.push_back({name, UniqueFd(::open(open, O_PATH | O_DIRECTORY | O_CLOEXEC))});
    };
    if (roots.empty()) add("");
    for (const std::string& root : roots) {
        add(std::string(storeMatchPrefix(root)));
        add(storeRootName(root, cwd));
    }
}

UniqueFd RootedOpener::open(std::string_view path) const {
    // The same files as an open of the whole path: one the system would
    // refuse as too long stays unread, though the pieces would open.
    if (path.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return UniqueFd();
    }
    const Root* best = nullptr;
    for (const Root& root : roots_) {
        if (names(root.name, path) && (best == nullptr || root.name.size() > best->name.size())) best = &root;
    }
    if (best != nullptr && path.size() == best->name.size()) {
        const std::string given(path);
        return UniqueFd(::open(given.c_str(), kFileFlags));
    }
    if (best != nullptr && best->directory) {
        std::string_view below = path.substr(best->name.size());
        while (below.starts_with('/')) below.remove_prefix(1);
        return openBelow(best->directory.get(), below);
    }
    const std::string given(path);
    return UniqueFd(::open(given.c_str(), kFileFlags | O_NOFOLLOW));
}

}  // namespace prask::store
