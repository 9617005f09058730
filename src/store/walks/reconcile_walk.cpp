/*
 * Picks one of two walks and brings its outcome into a single result type. When every root opens
 * as a directory, the roots get their store names, an ignore set is built from those names, and
 * the parallel walk's files and arenas are moved into the result. Otherwise the store root walk
 * runs and its names are copied into one arena. File paths are views into the arenas, so the two
 * must stay together.
 */
#include "store/walks/reconcile_walk.h"

#include <fcntl.h>

#include <new>

#include "common/unique_fd.h"
#include "corpus/dir_reader.h"
#include "corpus/ignore_set.h"
#include "store/walks/store_root_walk.h"

namespace prask::store {
namespace {

bool allDirectories(std::span<const std::string> roots) {
    for (const std::string& root : roots) {
        Result<int> fd = openDirectoryAt(AT_FDCWD, root.c_str(), true);
        if (!fd) return false;
        // Closes the probe's descriptor on each pass; the parallel walk opens the roots again
        // itself.
        const UniqueFd probed(*fd);
    }
    return true;
}

Result<ReconcileWalk> storeWalk(IoLayer& io, std::span<const std::string> roots,
                                const std::function<void(WalkedFile&)>& on_collect) {
    Result<StoreWalk> walk = walkStoreRoots(io, roots, nullptr);
    if (!walk) return fail(walk.error());
    ReconcileWalk result;
    result.incomplete = walk->incomplete;
    auto arena = std::make_unique<Arena>();
    result.files.reserve(walk->files.size());
    for (const std::string& name : walk->files) {
        // The walk's strings die when this function returns, so the path has to point into the
        // arena.
        WalkedFile file{arena->copy(name), {}};
        if (on_collect) on_collect(file);
        result.files.push_back(file);
    }
    result.arenas.push_back(std::move(arena));
    return result;
}

}  // namespace

Result<ReconcileWalk> walkForReconcile(IoLayer& io, std::span<const std::string> roots,
                                       const std::function<void(WalkedFile&)>& on_collect) {
    try {
        if (!allDirectories(roots)) return storeWalk(io, roots, on_collect);
        WalkerOptions options;
        options.on_collect = on_collect;
        std::string cwd;
        if (Result<std::string> real = io.realPath(".")) cwd = std::move(*real);
        std::vector<WalkRoot> walkRoots;
        std::vector<std::string> ruleRoots;
        for (const std::string& root : roots) {
            walkRoots.push_back({root, storeRootName(root, cwd)});
            // An empty name adds no prefix to the walked paths, but the rules get it as ".".
            ruleRoots.push_back(walkRoots.back().name.empty() ? std::string(".") : walkRoots.back().name);
        }
        // The ignore rules see the roots as the store root walk shows them to
        // its rules, so both walks leave out the same files.
        Result<IgnoreSet> set = buildIgnoreSet(io, options.ignore, std::span(ruleRoots));
        if (!set) return fail(set.error());
        // Only borrowed: the set must live until runParallelWalk returns, since its workers read
        // through this pointer.
        options.ignore_set = &*set;
        ParallelWalk walk = runParallelWalk(options, walkRoots, walkWorkerCount());
        ReconcileWalk result;
        result.files = std::move(walk.files);
        result.incomplete = walk.incomplete;
        result.arenas = std::move(walk.arenas);
        return result;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask::store
