#include "corpus/git_index.h"

#include <cstdint>

#include "common/bytes.h"

namespace prask {
namespace {

// The fixed part of an entry before its hash: ten 32-bit fields (times,
// device, inode, mode, owner, group, size).
constexpr size_t kStatBytes = 40;
constexpr size_t kModeAt = 24;
constexpr uint16_t kExtendedFlag = 0x4000;
constexpr uint16_t kNameLengthMask = 0x0fff;
constexpr uint32_t kTypeMask = 0xf000;
constexpr uint32_t kRegularType = 0x8000;

uint32_t bigEndian32(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

uint16_t bigEndian16(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                 static_cast<unsigned char>(bytes[at + 1]));
}

// git's offset encoding of version 4: seven bits a byte, most significant
// first, each continued byte adding one. Nullopt past the end or on overflow.
std::optional<uint64_t> readOffset(std::string_view bytes, size_t& at) {
    if (at >= bytes.size()) return std::nullopt;
    auto byte = static_cast<unsigned char>(bytes[at++]);
    uint64_t value = byte & 127;
    while ((byte & 128) != 0) {
        if (at >= bytes.size() || value >= (uint64_t{1} << 56)) return std::nullopt;
        byte = static_cast<unsigned char>(bytes[at++]);
        value = ((value + 1) << 7) | (byte & 127);
    }
    return value;
}

}  // namespace

std::optional<std::vector<std::string>> parseGitIndex(std::string_view bytes, size_t hash_bytes) {
    constexpr size_t kHeaderBytes = 12;
    if (bytes.size() < kHeaderBytes || bytes.substr(0, 4) != "DIRC") return std::nullopt;
    const uint32_t version = bigEndian32(bytes, 4);
    if (version < 2 || version > 4) return std::nullopt;
    const uint32_t count = bigEndian32(bytes, 8);
    // Every entry takes more bytes than its fixed part: a count the file
    // cannot hold is no index, and reserves nothing.
    if (count > bytes.size() / (kStatBytes + hash_bytes + 2)) return std::nullopt;

    std::vector<std::string> paths;
    std::string path;  // the previous entry's, which version 4 names relative to
    size_t at = kHeaderBytes;
    for (uint32_t entry = 0; entry < count; ++entry) {
        const size_t start = at;
        const size_t flagsAt = start + kStatBytes + hash_bytes;
        if (flagsAt + 2 > bytes.size()) return std::nullopt;
        const uint32_t mode = bigEndian32(bytes, start + kModeAt);
        const uint16_t flags = bigEndian16(bytes, flagsAt);
        at = flagsAt + 2;
        if ((flags & kExtendedFlag) != 0) {
            if (version < 3 || at + 2 > bytes.size()) return std::nullopt;
            at += 2;
        }
        if (version == 4) {
            const std::optional<uint64_t> dropped = readOffset(bytes, at);
            if (!dropped || *dropped > path.size()) return std::nullopt;
            path.resize(path.size() - *dropped);
        } else {
            path.clear();
        }
        const size_t end = bytes.find('\0', at);
        if (end == std::string_view::npos) return std::nullopt;
        path.append(bytes.substr(at, end - at));
        if (version == 4) {
            at = end + 1;
        } else {
            // 1 to 8 NUL bytes pad the entry to a multiple of eight bytes.
            const size_t name = end - (flagsAt + 2 + ((flags & kExtendedFlag) != 0 ? 2 : 0));
            if ((flags & kNameLengthMask) != kNameLengthMask && name != (flags & kNameLengthMask)) return std::nullopt;
            at = start + ((end - start + 8) & ~size_t{7});
            if (at > bytes.size()) return std::nullopt;
        }
        if ((mode & kTypeMask) == kRegularType && !path.empty()) paths.push_back(path);
    }
    return paths;
}

size_t gitHashBytes(std::string_view config) {
    constexpr std::string_view kKey = "objectformat";
    while (!config.empty()) {
        const size_t lf = config.find('\n');
        std::string_view line = config.substr(0, lf);
        config = lf == std::string_view::npos ? std::string_view() : config.substr(lf + 1);
        while (line.ends_with('\r')) line.remove_suffix(1);
        line = trimBlanks(line);
        if (line.size() < kKey.size() || !equalsIgnoreAsciiCase(line.substr(0, kKey.size()), kKey)) continue;
        line = trimBlanks(line.substr(kKey.size()));
        if (!line.starts_with('=')) continue;
        if (equalsIgnoreAsciiCase(trimBlanks(line.substr(1)), "sha256")) return kSha256Bytes;
    }
    return kSha1Bytes;
}

}  // namespace prask
