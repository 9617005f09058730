#include "provenance/staleness_count.h"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <utility>

#include "common/processor_count.h"
#include "common/unique_fd.h"
#include "corpus/dir_matcher.h"
#include "corpus/dir_reader.h"
#include "corpus/ignore_set.h"
#include "corpus/root_walk.h"
#include "corpus/skip_list.h"
#include "corpus/tree_file.h"
#include "corpus/walk_entry.h"
#include "provenance/gone_shelf_files.h"
#include "system/parallel_tasks.h"

namespace prask {
namespace {

constexpr uint64_t kUnitsPerWorker = 8;

struct WorkUnit {
    std::string path;  // a root, or a directory below it
    size_t root = 0;   // index into the normalised roots
    bool is_root = true;
    DirMatcherRef matcher;  // the innermost ignore node above its entries; none for a root
};

struct ChangedEntry {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    bool identified = false;  // device and inode are known
};

// One entry of the listing being judged.
struct ListedName {
    size_t name_at;  // in the walker's names, NUL-terminated
    size_t name_length;
    EntryKind kind;
};

// Listing buffer of a walker: most directories fit in one system call.
constexpr size_t kListingBufferSize = 32 * 1024;

__int128 nanoseconds(const timespec& time) { return static_cast<__int128>(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

// What every walker of one count shares, read-only while they run: the
// roots, the build time, the ignore state built once for all the roots, and
// the shelf files whose listings are watched.
struct CountSetup {
    std::span<const std::string> roots;
    std::vector<uint64_t> root_depths;  // walkRootDepth of each root
    __int128 build_time = 0;
    const IgnoreSet* set = nullptr;
    GoneShelfFiles* gone = nullptr;
};

// One walker's view of the tree: the changed entries it found. Directories
// holding ignore files of their own get nodes chained to their parent's, as
// in the corpus load, so no ignore file is read twice.
class StaleWalker {
public:
    explicit StaleWalker(const CountSetup& setup) : setup_(setup), root_fds_(setup.roots.size()) {}

    // Lists one directory: judges its files, and gives the names of the
    // subdirectories that the walk would enter and the ignore node of the
    // directory's entries. Running out of file descriptors is an error: a
    // directory passed over for that reason would hide its changes; so is
    // the skip list's refusal. Throws std::bad_alloc.
    Error listDirectory(const WorkUnit& unit, std::vector<std::string>& subdirs, DirMatcherRef& matcher);

    // Walks a unit and everything below it.
    Error walkUnit(const WorkUnit& unit);

    std::vector<ChangedEntry>& changed() { return changed_; }

    // Closes the descriptors the walker keeps between directories.
    void releaseDescriptors() {
        opener_.release();
        for (UniqueFd& root_fd : root_fds_) root_fd = UniqueFd();
    }

private:
    Result<int> openUnit(const WorkUnit& unit);
    bool judgeFile(int dir, const char* name, std::string_view path);

    const CountSetup& setup_;
    std::vector<UniqueFd> root_fds_;  // each root once opened, following a link
    // Opens each directory from a near one it opened before: the directory
    // a depth-first walk lists next is mostly a subdirectory of the last.
    DirOpener opener_;
    std::vector<ChangedEntry> changed_;
    // Scratch of the listing, reused for every directory.
    std::vector<char> listing_;
    std::vector<ListedName> entries_;
    std::string names_;
    ListingRules rules_;
};

// Below the root's descriptor, following no link, so that a directory swapped
// for a link while the count runs cannot lead out of the tree. The descriptor
// is held by the opener until the next call.
Result<int> StaleWalker::openUnit(const WorkUnit& unit) {
    const std::string& root = setup_.roots[unit.root];
    UniqueFd& root_fd = root_fds_[unit.root];
    if (!root_fd) {
        Result<int> opened = openDirectoryAt(AT_FDCWD, root.c_str(), true);
        if (!opened) return opened;
        root_fd = UniqueFd(*opened);
    }
    const size_t below = unit.is_root ? unit.path.size() : root == "." ? 0 : root == "/" ? 1 : root.size() + 1;
    return opener_.open(root_fd.get(), std::string_view(unit.path).substr(below));
}

// Whether the file's status could be read.
bool StaleWalker::judgeFile(int dir, const char* name, std::string_view path) {
    struct stat status{};
    ChangedEntry entry;
    if (::fstatat(dir, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (nanoseconds(status.st_mtim) < setup_.build_time && nanoseconds(status.st_ctim) < setup_.build_time) {
            return true;
        }
        entry.device = status.st_dev;
        entry.inode = status.st_ino;
        entry.identified = true;
    }
    entry.path = path;
    const bool read = entry.identified;
    changed_.push_back(std::move(entry));
    return read;
}

Error StaleWalker::listDirectory(const WorkUnit& unit, std::vector<std::string>& subdirs, DirMatcherRef& matcher) {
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

    // The whole listing first: the directory's own ignore files, found in
    // it, judge its entries.
    if (listing_.empty()) listing_.resize(kListingBufferSize);
    entries_.clear();
    names_.clear();
    NotedIgnoreFiles noted;
    const GoneShelfFiles::Dir* watched = setup_.gone != nullptr ? setup_.gone->find(unit.path) : nullptr;
    DirReader reader(dir, listing_);
    Error listed = Error::None;
    for (;;) {
        Result<std::optional<DirEntry>> entry = reader.next();
        if (!entry) {
            listed = entry.error();
            break;
        }
        if (!*entry) break;
        const DirEntry& found = **entry;
        if (watched != nullptr) setup_.gone->saw(*watched, found.name);
        noteIgnoreFile(noted, found.name, found.kind != EntryKind::File);
        if (found.kind != EntryKind::File && found.kind != EntryKind::Directory) continue;
        entries_.push_back({names_.size(), found.name.size(), found.kind});
        names_.append(found.name).push_back('\0');
    }

    // The walker's own descriptors are given back first when reading the
    // ignore files would find none free.
    const bool reads_rules = noted.git || noted.gitignore || noted.ignore || noted.rgignore;
    const auto release = [this] { return opener_.releaseAllButLast(); };
    if (reads_rules) {
        if (Error error = makeRoomForOne(dir, release); error != Error::None) return error;
    }
    const std::string_view spelled = unit.path == "." ? std::string_view() : std::string_view(unit.path);
    Result<DirMatcherRef> node = dirMatcherForListing(*setup_.set, unit.matcher, dir, spelled, noted);
    if (!node) {
        if (node.error() == Error::OutOfMemory) throw std::bad_alloc();
        return node.error();
    }
    matcher = std::move(*node);
    rules_.prepare(*setup_.set, matcher.get(), spelled, setup_.root_depths[unit.root]);

    bool searched = false;  // an entry's status was read through the directory
    for (const ListedName& listed_name : entries_) {
        const std::string_view name(names_.data() + listed_name.name_at, listed_name.name_length);
        const bool isDir = listed_name.kind == EntryKind::Directory;
        const std::string_view path = rules_.entryPath(name);
        const EntryFate fate = judgeWalkEntry(name, isDir, setup_.set->options.show_hidden,
                                              [&] { return rules_.verdict(path, name, isDir); });
        if (fate == EntryFate::Refused) return skipListError();
        if (fate == EntryFate::Keep) searched |= judgeFile(dir, name.data(), path);
        if (fate == EntryFate::Enter) subdirs.emplace_back(name);
    }
    if (listed != Error::None) changed_.push_back({unit.path});
    else if (watched != nullptr && searched) setup_.gone->listedWhole(*watched);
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
        size_t path_length;     // of the level's directory in `path`
        DirMatcherRef matcher;  // of its entries
    };
    std::vector<Level> levels(1);
    if (Error error = listDirectory(unit, levels[0].names, levels[0].matcher); error != Error::None) return error;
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
        child.matcher = top.matcher;
        Level below;
        if (Error error = listDirectory(child, below.names, below.matcher); error != Error::None) return error;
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
                                                        int64_t build_time_ns, GoneShelfFiles* gone) {
    try {
        takeDescriptorShortage();  // one met before belongs to someone else
        std::vector<std::string> roots;
        for (const std::string& root : given_roots) {
            std::string spelled = normalizeRootSpelling(root);
            if (std::find(roots.begin(), roots.end(), spelled) == roots.end()) roots.push_back(std::move(spelled));
        }
        if (roots.empty()) return std::vector<std::string>{};
        const uint64_t processors = processorCount(8);

        // One ignore state for every root and walker: the rules of the
        // directories above the roots are read once, and each walked
        // directory's own once, by whichever walker lists it.
        Result<IgnoreSet> set = buildIgnoreSet(io, IgnoreOptions{}, roots);
        if (!set) return fail(set.error());
        CountSetup setup{.roots = roots, .root_depths = {}, .build_time = build_time_ns, .set = &*set, .gone = gone};
        for (const std::string& root : roots) setup.root_depths.push_back(walkRootDepth(root));

        // Breadth-first until there are about eight units per processor.
        std::vector<Worker> workers(1);
        workers[0].walker = std::make_unique<StaleWalker>(setup);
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
            DirMatcherRef matcher;
            if (Error error = workers[0].walker->listDirectory(unit, names, matcher); error != Error::None) {
                return fail(error);
            }
            for (const std::string& name : names) {
                std::string path = unit.path;
                appendChildPath(path, name);
                queue.push_back({std::move(path), unit.root, false, matcher});
            }
        }

        // What the splitting found, apart from what walker 0 finds later.
        const size_t split_changes = workers[0].walker->changed().size();
        if (!units.empty()) {
            const size_t count = std::min<size_t>(processors, units.size());
            for (size_t i = 1; i < count; ++i) {
                workers.push_back({std::make_unique<StaleWalker>(setup)});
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
