// libFuzzer target for git's index file, which the walks read when a root's
// folder is one git's rules leave out. The first byte picks the hash size
// (its low bit: SHA-1 or SHA-256); the rest is the file. Besides crashes,
// hangs and sanitizer reports it checks that the paths of an index it reads
// are read back the same from an index written of them, in version 2 (fixed
// entries, padded) and in version 4 (each path after the previous one).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corpus/git_index.h"

namespace {

using namespace prask;

void require(bool condition, int line = __builtin_LINE()) {
    if (condition) return;
    std::fprintf(stderr, "git_index_fuzz: check on line %d failed\n", line);
    std::abort();
}

void appendBigEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// git's offset encoding of version 4, written as git writes it.
void appendOffset(std::string& out, uint64_t value) {
    char bytes[16];
    int at = sizeof bytes - 1;
    bytes[at] = static_cast<char>(value & 127);
    while (value >>= 7) bytes[--at] = static_cast<char>(128 | (--value & 127));
    out.append(bytes + at, sizeof bytes - at);
}

// An index of regular files at `paths`, as git would write it.
std::string writeIndex(const std::vector<std::string>& paths, size_t hash_bytes, uint32_t version) {
    std::string out = "DIRC";
    appendBigEndian(out, version, 4);
    appendBigEndian(out, static_cast<uint32_t>(paths.size()), 4);
    std::string previous;
    for (const std::string& path : paths) {
        const size_t start = out.size();
        out.append(24, '\0');
        appendBigEndian(out, 0100644, 4);  // the mode
        out.append(12 + hash_bytes, '\0');
        appendBigEndian(out, static_cast<uint32_t>(std::min<size_t>(path.size(), 0xfff)), 2);
        if (version == 4) {
            size_t shared = 0;
            while (shared < previous.size() && shared < path.size() && previous[shared] == path[shared]) ++shared;
            appendOffset(out, previous.size() - shared);
            out.append(path.substr(shared)).push_back('\0');
        } else {
            out.append(path).push_back('\0');
            while ((out.size() - start) % 8 != 0) out.push_back('\0');
        }
        previous = path;
    }
    return out.append(hash_bytes, '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t hash = (data[0] & 1) != 0 ? kSha256Bytes : kSha1Bytes;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::optional<std::vector<std::string>> paths = parseGitIndex(bytes, hash);
    if (!paths) return 0;
    for (const std::string& path : *paths) require(!path.empty() && path.find('\0') == std::string::npos);
    for (uint32_t version : {2u, 4u}) {
        const std::optional<std::vector<std::string>> again = parseGitIndex(writeIndex(*paths, hash, version), hash);
        require(again.has_value() && *again == *paths);
    }
    return 0;
}
