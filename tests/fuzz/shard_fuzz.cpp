// libFuzzer target: the content shard's checks, then the path index over
// whatever they accept and every stored copy, looked up and read.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "store/shard_view.h"

using namespace prask;

namespace {
// Keeps the reads of stored copies from being optimised away.
volatile uint64_t sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::optional<store::ShardLayout> layout = store::checkShard(bytes, std::numeric_limits<int64_t>::max());
    if (!layout) return 0;
    auto index = store::buildPathIndex(layout->pathList);
    if (!index) return 0;
    store::ShardView view;
    view.offsets = std::move(layout->offsets);
    view.contentBlob = layout->contentBlob;
    view.pathList = std::move(layout->pathList);
    view.index = std::move(*index);
    view.present = true;
    // Each path finds itself or an earlier equal one; its copy is read whole.
    uint64_t sum = 0;
    for (std::string_view path : view.pathList) {
        std::optional<uint32_t> position = view.index.find(view.pathList, path);
        if (!position || view.pathList[*position] != path) __builtin_trap();
        for (unsigned char byte : view.contentOf(*position)) sum += byte;
    }
    sink = sum;
    return 0;
}
