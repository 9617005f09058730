// The search and result-set entries, exported with their final signatures
// ahead of the search that backs them: each answers "an error".
#include "libface/abi_codes.h"
#include "libface/abi_records.h"

using prask::libface::kAbiError;

extern "C" int abiSearch(EngineHandle*, const void*, size_t, const SearchOptions*, HitCallback, void*) noexcept {
    return kAbiError;
}

extern "C" int abiSearchCollect(EngineHandle*, const CollectOptions*, ResultSet**) noexcept { return kAbiError; }

extern "C" int abiResultsNext(ResultSet*, Hit*) noexcept { return kAbiError; }

extern "C" int abiResultsNextBatch(ResultSet*, Hit*, size_t, size_t*) noexcept { return kAbiError; }

extern "C" int abiResultsStatus(ResultSet*) noexcept { return kAbiError; }

// No result set can exist yet, so there is nothing to free.
extern "C" void abiResultsFree(ResultSet*) noexcept {}
