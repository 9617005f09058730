// abiSearchCollect: a search whose reported lines are kept in a result set.
#include <memory>
#include <new>

#include "libface/abi/abi_codes.h"
#include "libface/abi/abi_records.h"
#include "libface/abi/callback_marks.h"
#include "libface/abi/engine_handle.h"
#include "libface/abi/result_set.h"
#include "libface/query/query_options.h"
#include "libface/query/query_run.h"
#include "store/snapshot.h"

namespace prask::libface {
namespace {

// Copies each reported line into the cursor until a limit says stop: the
// cancel byte, the deadline (read once per line), the hit cap.
class CollectTarget final : public LineConsumer {
public:
    // Keeps references to the cursor and the limits, so both must outlive the search this target
    // is passed to.
    CollectTarget(ResultCursor& cursor, const QueryLimits& limits, uint64_t maxHits)
        : cursor_(cursor), limits_(limits), maxHits_(maxHits) {}

    bool take(const ReportedLine& line) override {
        // A failed copy ends the collection for good. That also keeps a stale pathCopy_ out of
        // use, since lastPath_ is set before the copy that may throw.
        if (outOfMemory) return false;
        if (cancelRequested(limits_.screen.cancel)) return false;
        if (limits_.screen.deadline != 0 && limits_.screen.clock->monotonicNs() >= limits_.screen.deadline) return false;
        try {
            // Consecutive hits of one file share their path copy.
            if (line.path.data() != lastPath_.data() || line.path.size() != lastPath_.size()) {
                lastPath_ = line.path;
                pathCopy_ = cursor_.kept.bytes().copy(line.path);
            }
            // The kept record must not point into the search's own buffers, so its path and line
            // views are redirected to the result set's bytes.
            ReportedLine copy = line;
            copy.path = pathCopy_;
            copy.line = cursor_.kept.bytes().copy(line.line);
            cursor_.kept.append(copy);
        } catch (const std::bad_alloc&) {
            // Caught here so that it does not unwind through runQuery; the entry reads the flag
            // afterwards.
            outOfMemory = true;
            return false;
        }
        // The line that reaches the cap is kept: with maxHits_ 3 the third append makes the size
        // 3, and 3 < 3 is false. 0 means no cap.
        return maxHits_ == 0 || cursor_.kept.size() < maxHits_;
    }

    bool outOfMemory = false;

private:
    ResultCursor& cursor_;
    const QueryLimits& limits_;
    uint64_t maxHits_;
    std::string_view lastPath_;
    std::string_view pathCopy_;
};

}  // namespace
}  // namespace prask::libface

using namespace prask::libface;

extern "C" int abiSearchCollect(EngineHandle* handle, const CollectOptions* options, ResultSet** out) noexcept {
    // The size is compared before flags and pattern are read, so a record of another layout is
    // refused. A null pattern passes only with length 0.
    if (handle == nullptr || out == nullptr || options == nullptr || options->size != sizeof(CollectOptions) ||
        options->flags > kMaxSearchFlags || (options->pattern_len != 0 && options->pattern == nullptr)) {
        return kAbiInvalid;
    }
    if (isInCallback(handle)) return kAbiInvalid;
    return guardEntry(kAbiError, [&] {
        prask::store::QueryConfig query = queryOf(options->pattern, options->pattern_len, options->flags,
                                                  options->max_count, options->before_context, options->after_context);
        query.indexed_query = false;
        auto set = std::make_unique<ResultSet>();
        QueryLimits limits;
        limits.screen.clock = &handle->io;
        if (options->timeout_ns != 0) {
            // Turns the relative timeout into an absolute time on the handle's clock: at 1000 with
            // a timeout of 500, take stops from 1500 on.
            limits.screen.deadline = handle->io.monotonicNs() + static_cast<prask::WallNanos>(options->timeout_ns);
        }
        limits.screen.cancel = options->cancel;
        // Takes the cancel byte and deadline by value from screen, so it has to follow their
        // assignment.
        limits.parts = {options->max_hits, limits.screen.cancel, limits.screen.deadline, &handle->io};
        CollectTarget target(set->cursor, limits, options->max_hits);
        // An explicit line limit of 0 skips the search and still hands out an empty set with
        // return code 0.
        if (!query.line_limit_set || query.lineLimit != 0) {
            const auto status = runQuery(*handle->state, query, limits, target);
            if (!status) return kAbiError;
            if (*status == QueryStatus::Refused) return kAbiRefused;
            // To runQuery an allocation failure in take looks like an ordinary stop, so the flag
            // is checked before the partial set could be handed out.
            if (target.outOfMemory) return kAbiError;
            set->cursor.status = *status == QueryStatus::Reported;
        }
        *out = set.release();
        return 0;
    });
}
