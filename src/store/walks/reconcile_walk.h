// The walk step of a reconcile: every file the index should serve now, named
// as openStore named them, with what the walk saw of each.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/arena.h"
#include "common/error.h"
#include "store/walks/parallel_walker.h"
#include "system/io_layer.h"

namespace prask::store {

struct ReconcileWalk {
    std::vector<WalkedFile> files;  // a file without times was not stat'ed by the walk
    bool incomplete = false;        // some root or directory could not be read: the list may lack files
    std::vector<std::unique_ptr<Arena>> arenas;  // hold the paths
};

// All roots directories (or none given): the parallel walk on walkWorkerCount()
// workers. Else the store root walk, which also lists roots that are files.
// Errors: OutOfMemory, or the ignore set's error.
// `on_collect`, when set, is called for every file: on the walker's threads
// for the parallel walk, on the calling thread after the store root walk.
Result<ReconcileWalk> walkForReconcile(IoLayer& io, std::span<const std::string> roots,
                                       const std::function<void(WalkedFile&)>& on_collect = {});

}  // namespace prask::store
