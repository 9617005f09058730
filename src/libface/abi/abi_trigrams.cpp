// abiTrigrams: the trigram keys of a byte string as the index forms them.
#include <algorithm>
#include <cstdint>

#include "libface/abi/abi_records.h"
#include "store/kiln/trigram_key.h"

extern "C" size_t abiTrigrams(const void* data, size_t len, uint32_t* out) noexcept {
    // A count is returned, not a code: missing buffers write nothing.
    if (len < 3 || data == nullptr || out == nullptr) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const size_t windows = len - 2;
    for (size_t i = 0; i < windows; ++i) out[i] = prask::store::trigramKey(bytes + i);
    std::sort(out, out + windows);
    return static_cast<size_t>(std::unique(out, out + windows) - out);
}
