// abiQueryKind: an entry the interface reserves; it validates its arguments
// and answers no query.
#include <cstdint>
#include <memory>

#include "libface/abi/abi_codes.h"
#include "libface/abi/abi_records.h"
#include "libface/abi/engine_handle.h"

namespace {

// The one kind the entry accepts, and the flags it admits: SearchFlags plus a
// ninth bit of its own.
constexpr uint32_t kReservedKind = 17;
constexpr uint32_t kMaxKindFlags = 0x1ff;

// A query's work record; with no kind answered yet it holds the start time.
struct KindWork {
    int64_t startedNs = 0;
};

}  // namespace

using prask::libface::guardEntry;
using prask::libface::kAbiError;
using prask::libface::kAbiInvalid;
using prask::libface::kAbiRefused;

extern "C" int abiQueryKind(EngineHandle* handle, uint32_t kind, const SearchOptions* options, const void*,
                            void** out) noexcept {
    if (handle == nullptr || out == nullptr || options == nullptr || kind != kReservedKind) return kAbiInvalid;
    if (options->size != sizeof(SearchOptions) || options->flags > kMaxKindFlags) return kAbiInvalid;
    return guardEntry(kAbiError, [&] {
        auto work = std::make_unique<KindWork>(handle->io.monotonicNs());
        return kAbiRefused;
    });
}
