#include "store/state/shard_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace prask::store {
namespace {

constexpr std::string_view kMagic = "FRIMSHD2";
// The path block is counted in pieces of this size before anything is copied.
constexpr size_t kCountStep = 65536;

template <typename T>
T readLittle(std::string_view bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Counts the non-empty NUL-separated pieces of a block fed in order, and
// tells as soon as the block can no longer hold exactly `want` of them.
class PieceCount {
public:
    PieceCount(uint64_t want, uint64_t length) : want_(want), left_(length) {}

    // False once the count is certain to differ from `want`.
    bool feed(std::string_view bytes) {
        for (char byte : bytes) {
            if (byte == '\0') {
                inPiece_ = false;
            } else if (!inPiece_) {
                inPiece_ = true;
                ++pieces_;
            }
        }
        left_ -= bytes.size();
        // A new piece needs a byte, and a NUL first when one is open.
        const uint64_t room = inPiece_ ? left_ / 2 : (left_ + 1) / 2;
        return pieces_ <= want_ && pieces_ + room >= want_;
    }
    bool exact() const { return left_ == 0 && pieces_ == want_; }

private:
    uint64_t want_;
    uint64_t left_;
    uint64_t pieces_ = 0;
    bool inPiece_ = false;
};

// Reads exactly `length` bytes at `offset`; false on a short read or an error.
bool readAt(int fd, char* into, size_t length, uint64_t offset) {
    while (length > 0) {
        const ssize_t got = ::pread(fd, into, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        length -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

bool pathBlockHolds(int fd, const ShardHeader& header) {
    PieceCount count(header.count, header.pathBytes);
    char step[kCountStep];
    for (uint64_t done = 0; done < header.pathBytes;) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(kCountStep, header.pathBytes - done));
        if (!readAt(fd, step, length, header.pathStart() + done)) return false;
        if (!count.feed({step, length})) return false;
        done += length;
    }
    return count.exact();
}

bool sameFile(const FileStamp& a, const FileStamp& b) {
    return a.size == b.size && a.modified == b.modified && a.changed == b.changed && a.device == b.device &&
           a.inode == b.inode;
}

}  // namespace

Result<std::vector<std::string_view>> splitNulSeparated(std::string_view bytes) {
    try {
        std::vector<std::string_view> pieces;
        pieces.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\0')) + 1);
        size_t start = 0;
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

std::optional<ShardHeader> checkShardHeader(std::string_view first, uint64_t fileSize, WallNanos now) {
    // The fixed header ends where the offsets begin, at 32.
    if (fileSize < kShardTrailerSize || first.size() < kShardTrailerSize) return std::nullopt;
    if (first.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    ShardHeader header;
    header.build_time = readLittle<int64_t>(first, 8);
    header.count = readLittle<uint32_t>(first, 16);
    header.pathBytes = readLittle<uint32_t>(first, 20);
    header.contentBytes = readLittle<uint64_t>(first, 24);
    if (header.count == 0) return std::nullopt;
    // Sizes come from the file: summed in 128 bits, where no u32 and u64 sum wraps.
    const unsigned __int128 expected = static_cast<unsigned __int128>(kShardHeaderSize) + 8 * uint64_t{header.count} +
                                       header.pathBytes + header.contentBytes + kShardTrailerSize;
    if (expected != fileSize) return std::nullopt;
    if (header.pathBytes < 2 * uint64_t{header.count} - 1) return std::nullopt;
    if (header.build_time > now) return std::nullopt;
    return header;
}

std::optional<ShardLayout> checkShardTables(const ShardHeader& header, std::span<const uint64_t> offsets,
                                            std::string_view path_block) {
    if (offsets.size() != size_t{header.count} + 1 || path_block.size() != header.pathBytes) return std::nullopt;
    if (offsets.front() != 0 || offsets.back() != header.contentBytes) return std::nullopt;
    for (size_t i = 1; i < offsets.size(); ++i) {
        if (offsets[i] < offsets[i - 1] || offsets[i] > header.contentBytes) return std::nullopt;
    }
    PieceCount count(header.count, header.pathBytes);
    if (!count.feed(path_block) || !count.exact()) return std::nullopt;
    try {
        auto paths = splitNulSeparated(path_block);
        if (!paths) return std::nullopt;
        ShardLayout layout;
        layout.build_time = header.build_time;
        layout.offsets.assign(offsets.begin(), offsets.end());
        layout.path_list = std::move(*paths);
        layout.contentStart = header.contentStart();
        return layout;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<ShardLayout> checkShard(std::string_view bytes, WallNanos now) {
    std::optional<ShardHeader> header = checkShardHeader(bytes, bytes.size(), now);
    if (!header) return std::nullopt;
    try {
        std::vector<uint64_t> offsets(size_t{header->count} + 1);
        std::memcpy(offsets.data(), bytes.data() + header->offsetsStart(), offsets.size() * 8);
        return checkShardTables(*header, offsets, bytes.substr(header->pathStart(), header->pathBytes));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

ShardView openShard(const char* path) {
    UniqueFd file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) return {};
    return openShardFile(std::move(file), readWallClock());
}

ShardView openShardFile(UniqueFd file, WallNanos now) {
    ShardView view;
    std::optional<FileStamp> opened = statOpenFileStamp(file.get());
    // Only a regular file: a FIFO or a device under the name holds no shard.
    if (!opened || !opened->regular || opened->size == 0) return view;
    char first[32];
    if (opened->size < sizeof first || !readAt(file.get(), first, sizeof first, 0)) return view;
    std::optional<ShardHeader> header = checkShardHeader({first, sizeof first}, opened->size, now);
    if (!header || !pathBlockHolds(file.get(), *header)) return view;
    try {
        std::vector<uint64_t> offsets(size_t{header->count} + 1);
        std::vector<char> path_block(header->pathBytes);
        if (!readAt(file.get(), reinterpret_cast<char*>(offsets.data()), offsets.size() * 8, header->offsetsStart()) ||
            !readAt(file.get(), path_block.data(), path_block.size(), header->pathStart()))
            return view;
        std::optional<ShardLayout> layout =
            checkShardTables(*header, offsets, std::string_view(path_block.data(), path_block.size()));
        if (!layout) return view;
        // Tables read while the file changed under them are not trusted.
        std::optional<FileStamp> after = statOpenFileStamp(file.get());
        if (!after || !sameFile(*opened, *after)) return view;
        auto index = buildPathIndex(layout->path_list);
        if (!index) return view;
        view.build_time = layout->build_time;
        view.file = std::move(file);
        view.stamp = *opened;
        view.contentStart = layout->contentStart;
        view.offsets = std::move(layout->offsets);
        // A vector's move keeps its storage, so the views stay valid.
        view.path_block = std::move(path_block);
        view.path_list = std::move(layout->path_list);
        view.index = std::move(*index);
        view.present = true;
        return view;
    } catch (const std::bad_alloc&) {
        return ShardView{};
    }
}

bool readStoredCopy(const ShardView& shard, StoredCopy copy, char* into) {
    if (!shard.present) return false;
    if (!readAt(shard.file.get(), into, static_cast<size_t>(copy.size), shard.contentStart + copy.offset)) return false;
    // Checked after the read: bytes read while the shard was being changed
    // show in its size or times.
    std::optional<FileStamp> now = statOpenFileStamp(shard.file.get());
    return now && sameFile(*now, shard.stamp);
}

}  // namespace prask::store
