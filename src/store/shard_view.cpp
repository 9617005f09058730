/*
 * Turns a shard file on disk into a view whose ranges are checked before use. openShard maps the
 * file and hands the bytes to checkShard, which tests sizes and offsets and uses splitNulSeparated
 * on the path block; the path index is built from that result. The view is filled only after these
 * steps have succeeded, so an early return gives back an empty one.
 */
#include "store/shard_view.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "common/unique_fd.h"

namespace prask::store {
namespace {

constexpr std::string_view kMagic = "FRIMSHD2";

template <typename T>
T readLittle(std::string_view bytes, size_t offset) {
    // Copied bytewise because a field may sit at an unaligned address; the caller must already
    // know that the whole of T at offset lies within bytes.
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

}  // namespace

Result<std::vector<std::string_view>> splitNulSeparated(std::string_view bytes) {
    try {
        std::vector<std::string_view> pieces;
        pieces.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\0')) + 1);
        size_t start = 0;
        // After a trailing NUL, start equals the size: the empty piece there is dropped and the
        // loop ends. "a\0\0b" gives a and b, so an empty path shows up in checkShard as too low a
        // count.
        while (start <= bytes.size()) {
            size_t end = bytes.find('\0', start);
            if (end == std::string_view::npos) end = bytes.size();
            if (end > start) pieces.push_back(bytes.substr(start, end - start));
            start = end + 1;
        }
        return pieces;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

std::optional<ShardLayout> checkShard(std::string_view bytes, WallNanos now) {
    const std::optional<ShardLayout> none;
    // The fixed header ends where the offsets begin, at 32.
    if (bytes.size() < kShardTrailerSize) return none;
    if (bytes.substr(0, kMagic.size()) != kMagic) return none;
    const auto count = readLittle<uint32_t>(bytes, 16);
    const auto pathBytes = readLittle<uint32_t>(bytes, 20);
    const auto contentBytes = readLittle<uint64_t>(bytes, 24);
    if (count == 0) return none;
    // Sizes come from the file: summed in 128 bits, where no u32 and u64 sum wraps.
    const unsigned __int128 expected = static_cast<unsigned __int128>(kShardHeaderSize) + 8 * uint64_t{count} +
                                       pathBytes + contentBytes + kShardTrailerSize;
    if (expected != bytes.size()) return none;
    try {
        ShardLayout layout;
        // Copied once: the checks and every later use see the same values,
        // whatever happens to the mapping afterwards.
        layout.offsets.resize(size_t{count} + 1);
        std::memcpy(layout.offsets.data(), bytes.data() + 32, layout.offsets.size() * 8);
        if (layout.offsets.front() != 0) return none;
        if (layout.offsets.back() != contentBytes) return none;
        // Equal neighbours are allowed and stand for an empty file. contentOf subtracts neighbours
        // unchecked, so a decreasing pair would wrap.
        for (size_t i = 1; i <= count; ++i) {
            if (layout.offsets[i] < layout.offsets[i - 1] || layout.offsets[i] > contentBytes) return none;
        }
        // The 40 header bytes include the first of the N+1 offsets, hence only 8 * N more. With N
        // = 2, P = 7 and C = 10, offsets fill bytes 32 to 55, paths start at 56, content at 63,
        // and the file is 105 bytes long.
        const size_t pathStart = kShardHeaderSize + 8 * size_t{count};
        auto paths = splitNulSeparated(bytes.substr(pathStart, pathBytes));
        if (!paths || paths->size() != count) return none;
        layout.pathList = std::move(*paths);
        layout.contentBlob = bytes.substr(pathStart + pathBytes, contentBytes);
        layout.buildTime = readLittle<int64_t>(bytes, 8);
        if (layout.buildTime > now) return none;
        return layout;
    } catch (const std::bad_alloc&) {
        return none;
    }
}

ShardView openShard(const char* path) {
    ShardView view;
    UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) return view;
    struct stat status;
    // Only a regular file: a FIFO or a device under the name maps to nothing sound.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return view;
    auto mapping = mapFile(fd.get(), static_cast<size_t>(status.st_size));
    fd.reset();
    if (!mapping) return view;
    std::optional<ShardLayout> layout = checkShard(mapping->bytes(), readWallClock());
    if (!layout) return view;
    auto index = buildPathIndex(layout->pathList);
    if (!index) return view;
    view.buildTime = layout->buildTime;
    view.offsets = std::move(layout->offsets);
    view.contentBlob = layout->contentBlob;
    view.pathList = std::move(layout->pathList);
    view.index = std::move(*index);
    // contentBlob and pathList point into these bytes, so the mapping must live as long as they
    // are used.
    view.mapping = std::move(*mapping);
    view.present = true;
    return view;
}

}  // namespace prask::store
