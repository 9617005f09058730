// abiSearch: every reported line of a query handed to the caller's callback.
#include <vector>

#include "libface/abi/abi_codes.h"
#include "libface/abi/abi_records.h"
#include "libface/abi/callback_marks.h"
#include "libface/abi/engine_handle.h"
#include "libface/query/indexed_query.h"
#include "libface/query/query_options.h"
#include "libface/query/query_run.h"

namespace prask::libface {
namespace {

constexpr size_t kKeptSpanCapacity = 4096;

// Turns each reported line into a Hit for the callback. The HitSpan buffer is
// reused from hit to hit, unless a line with very many spans grew it; a failed
// growth stops the search.
class HitSink final : public LineConsumer {
public:
    HitSink(HitCallback callback, void* user) : callback_(callback), user_(user) {}

    bool take(const ReportedLine& line) override {
        if (outOfMemory) return false;
        try {
            spans_.resize(line.spans.size());
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            return false;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(line.line.data());
        if (line.spans.eachOffset()) {
            for (size_t i = 0; i < spans_.size(); ++i) spans_[i] = {bytes + i, 0, i, i};
        } else {
            const std::span<const ByteSpan> list = line.spans.list();
            for (size_t i = 0; i < list.size(); ++i) {
                spans_[i] = {bytes + list[i].start, list[i].end - list[i].start, list[i].start, list[i].end};
            }
        }
        Hit hit{};
        hit.path = reinterpret_cast<const uint8_t*>(line.path.data());
        hit.path_len = line.path.size();
        hit.line_number = line.number;
        hit.line = bytes;
        hit.line_len = line.line.size();
        hit.spans = spans_.data();
        hit.span_count = spans_.size();
        hit.is_context = line.is_context ? 1 : 0;
        const bool goOn = callback_(user_, &hit) == 0;
        if (spans_.capacity() > kKeptSpanCapacity) spans_ = {};
        return goOn;
    }

    bool outOfMemory = false;

private:
    HitCallback callback_;
    void* user_;
    std::vector<HitSpan> spans_;
};

}  // namespace
}  // namespace prask::libface

using namespace prask::libface;

extern "C" int abiSearch(EngineHandle* handle, const void* pattern, size_t pattern_len, const SearchOptions* options,
                         HitCallback callback, void* user) noexcept {
    if (options == nullptr || options->size != sizeof(SearchOptions) || options->flags > kMaxSearchFlags) {
        return kAbiInvalid;
    }
    // As abiSearchCollect: a length without bytes is no pattern.
    if (pattern == nullptr && pattern_len != 0) return kAbiInvalid;
    if (handle == nullptr || isInCallback(handle)) return kAbiInvalid;
    return guardEntry(kAbiError, [&] {
        const prask::store::QueryConfig query =
            queryOf(pattern, pattern_len, options->flags, options->max_count, options->before_context,
                    options->after_context);
        const bool reportsNothing = query.line_limit_set && query.lineLimit == 0;
        // Only a search that can report no line may go without a callback.
        if (callback == nullptr && !reportsNothing && !query.indexed_query) return kAbiInvalid;
        if (reportsNothing) return 0;
        CallbackMark mark(handle);
        if (query.indexed_query) {
            const auto answer = runIndexedQuery(*handle->state, query);
            if (!answer) return kAbiError;
            return *answer == IndexedAnswer::Refused ? kAbiRefused : *answer == IndexedAnswer::Found ? 1 : 0;
        }
        HitSink sink(callback, user);
        const auto status = runQuery(*handle->state, query, QueryLimits{}, sink);
        if (!status) return kAbiError;
        if (*status == QueryStatus::Refused) return kAbiRefused;
        if (sink.outOfMemory) return kAbiError;
        return *status == QueryStatus::Reported ? 1 : 0;
    });
}
