#include "common/worker_count.h"

#include <cstdlib>

#include "common/bytes.h"

namespace prask {

std::optional<uint64_t> parseWorkerCount(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    return parseDecimalDigits(text);
}

std::optional<uint64_t> requestedWorkerCount() {
    const char* value = std::getenv("ZODE_WORKERS");
    if (value == nullptr) return std::nullopt;
    return parseWorkerCount(value);
}

}  // namespace prask
