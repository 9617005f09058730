#include "provenance/staleness_count.h"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <utility>

#include "common/os_error.h"
#include "common/path.h"
#include "common/processor_count.h"
#include "common/unique_fd.h"
#include "corpus/dir_reader.h"
#include "corpus/ignore_set.h"
#include "corpus/root_walk.h"
#include "corpus/rule_scope.h"
#include "corpus/skip_list.h"
#include "corpus/tree_file.h"
#include "corpus/walk_entry.h"
#include "provenance/phrase_rows.h"
#include "system/parallel_tasks.h"

namespace prask {
namespace {

constexpr uint64_t kUnitsPerWorker = 8;

struct WorkUnit {
    std::string path;  // a root, or a directory below it
    size_t root = 0;   // index into the normalised roots
    bool is_root = true;
    SetScope scope;    // of the directory that holds it; unused for a root
};

struct ChangedEntry {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    bool identified = false;  // device and inode are known
};

__int128 nanoseconds(const timespec& time) { return static_cast<__int128>(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

// One walker's view of the tree: an ignore state per root (as a walk of that
// root alone would build it) and the changed entries it found.
class StaleWalker {
public:
    StaleWalker(IoLayer& io, std::span<const std::string> roots, int64_t build_time_ns)
        : io_(io), roots_(roots), build_time_(build_time_ns), sets_(roots.size()), root_fds_(roots.size()) {}

    // Lists one directory: judges its files, and gives the names of the
    // subdirectories that the walk would enter and the ignore scope of the
    // directory's entries. Running out of file descriptors is an error: a
    // directory passed over for that reason would hide its changes; so is
    // the skip list's refusal. Throws std::bad_alloc.
    Error listDirectory(const WorkUnit& unit, std::vector<std::string>& subdirs, SetScope& scope);

    // Walks a unit and everything below it.
    Error walkUnit(const WorkUnit& unit);

    std::vector<ChangedEntry>& changed() { return changed_; }

    // Closes the descriptors the walker keeps between directories.
    void releaseDescriptors() {
        opener_.release();
        for (UniqueFd& root_fd : root_fds_) root_fd = UniqueFd();
    }

private:
    Result<IgnoreSet*> ignoreSetFor(size_t root);
    Result<int> openUnit(const WorkUnit& unit);
    void judgeFile(int dir, const char* name, std::string path);

    IoLayer& io_;
    std::span<const std::string> roots_;
    __int128 build_time_;
    std::vector<std::optional<IgnoreSet>> sets_;
    std::vector<UniqueFd> root_fds_;  // each root once opened, following a link
    // Opens each directory from a near one it opened before: the directory
    // a depth-first walk lists next is mostly a subdirectory of the last.
    DirOpener opener_;
    std::vector<ChangedEntry> changed_;
};

Result<IgnoreSet*> StaleWalker::ignoreSetFor(size_t root) {
    std::optional<IgnoreSet>& slot = sets_[root];
    if (!slot) {
        Result<IgnoreSet> set = buildIgnoreSet(io_, IgnoreOptions{}, roots_);
        if (!set) return fail(set.error());
        slot.emplace(std::move(*set));
        slot->root_depth = walkRootDepth(roots_[root]);
    }
    return &*slot;
}

// Below the root's descriptor, following no link, so that a directory swapped
// for a link while the count runs cannot lead out of the tree. The descriptor
// is held by the opener until the next call.
Result<int> StaleWalker::openUnit(const WorkUnit& unit) {
    const std::string& root = roots_[unit.root];
    UniqueFd& root_fd = root_fds_[unit.root];
    if (!root_fd) {
        Result<int> opened = openDirectoryAt(AT_FDCWD, root.c_str(), true);
        if (!opened) return opened;
        root_fd = UniqueFd(*opened);
    }
    const size_t below = unit.is_root ? unit.path.size() : root == "." ? 0 : root == "/" ? 1 : root.size() + 1;
    return opener_.open(root_fd.get(), std::string_view(unit.path).substr(below));
}

void StaleWalker::judgeFile(int dir, const char* name, std::string path) {
    struct stat status{};
    ChangedEntry entry{std::move(path)};
    if (::fstatat(dir, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (nanoseconds(status.st_mtim) < build_time_ && nanoseconds(status.st_ctim) < build_time_) return;
        entry.device = status.st_dev;
        entry.inode = status.st_ino;
        entry.identified = true;
    }
    changed_.push_back(std::move(entry));
}

Error StaleWalker::listDirectory(const WorkUnit& unit, std::vector<std::string>& subdirs, SetScope& scope) {
    Result<IgnoreSet*> set = ignoreSetFor(unit.root);
    if (!set) return set.error();
    if (Error error = takeDescriptorShortage(); error != Error::None) return error;
    Result<int> opened = openUnit(unit);
    // Short of descriptors, the opener gives back the ones it keeps for
    // speed and tries once more; still short, the count cannot be vouched
    // for.
    if (!opened && isDescriptorShortage(opened.error()) && opener_.release()) opened = openUnit(unit);
    if (!opened && isDescriptorShortage(opened.error())) return opened.error();
    if (!opened) {
        // A root that is not there holds nothing; anything else that cannot
        // be read may hide changes.
        if (!(unit.is_root && (opened.error() == Error::FileNotFound || opened.error() == Error::NotDir))) {
            changed_.push_back({unit.path});
        }
        return Error::None;
    }
    const int dir = *opened;  // held by the opener until the next directory
    const auto release = [this] { return opener_.releaseAllButLast(); };
    if (Error error = makeRoomForOne(dir, release); error != Error::None) return error;
    if (Error error = loadDirIgnoresAt(**set, dir, unit.path); error != Error::None) return error;
    if (Error error = takeDescriptorShortage(); error != Error::None) return error;
    scope = unit.is_root ? rootSetScope(**set, unit.path == "." ? std::string_view() : std::string_view(unit.path))
                         : enterSetScope(**set, unit.scope, unit.path);
    DirReader reader(dir);
    const std::string prefix = unit.path == "." ? std::string() : unit.path.ends_with('/') ? unit.path : unit.path + "/";
    Error listed = Error::None;
    for (;;) {
        Result<std::optional<DirEntry>> entry = reader.next();
        if (!entry) {
            listed = entry.error();
            break;
        }
        if (!*entry) break;
        const DirEntry& found = **entry;
        if (found.kind != EntryKind::File && found.kind != EntryKind::Directory) continue;
        const bool isDir = found.kind == EntryKind::Directory;
        std::string path = prefix;
        path += found.name;
        const EntryFate fate = judgeWalkEntry(found.name, isDir, (*set)->options.show_hidden,
                                              [&] { return matchInSetScope(**set, scope, path, isDir, found.name); });
        if (fate == EntryFate::Refused) return skipListError();
        if (fate == EntryFate::Keep) judgeFile(dir, found.name.data(), std::move(path));
        if (fate == EntryFate::Enter) subdirs.emplace_back(found.name);
    }
    if (listed != Error::None) changed_.push_back({unit.path});
    return Error::None;
}

// `name` below the directory spelled `dir`, as listDirectory spells paths.
void appendChildPath(std::string& dir, std::string_view name) {
    if (dir == ".") dir.clear();
    else if (!dir.ends_with('/')) dir.push_back('/');
    dir.append(name);
}

// Depth-first. Each level keeps only the names of the subdirectories it has
// yet to walk, and the path of the directory being listed is rebuilt from
// them: memory grows with the directories pending, not with the lengths of
// their paths (a deep tree's would grow with its depth squared).
Error StaleWalker::walkUnit(const WorkUnit& unit) {
    struct Level {
        std::vector<std::string> names;
        size_t next = 0;
        size_t path_length;  // of the level's directory in `path`
        SetScope scope;      // of its entries
    };
    std::vector<Level> levels(1);
    if (Error error = listDirectory(unit, levels[0].names, levels[0].scope); error != Error::None) return error;
    std::string path = unit.path;
    levels[0].path_length = path.size();
    WorkUnit child{{}, unit.root, false, {}};
    while (!levels.empty()) {
        Level& top = levels.back();
        if (top.next == top.names.size()) {
            levels.pop_back();
            continue;
        }
        path.resize(top.path_length);
        appendChildPath(path, top.names[top.next++]);
        child.path = path;
        child.scope = top.scope;
        Level below;
        if (Error error = listDirectory(child, below.names, below.scope); error != Error::None) return error;
        below.path_length = path.size();
        levels.push_back(std::move(below));
    }
    return Error::None;
}

struct Worker {
    std::unique_ptr<StaleWalker> walker;
    Error error = Error::None;
};

// Walks one unit on the worker's walker; a worker that failed walks no more.
void walkUnitOn(Worker& worker, const WorkUnit& unit) {
    if (worker.error != Error::None) return;
    takeDescriptorShortage();  // one met before belongs to someone else
    try {
        worker.error = worker.walker->walkUnit(unit);
    } catch (const std::bad_alloc&) {
        worker.error = Error::OutOfMemory;
    }
}

}  // namespace

uint64_t countGoneShelfFiles(std::span<const std::string_view> paths, std::string_view root_prefix) {
    uint64_t gone = 0;
    for (std::string_view stored : paths) {
        const std::string path = resolveShelfPath(stored, root_prefix);
        struct stat status;
        if (::lstat(path.c_str(), &status) == 0) continue;
        const Error error = errorFromErrno(errno);
        gone += error == Error::FileNotFound || error == Error::NotDir;
    }
    return gone;
}

std::string normalizeRootSpelling(std::string_view root) {
    const bool absolute = root.starts_with('/');
    std::string spelled = absolute ? "/" : "";
    while (!root.empty()) {
        const size_t slash = root.find('/');
        const std::string_view part = root.substr(0, slash);
        root.remove_prefix(slash == std::string_view::npos ? root.size() : slash + 1);
        if (part.empty() || part == ".") continue;
        if (!spelled.empty() && spelled.back() != '/') spelled += '/';
        spelled += part;
    }
    return spelled.empty() ? "." : spelled;
}

Result<std::vector<std::string>> countChangedSinceShelf(IoLayer& io, std::span<const std::string> given_roots,
                                                        int64_t build_time_ns) {
    try {
        takeDescriptorShortage();  // one met before belongs to someone else
        std::vector<std::string> roots;
        for (const std::string& root : given_roots) {
            std::string spelled = normalizeRootSpelling(root);
            if (std::find(roots.begin(), roots.end(), spelled) == roots.end()) roots.push_back(std::move(spelled));
        }
        const uint64_t processors = processorCount(8);

        // Breadth-first until there are about eight units per processor.
        std::vector<Worker> workers(1);
        workers[0].walker = std::make_unique<StaleWalker>(io, roots, build_time_ns);
        std::vector<WorkUnit> queue;
        for (size_t i = 0; i < roots.size(); ++i) queue.push_back({roots[i], i, true, {}});
        std::vector<WorkUnit> units;
        for (size_t head = 0; head < queue.size(); ++head) {
            WorkUnit unit = std::move(queue[head]);
            if (units.size() + (queue.size() - head) >= kUnitsPerWorker * processors) {
                units.push_back(std::move(unit));
                continue;
            }
            std::vector<std::string> names;
            SetScope scope;
            if (Error error = workers[0].walker->listDirectory(unit, names, scope); error != Error::None) {
                return fail(error);
            }
            for (const std::string& name : names) {
                std::string path = unit.path;
                appendChildPath(path, name);
                queue.push_back({std::move(path), unit.root, false, scope});
            }
        }

        // What the splitting found, apart from what walker 0 finds later.
        const size_t split_changes = workers[0].walker->changed().size();
        if (!units.empty()) {
            const size_t count = std::min<size_t>(processors, units.size());
            for (size_t i = 1; i < count; ++i) {
                workers.push_back({std::make_unique<StaleWalker>(io, roots, build_time_ns)});
            }
            runParallelTasks(units.size(), count,
                             [&](size_t unit, size_t worker) { walkUnitOn(workers[worker], units[unit]); });

            // A worker short of file descriptors, when the others have
            // closed theirs: the units are walked again on this thread
            // alone, and a shortage then is the count's error.
            const bool short_of_descriptors = std::any_of(workers.begin(), workers.end(), [](const Worker& worker) {
                return isDescriptorShortage(worker.error);
            });
            if (short_of_descriptors) {
                workers.resize(1);
                workers[0].error = Error::None;
                workers[0].walker->changed().resize(split_changes);
                workers[0].walker->releaseDescriptors();
                for (const WorkUnit& unit : units) walkUnitOn(workers[0], unit);
            }
        }

        // Each file once, however many roots or links reach it.
        std::vector<std::string> paths;
        std::set<std::pair<dev_t, ino_t>> files_seen;
        std::set<std::string> paths_seen;
        for (Worker& worker : workers) {
            if (worker.error != Error::None) return fail(worker.error);
            for (ChangedEntry& entry : worker.walker->changed()) {
                const bool fresh = entry.identified ? files_seen.insert({entry.device, entry.inode}).second
                                                    : paths_seen.insert(entry.path).second;
                if (fresh) paths.push_back(std::move(entry.path));
            }
        }
        return paths;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask
