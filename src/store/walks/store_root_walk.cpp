#include "store/walks/store_root_walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <compare>
#include <cstdint>
#include <new>
#include <optional>
#include <set>
#include <utility>

#include "common/os_error.h"
#include "common/unique_fd.h"
#include "corpus/dir_reader.h"
#include "corpus/ignore_set.h"
#include "corpus/root_walk.h"
#include "corpus/rule_scope.h"
#include "corpus/skip_list.h"
#include "corpus/walk_entry.h"
#include "system/io_layer.h"
#include "system/path_diagnostic.h"

namespace prask::store {
namespace {

struct DirKey {
    uint64_t device = 0;
    uint64_t inode = 0;
    auto operator<=>(const DirKey&) const = default;
};

// A directory entry: the directory that holds it and its name. Hard links
// are different entries, so they stay different files.
struct EntryKey {
    DirKey dir;
    std::string name;
    auto operator<=>(const EntryKey&) const = default;
};

std::optional<DirKey> dirKeyOf(int fd) {
    struct stat status;
    if (::fstat(fd, &status) != 0) return std::nullopt;
    return DirKey{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

struct WalkState {
    IgnoreSet set;
    std::string cwd;  // real path of the working directory; empty when unknown
    std::vector<std::string> files;
    std::vector<IgnoredPath>* ignored = nullptr;
    bool incomplete = false;
    std::set<DirKey> walked;            // directories already walked, roots or below
    std::set<EntryKey> file_roots;      // the entries the file roots name
    std::set<DirKey> file_root_dirs;    // the directories holding them
    std::set<EntryKey> listed_roots;    // of those, the ones already listed
};

// The directory entry a root names: its parent directory (as the root
// spells it) and its last component.
std::optional<EntryKey> rootEntry(const std::string& root) {
    const size_t slash = root.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string(".") : root.substr(0, slash + 1);
    const UniqueFd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::optional<DirKey> dir = fd ? dirKeyOf(fd.get()) : std::nullopt;
    if (!dir) return std::nullopt;
    return EntryKey{*dir, root.substr(slash + 1)};
}

// Notes the entries the roots that are regular files name, so that whichever
// root meets one first lists it and the others pass it over.
void noteFileRoots(WalkState& state, std::span<const std::string> roots) {
    for (const std::string& root : roots) {
        struct stat status;
        if (::stat(root.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (std::optional<EntryKey> entry = rootEntry(root)) {
            state.file_root_dirs.insert(entry->dir);
            state.file_roots.insert(std::move(*entry));
        }
    }
}

// Whether the entry is the one some file root names and another root
// already listed it; if not, the caller lists it now.
bool listedByAnotherRoot(WalkState& state, const std::optional<DirKey>& dir, std::string_view name) {
    if (!dir || !state.file_root_dirs.contains(*dir)) return false;
    EntryKey key{*dir, std::string(name)};
    if (!state.file_roots.contains(key)) return false;
    return !state.listed_roots.insert(std::move(key)).second;
}

// One directory root, open as `root`. Returns only errors that end the whole walk.
Error walkStoreRoot(WalkState& state, UniqueFd root, std::string_view prefix) {
    const std::optional<DirKey> rootKey = dirKeyOf(root.get());
    if (rootKey && !state.walked.insert(*rootKey).second) return Error::None;
    state.set.root_depth = walkRootDepth(prefix);
    if (Error error = loadDirIgnoresAt(state.set, root.get(), prefix); error != Error::None) return error;

    // Per level of the walk, the root first: its rule scope and its identity.
    std::vector<SetScope> scopes{rootSetScope(state.set, prefix)};
    std::vector<std::optional<DirKey>> keys{rootKey};
    DirWalker walker(root.get());
    if (walker.rootError() != Error::None) {
        reportWalkError(prefix.empty() ? std::string_view(".") : prefix, walker.rootError(), state.incomplete);
    }
    for (;;) {
        Result<std::optional<DirWalker::Entry>> stepped = walker.step();
        if (!stepped) {
            reportWalkError(storeEntryPath(prefix, walker.failedPath()), stepped.error(), state.incomplete);
            continue;
        }
        if (!*stepped) return Error::None;
        const DirWalker::Entry& entry = **stepped;
        if (entry.kind != EntryKind::File && entry.kind != EntryKind::Directory) continue;
        scopes.resize(entry.depth);
        keys.resize(entry.depth);
        const std::string path = storeEntryPath(prefix, entry.path);

        const bool isDir = entry.kind == EntryKind::Directory;
        const EntryFate fate = judgeWalkEntry(entry.name, isDir, state.set.options.show_hidden, [&] {
            return matchInSetScope(state.set, scopes.back(), path, isDir, entry.name);
        });
        if (!isDir) {
            if (fate != EntryFate::Keep) {
                if (state.ignored) state.ignored->push_back({path, fate == EntryFate::Ignored});
                continue;
            }
            if (listedByAnotherRoot(state, keys.back(), entry.name)) continue;
            state.files.push_back(path);
            continue;
        }
        if (fate == EntryFate::Refused) return skipListError();
        if (fate != EntryFate::Enter) continue;
        // No link is followed below a root: an entry swapped for a link or a
        // file since the listing is passed over like any other such entry.
        Result<int> fd = openDirectoryAt(entry.dir, entry.name.data(), false);
        if (!fd) {
            if (fd.error() != Error::NotDir && fd.error() != Error::SymLinkLoop) {
                reportWalkError(path, fd.error(), state.incomplete);
            }
            continue;
        }
        UniqueFd dir(*fd);
        const std::optional<DirKey> key = dirKeyOf(dir.get());
        if (key && !state.walked.insert(*key).second) continue;
        if (Error error = loadDirIgnoresAt(state.set, dir.get(), path); error != Error::None) return error;
        scopes.push_back(enterSetScope(state.set, scopes.back(), path));
        keys.push_back(key);
        if (Error error = walker.enter(std::move(dir)); error != Error::None) {
            reportWalkError(path, error, state.incomplete);
        }
    }
}

// A root that is not a directory: listed when it is a regular file that can
// be opened. It is opened without blocking, so a FIFO cannot hold the walk,
// and only after stat said it is a regular file, so no device is opened.
void addFileRoot(WalkState& state, const std::string& root) {
    struct stat status;
    if (::stat(root.c_str(), &status) != 0) {
        reportWalkError(root, errorFromErrno(errno), state.incomplete);
        return;
    }
    if (!S_ISREG(status.st_mode)) return;
    if (!UniqueFd(::open(root.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))) {
        reportWalkError(root, errorFromErrno(errno), state.incomplete);
        return;
    }
    if (std::optional<EntryKey> entry = rootEntry(root); entry && listedByAnotherRoot(state, entry->dir, entry->name)) {
        return;
    }
    state.files.emplace_back(pathRelativeTo(root, state.cwd));
}

}  // namespace

std::string_view pathRelativeTo(std::string_view path, std::string_view dir) {
    if (path.empty() || path[0] != '/' || dir.empty() || dir[0] != '/') return path;
    // Inside the file-system root every absolute path lies below it.
    const size_t inside = dir == "/" ? 0 : dir.size();
    if (!path.starts_with(dir.substr(0, inside)) || (path.size() > inside && path[inside] != '/')) return path;
    // Every '/' after the directory goes, so "/w//src" is "src", never "/src".
    return path.substr(std::min(path.find_first_not_of('/', inside), path.size()));
}

std::string relativeToWorkingDir(IoLayer& io, std::string_view path) {
    if (path.empty() || path[0] != '/') return std::string(path);
    Result<std::string> cwd = io.realPath(".");
    return std::string(cwd ? pathRelativeTo(path, *cwd) : path);
}

std::string relativeToWorkingDir(std::string_view path) {
    IoLayer io;
    return relativeToWorkingDir(io, path);
}

std::string_view storeMatchPrefix(std::string_view root) {
    std::string_view prefix = root;
    while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
    if (prefix.empty() && !root.empty()) return root.substr(0, 1);
    return prefix;
}

std::string storeEntryPath(std::string_view prefix, std::string_view below) {
    std::string path;
    path.reserve(prefix.size() + 1 + below.size());
    path.append(prefix);
    if (!prefix.empty() && prefix != "/") path.push_back('/');
    path.append(below);
    return path;
}

void reportWalkError(std::string_view path, Error error, bool& incomplete) {
    emitPathDiagnostic(path, osErrorText(error));
    incomplete = true;
}

std::expected<StoreWalk, Error> walkStoreRoots(IoLayer& io, std::span<const std::string> roots,
                                               std::vector<IgnoredPath>* ignored) {
    try {
        WalkState state;
        if (Result<std::string> cwd = io.realPath(".")) state.cwd = std::move(*cwd);
        // The ignore rules see a root inside the working directory by its
        // relative name too: their levels are keyed by relative paths, so an
        // anchored rule would miss an absolute spelling of the same file.
        std::vector<std::string_view> prefixes;
        std::vector<std::string_view> ruleRoots;
        for (const std::string& root : roots) {
            prefixes.push_back(pathRelativeTo(storeMatchPrefix(root), state.cwd));
            ruleRoots.push_back(prefixes.back().empty() ? std::string_view(".") : prefixes.back());
        }
        // Without roots the working directory is the one, for the rules too.
        if (roots.empty()) ruleRoots.push_back(".");
        Result<IgnoreSet> set = buildIgnoreSet(io, IgnoreOptions{}, std::span<const std::string_view>(ruleRoots));
        if (!set) return fail(set.error());
        state.set = std::move(*set);
        state.ignored = ignored;
        if (ignored) ignored->clear();
        noteFileRoots(state, roots);

        if (roots.empty()) {
            Result<int> fd = openDirectoryAt(AT_FDCWD, ".", true);
            if (!fd) {
                reportWalkError(".", fd.error(), state.incomplete);
            } else if (Error error = walkStoreRoot(state, UniqueFd(*fd), {}); error != Error::None) {
                return fail(error);
            }
        }
        for (size_t i = 0; i < roots.size(); ++i) {
            const std::string& root = roots[i];
            Result<int> fd = openDirectoryAt(AT_FDCWD, root.c_str(), true);
            if (!fd) {
                if (fd.error() == Error::NotDir) {
                    addFileRoot(state, root);
                } else {
                    reportWalkError(root, fd.error(), state.incomplete);
                }
                continue;
            }
            if (Error error = walkStoreRoot(state, UniqueFd(*fd), prefixes[i]); error != Error::None) {
                return fail(error);
            }
        }
        state.files.shrink_to_fit();
        if (ignored) ignored->shrink_to_fit();
        return StoreWalk{std::move(state.files), state.incomplete};
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

std::expected<StoreWalk, Error> walkStoreRoots(std::span<const std::string> roots, std::vector<IgnoredPath>* ignored) {
    IoLayer io;
    return walkStoreRoots(io, roots, ignored);
}

}  // namespace prask::store
