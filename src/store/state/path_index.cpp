/*
 * Decides whether the shard's copy of a file can stand in for reading it from disk.
 * lookupStoredContent first compares the file's times with the shard's build time, then turns the
 * path into the store's spelling, probes the index for it and compares lengths. The index is a
 * linear-probing hash table built once by buildPathIndex; find must be given the same path list,
 * since the slots hold only positions in it.
 */
#include "store/state/path_index.h"

#include <time.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "common/wyhash.h"
#include "store/state/shard_view.h"

namespace prask::store {
namespace {

constexpr WallNanos kSecond = 1'000'000'000;

}  // namespace

WallNanos fileClockMargin() {
    timespec resolution{};
    WallNanos tick = kSecond / 100;
    if (::clock_getres(CLOCK_REALTIME_COARSE, &resolution) == 0) {
        tick = static_cast<WallNanos>(resolution.tv_sec) * kSecond + resolution.tv_nsec;
    }
    // With 4 ms ticks four make 16 ms, so the 100 ms floor applies; only ticks above 25 ms exceed
    // it.
    return std::max<WallNanos>(4 * tick, kSecond / 10);
}

bool isStoredCopyFresh(const FileStamp& stamp, WallNanos build_time, WallNanos clockLag) {
    if (!stamp.modified || !stamp.changed) return false;
    WallNanos margin = clockLag;
    // With a lag of 100 ms, a file whose times are both exactly 50 s needs a build later than 51.1
    // s. A fraction in either time leaves the margin at 100 ms.
    if (*stamp.modified % kSecond == 0 && *stamp.changed % kSecond == 0) margin += kSecond;
    return *stamp.modified + margin < build_time && *stamp.changed + margin < build_time;
}

std::optional<uint32_t> PathIndex::find(std::span<const std::string_view> paths, std::string_view path) const {
    if (slots.empty()) return std::nullopt;
    // The loop has no bound of its own: it ends because at least half the slots are free. The hash
    // seed must match the one in buildPathIndex.
    for (uint64_t slot = wyhash(path, 0) & mask;; slot = (slot + 1) & mask) {
        uint32_t position = slots[slot];
        if (position == kEmptySlot) return std::nullopt;
        if (paths[position] == path) return position;
    }
}

Result<PathIndex> buildPathIndex(std::span<const std::string_view> paths) {
    try {
        // Positions are u32 and all ones marks a free slot.
        if (paths.size() >= PathIndex::kEmptySlot) return fail(Error::OutOfMemory);
        PathIndex index;
        // Five paths ask for 10 slots and get 16, with mask 15; the power of two lets the mask
        // replace a modulo.
        index.slots.assign(std::bit_ceil(std::max<uint64_t>(2 * paths.size(), 8)), PathIndex::kEmptySlot);
        index.mask = index.slots.size() - 1;
        for (uint32_t i = 0; i < paths.size(); ++i) {
            // A repeated path lands further along the probe than its first occurrence, which is
            // why find returns the first.
            uint64_t slot = wyhash(paths[i], 0) & index.mask;
            while (index.slots[slot] != PathIndex::kEmptySlot) slot = (slot + 1) & index.mask;
            index.slots[slot] = i;
        }
        return index;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

std::optional<std::string_view> canonicalStorePath(std::span<char, 4096> buffer, std::string_view path,
                                                   std::optional<std::string_view> prefix) {
    if (!prefix) return std::nullopt;
    // An empty prefix means the working directory is the tree root, unlike a missing one. The
    // result may view `path`, `prefix` or `buffer`, so it must not outlive them.
    if (prefix->empty()) return path;
    if (path.empty() || path == ".") return prefix;
    size_t length = prefix->size() + 1 + path.size();
    // No terminator is written, so a result of exactly 4096 bytes still fits.
    if (length > buffer.size()) return std::nullopt;
    std::memcpy(buffer.data(), prefix->data(), prefix->size());
    buffer[prefix->size()] = '/';
    std::memcpy(buffer.data() + prefix->size() + 1, path.data(), path.size());
    return std::string_view(buffer.data(), length);
}

std::optional<StoredCopy> lookupStoredContent(const ShardView& shard, std::string_view path, const FileStamp& stamp,
                                              std::optional<std::string_view> prefix) {
    // Computed on the first call and then shared; the language makes this initialisation safe when
    // several reader threads arrive at once.
    static const WallNanos clockLag = fileClockMargin();
    if (!shard.present || !stamp.regular || !isStoredCopyFresh(stamp, shard.build_time, clockLag)) return std::nullopt;
    char buffer[4096];
    std::optional<std::string_view> key = canonicalStorePath(buffer, path, prefix);
    if (!key) return std::nullopt;
    std::optional<uint32_t> position = shard.index.find(shard.path_list, *key);
    if (!position) return std::nullopt;
    const StoredCopy stored = shard.copyOf(*position);
    // The shard keeps no device or inode; a length that differs from the
    // file's shows a change the times may have missed.
    if (stored.size != stamp.size) return std::nullopt;
    return stored;
}

}  // namespace prask::store
