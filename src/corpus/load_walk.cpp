#include "corpus/load_walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "common/os_error.h"
#include "corpus/dir_matcher.h"
#include "corpus/dir_reader.h"
#include "corpus/document_reader.h"
#include "corpus/ignore_eval.h"
#include "corpus/root_walk.h"
#include "corpus/tree_file.h"
#include "corpus/walk_entry.h"

namespace prask {
namespace {

// A NUL-terminated copy in the arena; the view leaves the NUL out.
std::string_view copyTerminated(Arena& arena, std::string_view text) {
    char* at = arena.allocateBytes(text.size() + 1);
    std::copy(text.begin(), text.end(), at);
    at[text.size()] = '\0';
    return {at, text.size()};
}

// A shortage of descriptors met in the listing of a directory: the worker
// cannot vouch for the directory's entries.
struct ShortOfDescriptors {};

// The skip list was refused with the charter: the load ends.
struct SkipListRefused {};

// Lists one directory and handles its entries: directories go on `stack`,
// files that may be text into the worker's list. `rel_path` is the
// directory's spelled path. Throws std::bad_alloc, ShortOfDescriptors and
// SkipListRefused.
void listWalkDir(LoadWorker& worker, const WalkDir& dir, std::string_view rel_path, int fd,
                 std::pmr::vector<WalkDir>& stack, std::span<char> listing) {
    const IgnoreSet& set = *worker.ignore_set;
    worker.entries.clear();
    worker.names.clear();
    NotedIgnoreFiles noted;
    DirReader reader(fd, listing);
    for (;;) {
        Result<std::optional<DirEntry>> entry = reader.next();
        if (!entry) {  // what it read is kept
            traceSkippedDirectory(rel_path, entry.error());
            if (isUnreadable(entry.error())) worker.unread.add(rel_path, entry.error());
        }
        if (!entry || !*entry) break;
        const DirEntry& listed = **entry;
        if (listed.kind != EntryKind::File && listed.kind != EntryKind::Directory) continue;
        bool isDir = listed.kind == EntryKind::Directory;
        noteIgnoreFile(noted, listed.name, isDir);
        worker.entries.push_back({worker.names.size(), listed.name.size(), isDir});
        worker.names.append(listed.name).push_back('\0');
    }

    Result<DirMatcherRef> found = dirMatcherForListing(set, dir.matcher, fd, rel_path, noted);
    if (!found && isDescriptorShortage(found.error())) throw ShortOfDescriptors();
    if (!found) throw std::bad_alloc();
    const DirMatcherRef matcher = std::move(*found);

    worker.rules.prepare(set, matcher.get(), rel_path, dir.root_depth);

    const ListedDir* listedDir = nullptr;
    for (const ListedEntry& listed : worker.entries) {
        std::string_view name(worker.names.data() + listed.name_at, listed.name_length);
        const std::string_view rel = worker.rules.entryPath(name);
        const EntryFate fate = judgeWalkEntry(name, listed.is_dir, set.options.show_hidden,
                                              [&] { return worker.rules.verdict(rel, name, listed.is_dir); });
        if (fate == EntryFate::Refused) throw SkipListRefused();
        if (fate == EntryFate::SkippedName && isDefaultSkipDir(name)) worker.builtin_skips.add(name);
        if (!isKept(fate)) continue;
        if (listed.is_dir) {
            void* at = worker.arena->allocate(sizeof(WalkNode), alignof(WalkNode));
            const WalkNode* node = new (at) WalkNode{dir.node, copyTerminated(*worker.arena, name), dir.node->depth + 1};
            stack.push_back({node, dir.root_fd, dir.root_index, dir.root_depth, matcher});
            continue;
        }
        // What cannot be a body is left out now: an entry that is gone or no
        // longer a regular file, and a file of 4 MiB or more. The read
        // checks again on the open file.
        struct stat status;
        if (::fstatat(fd, name.data(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (const Error error = errorFromErrno(errno); isUnreadable(error)) worker.unread.add(rel, error);
            continue;
        }
        if (!S_ISREG(status.st_mode)) continue;
        uint64_t size = static_cast<uint64_t>(status.st_size);
        if (size >= kMaxDocumentSize) continue;
        if (listedDir == nullptr) {
            void* at = worker.arena->allocate(sizeof(ListedDir), alignof(ListedDir));
            listedDir = new (at) ListedDir{dir.root_fd, dir.node, dir.root_index};
        }
        worker.files.push_back(
            {copyTerminated(*worker.arena, rel), listedDir, name.size(), size, 0, 0, status.st_dev, status.st_ino});
    }
}

bool pathBefore(const ListedFile& a, const ListedFile& b) { return a.path < b.path; }

// Listing buffer of a walk worker: most directories fit in one system call.
constexpr size_t kListingBufferSize = 32 * 1024;

}  // namespace

std::string_view WalkPaths::below(const WalkNode* node) {
    // Up from the node to the first level the kept chain shares with it.
    climb_.clear();
    const WalkNode* at = node;
    while (at != nullptr && !(at->depth < chain_.size() && chain_[at->depth] == at)) {
        climb_.push_back(at);
        at = at->parent;
    }
    const size_t shared = at == nullptr ? 0 : at->depth + 1;
    chain_.resize(shared);
    ends_.resize(shared);
    below_.resize(shared == 0 ? 0 : ends_.back());
    for (auto level = climb_.rbegin(); level != climb_.rend(); ++level) {
        if ((*level)->parent != nullptr) {
            if (!below_.empty()) below_.push_back('/');
            below_.append((*level)->name);
        }
        chain_.push_back(*level);
        ends_.push_back(below_.size());
    }
    return below_;
}

std::string_view WalkPaths::spelled(const WalkNode* node) {
    std::string_view below = this->below(node);
    if (below.empty()) return chain_.front()->name;
    appendWalkPath(spelled_, chain_.front()->name, below);
    return spelled_;
}

void numberListedFiles(std::span<ListedFile> files) {
    uint64_t offset = 0, pathOffset = 0;
    for (ListedFile& file : files) {
        file.offset = offset;
        file.path_offset = pathOffset;
        offset += file.size;
        pathOffset += file.path.size();
    }
}

WalkDir rootWalkDir(Arena& arena, std::string_view root, int root_fd, uint32_t index) {
    void* at = arena.allocate(sizeof(WalkNode), alignof(WalkNode));
    const std::string_view spelled = copyTerminated(arena, walkRootPath(root));
    WalkDir dir;
    dir.node = new (at) WalkNode{nullptr, spelled, 0};
    dir.root_fd = root_fd;
    dir.root_index = index;
    dir.root_depth = walkRootDepth(spelled);
    return dir;
}


void runLoadWorker(LoadWorker& worker) {
    takeDescriptorShortage();  // one met before belongs to someone else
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
                numberListedFiles(worker.files);
            }
            return;
        }
        // A failed worker still takes work, only to discard it, so the walk
        // ends and nobody waits forever.
        if (!worker.failed) {
            // Below the root's descriptor, following no link: a directory
            // swapped for a link since its parent was listed is not entered.
            Result<int> opened = fail(Error::OutOfMemory);
            std::string_view relPath;
            try {
                opened = opener.open(dir.root_fd, worker.walk_paths.below(dir.node));
                relPath = worker.walk_paths.spelled(dir.node);
            } catch (const std::bad_alloc&) {
                worker.failed = true;
            }
            // Short of descriptors, the worker cannot tell what the directory
            // holds; the load is done again on the calling thread alone.
            if (!opened && isDescriptorShortage(opened.error())) worker.failed = true;
            if (!worker.failed && !opened && opened.error() != Error::NotDir && opened.error() != Error::SymLinkLoop) {
                traceSkippedDirectory(relPath, opened.error());
                try {
                    if (isUnreadable(opened.error())) worker.unread.add(relPath, opened.error());
                } catch (const std::bad_alloc&) {
                    worker.failed = true;
                }
            }
            if (!worker.failed && opened) {
                int fd = *opened;  // held by the opener
                size_t before = stack.size();
                try {
                    listWalkDir(worker, dir, relPath, fd, stack, listing);
                } catch (const std::bad_alloc&) {
                    worker.failed = true;
                } catch (const ShortOfDescriptors&) {
                    worker.failed = true;
                } catch (const SkipListRefused&) {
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
