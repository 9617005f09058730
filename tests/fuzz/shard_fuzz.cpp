// libFuzzer target: the content shard as openShard takes it from a file (the
// cheap checks, the counted path block, the tables, the path index), then
// every stored copy looked up and read through the descriptor; the same
// bytes through the in-memory checks must agree.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "store/state/shard_view.h"

using namespace prask;

namespace {
// Keeps the reads of stored copies from being optimised away.
volatile uint64_t sink;
constexpr WallNanos kNow = std::numeric_limits<int64_t>::max();
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    UniqueFd file(::memfd_create("shard", MFD_CLOEXEC));
    if (!file || ::write(file.get(), data, size) != static_cast<ssize_t>(size)) __builtin_trap();
    const store::ShardView view = store::openShardFile(std::move(file), kNow);
    const std::optional<store::ShardLayout> layout = store::checkShard(bytes, kNow);
    if (view.present != layout.has_value()) __builtin_trap();
    if (!view.present) return 0;
    // Each path finds itself or an earlier equal one; its copy is read whole
    // and equals the bytes at its range.
    uint64_t sum = 0;
    std::string copy;
    for (std::string_view path : view.path_list) {
        std::optional<uint32_t> position = view.index.find(view.path_list, path);
        if (!position || view.path_list[*position] != path) __builtin_trap();
        const store::StoredCopy stored = view.copyOf(*position);
        copy.assign(stored.size, '\0');
        if (!store::readStoredCopy(view, stored, copy.data())) __builtin_trap();
        if (copy != bytes.substr(layout->contentStart + stored.offset, stored.size)) __builtin_trap();
        for (unsigned char byte : copy) sum += byte;
    }
    sink = sum;
    return 0;
}
