// abiVersion, abiOpen and abiClose.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/path.h"
#include "libface/abi/abi_codes.h"
#include "libface/abi/abi_records.h"
#include "libface/abi/callback_marks.h"
#include "libface/abi/engine_handle.h"

namespace {

// From this many roots on, a table of their slices (16 bytes each) would not
// fit in memory: the call runs out of memory before anything is read.
constexpr size_t kMaxRoots = size_t{1} << 60;

}  // namespace

using prask::libface::guardEntry;
using prask::libface::kAbiError;
using prask::libface::kAbiInvalid;
using prask::libface::kAbiOpenFailed;
using prask::libface::openResultCode;

extern "C" int abiVersion() noexcept { return PRASK_ABI_VERSION; }

extern "C" int abiOpen(const char* const* roots, size_t n_roots, EngineHandle** out) noexcept {
    if (out == nullptr) return kAbiInvalid;
    if (n_roots >= kMaxRoots) return kAbiError;
    if (n_roots > 0 && roots == nullptr) return kAbiInvalid;
    for (size_t i = 0; i < n_roots; ++i) {
        if (roots[i] == nullptr) return kAbiInvalid;
    }
    return guardEntry(kAbiOpenFailed, [&] {
        // Each root in its lexical normal form: files are named below that
        // spelling, so a name made relative to the working directory, or
        // absolute after a chdir, holds no "." or ".." part.
        std::vector<std::string> copies;
        copies.reserve(n_roots);
        for (size_t i = 0; i < n_roots; ++i) copies.push_back(prask::lexicalPath(roots[i]));
        auto handle = std::make_unique<EngineHandle>();
        auto state = prask::store::openStore(copies);
        if (!state) return openResultCode(state.error());
        handle->state = std::move(*state);
        handle->state->io = &handle->io;
        *out = handle.release();
        return 0;
    });
}

extern "C" void abiClose(EngineHandle* handle) noexcept {
    // A callback closing the handle its search runs on would free the index
    // under that search: the handle stays open.
    if (prask::libface::isInCallback(handle)) return;
    // Releasing frees and unmaps only, which does not throw.
    delete handle;
}
