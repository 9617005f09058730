/*
 * Parses a worker count: trims blanks, drops one leading plus, then reads digits.
 */
#include "common/worker_count.h"

#include "common/bytes.h"

namespace prask {

std::optional<uint64_t> parseWorkerCount(std::string_view text) {
    text = trimBlanks(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    return parseDecimalDigits(text);
}

}  // namespace prask
