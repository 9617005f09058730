// A pass pool started at the first pass worth spreading, and kept for the
// passes after it: a run whose passes are all small starts no thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory_resource>
#include <new>
#include <optional>

#include "system/pass_pool.h"

namespace prask {

class LazyPassPool {
public:
    explicit LazyPassPool(size_t workers) : workers_(std::max<size_t>(workers, 1)) {}

    // Runs pass(worker) on every worker, the calling thread being worker 0,
    // and returns when all are done; the passes share out their `batches` of
    // work themselves. With one batch, one worker, or no memory for threads,
    // the calling thread does it all.
    template <typename Pass>
    void spread(Pass& pass, size_t batches) {
        if (workers_ > 1 && batches > 1 && !pool_) {
            try {
                pool_.emplace(workers_, std::pmr::get_default_resource());
            } catch (const std::bad_alloc&) {
                workers_ = 1;
            }
        }
        if (pool_ && batches > 1) {
            pool_->run(pass);
        } else {
            pass(0);
        }
    }

private:
    size_t workers_;
    std::optional<PassPool> pool_;
};

}  // namespace prask
