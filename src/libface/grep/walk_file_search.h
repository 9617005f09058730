// The search action of a searching walk: each file the walker accepts is
// searched on the worker that accepted it, with its stored copy when the walk
// has a fresh one, else from disk, external programs being given the path
// that opens it from the working directory.
#pragma once

#include <string>

#include "libface/grep/file_search.h"
#include "store/walks/parallel_walker.h"

namespace prask::grep {

// One worker's action; the walk's owner makes one per worker and reads each
// one's deferred list after the walk.
class WalkFileSearch final : public store::WalkSearchAction {
public:
    // Ends the process through failOutOfMemory, as FileSearchWorker does.
    explicit WalkFileSearch(const FileSearch& walk) : walk_(&walk), worker_(walk) {}

    void searchFile(const store::WalkFileAt& file) override;
    void finishWalk() override;

    FileSearchWorker& worker() { return worker_; }

private:
    const FileSearch* walk_;
    FileSearchWorker worker_;
    std::string rewritten_;  // the printed path with its separators replaced
};

}  // namespace prask::grep
