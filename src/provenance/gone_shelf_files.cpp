#include "provenance/gone_shelf_files.h"

#include <climits>
#include <cstring>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "common/os_error.h"
#include "provenance/phrase_rows.h"

namespace prask {
namespace {

// Whether lstat of the shelf path `stored`, seen through `root_prefix`,
// says it is gone. `path` is scratch.
bool goneFromDisk(std::string_view stored, std::string_view root_prefix, std::string& path) {
    path = resolveShelfPath(stored, root_prefix);
    struct stat status;
    if (::lstat(path.c_str(), &status) == 0) return false;
    const Error error = errorFromErrno(errno);
    return error == Error::FileNotFound || error == Error::NotDir;
}

struct DirAndName {
    std::string_view dir;
    std::string_view name;
};

// Where a listing can vouch for the stored path: its directory part and its
// name; nothing when lstat could fail on it for its length, or the name is
// one no listing holds.
std::optional<DirAndName> listedPlace(std::string_view stored, size_t resolved_length) {
    if (resolved_length >= PATH_MAX) return std::nullopt;
    // memrchr scans by vectors; rfind goes byte by byte.
    const void* found = ::memrchr(stored.data(), '/', stored.size());
    const size_t slash = found == nullptr ? std::string_view::npos
                                          : static_cast<size_t>(static_cast<const char*>(found) - stored.data());
    DirAndName place;
    if (slash == std::string_view::npos) {
        place = {".", stored};
    } else {
        place = {slash == 0 ? stored.substr(0, 1) : stored.substr(0, slash), stored.substr(slash + 1)};
    }
    if (place.name.empty() || place.name == "." || place.name == ".." || place.name.size() > NAME_MAX) {
        return std::nullopt;
    }
    return place;
}

// FNV-1a over the name, started from the directory: cheap for the short
// names of a listing, and every entry of a watched directory is hashed.
uint64_t placeHash(uint32_t dir, std::string_view name) {
    uint64_t hash = 0xcbf29ce484222325ull ^ (uint64_t{dir} * 0x9e3779b97f4a7c15ull);
    for (const char byte : name) hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3ull;
    return hash ^ (hash >> 29);
}

}  // namespace

GoneShelfFiles::GoneShelfFiles(std::span<const std::string_view> stored, std::string_view root_prefix)
    : stored_(stored), prefix_(root_prefix), names_(stored.size()), dir_of_(stored.size(), -1) {
    // A prefix that is not a directory's ("" or ending in '/') joins no
    // listing's spelling: lstat looks at every path then.
    const bool joinable = prefix_.empty() || prefix_.ends_with('/');
    // Shelves list their files in path order, so a path's directory is
    // mostly the one before's: it is looked up only when it changes.
    std::string_view last_key;
    int32_t last = -1;
    size_t watched = 0;
    for (size_t i = 0; joinable && i < stored.size(); ++i) {
        const std::string_view path = stored[i];
        const bool absolute = path.empty() || path.starts_with('/');
        const std::optional<DirAndName> place =
            listedPlace(path, absolute ? path.size() : prefix_.size() + path.size());
        if (!place) continue;
        if (last < 0 || place->dir != last_key) {
            auto [at, fresh] = dirs_.try_emplace(place->dir);
            if (fresh) at->second.id = static_cast<uint32_t>(dirs_.size() - 1);
            last = static_cast<int32_t>(at->second.id);
            last_key = place->dir;
        }
        dir_of_[i] = last;
        names_[i] = place->name;
        ++watched;
    }
    size_t size = 16;
    while (size < 2 * watched) size *= 2;
    table_.assign(watched == 0 ? 0 : size, 0);
    for (size_t i = 0; i < stored.size(); ++i) {
        if (dir_of_[i] < 0) continue;
        size_t slot = placeHash(static_cast<uint32_t>(dir_of_[i]), names_[i]) & (table_.size() - 1);
        while (table_[slot] != 0) slot = (slot + 1) & (table_.size() - 1);
        table_[slot] = static_cast<uint32_t>(i + 1);
    }
    seen_ = std::make_unique<std::atomic<bool>[]>(stored.size());
    listed_ = std::make_unique<std::atomic<bool>[]>(dirs_.size());
}

const GoneShelfFiles::Dir* GoneShelfFiles::find(std::string_view dir) const {
    if (dirs_.empty()) return nullptr;
    // The stored paths' directory part: a listing of P + D holds the files
    // of D, and one of P itself (without its last '/') those of ".".
    std::string_view key = dir;
    if (!prefix_.empty() && !dir.starts_with('/')) {
        if (dir.size() + 1 == prefix_.size() && prefix_.starts_with(dir)) {
            key = ".";
        } else if (dir.size() > prefix_.size() && dir.starts_with(prefix_)) {
            key = dir.substr(prefix_.size());
        } else {
            return nullptr;
        }
    }
    const auto found = dirs_.find(key);
    return found == dirs_.end() ? nullptr : &found->second;
}

void GoneShelfFiles::saw(const Dir& dir, std::string_view name) {
    const size_t mask = table_.size() - 1;
    // Every path of this place is marked: the shelf may list one twice.
    for (size_t slot = placeHash(dir.id, name) & mask; table_[slot] != 0; slot = (slot + 1) & mask) {
        const uint32_t path = table_[slot] - 1;
        if (static_cast<uint32_t>(dir_of_[path]) == dir.id && names_[path] == name) {
            seen_[path].store(true, std::memory_order_relaxed);
        }
    }
}

uint64_t GoneShelfFiles::count() const {
    uint64_t gone = 0;
    std::string path;
    for (size_t i = 0; i < stored_.size(); ++i) {
        if (seen_[i].load(std::memory_order_relaxed)) continue;
        const int32_t dir = dir_of_[i];
        const bool vouched = dir >= 0 && listed_[static_cast<size_t>(dir)].load(std::memory_order_relaxed);
        if (vouched || goneFromDisk(stored_[i], prefix_, path)) ++gone;
    }
    return gone;
}

uint64_t countGoneShelfFiles(std::span<const std::string_view> stored, std::string_view root_prefix) {
    uint64_t gone = 0;
    std::string path;
    for (std::string_view one : stored) gone += goneFromDisk(one, root_prefix, path);
    return gone;
}

}  // namespace prask
