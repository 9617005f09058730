#include "corpus/load_walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "common/path.h"
#include "corpus/dir_matcher.h"
#include "corpus/dir_reader.h"
#include "corpus/document_reader.h"
#include "corpus/ignore_eval.h"
#include "corpus/root_walk.h"
#include "corpus/skip_list.h"

namespace prask {
namespace {

// A NUL-terminated copy in the arena; the view leaves the NUL out.
std::string_view copyTerminated(Arena& arena, std::string_view text) {
    char* at = arena.allocateBytes(text.size() + 1);
    std::copy(text.begin(), text.end(), at);
    at[text.size()] = '\0';
    return {at, text.size()};
}

// `name` below the directory that lies `parent` below its root.
std::string_view childBelow(Arena& arena, std::string& scratch, std::string_view parent, std::string_view name) {
    scratch.clear();
    if (!parent.empty()) scratch.append(parent).push_back('/');
    scratch.append(name);
    return copyTerminated(arena, scratch);
}

// Lists one directory and handles its entries: directories go on `stack`,
// files that may be text into the worker's list. Throws std::bad_alloc.
void listWalkDir(LoadWorker& worker, const WalkDir& dir, int fd, std::pmr::vector<WalkDir>& stack,
                 std::span<char> listing) {
    const IgnoreSet& set = *worker.ignore_set;
    worker.entries.clear();
    worker.names.clear();
    NotedIgnoreFiles noted;
    DirReader reader(fd, listing);
    for (;;) {
        Result<std::optional<DirEntry>> entry = reader.next();
        if (!entry) traceSkippedDirectory(dir.rel_path, entry.error());  // what it read is kept
        if (!entry || !*entry) break;
        const DirEntry& listed = **entry;
        if (listed.kind != EntryKind::File && listed.kind != EntryKind::Directory) continue;
        bool isDir = listed.kind == EntryKind::Directory;
        if (listed.name == ".git") noted.git = true;
        if (!isDir) {
            if (listed.name == ".gitignore") noted.gitignore = true;
            else if (listed.name == ".ignore") noted.ignore = true;
            else if (listed.name == ".rgignore") noted.rgignore = true;
        }
        worker.entries.push_back({worker.names.size(), listed.name.size(), isDir});
        worker.names.append(listed.name).push_back('\0');
    }

    DirMatcherRef matcher = dir.matcher;
    if (!set.options.skip_all_sources && (noted.git || noted.gitignore || noted.ignore || noted.rgignore) &&
        !set.loaded_dirs.contains(dir.rel_path) && !set.loaded_dirs.contains(stripDotSlash(dir.rel_path))) {
        Result<DirMatcherRef> built = loadDirMatcherAt(set, matcher, fd, dir.rel_path, noted);
        if (!built) throw std::bad_alloc();
        matcher = std::move(*built);
    }

    // What the ignore rules need beyond an entry's own name is the same for
    // every entry: the repository base and the levels of rules above.
    appendWalkPath(worker.child_prefix, dir.rel_path, {});  // "D/", or "" below "" and "."
    RepoBase repo = repoBaseForPath(set, matcher.get(), worker.child_prefix);
    collectRuleLevels(set, worker.child_prefix, repo, worker.levels);

    const ListedDir* listedDir = nullptr;
    for (const ListedEntry& listed : worker.entries) {
        std::string_view name(worker.names.data() + listed.name_at, listed.name_length);
        if (listed.is_dir && (isDefaultSkipDir(name) || isSkippedName(name))) continue;
        worker.child_rel.assign(worker.child_prefix).append(name);
        std::string_view rel = worker.child_rel;
        // A rule of the walked directories overrides the set's levels, which
        // are then not asked.
        IgnoreVerdict verdict;
        matchDirEntry(matcher.get(), set.options.fold_case, dir.root_depth, rel, name, listed.is_dir, repo, verdict);
        if (!verdict.matched) verdict = matchRuleLevels(set, worker.levels, rel, listed.is_dir, dir.root_depth);
        if (verdict.ignored && verdict.matched) continue;
        // Hidden names stay out unless shown or brought back by a rule.
        if (name[0] == '.' && !set.options.show_hidden && !(verdict.matched && !verdict.ignored)) continue;
        if (listed.is_dir) {
            WalkDir child;
            child.rel_path = copyTerminated(*worker.arena, rel);
            child.root_fd = dir.root_fd;
            child.below = childBelow(*worker.arena, worker.child_rel, dir.below, name);
            child.root_depth = dir.root_depth;
            child.matcher = matcher;
            stack.push_back(std::move(child));
            continue;
        }
        // What cannot be a body is left out now: an entry that is gone or no
        // longer a regular file, and a file of 4 MiB or more. The read
        // checks again on the open file.
        struct stat status;
        if (::fstatat(fd, name.data(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
        uint64_t size = static_cast<uint64_t>(status.st_size);
        if (size >= kMaxDocumentSize) continue;
        if (listedDir == nullptr) {
            void* at = worker.arena->allocate(sizeof(ListedDir), alignof(ListedDir));
            listedDir = new (at) ListedDir{dir.root_fd, dir.below};
        }
        worker.files.push_back({copyTerminated(*worker.arena, rel), listedDir, name.size(), size, 0, 0});
    }
}

bool pathBefore(const ListedFile& a, const ListedFile& b) { return a.path < b.path; }

// Listing buffer of a walk worker: most directories fit in one system call.
constexpr size_t kListingBufferSize = 32 * 1024;

}  // namespace

WalkDir rootWalkDir(Arena& arena, std::string_view root, int root_fd) {
    WalkDir dir;
    dir.root_fd = root_fd;
    dir.rel_path = copyTerminated(arena, walkRootPath(root));
    dir.root_depth = walkRootDepth(dir.rel_path);
    return dir;
}


void runLoadWorker(LoadWorker& worker) {
    WalkQueue& queue = *worker.queue;
    std::pmr::vector<WalkDir> stack(worker.arena.get());
    // Opens each directory from a near one it opened before: the directory
    // a worker lists next is mostly a subdirectory of the last.
    DirOpener opener;
    // A large listing buffer lists most directories in one system call.
    std::vector<char> listing;
    try {
        listing.resize(kListingBufferSize);
    } catch (const std::bad_alloc&) {
        worker.failed = true;
    }
    for (;;) {
        WalkDir dir;
        if (!stack.empty()) {
            dir = std::move(stack.back());
            stack.pop_back();
        } else if (std::optional<WalkDir> taken = queue.take()) {
            dir = std::move(*taken);
        } else {
            // The walk is over. Sorting this worker's part here, on its own
            // thread, leaves the merge only sorted runs to interleave.
            if (!worker.failed) {
                std::sort(worker.files.begin(), worker.files.end(), pathBefore);
                uint64_t offset = 0, pathOffset = 0;
                for (ListedFile& file : worker.files) {
                    file.offset = offset;
                    file.path_offset = pathOffset;
                    offset += file.size;
                    pathOffset += file.path.size();
                }
            }
            return;
        }
        // A failed worker still takes work, only to discard it, so the walk
        // ends and nobody waits forever.
        if (!worker.failed) {
            // Below the root's descriptor, following no link: a directory
            // swapped for a link since its parent was listed is not entered.
            Result<int> opened = opener.open(dir.root_fd, dir.below);
            if (!opened && opened.error() != Error::NotDir && opened.error() != Error::SymLinkLoop) {
                traceSkippedDirectory(dir.rel_path, opened.error());
            }
            if (opened) {
                int fd = *opened;  // held by the opener
                size_t before = stack.size();
                try {
                    listWalkDir(worker, dir, fd, stack, listing);
                } catch (const std::bad_alloc&) {
                    worker.failed = true;
                }
                // Found directories count before the finished one is taken off.
                queue.addOutstanding(static_cast<int64_t>(stack.size() - before));
            }
        }
        queue.finishOne();
        // Give the older half away while someone waits: the oldest entries
        // are likely the largest subtrees.
        if (!worker.failed && stack.size() >= 2 && queue.anyIdle()) {
            size_t half = stack.size() / 2;
            if (queue.share(std::span(stack.data(), half)) == Error::None) {
                stack.erase(stack.begin(), stack.begin() + static_cast<ptrdiff_t>(half));
            } else {
                worker.failed = true;
            }
        }
    }
}

}  // namespace prask
