/*
 * Builds a content shard in memory and puts files on disk by writing a temporary file and renaming
 * it. shardBytes collects paths, contents and offsets in one pass, then joins them behind a header
 * that states their sizes; replaceFile works for any bytes.
 */
#include "support/shard_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace prask::test {
namespace {

template <typename T>
void appendLittle(std::string& out, T value) {
    // Shifting instead of copying memory gives the lowest byte first on any host: uint32_t 258
    // becomes 02 01 00 00.
    const auto bits = static_cast<uint64_t>(value);
    for (size_t i = 0; i < sizeof value; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

}  // namespace

std::string shardBytes(std::span<const ShardEntry> entries, int64_t build_time) {
    std::string paths;
    std::string contents;
    std::string offsets;
    // One more offset than entries: contents of 3 and 5 bytes give 0, 3, 8, so entry i spans
    // offsets i to i + 1.
    appendLittle<uint64_t>(offsets, 0);
    for (const ShardEntry& entry : entries) {
        paths += entry.path;
        paths.push_back('\0');
        contents += entry.bytes;
        appendLittle<uint64_t>(offsets, contents.size());
    }
    std::string out = "FRIMSHD2";
    appendLittle<int64_t>(out, build_time);
    appendLittle<uint32_t>(out, static_cast<uint32_t>(entries.size()));
    appendLittle<uint32_t>(out, static_cast<uint32_t>(paths.size()));
    appendLittle<uint64_t>(out, contents.size());
    out += offsets;
    out += paths;
    out += contents;
    out.append(32, '\0');
    return out;
}

bool replaceFile(const std::string& path, const std::string& bytes) {
    // Staying in the same directory keeps the rename within one file system.
    std::string temporary = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    const bool complete = written == bytes.size();
    // A write error may show up only at close, so its result counts too.
    const bool closed = ::close(fd) == 0;
    if (complete && closed && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace prask::test
